/*
 * A single shared THintWin shows, in a frameless tool-tip window, the full text of a list item,
 * tree cell, header, grid cell, label or parameter edit whose text does not fit its space. Each
 * mouse-move handler works out the text's left, top and the width it has, then calls ShowHintWin,
 * which shows the hint only if the application is active, the control is under the cursor, no key
 * or button is down, and the text is wider than that width. ProcMsg must receive the application's
 * events: it tracks the keys held down and hides the hint when the cursor leaves the hinted
 * control or a key is pressed. The file also draws the tick of check-box cells.
 */
#include "HintWin.h"

#include "ParEdit.h"
#include "ParamDescriptor.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

namespace nv::comp {

// The one hint window; the grids and lists give hints only while it exists.
QPointer<THintWin> HintWin;
// Global position of the last shown hint; with the caption, it keeps an unchanged hint from being
// placed again.
QPoint LastHintPos(0, 0);
// Left inset of cell text, shared with the grid's painting; the first THintWin raises it to 6
// under a themed style.
int CellTextMargin = 2;
QPointer<QWidget> MainForm;

namespace {

// Only the first window built may change CellTextMargin.
bool firstHintWin = true;

QRect ScreenRect()
{
    QScreen* s = QGuiApplication::primaryScreen();
    // A fixed rectangle stands in when there is no primary screen.
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

QWidget* ActiveOrMainForm()
{
    QWidget* f = QApplication::activeWindow();
    return f ? f : MainForm.data();
}

bool AppActive()
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive || QApplication::activeWindow() != nullptr;
}

// Blanks and control characters off both ends; "&&" shows as "&".
QString CleanCaption(QString text)
{
    int a = 0;
    int b = int(text.size());
    // Characters up to code 32 (space and control characters) are trimmed. The loop searches again
    // from the start each time, so any run of ampersands ends as one: "&&&&" gives "&".
    while (a < b && text[a].unicode() <= 32)
        ++a;
    while (b > a && text[b - 1].unicode() <= 32)
        --b;
    text = text.mid(a, b - a);
    for (qsizetype i = text.indexOf(QLatin1String("&&")); i >= 0; i = text.indexOf(QLatin1String("&&")))
        text.remove(i, 1);
    return text;
}

} // namespace

bool ThemesEnabled()
{
    QStyle* style = QApplication::style();
    // Any style not named "windows" counts as themed; no style counts as unthemed.
    return style && style->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

THintWin::THintWin(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Mouse events pass through to the control underneath, so hovering the hint does not take the
    // cursor from the hinted control.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("HintWin"));
    if (firstHintWin) {
        firstHintWin = false;
        if (ThemesEnabled())
            CellTextMargin = 6;
    }
}

bool THintWin::AnyKeyDown() const
{
    // keysDown_ is filled by ProcMsg; modifiers and mouse buttons are asked of the system
    // directly.
    return !keysDown_.empty() || QGuiApplication::queryKeyboardModifiers() != Qt::NoModifier ||
           QGuiApplication::mouseButtons() != Qt::NoButton;
}

QRect THintWin::CalcHintRect(int maxWidth, const QString& text) const
{
    const QFontMetrics fm(font());
    // The text is wrapped to maxWidth, so a long text grows downwards instead of past it.
    QRect r = fm.boundingRect(QRect(0, 0, maxWidth, 0), Qt::AlignLeft | Qt::TextWordWrap, text);
    // Right and bottom as edges outside the rectangle, plus the window's margins.
    return QRect(QPoint(0, 0), QPoint(r.width() + 6 - 1, r.height() + 2 - 1));
}

void THintWin::ActivateHint(const QRect& rect, const QString& text)
{
    caption_ = text;
    setGeometry(rect);
    show();
    raise();
    ++activations_;
}

void THintWin::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawText(rect().adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, caption_);
}

bool THintWin::CheckCtrlAtMousePos(QWidget* control) const
{
    QWidget* f = ActiveOrMainForm();
    if (!f || !control)
        return true;
    const QPoint m = QCursor::pos();
    // The search starts at the widget under the cursor in the active form and climbs parents until
    // it meets the control or the form.
    QWidget* c = f->childAt(f->mapFromGlobal(m));
    while (c && c != control && c != f)
        c = c->parentWidget();
    // True means the control is not under the cursor, and ShowHintWin then refuses; no form or no
    // control also gives true.
    return c != control;
}

int THintWin::ChkRightBound(QWidget* control, int x, int width) const
{
    if (!control)
        return 0;
    const int s = control->mapToGlobal(QPoint(x, 0)).x();
    const QRect screen = ScreenRect();
    // Positive values are pixels past the right edge; the same is done for the nearest enclosing
    // scroll area's viewport (the control's own viewport skipped), else the active or main form.
    const int screenOverrun = s + width - (screen.x() + screen.width());
    QWidget* container = nullptr;
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && area->viewport() != control) {
            container = area->viewport();
            break;
        }
    if (!container)
        container = ActiveOrMainForm();
    int containerOverrun = screenOverrun;
    if (container) {
        const int o = container->mapToGlobal(QPoint(0, 0)).x();
        containerOverrun = s + width - (o + container->width());
    }
    const int overrun = std::max(screenOverrun, containerOverrun);
    // Example: left 900, width 200, screen right 1024 (overrun 76), container right 1000 (overrun
    // 100): returns 100. With container right 880 the overrun of 220 reaches the width, so 0 is
    // returned and nothing is trimmed.
    return overrun < 0 || overrun >= width ? 0 : overrun;
}

bool THintWin::ShowHintWin(QWidget* control, int x, int y, QString text, int width)
{
    if (!AppActive() || CheckCtrlAtMousePos(control))
        return false;
    // Read before any other check, as the state of keys and buttons when the move arrived.
    const bool keyDown = AnyKeyDown();
    if (!control)
        return false;
    QWidget* top = control->window();
    QFont measureFont;
    if (top && top != control) {
        // A control inside another window hints only while that window is active, measured in that
        // window's font.
        if (!top->isActiveWindow())
            return false;
        measureFont = top->font();
    } else {
        measureFont = MainForm ? MainForm->font() : control->font();
    }
    const int overrun = ChkRightBound(control, x, width);
    if (overrun != 0)
        width -= overrun;
    const QFontMetrics fm(measureFont);
    // Only text cut off in its space gets a hint; the width is measured before CleanCaption.
    if (text.isEmpty() || fm.horizontalAdvance(text) <= width || keyDown)
        return false;
    text = CleanCaption(text);
    const QPoint p = control->mapToGlobal(QPoint(x, y));
    // Refont and placement happen only for a new text or position; an unchanged hint still answers
    // true.
    if (caption_ != text || p != LastHintPos) {
        LastHintPos = p;
        setFont(measureFont);
        const QRect screen = ScreenRect();
        QRect r = CalcHintRect(screen.width(), text);
        const int bottom = r.bottom() + 1;
        // A hint that would come within 4 pixels of the screen's bottom is refused, and the
        // callers then hide any shown hint.
        if (p.y() + bottom > screen.y() + screen.height() - 4)
            return false;
        r = QRect(p.x(), p.y(), r.right() + 1, bottom);
        HintedControl = control;
        ActivateHint(r, text);
        repaint();
    }
    return true;
}

void THintWin::HideHintWin()
{
    // An empty caption means nothing is shown.
    if (caption_.isEmpty())
        return;
    hide();
    caption_.clear();
    if (HintedControl) {
        // Repainted at once, so the control redraws the area the hint covered.
        HintedControl->repaint();
        HintedControl = nullptr;
    }
}

void THintWin::ProcMsg(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Auto-repeats are ignored, so a held key is added once and removed by its single release.
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            keysDown_.insert(static_cast<QKeyEvent*>(event)->key());
        break;
    case QEvent::KeyRelease:
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            keysDown_.erase(static_cast<QKeyEvent*>(event)->key());
        break;
    case QEvent::ApplicationDeactivate:
        // Releases made while another application has focus are never seen, so the set is emptied.
        keysDown_.clear();
        break;
    default:
        break;
    }
    if (!HintedControl)
        return;
    // Any key press hides the hint, as does the cursor leaving the hinted control.
    if (!AppActive() || event->type() == QEvent::NonClientAreaMouseMove || event->type() == QEvent::KeyPress ||
        !QApplication::activeWindow() || CheckCtrlAtMousePos(HintedControl))
        HideHintWin();
}

// ---- the mouse-move handlers ----

void THintWin::LViewMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y)
{
    auto* view = qobject_cast<QAbstractItemView*>(sender);
    if (!view) {
        HideHintWin();
        return;
    }
    const QModelIndex item = view->indexAt(QPoint(x, y));
    if (!item.isValid()) {
        HideHintWin();
        return;
    }
    const QRect b = view->visualRect(item);
    const int l = b.left();
    // Also hidden when the item starts at or right of the cursor, or left of the viewport.
    if (l >= x || l < 0) {
        HideHintWin();
        return;
    }
    const int r = b.x() + b.width();
    int width = r - l - 6;
    const int overrun = r - view->viewport()->width();
    // The width is the visible part of the item: left 10, right 110 in a 200-wide viewport gives
    // 94; in an 80-wide viewport (overrun 30) it gives 70, the visible span.
    width = overrun > 0 ? width - overrun : width - 6;
    width += 6;
    if (!ShowHintWin(view->viewport(), l + 1, b.top() - 2, item.data(Qt::DisplayRole).toString(), width))
        HideHintWin();
}

void THintWin::ColLViewMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y)
{
    auto* view = qobject_cast<QTreeView*>(sender);
    if (!view) {
        HideHintWin();
        return;
    }
    QHeaderView* header = view->header();
    QAbstractItemModel* model = view->model();
    // A y of 0 or less is taken as the header, with no row.
    const QModelIndex at = y > 0 ? view->indexAt(QPoint(x, y)) : QModelIndex();
    const QModelIndex item = at.isValid() ? at.sibling(at.row(), 0) : QModelIndex();
    const int clientRight = view->viewport()->width();
    int pos;
    if (item.isValid()) {
        // The left edge of the first visual section, so horizontal scrolling is accounted for.
        pos = header->sectionViewportPosition(header->logicalIndex(0)); // the row's left edge
    } else if (y > 0) {
        HideHintWin();
        return;
    } else {
        pos = model && model->rowCount() > 0 ? header->sectionViewportPosition(header->logicalIndex(0)) : 0;
    }
    if (pos >= x) {
        HideHintWin();
        return;
    }
    int colLeft = pos;
    int width = 0;
    int reached = -1;
    const int columns = header->count();
    if (columns > 0) {
        // Visible sections are walked in visual order until the running right edge passes x;
        // reached is then the logical column under the cursor and colLeft its left.
        for (int v = 0; v < columns; ++v) {
            const int logical = header->logicalIndex(v);
            if (header->isSectionHidden(logical))
                continue;
            colLeft = pos;
            pos += header->sectionSize(logical);
            reached = logical;
            if (pos >= x)
                break;
        }
        if (pos < x || reached < 0) {
            HideHintWin();
            return;
        }
        width = header->sectionSize(reached) - 6;
    } else {
        HideHintWin();
        return;
    }
    const int overrun = pos - clientRight;
    // As in LViewMouseMove: the part past the viewport's right is cut off, else 6 more pixels are
    // taken.
    width = overrun > 0 ? width - overrun : width - 6;
    QString text;
    int hintY;
    if (item.isValid()) {
        const int n = reached - header->logicalIndex(0);
        if (n < 0 || n >= model->columnCount()) {
            HideHintWin();
            return;
        }
        text = item.sibling(item.row(), reached).data(Qt::DisplayRole).toString();
        colLeft += 1;
        // Cells after the first are indented 2 more pixels; the first column is given 6 pixels
        // back.
        if (n > 0)
            colLeft += 2;
        else
            width += 6;
        if (ThemesEnabled()) {
            const QFontMetrics fm(MainForm ? MainForm->font() : view->font());
            // With a themed style a cell hint is shown only when ChkRightBound reports a trim for
            // the text's full width at the cell's left.
            if (ChkRightBound(view->viewport(), colLeft, fm.horizontalAdvance(text)) == 0) {
                HideHintWin();
                return;
            }
        }
        hintY = view->visualRect(item).top() - 2;
    } else {
        hintY = -1;
        text = model ? model->headerData(reached, Qt::Horizontal).toString() : QString();
        // Header text is moved 3 pixels right under a themed style, as long as more than 3 pixels
        // of width remain.
        if (ThemesEnabled() && width > 3) {
            width -= 3;
            colLeft += 3;
        }
    }
    if (colLeft < 0 || !ShowHintWin(view->viewport(), colLeft, hintY, text, width))
        HideHintWin();
}

void THintWin::ListBoxMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y)
{
    auto* view = qobject_cast<QListView*>(sender);
    const QModelIndex item = view ? view->indexAt(QPoint(x, y)) : QModelIndex();
    if (!item.isValid() || item.row() >= view->model()->rowCount()) {
        HideHintWin();
        return;
    }
    const QRect r = view->visualRect(item);
    if (r.left() < 0) {
        HideHintWin();
        return;
    }
    // Width runs only to the viewport's right edge.
    const int right = std::min(r.x() + r.width(), view->viewport()->width());
    if (!ShowHintWin(view->viewport(), r.left() - 1, r.top() - 3, item.data(Qt::DisplayRole).toString(),
                     right - r.left()))
        HideHintWin();
}

void THintWin::StringGridMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y)
{
    auto* grid = qobject_cast<QTableView*>(sender);
    if (!grid) {
        HideHintWin();
        return;
    }
    const int col = grid->columnAt(x);
    const int row = grid->rowAt(y);
    if (col < 0 || row < 0) {
        HideHintWin();
        return;
    }
    const QModelIndex cell = grid->model()->index(row, col);
    const QRect rect = grid->visualRect(cell);
    // Editing: the grid's cell editor (a child of its viewport) has the focus.
    QWidget* focus = QApplication::focusWidget();
    bool editing = focus && grid->viewport()->isAncestorOf(focus);
    bool custom = false;
    QString text = cell.data(Qt::DisplayRole).toString();
    // A grid offering GridHintSource may replace the text and the editing flag; custom gives width
    // 0, so any non-empty text is hinted.
    if (auto* source = dynamic_cast<GridHintSource*>(sender))
        source->HintCell(col, row, text, editing, custom);
    // The cell being edited gets no hint, since its editor already shows the text.
    if (editing && grid->currentIndex() == cell) {
        HideHintWin();
        return;
    }
    if (!ShowHintWin(grid->viewport(), rect.left(), rect.top(), text, custom ? 0 : rect.width() - 2))
        HideHintWin();
}

void THintWin::LblMouseMove(QObject* sender, Qt::KeyboardModifiers, int, int)
{
    auto* label = qobject_cast<QLabel*>(sender);
    // Word-wrapped labels never get a hint.
    if (!label || label->wordWrap()) {
        HideHintWin();
        return;
    }
    if (!ShowHintWin(label, -2, -2, label->text(), label->contentsRect().width()))
        HideHintWin();
}

void THintWin::ParEditMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y)
{
    auto* edit = qobject_cast<TParEdit*>(sender);
    if (!edit) {
        HideHintWin();
        return;
    }
    int right = edit->rect().width();
    // The arrow's area, when shown, does not count as text space.
    if (TParEdit::ArrowWidth() > 0 && edit->ArrowShown)
        right -= TParEdit::ArrowWidth() - 1;
    // The bottom 2 pixels and the arrow area hide the hint.
    if (x < right && edit->rect().height() - y > 2) {
        if (!ShowHintWin(edit, -1, -1, edit->text(), right))
            HideHintWin();
    } else {
        HideHintWin();
    }
}

// ---- check-box cells ----

TickPoints TickFor(int left, int top, int right, int bottom)
{
    const int cx = left + (right - left) / 2;
    const int h = bottom - top;
    // Example: a cell 20 wide and 20 high at (0,0) gives s = 10, p0 (2,9), p1 (8,15), p3 (18,5)
    // and lineEnd (8,17): a short stroke down-right, then a longer one up-right at the same slope.
    const int s = h - 10;
    TickPoints t;
    t.p0 = QPoint(cx - (8 * s / 5) / 2, top + h / 2 - s / 2 + 2 * s / 5);
    t.p1 = QPoint(t.p0.x() + 3 * s / 5, t.p0.y() + 3 * s / 5);
    const int p3y = t.p0.y() - 2 * s / 5;
    t.p3 = QPoint(t.p1.x() + (t.p1.y() - p3y), p3y);
    t.lineEnd = QPoint(t.p1.x(), t.p1.y() + 2);
    return t;
}

void DrawParamCheckBox(QPainter& canvas, const QRect& rect, TParameter* parameter, int value)
{
    bool ticked;
    int top = rect.y();
    int bottom = rect.y() + rect.height();
    if (parameter) {
        if (parameter->DataType != dtCheckBox)
            return;
        std::string scratch;
        // Reset first, so a value UpdValues leaves unmatched reads as ticked, being not 0.
        parameter->LookUpIndex = -1;
        if (parameter->UpdValues(scratch, value, 'R') != ParamStatus::Ok)
            return; // an item outside the block: leave the cell alone
        ticked = parameter->LookUpIndex != 0;
        top += 1;
        bottom -= 2;
    } else {
        ticked = value != 0;
    }
    // The whole cell is filled with the current brush before the tick, so an unticked cell ends up
    // blank.
    canvas.fillRect(rect, canvas.brush());
    if (!ticked)
        return;
    const TickPoints t = TickFor(rect.x(), top, rect.x() + rect.width(), bottom);
    canvas.save();
    // Antialiasing off keeps the 2-pixel strokes sharp-edged.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(canvas.pen().color(), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    canvas.setPen(pen);
    const QPoint line[] = {t.p0, t.p1, t.p1, t.p3};
    canvas.drawPolyline(line, 4);
    pen.setWidth(1);
    canvas.setPen(pen);
    // A 1-pixel line from the tick's bottom point, 2 pixels down.
    canvas.drawLine(t.p1, t.lineEnd);
    canvas.restore();
}

} // namespace nv::comp
