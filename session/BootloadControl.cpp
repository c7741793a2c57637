/*
 * Drives the panel's devices into and out of bootload mode on top of the bus commands, and decides
 * what is logged, shown and written to the device status file. SetBusMode serves both BUS modes
 * from a table of pauses and log texts, and it confirms each try through StatusBUS. Device status
 * goes through DoGetDeviceStatus, which retries and hands each reply to DecodeDeviceStatus.
 * StatusOwner then picks the slot the text is recorded for, since a keypad and the voice memory
 * can share an address. CheckAllDevicesBootload and TurnDevicesToNormalMode chain these steps.
 */
#include "BootloadControl.h"

#include "BusCommands.h"
#include "BusTexts.h"
#include "DeviceRows.h"
#include "HexText.h"
#include "HiddenUpdate.h"
#include "SessionFiles.h"

#include <array>
#include <utility>

namespace nv {

namespace {

// Indexed by device slot; at() throws std::out_of_range for an index outside the table.
constexpr std::array<const char*, kDeviceSlots> kWrongConnectionTexts = {
    "Wrong Connection with Control Panel",
    "Wrong Connection with PSTN",
    "Wrong Connection with GSM",
    "Wrong Connection with HA",
    "Wrong Connection with KB1",
    "Wrong Connection with KB2",
    "Wrong Connection with KB3",
    "Wrong Connection with KB4",
    "Wrong Connection with Voice memory",
    "Wrong Connection with Voice module",
    "Wrong Connection with RF Transceiver",
    "Wrong Connection with Zone Expander-1",
    "Wrong Connection with Zone Expander-2",
    "Wrong Connection with Zone Expander-3",
    "Wrong Connection with Zone Expander-4",
    "Wrong Connection with TU Interface",
    "Wrong Connection with Communication module",
    "Wrong Connection with Language File",
    "Wrong Connection with Defaults File",
};

// The voice-memory slot has no case here, because StatusOwner gives its labels itself; any
// unlisted index gives nullptr.
const char* OwnStatusLabel(int index)
{
    switch (index) {
    case kCP: return "CP Status=";
    case kPSTN: return "PSTN Status=";
    case kGSM: return "GSM Status=";
    case kHA: return "HA Status=";
    case kKB1: return "KB1 Status=";
    case kKB2: return "KB2 Status=";
    case kKB3: return "KB3 Status=";
    case kKB4: return "KB4 Status=";
    case kVoiceModule: return "Voice Module Status=";
    case kRF: return "RF Transceiver Status=";
    case kZE1: return "Zone Expander-1 Status=";
    case kZE2: return "Zone Expander-2 Status=";
    case kZE3: return "Zone Expander-3 Status=";
    case kZE4: return "Zone Expander-4 Status=";
    case kTUI: return "TU Interface Status=";
    case kCM: return "Communication module Status=";
    case kLF: return "LF Flash Status=";
    case kDF: return "DF Flash Status=";
    default: return nullptr;
    }
}

// The device a status reply from `address` is recorded for while device
// `asked` is checked, with its log label; index -1 when none.
std::pair<int, const char*> StatusOwner(const Program& p, int asked, uint8_t address)
{
    // Slots are scanned in index order and the first slot whose address matches decides. The voice
    // slot is the exception: it is passed over unless KB1 or the voice memory is asked.
    for (int i = 0; i < kDeviceSlots; ++i) {
        if (p.panel.devices[size_t(i)].address != address)
            continue;
        // A keypad slot never lets the search go on: when some other device is asked, the reply is
        // recorded for nobody.
        if (i >= kKB1 && i <= kKB4) {
            // A keypad address may also be the voice memory's while it is checked.
            if (asked == i)
                return {i, OwnStatusLabel(i)};
            if (asked == kVoice)
                return {kVoice, "Voice Memory Status="};
            return {-1, nullptr};
        }
        // Example: with KB1 asked, a reply from the voice memory's address is recorded as KB1's.
        // With the voice memory asked, it carries the Voice Flash label. Otherwise later slots are
        // tried.
        if (i == kVoice) {
            if (asked == kKB1)
                return {kKB1, "KB1 Status="};
            if (asked == kVoice)
                return {kVoice, "Voice Flash Status="};
            continue;
        }
        // Any other slot takes the reply, whichever device was asked.
        return {i, OwnStatusLabel(i)};
    }
    return {-1, nullptr};
}

// A BUS mode and what is logged on the way to it.
struct BusModeSteps {
    uint8_t mode;
    int pauseBeforeMs, pauseAfterMs; // around each mode command
    const char* startText;
    const char* commModuleText;
    const char* setText;
    const char* errorText;
};

// Normal mode pauses 500 ms before and 700 ms after each command; bootload mode sends at once and
// waits 500 ms.
constexpr BusModeSteps kNormalModeSteps{bus::BUS_MODE_NORMAL, 500, 700, kLogSetNormal, kLogNormalCommModule,
                                        kLogNormalSet, kLogNormalError};
constexpr BusModeSteps kBootloadModeSteps{bus::BUS_MODE_BOOTLOAD, 0, 500, kLogSetBootload, kLogBootloadCommModule,
                                          kLogBootloadSet, kLogBootloadError};

// Example for normal mode: three failed tries spend at least 3 × (500 + 700) = 3.6 s in pauses
// before the error line, the dialog and the pump.
bool SetBusMode(Program& p, const BusModeSteps& steps)
{
    p.AddLog(" ");
    p.AddLog(steps.startText);
    // A communication-module panel takes no BUS mode command.
    if (p.panel.PanelType == 2) {
        p.AddLog(steps.commModuleText);
        return true;
    }
    for (int attempt = 0; attempt < kBusModeTries; ++attempt) {
        if (steps.pauseBeforeMs > 0)
            p.DelayMs(steps.pauseBeforeMs);
        SendBusModeCommand(p.bus, steps.mode);
        p.DelayMs(steps.pauseAfterMs);
        // Confirmed only by the module's status reporting the mode.
        int reported = 0;
        // A try fails both when StatusBUS fails and when the module reports a mode other than the
        // one sent.
        if (StatusBUS(p, true, reported) && reported == steps.mode) {
            p.AddLog(steps.setText);
            return true;
        }
    }
    p.AddLog(steps.errorText);
    p.prompts.ShowModal(kCommErrorDialog);
    p.Pump();
    return false;
}

} // namespace

// A speed setting of 0 detects at high speed and any other value at low speed. Status slot 1 is
// cleared again before returning in both outcomes.
bool Autodetect(Program& p)
{
    p.AddLog(kLogAutodetect);
    p.view.SetStatusText(0, "");
    if (ShowSessionActivity(p))
        p.view.SetStatusText(0, kLogAutodetect);
    p.view.SetStatusText(1, "");
    const auto module =
        DetectConnectModule(p.bus, EnvOf(p), p.settings.Speed == 0 ? bus::kSettingsHighSpeed : bus::kSettingsLowSpeed);
    if (module) {
        WritePanelVersion(p);
        p.AddLog(std::string(p.panel.PanelType < 2 ? kLogConnectedTarvix : kLogConnectedCommModule) +
                 Hex2(module->hardware) + kLogSwr + Hex2(module->software));
    } else {
        p.AddLog(kLogTimeoutWrongConnection);
        p.view.SetStatusText(1, kStatusWrongConnection);
        p.prompts.ShowModal(kCommErrorDialog);
    }
    p.view.SetStatusText(1, "");
    p.Pump();
    return module.has_value();
}

// Only ModuleStatus::Ok gives true. BusTrouble also shows in status slot 1, while other failures
// stay silent here.
bool StatusBUS(Program& p, bool logConnected, int& mode)
{
    const ModuleStatus status = RequestModuleStatus(p.bus, EnvOf(p), logConnected, mode);
    if (status == ModuleStatus::BusTrouble)
        p.view.SetStatusText(1, bus::kLogBusTrouble);
    return status == ModuleStatus::Ok;
}

bool SetBusNormalMode(Program& p) { return SetBusMode(p, kNormalModeSteps); }

bool SetBusBootloadMode(Program& p) { return SetBusMode(p, kBootloadModeSteps); }

void ExitBootloadMode(Program& p, bool checkUsbAdapter)
{
    if (ShowSessionActivity(p))
        p.view.SetStatusText(0, kStatusExitBootload);
    SendExitBootload(p.bus);
    p.DelayMs(kExitBootloadWaitMs);
    if (checkUsbAdapter && p.bus.services.checkUsbAdapter)
        p.bus.services.checkUsbAdapter();
    if (p.panel.PanelType == 2) {
        p.AddLog(kLogExitBootloadCommModule);
        p.DelayMs(kExitBootloadCommModuleWaitMs);
    } else {
        p.AddLog(kLogExitBootload);
    }
}

// Any other byte, including the 0 read from a short reply, gives thirty spaces rather than an
// empty text.
std::string DeviceStatusTextOf(uint8_t status, bool deviceProgrammed)
{
    switch (status) {
    case bus::STATUS_CONNECTED: return kTextConnected;
    case bus::STATUS_PROGRAM_EXISTS: return deviceProgrammed ? kTextProgramUpdated : kTextProgramExists;
    case bus::STATUS_PROGRAM_ERASED: return kTextProgramErased;
    default: return std::string(30, ' ');
    }
}

// The status byte is reply byte 5, so a reply of five bytes or fewer reads as 0. DeviceProgrammed
// turns "Program exists" into "Program updated". The status file is written and events are pumped
// even when no slot owns the reply.
uint8_t DecodeDeviceStatus(Program& p, int index, uint8_t address)
{
    const auto& r = p.bus.LastReply;
    const uint8_t status = r.size() > 5 ? r[5] : 0;
    const std::string text = DeviceStatusTextOf(status, p.session.DeviceProgrammed);
    const auto [owner, label] = StatusOwner(p, index, address);
    if (owner >= 0) {
        p.panel.devices[size_t(owner)].statusText = text;
        p.AddLog(std::string(label) + Hex2(status) + kStatusSeparator + text);
    }
    WriteDeviceStatusFile(p);
    p.Pump();
    return status;
}

// ShowStatusRequest is asked once for all attempts, and the block buffer is cleared before each
// request. After two failed attempts `status` is left unchanged.
bool DoGetDeviceStatus(Program& p, int index, uint8_t address, uint8_t& status)
{
    const bool shown = ShowStatusRequest(p, index);
    for (int attempt = 1; attempt <= kDeviceStatusAttempts; ++attempt) {
        if (shown)
            p.view.SetStatusText(0, std::string(kStatusCheckPrefix) + DeviceName(index) + kStatusCheckMiddle +
                                        std::to_string(attempt));
        p.Pump();
        ClearBlockBuffer(p);
        if (RequestDeviceStatus(p.bus, EnvOf(p), address)) {
            status = DecodeDeviceStatus(p, index, address);
            p.view.SetStatusText(1, "");
            return true;
        }
    }
    return false;
}

// Both no answer and an answer with any status other than erased count as failure.
bool EraseDevice(Program& p, int index, uint8_t address)
{
    SendEraseDevice(p, address);
    p.DelayMs(kEraseWaitMs);
    uint8_t status = 0;
    return DoGetDeviceStatus(p, index, address, status) && status == bus::STATUS_PROGRAM_ERASED;
}

const char* WrongConnectionText(int index) { return kWrongConnectionTexts.at(size_t(index)); }

// The broadcasts spend 3 × 200 = 600 ms in pauses. The adapter check is skipped for the new CP
// family or when no service is set.
void BroadcastEnterBootload(Program& p)
{
    for (int i = 0; i < kBroadcastCount; ++i) {
        EnterBootloadMode(p);
        p.DelayMs(kBroadcastPauseMs);
    }
    if (!p.panel.NewCpFamily && p.bus.services.checkUsbAdapter)
        p.bus.services.checkUsbAdapter();
    if (p.panel.PanelType == 2)
        p.DelayMs(kBroadcastCommModuleWaitMs);
}

bool CheckAllDevicesBootload(Program& p)
{
    p.AddLog(kLogCheckAllBootload);
    // Cleared first, so answering devices read "Program exists" rather than "Program updated".
    p.session.DeviceProgrammed = false;
    bool all = true;
    for (int i = 0; i < kDeviceSlots; ++i) {
        // A ticked device whose box was locked by the selection is checked
        // too: it is the one that is going to be programmed.
        const bool enabled = p.view.Row(i).boxEnabled;
        if (!enabled && !p.view.Row(i).ticked)
            continue;
        uint8_t status = 0;
        if (DoGetDeviceStatus(p, i, p.panel.devices[size_t(i)].address, status)) {
            p.panel.devices[size_t(i)].mode = ModeBootload;
            if (enabled) // a locked selection stays locked
                SetRow(p, i, true);
        } else {
            // A failed device is unticked even when its box was locked. The status file is written
            // at each failure and once more after the loop.
            p.panel.devices[size_t(i)].statusText = kWrongConnection;
            p.AddLog(WrongConnectionText(i));
            WriteDeviceStatusFile(p);
            all = false;
            SetRow(p, i, false);
        }
    }
    WriteDeviceStatusFile(p);
    // Greys hidden-update rows; its all-hidden result is not used here.
    DisableHiddenRows(p);
    return all;
}

// Stops before the exit when the BUS does not take bootload mode. After the exit, the result is
// that of setting normal mode.
bool TurnDevicesToNormalMode(Program& p)
{
    p.AddLog(kLogTurnToNormal);
    BroadcastEnterBootload(p);
    if (!SetBusBootloadMode(p))
        return false;
    p.DelayMs(kTurnToNormalWaitMs);
    ExitBootloadMode(p, true);
    return SetBusNormalMode(p);
}

bool AllSelectedHidden(Program& p)
{
    p.session.HiddenSession = true;
    for (int i = 0; i < kDeviceSlots; ++i)
        if (p.view.Row(i).ticked && !p.panel.devices[size_t(i)].hidden)
            p.session.HiddenSession = false;
    return p.session.HiddenSession;
}

// Rows whose edits are already disabled are skipped; with no enabled row at all, the result is
// true.
bool DisableHiddenRows(Program& p)
{
    bool allHidden = true;
    for (int i = 0; i < kDeviceSlots; ++i) {
        if (!p.view.Row(i).editsEnabled)
            continue;
        if (p.panel.devices[size_t(i)].hidden)
            p.view.SetEditsEnabled(i, false);
        else
            allHidden = false;
    }
    return allHidden;
}

} // namespace nv
