// The USB adapter check and restart, with a fake device-console tool (a shell
// script) in a temporary program folder, run by the real process runner.
#include "Files.h"
#include "ShellFakes.h"
#include "UsbAdapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

namespace nv {
namespace {

using test::Pty;
using test::TestShell;

// Writes an executable script as the program folder's tool.
void WriteTool(const TestShell& t, const std::string& body)
{
    const std::string path = t.dir.File("devcon");
    t.dir.Write("devcon", "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// The fake tool: records every call's arguments (one per line, calls
// separated by "--") and answers "find" with `findOutput`.
void WriteRecordingTool(const TestShell& t, const std::string& findOutput)
{
    t.dir.Write("find.txt", findOutput);
    WriteTool(t, "d=$(dirname \"$0\")\n"
                 "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/args.txt\"; done\n"
                 "echo -- >> \"$d/args.txt\"\n"
                 "if [ \"$1\" = find ]; then cat \"$d/find.txt\"; fi\n"
                 "exit 0\n");
}

std::string Args(const TestShell& t)
{
    return ReadWholeFile(t.dir.File("args.txt"), SIZE_MAX).value_or("");
}

bool Logged(const TestShell& t, const std::string& part)
{
    for (const auto& l : t.program.view.LogLines())
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

const char* kFindOutput = "USB\\VID_0403&PID_6001\\1-1.4   : USB Serial Port (COM10)\n"
                          "USB\\VID_1A86&PID_7523\\3-2     : VZ USB Adapter (COM3)\n"
                          "USB\\VID_067B&PID_2303\\1-1.2   : Prolific USB-to-Serial (COM1)\n"
                          "3 matching device(s) found.\n";

TEST(UsbAdapter, RestartDisablesAndEnablesTheLineOfThePort)
{
    TestShell t(true);
    WriteRecordingTool(t, kFindOutput);
    Pty pty;
    t.port.devices[3] = pty.Path();
    t.port.names = {{3, "VZ USB Adapter (COM3)"}};
    FillPortList(t.ctx);
    t.program.settings.CommPort = 3;
    ASSERT_TRUE(OpenPortWithSettings(t.ctx, "9600,n,8,1"));
    EXPECT_EQ(t.program.settings.UsbAdapterPort, 1);
    EXPECT_EQ(Args(t), "find\n*USB*\n--\n"
                       "disable\n@USB\\VID_1A86&PID_7523\\3-2\n--\n"
                       "enable\n@USB\\VID_1A86&PID_7523\\3-2\n--\n");
    EXPECT_TRUE(Logged(t, "Restart USB, name:VZ USB Adapter (COM3)"));
    EXPECT_TRUE(Logged(t, "USB adapter disable done"));
    EXPECT_TRUE(Logged(t, "USB adapter enable done"));
    EXPECT_TRUE(t.port.IsOpen());
    EXPECT_EQ(t.port.opened, (std::vector<std::string>{"3 9600,n,8,1"}));
}

TEST(UsbAdapter, MarkerOfOnePortDoesNotMatchTen)
{
    EXPECT_EQ(FindAdapterInstance(kFindOutput, 1), "USB\\VID_067B&PID_2303\\1-1.2");
    EXPECT_EQ(FindAdapterInstance(kFindOutput, 10), "USB\\VID_0403&PID_6001\\1-1.4");
    EXPECT_EQ(FindAdapterInstance("X\\1-1.4 : Serial (COM10)\n", 1), std::nullopt);
    EXPECT_EQ(FindAdapterInstance("X\\1-1.4 : Serial (COM1)\r\n", 10), std::nullopt);
    EXPECT_EQ(FindAdapterInstance("no colon (COM1)\n", 1), std::nullopt);
    EXPECT_EQ(FindAdapterInstance("", 1), std::nullopt);
    // The first line with the marker and a ":" decides, even without an
    // identifier before the ":"; a later line for the same port is not used.
    EXPECT_EQ(FindAdapterInstance("  : Serial (COM1)\nUSB\\X\\1-1 : VZ USB (COM1)\n", 1), std::nullopt);
    EXPECT_EQ(FindAdapterInstance("no colon (COM1)\nUSB\\X\\1-1 : VZ USB (COM1)\n", 1), "USB\\X\\1-1");
}

TEST(UsbAdapter, FailedDisableIsLogged)
{
    TestShell t(true);
    t.dir.Write("find.txt", "USB\\X\\1-1 : VZ USB (COM1)\n");
    WriteTool(t, "[ \"$1\" = find ] && cat \"$(dirname \"$0\")/find.txt\"\n[ \"$1\" = disable ] && exit 3\nexit 0\n");
    t.port.names = {{1, "VZ USB (COM1)"}};
    FillPortList(t.ctx);
    RestartUsbDevice(t.ctx, 1);
    EXPECT_TRUE(Logged(t, "USB adapter disable failed (exit code 3)"));
    EXPECT_TRUE(Logged(t, "USB adapter enable done"));
}

TEST(UsbAdapter, MissingOrHangingToolLeavesThePortOpenedNormally)
{
    for (const char* kind : {"missing", "hanging", "silent"}) {
        TestShell t(true);
        t.ctx.ToolTimeoutMs = 300;
        if (std::string(kind) == "hanging")
            WriteTool(t, "sleep 30\n");
        else if (std::string(kind) == "silent")
            WriteTool(t, "exit 0\n");
        Pty pty;
        t.port.devices[1] = pty.Path();
        t.port.names = {{1, "VZ USB Adapter (COM1)"}};
        FillPortList(t.ctx);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(OpenPortWithSettings(t.ctx, "9600,n,8,1")) << kind;
        // Far below the tool's 30 s sleep; room for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12)) << kind;
        EXPECT_TRUE(t.port.IsOpen()) << kind;
        EXPECT_EQ(t.program.settings.UsbAdapterPort, 1);
        EXPECT_FALSE(Logged(t, "Restart USB")) << kind;
        EXPECT_EQ(Logged(t, "tool missing"), std::string(kind) == "missing") << kind;
        EXPECT_TRUE(Logged(t, "Comm Settings  Port:1   Mode:9600,n,8,1")) << kind;
    }
}

TEST(UsbAdapter, OrdinaryPortIsNotRestarted)
{
    TestShell t(true);
    WriteRecordingTool(t, kFindOutput);
    Pty pty;
    t.port.devices[1] = pty.Path();
    t.port.names = {{1, "Prolific USB-to-Serial (COM1)"}};
    FillPortList(t.ctx);
    ASSERT_TRUE(OpenPortWithSettings(t.ctx, "9600,n,8,1"));
    EXPECT_EQ(t.program.settings.UsbAdapterPort, 0);
    EXPECT_EQ(Args(t), "");
}

TEST(UsbAdapter, NewCpFamilyDataFileCountsAsTheAdapter)
{
    TestShell t(true);
    WriteRecordingTool(t, kFindOutput);
    t.dir.Write("Update.INI", "[Update version]\r\nVersion=1\r\n[CP032]\r\nSV=PL040134ENG000000\r\n");
    t.ctx.loadUpdateDescription = [&] { return ReadWholeFile(t.program.paths.DataFilePath, SIZE_MAX); };
    Pty pty;
    t.port.devices[1] = pty.Path();
    FillPortList(t.ctx); // the port is not even listed
    ASSERT_TRUE(OpenPortWithSettings(t.ctx, "9600,n,8,1"));
    EXPECT_EQ(t.program.settings.UsbAdapterPort, 1);
    EXPECT_NE(Args(t).find("disable\n@USB\\VID_067B&PID_2303\\1-1.2"), std::string::npos);
    EXPECT_TRUE(Logged(t, "Restart USB, name:"));
}

TEST(CheckDatCpType, Table)
{
    struct Case {
        const char* ini;
        bool expected;
    };
    const Case cases[] = {
        {"[CP032]\nSV=KS010203ENG000000\n", true},      // hardware 32: any version
        {"[CP040]\nSV=123456\n", true},
        {"[CP016]\nSV=KS030203ENG000000\n", true},      // below 32: main type 03
        {"[CP016]\nSV=KS050203ENG000000\n", true},      // or 05
        {"[CP016]\nSV=KS010203ENG000000\n", false},
        {"[CP031]\nSV=KS04\n", false},                  // version shorter than 6
        {"[CP0321]\nSV=KS010203ENG000000\n", false},    // name not 5 characters
        {"[CP0A2]\nSV=KS010203ENG000000\n", false},     // digits not a number
        {"[CP032]\n", false},                           // no version
        {"[PSTN001]\nSV=KS010203\n", false},            // no CP section
        {"[CP016]\nSV=KS010203\n[CP032]\nSV=KS010203\n", false}, // the first CP section decides
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckDatCpTypeText(c.ini), c.expected) << c.ini;

    TestShell t; // what the loader gives decides; nothing loaded is false
    EXPECT_FALSE(CheckDatCpType(t.ctx));
    t.ctx.loadUpdateDescription = [] { return std::optional<std::string>("[CP032]\nSV=KS010203\n"); };
    EXPECT_TRUE(CheckDatCpType(t.ctx));
    t.ctx.loadUpdateDescription = [] { return std::optional<std::string>(); }; // unreadable file
    EXPECT_FALSE(CheckDatCpType(t.ctx));
}

// ------------------------------------------------------------ process runner

TEST(ProcessRunner, RunsByPathWithArgumentsBoundedAndTimed)
{
    test::TempDir dir;
    PosixProcessRunner run;
    const std::string tool = dir.File("tool");
    dir.Write("tool", "#!/bin/sh\n"
                      "case \"$1\" in\n"
                      " echo) shift; printf '%s|' \"$@\" ;;\n"
                      " big) head -c 200000 /dev/zero | tr '\\0' x ;;\n"
                      " fail) echo partial; exit 7 ;;\n"
                      " hang) echo before; sleep 30 ;;\n"
                      " daemon) (sleep 30 &) ; echo started ;;\n"
                      "esac\n");
    ::chmod(tool.c_str(), 0755);

    // Arguments arrive as they are: no shell sees them.
    auto r = run.Run(tool, {"echo", "a b", "$(touch x)", ";", "*"}, 2000, 1000);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.output, "a b|$(touch x)|;|*|");
    EXPECT_FALSE(FileExists(dir.File("x")));

    r = run.Run(tool, {"big"}, 3000, 1000);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.output, std::string(1000, 'x'));

    r = run.Run(tool, {"fail"}, 2000, 100);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.output, "partial\n");

    // The tools sleep 30 s: the bounds tell a kill at the time-out from a
    // wait for the end, with room for a shell that a loaded machine starts
    // late (the time-out gives it 2 s to print its line).
    auto start = std::chrono::steady_clock::now();
    r = run.Run(tool, {"hang"}, 2000, 100);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(r.output, "before\n");

    // A tool that leaves a child holding the output open still returns in time.
    start = std::chrono::steady_clock::now();
    r = run.Run(tool, {"daemon"}, 2000, 100);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
    EXPECT_EQ(r.output, "started\n");

    r = run.Run("tool", {}, 100, 100); // never through the search path
    EXPECT_FALSE(r.started);
    r = run.Run(dir.File("missing"), {}, 100, 100);
    EXPECT_FALSE(r.started);
}

} // namespace
} // namespace nv
