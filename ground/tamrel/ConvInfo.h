// The Tamrel.ini file of a conversion folder, as the stand-in conversion
// library reads it (README.md describes the file): the known versions in
// rising order, and the edits that lead from each to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nv::tamrel {

// A version as the library reads it: "S" + five hexadecimal characters, dots
// and surrounding blanks ignored; `number` is the reading of the five.
struct Version {
    uint32_t number = 0;
    std::string text; // "S" + the five characters, upper case
};

std::optional<Version> ParseVersion(std::string_view raw);
// "S2.01.04" for "S20104".
std::string Dotted(const std::string& text);

struct Edit {
    enum Kind { Move, Fill, Set } kind = Set;
    uint32_t offset = 0; // Move: from
    uint32_t to = 0;     // Move only
    uint32_t count = 0;
    std::vector<uint8_t> bytes; // Fill: one byte; Set: the bytes
};

struct KnownVersion {
    Version version;
    std::vector<Edit> edits; // from the previous known version to this one
    std::string external;    // version text for Kelvadex, empty when none
    std::string notes;
};

struct ConvInfo {
    std::vector<KnownVersion> versions; // ascending
    bool dotted = false;
    std::set<std::string> throwIn; // function names that throw (fault injection)
};

class ConvInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's text read; a fault in it throws ConvInfoError with a line that
// names the section and key.
ConvInfo ParseConvInfo(std::string_view text);

} // namespace nv::tamrel
