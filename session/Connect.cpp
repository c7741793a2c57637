/*
 * Runs the Connect command. AcConnectExecute opens the port and hands over to ConnectSession,
 * which resets the rows and loads and checks the update data file. It then either resumes an
 * interrupted bootload session or runs FreshConnect. FreshConnect detects the module, sets the BUS
 * to normal mode, reads the panel configuration, scans and checks the devices, and picks an
 * outcome by access level. A result goes to FinishSession; an empty one leaves the session open
 * with Update enabled.
 */
#include "Connect.h"

#include "BootloadControl.h"
#include "BusCommands.h"
#include "DeviceIdentity.h"
#include "DeviceRecords.h"
#include "DeviceRows.h"
#include "DeviceScans.h"
#include "EndOfSession.h"
#include "Files.h"
#include "LoadFile.h"
#include "Resume.h"
#include "SessionFiles.h"
#include "VersionRules.h"

#include <optional>

namespace nv {

namespace {

// Returns the text after the last slash or backslash; a path with neither comes back whole.
std::string FileNamePart(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The fresh path; returns the result to end with, or nothing when the
// connect ends with Update offered and no end of session.
std::optional<SessionResult> FreshConnect(Program& p)
{
    SendWakeUpByte(p.bus, EnvOf(p));
    // Not recorded: the file keeps the mode of the last session until the
    // connection module is found.
    SetSessionModeUnrecorded(p, SessionModeValue::Init);
    if (!Autodetect(p)) {
        AskToSaveLog(p);
        return srNoAction;
    }
    p.DelayMs(kAfterAutodetectDelayMs);
    // Recorded at once, unlike Init above, now that the module has answered.
    SetSessionMode(p, SessionModeValue::None);
    // SetBusMode has already logged the error and shown the dialog.
    if (!SetBusNormalMode(p))
        return srNoAction;
    SetSessionMode(p, SessionModeValue::Normal);
    DeleteSessionFiles(p);
    p.session.ResumeSession = false;

    bool turnedToNormal = false;
    // At most one turn to normal mode: a first read of 0 devices turns the devices to normal mode
    // and reads again. A second 0, or a failed turn, ends with srNoDevices.
    for (;;) {
        p.panel.ExpectedDeviceCount = ReadPanelConfiguration(p);
        if (p.panel.ExpectedDeviceCount >= 1)
            break;
        p.view.SetStatusText(1, "");
        if (turnedToNormal || !TurnDevicesToNormalMode(p))
            return srNoDevices;
        turnedToNormal = true;
    }

    const int active = ScanActiveDevices(p);
    // No active device, or none for update, ends without the log prompt.
    if (active < 1)
        return srNoAction;
    p.SetIdle();
    p.SetBusy(kBusyCheckingParams);
    const int forUpdate = CheckDevicesForUpdate(p);
    if (forUpdate < 1)
        return srNoAction;
    p.session.DeviceProgrammed = false;
    SkipIdenticalVersions(p);
    p.SetIdle();
    if (!CheckVersionsCompatibility(p)) {
        AskToSaveLog(p);
        return srNoAction;
    }

    // Access level 0 with wrong parameters cancels: the check boxes are disabled and both counts
    // are logged after two empty lines.
    if (p.settings.AccessLevel == 0 && !p.session.UpdateParamsOk) {
        p.Message(kMsgWrongParamsCancel);
        p.view.SetStatusText(0, "");
        p.view.SetStatusText(1, kStatusCancel);
        DisableDeviceCheckBoxes(p);
        p.AddLog("");
        p.AddLog("");
        p.AddLog(kLogActiveDeviceFound + std::to_string(active));
        p.AddLog(kLogDeviceForUpdating + std::to_string(forUpdate));
        return srNoAction;
    }
    // At level 1 every outcome returns srNoAction, so FinishSession still runs even when Update
    // has been enabled.
    if (p.settings.AccessLevel == 1) {
        if (p.session.UpdateParamsOk) {
            p.view.SetControlEnabled("BitBtnUpdate", true);
            return srNoAction;
        }
        if (p.Message(kMsgWrongParamsAsk, MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes) {
            p.view.SetControlEnabled("BitBtnUpdate", true);
            p.view.SetControlEnabled("BitBtnLog", true);
        } else {
            p.view.SetStatusText(0, "");
            p.view.SetStatusText(1, kStatusCancel);
            DisableDeviceCheckBoxes(p);
        }
        AskToSaveLog(p);
        return srNoAction;
    }
    // Level 0 reaches this point only with good parameters. When every enabled row belongs to a
    // hidden-update device, Update is enabled and the session finishes with srNoAction.
    if (p.settings.AccessLevel == 0) {
        // Every device already runs its target version: nothing to update.
        if (!AnyDeviceSelected(p)) {
            p.Message(kMsgAllIdentical);
            p.view.SetStatusText(0, "");
            p.view.SetStatusText(1, "");
            return srNoAction;
        }
        if (DisableHiddenRows(p)) {
            p.view.SetControlEnabled("BitBtnUpdate", true);
            return srNoAction;
        }
    }
    // Any other access level, and level 0 with a non-hidden row, ends here with no FinishSession
    // and Update offered.
    p.view.SetControlEnabled("BitBtnUpdate", true);
    return std::nullopt;
}

} // namespace

void AcConnectExecute(Program& p)
{
    if (p.services.shell.loadBootIni)
        p.services.shell.loadBootIni();
    // The boot INI is saved only once the port has opened; Connect is enabled again either way.
    if (OpenPortWithSettings(p, InitialPortSettings)) {
        if (p.services.shell.saveBootIni)
            p.services.shell.saveBootIni();
        p.session.DeviceProgrammed = false;
        p.view.SetControlEnabled("BitBtnConnect", false);
        p.view.SetControlEnabled("BitBtnClose", false);
        for (int i = 0; i < kDeviceSlots; ++i)
            SetRow(p, i, false);
        if (p.bus.services.checkUsbAdapter)
            p.bus.services.checkUsbAdapter();
        ConnectSession(p);
    }
    p.view.SetControlEnabled("BitBtnConnect", true);
}

void ConnectSession(Program& p)
{
    // PanelType 2, the communication-module case of BootloadControl, is chosen when a USB adapter
    // port is set, and 0 otherwise.
    p.panel.PanelType = p.settings.UsbAdapterPort ? 2 : 0;
    p.session.ResumeSession = false;
    p.view.SetControlEnabled("BitBtnUpdate", false);
    p.session.UpdateError = false;
    ClearDeviceStatuses(p);
    ResetDeviceCheckBoxes(p);
    ClearDeviceEdits(p);
    ClearDeviceModes(p);
    p.view.SetStatusText(0, kStatusConnecting);
    p.view.SetStatusText(1, "");
    p.DisableSystemMenu();
    // Starts true. A missing or corrupt data file clears it here, and FreshConnect reads it to
    // choose its outcome.
    p.session.UpdateParamsOk = true;

    if (!LoadDataFilePath(p)) {
        FinishSession(p, srNoAction, false);
        return;
    }
    const std::string fileName = FileNamePart(p.paths.DataFilePath);
    p.AddLog(kLogDataFile + fileName);
    if (p.paths.DataFilePath.empty() || !FileExists(p.paths.DataFilePath)) {
        p.session.UpdateParamsOk = false;
        p.view.SetStatusText(1, kStatusNoDatFile);
        p.Message(kMsgNoDatFile);
        FinishSession(p, srNoAction, false);
        return;
    }
    if (!LoadUpdateDataFileToMemoIni(p, p.paths.DataFilePath)) {
        p.session.UpdateParamsOk = false;
        p.view.SetStatusText(1, "File: " + fileName + kCorrupted);
        p.Message("File: " + fileName + kMsgCorruptedTail);
        FinishSession(p, srNoAction, false);
        return;
    }
    p.SetBusy(kBusyConnecting);
    p.view.SetStatusText(1, kStatusConnectingDots);
    ClearDeviceUpdateRecords(p);
    ShowDeviceVersions(p);

    // ResumeInterruptedSession ends the connect on its own, so no FinishSession follows.
    if (ReadDeviceStatusFile(p) == dsBootload) {
        ResumeInterruptedSession(p);
        return;
    }
    if (const auto result = FreshConnect(p))
        FinishSession(p, *result, false);
}

} // namespace nv
