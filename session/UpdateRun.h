// The Update command and the device programming loop: confirmation, the
// pre-update checks, all devices into bootload mode, each ticked device
// erased, programmed and checked (the CP with its parameter memory carried
// across), retries, and the outcome recorded in the session files so that
// an interrupted run can be resumed. Main thread only.
#pragma once

#include "Program.h"

#include <cstdint>
#include <string>

namespace nv {

inline constexpr const char* kMsgUpdateSelected = "Update selected devices ?";
inline constexpr const char* kBusyUpdating = "Updating. Please,wait.";
inline constexpr const char* kLogBootloadSettingsError = "Bootload mode settings error.";
inline constexpr const char* kLogUpdateRunError = "Update error.";
inline constexpr const char* kLogUpdateComplete = "Update complete.";
inline constexpr const char* kLogUpdateFailedRun = "Update failed.";
inline constexpr const char* kMsgNotInBootload = "Bootload settings error. There are devices not in Bootload mode.";
inline constexpr const char* kMsgUpdateFailContinue = " Update fail.\r\n Continue with next attempt to update modules ?";
inline constexpr const char* kStatusNotInBootload = "There are devices not in 'Bootload' mode.";
inline constexpr const char* kStatusUpdateError = "Update error";
inline constexpr const char* kLogCpParamsFromFile = "CP Parameters will be uploaded from file:";
inline constexpr const char* kLogCpNotConverted =
    "CP parameters cannot be converted: the CP is not erased, its firmware and parameters stay as they are.";
inline constexpr const char* kLogCpParamsNotWritten =
    "CP parameters were not written back: the CP is recorded as not updated.";
inline constexpr const char* kLogCpDefaultsError = "CP Default upload error.";
inline constexpr const char* kLogCpParamsCopyWrittenBack =
    "CP parameter versions identical: the parameters saved by this session are written back as they are.";
inline constexpr const char* kMsgSessionNotRecorded =
    "The update session cannot be recorded in DevStatus.INI: the update is not started, nothing was sent to the devices.";
inline constexpr const char* kLogDefaultsStillOwed =
    "Devices programmed; the CP defaults are written at the end of the session.";
inline constexpr int kBootloadSettleMs = 3000;
inline constexpr int kReentryAttempts = 3;

// Failure codes of the programming loop.
enum FailureCodes : uint8_t {
    fcNone = 0,
    fcNoStatus = 1,        // no status reply after the end of programming
    fcStatusNotProgramExists = 2, // status after the end of programming not STATUS_PROGRAM_EXISTS
    fcEraseFailed = 3,
    fcImageFailed = 4,     // image preparation or transfer failed
    fcCpNotConverted = 5,  // the CP's parameters could not be converted (CP kept)
    fcCpParamsNotWritten = 6, // the CP's parameters could not be written back
};

// The Update button.
void BitBtnUpdateClick(Program& p);
// Asks, runs the update and ends the session.
void ConfirmUpdate(Program& p);
// The update run; its result goes to FinishSession.
SessionResult RunUpdate(Program& p);

// The programming loop: passes over the ticked devices in device order (the
// language and defaults files last), each device skipped when this session
// programmed it already, else given two attempts; after a pass with devices
// given up, the question whether to go on and the return to bootload mode.
// True unless the run was aborted.
bool UpdateDevices(Program& p);
// Programs one device; true when it was programmed and reported status 5
// (and, for the CP, its parameters were written back).
bool ProgramDevice(Program& p, int index, uint8_t& failureCode);
// The failure report of an aborted run; true when a message box follows.
bool ReportUpdateError(Program& p, uint8_t code, const std::string& name);
void ReportUpdateFailed(Program& p, const std::string& name);

} // namespace nv
