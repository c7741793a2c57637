/*
 * Tests EnumSerialPorts, which fills a list with "number=name (COMn)" lines from the ports
 * recorded in a PortTable and the devices an enumeration reports. The first test passes the
 * enumeration in as path and friendly-name pairs and checks numbering, naming and clearing. The
 * second runs the real enumeration in a forked child, under a private mount namespace laid over a
 * made-up sysfs tree. The third runs it on the host and checks that only existing devices are
 * listed. Each PortTable keeps its file in a TempDir, so two tables on the same folder share their
 * numbers.
 */
#include "EnumSerial.h"
#include "PortTable.h"
#include "PtyPair.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::PtyPair;
using test::TempDir;

// Splits each line at its first '=' into a map keyed by the number, so tests can look lines up by
// port whatever their order. For example, "12=VZ USB Serial (COM12)" becomes 12 → "VZ USB Serial
// (COM12)". A line without '=' is reported as a failure, and a repeated number keeps its last
// text.
std::map<int, std::string> AsMap(const std::vector<std::string>& lines)
{
    std::map<int, std::string> m;
    for (const auto& l : lines) {
        const auto eq = l.find('=');
        EXPECT_NE(eq, std::string::npos) << l;
        m[std::stoi(l.substr(0, eq))] = l.substr(eq + 1);
    }
    return m;
}

TEST(EnumSerialPorts, NumbersAndFriendlyNames)
{
    TempDir dir;
    PortTable table(dir.Path(), "");
    ASSERT_TRUE(table.Register(12, "/dev/ttyUSB3"));
    ASSERT_TRUE(table.Register(40, dir.Path() + "/gone")); // not present: not listed
    PtyPair pty;
    ASSERT_TRUE(table.Register(7, pty.SlavePath())); // present, found by no enumeration

    // The stale entry shows that EnumSerialPorts replaces the list rather than appending to it.
    std::vector<std::string> list{"99=left over"};
    // ttyS0 and ttyACM0 are unknown to the table, so they take the lowest free numbers, 1 and 2.
    // ttyUSB3 keeps its registered 12. An empty friendly name falls back to the device's file
    // name.
    EnumSerialPorts(list, table,
                    {{"/dev/ttyS0", ""}, {"/dev/ttyUSB3", "VZ USB Serial"}, {"/dev/ttyACM0", "Panel Link"}});
    // The pty line shows the slave's file name, because no enumeration gave it a friendly name.
    // Number 40 has no line because its path does not exist.
    const std::vector<std::string> expected = {
        "1=ttyS0 (COM1)",
        "12=VZ USB Serial (COM12)",
        "2=Panel Link (COM2)",
        "7=" + pty.SlavePath().substr(pty.SlavePath().rfind('/') + 1) + " (COM7)",
    };
    EXPECT_EQ(list, expected);

    // Listed again after a restart: the same numbers.
    PortTable again(dir.Path(), "");
    std::vector<std::string> second;
    // A fresh table over the same folder reads the saved assignments, so the enumeration given in
    // another order still yields 1 and 2.
    EnumSerialPorts(second, again, {{"/dev/ttyACM0", "Panel Link"}, {"/dev/ttyS0", ""}});
    EXPECT_EQ(AsMap(second)[2], "Panel Link (COM2)");
    EXPECT_EQ(AsMap(second)[1], "ttyS0 (COM1)");

    // An empty table and an empty enumeration leave the list empty, with the stale "1=x" removed.
    std::vector<std::string> none{"1=x"};
    TempDir empty;
    PortTable emptyTable(empty.Path(), "");
    EnumSerialPorts(none, emptyTable, {});
    EXPECT_TRUE(none.empty());
}

// libserialport reads /sys/class/tty. The child process gets a mount
// namespace of its own with a made-up tree over that folder: one USB adapter,
// one on-chip UART and one virtual terminal (not a serial port).
struct FakeSysfs {
    // Holds the made-up tree for as long as the FakeSysfs lives; the forked child sees the same
    // paths.
    TempDir dir;
    // Folder of links that the child bind-mounts over /sys/class/tty.
    std::string classTty;

    // Builds a USB device folder with bus, vendor, product and manufacturer attributes, an on-chip
    // UART tty and a virtual ptmx tty, then links all three under class-tty the way /sys/class/tty
    // links them.
    FakeSysfs()
    {
        const std::string r = dir.Path() + "/sys";
        const std::string usbDev = r + "/devices/pci0000:00/usb1/1-1";
        const std::string usbTty = usbDev + "/1-1:1.0/ttyUSB7/tty/ttyUSB7";
        fs::create_directories(usbTty);
        auto write = [&](const std::string& path, const std::string& text) {
            // Strips the TempDir root and its slash, because TempDir::Write takes a path relative
            // to that root.
            dir.Write(path.substr(dir.Path().size() + 1), text + "\n");
        };
        write(usbDev + "/busnum", "1");
        write(usbDev + "/devnum", "4");
        write(usbDev + "/idVendor", "0403");
        write(usbDev + "/idProduct", "6001");
        write(usbDev + "/product", "VZ USB Serial");
        write(usbDev + "/manufacturer", "Norvane");
        // Seen from the ttyUSB7/tty/ttyUSB7 folder, the relative target climbs three levels and
        // resolves to .../1-1:1.0/ttyUSB7.
        fs::create_symlink("../../../ttyUSB7", usbTty + "/device");
        const std::string uart = r + "/devices/platform/soc/uart3/tty/ttyAMA3";
        fs::create_directories(uart);
        const std::string virt = r + "/devices/virtual/tty/ptmx";
        fs::create_directories(virt);

        classTty = r + "/class-tty";
        fs::create_directories(classTty);
        fs::create_symlink(usbTty, classTty + "/ttyUSB7");
        fs::create_symlink(uart, classTty + "/ttyAMA3");
        fs::create_symlink(virt, classTty + "/ptmx");
    }
};

TEST(EnumSerialPorts, ListsTheSystemsPortsFromSysfs)
{
    FakeSysfs fake;
    const std::string lower = fake.dir.Path();
    // Every link target contains the temporary path, so a "usb" or "virtual" in it could change
    // how the ports are classified.
    if (lower.find("usb") != std::string::npos || lower.find("virtual") != std::string::npos)
        GTEST_SKIP() << "the temporary folder's name looks like a sysfs marker";
    TempDir exeDir;

    // The child reports through a pipe, because assertions made in the child never reach the
    // parent's results.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(out[0]);
        auto say = [&](const std::string& s) { (void)!::write(out[1], s.data(), s.size()); };
        // Tries a plain mount namespace first, then one inside a new user namespace. Exit code 77
        // tells the parent to skip rather than fail.
        if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            say(std::string("unshare: ") + std::strerror(errno));
            _exit(77);
        }
        // Making every mount private first keeps the bind mount from spreading back to the host's
        // namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(fake.classTty.c_str(), "/sys/class/tty", nullptr, MS_BIND, nullptr) != 0) {
            say(std::string("mount: ") + std::strerror(errno));
            _exit(77);
        }
        try {
            PortTable table(exeDir.Path(), "");
            std::vector<std::string> list;
            // Without an enumeration argument, EnumSerialPorts reads the system's ports itself.
            EnumSerialPorts(list, table);
            for (const auto& l : list)
                say(l + "\n");
            // Sent separately because which of 1 and 2 the adapter gets depends on the
            // enumeration's order.
            const auto usb = table.FindNumber("/dev/ttyUSB7");
            say("usb=" + std::to_string(usb) + "\n");
        } catch (const std::exception& e) {
            say(std::string("exception: ") + e.what());
            _exit(1);
        }
        _exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    // The read ends at end of file, which comes only after the child exits, since the parent
    // closed its own write end.
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot lay a fake /sys/class/tty here (" << text << ")";
    ASSERT_EQ(WEXITSTATUS(status), 0) << text;

    std::vector<std::string> lines;
    std::string usbLine;
    // Lines starting with "usb=" carry the adapter's number; every other line is a listing entry.
    for (size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1) {
        const std::string l = text.substr(pos, nl - pos);
        if (l.rfind("usb=", 0) == 0)
            usbLine = l.substr(4);
        else
            lines.push_back(l);
    }
    const auto m = AsMap(lines);
    // Only two ports are expected, because the virtual ptmx tty is not a serial port.
    ASSERT_EQ(m.size(), 2u) << text;
    const int usb = std::stoi(usbLine);
    // The UART takes whichever of 1 and 2 the adapter did not get.
    const int uart = usb == 1 ? 2 : 1;
    // The adapter is named by its product attribute; the UART by its file name.
    EXPECT_EQ(m.at(usb), "VZ USB Serial (COM" + std::to_string(usb) + ")");
    EXPECT_EQ(m.at(uart), "ttyAMA3 (COM" + std::to_string(uart) + ")");
}

TEST(EnumSerialPorts, OnThisMachineListsPresentDevicesOnly)
{
    TempDir dir;
    PortTable table(dir.Path(), "");
    std::vector<std::string> list;
    ASSERT_NO_THROW(EnumSerialPorts(list, table));
    // After enumerating the host, each table entry must be an existing path, and the list holds
    // one line per entry.
    for (const auto& [n, path] : table.Entries())
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(list.size(), table.Entries().size());
}

} // namespace
} // namespace nv
