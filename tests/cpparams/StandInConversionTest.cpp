// The parameter memory carried across a CP update with the stand-in
// conversion library, as an installation runs it: the probe program with
// libTamrel.so and libKelvadex.so in a temporary program folder, ConvInfo
// folders beside them, the panel simulator on a pseudo-terminal. The
// simulator's memory afterwards must be the memory before with the edits of
// every version on the way applied, except the panel's own 16 bytes.
#include "Files.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>

namespace nv::test {
namespace {

namespace fs = std::filesystem;

// The first panel family: 1.02.01 and 1.03.05, then the bridge 2.01.04.
const char* kConvInfo =
    "[Versions]\r\n"
    "Known=S10201, S10305, S20104\r\n"
    "[S10305]\r\n"
    "Edit1=set 0x10 AA\r\n"
    "Notes=Zone names moved.\r\n"
    "[S20104]\r\n"
    "Edit1=set 0x20 BB\r\n"
    "Notes=Second panel family.\r\n";
// The second family from the bridge on; its last edit reaches into the
// panel's own 16 bytes, which are never written.
const char* kConvInfoKes =
    "[Versions]\r\n"
    "Known=S20104, S20205\r\n"
    "Dotted=1\r\n"
    "[S20205]\r\n"
    "Edit1=set 0x30 CC\r\n"
    "Edit2=fill 0xFE8 16 77\r\n"
    "Notes=Keypad texts widened.\r\n";

struct ProbeRun {
    int exitCode = -1;
    bool result = false;
    std::vector<std::string> log;
    std::string before, after;
    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

class StandInConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(PROBE_FILE, dir.File("cpparams_probe"));
        fs::copy_file(TAMREL_FILE, dir.File("libTamrel.so"));
        fs::copy_file(KELVADEX_FILE, dir.File("libKelvadex.so"));
        for (const auto& [folder, text] : {std::pair{"ConvInfo", kConvInfo}, std::pair{"ConvInfoKes", kConvInfoKes}}) {
            fs::create_directories(dir.File(folder));
            dir.Write(std::string(folder) + "/Tamrel.ini", text);
        }
    }

    ProbeRun Probe(const std::string& current, const std::string& target)
    {
        ProbeRun run;
        const std::string command = "'" + dir.File("cpparams_probe") + "' " + current + " " + target + " 0";
        FILE* f = ::popen(command.c_str(), "r");
        if (!f)
            return run;
        std::string out;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            out.append(buf, n);
        const int status = ::pclose(f);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("result=", 0) == 0)
                run.result = line == "result=1";
            else if (line.rfind("log=", 0) == 0)
                run.log.push_back(line.substr(4));
        }
        run.before = ReadWholeFile(dir.File("before.bin"), SIZE_MAX).value_or("");
        run.after = ReadWholeFile(dir.File("after.bin"), SIZE_MAX).value_or("");
        return run;
    }

    TempDir dir;
};

TEST_F(StandInConversion, MainType1To2ThroughTheBridgeIsWrittenBack)
{
    const ProbeRun run = Probe("CP010201", "CP020205");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.result) << ::testing::PrintToString(run.log);
    ASSERT_EQ(run.before.size(), 4096u);
    ASSERT_EQ(run.after.size(), 4096u);

    std::string expected = run.before;
    expected[0x10] = char(0xAA);
    expected[0x20] = char(0xBB);
    expected[0x30] = char(0xCC);
    for (size_t a = 0xFE8; a < 0xFF0; ++a)
        expected[a] = char(0x77); // up to the hole; 0xFF0 on stays the panel's
    EXPECT_EQ(run.after, expected);

    EXPECT_TRUE(run.Logged("Tamrel_Check Pass:1  Sour.Ver:S10201 Dest.Ver:S20104"));
    EXPECT_TRUE(run.Logged("Tamrel_Check Pass:2  Sour.Ver:S20104 Dest.Ver:S20205"));
    // The second folder hands the destination back with dots.
    EXPECT_TRUE(run.Logged("Possible CP-Param version for update: S20205"));
    EXPECT_TRUE(run.Logged("Keypad texts widened.")) << "the notes of the last pass";
    EXPECT_TRUE(run.Logged("CP Parameters Download complete"));
}

TEST_F(StandInConversion, OnePassWithinTheFirstFamily)
{
    const ProbeRun run = Probe("CP010201", "CP010305");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.result);
    std::string expected = run.before;
    expected[0x10] = char(0xAA);
    EXPECT_EQ(run.after, expected);
    EXPECT_TRUE(run.Logged("Zone names moved."));
}

// Versions the library refuses or finds nothing to do for: the memory is
// left as it was.
TEST_F(StandInConversion, NothingWrittenWhenThereIsNothingToConvert)
{
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"CP010305", "CP010305"}, "Identical CP-Parameters versions!"},
        // Between two known versions the layout is the lower one's: the source's.
        {{"CP010305", "CP010400"}, "Identical CP-Parameters versions!"},
        // The newest version the folder knows is the source itself.
        {{"CP020205", "CP020301"}, "Max Known Version: S20205"},
        // Below the source: the library refuses.
        {{"CP010305", "CP010201"}, "Tamrel_Check Result:5"},
        // A version the folder does not know.
        {{"CP010299", "CP010305"}, "Tamrel_Check Result:4"},
    };
    for (const auto& [versions, line] : cases) {
        const ProbeRun run = Probe(versions.first, versions.second);
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_FALSE(run.result) << versions.first << " to " << versions.second;
        EXPECT_TRUE(run.Logged(line)) << ::testing::PrintToString(run.log);
        EXPECT_TRUE(run.Logged("CP parameters update suspended"));
        EXPECT_EQ(run.after, run.before);
    }
}

} // namespace
} // namespace nv::test
