/*
 * Checks how compile rows become an update description and then a .dat file. BuildDescription
 * turns the rows into sections, RenderDescription gives the CRLF text, and WriteDatFile stores
 * that text with a checksum line as base64. The exact file bytes are compared with a small Python
 * computation, and DecodeDat must give the text back. Other tests cover incomplete rows, the
 * default CPU of voice sections, a section that appears twice, and reading the text back through
 * MemIniFile without regard to case.
 */
#include "DatCodec.h"
#include "Description.h"
#include "Ini.h"
#include "Tools.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

using test::Quote;
using test::ReadBytes;
using test::RunTool;
using test::TempDir;
using test::WriteBytes;

const std::string kSep = "===============================\r\n"; // 31 "="

// Builds one CompileRow; rows are complete unless the last argument says otherwise.
CompileRow Row(std::string section, std::string cpu, std::string sa, std::string ea, std::string sv,
               std::string file, bool complete = true)
{
    return CompileRow{std::move(section), std::move(cpu), std::move(sa), std::move(ea), std::move(sv),
                      std::move(file), complete};
}

TEST(Description, WrittenFileHasTheExactBytesOfTheExample)
{
    TempDir dir;
    // Only rows 0 and 8 are filled. The 17 default rows add nothing to the expected text, and
    // Defaults= appears only under the CP section.
    std::vector<CompileRow> rows(19);
    rows[0] = Row("CP001", "LPC2387", "3000", "7DFFF", "CP04013400", "cp.hex");
    rows[8] = Row("Voice003", "PIC18", "0000", "7FFF", "PV01020300", "voice.hex");
    // A full path goes in, but Version= holds only the file name Update_2024.csv.
    ASSERT_TRUE(WriteDatFile(rows, "C:\\sheets\\Update_2024.csv", "CPdef.srp", dir.File("out.dat")));

    const std::string description = "[Update version]\r\n"
                                    "Version=Update_2024.csv\r\n" +
                                    kSep + "\r\n"
                                           "[CP001]\r\n"
                                           "Defaults=CPdef.srp\r\n"
                                           "CPU=LPC2387\r\n"
                                           "SA=3000\r\n"
                                           "EA=7DFFF\r\n"
                                           "SV=CP04013400\r\n"
                                           "FILE=cp.hex\r\n" +
                                    kSep + "\r\n"
                                           "[Voice003]\r\n"
                                           "CPU=PIC18\r\n"
                                           "SA=0000\r\n"
                                           "EA=7FFF\r\n"
                                           "SV=PV01020300\r\n"
                                           "FILE=voice.hex\r\n" +
                                    kSep + "\r\n";
    // Checksum line and encoding made by python from the text above.
    WriteBytes(dir.File("desc"), description);
    // The script sums every byte except CR (13) and LF (10), writes the sum as four upper-case hex
    // digits with CRLF after the text, and base64-encodes the whole without a trailing newline.
    const std::string expected = test::RunPython(R"PY(
import sys, binascii
t = open(sys.argv[1], 'rb').read()
s = sum(b for b in t if b not in (13, 10))
sys.stdout.buffer.write(binascii.b2a_base64(t + ('%04X' % s).encode() + b'\r\n', newline=False))
)PY",
                                                 {dir.File("desc")});
    EXPECT_EQ(ReadBytes(dir.File("out.dat")), expected);

    std::string memo;
    int kind = 0;
    // The memo comes back without the checksum line, so it must equal the description exactly.
    EXPECT_TRUE(DecodeDat(dir.File("out.dat"), memo, kind));
    EXPECT_EQ(memo, description);
}

TEST(Description, IncompleteCpRowLeavesOnlyItsDefaultsKey)
{
    // Both rows are incomplete: CP002 keeps only its Defaults key, and PSTN001 leaves neither a
    // section nor a separator.
    std::vector<CompileRow> rows = {Row("CP002", "LPC2387", "3000", "7DFFF", "CP04013400", "cp.hex", false),
                                    Row("PSTN001", "PIC18", "0400", "7FFF", "PS010203", "p.hex", false)};
    EXPECT_EQ(RenderDescription(BuildDescription(rows, "sheet.csv", "d.srp")),
              "[Update version]\r\nVersion=sheet.csv\r\n" + kSep + "\r\n[CP002]\r\nDefaults=d.srp\r\n\r\n");
    // Without a defaults file nothing of the CP row is written.
    EXPECT_EQ(RenderDescription(BuildDescription(rows, "sheet.csv", "")),
              "[Update version]\r\nVersion=sheet.csv\r\n" + kSep + "\r\n");
}

TEST(Description, VoiceProcessorDefaults)
{
    struct Case {
        std::string section, cpu, sv, written;
    };
    // A voice section with no CPU gets PIC18 when SV starts with upper-case PV, and PIC16
    // otherwise. A given CPU is kept. The PSTN row reads back empty rather than "?", so its CPU
    // key is still written, empty.
    const Case cases[] = {
        {"Voice003", "", "PV01020300", "PIC18"},
        {"Voice003", "", "VO01020300", "PIC16"},
        {"voice001", "", "pv01", "PIC16"}, // the version test is exact
        {"Voice003", "S25FL064", "PV01020300", "S25FL064"},
        {"PSTN001", "", "PV01020300", ""}, // only voice sections get a default
    };
    for (const auto& c : cases) {
        MemIniFile d;
        WriteDeviceSection(d, c.section, c.cpu, "0", "1", c.sv, "f.hex", "");
        EXPECT_EQ(d.ReadString(c.section, "CPU", "?"), c.written) << c.section << " " << c.cpu << " " << c.sv;
    }
}

TEST(Description, SameSectionTwiceKeepsKeyOrderAndTakesLaterValues)
{
    std::vector<CompileRow> rows = {Row("KB002", "PIC18", "0400", "7FFF", "KB010101", "kb1.hex"),
                                    Row("KB002", "PIC18LF2420", "0400", "7FFF", "KB020202", "kb2.hex")};
    // The second KB002 row replaces the first row's values in the same key order, and only one
    // block and one separator follow.
    EXPECT_EQ(RenderDescription(BuildDescription(rows, "s.csv", "")),
              "[Update version]\r\nVersion=s.csv\r\n" + kSep +
                  "\r\n[KB002]\r\nCPU=PIC18LF2420\r\nSA=0400\r\nEA=7FFF\r\nSV=KB020202\r\nFILE=kb2.hex\r\n" + kSep +
                  "\r\n");
}

TEST(Description, ReadersFindSectionsAndKeysWithoutRegardToCase)
{
    std::vector<CompileRow> rows = {Row("cp001", "LPC2387", "3000", "7DFFF", "CP04013400", "cp.hex")};
    // The section is written as cp001 and the path is /home/u/sheet.csv, so the lookups below test
    // case-insensitive matching and the stripping of the directory.
    MemIniFile d(RenderDescription(BuildDescription(rows, "/home/u/sheet.csv", "x.srp")));
    EXPECT_EQ(d.ReadString("CP001", "File", ""), "cp.hex");
    EXPECT_EQ(d.ReadString("CP001", "defaults", ""), "x.srp");
    EXPECT_EQ(d.ReadString("update version", "version", ""), "sheet.csv");
    // Keys keeps the written order and spelling, so Defaults comes first even though it was looked
    // up as "defaults".
    EXPECT_EQ(d.Keys("CP001").front(), "Defaults");
}

} // namespace
} // namespace nv
