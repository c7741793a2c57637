#include "BootloadControl.h"

#include "BusCommands.h"
#include "DeviceRows.h"
#include "SessionFiles.h"

#include <array>

namespace nv {

namespace {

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

} // namespace

const char* WrongConnectionText(int index) { return kWrongConnectionTexts.at(size_t(index)); }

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
            p.panel.devices[size_t(i)].statusText = kWrongConnection;
            p.AddLog(WrongConnectionText(i));
            WriteDeviceStatusFile(p);
            all = false;
            SetRow(p, i, false);
        }
    }
    WriteDeviceStatusFile(p);
    DisableHiddenRows(p);
    return all;
}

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
