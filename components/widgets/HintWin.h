// THintWin: a top-level window of the package's own that shows in full a
// text that a control shows cut off (a list item, a grid cell, a label, a
// parameter editor). The hint lies over the cut text where it starts, stays
// on the screen, and goes when the mouse leaves the control, a key goes
// down or the application loses the focus. The application creates one and
// stores it in HintWin; the package never creates it.
#pragma once

#include <QPointer>
#include <QWidget>

#include <set>

class QPainter;

namespace nv::comp {

class TParameter;
class THintWin;

// The package's one shared hint window; set and cleared by the application.
extern QPointer<THintWin> HintWin;
// Where the last hint was placed (screen coordinates).
extern QPoint LastHintPos;
// Left margin of text that grid cells draw themselves: 2, or 6 once the
// first THintWin was built while the style is a themed one.
extern int CellTextMargin;
// The application's main form (measuring canvas, fallback container and
// reference of the positioned message box); set by the application.
extern QPointer<QWidget> MainForm;

// Whether the application's style draws themed controls (anything but the
// classic "windows" style).
bool ThemesEnabled();

// A grid that supplies its cells' hint text itself (TParamGrid and the
// data-bound grid). `custom` makes the hint show whenever the text is not empty.
class GridHintSource {
public:
    virtual ~GridHintSource() = default;
    virtual void HintCell(int col, int row, QString& text, bool& editing, bool& custom) = 0;
};

class THintWin : public QWidget {
    Q_OBJECT
public:
    explicit THintWin(QWidget* owner = nullptr);

    // The control whose hint is shown; null when none is shown.
    QPointer<QWidget> HintedControl;

    QString Caption() const { return caption_; }
    // Number of times the window was (re)activated, for the curious.
    int Activations() const { return activations_; }

    bool ShowHintWin(QWidget* control, int x, int y, QString text, int width);
    void HideHintWin();

    // Mouse-move handlers: sender, keyboard modifiers, X and Y in the
    // sender's client coordinates (an item view's viewport).
    void LViewMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void ColLViewMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void ListBoxMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void StringGridMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void LblMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void ParEditMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);

    // The application passes every event it dispatches (from its own
    // application-wide event filter); the package installs none.
    void ProcMsg(QObject* receiver, QEvent* event);

    bool CheckCtrlAtMousePos(QWidget* control) const;
    int ChkRightBound(QWidget* control, int x, int width) const;

    // Room the hint needs for `text` (the platform hint window's rule).
    QRect CalcHintRect(int maxWidth, const QString& text) const;
    void ActivateHint(const QRect& rect, const QString& text);

    // A key or mouse button is held (as far as ProcMsg has seen, plus the
    // modifiers and buttons Qt reports).
    bool AnyKeyDown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    int activations_ = 0;
    std::set<int> keysDown_;
};

// Draws a check-box cell: with a parameter, the state of item `value` of a
// dtCheckBox parameter (nothing at all for other types); without one, a box
// ticked when `value` is not 0. `rect` is the cell.
void DrawParamCheckBox(QPainter& canvas, const QRect& rect, TParameter* parameter, int value);
// The points of the tick for a cell (left, top, right, bottom), for tests.
struct TickPoints {
    QPoint p0, p1, p3, lineEnd;
};
TickPoints TickFor(int left, int top, int right, int bottom);

} // namespace nv::comp
