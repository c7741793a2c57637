#include "Resume.h"

#include "BootloadControl.h"
#include "BusCommands.h"
#include "BusTexts.h"
#include "Devices.h"
#include "EndOfSession.h"
#include "Ini.h"
#include "PlanFile.h"
#include "SessionFiles.h"
#include "UpdateRun.h"
#include "VersionRules.h"

#include <string>

namespace nv {

namespace {

// The first hardware major of the new CP family (the CP identity reader's
// and the CP section check's rule).
constexpr int kNewCpFamilyFirstMajor = 32;

void EndWith(Program& p, SessionResult r) { FinishSession(p, r, false); }

// A decimal number of digits only.
std::optional<int> Decimal(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

void SetCpFamilyFromSuffix(Program& p, const std::string& suffix)
{
    const auto major = Decimal(suffix);
    if (!major)
        return;
    p.panel.NewCpFamily = *major >= kNewCpFamilyFirstMajor;
    p.AddLog(std::string(kLogCpFamilyRestored) + (p.panel.NewCpFamily ? "new" : "old"));
}

} // namespace

void RestorePanelType(Program& p)
{
    if (p.panel.PanelType >= 2)
        return;
    const IniFile status(p.paths.DevStatusIniPath);
    const auto recorded = Decimal(status.ReadString(kSecType, kKeyPanelVersion, ""));
    if (recorded && *recorded == 1) {
        p.panel.PanelType = 1;
        p.AddLog(std::string(kLogPanelTypeRestored) + "1");
    }
}

void RestoreCpFamily(Program& p)
{
    // Read before the plan itself is loaded: the bootload broadcast needs it.
    const IniFile plan(p.paths.DevParamIniPath);
    SetCpFamilyFromSuffix(p, plan.ReadString(DeviceKey(kCP), "ID", ""));
}

void RestoreCpDefaultsAllowed(Program& p)
{
    if (!p.panel.devices[kCP].present || p.panel.devices[kCP].updateRecord.SV.empty())
        return;
    SetCpFamilyFromSuffix(p, p.panel.devices[kCP].sectionSuffix);
    p.description.CpDefaultsAllowed = CheckCpVersions(p);
}

bool ReinitBootloadBus(Program& p)
{
    OpenPortWithSettings(p, p.settings.Speed == 0 ? bus::kSettingsHighSpeed : bus::kSettingsLowSpeed);
    p.DelayMs(kReinitPortDelayMs);
    if (!SetBusBootloadMode(p))
        return false;
    p.DelayMs(kReinitBusDelayMs);
    ExitBootloadMode(p, true);
    if (!SetBusNormalMode(p))
        return false;
    p.DelayMs(kReinitBusDelayMs);
    BroadcastEnterBootload(p);
    SetSessionMode(p, SessionModeValue::Bootload);
    return true;
}

void ResumeInterruptedSession(Program& p)
{
    RestorePanelType(p);
    RestoreCpFamily(p);
    if (p.panel.PanelType < 2) {
        SendWakeUpByte(p.bus, EnvOf(p));
        // Not recorded: the file keeps the interrupted session's record
        // until the bus is set up for it again.
        SetSessionModeUnrecorded(p, SessionModeValue::Init);
        if (!Autodetect(p)) {
            AskToSaveLog(p);
            return EndWith(p, srNoAction);
        }
    }
    if (!ReinitBootloadBus(p)) {
        AskToSaveLog(p);
        return EndWith(p, srNoAction);
    }
    p.session.ResumeSession = true;
    p.AddLog(kLogResumeDetected);
    p.view.SetStatusText(0, kStatusResumeFound);
    p.view.SetStatusText(1, " ");

    if (!LoadDeviceParams(p, p.paths.DevParamIniPath))
        return EndWith(p, srNoAction);
    RestoreCpDefaultsAllowed(p);
    if (!LoadDevicesForUpdate(p))
        return EndWith(p, srNoAction);

    if (p.Message(kMsgContinueResume, MsgButtons::YesNo) == MsgAnswer::Yes) {
        if (!SetBusNormalMode(p))
            return EndWith(p, srNoAction);
        // The update run, without the Update question.
        return EndWith(p, RunUpdate(p));
    }
    if (p.Message(kMsgDeleteDevicesData, MsgButtons::YesNo) == MsgAnswer::Yes) {
        // The devices are in bootload mode since ReinitBootloadBus: take
        // them out before the record of the session goes.
        ExitBootloadMode(p, !p.panel.NewCpFamily);
        DeleteSessionFiles(p);
    }
    EndWith(p, srNoAction);
}

} // namespace nv
