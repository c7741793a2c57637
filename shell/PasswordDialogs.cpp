/*
 * Holds the state of the Entry Password and Change Entry Password dialogs, driven by the events
 * their windows pass in, and checks typed text against c_.EntryPasswordHash. EntryPasswordLogic
 * sets LoggedIn only when the text verifies. ChangePasswordLogic has two steps: the
 * current-password edit stays enabled until its text verifies, then it is disabled and the new and
 * confirmation edits are enabled. After each event the window reads focus, selectAll, statusText,
 * okEnabled and the edits.
 */
#include "PasswordDialogs.h"

#include "Boot.h"

namespace nv {

void PasswordMessage(ShellContext& c, const std::string& text)
{
    const auto& g = c.p.MainFormGeometry;
    MessageRequest r;
    r.text = text;
    r.caption = AppTitle;
    r.buttons = MsgButtons::Ok;
    r.icon = MsgIcon::None;
    // Example: a main window at left 100 and width 800 gives x = 100 + 400 - 110 = 390.
    r.placeAt = {g.left + g.width / 2 - 110, g.top + g.height / 2 - 40};
    c.p.prompts.MessageBox(r);
}

std::string CheckPasswordChar(ShellContext& c, const std::string& text)
{
    if (text.empty())
        return text;
    // The last character, which may take several bytes in UTF-8.
    size_t start = text.size() - 1;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte; for "ab" followed by
    // the two bytes of "é", start ends at 2.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    const std::string last = text.substr(start);
    // A character of several bytes becomes '\0', so it always fails the check below.
    const char ch = last.size() == 1 ? last[0] : '\0';
    const bool ok = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    if (ok)
        return text;
    c.p.Message("'" + last + "' is not a valid character.");
    // Only the last character is checked and dropped; earlier characters are not looked at again.
    return text.substr(0, start);
}

// ------------------------------------------------------------ entry password

void EntryPasswordLogic::Activate()
{
    // LoggedIn is cleared on each activation, so the password is needed each time the dialog is
    // shown.
    c_.p.LoggedIn = false;
    c_.p.Pump();
}

bool EntryPasswordLogic::Ok(const std::string& typed)
{
    c_.p.LoggedIn = false;
    errLabel_.clear();
    // Only a text too short in bytes gets this message. A longer or invalid text goes on to
    // VerifyPassword, which rejects it and gives the incorrect-password message.
    if (typed.size() < kPasswordLength) {
        PasswordMessage(c_, kMsgFiveCharacters);
        return false;
    }
    if (VerifyPassword(c_.EntryPasswordHash, typed)) {
        c_.p.LoggedIn = true;
        errLabel_.clear();
        return true;
    }
    PasswordMessage(c_, kMsgIncorrectPassword);
    return false;
}

// ------------------------------------------------------------ change password

void ChangePasswordLogic::Activate()
{
    c_.p.Pump();
    statusText.clear();
    newPassword = Edit{{}, false, true};
    confirm = Edit{{}, false, true};
    okEnabled = false;
    password = Edit{{}, true, false};
    focus = PwField::Password;
    selectAll = false;
}

void ChangePasswordLogic::PasswordChanged(const std::string& text)
{
    password.text = text;
    focus = PwField::None;
    selectAll = false;
    // After step 1 has passed, password.enabled is false, so later changes of that edit do not
    // hash again or reset the other edits.
    if (!password.enabled || !VerifyPassword(c_.EntryPasswordHash, text))
        return;
    password.enabled = false;
    newPassword.enabled = confirm.enabled = true;
    newPassword.menuColour = confirm.menuColour = false;
    statusText = kStatusEnterNew;
    focus = PwField::New;
}

bool ChangePasswordLogic::Match() const
{
    // Normalised texts are compared, so "ab12c" and "AB12C" match; the length tests are on the raw
    // byte sizes.
    return newPassword.text.size() >= kPasswordLength && confirm.text.size() >= kPasswordLength &&
           NormalizePassword(newPassword.text) == NormalizePassword(confirm.text);
}

void ChangePasswordLogic::Changed(Edit& e, const std::string& text)
{
    focus = PwField::None;
    selectAll = false;
    statusText.clear();
    // The filtered text is stored, so the window is to show e.text rather than what was typed.
    e.text = CheckPasswordChar(c_, text);
    okEnabled = Match();
}

void ChangePasswordLogic::NewChanged(const std::string& text) { Changed(newPassword, text); }

void ChangePasswordLogic::ConfirmChanged(const std::string& text)
{
    Changed(confirm, text);
    if (okEnabled)
        focus = PwField::Ok;
}

void ChangePasswordLogic::Leave()
{
    focus = PwField::None;
    selectAll = false;
    okEnabled = Match();
}

void ChangePasswordLogic::Complain(PwField field)
{
    PasswordMessage(c_, kMsgFiveCharacters);
    focus = field;
    selectAll = true;
}

void ChangePasswordLogic::EnterKey(PwField which)
{
    focus = PwField::None;
    selectAll = false;
    const Edit& e = which == PwField::New ? newPassword : confirm;
    // For the Password and Ok fields nothing is checked.
    if ((which == PwField::New || which == PwField::Confirm) && e.text.size() < kPasswordLength)
        Complain(which);
}

void ChangePasswordLogic::EnterConfirm()
{
    focus = PwField::None;
    selectAll = false;
    if (newPassword.text.size() < kPasswordLength)
        Complain(PwField::New);
}

bool ChangePasswordLogic::Ok()
{
    focus = PwField::None;
    selectAll = false;
    statusText.clear();
    // Disabled edits do not count as empty: during step 1 an OK falls through to the check below
    // and complains about the new password.
    if ((newPassword.enabled && newPassword.text.empty()) || (confirm.enabled && confirm.text.empty())) {
        PasswordMessage(c_, kMsgAllFields);
        return false;
    }
    const std::string n = NormalizePassword(newPassword.text);
    const std::string k = NormalizePassword(confirm.text);
    if (n.size() < kPasswordLength) {
        Complain(PwField::New);
        return false;
    }
    if (k.empty())
        return false;
    if (k.size() < kPasswordLength) {
        Complain(PwField::Confirm);
        return false;
    }
    if (n != k) {
        PasswordMessage(c_, kMsgConfirmationFailed);
        focus = PwField::Confirm;
        selectAll = true;
        return false;
    }
    // The normalised text is stored; when saving fails the dialog stays open and no message is
    // given here.
    if (!SaveNewPassword(c_, n))
        return false;
    statusText = kMsgPasswordChanged;
    return true;
}

void ChangePasswordLogic::Close()
{
    // The edits and the status text keep their values until the next Activate resets them.
    okEnabled = false;
}

} // namespace nv
