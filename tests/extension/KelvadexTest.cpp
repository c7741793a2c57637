// Kelvadex's export, call by call, over a 4096-byte source and a target filled
// with a sentinel: only the bytes named for a version may ever change.
#include "Kelvadex.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kImageSize = 4096;
constexpr uint8_t kSentinel = 0xC3;
constexpr uint8_t kLastSourceByte = 0x5A; // source byte 4063

using Image = std::array<uint8_t, kImageSize>;

Image Source(size_t codeOffset = 0, uint8_t codeByte = 0)
{
    Image s{};
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = uint8_t(i * 7 + 3);
    s[4063] = kLastSourceByte;
    if (codeOffset)
        s[codeOffset] = codeByte;
    return s;
}

Image Target()
{
    Image t;
    t.fill(kSentinel);
    return t;
}

// The differences between the target after the call and the sentinel image.
std::map<size_t, uint8_t> Changes(const Image& target)
{
    std::map<size_t, uint8_t> changed;
    for (size_t i = 0; i < target.size(); ++i)
        if (target[i] != kSentinel)
            changed[i] = target[i];
    return changed;
}

struct PanelVersion {
    const char* text;
    size_t codeOffset;
    size_t fieldOffset;
    bool copiesByte;
};

const PanelVersion kVersions[] = {
    {"1050310602", 164, 230, false},
    {"2020120302", 164, 230, false},
    {"3010730201", 676, 683, true},
};

// The field's bytes (low, high) for each code.
const std::pair<uint8_t, uint8_t> kFieldBytes[8] = {
    {0x00, 0x00}, {0x68, 0x01}, {0xD0, 0x02}, {0xA0, 0x05}, {0x40, 0x0B}, {0xE0, 0x10}, {0x00, 0x00}, {0x00, 0x00},
};

TEST(KelvadexExport, WritesTheFieldForEveryVersionAndCode)
{
    for (const auto& v : kVersions) {
        for (uint8_t code = 0; code < 8; ++code) {
            // The plain code and the code under every higher bit set.
            for (const uint8_t codeByte : {code, uint8_t(code | 0xF8), uint8_t(code | 0x28)}) {
                SCOPED_TRACE(std::string(v.text) + " code byte " + std::to_string(codeByte));
                const Image source = Source(v.codeOffset, codeByte);
                Image target = Target();
                _Tamrel_External(source.data(), int32_t(kImageSize), target.data(), v.text);

                std::map<size_t, uint8_t> expected{{v.fieldOffset, kFieldBytes[code].first},
                                                   {v.fieldOffset + 1, kFieldBytes[code].second}};
                if (v.copiesByte)
                    expected[682] = kLastSourceByte;
                // A written byte that happens to equal the sentinel does not show.
                std::erase_if(expected, [](const auto& kv) { return kv.second == kSentinel; });
                EXPECT_EQ(Changes(target), expected);
                EXPECT_EQ(source, Source(v.codeOffset, codeByte)) << "source changed";
            }
        }
    }
}

TEST(KelvadexExport, ExamplesOfTheFieldBytes)
{
    struct Case {
        const char* version;
        size_t codeOffset;
        uint8_t codeByte;
        int32_t size;
        std::map<size_t, uint8_t> changes;
    } cases[] = {
        {"1050310602", 164, 0x0B, 4064, {{230, 0xA0}, {231, 0x05}}},
        {"3010730201", 676, 0x05, 4096, {{682, kLastSourceByte}, {683, 0xE0}, {684, 0x10}}},
        {"3010730201", 676, 0x05, 4064, {{682, kLastSourceByte}, {683, 0xE0}, {684, 0x10}}},
        {"2020120302", 164, 0x00, 4096, {{230, 0x00}, {231, 0x00}}},
        {"2020120302", 164, 0x06, 4096, {{230, 0x00}, {231, 0x00}}},
        {"2020120302", 164, 0x07, 4096, {{230, 0x00}, {231, 0x00}}},
        {"1050310602", 164, 0xF9, 4096, {{230, 0x68}, {231, 0x01}}},
        // Version 3 ignores the high bits of its code byte as well.
        {"3010730201", 676, 0xFC, 4096, {{682, kLastSourceByte}, {683, 0x40}, {684, 0x0B}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " size " + std::to_string(c.size));
        const Image source = Source(c.codeOffset, c.codeByte);
        Image target = Target();
        _Tamrel_External(source.data(), c.size, target.data(), c.version);
        EXPECT_EQ(Changes(target), c.changes);
    }
}

TEST(KelvadexExport, SizeBelow4064ChangesNothing)
{
    for (const auto& v : kVersions) {
        for (const int32_t size : {4063, 4000, 1, 0, -1, -4096, INT32_MIN}) {
            SCOPED_TRACE(std::string(v.text) + " size " + std::to_string(size));
            const Image source = Source(v.codeOffset, 0x03);
            Image target = Target();
            _Tamrel_External(source.data(), size, target.data(), v.text);
            EXPECT_TRUE(Changes(target).empty());
        }
        const Image source = Source(v.codeOffset, 0x03);
        Image target = Target();
        _Tamrel_External(source.data(), 4064, target.data(), v.text);
        EXPECT_FALSE(Changes(target).empty()) << v.text << " at the smallest size that acts";
    }
}

TEST(KelvadexExport, ReadsTheVersionTextByItsRule)
{
    struct Case {
        const char* text; // nullptr: a null pointer
        std::optional<size_t> fieldOffset; // where the field is written, nullopt: nothing changes
    } cases[] = {
        {"1050310602", 230},
        {"001050310602", 230},       // leading zeros in the upper part
        {"000000001050310602", 230}, // ten upper characters, two of them significant
        {"2020120302", 230},
        {"3010730201", 683},
        {"0000003010730201", 683},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"50310602", std::nullopt},      // eight characters: no upper part
        {"0x1050310602", std::nullopt},  // a prefix
        {"$1050310602", std::nullopt},
        {"10 50310602", std::nullopt},   // a blank
        {" 1050310602", std::nullopt},
        {"1050310602 ", std::nullopt},
        {"+1050310602", std::nullopt},   // a sign
        {"-1050310602", std::nullopt},
        {"1150310602", std::nullopt},    // other digits
        {"1050310603", std::nullopt},
        {"2050310602", std::nullopt},    // version 1's lower part under version 2's upper part
        {"3020120302", std::nullopt},
        {"10503106020", std::nullopt},   // one digit more
        {"105031060", std::nullopt},     // one digit less
        {"1G50310602", std::nullopt},
        {"1050310G02", std::nullopt},
        {"10000001050310602", std::nullopt}, // nine significant upper digits (0x100000010 would wrap to 0x10)
        {"0000000001050310602", 230},        // eleven upper characters, two significant
        {"1050310602\n", std::nullopt},
        {"10D0310602", std::nullopt},    // a lower part from 0x80000000 up is negative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? std::string("\"") + c.text + "\"" : std::string("null"));
        const Image source = Source(c.fieldOffset == 683 ? 676 : 164, 0x01);
        Image target = Target();
        _Tamrel_External(source.data(), int32_t(kImageSize), target.data(), c.text);
        const auto changes = Changes(target);
        if (!c.fieldOffset) {
            EXPECT_TRUE(changes.empty());
            continue;
        }
        EXPECT_EQ(changes.count(*c.fieldOffset), 1u);
        EXPECT_EQ(target[*c.fieldOffset], 0x68);
        EXPECT_EQ(target[*c.fieldOffset + 1], 0x01);
    }
}

TEST(KelvadexExport, NullImagesAreIgnored)
{
    const Image source = Source(164, 0x01);
    Image target = Target();
    _Tamrel_External(nullptr, int32_t(kImageSize), target.data(), "1050310602");
    EXPECT_TRUE(Changes(target).empty());
    _Tamrel_External(source.data(), int32_t(kImageSize), nullptr, "1050310602");
    _Tamrel_External(nullptr, int32_t(kImageSize), nullptr, nullptr);
}

TEST(KelvadexExport, KeepsNoStateBetweenCalls)
{
    // A matching call, then non-matching ones on fresh targets: nothing of
    // the first carries over.
    const Image source = Source(164, 0x04);
    Image first = Target();
    _Tamrel_External(source.data(), int32_t(kImageSize), first.data(), "1050310602");
    ASSERT_FALSE(Changes(first).empty());
    for (const char* text : std::initializer_list<const char*>{"", "1050310603", nullptr}) {
        Image target = Target();
        _Tamrel_External(source.data(), int32_t(kImageSize), target.data(), text);
        EXPECT_TRUE(Changes(target).empty());
    }
}

// ------------------------------------------------------------- the library file

std::string RunTool(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << command;
    return out;
}

std::set<std::string> DefinedDynamicSymbols(const std::string& library)
{
    std::set<std::string> names;
    std::istringstream in(RunTool("nm -D --defined-only '" + library + "'"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            names.insert(name);
    }
    return names;
}

TEST(KelvadexLibrary, ExportsExactlyTheOneFunction)
{
    EXPECT_EQ(DefinedDynamicSymbols(KELVADEX_FILE), std::set<std::string>{"_Tamrel_External"});
}

TEST(KelvadexLibrary, LinksNothingOfTheProject)
{
    const std::string dynamic = RunTool("readelf -d '" KELVADEX_FILE "'");
    const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    // The C library, and the sanitizers' run-time in a sanitizer build.
    const std::regex system(R"(lib(c|m|dl|pthread|gcc_s|asan|ubsan)\.so(\.[0-9]+)*)");
    int count = 0;
    for (std::sregex_iterator it(dynamic.begin(), dynamic.end(), needed), end; it != end; ++it) {
        ++count;
        EXPECT_TRUE(std::regex_match((*it)[1].str(), system)) << (*it)[1].str();
    }
    EXPECT_GT(count, 0) << dynamic;
}

TEST(TamrelLibrary, ExportsExactlyTheThreeFunctions)
{
    EXPECT_EQ(DefinedDynamicSymbols(TAMREL_FILE),
              (std::set<std::string>{"_Tamrel_Check", "_Tamrel_BufToBuf", "_GetNewParams"}));
}

} // namespace
