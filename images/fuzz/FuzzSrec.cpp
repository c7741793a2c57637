// The S-record converter on any bytes. The first byte picks the processor
// and the start address; the rest is the file.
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
    // The whole first byte modulo CpuTypeCount picks the processor; bit 4 hides the update.
    program.image.work.cpuIndex = data[0] % CpuTypeCount;
    program.session.HiddenUpdate = (data[0] >> 4) & 1;
    // Bits 5 and 6 index the starts: a first byte of 0x60 gives index 3, start 0xFFFFFFFF; bit 7
    // is unused.
    static const uint32_t kStarts[] = {0, 0x100, 0xFC0000, 0xFFFFFFFF};
    const uint32_t start = kStarts[(data[0] >> 5) & 3];
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    const uint32_t before = program.image.work.lastAddress;
    const HexConversion result = ConvertMotorolaHexData(program, program.image.work, file, 0x3FFFF, start);
    const bool ok = result.ok;
    if (result.firstBeyondLimit)
        NV_FUZZ_CHECK(*result.firstBeyondLimit > 0x3FFFF && *result.firstBeyondLimit <= FirmwareImageLastAddress);
    // The S-record path must not move lastAddress, whatever the file holds.
    NV_FUZZ_CHECK(program.image.work.lastAddress == before);
    NV_FUZZ_CHECK(program.view.StatusText(1).empty());
    NV_FUZZ_CHECK(program.view.ProgressPosition() == 0);
    // Result and log must agree: ok exactly when the last log line lacks kSrecCancel.
    NV_FUZZ_CHECK(ok == (program.view.LogLines().back().find(kSrecCancel) == std::string::npos));
    return 0;
}
