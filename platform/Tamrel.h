// The seam in front of the outside parameter-conversion library (TAMREL).
// The program calls the library's three functions through a Tamrel object:
// LinkedTamrel (ground/tamrel) calls the library the program was linked
// with, tests use a scripted one.
//
// The public calls never throw and never hand back memory the library owns:
// they run the library's function inside a catch-all, pass it scratch copies
// of the version buffers, copy its results out and check them, and report
// what happened as a TamrelCall. The library's own result numbers are only
// meaningful to be logged; 0 is success.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

// The 10-byte version buffer the library receives: "S" followed by the five
// version characters, always zero-terminated (at most nine characters).
using TamrelVersion = std::array<char, 10>;
inline constexpr size_t TamrelVersionMaxChars = 9;

// Zero-filled buffer holding the first nine characters of `text`.
TamrelVersion MakeTamrelVersion(std::string_view text);
// The text up to the first zero.
std::string TamrelVersionText(const TamrelVersion& version);

// How one call into the library went.
struct TamrelCall {
    enum class Outcome {
        Returned, // the function returned `result`
        Threw,    // the function raised an exception; `result` means nothing
        Unusable, // it returned something the program cannot use (see `error`)
    };
    Outcome outcome = Outcome::Returned;
    int32_t result = 0;
    std::string error; // for Threw and Unusable: what happened, for a log line

    bool Succeeded() const { return outcome == Outcome::Returned && result == 0; }
    bool Threw() const { return outcome == Outcome::Threw; }
};

class Tamrel {
public:
    virtual ~Tamrel() = default;

    // _Tamrel_Check: can the parameter image be converted from `source` to
    // `destination` with the conversion information in the folder named
    // `convInfo` (a bare name, looked up by the library in the program's
    // folder)? On success `destination` holds the version the image will be
    // converted to (possibly with dots) and `maxKnown` the highest version
    // the library knows (the hexadecimal reading of its five characters). On
    // any other outcome `destination` is left as it was. A name with a folder
    // part is refused without calling the library.
    TamrelCall Check(const TamrelVersion& source, TamrelVersion& destination, std::string_view convInfo,
                     int32_t& maxKnown);

    // _Tamrel_BufToBuf: converts `image` from `source` to `destination`. On
    // success `converted` holds a copy of the first image.size() bytes of the
    // library's output (the library keeps its memory). An output that is
    // missing or shorter than the image is Unusable and `converted` is left
    // empty.
    TamrelCall BufToBuf(std::span<const uint8_t> image, std::vector<uint8_t>& converted, const TamrelVersion& source,
                        const TamrelVersion& destination);

    // _GetNewParams: the library's notes on the conversion from `source` to
    // `destination`. `result` is the length it returned; when it is above 1
    // `text` holds that many characters, otherwise `text` is empty.
    TamrelCall GetNewParams(const TamrelVersion& source, const TamrelVersion& destination, std::string& text);

protected:
    // The library's functions with their own argument lists. The buffers
    // passed are scratch copies, larger than the 10 bytes the library is
    // promised, so that a misbehaving library cannot reach the program's.
    virtual int32_t DoCheck(char* source, char* destination, const char* convInfo, int32_t* maxKnown) = 0;
    virtual int32_t DoBufToBuf(const uint8_t* image, int32_t size, uint8_t** converted, int32_t* convertedSize,
                               const char* source, const char* destination) = 0;
    virtual int32_t DoGetNewParams(const char* source, const char* destination, const char** text) = 0;
};

} // namespace nv
