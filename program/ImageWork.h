// A firmware image being worked on: the memory it is built in and what the
// converters, the image preparation and the transfer need to know of it.
// Every function that fills or reads an image takes its ImageWork, so two
// images (the 2WP merge's second one beside the program's) never share one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nv {

// The firmware image: image addresses 0 to FirmwareImageLastAddress.
inline constexpr uint32_t FirmwareImageSize = 0x800000;
inline constexpr uint32_t FirmwareImageLastAddress = FirmwareImageSize - 1;

// FirmwareImageSize bytes of zeroed memory for a firmware image, mapped on
// first touch (large pages where the system offers them); given back when
// destroyed. Not copyable.
class ImageMemory {
public:
    ImageMemory();
    ~ImageMemory();
    ImageMemory(const ImageMemory&) = delete;
    ImageMemory& operator=(const ImageMemory&) = delete;
    uint8_t* data() const { return data_; }
    static constexpr size_t size() { return FirmwareImageSize; }
    uint8_t& operator[](size_t i) const { return data_[i]; }

private:
    uint8_t* data_;
};

struct ImageWork {
    uint8_t* data = nullptr; // FirmwareImageSize bytes
    int kind = 0;            // 0 code image, 1 flat data image
    int cpuIndex = 0;        // processor of the image
    // The highest image address the last conversion stored.
    uint32_t lastAddress = FirmwareImageLastAddress;
};

} // namespace nv
