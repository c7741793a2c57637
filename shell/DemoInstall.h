// The demo installation: everything a newcomer needs to try NorvaneKQ on the
// panel simulator, written into a folder of its own (never the folder of a
// real installation): the simulator's scenario (a panel of the first kind
// with its CP and a few bus devices), an update data file in the DAT form
// that updates them, the firmware files it names, the conversion folder for
// the CP's parameters, and the boot INI pointed at the simulator's port.
//
// The first time (no boot INI with a password hash yet) the installation
// gets an initial entry password of its own: five random characters, handed
// back to the caller to show once and stored only as its hash in
// NorvaneKQInstall.INI. Once the program has moved the hash into its boot
// INI, the next setup deletes NorvaneKQInstall.INI.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nv::demo {

// One device of the demo panel and its firmware.
struct DemoDevice {
    int index;             // device index (0 = CP)
    std::string section;   // section of the update description
    std::string simAddress; // bus address, two hex digits
    std::string abbr;      // the ID record's two letters
    std::string cpu, sa, ea;
    std::string version;    // what the panel runs now (six digits)
    std::string newVersion; // what the update data file brings
    std::string file;       // firmware file name
    bool motorola = false;  // S-records (else Intel HEX)
    bool wordDevice = false; // 14-bit words: every second byte below 0x40
    uint32_t base = 0;      // address of the firmware's first byte
    size_t size = 0;        // bytes of firmware
    std::string flash;      // simulator flash size (hex)
    // Bytes the file holds at kConfigurationAddress besides the firmware,
    // as a PIC18 compiler writes the configuration bytes: above the
    // processor's image limit, so the program does not send them.
    std::vector<uint8_t> configuration = {};
};

inline constexpr uint32_t kConfigurationAddress = 0x300000;

const std::vector<DemoDevice>& DemoDevices();
// The firmware bytes of a device (a fixed pseudo-random pattern).
std::vector<uint8_t> DemoFirmwareData(const DemoDevice& d);

inline constexpr const char* kDemoDataFile = "Update.dat";
inline constexpr const char* kDemoScenario = "demo.scenario";
inline constexpr const char* kDemoVersionName = "NorvaneKQ demo panel";

struct DemoOptions {
    std::string dir;      // the demo installation folder (created)
    int port = 5;         // COM number the simulator is registered as
    int accessLevel = 0;  // VZAccess of a new boot INI
    // Work factor of the password hash (tests use the minimum).
    bool cheapHash = false;
    // When set: the folder of the built program, from which the files the
    // program looks up beside itself (BesideProgram.h) are copied.
    std::string helpersFrom;
};

struct DemoResult {
    bool ok = false;
    std::string error;
    // The new initial entry password, set only when one was made now.
    std::optional<std::string> newPassword;
};

DemoResult WriteDemoInstallation(const DemoOptions& options);

} // namespace nv::demo
