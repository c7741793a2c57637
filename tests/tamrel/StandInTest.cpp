// The stand-in conversion library as an installation uses it: the probe
// program, libTamrel.so and libKelvadex.so copied into a temporary program
// folder with conversion folders beside them.
#include "Files.h"
#include "StandInResults.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace nv::tamrel {
namespace {

namespace fs = std::filesystem;

// A conversion folder's file with three known versions in rising order and CRLF line ends; each
// section above the lowest describes the step up to that version, and the tests build their
// expected images from its edits.
const char* kConvInfo =
    "[Versions]\r\n"
    "Known=S10201, S10305, S20104\r\n"
    "\r\n"
    "[S10305]\r\n"
    "Edit1=move 0 256 16\r\n"
    "Edit2=fill 1000 8 AA\r\n"
    "External=1050310602\r\n"
    "Notes=Zone names moved.\r\n"
    "\r\n"
    "[S20104]\r\n"
    "Edit1=set 0x7D0 0102A0\r\n"
    "External=2020120302\r\n"
    "Notes=Second panel family.\r\n";

// S20104 with its digits read as hexadecimal, the form in which check.max reports the highest
// version the folder knows.
constexpr int32_t kMaxKnown = 0x20104;

std::string Image()
{
    // 4096 bytes, a size that raw-convert accepts while 4095 is refused; the i*13+1 pattern makes
    // moved and filled ranges differ from the input.
    std::string image(4096, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = char(i * 13 + 1);
    image[164] = char(0x0B); // code 3 for Kelvadex's field
    image[4063] = char(0x77);
    return image;
}

using Values = std::map<std::string, std::string>;

std::string Value(const Values& values, const std::string& key)
{
    // A missing key yields a '<missing key>' marker rather than an empty string, so a failed
    // expectation names the absent key.
    const auto it = values.find(key);
    return it == values.end() ? "<missing " + key + ">" : it->second;
}

// What one run of the probe printed: per command, and all together (a later
// command's value replacing an earlier one's).
struct ProbeRun {
    int exitCode = -1;
    Values values;
    // One map per command in run order, each closed by the probe's '---' line, so index i is the
    // i-th command given.
    std::vector<Values> commands;
    std::string operator[](const std::string& key) const { return Value(values, key); }
    std::string At(size_t command, const std::string& key) const
    {
        // An index past the end yields a marker text instead of throwing, so too few commands
        // shows up as a failed comparison.
        return command < commands.size() ? Value(commands[command], key) : "<no command " + std::to_string(command) + ">";
    }
};

class StandIn : public ::testing::Test {
protected:
    // The probe and both libraries share one folder, which the probe treats as the program's
    // folder and where conversion folders such as ConvInfo sit.
    void SetUp() override
    {
        fs::copy_file(PROBE_FILE, dir.File("NorvaneKQ"));
        fs::copy_file(TAMREL_FILE, dir.File("libTamrel.so"));
        fs::copy_file(KELVADEX_FILE, dir.File("libKelvadex.so"));
        WriteConvInfo("ConvInfo", kConvInfo);
        dir.Write("in.bin", Image());
    }

    void WriteConvInfo(const std::string& folder, const std::string& text)
    {
        // Creates the conversion folder if needed and writes its ConvInfoFileName file; tests add
        // folders beside ConvInfo this way.
        fs::create_directories(dir.File(folder));
        dir.Write(folder + "/" + ConvInfoFileName, text);
    }

    ProbeRun Probe(const std::vector<std::string>& args)
    {
        // Each part is wrapped in single quotes for the shell, so arguments must not contain a
        // quote themselves.
        std::string command = "'" + dir.File("NorvaneKQ") + "'";
        for (const auto& a : args)
            command += " '" + a + "'";
        ProbeRun run;
        FILE* p = ::popen(command.c_str(), "r");
        // A shell that can't be started gives an empty run with exitCode -1, where every lookup
        // yields a marker.
        if (!p)
            return run;
        std::string out;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        const int status = ::pclose(p);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::istringstream in(out);
        Values current;
        for (std::string line; std::getline(in, line);) {
            // A '---' closes one command's block; lines after the last one go only into values.
            if (line == "---") {
                run.commands.push_back(std::move(current));
                current.clear();
                continue;
            }
            // Split at the first '=', so a value such as notes text may contain '=' itself.
            const auto eq = line.find('=');
            if (eq != std::string::npos) {
                run.values[line.substr(0, eq)] = line.substr(eq + 1);
                current[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        return run;
    }

    std::string Output() { return ReadWholeFile(dir.File("out.bin"), SIZE_MAX).value_or(""); }

    test::TempDir dir;
};

// One step from S10201 to S10305: the output is the input with both S10305 edits plus the two
// bytes Kelvadex writes at 230 and 231.
TEST_F(StandIn, ConvertsOneStepAsTheFolderSaysAndRunsKelvadex)
{
    const ProbeRun run = Probe({"check", "S10201", "S10305", "ConvInfo", "convert", dir.File("in.bin"), dir.File("out.bin")});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run["check.outcome"], "returned");
    EXPECT_EQ(run["check.result"], "0");
    EXPECT_EQ(run["check.destination"], "S10305");
    EXPECT_EQ(run["check.max"], std::to_string(kMaxKnown));
    EXPECT_EQ(run["convert.outcome"], "returned");
    EXPECT_EQ(run["convert.result"], "0");

    const std::string in = Image();
    std::string expected = in;
    // Bytes 0..15 of the input are copied over bytes 256..271.
    expected.replace(256, 16, in.substr(0, 16)); // Edit1: move 0 256 16
    expected.replace(1000, 8, 8, char(0xAA));    // Edit2: fill 1000 8 AA
    expected[230] = char(0xA0);                  // Kelvadex, version 1, code 3: 1440
    expected[231] = char(0x05);
    EXPECT_EQ(Output(), expected);
}

// From S10201 to S20104 the S10305 step runs and then the S20104 step, so all three edits appear.
TEST_F(StandIn, ConvertsAcrossEveryStepUpToTheDestination)
{
    const ProbeRun run = Probe({"check", "S10201", "S20104", "ConvInfo", "convert", dir.File("in.bin"), dir.File("out.bin"),
                           "notes"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run["convert.result"], "0");
    const std::string in = Image();
    std::string expected = in;
    expected.replace(256, 16, in.substr(0, 16));
    expected.replace(1000, 8, 8, char(0xAA));
    // set writes the hex bytes 01 02 A0 from offset 0x7D0, that is 2000.
    expected.replace(0x7D0, 3, std::string("\x01\x02\xA0", 3));
    expected[230] = char(0xA0); // Kelvadex, version 2 reads the same code byte
    expected[231] = char(0x05);
    EXPECT_EQ(Output(), expected);

    // The notes of both steps joined by one space in step order; the result is the text's length,
    // 17 + 1 + 20 = 38.
    const std::string notes = "Zone names moved. Second panel family.";
    EXPECT_EQ(run["notes.outcome"], "returned");
    EXPECT_EQ(run["notes.result"], std::to_string(notes.size()));
    EXPECT_EQ(run["notes.text"], notes);
}

// A step without External gets only its edits: bytes 230 and 231 keep the input's values, and with
// no Notes the text is empty and its length 0.
TEST_F(StandIn, WithoutAnExternalTextKelvadexLeavesTheImageAlone)
{
    // This file also uses LF line ends and no space after the comma, which the library accepts.
    WriteConvInfo("ConvInfoKes", "[Versions]\nKnown=S20104,S20200\n[S20200]\nEdit1=fill 4000 2 00\n");
    const ProbeRun run = Probe({"check", "S20104", "S20200", "ConvInfoKes", "convert", dir.File("in.bin"),
                           dir.File("out.bin"), "notes"});
    ASSERT_EQ(run["convert.result"], "0");
    std::string expected = Image();
    expected[4000] = expected[4001] = '\0';
    EXPECT_EQ(Output(), expected);
    EXPECT_EQ(run["notes.result"], "0");
    EXPECT_EQ(run["notes.text"], "");
}

// Without libKelvadex.so the check still succeeds; only the conversion, whose step has an External
// number, fails with ResultNoExtension and no output.
TEST_F(StandIn, MissingKelvadexFailsAConversionThatNeedsIt)
{
    fs::remove(dir.File("libKelvadex.so"));
    const ProbeRun run = Probe({"check", "S10201", "S10305", "ConvInfo", "convert", dir.File("in.bin"), dir.File("out.bin")});
    EXPECT_EQ(run["check.result"], "0");
    EXPECT_EQ(run["convert.outcome"], "returned");
    EXPECT_EQ(run["convert.result"], std::to_string(ResultNoExtension));
    EXPECT_EQ(run["convert.size"], "0");
}

// Check rewrites the destination buffer to the known version whose layout it converts to, which
// the probe prints after each check.
TEST_F(StandIn, RewritesTheDestinationToTheVersionItConvertsTo)
{
    std::string dotted = kConvInfo;
    // Inserts Dotted=1 right after the first line, inside [Versions]; with it the rewritten
    // destination comes out dotted, as the last case shows.
    dotted.insert(dotted.find("\r\n") + 2, "Dotted=1\r\n");
    WriteConvInfo("ConvInfoDots", dotted);
    struct Case {
        const char* source;
        const char* destination;
        const char* folder;
        const char* rewritten;
    } cases[] = {
        {"S10201", "S10305", "ConvInfo", "S10305"},
        {"S10201", "S10400", "ConvInfo", "S10305"}, // between two known: the lower one's layout
        {"S10201", "S2FFFF", "ConvInfo", "S20104"}, // above all known: the highest
        {"S10305", "S10305", "ConvInfo", "S10305"}, // nothing to convert
        {"s10201", "s20104", "ConvInfo", "S20104"}, // lower-case letter
        {"S1.02.01", "S1.03.05", "ConvInfo", "S10305"},
        {"S10201", "S20104", "ConvInfoDots", "S2.01.04"},
    };
    std::vector<std::string> args;
    // All cases run in one probe process, four arguments each, and are read back per command with
    // At.
    for (const auto& c : cases)
        args.insert(args.end(), {"check", c.source, c.destination, c.folder});
    const ProbeRun all = Probe(args);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.source) + " -> " + c.destination + " in " + c.folder);
        EXPECT_EQ(all.At(i, "check.result"), "0");
        EXPECT_EQ(all.At(i, "check.destination"), c.rewritten);
        EXPECT_EQ(all.At(i, "check.max"), std::to_string(kMaxKnown));
    }
    // The dotted destination converts like the plain one.
    const ProbeRun run = Probe({"check", "S10201", "S20104", "ConvInfoDots", "convert", dir.File("in.bin"),
                           dir.File("out.bin")});
    EXPECT_EQ(run["convert.result"], "0");
}

// Each refusal returns its own code and leaves the destination as passed, cut to the nine
// characters a version buffer holds.
TEST_F(StandIn, RefusesWhatItCannotConvert)
{
    // An empty ConvInfo file is refused as bad; a folder without the file, or ConvInfoKes, never
    // written here, counts as having none.
    WriteConvInfo("Empty", "");
    fs::create_directories(dir.File("NoFile"));
    struct Case {
        std::vector<std::string> args;
        int32_t result;
    } cases[] = {
        {{"check", "S10202", "S10305", "ConvInfo"}, ResultUnknownSource},
        {{"check", "S20200", "S20300", "ConvInfo"}, ResultUnknownSource},
        {{"check", "S10305", "S10201", "ConvInfo"}, ResultNoTarget},
        {{"check", "S10201", "S10100", "ConvInfo"}, ResultNoTarget},
        {{"check", "X10201", "S10305", "ConvInfo"}, ResultBadArgument},
        {{"check", "S10201", "S103", "ConvInfo"}, ResultBadArgument},
        {{"check", "S10201", "S10305", "ConvInfoKes"}, ResultNoConvInfo},
        {{"check", "S10201", "S10305", "NoFile"}, ResultNoConvInfo},
        {{"check", "S10201", "S10305", "Empty"}, ResultBadConvInfo},
    };
    std::vector<std::string> args;
    for (const auto& c : cases)
        args.insert(args.end(), c.args.begin(), c.args.end());
    const ProbeRun run = Probe(args);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.args[1] + " -> " + c.args[2] + " in " + c.args[3]);
        EXPECT_EQ(run.At(i, "check.outcome"), "returned");
        EXPECT_EQ(run.At(i, "check.result"), std::to_string(c.result));
        EXPECT_EQ(run.At(i, "check.destination"), c.args[2].substr(0, 9)) << "destination rewritten on failure";
    }
}

TEST_F(StandIn, RefusesConvInfoFilesItCannotUse)
{
    // Each file breaks one rule: an empty, falling or repeated list, a version without S, a
    // section for an unlisted or the lowest version, an edit past the 4096-byte image, an empty
    // fill, odd hex digits, a value over one byte, a negative offset, an unknown edit word or key.
    const char* files[] = {
        "[Versions]\nKnown=\n",
        "[Versions]\nKnown=S10305,S10201\n",                       // not rising
        "[Versions]\nKnown=S10201,S10201\n",                       // twice
        "[Versions]\nKnown=S10201,10305\n",                        // no S
        "[Versions]\nKnown=S10201,S10305\n[S10400]\nNotes=x\n",    // section of an unknown version
        "[Versions]\nKnown=S10201,S10305\n[S10201]\nEdit1=fill 0 1 00\n", // the lowest has no step
        "[Versions]\nKnown=S10201,S10305\n[S10305]\nEdit1=fill 4095 2 00\n", // past the image
        "[Versions]\nKnown=S10201,S10305\n[S10305]\nEdit1=move 0 4090 16\n",
        "[Versions]\nKnown=S10201,S10305\n[S10305]\nEdit1=fill 0 0 00\n",    // nothing to fill
        "[Versions]\nKnown=S10201,S10305\n[S10305]\nEdit1=set 10 ABC\n",     // odd digits
        "[Versions]\nKnown=S10201,S10305\n[S10305]\nEdit1=fill 10 1 100\n",
        "[Versions]\nKnown=S10201,S10305\n[S10305]\nEdit1=fill -1 1 00\n",
        "[Versions]\nKnown=S10201,S10305\n[S10305]\nEdit1=copy 0 1 2\n",
        "[Versions]\nKnown=S10201,S10305\n[S10305]\nExtrenal=1050310602\n",  // misspelt key
    };
    std::vector<std::string> args;
    for (size_t i = 0; i < std::size(files); ++i) {
        // Folders Bad0, Bad1 and so on let one probe run check every file.
        WriteConvInfo("Bad" + std::to_string(i), files[i]);
        args.insert(args.end(), {"check", "S10201", "S10305", "Bad" + std::to_string(i)});
    }
    const ProbeRun run = Probe(args);
    for (size_t i = 0; i < std::size(files); ++i)
        EXPECT_EQ(run.At(i, "check.result"), std::to_string(ResultBadConvInfo)) << files[i];
}

// Paths with a folder part, either separator, '.', '..' or a null pointer reach the library
// directly through raw-check and must each give ResultBadArgument.
TEST_F(StandIn, TakesOnlyABareFolderName)
{
    fs::create_directories(dir.File("sub/ConvInfo"));
    dir.Write("sub/ConvInfo/" + std::string(ConvInfoFileName), kConvInfo);
    const std::vector<std::string> folders = {"sub/ConvInfo", "../ConvInfo", "/tmp", "..", ".", "sub\\ConvInfo",
                                              "-null-"};
    std::vector<std::string> args;
    for (const auto& folder : folders)
        args.insert(args.end(), {"raw-check", "S10201", "S10305", folder});
    // Two more raw checks, with a null source and then a null destination.
    args.insert(args.end(), {"raw-check", "-null-", "S10305", "ConvInfo", "raw-check", "S10201", "-null-", "ConvInfo"});
    const ProbeRun all = Probe(args);
    ASSERT_EQ(all.commands.size(), folders.size() + 2);
    for (size_t i = 0; i < all.commands.size(); ++i)
        EXPECT_EQ(all.At(i, "raw-check.result"), std::to_string(ResultBadArgument)) << args[i * 4 + 3];
    // The program's side refuses such a name before it reaches the library.
    const ProbeRun run = Probe({"check", "S10201", "S10305", "sub/ConvInfo"});
    // unusable, not a result code, means the call was refused before the library saw it.
    EXPECT_EQ(run["check.outcome"], "unusable");
}

// The library converts only after a successful check, and only between versions that the checked
// folder knows, in rising order.
TEST_F(StandIn, ConvertsOnlyAfterASuccessfulCheck)
{
    EXPECT_EQ(Probe({"raw-convert", "4096", "S10201", "S10305"})["raw-convert.result"],
              std::to_string(ResultNotPrepared));
    // A failed check forgets the folder of an earlier good one.
    const ProbeRun run = Probe({"check", "S10201", "S10305", "ConvInfo", "check", "S10202", "S10305", "ConvInfo",
                           "raw-convert", "4096", "S10201", "S10305"});
    EXPECT_EQ(run["raw-convert.result"], std::to_string(ResultNotPrepared));
    // The probe first points the output at a non-null address, so null here shows the library
    // cleared it.
    EXPECT_EQ(run["raw-convert.output"], "null");
    // After a good check it converts, and only between versions the folder knows.
    struct Case {
        const char* size;
        const char* source;
        const char* destination;
        int32_t result;
    } cases[] = {
        {"4096", "S10201", "S10305", ResultOk},
        {"8192", "S10201", "S10305", ResultOk},
        {"4095", "S10201", "S10305", ResultBadImage},
        {"-4096", "S10201", "S10305", ResultBadImage},
        {"4096", "S10202", "S10305", ResultUnknownSource},
        {"4096", "S10201", "S10400", ResultNoTarget},
        {"4096", "S10305", "S10201", ResultNoTarget},
        {"4096", "-null-", "S10305", ResultBadArgument},
    };
    // Sizes 4096 and 8192 are accepted, 4095 and -4096 refused; an unknown source, an unknown
    // destination or a falling pair is refused too.
    std::vector<std::string> args;
    for (const auto& c : cases)
        args.insert(args.end(), {"check", "S10201", "S10305", "ConvInfo", "raw-convert", c.size, c.source, c.destination});
    const ProbeRun all = Probe(args);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.size) + " " + c.source + " -> " + c.destination);
        EXPECT_EQ(all.At(2 * i, "check.result"), "0");
        EXPECT_EQ(all.At(2 * i + 1, "raw-convert.result"), std::to_string(c.result));
        EXPECT_EQ(all.At(2 * i + 1, "raw-convert.output"), c.result == ResultOk ? "set" : "null");
        // A successful conversion reports the input size; every failure reports 0.
        EXPECT_EQ(all.At(2 * i + 1, "raw-convert.size"), c.result == ResultOk ? c.size : "0");
    }
}

TEST_F(StandIn, TheProgramSideCatchesAThrowingLibrary)
{
    // A [Faults] section names the entry points to throw from; the probe must still exit 0 and
    // report those calls as threw.
    WriteConvInfo("ThrowCheck", std::string(kConvInfo) + "[Faults]\r\nThrow=Check\r\n");
    WriteConvInfo("ThrowConvert", std::string(kConvInfo) + "[Faults]\r\nThrow=BufToBuf,GetNewParams\r\n");

    ProbeRun run = Probe({"check", "S10201", "S10305", "ThrowCheck"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run["check.outcome"], "threw");
    EXPECT_NE(run["check.error"].find("Check"), std::string::npos);

    run = Probe({"check", "S10201", "S10305", "ThrowConvert", "convert", dir.File("in.bin"), dir.File("out.bin"),
                 "notes"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run["check.outcome"], "returned");
    EXPECT_EQ(run["convert.outcome"], "threw");
    // The throwing calls leave the converted image and the notes text empty.
    EXPECT_EQ(run["convert.size"], "0");
    EXPECT_EQ(run["notes.outcome"], "threw");
    EXPECT_EQ(run["notes.text"], "");
}

} // namespace
} // namespace nv::tamrel
