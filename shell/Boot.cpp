/*
 * Keeps the boot INI and the shell's memory in step, and opens the COM port. LoadBootIni reads the
 * file, creating it from memory when it is missing. SaveBootIni and SaveNewPassword write [Status]
 * with the password hash in its first key and fresh random filler in the rest. EnsureInitialStatus
 * first seeds the hash from the installation INI, once per context. OpenPortWithSettings
 * alternates between opening the port and the Set COM Port dialog, whose activate and OK functions
 * fill and read PortList. The wiring functions store lambdas that hold the context by reference,
 * so it must outlive those services.
 */
#include "Boot.h"

#include "Files.h"
#include "Ini.h"
#include "UsbAdapter.h"

#include <sodium.h>

#include <exception>

namespace nv {

ShellContext::ShellContext(Program& program, PortControl& portControl, ProcessRunner& processRunner)
    : p(program), port(portControl), runner(processRunner)
{
}

void WireShellServices(ShellContext& c, ShellServices& s)
{
    s.loadBootIni = [&c] { LoadBootIni(c); };
    s.saveBootIni = [&c] { SaveBootIni(c); };
    s.askEntryPassword = [&c] { c.p.prompts.ShowModal("TFormPassword"); };
    s.openPortWithSettings = [&c](const std::string& settings) { return OpenPortWithSettings(c, settings); };
    s.closePort = [&c] { c.port.Close(); };
    s.portOpen = [&c] { return c.port.IsOpen(); };
}

void InstallShellBusServices(ShellContext& c)
{
    auto& bus = c.p.bus.services;
    bus.openPortWithSettings = [&c](const std::string& settings) { return OpenPortWithSettings(c, settings); };
    bus.checkUsbAdapter = [&c] { CheckUsbAdapter(c); };
    Program& p = c.p;
    // This service captures the Program itself rather than the context.
    bus.reportSendError = [&p](std::string_view prefix, const uint8_t* bytes, size_t count) {
        ReportSendError(p, prefix, bytes, count);
    };
}

namespace {

std::string Filler()
{
    // randombytes_uniform needs a successful sodium_init; if it fails, every filler is "0".
    if (sodium_init() < 0)
        return "0";
    std::string s;
    // randombytes_uniform(5) gives 0 to 4, so a filler is 4 to 8 random decimal digits.
    const uint32_t len = 4 + randombytes_uniform(5);
    for (uint32_t i = 0; i < len; ++i)
        s.push_back(char('0' + randombytes_uniform(10)));
    return s;
}

// Fresh [Status] texts: the hash and new filler.
void MakeStatusTexts(ShellContext& c, const std::string& hash)
{
    // Slot 0 matches kStatusKeys[0]. New filler in the other slots makes the file's [Status]
    // change on every save, even when the password does not.
    c.StatusTexts[0] = hash;
    for (size_t i = 1; i < c.StatusTexts.size(); ++i)
        c.StatusTexts[i] = Filler();
}

// The installation's initial entry password, as a hash; "" when the
// installation sets none (or an unusable one): then no entry matches.
std::string InitialPasswordHash(ShellContext& c)
{
    IniFile install(JoinPath(c.p.ExeDir, kInstallIniName));
    // Order: empty gives ""; a value already in hash form is kept; otherwise it is hashed at
    // c.Cost. A failed hash is logged and also gives "".
    const std::string value = Trim(install.ReadString(kSectionInstall, kKeyInitialPassword, ""));
    if (value.empty()) {
        c.p.AddLog(std::string("No initial entry password is set in ") + kInstallIniName);
        return {};
    }
    if (IsPasswordHash(value))
        return value;
    if (auto hash = HashPassword(value, c.Cost))
        return *hash;
    c.p.AddLog(std::string("The initial entry password in ") + kInstallIniName +
               " is not five characters from 0-9 and A-Z");
    return {};
}

void EnsureInitialStatus(ShellContext& c)
{
    if (c.EntryPasswordKnown)
        return;
    // The flag is set before reading, so the installation INI is read at most once, even when it
    // yields "".
    c.EntryPasswordKnown = true;
    c.EntryPasswordHash = InitialPasswordHash(c);
    MakeStatusTexts(c, c.EntryPasswordHash);
}

// Writes the [Status] keys in their order. Where the section is already
// there (its layout stays as it is), the hash goes last: the password in the
// file changes only when every filler key was written.
bool WriteStatus(IniFile& ini, const std::array<std::string, 11>& texts)
{
    const bool fresh = !ini.Get(kSectionStatus, kStatusKeys[0]);
    for (size_t n = 0; n < kStatusKeys.size(); ++n) {
        // Fresh section: keys 0 to 10 in order. Existing section: n=0 gives i=10 ("Down") and the
        // hash key comes last, so a failed write leaves the old hash in place.
        const size_t i = fresh ? n : kStatusKeys.size() - 1 - n;
        if (!ini.WriteString(kSectionStatus, kStatusKeys[i], texts[i]))
            return false;
    }
    return true;
}

// Everything a new boot INI holds, from the values in memory.
bool CreateBootIni(ShellContext& c, IniFile& ini)
{
    // Short-circuits: the first failed write stops the rest, and the caller reports it.
    return WriteStatus(ini, c.StatusTexts) && ini.WriteInteger(kSectionComm, kKeyCommPort, c.p.CommPort) &&
           ini.WriteInteger(kSectionComm, kKeySpeed, c.p.Speed) &&
           ini.WriteInteger(kSectionConfiguration, kKeyVZAccess, c.p.AccessLevel);
}

void LogWriteError(ShellContext& c, const IniFile& ini)
{
    c.p.AddLog("Can't write " + ini.Path() + ": " + ini.LastError());
}

} // namespace

void LoadBootIni(ShellContext& c)
{
    auto& p = c.p;
    IniFile ini(p.BootIniPath);
    if (!ini.FileExists()) {
        EnsureInitialStatus(c);
        // A failed creation is only logged; the values in memory then serve as the defaults below.
        if (!CreateBootIni(c, ini))
            LogWriteError(c, ini);
    }
    // Without a password in the file, the one in memory (at first the
    // installation's) stays in force.
    if (!ini.Get(kSectionStatus, kStatusKeys[0]))
        EnsureInitialStatus(c);
    // Each key falls back to what memory holds, so a missing key keeps its current filler or hash.
    for (size_t i = 0; i < kStatusKeys.size(); ++i)
        c.StatusTexts[i] = ini.ReadString(kSectionStatus, kStatusKeys[i], c.StatusTexts[i]);
    c.EntryPasswordHash = Trim(c.StatusTexts[0]);
    // Marking the password known stops a later EnsureInitialStatus from replacing the file's hash
    // with the installation's.
    c.EntryPasswordKnown = true;
    p.CommPort = ini.ReadInteger(kSectionComm, kKeyCommPort, p.CommPort);
    p.Speed = ini.ReadInteger(kSectionComm, kKeySpeed, p.Speed);
    p.AccessLevel = ini.ReadInteger(kSectionConfiguration, kKeyVZAccess, p.AccessLevel);
    // These two default to "", so a missing key clears the value in memory.
    p.CompFilesDir = ini.ReadString(kSectionConfiguration, kKeyCompFilesDir, "");
    p.FlashMemType = ini.ReadString(kSectionConfiguration, kKeyFlashMemType, "");
}

bool SaveBootIni(ShellContext& c)
{
    auto& p = c.p;
    EnsureInitialStatus(c);
    IniFile ini(p.BootIniPath);
    const bool existed = ini.FileExists();
    MakeStatusTexts(c, c.EntryPasswordHash);
    // An existing file gets [Status], port and speed but not VZAccess. Only a recreated file also
    // gets the access level.
    bool ok = existed ? WriteStatus(ini, c.StatusTexts) && ini.WriteInteger(kSectionComm, kKeyCommPort, p.CommPort) &&
                            ini.WriteInteger(kSectionComm, kKeySpeed, p.Speed)
                      : CreateBootIni(c, ini);
    if (!ok) {
        LogWriteError(c, ini);
        return false;
    }
    if (!existed)
        p.AddLog("Boot INI was missing and has been written again: " + p.BootIniPath);
    return true;
}

bool SaveNewPassword(ShellContext& c, const std::string& newPassword)
{
    auto& p = c.p;
    EnsureInitialStatus(c);
    if (!IsValidPassword(NormalizePassword(newPassword))) {
        p.Message(kMsgPasswordCharacters, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    auto hash = HashPassword(newPassword, c.Cost);
    if (!hash) {
        p.Message("The new password could not be stored.", MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    IniFile ini(p.BootIniPath);
    const bool existed = ini.FileExists();
    // On failure memory returns to the old texts. With an existing file, WriteStatus writes the
    // hash last, so the file keeps the old password too.
    const auto oldTexts = c.StatusTexts;
    MakeStatusTexts(c, *hash);
    if (!(existed ? WriteStatus(ini, c.StatusTexts) : CreateBootIni(c, ini))) {
        c.StatusTexts = oldTexts;
        LogWriteError(c, ini);
        p.Message("The new password could not be stored:\n" + ini.LastError(), MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    if (!existed)
        p.AddLog("Boot INI was missing and has been written again: " + p.BootIniPath);
    // The hash in force changes only after the file holds it.
    c.EntryPasswordHash = *hash;
    return true;
}

const char* SpeedSettings(int speed)
{
    // For example, Speed 0 gives 115200 baud; 1, or any other value, gives 57600.
    return speed == 0 ? kHighSpeedSettings : kLowSpeedSettings;
}

std::string PortFriendlyName(const ShellContext& c, int number)
{
    for (const auto& e : c.PortList)
        if (e.number == number)
            return e.name;
    return {};
}

void FillPortList(ShellContext& c)
{
    c.PortList.clear();
    std::vector<std::string> lines;
    // A throwing port list is shown as an error, and the list stays empty.
    try {
        lines = c.port.SerialPortList();
    } catch (const std::exception& e) {
        c.p.Message(e.what(), MsgButtons::Ok, MsgIcon::Error);
    }
    for (const auto& line : lines) {
        // "3=USB Serial" gives number 3 and name "USB Serial". Without '=', the whole line is
        // parsed and the name is empty. A non-numeric part gives -1.
        const size_t eq = line.find('=');
        PortEntry e;
        const std::string num = line.substr(0, eq);
        e.number = ParseIniInteger(num).value_or(-1);
        e.name = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        c.PortList.push_back(std::move(e));
    }
}

SetPortView SetPortActivate(ShellContext& c)
{
    auto& p = c.p;
    // Closing the dialog without OK counts as a cancel; only SetPortOk clears this flag.
    p.PortDialogCancelled = true;
    FillPortList(c);
    SetPortView v;
    // The first entry is the default; an entry matching CommPort overrides it, and with duplicates
    // the last match wins.
    v.selected = c.PortList.empty() ? -1 : 0;
    for (size_t i = 0; i < c.PortList.size(); ++i) {
        if (c.PortList[i].number == p.CommPort)
            v.selected = int(i);
        v.names.push_back(c.PortList[i].name);
    }
    v.speedIndex = p.Speed == 0 ? 0 : 1;
    return v;
}

bool SetPortOk(ShellContext& c, int selected, int speedIndex)
{
    // An out-of-range choice changes nothing, so the flag set on activation still marks a cancel.
    if (selected < 0 || size_t(selected) >= c.PortList.size())
        return false;
    c.p.CommPort = c.PortList[size_t(selected)].number;
    c.p.PortDialogCancelled = false;
    // The radio index is stored as Speed unchanged, which fits SpeedSettings: 0 high, 1 low.
    c.p.Speed = speedIndex;
    return true;
}

bool OpenPortWithSettings(ShellContext& c, const std::string& settings)
{
    auto& p = c.p;
    // The USB serial adapter stays open as it is, whatever speed is asked.
    if (p.UsbAdapterPort && c.port.IsOpen() && c.PortNumber == p.CommPort)
        return true;
    // The loop ends only when the port is open or the dialog is cancelled. Each pass retries with
    // whatever CommPort the dialog left.
    for (;;) {
        if (c.port.IsOpen())
            c.port.Close();
        c.PortNumber = p.CommPort;
        c.PortSettings = settings;
        CheckUsbAdapter(c);
        p.DelayMs(100);
        // Open is tried only if the port is still closed after the adapter check; a failure is
        // logged and falls through to the dialog.
        if (!c.port.IsOpen() && !c.port.Open(c.PortNumber, c.PortSettings)) {
            const std::string why = c.port.LastError();
            p.AddLog("Can't open COM" + std::to_string(c.PortNumber) + (why.empty() ? "" : ": " + why));
        }
        p.DelayMs(100);
        if (c.port.IsOpen()) {
            p.view.SetControlEnabled("BitBtnClose", true);
            SaveBootIni(c);
            p.AddLog(kLogCommSettings + std::to_string(p.CommPort) + "   Mode:" + settings +
                     "   Speed:" + std::to_string(p.Speed));
            return true;
        }
        p.prompts.ShowModal("TFormSetPort");
        if (p.PortDialogCancelled) {
            if (c.port.IsOpen())
                c.port.Close();
            return false;
        }
        // The dialog's choice is saved before the next try.
        SaveBootIni(c);
    }
}

void AcSetPortExecute(ShellContext& c)
{
    auto& p = c.p;
    // The system menu stays disabled through both the dialog and the reopening.
    p.DisableSystemMenu();
    // CommPort goes back to this value when the dialog is cancelled or the port cannot be opened.
    const int noted = p.CommPort;
    p.prompts.ShowModal("TFormSetPort");
    if (p.PortDialogCancelled)
        p.CommPort = noted;
    p.view.SetControlEnabled("BitBtnUpdate", false);
    // The port reopens with the settings string of its last opening, and Update is disabled
    // whatever the outcome.
    if (!OpenPortWithSettings(c, c.PortSettings))
        p.CommPort = noted;
    p.EnableSystemMenu();
}

} // namespace nv
