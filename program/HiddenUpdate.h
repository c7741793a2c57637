// The hidden-update rule: what the user is shown of devices marked for
// hidden update (DeviceRecord::hidden, kept in DevStatus.INI at access
// level 0).
// Two flags say what is hidden now: HiddenUpdate while the programming loop
// works on such a device (set by ProgramDevice, cleared at the end of the
// loop), HiddenSession when every ticked device is one (AllSelectedHidden).
// Every library asks here instead of reading the flags.
#pragma once

#include "Program.h"

namespace nv {

// The status texts and the progress bar of the device being programmed:
// erase and update texts, its failure text, SetBusy, the image conversion
// (and the Intel HEX converter's log line for a file it cannot open), the
// transfer. A hidden device's transfer also counts no blocks and adds no
// time estimate.
inline bool ShowDeviceProgress(const Program& p) { return !p.session.HiddenUpdate; }

// The texts of the session's own steps: autodetect, the scans and checks,
// exit bootload, the result dialog.
inline bool ShowSessionActivity(const Program& p) { return !p.session.HiddenSession; }

// The texts about one device in a scan: hidden for a device of hidden update.
inline bool ShowDeviceActivity(const Program& p, int index)
{
    return index < 0 || index >= kDeviceSlots || !p.panel.devices[size_t(index)].hidden;
}

// A status request to one device: hidden in a hidden session and for a
// device of hidden update.
inline bool ShowStatusRequest(const Program& p, int index)
{
    return ShowSessionActivity(p) && ShowDeviceActivity(p, index);
}

// The check of a device after the update: hidden only when the session is
// hidden and so was the device programmed last.
inline bool ShowCheckAfterUpdate(const Program& p) { return ShowSessionActivity(p) || ShowDeviceProgress(p); }

} // namespace nv
