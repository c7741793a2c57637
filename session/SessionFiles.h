// The session files beside the program: DevStatus.INI (the bootload session
// state and the device lists that drive a resume) and one empty UPD marker
// file per device programmed in the current bootload session.
//
// Every change to DevStatus.INI replaces the whole file at once (temporary
// file, flush, rename), so a power cut leaves the old or the new file and
// never a torn one; an operation that writes several keys writes them in one
// replacement. Main thread only.
#pragma once

#include "Program.h"

#include <functional>
#include <string>
#include <string_view>

namespace nv {

// ---- DevStatus.INI sections and keys
inline constexpr const char* kSecDeviceStatus = "Device status";
inline constexpr const char* kSecDeviceMode = "Device mode";
inline constexpr const char* kSecStatus = "Status";
inline constexpr const char* kKeyMode = "Mode";
inline constexpr const char* kKeyLoadDefaults = "Load defaults";
inline constexpr const char* kControlLoadDefaults = "CheckBoxDef";
inline constexpr const char* kSecUpdateCpParams = "Update CP Parameters";
inline constexpr const char* kKeyCpParamsStatus = "Status";
inline constexpr const char* kSecType = "Type";
inline constexpr const char* kKeyPanelVersion = "Panel version";
inline constexpr const char* kSecUpdatedDevices = "Updated devices";
inline constexpr const char* kSecDeviceForUpdate = "Device for update";
inline constexpr const char* kSecDeviceForHiddenUpdate = "Device for hidden update";

// ---- values
inline constexpr const char* kProgramUpdated = "Program updated";
inline constexpr const char* kUpdateErrorText = "Update error";
inline constexpr const char* kCpParamsUpload = "Upload";
inline constexpr const char* kCpParamsIdentical = "Identical";
inline constexpr const char* kCpParamsDownload = "Download";
inline constexpr const char* kErasedText = "erased";
inline constexpr const char* kMarkerExtension = ".UPD";

// ---- messages and log lines
inline constexpr const char* kMsgFileNotExists = "File not exists:";
inline constexpr const char* kMsgIoErrorCreate = "I/O Error create file...";
inline constexpr const char* kLogGetBootloadStatus = "Get Bootload status from file:";
inline constexpr const char* kLogBootloadNormal = "Bootload mode:NORMAL";
inline constexpr const char* kLogBootloadInit = "Bootload mode:INIT";
inline constexpr const char* kLogBootloadBootload = "Bootload mode:BOOTLOAD";
inline constexpr const char* kLogTurnMode = "Turn mode to:";
inline constexpr const char* kLogCantWriteSessionFile = "Can't write session file ";
inline constexpr const char* kLogCpParamsCopyKept = "CP parameters of the session (not written back to the CP) kept in: ";
inline constexpr const char* kLogCpParamsCopyNotKept = "CP parameters of the session could not be kept: ";

// The CP's parameter memory as first read in a bootload session.
inline constexpr const char* kCpParamsCopyName = "CPParams.bin";

// Result of ReadDeviceStatusFile.
enum DeviceStatusFileResult { dsNormal = 0, dsInit = 1, dsBootload = 2 };

// Reads DevStatus.INI (creating it with Mode "Normal" when it is missing)
// into the devices' statusText and SessionMode; without a [Status] section the
// mode stays what it was. Returns dsBootload when Mode is "Bootload" or any
// device's status text (the CP's included) contains "erased" after its
// first character; dsInit for "Init"; dsNormal otherwise. Logs where the
// mode came from and the result.
DeviceStatusFileResult ReadDeviceStatusFile(Program& p);

// Rewrites [Device status], [Status] Mode, [Device mode] and [Type] Panel
// version from the current tables, in one replacement of the file.
bool WriteDeviceStatusFile(Program& p);
// [Type] Panel version := PanelType.
bool WritePanelVersion(Program& p);
// SessionMode := mode, logged "Turn mode to:" + its text and written to
// [Status] Mode at once; false when the file could not be written (the mode
// is set all the same).
bool SetSessionMode(Program& p, SessionModeValue mode);
// SessionMode := mode without writing it: it reaches the file with the next
// WriteDeviceStatusFile (after a device status reply), if any. For the steps
// that look for the connection module, whose outcome decides what is
// recorded next.
void SetSessionModeUnrecorded(Program& p, SessionModeValue mode);
// [Update CP Parameters] Status := text ("Upload", "Identical", "Download").
bool WriteCPParametersStatus(Program& p, const std::string& text);

// Every device's statusText becomes empty.
void ClearDeviceStatuses(Program& p);

// True only when DevStatus.INI records "Program updated" for the device
// under [Updated devices]; false for a missing file, section or key and an
// index outside 0 to 18.
bool IsDeviceUpdated(const Program& p, int index);
// [Updated devices] <device key> := text; an index outside 0 to 18 writes nothing.
bool SetDeviceUpdateStatus(Program& p, int index, const std::string& text);

// Writes which boxes are ticked under [Device for update] (by display name),
// at access level 0 the hidden-update flags, and whether "Load defaults" is
// ticked ([Status] "Load defaults"); one replacement.
bool SaveDevicesForUpdate(Program& p);
// Restores the ticks (through the click handler), at access level 0 the
// hidden-update flags, and the "Load defaults" tick when it was recorded. A missing file: message "File not exists:" + path, false.
bool LoadDevicesForUpdate(Program& p);

// "CP.UPD" ... "DF.UPD".
std::string MarkerFileName(int index);
std::string MarkerFilePath(const Program& p, int index);
bool MarkerFileExists(const Program& p, int index);
// Creates (or empties) ExeDir/name. On failure a message box
// "I/O Error create file..." captioned with the path; returns false.
bool CreateMarkerFile(Program& p, const std::string& name);

// Deletes DevStatus.INI and the 19 markers; DevParam.INI stays. The
// session's copy of the CP's parameter memory goes too when the CP is
// recorded as programmed; otherwise it is renamed with the date and time
// beside them (the log names it), for it may be the only copy left.
void DeleteSessionFiles(Program& p);

// How the session files reach the disk. The program writes through
// WriteFileAtomic; a test may put a writer in its place that simulates a
// power cut. An empty function restores WriteFileAtomic.
using SessionFileWriter = std::function<bool(const std::string& path, std::string_view data, std::string* error)>;
void SetSessionFileWriter(SessionFileWriter writer);

} // namespace nv
