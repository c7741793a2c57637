// The stand-in conversion library: the three functions of TamrelApi.h, driven
// by the Tamrel.ini file of a conversion folder in the program's folder.
// README.md describes the file and what a conversion does.
#include "TamrelApi.h"

#include "ConvInfo.h"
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

// Gives the three entry points default visibility, so the dynamic linker can bind the program's
// calls to them.
#define TAMREL_API __attribute__((visibility("default")))

namespace nv::tamrel {
namespace {

// The size of the source and destination buffers. Versions are read no further than this, and
// Check clears the whole destination buffer before writing to it.
constexpr size_t VersionBufferSize = 10;


std::string ProgramFolder()
{
    char path[PATH_MAX];
    // readlink does not terminate the path, so its length n is used, and one byte is left spare.
    // On failure the folder is empty.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    return DirName(std::string(path, size_t(n)));
}

// Everything the library keeps between calls.
struct State {
    // Serializes the three entry points, since each of them reads or replaces the fields below.
    std::mutex mutex;
    std::optional<ConvInfo> prepared; // the folder of the last successful check
    std::vector<uint8_t> output;      // the last converted image
    std::string notes;                // the last notes text
    // Set on the first conversion, so loading is tried once per process: a failed load is not
    // retried, and external then stays null.
    bool extensionTried = false;
    TamrelExternalFn external = nullptr;
};

State& TheState()
{
    // Built on first use and kept for the whole process, so the output and notes pointers handed
    // out stay valid after each call returns.
    static State state;
    return state;
}

TamrelExternalFn LoadExtension(State& state)
{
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
    // Exact match only. A version that lies between two known ones is not found.
    for (const auto& k : info.versions)
        if (k.version.number == number)
            return &k;
    return nullptr;
}

void FaultPoint(const ConvInfo& info, const char* function)
{
    // Throws when the folder's throwIn set names this function, for example "BufToBuf". Contained
    // lets this runtime_error pass through.
    if (info.throwIn.count(function))
        throw std::runtime_error(std::string("Tamrel stand-in: fault injected in ") + function);
}

// Relies on each edit lying inside the image. Every image that BufToBuf accepts is at least
// MinImageSize bytes long.
void ApplyEdit(const Edit& e, std::vector<uint8_t>& image)
{
    switch (e.kind) {
    case Edit::Move:
        // memmove is used because the source and target ranges may overlap.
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
    // Each known version's edits lead from the version before it, so taking them in the file's
    // rising order steps the image through every version. From S10000 to S20000, with S10200
    // between them, this gives S10200's edits and then S20000's. The list is empty when to is not
    // above from.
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
    // Dropped first, so any failing check leaves BufToBuf and GetNewParams unprepared until a
    // later check succeeds.
    state.prepared.reset();
    // IsPlainFileName refuses a name with a folder part, so only folders that sit directly in the
    // program's folder are read.
    if (!source || !destination || !convInfo || !IsPlainFileName(convInfo))
        return ResultBadArgument;
    const std::string folder = JoinPath(ProgramFolder(), convInfo);
    if (!DirectoryExists(folder))
        return ResultNoConvInfo;
    std::string error;
    const auto text = ReadWholeFile(JoinPath(folder, ConvInfoFileName), kMaxIniFileBytes, &error);
    if (!text) {
        // A missing file is a silent ResultNoConvInfo. A file that exists but cannot be read gets
        // the same result and is also logged.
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
    FaultPoint(info, "Check");
    // Written as soon as the file is parsed, before the versions are checked, so the caller gets
    // the highest known version even when the result is not 0.
    if (maxKnown)
        *maxKnown = int32_t(info.versions.back().version.number);

    // strnlen limits the read to the 10-byte buffer even when the buffer holds no terminator.
    const auto from = ParseVersion(std::string_view(source, ::strnlen(source, VersionBufferSize)));
    const auto to = ParseVersion(std::string_view(destination, ::strnlen(destination, VersionBufferSize)));
    if (!from || !to)
        return ResultBadArgument;
    // The source must be a known version exactly. Only the destination may fall between known
    // versions.
    if (!FindKnown(info, from->number))
        return ResultUnknownSource;
    // The image is converted to the highest known version not above the one
    // asked for: firmware between two known versions keeps the layout of the
    // lower one.
    const KnownVersion* chosen = nullptr;
    for (const auto& k : info.versions)
        if (k.version.number <= to->number)
            chosen = &k;
    // With known versions S10000, S10200 and S20000 and source S10000, destination S10500 chooses
    // S10200. Destination S0FFFF chooses nothing, and a chosen version below the source also
    // fails.
    if (!chosen || chosen->version.number < from->number)
        return ResultNoTarget;
    // Written dotted when the file asks for it, for example "S1.02.00" for S10200. That is at most
    // eight characters, so the zeroed 10-byte buffer keeps a terminator.
    const std::string result = info.dotted ? Dotted(chosen->version.text) : chosen->version.text;
    std::memset(destination, 0, VersionBufferSize);
    std::memcpy(destination, result.data(), result.size());
    // Kept for BufToBuf and GetNewParams, which use these versions and edits instead of reading
    // the file again.
    state.prepared = std::move(info);
    return ResultOk;
}

int32_t BufToBuf(const uint8_t* image, int32_t size, uint8_t** converted, int32_t* convertedSize,
                 const char* source, const char* destination)
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    // Cleared first, so every failure leaves a null image of size 0.
    if (converted)
        *converted = nullptr;
    if (convertedSize)
        *convertedSize = 0;
    if (!image || !converted || !convertedSize || !source || !destination)
        return ResultBadArgument;
    if (size < MinImageSize || size > MaxImageSize)
        return ResultBadImage;
    // Only a preceding successful Check makes a conversion possible.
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
    // Unlike in Check, the destination here must be a known version, such as the one Check wrote
    // back. Equal source and destination give an unchanged copy.
    const KnownVersion* target = FindKnown(info, to->number);
    if (!target || to->number < from->number)
        return ResultNoTarget;

    // The edits work on a copy, and the caller's image stays as given.
    std::vector<uint8_t> out(image, image + size);
    for (const KnownVersion* step : Path(info, from->number, to->number))
        for (const Edit& e : step->edits)
            ApplyEdit(e, out);

    const TamrelExternalFn external = LoadExtension(state);
    // The extension library is required only when the target names an external version text.
    // Otherwise a missing extension is skipped.
    if (!external && !target->external.empty())
        return ResultNoExtension;
    if (external) {
        // The extension gets the original image, the edited copy, and the target's external text,
        // or the target's own version text when the external text is empty.
        const std::string& text = target->external.empty() ? target->version.text : target->external;
        external(image, size, out.data(), text.c_str());
    }
    // Held in the state, so the pointer handed out stays valid until the next conversion replaces
    // it.
    state.output = std::move(out);
    *converted = state.output.data();
    *convertedSize = int32_t(state.output.size());
    return ResultOk;
}

int32_t GetNewParams(const char* source, const char* destination, const char** text)
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    // Cleared on every call, so the text returned by the previous call ends here.
    state.notes.clear();
    if (!text)
        return 0;
    *text = state.notes.c_str();
    // Every early return leaves *text pointing at the empty notes, with length 0.
    if (!source || !destination || !state.prepared)
        return 0;
    const ConvInfo& info = *state.prepared;
    FaultPoint(info, "GetNewParams");
    const auto from = ParseVersion(std::string_view(source, ::strnlen(source, VersionBufferSize)));
    const auto to = ParseVersion(std::string_view(destination, ::strnlen(destination, VersionBufferSize)));
    // Both ends must be known versions exactly.
    if (!from || !to || !FindKnown(info, from->number) || !FindKnown(info, to->number))
        return 0;
    // The notes of the steps on the path are joined with single spaces, and steps without notes
    // are skipped. Notes "a" and "b" give "a b", length 3.
    for (const KnownVersion* step : Path(info, from->number, to->number)) {
        if (step->notes.empty())
            continue;
        if (!state.notes.empty())
            state.notes += ' ';
        state.notes += step->notes;
    }
    *text = state.notes.c_str();
    return int32_t(state.notes.size());
}

// Out of memory and the like become a result; the injected faults of the
// folder's [Faults] section are let through, as a library that throws.
template <typename F>
int32_t Contained(F&& f)
{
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

// Each entry point runs its work inside Contained, so a ConvInfoError or bad_alloc comes back as a
// result code.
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
