// About, splash picture, Update result dialog.
#include "Files.h"
#include "SmallDialogs.h"
#include "TestProgram.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

using test::TestProgram;

TEST(SmallDialogs, VersionTextIsCutToTenCharacters)
{
    EXPECT_EQ(VersionLabelText("1.0.1.0"), "Version 1.0.1.0");
    EXPECT_EQ(VersionLabelText("1.10.100.1000"), "Version 1.10.100.1"); // last digit of the build lost
    EXPECT_EQ(VersionLabelText("12.34.56.7"), "Version 12.34.56.7");
    EXPECT_EQ(VersionLabelText(""), std::nullopt);
}

TEST(SmallDialogs, LinksAndPlacement)
{
    // With true the target is used as it is; with false "mailto:" is put in front.
    EXPECT_EQ(AboutLinkTarget("www.norvane.example", true), "www.norvane.example");
    EXPECT_EQ(AboutLinkTarget("support@norvane.example", false), "mailto:support@norvane.example");
    // Geometry is top, left, height, width. The x check works out to 50 + 685/2 = 392 and the y
    // check to 100 + 439/2 = 319, both by integer division.
    const auto pt = CenteredOver(Geometry{100, 50, 538, 1010}, 325, 99);
    EXPECT_EQ(pt.x, 50 + (1010 - 325) / 2);
    EXPECT_EQ(pt.y, 100 + (538 - 99) / 2);
    // Here the dialog is larger than the area: (10 - 21) / 2 = -11 / 2 = -5 in C++ integer
    // division.
    const auto odd = CenteredOver(Geometry{0, 0, 10, 10}, 21, 21); // truncating toward zero
    EXPECT_EQ(odd.x, -5);
}

TEST(UpdateResult, LabelAndUpdateButtonForDoneAndError)
{
    struct Case {
        bool done, error;
        const char* label;
        bool updateEnabled;
    };
    // Only done without error gives "Update complete." and enables Update. Any error, or an update
    // that is not done, gives "Update failed." and disables it.
    const Case cases[] = {{true, false, "Update complete.", true},
                          {true, true, "Update failed.", false},
                          {false, false, "Update failed.", false},
                          {false, true, "Update failed.", false}};
    for (const auto& c : cases) {
        TestProgram t;
        t.program.session.UpdateDone = c.done;
        t.program.session.UpdateError = c.error;
        // The button starts in the opposite state, so the check proves activation set it.
        t.program.view.SetControlEnabled("BitBtnUpdate", !c.updateEnabled);
        EXPECT_EQ(UpdateResultActivate(t.program), c.label) << c.done << c.error;
        EXPECT_EQ(t.program.view.Control("BitBtnUpdate").enabled, c.updateEnabled) << c.done << c.error;
    }
}

TEST(UpdateResult, SaveLogFile)
{
    TestProgram t;
    t.program.AddLog("Update complete.");
    const std::string path = t.dir.File("session.log");
    // Two dialogs are queued: the first picks the path and the second is cancelled for the last
    // call.
    t.prompts.ExpectSave(path).ExpectSave(std::nullopt);
    EXPECT_TRUE(UpdateResultSaveLog(t.program));
    EXPECT_EQ(ReadWholeFile(path, SIZE_MAX), "[12:00:00] Update complete.\r\n");
    EXPECT_EQ(t.prompts.fileDialogs[0].initialDir, t.dir.Path());
    EXPECT_EQ(t.prompts.fileDialogs[0].defaultExt, "log");
    EXPECT_EQ(t.prompts.fileDialogs[0].fileName, "*.log");
    EXPECT_FALSE(UpdateResultSaveLog(t.program)); // cancelled: nothing saved
}

TEST(SplashPicture, DecodesTheProjectsPictureAndRefusesBrokenData)
{
    // The splash JPEG must decode to 420 by 317 pixels at three bytes per pixel.
    const auto bytes = ReadWholeFile(NV_SPLASH_PICTURE, SIZE_MAX);
    ASSERT_TRUE(bytes);
    auto img = DecodeJpeg(*bytes);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 420);
    EXPECT_EQ(img->height, 317);
    ASSERT_EQ(img->pixels.size(), 420u * 317u * 3u);

    std::string error;
    EXPECT_FALSE(DecodeJpeg("", &error));
    EXPECT_FALSE(DecodeJpeg("not a picture at all", &error));
    // On failure the error out-parameter receives a non-empty reason.
    EXPECT_FALSE(error.empty());
    // Cut short: libjpeg fills the rest; whatever it gives, no crash and the size is kept.
    auto cut = DecodeJpeg(bytes->substr(0, bytes->size() / 2));
    if (cut) {
        EXPECT_EQ(cut->pixels.size(), 420u * 317u * 3u);
    }
    // The first 40 bytes are too few to decode, so the result is empty.
    EXPECT_FALSE(DecodeJpeg(bytes->substr(0, 40)));
}

} // namespace
} // namespace nv
