// TParEdit: a one-line editor bound to one item of a TParameter. It shows
// the item's value, offers look-up values as a drop-down list and two-line
// look-up lists as a check box, lets through only the characters of the
// parameter's Range (typed, pasted, dropped or composed), checks the value
// when the user leaves it and writes it back through UpdValues. Inside a
// TParamGrid it is the grid's cell editor.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;

namespace nv::comp {

class TParameter;
class TParamGrid;

using TNotifyEvent = std::function<void(QObject* sender)>;
using TPEditTextEvent = std::function<void(QObject* sender, QString& text)>;
using TKeyPressEvent = std::function<void(QObject* sender, QChar& key)>;

// Package-wide settings of the editors and grids; the package never changes them.
extern bool ParMarkMode;
extern int MinLenMsgIndex;
// The message texts; "?" marks are filled in order.
extern const char* const ParEditMessages[7];
QString FillMessage(const QString& pattern, const QStringList& values);

// The character filter of a Range text (its lines joined by line breaks):
// entries such as "[0-9]", "[A-F]", "[x]" or "[,]" separated by commas.
bool RangeAccepts(const QString& rangeText, QChar key);
QString RangeText(const std::vector<std::string>& range);

// Scale of the package's layout: screen pixels per inch / 96, except at
// 120 pixels per inch, where it is 118.25 / 96.
double ParScale(double dpi);

class TParEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TParEdit(QWidget* parent = nullptr);

    // Published properties (ReadOnly, MaxLength and Enabled are the base's).
    TParameter* Parameter = nullptr;
    TNotifyEvent OnSetText;
    TPEditTextEvent BeforeSetText;
    TPEditTextEvent BeforeUpdate;
    TKeyPressEvent OnKeyPress;
    int LabelPosition = 0;
    int ParamIndex = 1;
    int DifferIndex = 0;
    bool AutoGenerate = false;
    bool ArrowVisible = true;
    bool TopLabel = false;
    bool Ctl3D = false; // false: the flat layout in which arrow keys move between editors

    // State.
    QPointer<QListWidget> DropList;
    QPointer<QLabel> SideLabel;
    QPointer<QLabel> HeadLabel;
    bool HasList = false;
    bool IsCheckBox = false;
    bool ArrowShown = false;
    bool ClickPending = false;
    bool CancelUpdate = false;
    bool Marked = false;
    int ListIndex = -1;
    int DropWidth = 0;
    std::vector<QPointer<TParEdit>> Generated;

    void Loaded();
    void SetText();
    void SetLabelPosition(int a);
    void SetVisible(bool visible);
    void SetEnabled(bool enabled);
    void ErrSFocus();
    void ChangeCheckBox();
    void ViewCombo();
    void CloseCombo();
    void ComboClick(bool withSender);
    void LblClick();
    void CutToClipbo();
    void PasteFromClipbo();
    bool ErrorCheck();
    void UpdateParamValue();
    void UpdateHint();
    void UpdateListIndex();
    // The character filter: true when `key` (possibly changed) may go in.
    bool KeyPress(QChar& key);
    // The maximum length as the package counts it: 0 means unlimited.
    int ParMaxLength() const { return parMaxLength_; }
    void SetParMaxLength(int n);
    // The grid this editor serves, if any.
    TParamGrid* Grid() const;
    // The arrow's image width (0 before the first list editor was loaded).
    static int ArrowWidth();
    bool DropListOpen() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TParamGrid;
    bool KeyDown(QKeyEvent* event); // true when the key was dropped
    void DoExit();
    void Message(const QString& text);
    QString InsertFiltered(const QString& text, int room);
    bool Active() const;
    QRect ArrowRect() const;

    int parMaxLength_ = 0;
    bool mouseEntry_ = false;
};

} // namespace nv::comp
