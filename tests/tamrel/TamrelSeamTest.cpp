// The program's side of the conversion library: whatever the library does
// (fail, throw, hand back odd buffers), the calls report it and keep the
// program's buffers sound.
#include "ScriptedTamrel.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

using test::ScriptedTamrel;
using Outcome = TamrelCall::Outcome;

// The 4096-byte input of every conversion case, bytes 0 to 255 over and over; cases rebuild it to
// compare.
std::vector<uint8_t> Image()
{
    std::vector<uint8_t> image(4096);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i);
    return image;
}

// A version buffer keeps at most nine characters and a final zero; longer text is cut, not
// refused.
TEST(TamrelVersionBuffer, HoldsAtMostNineCharactersAndAZero)
{
    EXPECT_EQ(TamrelVersionText(MakeTamrelVersion("S20104")), "S20104");
    const TamrelVersion longer = MakeTamrelVersion("S2.01.04.99");
    EXPECT_EQ(TamrelVersionText(longer), "S2.01.04.");
    EXPECT_EQ(longer.back(), '\0');
    EXPECT_EQ(TamrelVersionText(MakeTamrelVersion("")), "");
}

// Check's outputs are kept only on success: after a failure, a throw or an overlong destination,
// the destination and maxKnown are as before the call, even though the script wrote into them. A
// nine-character destination still fits.
TEST(TamrelSeam, CheckReportsEachOutcome)
{
    struct Case {
        const char* name;
        ScriptedTamrel::CheckStep step;
        Outcome outcome;
        int32_t result;
        const char* destination; // after the call
        int32_t maxKnown;        // after the call
    } cases[] = {
        {"success", {.maxKnown = 0x20105}, Outcome::Returned, 0, "S20104", 0x20105},
        {"rewritten", {.destination = "S2.01.03", .maxKnown = 0x20103}, Outcome::Returned, 0, "S2.01.03", 0x20103},
        {"nine characters", {.destination = "S2.01.03X", .maxKnown = 0x20103}, Outcome::Returned, 0, "S2.01.03X", 0x20103},
        {"failure", {.result = 7, .destination = "S99999", .maxKnown = 0x1}, Outcome::Returned, 7, "S20104", -1},
        {"throws", {.throws = true}, Outcome::Threw, 0, "S20104", -1},
        {"overlong destination", {.destination = "S2.01.04.05", .maxKnown = 0x20104}, Outcome::Unusable, 0, "S20104", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTamrel tamrel;
        tamrel.ExpectCheck(c.step);
        const TamrelVersion source = MakeTamrelVersion("S10201");
        TamrelVersion destination = MakeTamrelVersion("S20104");
        int32_t maxKnown = -1;
        // The call is recorded with the versions and folder as passed in, before the step rewrites
        // the destination.
        const TamrelCall call = tamrel.Check(source, destination, "ConvInfoKes", maxKnown);
        EXPECT_EQ(call.outcome, c.outcome);
        EXPECT_EQ(call.result, c.result);
        EXPECT_EQ(call.Succeeded(), c.outcome == Outcome::Returned && c.result == 0);
        EXPECT_EQ(TamrelVersionText(destination), c.destination);
        // The final zero survives whatever the library wrote, in every case here.
        EXPECT_EQ(destination.back(), '\0');
        EXPECT_EQ(maxKnown, c.maxKnown);
        ASSERT_EQ(tamrel.calls.size(), 1u);
        EXPECT_EQ(tamrel.calls[0].source, "S10201");
        EXPECT_EQ(tamrel.calls[0].destination, "S20104");
        EXPECT_EQ(tamrel.calls[0].convInfo, "ConvInfoKes");
    }
}

TEST(TamrelSeam, CheckRefusesAFolderNameWithAFolderPart)
{
    // An empty name, '..' or a name with either separator is refused as Unusable, and the library
    // is never called.
    for (const char* name : {"../ConvInfo", "/etc", "a\\b", "", ".."}) {
        ScriptedTamrel tamrel;
        TamrelVersion destination = MakeTamrelVersion("S20104");
        int32_t maxKnown = 0;
        const TamrelCall call = tamrel.Check(MakeTamrelVersion("S10201"), destination, name, maxKnown);
        EXPECT_EQ(call.outcome, Outcome::Unusable) << name;
        EXPECT_TRUE(tamrel.calls.empty()) << name;
    }
}

// converted takes the library's output only after a result of 0 with a non-null image at least the
// input's size and a size that isn't negative; otherwise it is emptied. The caller's input never
// changes.
TEST(TamrelSeam, BufToBufCopiesOnlyAUsableImage)
{
    const auto flipFirst = [](std::vector<uint8_t>& image) { image[0] ^= 0xFF; };
    struct Case {
        const char* name;
        ScriptedTamrel::ConvertStep step;
        Outcome outcome;
        int32_t result;
        bool converted;
    } cases[] = {
        {"success", {.edit = flipFirst}, Outcome::Returned, 0, true},
        {"larger output", {.edit = [](std::vector<uint8_t>& i) { i.resize(8192, 0xEE); }},
         Outcome::Returned, 0, true},
        {"failure", {.result = 3, .edit = flipFirst}, Outcome::Returned, 3, false},
        {"throws", {.throws = true}, Outcome::Threw, 0, false},
        {"no image", {.noOutput = true}, Outcome::Unusable, 0, false},
        {"short image", {.edit = [](std::vector<uint8_t>& i) { i.resize(4095); }},
         Outcome::Unusable, 0, false},
        {"negative size", {.reportedSize = -1}, Outcome::Unusable, 0, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTamrel tamrel;
        tamrel.ExpectConvert(c.step);
        const std::vector<uint8_t> image = Image();
        // Starts non-empty so that clearing on failure is visible.
        std::vector<uint8_t> converted{1, 2, 3};
        const TamrelCall call =
            tamrel.BufToBuf(image, converted, MakeTamrelVersion("S10201"), MakeTamrelVersion("S20104"));
        EXPECT_EQ(call.outcome, c.outcome);
        EXPECT_EQ(call.result, c.result);
        EXPECT_EQ(image, Image()) << "the caller's image changed";
        if (c.converted) {
            std::vector<uint8_t> expected = Image();
            expected[0] ^= 0xFF;
            // The 8192-byte output is cut to the input's 4096 bytes, which the edit left as they
            // were, so the result equals the input.
            if (std::string(c.name) == "larger output")
                expected = Image();
            EXPECT_EQ(converted, expected);
        } else {
            EXPECT_TRUE(converted.empty());
        }
        ASSERT_EQ(tamrel.calls.size(), 1u);
        EXPECT_EQ(tamrel.calls[0].destination, "S20104");
    }
}

// The text is cut at the returned length rather than at a zero byte; a negative length gives an
// empty text and a null text pointer makes the call Unusable, yet the result still carries the
// returned number.
TEST(TamrelSeam, GetNewParamsTakesTheLengthItIsGiven)
{
    struct Case {
        const char* name;
        ScriptedTamrel::NotesStep step;
        Outcome outcome;
        int32_t result;
        std::string text;
    } cases[] = {
        {"notes", {.text = "Timers moved."}, Outcome::Returned, 13, "Timers moved."},
        {"shorter length", {.text = "Timers moved.", .length = 6}, Outcome::Returned, 6, "Timers"},
        {"length 1", {.text = "X"}, Outcome::Returned, 1, ""},
        {"none", {}, Outcome::Returned, 0, ""},
        {"negative", {.text = "abc", .length = -5}, Outcome::Returned, -5, ""},
        {"null text", {.length = 20, .nullText = true}, Outcome::Unusable, 20, ""},
        {"throws", {.throws = true}, Outcome::Threw, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTamrel tamrel;
        tamrel.ExpectNotes(c.step);
        // Starts as 'old' so each case shows the text replaced, by an empty one after a failure or
        // throw.
        std::string text = "old";
        const TamrelCall call =
            tamrel.GetNewParams(MakeTamrelVersion("S10201"), MakeTamrelVersion("S20104"), text);
        EXPECT_EQ(call.outcome, c.outcome);
        EXPECT_EQ(call.result, c.result);
        EXPECT_EQ(text, c.text);
    }
}

// Queued steps are used once each in queue order; when the queue runs out a Check succeeds and
// reports defaultMaxKnown.
TEST(TamrelSeam, StepsAreTakenInOrderThenPlainSuccess)
{
    ScriptedTamrel tamrel;
    tamrel.ExpectCheck({.result = 5}).ExpectCheck({.destination = "S20104"});
    TamrelVersion destination = MakeTamrelVersion("S20109");
    int32_t maxKnown = 0;
    EXPECT_EQ(tamrel.Check(MakeTamrelVersion("S10201"), destination, "ConvInfo", maxKnown).result, 5);
    EXPECT_TRUE(tamrel.Check(MakeTamrelVersion("S10201"), destination, "ConvInfo", maxKnown).Succeeded());
    // The second step's rewrite stands because that call succeeded.
    EXPECT_EQ(TamrelVersionText(destination), "S20104");
    EXPECT_TRUE(tamrel.Check(MakeTamrelVersion("S20104"), destination, "ConvInfoKes", maxKnown).Succeeded());
    EXPECT_EQ(maxKnown, tamrel.defaultMaxKnown);
    // Every call is recorded, the failed one included.
    EXPECT_EQ(tamrel.calls.size(), 3u);
}

} // namespace
} // namespace nv
