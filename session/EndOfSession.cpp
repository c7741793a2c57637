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
    for (int i = 0; i < kDeviceSlots; ++i)
        if (!p.DeviceActiveAfterUpdate[size_t(i)] && (MarkerFileExists(p, i) || IsDeviceUpdated(p, i)))
            p.AddLog(std::string(DeviceName(i)) + kLogNoAnswerAfterUpdate);
}

void WaitForCpUpgrade(Program& p)
{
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
    if (p.ExpectedDeviceCount > 0) {
        ClearDeviceEdits(p);
        const int active = WaitActiveDevicesAfterUpdate(p);
        SetSessionModeUnlessKept(p, keepSession, SessionModeValue::Normal);
        p.AddLog(kLogActiveAfterUpdate + std::to_string(active));
        LogSilentProgrammedDevices(p);
        if (!keepSession && !p.UpdateError) {
            const DefaultsUpload upload = UploadCPDefaultsAfterUpdate(p);
            if (upload != DefaultsUpload::NotOwed && p.DeviceActiveAfterUpdate[kCP]) {
                p.DelayMs(500);
                const int again = WaitActiveDevicesAfterUpdate(p);
                p.AddLog(kLogActiveAfterDefaults + std::to_string(again));
            }
            // Only an update promised the defaults; the end of a connect
            // just tries.
            if (afterUpdate && upload == DefaultsUpload::Failed) {
                p.UpdateError = true;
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
    DeleteSessionFiles(p);
    CheckDevicesAfterUpdate(p);
    if (p.AccessLevel == 0)
        SkipIdenticalVersions(p);
}

void CommonEnd(Program& p, bool fromUpdateCommand)
{
    p.SetIdle();
    p.EnableSystemMenu();
    p.DeviceProgrammed = false;
    p.CurrentDevice = 0;
    if ((fromUpdateCommand || p.ResumeSession) && ShowSessionActivity(p)) {
        p.prompts.ShowModal(kUpdateResultDialog);
        if (p.AccessLevel != 1)
            p.view.SetStatusText(0, kStatusDone);
    }
    p.view.SetControlEnabled("BitBtnLoad", true);
    p.view.SetControlEnabled("BitBtnCompile", true);
    p.view.SetControlEnabled("CheckBoxDef", true);
    p.ResumeSession = false;
    p.view.SetProgressPosition(0);
    p.AddLog(kLogSessionEnd);
    p.Pump();
}

} // namespace

void AskToSaveLog(Program& p)
{
    if (p.shell.saveLog)
        p.shell.saveLog();
}

int64_t CpUpgradeWaitTenths(const Program& p)
{
    return p.UploadTimeEstimate * int64_t(CpTimeFactor(p)) / 300000;
}

void FinishSession(Program& p, SessionResult result, bool fromUpdateCommand)
{
    p.UpdateDone = result == srUpdated || result == srNoDevices;
    if (result == srUpdateError)
        p.view.SetControlEnabled("BitBtnUpdate", false);
    if (result == srUpdated) {
        // Devices given up keep the session: the next connect resumes and
        // programs them, whatever happens from here on. A run that failed
        // before any device was erased changed nothing to resume.
        const bool keepSession = p.UpdateError && p.SessionDevicesTouched;
        p.SetBusy(kStatusPleaseWait);
        SendWakeUpByte(p.bus, EnvOf(p));
        SendWakeUpByte(p.bus, EnvOf(p));
        SetSessionModeUnlessKept(p, keepSession, SessionModeValue::Init);
        if (p.NewCpFamily)
            WaitForCpUpgrade(p);
        if (!Autodetect(p)) {
            p.view.SetControlEnabled("BitBtnUpdate", false);
            // The defaults that the end of the session owes the CP are not
            // written: the update is not complete.
            if (!p.UpdateError && CpDefaultsUploadOwed(p)) {
                p.UpdateError = true;
                p.AddLog(kLogUpdateFailedRun);
            }
        } else {
            p.DelayMs(200);
            p.view.SetStatusText(1, kStatusDone);
            ReturnToNormalOperation(p, keepSession, true);
        }
    } else if (result == srNoDevices) {
        ReturnToNormalOperation(p, false, false);
    }
    CommonEnd(p, fromUpdateCommand);
}

int WaitActiveDevicesAfterUpdate(Program& p)
{
    p.DeviceActiveAfterUpdate.fill(false);
    p.DelayMs(kAfterUpdateStartWaitMs);
    int budget = p.GsmExpected ? kScanBudgetGsmMs : kScanBudgetMs;
    const uint32_t start = p.TickCount();
    if (ShowSessionActivity(p))
        p.view.SetStatusText(0, kStatusCheckingAfterUpdateActive);
    p.AddLog(" ");
    p.AddLog(kStatusCheckingAfterUpdateActive);
    p.view.SetStatusText(1, "");
    int count = 0;
    if (p.PanelType == 0) {
        p.ConvInfoSection = "ConvInfo";
    } else if (p.PanelType == 1) {
        p.ConvInfoSection = "ConvInfoKes";
    } else if (p.PanelType == 2) {
        p.ConvInfoSection = GetConvInfoName(p, p.DeviceTargetSV[kCP], p.NewCpFamily);
        int listed = 0;
        if (GetModuleDeviceList(p.bus, EnvOf(p), listed, true)) {
            count = listed;
            if (!p.NewCpFamily)
                p.DevicePresent[kCM] = true;
        }
    }
    for (;;) {
        for (int i = 0; i < kDeviceSlots; ++i) {
            if (!p.DevicePresent[size_t(i)] || p.DeviceActiveAfterUpdate[size_t(i)])
                continue;
            p.DeviceActiveAfterUpdate[size_t(i)] = CheckDeviceActiveAfterUpdate(p, i);
            if (p.DeviceActiveAfterUpdate[size_t(i)])
                ++count;
        }
        if (p.DeviceActiveAfterUpdate[kGSM])
            budget = kScanBudgetMs;
        if (count >= p.ExpectedDeviceCount || p.TimeElapsed(start, budget))
            break;
        p.DelayMs(kScanPassPauseMs);
    }
    count = 0;
    for (int i = 0; i < kDeviceSlots; ++i) {
        if (!p.DeviceActiveAfterUpdate[size_t(i)])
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
    SetDeviceEditText(p, index, DeviceName(index));
    const bool ok = ReadDeviceIdentity(p, index, p.DeviceAddress[size_t(index)]);
    SetRow(p, index, ok);
    return ok;
}

} // namespace nv
