// The end-of-session upload of the CP defaults against the simulator over a
// pseudo-terminal: when it runs at all, the bootload sequence around the
// write, and what each failure on the way leaves behind.
#include "CpParamSupport.h"
#include "ExportFileSupport.h"

#include "CpDefaults.h"

#include <gtest/gtest.h>

namespace nv::test {
namespace {

const ExportHeaderKey kKey = TestKey(21);

const char* kPanelWithModule = R"(
panel-type 0
speed 115200
module hw 10 sw 22
device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=20.00
)";

class CpDefaultsAfterUpdate : public CpParamSim {
protected:
    void SetUp() override
    {
        tp.dir.Write(kInstallIniName, KeyIni(kKey));
        tp.dir.Write("def.srp", MakeSrp({.type = 5, .dataSize = 500}, kKey));
        p.paths.SetCpDefaultsFile("def.srp");
        p.description.CpDefaultsAllowed = true;
        p.description.CpDefaultsAvailable = true;
        p.cpParams.CpDefaultsUploaded = false;
        p.panel.devices[kCP].activeAfterUpdate = true;
        p.view.SetControlEnabled(kControlCheckBoxDef, true);
        p.view.SetControlChecked(kControlCheckBoxDef, true);
        // The CP is the one device that takes part.
        p.view.SetBoxEnabled(kCP, true);
    }
    void StartWith(const std::string& faults = "") { Start(std::string(kPanelWithModule) + faults); }
    std::string SessionModeOnDisk()
    {
        return IniFile(p.paths.DevStatusIniPath).ReadString(kSecStatus, kKeyMode, "");
    }
    bool DefaultsWritten()
    {
        const auto mem = SimParams();
        const std::string data = DataBlock(500);
        return std::equal(data.begin(), data.end(), mem.begin(), [](char a, uint8_t b) { return uint8_t(a) == b; }) &&
               std::all_of(mem.begin() + 500, mem.begin() + 0xFF0, [](uint8_t b) { return b == 0xFF; });
    }
};

TEST_F(CpDefaultsAfterUpdate, WritesTheDefaultsInBootloadModeAndReturnsToNormal)
{
    StartWith();
    EXPECT_EQ(UploadCPDefaultsAfterUpdate(p), DefaultsUpload::Uploaded);
    EXPECT_TRUE(p.cpParams.CpDefaultsUploaded);
    EXPECT_TRUE(DefaultsWritten());
    EXPECT_TRUE(Logged(kLogCheckCpDefaultsUpload));
    EXPECT_TRUE(Logged(kLogCpActiveAfterUpdate));
    EXPECT_TRUE(Logged(kLogCpDefaultUploadComplete));
    EXPECT_EQ(Requests(0x00, 0x0B), 3) << "three enter-bootload broadcasts";
    EXPECT_GE(Requests(0xFE, 0x41), 1) << "exit bootload";
    EXPECT_EQ(Sim([](panelsim::PanelSim& s) { return s.BusMode(); }), 5) << "the BUS back in normal mode";
    EXPECT_FALSE(Sim([](panelsim::PanelSim& s) { return s.Device(0x01)->bootload; }));
    EXPECT_EQ(p.session.SessionMode.Text(), ModeNormal);
    EXPECT_EQ(SessionModeOnDisk(), ModeNormal);
    EXPECT_TRUE(Logged(std::string("Turn mode to:") + ModeBootload));
}

// The conditions: anything missing and only the blank line is logged.
TEST_F(CpDefaultsAfterUpdate, RunsOnlyWhenAllowedAvailableAskedForAndNotDone)
{
    StartWith();
    const std::function<void(Program&)> missing[] = {
        [](Program& p) { p.description.CpDefaultsAllowed = false; },
        [](Program& p) { p.description.CpDefaultsAvailable = false; },
        [](Program& p) { p.view.SetControlChecked(kControlCheckBoxDef, false); },
        [](Program& p) { p.view.SetControlEnabled(kControlCheckBoxDef, false); },
        [](Program& p) { p.cpParams.CpDefaultsUploaded = true; },
    };
    for (const auto& unset : missing) {
        SetUp();
        unset(p);
        const size_t before = Log().size();
        EXPECT_FALSE(CpDefaultsUploadOwed(p));
        EXPECT_EQ(UploadCPDefaultsAfterUpdate(p), DefaultsUpload::NotOwed);
        const auto log = Log();
        EXPECT_EQ(std::vector<std::string>(log.begin() + long(before), log.end()), std::vector<std::string>{" "});
    }
    EXPECT_TRUE(ParamFrames().empty());
    EXPECT_EQ(Requests(0x00, 0x0B), 0);
}

// Owed but not written: a failure, though nothing was sent.
TEST_F(CpDefaultsAfterUpdate, CpNotAnsweringAfterTheUpdate)
{
    StartWith();
    p.panel.devices[kCP].activeAfterUpdate = false;
    EXPECT_EQ(UploadCPDefaultsAfterUpdate(p), DefaultsUpload::Failed);
    EXPECT_EQ(Log(), (std::vector<std::string>{" ", kLogCheckCpDefaultsUpload, kLogCpNotActiveAfterUpdate}));
    EXPECT_EQ(Requests(0x00, 0x0B), 0);
}

struct FailureCase {
    const char* name;
    std::string faults;
    bool removeFile;
    std::string logLine;
    bool commError = false; // the Communication error dialog is shown
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CpDefaultsAfterUpdateFailure : public CpDefaultsAfterUpdate, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CpDefaultsAfterUpdateFailure, RanButNothingUploaded)
{
    const FailureCase& c = GetParam();
    StartWith(c.faults);
    if (c.removeFile)
        DeleteFileIfExists(tp.dir.File("def.srp"));
    if (c.commError)
        tp.prompts.ExpectModal("TFormCommError");
    EXPECT_EQ(UploadCPDefaultsAfterUpdate(p), DefaultsUpload::Failed);
    EXPECT_FALSE(p.cpParams.CpDefaultsUploaded);
    EXPECT_TRUE(Logged(c.logLine)) << ::testing::PrintToString(Log());
    EXPECT_FALSE(Logged(kLogCpDefaultUploadComplete));
    // Whatever failed, the devices that heard the enter-bootload broadcast
    // are sent back, and the BUS is back in normal mode.
    EXPECT_GE(Requests(0xFE, 0x41), 1) << "exit bootload";
    EXPECT_EQ(Sim([](panelsim::PanelSim& s) { return s.BusMode(); }), 5);
    EXPECT_FALSE(Sim([](panelsim::PanelSim& s) { return s.Device(0x01)->bootload; }));
    // Bootload stays recorded: the next connect resumes the session and
    // owes the CP its defaults still.
    EXPECT_EQ(p.session.SessionMode.Text(), ModeBootload);
    EXPECT_EQ(SessionModeOnDisk(), ModeBootload);
    EXPECT_TRUE(tp.prompts.AllUsed());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CpDefaultsAfterUpdateFailure,
    ::testing::Values(
        FailureCase{"BusNotInBootloadMode", "fault ignore-bus-mode\n", false, kLogBootloadModeSettingsError, true},
        FailureCase{"CpNotInBootloadMode", "fault no-reply target=01 count=0\n", false, kLogDevicesNotInBootload},
        FailureCase{"WriteRefused", "fault nack target=params at=4\n", false, kLogCpDefaultUploadError},
        FailureCase{"FileGone", "", true, kLogCpDefaultUploadError}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nv::test
