#include "DeviceRecords.h"

#include "VersionText.h"

namespace nv {

void ClearDeviceUpdateRecords(Program& p)
{
    for (int i = 0; i < kDeviceSlots; ++i) {
        p.DeviceUpdateRecords[size_t(i)] = DeviceUpdateRecord{};
        p.DeviceMode[size_t(i)].clear();
    }
}

void ShowDeviceVersions(Program& p)
{
    for (int i = 0; i < kDeviceSlots; ++i) {
        p.view.SetEditText(i, RowEdit::TargetSV, FormatVersionText(p.DeviceTargetSV[size_t(i)]));
        p.view.SetEditText(i, RowEdit::CurrentSV, FormatVersionText(p.DeviceUpdateRecords[size_t(i)].SV));
    }
}

} // namespace nv
