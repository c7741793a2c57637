// The logic of the Entry Password and Change Entry Password dialogs. The
// windows hand every event to these classes and show their state.
#pragma once

#include <string>

namespace nv {

class ShellContext;

inline constexpr const char* kMsgFiveCharacters = "Enter a five character password.";
inline constexpr const char* kMsgIncorrectPassword = "Incorrect password! Try to enter your password again.";
inline constexpr const char* kMsgAllFields = "All fields must be filled!";
inline constexpr const char* kMsgConfirmationFailed = "Password confirmation failed";
inline constexpr const char* kStatusEnterNew = "Enter a new Password !";

// A message of the password dialogs: no icon, "OK", captioned with the
// application title, its top-left corner over the middle of the main window
// as it was at the first activation.
void PasswordMessage(ShellContext& c, const std::string& text);

// Returns `text` without its last character, after telling the user, when
// that character is not 0-9, a-z or A-Z; otherwise `text` unchanged.
std::string CheckPasswordChar(ShellContext& c, const std::string& text);

// Which edit a result speaks of.
enum class PwField { None, Password, New, Confirm, Ok };

// TFormPassword.
class EntryPasswordLogic {
public:
    explicit EntryPasswordLogic(ShellContext& c) : c_(c) {}
    void Activate();
    // "OK": true when the dialog closes (LoggedIn set). Otherwise the edit's
    // text is to be selected and focused.
    bool Ok(const std::string& typed);
    const std::string& ErrorLabel() const { return errLabel_; }

private:
    ShellContext& c_;
    std::string errLabel_;
};

// TFormChangePassword: step 1 takes the current password, step 2 the new one
// twice.
class ChangePasswordLogic {
public:
    struct Edit {
        std::string text;
        bool enabled = false;
        bool menuColour = false; // shown greyed as the menu colour
    };

    explicit ChangePasswordLogic(ShellContext& c) : c_(c) {}

    void Activate();
    void PasswordChanged(const std::string& text);
    void NewChanged(const std::string& text);
    void ConfirmChanged(const std::string& text);
    // Leaving EditNew or EditConfirm.
    void Leave();
    // Enter key in EditNew or EditConfirm.
    void EnterKey(PwField which);
    // The focus moves into EditConfirm.
    void EnterConfirm();
    // "OK": true when the dialog closes (the password was stored).
    bool Ok();
    void Close();

    Edit password, newPassword, confirm;
    bool okEnabled = false;
    std::string statusText;
    // Where the focus goes after the last event (None: unchanged) and
    // whether that edit's whole text is selected.
    PwField focus = PwField::None;
    bool selectAll = false;

private:
    bool Match() const;
    void Changed(Edit& e, const std::string& text);
    void Complain(PwField field);
    ShellContext& c_;
};

} // namespace nv
