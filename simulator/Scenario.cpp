/*
 * Builds a Scenario from line-oriented text. Anything from '#' onward is dropped, the rest of the
 * line is split into words, and the first word picks the setting that the remaining words fill in.
 * Parsing stops at the first bad line and reports it with its line number. Small helpers check hex
 * and decimal fields. NoiseBytes makes repeatable filler for faults, and ComputeConfiguration
 * derives the configuration bytes from which device addresses are present unless the scenario
 * gives them outright.
 */
#include "Scenario.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace panelsim {

namespace {

// Splits on any whitespace, so runs of spaces and tabs count as one gap and a blank line gives no
// words.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> w;
    std::istringstream in(line);
    std::string s;
    while (in >> s)
        w.push_back(s);
    return w;
}

} // namespace

// The same count and seed always give the same bytes; each byte is the top eight bits of the new
// seed modulo 255, plus 1, so bytes run from 01 to FF and are never 00.
Bytes NoiseBytes(size_t count, uint32_t seed)
{
    Bytes out(count);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(1 + (seed >> 24) % 255);
    }
    return out;
}

namespace {

// Takes at most eight characters. The whole string must be consumed ("1G" fails) and the value may
// not exceed max. stoul's exceptions on empty or out-of-range text become false.
bool ParseHexInt(const std::string& s, unsigned long& v, unsigned long max)
{
    if (s.empty() || s.size() > 8)
        return false;
    try {
        size_t pos = 0;
        v = std::stoul(s, &pos, 16);
        return pos == s.size() && v <= max;
    } catch (...) {
        return false;
    }
}

// Decimal only; negative numbers and trailing text such as "12ms" are rejected.
bool ParseInt(const std::string& s, int& v)
{
    try {
        size_t pos = 0;
        v = std::stoi(s, &pos, 10);
        return pos == s.size() && v >= 0;
    } catch (...) {
        return false;
    }
}

// "12.34" -> {0x12, 0x34}
bool ParseHw(const std::string& s, uint8_t& major, uint8_t& minor)
{
    // Both halves are hex and at most FF; a missing dot fails, and so does an empty half as in
    // "12.".
    const auto dot = s.find('.');
    unsigned long a = 0, b = 0;
    if (dot == std::string::npos || !ParseHexInt(s.substr(0, dot), a, 0xFF) ||
        !ParseHexInt(s.substr(dot + 1), b, 0xFF))
        return false;
    major = uint8_t(a);
    minor = uint8_t(b);
    return true;
}

// out is written only when the text decodes to exactly three bytes.
bool Fixed3(const std::string& hex, std::array<uint8_t, 3>& out)
{
    auto b = ParseHexBytes(hex);
    if (!b || b->size() != 3)
        return false;
    std::copy(b->begin(), b->end(), out.begin());
    return true;
}

} // namespace

std::optional<Scenario> ParseScenario(const std::string& text, std::string* error)
{
    Scenario s;
    // The default parameter memory is 4096 bytes, each the low eight bits of i * 7 + i / 256: byte
    // 1 is 07, and byte 0x100 is 0x701 cut to 01. A cp-params fill line replaces it all.
    s.cpParams.resize(4096);
    for (size_t i = 0; i < s.cpParams.size(); ++i)
        s.cpParams[i] = uint8_t(i * 7 + (i >> 8));

    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    // lineNo is captured by reference, so the message names the line being parsed; the check after
    // the loop reports the last line read.
    auto fail = [&](const std::string& what) -> std::optional<Scenario> {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        const auto w = Words(line);
        if (w.empty())
            continue;
        const std::string& key = w[0];
        // A repeated keyword overwrites the earlier value, except fault lines, which add up.
        if (key == "panel-type") {
            if (w.size() != 2 || !ParseInt(w[1], s.panelType) || s.panelType > 2)
                return fail("panel-type takes 0, 1 or 2");
        } else if (key == "speed") {
            if (w.size() != 2 || !ParseInt(w[1], s.speed) || (s.speed != 115200 && s.speed != 57600))
                return fail("speed takes 115200 or 57600");
        } else if (key == "module") {
            // Pairs are read first, so a bad value is reported before a dangling key: "module hw
            // 12 sw" has four words, so the loop reads only hw and the size check then fails.
            for (size_t i = 1; i + 1 < w.size(); i += 2) {
                unsigned long v = 0;
                if (!ParseHexInt(w[i + 1], v, 0xFF))
                    return fail("module: bad hex value " + w[i + 1]);
                if (w[i] == "hw")
                    s.moduleHw = uint8_t(v);
                else if (w[i] == "sw")
                    s.moduleSw = uint8_t(v);
                else
                    return fail("module: unknown key " + w[i]);
            }
            if (w.size() % 2 == 0)
                return fail("module: key without value");
        } else if (key == "reply-delay") {
            if (w.size() != 2 || !ParseInt(w[1], s.replyDelayMs))
                return fail("reply-delay takes milliseconds");
        } else if (key == "config") {
            // The words are joined first, so "config 12 34" and "config 1234" both give two bytes.
            std::string hex;
            for (size_t i = 1; i < w.size(); ++i)
                hex += w[i];
            auto b = ParseHexBytes(hex);
            if (!b || (b->size() != 2 && b->size() != 3))
                return fail("config takes 2 or 3 hex bytes");
            s.config = *b;
        } else if (key == "cp-params") {
            if (w.size() != 3 || w[1] != "fill")
                return fail("cp-params takes: fill XX");
            unsigned long v = 0;
            if (!ParseHexInt(w[2], v, 0xFF))
                return fail("cp-params: bad fill byte");
            std::fill(s.cpParams.begin(), s.cpParams.end(), uint8_t(v));
        } else if (key == "device") {
            unsigned long addr = 0;
            if (w.size() < 2 || !ParseHexInt(w[1], addr, 0xFF) || addr == 0 || addr == 0xFE || addr == 0xF6)
                return fail("device needs a bus address (two hex digits, not 00, F6 or FE)");
            DeviceSpec d;
            d.address = uint8_t(addr);
            // The default identity is changed by the keys that follow, in their order: id=
            // replaces all 15 bytes, and an abbr= after it still overrides the first two.
            d.id = {'?', '?', 0x01, 0x00, 0x00, 'E', 'N', 'G', 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00};
            for (size_t i = 2; i < w.size(); ++i) {
                const auto eq = w[i].find('=');
                if (eq == std::string::npos)
                    return fail("device: expected key=value, got " + w[i]);
                const std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
                std::array<uint8_t, 3> three{};
                if (k == "abbr") {
                    if (v.size() != 2)
                        return fail("abbr takes two characters");
                    d.id[0] = uint8_t(v[0]);
                    d.id[1] = uint8_t(v[1]);
                } else if (k == "version") {
                    if (!Fixed3(v, three))
                        return fail("version takes six hex digits");
                    std::copy(three.begin(), three.end(), d.id.begin() + 2);
                } else if (k == "new-version") {
                    if (!Fixed3(v, three))
                        return fail("new-version takes six hex digits");
                    d.newVersion = three;
                } else if (k == "lang") {
                    // Three characters are taken as text and six are decoded as hex, so the two
                    // forms never clash.
                    if (v.size() == 3) {
                        for (int j = 0; j < 3; ++j)
                            d.id[size_t(5 + j)] = uint8_t(v[size_t(j)]);
                    } else if (Fixed3(v, three)) {
                        std::copy(three.begin(), three.end(), d.id.begin() + 5);
                    } else {
                        return fail("lang takes three characters or six hex digits");
                    }
                } else if (k == "defaults") {
                    if (!Fixed3(v, three))
                        return fail("defaults takes six hex digits");
                    std::copy(three.begin(), three.end(), d.id.begin() + 8);
                } else if (k == "hw") {
                    if (!ParseHw(v, d.id[11], d.id[12]))
                        return fail("hw takes MM.mm in hex");
                } else if (k == "hw2") {
                    if (!ParseHw(v, d.id[13], d.id[14]))
                        return fail("hw2 takes MM.mm in hex");
                } else if (k == "id") {
                    auto b = ParseHexBytes(v);
                    if (!b || b->size() != 15)
                        return fail("id takes 30 hex digits");
                    std::copy(b->begin(), b->end(), d.id.begin());
                } else if (k == "mode") {
                    if (v != "normal" && v != "bootload")
                        return fail("mode takes normal or bootload");
                    d.mode = v;
                } else if (k == "program") {
                    if (v != "yes" && v != "no")
                        return fail("program takes yes or no");
                    d.hasProgram = v == "yes";
                } else if (k == "erased") {
                    if (v != "yes" && v != "no")
                        return fail("erased takes yes or no");
                    d.erased = v == "yes";
                } else if (k == "listed") {
                    if (v != "yes" && v != "no")
                        return fail("listed takes yes or no");
                    d.inList = v == "yes";
                } else if (k == "flash") {
                    unsigned long size = 0;
                    if (!ParseHexInt(v, size, 0x1000000) || size == 0)
                        return fail("flash takes a size in hex, at most 1000000");
                    d.flashSize = size;
                } else if (k == "unit") {
                    if (v != "1" && v != "2")
                        return fail("unit takes 1 or 2");
                    d.unit = v == "2" ? 2 : 1;
                } else {
                    return fail("device: unknown key " + k);
                }
            }
            // A second device line with the same address replaces the first.
            s.devices[d.address] = d;
        } else if (key == "fault") {
            static const char* kinds[] = {"no-reply", "garble", "bad-checksum", "delay", "split", "nack", "never-bootload",
                                          "module-gone", "power-cut", "bus-trouble", "short-list",
                                          "ignore-bus-mode", "stay-erased", "no-status-after-end"};
            if (w.size() < 2)
                return fail("fault needs a kind");
            FaultSpec f;
            f.kind = w[1];
            bool known = false;
            for (const char* k : kinds)
                known = known || f.kind == k;
            if (!known)
                return fail("unknown fault " + f.kind);
            // These defaults are set before the key loop, so an explicit count= or target= on the
            // line still wins.
            if (f.kind == "module-gone" || f.kind == "never-bootload" || f.kind == "bus-trouble" ||
                f.kind == "ignore-bus-mode")
                f.count = 0;
            if (f.kind == "module-gone" || f.kind == "bus-trouble" || f.kind == "ignore-bus-mode")
                f.target = "module";
            if (f.kind == "short-list")
                f.target = "list";
            for (size_t i = 2; i < w.size(); ++i) {
                const auto eq = w[i].find('=');
                if (eq == std::string::npos)
                    return fail("fault: expected key=value, got " + w[i]);
                const std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
                if (k == "target") {
                    unsigned long a = 0;
                    if (v != "any" && v != "module" && v != "list" && v != "params" && !ParseHexInt(v, a, 0xFF))
                        return fail("target takes any, module, list, params or a bus address");
                    f.target = v;
                    // A bus address is normalized to two upper-case digits: "5" becomes "05" and
                    // "fe" becomes "FE". A one-character value reaches here only after ParseHexInt
                    // set a, since no named target is one character long.
                    if (v.size() == 1 || (v.size() == 2 && ParseHexInt(v, a, 0xFF))) {
                        char buf[4];
                        std::snprintf(buf, sizeof buf, "%02X", unsigned(a));
                        f.target = buf;
                    }
                } else if (k == "at") {
                    if (!ParseInt(v, f.at) || f.at < 1)
                        return fail("at takes a number from 1");
                } else if (k == "count") {
                    if (!ParseInt(v, f.count))
                        return fail("count takes a number (0 = always)");
                } else if (k == "ms") {
                    if (!ParseInt(v, f.ms))
                        return fail("ms takes milliseconds");
                } else if (k == "part") {
                    if (!ParseInt(v, f.part) || f.part < 1)
                        return fail("part takes a number of bytes from 1");
                } else if (k == "bytes") {
                    auto b = ParseHexBytes(v);
                    if (!b || b->empty())
                        return fail("bytes takes hex digits");
                    f.garbage = *b;
                } else if (k == "noise") {
                    char* end = nullptr;
                    // end confirms that the whole text was decimal. The count produces NoiseBytes
                    // with its default seed and replaces any bytes= given earlier on the line.
                    const unsigned long n = std::strtoul(v.c_str(), &end, 10);
                    if (v.empty() || *end != '\0' || n == 0 || n > 1000000)
                        return fail("noise takes a count of bytes, 1 to 1000000");
                    f.garbage = NoiseBytes(size_t(n));
                } else {
                    return fail("fault: unknown key " + k);
                }
            }
            s.faults.push_back(f);
        } else {
            return fail("unknown keyword " + key);
        }
    }
    // This check comes after the loop, so panel-type may follow the device lines; a type 2 panel
    // needs no device 01.
    if (!s.devices.count(0x01) && s.panelType != 2)
        return fail("a panel needs its control panel (device 01)");
    return s;
}

std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error)
{
    std::ifstream f(path);
    if (!f) {
        if (error)
            *error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    // ParseScenario fills error when a line is bad.
    return ParseScenario(ss.str(), error);
}

Bytes ComputeConfiguration(const Scenario& s)
{
    if (s.config)
        return *s.config;
    auto has = [&](uint8_t a) { return s.devices.count(a) > 0; };
    uint8_t b1 = 0xFF, b2 = 0xFF, b3 = 0xFF;
    // Every bit starts set and each present device clears its bit; for b1, address 0x11 + k clears
    // bit k, so devices 11 and 13 turn FF into FA.
    for (int k = 0; k < 8; ++k)
        if (has(uint8_t(0x11 + k)))
            b1 = uint8_t(b1 & ~(1 << k));
    auto clear = [](uint8_t& b, uint8_t bit, bool present) {
        if (present)
            b = uint8_t(b & ~bit);
    };
    clear(b2, 0x40, has(0xF3));
    clear(b2, 0x20, has(0xF4));
    clear(b2, 0x80, has(0x41));
    clear(b2, 0x10, has(0xEF));
    // Panel type 0 returns two bytes with F7 on bit 08 of b2; other types give bit 08 to device 24
    // and move F7 to bit 20 of the third byte.
    if (s.panelType == 0) {
        clear(b2, 0x08, has(0xF7));
        return {b1, b2};
    }
    clear(b2, 0x01, has(0x21));
    clear(b2, 0x02, has(0x22));
    clear(b2, 0x04, has(0x23));
    clear(b2, 0x08, has(0x24));
    clear(b3, 0x40, has(0xE1));
    clear(b3, 0x80, has(0xE2));
    clear(b3, 0x20, has(0xF7));
    return {b1, b2, b3};
}

} // namespace panelsim
