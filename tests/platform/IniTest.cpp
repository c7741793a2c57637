/*
 * Tests the INI layer and the file helpers under it. IniFile reads and edits a file on disk,
 * MemIniFile does the same on text held in memory, and IniDocument is the parsed form both read
 * through; ParseIniInteger, ReadWholeFile, CheckInputFile and IsPlainFileName are checked on their
 * own. Every test builds its files in a fresh TempDir, and writes are checked by reading the raw
 * bytes back with ReadWholeFile, so the exact layout on disk (CRLF endings, where new lines go) is
 * part of what is tested. Names of sections and keys compare without case, and the first
 * occurrence of a name wins.
 */
#include "Files.h"
#include "Ini.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace nv {
namespace {

using test::TempDir;

// CRLF endings throughout, with one line for each rule the table below hits: blanks around "=" and
// the value, a hexadecimal and a "$" value, a quoted value with a blank inside the quotes, a
// comment line that holds an "=", and a key name with a space.
const char* kSample =
    "[Comm settings]\r\n"
    "CommPort=3\r\n"
    "Speed = 0 \r\n"
    "\r\n"
    "[Configuration]\r\n"
    "VZAccess=abc\r\n"
    "Hex=0x1F\r\n"
    "Dollar=$10\r\n"
    "Quoted=\"with blanks \"\r\n"
    "; a comment=not a key\r\n"
    "[Update]\r\n"
    "Data File=C:\\dir\\Update.dat\r\n";

TEST(IniFile, ReadsLikeTheProfileCalls)
{
    TempDir dir;
    dir.Write("a.ini", kSample);
    IniFile ini(dir.File("a.ini"));

    // Each row gives a default; the expected value equals that default wherever the section, the
    // key or a valid number is missing.
    struct Case {
        const char* section;
        const char* key;
        int def;
        int expected;
    } ints[] = {
        {"Comm settings", "CommPort", 1, 3},
        {"COMM SETTINGS", "commport", 1, 3}, // names compare without case
        {"Comm settings", "Speed", 1, 0},    // blanks around the value
        {"Configuration", "VZAccess", 7, 7}, // not a number: the default
        {"Configuration", "Missing", -2, -2},
        {"Missing section", "CommPort", 9, 9},
        {"Configuration", "Hex", 0, 31},
        {"Configuration", "Dollar", 0, 16},
        {"Commsettings", "CommPort", 4, 4}, // the space in the name matters
    };
    // "0x1F" reads as 31 and "$10" as 16; "abc" does not parse, so its row gets its own default 7
    // back.
    for (const auto& c : ints)
        EXPECT_EQ(ini.ReadInteger(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;

    EXPECT_EQ(ini.ReadString("update", "DATA FILE", ""), "C:\\dir\\Update.dat");
    // The quotes are stripped, but the blank inside them is kept.
    EXPECT_EQ(ini.ReadString("Configuration", "Quoted", ""), "with blanks ");
    // A line that starts with ";" is a comment, so no key named "; a comment" exists and the
    // default comes back.
    EXPECT_EQ(ini.ReadString("Configuration", "; a comment", "def"), "def");
    EXPECT_TRUE(ini.SectionExists("comm Settings"));
    EXPECT_FALSE(ini.SectionExists("Status"));
    EXPECT_TRUE(ini.ValueExists("Update", "Data File"));
    // Sections and Keys give the names as spelled in the file and in file order, not as they were
    // asked for.
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Comm settings", "Configuration", "Update"}));
    EXPECT_EQ(ini.Keys("Comm settings"), (std::vector<std::string>{"CommPort", "Speed"}));
}

TEST(IniFile, WriteLandsAtOnceAndSurvivesAReopen)
{
    TempDir dir;
    const std::string path = dir.File("b.ini");
    {
        IniFile ini(path);
        EXPECT_FALSE(ini.FileExists());
        // The file does not exist yet, so this first write creates it.
        ASSERT_TRUE(ini.WriteInteger("Comm settings", "CommPort", 5));
        // On disk before anything else happens.
        EXPECT_EQ(*ReadWholeFile(path, SIZE_MAX), "[Comm settings]\r\nCommPort=5\r\n");
        ASSERT_TRUE(ini.WriteString("comm settings", "Speed", "1"));
        ASSERT_TRUE(ini.WriteString("Update", "Data File", "/x/y.dat"));
        // The key matches "CommPort" without case, so its line is rewritten where it stands and
        // keeps the spelling it already had.
        ASSERT_TRUE(ini.WriteInteger("COMM SETTINGS", "commport", 6)); // replaces in place
    }
    // "comm settings" went into the existing [Comm settings] section, while [Update] was new and
    // so was appended at the end.
    EXPECT_EQ(*ReadWholeFile(path, SIZE_MAX),
              "[Comm settings]\r\nCommPort=6\r\nSpeed=1\r\n[Update]\r\nData File=/x/y.dat\r\n");
    // A second object on the same path must read what the first one wrote.
    IniFile again(path);
    EXPECT_EQ(again.ReadInteger("Comm settings", "CommPort", 0), 6);
    EXPECT_EQ(again.ReadString("Update", "Data File", ""), "/x/y.dat");
}

TEST(IniFile, KeepsUntouchedLinesAndAddsKeysAfterTheSectionsLastLine)
{
    TempDir dir;
    dir.Write("c.ini", "; head\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    IniFile ini(dir.File("c.ini"));
    // z=3 goes straight after x=1, the section's last key, which puts it ahead of the blank line
    // that ends [A].
    ini.WriteString("A", "z", "3");
    // Deleting B's only key removes that line and leaves the [B] header in place.
    ini.DeleteKey("B", "y");
    EXPECT_EQ(*ReadWholeFile(dir.File("c.ini"), SIZE_MAX), "; head\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\n");
    // "a" matches [A] without case; everything from that header up to [B] goes, including the
    // blank line, while "; head" above it stays.
    ini.EraseSection("a");
    EXPECT_EQ(*ReadWholeFile(dir.File("c.ini"), SIZE_MAX), "; head\r\n[B]\r\n");
}

TEST(IniFile, RewriteLeavesNoTornFileWhenTheWriteFails)
{
    TempDir dir;
    const std::string path = dir.File("d.ini");
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteString("Status", "Mode", "Bootload"));
    // A folder that cannot take the temporary file: the write fails and the
    // old file stays whole.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
    // When the process still has write access, the expectations on a failed write are skipped.
    const bool canStillWrite = ::access(dir.Path().c_str(), W_OK) == 0; // root ignores modes
    const bool ok = ini.WriteString("Status", "Mode", "Normal");
    ::chmod(dir.Path().c_str(), 0755);
    if (!canStillWrite) {
        EXPECT_FALSE(ok);
        EXPECT_FALSE(ini.LastError().empty());
        // After the refused write the object still reads the old value.
        EXPECT_EQ(ini.ReadString("Status", "Mode", ""), "Bootload");
    }
    // No temporary is left behind either way.
    EXPECT_FALSE(FileExists(path + ".tmp~"));
}

TEST(MemIniFile, ReadsTextHeldInMemory)
{
    // LF-only endings are accepted; "SV = 010203 " carries blanks, and "sv" repeats the same key
    // in another case.
    MemIniFile ini("[Update version]\nVersion=12\n[CP001]\nSV = 010203 \nsv=second\n");
    EXPECT_TRUE(ini.SectionExists("update VERSION"));
    EXPECT_EQ(ini.ReadString("cp001", "SV", ""), "010203"); // the first of two wins
    EXPECT_EQ(ini.ReadInteger("Update version", "Version", 0), 12);
    EXPECT_EQ(ini.Keys("CP001"), (std::vector<std::string>{"SV"}));
    ini.WriteString("CP001", "EA", "7FFF");
    // Text() writes CRLF after each line but keeps every untouched line as it was, including "SV =
    // 010203 " and the unread duplicate "sv" line; the new key follows the section's last line.
    EXPECT_EQ(ini.Text(), "[Update version]\r\nVersion=12\r\n[CP001]\r\nSV = 010203 \r\nsv=second\r\nEA=7FFF\r\n");
}

// Names met again later (in any case) add nothing: the first header of a
// name is the section, the first line of a key is the key, in file order.
TEST(IniDocument, FirstOccurrenceWinsAndFileOrderIsKept)
{
    // Duplicates in several forms: "X=2" repeats x, "; y=0" is a comment, "[ b ]" trims to b and
    // so repeats [B], and "[A]" repeats [a].
    const IniDocument doc = IniDocument::Parse("[B]\r\nx=1\r\nX=2\r\n; y=0\r\ny = 3\r\n"
                                               "[a]\r\nk=v\r\n"
                                               "[ b ]\r\nx=9\r\nz=4\r\n"
                                               "[A]\r\nk=w\r\n"
                                               "[c]\r\n");
    // [ b ] and [A] add no sections, but [c] counts even though it has no keys.
    EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"B", "a", "c"}));
    using Values = std::vector<std::pair<std::string, std::string>>;
    // The values of the first [B] only: x keeps 1 from its first line, and "y = 3" is trimmed to y
    // and 3.
    EXPECT_EQ(doc.Values("b"), (Values{{"x", "1"}, {"y", "3"}}));
    EXPECT_EQ(doc.Values("A"), (Values{{"k", "v"}}));
    EXPECT_TRUE(doc.Values("c").empty());
    EXPECT_EQ(doc.Get("B", "X"), std::optional<std::string>("1"));
    // z appears only in the later [ b ] block, which is never read.
    EXPECT_EQ(doc.Get("b", "z"), std::nullopt) << "the later [b] is not read";
    EXPECT_EQ(doc.Keys("missing"), std::vector<std::string>{});
}

// After each edit the document reads as its own text parsed anew.
TEST(IniDocument, EditsReadLikeTheirTextParsedAgain)
{
    struct Case {
        const char* name;
        std::function<void(IniDocument&)> edit;
        std::vector<std::string> sections;
    };
    const char* text = "[A]\r\nk=1\r\n\r\n[B]\r\nk=2\r\n[a]\r\nk=3\r\nm=4\r\n";
    // Every case edits the same text: [A] and [a] share a name, so the first header is section "a"
    // and the later one lies hidden behind it.
    const Case cases[] = {
        {"erasing a section uncovers its later namesake",
         [](IniDocument& d) { d.EraseSection("a"); }, {"B", "a"}},
        {"a new section goes last", [](IniDocument& d) { d.Set("C", "k", "5"); }, {"A", "B", "C"}},
        {"a new key stays in its section", [](IniDocument& d) { d.Set("A", "n", "6"); }, {"A", "B"}},
        {"a value that makes its line a header", [](IniDocument& d) { d.Set("B", "[k", "x]"); },
         {"A", "B", "k=x"}},
        {"a deleted key", [](IniDocument& d) { d.DeleteKey("B", "k"); }, {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh parse, so edits never pile up from one case to the next.
        IniDocument doc = IniDocument::Parse(text);
        c.edit(doc);
        const IniDocument again = IniDocument::Parse(doc.Text());
        EXPECT_EQ(doc.Sections(), c.sections);
        EXPECT_EQ(again.Sections(), doc.Sections());
        // Each section's values must match too, not just the list of names.
        for (const auto& s : doc.Sections())
            EXPECT_EQ(again.Values(s), doc.Values(s)) << s;
    }
}

// A file of `size` bytes that takes no room on the disk.
void MakeSparse(const std::string& path, off_t size)
{
    // ftruncate extends the empty file to `size` bytes as a hole, so stat reports the full size
    // while no data is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed ASSERT here returns only from this helper, not from the calling test.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

TEST(Files, OnlyRegularFilesWithinTheirLimitAreRead)
{
    TempDir dir;
    dir.Write("small.ini", "[A]\r\nk=1\r\n");
    MakeSparse(dir.File("at.bin"), 4096);
    MakeSparse(dir.File("above.bin"), 4097);
    // A FIFO opened for reading blocks until a writer opens it, unless the reader avoids that
    // open.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string path;
        bool read;
        std::string error;
    };
    // The limit is 4096 for every case: exactly 4096 bytes is read, 4097 is refused with both
    // sizes in the message, and a missing file reports the system's error text.
    const Case cases[] = {
        {"a small file", dir.File("small.ini"), true, ""},
        {"a file of the limit", dir.File("at.bin"), true, ""},
        {"a byte above the limit", dir.File("above.bin"), false,
         dir.File("above.bin") + ": 4097 bytes, more than the 4096 bytes such a file may have"},
        {"a FIFO without a writer", dir.File("fifo"), false, dir.File("fifo") + ": not a regular file"},
        {"a folder", dir.Path(), false, dir.Path() + ": not a regular file"},
        {"a missing file", dir.File("none"), false, dir.File("none") + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // The FIFO must not block the reader: the read runs aside, and a
        // writer is let in after 5 s so that a blocked open would end.
        auto read = std::async(std::launch::async, [&] { return ReadWholeFile(c.path, 4096, &error); });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // The blocked reader holds the FIFO open, so this non-blocking open for writing
            // succeeds and lets the reader's open return.
            const int unblock = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
            read.wait();
            ::close(unblock);
            FAIL() << "the read blocked";
        }
        EXPECT_EQ(read.get().has_value(), c.read);
        EXPECT_EQ(error, c.error);
        // CheckInputFile returns the same message the read reports, and an empty string for an
        // acceptable file.
        EXPECT_EQ(CheckInputFile(c.path, 4096), c.error);
    }
}

// An INI file that is there but cannot be read is not rewritten from an
// empty document: the write fails, says why, and the file stays as it was.
TEST(IniFile, AFileThatCannotBeReadIsNeverRewritten)
{
    TempDir dir;
    // One byte over the INI limit, taking no room on the disk.
    MakeSparse(dir.File("big.ini"), off_t(kMaxIniFileBytes) + 1);
    ASSERT_EQ(::mkfifo(dir.File("fifo.ini").c_str(), 0644), 0);
    for (const std::string name : {"big.ini", "fifo.ini"}) {
        SCOPED_TRACE(name);
        IniFile ini(dir.File(name));
        // Reads of an unreadable file fall back to the default, and all three edits refuse to work
        // on it.
        EXPECT_EQ(ini.ReadString("A", "k", "default"), "default");
        EXPECT_FALSE(ini.WriteString("A", "k", "1"));
        // The error names the file it is about.
        EXPECT_NE(ini.LastError().find(dir.File(name)), std::string::npos) << ini.LastError();
        EXPECT_FALSE(ini.DeleteKey("A", "k"));
        EXPECT_FALSE(ini.EraseSection("A"));
        struct stat st {};
        ASSERT_EQ(::stat(dir.File(name).c_str(), &st), 0);
        // The FIFO is still a FIFO and the big file keeps its size, so neither was replaced by a
        // rewrite.
        EXPECT_EQ(S_ISFIFO(st.st_mode), name == "fifo.ini");
        if (name == "big.ini") {
            EXPECT_EQ(st.st_size, off_t(kMaxIniFileBytes) + 1);
        }
    }
    // A missing file is still created by the first write.
    IniFile fresh(dir.File("new.ini"));
    // A missing file counts as empty, not as unreadable, so the write goes ahead.
    EXPECT_TRUE(fresh.WriteString("A", "k", "1"));
    EXPECT_EQ(fresh.ReadString("A", "k", ""), "1");
}

// Blanks around the number, a leading sign, and "0x" or "$" for hexadecimal are accepted; empty
// text, trailing characters, a prefix without digits, a fraction and anything outside int give no
// value.
TEST(ParseIniInteger, Table)
{
    struct Case {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0}, {"-12", -12}, {"+7", 7}, {" 42 ", 42}, {"0x10", 16}, {"$ff", 255},
        {"", std::nullopt}, {"12a", std::nullopt}, {"0x", std::nullopt}, {"1.5", std::nullopt},
        {"99999999999", std::nullopt}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIniInteger(c.text), c.value) << "'" << c.text << "'";
}

// Only a bare name is plain: an empty name, "." and "..", any "/" or "\\" and a drive colon are
// refused, while "..hex" passes because it is not exactly "..".
TEST(Files, PlainFileNames)
{
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"CP.hex", true}, {"a b.mhx", true}, {"", false}, {".", false}, {"..", false},
        {"../x.hex", false}, {"dir/x.hex", false}, {"dir\\x.hex", false}, {"/etc/passwd", false},
        {"C:x.hex", false}, {"..hex", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}

} // namespace
} // namespace nv
