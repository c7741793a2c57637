// The main window's life cycle and log commands, without the window: the
// window's event handlers call these.
#pragma once

#include "Program.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nv {

// Services of other parts that the life cycle calls. An unset entry is a
// step that this build does not have; the life cycle goes on without it.
struct ShellServices {
    std::function<void()> loadBootIni;
    std::function<void()> saveBootIni;
    // Shows the Entry Password dialog; LoggedIn tells the outcome.
    std::function<void()> askEntryPassword;
    std::function<bool(const std::string& settings)> openPortWithSettings;
    std::function<void()> closePort;
    std::function<bool()> portOpen;
    // Opens a file or address with the desktop's handler.
    std::function<void(const std::string& target)> openWithDesktop;
};

inline constexpr const char* kMsgSaveLog = "Save Log data ?";
inline constexpr const char* kLogViewerCaptionSuffix = "         Log File Viewer";
inline constexpr const char* kMsgCantOpenLog = "Can't open Log File:";
// kMsgNoHelpFile + the help file's path
inline constexpr const char* kMsgNoHelpFile = "No help file is installed. The program looked for:\n";

std::string CloseQuestion();

// Titles and the access-level dependent buttons.
void ApplyAccessLevel(Program& p);

// The work of the main window's first activation. Returns false when the
// program must close (password cancelled, no port chosen); the caller then
// closes the main window.
bool RunFirstActivation(Program& p, ShellServices& s, const Geometry& mainWindow);

// Asked when the main window closes. True when it may close.
bool ConfirmClose(Program& p, ShellServices& s);

// "Disconnect" button and System > Close.
void AcCloseExecute(Program& p, ShellServices& s);

// Help > Help (and F1): opens the help file at its default topic; without
// one, a message names the file it looked for.
void OpenHelp(Program& p, ShellServices& s);

// Posts "prefix" + the bytes in hex for the main thread; on the main thread
// the line is in the log before this returns. Callable from any thread.
void ReportSendError(Program& p, std::string_view prefix, const uint8_t* bytes, size_t count);

// Offers to save the log after a failed connect (not at access level 0).
void SaveLog(Program& p);
// Saves the log memo to `path`; shows an error box when that fails.
bool SaveLogTo(Program& p, const std::string& path);

// The "Log File Viewer" button: choose a log file and show it.
void AcLogFileViewerExecute(Program& p);
// What the viewer shows for `path`: nullopt leaves the viewer's text as it
// is (no file chosen or the file is gone); otherwise the file's lines, or
// the old lines plus the line that says the file cannot be read.
std::optional<std::vector<std::string>> LogViewerLines(const std::string& path,
                                                       const std::vector<std::string>& current);

} // namespace nv
