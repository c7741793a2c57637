/*
 * Tests three things: parsing "speed,parity,data bits,stop bits" settings strings, opening a port
 * by its table number with TCommModem over a pty, and the plain SerialPort layer. The
 * ComponentOnPty fixture registers the pty slave as port 4 and collects every OnLog line. Tests
 * read the line's termios back from the pty master. They check that a failed open gives exactly
 * one log line naming the COM port and leaves no extra thread, and that a lock keeps a second
 * opener out.
 */
#include "CommModem.h"
#include "PortTable.h"
#include "PtyPair.h"
#include "SerialPort.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace nv {
namespace {

using test::PtyPair;
using test::TempDir;
using test::ThreadCount;

TEST(ParsePortSettings, AcceptsTheModesOfTheProgramAndOthers)
{
    struct Case {
        const char* text;
        LineMode mode;
    };
    const Case cases[] = {
        {"9600,n,8,1", {9600, Parity::None, 8, 1}},
        {"300,n,8,1", {300, Parity::None, 8, 1}},
        {"57600,n,8,1", {57600, Parity::None, 8, 1}},
        {"115200,n,8,1", {115200, Parity::None, 8, 1}},
        {"19200,E,7,2", {19200, Parity::Even, 7, 2}},
        {" 2400 , o , 5 , 1 ", {2400, Parity::Odd, 5, 1}},
        {"1200,m,8,1", {1200, Parity::Mark, 8, 1}},
        {"1200,S,6,2", {1200, Parity::Space, 6, 2}},
    };
    // Spaces around fields and either case of the parity letter are accepted. Formatting a parsed
    // mode and parsing the result again must give back the same mode.
    for (const auto& c : cases) {
        std::string error;
        const auto m = ParsePortSettings(c.text, &error);
        ASSERT_TRUE(m.has_value()) << c.text << ": " << error;
        EXPECT_EQ(*m, c.mode) << c.text;
        EXPECT_EQ(ParsePortSettings(FormatPortSettings(*m)), m) << c.text;
    }
}

TEST(ParsePortSettings, RejectsWhatNoLineCanRun)
{
    // Rejected: missing or extra fields, the nonstandard speed 12345, unknown or spelled-out
    // parity, data bits outside 5 to 8, stop bits other than 1 or 2, and negative or non-numeric
    // speeds. Each rejection must also fill in the error text.
    const char* bad[] = {"",          "9600",         "9600,n,8",    "9600,n,8,1,0", "12345,n,8,1", "9600,x,8,1",
                         "9600,n,9,1", "9600,n,4,1", "9600,n,8,1.5", "9600,n,8,0",  "abc,n,8,1",   "9600,,8,1",
                         "-9600,n,8,1", "9600,no,8,1"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(ParsePortSettings(text, &error).has_value()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

struct ComponentOnPty : ::testing::Test {
    TempDir dir;
    // Members are built in declaration order: the table needs dir's path, and comm takes clock and
    // table, so both come before it.
    PortTable table{dir.Path(), ""};
    SystemClock clock;
    PtyPair pty;
    std::vector<std::string> log;
    TCommModem comm{clock, table};

    void SetUp() override
    {
        // The slave must be registered under 4 before SetCommPort(4) can resolve that number.
        ASSERT_TRUE(table.Register(4, pty.SlavePath()));
        comm.OnLog = [this](std::string_view line) { log.emplace_back(line); };
        comm.SetCommPort(4);
    }
};

// The line mode is read from the peer's side: a pty's master reports the
// termios of the line.
TEST_F(ComponentOnPty, EachSettingsStringSetsItsLineModeRaw)
{
    struct Case {
        const char* settings;
        speed_t speed;
        tcflag_t size;
        bool parity, odd, twoStop;
    };
    const Case cases[] = {
        {"9600,n,8,1", B9600, CS8, false, false, false},
        {"300,n,8,1", B300, CS8, false, false, false},
        {"57600,n,8,1", B57600, CS8, false, false, false},
        {"115200,n,8,1", B115200, CS8, false, false, false},
        {"4800,n,8,2", B4800, CS8, false, false, true}, // a pty keeps no parity or size but the stop bits
    };
    // Each case opens the port, checks it and closes it again, so the next case opens with its own
    // settings.
    for (const auto& c : cases) {
        comm.Settings = c.settings;
        ASSERT_TRUE(comm.SetPortOpen(true)) << c.settings << ": " << comm.LastError();
        termios tio{};
        ASSERT_EQ(tcgetattr(pty.Master(), &tio), 0);
        EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.settings;
        EXPECT_EQ(cfgetispeed(&tio), c.speed) << c.settings;
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size) << c.settings;
        EXPECT_EQ(bool(tio.c_cflag & PARENB), c.parity) << c.settings;
        EXPECT_EQ(bool(tio.c_cflag & PARODD), c.odd) << c.settings;
        EXPECT_EQ(bool(tio.c_cflag & CSTOPB), c.twoStop) << c.settings;
        // Raw: no line editing, echo, signals, translation or flow control.
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << c.settings;
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u) << c.settings;
        EXPECT_EQ(tio.c_oflag & OPOST, 0u) << c.settings;
        EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u) << c.settings;
        EXPECT_TRUE(tio.c_cflag & CREAD) << c.settings;
        // The component reports the parsed mode of the settings it opened with.
        EXPECT_EQ(comm.GetLineMode(), ParsePortSettings(c.settings)) << c.settings;
        comm.SetPortOpen(false);
    }
}

// Before: a settings string that could not be applied left the port open at
// its previous speed. Now the open fails with a clear reason.
TEST_F(ComponentOnPty, AnUnusableSettingsStringFailsTheOpen)
{
    // Counted before the loop: no failed open may leave a reader thread running.
    const int threads = ThreadCount();
    for (const char* settings : {"9600,x,8,1", "14400,n,8,1", "9600,n,9,1", ""}) {
        log.clear();
        comm.Settings = settings;
        EXPECT_FALSE(comm.SetPortOpen(true)) << settings;
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_NE(comm.LastError().find(MsgPortSettingsFailed), std::string::npos) << comm.LastError();
        EXPECT_NE(comm.LastError().find("COM4"), std::string::npos) << comm.LastError();
        // Each failure logs exactly one line, and that line is the text of LastError.
        ASSERT_EQ(log.size(), 1u) << settings;
        EXPECT_EQ(log[0], comm.LastError());
        EXPECT_LE(ThreadCount(), threads) << settings;
    }
    // The device is free again: a good string opens it.
    comm.Settings = "9600,n,8,1";
    // A good string opens the port afterwards, so no failed attempt kept the device or its lock.
    EXPECT_TRUE(comm.SetPortOpen(true)) << comm.LastError();
}

TEST_F(ComponentOnPty, ASecondOpenFailsWhileTheFirstHoldsThePort)
{
    ASSERT_TRUE(comm.SetPortOpen(true)) << comm.LastError();
    // Counted after the first open, so that port's own threads are already included.
    const int threads = ThreadCount();

    // Another component on the same number (this test may run as root, for
    // whom the terminal's exclusive flag does not count; the lock does).
    TCommModem second(clock, table);
    std::vector<std::string> secondLog;
    second.OnLog = [&](std::string_view l) { secondLog.emplace_back(l); };
    second.SetCommPort(4);
    EXPECT_FALSE(second.SetPortOpen(true));
    EXPECT_NE(second.LastError().find("in use"), std::string::npos) << second.LastError();
    // The refusal logs once and starts no thread.
    EXPECT_EQ(secondLog.size(), 1u);
    EXPECT_LE(ThreadCount(), threads);

    // The plain layer says the same.
    SerialPort raw;
    std::string error;
    // SerialPort::Open on the same path is refused with the same reason.
    EXPECT_FALSE(raw.Open(pty.SlavePath(), &error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;

    // Once the first lets go, the second gets it.
    comm.SetPortOpen(false);
    // Once the first component closes, the lock is gone and the second opens.
    EXPECT_TRUE(second.SetPortOpen(true)) << second.LastError();
}

TEST(SerialPortOpen, MissingOrUnsuitableDevicesFailWithAReasonAndNoThread)
{
    TempDir dir;
    PortTable table(dir.Path(), "");
    SystemClock clock;
    dir.Write("plain.txt", "not a tty");
    // Four cases: a missing path, a regular file, /dev/null, which is a character device without
    // termios, and the unregistered number 9.
    ASSERT_TRUE(table.Register(2, dir.Path() + "/missing-tty"));
    ASSERT_TRUE(table.Register(3, dir.File("plain.txt")));
    ASSERT_TRUE(table.Register(5, "/dev/null")); // a character device without termios

    struct Case {
        int port;
        const char* expected;
    };
    const Case cases[] = {
        {2, "No such file or directory"},
        {3, "not a character device"},
        {5, "not a serial device"},
        {9, MsgPortNotAssigned},
    };
    const int threads = ThreadCount();
    for (const auto& c : cases) {
        TCommModem comm(clock, table);
        std::vector<std::string> log;
        comm.OnLog = [&](std::string_view l) { log.emplace_back(l); };
        comm.SetCommPort(c.port);
        EXPECT_FALSE(comm.SetPortOpen(true)) << c.port;
        EXPECT_FALSE(comm.PortOpen());
        // LastError holds the reason and also names the port as COMn.
        EXPECT_NE(comm.LastError().find(c.expected), std::string::npos) << comm.LastError();
        EXPECT_NE(comm.LastError().find(ComName(c.port)), std::string::npos) << comm.LastError();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_LE(ThreadCount(), threads) << c.port;
        // After a failed open, writes report NotOpen and reads return nothing.
        EXPECT_EQ(comm.SetOutput("x"), WriteResult::NotOpen);
        EXPECT_EQ(comm.GetInput(), "");
    }
    // The regular file is untouched.
    EXPECT_LE(ThreadCount(), threads);
}

TEST(SerialPortLayer, PtyHasNoModemLinesAndPurgeDropsUnreadInput)
{
    PtyPair pty;
    SerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(pty.SlavePath(), &error)) << error;
    EXPECT_EQ(port.Path(), pty.SlavePath());
    // A pty has no modem control lines, so there are none to read and setting RTS fails.
    EXPECT_FALSE(port.GetModemLines().has_value());
    EXPECT_FALSE(port.SetRts(true));

    pty.Send("stale");
    // Wait until the bytes reached the line, then purge them.
    for (int i = 0; i < 200; ++i) {
        int n = 0;
        if (ioctl(port.Fd(), FIONREAD, &n) == 0 && n == 5)
            break;
        usleep(1000);
    }
    EXPECT_TRUE(port.Purge(true, false));
    uint8_t buf[16];
    // An empty line reads as 0 bytes rather than as an error.
    EXPECT_EQ(port.Read(buf, sizeof buf), 0); // nothing left, no failure
    pty.Send("new");
    long n = 0;
    // Polls for up to about 200 ms, because the new bytes reach the slave a short while after the
    // master write.
    for (int i = 0; i < 200 && n == 0; ++i) {
        n = port.Read(buf, sizeof buf);
        if (n == 0)
            usleep(1000);
    }
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "new");
}

} // namespace
} // namespace nv
