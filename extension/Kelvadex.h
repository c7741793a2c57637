/* Kelvadex: the conversion extension that the parameter-conversion library
 * (TAMREL) loads and calls on a converted CP parameter image. Its one export
 * sets the "delay" field of the target image from a 3-bit code in the source
 * image for three panel versions, and for one of them also copies one byte.
 *
 * The library keeps no state and links nothing but the C library. */
#ifndef NV_KELVADEX_H
#define NV_KELVADEX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The exported name, for dlsym. */
#define KELVADEX_EXPORT_NAME "_Tamrel_External"

/* source:  the image before conversion, readable for `size` bytes; never changed.
 * size:    bytes of the source image; nothing is done below 4064.
 * target:  the converted image, changed in place at the bytes of the table
 *          in Kelvadex.c only (at least 232 bytes for versions 1 and 2, at
 *          least 685 for version 3: the caller's duty, there is no size).
 * version: zero-terminated panel version text, ten hexadecimal digits such as
 *          "1050310602"; a null pointer counts as an empty text.
 * Null image pointers make the call do nothing. */
typedef void (*TamrelExternalFn)(const uint8_t* source, int32_t size, uint8_t* target, const char* version);

void _Tamrel_External(const uint8_t* source, int32_t size, uint8_t* target, const char* version);

#ifdef __cplusplus
}
#endif

#endif
