/*
 * Checks which devices answer on the bus and which of them pass their section checks.
 * ScanActiveDevices repeats passes over the slots and asks each present device not yet found for
 * its identity, until enough have answered or the time budget runs out. CheckDevicesForUpdate and
 * CheckDevicesAfterUpdate walk the devices flagged active or activeAfterUpdate and count those
 * that pass. Each entry point ends by writing the device status file and showing its count in
 * status field 0.
 */
#include "DeviceScans.h"

#include "BootloadControl.h"
#include "BusCommands.h"
#include "DeviceRows.h"
#include "HiddenUpdate.h"
#include "IdentityReaders.h"
#include "PlanFile.h"
#include "SectionChecks.h"
#include "SessionFiles.h"
#include "UpdateDecision.h"
#include "VersionText.h"
#include "Files.h"

namespace nv {

namespace {

void ScanEnd(Program& p, int count)
{
    WriteDeviceStatusFile(p);
    p.view.SetStatusText(0, kStatusActiveFound + std::to_string(count));
}

} // namespace

bool CheckDeviceActiveInScan(Program& p, int index)
{
    if (ShowDeviceActivity(p, index))
        p.view.SetStatusText(1, std::string("Checking ") + DeviceName(index) + " ...");
    return CheckDeviceActive(p, index);
}

int ScanActiveDevices(Program& p)
{
    // The long GSM budget holds only until the GSM answers. That pass cuts the budget to 26 s,
    // still measured from start, so a GSM found after 26 s ends the scan at that pass.
    int budget = p.panel.GsmExpected ? kScanBudgetGsmMs : kScanBudgetMs;
    p.DelayMs(kScanStartDelayMs);
    for (auto& d : p.panel.devices)
        d.active = false;
    const uint32_t start = p.TickCount();
    p.view.SetStatusText(0, " ");
    if (ShowSessionActivity(p))
        p.view.SetStatusText(0, kStatusCheckingActive);
    p.view.SetStatusText(1, "");
    int count = 0;
    for (;;) {
        for (int i = 0; i < kDeviceSlots; ++i) {
            p.DelayMs(kScanSlotPauseMs);
            int mode = 0;
            // The module status request goes out in every slot, whether or not a device is present
            // there. A failure ends the scan with count 0, and devices already marked active keep
            // their flag.
            if (!StatusBUS(p, false, mode)) {
                p.view.SetStatusText(1, kStatusCommunicationError);
                p.prompts.ShowModal(kCommErrorDialog);
                p.Pump();
                ScanEnd(p, 0);
                return 0;
            }
            if (p.panel.devices[size_t(i)].present && !p.panel.devices[size_t(i)].active) {
                p.panel.devices[size_t(i)].active = CheckDeviceActiveInScan(p, i);
                if (p.panel.devices[size_t(i)].active)
                    ++count;
            }
        }
        if (p.panel.devices[kGSM].active)
            budget = kScanBudgetMs;
        // With ExpectedDeviceCount at 0 or below, the first pass already meets the count, so only
        // one pass runs.
        if (count >= p.panel.ExpectedDeviceCount || p.TimeElapsed(start, budget))
            break;
        p.DelayMs(kScanPassPauseMs);
    }
    p.view.SetStatusText(1, "");
    ScanEnd(p, count);
    return count;
}

int CheckDevicesForUpdate(Program& p)
{
    p.view.SetStatusText(0, "");
    if (ShowSessionActivity(p))
        p.view.SetStatusText(0, kStatusCheckingParams);
    p.view.SetStatusText(1, "");
    p.AddLog(" ");
    p.AddLog(kLogCheckingParams);
    DeleteFileIfExists(p.paths.DevParamIniPath);
    int count = 0;
    for (int i = 0; i < kDeviceSlots; ++i)
        if (p.panel.devices[size_t(i)].active && CheckDeviceForUpdate(p, i))
            ++count;
    WriteDeviceStatusFile(p);
    p.view.SetStatusText(0, kStatusDevicesForUpdate + std::to_string(count));
    p.view.SetStatusText(1, "");
    return count;
}

bool CheckDeviceAfterUpdate(Program& p, int index)
{
    const size_t i = size_t(index);
    const bool ok = CheckDeviceSectionParams(p, index, p.paths.DataFilePath);
    // On a pass, the box is enabled and the edits follow the tick. On a failure, the box is
    // disabled first and then unticked, so the click handler greys the edits. At access level 0,
    // LF and DF are ticked again after a pass.
    SetRow(p, index, ok);
    if (!ok)
        p.view.SetTicked(index, false);
    else if ((index == kLF || index == kDF) && p.settings.AccessLevel == 0)
        p.view.SetTicked(index, true);
    p.view.SetEditText(index, RowEdit::TargetSV, FormatVersionText(p.panel.devices[i].targetSV));
    p.view.SetEditText(index, RowEdit::CurrentSV, FormatVersionText(p.panel.devices[i].updateRecord.SV));
    // The parameters are saved whether or not the check passed.
    SaveDeviceParams(p, index, p.paths.DevParamIniPath);
    return ok;
}

int CheckDevicesAfterUpdate(Program& p)
{
    p.view.SetStatusText(0, "");
    if (ShowSessionActivity(p))
        p.view.SetStatusText(0, kStatusCheckingAfterUpdate);
    p.view.SetStatusText(1, "");
    p.AddLog(" ");
    p.AddLog(kLogCheckingAfterUpdate);
    int count = 0;
    for (int i = 0; i < kDeviceSlots; ++i)
        if (p.panel.devices[size_t(i)].activeAfterUpdate && CheckDeviceAfterUpdate(p, i))
            ++count;
    WriteDeviceStatusFile(p);
    p.view.SetStatusText(0, kActiveDevices + std::to_string(count));
    p.view.SetStatusText(1, "");
    p.AddLog(kActiveDevices + std::to_string(count));
    return count;
}

} // namespace nv
