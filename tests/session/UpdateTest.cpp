// Load File, Connect and Update against the panel simulator over a
// pseudo-terminal with the real serial component: the whole road to
// "Update complete.", then the ends that must never read so.
#include "../images/Tools.h"
#include "Connect.h"
#include "EndOfSession.h"
#include "CpParamCopy.h"
#include "SessionFiles.h"
#include "SessionSim.h"
#include "UpdateRun.h"

#include <fstream>

namespace nv::test {
namespace {

const std::string kDemo = NV_DEMO_DIR;

// The demo panel (CP, PSTN, HA) with a CP target that needs its parameters converted.
constexpr const char* kScenario = R"(
panel-type 0
speed 115200
module hw 10 sw 22
device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=01.00 flash=1000000 new-version=010204
device F3 abbr=PS version=020304 lang=ENG defaults=FFFFFF hw=01.02 flash=8000 new-version=020305
device 41 abbr=HA version=020000 lang=ENG defaults=000000 hw=01.00 flash=4000 unit=2 new-version=020001
)";

constexpr const char* kSections =
    "[CP001]\r\nCPU=FUJITSU\r\nSA=FC0000\r\nEA=FFFFFF\r\nSV=CP010204ENG001122\r\nFILE=cp.mhx\r\n"
    "[PSTN001]\r\nCPU=PIC18\r\nSA=0400\r\nEA=7FFF\r\nSV=PS020305ENGFFFFFF\r\nFILE=pstn.hex\r\n"
    "[HA001]\r\nCPU=PIC16\r\nSA=0000\r\nEA=1E03\r\nSV=HA020001ENG000000\r\nFILE=ha.hex\r\n";

class UpdateSim : public SessionSimAt<10> {
protected:
    void SetUpPanel(const std::string& faults = "")
    {
        Start(std::string(kScenario) + faults, "9600,n,8,1");
        for (const char* f : {"pstn.hex", "ha.hex"})
            std::filesystem::copy_file(kDemo + "/" + f, tp.dir.File(f));
        // S-records with CR LF between them, as the Windows tools write them.
        RunTool("srec_cat " + Quote(kDemo + "/cp.mhx") + " -motorola -o " + Quote(tp.dir.File("cp.mhx")) +
                " -motorola -line-termination=crlf");
        WriteBootIni();
        WriteDescription(kSections);
        MakeFolder("ConvInfo");
        // The conversion marks the image, so the write-back can be told apart.
        tp.tamrel.ExpectConvert({.edit = [](std::vector<uint8_t>& image) { image[0] = 0xC5; image[1] = 0x3A; }});
        AcConnectExecute(p);
        ASSERT_TRUE(p.view.Control("BitBtnUpdate").enabled);
        ASSERT_EQ(Ticked(), (std::vector<std::string>{"CP", "PSTN", "HA"}));
    }
    // The flash the device at `address` must hold from `first` to `last`:
    // srec_cat's reading of the Intel HEX file.
    std::string Oracle(const std::string& file, uint32_t first, uint32_t last)
    {
        const std::string out = tp.dir.File("oracle.bin");
        RunTool("srec_cat " + Quote(tp.dir.File(file)) + " -intel -fill 0xFF " + std::to_string(first) + " " +
                std::to_string(last + 1) + " -crop " + std::to_string(first) + " " + std::to_string(last + 1) +
                " -offset -" + std::to_string(first) + " -o " + Quote(out) + " -binary");
        std::ifstream in(out, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string Flash(uint8_t address, uint32_t first, uint32_t last)
    {
        return Sim([&](panelsim::PanelSim& s) {
            std::string out;
            for (uint32_t a = first; a <= last; ++a)
                out.push_back(char(s.FlashByte(address, a)));
            return out;
        });
    }
    std::vector<uint8_t> CpParams()
    {
        return Sim([](panelsim::PanelSim& s) { return std::vector<uint8_t>(s.CpParams().begin(), s.CpParams().end()); });
    }
    std::string resultText; // what the Update result dialog read
    void ExpectResultDialog()
    {
        tp.prompts.ExpectModal("TFormUpdateErr", DialogResult::Ok, [this] {
            resultText = p.UpdateDone && !p.UpdateError ? "Update complete." : "Update failed.";
        });
    }
};

TEST_F(UpdateSim, LoadConnectUpdateProgramsEveryDeviceAndCarriesTheParameters)
{
    SetUpPanel();
    const auto before = CpParams();
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    ExpectResultDialog();
    BitBtnUpdateClick(p);

    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_EQ(resultText, "Update complete.");
    EXPECT_TRUE(Logged("Update complete."));
    EXPECT_FALSE(p.UpdateError);
    // The PSTN's flash is its file (srec_cat's reading).
    EXPECT_EQ(Flash(0xF3, 0x400, 0x7FFF), Oracle("pstn.hex", 0x400, 0x7FFF));
    // The CP's parameter memory holds the converted parameters.
    auto expected = before;
    expected[0] = 0xC5;
    expected[1] = 0x3A;
    EXPECT_EQ(CpParams(), expected);
    // The devices answer with their new versions; the rows show them.
    EXPECT_EQ(p.view.Row(kPSTN).currentSV, "PS02.03.05 ENG");
    EXPECT_TRUE(Logged("Active device after  update:3"));
    // A completed session leaves no interrupted session behind: the check
    // after the update writes DevStatus.INI afresh, in normal mode.
    EXPECT_EQ(DevStatus("Status", "Mode"), "Normal");
    EXPECT_EQ(DevStatus("Updated devices", "CP"), "<none>");
    for (int i : {kCP, kPSTN, kHA})
        EXPECT_FALSE(MarkerFileExists(p, i));
    EXPECT_FALSE(FileExists(CpParamsCopyPath(p)));
    EXPECT_TRUE(p.view.WindowEnabled());
    if (HasFailure())
        for (auto& l : Log())
            std::cerr << l << "\n";
}

TEST_F(UpdateSim, TheSessionsSavedParameterCopyIsConvertedNotTheCpsMemory)
{
    // A copy of an earlier attempt of this session (the CP's memory as it
    // was first read); the CP's memory itself may hold anything by now.
    SetUpPanel();
    std::string copy(4096, '\x11');
    copy[2] = '\x22';
    tp.dir.Write(kCpParamsCopyName, copy);
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    ExpectResultDialog();
    BitBtnUpdateClick(p);
    EXPECT_EQ(resultText, "Update complete.");
    EXPECT_TRUE(Logged(std::string(kLogCpParamsFromCopy) + kCpParamsCopyName));
    EXPECT_FALSE(Logged("CP Parameters Upload start")); // the CP's memory was not read
    // The converted copy, up to the panel's own last 16 bytes (never written).
    std::vector<uint8_t> expected(copy.begin(), copy.begin() + 0xFF0);
    expected[0] = 0xC5;
    expected[1] = 0x3A;
    const auto params = CpParams();
    EXPECT_EQ(std::vector<uint8_t>(params.begin(), params.begin() + 0xFF0), expected);
}

TEST_F(UpdateSim, BootloadModeIsOnDiskBeforeTheFirstBroadcast)
{
    SetUpPanel();
    int broadcastsBeforeBootload = -1;
    SetSessionFileWriter([&](const std::string& path, std::string_view data, std::string* error) {
        if (broadcastsBeforeBootload < 0 && data.find("Mode=Bootload") != std::string_view::npos)
            broadcastsBeforeBootload = Requests(0x00, 0x0B);
        return WriteFileAtomic(path, data, error);
    });
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    ExpectResultDialog();
    BitBtnUpdateClick(p);
    SetSessionFileWriter(nullptr);
    EXPECT_EQ(broadcastsBeforeBootload, 0);
    EXPECT_EQ(resultText, "Update complete.");
}

TEST_F(UpdateSim, WithoutItsDefaultsFileNothingIsStarted)
{
    SetUpPanel();
    p.CpDefaultsFile = "missing.srp";
    p.view.SetControlEnabled("CheckBoxDef", true);
    p.view.SetControlChecked("CheckBoxDef", true);
    tp.prompts.ExpectMessage("CP Defaults parameters file has not been found!");
    const int broadcasts = Requests(0x00, 0x0B);
    BitBtnUpdateClick(p);
    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_EQ(Requests(0x00, 0x0B), broadcasts);
    EXPECT_TRUE(p.view.Control("BitBtnUpdate").enabled);
}

TEST_F(UpdateSim, AProgrammedDeviceSilentAfterTheUpdateIsNamed)
{
    // The HA is programmed and reports status 5, then never answers again
    // once the devices are back in normal operation.
    SetUpPanel();
    bool injected = false;
    SetSessionFileWriter([&](const std::string& path, std::string_view data, std::string* error) {
        if (!injected && data.find("Mode=Init") != std::string_view::npos) {
            injected = true;
            Sim([](panelsim::PanelSim& s) {
                panelsim::FaultSpec f;
                f.kind = "no-reply";
                f.target = "41";
                f.count = 0;
                s.AddFault(f);
                return 0;
            });
        }
        return WriteFileAtomic(path, data, error);
    });
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    ExpectResultDialog();
    BitBtnUpdateClick(p);
    SetSessionFileWriter(nullptr);

    ASSERT_TRUE(injected);
    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_TRUE(Logged(std::string("HA") + kLogNoAnswerAfterUpdate));
    EXPECT_FALSE(Logged(std::string("PSTN") + kLogNoAnswerAfterUpdate));
    EXPECT_FALSE(Logged(std::string("Control Panel") + kLogNoAnswerAfterUpdate));
    EXPECT_TRUE(Logged("Active device after  update:2"));
    // Every selected device was programmed and its parameters written.
    EXPECT_EQ(resultText, "Update complete.");
    EXPECT_FALSE(p.DeviceActiveAfterUpdate[kHA]);
    EXPECT_FALSE(p.view.Row(kHA).boxEnabled);
    if (HasFailure())
        for (auto& l : Log())
            std::cerr << l << "\n";
}

// ---------------------------------------------------------------- failures

struct FailureCase {
    const char* name;
    std::string faults;
    std::vector<MsgAnswer> retryAnswers; // answers to " Update fail. ..."
    std::vector<std::string> messages;   // further messages, in order after the answers
    std::vector<std::string> logged;
    bool sessionKept;
    bool cpConversionFails = false;
    // Faults that come into play during the run: when a session file write
    // holds `lateWhen`, or at the first answer to the retry question when
    // `lateWhen` is empty. `leaveBootload` also returns every device to
    // normal operation at that moment.
    std::string lateFaults = {};
    std::string lateWhen = {};
    bool leaveBootload = false;
    // [Updated devices] entries the kept session records ("<none>": none).
    std::vector<std::pair<std::string, std::string>> records = {};
    // Marker files: device index and whether it must exist.
    std::vector<std::pair<int, bool>> markers = {};
    // Devices (bus address) that must never have been erased.
    std::vector<uint8_t> neverErased = {};
    // Lines the log must hold exactly so often.
    std::vector<std::pair<std::string, int>> logCounts = {};
    // A dialog shown before `messages` (the connection error).
    std::string dialogFirst = {};
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UpdateFailures : public UpdateSim, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateFailures, NeverReadsUpdateComplete)
{
    const FailureCase& c = GetParam();
    SetUpPanel(c.faults);
    if (c.cpConversionFails) {
        tp.tamrel.conversions.clear();
        for (int attempt = 0; attempt < 2; ++attempt)
            tp.tamrel.ExpectConvert({.result = 3});
    }
    bool injected = false;
    auto inject = [&] {
        if (injected || c.lateFaults.empty())
            return;
        injected = true;
        std::string error;
        const auto late = panelsim::ParseScenario(std::string(kScenario) + c.lateFaults, &error);
        ASSERT_TRUE(late) << error;
        Sim([&](panelsim::PanelSim& s) {
            for (const auto& f : late->faults)
                s.AddFault(f);
            if (c.leaveBootload)
                for (uint8_t a : {0x01, 0xF3, 0x41})
                    s.Device(a)->bootload = false;
            return 0;
        });
    };
    if (!c.lateWhen.empty())
        SetSessionFileWriter([&](const std::string& path, std::string_view data, std::string* error) {
            if (data.find(c.lateWhen) != std::string_view::npos)
                inject();
            return WriteFileAtomic(path, data, error);
        });
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    for (auto a : c.retryAnswers)
        tp.prompts.ExpectMessage("Continue with next attempt to update modules ?", a, [&] {
            if (c.lateWhen.empty())
                inject();
        });
    if (!c.dialogFirst.empty())
        tp.prompts.ExpectModal(c.dialogFirst);
    for (const auto& m : c.messages)
        tp.prompts.ExpectMessage(m);
    ExpectResultDialog();
    BitBtnUpdateClick(p);
    SetSessionFileWriter(nullptr);
    EXPECT_TRUE(c.lateFaults.empty() || injected);

    EXPECT_TRUE(tp.prompts.AllUsed());
    if (HasFailure())
        for (auto& l : Log())
            std::cerr << l << "\n";
    EXPECT_EQ(resultText, "Update failed.");
    EXPECT_FALSE(Logged("Update complete."));
    for (const auto& line : c.logged)
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(FileExists(p.DevStatusIniPath), c.sessionKept);
    if (c.sessionKept)
        EXPECT_EQ(ReadDeviceStatusFile(p), 2); // the next connect resumes
    EXPECT_FALSE(p.view.Control("BitBtnUpdate").enabled);
    if (c.cpConversionFails) {
        // The CP keeps its firmware and its parameters: never erased, never written.
        EXPECT_EQ(Requests(0x01, 0x0C), 0);
        EXPECT_EQ(Requests(0x01, 0x10), 0);
        EXPECT_EQ(DevStatus("Updated devices", "CP"), "Update error");
        EXPECT_FALSE(MarkerFileExists(p, kCP));
        EXPECT_TRUE(MarkerFileExists(p, kPSTN));
    }
    for (const auto& [key, value] : c.records)
        EXPECT_EQ(DevStatus("Updated devices", key), value) << key;
    for (const auto& [index, exists] : c.markers)
        EXPECT_EQ(MarkerFileExists(p, index), exists) << DeviceKey(index);
    for (uint8_t a : c.neverErased)
        EXPECT_EQ(Requests(a, 0x0C), 0) << int(a);
    for (const auto& [line, n] : c.logCounts)
        EXPECT_EQ(LogCount(line), n) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateFailures,
    ::testing::Values(
        FailureCase{"TransferFailsRetryNo", "fault nack target=F3 count=0\n", {MsgAnswer::No},
                    {"PSTN Update Failed."},
                    {"Update failed for device: PSTN", "PSTN update error:4"}, true},
        FailureCase{"TransferFailsRetryYesThenNo", "fault nack target=F3 count=0\n", {MsgAnswer::Yes, MsgAnswer::No},
                    {"PSTN Update Failed."}, {"Check all devices for Bootload mode"}, true},
        FailureCase{"EraseFails", "fault no-reply target=41 at=3 count=0\n", {MsgAnswer::No}, {},
                    {"HA update error:3", "Flash erasing fail"}, true},
        FailureCase{"CpConversionFails", "", {MsgAnswer::No}, {},
                    {kLogCpNotConverted, "Control Panel update error:5"}, true, true},
        // The PSTN never leaves its erased state: its status after the end
        // of programming reads 85, on both attempts.
        FailureCase{"StatusAfterEndIsNot5", "fault stay-erased target=F3 count=0\n", {MsgAnswer::No},
                    {"PSTN Update Failed."},
                    {"End program for device: PSTN", "PSTN update error:2", "Program erased", "PSTNUpdate Failed."},
                    true, false, "", "", false,
                    {{"CP", "Program updated"}, {"PSTN", "Update error"}},
                    {{kCP, true}, {kPSTN, false}}, {}, {{"End program for device: PSTN", 2}}},
        FailureCase{"NoStatusAfterEnd", "fault no-status-after-end target=F3 count=0\n", {MsgAnswer::No},
                    {"PSTN Update Failed."},
                    {"End program for device: PSTN", "PSTN update error:1", "PSTN Update fail"},
                    true, false, "", "", false,
                    {{"CP", "Program updated"}, {"PSTN", "Update error"}},
                    {{kCP, true}, {kPSTN, false}}, {}, {{"End program for device: PSTN", 2}}},
        // The connection module is gone by the time the PSTN has failed
        // twice: the run stops at once, before the HA and before the
        // retry question.
        FailureCase{"ModuleGoneAfterTwoFailures", "fault nack target=F3 count=0\n", {}, {"PSTN Update Failed."},
                    {"PSTN update error:4"}, true, false, "fault module-gone\n", "CP=Program updated", false,
                    {{"CP", "Program updated"}}, {{kCP, true}, {kPSTN, false}, {kHA, false}}, {0x41},
                    {{"Erasing PSTN .", 2}}, "TFormCommError"},
        // The user goes on, but the HA has left bootload mode and answers
        // no status request any more: three attempts to bring it back, then
        // the run ends with its failure kept.
        FailureCase{"BootloadReentryFailsThreeTimes", "fault nack target=F3 count=0\n", {MsgAnswer::Yes}, {},
                    {"Update failed for device: PSTN"}, true, false,
                    "fault never-bootload target=41\nfault no-reply target=41 count=0\n", "", true,
                    {{"CP", "Program updated"}, {"PSTN", "Update error"}, {"HA", "Program updated"}},
                    {{kCP, true}, {kPSTN, false}, {kHA, true}}, {},
                    {{"Check all devices for Bootload mode", 4}, {"Erasing PSTN .", 2}}},
        // The CP is programmed but its converted parameters are refused from
        // the second chunk on: the CP counts as failed, on both attempts.
        FailureCase{"CpParameterWriteBackFails", "fault nack target=params at=2 count=0\n", {MsgAnswer::No},
                    {"Control Panel Update Failed."},
                    {kLogCpParamsNotWritten, "Control Panel update error:6"}, true, false, "", "", false,
                    {{"CP", "Update error"}, {"PSTN", "Program updated"}, {"HA", "Program updated"}},
                    {{kCP, false}, {kPSTN, true}, {kHA, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nv::test
