// The end of every connect and every update: after an update that went
// through, the bus and the devices back to normal operation, the devices
// waited for and checked again, the session files deleted; in every case
// the window enabled again, the result dialog after an update, and the
// log's closing line. Main thread only.
#pragma once

#include "Program.h"

namespace nv {

inline constexpr const char* kStatusPleaseWait = "Please,wait.";
inline constexpr const char* kStatusDone = "Done.";
inline constexpr const char* kLogSessionEnd = "-----------------------------------------";
inline constexpr const char* kLogWaitingCpUpgrade = "Waiting CP(Pellura) to finish upgrade (";
inline constexpr const char* kLogActiveAfterUpdate = "Active device after  update:";
inline constexpr const char* kLogActiveAfterDefaults = "Active device after CP Defaults update:";
inline constexpr const char* kStatusCheckingAfterUpdateActive = "Check for active devices after update";
inline constexpr const char* kStatusActiveAfterUpdateFound = "Active devices after update found: ";
inline constexpr const char* kLogSessionKept =
    "Devices not updated: the session files are kept, the next Connect resumes the update.";
inline constexpr const char* kLogNoAnswerAfterUpdate = " was programmed but does not answer after the update.";
inline constexpr const char* kUpdateResultDialog = "TFormUpdateErr";
inline constexpr int kAfterUpdateStartWaitMs = 2000;

// The shell's question whether to save the log (Program::shell.saveLog;
// nothing while the shell gives none).
void AskToSaveLog(Program& p);

// Ends a connect (fromUpdateCommand false) or an update (true) with `result`.
void FinishSession(Program& p, SessionResult result, bool fromUpdateCommand);

// Polls the present devices until ExpectedDeviceCount of them answered or
// the budget (26 s; 65 s while a GSM is expected and silent) is spent.
// Returns the number that answered.
int WaitActiveDevicesAfterUpdate(Program& p);
bool CheckDeviceActiveAfterUpdate(Program& p, int index);

// The tenths of a second the new CP family needs to finish its own upgrade.
int64_t CpUpgradeWaitTenths(const Program& p);

} // namespace nv
