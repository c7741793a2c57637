// Readable, stable test names for table cases: gtest and CTest show a
// parameter by its name, never by its bytes (which hold pointers and change
// with every build).
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace nv::test {

// A name part for a parameterised test: letters and digits kept, each run of
// anything else one '_' (none at the ends).
inline std::string CaseName(std::string_view text)
{
    std::string out;
    bool gap = false;
    for (const char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            if (gap && !out.empty())
                out += '_';
            out += ch;
            gap = false;
        } else {
            gap = true;
        }
    }
    return out.empty() ? std::string("empty") : out;
}

} // namespace nv::test
