/*
 * Forwards each Tamrel seam call unchanged to the matching C function of the linked conversion
 * library and returns that library's result code as is.
 */
#include "LinkedTamrel.h"

#include "TamrelApi.h"

namespace nv {

int32_t LinkedTamrel::DoCheck(char* source, char* destination, const char* convInfo, int32_t* maxKnown)
{
    return ::_Tamrel_Check(source, destination, convInfo, maxKnown);
}

int32_t LinkedTamrel::DoBufToBuf(const uint8_t* image, int32_t size, uint8_t** converted, int32_t* convertedSize,
                                 const char* source, const char* destination)
{
    return ::_Tamrel_BufToBuf(image, size, converted, convertedSize, source, destination);
}

int32_t LinkedTamrel::DoGetNewParams(const char* source, const char* destination, const char** text)
{
    // The text pointer is passed straight through, so it points into the library's memory and is
    // not copied here.
    return ::_GetNewParams(source, destination, text);
}

} // namespace nv
