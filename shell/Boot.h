// The boot INI (the user's settings beside the program), the opening of the
// COM port with the Set COM Port dialog, and the state the shell keeps
// beside the program-wide values: the port component's number and settings,
// the dialog's port list and the entry password's hash.
#pragma once

#include "Password.h"
#include "PortControl.h"
#include "Process.h"
#include "Program.h"
#include "Shell.h"
#include "UsbAdapter.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nv {

// [Status]: the first key carries the entry password's hash; the others
// carry random filler, renewed at every save.
inline constexpr const char* kSectionStatus = "Status";
inline constexpr std::array<const char*, 11> kStatusKeys = {
    "Status", "TRow", "TColumn", "WMin", "WMax", "BaseSpeed", "K_Rang", "XTemp", "YTemp", "Up", "Down"};
inline constexpr const char* kSectionComm = "Comm settings";
inline constexpr const char* kKeyCommPort = "CommPort";
inline constexpr const char* kKeySpeed = "Speed";
inline constexpr const char* kSectionConfiguration = "Configuration";
inline constexpr const char* kKeyVZAccess = "VZAccess";
inline constexpr const char* kKeyCompFilesDir = "CompFilesDir";
inline constexpr const char* kKeyFlashMemType = "FlashMemType";
inline constexpr const char* kSectionUpdate = "Update";
inline constexpr const char* kKeyDataFile = "Data File";

// [Install] "EntryPassword" of the installation's settings file
// (kInstallIniName) is the initial entry password, either as five characters
// or as a hash in the form this program writes.
inline constexpr const char* kSectionInstall = "Install";
inline constexpr const char* kKeyInitialPassword = "EntryPassword";

inline constexpr const char* kHighSpeedSettings = "115200,n,8,1";
inline constexpr const char* kLowSpeedSettings = "57600,n,8,1";
inline constexpr const char* kLogCommSettings = "Comm Settings  Port:";
inline constexpr const char* kMsgPasswordChanged = "Password changed ...";
inline constexpr const char* kMsgPasswordCharacters = "A password is five characters from 0-9 and A-Z.";

struct PortEntry {
    int number = -1; // -1 when the text before "=" is not a number
    std::string name;
};

class ShellContext {
public:
    ShellContext(Program& program, PortControl& port, ProcessRunner& runner);

    Program& p;
    PortControl& port;
    ProcessRunner& runner;

    // The port component's own values: the number it opens and the settings
    // string of its last opening.
    int PortNumber = 1;
    std::string PortSettings = InitialPortSettings;
    // The Set COM Port dialog's list, filled when the dialog is created and
    // each time it is shown.
    std::vector<PortEntry> PortList;

    // The entry password's hash ("" when none is set) and the filler texts.
    std::string EntryPasswordHash;
    bool EntryPasswordKnown = false; // the installation's setting was read
    std::array<std::string, 11> StatusTexts;
    PasswordCost Cost = PasswordCost::Interactive();

    // The device-console tool: its file name in the program's folder and the
    // time one run may take.
    std::string DevconTool = kDevconToolName;
    int ToolTimeoutMs = 3000;
    size_t ToolMaxOutput = 10000;

    // The INI text of the update data file named in the boot INI, nullopt
    // when there is no boot INI or the file cannot be loaded (used by
    // CheckDatCpType; the program loads it into MemoIni).
    std::function<std::optional<std::string>()> loadUpdateDescription;
};

// The services the main window's life cycle calls, wired to this context.
void WireShellServices(ShellContext& c, ShellServices& s);

// The shell's part of the panel bus's services (Program::bus.services):
// port opening with a settings string, the USB adapter check and the report
// of a frame that was given up. The program calls it once at start-up.
void InstallShellBusServices(ShellContext& c);

// Reads the boot INI into memory; creates it with the values in memory when
// it is missing.
void LoadBootIni(ShellContext& c);
// Writes [Status] and [Comm settings]. A missing file is written again from
// the values in memory (and logged) instead of silently dropping the
// settings. False (and logged) when the file cannot be written.
bool SaveBootIni(ShellContext& c);
// Stores a confirmed new password (the hash only). False, with a message,
// when it could not be written; the old password then stays in force.
bool SaveNewPassword(ShellContext& c, const std::string& newPassword);

// The settings string of a stored speed: 0 high, anything else low.
const char* SpeedSettings(int speed);

// Opens CommPort with `settings`, offering the Set COM Port dialog while it
// cannot be opened. False (port closed) when the dialog was cancelled.
bool OpenPortWithSettings(ShellContext& c, const std::string& settings);
// System > "Set COM Port".
void AcSetPortExecute(ShellContext& c);

// The Set COM Port dialog's logic.
struct SetPortView {
    std::vector<std::string> names; // ComboPort's items
    int selected = -1;
    int speedIndex = 1; // RadioGroupSpeed: 0 "High speed", 1 "Low speed"
};
void FillPortList(ShellContext& c);
SetPortView SetPortActivate(ShellContext& c);
// OK with the chosen entry and speed. False when nothing could be taken
// (empty list): the dialog then counts as cancelled.
bool SetPortOk(ShellContext& c, int selected, int speedIndex);
// The friendly name of a port number in the list ("" when not listed).
std::string PortFriendlyName(const ShellContext& c, int number);

} // namespace nv
