/*
 * Keeps the device rows' boxes and edits in step by sending every row change through SetRow, which
 * sets the box's Enabled state and then makes the three edits follow the tick. The named setters
 * and the click handler all pass a row index to SetRow. The bulk helpers loop over all
 * kDeviceSlots rows or device records. InstallDeviceRowHandler must run first, so that ticks
 * changed by code reach CheckBoxCPClick.
 */
#include "DeviceRows.h"

namespace nv {

namespace {
// SetRow and the click handler check the index here, so an index below 0 or from kDeviceSlots up
// is ignored.
bool ValidRow(int index) { return index >= 0 && index < kDeviceSlots; }
} // namespace

void InstallDeviceRowHandler(Program& p)
{
    // The lambdas capture p by reference, so p must outlive the view and services that hold them.
    p.view.onCheckBoxClick = [&p](int sender) { CheckBoxCPClick(p, sender); };
    p.services.setDeviceRow = [&p](int index, bool enable) { SetRow(p, index, enable); };
}

void SetRow(Program& p, int index, bool enable)
{
    if (!ValidRow(index))
        return;
    p.view.SetBoxEnabled(index, enable);
    // The three edits share one Enabled state: the name edit's, which
    // follows the tick.
    p.view.SetEditsEnabled(index, p.view.Row(index).ticked);
}

void SetRowCP(Program& p, bool enable) { SetRow(p, kCP, enable); }
void SetRowPSTN(Program& p, bool enable) { SetRow(p, kPSTN, enable); }
void SetRowGSM(Program& p, bool enable) { SetRow(p, kGSM, enable); }
void SetRowHA(Program& p, bool enable) { SetRow(p, kHA, enable); }
void SetRowKB1(Program& p, bool enable) { SetRow(p, kKB1, enable); }
void SetRowKB2(Program& p, bool enable) { SetRow(p, kKB2, enable); }
void SetRowKB3(Program& p, bool enable) { SetRow(p, kKB3, enable); }
void SetRowKB4(Program& p, bool enable) { SetRow(p, kKB4, enable); }
void SetRowVoice(Program& p, bool enable) { SetRow(p, kVoice, enable); }
void SetRowVoiceModule(Program& p, bool enable) { SetRow(p, kVoiceModule, enable); }
void SetRowRF(Program& p, bool enable) { SetRow(p, kRF, enable); }
void SetRowZE1(Program& p, bool enable) { SetRow(p, kZE1, enable); }
void SetRowZE2(Program& p, bool enable) { SetRow(p, kZE2, enable); }
void SetRowZE3(Program& p, bool enable) { SetRow(p, kZE3, enable); }
void SetRowZE4(Program& p, bool enable) { SetRow(p, kZE4, enable); }
void SetRowTUI(Program& p, bool enable) { SetRow(p, kTUI, enable); }
void SetRowComMod(Program& p, bool enable) { SetRow(p, kCM, enable); }
void SetRowLFDF(Program& p, bool enable, bool isLF) { SetRow(p, isLF ? kLF : kDF, enable); }

void CheckBoxCPClick(Program& p, int sender)
{
    if (!ValidRow(sender))
        return;
    // The handler re-applies the box's own Enabled state, so a click changes only the edits: a
    // ticked row gets them enabled and an unticked one gets them greyed.
    const bool enabled = p.view.Row(sender).boxEnabled;
    if (sender == kLF || sender == kDF)
        SetRowLFDF(p, enabled, sender == kLF);
    else
        SetRow(p, sender, enabled);
}

bool AnyDeviceSelected(const Program& p)
{
    for (int i = 0; i < kDeviceSlots; ++i)
        if (p.view.Row(i).ticked)
            return true;
    return false;
}

bool SkipIdenticalVersions(Program& p)
{
    // Above access level 0 nothing changes, and the result is true either way.
    if (p.settings.AccessLevel != 0)
        return true;
    for (int i = 0; i < kDeviceSlots; ++i) {
        if (!p.view.Row(i).ticked)
            continue;
        if (p.panel.devices[size_t(i)].identical)
            p.view.SetTicked(i, false); // the click handler greys the edits
        else
            SetRow(p, i, false);
    }
    return true;
}

void DisableDeviceCheckBoxes(Program& p)
{
    for (int i = 0; i < kDeviceSlots; ++i)
        p.view.SetBoxEnabled(i, false);
}

void ClearDeviceEdits(Program& p)
{
    for (int i = 0; i < kDeviceSlots; ++i) {
        p.view.SetEditText(i, RowEdit::Name, "");
        p.view.SetEditText(i, RowEdit::CurrentSV, "");
        p.view.SetEditText(i, RowEdit::TargetSV, "");
        // The records get fixed blank placeholders, not empty strings.
        p.panel.devices[size_t(i)].sectionSuffix = "   ";
        p.panel.devices[size_t(i)].targetSV = " ";
    }
}

void ClearDeviceModes(Program& p)
{
    for (auto& d : p.panel.devices)
        d.mode.clear();
}

void ResetDeviceCheckBoxes(Program& p)
{
    for (int i = 0; i < kDeviceSlots; ++i) {
        // The box is disabled before the untick, so the click handler that the untick runs
        // re-applies a disabled box.
        p.view.SetBoxEnabled(i, false);
        p.view.SetTicked(i, false);
        p.view.SetEditsEnabled(i, false);
    }
}

} // namespace nv
