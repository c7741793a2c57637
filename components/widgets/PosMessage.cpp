/*
 * Shows a message box of fixed, dpi-scaled size through PackagePrompts, placed near the active
 * window. PosMessageDlg gets the size from PosDialogSize and passes it into CalcDlgPos, which
 * overwrites that size with the top-left corner. PosMessageBox splits message-box flags into
 * buttons and icon, and narrows the answer to 1, 2, 6 or 7, else 0.
 */
#include "PosMessage.h"

#include "HintWin.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace nv::comp {

nv::Prompts* PackagePrompts = nullptr;

// Centres the box, then clamps in this order: the bottom stays at least 60 pixels above the
// screen's bottom, the right edge stays on the screen, then top and left are raised to at least 0,
// so a box larger than the screen sticks to the top-left. Example: a 360 by 120 box, a 1920 by
// 1080 screen and a form at (1700, 900) sized 400 by 200 give top 940, pulled to 900, and left
// 1720, pulled to 1560.
void CalcDlgPosIn(int sw, int sh, std::optional<QRect> form, int& y, int& x)
{
    const int height = y;
    const int width = x;
    const QRect area = form ? *form : QRect(0, 0, sw, sh);
    int top = area.y() + (area.height() - height) / 2;
    int left = area.x() + (area.width() - width) / 2;
    if (top + height > sh - 60)
        top = sh - 60 - height;
    if (top < 0)
        top = 0;
    if (left + width > sw)
        left = sw - width;
    if (left < 0)
        left = 0;
    y = top;
    x = left;
}

void CalcDlgPos(int& y, int& x)
{
    QScreen* s = QGuiApplication::primaryScreen();
    const QRect screen = s ? s->geometry() : QRect(0, 0, 1024, 768);
    QWidget* ref = QApplication::activeWindow();
    // With no active window, or one with an empty object name, MainForm is the reference; with
    // neither, the whole screen is used.
    if (!ref || ref->objectName().isEmpty())
        ref = MainForm.data();
    std::optional<QRect> area;
    if (ref)
        area = ref->frameGeometry();
    CalcDlgPosIn(screen.width(), screen.height(), area, y, x);
}

QSize PosDialogSize(double dpi)
{
    const double scale = dpi / 96.0;
    // Both sides are truncated: at 144 dpi the scale is 1.5, giving 540 by 180.
    return QSize(int(std::trunc(360 * scale)), int(std::trunc(120 * scale)));
}

namespace {
const char* Title(nv::MsgIcon type)
{
    switch (type) {
    case nv::MsgIcon::Warning: return "Warning";
    case nv::MsgIcon::Error: return "Error";
    case nv::MsgIcon::Information: return "Information";
    case nv::MsgIcon::Question: return "Confirm";
    case nv::MsgIcon::None: break;
    }
    return nullptr;
}
} // namespace

int PosMessageDlg(const QString& text, nv::MsgIcon type, nv::MsgButtons buttons)
{
    if (!PackagePrompts)
        return 0;
    QScreen* s = QGuiApplication::primaryScreen();
    const QSize size = PosDialogSize(s ? s->logicalDotsPerInch() : 96.0);
    int top = size.height();
    int left = size.width();
    CalcDlgPos(top, left);
    nv::MessageRequest r;
    r.text = text.toStdString();
    const char* title = Title(type);
    r.caption = title ? title : QApplication::applicationName().toStdString();
    r.buttons = buttons;
    r.icon = type;
    r.placeAt = {left, top};
    r.size = {size.width(), size.height()};
    return int(PackagePrompts->MessageBox(r));
}

nv::MsgButtons MessageBoxButtons(unsigned flags)
{
    switch (flags & 0x0F) {
    case MB_OKCANCEL: return nv::MsgButtons::OkCancel;
    case MB_YESNOCANCEL: return nv::MsgButtons::YesNoCancel;
    case MB_YESNO: return nv::MsgButtons::YesNo;
    default: return nv::MsgButtons::Ok;
    }
}

nv::MsgIcon MessageBoxIcon(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB_ICONHAND: return nv::MsgIcon::Error;
    case MB_ICONQUESTION: return nv::MsgIcon::Question;
    case MB_ICONEXCLAMATION: return nv::MsgIcon::Warning;
    case MB_ICONASTERISK: return nv::MsgIcon::Information;
    default: return nv::MsgIcon::None;
    }
}

int MessageBoxResult(int modalResult)
{
    switch (modalResult) {
    case IDOK:
    case IDCANCEL:
    case IDYES:
    case IDNO:
        return modalResult;
    default:
        return 0;
    }
}

int PosMessageBox(const QString& text, unsigned flags)
{
    return MessageBoxResult(PosMessageDlg(text, MessageBoxIcon(flags), MessageBoxButtons(flags)));
}

} // namespace nv::comp
