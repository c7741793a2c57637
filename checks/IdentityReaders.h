// The identity readers: per device slot an entry operation Check<Dev>Active
// (the device scan calls it) and a reader Read<Dev>Identity (the check
// after an update calls it directly). A reader reads the device's identity
// and, when the device answered, records its section suffix (hardware
// major as "%03d"), its current version and its mode "Normal", and shows the
// version in its row. The CP reader also settles the CP defaults permission,
// the voice memory and LF/DF readers log their flash chip, and the
// communication module reader sets the module's processor and address
// limits. A device that does not answer keeps everything it had.
#pragma once

#include "Program.h"

#include <cstdint>
#include <string>

namespace nv {

inline constexpr uint8_t LFBusAddress = 0xEE;
inline constexpr uint8_t DFBusAddress = 0xED;

// The reader of device `device` at bus address `address`.
bool ReadDeviceIdentity(Program& p, int device, uint8_t address);
// The entry operation of device `device`: separator line, then the reader at the device's own bus address (LF 0xEE, DF 0xED).
bool CheckDeviceActive(Program& p, int device);

// The flash chip line of a voice memory, LF or DF of hardware version
// major.minor ("" when the version names no chip).
std::string FlashChipText(uint8_t major, uint8_t minor);

bool CheckCPActive(Program& p);
bool CheckPSTNActive(Program& p);
bool CheckGSMActive(Program& p);
bool CheckHAActive(Program& p);
bool CheckKB1Active(Program& p);
bool CheckKB2Active(Program& p);
bool CheckKB3Active(Program& p);
bool CheckKB4Active(Program& p);
bool CheckVoiceActive(Program& p);
bool CheckVoiceModuleActive(Program& p);
bool CheckRFActive(Program& p);
bool CheckZE1Active(Program& p);
bool CheckZE2Active(Program& p);
bool CheckZE3Active(Program& p);
bool CheckZE4Active(Program& p);
bool CheckTUIActive(Program& p);
bool CheckComModActive(Program& p);
bool CheckLFDFActive(Program& p, uint8_t address);

bool ReadCPIdentity(Program& p);
bool ReadPSTNIdentity(Program& p);
bool ReadGSMIdentity(Program& p);
bool ReadHAIdentity(Program& p);
bool ReadKB1Identity(Program& p);
bool ReadKB2Identity(Program& p);
bool ReadKB3Identity(Program& p);
bool ReadKB4Identity(Program& p);
bool ReadVoiceIdentity(Program& p);
bool ReadVoiceModuleIdentity(Program& p);
bool ReadRFIdentity(Program& p);
bool ReadZE1Identity(Program& p);
bool ReadZE2Identity(Program& p);
bool ReadZE3Identity(Program& p);
bool ReadZE4Identity(Program& p);
bool ReadTUIIdentity(Program& p);
bool ReadComModIdentity(Program& p);
bool ReadLFDFIdentity(Program& p, uint8_t address);

} // namespace nv
