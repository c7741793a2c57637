/*
 * Checks the Base64 and DAT codec against outside references. Encoding is compared with the base64
 * tool, and decoding with Python's non-strict binascii decoder. The data-file quirks and error
 * messages are pinned case by case. DAT texts are compared with ones Python builds from the same
 * checksum rule: the memo, then a checksum line, all Base64 on one line. The decoder's status,
 * file kind and memo are then checked for each form, and written files are read back.
 */
#include "DatCodec.h"
#include "Files.h"
#include "Tools.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

using test::Quote;
using test::RandomBytes;
using test::ReadBytes;
using test::RunTool;
using test::TempDir;
using test::WriteBytes;

// Inputs of every final-group length, all byte values, and a large one.
std::vector<std::string> SampleInputs()
{
    // Lengths 0 to 5 give every remainder modulo 3, so every padding form is covered.
    std::vector<std::string> v = {"", "a", "ab", "abc", "abcd", "abcde", "\xff", "\x00\x01"};
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    v.push_back(all);
    // Lengths 10000, 10001 and 10002 have remainders 1, 2 and 0 modulo 3, which covers each final
    // group again at size.
    v.push_back(RandomBytes(10000, 1));
    v.push_back(RandomBytes(10001, 2));
    v.push_back(RandomBytes(10002, 3));
    return v;
}

TEST(Base64, EncodeEqualsTheBase64Tool)
{
    TempDir dir;
    const auto inputs = SampleInputs();
    std::string names;
    for (size_t i = 0; i < inputs.size(); ++i) {
        WriteBytes(dir.File("in" + std::to_string(i)), inputs[i]);
        names += " " + Quote(dir.File("in" + std::to_string(i)));
    }
    // One line per input.
    const std::string tool = RunTool("for f in" + names + "; do base64 -w0 \"$f\"; echo; done");
    // The tool's lines come in the same order as the inputs, so pos steps through the output one
    // input at a time.
    size_t pos = 0;
    for (const auto& in : inputs) {
        const size_t nl = tool.find('\n', pos);
        ASSERT_NE(nl, std::string::npos);
        EXPECT_EQ(Base64Encode(in), tool.substr(pos, nl - pos)) << "input size " << in.size();
        pos = nl + 1;
    }
}

TEST(Base64, DecodeOfWellFormedTextAgreesWithPython)
{
    TempDir dir;
    const auto inputs = SampleInputs();
    std::vector<std::string> args;
    for (size_t i = 0; i < inputs.size(); ++i) {
        args.push_back(dir.File("in" + std::to_string(i)));
        WriteBytes(args.back(), inputs[i]);
    }
    // Python writes each input as one line (as the program does), wrapped
    // with a final line break (as the base64 tool does), and wrapped with
    // CR LF, then decodes each with its non-strict decoder.
    test::RunPython(R"PY(
import sys, base64, binascii
for name in sys.argv[1:]:
    data = open(name, 'rb').read()
    one = base64.b64encode(data)
    wrapped = base64.encodebytes(data)
    crlf = wrapped.replace(b'\n', b'\r\n')
    for k, text in enumerate((one, wrapped, crlf)):
        open('%s.%d' % (name, k), 'wb').write(text)
        open('%s.%d.out' % (name, k), 'wb').write(binascii.a2b_base64(text))
)PY",
                    args);
    // The forms are k = 0 for one line, 1 for LF-wrapped and 2 for CR LF-wrapped, as the script
    // writes them.
    for (size_t i = 0; i < inputs.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const std::string name = args[i] + "." + std::to_string(k);
            const std::string python = ReadBytes(name + ".out");
            // This first checks that Python itself gives back the input, so a mismatch on the next
            // line lies with Base64Decode.
            EXPECT_EQ(python, inputs[i]);
            EXPECT_EQ(Base64Decode(ReadBytes(name)), python) << "input size " << python.size() << " form " << k;
        }
}

TEST(Base64, DecoderQuirksOfTheDataFiles)
{
    struct Case {
        const char* name;
        std::string text;
        std::string decoded;
    };
    // Some traces: "\xd1\xd5" keeps its low seven bits, 0x51 and 0x55, and so reads as "QU".
    // "QQ=A" yields "A" and decoding goes on with "QUJD", giving "AABC". In "QUJDQQ" the trailing
    // "QQ" never fills a group and is dropped.
    const Case cases[] = {
        {"white space skipped", " QU\tJD\r\nRA==", "ABCD"},
        {"stops after the first group ending in =", "QUI=QUJD", "AB"},
        {"text after the stop is not read, not even bad characters", "QQ==!!!!", "A"},
        {"third character = gives one byte and does not stop", "QQ=AQUJD", "AABC"},
        {"characters that do not fill a group are ignored", "QUJDQQ", "ABC"},
        {"bytes of 0x80 and above count by their low seven bits", "\xd1\xd5JD", "ABC"},
        {"0xBD reads as =", "QQ\xbd\xbd", "A"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Decode(c.text), c.decoded) << c.name;
}

TEST(Base64, BadCharacterNamesPositionAndFullByteValue)
{
    struct Case {
        std::string text;
        const char* message;
    };
    // The position counts from zero, and the value is the whole unsigned byte. 0x80 is reported as
    // 128 because its low seven bits, 0, are not a Base64 character either.
    const Case cases[] = {
        {"QUJD!", "Bad Base64 input character at 4: 33 (decimal)"},
        {"[Update version]", "Bad Base64 input character at 0: 91 (decimal)"},
        {"QU\x80JD", "Bad Base64 input character at 2: 128 (decimal)"},
        {"QUJD\xa1", "Bad Base64 input character at 4: 161 (decimal)"},
        {"QU-D", "Bad Base64 input character at 2: 45 (decimal)"},
    };
    for (const auto& c : cases) {
        try {
            Base64Decode(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const Base64Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // TryBase64Decode does not throw; it returns false and gives the same message as the
        // exception.
        std::string out, error;
        EXPECT_FALSE(TryBase64Decode(c.text, out, &error));
        EXPECT_EQ(error, c.message);
    }
}

// ------------------------------------------------------------- DAT form

// The DAT texts built independently from python's binascii and the checksum
// rule (sum of the line bytes, upper-case hex, at least four digits).
std::vector<std::string> PythonDat(const TempDir& dir, const std::vector<std::string>& memos)
{
    std::vector<std::string> names;
    for (const auto& memo : memos) {
        names.push_back(dir.File("memo" + std::to_string(names.size())));
        WriteBytes(names.back(), memo);
    }
    // The script splits the memo at CR LF, dropping the empty piece after a final CR LF. It sums
    // every line byte modulo 2^32, without the CR LFs. For example, "abc" gives 97+98+99 = 294 =
    // 0x126, written "0126". An empty memo yields only the checksum line and CR LF. A memo ending
    // in CR LF is followed by the checksum and CR LF. Any other memo gets CR LF and then the
    // checksum with no final break.
    const char* script = R"PY(
import sys, binascii
for name in sys.argv[1:]:
    m = open(name, 'rb').read()
    lines = m.split(b'\r\n')
    if m.endswith(b'\r\n'):
        lines = lines[:-1]
    s = sum(sum(l) for l in lines) & 0xFFFFFFFF
    cs = ('%04X' % s).encode()
    if not m:
        t = cs + b'\r\n'
    elif m.endswith(b'\r\n'):
        t = m + cs + b'\r\n'
    else:
        t = m + b'\r\n' + cs
    open(name + '.dat', 'wb').write(binascii.b2a_base64(t, newline=False))
)PY";
    test::RunPython(script, names);
    std::vector<std::string> out;
    for (const auto& n : names)
        out.push_back(ReadBytes(n + ".dat"));
    return out;
}

TEST(EncodeDat, EqualsAnEncodingBuiltFromPython)
{
    TempDir dir;
    std::string big;
    // 3000 such lines push the sum past 0x10000, so the checksum needs five digits.
    for (int i = 0; i < 3000; ++i)
        big += "Key" + std::to_string(i) + "=\xfe\xff value\r\n"; // sum above 0x10000
    const std::vector<std::string> memos = {"", "abc", "abc\r\n", "[Update version]\r\nVersion=a.csv\r\n\r\n",
                                            "\r\n\r\n", "\xe9t\xe9\r\nlast", big};
    const auto expected = PythonDat(dir, memos);
    for (size_t i = 0; i < memos.size(); ++i) {
        std::string m = memos[i];
        const std::string path = dir.File("out.dat");
        // EncodeDat replaces the memo it is given with the encoded text, which the next line
        // compares.
        ASSERT_TRUE(EncodeDat(m, path));
        EXPECT_EQ(m, expected[i]);
        EXPECT_EQ(ReadBytes(path), expected[i]) << "one line, no line break, no byte-order mark";
    }
}

TEST(EncodeDat, ExampleAndEmptyMemo)
{
    EXPECT_EQ(Base64Decode(EncodeDatText("abc\r\n")), "abc\r\n0126\r\n");
    EXPECT_EQ(Base64Decode(EncodeDatText("abc")), "abc\r\n0126");
    EXPECT_EQ(Base64Decode(EncodeDatText("")), "0000\r\n");
    // Four digits is a minimum width, not a limit: 0x10000 keeps all five digits.
    EXPECT_EQ(ChecksumLineText(0x10000), "10000");
    EXPECT_EQ(ChecksumLineText(0xFFFFFFFF), "FFFFFFFF");
}

TEST(EncodeDat, UnwritableFileIsReportedNotHidden)
{
    TempDir dir;
    std::string memo = "abc";
    std::string error;
    // The folder does not exist, so the write fails and a message must come back.
    EXPECT_FALSE(EncodeDat(memo, dir.File("missing-folder/out.dat"), &error));
    EXPECT_FALSE(error.empty());
}

struct DecodeCase {
    const char* name;
    std::string fileText;
    DatStatus status;
    int kind;
    // The memo field also holds the expected memo when the decoder leaves it alone.
    std::string memo; // the memo afterwards ("untouched" when left alone)
};

TEST(DecodeDat, ReadsEveryFormAndFailure)
{
    const std::string plain = "[update VERSION]\r\nVersion=x\r\n";
    const std::string notPlain = "[CP001]\r\nCPU=PIC18\r\n";
    // Worked checksums: three 0xFF bytes sum to 765 = 0x2FD, and 300 of them sum to 76500 =
    // 0x12AD4. When there is no valid checksum line, the memo is the whole decoded text. Text with
    // an "Update version" section, in any letter case, is read as plain.
    const DecodeCase cases[] = {
        {"plain description: memo untouched", plain, DatStatus::Plain, DataFilePlain, "untouched"},
        {"checksum matches", Base64Encode("abc\r\n0126\r\n"), DatStatus::ChecksumOk, DataFileDat, "abc\r\n"},
        {"lower-case hex accepted", Base64Encode("\xff\xff\xff\r\n2fd\r\n"), DatStatus::ChecksumOk, DataFileDat,
         "\xff\xff\xff\r\n"},
        {"Base64 broken over lines with a final line break", "YWJj\r\nDQow\r\nMTI2\r\nDQo=\r\n",
         DatStatus::ChecksumOk, DataFileDat, "abc\r\n"},
        {"empty description", Base64Encode("0000\r\n"), DatStatus::ChecksumOk, DataFileDat, ""},
        {"checksum without final line break", Base64Encode("abc\r\n0126"), DatStatus::ChecksumOk, DataFileDat,
         "abc\r\n"},
        {"five-digit checksum", Base64Encode(std::string(300, '\xff') + "\r\n12AD4\r\n"), DatStatus::ChecksumOk,
         DataFileDat, std::string(300, '\xff') + "\r\n"},
        {"checksum mismatch", Base64Encode("abd\r\n0126\r\n"), DatStatus::ChecksumMismatch, DataFileDat, "abd\r\n"},
        {"checksum line not hex", Base64Encode("abc\r\nxyz\r\n"), DatStatus::NoChecksumLine, DataFileDat,
         "abc\r\nxyz\r\n"},
        {"checksum line with a trailing blank", Base64Encode("abc\r\n0126 \r\n"), DatStatus::NoChecksumLine,
         DataFileDat, "abc\r\n0126 \r\n"},
        {"checksum line empty", Base64Encode("abc\r\n\r\n"), DatStatus::NoChecksumLine, DataFileDat,
         "abc\r\n\r\n"},
        {"checksum too large for 32 bits", Base64Encode("abc\r\n100000126\r\n"), DatStatus::NoChecksumLine,
         DataFileDat, "abc\r\n100000126\r\n"},
        {"decodes to nothing", "", DatStatus::NoChecksumLine, DataFileDat, ""},
        {"INI without Update version is read as DAT and is not Base64", notPlain, DatStatus::BadBase64,
         DataFileBadBase64, notPlain},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // The memo and kind start at sentinel values, so the test shows which outputs the decoder
        // writes.
        std::string memo = "untouched";
        int kind = 99;
        EXPECT_EQ(DecodeDatText(c.fileText, memo, kind), c.status) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(memo, c.memo) << c.name;

        // The file reader says the same and accepts only plain or matching.
        WriteBytes(dir.File("f.dat"), c.fileText);
        std::string fileMemo = "untouched";
        int fileKind = 99;
        DatStatus status;
        // DecodeDat returns true only for Plain or ChecksumOk, but it still reports the status and
        // memo in the other cases.
        EXPECT_EQ(DecodeDat(dir.File("f.dat"), fileMemo, fileKind, &status),
                  c.status == DatStatus::Plain || c.status == DatStatus::ChecksumOk)
            << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(fileMemo, memo) << c.name;
    }
}

TEST(DecodeDat, MissingFileIsAFailedReadNotACrash)
{
    TempDir dir;
    std::string memo = "untouched";
    int kind = 5;
    DatStatus status;
    // A missing file gives CannotRead, and the memo and kind keep their previous values.
    EXPECT_FALSE(DecodeDat(dir.File("none.dat"), memo, kind, &status));
    EXPECT_EQ(status, DatStatus::CannotRead);
    EXPECT_EQ(memo, "untouched");
    EXPECT_EQ(kind, 5);
}

TEST(DecodeDat, WrittenFilesReadBack)
{
    TempDir dir;
    const std::string memos[] = {"", "[Update version]\r\nVersion=v\r\n\r\n", "no final break", "a\r\n\r\nb\r\n"};
    for (const auto& memo : memos) {
        std::string m = memo;
        ASSERT_TRUE(EncodeDat(m, dir.File("rt.dat")));
        std::string back;
        int kind = 0;
        EXPECT_TRUE(DecodeDat(dir.File("rt.dat"), back, kind));
        EXPECT_EQ(kind, DataFileDat);
        // The read-back memo is the memo's normalized line form, not always the memo itself. The
        // checksum-without-final-break case above reads "abc\r\n0126" back as "abc\r\n", so "no
        // final break" gains a CR LF.
        EXPECT_EQ(back, JoinMemoLines(MemoLines(memo)));
    }
}

} // namespace
} // namespace nv
