// The software-version comparison and the update data file check.
#include "ChecksFixture.h"
#include "UpdateDescription.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace nv::test {
namespace {

// Tests CompareSoftwareVersions and VerifyUpdateDataFile through their visible effects. gtest
// turns each CompareRow into one case of CompareVersions. That case presets the GSM device's
// identical and hidden flags, calls the comparison, then checks the single log line written since
// Mark, the identical flag, and that hidden was cleared. VerifyDataFile builds DAT files on disk:
// it appends a byte-sum checksum line to an INI description and base64-encodes the result. It then
// checks which files VerifyUpdateDataFile accepts, what it logs, and what the INI and the memo
// hold afterwards.
struct CompareRow {
    const char* name;
    const char* current;
    const char* target;
    int accessLevel;
    const char* line; // nullptr: nothing logged
    // The value the GSM device's identical flag must end with. The test sets the flag to true
    // beforehand, so the false rows show that the call clears it.
    bool identical;
};

// Lets gtest name a failing row by its name instead of printing the struct's bytes.
void PrintTo(const CompareRow& r, std::ostream* os)
{
    *os << r.name;
}

// The rows show which part of the text each message names, counting from 0. Characters 0 and 1 are
// the abbreviation. Characters 8 to 10 of a 17-character text, or 8 to 13 of a 20-character one,
// are the languages. The last six are the defaults. Blanks are no difference, a change at
// character 7 alone logs nothing, and only access levels 0 and 2 mark a match as identical.
const CompareRow kCompareRows[] = {
    {"other abbreviation", "AB010203ENG001122", "CD010203ENG001122", 0, "Wrong abreviation! Current:[AB] - Target:[CD]",
     false},
    {"other abbreviation stops before the languages", "AB010203ENG001122", "CD010203FRA999999", 0,
     "Wrong abreviation! Current:[AB] - Target:[CD]", false},
    {"other languages", "AB010203ENG001122", "AB010203FRA001122", 0, "Wrong languages! Current:[ENG] - Target:[FRA]",
     false},
    {"20 against 17 characters", "AB0102030A0B0C001122", "AB010203ENG001122", 0,
     "Wrong languages! Current:[0A0B0C] - Target:[ENG]", false},
    {"20 against 17 characters with trailing blanks", "AB010203ENG   001122", "AB010203ENG001122", 0,
     "Identical software version, modification and build.", true},
    {"20-character languages equal", "AB0102030A0B0C001122", "AB0102030A0B0C001122", 0,
     "Identical software version, modification and build.", true},
    {"other defaults", "AB010203ENG001122", "AB010203ENG001123", 0, "Wrong defaults! Current:[001122] - Target:[001123]",
     false},
    {"defaults differ by blanks only", "AB010203ENG0011  ", "AB010203ENG  0011", 0,
     "Identical software version, modification and build.", true},
    {"differ in the build only", "AB010203ENG001122", "AB010204ENG001122", 0, nullptr, false},
    {"identical at access level 0", "AB010203ENG001122", "AB010203ENG001122", 0,
     "Identical software version, modification and build.", true},
    {"identical at access level 2", "AB010203ENG001122", "AB010203ENG001122", 2,
     "Identical software version, modification and build.", true},
    {"identical at access level 1 is not marked", "AB010203ENG001122", "AB010203ENG001122", 1,
     "Identical software version, modification and build.", false},
    // A short text is compared as far as it goes.
    {"short versions equal", "AB0102", "AB0102", 0, "Identical software version, modification and build.", true},
    {"short versions other build", "AB010203", "AB010204", 0, "Wrong defaults! Current:[010203] - Target:[010204]",
     false},
    {"abbreviation only", "AB", "AB", 0, nullptr, false},
    {"empty target", "AB010203ENG001122", "", 0, "Wrong abreviation! Current:[AB] - Target:[]", false},
    // Two versions that are not there are not the same version.
    {"both empty", "", "", 0, "Wrong abreviation! Current:[] - Target:[]", false},
    {"both blank", "   ", "   ", 0, "Wrong abreviation! Current:[  ] - Target:[  ]", false},
};

class CompareVersions : public ChecksTest, public ::testing::WithParamInterface<CompareRow> {};

TEST_P(CompareVersions, LogsTheFirstDifferenceAndMarksIdenticalVersions)
{
    const CompareRow& r = GetParam();
    p.settings.AccessLevel = r.accessLevel;
    // Both flags start true so the checks below show what the call writes: identical ends as the
    // row says, and hidden ends false in every row.
    p.panel.devices[kGSM].identical = true;
    p.panel.devices[kGSM].hidden = true;
    Mark();
    CompareSoftwareVersions(p, r.current, r.target, kGSM);
    const auto log = LogSinceMark();
    // A row without a line expects an empty log, not just the absence of some line.
    if (r.line)
        EXPECT_EQ(log, std::vector<std::string>{r.line});
    else
        EXPECT_TRUE(log.empty());
    EXPECT_EQ(p.panel.devices[kGSM].identical, r.identical);
    EXPECT_FALSE(p.panel.devices[kGSM].hidden);
}

// gtest test names may hold only letters, digits and underscores, so every other character becomes
// '_'. For example, "20 against 17 characters" becomes 20_against_17_characters.
INSTANTIATE_TEST_SUITE_P(Table, CompareVersions, ::testing::ValuesIn(kCompareRows), [](const auto& info) {
    std::string n = info.param.name;
    for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// ---------------------------------------------------------------- the data file

class VerifyDataFile : public ChecksTest {
protected:
    // The DAT form of `description` with the checksum line `checksum`,
    // encoded by the system's base64 tool.
    std::string WriteDat(const std::string& description, const std::string& checksum)
    {
        const std::string plain = t.dir.File("plain.txt");
        // The checksum follows the description directly, so the description must end in CRLF for
        // the checksum to stand on its own last line.
        std::ofstream(plain, std::ios::binary) << description << checksum << "\r\n";
        const std::string dat = t.dir.File("Update.dat");
        // With -w0, base64 writes the whole encoding as one line without wrapping.
        const std::string cmd = "base64 -w0 '" + plain + "' > '" + dat + "'";
        // A failing tool is reported as a test failure, but the path is still returned.
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return dat;
    }
    static std::string Sum(const std::string& description)
    {
        // Adds every byte except CR and LF into a 32-bit sum and prints it in upper-case
        // hexadecimal without leading zeros. For "AB\r\n" that is 65 + 66 = 131, written 83.
        uint32_t sum = 0;
        for (unsigned char ch : description)
            if (ch != '\r' && ch != '\n')
                sum += ch;
        char b[16];
        std::snprintf(b, sizeof b, "%X", sum);
        return b;
    }
    // Begins with [Update version] and ends in CRLF, which is the form the passing DAT cases rely
    // on.
    const std::string description = "[Update version]\r\nVersion=3.2\r\n[PSTN003]\r\nCPU=PIC18\r\nSA=0400\r\n";
};

TEST_F(VerifyDataFile, PlainDescriptionPassesUntouched)
{
    // The file WriteDescription writes is read as an INI directly, so the memo keeps its earlier
    // text and nothing is logged.
    const std::string path = WriteDescription("[PSTN003]\r\nCPU=PIC18\r\n");
    p.view.SetMemoIniText("before");
    MemIniFile ini;
    EXPECT_TRUE(VerifyUpdateDataFile(p, path, ini));
    EXPECT_EQ(ini.ReadString("PSTN003", "CPU", ""), "PIC18");
    EXPECT_TRUE(p.view.LogLines().empty());
    EXPECT_EQ(p.view.MemoIniText(), "before");
}

TEST_F(VerifyDataFile, DatWithMatchingChecksumPassesAndLogsTheVersion)
{
    // The same checksum is tried in upper and in lower case, so the hexadecimal comparison must
    // ignore case.
    for (const std::string& checksum : {Sum(description), [&] {
             std::string lower = Sum(description);
             for (auto& ch : lower)
                 ch = char(std::tolower(static_cast<unsigned char>(ch)));
             return lower;
         }()}) {
        const std::string path = WriteDat(description, checksum);
        MemIniFile ini;
        Mark();
        EXPECT_TRUE(VerifyUpdateDataFile(p, path, ini)) << checksum;
        EXPECT_EQ(LogSinceMark(), std::vector<std::string>{"Update file version: 3.2"});
        EXPECT_EQ(ini.ReadString("PSTN003", "SA", ""), "0400");
        // The memo receives the decoded description without its checksum line.
        EXPECT_EQ(p.view.MemoIniText(), description);
    }
}

TEST_F(VerifyDataFile, ChangedDescriptionFailsSilentlyButTheIniHoldsIt)
{
    std::string changed = description;
    // Turns SA=0400 into SA=1400 while the checksum stays that of the unchanged text.
    changed[changed.find("0400")] = '1';
    const std::string path = WriteDat(changed, Sum(description));
    MemIniFile ini;
    EXPECT_FALSE(VerifyUpdateDataFile(p, path, ini));
    EXPECT_TRUE(p.view.LogLines().empty());
    // The INI is filled even though the check fails, so a caller must test the return value before
    // using it.
    EXPECT_EQ(ini.ReadString("PSTN003", "SA", ""), "1400");
}

TEST_F(VerifyDataFile, UnreadableOrUndecodableFilesFail)
{
    MemIniFile ini;
    // A file that does not exist.
    EXPECT_FALSE(VerifyUpdateDataFile(p, t.dir.File("none.dat"), ini));
    t.dir.Write("bad.dat", "not base64 at all!\r\n");
    EXPECT_FALSE(VerifyUpdateDataFile(p, t.dir.File("bad.dat"), ini));
    // A plain INI without [Update version] is taken as the DAT form.
    t.dir.Write("plain.ini", "[PSTN003]\r\nCPU=PIC18\r\n");
    // Without an [Update version] section the file is decoded as base64, which fails.
    EXPECT_FALSE(VerifyUpdateDataFile(p, t.dir.File("plain.ini"), ini));
    // A last line that is not a hexadecimal number.
    EXPECT_FALSE(VerifyUpdateDataFile(p, WriteDat(description, "12G4"), ini));
    // None of these failures writes a log line.
    EXPECT_TRUE(p.view.LogLines().empty());
}

} // namespace
} // namespace nv::test
