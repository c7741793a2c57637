/*
 * TDBCBox fills a drop-down with one field's value from every record, sorted by the locale, and
 * moves the data set to the record whose value is chosen. TDBStrGrid shows the records in a table
 * but leaves loading and sorting to a hidden TColListView: grid row r+1 mirrors list row r, row 0
 * being the header. Edits pass from DbGridDelegate::setModelData to UpdateDataSet. The grid's
 * current row and the data set's record follow each other both ways, and syncing_ keeps each side
 * from echoing the other's move. Loaded must run before LoadItems, which does nothing without the
 * list view.
 */
#include "DbControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace nv::comp {

// ---------------------------------------------------------------- TDBCBox

TDBCBox::TDBCBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false); // a drop-down list: no free text
    // activated fires only on a user's choice, so a choice made in code moves the data set only
    // through SelectItem's doClick.
    connect(this, &QComboBox::activated, this, [this](int) { Click(); });
    // Watches the popup's view so that KeyDown also sees keys pressed while the list is dropped
    // down.
    view()->installEventFilter(this);
}

bool TDBCBox::Usable() const
{
    // Every method that touches the data set checks this first: a source, a field name, and that
    // field present in the source.
    return ItemSource && !FieldName.isEmpty() && ItemSource->HasField(FieldName);
}

void TDBCBox::LoadItems()
{
    if (!Usable())
        return;
    // Closing and reopening re-runs the query, so the items show the data as it is now.
    ItemSource->Close();
    ItemSource->Open();
    clear();
    QStringList values;
    if (ItemSource->Active() && ItemSource->RecordCount() > 0 && ItemSource->First())
        while (!ItemSource->Eof()) {
            values << ItemSource->FieldValue(FieldName).toString();
            if (!ItemSource->Next())
                break;
        }
    // The box keeps its items sorted (by the locale, whatever the case).
    std::vector<int> order(static_cast<size_t>(values.size()));
    for (int i = 0; i < values.size(); ++i)
        order[size_t(i)] = i;
    // Indexes are sorted instead of strings; being stable, equal values keep their record order.
    SafeStableSort(order, [&](int a, int b) { return CompareTextLocale(values[a], values[b], false); });
    for (int i : order)
        addItem(values[i]);
    // No item is chosen after loading, so a following Click shows the current record's value
    // instead of moving the data set.
    setCurrentIndex(-1);
}

void TDBCBox::SelectItem(const QVariant& value, bool doClick)
{
    // No exact, case-sensitive match gives -1 and clears the choice; with doClick, Click then
    // shows the record's own value again.
    setCurrentIndex(findText(value.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (doClick)
        Click();
}

void TDBCBox::Click()
{
    if (Usable()) {
        // With a choice, the data set is located on it; without one, the box takes the current
        // record's value. Clicked is emitted even when the box is not usable.
        if (currentIndex() >= 0)
            ItemSource->Locate(FieldName, currentText());
        else
            setCurrentIndex(findText(ItemSource->FieldValue(FieldName).toString(),
                                     Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    emit Clicked();
}

void TDBCBox::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Alt+Down and Alt+Up while dropped become 0, which both keyPressEvent and eventFilter
    // swallow; OnKeyDown still sees the 0.
    if (dropped_ && (shift & Qt::AltModifier) && (key == Qt::Key_Down || key == Qt::Key_Up))
        key = 0;
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TDBCBox::showPopup()
{
    // Set before the base call, so keys arriving while the popup opens already count as dropped.
    dropped_ = true;
    QComboBox::showPopup();
    // First in line for the list's keys, ahead of the popup's own handling.
    view()->removeEventFilter(this);
    view()->installEventFilter(this);
}

void TDBCBox::hidePopup()
{
    dropped_ = false;
    QComboBox::hidePopup();
}

void TDBCBox::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    KeyDown(key, event->modifiers());
    // A key zeroed by KeyDown or OnKeyDown never reaches QComboBox.
    if (key == 0)
        return;
    QComboBox::keyPressEvent(event);
}

bool TDBCBox::eventFilter(QObject* watched, QEvent* event)
{
    // While the list is dropped down its keys go to the list's view.
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        int key = ke->key();
        KeyDown(key, ke->modifiers());
        // Returning true keeps the swallowed key from the view.
        if (key == 0)
            return true;
    }
    return QComboBox::eventFilter(watched, event);
}

// ---------------------------------------------------------------- TDBStrGrid

class DbGridDelegate : public QStyledItemDelegate {
public:
    // Parented to the grid, so it is destroyed with it; grid_ is never null.
    explicit DbGridDelegate(TDBStrGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Kept so that CommitPendingEdit and LoadItems can commit or revert the open editor.
        grid_->editor_ = editor;
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // Only what the user changed goes back, and only through the data set.
        auto* line = qobject_cast<QLineEdit*>(editor);
        // isModified is set only by user typing, so opening and leaving a cell unchanged writes
        // nothing; an editor that is not a QLineEdit writes nothing either.
        if (!line || !line->isModified())
            return;
        // Cleared before writing, so a second setModelData for the same editor (commit, then
        // close) does not write the value again.
        line->setModified(false);
        // The model is not written here: UpdateDataSet sets the cell text on success and restores
        // the old text on failure.
        grid_->UpdateDataSet(index.column(), index.row(), line->text());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data().toString();
        // The header row and the fixed columns are painted like buttons, their text inset by
        // CellTextMargin.
        if (index.row() == 0 || index.column() < grid_->FixedCols) {
            painter->fillRect(option.rect, option.palette.button());
            painter->setPen(option.palette.color(QPalette::Active, QPalette::ButtonText));
            painter->drawText(option.rect.adjusted(CellTextMargin, 2, -1, 0), Qt::AlignLeft | Qt::AlignTop, text);
            return;
        }
        // A disabled grid is drawn by hand in the disabled text colour, clipped to the cell.
        if (!grid_->isEnabled()) {
            painter->save();
            painter->fillRect(option.rect, option.palette.base());
            painter->setClipRect(option.rect);
            painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
            painter->drawText(QRect(option.rect.left() + CellTextMargin, option.rect.top() + 2,
                                    option.rect.width(), option.rect.height()),
                              Qt::AlignLeft | Qt::AlignTop, text);
            painter->restore();
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    TDBStrGrid* grid_;
};

TDBStrGrid::TDBStrGrid(QWidget* parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers are filtered again by the edit override, which refuses the header and columns
    // that cannot take an edit.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setItemDelegate(new DbGridDelegate(this));
    // Move events also come without a pressed button, which the hint window needs.
    setMouseTracking(true);
}

TDBStrGrid::~TDBStrGrid() = default;

void TDBStrGrid::ReportError(const QString& text)
{
    lastError_ = text;
    emit ErrorReported(text);
}

void TDBStrGrid::SetEditing(bool on)
{
    editing_ = on;
}

void TDBStrGrid::SetCell(int row, int col, const QString& text)
{
    QTableWidgetItem* cell = item(row, col);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, col, cell);
    }
    const bool fixed = row == 0 || col < FixedCols;
    // Flags are set again on every call: header and fixed cells can never be selected or edited.
    cell->setFlags(fixed ? Qt::NoItemFlags : (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable));
    cell->setText(text);
}

void TDBStrGrid::Loaded()
{
    // Each Loaded call builds a new hidden list view, so field names and source are taken afresh.
    delete listView_;
    listView_ = new TColListView(this);
    listView_->hide();
    listView_->FieldNames = fieldNames_;
    listView_->ItemSource = ItemSource;
    // The grid opens the data set itself in LoadItems; the list must not close it under the grid.
    listView_->FreshQuery = false;
    const int dataCols = std::max(0, columnCount() - FixedCols);
    // One caption per data column, at least one: 4 grid columns with FixedCols 1 give 3 blank
    // captions, 1 grid column gives 1. SetColumns must run before the list's Loaded.
    listView_->SetColumns(QStringList(qsizetype(std::max(1, dataCols)), QString()));
    listView_->Loaded();
    connect(listView_, &TColListView::ErrorReported, this, &TDBStrGrid::ReportError);
    if (rowCount() < 1)
        setRowCount(1);
    for (int c = 0; c < columnCount(); ++c)
        SetCell(0, c, colNames_.size() == columnCount() ? colNames_[c] : QString());
    // DefaultSortedCol counts data columns only, not fixed ones.
    if (DefaultSortedCol >= 0 && DefaultSortedCol < dataCols) {
        listView_->SortColumn = DefaultSortedCol;
        listView_->PrevSortColumn = DefaultSortedCol;
    }
    // Editing starts on only when ReadOnlyCol has a line per column and the first data column's
    // line is "0".
    SetEditing(readOnlyCol_.size() == columnCount() && readOnlyCol_.value(FixedCols) == "0");
    if (ItemSource)
        connect(ItemSource, &TDataSet::CursorMoved, this, &TDBStrGrid::FollowDataSet, Qt::UniqueConnection);
}

void TDBStrGrid::LoadItems()
{
    if (!ItemSource || !listView_)
        return;
    // Reverted, not committed, so the old text is not written to a record after the rows are
    // reloaded.
    if (state() == QAbstractItemView::EditingState && editor_)
        closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
    if (!ItemSource->Active() && !ItemSource->Open()) {
        ReportError(ItemSource->LastError());
        return;
    }
    // Held during the reload so the cursor moves it causes neither move the grid (FollowDataSet)
    // nor the data set (currentChanged).
    syncing_ = true;
    listView_->LoadItems();
    const int rows = listView_->topLevelItemCount();
    if (rows == 0) {
        // No records: no stale rows that could edit records which are gone.
        setRowCount(1);
        SetEditing(false);
        syncing_ = false;
        return;
    }
    // One grid row per list row plus the header row: 5 records give 6 rows.
    setRowCount(rows + 1);
    StrRefresh();
    // The current column is kept, but never a fixed one.
    const int col = std::max(FixedCols, currentColumn());
    if (readOnlyCol_.size() == columnCount())
        SetEditing(readOnlyCol_.value(col) == "0");
    setCurrentCell(1, col);
    // The first record row becomes current in both the grid and the list.
    listView_->FocusRow(0);
    syncing_ = false;
}

void TDBStrGrid::StrRefresh()
{
    if (!listView_)
        return;
    for (int r = 1; r < rowCount(); ++r) {
        // Fixed cells are created empty only when missing, so text already put there survives a
        // refresh.
        for (int c = 0; c < FixedCols && c < columnCount(); ++c)
            if (!item(r, c))
                SetCell(r, c, QString());
        for (int c = FixedCols; c < columnCount(); ++c)
            SetCell(r, c, listView_->CellText(r - 1, c - FixedCols));
    }
}

bool TDBStrGrid::CanEdit(int col) const
{
    return editing_ && listView_ && col >= FixedCols && col < columnCount() && rowCount() > 1 &&
           !listView_->DerivedColumn(col - FixedCols);
}

QString TDBStrGrid::GetEditText(int col, int row) const
{
    const QTableWidgetItem* cell = item(row, col);
    return cell ? cell->text() : QString();
}

bool TDBStrGrid::UpdateDataSet(int col, int row, const QString& value)
{
    if (col < FixedCols || row <= 0 || !listView_ || !ItemSource || !ItemSource->Active())
        return false;
    const int r = row - 1, lc = col - FixedCols;
    if (r >= listView_->topLevelItemCount() || listView_->DerivedColumn(lc))
        return false;
    const QString shown = listView_->CellText(r, lc);
    // Column 0's DataRole holds the row's bookmark, set by the list view when it loaded the row.
    const TBookmark bookmark = listView_->topLevelItem(r)->data(0, TColListView::DataRole);
    // The previous value is restored afterwards, since this can run from currentChanged or
    // CommitPendingEdit while a caller already holds the guard.
    const bool wasSyncing = syncing_;
    syncing_ = true;
    // GotoBookmark is skipped when the record is already current.
    bool ok = ItemSource->GetBookmark() == bookmark || ItemSource->GotoBookmark(bookmark);
    // No post happens here; when a later move off the record is refused, currentChanged handles
    // it.
    ok = ok && ItemSource->Edit() && ItemSource->SetFieldText(listView_->ColumnField(lc), value);
    syncing_ = wasSyncing;
    if (!ok) {
        ReportError(ItemSource->LastError());
        // The grid shows the stored text again; the list view's cell was never changed.
        SetCell(row, col, shown);
        return false;
    }
    listView_->SetCellText(r, lc, value);
    SetCell(row, col, value);
    return true;
}

void TDBStrGrid::CommitPendingEdit()
{
    if (state() == QAbstractItemView::EditingState && editor_) {
        // commitData reaches setModelData and so UpdateDataSet for the edited cell.
        commitData(editor_);
        closeEditor(editor_, QAbstractItemDelegate::NoHint);
    }
}

void TDBStrGrid::UpdateEditingFor(int col)
{
    if (readOnlyCol_.size() == columnCount() && col >= 0)
        SetEditing(readOnlyCol_.value(col) == "0");
}

void TDBStrGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base writes the open editor's text back first (UpdateDataSet).
    QTableWidget::currentChanged(current, previous);
    // Editing follows the ReadOnlyCol line of the column just entered.
    if (current.column() != previous.column())
        UpdateEditingFor(current.column());
    // The base call above may already have written the editor's text; only a change of row moves
    // the data set.
    if (syncing_ || !current.isValid() || current.row() == previous.row())
        return;
    const int r = current.row() - 1;
    if (!ItemSource || !ItemSource->Active() || !listView_ || r < 0 || r >= listView_->topLevelItemCount())
        return;
    syncing_ = true;
    const TBookmark target = listView_->topLevelItem(r)->data(0, TColListView::DataRole);
    // Example: a cell of record A is edited, then row 5 is clicked; the base writes the text,
    // GotoBookmark(B) fails while A is in Edit, so A's edit is cancelled, its row redrawn from the
    // stored record, and B tried again.
    if (!ItemSource->GotoBookmark(target) && ItemSource->DataState() == TDataSet::State::Edit) {
        // The record left behind was refused: say so, drop its edit and show
        // what is stored again.
        ReportError(ItemSource->LastError());
        const int refused = listView_->RowOfBookmark(ItemSource->GetBookmark());
        ItemSource->Cancel();
        if (refused >= 0 && listView_->RefreshRowFromRecord(refused))
            for (int c = FixedCols; c < columnCount(); ++c)
                SetCell(refused + 1, c, listView_->CellText(refused, c - FixedCols));
        ItemSource->GotoBookmark(target);
    }
    listView_->FocusRow(r);
    syncing_ = false;
}

bool TDBStrGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Triggers given with no edit trigger pass unchecked; every user trigger is refused on the
    // header row and where CanEdit is false.
    if (trigger != QAbstractItemView::NoEditTriggers && (index.row() < 1 || !CanEdit(index.column())))
        return false;
    return QTableWidget::edit(index, trigger, event);
}

void TDBStrGrid::HeaderClick(int col)
{
    if (!listView_ || col < FixedCols || col >= columnCount())
        return;
    // The open edit is written before rows reorder, so it reaches the record of the row it was
    // made in.
    CommitPendingEdit();
    syncing_ = true;
    listView_->CustSort(col - FixedCols);
    StrRefresh();
    const int focused = listView_->FocusedRow();
    // The focused record stays current after the sort, in its new row.
    if (focused >= 0)
        setCurrentCell(focused + 1, std::max(FixedCols, currentColumn()));
    syncing_ = false;
}

void TDBStrGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (listView_ && rowAt(p.y()) == 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // columnAt gives -1 outside the columns, which HeaderClick ignores like a fixed column.
        HeaderClick(columnAt(p.x()));
        QApplication::restoreOverrideCursor();
    }
    QTableWidget::mouseReleaseEvent(event);
}

void TDBStrGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (HintWin) {
        const QPoint p = event->position().toPoint();
        HintWin->StringGridMouseMove(this, event->modifiers(), p.x(), p.y());
    }
    QTableWidget::mouseMoveEvent(event);
}

void TDBStrGrid::FollowDataSet()
{
    // Reacts only to moves made elsewhere: not while the grid itself moves the data set or while
    // the list loads.
    if (syncing_ || !listView_ || listView_->Loading || !ItemSource)
        return;
    const int r = listView_->RowOfBookmark(ItemSource->GetBookmark());
    // A record not in the list, or one already current, changes nothing.
    if (r < 0 || r + 1 == currentRow())
        return;
    syncing_ = true;
    CommitPendingEdit();
    setCurrentCell(r + 1, std::max(FixedCols, currentColumn()));
    // FocusRow comes after the commit, which may have moved the data set back to the old row's
    // record.
    listView_->FocusRow(r);
    syncing_ = false;
}

void TDBStrGrid::HintCell(int col, int row, QString& text, bool& editing, bool&)
{
    // Takes the cell's own text; the custom flag is left as it came.
    text = GetEditText(col, row);
    editing = state() == QAbstractItemView::EditingState;
}

} // namespace nv::comp
