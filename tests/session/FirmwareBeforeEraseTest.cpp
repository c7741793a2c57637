// An update against the panel simulator in which a device's firmware file
// cannot be programmed: data past its processor's image limit, or a file
// the converter refuses. The file is converted and checked before the
// device is touched: that device is never erased (nor, for the CP, are its
// parameters read), the log names the file and the first address past the
// limit, the others are programmed, and the run never reads "Update
// complete.".
#include "../images/Tools.h"
#include "Connect.h"
#include "CpParamCopy.h"
#include "CpParamTransfer.h"
#include "DemoUpdatePanel.h"
#include "ImagePrep.h"
#include "SessionSim.h"
#include "UpdateRun.h"

#include <cstdio>

namespace nv::test {
namespace {

const std::string kDemo = NV_DEMO_DIR;

// The demo panel: CP, PSTN and HA, each with a new version to program.
const std::string kScenario = panelsim::kDemoUpdatePanel;
constexpr const char* kSections = panelsim::kDemoUpdateSections;

enum class Spoil {
    None,
    PastLimit, // 16 more bytes at `pastLimitAt` (a device address)
    Corrupt,   // one data digit changed, so a record's checksum is wrong
};

struct DeviceFile {
    const char* file;
    uint8_t address;
    const char* key;
    const char* name;   // as the log names the device
    uint32_t first;     // the first device byte address the file programs
    Spoil spoil = Spoil::None;
    uint32_t pastLimitAt = 0;
    const char* limit = ""; // past the limit: the limit, as the log line names it
    std::string line = {};  // corrupt: the log line that refuses the file
};

struct Case {
    const char* name;
    std::vector<DeviceFile> devices;
    const char* lastGivenUp; // named by the failure report
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

bool Motorola(const DeviceFile& d) { return std::string_view(d.file).ends_with(".mhx"); }

class FirmwareBeforeErase : public SessionSimAt<10>, public ::testing::WithParamInterface<Case> {
protected:
    // The demo files, spoilt as the case says; then Connect.
    void SetUpPanel(const Case& c)
    {
        Start(kScenario, "9600,n,8,1");
        for (const auto& d : c.devices)
            WriteFirmware(d);
        WriteBootIni();
        WriteDescription(kSections);
        MakeFolder("ConvInfo");
        tp.tamrel.ExpectConvert({});
        AcConnectExecute(p);
        ASSERT_TRUE(p.view.Control("BitBtnUpdate").enabled);
        ASSERT_EQ(Ticked(), (std::vector<std::string>{"CP", "PSTN", "HA"}));
    }
    void WriteFirmware(const DeviceFile& d)
    {
        const std::string format = Motorola(d) ? " -motorola" : " -intel";
        // S-records with CR LF between them, as the Windows tools write them.
        const std::string out = " -o " + Quote(tp.dir.File(d.file)) + format + (Motorola(d) ? " -crlf" : "");
        std::string inputs = Quote(kDemo + "/" + d.file) + format;
        if (d.spoil == Spoil::PastLimit) {
            WriteBytes(tp.dir.File("past.bin"), RandomBytes(16, d.address));
            inputs += " " + Quote(tp.dir.File("past.bin")) + " -binary -offset " + std::to_string(d.pastLimitAt);
        }
        RunTool("srec_cat " + inputs + out);
        if (d.spoil == Spoil::Corrupt) {
            // The first data record's first data digit (Intel HEX: ":", count,
            // address, type 00, data).
            std::string text = ReadBytes(tp.dir.File(d.file));
            size_t record = text.find(':');
            while (record != std::string::npos && text.compare(record + 7, 2, "00") != 0)
                record = text.find(':', record + 1);
            ASSERT_NE(record, std::string::npos);
            char& digit = text[record + 9];
            digit = digit == '0' ? '1' : '0';
            WriteBytes(tp.dir.File(d.file), text);
        }
    }
    // srec_cat's reading of a device's file from `first` to `last`.
    std::string FileBytes(const DeviceFile& d, uint32_t first, uint32_t last)
    {
        const std::string range = std::to_string(first) + " " + std::to_string(uint64_t(last) + 1);
        RunTool("srec_cat " + Quote(tp.dir.File(d.file)) + (Motorola(d) ? " -motorola" : " -intel") + " -crop " +
                range + " -fill 0xFF " + range + " -offset -" + std::to_string(first) + " -o " +
                Quote(tp.dir.File("oracle.bin")) + " -binary");
        return ReadBytes(tp.dir.File("oracle.bin"));
    }
};

TEST_P(FirmwareBeforeErase, AFileThatCannotBeProgrammedNeverErasesItsDevice)
{
    const Case& c = GetParam();
    SetUpPanel(c);
    if (HasFatalFailure())
        return;
    std::string resultText;
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    tp.prompts.ExpectMessage("Continue with next attempt to update modules ?", MsgAnswer::No);
    tp.prompts.ExpectMessage(std::string(c.lastGivenUp) + " Update Failed.");
    tp.prompts.ExpectModal("TFormUpdateErr", DialogResult::Ok, [&] {
        resultText = p.session.UpdateDone && !p.session.UpdateError ? "Update complete." : "Update failed.";
    });
    BitBtnUpdateClick(p);

    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_EQ(resultText, "Update failed.");
    EXPECT_FALSE(Logged("Update complete."));
    for (const auto& d : c.devices) {
        SCOPED_TRACE(d.file);
        if (d.spoil == Spoil::None) {
            // Programmed: erased once, its file in its flash.
            EXPECT_EQ(Requests(d.address, 0x0C), 1);
            EXPECT_EQ(DevStatus("Updated devices", d.key), "Program updated");
            EXPECT_EQ(Flash(d.address, d.first, d.first + 0xFF), FileBytes(d, d.first, d.first + 0xFF));
            continue;
        }
        // Refused on both attempts, never erased.
        EXPECT_EQ(Requests(d.address, 0x0C), 0);
        EXPECT_EQ(LogCount("Update failed for device: " + std::string(d.name)), 2);
        EXPECT_EQ(LogCount("Erasing " + std::string(d.name) + " ."), 0);
        EXPECT_EQ(DevStatus("Updated devices", d.key), "Update error");
        std::string line = d.line;
        if (d.spoil == Spoil::PastLimit) {
            // srec_info's reading: the file's lowest address past the limit.
            const auto past = LowestDataAddress(Quote(tp.dir.File(d.file)) + (Motorola(d) ? " -motorola" : " -intel") +
                                                " -crop " + std::to_string(std::stoull(d.limit, nullptr, 16) + 1) +
                                                " 0x100000000");
            ASSERT_TRUE(past.has_value());
            char text[20];
            std::snprintf(text, sizeof text, "%06llX", static_cast<unsigned long long>(*past));
            line = kLogBeyondLimit + std::string(d.limit) + kLogBeyondLimitFirst + text + kLogHexFile + d.file;
        }
        EXPECT_EQ(LogCount(line), 2) << line;
        if (d.address == 0x01) {
            // The CP's parameters were neither read nor converted.
            EXPECT_FALSE(Logged(kLogCpUploadStart));
            EXPECT_FALSE(FileExists(CpParamsCopyPath(p)));
            for (const auto& call : tp.tamrel.calls)
                EXPECT_NE(call.function, "BufToBuf");
        }
    }
    EXPECT_TRUE(Logged(std::string(c.lastGivenUp) + " update error:4"));
    if (HasFailure())
        for (auto& l : Log())
            std::cerr << l << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Files, FirmwareBeforeErase,
    ::testing::Values(
        Case{"PstnPastItsLimitAndHaCorrupt",
             {{"cp.mhx", 0x01, "CP", "Control Panel", 0xFC0000},
              {"pstn.hex", 0xF3, "PSTN", "PSTN", 0x400, Spoil::PastLimit, 0x8000, "007FFF"},
              {"ha.hex", 0x41, "HA", "HA", 0, Spoil::Corrupt, 0, "",
               "Hex to Bin Converting error. Device:001    Processor:PIC16  HexFile:ha.hex"}},
             "HA"},
        Case{"CpPastItsLimit",
             {{"cp.mhx", 0x01, "CP", "Control Panel", 0xFC0000, Spoil::PastLimit, 0x1000000, "FFFFFF"},
              {"pstn.hex", 0xF3, "PSTN", "PSTN", 0x400},
              {"ha.hex", 0x41, "HA", "HA", 0}},
             "Control Panel"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nv::test
