// The results of the stand-in conversion library (README.md). The program
// only logs a non-zero result; these names are for the stand-in and its tests.
#pragma once

#include <cstdint>

namespace nv::tamrel {

enum StandInResult : int32_t {
    ResultOk = 0,
    ResultBadArgument = 1,   // null pointer, unreadable version, folder name with a folder part
    ResultNoConvInfo = 2,    // the conversion folder or its Tamrel.ini is missing
    ResultBadConvInfo = 3,   // Tamrel.ini cannot be used (see the log line on stderr)
    ResultUnknownSource = 4, // the source version is not one the folder knows
    ResultNoTarget = 5,      // no known version from the source up to the destination
    ResultNotPrepared = 6,   // conversion without a successful check before it
    ResultBadImage = 7,      // image size below 4096 or above 1 MiB
    ResultNoExtension = 8,   // Kelvadex is needed and cannot be loaded
    ResultInternal = 9,      // out of memory or another failure inside
};

// The name of the file in a conversion folder.
inline constexpr const char* ConvInfoFileName = "Tamrel.ini";
// The extension library, looked for in the program's folder.
inline constexpr const char* ExtensionFileName = "libKelvadex.so";
inline constexpr int32_t MinImageSize = 4096;
inline constexpr int32_t MaxImageSize = 1 << 20;

} // namespace nv::tamrel
