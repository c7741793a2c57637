// The three functions of the parameter-conversion library (TAMREL) as the
// program binds them at load time. The stand-in in this folder exports them;
// an installation may put the real library in its place under the same name.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Can a parameter image be converted from `source` to `destination` (10-byte
// buffers, "S" + five version characters)? `convInfo` is the bare name of a
// conversion folder in the program's folder. 0 when it can: `destination`
// then holds the version the image will be converted to and `*maxKnown` the
// highest version known, as the hexadecimal reading of its five characters.
int32_t _Tamrel_Check(char* source, char* destination, const char* convInfo, int32_t* maxKnown);

// Converts `size` bytes of `image` from `source` to `destination`. 0 on
// success: `*converted` then designates the library's own copy of the
// converted image (at least 4096 bytes, `*convertedSize` long), valid until
// the next call; the caller never frees it.
int32_t _Tamrel_BufToBuf(const uint8_t* image, int32_t size, uint8_t** converted, int32_t* convertedSize,
                         const char* source, const char* destination);

// Notes on the conversion from `source` to `destination`: returns the length
// of the text left in `*text` (library memory, valid until the next call).
int32_t _GetNewParams(const char* source, const char* destination, const char** text);

#ifdef __cplusplus
}
#endif
