// UpdateCPParameters as a table against the scripted conversion library,
// with the parameter memory read from the panel simulator over a
// pseudo-terminal: which calls reach the library, in which folder, whether
// the memory is read, the image that results, the session-file record and
// the log lines.
#include "CpParamSupport.h"

#include "CpParamConversion.h"

#include <gtest/gtest.h>

namespace nv::test {
namespace {

using CheckStep = ScriptedTamrel::CheckStep;
using ConvertStep = ScriptedTamrel::ConvertStep;

// Marks that the scripted conversions leave in the image.
constexpr uint8_t kMark1 = 0xA1; // byte 0, by the first conversion
// The two marks sit at different bytes, so the image check at the end can tell whether the first
// conversion, the second conversion or both reached the image.
constexpr uint8_t kMark2 = 0xB2; // byte 1, by the second

// Builds a conversion step that returns code 0 and does not throw, then writes value at index at
// of the image it is handed. ConversionFails and ConversionThrows show the first two fields: the
// result code and whether the step throws.
ConvertStep Mark(size_t at, uint8_t value)
{
    return ConvertStep{0, false, [at, value](std::vector<uint8_t>& image) { image[at] = value; }};
}

// One row of the table. It holds the inputs (versions, scripted steps, panel type, family flag,
// starting ConvInfo section, simulator faults) and everything expected afterwards. The trailing
// defaulted fields are filled by position: the CommunicationModule row gives panelType 2,
// newFamily true, convInfoSection "ConvInfo", no faults and convInfoAfter "ConvInfoKRVQ".
struct ConversionCase {
    const char* name;
    std::string current, target; // software version strings of the CP
    std::vector<CheckStep> checks;
    std::vector<ConvertStep> conversions;
    // Expected both as the return value of UpdateCPParameters and as the CpParamsConverted flag
    // afterwards.
    bool result;
    // 128 is a full read of the memory, which also switches on the image comparison at the end. 1
    // is a read stopped at its first chunk, and 0 is no read at all.
    int reads;                      // parameter read requests on the bus
    std::vector<std::string> calls; // "Check S10203>S10305 ConvInfo", "BufToBuf S10203>S10305"
    std::vector<std::string> log;   // from "Check for CP-Param update" on
    std::string status;             // [Update CP Parameters] Status afterwards
    // Counted by the session-file writer installed in the test. SecondPassFails expects 1 here
    // while its result is false.
    int uploadRecords = 0;          // writes of DevStatus.INI with Status "Upload"
    // 1 stands for kMark1 at byte 0 and 2 for kMark2 at byte 1; the test body maps them the same
    // way.
    std::vector<int> marks{};       // which conversions reached the image (1, 2)
    int panelType = 0;
    bool newFamily = false;
    std::string convInfoSection = "ConvInfo";
    // Appended to the simulator's script by StartPanel, in the form used by the ReadFails row.
    std::string faults = "";
    std::string convInfoAfter = "";     // ConvInfoSection afterwards (empty: unchanged)
};
// Lets gtest name a failing row by its name instead of dumping every field.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

// The two log lines added by a successful read of the parameter memory. Rows splice them between
// the check lines and the conversion lines.
const std::vector<std::string> kRead = {"CP Parameters Upload start", "CP Parameters Upload complete"};

// Concatenates the parts in order, so a row's log reads as: before the read, kRead, after the
// read.
std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Rows stopped by the versions or by the check expect no read and no BufToBuf call. Rows that
// reach a conversion read the memory first, and the two-pass rows read it only once for both
// passes. DottedDestination shows the check's "S1.03.05" becoming the conversion target S10305.
// MainType1To2InTwoPasses goes from S10203 to S20205 through S20104: the first pass runs in
// ConvInfo, the second in ConvInfoKes.
const ConversionCase kCases[] = {
    {"IdenticalVersions", "CP010203", "CP010203", {}, {}, false, 0,
     {"Check S10203>S10203 ConvInfo"},
     {"Check for CP-Param update from version: S10203 to S10203", "Converting directory:ConvInfo",
      "Tamrel_Check Pass:1  Sour.Ver:S10203 Dest.Ver:S10203", "Possible CP-Param version for update: S10203",
      "Identical CP-Parameters versions!", "CP parameters update suspended"},
     "Identical"},
    {"SourceAtMaxKnown", "CP010305", "CP010401", {CheckStep{0, false, "S10305", 0x10305}}, {}, false, 0,
     {"Check S10305>S10401 ConvInfo"},
     {"Check for CP-Param update from version: S10305 to S10401", "Converting directory:ConvInfo",
      "Tamrel_Check Pass:1  Sour.Ver:S10305 Dest.Ver:S10401", "Max Known Version: S10305",
      "CP parameters update suspended"},
     ""},
    {"SourceAboveMaxKnown", "CP010401", "CP010402", {CheckStep{0, false, std::nullopt, 0x305}}, {}, false, 0,
     {"Check S10401>S10402 ConvInfo"},
     {"Check for CP-Param update from version: S10401 to S10402", "Converting directory:ConvInfo",
      "Tamrel_Check Pass:1  Sour.Ver:S10401 Dest.Ver:S10402", "Max Known Version: S00305",
      "CP parameters update suspended"},
     ""},
    {"CheckThrows", "CP010203", "CP010305", {CheckStep{0, true}}, {}, false, 0, {"Check S10203>S10305 ConvInfo"},
     {"Check for CP-Param update from version: S10203 to S10305", "Converting directory:ConvInfo",
      "Tamrel_Check Pass:1  Sour.Ver:S10203 Dest.Ver:S10305", "Tamrel_Check Result: Exception!",
      "CP parameters update suspended"},
     ""},
    {"CheckNonZero", "CP010203", "CP010305", {CheckStep{7}}, {}, false, 0, {"Check S10203>S10305 ConvInfo"},
     {"Check for CP-Param update from version: S10203 to S10305", "Converting directory:ConvInfo",
      "Tamrel_Check Pass:1  Sour.Ver:S10203 Dest.Ver:S10305", "Tamrel_Check Result:7",
      "CP parameters update suspended"},
     ""},
    {"DottedDestination", "CP010203", "CP010399", {CheckStep{0, false, "S1.03.05"}}, {Mark(0, kMark1)}, true, 128,
     {"Check S10203>S10399 ConvInfo", "BufToBuf S10203>S10305"},
     Lines({{"Check for CP-Param update from version: S10203 to S10399", "Converting directory:ConvInfo",
             "Tamrel_Check Pass:1  Sour.Ver:S10203 Dest.Ver:S10399", "Possible CP-Param version for update: S10305"},
            kRead,
            {"Converting CP parameters Sour.Ver:S10203 Dest.Ver:S10305", "Converting CP Parameters complete!"}}),
     "Upload", 1, {1}},
    {"MainType1To2InTwoPasses", "CP010203", "CP020205", {}, {Mark(0, kMark1), Mark(1, kMark2)}, true, 128,
     {"Check S10203>S20104 ConvInfo", "BufToBuf S10203>S20104", "Check S20104>S20205 ConvInfoKes",
      "BufToBuf S20104>S20205"},
     Lines({{"Check for CP-Param update from version: S10203 to S20205", "Converting directory:ConvInfo",
             "Tamrel_Check Pass:1  Sour.Ver:S10203 Dest.Ver:S20104", "Possible CP-Param version for update: S20104"},
            kRead,
            {"Converting CP parameters Sour.Ver:S10203 Dest.Ver:S20104", "Converting CP Parameters complete!",
             "Converting directory:ConvInfoKes", "Tamrel_Check Pass:2  Sour.Ver:S20104 Dest.Ver:S20205",
             "Possible CP-Param version for update: S20205",
             "Converting CP parameters Sour.Ver:S20104 Dest.Ver:S20205", "Converting CP Parameters complete!"}}),
     "Upload", 2, {1, 2}},
    // To the bridge version itself: the first pass already lands on the
    // target, and its image is the one to write back.
    {"MainType1To2WithTheBridgeAsTarget", "CP010203", "CP020104", {}, {Mark(0, kMark1)}, true, 128,
     {"Check S10203>S20104 ConvInfo", "BufToBuf S10203>S20104"},
     Lines({{"Check for CP-Param update from version: S10203 to S20104", "Converting directory:ConvInfo",
             "Tamrel_Check Pass:1  Sour.Ver:S10203 Dest.Ver:S20104", "Possible CP-Param version for update: S20104"},
            kRead,
            {"Converting CP parameters Sour.Ver:S10203 Dest.Ver:S20104", "Converting CP Parameters complete!"}}),
     "Upload", 1, {1}},
    // The second pass fails: the image is converted only to the bridge
    // version and must not be written back.
    {"SecondPassFails", "CP010203", "CP020205", {CheckStep{}, CheckStep{5}}, {Mark(0, kMark1)}, false, 128,
     {"Check S10203>S20104 ConvInfo", "BufToBuf S10203>S20104", "Check S20104>S20205 ConvInfoKes"},
     Lines({{"Check for CP-Param update from version: S10203 to S20205", "Converting directory:ConvInfo",
             "Tamrel_Check Pass:1  Sour.Ver:S10203 Dest.Ver:S20104", "Possible CP-Param version for update: S20104"},
            kRead,
            {"Converting CP parameters Sour.Ver:S10203 Dest.Ver:S20104", "Converting CP Parameters complete!",
             "Converting directory:ConvInfoKes", "Tamrel_Check Pass:2  Sour.Ver:S20104 Dest.Ver:S20205",
             "Tamrel_Check Result:5", "CP parameters update suspended"}}),
     "Upload", 1, {1}},
    {"MainType2To1OnePassInTheChosenFolder", "CP020205", "CP010305", {}, {Mark(0, kMark1)}, true, 128,
     {"Check S20205>S10305 ConvInfoGPRS", "BufToBuf S20205>S10305"},
     Lines({{"Check for CP-Param update from version: S20205 to S10305", "Converting directory:ConvInfoGPRS",
             "Tamrel_Check Pass:1  Sour.Ver:S20205 Dest.Ver:S10305", "Possible CP-Param version for update: S10305"},
            kRead,
            {"Converting CP parameters Sour.Ver:S20205 Dest.Ver:S10305", "Converting CP Parameters complete!"}}),
     "Upload", 1, {1}, 0, false, "ConvInfoGPRS"},
    {"MainType2To2InConvInfoKes", "CP020104", "CP020205", {}, {Mark(0, kMark1)}, true, 128,
     {"Check S20104>S20205 ConvInfoKes", "BufToBuf S20104>S20205"},
     Lines({{"Check for CP-Param update from version: S20104 to S20205", "Converting directory:ConvInfoKes",
             "Tamrel_Check Pass:1  Sour.Ver:S20104 Dest.Ver:S20205", "Possible CP-Param version for update: S20205"},
            kRead,
            {"Converting CP parameters Sour.Ver:S20104 Dest.Ver:S20205", "Converting CP Parameters complete!"}}),
     "Upload", 1, {1}},
    {"CommunicationModulePanelTakesTheFamilyFolder", "CP040134", "CP041001", {}, {Mark(0, kMark1)}, true, 128,
     {"Check S40134>S41001 ConvInfoKRVQ", "BufToBuf S40134>S41001"},
     Lines({{"Check for CP-Param update from version: S40134 to S41001", "Converting directory:ConvInfoKRVQ",
             "Tamrel_Check Pass:1  Sour.Ver:S40134 Dest.Ver:S41001", "Possible CP-Param version for update: S41001"},
            kRead,
            {"Converting CP parameters Sour.Ver:S40134 Dest.Ver:S41001", "Converting CP Parameters complete!"}}),
     "Upload", 1, {1}, 2, true, "ConvInfo", "", "ConvInfoKRVQ"},
    {"ConversionFails", "CP010203", "CP010305", {}, {ConvertStep{3}}, false, 128,
     {"Check S10203>S10305 ConvInfo", "BufToBuf S10203>S10305"},
     Lines({{"Check for CP-Param update from version: S10203 to S10305", "Converting directory:ConvInfo",
             "Tamrel_Check Pass:1  Sour.Ver:S10203 Dest.Ver:S10305", "Possible CP-Param version for update: S10305"},
            kRead,
            {"Converting CP parameters Sour.Ver:S10203 Dest.Ver:S10305", "Converting CP failed!."}}),
     ""},
    {"ConversionThrows", "CP010203", "CP010305", {}, {ConvertStep{0, true}}, false, 128,
     {"Check S10203>S10305 ConvInfo", "BufToBuf S10203>S10305"},
     Lines({{"Check for CP-Param update from version: S10203 to S10305", "Converting directory:ConvInfo",
             "Tamrel_Check Pass:1  Sour.Ver:S10203 Dest.Ver:S10305", "Possible CP-Param version for update: S10305"},
            kRead,
            {"Converting CP parameters Sour.Ver:S10203 Dest.Ver:S10305", "Converting CP failed!."}}),
     ""},
    {"ReadFails", "CP010203", "CP010305", {}, {}, false, 1, {"Check S10203>S10305 ConvInfo"},
     {"Check for CP-Param update from version: S10203 to S10305", "Converting directory:ConvInfo",
      "Tamrel_Check Pass:1  Sour.Ver:S10203 Dest.Ver:S10305", "Possible CP-Param version for update: S10305",
      "CP Parameters Upload start", "Timeout: EE_Read_CMD Responce", "CP Parameters Upload fail",
      "CP Default parameters upload failed!!!"},
     "", 0, {}, 0, false, "ConvInfo", "fault no-reply target=params at=1\n"},
};

// Combines the simulated panel on a pseudo-terminal with the table row under test.
class UpdateCpParameters : public CpParamSim, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(UpdateCpParameters, Case)
{
    const ConversionCase& c = GetParam();
    // The row's fault script goes into the panel before it starts. For ReadFails this leaves the
    // first parameter request unanswered.
    StartPanel(c.faults);
    int uploadRecords = 0;
    // Counts writes of DevStatus.INI that contain Status=Upload, then still writes the file,
    // because CpParamsStatus reads it back later.
    SetSessionFileWriter([&](const std::string& path, std::string_view data, std::string* error) {
        if (path == p.paths.DevStatusIniPath && data.find("Status=Upload") != std::string_view::npos)
            ++uploadRecords;
        return WriteFileAtomic(path, data, error);
    });
    // The log shows how these are taken: CP010203 appears as S10203.
    p.panel.devices[kCP].updateRecord.SV = c.current;
    p.panel.devices[kCP].targetSV = c.target;
    p.panel.PanelType = c.panelType;
    p.panel.NewCpFamily = c.newFamily;
    p.description.ConvInfoSection = c.convInfoSection;
    // Steps are queued in the order the passes consume them. SecondPassFails queues a default step
    // for pass 1 and code 5 for pass 2.
    for (const auto& s : c.checks)
        tp.tamrel.ExpectCheck(s);
    for (const auto& s : c.conversions)
        tp.tamrel.ExpectConvert(s);
    // Zeroed so a row that never reads can be checked against an all-zero image at the end.
    p.cpParams.CpParamImage.fill(0);

    const bool result = UpdateCPParameters(p);
    // Clears the writer here because the lambda holds a reference to uploadRecords, a local of
    // this test.
    SetSessionFileWriter({});

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(p.cpParams.CpParamsConverted, c.result);
    int reads = 0;
    // Counts only read requests. Write requests are checked separately just below.
    for (const auto& f : ParamFrames())
        reads += f.command == bus::CMD_EE_READ;
    EXPECT_EQ(reads, c.reads);
    // Only reading is expected from UpdateCPParameters. That is also why the simulator's memory
    // can serve as the expected image later.
    EXPECT_TRUE(Writes().empty()) << "the conversion never writes";

    std::vector<std::string> calls;
    // Renders each call as "Function source>destination", adding the folder only when the call
    // recorded one. The BufToBuf calls carry none.
    for (const auto& call : tp.tamrel.calls)
        calls.push_back(call.function + " " + call.source + ">" + call.destination +
                        (call.convInfo.empty() ? "" : " " + call.convInfo));
    EXPECT_EQ(calls, c.calls);
    // A converted image is written back with the library's notes on the
    // versions of the conversion that produced it: the last one.
    if (c.result) {
        ASSERT_FALSE(tp.tamrel.calls.empty());
        const auto& last = tp.tamrel.calls.back();
        ASSERT_EQ(last.function, "BufToBuf");
        EXPECT_EQ(TamrelVersionText(p.cpParams.conversion.source), last.source);
        EXPECT_EQ(TamrelVersionText(p.cpParams.conversion.target), last.destination);
    }

    const auto log = Log();
    // rfind at position 0 is a starts-with test. The comparison starts at the first line that
    // begins with the check prefix, because the lines before it come from setting up.
    auto from = std::find_if(log.begin(), log.end(),
                             [](const std::string& l) { return l.rfind(kLogCheckCpParamUpdate, 0) == 0; });
    ASSERT_NE(from, log.end());
    // The check line must not be first, and the line just before it must be a single blank, which
    // acts as the separator.
    ASSERT_NE(from, log.begin());
    EXPECT_EQ(*(from - 1), " ");
    EXPECT_EQ(std::vector<std::string>(from, log.end()), c.log);

    EXPECT_EQ(CpParamsStatus(), c.status);
    EXPECT_EQ(uploadRecords, c.uploadRecords);
    // An empty convInfoAfter means the section must be unchanged. Only the CommunicationModule row
    // expects it to be replaced, by ConvInfoKRVQ.
    EXPECT_EQ(p.description.ConvInfoSection, c.convInfoAfter.empty() ? c.convInfoSection : c.convInfoAfter);

    // The image: as read, with the marks of the conversions that reached it.
    if (c.reads == 128) {
        auto expected = SimParams();
        for (int m : c.marks)
            expected[m == 1 ? 0 : 1] = m == 1 ? kMark1 : kMark2;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.cpParams.CpParamImage.begin()));
    } else {
        // With 0 or 1 reads the image must still be all zeros as filled above; a read stopped at
        // its first chunk leaves nothing behind.
        EXPECT_EQ(p.cpParams.CpParamImage, (std::array<uint8_t, CpParamImageSize>{}))
            << "nothing read, nothing changed";
    }
}

// Test names come from the rows' name fields, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Table, UpdateCpParameters, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The CP's boot loader is too old to take parameters: no call of the library
// at all, nothing read.
TEST_F(CpParamSim, CpVersionsNotAllowingParametersMakeNoCall)
{
    StartPanel();
    // A current version of CP010104 is refused before the library is asked.
    p.panel.devices[kCP].updateRecord.SV = "CP010104";
    p.panel.devices[kCP].targetSV = "CP010305";
    // Set beforehand so the test proves that the refusal clears the flag.
    p.cpParams.CpParamsConverted = true;
    EXPECT_FALSE(UpdateCPParameters(p));
    EXPECT_FALSE(p.cpParams.CpParamsConverted);
    EXPECT_TRUE(tp.tamrel.calls.empty());
    EXPECT_TRUE(ParamFrames().empty());
    EXPECT_TRUE(Logged("BL old version! CP Defaults upload not allowed."));
    // The refusal comes before the check-update line is ever logged.
    EXPECT_FALSE(LoggedPrefix(kLogCheckCpParamUpdate));
}

TEST(StripDots, RemovesDotsAnywhereAndBlanksAtTheEnds)
{
    // Dots are removed wherever they are, blanks and control characters only at the ends: "S2
    // 01.04" keeps its inner blank, and "\tS1.0\r\n" gives "S10". Inputs made only of dots and
    // blanks give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"S2.01.04", "S20104"}, {" S2.01.04 ", "S20104"}, {"..S20104..", "S20104"}, {"S2 01.04", "S2 0104"},
        {"\tS1.0\r\n", "S10"},  {"", ""},                 {"...", ""},             {" . ", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StripDots(in), out) << '"' << in << '"';
}

} // namespace
} // namespace nv::test
