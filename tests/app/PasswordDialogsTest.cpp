// The entry and change password dialogs' logic with the exact texts.
#include "Files.h"
#include "PasswordDialogs.h"
#include "ShellFakes.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

using test::TestShell;

// Tests the password dialog logic without widgets, through a TestShell whose prompts record each
// message and are scripted with the expected texts. Shell installs AB12C as the entry password,
// loads the boot INI, and sets the main window geometry that message boxes are placed by. The
// entry tests check acceptance, login state, and each box's text, caption, icon, buttons and
// place. The change password tests play the dialog by calling its event methods in order; after
// each event they check OK, focus and closing, and at the end whether the stored hash matches the
// expected password.
struct Shell : TestShell {
    Shell()
    {
        InstallPassword("AB12C");
        LoadBootIni(ctx);
        program.settings.MainFormGeometry = Geometry{100, 200, 538, 1010}; // top, left, height, width
    }
};

TEST(EntryPassword, Table)
{
    struct Case {
        const char* typed;
        const char* message; // nullptr: accepted
    };
    // Empty and four-character inputs get the five-character message, and a wrong five-character
    // input gets "incorrect password". Lower case matches. A leading blank plus four characters is
    // five long, so it reads as incorrect.
    const Case cases[] = {
        {"", kMsgFiveCharacters},       {"AB12", kMsgFiveCharacters},   {"AB12D", kMsgIncorrectPassword},
        {"ab12c", nullptr},             {"AB12C", nullptr},             {" AB12", kMsgIncorrectPassword},
    };
    for (const auto& c : cases) {
        Shell t;
        EntryPasswordLogic dlg(t.ctx);
        dlg.Activate();
        if (c.message)
            t.prompts.ExpectMessage(c.message);
        EXPECT_EQ(dlg.Ok(c.typed), c.message == nullptr) << c.typed;
        EXPECT_EQ(t.program.settings.LoggedIn, c.message == nullptr) << c.typed;
        // ErrorLabel stays empty; failures are reported by message box only.
        EXPECT_TRUE(dlg.ErrorLabel().empty());
        if (c.message) {
            ASSERT_EQ(t.prompts.messages.size(), 1u);
            // With top 100, left 200, height 538 and width 1010, the place is x = 200 + 505 - 110
            // = 595 and y = 100 + 269 - 40 = 329.
            const auto& m = t.prompts.messages[0];
            EXPECT_EQ(m.text, c.message); // exactly
            EXPECT_EQ(m.caption, AppTitle);
            EXPECT_EQ(m.icon, MsgIcon::None);
            EXPECT_EQ(m.buttons, MsgButtons::Ok);
            // Top-left at the main window's middle less (110, 40).
            EXPECT_EQ(m.placeAt, (std::vector<int>{200 + 505 - 110, 100 + 269 - 40}));
        }
    }
}

TEST(EntryPassword, AnyNumberOfTries)
{
    Shell t;
    EntryPasswordLogic dlg(t.ctx);
    dlg.Activate();
    // Two wrong tries each raise one message, and the third, correct try still succeeds.
    t.prompts.ExpectMessage(kMsgIncorrectPassword).ExpectMessage(kMsgIncorrectPassword);
    EXPECT_FALSE(dlg.Ok("ZZZZZ"));
    EXPECT_FALSE(dlg.Ok("AB12D"));
    EXPECT_TRUE(dlg.Ok("AB12C"));
    dlg.Activate(); // a new showing starts logged out
    EXPECT_FALSE(t.program.settings.LoggedIn);
}

TEST(CheckPasswordChar, OnlyTheLastCharacterIsChecked)
{
    struct Case {
        const char* in;
        const char* out;
        const char* message;
    };
    // Only the last character is tested and removed if it is not allowed, so a bad character
    // earlier, as in A-B, passes. A multi-byte last character is removed whole and quoted whole.
    const Case cases[] = {
        {"", "", nullptr},
        {"AB1", "AB1", nullptr},
        {"abZ9", "abZ9", nullptr},
        {"ABCD-", "ABCD", "'-' is not a valid character."},
        {"AB ", "AB", "' ' is not a valid character."},
        {"A-B", "A-B", nullptr}, // pasted into the middle: passes
        {"AB\xC3\xA9", "AB", "'\xC3\xA9' is not a valid character."},
    };
    for (const auto& c : cases) {
        TestShell t;
        if (c.message)
            t.prompts.ExpectMessage(c.message);
        EXPECT_EQ(CheckPasswordChar(t.ctx, c.in), c.out) << c.in;
        if (c.message) {
            EXPECT_EQ(t.prompts.messages.at(0).text, c.message);
        }
    }
}

TEST(ChangePassword, StepOneChangesOnTheFifthCorrectCharacter)
{
    Shell t;
    ChangePasswordLogic dlg(t.ctx);
    dlg.Activate();
    EXPECT_TRUE(dlg.password.enabled);
    EXPECT_FALSE(dlg.newPassword.enabled);
    EXPECT_TRUE(dlg.newPassword.menuColour);
    EXPECT_FALSE(dlg.okEnabled);
    EXPECT_EQ(dlg.focus, PwField::Password);
    // Wrong or short texts, including deleting back to ab12, leave step 1 open and raise no
    // message.
    for (const char* typed : {"a", "ab", "ab1", "ab12", "ab12d", "ab12"}) {
        dlg.PasswordChanged(typed); // no message for a wrong password
        EXPECT_TRUE(dlg.password.enabled) << typed;
        EXPECT_FALSE(dlg.okEnabled);
    }
    // The fifth correct character, in either case, ends step 1 and moves focus to the new
    // password.
    dlg.PasswordChanged("ab12c");
    EXPECT_FALSE(dlg.password.enabled);
    EXPECT_TRUE(dlg.newPassword.enabled && dlg.confirm.enabled);
    EXPECT_FALSE(dlg.newPassword.menuColour);
    EXPECT_EQ(dlg.statusText, "Enter a new Password !");
    EXPECT_EQ(dlg.focus, PwField::New);
    EXPECT_FALSE(dlg.okEnabled);
}

// A scripted run of step 2: each step is an event and what must follow.
struct Step {
    enum Ev { New, Confirm, Leave, EnterNew, EnterConfirm, IntoConfirm, Ok } ev;
    const char* text;
    const char* message;  // expected message, nullptr for none
    bool okEnabled;
    PwField focus;
    bool closes = false;
};

// Each run starts past step 1 with AB12C typed, so only step 2 events follow; closed keeps the
// last Ok result. When no change should be stored, the expected password is AB12C.
void RunSteps(const std::vector<Step>& steps, const char* expectPassword)
{
    Shell t;
    ChangePasswordLogic dlg(t.ctx);
    dlg.Activate();
    dlg.PasswordChanged("AB12C");
    bool closed = false;
    int n = 0;
    for (const auto& s : steps) {
        ++n;
        // The message must be scripted before the event that raises it.
        if (s.message)
            t.prompts.ExpectMessage(s.message);
        switch (s.ev) {
        case Step::New: dlg.NewChanged(s.text); break;
        case Step::Confirm: dlg.ConfirmChanged(s.text); break;
        case Step::Leave: dlg.Leave(); break;
        case Step::EnterNew: dlg.EnterKey(PwField::New); break;
        case Step::EnterConfirm: dlg.EnterKey(PwField::Confirm); break;
        case Step::IntoConfirm: dlg.EnterConfirm(); break;
        case Step::Ok: closed = dlg.Ok(); break;
        }
        EXPECT_EQ(dlg.okEnabled, s.okEnabled) << "step " << n;
        EXPECT_EQ(dlg.focus, s.focus) << "step " << n;
        EXPECT_EQ(closed, s.closes) << "step " << n;
        if (s.message) {
            EXPECT_EQ(t.prompts.messages.back().text, s.message) << "step " << n;
        }
    }
    EXPECT_TRUE(VerifyPassword(t.ctx.EntryPasswordHash, expectPassword));
    if (closed) {
        EXPECT_EQ(dlg.statusText, "Password changed ...");
        // Reloading the boot INI shows the change was written to the file as well.
        LoadBootIni(t.ctx); // and it is in the file
        EXPECT_TRUE(VerifyPassword(t.ctx.EntryPasswordHash, expectPassword));
    }
}

TEST(ChangePassword, MatchingPasswordsAreStored)
{
    // OK turns on only when the confirmation matches the new password, and focus then moves to OK.
    RunSteps({{Step::New, "NEW12", nullptr, false, PwField::None},
              {Step::Confirm, "NEW1", nullptr, false, PwField::None},
              {Step::Confirm, "NEW12", nullptr, true, PwField::Ok},
              {Step::Ok, nullptr, nullptr, true, PwField::None, true}},
             "NEW12");
}

TEST(ChangePassword, MinusAsFifthCharacterIsRemoved)
{
    // After '-' is removed, NEW1 and a matching NEW1 still leave OK off, because both are short.
    RunSteps({{Step::New, "NEW1-", "'-' is not a valid character.", false, PwField::None},
              {Step::Confirm, "NEW1", nullptr, false, PwField::None}},
             "AB12C");
}

TEST(ChangePassword, ShortTextsAndEnterKey)
{
    // Enter in a short field warns and keeps focus there, and OK with one field empty asks for all
    // fields. OK with a short field warns and focuses that field. A five-character pair that
    // differs fails confirmation and focuses Confirm.
    RunSteps({{Step::New, "NE", nullptr, false, PwField::None},
              {Step::EnterNew, nullptr, kMsgFiveCharacters, false, PwField::New},
              {Step::IntoConfirm, nullptr, kMsgFiveCharacters, false, PwField::New},
              {Step::Ok, nullptr, kMsgAllFields, false, PwField::None},
              {Step::Confirm, "NE", nullptr, false, PwField::None},
              {Step::EnterConfirm, nullptr, kMsgFiveCharacters, false, PwField::Confirm},
              {Step::Ok, nullptr, kMsgFiveCharacters, false, PwField::New},
              {Step::New, "NEW12", nullptr, false, PwField::None},
              {Step::Ok, nullptr, kMsgFiveCharacters, false, PwField::Confirm},
              {Step::Confirm, "NEW13", nullptr, false, PwField::None},
              {Step::Leave, nullptr, nullptr, false, PwField::None},
              {Step::Ok, nullptr, kMsgConfirmationFailed, false, PwField::Confirm}},
             "AB12C");
}

TEST(ChangePassword, PastedLeadingBlankEnablesOkButIsShortOnceTrimmed)
{
    // The leading blank makes five characters, so OK turns on; OK then finds four once trimmed,
    // warns and focuses the new password.
    RunSteps({{Step::New, " NEW1", nullptr, false, PwField::None},
              {Step::Confirm, " NEW1", nullptr, true, PwField::Ok},
              {Step::Ok, nullptr, kMsgFiveCharacters, true, PwField::New}},
             "AB12C");
}

TEST(ChangePassword, WithoutBootIniTheNewPasswordIsStillStored)
{
    Shell t;
    // With the boot INI deleted, OK still stores the hash and writes a new file.
    ASSERT_TRUE(DeleteFileIfExists(t.program.paths.BootIniPath));
    ChangePasswordLogic dlg(t.ctx);
    dlg.Activate();
    dlg.PasswordChanged("AB12C");
    dlg.NewChanged("Q1W2E");
    dlg.ConfirmChanged("Q1W2E");
    ASSERT_TRUE(dlg.Ok());
    dlg.Close();
    EXPECT_FALSE(dlg.okEnabled);
    EXPECT_TRUE(FileExists(t.program.paths.BootIniPath));
    // The lower-case form verifies against the stored hash.
    EXPECT_TRUE(VerifyPassword(t.ctx.EntryPasswordHash, "q1w2e"));
}

TEST(ChangePassword, NonZeroAccessLevelStillNeedsTheCurrentPassword)
{
    Shell t;
    // AccessLevel 2 does not skip the current password check.
    t.program.settings.AccessLevel = 2;
    ChangePasswordLogic dlg(t.ctx);
    dlg.Activate();
    dlg.PasswordChanged("ZZZZZ");
    EXPECT_FALSE(dlg.newPassword.enabled);
    dlg.NewChanged("Q1W2E"); // the window keeps the edit disabled; the logic takes no step
    EXPECT_TRUE(dlg.password.enabled);
}

} // namespace
} // namespace nv
