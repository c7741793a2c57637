// Hexadecimal texts.
#include "HexText.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace nv {
namespace {

TEST(HexText, Hex2IsTwoUpperCaseDigitsForEveryByte)
{
    // snprintf with "%02X" builds the expected text, so 10 must come out as "0A" and 255 as "FF".
    for (int v = 0; v <= 0xFF; ++v) {
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02X", v);
        EXPECT_EQ(Hex2(uint8_t(v)), expected) << v;
    }
}

} // namespace
} // namespace nv
