/*
 * Exercises the shell-level program functions against a TestProgram with fake view, prompts and
 * folder: start-up device tables and paths, busy and idle state, send-error reporting from worker
 * threads, saving and viewing logs, first activation by access level, disconnecting, and opening
 * help. Each test builds a fresh TestProgram. Any prompt a call should raise is queued on
 * t.prompts, in order, before that call. Steps such as loading the boot INI, asking the password
 * and opening the port are injected as ShellServices lambdas, so a test can count them or make
 * them fail. Log lines are expected with a fixed "[12:00:00]" stamp.
 */
#include "Files.h"
#include "Shell.h"
#include "TestProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

namespace nv {
namespace {

using test::TestProgram;

TEST(Program, DeviceTablesAndPathsAtStart)
{
    TestProgram t;
    auto& p = t.program;
    // Expected address of each of the kDeviceSlots slots in order; the loop indexes this array
    // with i, so it must have at least kDeviceSlots entries (19 here).
    const uint8_t addresses[] = {0x01, 0xF3, 0xF4, 0x41, 0x11, 0x12, 0x13, 0x14, 0xEF, 0xE1,
                                 0xE2, 0x21, 0x22, 0x23, 0x24, 0xF7, 0xF2, 0xEE, 0xED};
    for (int i = 0; i < kDeviceSlots; ++i) {
        EXPECT_EQ(p.panel.devices[size_t(i)].address, addresses[i]) << i;
        // Text fields start padded with spaces to fixed widths (7, 21 and 26), not as empty
        // strings.
        EXPECT_EQ(p.panel.devices[size_t(i)].sectionSuffix, std::string(7, ' '));
        EXPECT_EQ(p.panel.devices[size_t(i)].idText, std::string(21, ' '));
        EXPECT_EQ(p.panel.devices[size_t(i)].statusText, std::string(26, ' '));
    }
    EXPECT_EQ(p.panel.devices[kCM].addressLimits.cpu, "STR711");
    EXPECT_EQ(p.panel.devices[kCM].addressLimits.high, "C4000");
    // Every path is expected in the temporary program folder that TestProgram passes in.
    EXPECT_EQ(p.paths.BootIniPath, t.dir.File("NorvaneKQBoot.INI"));
    EXPECT_EQ(p.paths.DataFilePath, t.dir.File("Update.INI"));
    EXPECT_EQ(p.paths.DevStatusIniPath, t.dir.File("DevStatus.INI"));
    EXPECT_EQ(p.paths.DevParamIniPath, t.dir.File("DevParam.INI"));
    EXPECT_EQ(p.settings.AccessLevel, 0);
    EXPECT_EQ(p.settings.CommPort, 1);
    EXPECT_EQ(p.settings.Speed, 1);
    EXPECT_EQ(p.Transfer.PacketSize, 64);
    // Lookup by lowercase key and lookup by display name both give back the slot constants.
    EXPECT_EQ(DeviceIndexOfKey("cm"), kCM);
    EXPECT_EQ(DeviceIndexOfName("Zone Expander-3"), kZE3);
}

TEST(Program, BusyAndIdle)
{
    TestProgram t;
    auto& p = t.program;
    // SetBusy disables the window and puts its text in status panel 0. SetIdle enables the window
    // again and leaves one space in the panel, not an empty string.
    p.SetBusy("Connecting...");
    EXPECT_FALSE(p.view.WindowEnabled());
    EXPECT_EQ(p.view.StatusText(0), "Connecting...");
    p.SetIdle();
    EXPECT_TRUE(p.view.WindowEnabled());
    EXPECT_EQ(p.view.StatusText(0), " ");
    // With HiddenUpdate set, SetBusy still disables the window but the status panel stays blank.
    p.session.HiddenUpdate = true;
    p.SetBusy("hidden");
    EXPECT_EQ(p.view.StatusText(0), " ");
    EXPECT_FALSE(p.view.WindowEnabled());
}

TEST(ReportSendError, ExactTextInTheLogBeforeReturningOnTheMainThread)
{
    TestProgram t;
    // Each byte is written as two uppercase hex digits plus a space, so these three give "00 FE F6
    // " with a trailing space.
    const uint8_t bytes[] = {0x00, 0xFE, 0xF6};
    ReportSendError(t.program, "Error Sent: ", bytes, 3);
    ASSERT_EQ(t.program.view.LogLines().size(), 1u);
    EXPECT_EQ(t.program.view.LogLines()[0], "[12:00:00] Error Sent: 00 FE F6 ");

    // From a worker the line waits for the main thread.
    std::thread w([&] { ReportSendError(t.program, "Error Sent: ", bytes, 1); });
    // After join the line is still not in the log. Only Pump on the main thread delivers it. A
    // count of 1 sends only the first byte, so the line is "00 ".
    w.join();
    EXPECT_EQ(t.program.view.LogLines().size(), 1u);
    t.program.Pump();
    ASSERT_EQ(t.program.view.LogLines().size(), 2u);
    EXPECT_EQ(t.program.view.LogLines()[1], "[12:00:00] Error Sent: 00 ");
}

TEST(SaveLog, AsksOnlyAboveAccessLevelZero)
{
    {
        TestProgram t; // level 0: nothing at all (an unexpected prompt fails)
        t.program.AddLog("line");
        SaveLog(t.program);
    }
    {
        TestProgram t;
        t.program.settings.AccessLevel = 1;
        // Answering No ends it: no file dialog is expected and nothing is written.
        t.prompts.ExpectMessage("Save Log data ?", MsgAnswer::No);
        SaveLog(t.program);
    }
    {
        TestProgram t;
        t.program.settings.AccessLevel = 2;
        t.program.AddLog("first");
        t.program.AddLog("second");
        const std::string path = t.dir.File("run.log");
        // Yes leads to a save dialog. Each log line is written with a CRLF ending, stamp included.
        t.prompts.ExpectMessage("Save Log data ?", MsgAnswer::Yes).ExpectSave(path);
        SaveLog(t.program);
        EXPECT_EQ(*ReadWholeFile(path, SIZE_MAX), "[12:00:00] first\r\n[12:00:00] second\r\n");
        EXPECT_EQ(t.prompts.messages[0].caption, AppTitle);
        EXPECT_EQ(t.prompts.fileDialogs[0].initialDir, t.dir.Path());
        EXPECT_EQ(t.prompts.fileDialogs[0].defaultExt, "log");
    }
    {
        TestProgram t; // cancelled dialog: nothing written
        t.program.settings.AccessLevel = 1;
        // std::nullopt stands for a cancelled save dialog.
        t.prompts.ExpectMessage("Save Log data ?", MsgAnswer::Yes).ExpectSave(std::nullopt);
        SaveLog(t.program);
    }
    {
        TestProgram t; // a file that cannot be written is reported, not lost silently
        t.program.settings.AccessLevel = 1;
        t.prompts.ExpectMessage("Save Log data ?", MsgAnswer::Yes)
            .ExpectSave(t.dir.File("no/such/folder/x.log"))
            .ExpectMessage("Can't save Log File:");
        SaveLog(t.program);
    }
}

TEST(LogViewer, ShowsTheChosenFile)
{
    TestProgram t;
    t.dir.Write("old.log", "[1] a\r\n[2] b\r\n");
    // Choosing a file stores it as LogFilePath and shows the log form modally.
    t.prompts.ExpectOpen(t.dir.File("old.log")).ExpectModal("TFormLog");
    AcLogFileViewerExecute(t.program);
    EXPECT_EQ(t.program.paths.LogFilePath, t.dir.File("old.log"));
    // The file is split at CRLF and the line ends are dropped. Lines passed as the second argument
    // come before the file's lines (see "kept" below).
    auto lines = LogViewerLines(t.program.paths.LogFilePath, {});
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"[1] a", "[2] b"}));

    // A cancelled or missing choice shows nothing.
    t.prompts.ExpectOpen(std::nullopt).ExpectOpen(t.dir.File("gone.log"));
    AcLogFileViewerExecute(t.program);
    AcLogFileViewerExecute(t.program);
    // An empty path or a file that is gone gives no value at all, not even the lines passed in.
    EXPECT_FALSE(LogViewerLines("", {"kept"}));
    EXPECT_FALSE(LogViewerLines(t.dir.File("gone.log"), {"kept"}));
}

TEST(LogViewer, ALogAboveItsLimitIsRefusedWithTheReason)
{
    TestProgram t;
    t.dir.Write("huge.log", "");
    const std::string path = t.dir.File("huge.log");
    // truncate grows the empty file to one byte over kMaxLogFileBytes without writing any data.
    ASSERT_EQ(::truncate(path.c_str(), off_t(kMaxLogFileBytes) + 1), 0);
    const auto lines = LogViewerLines(path, {"kept"});
    ASSERT_TRUE(lines);
    // The refused file keeps the lines passed in and adds two more: the can't-open message with
    // the path, then a line giving the size limit.
    ASSERT_EQ(lines->size(), 3u);
    EXPECT_EQ((*lines)[0], "kept");
    EXPECT_EQ((*lines)[1], kMsgCantOpenLog + path);
    EXPECT_NE((*lines)[2].find("bytes such a file may have"), std::string::npos) << (*lines)[2];
}

// One row of the table: the access level loaded from the boot INI and which buttons should end up
// visible.
struct AccessCase {
    int level;
    bool logAndCompileVisible;
    bool mergeVisible;
};

TEST(FirstActivation, AccessLevelTable)
{
    // Only level 0 hides the log and compile buttons and the merge item; -1 acts like 1 and 2.
    const AccessCase cases[] = {{0, false, false}, {1, true, true}, {2, true, true}, {-1, true, true}};
    for (const auto& c : cases) {
        TestProgram t;
        ShellServices s;
        int passwordAsked = 0, portOpened = 0, saved = 0;
        // The loading step sets the level that activation then reads.
        s.loadBootIni = [&] { t.program.settings.AccessLevel = c.level; };
        // Setting LoggedIn lets activation go on. A password step that leaves it false ends
        // activation, as the next test shows.
        s.askEntryPassword = [&] {
            ++passwordAsked;
            t.program.settings.LoggedIn = true;
        };
        s.openPortWithSettings = [&](const std::string& settings) {
            EXPECT_EQ(settings, "9600,n,8,1");
            ++portOpened;
            return true;
        };
        s.saveBootIni = [&] { ++saved; };
        // The geometry passed in is stored as MainFormGeometry; its fourth field is the width, 4.
        ASSERT_TRUE(RunFirstActivation(t.program, s, Geometry{1, 2, 3, 4}));
        // Only level 0 is asked for the entry password.
        EXPECT_EQ(passwordAsked, c.level == 0 ? 1 : 0) << c.level;
        EXPECT_EQ(portOpened, 1);
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(t.program.view.Control("BitBtnLog").visible, c.logAndCompileVisible) << c.level;
        EXPECT_EQ(t.program.view.Control("BitBtnCompile").visible, c.logAndCompileVisible) << c.level;
        EXPECT_EQ(t.program.view.Control("P2WMerge").visible, c.mergeVisible) << c.level;
        // Merge stays disabled at every level, even when it is visible.
        EXPECT_FALSE(t.program.view.Control("P2WMerge").enabled);
        EXPECT_EQ(t.program.view.Caption(), AppTitle);
        EXPECT_EQ(t.program.settings.MainFormGeometry.width, 4);

        // A later activation does nothing again.
        ASSERT_TRUE(RunFirstActivation(t.program, s, Geometry{}));
        EXPECT_EQ(portOpened, 1);
        EXPECT_EQ(t.program.settings.MainFormGeometry.width, 4);

        // Closing asks only after an entry-password login.
        if (c.level == 0)
            t.prompts.ExpectMessage("Close application 'Norvane Firmware Management' ?", MsgAnswer::No);
        // Only at level 0, where the password was asked, does closing ask a question; here No
        // keeps the program open. Other levels close without asking.
        EXPECT_EQ(ConfirmClose(t.program, s), c.level != 0);
    }
}

TEST(FirstActivation, CancelledPasswordOrPortClosesWithoutAQuestion)
{
    {
        TestProgram t;
        ShellServices s;
        bool portTried = false;
        // A password step that never sets LoggedIn makes activation fail before the port is tried.
        // With no login, closing needs no confirmation.
        s.askEntryPassword = [] {};
        s.openPortWithSettings = [&](const std::string&) { return portTried = true; };
        EXPECT_FALSE(RunFirstActivation(t.program, s, {}));
        EXPECT_FALSE(portTried);
        EXPECT_TRUE(ConfirmClose(t.program, s)); // not logged in: no question
    }
    {
        TestProgram t;
        ShellServices s;
        int saved = 0, closed = 0;
        s.askEntryPassword = [&] { t.program.settings.LoggedIn = true; };
        // The port fails to open after a login, so activation returns false and saves nothing.
        s.openPortWithSettings = [](const std::string&) { return false; };
        s.saveBootIni = [&] { ++saved; };
        s.portOpen = [] { return true; };
        s.closePort = [&] { ++closed; };
        EXPECT_FALSE(RunFirstActivation(t.program, s, {}));
        EXPECT_EQ(saved, 0);
        // After a login the close question comes; Yes saves and closes the port.
        t.prompts.ExpectMessage("Close application", MsgAnswer::Yes);
        EXPECT_TRUE(ConfirmClose(t.program, s));
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(closed, 1);
    }
}

TEST(Disconnect, ClosesThePortAndKeepsRunning)
{
    TestProgram t;
    ShellServices s;
    bool open = true;
    s.portOpen = [&] { return open; };
    s.closePort = [&] { open = false; };
    // Each button starts in the opposite state to what disconnecting should leave, so every check
    // below shows a change.
    t.program.view.SetControlEnabled("BitBtnUpdate", true);
    t.program.view.SetControlEnabled("BitBtnClose", true);
    t.program.view.SetControlEnabled("BitBtnConnect", false);
    // Disconnecting closes the port through the services and updates the buttons and status text.
    // No prompt is queued, so it asks nothing.
    AcCloseExecute(t.program, s);
    EXPECT_FALSE(open);
    EXPECT_FALSE(t.program.view.Control("BitBtnUpdate").enabled);
    EXPECT_FALSE(t.program.view.Control("BitBtnClose").enabled);
    EXPECT_TRUE(t.program.view.Control("BitBtnConnect").enabled);
    EXPECT_EQ(t.program.view.StatusText(0), "Disconnected");
}

TEST(Help, OpensTheHelpFileAtItsDefaultTopic)
{
    TestProgram t;
    ShellServices s;
    std::string opened;
    // The desktop opener only records its target here, so nothing is launched.
    s.openWithDesktop = [&](const std::string& target) { opened = target; };
    t.dir.Write("Norvane Firmware Management.chm", "help");
    OpenHelp(t.program, s);
    // The help file is looked up in the program folder under the title's name with ".chm" added.
    EXPECT_EQ(opened, t.dir.File("Norvane Firmware Management.chm"));
}

TEST(Help, WithoutAHelpFileAMessageNamesTheFileLookedFor)
{
    // No file, and a folder where the file should be: nothing to open.
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder of that name" : "no file");
        TestProgram t;
        // A folder with the help file's name does not count as the file.
        if (folder)
            std::filesystem::create_directory(t.dir.File("Norvane Firmware Management.chm"));
        ShellServices s;
        bool opened = false;
        s.openWithDesktop = [&](const std::string&) { opened = true; };
        // The message ends with the full path that was looked for.
        t.prompts.ExpectMessage("No help file is installed. The program looked for:\n" +
                                t.dir.File("Norvane Firmware Management.chm"));
        OpenHelp(t.program, s);
        EXPECT_FALSE(opened);
        // AllUsed checks that the queued message was really shown.
        EXPECT_TRUE(t.prompts.AllUsed());
    }
}

} // namespace
} // namespace nv
