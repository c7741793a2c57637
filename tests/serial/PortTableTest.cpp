/*
 * Tests PortTable, which assigns port numbers to device paths and saves them as an INI file in a
 * folder, so a device keeps its number across runs. NumberFor returns a path's saved number, or
 * gives it the lowest free one. Register places a path under a chosen number and Unregister frees
 * a number. When a by-id folder is given, a device is stored under its stable link, so it keeps
 * its number when the kernel renames it.
 */
#include "Ini.h"
#include "PortTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(PortTable, ADeviceKeepsItsNumberAcrossRestarts)
{
    TempDir dir;
    {
        PortTable table(dir.Path(), "");
        // New paths get the lowest free numbers, 1 and then 2; asking again changes nothing.
        EXPECT_EQ(table.NumberFor("/dev/ttyS0"), 1);
        EXPECT_EQ(table.NumberFor("/dev/ttyUSB0"), 2);
        EXPECT_EQ(table.NumberFor("/dev/ttyS0"), 1); // asked again: the same
    }
    // The next run: another order of discovery changes nothing.
    PortTable table(dir.Path(), "");
    // This table read the saved file, so ttyUSB0 keeps 2 though it is asked for first, and ttyACM0
    // gets the next free number, 3.
    EXPECT_EQ(table.NumberFor("/dev/ttyUSB0"), 2);
    EXPECT_EQ(table.NumberFor("/dev/ttyACM0"), 3);
    EXPECT_EQ(table.NumberFor("/dev/ttyS0"), 1);
    EXPECT_EQ(table.DevicePath(2), "/dev/ttyUSB0");
    EXPECT_EQ(table.DevicePath(4), std::nullopt);

    // The file is a plain INI the user can read.
    IniFile ini(dir.File(PortTableFileName));
    // The file's keys are the numbers and its values are the paths.
    EXPECT_EQ(ini.ReadString(PortTableSection, "3", ""), "/dev/ttyACM0");
}

TEST(PortTable, FreedNumbersAreReusedLowestFirst)
{
    TempDir dir;
    PortTable table(dir.Path(), "");
    ASSERT_TRUE(table.Register(1, "/dev/ttyS0"));
    ASSERT_TRUE(table.Register(3, "/dev/ttyS2"));
    // With 1 and 3 taken, the lowest free number is 2; the next is 4, because 3 is still held.
    EXPECT_EQ(table.NumberFor("/dev/ttyUSB5"), 2);
    EXPECT_EQ(table.NumberFor("/dev/ttyUSB6"), 4);
    EXPECT_TRUE(table.Unregister(1));
    // Unregistering 1 made it the lowest free number again.
    EXPECT_EQ(table.NumberFor("/dev/ttyUSB7"), 1);
}

TEST(PortTable, RegisterMovesADeviceAndRejectsBadNumbers)
{
    TempDir dir;
    PortTable table(dir.Path(), "");
    ASSERT_TRUE(table.Register(5, "/dev/pts/7"));
    // A path holds one number at most, so registering it under 12 empties 5.
    ASSERT_TRUE(table.Register(12, "/dev/pts/7")); // the pty moves to 12
    EXPECT_EQ(table.DevicePath(5), std::nullopt);
    EXPECT_EQ(table.DevicePath(12), "/dev/pts/7");
    EXPECT_EQ(table.FindNumber("/dev/pts/7"), 12);
    // A number holds one path, so the old path loses its number; FindNumber reports that as 0.
    ASSERT_TRUE(table.Register(12, "/dev/pts/9")); // replaces what was under 12
    EXPECT_EQ(table.FindNumber("/dev/pts/7"), 0);

    // Out-of-range numbers and an empty path are refused and leave the table unchanged, so only 12
    // remains.
    for (int bad : {0, -1, 256})
        EXPECT_FALSE(table.Register(bad, "/dev/pts/3")) << bad;
    EXPECT_FALSE(table.Register(4, ""));
    EXPECT_EQ(table.DevicePath(0), std::nullopt);
    EXPECT_EQ(table.Entries(), (std::map<int, std::string>{{12, "/dev/pts/9"}}));
}

TEST(PortTable, IgnoresEntriesThatAreNotPortNumbers)
{
    TempDir dir;
    // With CRLF line ends, keys that are not numbers, 0 and 300 are dropped, and so is the empty
    // value under 7. Only 1 stays, so the next free number is 2.
    dir.Write(PortTableFileName, "[Ports]\r\n1=/dev/ttyS0\r\nabc=/dev/ttyS1\r\n0=/dev/ttyS2\r\n300=/dev/ttyS3\r\n7=\r\n");
    PortTable table(dir.Path(), "");
    EXPECT_EQ(table.Entries(), (std::map<int, std::string>{{1, "/dev/ttyS0"}}));
    EXPECT_EQ(table.NumberFor("/dev/ttyS9"), 2);
}

// A USB adapter is entered by its by-id name, so it keeps its number when
// the kernel gives it another ttyUSB name on the next plug-in.
TEST(PortTable, AUsbAdapterIsKeptByItsStableName)
{
    TempDir dir;
    const std::string devs = dir.Path() + "/dev";
    const std::string byId = dir.Path() + "/by-id";
    fs::create_directories(devs);
    fs::create_directories(byId);
    dir.Write("dev/ttyUSB0", "");
    dir.Write("dev/ttyUSB1", "");
    const std::string link = byId + "/usb-VZ_USB_Serial_A1B2-if00-port0";
    fs::create_symlink("../dev/ttyUSB0", link);

    {
        PortTable table(dir.Path(), byId);
        // A device with a link in the by-id folder is given by that link; a device without one
        // keeps its own path.
        EXPECT_EQ(table.StablePath(devs + "/ttyUSB0"), link);
        EXPECT_EQ(table.StablePath(devs + "/ttyUSB1"), devs + "/ttyUSB1");
        ASSERT_TRUE(table.Register(1, "/dev/ttyS0"));
        // With 1 taken, ttyUSB0 gets 2, and the table stores its link rather than /dev/ttyUSB0.
        EXPECT_EQ(table.NumberFor(devs + "/ttyUSB0"), 2);
        EXPECT_EQ(table.DevicePath(2), link);
    }
    // Replugged: now it is ttyUSB1, another device took ttyUSB0.
    fs::remove(link);
    fs::create_symlink("../dev/ttyUSB1", link);
    PortTable table(dir.Path(), byId);
    // After the replug the saved link resolves to ttyUSB1, which therefore finds 2. ttyUSB0 is now
    // a new device and gets 3.
    EXPECT_EQ(table.NumberFor(devs + "/ttyUSB1"), 2);
    EXPECT_EQ(table.NumberFor(devs + "/ttyUSB0"), 3);
}

TEST(PortTable, ComName)
{
    EXPECT_EQ(ComName(1), "COM1");
    EXPECT_EQ(ComName(10), "COM10");
}

} // namespace
} // namespace nv
