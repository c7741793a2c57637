// The device rows of the main window: one per device slot, each a check box
// and three read-only edits (name, current version, target version).
//
// Rules every operation here keeps:
//  - an enabled box means the device takes part in the session;
//  - a ticked box means it is selected for update (a disabled box may be
//    ticked: selected, and the user cannot change that);
//  - the three edits are enabled exactly when the box is ticked.
// A tick changed by code runs CheckBoxCPClick just as a user's click does,
// so code sets the Enabled state with a row setter and then the tick.
// Main thread only.
#pragma once

#include "Program.h"

namespace nv {

inline constexpr const char* kMsgAllIdentical =
    "All devices allowed for update have identical software version. Update canceled.";

// Installs CheckBoxCPClick as the handler of all 19 boxes, and SetRow as
// the row setter the update plan calls.
void InstallDeviceRowHandler(Program& p);

// Row setter of any row (0 = CP ... 18 = DF): box Enabled := enable, then
// the name edit follows the box's tick and the version edits follow the
// name edit. Never changes a tick or a text.
void SetRow(Program& p, int index, bool enable);

void SetRowCP(Program& p, bool enable);
void SetRowPSTN(Program& p, bool enable);
void SetRowGSM(Program& p, bool enable);
void SetRowHA(Program& p, bool enable);
void SetRowKB1(Program& p, bool enable);
void SetRowKB2(Program& p, bool enable);
void SetRowKB3(Program& p, bool enable);
void SetRowKB4(Program& p, bool enable);
void SetRowVoice(Program& p, bool enable);
void SetRowVoiceModule(Program& p, bool enable);
void SetRowRF(Program& p, bool enable);
void SetRowZE1(Program& p, bool enable);
void SetRowZE2(Program& p, bool enable);
void SetRowZE3(Program& p, bool enable);
void SetRowZE4(Program& p, bool enable);
void SetRowTUI(Program& p, bool enable);
void SetRowComMod(Program& p, bool enable);
// The language file row when isLF, else the defaults file row.
void SetRowLFDF(Program& p, bool enable, bool isLF);

// The click handler shared by the 19 boxes; `sender` is the row index of
// the box. The box keeps its Enabled state and the edits follow the tick.
// Any other sender does nothing.
void CheckBoxCPClick(Program& p, int sender);

// True when at least one box is ticked, enabled or not.
bool AnyDeviceSelected(const Program& p);

// At access level 0: unticks the ticked devices whose version already is the
// target (the user may tick them again) and locks the other ticked devices
// (box disabled, still ticked). Other access levels: nothing. Always true.
bool SkipIdenticalVersions(Program& p);

// Disables all 19 boxes; ticks and edits stay as they are.
void DisableDeviceCheckBoxes(Program& p);

// Empties the three edits of every row; section suffixes become three
// blanks and target versions one blank.
void ClearDeviceEdits(Program& p);

// Every device's mode text becomes empty.
void ClearDeviceModes(Program& p);

// Disables and unticks the 19 boxes and disables the 19 name edits.
void ResetDeviceCheckBoxes(Program& p);

} // namespace nv
