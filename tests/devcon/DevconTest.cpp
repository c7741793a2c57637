// The project's device-console tool on a made-up sysfs tree, run as the
// program runs it: by absolute path with an argument vector.
#include "Files.h"
#include "Process.h"
#include "TempDir.h"
#include "UsbAdapter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace nv {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder holding a made-up sysfs tree with two USB serial
// adapters and one port that is not USB, a dev folder, and a PortNumbers.INI that maps COM numbers
// to device paths.
class Devcon : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path root = dir.Path();
        sys = root / "sys";
        dev = root / "dev";
        const fs::path usb = sys / "devices/pci0000:00/0000:00:14.0/usb1";
        // This adapter has a product string, and its tty sits two levels below the device, under
        // its interface folder.
        AddUsb(usb / "1-1/1-1.2", "1a86", "7523", "VZ USB Adapter", "1-1.2:1.0/ttyUSB0", "ttyUSB0", "1-1.2");
        // With an empty product no product attribute is written; the find test expects this device
        // to be listed as "USB Serial Port".
        AddUsb(usb / "3-2", "2341", "0043", "", "3-2:1.0", "ttyACM0", "3-2");
        fs::create_directories(sys / "class/tty/ttyS0"); // a plain serial port: not USB
        fs::create_directories(dev / "serial/by-id");
        dir.Write("dev/ttyUSB0", "");
        dir.Write("dev/ttyACM0", "");
        // The link target is relative to serial/by-id, so "../../ttyUSB0" resolves to dev/ttyUSB0.
        fs::create_symlink("../../ttyUSB0", dev / "serial/by-id/usb-VZ_USB_Adapter-if00-port0");
        // COM3 names the by-id link and COM10 names ttyACM0 directly. The find test expects COM3
        // on the 1a86 adapter, so the tool must follow the link to ttyUSB0 to match it.
        dir.Write("PortNumbers.INI", "[Ports]\r\n3=" + (dev / "serial/by-id/usb-VZ_USB_Adapter-if00-port0").string() +
                                          "\r\n10=" + (dev / "ttyACM0").string() + "\r\n");
    }

    // Each attribute is written with a trailing newline, which is why Authorized compares against
    // "0\n" and "1\n".
    void AddUsb(const fs::path& device, const std::string& vid, const std::string& pid, const std::string& product,
                const std::string& ttyBelow, const std::string& tty, const std::string& name)
    {
        fs::create_directories(device / ttyBelow);
        auto write = [&](const char* attr, const std::string& v) {
            WriteFileAtomic((device / attr).string(), v + "\n");
        };
        write("idVendor", vid);
        write("idProduct", pid);
        write("authorized", "1");
        if (!product.empty())
            write("product", product);
        fs::create_directories(sys / "class/tty" / tty);
        // The class/tty link points at the interface folder below the device, while the
        // bus/usb/devices link points at the device itself, which Authorized reads through.
        fs::create_symlink(device / ttyBelow, sys / "class/tty" / tty / "device");
        fs::create_directories(sys / "bus/usb/devices");
        fs::create_symlink(device, sys / "bus/usb/devices" / name);
    }

    ProcessResult Run(std::vector<std::string> args)
    {
        // The fixed options come first, so every run works on the made-up tree rather than the
        // real /sys and /dev.
        std::vector<std::string> all = {"--sysfs", sys.string(), "--dev", dev.string(), "--folder", dir.Path()};
        all.insert(all.end(), args.begin(), args.end());
        return runner.Run(NV_DEVCON_PATH, all, 5000, 10000);
    }

    std::string Authorized(const char* name)
    {
        // A failed read gives "?", so a missing attribute fails the comparison instead of
        // throwing.
        return ReadWholeFile((sys / "bus/usb/devices" / name / "authorized").string(), SIZE_MAX).value_or("?");
    }

    test::TempDir dir;
    fs::path sys, dev;
    PosixProcessRunner runner;
};

TEST_F(Devcon, FindListsUsbSerialAdaptersWithTheirComNumbers)
{
    auto r = Run({"find", "*USB*"});
    ASSERT_TRUE(r.Succeeded()) << r.error;
    EXPECT_EQ(r.output, "USB\\VID_2341&PID_0043\\3-2: USB Serial Port (COM10)\n"
                        "USB\\VID_1A86&PID_7523\\1-1.2: VZ USB Adapter (COM3)\n"
                        "2 matching device(s) found.\n");
    // The instance is picked by the "(COM3)" on its line; no line names COM1, so that lookup gives
    // nullopt.
    EXPECT_EQ(FindAdapterInstance(r.output, 3), "USB\\VID_1A86&PID_7523\\1-1.2");
    EXPECT_EQ(FindAdapterInstance(r.output, 1), std::nullopt);

    // The lower-case pattern matches the upper-case VID in the instance id.
    r = Run({"find", "*vid_1a86*"});
    EXPECT_EQ(r.output, "USB\\VID_1A86&PID_7523\\1-1.2: VZ USB Adapter (COM3)\n1 matching device(s) found.\n");
}

TEST_F(Devcon, DisableAndEnableTheNamedAdapterOnly)
{
    // A leading "@" makes the argument an exact instance id rather than a pattern.
    auto r = Run({"disable", "@USB\\VID_1A86&PID_7523\\1-1.2"});
    ASSERT_TRUE(r.Succeeded()) << r.output;
    EXPECT_EQ(Authorized("1-1.2"), "0\n");
    EXPECT_EQ(Authorized("3-2"), "1\n");
    r = Run({"enable", "@USB\\VID_1A86&PID_7523\\1-1.2"});
    ASSERT_TRUE(r.Succeeded());
    EXPECT_EQ(Authorized("1-1.2"), "1\n");
    EXPECT_NE(r.output.find("1 device(s) enabled."), std::string::npos);

    // Identifiers that do not name a listed adapter change nothing.
    for (const char* bad : {"@USB\\VID_FFFF&PID_7523\\1-1.2", "@USB\\VID_1A86&PID_7523\\..", "@../../x",
                            "@USB\\VID_1A86&PID_7523\\1-1.2/../3-2", "@", "USB\\VID_1A86&PID_7523\\1-1.2"}) {
        // Each id here is a wrong VID, a "..", a relative path, a path that walks on to another
        // device, a bare "@", or an id without the "@".
        r = Run({"disable", bad});
        EXPECT_TRUE(r.exited) << bad;
        EXPECT_NE(r.exitCode, 0) << bad;
    }
    // Both devices are still authorized after all the failed runs.
    EXPECT_EQ(Authorized("1-1.2"), "1\n");
    EXPECT_EQ(Authorized("3-2"), "1\n");
    // An unknown command also ends with a non-zero exit code.
    EXPECT_NE(Run({"frobnicate", "x"}).exitCode, 0);
}

} // namespace
} // namespace nv
