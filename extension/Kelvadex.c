/* Kelvadex: see Kelvadex.h. Plain C so that the library needs nothing but the
 * C library; only _Tamrel_External is visible outside it. */
#include "Kelvadex.h"

#include <stddef.h>
#include <string.h>

#define KELVADEX_API __attribute__((visibility("default")))

enum {
    MinSourceSize = 4064, /* the source is read up to byte 4063 */
    CopiedSourceByte = 4063
};

/* One panel version the export acts on. */
struct PanelVersion {
    uint64_t value;      /* upper part << 32 | lower part */
    size_t codeOffset;   /* source byte whose low three bits are the code */
    size_t fieldOffset;  /* target offset of the 16-bit field, low byte first */
    int copyByte;        /* target byte fieldOffset - 1 := source byte 4063 */
};

static const struct PanelVersion kVersions[] = {
    {0x1050310602ull, 164, 230, 0},
    {0x2020120302ull, 164, 230, 0},
    {0x3010730201ull, 676, 683, 1},
};

/* Field value per code (code = code byte AND 7). */
static const uint16_t kDelayByCode[8] = {0, 360, 720, 1440, 2880, 4320, 0, 0};

/* Reads text[0..len) as a hexadecimal number: digits 0-9, A-F, a-f only,
 * leading zeros allowed, at most eight significant digits. An empty text,
 * any other character or more than eight significant digits read as 0. */
static uint32_t ReadHexPart(const char* text, size_t len)
{
    uint32_t value = 0;
    size_t significant = 0;
    if (len == 0)
        return 0;
    for (size_t i = 0; i < len; ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = (uint32_t)(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = (uint32_t)(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = (uint32_t)(c - 'a' + 10);
        else
            return 0;
        if (significant > 0 || digit != 0)
            ++significant;
        if (significant > 8)
            return 0;
        value = (value << 4) | digit;
    }
    return value;
}

/* The version value of a text: the characters before the last eight are the
 * upper 32 bits; the last eight (or the whole of a shorter text), read as a
 * signed 32-bit number, are added to it. */
static uint64_t VersionValue(const char* text)
{
    const size_t len = text ? strlen(text) : 0;
    uint64_t value = 0;
    const char* lower = text;
    size_t lowerLen = len;
    if (len > 8) {
        value = (uint64_t)ReadHexPart(text, len - 8) << 32;
        lower = text + (len - 8);
        lowerLen = 8;
    }
    /* Sign-extend the lower part; unsigned arithmetic wraps as 64-bit addition. */
    const int32_t signedLower = (int32_t)ReadHexPart(lower, lowerLen);
    return value + (uint64_t)(int64_t)signedLower;
}

KELVADEX_API void _Tamrel_External(const uint8_t* source, int32_t size, uint8_t* target, const char* version)
{
    if (source == NULL || target == NULL)
        return;
    const uint64_t value = VersionValue(version);
    const struct PanelVersion* match = NULL;
    for (size_t i = 0; i < sizeof kVersions / sizeof kVersions[0]; ++i) {
        if (kVersions[i].value == value)
            match = &kVersions[i];
    }
    if (match == NULL || size < MinSourceSize)
        return;
    const uint16_t delay = kDelayByCode[source[match->codeOffset] & 7u];
    target[match->fieldOffset] = (uint8_t)(delay & 0xFFu);
    target[match->fieldOffset + 1] = (uint8_t)(delay >> 8);
    if (match->copyByte)
        target[match->fieldOffset - 1] = source[CopiedSourceByte];
}
