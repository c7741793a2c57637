// The boot INI, the entry password's storage, the port opening with the Set
// COM Port loop and the access levels of the first activation.
#include "Files.h"
#include "Ini.h"
#include "PasswordDialogs.h"
#include "ShellFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>

namespace nv {
namespace {

using test::Pty;
using test::TestShell;

std::string Lower(std::string s)
{
    // The char goes through unsigned char so that bytes above 0x7F never reach tolower as negative
    // values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return s;
}

// The password must not be in the file in any form but its hash: not whole,
// not with its characters spread over the [Status] keys.
void ExpectOnlyHashOf(const std::string& file, const std::string& password)
{
    const auto text = ReadWholeFile(file, SIZE_MAX);
    ASSERT_TRUE(text);
    // The search ignores case because passwords are accepted in any case, so no case variant of
    // the password may appear in the file.
    EXPECT_EQ(Lower(*text).find(Lower(password)), std::string::npos);
    IniFile ini(file);
    std::string letters;
    // Index 0 is skipped. Every other status key must hold a non-empty run of decimal digits, so
    // no letters of the password can be spread over them.
    for (size_t i = 1; i < kStatusKeys.size(); ++i) {
        const std::string v = ini.ReadString(kSectionStatus, kStatusKeys[i], "");
        EXPECT_FALSE(v.empty()) << kStatusKeys[i];
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            << kStatusKeys[i] << "=" << v;
    }
    const std::string hash = ini.ReadString(kSectionStatus, "Status", "");
    EXPECT_TRUE(IsPasswordHash(hash)) << hash;
    // Both checks are needed: the value must have the hash format, and it must still verify the
    // original password.
    EXPECT_TRUE(VerifyPassword(hash, password));
}

TEST(BootIni, FirstStartCreatesTheFileWithStartValues)
{
    TestShell t;
    // The installation setting supplies the initial entry password that the first load stores as a
    // hash.
    t.InstallPassword("K7Q2M");
    LoadBootIni(t.ctx);
    IniFile ini(t.program.paths.BootIniPath);
    ASSERT_TRUE(ini.FileExists());
    EXPECT_EQ(ini.ReadString("Comm settings", "CommPort", ""), "1");
    EXPECT_EQ(ini.ReadString("Comm settings", "Speed", ""), "1");
    EXPECT_EQ(ini.ReadString("Configuration", "VZAccess", ""), "0");
    // Optional keys are not written on a first start; only the start values and the [Status] keys
    // are.
    EXPECT_FALSE(ini.ValueExists("Configuration", "CompFilesDir"));
    EXPECT_FALSE(ini.ValueExists("Configuration", "FlashMemType"));
    EXPECT_FALSE(ini.SectionExists("Update"));
    EXPECT_EQ(ini.Keys("Status"), std::vector<std::string>(kStatusKeys.begin(), kStatusKeys.end()));
    ExpectOnlyHashOf(t.program.paths.BootIniPath, "K7Q2M");
    // Saving again must write the [Status] keys in the same order, which the next line checks.
    ASSERT_TRUE(SaveBootIni(t.ctx)); // a rewrite keeps the layout
    EXPECT_EQ(ini.Keys("Status"), std::vector<std::string>(kStatusKeys.begin(), kStatusKeys.end()));
    // The lowercase form verifies, so password checks ignore case.
    EXPECT_TRUE(VerifyPassword(t.ctx.EntryPasswordHash, "k7q2m")); // any case
    EXPECT_EQ(t.program.settings.AccessLevel, 0);
    EXPECT_EQ(t.program.settings.CommPort, 1);
    EXPECT_EQ(t.program.settings.Speed, 1);
}

TEST(BootIni, InitialPasswordComesOnlyFromTheInstallation)
{
    {
        // With no installation setting the hash stays empty, and no guess, the empty string
        // included, verifies against it.
        TestShell t; // no installation setting: nothing matches, and it is logged
        LoadBootIni(t.ctx);
        EXPECT_TRUE(t.ctx.EntryPasswordHash.empty());
        ASSERT_FALSE(t.program.view.LogLines().empty());
        EXPECT_NE(t.program.view.LogLines()[0].find("No initial entry password"), std::string::npos);
        for (const char* guess : {"00000", "AAAAA", "12345", ""})
            EXPECT_FALSE(VerifyPassword(t.ctx.EntryPasswordHash, guess)) << guess;
    }
    {
        TestShell t; // an installer may also give the hash itself
        const auto hash = HashPassword("ZX9Y8", PasswordCost::Minimum());
        ASSERT_TRUE(hash);
        // InstallPassword also takes a ready hash, which is stored unchanged rather than hashed
        // again.
        t.InstallPassword(*hash);
        LoadBootIni(t.ctx);
        EXPECT_EQ(t.ctx.EntryPasswordHash, *hash);
    }
    {
        TestShell t; // a boot INI with its own password does not need the setting
        const auto hash = HashPassword("ZX9Y8", PasswordCost::Minimum());
        // A [Status] hash in the file wins, and nothing is logged.
        t.dir.Write("NorvaneKQBoot.INI", "[Status]\r\nStatus=" + *hash + "\r\n");
        LoadBootIni(t.ctx);
        EXPECT_EQ(t.ctx.EntryPasswordHash, *hash);
        EXPECT_TRUE(t.program.view.LogLines().empty());
    }
    {
        TestShell t; // a boot INI without [Status] takes the installation's password
        t.InstallPassword("QWE12");
        // The file exists but has no [Status], so the installation password is taken, and the save
        // writes it out as a hash.
        t.dir.Write("NorvaneKQBoot.INI", "[Comm settings]\r\nCommPort=2\r\n");
        LoadBootIni(t.ctx);
        EXPECT_TRUE(VerifyPassword(t.ctx.EntryPasswordHash, "QWE12"));
        ASSERT_TRUE(SaveBootIni(t.ctx));
        ExpectOnlyHashOf(t.program.paths.BootIniPath, "QWE12");
    }
    {
        TestShell t; // an unusable setting is refused
        // The hyphen falls outside 0-9/A-Z, so the setting yields no hash at all.
        t.InstallPassword("AB-CD");
        LoadBootIni(t.ctx);
        EXPECT_TRUE(t.ctx.EntryPasswordHash.empty());
    }
}

TEST(BootIni, TwoSavesKeepThePasswordWithFreshFiller)
{
    TestShell t;
    t.InstallPassword("PASS1");
    LoadBootIni(t.ctx);
    ASSERT_TRUE(SaveBootIni(t.ctx));
    const auto first = *ReadWholeFile(t.program.paths.BootIniPath, SIZE_MAX);
    ASSERT_TRUE(SaveBootIni(t.ctx));
    const auto second = *ReadWholeFile(t.program.paths.BootIniPath, SIZE_MAX);
    // Two saves of the same password give different file contents, yet both pass ExpectOnlyHashOf.
    EXPECT_NE(first, second);
    ExpectOnlyHashOf(t.program.paths.BootIniPath, "PASS1");
    // A fresh start reads the same password back.
    TestShell again;
    // copy_file fails if the target exists, so the new shell must not have written its boot INI
    // yet.
    std::filesystem::copy_file(t.program.paths.BootIniPath, again.program.paths.BootIniPath);
    LoadBootIni(again.ctx);
    EXPECT_TRUE(VerifyPassword(again.ctx.EntryPasswordHash, "pass1"));
}

TEST(BootIni, ValuesReadFromTheFile)
{
    TestShell t;
    t.dir.Write("NorvaneKQBoot.INI", "[Comm settings]\r\nCommPort=x7\r\nSpeed=5\r\n"
                                      "[Configuration]\r\nVZAccess=2\r\nCompFilesDir=/tmp/sheets\r\nFlashMemType=4\r\n"
                                      "[Status]\r\nStatus=not a hash\r\n");
    // Set beforehand to show that the non-numeric "x7" leaves the value in memory untouched.
    t.program.settings.CommPort = 9;
    LoadBootIni(t.ctx);
    EXPECT_EQ(t.program.settings.CommPort, 9); // not a number: the value in memory
    EXPECT_EQ(t.program.settings.Speed, 5);
    EXPECT_EQ(t.program.settings.AccessLevel, 2);
    EXPECT_EQ(t.program.paths.CompFilesDir, "/tmp/sheets");
    EXPECT_EQ(t.program.settings.FlashMemType, "4");
    // Speed index 5 maps to 57600 and index 0 to 115200.
    EXPECT_STREQ(SpeedSettings(t.program.settings.Speed), "57600,n,8,1");
    EXPECT_STREQ(SpeedSettings(0), "115200,n,8,1");
    // [Status] without a five-character password: no entry matches.
    EXPECT_FALSE(VerifyPassword(t.ctx.EntryPasswordHash, "not a"));
    EXPECT_EQ(SetPortActivate(t.ctx).speedIndex, 1); // "Low speed"
}

TEST(BootIni, SaveWritesAMissingFileAgainAndReportsWhatItCannotWrite)
{
    TestShell t;
    t.InstallPassword("PASS1");
    LoadBootIni(t.ctx);
    // Deleted after loading, so the save must recreate the file from memory and log that it was
    // missing.
    ASSERT_TRUE(DeleteFileIfExists(t.program.paths.BootIniPath));
    t.program.settings.CommPort = 4; // chosen in the dialog meanwhile
    t.program.settings.AccessLevel = 2;
    ASSERT_TRUE(SaveBootIni(t.ctx));
    IniFile ini(t.program.paths.BootIniPath);
    EXPECT_EQ(ini.ReadInteger("Comm settings", "CommPort", 0), 4);
    EXPECT_EQ(ini.ReadInteger("Configuration", "VZAccess", 0), 2);
    ExpectOnlyHashOf(t.program.paths.BootIniPath, "PASS1");
    EXPECT_NE(t.program.view.LogLines().back().find("Boot INI was missing"), std::string::npos);

    if (geteuid() != 0) { // root writes anywhere
        ::chmod(t.dir.Path().c_str(), 0500);
        t.program.settings.CommPort = 5;
        EXPECT_FALSE(SaveBootIni(t.ctx));
        EXPECT_NE(t.program.view.LogLines().back().find("Can't write"), std::string::npos);
        ::chmod(t.dir.Path().c_str(), 0700);
    }
}

TEST(BootIni, NewPasswordIsStoredAsAHashOnly)
{
    TestShell t;
    t.InstallPassword("OLD11");
    LoadBootIni(t.ctx);
    // The leading space does not end up in the password: the stored hash verifies "NEW22", case
    // ignored.
    ASSERT_TRUE(SaveNewPassword(t.ctx, " new22"));
    EXPECT_FALSE(VerifyPassword(t.ctx.EntryPasswordHash, "OLD11"));
    ExpectOnlyHashOf(t.program.paths.BootIniPath, "NEW22");

    // Without a boot INI the change is not lost: the file is written again.
    ASSERT_TRUE(DeleteFileIfExists(t.program.paths.BootIniPath));
    ASSERT_TRUE(SaveNewPassword(t.ctx, "THIRD"));
    ExpectOnlyHashOf(t.program.paths.BootIniPath, "THIRD");

    // Characters outside 0-9/A-Z never become a password.
    t.prompts.ExpectMessage(kMsgPasswordCharacters);
    EXPECT_FALSE(SaveNewPassword(t.ctx, "AB-CD"));
    EXPECT_TRUE(VerifyPassword(t.ctx.EntryPasswordHash, "THIRD"));
}

// ------------------------------------------------------------ port opening

TEST(OpenPort, OpensAndLogsTheSettings)
{
    TestShell t;
    Pty pty;
    // `devices` maps a port number to a pseudo-terminal path, and `opened` records "port settings"
    // for each open.
    t.port.devices[1] = pty.Path();
    ASSERT_TRUE(OpenPortWithSettings(t.ctx, "9600,n,8,1"));
    EXPECT_TRUE(t.port.IsOpen());
    EXPECT_EQ(t.port.opened, (std::vector<std::string>{"1 9600,n,8,1"}));
    EXPECT_TRUE(t.program.view.Control("BitBtnClose").enabled);
    // The shell's clock is fixed, so the log stamp is always 12:00:00.
    EXPECT_EQ(t.program.view.LogLines().back(), "[12:00:00] Comm Settings  Port:1   Mode:9600,n,8,1   Speed:1");
    // A successful open also saves the boot INI.
    EXPECT_TRUE(FileExists(t.program.paths.BootIniPath)); // saved
}

TEST(OpenPort, BusServicesOpenThePortAndReportThroughTheShell)
{
    TestShell t;
    InstallShellBusServices(t.ctx);
    auto& bus = t.program.bus.services;
    Pty pty;
    t.port.devices[1] = pty.Path();
    ASSERT_TRUE(bus.openPortWithSettings && bus.checkUsbAdapter && bus.reportSendError);
    ASSERT_TRUE(bus.openPortWithSettings("115200,n,8,1"));
    EXPECT_EQ(t.port.opened, (std::vector<std::string>{"1 115200,n,8,1"}));

    // A given-up frame is in the log when the report returns on the main thread.
    const uint8_t frame[] = {0x00, 0xFE, 0xF6};
    const size_t before = t.program.view.LogLines().size();
    // The frame bytes are logged in hex, each followed by a space.
    bus.reportSendError("Error Sent: ", frame, 3);
    ASSERT_EQ(t.program.view.LogLines().size(), before + 1);
    EXPECT_EQ(t.program.view.LogLines().back(), "[12:00:00] Error Sent: 00 FE F6 ");
}

TEST(OpenPort, SetComPortLoopCancelClosesOkReopens)
{
    TestShell t;
    Pty pty;
    t.port.devices[3] = pty.Path();
    t.port.names = {{1, "Communications Port (COM1)"}, {3, "USB Serial Port (COM3)"}};
    FillPortList(t.ctx);
    // Port 1 has no device, so the first open fails and the Set COM Port dialog loop starts.
    t.program.settings.CommPort = 1; // not present

    // OK: the dialog's choice is saved and opened.
    auto choose = [&](int index, int speed) {
        // `t` is captured by reference, `index` and `speed` by copy, so each queued dialog keeps
        // its own choice after `choose` returns.
        return [&t, index, speed] {
            auto v = SetPortActivate(t.ctx);
            EXPECT_EQ(v.names, (std::vector<std::string>{"Communications Port (COM1)", "USB Serial Port (COM3)"}));
            // Index 0 is the entry for CommPort 1. The cancelled flag is already set on
            // activation, so a dialog left without OK counts as cancelled.
            EXPECT_EQ(v.selected, 0); // the entry of CommPort 1
            EXPECT_TRUE(t.program.settings.PortDialogCancelled);
            SetPortOk(t.ctx, index, speed);
        };
    };
    // Choosing COM1 again still fails to open, so the loop shows the dialog a second time; that
    // one picks COM3 (index 1) at speed 0.
    t.prompts.ExpectModal("TFormSetPort", DialogResult::Ok, choose(0, 1)) // COM1 again: still absent
        .ExpectModal("TFormSetPort", DialogResult::Ok, choose(1, 0));
    ASSERT_TRUE(OpenPortWithSettings(t.ctx, "9600,n,8,1"));
    EXPECT_EQ(t.program.settings.CommPort, 3);
    EXPECT_EQ(t.program.settings.Speed, 0);
    EXPECT_EQ(t.port.OpenPort(), 3);
    IniFile ini(t.program.paths.BootIniPath);
    EXPECT_EQ(ini.ReadInteger("Comm settings", "CommPort", 0), 3);
    EXPECT_EQ(ini.ReadInteger("Comm settings", "Speed", 9), 0);
    // The first log line reports the failed attempt on COM1.
    EXPECT_NE(t.program.view.LogLines().front().find("Can't open COM1"), std::string::npos);

    // Cancel: false with the port closed.
    t.port.devices.clear();
    t.prompts.ExpectModal("TFormSetPort", DialogResult::Cancel, [&] { SetPortActivate(t.ctx); });
    EXPECT_FALSE(OpenPortWithSettings(t.ctx, "9600,n,8,1"));
    EXPECT_FALSE(t.port.IsOpen());

    // OK on an empty list takes nothing and counts as Cancel.
    t.port.names.clear();
    t.prompts.ExpectModal("TFormSetPort", DialogResult::Ok, [&] {
        auto v = SetPortActivate(t.ctx);
        EXPECT_EQ(v.selected, -1);
        EXPECT_FALSE(SetPortOk(t.ctx, v.selected, 0));
    });
    EXPECT_FALSE(OpenPortWithSettings(t.ctx, "9600,n,8,1"));
    EXPECT_EQ(t.program.settings.CommPort, 3);
}

TEST(OpenPort, UsbAdapterStaysOpenWhateverSpeedIsAsked)
{
    TestShell t;
    Pty pty;
    t.port.devices[1] = pty.Path();
    ASSERT_TRUE(OpenPortWithSettings(t.ctx, "9600,n,8,1"));
    // The adapter port equals the open port 1, so the 300-baud request reuses the open port: no
    // new open, and the settings stay 9600.
    t.program.settings.UsbAdapterPort = 1;
    ASSERT_TRUE(OpenPortWithSettings(t.ctx, "300,n,8,1"));
    EXPECT_EQ(t.port.opened.size(), 1u);
    EXPECT_EQ(t.ctx.PortSettings, "9600,n,8,1");
    // Another port number is opened anew.
    Pty other;
    t.port.devices[2] = other.Path();
    // A different port number is opened at the requested 300.
    t.program.settings.CommPort = 2;
    ASSERT_TRUE(OpenPortWithSettings(t.ctx, "300,n,8,1"));
    EXPECT_EQ(t.port.opened.back(), "2 300,n,8,1");
}

TEST(OpenPort, SetComPortCommand)
{
    TestShell t;
    Pty pty;
    t.port.devices[2] = pty.Path();
    t.port.names = {{2, "COM2"}};
    t.program.settings.CommPort = 2;
    ASSERT_TRUE(OpenPortWithSettings(t.ctx, "57600,n,8,1"));
    // Enabled here so the test can show that the command disables it.
    t.program.view.SetControlEnabled("BitBtnUpdate", true);

    // Cancelled dialog: the noted port is kept and reopened with the last settings.
    t.prompts.ExpectModal("TFormSetPort", DialogResult::Cancel, [&] {
        SetPortActivate(t.ctx);
        // The system menu is disabled while the dialog is up and enabled again afterwards.
        EXPECT_FALSE(t.program.view.SystemMenuEnabled());
    });
    AcSetPortExecute(t.ctx);
    EXPECT_EQ(t.program.settings.CommPort, 2);
    EXPECT_EQ(t.port.opened.back(), "2 57600,n,8,1");
    EXPECT_FALSE(t.program.view.Control("BitBtnUpdate").enabled);
    EXPECT_TRUE(t.program.view.SystemMenuEnabled());

    // A choice that cannot be opened, then cancelled: the noted port comes back.
    t.port.names = {{2, "COM2"}, {8, "COM8"}};
    // The comma expression runs the activation first, then passes index 1 (COM8) to SetPortOk.
    // COM8 has no device, so the dialog comes back; cancelling restores CommPort 2 but leaves the
    // port closed.
    t.prompts.ExpectModal("TFormSetPort", DialogResult::Ok, [&] { SetPortOk(t.ctx, (SetPortActivate(t.ctx), 1), 1); })
        .ExpectModal("TFormSetPort", DialogResult::Cancel, [&] { SetPortActivate(t.ctx); });
    AcSetPortExecute(t.ctx);
    EXPECT_EQ(t.program.settings.CommPort, 2);
    EXPECT_FALSE(t.port.IsOpen());
}

// ------------------------------------------------------------ access levels

struct AccessCase {
    // `level` is written as VZAccess. The flags say whether the password dialog appears, whether
    // the buttons are visible and whether closing asks first.
    int level;
    bool passwordAsked, buttonsShown, closeQuestion;
};

TEST(FirstActivation, AccessLevelsWithTheRealBootIni)
{
    const AccessCase cases[] = {
        {0, true, false, true}, {1, false, true, false}, {2, false, true, false}, {-1, false, true, false}};
    for (const auto& c : cases) {
        TestShell t;
        t.InstallPassword("ENTR1");
        Pty pty;
        t.port.devices[1] = pty.Path();
        t.dir.Write("NorvaneKQBoot.INI", "[Configuration]\r\nVZAccess=" + std::to_string(c.level) + "\r\n");
        if (c.passwordAsked) {
            t.prompts.ExpectModal("TFormPassword", DialogResult::Ok, [&] {
                EntryPasswordLogic dlg(t.ctx);
                dlg.Activate();
                // The lowercase entry is accepted, which sets LoggedIn for level 0.
                EXPECT_TRUE(dlg.Ok("entr1"));
            });
        }
        ASSERT_TRUE(RunFirstActivation(t.program, t.services, Geometry{0, 0, 600, 1000})) << c.level;
        EXPECT_EQ(t.program.settings.AccessLevel, c.level);
        EXPECT_EQ(t.program.settings.LoggedIn, c.passwordAsked) << c.level;
        EXPECT_EQ(t.program.view.Control("BitBtnLog").visible, c.buttonsShown) << c.level;
        EXPECT_EQ(t.program.view.Control("BitBtnCompile").visible, c.buttonsShown) << c.level;
        EXPECT_EQ(t.program.view.Control("P2WMerge").visible, c.buttonsShown) << c.level;
        EXPECT_TRUE(t.port.IsOpen());
        if (c.closeQuestion)
            t.prompts.ExpectMessage("Close application 'Norvane Firmware Management' ?", MsgAnswer::Yes);
        EXPECT_TRUE(ConfirmClose(t.program, t.services));
        // Answering Yes closes the port; without a question ConfirmClose leaves it open.
        EXPECT_EQ(t.port.IsOpen(), !c.closeQuestion) << c.level; // Yes closes the port
    }
}

TEST(FirstActivation, CancelledPortChoiceClosesTheProgram)
{
    TestShell t;
    t.dir.Write("NorvaneKQBoot.INI", "[Configuration]\r\nVZAccess=1\r\n");
    // No device is configured, so the port choice is needed; cancelling it makes the first
    // activation fail with the port closed.
    t.prompts.ExpectModal("TFormSetPort", DialogResult::Cancel, [&] { SetPortActivate(t.ctx); });
    EXPECT_FALSE(RunFirstActivation(t.program, t.services, Geometry{}));
    EXPECT_FALSE(t.port.IsOpen());
}

} // namespace
} // namespace nv
