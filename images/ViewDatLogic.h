// The update data file viewer's logic: shows an update data file as text
// (the plain INI text, or the decoded description of a DAT file), loads a
// plain or DAT file into its memo and saves the memo as either form. The
// windows (KQViewDat, TFormViewDat in gui/) show this state and hand
// every button to it. Main thread only.
//
// The memo is held as bytes: every byte of a file is one character of the
// window (Latin-1 in the widget), and the memo's text is only replaced by
// what the user typed, so an unedited file is saved back byte for byte,
// bytes 0x80 to 0xFF and CR LF line ends included.
#pragma once

#include "DatCodec.h"

#include <functional>
#include <string>

namespace nv {

class Program;

// Texts of the viewer's windows, buttons, dialogs and message boxes.
inline constexpr const char* kViewFileLabel = "File";
inline constexpr const char* kViewFormCaption = "View File"; // TFormViewDat
inline constexpr const char* kViewLoadIniButton = "Load INI file";
inline constexpr const char* kViewSaveIniButton = "Save as INI file";
inline constexpr const char* kViewLoadDatButton = "Load Dat file";
inline constexpr const char* kViewSaveDatButton = "Save as Dat file";
inline constexpr const char* kViewIniMask = "*.ini";
inline constexpr const char* kViewDatMask = "*.dat";
inline constexpr const char* kViewSaveIniTitle = "Save as Ini file";
inline constexpr const char* kViewSaveDatTitle = "Save as Dat file";
inline constexpr const char* kViewOpenFilter = "Update data files (*.dat *.ini)";
inline constexpr const char* kViewSaveFilter = "Update data files (*.dat)";
// name (without folder) + kViewDataFileCorrupted
inline constexpr const char* kViewDataFileCorrupted = " - Data file is corrupted.";
// kViewFilePrefix + path + kViewIsCorrupted
inline constexpr const char* kViewFilePrefix = "File: ";
inline constexpr const char* kViewIsCorrupted = " is corrupted!";
// "File: '" + name + kViewOverwriteSuffix
inline constexpr const char* kViewOverwritePrefix = "File: '";
inline constexpr const char* kViewOverwriteSuffix = "' already exists. Overwrite? ";
// kViewCannotSave + path + ": " + the system's reason
inline constexpr const char* kViewCannotSave = "The file was not saved, the old file is kept: ";
// kViewCannotRead + path
inline constexpr const char* kViewCannotRead = "Cannot read file: ";
// kViewNotInEightBits + the characters; nothing is saved
inline constexpr const char* kViewNotInEightBits =
    "The file holds one byte per character; these characters do not fit and were not saved: ";

// Reads an update data file into a memo the way DecodeDat does: for a plain
// file the memo is left alone; for a DAT file it holds the description.
using DatReader = std::function<DatStatus(const std::string& path, std::string& memo, int& kind)>;

// The reader of KQViewDat: DecodeDat of the codec.
DatStatus ReadWithDecodeDat(const std::string& path, std::string& memo, int& kind);

class ViewDatLogic {
public:
    // `reader` reads DAT files; KQViewDat passes ReadWithDecodeDat.
    ViewDatLogic(Program& program, DatReader reader);

    // What the window shows.
    const std::string& Memo() const { return memo_; }
    const std::string& FileNameBox() const { return fileName_; }
    const std::string& Path() const { return path_; }

    // The user changed the memo's text in the window.
    void SetMemo(std::string text) { memo_ = std::move(text); }
    // Makes `path` the current file (Execute, before the window shows).
    void SetPath(const std::string& path) { path_ = path; }

    // The show event: the file name box shows the current file's name and
    // the file is loaded; a file that cannot be read is "corrupted!".
    void FormShow();
    // The four buttons.
    void LoadIniClick();
    void SaveIniClick();
    void LoadDatClick();
    void SaveDatClick();

    // Called after the memo or the file name box changed, so the window can
    // show them again.
    std::function<void()> onChange;

private:
    enum class LoadResult { Accepted, Rejected, Error };
    LoadResult Load();
    void ReportCorrupted();
    bool AskOverwrite(const std::string& path);
    bool ChooseSavePath(const char* title, const char* mask);
    bool Save(const std::string& path, const std::string& bytes);
    void Changed();

    Program& p_;
    DatReader reader_;
    std::string memo_;
    std::string fileName_;
    std::string path_;
};

} // namespace nv
