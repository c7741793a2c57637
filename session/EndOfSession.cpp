/*
 * Ends each connect and update. After an update run, FinishSession wakes the bus, waits for a new
 * CP family to finish its upgrade, reconnects with Autodetect and calls ReturnToNormalOperation;
 * CommonEnd then restores the window for every result. ReturnToNormalOperation waits for the
 * devices to answer again and uploads any owed CP defaults. It then either keeps the session files
 * for the next connect, or deletes them and checks the devices again. keepSession and
 * p.session.UpdateError choose the ending, and a failed defaults upload or a failed reconnect can
 * set UpdateError late.
 */
#include "EndOfSession.h"

#include "BootloadControl.h"
#include "BusCommands.h"
#include "CpDefaults.h"
#include "DeviceIdentity.h"
#include "DeviceRows.h"
#include "DeviceScans.h"
#include "HiddenUpdate.h"
#include "IdentityReaders.h"
#include "SessionFiles.h"
#include "UpdateDecision.h"
#include "UpdateRun.h"

namespace nv {

namespace {

// Names every device that this session programmed and that did not answer
// when the devices were polled after the update.
void LogSilentProgrammedDevices(Program& p)
{
    // A device counts as programmed by this session when its marker file exists or IsDeviceUpdated
    // reports it.
    for (int i = 0; i < kDeviceSlots; ++i)
        if (!p.panel.devices[size_t(i)].activeAfterUpdate && (MarkerFileExists(p, i) || IsDeviceUpdated(p, i)))
            p.AddLog(std::string(DeviceName(i)) + kLogNoAnswerAfterUpdate);
}

void WaitForCpUpgrade(Program& p)
{
    // Example: 25 tenths are 25 sleeps of 100 ms each, with a Pump after each, and the log shows
    // 25 / 10 = 2 secs, truncated.
    const int64_t tenths = CpUpgradeWaitTenths(p);
    p.AddLog(kLogWaitingCpUpgrade + std::to_string(tenths / 10) + " secs)");
    for (int64_t i = 0; i < tenths; ++i) {
        p.clock.Sleep(100);
        p.Pump();
    }
    if (p.bus.services.checkUsbAdapter)
        p.bus.services.checkUsbAdapter();
}

void SetSessionModeUnlessKept(Program& p, bool keep, SessionModeValue mode)
{
    if (!keep)
        SetSessionMode(p, mode);
}

// Steps from the BUS normal mode on; `keepSession` leaves the session files,
// their mode and the update plan alone so that the next connect resumes the
// update as it was planned. After an update (`afterUpdate`), a session whose
// CP defaults could not be written at its end is kept too, and fails.
void ReturnToNormalOperation(Program& p, bool keepSession, bool afterUpdate)
{
    SetBusNormalMode(p);
    // With no devices expected, the polling and the defaults upload are skipped, and only the
    // keep-or-delete step below runs.
    if (p.panel.ExpectedDeviceCount > 0) {
        ClearDeviceEdits(p);
        const int active = WaitActiveDevicesAfterUpdate(p);
        SetSessionModeUnlessKept(p, keepSession, SessionModeValue::Normal);
        p.AddLog(kLogActiveAfterUpdate + std::to_string(active));
        LogSilentProgrammedDevices(p);
        // A kept session, or one that has already failed, gets no defaults upload.
        if (!keepSession && !p.session.UpdateError) {
            const DefaultsUpload upload = UploadCPDefaultsAfterUpdate(p);
            // When defaults were owed and the CP answered after the update, the devices get 500 ms
            // and one more poll, and the new count is logged.
            if (upload != DefaultsUpload::NotOwed && p.panel.devices[kCP].activeAfterUpdate) {
                p.DelayMs(500);
                const int again = WaitActiveDevicesAfterUpdate(p);
                p.AddLog(kLogActiveAfterDefaults + std::to_string(again));
            }
            // Only an update promised the defaults; the end of a connect
            // just tries.
            if (afterUpdate && upload == DefaultsUpload::Failed) {
                p.session.UpdateError = true;
                // Setting keepSession here sends the function into the kept-session return below,
                // so the session files survive for the next connect.
                keepSession = true;
                p.AddLog(kLogUpdateFailedRun);
            } else if (afterUpdate && upload == DefaultsUpload::Uploaded) {
                p.AddLog(kLogUpdateComplete);
            }
        }
    }
    if (keepSession) {
        p.AddLog(kLogSessionKept);
        return;
    }
    // Only a session that is not kept reaches this point: its files are deleted and the devices
    // are checked against their sections again.
    DeleteSessionFiles(p);
    CheckDevicesAfterUpdate(p);
    if (p.settings.AccessLevel == 0)
        SkipIdenticalVersions(p);
}

void CommonEnd(Program& p, bool fromUpdateCommand)
{
    p.SetIdle();
    p.EnableSystemMenu();
    p.session.DeviceProgrammed = false;
    // The dialog needs an update command or a resumed session, and also shown session activity.
    // ResumeSession is read here before it is cleared below.
    if ((fromUpdateCommand || p.session.ResumeSession) && ShowSessionActivity(p)) {
        p.prompts.ShowModal(kUpdateResultDialog);
        if (p.settings.AccessLevel != 1)
            p.view.SetStatusText(0, kStatusDone);
    }
    p.view.SetControlEnabled("BitBtnLoad", true);
    p.view.SetControlEnabled("BitBtnCompile", true);
    p.view.SetControlEnabled("CheckBoxDef", true);
    p.session.ResumeSession = false;
    p.view.SetProgressPosition(0);
    p.AddLog(kLogSessionEnd);
    p.Pump();
}

} // namespace

void AskToSaveLog(Program& p)
{
    if (p.services.shell.saveLog)
        p.services.shell.saveLog();
}

int64_t CpUpgradeWaitTenths(const Program& p)
{
    // The product is formed in 64 bits before the division, which truncates. Example: 600000 * 5 /
    // 300000 = 10 tenths.
    return p.settings.UploadTimeEstimate * int64_t(CpTimeFactor(p)) / 300000;
}

void FinishSession(Program& p, SessionResult result, bool fromUpdateCommand)
{
    // A connect that found no devices to update counts as done, just as a completed update run
    // does.
    p.session.UpdateDone = result == srUpdated || result == srNoDevices;
    if (result == srUpdateError)
        p.view.SetControlEnabled("BitBtnUpdate", false);
    if (result == srUpdated) {
        // Devices given up keep the session: the next connect resumes and
        // programs them, whatever happens from here on. A run that failed
        // before any device was erased changed nothing to resume.
        const bool keepSession = p.session.UpdateError && p.session.SessionDevicesTouched;
        p.SetBusy(kStatusPleaseWait);
        SendWakeUpByte(p.bus, EnvOf(p));
        SendWakeUpByte(p.bus, EnvOf(p));
        SetSessionModeUnlessKept(p, keepSession, SessionModeValue::Init);
        if (p.panel.NewCpFamily)
            WaitForCpUpgrade(p);
        // A failed reconnect skips the polling and leaves the session files as they are. If
        // defaults were still owed to the CP, the update is marked failed.
        if (!Autodetect(p)) {
            p.view.SetControlEnabled("BitBtnUpdate", false);
            // The defaults that the end of the session owes the CP are not
            // written: the update is not complete.
            if (!p.session.UpdateError && CpDefaultsUploadOwed(p)) {
                p.session.UpdateError = true;
                p.AddLog(kLogUpdateFailedRun);
            }
        } else {
            p.DelayMs(200);
            p.view.SetStatusText(1, kStatusDone);
            ReturnToNormalOperation(p, keepSession, true);
        }
    } else if (result == srNoDevices) {
        // No update ran, so afterUpdate is false, and a failed defaults upload here does not mark
        // the session failed.
        ReturnToNormalOperation(p, false, false);
    }
    CommonEnd(p, fromUpdateCommand);
}

int WaitActiveDevicesAfterUpdate(Program& p)
{
    for (auto& d : p.panel.devices)
        d.activeAfterUpdate = false;
    p.DelayMs(kAfterUpdateStartWaitMs);
    int budget = p.panel.GsmExpected ? kScanBudgetGsmMs : kScanBudgetMs;
    const uint32_t start = p.TickCount();
    if (ShowSessionActivity(p))
        p.view.SetStatusText(0, kStatusCheckingAfterUpdateActive);
    p.AddLog(" ");
    p.AddLog(kStatusCheckingAfterUpdateActive);
    p.view.SetStatusText(1, "");
    int count = 0;
    // The ConvInfo section depends on the panel type. For type 2 it comes from the CP's target
    // version and family.
    if (p.panel.PanelType == 0) {
        p.description.ConvInfoSection = "ConvInfo";
    } else if (p.panel.PanelType == 1) {
        p.description.ConvInfoSection = "ConvInfoKes";
    } else if (p.panel.PanelType == 2) {
        p.description.ConvInfoSection = GetConvInfoName(p, p.panel.devices[kCP].targetSV, p.panel.NewCpFamily);
        int listed = 0;
        if (GetModuleDeviceList(p.bus, EnvOf(p), listed, true)) {
            // For panel type 2, the count starts at the number of listed modules, and the stop
            // test below includes them. Once polling ends, the count is rebuilt from the
            // activeAfterUpdate flags alone.
            count = listed;
            if (!p.panel.NewCpFamily)
                p.panel.devices[kCM].present = true;
        }
    }
    for (;;) {
        for (int i = 0; i < kDeviceSlots; ++i) {
            if (!p.panel.devices[size_t(i)].present || p.panel.devices[size_t(i)].activeAfterUpdate)
                continue;
            p.panel.devices[size_t(i)].activeAfterUpdate = CheckDeviceActiveAfterUpdate(p, i);
            if (p.panel.devices[size_t(i)].activeAfterUpdate)
                ++count;
        }
        if (p.panel.devices[kGSM].activeAfterUpdate)
            budget = kScanBudgetMs;
        if (count >= p.panel.ExpectedDeviceCount || p.TimeElapsed(start, budget))
            break;
        p.DelayMs(kScanPassPauseMs);
    }
    count = 0;
    for (int i = 0; i < kDeviceSlots; ++i) {
        if (!p.panel.devices[size_t(i)].activeAfterUpdate)
            continue;
        ++count;
        SetRow(p, i, true);
    }
    p.view.SetStatusText(0, "");
    if (ShowSessionActivity(p))
        p.view.SetStatusText(0, kStatusActiveAfterUpdateFound + std::to_string(count));
    p.view.SetStatusText(1, "");
    return count;
}

bool CheckDeviceActiveAfterUpdate(Program& p, int index)
{
    if (ShowCheckAfterUpdate(p))
        p.view.SetStatusText(1, std::string("Checking ") + DeviceName(index) + " ...");
    // The name edit shows the device name before the identity read, and the box's Enabled state
    // then follows the read's result.
    SetDeviceEditText(p, index, DeviceName(index));
    const bool ok = ReadDeviceIdentity(p, index, p.panel.devices[size_t(index)].address);
    SetRow(p, index, ok);
    return ok;
}

} // namespace nv
