/*
 * Maps 8 MiB of anonymous, zeroed memory for a firmware image and unmaps it when destroyed.
 */
#include "ImageWork.h"

#include <new>

#include <sys/mman.h>

namespace nv {

ImageMemory::ImageMemory()
{
    void* p = ::mmap(nullptr, FirmwareImageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Throws instead, so data_ never holds MAP_FAILED.
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(p, FirmwareImageSize, MADV_HUGEPAGE); // a hint; fine when refused
    data_ = static_cast<uint8_t*>(p);
}

ImageMemory::~ImageMemory()
{
    ::munmap(data_, FirmwareImageSize);
}

} // namespace nv
