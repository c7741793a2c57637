// The 2W panel merge: the merge check over the update description, and the
// merge end to end over a data folder of files made by srec_cat.
#include "DatCodec.h"
#include "Files.h"
#include "HexConvert.h"
#include "Merge2W.h"
#include "Processors.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sys/stat.h>

namespace nv {
namespace {

using test::Quote;
using test::ReadBytes;
using test::RunTool;
using test::WriteBytes;

// Sections of an update description, in order, with their keys in order.
using Description = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// The baseline update description: a version section and the CP, voice, LF and DF sections the
// merge check reads, each with CPU, SV, SA, EA and File keys. With an empty FlashMemType it passes
// the check (the ValidPlain case), so each case changes one thing and the answer follows from that
// change. LF's and DF's SA values are hex, so the yes branch expects a DF address of 0x2F000. The
// CP and LF versions share "02" as their third and fourth characters, which OtherMainType breaks
// by changing LF's to "03".
Description MergeDescription()
{
    return {
        {"Update version", {{"Version", "2W-7"}}},
        {"CP001", {{"CPU", "STM32"}, {"SV", "CP020104ENG000000"}, {"SA", "0"}, {"EA", "C4000"}, {"File", "cp.hex"}}},
        {"Voice003", {{"CPU", "S25FL0XX"}, {"SV", "VM0100ENG000000"}, {"SA", "0"}, {"EA", "7FFFFF"}, {"File", "voice.hex"}}},
        {"LF003", {{"CPU", "S25FL0XX"}, {"SV", "LF020001ENG000000"}, {"SA", "1A000"}, {"EA", "7FFFFF"}, {"File", "lf.hex"}}},
        {"DF003", {{"CPU", "S25FL0XX"}, {"SV", "DF2001ENG000000"}, {"SA", "2F000"}, {"EA", "7FFFFF"}, {"File", "df.hex"}}},
    };
}

// Renders sections and keys in their vector order as INI-style text with CR LF line ends: a
// "[name]" line, one "key=value" line per key, and a blank line closing each section. Example:
// {"A", {{"K","1"}}} gives "[A]\r\nK=1\r\n\r\n".
std::string Render(const Description& d)
{
    std::string s;
    for (const auto& [section, keys] : d) {
        s += "[" + section + "]\r\n";
        for (const auto& [k, v] : keys)
            s += k + "=" + v + "\r\n";
        s += "\r\n";
    }
    return s;
}

// Edits only the first section with this name, then returns. An empty optional erases the key if
// it is there. A value replaces an existing key in place, keeping the key order, or is appended as
// the section's last key. A missing section records a non-fatal failure, so a mistyped case cannot
// pass with the description unchanged.
void SetKey(Description& d, const std::string& section, const std::string& key, const std::optional<std::string>& value)
{
    for (auto& [s, keys] : d) {
        if (s != section)
            continue;
        auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& kv) { return kv.first == key; });
        if (!value) {
            if (it != keys.end())
                keys.erase(it);
        } else if (it != keys.end()) {
            it->second = *value;
        } else {
            keys.emplace_back(key, *value);
        }
        return;
    }
    ADD_FAILURE() << "no section " << section;
}

// Erase-remove over the whole list: every section with this name goes, and a name with no section
// changes nothing.
void DropSection(Description& d, const std::string& section)
{
    d.erase(std::remove_if(d.begin(), d.end(), [&](const auto& s) { return s.first == section; }), d.end());
}

// Renames every section named `from`; with none, the description stays as it was and nothing is
// reported.
void RenameSection(Description& d, const std::string& from, const std::string& to)
{
    for (auto& s : d)
        if (s.first == from)
            s.first = to;
}

// How the test writes the rendered description into the data file; the check must refuse every
// form except Plain and Dat.
enum class Form { Plain, Dat, DatBadChecksum, DatChecksumNotHex, NotBase64 };

// One merge-check case: `change` edits the baseline description, `answer` is what
// CheckMergeSections must return, and `flashMemType` goes into the settings before the check,
// empty unless given.
struct CheckCase {
    const char* name;
    std::function<void(Description&)> change;
    bool answer;
    Form form = Form::Plain;
    std::string flashMemType{};
};

std::ostream& operator<<(std::ostream& os, const CheckCase& c) { return os << c.name; }

// Builds a change that sets one key or, with an empty optional, drops it. The lambda copies the
// pointers and the optional, so it can be stored in a case and run later; in every use here the
// pointers are string literals.
auto Key(const char* section, const char* key, std::optional<std::string> value)
{
    return [=](Description& d) { SetKey(d, section, key, value); };
}
// A change that removes every section of that name.
auto Drop(const char* section)
{
    return [=](Description& d) { DropSection(d, section); };
}
// The change that leaves the baseline as it is.
void Same(Description&) {}

class MergeCheck : public ::testing::TestWithParam<CheckCase> {
protected:
    // Each file in the data folder is just an end record, since the check only asks whether the
    // files exist. The copies in data/sub and in the test folder itself let the folder-part cases
    // name files that do exist, so their refusal comes from the name's form. DataFileDir ends in a
    // slash.
    MergeCheck()
    {
        ::mkdir(t.dir.File("data").c_str(), 0755);
        ::mkdir(t.dir.File("data/sub").c_str(), 0755);
        for (const char* f : {"data/voice.hex", "data/lf.hex", "data/df.hex", "data/sub/lf.hex", "lf.hex"})
            t.dir.Write(f, ":00000001FF\r\n");
        p.paths.DataFilePath = t.dir.File("data/Panel.dat");
        p.paths.DataFileDir = t.dir.File("data/");
    }
    test::TestProgram t;
    Program& p = t.program;
};

TEST_P(MergeCheck, AnswersAndSetsTheMergeValues)
{
    const auto& c = GetParam();
    Description d = MergeDescription();
    c.change(d);
    const std::string text = Render(d);
    // Plain writes the text as it is; Dat encodes it with EncodeDatText.
    switch (c.form) {
    case Form::Plain: WriteBytes(p.paths.DataFilePath, text); break;
    case Form::Dat: WriteBytes(p.paths.DataFilePath, EncodeDatText(text)); break;
    // Base64 text with a checksum line one above the text's byte sum: the file decodes, but its
    // sum does not agree.
    case Form::DatBadChecksum: {
        const std::string sum = ChecksumLineText(MemoByteSum(text) + 1);
        WriteBytes(p.paths.DataFilePath, Base64Encode(text + sum + "\r\n"));
        break;
    }
    // The checksum line holds a G, so it is not hex.
    case Form::DatChecksumNotHex: WriteBytes(p.paths.DataFilePath, Base64Encode(text + "12G4\r\n")); break;
    // The file starts with an "[Other]" section in place of the version section and is not Base64
    // either; after it comes the description from "[CP001]" on.
    case Form::NotBase64: WriteBytes(p.paths.DataFilePath, "[Other]\r\n" + text.substr(text.find("[CP001]"))); break;
    }
    // FlashMemType's first character picks the section-name endings the check looks for.
    p.settings.FlashMemType = c.flashMemType;
    // Values of an earlier check never survive a "no".
    p.description.MergeVoiceFile = "old.hex";
    // The LF address is preset as well, and the no branch expects it back at zero.
    p.description.MergeLfAddress = 0x1234;

    // On yes, the check stores the voice, LF and DF file names and the DF address from the
    // description. On no, it leaves the names empty and the LF address zero.
    EXPECT_EQ(CheckMergeSections(p), c.answer);
    if (c.answer) {
        EXPECT_EQ(p.description.MergeVoiceFile, "voice.hex");
        EXPECT_EQ(p.description.MergeLfFile, "lf.hex");
        EXPECT_EQ(p.description.MergeDfFile, "df.hex");
        EXPECT_EQ(p.description.MergeDfAddress, 0x2F000u);
    } else {
        EXPECT_EQ(p.description.MergeVoiceFile, "");
        EXPECT_EQ(p.description.MergeLfFile, "");
        EXPECT_EQ(p.description.MergeDfFile, "");
        EXPECT_EQ(p.description.MergeLfAddress, 0u);
    }
}

// Each case is named after its `name`, so a failure shows which change was made.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCheck,
    ::testing::Values(
        CheckCase{"ValidPlain", Same, true},
        CheckCase{"ValidDat", Same, true, Form::Dat},
        CheckCase{"BadChecksum", Same, false, Form::DatBadChecksum},
        CheckCase{"ChecksumLineNotHex", Same, false, Form::DatChecksumNotHex},
        CheckCase{"NotBase64", Same, false, Form::NotBase64},
        // FlashMemType's first character ends the voice, LF and DF names;
        // "CP001" never changes.
        CheckCase{"FlashMemTypeOne",
                  [](Description& d) {
                      // With FlashMemType "1x" the check wants names ending in 001; only the first
                      // character counts, and CP001 keeps its name.
                      RenameSection(d, "Voice003", "Voice001");
                      RenameSection(d, "LF003", "LF001");
                      RenameSection(d, "DF003", "DF001");
                  },
                  true, Form::Plain, "1x"},
        CheckCase{"FlashMemTypeOneWithSections003", Same, false, Form::Plain, "1"},
        CheckCase{"NoCpSection", Drop("CP001"), false},
        CheckCase{"NoVoiceSection", Drop("Voice003"), false},
        CheckCase{"NoLfSection", Drop("LF003"), false},
        CheckCase{"NoDfSection", Drop("DF003"), false},
        // A missing key never stands in for the CP's own values.
        CheckCase{"NoCpSV", Key("CP001", "SV", std::nullopt), false},
        CheckCase{"NoVoiceFile", Key("Voice003", "File", std::nullopt), false},
        CheckCase{"NoLfSV", Key("LF003", "SV", std::nullopt), false},
        CheckCase{"NoLfSA", Key("LF003", "SA", std::nullopt), false},
        CheckCase{"NoLfFile", Key("LF003", "File", std::nullopt), false},
        CheckCase{"NoDfSA", Key("DF003", "SA", std::nullopt), false},
        CheckCase{"NoDfFile", Key("DF003", "File", std::nullopt), false},
        CheckCase{"KeysTheMergeDoesNotUseMayBeMissing",
                  [](Description& d) {
                      // Drops CPU and EA everywhere, plus CP's SA and File and the voice SA. The
                      // check still says yes, so it reads none of these keys.
                      for (const char* s : {"CP001", "Voice003", "LF003", "DF003"})
                          for (const char* k : {"CPU", "EA"})
                              SetKey(d, s, k, std::nullopt);
                      SetKey(d, "CP001", "SA", std::nullopt);
                      SetKey(d, "CP001", "File", std::nullopt);
                      SetKey(d, "Voice003", "SA", std::nullopt);
                  },
                  true},
        CheckCase{"VoiceFileMissingOnDisk", Key("Voice003", "File", "gone.hex"), false},
        CheckCase{"EmptySA", Key("LF003", "SA", ""), false},
        CheckCase{"NonHexSA", Key("LF003", "SA", "1A0G0"), false},
        CheckCase{"PrefixedSA", Key("LF003", "SA", "0x1A000"), false},
        CheckCase{"NegativeSA", Key("DF003", "SA", "-1"), false},
        CheckCase{"SAAllOnes", Key("DF003", "SA", "FFFFFFFF"), false},
        CheckCase{"SAPastTheImage", Key("LF003", "SA", "800000"), false},
        CheckCase{"SALastAddressOfTheImage", Key("LF003", "SA", "7FFFFF"), true},
        CheckCase{"SAWithLeadingZeros", Key("LF003", "SA", "0001A000"), true},
        CheckCase{"OtherMainType", Key("LF003", "SV", "LF030001ENG000000"), false},
        CheckCase{"ShortVersionsNeverMatch",
                  [](Description& d) {
                      // Two-character versions leave the check no third and fourth characters to
                      // compare.
                      SetKey(d, "CP001", "SV", "CP");
                      SetKey(d, "LF003", "SV", "LF");
                  },
                  false},
        CheckCase{"ThreeCharacterLfVersion",
                  [](Description& d) {
                      // Three characters still leave the fourth one missing, so these versions
                      // fail too.
                      SetKey(d, "CP001", "SV", "CP0");
                      SetKey(d, "LF003", "SV", "LF0");
                  },
                  false},
        CheckCase{"FourCharacterVersionsMatch",
                  [](Description& d) {
                      // "CP02" and "LF02" agree in the two characters after the prefix, and that
                      // is enough for a yes.
                      SetKey(d, "CP001", "SV", "CP02");
                      SetKey(d, "LF003", "SV", "LF02");
                  },
                  true},
        // Names with a folder part are refused even when the file is there.
        CheckCase{"NameInASubfolder", Key("LF003", "File", "sub/lf.hex"), false},
        CheckCase{"NameWithDotDot", Key("LF003", "File", "../lf.hex"), false},
        CheckCase{"AbsoluteName", Key("Voice003", "File", "/etc/passwd"), false},
        CheckCase{"BackslashName", Key("DF003", "File", "sub\\df.hex"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty path and a path to a file that does not exist both give no, without any data folder set
// up.
TEST(MergeCheckFile, NoPathOrNoFileAnswersNo)
{
    test::TestProgram t;
    t.program.paths.DataFilePath = "";
    EXPECT_FALSE(CheckMergeSections(t.program));
    t.program.paths.DataFilePath = t.dir.File("gone.dat");
    EXPECT_FALSE(CheckMergeSections(t.program));
}

// Lower-case hex digits are accepted: "1a000" becomes 0x1A000. Here the description is plain text
// in a file with another name, and the data files sit in the test folder itself.
TEST(MergeCheckFile, TheStartAddressIsReadAsHex)
{
    test::TestProgram t;
    Program& p = t.program;
    for (const char* f : {"voice.hex", "lf.hex", "df.hex"})
        t.dir.Write(f, ":00000001FF\r\n");
    Description d = MergeDescription();
    SetKey(d, "LF003", "SA", "1a000");
    t.dir.Write("Update.INI", Render(d));
    p.paths.DataFilePath = t.dir.File("Update.INI");
    p.paths.DataFileDir = t.dir.Path() + "/";
    ASSERT_TRUE(CheckMergeSections(p));
    EXPECT_EQ(p.description.MergeLfAddress, 0x1A000u);
}

// ------------------------------------------------------------------ the merge

class Merge : public ::testing::Test {
protected:
    // `image` starts as a whole firmware image of 0xFF, the value every byte keeps where no file
    // puts data.
    Merge() : image(FirmwareImageSize, 0xFF)
    {
        ::mkdir(t.dir.File("data").c_str(), 0755);
        ::mkdir(t.dir.File("out").c_str(), 0755);
        p.paths.DataFileDir = t.dir.File("data/");
        p.paths.DataFilePath = t.dir.File("data/Panel.dat");
    }

    // Writes `bytes` at `offset` as an Intel HEX file made by srec_cat.
    void MakeHex(const std::string& name, const std::string& bytes, uint32_t offset)
    {
        // The raw bytes go to a ".raw" file beside the HEX file. srec_cat shifts them by `offset`,
        // so the HEX file's first data address is `offset`.
        const std::string bin = t.dir.File("data/" + name + ".raw");
        WriteBytes(bin, bytes);
        RunTool("srec_cat " + Quote(bin) + " -binary -offset " + std::to_string(offset) + " -o " +
                Quote(t.dir.File("data/" + name)) + " -intel");
    }

    // The description with these start addresses, written and checked.
    void Describe(const std::string& lfSA, const std::string& dfSA)
    {
        // Written in the encoded dat form. The check must say yes here, so the merge that follows
        // has its file names and addresses.
        Description d = MergeDescription();
        SetKey(d, "LF003", "SA", lfSA);
        SetKey(d, "DF003", "SA", dfSA);
        WriteBytes(p.paths.DataFilePath, EncodeDatText(Render(d)));
        ASSERT_TRUE(CheckMergeSections(p));
    }

    // The flat image a file's data makes: 0xFF from 0, the data at offset.
    static std::string Flat(const std::string& data, uint32_t offset)
    {
        // A HEX file whose data sits at an offset converts to an image that starts at 0, with 0xFF
        // below the offset. For example, Flat(lf, 0x100) is 0x100 bytes of 0xFF followed by lf,
        // and the merge places that whole image at the start address.
        return std::string(offset, '\xFF') + data;
    }

    // Copies a flat image to `at`, so later calls overwrite earlier ones, and raises `end` to the
    // last address written, inclusive.
    void Put(const std::string& flat, uint32_t at, uint32_t& end)
    {
        std::memcpy(image.data() + at, flat.data(), flat.size());
        end = std::max<uint32_t>(end, at + uint32_t(flat.size()) - 1);
    }

    // True when neither the HEX file nor its .bin companion exists.
    bool NoOutput() const
    {
        return !FileExists(t.dir.File("out/panel.HEX")) && !FileExists(t.dir.File("out/panel.HEX.bin"));
    }

    test::TestProgram t;
    Program& p = t.program;
    std::vector<uint8_t> image; // the merged image the test composes
};

TEST_F(Merge, VoiceLfAndDfArePlacedByTheirStartAddresses)
{
    // 0x1C000 bytes cross 0x10000, so srec_cat writes an extended address record inside the voice
    // file.
    const std::string voice = test::RandomBytes(0x1C000, 11); // below and above 64 KiB
    const std::string lf = test::RandomBytes(0x1800, 12);
    const std::string df = test::RandomBytes(0x2400, 13);
    MakeHex("voice.hex", voice, 0);
    MakeHex("lf.hex", lf, 0x100); // bytes 0 to 0xFF of the LF image are its 0xFF filling
    MakeHex("df.hex", df, 0x40);
    // DF overlaps the end of LF and reaches past the voice image.
    Describe("1A000", "1B500");

    // Voice, then LF, then DF: with this order the later images win where they overlap, as the
    // merge is expected to do.
    uint32_t end = 0;
    Put(voice, 0, end);
    Put(Flat(lf, 0x100), 0x1A000, end);
    Put(Flat(df, 0x40), 0x1B500, end);
    // 0x1B500 + 0x40 + 0x2400 - 1 = 0x1D93F, past the voice image's last byte at 0x1BFFF, so DF
    // sets the end.
    ASSERT_EQ(end, 0x1B500u + 0x40 + 0x2400 - 1);

    // The work state is set to values other than the merge's own, and the checks at the end expect
    // every one of them unchanged.
    p.image.work.cpuIndex = 5; // STR711, left by the last programmed device
    p.image.work.kind = 0;
    p.session.HiddenUpdate = true;
    p.image.work.lastAddress = 0x1234;
    uint8_t other[16];
    p.image.work.data = other;

    // The save dialog answers with this path.
    const std::string name = t.dir.File("out/panel.HEX");
    t.prompts.ExpectSave(name);
    P2WMergeClick(p);

    // The dialog the merge asked for, with its title text exactly as the merge gives it.
    const auto& req = t.prompts.fileDialogs.at(0);
    EXPECT_EQ(req.title, "Save 2W Panel Marged file as");
    EXPECT_EQ(req.fileName, "*.HEX");
    EXPECT_EQ(req.defaultExt, "HEX");
    EXPECT_EQ(req.initialDir, p.paths.ExeDir);
    EXPECT_TRUE(req.overwritePrompt);

    // The .bin sits next to the HEX file with ".bin" appended and runs from address 0 to `end`:
    // 0x1D940 bytes here.
    const std::string bin = ReadBytes(name + ".bin");
    ASSERT_EQ(bin.size(), size_t(end) + 1);
    EXPECT_TRUE(bin == std::string(reinterpret_cast<const char*>(image.data()), end + 1))
        << "the merged .bin differs from the composed image";
    // DF wins where it overlaps LF.
    EXPECT_EQ(bin.substr(0x1B540, 16), df.substr(0, 16));
    // The LF image's filling replaced voice bytes.
    EXPECT_EQ(bin.substr(0x1A000, 0x100), std::string(0x100, '\xFF'));

    // The HEX file holds the same bytes, as srec_cat reads it.
    const std::string back = t.dir.File("back.bin");
    // -fill 0xFF turns the rows the HEX file leaves out into 0xFF, and -crop keeps exactly
    // addresses 0 to end, so the result compares byte for byte with the .bin.
    RunTool("srec_cat " + Quote(name) + " -intel -fill 0xFF 0 " + std::to_string(end + 1) + " -crop 0 " + std::to_string(end + 1) + " -o " + Quote(back) +
            " -binary");
    EXPECT_TRUE(ReadBytes(back) == bin) << "the HEX file does not hold the .bin's bytes";

    // The next device's preparation finds the settings it left.
    EXPECT_EQ(p.image.work.cpuIndex, 5);
    EXPECT_EQ(p.image.work.kind, 0);
    EXPECT_TRUE(p.session.HiddenUpdate);
    EXPECT_EQ(p.image.work.data, other);
    EXPECT_EQ(p.image.work.lastAddress, 0x1234u);
    // The last log line names the .bin first, then the HEX file.
    EXPECT_EQ(test::LogTexts(p).back(), std::string(kMergeSaved) + name + ".bin, " + name);
}

TEST_F(Merge, TheProcessorLeftBehindDoesNotBendTheAddresses)
{
    // A type 04 record of 0x0100 is 16 MiB: past the image. Under the STR711
    // rule it would wrap to 0; the merge must refuse it.
    t.dir.Write("data/voice.hex", ":020000040100F9\r\n:0100000055AA\r\n:00000001FF\r\n");
    MakeHex("lf.hex", "L", 0);
    MakeHex("df.hex", "D", 0);
    Describe("100", "200");
    p.image.work.cpuIndex = 5;
    // The conversion of the voice file fails, and the message ends with that file's full path.
    t.prompts.ExpectMessage(std::string(kMergeStopped) + kMergeCannotConvert + t.dir.File("data/voice.hex"));
    P2WMergeClick(p);
    EXPECT_TRUE(NoOutput());
    // The work processor index is the STR711 one both before and after the refused merge.
    EXPECT_EQ(p.image.work.cpuIndex, 5);
}

TEST_F(Merge, AnImagePlacedPastTheEndWritesNothing)
{
    MakeHex("voice.hex", test::RandomBytes(0x100, 1), 0);
    MakeHex("lf.hex", test::RandomBytes(0x100, 2), 0);
    MakeHex("df.hex", test::RandomBytes(0x2000, 3), 0);
    // DF is 0x2000 bytes at 0x7FF000, so it would end at 0x800FFF, past the 8 MiB image.
    Describe("1000", "7FF000");
    // No save dialog is asked for.
    t.prompts.ExpectMessage(std::string(kMergeStopped) + "df.hex" + kMergePlacedAt + "7FF000" + kMergePastImage);
    // The refusal comes before any save dialog. The expected message gives the file name and the
    // start address as written in the description.
    P2WMergeClick(p);
    EXPECT_TRUE(NoOutput());
    // The same text also goes to the log.
    EXPECT_NE(test::LogTexts(p).back().find(kMergePastImage), std::string::npos);
}

// The DF record's bytes 01, 00, 00, 00 and 41 sum to 0x42, so its checksum would be 0xBE; 0xBF
// makes the conversion fail.
TEST_F(Merge, AFailedConversionIsLoggedAndShown)
{
    MakeHex("voice.hex", "V", 0);
    MakeHex("lf.hex", "L", 0);
    t.dir.Write("data/df.hex", ":0100000041BF\r\n:00000001FF\r\n"); // wrong checksum
    Describe("100", "200");
    p.image.work.kind = 0;
    const std::string path = t.dir.File("data/df.hex");
    t.prompts.ExpectMessage(std::string(kMergeStopped) + kMergeCannotConvert + path);
    P2WMergeClick(p);
    EXPECT_TRUE(NoOutput());
    const auto log = test::LogTexts(p);
    // The HEX reader's checksum message is among the log lines.
    EXPECT_NE(std::find(log.begin(), log.end(), kHexChecksumError), log.end());
    EXPECT_EQ(p.image.work.kind, 0);
    // After the failure, the work data points at the program's own image buffer again.
    EXPECT_EQ(p.image.work.data, p.image.buffer.data());
}

TEST_F(Merge, ABinThatCannotBeWrittenLeavesNoHexFile)
{
    MakeHex("voice.hex", "V", 0);
    MakeHex("lf.hex", "L", 0);
    MakeHex("df.hex", "D", 0);
    Describe("100", "200");
    const std::string name = t.dir.File("out/panel.HEX");
    ::mkdir((name + ".bin.tmp~").c_str(), 0755); // the .bin's write cannot start
    // A directory in place of the .bin's temporary file stops the .bin's write. The message names
    // the .bin, and no HEX file follows, so the .bin is written before the HEX file.
    t.prompts.ExpectSave(name).ExpectMessage(std::string(kMergeStopped) + kMergeCannotWrite + name + ".bin: ");
    P2WMergeClick(p);
    EXPECT_TRUE(NoOutput());
}

TEST_F(Merge, AHexFileThatCannotBeWrittenIsShownWithItsName)
{
    MakeHex("voice.hex", "V", 0);
    MakeHex("lf.hex", "L", 0);
    MakeHex("df.hex", "D", 0);
    Describe("100", "200");
    const std::string name = t.dir.File("out/panel.HEX");
    ::mkdir((name + ".tmp~").c_str(), 0755);
    // Here a directory blocks only the HEX file's temporary, so the .bin gets written first.
    t.prompts.ExpectSave(name).ExpectMessage(kHexWriteOpenError);
    P2WMergeClick(p);
    EXPECT_EQ(t.prompts.messages.at(0).caption, name);
    // V at 0, L at 0x100 and D at 0x200 end the image at 0x200, so the .bin, already written,
    // holds 0x201 bytes and is kept.
    EXPECT_EQ(ReadBytes(name + ".bin").size(), 0x201u);
    EXPECT_FALSE(FileExists(name));
}

TEST_F(Merge, ACancelledSaveWritesNothing)
{
    MakeHex("voice.hex", "V", 0);
    MakeHex("lf.hex", "L", 0);
    MakeHex("df.hex", "D", 0);
    Describe("100", "200");
    // The save dialog is cancelled.
    t.prompts.ExpectSave(std::nullopt);
    P2WMergeClick(p);
    EXPECT_TRUE(NoOutput());
}

TEST_F(Merge, WithoutACheckedFileNothingRuns)
{
    // No check has run, so the merge values are empty and the merge stops with the not-checked
    // message.
    t.prompts.ExpectMessage(std::string(kMergeStopped) + kMergeNotChecked);
    P2WMergeClick(p);
    EXPECT_TRUE(NoOutput());
}

} // namespace
} // namespace nv
