#include "LoadFile.h"

#include "Files.h"
#include "Ini.h"

namespace nv {

bool SaveDataFilePath(Program& p)
{
    IniFile boot(p.BootIniPath);
    const bool ok = boot.WriteString(kBootSecUpdate, kBootKeyDataFile, p.DataFilePath);
    if (!ok)
        p.AddLog(std::string(kLogCantWriteBootIni) + BootIniName + ": " + boot.LastError());
    return ok;
}

void SetDataFileDir(Program& p)
{
    const std::string& path = p.DataFilePath;
    if (path.empty() || path.back() == '/')
        return;
    // The folder is everything up to the last separator, so a folder that
    // carries the file's own name (".../Panel.dat/Panel.dat") stays whole.
    const auto slash = path.find_last_of('/');
    p.DataFileDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool LoadDataFilePath(Program& p)
{
    IniFile boot(p.BootIniPath);
    if (!boot.FileExists()) {
        p.DataFilePath.clear();
        return false;
    }
    p.DataFilePath = boot.ReadString(kBootSecUpdate, kBootKeyDataFile, p.DataFilePath);
    SetDataFileDir(p);
    return true;
}

void AcLoadFileExecute(Program& p)
{
    FileDialogRequest req;
    req.title = kLoadDialogTitle;
    req.initialDir = p.ExeDir;
    req.fileName = kLoadDialogFileName;
    req.filter = kLoadDialogFilter;
    req.overwritePrompt = true;
    const auto chosen = p.prompts.OpenFile(req);
    if (chosen && !chosen->empty() && FileExists(*chosen)) {
        p.DataFilePath = *chosen;
        SetDataFileDir(p);
        SaveDataFilePath(p);
        p.view.SetControlEnabled("BitBtnConnect", LoadDataFilePath(p));
        // The merge check comes with the 2WP merge; until then the button
        // stays disabled.
        p.view.SetControlEnabled("P2WMerge", false);
        // A new file always needs a new Connect before an update.
        p.view.SetControlEnabled("BitBtnUpdate", false);
    }
    // Every path here is absolute, so there is no current folder to restore.
    p.Pump();
}

} // namespace nv
