#include "UpdateRun.h"

#include "BootloadControl.h"
#include "BusCommands.h"
#include "Connect.h"
#include "CpDefaults.h"
#include "CpParamConversion.h"
#include "CpParamCopy.h"
#include "CpParamTransfer.h"
#include "DeviceRows.h"
#include "EndOfSession.h"
#include "Files.h"
#include "HiddenUpdate.h"
#include "ImagePrep.h"
#include "Ini.h"
#include "PreUpdateChecks.h"
#include "SessionFiles.h"
#include "VersionRules.h"

namespace nv {

namespace {

uint8_t BusAddressOf(const Program& p, int index)
{
    const auto a = ParseHexAddress(p.panel.devices[size_t(index)].addressText);
    return a && *a <= 0xFF ? uint8_t(*a) : p.panel.devices[size_t(index)].address;
}

bool SkipDevice(Program& p, int index, bool retryPass)
{
    if ((p.session.ResumeSession || retryPass) && IsDeviceUpdated(p, index))
        return true;
    return MarkerFileExists(p, index);
}

// Two attempts at one device; records the outcome.
bool ProgramTwice(Program& p, int index, uint8_t& failureCode)
{
    if (!ProgramDevice(p, index, failureCode) && !ProgramDevice(p, index, failureCode))
        return false;
    SetDeviceUpdateStatus(p, index, kProgramUpdated);
    CreateMarkerFile(p, MarkerFileName(index));
    return true;
}

// The device given up last in the run: what the failure report names.
struct FailedDevice {
    uint8_t code = fcNone;
    std::string name;
};

// One device in a pass of the programming loop: left out when it is not
// ticked or already programmed in this session, else two attempts. A device
// given up is recorded "Update error" and the pass goes on; false only when
// the run must be aborted: after a device other than the CP the connection
// module is looked for again (the transfer pointed the bus at the device),
// and without it nothing more can be done.
bool UpdateDeviceInPass(Program& p, int index, bool retryPass, FailedDevice& failed)
{
    if (!p.view.Row(index).ticked || SkipDevice(p, index, retryPass))
        return true;
    if (ProgramTwice(p, index, failed.code))
        return true;
    failed.name = DeviceName(index);
    if (index != kCP && !Autodetect(p))
        return false;
    p.session.UpdateError = true;
    SetDeviceUpdateStatus(p, index, kUpdateErrorText);
    return true;
}

// One pass over the ticked devices in device order, the language and
// defaults files last; false when the run must be aborted.
bool ProgrammingPass(Program& p, bool retryPass, FailedDevice& failed)
{
    for (int i = 0; i < kDeviceSlots; ++i)
        if (!UpdateDeviceInPass(p, i, retryPass, failed))
            return false;
    return true;
}

// Identical parameter versions: the CP's memory is left alone, unless this
// session saved a copy of it. An earlier attempt then read it before
// erasing the CP, and may have left it half-written: the copy, already in
// the target's layout, goes back whole.
bool WriteBackSavedCopyAsItIs(Program& p)
{
    if (!FileExists(CpParamsCopyPath(p)))
        return true;
    if (!ReadCpParametersOnce(p, true)) {
        p.AddLog(kLogCpNotConverted);
        return false;
    }
    p.cpParams.CpParamsConverted = true;
    p.AddLog(kLogCpParamsCopyWrittenBack);
    return true;
}

// The CP's parameter preparation before the erase. False when the CP must
// not be erased (its parameters need converting and could not be).
bool PrepareCpParameters(Program& p)
{
    p.cpParams.CpDefaultsUploaded = false;
    if (!p.description.CpDefaultsAllowed) {
        p.cpParams.CpParamsConverted = false;
        p.session.CpDefaultsUploadPending = false;
        return true;
    }
    const auto box = p.view.Control("CheckBoxDef");
    if (box.enabled && p.description.CpDefaultsAvailable && p.view.ControlChecked("CheckBoxDef")) {
        p.AddLog(kLogCpParamsFromFile + p.paths.CpDefaultsFile());
        p.session.CpDefaultsUploadPending = true;
        return true;
    }
    p.session.CpDefaultsUploadPending = false;
    WriteCPParametersStatus(p, "");
    if (UpdateCPParameters(p))
        return true;
    // Identical parameter versions need no conversion; any other outcome
    // leaves a CP whose parameters would be lost by the erase.
    if (IniFile(p.paths.DevStatusIniPath).ReadString(kSecUpdateCpParams, kKeyCpParamsStatus, "") == kCpParamsIdentical)
        return WriteBackSavedCopyAsItIs(p);
    p.AddLog(kLogCpNotConverted);
    return false;
}

// The CP's parameters after programming; true when nothing was to be
// written or the write succeeded.
bool WriteBackCpParameters(Program& p)
{
    if (!p.description.CpDefaultsAllowed)
        return true;
    if (p.session.CpDefaultsUploadPending) {
        if (!DownloadCPDefaults(p)) {
            p.AddLog(kLogCpDefaultsError);
            return false;
        }
        p.cpParams.CpDefaultsUploaded = true;
        p.AddLog(kLogCpDefaultUploadComplete);
        return true;
    }
    if (p.cpParams.CpParamsConverted)
        return DownloadCPParameters(p);
    return true;
}

// Up to three attempts to bring the devices back into bootload mode.
bool ReenterBootload(Program& p)
{
    p.SetBusy(kBusyUpdating);
    for (int attempt = 0; attempt < kReentryAttempts; ++attempt) {
        SetSessionMode(p, SessionModeValue::Bootload);
        BroadcastEnterBootload(p);
        // The module's status replies come from the module, not from the
        // device the last transfer addressed.
        p.bus.FrameDestination = bus::CONNECT_MODULE_ADDRESS;
        SetBusBootloadMode(p);
        p.DelayMs(kBootloadSettleMs);
        if (CheckAllDevicesBootload(p))
            return true;
        p.view.SetStatusText(0, kStatusNotInBootload);
    }
    p.SetIdle();
    return false;
}

} // namespace

void BitBtnUpdateClick(Program& p) { ConfirmUpdate(p); }

void ConfirmUpdate(Program& p)
{
    // Without its defaults file the CP would be programmed without defaults
    // and without converted parameters: nothing is started.
    if (!CheckCPDefaultsFile(p))
        return;
    p.session.UpdateDone = false;
    p.session.ResumeSession = false;
    if (p.Message(std::string(kMsgUpdateSelected) + std::string(30, ' '), MsgButtons::YesNo, MsgIcon::Question) !=
        MsgAnswer::Yes) {
        p.view.SetStatusText(1, kStatusCancel);
        p.view.SetStatusText(0, "");
        p.session.DeviceProgrammed = false;
        return;
    }
    p.view.SetControlEnabled("BitBtnUpdate", false);
    p.view.SetControlEnabled("BitBtnLoad", false);
    p.view.SetControlEnabled("BitBtnCompile", false);
    FinishSession(p, RunUpdate(p), true);
}

SessionResult RunUpdate(Program& p)
{
    AllSelectedHidden(p);
    p.SetBusy(kBusyUpdating);
    if (!CheckHexFilesPresence(p, p.paths.DataFilePath) || !CheckUpdateParameters(p) || !CheckVersionsCompatibility(p))
        return srNoAction;
    p.settings.UploadTimeEstimate = 0;
    // A resumed session continues one that may have erased devices already.
    p.session.SessionDevicesTouched = p.session.ResumeSession;
    // Recorded before the broadcast: from its first byte on, devices may be
    // in bootload mode, and the next connect must know it. Without the
    // record nothing is sent.
    if (!SaveDevicesForUpdate(p) || !SetSessionMode(p, SessionModeValue::Bootload)) {
        p.AddLog(kMsgSessionNotRecorded);
        p.Message(kMsgSessionNotRecorded);
        return srNoAction;
    }
    BroadcastEnterBootload(p);
    if (!SetBusBootloadMode(p)) {
        p.AddLog(kLogBootloadSettingsError);
        return srUpdateError;
    }
    p.DelayMs(kBootloadSettleMs);
    if (CheckAllDevicesBootload(p)) {
        if (!UpdateDevices(p)) {
            p.AddLog(kLogUpdateRunError);
            return srUpdateError;
        }
        // Devices given up make the run a failed one, whatever else went
        // well; defaults still owed to the CP make it complete only once
        // the end of the session has written them.
        if (p.session.UpdateError)
            p.AddLog(kLogUpdateFailedRun);
        else if (CpDefaultsUploadOwed(p))
            p.AddLog(kLogDefaultsStillOwed);
        else
            p.AddLog(kLogUpdateComplete);
        p.AddLog("  ");
    } else {
        p.AddLog(kMsgNotInBootload);
        p.Message(kMsgNotInBootload);
        p.session.UpdateError = true;
        if (p.session.ResumeSession)
            return srUpdateError;
    }
    p.DelayMs(200);
    ExitBootloadMode(p, !p.panel.NewCpFamily);
    return srUpdated;
}

bool ProgramDevice(Program& p, int index, uint8_t& failureCode)
{
    const size_t i = size_t(index);
    const std::string name = DeviceName(index);
    p.session.HiddenUpdate = p.panel.devices[i].hidden;
    // The firmware file first: a file that cannot be programmed costs the
    // device nothing, neither its program nor (the CP) its parameters.
    p.AddLog(" ");
    const auto& r = p.panel.devices[i].updateRecord;
    const int imageKind = (index == kVoice || index == kLF || index == kDF) ? 1 : 0;
    const auto image =
        PrepareImage(p, p.image.work, imageKind, p.panel.devices[i].addressText, p.panel.devices[i].sectionSuffix,
                     r.CPU, r.File, r.SA, r.EA, r.SV, p.panel.devices[i].targetSV, name);
    if (!image) {
        p.AddLog("Update failed for device: " + name);
        failureCode = fcImageFailed;
        return false;
    }
    if (index == kCP && !PrepareCpParameters(p)) {
        failureCode = fcCpNotConverted;
        return false;
    }
    if (ShowDeviceProgress(p))
        p.view.SetStatusText(0, "Erasing " + name + ".");
    p.AddLog("Erasing " + name + " .");
    const uint8_t address = BusAddressOf(p, index);
    p.session.SessionDevicesTouched = true;
    if (!EraseDevice(p, index, address)) {
        failureCode = fcEraseFailed;
        return false;
    }
    p.DelayMs(500);
    if (ShowDeviceProgress(p))
        p.view.SetStatusText(0, "Updating " + name);
    p.AddLog("Updating " + name + "  Device ID:" + p.panel.devices[i].addressText);
    const bool sent = SendPreparedImage(p, p.image.work, *image);
    bool result = false;
    uint8_t status = 0;
    if (sent) {
        SendEndProgram(p, address);
        p.AddLog("End program for device: " + name);
        p.DelayMs(600);
        if (!DoGetDeviceStatus(p, index, address, status))
            failureCode = fcNoStatus;
        else if (status != bus::STATUS_PROGRAM_EXISTS)
            failureCode = fcStatusNotProgramExists;
        else
            result = true;
    } else {
        p.AddLog("Update failed for device: " + name);
        p.DelayMs(600);
        DoGetDeviceStatus(p, index, address, status);
        failureCode = fcImageFailed;
    }
    if (index == kCP && result && !WriteBackCpParameters(p)) {
        p.AddLog(kLogCpParamsNotWritten);
        failureCode = fcCpParamsNotWritten;
        result = false;
    }
    return result;
}

bool UpdateDevices(Program& p)
{
    FailedDevice failed;
    bool aborted = false;
    for (bool retryPass = false;; retryPass = true) {
        p.SetBusy(kBusyUpdating);
        p.session.UpdateError = false;
        p.session.DeviceProgrammed = true;
        if (!ProgrammingPass(p, retryPass, failed)) {
            aborted = true;
            break;
        }
        p.view.SetStatusText(0, "");
        p.SetIdle();
        if (!p.session.UpdateError)
            break;
        if (p.Message(kMsgUpdateFailContinue, MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes) {
            aborted = true;
            break;
        }
        if (!ReenterBootload(p))
            break; // ends with UpdateError set
    }
    if (aborted) {
        p.view.SetStatusText(1, kStatusUpdateError);
        if (ReportUpdateError(p, failed.code, failed.name))
            ReportUpdateFailed(p, failed.name);
    }
    p.session.HiddenUpdate = false;
    return !aborted;
}

bool ReportUpdateError(Program& p, uint8_t code, const std::string& name)
{
    p.AddLog(name + " update error:" + std::to_string(code));
    bool answer = false;
    switch (code) {
    case fcNoStatus: p.AddLog(name + " Update fail"); answer = true; break;
    case fcStatusNotProgramExists: p.AddLog("Program erased"); answer = true; break;
    case fcEraseFailed: p.AddLog("Flash erasing fail"); break;
    case fcImageFailed: p.AddLog("Firmware image preparation or transfer failed"); answer = true; break;
    case fcCpNotConverted: p.AddLog("CP parameters could not be converted"); break;
    case fcCpParamsNotWritten: p.AddLog("CP parameters could not be written back"); answer = true; break;
    default: break;
    }
    if (ShowDeviceProgress(p))
        p.view.SetStatusText(1, name + " Update failure.");
    return answer;
}

void ReportUpdateFailed(Program& p, const std::string& name)
{
    p.AddLog(name + "Update Failed.");
    p.Message(name + " Update Failed.");
}

} // namespace nv
