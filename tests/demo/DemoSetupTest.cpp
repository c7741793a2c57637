// The demo installation: firmware files that srec_cat reads as the demo's
// firmware, an update data file that names them, the boot INI on the
// simulator's port, and an initial entry password kept only as its hash.
#include "BesideProgram.h"
#include "Boot.h"
#include "DatCodec.h"
#include "DemoInstall.h"
#include "FirmwareText.h"
#include "Ini.h"
#include "Password.h"
#include "Program.h"
#include "StandInResults.h"
#include "TempDir.h"

#include "../images/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nv::test {
namespace {

namespace fs = std::filesystem;
using demo::DemoOptions;

// Reads a whole file as bytes. A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// srec_cat's reading of a firmware file over [base, base + size) as bytes.
std::vector<uint8_t> ReadBack(const TempDir& dir, const std::string& name, bool motorola, uint32_t base, size_t size)
{
    const std::string out = dir.File(name + ".bin");
    // The range is cropped to [base, base + size) and shifted down by base, so byte 0 of the
    // binary output is the byte at `base`. The result can then be compared directly with the data
    // written.
    RunTool("srec_cat " + dir.File(name) + (motorola ? " -motorola" : " -intel") + " -crop " + std::to_string(base) +
            " " + std::to_string(base + size) + " -offset -" + std::to_string(base) + " -o " + out + " -binary");
    const std::string bytes = ReadBytes(out);
    return {bytes.begin(), bytes.end()};
}

// One firmware-writer case: the format, with motorola for S-records and otherwise Intel HEX, the
// start address and the data length.
struct WriterCase {
    const char* name;
    bool motorola;
    uint32_t base;
    size_t size;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class FirmwareWriters : public ::testing::TestWithParam<WriterCase> {};

// Record boundaries, the 64 KiB step of the extended address and the three
// S-record address widths.
INSTANTIATE_TEST_SUITE_P(
    Demo, FirmwareWriters,
    ::testing::Values(WriterCase{"HexAtZero", false, 0, 100}, WriterCase{"HexAcross64K", false, 0xFFF8, 40},
                      WriterCase{"HexHighAddress", false, 0x7F0000, 33}, WriterCase{"SrecS1", true, 0x0100, 65},
                      WriterCase{"SrecS2", true, 0xFC0000, 300}, WriterCase{"SrecS3", true, 0x1FFFFF0, 48}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(FirmwareWriters, SrecCatReadsTheDataBack)
{
    const auto& c = GetParam();
    TempDir dir;
    std::vector<uint8_t> data(c.size);
    // i * 37 + 11 makes neighbouring bytes differ, so a byte written at the wrong address shows in
    // the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    // The same bytes go through the writer under test and back through srec_cat.
    dir.Write("fw", c.motorola ? demo::MotorolaText(c.base, data, "hdr") : demo::IntelHexText(c.base, data));
    EXPECT_EQ(ReadBack(dir, "fw", c.motorola, c.base, c.size), data);
}

// Code and a PIC18's configuration bytes far above it, in one file.
TEST(FirmwareWriters, HexSegmentsAreReadBackWhereTheyStand)
{
    TempDir dir;
    // Starting at 0x7FF8, the 18 code bytes run to 0x800A and cross 0x8000.
    const std::vector<uint8_t> code = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const std::vector<uint8_t> config = {0x00, 0x22, 0x1F, 0x1E, 0x00, 0x81, 0x85};
    dir.Write("fw", demo::IntelHexText({{0x7FF8, code}, {0x300000, config}}));
    EXPECT_EQ(ReadBack(dir, "fw", false, 0x7FF8, code.size()), code);
    EXPECT_EQ(ReadBack(dir, "fw", false, 0x300000, config.size()), config);
    // Above the code, from 0x8010 up, the first data must be the configuration at 0x300000. The
    // writer must not fill the gap between the two segments.
    const auto lowest = LowestDataAddress(Quote(dir.File("fw")) + " -intel -crop 0x8010 0x100000000");
    ASSERT_TRUE(lowest.has_value());
    EXPECT_EQ(*lowest, 0x300000u) << "nothing between the two";
}

TEST(DemoSetup, WritesFirmwareDataFileAndBootIni)
{
    TempDir dir;
    // Port 9 and access level 2. The empty last field means no separate folder to copy helpers
    // from.
    DemoOptions o{dir.Path() + "/demo", 9, 2, true, ""};
    const auto r = demo::WriteDemoInstallation(o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.newPassword) << "no password at access level 2";

    std::string memo;
    // kind starts at -2 so that a decoder that never sets it cannot pass as the DAT form.
    int kind = -2;
    ASSERT_TRUE(DecodeDat(o.dir + "/" + demo::kDemoDataFile, memo, kind));
    EXPECT_EQ(kind, 1) << "the DAT form";
    // The decoded memo is INI text with one section for each demo device.
    const MemIniFile description(memo);
    for (const auto& d : demo::DemoDevices()) {
        SCOPED_TRACE(d.section);
        EXPECT_EQ(description.ReadString(d.section, "FILE", ""), d.file);
        EXPECT_EQ(description.ReadString(d.section, "CPU", ""), d.cpu);
        EXPECT_NE(description.ReadString(d.section, "SV", "").find(d.newVersion), std::string::npos);
        // srec_cat is the judge of the firmware file.
        TempDir copy;
        copy.Write(d.file, Slurp(o.dir + "/" + d.file));
        EXPECT_EQ(ReadBack(copy, d.file, d.motorola, d.base, d.size), demo::DemoFirmwareData(d));
        // Only devices that carry configuration bytes get the second read-back, at
        // kConfigurationAddress.
        if (!d.configuration.empty()) {
            EXPECT_EQ(ReadBack(copy, d.file, d.motorola, demo::kConfigurationAddress, d.configuration.size()),
                      d.configuration);
        }
        // The simulator's scenario names the device at its current version.
        EXPECT_NE(Slurp(o.dir + "/" + demo::kDemoScenario).find("device " + d.simAddress + " abbr=" + d.abbr +
                                                                 " version=" + d.version),
                  std::string::npos);
    }
    // The boot INI must hold the chosen port, speed 0, the access level and the full path of the
    // update data file.
    IniFile boot(o.dir + "/" + BootIniName);
    EXPECT_EQ(boot.ReadInteger(kSectionComm, kKeyCommPort, 0), 9);
    EXPECT_EQ(boot.ReadInteger(kSectionComm, kKeySpeed, -1), 0);
    EXPECT_EQ(boot.ReadInteger(kSectionConfiguration, kKeyVZAccess, -1), 2);
    EXPECT_EQ(boot.ReadString(kSectionUpdate, kKeyDataFile, ""), o.dir + "/" + demo::kDemoDataFile);
    EXPECT_TRUE(fs::exists(o.dir + "/ConvInfo/Tamrel.ini"));
}

TEST(DemoSetup, AnotherRunMovesThePortAndKeepsTheUsersSettings)
{
    TempDir dir;
    DemoOptions o{dir.Path(), 5, 2, true, ""};
    ASSERT_TRUE(demo::WriteDemoInstallation(o).ok);
    // The user changes the access level and the data file between the two runs.
    IniFile boot(dir.File(BootIniName));
    boot.WriteInteger(kSectionConfiguration, kKeyVZAccess, 1);
    boot.WriteString(kSectionUpdate, kKeyDataFile, "/elsewhere/mine.dat");
    // The second run asks for port 6 and access level 0. Only the port may change: the user's
    // access level and data file must stay.
    o.port = 6;
    o.accessLevel = 0;
    ASSERT_TRUE(demo::WriteDemoInstallation(o).ok);
    EXPECT_EQ(boot.ReadInteger(kSectionComm, kKeyCommPort, 0), 6);
    EXPECT_EQ(boot.ReadInteger(kSectionConfiguration, kKeyVZAccess, -1), 1);
    EXPECT_EQ(boot.ReadString(kSectionUpdate, kKeyDataFile, ""), "/elsewhere/mine.dat");
}

TEST(DemoSetup, InitialPasswordIsGivenOnceAndStoredOnlyAsItsHash)
{
    TempDir dir;
    // Access level 0 is the case in which the first run hands out a password.
    DemoOptions o{dir.Path(), 5, 0, true, ""};
    const auto first = demo::WriteDemoInstallation(o);
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_TRUE(first.newPassword);
    const std::string password = *first.newPassword;
    EXPECT_TRUE(IsValidPassword(password)) << password;

    IniFile install(dir.File(kInstallIniName));
    const std::string hash = install.ReadString(kSectionInstall, kKeyInitialPassword, "");
    EXPECT_TRUE(IsPasswordHash(hash));
    // The install INI holds only a hash, and that hash must verify against the password returned.
    EXPECT_TRUE(VerifyPassword(hash, password));
    // The password itself is in no file of the installation.
    for (const auto& e : fs::recursive_directory_iterator(dir.Path())) {
        if (e.is_regular_file()) {
            EXPECT_EQ(Slurp(e.path().string()).find(password), std::string::npos) << e.path();
        }
    }

    // Not shown again, and not replaced, while the program has not taken it.
    const auto second = demo::WriteDemoInstallation(o);
    ASSERT_TRUE(second.ok);
    EXPECT_FALSE(second.newPassword);
    // The second run returns no password and keeps the stored hash. The first password stays the
    // one that works.
    EXPECT_EQ(install.ReadString(kSectionInstall, kKeyInitialPassword, ""), hash);

    // Once the boot INI keeps the hash, the installation file goes.
    IniFile(dir.File(BootIniName)).WriteString(kSectionStatus, "Status", hash);
    ASSERT_TRUE(demo::WriteDemoInstallation(o).ok);
    EXPECT_FALSE(fs::exists(dir.File(kInstallIniName)));

    // Two installations get two passwords.
    TempDir other;
    // A fresh folder must get a password different from the first.
    const auto again = demo::WriteDemoInstallation(DemoOptions{other.Path(), 5, 0, true, ""});
    ASSERT_TRUE(again.newPassword);
    EXPECT_NE(*again.newPassword, password);
}

// ---------------------------------------------------------------- the files beside the program

bool Listed(const std::string& name)
{
    // Exact name match against the list of files that must lie beside the program.
    return std::any_of(kFilesBesideProgram.begin(), kFilesBesideProgram.end(),
                       [&](const char* listed) { return name == listed; });
}

TEST(DemoHelpers, ListHoldsWhatTheProgramLoadsFromItsFolder)
{
    // The conversion library loads its extension from the program's folder.
    EXPECT_TRUE(Listed(tamrel::ExtensionFileName));
#ifdef NV_PROGRAM
    // Every library the program is linked against that the build puts
    // beside it: readelf is the judge of what the loader binds at start.
    const fs::path program(NV_PROGRAM);
    // readelf -d lists the dynamic section, with one "Shared library: [name]" line for each needed
    // library.
    const std::string dynamic = RunTool("readelf -d '" + program.string() + "'");
    std::istringstream lines(dynamic);
    std::string line;
    std::vector<std::string> beside;
    while (std::getline(lines, line)) {
        const auto open = line.find("Shared library: [");
        if (open == std::string::npos)
            continue;
        // 17 is the length of "Shared library: [". The name runs from there to the next ']'.
        const auto start = open + 17;
        const std::string name = line.substr(start, line.find(']', start) - start);
        // Only libraries present in the program's own folder count. Libraries taken from system
        // paths are not the setup's business.
        if (fs::exists(program.parent_path() / name))
            beside.push_back(name);
    }
    // libTamrel.so must be among them, so the parse above cannot pass by finding nothing.
    EXPECT_NE(std::find(beside.begin(), beside.end(), "libTamrel.so"), beside.end()) << dynamic;
    for (const auto& name : beside)
        EXPECT_TRUE(Listed(name)) << name << " lies beside the program and is not in kFilesBesideProgram";
#endif
}

TEST(DemoHelpers, SetupCopiesEveryListedFileFromTheBuild)
{
    TempDir dir;
    const fs::path bin = fs::path(NV_DEMO_SETUP).parent_path();
    const std::string demo = dir.File("demo");
    // The real setup program runs, taking its helpers from the build's binary folder.
    RunTool("'" NV_DEMO_SETUP "' --dir '" + demo + "' --port 7 --access 1 --helpers-from '" + bin.string() +
            "' 2>&1");
    for (const char* name : kFilesBesideProgram) {
        SCOPED_TRACE(name);
        const fs::path copy = fs::path(demo) / name;
        ASSERT_TRUE(fs::is_regular_file(copy));
        EXPECT_EQ(Slurp(copy.string()), Slurp((bin / name).string()));
        const auto exec = fs::perms::owner_exec;
        // The owner-execute bit must match the build's copy, so executable helpers stay executable
        // and libraries gain no execute bit.
        EXPECT_EQ(fs::status(copy).permissions() & exec, fs::status(bin / name).permissions() & exec);
    }
    // Nothing half-copied is left behind.
    for (const auto& e : fs::directory_iterator(demo))
        EXPECT_EQ(e.path().string().find(".tmp~"), std::string::npos) << e.path();
}

TEST(DemoHelpers, AFileTheBuildLacksIsNamedAndStopsTheSetup)
{
    // Each listed file in turn is left out of an otherwise complete helpers folder, and each file
    // written holds its own name.
    for (const char* missing : kFilesBesideProgram) {
        SCOPED_TRACE(missing);
        TempDir bin;
        for (const char* name : kFilesBesideProgram)
            if (std::string(name) != missing)
                bin.Write(name, name);
        TempDir dir;
        DemoOptions o{dir.Path(), 5, 1, true, bin.Path()};
        const auto r = demo::WriteDemoInstallation(o);
        EXPECT_FALSE(r.ok);
        // The error must name the full path of the missing file in the helpers folder.
        EXPECT_NE(r.error.find(bin.File(missing)), std::string::npos) << r.error;
        // A setup that fails over a helper must not write the demo's update data file.
        EXPECT_FALSE(fs::exists(dir.File(demo::kDemoDataFile))) << "no demo without its helpers";
    }
}

} // namespace
} // namespace nv::test
