// The Intel HEX converter on any bytes. The first byte picks the processor,
// the image kind and a small pre-fill limit; the rest is the file.
#include "FuzzSupport.h"
#include "HexConvert.h"
#include "Processors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace nv;
    if (size < 1)
        return 0;
    Program& program = fuzz::FreshProgram();
    program.image.work.cpuIndex = data[0] % CpuTypeCount;
    program.image.work.kind = (data[0] >> 4) & 1;
    program.session.HiddenUpdate = (data[0] >> 5) & 1;
    const uint32_t limit = (data[0] & 0x80) ? 0x3FFFF : 0x7FFF;
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    const HexConversion result = ConvertIntelHexData(program, program.image.work, file, limit);
    const bool ok = result.ok;
    NV_FUZZ_CHECK(program.image.work.lastAddress <= FirmwareImageLastAddress);
    // Data above the limit is named by its lowest address, at or below the last one stored.
    if (result.firstBeyondLimit)
        NV_FUZZ_CHECK(*result.firstBeyondLimit > limit && *result.firstBeyondLimit <= program.image.work.lastAddress);
    else
        NV_FUZZ_CHECK(program.image.work.lastAddress <= limit);
    NV_FUZZ_CHECK(program.view.StatusText(1).empty());
    NV_FUZZ_CHECK(program.view.ProgressPosition() == 0);
    if (ok)
        NV_FUZZ_CHECK(!program.view.LogLines().empty() &&
                      program.view.LogLines().back().find(kHexComplete) != std::string::npos);
    return 0;
}
