// The resume of an interrupted bootload session: where Connect goes when
// DevStatus.INI records one (ReadDeviceStatusFile returned dsBootload). It
// brings the BUS back into bootload mode in a known way, restores the plan
// and the device selection of the interrupted run, asks the user, and hands
// over to the update run, which skips the devices already programmed.
// Main thread only; it ends the connect (FinishSession).
#pragma once

#include "Program.h"

namespace nv {

inline constexpr const char* kLogResumeDetected =
    "A devices in bootload mode has been detected from previous bootloading session.";
inline constexpr const char* kStatusResumeFound = "A devices in bootload mode has been found.";
inline constexpr const char* kMsgContinueResume =
    "A devices for updating detect from previous bootloading session. Continue with update ?";
inline constexpr const char* kMsgDeleteDevicesData = "Delete 'Devices data' file? ";
inline constexpr const char* kLogPanelTypeRestored = "Panel version from the session file:";
inline constexpr const char* kLogCpFamilyRestored = "CP family from the update plan: ";
inline constexpr int kReinitPortDelayMs = 300;
inline constexpr int kReinitBusDelayMs = 1000;

// The continuation of ConnectSession for an interrupted session; ends the
// connect through FinishSession.
void ResumeInterruptedSession(Program& p);

// Port at the transfer speed, BUS bootload then exit-bootload and BUS normal
// mode (every device back in a known state), then the enter-bootload
// broadcast and Mode "Bootload" recorded. True when the BUS took both modes.
bool ReinitBootloadBus(Program& p);

// What the fresh road's checks set and a restart of the program forgets,
// taken back from the session files and the saved plan with the checks' own
// rules: PanelType 1 from [Type] "Panel version" of DevStatus.INI (2 stays
// the USB adapter's to decide), NewCpFamily from the CP's hardware major in
// DevParam.INI. RestoreCpDefaultsAllowed asks the CP version rules again on
// the CP's current version restored from the plan.
void RestorePanelType(Program& p);
void RestoreCpFamily(Program& p);
void RestoreCpDefaultsAllowed(Program& p);

} // namespace nv
