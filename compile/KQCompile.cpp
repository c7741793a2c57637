/*
 * Drives the compile window's state. FormShow checks the sheet reader and clears the CP defaults
 * name, then ListSheetFiles lists the sheets of SheetFolder and loads the first. LoadSheet reads a
 * .XLS or .CSV sheet into SheetMemo, then into Rows, one line per row up to CompileRowCount.
 * LoadFileClick and SelectDefaultsFile fill in each row's firmware file name and the defaults name
 * through p_.prompts. Compile runs CheckFileNames, CheckDefaultsFile and CheckFields in that order
 * and stops at the first refusal, then asks for a target and passes every row, with its
 * RowComplete flag, to WriteDatFile. Each change of state ends in Changed, which calls onChange so
 * the window can refresh.
 */
#include "KQCompile.h"

#include "Description.h"
#include "Files.h"
#include "Processors.h"
#include "SheetReader.h"

#include <filesystem>

namespace nv {

namespace {

// Keeps what follows the last "/" or "\", so both separators work: "a\b.csv" gives "b.csv", a path
// with neither comes back whole, and a path ending in a separator gives empty text.
std::string FileNamePart(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Same folder, also through links and "..".
bool SameFolder(const std::string& a, const std::string& b)
{
    // The error_code overload does not throw; a path that is missing or cannot be checked sets ec
    // and counts as a different folder.
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

// The .dat dialog settings that ViewDatClick and Compile share; each caller adds its own start
// folder, title and existence rule.
FileDialogRequest DatDialog()
{
    FileDialogRequest req;
    req.fileName = "*.dat";
    req.filter = "Update param. files (*.dat)";
    req.defaultExt = "dat";
    return req;
}

} // namespace

KQCompile::KQCompile(Program& program, SheetReader& reader) : p_(program), reader_(reader) {}

// onChange may be unset, so it is tested before the call.
void KQCompile::Changed()
{
    if (onChange)
        onChange();
}

// Resets every field of each row but keeps the row's Load File button state, which only
// EnableFields and ParseSheetRow change.
void KQCompile::ClearFields()
{
    for (auto& r : Rows) {
        const bool enabled = r.LoadFileEnabled;
        r = KQCompileField{};
        r.LoadFileEnabled = enabled;
    }
}

void KQCompile::EnableFields(bool on)
{
    for (auto& r : Rows)
        r.LoadFileEnabled = on;
}

void KQCompile::FormShow()
{
    // Readiness is asked once per showing, and ReadExcelSheet checks only this flag, so a reader
    // that becomes ready later counts only from the next showing.
    ExcelConnected = reader_.Ready();
    // Each showing starts with no CP defaults file, so CheckDefaultsFile asks before compiling
    // unless one is chosen again.
    p_.paths.SetCpDefaultsFile("");
    ListSheetFiles();
}

void KQCompile::ListSheetFiles()
{
    SelectItems.clear();
    // SheetFolder is worked out again on each listing; LoadSheet joins sheet names to it.
    SheetFolder = CompileSheetFolder(p_.paths.CompFilesDir, p_.paths.ExeDir);
    SelectItems = ListCompileSheets(SheetFolder);
    if (SelectItems.empty()) {
        // Rows of an earlier showing must not be compiled as if they came
        // from a sheet of this one.
        SelectText.clear();
        ClearFields();
        EnableFields(false);
        SheetMemo.clear();
        StatusLine.clear();
        Changed();
        return;
    }
    // When sheets are listed, the first one is loaded at once, so the window opens with rows
    // filled from it.
    SelectText = SelectItems.front();
    LoadSheet(SelectItems.front());
}

void KQCompile::SelectChange(const std::string& name)
{
    SelectText = name;
    // LoadSheet is called on a name that IsPlainFileName refuses only to clear the window: it
    // stops before reading, so the rows end empty and disabled under the warning.
    if (!name.empty() && !IsPlainFileName(name)) {
        // Only the sheets of the sheet folder are read; a typed path to
        // somewhere else is not.
        LoadSheet(name);
        p_.Message(kCompileNotInSheetFolder + SheetFolder + " can be loaded: " + name, MsgButtons::Ok,
                   MsgIcon::Warning);
        return;
    }
    // With an empty list a plain name is not loaded, and the rows stay as they are.
    if (!SelectItems.empty())
        LoadSheet(name);
}

void KQCompile::LoadSheet(const std::string& name)
{
    // Every load starts from empty, disabled rows that show the name, even when the name is
    // refused below, so no row of the former sheet survives.
    ClearFields();
    SheetMemo.clear();
    EnableFields(false);
    StatusLine = name;
    // The refresh comes before the read, so the cleared rows and the name show while the file is
    // read.
    Changed();
    if (!IsPlainFileName(name))
        return;
    const std::string path = JoinPath(SheetFolder, name);
    // A missing file, or a folder of that name, leaves the rows empty with no message.
    if (!FileExists(path) || DirectoryExists(path))
        return;
    // The extension is compared with upper-case forms; any other extension reads nothing, and the
    // loop below then has no lines to parse.
    const std::string ext = SheetExtension(name);
    if (ext == ".XLS") {
        // The sheet library opens the file itself: the same limits first.
        const std::string refused = CheckInputFile(path, kMaxSheetFileBytes);
        if (!refused.empty()) {
            p_.Message(kCompileCantOpen + path + "\n" + refused);
            return;
        }
        ReadExcelSheet(path);
    } else if (ext == ".CSV") {
        std::string error;
        // nullopt, with error set, when the file cannot be read within kMaxSheetFileBytes.
        const auto text = ReadWholeFile(path, kMaxSheetFileBytes, &error);
        if (!text) {
            p_.Message(kCompileCantOpen + path + "\n" + error);
        } else {
            SheetMemo = CsvSheetLines(*text);
        }
    }
    // Only the first CompileRowCount lines become rows. Extra lines stay in SheetMemo unused, and
    // with fewer lines the remaining rows stay cleared and disabled.
    for (size_t i = 0; i < SheetMemo.size() && i < size_t(CompileRowCount); ++i)
        ParseSheetRow(SheetMemo[i], int(i));
    Changed();
}

void KQCompile::ReadExcelSheet(const std::string& path)
{
    const std::string name = FileNamePart(path);
    // With no ready reader nothing is opened; the rows stay empty from LoadSheet.
    if (!ExcelConnected) {
        StatusLine = kCompileOpenFile + name + kCompileExcelCanceled;
        // The status line keeps its text; the log says what is missing.
        const std::string reason = reader_.NotReadyReason();
        p_.AddLog(StatusLine + (reason.empty() ? "" : " " + reason));
        Changed();
        return;
    }
    StatusLine = kCompileOpenFile + name + kCompilePleaseWait;
    Changed();
    p_.Pump();
    std::string error;
    bool ok = false;
    // A null book leaves error as Open set it; a book that fails at a cell replaces that with a
    // fixed reason.
    if (auto book = reader_.Open(path, &error)) {
        ok = ReadSheetRows(*book, SheetMemo);
        if (!ok)
            error = "a cell could not be read";
    }
    if (!ok) {
        p_.AddLog(kCompileCantOpen + path + " (" + error + ")");
        p_.Message(kCompileCantOpen + path);
    }
    // Success or not, the waiting text gives way to a single space rather than to empty text.
    StatusLine = " ";
    Changed();
}

void KQCompile::ParseSheetRow(const std::string& text, int index)
{
    // Out-of-range indexes are ignored, so callers need not check them against Rows.
    if (index < 0 || index >= CompileRowCount)
        return;
    const SheetRowFields f = SplitSheetRow(text);
    auto& r = Rows[size_t(index)];
    r.Device = f.Device;
    r.TargetFirmware = f.TargetFirmware;
    r.File = f.File;
    // Every row parsed from the sheet gets its Load File button, even when its fields came out
    // empty.
    r.LoadFileEnabled = true;
    r.HWV = f.HWV;
    r.CPU = f.CPU;
    r.SA = f.SA;
    r.EA = f.EA;
}

void KQCompile::LoadFileClick(int row)
{
    if (row < 0 || row >= CompileRowCount)
        return;
    auto& r = Rows[size_t(row)];
    FileDialogRequest req;
    req.fileName = "*.hex;*.mhx";
    req.filter = "Firmware files (*.hex *.mhx)";
    req.title = kCompileLoadFileTitle + r.Device;
    req.initialDir = p_.paths.ExeDir;
    req.mustExist = true;
    // Only the file name part is kept, and the chosen folder is dropped; a cancelled or empty
    // choice leaves the row unchanged.
    if (const auto chosen = p_.prompts.OpenFile(req); chosen && !chosen->empty()) {
        r.File = FileNamePart(*chosen);
        Changed();
    }
}

void KQCompile::SelectDefaultsFile()
{
    FileDialogRequest req;
    req.fileName = "*.srp";
    req.filter = "CP Defaults files (*.srp)";
    req.defaultExt = "srp";
    req.title = kCompileDefaultsTitle;
    req.initialDir = p_.paths.ExeDir;
    req.mustExist = true;
    const auto chosen = p_.prompts.OpenFile(req);
    // A cancel, an empty path, a missing file or a folder leaves the current defaults name as it
    // is, with no message.
    if (!chosen || chosen->empty() || !FileExists(*chosen) || DirectoryExists(*chosen))
        return;
    // The name goes into the compiled file as it is; a line break in it
    // would add lines of its own there.
    if (HasControlCharacter(FileNamePart(*chosen))) {
        p_.Message(kCompileControlInName + ShowControlCharacters(FileNamePart(*chosen)), MsgButtons::Ok,
                   MsgIcon::Warning);
        return;
    }
    // The update reads the defaults file by its name from the program's
    // folder; one chosen elsewhere would be a different file there.
    if (!SameFolder(DirName(*chosen), p_.paths.ExeDir)) {
        p_.Message(kCompileDefaultsElsewhere + p_.paths.ExeDir + "\n" + *chosen, MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    // Only the name is stored, since the check above put the file in ExeDir.
    p_.paths.SetCpDefaultsFile(FileNamePart(*chosen));
    Changed();
}

void KQCompile::ViewDatClick()
{
    FileDialogRequest req = DatDialog();
    req.initialDir = p_.paths.ExeDir;
    req.mustExist = true;
    const auto chosen = p_.prompts.OpenFile(req);
    if (!chosen || chosen->empty() || !FileExists(*chosen))
        return;
    ViewedDatFile = *chosen;
    // The viewer may be unbound; ViewedDatFile keeps the path either way.
    if (viewDatFile)
        viewDatFile(ViewedDatFile);
}

bool KQCompile::CheckFileNames()
{
    // The names are checked in this order, and only the first one found with a control character
    // is reported.
    const std::string* names[] = {&SelectText, &p_.paths.CpDefaultsFile()};
    for (const auto* name : names) {
        if (HasControlCharacter(*name)) {
            p_.Message(kCompileControlInName + ShowControlCharacters(*name), MsgButtons::Ok, MsgIcon::Warning);
            return false;
        }
    }
    return true;
}

bool KQCompile::CheckDefaultsFile()
{
    if (!p_.paths.CpDefaultsFile().empty())
        return true;
    // Without a defaults file the compile goes on only when the user answers Yes.
    return p_.Message(kCompileNoDefaults, MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes;
}

bool KQCompile::CheckCpuType(const std::string& hwv, const std::string& cpu)
{
    // A negative index means ResolveProcessorIndex does not know the CPU name.
    if (ResolveProcessorIndex(cpu) >= 0)
        return true;
    p_.Message(hwv + kCompileWrongCpu + cpu + " !", MsgButtons::Ok, MsgIcon::Warning);
    return false;
}

bool KQCompile::CheckField(const std::string& hwv, const std::string& cpu, const std::string& sa,
                           const std::string& ea, const std::string& sv, const std::string& file)
{
    // A line break or another control character in a text would be written
    // raw into the description and could add keys or sections of its own.
    for (const auto* text : {&hwv, &cpu, &sa, &ea, &sv, &file})
        if (HasControlCharacter(*text))
            return false;
    bool cpuOk;
    // An empty CPU passes only when HWV contains VOICE in any case, e.g. "Voice-2"; any other CPU
    // must resolve to a known processor, and CheckCpuType shows its own warning when it does not.
    if (cpu.empty())
        cpuOk = UpperText(hwv).find("VOICE") != std::string::npos;
    else
        cpuOk = CheckCpuType(hwv, cpu);
    // sv receives the row's TargetFirmware; SA, EA, sv and file must all be non-empty.
    return cpuOk && !sa.empty() && !ea.empty() && !sv.empty() && !file.empty();
}

bool KQCompile::CheckFields()
{
    CompleteRowCount = 0;
    bool answer = true;
    std::string report = std::string(kCompileMissingHead) + "\n" + kCompileMissingRule;
    for (int i = 0; i < CompileRowCount; ++i) {
        const auto& r = Rows[size_t(i)];
        // A row with no HWV counts as complete but is not added to CompleteRowCount, so a sheet
        // with no filled row returns false without a message.
        RowComplete[size_t(i)] = true;
        if (r.HWV.empty())
            continue;
        if (CheckField(r.HWV, r.CPU, r.SA, r.EA, r.TargetFirmware, r.File)) {
            ++CompleteRowCount;
        } else {
            RowComplete[size_t(i)] = false;
            answer = false;
            // Each incomplete row adds one line naming its Device and HWV under the heading and
            // the rule.
            report += "\n" + r.Device + kCompileMissingHw + r.HWV + ";";
        }
    }
    if (!answer) {
        report += "\n";
        p_.Message(report, MsgButtons::Ok, MsgIcon::Warning);
    }
    // With no complete row nothing is compiled, even after the warning.
    if (CompleteRowCount == 0)
        return false;
    // Incomplete rows mixed with complete ones need a second Yes: with 3 complete and 1
    // incomplete, the warning is shown first and then the question.
    if (!answer)
        answer = p_.Message(kCompileAnyway, MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes;
    return answer;
}

bool KQCompile::Compile()
{
    if (!CheckFileNames())
        return false;
    if (!CheckDefaultsFile())
        return false;
    if (!CheckFields())
        return false;
    FileDialogRequest req = DatDialog();
    req.initialDir = p_.paths.ExeDir;
    req.title = kCompileSaveTitle;
    // The dialog's own overwrite prompt is off so that only the question below asks.
    req.overwritePrompt = false; // asked below
    const auto chosen = p_.prompts.SaveFile(req);
    if (!chosen || chosen->empty())
        return false;
    const std::string path = *chosen;
    const std::string name = FileNamePart(path);
    if (FileExists(path) &&
        p_.Message("File: '" + name + "' already exists. Overwrite? ", MsgButtons::YesNo, MsgIcon::Question) !=
            MsgAnswer::Yes)
        return false;
    // Every row, including empty and incomplete ones, goes to WriteDatFile with its RowComplete
    // flag.
    std::vector<CompileRow> rows;
    for (int i = 0; i < CompileRowCount; ++i) {
        const auto& r = Rows[size_t(i)];
        rows.push_back({r.HWV, r.CPU, r.SA, r.EA, r.TargetFirmware, r.File, RowComplete[size_t(i)]});
    }
    // The old file stays until the new one is complete on the disk.
    std::string error;
    if (!WriteDatFile(rows, SelectText, p_.paths.CpDefaultsFile(), path, &error)) {
        p_.AddLog(kCompileCantWrite + path + " (" + error + ")");
        p_.Message(kCompileCantWrite + path + "\n" + error, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    // The two buttons are disabled only after a successful write.
    p_.view.SetControlEnabled("BitBtnUpdate", false);
    p_.view.SetControlEnabled("BitBtnConnect", false);
    StatusLine = name + kCompileCompiled;
    Changed();
    return true;
}

} // namespace nv
