/*
 * Shows a chain of TParameter objects as a table. Column 0 and row 0 are fixed header cells, each
 * further column is one parameter reached through NextColParam, and each further row is one item
 * index. A single TParEdit (PEditor) lives on the viewport and is moved over the current cell.
 * SelectCell checks the editor's value, copies its text into the old cell and reloads the editor
 * for the new one. Per-cell enabled and marked flags, row selection and the column parameters are
 * parallel vectors that SetupArrays builds and GrowArrays extends. Loaded must run before SetText
 * or SelectCell have columns to work with.
 */
#include "ParamGrid.h"

#include "ParamDescriptor.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <set>

namespace nv::comp {

namespace {

// VCL-style sizes: a column's width and a row's height without the grid
// line; the toolkit's sections include the line.
constexpr int kLine = 1;

// Header cells get button colours. Other cells get base colours, disabled text when the grid or
// the cell is disabled, a green fill when marked, the highlight when their row is selected, and a
// check box when the column has a parameter.
class ParamGridDelegate : public QStyledItemDelegate {
public:
    explicit ParamGridDelegate(TParamGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int col = index.column();
        const int row = index.row();
        const QRect r = option.rect;
        const QPalette& pal = grid_->palette();
        const QString text = index.data(Qt::DisplayRole).toString();
        p->save();
        if (col == 0 || row == 0) {
            p->fillRect(r, pal.color(QPalette::Button));
            p->setPen(pal.color(QPalette::ButtonText));
            p->drawText(r.adjusted(CellTextMargin, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            p->restore();
            return;
        }
        QColor brush = pal.color(QPalette::Base);
        QColor font = pal.color(QPalette::Text);
        // A disabled cell is never painted green, even when it is marked.
        const bool grey = !grid_->isEnabled() || !grid_->IsCellEnabled(col, row);
        if (grey)
            font = pal.color(QPalette::Disabled, QPalette::Text);
        else if (grid_->IsCellMarked(col, row))
            brush = QColor(Qt::green);
        // Row selection overrides the green mark; while the grid is disabled the text keeps its
        // disabled colour on the highlight.
        if (grid_->IsRowSelected(row)) {
            brush = pal.color(QPalette::Highlight);
            if (grid_->isEnabled())
                font = pal.color(QPalette::HighlightedText);
        } else if (brush == QColor(Qt::green)) {
            font = pal.color(QPalette::WindowText);
        }
        p->fillRect(r, brush);
        p->setPen(font);
        p->setClipRect(r);
        p->drawText(r.adjusted(CellTextMargin, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        // Columns past the end of ColParams, or with a null entry, get no check box; the rect
        // loses the grid line so the box fits the VCL-sized cell.
        if (size_t(col - 1) < grid_->ColParams.size() && grid_->ColParams[size_t(col - 1)]) {
            p->setBrush(brush);
            p->setPen(font);
            DrawParamCheckBox(*p, r.adjusted(0, 0, -kLine, -kLine), grid_->ColParams[size_t(col - 1)], row);
        }
        p->restore();
    }

private:
    TParamGrid* grid_;
};

} // namespace

// Starts at 2x2 with hidden headers, because row 0 and column 0 serve as headers. The table never
// edits by itself: all input goes through PEditor. PEditor is a viewport child, so it scrolls with
// the cells, and ClickFocus keeps Tab from landing on it.
TParamGrid::TParamGrid(QWidget* parent) : QTableWidget(2, 2, parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(30 + kLine);
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(19 + kLine);
    verticalHeader()->setMinimumSectionSize(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setCornerButtonEnabled(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setItemDelegate(new ParamGridDelegate(this));
    PEditor = new TParEdit(viewport());
    PEditor->setObjectName("PEditor");
    PEditor->ArrowVisible = false;
    PEditor->LabelPosition = 0;
    PEditor->resize(10, PEditor->height());
    PEditor->setFocusPolicy(Qt::ClickFocus);
    PEditor->hide();
}

// Clears the parallel arrays.
TParamGrid::~TParamGrid() { SetupArrays(false); }

QString TParamGrid::Cell(int col, int row) const
{
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

// Out-of-range cells are ignored; items are created on first write.
void TParamGrid::SetCell(int col, int row, const QString& text)
{
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount())
        return;
    if (QTableWidgetItem* it = item(row, col))
        it->setText(text);
    else
        setItem(row, col, new QTableWidgetItem(text));
}

// Returns a null rect for cells out of range or scrolled out of the viewport; callers test isValid
// before placing the editor.
QRect TParamGrid::CellRect(int col, int row) const
{
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount())
        return {};
    const QRect r = visualRect(model()->index(row, col));
    if (!r.intersects(viewport()->rect()))
        return {};
    return r.adjusted(0, 0, -kLine, -kLine);
}

void TParamGrid::Loaded()
{
    // Recorded once, from the first layout; AdjCellArea uses it as the target height.
    if (CellAreaHeight == 0)
        CellAreaHeight = viewport()->height() - 4;
    // The chain of parameters; a chain that loops ends at its first repeat.
    std::vector<TParameter*> chain;
    std::set<TParameter*> seen;
    // The seen set stops a cycle, e.g. A -> B -> A yields the chain [A, B].
    for (TParameter* p = Parameter; p && seen.insert(p).second; p = p->NextColParam)
        chain.push_back(p);
    // Before resizing, names go only into columns that already exist.
    for (size_t n = 0; n < chain.size() && int(n) + 1 < columnCount(); ++n)
        SetCell(int(n) + 1, 0, QString::fromStdString(chain[n]->ParamName));
    if (!Parameter)
        return;
    if (ArraysBuilt && ArrayCols != int(chain.size()) + 1)
        SetupArrays(false);
    setColumnCount(int(chain.size()) + 1);
    // One row per item plus the header row; a negative ItemCount counts as zero.
    setRowCount(std::max(Parameter->ItemCount, 0) + 1);
    SetupArrays(true);
    AdjCellArea(false);
    // Assigned after SetupArrays, which clears ColParams and refills it with nullptr.
    ColParams = chain;
    for (size_t n = 0; n < chain.size(); ++n)
        SetCell(int(n) + 1, 0, QString::fromStdString(chain[n]->ParamName));

    // front() is safe because a non-null Parameter puts at least one entry in the chain.
    PEditor->Parameter = ColParams.front();
    PEditor->Loaded();
    // The current cell is clamped to column 1 and to row 1, or to row 0 when only the header row
    // exists.
    if (col_ >= columnCount() || col_ < 1)
        col_ = 1;
    if (row_ >= rowCount() || row_ < 1)
        row_ = std::min(1, rowCount() - 1);
    const QRect r = CellRect(col_, row_);
    if (r.isValid())
        PEditor->setGeometry(r.left(), r.top(), columnWidth(col_) - kLine, r.height());
    PEditor->OnSetText = OnSetText;
    PEditor->BeforeUpdate = BeforeUpdate;
    if (PEditor->HasList)
        PEditor->update();
    UnSelAll();
}

// Clears everything and records the column count. When building, each column, column 0 included,
// gets an empty enabled vector and an empty marked vector. An empty vector means all cells are
// enabled and none is marked until one cell is set. RowSel exists only with AllowRowSel.
void TParamGrid::SetupArrays(bool build)
{
    ColParams.clear();
    CellEnabled.clear();
    CellMarked.clear();
    RowSel.clear();
    ArraysBuilt = false;
    ArrayCols = columnCount();
    if (!build)
        return;
    ColParams.assign(size_t(std::max(columnCount() - 1, 0)), nullptr);
    CellEnabled.assign(size_t(columnCount()), {});
    CellMarked.assign(size_t(columnCount()), {});
    if (AllowRowSel)
        RowSel.assign(size_t(rowCount()), 0);
    ArraysBuilt = true;
}

// Scales widths so that the widths plus the separators between them fill room. Rounding uses
// running totals, so errors do not pile up. Example: {30,30,30} with room 100: sum 93; outputs 33,
// 66-34=32, 100-67=33; 98 plus two separators makes 100. The input comes back unchanged when it
// already fits or there is nothing to divide.
std::vector<int> TParamGrid::SpreadWidths(const std::vector<int>& widths, int room)
{
    std::vector<int> out = widths;
    long long sum = 0;
    for (int w : widths)
        sum += w + 1;
    if (sum <= 0 || room <= 0 || room == sum)
        return out;
    long long acc = 0;
    long long placed = 0;
    for (size_t c = 0; c < out.size(); ++c) {
        acc += widths[c] + 1;
        out[c] = int(acc * room / sum - placed);
        placed += out[c] + 1;
    }
    return out;
}

void TParamGrid::AdjCellArea(bool expand)
{
    // The 4 pixels are the frame, as in CellAreaHeight.
    const int h = viewport()->height() - 4;
    int total = 0;
    for (int r = 0; r < rowCount(); ++r)
        total += rowHeight(r); // the row's height and its line
    // A grid that is not laid out yet has no room to divide by.
    if (h > 0) {
        // When the recorded area is taller than the rows, the grid shrinks in proportion to
        // total/h. Integer division makes total/h < 1 mean the rows fit, so the scroll bars go
        // off.
        if (CellAreaHeight > total) {
            resize(width(), (height() - 4) * total / h + 4);
            if (total / h < 1) {
                setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            }
        } else if (expand) {
            resize(width(), total + 6);
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        } else {
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
    }
    const int w = viewport()->width() - 4;
    std::vector<int> widths;
    for (int c = 0; c < columnCount(); ++c)
        widths.push_back(columnWidth(c) - kLine);
    // Negative spread widths are clamped to 0 before the line is added back.
    const std::vector<int> spread = SpreadWidths(widths, w);
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, std::max(spread[size_t(c)], 0) + kLine);
}

void TParamGrid::SetText()
{
    if (ColParams.empty())
        return;
    for (int r = 0; r < rowCount(); ++r) {
        // Rows without FixedColText show their number; the corner shows message 3.
        if (r < FixedColText.size())
            SetCell(0, r, FixedColText[r]);
        else
            SetCell(0, r, r == 0 ? QString(ParEditMessages[3]) : QString::number(r));
    }
    const bool wasSelecting = Selecting;
    Selecting = true; // the editor fills cells here, it must not write back
    for (int c = 1; c < columnCount(); ++c) {
        TParameter* p = ColParams[size_t(c - 1)];
        SetCell(c, 0, QString::fromStdString(p->ParamName));
        // The editor serves as a formatter here: loaded with each column's parameter, SetText per
        // row yields that cell's text.
        PEditor->Parameter = p;
        PEditor->Loaded();
        for (int r = 1; r < rowCount(); ++r) {
            PEditor->ParamIndex = r;
            PEditor->SetText();
            SetCell(c, r, PEditor->text());
            // Outside ParMarkMode every refill clears the marks.
            if (!ParMarkMode)
                CellSetMarked(c, r, false, false);
        }
    }
    Selecting = wasSelecting;
    viewport()->update();
    // Afterwards the editor is reloaded for the current cell, since the loop left it on the last
    // column and row.
    if (col_ >= 1 && size_t(col_ - 1) < ColParams.size()) {
        PEditor->Parameter = ColParams[size_t(col_ - 1)];
        PEditor->Loaded();
        PEditor->ParamIndex = row_;
        PEditor->SetText();
    }
    if (OnSetAllText)
        OnSetAllText(this);
}

// A column is read-only only when ReadOnlyCol holds exactly one entry per data column and its
// entry is "1"; a count mismatch leaves every column editable.
bool TParamGrid::ColumnReadOnly(int acol) const
{
    return ReadOnlyCol.size() == columnCount() - 1 && acol >= 1 && acol < columnCount() &&
           ReadOnlyCol[acol - 1] == "1";
}

void TParamGrid::UpdateROnly()
{
    if (ColParams.empty() || ReadOnlyCol.size() != columnCount() - 1)
        return;
    for (int c = 1; c < columnCount(); ++c) {
        if (!ColumnReadOnly(c))
            continue;
        for (int r = 1; r < rowCount(); ++r) {
            std::string v;
            // Cells whose read does not return Ok keep their old text.
            if (ColParams[size_t(c - 1)]->UpdValues(v, r, 'R') == ParamStatus::Ok)
                SetCell(c, r, QString::fromStdString(v));
        }
    }
}

// Grows only columns already materialised, with new rows enabled and unmarked; it never shrinks,
// and empty columns stay empty.
void TParamGrid::GrowArrays()
{
    const size_t rows = size_t(std::max(rowCount(), 0));
    for (auto& column : CellEnabled)
        if (!column.empty() && column.size() < rows)
            column.resize(rows, 1);
    for (auto& column : CellMarked)
        if (!column.empty() && column.size() < rows)
            column.resize(rows, 0);
    if (AllowRowSel && ArraysBuilt && RowSel.size() < rows)
        RowSel.resize(rows, 0);
}

bool TParamGrid::IsCellEnabled(int acol, int arow) const
{
    // Out-of-range and never-set cells count as enabled.
    if (acol < 0 || arow < 0 || size_t(acol) >= CellEnabled.size())
        return true;
    const auto& column = CellEnabled[size_t(acol)];
    return column.empty() || size_t(arow) >= column.size() || column[size_t(arow)] != 0;
}

bool TParamGrid::IsCellMarked(int acol, int arow) const
{
    // Out-of-range and never-set cells count as unmarked.
    if (acol < 0 || arow < 0 || size_t(acol) >= CellMarked.size())
        return false;
    const auto& column = CellMarked[size_t(acol)];
    return size_t(arow) < column.size() && column[size_t(arow)] != 0;
}

bool TParamGrid::IsRowSelected(int arow) const
{
    return arow >= 0 && size_t(arow) < RowSel.size() && RowSel[size_t(arow)] != 0;
}

void TParamGrid::CellSetEnabled(int acol, int arow, bool enabled, bool repaint)
{
    if (acol < 0 || arow < 0 || size_t(acol) >= CellEnabled.size() || acol >= columnCount())
        return;
    GrowArrays();
    auto& column = CellEnabled[size_t(acol)];
    // The first write to a column fills it with enabled cells.
    if (column.empty())
        column.assign(size_t(rowCount()), 1);
    if (arow < rowCount() && size_t(arow) < column.size())
        column[size_t(arow)] = enabled ? 1 : 0;
    if (repaint)
        viewport()->update();
}

void TParamGrid::CellSetMarked(int acol, int arow, bool marked, bool repaint)
{
    // Column 0 can never be marked.
    if (acol < 1 || arow < 0 || arow >= rowCount() || size_t(acol) >= CellMarked.size() || acol >= columnCount())
        return;
    GrowArrays();
    auto& column = CellMarked[size_t(acol)];
    if (column.empty())
        column.assign(size_t(rowCount()), 0);
    // An unchanged flag returns early, with no repaint.
    if ((column[size_t(arow)] != 0) == marked)
        return;
    column[size_t(arow)] = marked ? 1 : 0;
    // Keeps the editor's Marked in step while it shows this cell.
    if (size_t(acol - 1) < ColParams.size() && PEditor->Parameter == ColParams[size_t(acol - 1)] &&
        PEditor->ParamIndex == arow)
        PEditor->Marked = marked;
    if (repaint) {
        if (PEditor->isVisible())
            PEditor->update();
        viewport()->update();
    }
}

void TParamGrid::ChangeMarked()
{
    const bool now = !IsCellMarked(col_, row_);
    CellSetMarked(col_, row_, now, false);
    if (PEditor->isVisible()) {
        PEditor->Marked = now;
        PEditor->update();
    }
    // Repaints only the current cell.
    viewport()->update(visualRect(model()->index(row_, col_)));
}

void TParamGrid::ToggleRowSel()
{
    // Row 0, the header, is never toggled.
    if (!RowSel.empty() && row_ != 0 && size_t(row_) < RowSel.size()) {
        RowSel[size_t(row_)] ^= 1;
        viewport()->update();
    }
}

void TParamGrid::UnSelAll()
{
    if (RowSel.empty())
        return;
    // Starts at 1, leaving the header row's entry alone.
    std::fill(RowSel.begin() + 1, RowSel.end(), 0);
    viewport()->update();
}

bool TParamGrid::BaseAllows(int acol, int arow) const
{
    // Header cells are never selectable; OnSelectCell can veto others.
    if (acol < 1 || arow < 1 || acol >= columnCount() || arow >= rowCount())
        return false;
    return !OnSelectCell || OnSelectCell(acol, arow);
}

void TParamGrid::MoveCurrent(int col, int row)
{
    col_ = col;
    row_ = row;
    // NoUpdate keeps the selection model empty; scrollTo may scroll, which calls scrollContentsBy.
    setCurrentCell(row, col, QItemSelectionModel::NoUpdate);
    scrollTo(model()->index(row, col));
}

bool TParamGrid::SelectCell(int acol, int arow)
{
    if (HintWin)
        HintWin->HideHintWin();
    // Without columns the grid moves plainly and reports success even when the move was refused.
    if (ColParams.empty()) {
        if (BaseAllows(acol, arow))
            MoveCurrent(acol, arow);
        return true;
    }
    const bool editorVisible = PEditor->isVisible();
    if (editorVisible) {
        // An open drop list blocks the move, and so does a value ErrorCheck rejects; then the
        // editor is re-shown on the old cell.
        if (PEditor->DropListOpen())
            return false;
        if (PEditor->ErrorCheck()) {
            ShowPEditor(true);
            return false;
        }
        SetCell(col_, row_, PEditor->text());
    }
    const bool ok = BaseAllows(acol, arow) && IsCellEnabled(acol, arow);
    if (!ok) {
        // On keyboard moves a refused cell is skipped: the walk goes on in the same direction,
        // diagonally when both coordinates changed, to the first allowed, enabled cell. Example:
        // Right from column 2 onto disabled column 3 tries 4, 5 and so on. This call still returns
        // false.
        if (InKeyDown) {
            const int dc = acol > col_ ? 1 : acol < col_ ? -1 : 0;
            const int dr = arow > row_ ? 1 : arow < row_ ? -1 : 0;
            if (dc == 0 && dr == 0)
                return false;
            int c = acol + dc;
            int r = arow + dr;
            while (c >= 1 && c < columnCount() && r >= 1 && r < rowCount()) {
                if (BaseAllows(c, r) && IsCellEnabled(c, r)) {
                    SelectCell(c, r);
                    break;
                }
                c += dc;
                r += dr;
            }
        }
        return false;
    }
    // Selecting stops focusInEvent from opening the editor while it is moved.
    Selecting = true;
    PEditor->hide();
    // The editor is reloaded only when the column or its parameter changed.
    if (acol != col_ || PEditor->Parameter != ColParams[size_t(acol - 1)]) {
        PEditor->Parameter = ColParams[size_t(acol - 1)];
        PEditor->setReadOnly(false);
        PEditor->Loaded();
        if (PEditor->HasList)
            PEditor->update();
    }
    PEditor->resize(columnWidth(acol) - kLine, PEditor->height());
    PEditor->ParamIndex = arow;
    PEditor->Marked = IsCellMarked(acol, arow);
    MoveCurrent(acol, arow);
    PEditor->SetText();
    const QRect r = CellRect(acol, arow);
    // The editor appears only when it was visible or the grid or editor has focus. Read-only
    // columns keep focus on the grid with StrongFocus; otherwise the editor takes focus and the
    // grid drops to ClickFocus.
    if ((editorVisible || hasFocus() || PEditor->hasFocus()) && isEnabled() && r.isValid()) {
        PEditor->move(r.left(), r.top());
        if (ColumnReadOnly(acol)) {
            setFocus(Qt::OtherFocusReason);
            setFocusPolicy(Qt::StrongFocus);
            PEditor->hide();
        } else {
            PEditor->show();
            if (PEditor->HasList)
                PEditor->update();
            if (!PEditor->hasFocus()) {
                PEditor->setFocus(Qt::OtherFocusReason);
                setFocusPolicy(Qt::ClickFocus);
            }
            PEditor->resize(PEditor->width(), r.height());
        }
    }
    Selecting = false;
    return true;
}

void TParamGrid::ShowPEditor(bool focus)
{
    // Does nothing for a hidden read-only column, an empty grid, or a current cell out of view.
    if (!PEditor->isVisible() && ColumnReadOnly(col_))
        return;
    if (ColParams.empty())
        return;
    const QRect r = CellRect(col_, row_);
    if (!r.isValid() || r.width() <= 0 || r.top() < 0)
        return;
    PEditor->setGeometry(r.left(), r.top(), columnWidth(col_) - kLine, r.height());
    if (PEditor->isVisible())
        PEditor->update();
    else
        PEditor->show();
    if (!PEditor->hasFocus()) {
        if (focus)
            PEditor->setFocus(Qt::OtherFocusReason);
        else
            PEditor->update();
    }
    // Text editors get all their text selected, so typing replaces it.
    if (!PEditor->HasList)
        PEditor->selectAll();
    setFocusPolicy(Qt::ClickFocus);
}

void TParamGrid::GridKeyDown(QKeyEvent* e)
{
    // InKeyDown lets SelectCell skip refused cells; the old value is restored for nested calls.
    const bool was = InKeyDown;
    InKeyDown = true;
    int c = col_;
    int r = row_;
    // A page is the visible rows minus one, and at least 1.
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(std::max(r, 0))) - 1);
    switch (e->key()) {
    case Qt::Key_Left: --c; break;
    case Qt::Key_Right: ++c; break;
    case Qt::Key_Up: --r; break;
    case Qt::Key_Down: ++r; break;
    case Qt::Key_PageUp: r = std::max(1, r - page); break;
    case Qt::Key_PageDown: r = std::min(rowCount() - 1, r + page); break;
    case Qt::Key_Home: c = 1; break;
    case Qt::Key_End: c = columnCount() - 1; break;
    case Qt::Key_Tab: ++c; break;
    case Qt::Key_Backtab: --c; break;
    default:
        InKeyDown = was;
        return;
    }
    // Moves onto headers or past the edges are dropped, e.g. Up from row 1.
    if ((c != col_ || r != row_) && c >= 1 && r >= 1 && c < columnCount() && r < rowCount())
        SelectCell(c, r);
    InKeyDown = was;
}

void TParamGrid::keyPressEvent(QKeyEvent* e)
{
    if (OnKeyDown) {
        // The handler gets a copy of the key; changing it does not steer navigation.
        int k = e->key();
        OnKeyDown(this, k, e->modifiers());
    }
    GridKeyDown(e);
}

void TParamGrid::mousePressEvent(QMouseEvent* e)
{
    // ClickEntered tells focusInEvent not to open the editor itself; this press decides.
    if (!ColParams.empty() && !PEditor->isVisible() && e->button() == Qt::LeftButton)
        ClickEntered = true;
    const QPoint p = e->position().toPoint();
    const int c = columnAt(p.x());
    const int r = rowAt(p.y());
    if (c < 1 || r < 1)
        return;
    if (c == col_ && r == row_) {
        if (!ColumnReadOnly(c))
            ShowPEditor(true);
    } else {
        SelectCell(c, r);
    }
    // In ParMarkMode, Shift+Ctrl without Alt toggles the mark of the cell that is now current, and
    // flags the parameter's data as modified.
    if (ParMarkMode && c == col_ && r == row_ && e->button() == Qt::LeftButton &&
        (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
            (Qt::ShiftModifier | Qt::ControlModifier)) {
        CellSetMarked(c, r, !IsCellMarked(c, r), true);
        if (size_t(c - 1) < ColParams.size() && ColParams[size_t(c - 1)]->DataInfo)
            ColParams[size_t(c - 1)]->DataInfo->Modified = true;
    }
}

// Empty, so the base table does not act on releases or double clicks.
void TParamGrid::mouseReleaseEvent(QMouseEvent*) {}
void TParamGrid::mouseDoubleClickEvent(QMouseEvent*) {}

void TParamGrid::mouseMoveEvent(QMouseEvent* e)
{
    if (HintWin)
        HintWin->StringGridMouseMove(this, e->modifiers(), int(e->position().x()), int(e->position().y()));
}

void TParamGrid::focusInEvent(QFocusEvent* e)
{
    // Focus that did not come from a click or from SelectCell opens the editor.
    if (!Selecting && !ClickEntered)
        ShowPEditor(true);
    ClickEntered = false;
    QTableWidget::focusInEvent(e);
}

void TParamGrid::scrollContentsBy(int dx, int dy)
{
    QTableWidget::scrollContentsBy(dx, dy);
    if (CellRect(col_, row_).isValid()) {
        ShowPEditor(true);
    } else if (PEditor->y() != -50) {
        PEditor->move(PEditor->x(), -50);
        setFocusPolicy(Qt::StrongFocus);
    }
}

void TParamGrid::wheelEvent(QWheelEvent* e)
{
    // While the drop list is open the cells do not scroll.
    if (PEditor->DropListOpen())
        return;
    QTableWidget::wheelEvent(e);
}

void TParamGrid::HintCell(int col, int row, QString& text, bool& editing, bool& custom)
{
    editing = PEditor->isVisible();
    text = Cell(col, row);
    if (OnGetHintText) {
        std::string t = text.toStdString();
        OnGetHintText(this, col, row, t);
        // custom is set only when the callback changed the text; otherwise the caller's value
        // stands.
        if (t != text.toStdString()) {
            text = QString::fromStdString(t);
            custom = true;
        }
    }
}

} // namespace nv::comp
