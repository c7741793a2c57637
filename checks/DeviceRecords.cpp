/*
 * Resets each device's update record and mode text, and writes every device row's target and
 * current version, in FormatVersionText's display form, into the view's two version edits.
 */
#include "DeviceRecords.h"

#include "VersionText.h"

namespace nv {

void ClearDeviceUpdateRecords(Program& p)
{
    for (int i = 0; i < kDeviceSlots; ++i) {
        p.panel.devices[size_t(i)].updateRecord = DeviceUpdateRecord{};
        p.panel.devices[size_t(i)].mode.clear();
    }
}

void ShowDeviceVersions(Program& p)
{
    for (int i = 0; i < kDeviceSlots; ++i) {
        p.view.SetEditText(i, RowEdit::TargetSV, FormatVersionText(p.panel.devices[size_t(i)].targetSV));
        p.view.SetEditText(i, RowEdit::CurrentSV, FormatVersionText(p.panel.devices[size_t(i)].updateRecord.SV));
    }
}

} // namespace nv
