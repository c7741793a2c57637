// An update against the panel simulator with firmware files as compilers
// write them and as they arrive damaged.
//
// A file the converter refuses (a record with a wrong checksum, data outside
// the image such as a PIC18's data-EEPROM contents at F00000) is found
// before its device is touched: that device is never erased (nor, for the
// CP, are its parameters read), the log names the file, the others are
// programmed, and the run never reads "Update complete.".
//
// A PIC18 file with its configuration bytes at 300000 (and ID locations at
// 200000), above the processor's image limit, is programmed up to the limit;
// the log says once what is not sent.
#include "../images/Tools.h"
#include "Connect.h"
#include "CpParamCopy.h"
#include "CpParamTransfer.h"
#include "DemoUpdatePanel.h"
#include "ImagePrep.h"
#include "SessionSim.h"
#include "UpdateRun.h"


namespace nv::test {
namespace {

const std::string kDemo = NV_DEMO_DIR;

// The demo panel: CP, PSTN and HA, each with a new version to program.
const std::string kScenario = panelsim::kDemoUpdatePanel;
constexpr const char* kSections = panelsim::kDemoUpdateSections;

enum class Spoil {
    None,
    Outside, // 16 more bytes at `outsideAt` (a device address outside the image)
    Corrupt, // one data digit changed, so a record's checksum is wrong
};

struct DeviceFile {
    const char* file;
    uint8_t address;
    const char* key;
    const char* name;   // as the log names the device
    uint32_t first;     // the first device byte address the file programs
    Spoil spoil = Spoil::None;
    uint32_t outsideAt = 0;
    std::string line = {}; // spoilt: the log line that refuses the file
    // PIC18 configuration bytes at 300000 and, when set, ID locations at
    // 200000 in the file besides its code (for the PSTN's file only).
    bool configuration = false;
    bool idLocations = false;
};

struct Case {
    const char* name;
    std::vector<DeviceFile> devices;
    const char* lastGivenUp; // named by the failure report
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

bool Motorola(const DeviceFile& d) { return std::string_view(d.file).ends_with(".mhx"); }

class FirmwareFiles : public SessionSimAt<10> {
protected:
    // The demo panel with its files as `devices` say, the PSTN's processor
    // named `pstnCpu` in the description; then Connect.
    void SetUpPanel(const std::vector<DeviceFile>& devices, const std::string& pstnCpu = "PIC18")
    {
        Start(kScenario, "9600,n,8,1");
        for (const auto& d : devices)
            WriteFirmware(d);
        WriteBootIni();
        std::string sections = kSections;
        const std::string pic18 = "CPU=PIC18\r\nSA=0400";
        sections.replace(sections.find(pic18), pic18.size(), "CPU=" + pstnCpu + "\r\nSA=0400");
        WriteDescription(sections);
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
        // The demo file's code only (its own configuration bytes are replaced
        // by the case's).
        std::string inputs = Quote(kDemo + "/" + d.file) + format + (Motorola(d) ? "" : " -crop 0 0x8000");
        const auto add = [&](const std::string& name, const std::string& bytes, uint32_t at) {
            WriteBytes(tp.dir.File(name), bytes);
            inputs += " " + Quote(tp.dir.File(name)) + " -binary -offset " + std::to_string(at);
        };
        if (d.spoil == Spoil::Outside)
            add("outside.bin", RandomBytes(16, d.address), d.outsideAt);
        if (d.configuration)
            add("config.bin", kConfigurationBytes, 0x300000);
        if (d.idLocations)
            add("id.bin", RandomBytes(8, 0x200000), 0x200000);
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
    // The 14 configuration bytes of a PIC18 (CONFIG1L to CONFIG7H) as a
    // compiler writes them.
    inline static const std::string kConfigurationBytes{"\x00\x22\x1F\x1E\x00\x81\x85\x00\x0F\xC0\x0F\xE0\x0F\x40",
                                                        14};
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

class FirmwareBeforeErase : public FirmwareFiles, public ::testing::WithParamInterface<Case> {};

TEST_P(FirmwareBeforeErase, AFileThatCannotBeProgrammedNeverErasesItsDevice)
{
    const Case& c = GetParam();
    SetUpPanel(c.devices);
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
        const std::string& line = d.line;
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
        Case{"PstnDataEepromOutsideTheImageAndHaCorrupt",
             {{"cp.mhx", 0x01, "CP", "Control Panel", 0xFC0000},
              {"pstn.hex", 0xF3, "PSTN", "PSTN", 0x400, Spoil::Outside, 0xF00000,
               "Hex to Bin Converting error. Device:001    Processor:PIC18  HexFile:pstn.hex", true},
              {"ha.hex", 0x41, "HA", "HA", 0, Spoil::Corrupt, 0,
               "Hex to Bin Converting error. Device:001    Processor:PIC16  HexFile:ha.hex"}},
             "HA"},
        // Configuration bytes do not save a file with a checksum error.
        Case{"PstnWithConfigurationBytesCorrupt",
             {{"cp.mhx", 0x01, "CP", "Control Panel", 0xFC0000},
              {"pstn.hex", 0xF3, "PSTN", "PSTN", 0x400, Spoil::Corrupt, 0,
               "Hex to Bin Converting error. Device:001    Processor:PIC18  HexFile:pstn.hex", true, true},
              {"ha.hex", 0x41, "HA", "HA", 0}},
             "PSTN"},
        // 8 MiB above the CP's start address: outside the image.
        Case{"CpOutsideTheImage",
             {{"cp.mhx", 0x01, "CP", "Control Panel", 0xFC0000, Spoil::Outside, 0x17C0000,
               "Hex to Bin Converting error. Device:001    Processor:FUJITSU  HexFile:cp.mhx"},
              {"pstn.hex", 0xF3, "PSTN", "PSTN", 0x400},
              {"ha.hex", 0x41, "HA", "HA", 0}},
             "Control Panel"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- configuration bytes above the image limit

struct LimitCase {
    const char* cpu;
    bool idLocations;
    const char* firstNotSent; // as the log line names it
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.cpu << (c.idLocations ? " with ID locations" : ""); }

class ConfigurationBytes : public FirmwareFiles, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ConfigurationBytes, AreNotSentAndTheDeviceIsProgrammed)
{
    const LimitCase& c = GetParam();
    const DeviceFile pstn{"pstn.hex", 0xF3, "PSTN", "PSTN", 0x400, Spoil::None, 0, "", true, c.idLocations};
    SetUpPanel({{"cp.mhx", 0x01, "CP", "Control Panel", 0xFC0000}, pstn, {"ha.hex", 0x41, "HA", "HA", 0}}, c.cpu);
    if (HasFatalFailure())
        return;

    std::string resultText;
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    tp.prompts.ExpectModal("TFormUpdateErr", DialogResult::Ok, [&] {
        resultText = p.session.UpdateDone && !p.session.UpdateError ? "Update complete." : "Update failed.";
    });
    BitBtnUpdateClick(p);

    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_EQ(resultText, "Update complete.");
    EXPECT_EQ(LogCount("Update complete."), 1);
    EXPECT_EQ(DevStatus("Updated devices", "PSTN"), "<none>") << "the session files are gone";
    // Byte-exact over the PSTN's range, as srec_cat reads the file.
    EXPECT_EQ(Flash(0xF3, 0x400, 0x7FFF), FileBytes(pstn, 0x400, 0x7FFF));
    EXPECT_EQ(LogCount(std::string(kLogBeyondLimit) + "007FFF" + kLogBeyondLimitFirst + c.firstNotSent +
                       kLogBeyondLimitEnd + kLogHexFile + "pstn.hex"),
              1);
    EXPECT_EQ(LogCount("Hex to Bin Converting error. Device:001    Processor:" + std::string(c.cpu) +
                       "  HexFile:pstn.hex"),
              0);
    if (HasFailure())
        for (auto& l : Log())
            std::cerr << l << "\n";
}

INSTANTIATE_TEST_SUITE_P(Pic18, ConfigurationBytes,
                         ::testing::Values(LimitCase{"PIC18", false, "300000"}, LimitCase{"PIC18", true, "200000"},
                                           LimitCase{"PIC18LF2420", false, "300000"},
                                           LimitCase{"PIC18F65J10", false, "300000"}),
                         [](const auto& info) {
                             return std::string(info.param.cpu) + (info.param.idLocations ? "WithIdLocations" : "");
                         });

} // namespace
} // namespace nv::test
