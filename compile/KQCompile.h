// KQCompile: the compile window's logic. It turns a compile sheet into a
// compiled update data file: it lists the sheets of the sheet folder, reads
// the chosen one into its 19 rows, lets the user pick each row's firmware
// file and the CP defaults file, checks the rows and writes the update
// description (images/Description.h) in the DAT form.
//
// The window (gui/CompileWindow.h) shows this state and hands every
// command here; dialogs and message boxes go through Program::prompts. The
// process's current folder is never changed: sheets are opened in
// SheetFolder, dialogs start in ExeDir. Main thread only.
#pragma once

#include "CompileSheet.h"
#include "Program.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace nv {

class SheetReader;

// Texts of the compile window.
inline constexpr const char* kCompileExcelCanceled = " canceled. Can't connect to Excel application.";
inline constexpr const char* kCompileOpenFile = "Open file:";
inline constexpr const char* kCompilePleaseWait = ". Please, wait.";
inline constexpr const char* kCompileCantOpen = "Can't open file:";
inline constexpr const char* kCompileCantWrite = "Can't write file:";
inline constexpr const char* kCompileMissingHead = "Missing parameters for device";
inline constexpr const char* kCompileMissingRule = "-----------------------------------"; // 35 "-"
inline constexpr const char* kCompileMissingHw = "     HW:";
inline constexpr const char* kCompileAnyway = "Compile anyway ?";
inline constexpr const char* kCompileNoDefaults = "CP Defaults file not defined! Compile anyway ?";
inline constexpr const char* kCompileWrongCpu = ": Wrong CPU type:";
inline constexpr const char* kCompileCompiled = " compiled.";
inline constexpr const char* kCompileNotInSheetFolder = "Only a compile sheet of the folder ";
inline constexpr const char* kCompileDefaultsElsewhere =
    "The CP defaults file must lie in the program's folder, where the update looks it up: ";
// kCompileControlInName + the file name, its control characters shown as \r,
// \n, \t or \xHH
inline constexpr const char* kCompileControlInName =
    "A file name with a line break or another control character cannot be written into the update data file: ";
inline constexpr const char* kCompileLoadFileTitle = "Load file for device:";
inline constexpr const char* kCompileDefaultsTitle = "Load CP Defaults parameters file";
inline constexpr const char* kCompileSaveTitle = "Save compiled file";

// One row of the compile window.
struct KQCompileField {
    std::string Device, TargetFirmware, File; // shown, read-only
    std::string HWV, CPU, SA, EA;             // filled from the sheet, never shown
    bool LoadFileEnabled = true;              // its "Load File" button
};

class KQCompile {
public:
    KQCompile(Program& program, SheetReader& reader);

    // ---------------------------------------------------------------- window state
    std::vector<std::string> SelectItems; // the Select box's list
    std::string SelectText;               // the Select box's text (the sheet loaded last)
    std::string StatusLine;
    std::array<KQCompileField, CompileRowCount> Rows{};
    std::vector<std::string> SheetMemo; // the sheet row texts
    std::string SheetFolder;            // where the listed sheets lie
    bool ExcelConnected = false;        // the .XLS reader was ready at the last showing
    int CompleteRowCount = 0;
    std::array<bool, CompileRowCount> RowComplete{};
    std::string ViewedDatFile;
    // The window refreshes from the state (set by the window).
    std::function<void()> onChange;
    // Shows the update data file viewer on a file (KQViewDat::Execute).
    std::function<void(const std::string& path)> viewDatFile;

    // ---------------------------------------------------------------- commands
    // The window is being shown: reader readiness, CP defaults file cleared,
    // sheets listed and the first one loaded.
    void FormShow();
    void ListSheetFiles();
    void LoadSheet(const std::string& name);
    void ReadExcelSheet(const std::string& path);
    void ParseSheetRow(const std::string& text, int index);
    // A name chosen or typed in the Select box.
    void SelectChange(const std::string& name);
    void LoadFileClick(int row);
    void SelectDefaultsFile();
    void ViewDatClick();
    // Compile: the checks, the save dialog and the written file. True when
    // a file was written.
    bool Compile();

    void ClearFields();
    void EnableFields(bool on);

    // ---------------------------------------------------------------- checks
    bool CheckDefaultsFile();
    bool CheckFields();
    bool CheckField(const std::string& hwv, const std::string& cpu, const std::string& sa, const std::string& ea,
                    const std::string& sv, const std::string& file);
    bool CheckCpuType(const std::string& hwv, const std::string& cpu);
    // The names the compiled file carries as they are (the sheet's as its
    // version, the CP defaults file's): false, after a message naming the
    // file, when one holds a control character.
    bool CheckFileNames();

private:
    void Changed();
    Program& p_;
    SheetReader& reader_;
};

} // namespace nv
