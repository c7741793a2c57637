// Converts one firmware file into the image and writes the image out, so the
// converters can be timed against objcopy and srec_cat on the same file.
//   nv_image_bench ihex <file.hex> <out.bin>   (image 0 .. its last address)
//   nv_image_bench srec <file.mhx> <out.bin>   (image 0 .. 0x7FFFFF)
// Prints the conversion time in milliseconds on stdout.
#include "Files.h"
#include "NoPrompts.h"
#include "HexConvert.h"
#include "Processors.h"
#include "Program.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using nv::NoPrompts;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ihex|srec <input> <output.bin>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    nv::SystemClock clock;
    NoPrompts prompts;
    nv::Program program(clock, prompts, ".");
    program.image.work.cpuIndex = nv::cpuPIC18;
    program.image.work.kind = 1;

    const auto t0 = std::chrono::steady_clock::now();
    bool ok;
    size_t length;
    if (mode == "ihex") {
        ok = nv::ConvertIntelHexToBin(program, program.image.work, argv[2], nv::FirmwareImageLastAddress).ok;
        length = size_t(program.image.work.lastAddress) + 1;
    } else {
        ok = nv::ConvertMotorolaHexToBin(program, program.image.work, argv[2], nv::FirmwareImageLastAddress, 0).ok;
        length = nv::FirmwareImageSize;
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (!ok) {
        for (const auto& l : program.view.LogLines())
            std::fprintf(stderr, "%s\n", l.c_str());
        return 1;
    }
    FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(program.image.work.data, 1, length, out) != length || std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%.1f\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
    return 0;
}
