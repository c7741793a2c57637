// The stand-in conversion library: the three functions of TamrelApi.h, driven
// by the Tamrel.ini file of a conversion folder in the program's folder.
// README.md describes the file and what a conversion does.
#include "TamrelApi.h"

#include "Kelvadex.h"
#include "Files.h"
#include "Ini.h"
#include "StandInResults.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// Exports the extern "C" entry points from the shared object even when symbols are hidden by
// default.
#define TAMREL_API __attribute__((visibility("default")))

namespace nv::tamrel {
namespace {

// The version buffers are read only up to this many bytes, so a buffer with no zero is never read
// past its end.
constexpr size_t VersionBufferSize = 10;

// A version as the library reads it: "S" + five hexadecimal characters, dots
// and surrounding blanks ignored; `number` is the reading of the five.
struct Version {
    uint32_t number = 0;
    std::string text; // "S" + the five characters, upper case
};

// Trims the blanks, drops every dot, and then requires exactly six characters: S or s followed by
// five hexadecimal digits. For example, "s2.0a.04" gives text "S20A04" and number 0x20A04
// (133636), and "S.2.0.1.0.4" parses like "S20104".
std::optional<Version> ParseVersion(std::string_view raw)
{
    std::string s;
    for (char c : Trim(raw))
        if (c != '.')
            s += c;
    if (s.size() != 6 || (s[0] != 'S' && s[0] != 's'))
        return std::nullopt;
    Version v;
    v.text = "S";
    for (size_t i = 1; i < 6; ++i) {
        const char c = s[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else
            return std::nullopt;
        // Five hexadecimal digits reach at most 0xFFFFF, so the shift never overflows 32 bits.
        v.number = (v.number << 4) | digit;
        v.text += char(c >= 'a' ? c - 'a' + 'A' : c);
    }
    return v;
}

// "S2.01.04" for "S20104".
std::string Dotted(const std::string& text)
{
    // The text is expected to have six characters, which splits into pairs: "S2", "01", "04".
    return text.substr(0, 2) + "." + text.substr(2, 2) + "." + text.substr(4, 2);
}

// One byte-level change to an image; at parse time CheckRange keeps every range inside the first
// MinImageSize bytes.
struct Edit {
    enum Kind { Move, Fill, Set } kind = Set;
    uint32_t offset = 0; // Move: from
    uint32_t to = 0;     // Move only
    uint32_t count = 0;
    std::vector<uint8_t> bytes; // Fill: one byte; Set: the bytes
};

struct KnownVersion {
    Version version;
    // These edits run when an image is converted into this version from the known version just
    // below it.
    std::vector<Edit> edits; // from the previous known version to this one
    std::string external;    // version text for Kelvadex, empty when none
    std::string notes;
};

struct ConvInfo {
    std::vector<KnownVersion> versions; // ascending
    bool dotted = false;
    // Entries must match "Check", "BufToBuf" or "GetNewParams" exactly, since FaultPoint looks
    // them up by those names.
    std::set<std::string> throwIn; // function names that throw (fault injection)
};

class ConvInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<std::string> Words(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

uint32_t ReadNumber(const std::string& word, const std::string& where)
{
    // Rejects anything ParseIniInteger does not accept, as well as negative values.
    const auto n = ParseIniInteger(word);
    if (!n || *n < 0)
        throw ConvInfoError(where + ": not a number: " + word);
    return uint32_t(*n);
}

uint8_t ReadByte(const std::string& hex, const std::string& where)
{
    // The "0x" prefix lets bare digits such as "ff" parse. Texts longer than two characters, such
    // as "00ff", are refused even when their value would fit.
    const auto n = ParseIniInteger("0x" + hex);
    if (hex.size() > 2 || !n || *n < 0 || *n > 0xFF)
        throw ConvInfoError(where + ": not a hexadecimal byte: " + hex);
    return uint8_t(*n);
}

void CheckRange(uint32_t offset, uint32_t count, const std::string& where)
{
    // Written as count > Min - offset, not offset + count > Min, so the test cannot overflow. An
    // offset of Min-4 with count 4 passes; count 5 fails.
    if (count == 0 || offset >= uint32_t(MinImageSize) || count > uint32_t(MinImageSize) - offset)
        throw ConvInfoError(where + ": outside the first " + std::to_string(MinImageSize) + " bytes");
}

// The keywords move, fill and set match in any case. A move checks both the range it reads and the
// range it writes.
Edit ParseEdit(const std::string& value, const std::string& where)
{
    const auto w = Words(value);
    Edit e;
    if (w.size() == 4 && EqualsNoCase(w[0], "move")) {
        e.kind = Edit::Move;
        e.offset = ReadNumber(w[1], where);
        e.to = ReadNumber(w[2], where);
        e.count = ReadNumber(w[3], where);
        CheckRange(e.offset, e.count, where);
        CheckRange(e.to, e.count, where);
    } else if (w.size() == 4 && EqualsNoCase(w[0], "fill")) {
        e.kind = Edit::Fill;
        e.offset = ReadNumber(w[1], where);
        e.count = ReadNumber(w[2], where);
        e.bytes.push_back(ReadByte(w[3], where));
        CheckRange(e.offset, e.count, where);
    } else if (w.size() == 3 && EqualsNoCase(w[0], "set")) {
        e.kind = Edit::Set;
        e.offset = ReadNumber(w[1], where);
        // "set 16 0A0B" yields the bytes 0A 0B with count 2.
        if (w[2].empty() || w[2].size() % 2 != 0)
            throw ConvInfoError(where + ": bytes must be pairs of hexadecimal digits");
        for (size_t i = 0; i < w[2].size(); i += 2)
            e.bytes.push_back(ReadByte(w[2].substr(i, 2), where));
        e.count = uint32_t(e.bytes.size());
        CheckRange(e.offset, e.count, where);
    } else {
        throw ConvInfoError(where + ": expected move FROM TO COUNT, fill OFFSET COUNT BYTE or set OFFSET BYTES");
    }
    return e;
}

// Reads the conversion file. [Versions] Known lists the versions, separated by commas or blanks,
// and Dotted and [Faults] Throw are optional. Every other section must name a known version and
// may hold External, Notes and Edit keys. Anything else throws ConvInfoError.
ConvInfo ParseConvInfo(std::string_view text)
{
    const IniDocument doc = IniDocument::Parse(text);
    ConvInfo info;
    const auto known = doc.Get("Versions", "Known");
    if (!known)
        throw ConvInfoError("[Versions] Known is missing");
    std::string list = *known;
    std::replace(list.begin(), list.end(), ',', ' ');
    for (const auto& word : Words(list)) {
        const auto v = ParseVersion(word);
        if (!v)
            throw ConvInfoError("[Versions] Known: not a version: " + word);
        // Versions must rise strictly, which also rejects duplicates. This keeps the list
        // ascending, which Check's choice loop and its use of back() as the highest version rely
        // on.
        if (!info.versions.empty() && v->number <= info.versions.back().version.number)
            throw ConvInfoError("[Versions] Known: versions must rise: " + word);
        info.versions.push_back({*v, {}, {}, {}});
    }
    if (info.versions.empty())
        throw ConvInfoError("[Versions] Known lists no version");
    // Only a value of exactly "1" after trimming turns on dotted results.
    if (const auto d = doc.Get("Versions", "Dotted"))
        info.dotted = Trim(*d) == "1";
    if (const auto t = doc.Get("Faults", "Throw")) {
        std::string names = *t;
        std::replace(names.begin(), names.end(), ',', ' ');
        for (const auto& n : Words(names))
            info.throwIn.insert(n);
    }

    for (const auto& section : doc.Sections()) {
        if (EqualsNoCase(section, "Versions") || EqualsNoCase(section, "Faults"))
            continue;
        // Section names are parsed as versions, so "[S2.01.04]" and "[s20104]" both refer to
        // S20104.
        const auto v = ParseVersion(section);
        auto it = v ? std::find_if(info.versions.begin(), info.versions.end(),
                                   [&](const KnownVersion& k) { return k.version.number == v->number; })
                    : info.versions.end();
        if (it == info.versions.end())
            throw ConvInfoError("[" + section + "] is not a known version");
        for (const auto& [key, value] : doc.Values(section)) {
            const std::string where = "[" + section + "] " + key;
            if (EqualsNoCase(key, "External"))
                it->external = Trim(value);
            else if (EqualsNoCase(key, "Notes"))
                it->notes = Trim(value);
            else if (key.size() >= 4 && EqualsNoCase(std::string_view(key).substr(0, 4), "Edit"))
                it->edits.push_back(ParseEdit(value, where));
            else
                throw ConvInfoError(where + ": unknown key");
        }
        // Path never includes the lowest version, so its edits could never run.
        if (!it->edits.empty() && it == info.versions.begin())
            throw ConvInfoError("[" + section + "]: the lowest version has no previous version to convert from");
    }
    return info;
}

std::string ProgramFolder()
{
    char path[PATH_MAX];
    // Resolves the running executable through /proc/self/exe. readlink does not add a terminator,
    // so n bytes are used; on failure the folder is an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    return DirName(std::string(path, size_t(n)));
}

// Everything the library keeps between calls.
struct State {
    // Serialises the three entry points, since all of them read or replace the members below.
    std::mutex mutex;
    // Only a successful Check sets this, and every Check clears it first; after a failed Check,
    // BufToBuf returns ResultNotPrepared and GetNewParams returns 0.
    std::optional<ConvInfo> prepared; // the folder of the last successful check
    // The converted pointer handed out points into this vector and stays valid until the next
    // BufToBuf replaces it; the notes pointer behaves the same way for GetNewParams.
    std::vector<uint8_t> output;      // the last converted image
    std::string notes;                // the last notes text
    bool extensionTried = false;
    TamrelExternalFn external = nullptr;
};

State& TheState()
{
    static State state;
    return state;
}

TamrelExternalFn LoadExtension(State& state)
{
    // Loading is tried only once; after a failed dlopen, external stays null for the rest of the
    // process.
    if (!state.extensionTried) {
        state.extensionTried = true;
        const std::string path = JoinPath(ProgramFolder(), ExtensionFileName);
        // Kept loaded for the life of the process.
        if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            state.external = reinterpret_cast<TamrelExternalFn>(::dlsym(handle, KELVADEX_EXPORT_NAME));
        else
            std::fprintf(stderr, "Tamrel: cannot load %s: %s\n", path.c_str(), ::dlerror());
    }
    return state.external;
}

const KnownVersion* FindKnown(const ConvInfo& info, uint32_t number)
{
    for (const auto& k : info.versions)
        if (k.version.number == number)
            return &k;
    return nullptr;
}

void FaultPoint(const ConvInfo& info, const char* function)
{
    if (info.throwIn.count(function))
        throw std::runtime_error(std::string("Tamrel stand-in: fault injected in ") + function);
}

void ApplyEdit(const Edit& e, std::vector<uint8_t>& image)
{
    switch (e.kind) {
    case Edit::Move:
        // memmove, because the from and to ranges may overlap. Both ranges were checked at parse
        // time against MinImageSize, and BufToBuf refuses smaller images.
        std::memmove(image.data() + e.to, image.data() + e.offset, e.count);
        break;
    case Edit::Fill:
        std::fill_n(image.begin() + e.offset, e.count, e.bytes[0]);
        break;
    case Edit::Set:
        std::copy(e.bytes.begin(), e.bytes.end(), image.begin() + e.offset);
        break;
    }
}

// The known versions after `from` up to and including `to`.
std::vector<const KnownVersion*> Path(const ConvInfo& info, uint32_t from, uint32_t to)
{
    // With S20000, S20100 and S20200 known, going from S20000 to S20200 yields S20100 and then
    // S20200, in ascending order. The path is empty when to is not above from.
    std::vector<const KnownVersion*> path;
    for (const auto& k : info.versions)
        if (k.version.number > from && k.version.number <= to)
            path.push_back(&k);
    return path;
}

int32_t Check(char* source, char* destination, const char* convInfo, int32_t* maxKnown)
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    // Clearing the prepared state first means every early return below leaves nothing prepared.
    state.prepared.reset();
    if (!source || !destination || !convInfo || !IsPlainFileName(convInfo))
        return ResultBadArgument;
    const std::string folder = JoinPath(ProgramFolder(), convInfo);
    if (!DirectoryExists(folder))
        return ResultNoConvInfo;
    std::string error;
    const auto text = ReadWholeFile(JoinPath(folder, ConvInfoFileName), kMaxIniFileBytes, &error);
    // A missing file gives no message; a file that exists but cannot be read is logged. Both
    // return ResultNoConvInfo.
    if (!text) {
        if (FileExists(JoinPath(folder, ConvInfoFileName)))
            std::fprintf(stderr, "Tamrel: %s\n", error.c_str());
        return ResultNoConvInfo;
    }
    ConvInfo info;
    try {
        info = ParseConvInfo(*text);
    } catch (const ConvInfoError& e) {
        std::fprintf(stderr, "Tamrel: %s/%s: %s\n", convInfo, ConvInfoFileName, e.what());
        return ResultBadConvInfo;
    }
    // The fault is raised after parsing, so a broken file is still reported as ResultBadConvInfo.
    // This runtime_error passes through Contained to the caller.
    FaultPoint(info, "Check");
    // This is written before the versions are checked, so it is set even when the result is not
    // ResultOk. S20104 as the highest known version gives 0x20104 (131332).
    if (maxKnown)
        *maxKnown = int32_t(info.versions.back().version.number);

    const auto from = ParseVersion(std::string_view(source, ::strnlen(source, VersionBufferSize)));
    const auto to = ParseVersion(std::string_view(destination, ::strnlen(destination, VersionBufferSize)));
    if (!from || !to)
        return ResultBadArgument;
    if (!FindKnown(info, from->number))
        return ResultUnknownSource;
    // The image is converted to the highest known version not above the one
    // asked for: firmware between two known versions keeps the layout of the
    // lower one.
    const KnownVersion* chosen = nullptr;
    for (const auto& k : info.versions)
        if (k.version.number <= to->number)
            chosen = &k;
    // With S20000 and S20100 known: a request for S200FF picks S20000, and a request for S1FFFF
    // picks nothing. Going from S20100 to S20080 picks S20000, which is below the source; both of
    // the last two give ResultNoTarget.
    if (!chosen || chosen->version.number < from->number)
        return ResultNoTarget;
    const std::string result = info.dotted ? Dotted(chosen->version.text) : chosen->version.text;
    // The longest result, dotted "S2.01.04", has eight characters, so it fits with its terminator;
    // the memset clears what the caller's text left behind.
    std::memset(destination, 0, VersionBufferSize);
    std::memcpy(destination, result.data(), result.size());
    state.prepared = std::move(info);
    return ResultOk;
}

int32_t BufToBuf(const uint8_t* image, int32_t size, uint8_t** converted, int32_t* convertedSize,
                 const char* source, const char* destination)
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    // The outputs are cleared first, so every failure leaves them null and 0.
    if (converted)
        *converted = nullptr;
    if (convertedSize)
        *convertedSize = 0;
    if (!image || !converted || !convertedSize || !source || !destination)
        return ResultBadArgument;
    // The lower bound keeps every edit range inside the image.
    if (size < MinImageSize || size > MaxImageSize)
        return ResultBadImage;
    if (!state.prepared)
        return ResultNotPrepared;
    const ConvInfo& info = *state.prepared;
    FaultPoint(info, "BufToBuf");
    const auto from = ParseVersion(std::string_view(source, ::strnlen(source, VersionBufferSize)));
    const auto to = ParseVersion(std::string_view(destination, ::strnlen(destination, VersionBufferSize)));
    if (!from || !to)
        return ResultBadArgument;
    if (!FindKnown(info, from->number))
        return ResultUnknownSource;
    const KnownVersion* target = FindKnown(info, to->number);
    // Unlike Check, the destination must be a known version exactly, which the version Check wrote
    // back always is.
    if (!target || to->number < from->number)
        return ResultNoTarget;

    // The edits work on a copy; the caller's image is only read.
    std::vector<uint8_t> out(image, image + size);
    for (const KnownVersion* step : Path(info, from->number, to->number))
        for (const Edit& e : step->edits)
            ApplyEdit(e, out);

    const TamrelExternalFn external = LoadExtension(state);
    // A target that names an External version needs the extension; without an External entry, the
    // edits alone make the output.
    if (!external && !target->external.empty())
        return ResultNoExtension;
    if (external) {
        // The extension gets the original image, the edited output to change in place, and the
        // External text or else the target's own version text.
        const std::string& text = target->external.empty() ? target->version.text : target->external;
        external(image, size, out.data(), text.c_str());
    }
    // The library keeps the output buffer; the caller gets a pointer into it and its size.
    state.output = std::move(out);
    *converted = state.output.data();
    *convertedSize = int32_t(state.output.size());
    return ResultOk;
}

int32_t GetNewParams(const char* source, const char* destination, const char** text)
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.notes.clear();
    if (!text)
        return 0;
    *text = state.notes.c_str();
    if (!source || !destination || !state.prepared)
        return 0;
    const ConvInfo& info = *state.prepared;
    FaultPoint(info, "GetNewParams");
    const auto from = ParseVersion(std::string_view(source, ::strnlen(source, VersionBufferSize)));
    const auto to = ParseVersion(std::string_view(destination, ::strnlen(destination, VersionBufferSize)));
    if (!from || !to || !FindKnown(info, from->number) || !FindKnown(info, to->number))
        return 0;
    // The notes of each step are joined by one blank in path order: "A" and "B" give "A B", length
    // 3.
    for (const KnownVersion* step : Path(info, from->number, to->number)) {
        if (step->notes.empty())
            continue;
        if (!state.notes.empty())
            state.notes += ' ';
        state.notes += step->notes;
    }
    *text = state.notes.c_str();
    // The length does not count the terminator.
    return int32_t(state.notes.size());
}

// Out of memory and the like become a result; the injected faults of the
// folder's [Faults] section are let through, as a library that throws.
template <typename F>
int32_t Contained(F&& f)
{
    // Only ConvInfoError and bad_alloc are turned into results; any other exception, including an
    // injected fault, leaves the exported function.
    try {
        return f();
    } catch (const ConvInfoError&) {
        return ResultBadConvInfo;
    } catch (const std::bad_alloc&) {
        return ResultInternal;
    }
}

} // namespace
} // namespace nv::tamrel

extern "C" {

// Both version buffers are writable because a successful Check rewrites destination.
TAMREL_API int32_t _Tamrel_Check(char* source, char* destination, const char* convInfo, int32_t* maxKnown)
{
    return nv::tamrel::Contained([&] { return nv::tamrel::Check(source, destination, convInfo, maxKnown); });
}

TAMREL_API int32_t _Tamrel_BufToBuf(const uint8_t* image, int32_t size, uint8_t** converted, int32_t* convertedSize,
                                    const char* source, const char* destination)
{
    return nv::tamrel::Contained([&] {
        return nv::tamrel::BufToBuf(image, size, converted, convertedSize, source, destination);
    });
}

TAMREL_API int32_t _GetNewParams(const char* source, const char* destination, const char** text)
{
    return nv::tamrel::Contained([&] { return nv::tamrel::GetNewParams(source, destination, text); });
}

} // extern "C"
