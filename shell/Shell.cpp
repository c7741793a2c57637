/*
 * Window-free handlers of the main window: start-up on first activation, close confirmation,
 * disconnect, help, and saving or viewing the log. Each takes the Program state and, where other
 * parts are needed, ShellServices callbacks, skipping any callback left unset. Messages and
 * dialogs go through p.Message and p.prompts, control changes through p.view, so the window only
 * forwards its events here.
 */
#include "Shell.h"

#include "Files.h"

namespace nv {

std::string CloseQuestion()
{
    return std::string("Close application '") + AppTitle + "' ?";
}

void ApplyAccessLevel(Program& p)
{
    p.view.SetCaption(AppTitle);
    // Only levels 0 and 1 touch the two buttons; any other level leaves them as they were.
    if (p.AccessLevel == 0) {
        p.view.SetControlVisible("BitBtnLog", false);
        p.view.SetControlVisible("BitBtnCompile", false);
    } else if (p.AccessLevel == 1) {
        p.view.SetControlVisible("BitBtnLog", true);
        p.view.SetControlVisible("BitBtnCompile", true);
    }
}

bool RunFirstActivation(Program& p, ShellServices& s, const Geometry& mainWindow)
{
    // The flag is set before any step runs, so a later activation, even one raised while a dialog
    // below is open, returns true without repeating the start-up.
    if (p.FirstActivation)
        return true;
    p.FirstActivation = true;
    p.MainFormGeometry = mainWindow;

    if (s.loadBootIni)
        s.loadBootIni();
    // P2WMerge is only ever shown here, never hidden, so at level 0 it keeps whatever visibility
    // the window gave it.
    if (p.AccessLevel != 0)
        p.view.SetControlVisible("P2WMerge", true);
    ApplyAccessLevel(p);

    // Only level 0 asks for the password; the dialog reports through p.LoggedIn, and a refused
    // entry ends start-up with false before the port is touched.
    if (p.AccessLevel == 0 && s.askEntryPassword) {
        s.askEntryPassword();
        if (!p.LoggedIn)
            return false;
    }
    // The boot INI is saved only after the port opened with the initial settings, so a failed open
    // leaves the file as it was loaded.
    if (s.openPortWithSettings) {
        if (!s.openPortWithSettings(InitialPortSettings))
            return false;
        if (s.saveBootIni)
            s.saveBootIni();
    }
    return true;
}

bool ConfirmClose(Program& p, ShellServices& s)
{
    // Without a login the window closes without asking, saving or closing the port.
    if (!p.LoggedIn)
        return true;
    if (p.Message(CloseQuestion(), MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
        return false;
    if (s.saveBootIni)
        s.saveBootIni();
    // portOpen is asked only when both callbacks exist; a port that is already closed is left
    // alone.
    if (s.closePort && s.portOpen && s.portOpen())
        s.closePort();
    return true;
}

void AcCloseExecute(Program& p, ShellServices& s)
{
    // Runs in full even when no port is open, so the buttons and status always show the
    // disconnected state afterwards.
    p.view.SetControlEnabled("BitBtnClose", false);
    p.view.SetControlEnabled("BitBtnUpdate", false);
    p.view.SetControlEnabled("BitBtnConnect", true);
    if (s.closePort && s.portOpen && s.portOpen())
        s.closePort();
    p.view.SetStatusText(0, "Disconnected");
}

void OpenHelp(Program& p, ShellServices& s)
{
    // The help file always opens at its default topic. Without one the
    // desktop handler would fail where the user cannot see it: say which
    // file was looked for.
    const std::string path = JoinPath(p.ExeDir, HelpFileName);
    // A directory with the help file's name counts as no help file.
    if (!FileExists(path) || DirectoryExists(path)) {
        p.Message(kMsgNoHelpFile + path, MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    if (s.openWithDesktop)
        s.openWithDesktop(path);
}

void ReportSendError(Program& p, std::string_view prefix, const uint8_t* bytes, size_t count)
{
    p.log.PostLine(FormatSendError(prefix, bytes, count));
    // Pumping on the main thread puts the posted line in the log before return; from another
    // thread the line waits for the main thread.
    if (p.log.OnMainThread())
        p.Pump();
}

bool SaveLogTo(Program& p, const std::string& path)
{
    std::string error;
    if (WriteFileAtomic(path, LogFileText(p.view.LogLines()), &error))
        return true;
    p.Message("Can't save Log File:" + path + "\n" + error, MsgButtons::Ok, MsgIcon::Error);
    return false;
}

namespace {
FileDialogRequest LogFileDialog(const Program& p, const char* title)
{
    FileDialogRequest r;
    r.title = title;
    r.initialDir = p.ExeDir;
    r.fileName = "*.log";
    r.defaultExt = "log";
    r.filter = "Log files (*.log)";
    return r;
}
} // namespace

void SaveLog(Program& p)
{
    // Access level 0 is never offered a save.
    if (p.AccessLevel == 0)
        return;
    if (p.Message(kMsgSaveLog, MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
        return;
    auto req = LogFileDialog(p, "Save As");
    req.overwritePrompt = true;
    auto path = p.prompts.SaveFile(req);
    // A cancelled dialog (nullopt) or an empty name saves nothing.
    if (path && !path->empty())
        SaveLogTo(p, *path);
}

void AcLogFileViewerExecute(Program& p)
{
    auto req = LogFileDialog(p, "Load");
    req.mustExist = true;
    auto path = p.prompts.OpenFile(req);
    if (path && FileExists(*path)) {
        p.LogFilePath = *path;
        p.prompts.ShowModal("TFormLog");
    }
    // Runs even when the dialog was cancelled or the chosen file no longer exists.
    p.Pump();
}

std::optional<std::vector<std::string>> LogViewerLines(const std::string& path,
                                                       const std::vector<std::string>& current)
{
    if (path.empty() || !FileExists(path))
        return std::nullopt;
    std::string error;
    auto text = ReadWholeFile(path, kMaxLogFileBytes, &error);
    // When the file cannot be read, the viewer keeps what it shows and gains two lines: the
    // message with the path, then the reason.
    if (!text) {
        auto lines = current;
        lines.push_back(kMsgCantOpenLog + path);
        lines.push_back(error);
        return lines;
    }
    std::vector<std::string> lines;
    size_t pos = 0;
    // Splits at LF and drops one CR before it; a final LF adds no empty line because the loop
    // stops at the end. Example: "a\r\n\nb" gives "a", "", "b", and "a\n" gives only "a".
    while (pos < text->size()) {
        size_t nl = text->find('\n', pos);
        std::string line = text->substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    return lines;
}

} // namespace nv
