// The device record reset, the version display and its text form.
#include "DeviceRecords.h"
#include "TestProgram.h"
#include "VersionText.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

struct VersionCase {
    const char* in;
    const char* out;
};

// An F drops a pair only at the odd positions 1, 3 or 5 of the defaults; non-hex digits and pairs
// above 0x99 are shown as they are.
const VersionCase kVersionCases[] = {
    {"AB010203ENG001122", "AB01.02.03 ENG 001122"},
    {"AB010203ENGFFFFFF", "AB01.02.03 ENG"},
    {"AB010203EN#001122", "AB01.02.03 EN 001122"},
    {"AB010203ENG0011FF", "AB01.02.03 ENG 0011"},
    {"AB010203ENGA0FF00", "AB01.02.03 ENG A0FF00"},
    {"AB0102030A0B0C001122", "AB01.02.03 0A0B0C 001122"},
    {"AB0102030A0B0CFFFFFF", "AB01.02.03 0A0B0C"},
    {"AB010203ENG0F1122", "AB01.02.03 ENG 0F1122"}, // an F only counts at 1, 3 or 5
    {"AB010203ENGZZ1122", "AB01.02.03 ENG ZZ1122"}, // not hex: look for F, none
    {"AB010203ENG9A1122", "AB01.02.03 ENG 9A1122"}, // above 0x99
    {"AB010203ENG0123", "AB010203ENG0123"},         // 16 or fewer: unchanged
    {"", ""},
};

// The quotes make the empty input visible in failure output.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << '"' << c.in << '"'; }

class FormatVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(FormatVersion, DisplayForm)
{
    EXPECT_EQ(FormatVersionText(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatVersion, ::testing::ValuesIn(kVersionCases));

// Clearing empties the five update-record fields and the mode, but leaves sectionSuffix and
// targetSV as they were.
TEST(DeviceRecords, ClearingEmptiesRecordsAndModesOnly)
{
    test::TestProgram t;
    Program& p = t.program;
    for (int i = 0; i < kDeviceSlots; ++i) {
        p.panel.devices[size_t(i)].updateRecord = {"PIC16", "kb.hex", "KB010203ENG001122", "0000", "1E03"};
        p.panel.devices[size_t(i)].mode = "Normal";
        p.panel.devices[size_t(i)].sectionSuffix = "003";
        p.panel.devices[size_t(i)].targetSV = "KB010204ENG001122";
    }
    ClearDeviceUpdateRecords(p);
    for (int i = 0; i < kDeviceSlots; ++i) {
        const auto& r = p.panel.devices[size_t(i)].updateRecord;
        EXPECT_TRUE(r.CPU.empty() && r.File.empty() && r.SV.empty() && r.SA.empty() && r.EA.empty());
        EXPECT_EQ(p.panel.devices[size_t(i)].mode, "");
        EXPECT_EQ(p.panel.devices[size_t(i)].sectionSuffix, "003");
        EXPECT_EQ(p.panel.devices[size_t(i)].targetSV, "KB010204ENG001122");
    }

    // Right after clearing every current version shows empty and every
    // target version as it was left.
    ShowDeviceVersions(p);
    for (int i = 0; i < kDeviceSlots; ++i) {
        EXPECT_EQ(p.view.Row(i).currentSV, "");
        EXPECT_EQ(p.view.Row(i).targetSV, "KB01.02.04 ENG 001122");
    }
}

TEST(DeviceRecords, ShowDeviceVersionsPutsEachDeviceInItsOwnRow)
{
    test::TestProgram t;
    Program& p = t.program;
    p.panel.devices[kDF].updateRecord.SV = "DF010203ENG001122";
    p.panel.devices[kDF].targetSV = "DF010204ENGFFFFFF";
    // A one-space target is shorter than 17 characters, so it is shown unchanged.
    p.panel.devices[kCM].targetSV = " ";
    ShowDeviceVersions(p);
    EXPECT_EQ(p.view.Row(kDF).currentSV, "DF01.02.03 ENG 001122");
    EXPECT_EQ(p.view.Row(kDF).targetSV, "DF01.02.04 ENG");
    EXPECT_EQ(p.view.Row(kLF).currentSV, "");
    EXPECT_EQ(p.view.Row(kCM).targetSV, " ");
}

} // namespace
} // namespace nv
