// The Tamrel seam on the conversion library the program was linked with
// (libTamrel.so beside the program: the stand-in of this folder, or the real
// library put in its place).
#pragma once

#include "Tamrel.h"

namespace nv {

class LinkedTamrel final : public Tamrel {
protected:
    int32_t DoCheck(char* source, char* destination, const char* convInfo, int32_t* maxKnown) override;
    int32_t DoBufToBuf(const uint8_t* image, int32_t size, uint8_t** converted, int32_t* convertedSize,
                       const char* source, const char* destination) override;
    int32_t DoGetNewParams(const char* source, const char* destination, const char** text) override;
};

} // namespace nv
