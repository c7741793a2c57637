// The files the program looks up in its own folder when it runs. An
// installation holds each of them beside the program; the demo installation
// gets them from the build (nv-demo-setup --helpers-from), so that a helper
// added here reaches the demo too.
#pragma once

#include "UsbAdapter.h"
#include "XlsSheetReader.h"

#include <array>

namespace nv {

inline constexpr std::array<const char*, 4> kFilesBesideProgram = {
    XlsHelperName,    // reads the compile window's .XLS sheets
    kDevconToolName,  // restarts the USB serial adapter
    "libTamrel.so",   // the parameter-conversion library, bound at start
    "libKelvadex.so", // its extension, loaded from the program's folder
};

} // namespace nv
