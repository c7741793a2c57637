#include "SessionFiles.h"

#include "Files.h"
#include "Ini.h"

#include <array>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace nv {

namespace {

SessionFileWriter& Writer()
{
    static SessionFileWriter writer;
    return writer;
}

// The file as it is on disk now (an empty document when there is none or
// when it cannot be read; `error` then tells why, for a file that is there).
MemIniFile LoadDevStatus(const Program& p, std::string* error = nullptr)
{
    std::string reason;
    auto text = ReadWholeFile(p.paths.DevStatusIniPath, kMaxIniFileBytes, &reason);
    if (!text && error && ::access(p.paths.DevStatusIniPath.c_str(), F_OK) == 0)
        *error = reason;
    return MemIniFile(text ? std::string_view(*text) : std::string_view());
}

// Applies `edit` to the file's current content and replaces the file with
// the result in one write. A failed write is logged; the old file stays. A
// file that is there but cannot be read is not replaced (that would lose it).
template <typename Edit>
bool EditDevStatus(Program& p, Edit edit)
{
    std::string readError;
    MemIniFile ini = LoadDevStatus(p, &readError);
    if (!readError.empty()) {
        p.AddLog(std::string(kLogCantWriteSessionFile) + DevStatusIniName + ": " + readError);
        return false;
    }
    edit(ini);
    std::string error;
    const std::string text = ini.Text();
    const bool ok = Writer() ? Writer()(p.paths.DevStatusIniPath, text, &error)
                             : WriteFileAtomic(p.paths.DevStatusIniPath, text, &error);
    if (!ok)
        p.AddLog(std::string(kLogCantWriteSessionFile) + DevStatusIniName + ": " + error);
    return ok;
}

bool ValidIndex(int index) { return index >= 0 && index < kDeviceSlots; }

void PutDeviceStatus(const Program& p, MemIniFile& ini)
{
    for (int i = 0; i < kDeviceSlots; ++i)
        ini.WriteString(kSecDeviceStatus, DeviceKey(i), p.panel.devices[size_t(i)].statusText);
}

void PutDeviceMode(const Program& p, MemIniFile& ini)
{
    for (int i = 0; i < kDeviceSlots; ++i)
        ini.WriteString(kSecDeviceMode, DeviceKey(i), p.panel.devices[size_t(i)].mode);
}

// "Program erased" counts; a text that begins with "erased" does not.
bool ShowsErased(const std::string& status)
{
    const auto pos = status.find(kErasedText);
    return pos != std::string::npos && pos > 0;
}

// The order in which DeleteSessionFiles removes the markers.
constexpr std::array<DeviceIndex, kDeviceSlots> kMarkerDeleteOrder = {
    kPSTN, kGSM, kHA, kKB1, kKB2, kKB3, kKB4, kVoice, kVoiceModule, kRF,
    kZE1, kZE2, kZE3, kZE4, kTUI, kCM, kCP, kLF, kDF};

// Renames the session's copy of the CP's parameter memory to
// "CPParams-<date>-<time>.bin" beside it and logs where it is.
void KeepCpParamsCopy(Program& p, const std::string& copy)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string kept = JoinPath(p.paths.ExeDir, std::string("CPParams-") + stamp + ".bin");
    for (int n = 2; FileExists(kept); ++n)
        kept = JoinPath(p.paths.ExeDir, std::string("CPParams-") + stamp + "-" + std::to_string(n) + ".bin");
    std::error_code ec;
    std::filesystem::rename(copy, kept, ec);
    if (ec)
        p.AddLog(kLogCpParamsCopyNotKept + copy + " (" + ec.message() + ")");
    else
        p.AddLog(kLogCpParamsCopyKept + kept);
}

} // namespace

void SetSessionFileWriter(SessionFileWriter writer) { Writer() = std::move(writer); }

void ClearDeviceStatuses(Program& p)
{
    for (auto& d : p.panel.devices)
        d.statusText.clear();
}

DeviceStatusFileResult ReadDeviceStatusFile(Program& p)
{
    ClearDeviceStatuses(p);
    if (!FileExists(p.paths.DevStatusIniPath)) {
        SetSessionModeUnrecorded(p, SessionModeValue::Normal);
        EditDevStatus(p, [&](MemIniFile& ini) {
            PutDeviceStatus(p, ini);
            ini.WriteString(kSecStatus, kKeyMode, p.session.SessionMode.Text());
            PutDeviceMode(p, ini);
        });
    }

    const MemIniFile ini = LoadDevStatus(p);
    bool erased = false;
    for (int i = 0; i < kDeviceSlots; ++i) {
        p.panel.devices[size_t(i)].statusText = ini.ReadString(kSecDeviceStatus, DeviceKey(i), "");
        // The CP counts too: an erased panel must be resumed, since a fresh
        // connect cannot talk to it and would delete the session files.
        erased = erased || ShowsErased(p.panel.devices[size_t(i)].statusText);
    }

    if (ini.SectionExists(kSecStatus)) {
        p.session.SessionMode = SessionModeState::FromText(ini.ReadString(kSecStatus, kKeyMode, ""));
        p.AddLog(std::string(kLogGetBootloadStatus) + DevStatusIniName);
    }

    DeviceStatusFileResult result = dsNormal;
    if (p.session.SessionMode == SessionModeValue::Init)
        result = dsInit;
    else if (p.session.SessionMode == SessionModeValue::Bootload)
        result = dsBootload;
    if (erased)
        result = dsBootload;

    static constexpr const char* kResultLines[] = {kLogBootloadNormal, kLogBootloadInit, kLogBootloadBootload};
    p.AddLog(kResultLines[result]);
    return result;
}

bool WriteDeviceStatusFile(Program& p)
{
    return EditDevStatus(p, [&](MemIniFile& ini) {
        PutDeviceStatus(p, ini);
        ini.WriteString(kSecStatus, kKeyMode, p.session.SessionMode.Text());
        PutDeviceMode(p, ini);
        ini.WriteInteger(kSecType, kKeyPanelVersion, p.panel.PanelType);
    });
}

bool WritePanelVersion(Program& p)
{
    return EditDevStatus(p, [&](MemIniFile& ini) { ini.WriteInteger(kSecType, kKeyPanelVersion, p.panel.PanelType); });
}

bool SetSessionMode(Program& p, SessionModeValue mode)
{
    SetSessionModeUnrecorded(p, mode);
    p.AddLog(std::string(kLogTurnMode) + p.session.SessionMode.Text());
    return EditDevStatus(
        p, [&](MemIniFile& ini) { ini.WriteString(kSecStatus, kKeyMode, p.session.SessionMode.Text()); });
}

void SetSessionModeUnrecorded(Program& p, SessionModeValue mode) { p.session.SessionMode = SessionModeState(mode); }

bool WriteCPParametersStatus(Program& p, const std::string& text)
{
    return EditDevStatus(p, [&](MemIniFile& ini) { ini.WriteString(kSecUpdateCpParams, kKeyCpParamsStatus, text); });
}

bool IsDeviceUpdated(const Program& p, int index)
{
    if (!ValidIndex(index) || !FileExists(p.paths.DevStatusIniPath))
        return false;
    const MemIniFile ini = LoadDevStatus(p);
    if (!ini.SectionExists(kSecUpdatedDevices))
        return false;
    auto v = ini.Get(kSecUpdatedDevices, DeviceKey(index));
    return v && *v == kProgramUpdated;
}

bool SetDeviceUpdateStatus(Program& p, int index, const std::string& text)
{
    if (!ValidIndex(index))
        return false;
    return EditDevStatus(p, [&](MemIniFile& ini) { ini.WriteString(kSecUpdatedDevices, DeviceKey(index), text); });
}

bool SaveDevicesForUpdate(Program& p)
{
    return EditDevStatus(p, [&](MemIniFile& ini) {
        for (int i = 0; i < kDeviceSlots; ++i)
            ini.WriteBool(kSecDeviceForUpdate, DeviceName(i), p.view.Row(i).ticked);
        if (p.settings.AccessLevel == 0)
            for (int i = 0; i < kDeviceSlots; ++i)
                ini.WriteBool(kSecDeviceForHiddenUpdate, DeviceName(i), p.panel.devices[size_t(i)].hidden);
        // Whether the CP gets its defaults file: a resumed session must
        // write what the interrupted one was asked to.
        ini.WriteBool(kSecStatus, kKeyLoadDefaults, p.view.ControlChecked(kControlLoadDefaults));
    });
}

bool LoadDevicesForUpdate(Program& p)
{
    if (!FileExists(p.paths.DevStatusIniPath)) {
        p.Message(kMsgFileNotExists + p.paths.DevStatusIniPath);
        return false;
    }
    const MemIniFile ini = LoadDevStatus(p);
    for (int i = 0; i < kDeviceSlots; ++i)
        p.view.SetTicked(i, ini.ReadBool(kSecDeviceForUpdate, DeviceName(i), false));
    if (p.view.Row(kGSM).ticked)
        p.panel.GsmExpected = true;
    if (p.settings.AccessLevel == 0)
        for (int i = 0; i < kDeviceSlots; ++i)
            p.panel.devices[size_t(i)].hidden = ini.ReadBool(kSecDeviceForHiddenUpdate, DeviceName(i), false);
    if (ini.Get(kSecStatus, kKeyLoadDefaults))
        p.view.SetControlChecked(kControlLoadDefaults, ini.ReadBool(kSecStatus, kKeyLoadDefaults, false));
    return true;
}

std::string MarkerFileName(int index)
{
    return std::string(DeviceKey(index)) + kMarkerExtension;
}

std::string MarkerFilePath(const Program& p, int index)
{
    return JoinPath(p.paths.ExeDir, MarkerFileName(index));
}

bool MarkerFileExists(const Program& p, int index)
{
    return ValidIndex(index) && FileExists(MarkerFilePath(p, index));
}

bool CreateMarkerFile(Program& p, const std::string& name)
{
    const std::string path = JoinPath(p.paths.ExeDir, name);
    // Marker names are built from device keys; anything else is refused.
    bool ok = IsPlainFileName(name);
    if (ok) {
        std::string error;
        ok = Writer() ? Writer()(path, {}, &error) : WriteFileAtomic(path, {}, &error);
    }
    if (!ok)
        p.prompts.Ask(kMsgIoErrorCreate, path, MsgButtons::Ok, MsgIcon::Error);
    return ok;
}

void DeleteSessionFiles(Program& p)
{
    const bool cpDone = MarkerFileExists(p, kCP) || IsDeviceUpdated(p, kCP);
    DeleteFileIfExists(p.paths.DevStatusIniPath);
    // What a write cut short by a power failure may have left beside it.
    DeleteFileIfExists(p.paths.DevStatusIniPath + ".tmp~");
    for (DeviceIndex i : kMarkerDeleteOrder)
        DeleteFileIfExists(MarkerFilePath(p, i));
    // The CP's parameter memory as first read in the session (CpParamCopy).
    // Unless the CP was programmed and got its parameters back, the copy may
    // be the only one left: it stays, under a name of its own that no later
    // session takes for its own copy.
    const std::string copy = JoinPath(p.paths.ExeDir, kCpParamsCopyName);
    if (FileExists(copy) && !cpDone)
        KeepCpParamsCopy(p, copy);
    DeleteFileIfExists(copy);
}

} // namespace nv
