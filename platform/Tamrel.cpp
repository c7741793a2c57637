/*
 * Wraps the library's three functions so that none of them throws or leaks the library's memory to
 * the caller. Each call copies the 10-byte versions into zero-filled 256-byte scratch arrays and
 * runs the protected Do function through Guarded, which turns any exception into Outcome::Threw.
 * It then checks what came back and copies it into objects the caller owns. A result the program
 * cannot use becomes Outcome::Unusable with a text for the log.
 */
#include "Tamrel.h"

#include "Files.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>

namespace nv {

namespace {

// What the library gets in place of a 10-byte buffer: zero-filled and long
// enough that an overlong text written back is caught, not a corruption.
constexpr size_t ScratchSize = 256;
using Scratch = std::array<char, ScratchSize>;

// Bytes 10 to 255 stay zero, so a version with no zero in its 10 bytes still reads as at most 10
// characters here.
Scratch ToScratch(const TamrelVersion& version)
{
    Scratch s{};
    std::copy(version.begin(), version.end(), s.begin());
    s.back() = '\0';
    return s;
}

// The longest notes text taken from the library; anything longer is a broken
// length, not notes.
constexpr int32_t MaxNotesLength = 1 << 20;

// Runs one library function; an exception becomes Outcome::Threw.
TamrelCall Guarded(const std::function<int32_t()>& call)
{
    // The outcome starts as Returned with result 0; when the call throws, result stays 0 and only
    // the kind and text change.
    TamrelCall outcome;
    try {
        outcome.result = call();
    } catch (const std::exception& e) {
        outcome.outcome = TamrelCall::Outcome::Threw;
        outcome.error = e.what();
    } catch (...) {
        outcome.outcome = TamrelCall::Outcome::Threw;
        outcome.error = "unknown exception";
    }
    return outcome;
}

TamrelCall Unusable(int32_t result, std::string error)
{
    TamrelCall outcome;
    outcome.outcome = TamrelCall::Outcome::Unusable;
    outcome.result = result;
    outcome.error = std::move(error);
    return outcome;
}

} // namespace

// Copies at most nine characters and leaves the rest zero, so the tenth byte is always a
// terminator. "S20104" becomes six characters followed by four zeros.
TamrelVersion MakeTamrelVersion(std::string_view text)
{
    TamrelVersion v{};
    const size_t n = std::min(text.size(), TamrelVersionMaxChars);
    std::copy_n(text.begin(), n, v.begin());
    return v;
}

std::string TamrelVersionText(const TamrelVersion& version)
{
    // strnlen is bounded by the buffer's 10 bytes, so a buffer with no zero yields all 10
    // characters instead of reading past it.
    return std::string(version.data(), ::strnlen(version.data(), version.size()));
}

TamrelCall Tamrel::Check(const TamrelVersion& source, TamrelVersion& destination, std::string_view convInfo,
                         int32_t& maxKnown)
{
    if (!IsPlainFileName(convInfo))
        return Unusable(0, "conversion folder name with a folder part: " + std::string(convInfo));
    Scratch src = ToScratch(source);
    Scratch dst = ToScratch(destination);
    const std::string folder(convInfo);
    // The library writes to a local copy, so maxKnown changes only once every check below has
    // passed.
    int32_t max = maxKnown;
    TamrelCall outcome = Guarded([&] { return DoCheck(src.data(), dst.data(), folder.c_str(), &max); });
    if (!outcome.Succeeded())
        return outcome;
    // The length is measured in the 256-byte scratch, so a library that writes back 12 characters
    // is caught here instead of being cut to fit. The call is then Unusable and destination is
    // left as it was.
    const size_t len = ::strnlen(dst.data(), dst.size());
    if (len > TamrelVersionMaxChars)
        return Unusable(outcome.result, "destination version longer than " +
                                            std::to_string(TamrelVersionMaxChars) + " characters");
    destination = MakeTamrelVersion(std::string_view(dst.data(), len));
    maxKnown = max;
    return outcome;
}

TamrelCall Tamrel::BufToBuf(std::span<const uint8_t> image, std::vector<uint8_t>& converted,
                            const TamrelVersion& source, const TamrelVersion& destination)
{
    converted.clear();
    // The size is passed to the library as int32_t, so a larger image cannot be described to it.
    if (image.size() > size_t(INT32_MAX))
        return Unusable(0, "image too large");
    // The library gets its own copy: whatever it does to its input, the
    // caller's image changes only through `converted`.
    std::vector<uint8_t> input(image.begin(), image.end());
    const Scratch src = ToScratch(source);
    const Scratch dst = ToScratch(destination);
    uint8_t* out = nullptr;
    int32_t outSize = 0;
    TamrelCall outcome = Guarded([&] {
        return DoBufToBuf(input.data(), int32_t(input.size()), &out, &outSize, src.data(), dst.data());
    });
    if (!outcome.Succeeded())
        return outcome;
    if (out == nullptr)
        return Unusable(outcome.result, "no converted image");
    // A longer output is accepted, but only image.size() bytes are copied: for a 4096-byte image
    // with 5000 reported, 4096 bytes are copied.
    if (outSize < 0 || size_t(outSize) < image.size())
        return Unusable(outcome.result, "converted image of " + std::to_string(outSize) + " bytes, expected " +
                                            std::to_string(image.size()));
    converted.assign(out, out + image.size());
    return outcome;
}

TamrelCall Tamrel::GetNewParams(const TamrelVersion& source, const TamrelVersion& destination, std::string& text)
{
    text.clear();
    const Scratch src = ToScratch(source);
    const Scratch dst = ToScratch(destination);
    const char* notes = nullptr;
    TamrelCall outcome = Guarded([&] { return DoGetNewParams(src.data(), dst.data(), &notes); });
    // A throw, a failure code, or a length of 0 or 1 returns with text still empty; the notes
    // pointer is read only for lengths above 1.
    if (outcome.outcome != TamrelCall::Outcome::Returned || outcome.result <= 1)
        return outcome;
    if (notes == nullptr)
        return Unusable(outcome.result, "notes length without a text");
    // MaxNotesLength is 1 MiB, so a length beyond it is treated as broken rather than read.
    if (outcome.result > MaxNotesLength)
        return Unusable(outcome.result, "notes length out of range");
    // Exactly result characters are copied, so the notes need no terminator.
    text.assign(notes, size_t(outcome.result));
    return outcome;
}

} // namespace nv
