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
    int budget = p.GsmExpected ? kScanBudgetGsmMs : kScanBudgetMs;
    p.DelayMs(kScanStartDelayMs);
    p.DeviceActive.fill(false);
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
            if (!StatusBUS(p, false, mode)) {
                p.view.SetStatusText(1, kStatusCommunicationError);
                p.prompts.ShowModal(kCommErrorDialog);
                p.Pump();
                ScanEnd(p, 0);
                return 0;
            }
            if (p.DevicePresent[size_t(i)] && !p.DeviceActive[size_t(i)]) {
                p.DeviceActive[size_t(i)] = CheckDeviceActiveInScan(p, i);
                if (p.DeviceActive[size_t(i)])
                    ++count;
            }
        }
        if (p.DeviceActive[kGSM])
            budget = kScanBudgetMs;
        if (count >= p.ExpectedDeviceCount || p.TimeElapsed(start, budget))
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
    DeleteFileIfExists(p.DevParamIniPath);
    int count = 0;
    for (int i = 0; i < kDeviceSlots; ++i)
        if (p.DeviceActive[size_t(i)] && CheckDeviceForUpdate(p, i))
            ++count;
    WriteDeviceStatusFile(p);
    p.view.SetStatusText(0, kStatusDevicesForUpdate + std::to_string(count));
    p.view.SetStatusText(1, "");
    return count;
}

bool CheckDeviceAfterUpdate(Program& p, int index)
{
    const size_t i = size_t(index);
    const bool ok = CheckDeviceSectionParams(p, index, p.DataFilePath);
    SetRow(p, index, ok);
    if (!ok)
        p.view.SetTicked(index, false);
    else if ((index == kLF || index == kDF) && p.AccessLevel == 0)
        p.view.SetTicked(index, true);
    p.view.SetEditText(index, RowEdit::TargetSV, FormatVersionText(p.DeviceTargetSV[i]));
    p.view.SetEditText(index, RowEdit::CurrentSV, FormatVersionText(p.DeviceUpdateRecords[i].SV));
    SaveDeviceParams(p, index, p.DevParamIniPath);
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
        if (p.DeviceActiveAfterUpdate[size_t(i)] && CheckDeviceAfterUpdate(p, i))
            ++count;
    WriteDeviceStatusFile(p);
    p.view.SetStatusText(0, kActiveDevices + std::to_string(count));
    p.view.SetStatusText(1, "");
    p.AddLog(kActiveDevices + std::to_string(count));
    return count;
}

} // namespace nv
