// The positioned message box: a message dialog of a fixed, resolution-scaled
// size, centred on the active form and kept on the screen, shown through the
// program's prompt seam, with a variant that takes message-box style flags
// and returns message-box style results.
#pragma once

#include "Prompts.h"

#include <QRect>
#include <QString>

#include <optional>

namespace nv::comp {

// The prompts the package's messages go through; set by the application.
extern nv::Prompts* PackagePrompts;

// On entry the dialog's height and width; on return its top and left.
void CalcDlgPos(int& y, int& x);
// The same rule on given numbers: the screen's size and the reference
// form's rectangle (none: the whole screen).
void CalcDlgPosIn(int screenWidth, int screenHeight, std::optional<QRect> form, int& y, int& x);

// Height and width of the box at `dpi` pixels per inch (120 x 360 at 96).
QSize PosDialogSize(double dpi);

// Shows `text` with the dialog type's icon and the buttons; returns the
// modal result (1 OK, 2 Cancel, 6 Yes, 7 No), 0 without prompts.
int PosMessageDlg(const QString& text, nv::MsgIcon type, nv::MsgButtons buttons);

// Message-box style flags.
constexpr unsigned MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_ABORTRETRYIGNORE = 0x02, MB_YESNOCANCEL = 0x03,
                   MB_YESNO = 0x04, MB_RETRYCANCEL = 0x05, MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20,
                   MB_ICONEXCLAMATION = 0x30, MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

// Buttons of a flag value. Codes that have no buttons of their own get OK
// (OK and Cancel for MB_OKCANCEL): a box nobody can answer would hang the
// program.
nv::MsgButtons MessageBoxButtons(unsigned flags);
nv::MsgIcon MessageBoxIcon(unsigned flags);
// 1, 2, 6 and 7 pass; any other modal result gives 0.
int MessageBoxResult(int modalResult);
int PosMessageBox(const QString& text, unsigned flags);

} // namespace nv::comp
