#include "LoadFile.h"

#include "DatCodec.h"
#include "Files.h"
#include "Log.h"
#include "Ini.h"
#include "Merge2W.h"

namespace nv {

bool SaveDataFilePath(Program& p)
{
    IniFile boot(p.paths.BootIniPath);
    const bool ok = boot.WriteString(kBootSecUpdate, kBootKeyDataFile, p.paths.DataFilePath);
    if (!ok)
        p.AddLog(std::string(kLogCantWriteBootIni) + BootIniName + ": " + boot.LastError());
    return ok;
}

void SetDataFileDir(Program& p)
{
    const std::string& path = p.paths.DataFilePath;
    if (path.empty() || path.back() == '/')
        return;
    // The folder is everything up to the last separator, so a folder that
    // carries the file's own name (".../Panel.dat/Panel.dat") stays whole.
    const auto slash = path.find_last_of('/');
    p.paths.DataFileDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool LoadDataFilePath(Program& p)
{
    IniFile boot(p.paths.BootIniPath);
    if (!boot.FileExists()) {
        p.paths.DataFilePath.clear();
        return false;
    }
    p.paths.DataFilePath = boot.ReadString(kBootSecUpdate, kBootKeyDataFile, p.paths.DataFilePath);
    SetDataFileDir(p);
    return true;
}

void AcLoadFileExecute(Program& p)
{
    FileDialogRequest req;
    req.title = kLoadDialogTitle;
    req.initialDir = p.paths.ExeDir;
    req.fileName = kLoadDialogFileName;
    req.filter = kLoadDialogFilter;
    req.overwritePrompt = true;
    const auto chosen = p.prompts.OpenFile(req);
    if (chosen && !chosen->empty() && FileExists(*chosen)) {
        p.paths.DataFilePath = *chosen;
        SetDataFileDir(p);
        SaveDataFilePath(p);
        p.view.SetControlEnabled("BitBtnConnect", LoadDataFilePath(p));
        p.view.SetControlEnabled("P2WMerge", CheckMergeSections(p));
        // A new file always needs a new Connect before an update.
        p.view.SetControlEnabled("BitBtnUpdate", false);
    }
    // Every path here is absolute, so there is no current folder to restore.
    p.Pump();
}

namespace {
void LogVersion(Program& p, const MemIniFile& ini)
{
    if (ini.ValueExists(UpdateVersionSection, kKeyVersion))
        p.AddLog(std::string(kLogUpdateFileVersion) +
                 QuoteForLog(ini.ReadString(UpdateVersionSection, kKeyVersion, kUnknownVersion)));
}

// The description as the memo shows it: every section in file order, its
// entries, and one empty line after it.
std::string NormalisedText(const MemIniFile& ini)
{
    std::vector<std::string> lines;
    for (const auto& section : ini.Sections()) {
        lines.push_back("[" + section + "]");
        for (const auto& [key, value] : ini.Document().Values(section))
            lines.push_back(key + "=" + value);
        lines.emplace_back();
    }
    return JoinMemoLines(lines);
}
} // namespace

bool LoadUpdateDataFile(Program& p, const std::string& path, std::string& memo, int& kind)
{
    if (!FileExists(path))
        return false;
    std::string error;
    const auto text = ReadWholeFile(path, kMaxUpdateDataFileBytes, &error);
    if (!text) {
        p.AddLog(error);
        p.AddLog(kLogCantReadDataFile + path);
        return false;
    }
    if (IsPlainDescription(*text)) {
        const MemIniFile ini(*text);
        LogVersion(p, ini);
        kind = DataFilePlain;
        memo = NormalisedText(ini);
        return true;
    }
    const DatStatus status = DecodeDatText(*text, memo, kind);
    if (status == DatStatus::NoChecksumLine) {
        // A decoded text without a usable checksum line is a damaged file,
        // not a reason to stop the program.
        p.AddLog(kLogNoChecksumLine + path);
        return false;
    }
    if (status != DatStatus::ChecksumOk)
        return false;
    LogVersion(p, MemIniFile(memo));
    return true;
}

bool LoadUpdateDataFileToMemoIni(Program& p, const std::string& path)
{
    std::string memo = p.view.MemoIniText();
    int kind = p.description.DataFileKind;
    const bool ok = LoadUpdateDataFile(p, path, memo, kind);
    p.description.DataFileKind = kind;
    if (memo != p.view.MemoIniText())
        p.view.SetMemoIniText(memo);
    return ok;
}

} // namespace nv
