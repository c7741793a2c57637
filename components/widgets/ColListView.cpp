/*
 * Fills a flat, single-selection table either from a record source (ItemSource) or, in
 * TColListViewTxt, from the nodes of a tree widget, and keeps the focused row and the source's
 * position in step. Each FieldNames line of the form name=code names a field and a type code;
 * LoadItems turns each accepted record into a caption and cells plus a per-cell sort key under
 * KeyRole, and stores the record's bookmark under DataRole. Sorting goes through the free
 * ReorderRows helper with DoCompare, which TColGrid shares along with the header event helpers.
 * Loading must be set while rows are added, cleared or reordered, because Change, which moves the
 * source to the focused row's bookmark, ignores every call while it is set.
 */
#include "ColListView.h"

#include "HintWin.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidgetItemIterator>

namespace nv::comp {

namespace {

// The hourglass for the time of a load; restored on every way out.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString FirstLine(const QString& text)
{
    // Splits on CRLF, LF or CR: "a\r\nb" gives "a", and empty text gives an empty string.
    return text.split(QRegularExpression("\r\n|\n|\r")).value(0);
}

QString NameOf(const QString& line)
{
    // "Size=2" gives "Size"; a line without '=' is all name.
    const int eq = line.indexOf('=');
    return eq < 0 ? line : line.left(eq);
}

QString ValueOf(const QString& line)
{
    // "Size=2" gives "2" and "a=b=c" gives "b=c"; without '=' the value is a null string.
    const int eq = line.indexOf('=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

} // namespace

bool IsCtrlKeypadPlus(const QKeyEvent* event)
{
    // Holding other modifiers as well still matches, since only these two bits are tested.
    return event->key() == Qt::Key_Plus && (event->modifiers() & Qt::KeypadModifier) &&
           (event->modifiers() & Qt::ControlModifier);
}

bool IsMouseEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

bool IsHeaderMouseEvent(const QTreeWidget* view, const QObject* receiver, const QEvent* event)
{
    // Only the header's mouse events: the others also come while the
    // header (or the whole list) is being destroyed.
    if (!IsMouseEvent(event)) {
        // A Leave reaching the filter hides the hint window even though the event is not taken.
        if (event->type() == QEvent::Leave && HintWin)
            HintWin->HideHintWin();
        return false;
    }
    // Mouse input to a header arrives at its viewport, so both objects count.
    return receiver == view->header() || receiver == view->header()->viewport();
}

bool RefuseHeaderResize(QTreeWidget* view, const QEvent* event, bool colResize)
{
    // Only when resizing is off: a press while the header shows a cursor other than the arrow is
    // swallowed and the arrow restored, so the header never sees that press.
    if (colResize || event->type() != QEvent::MouseButtonPress || view->header()->cursor().shape() == Qt::ArrowCursor)
        return false;
    view->header()->setCursor(Qt::ArrowCursor);
    return true;
}

void ReorderRows(QTreeWidget* view, const std::function<int(QTreeWidgetItem*, QTreeWidgetItem*)>& compare)
{
    const int n = view->topLevelItemCount();
    if (n < 2)
        return;
    // Current and selected rows are saved first because taking every item out clears both.
    QTreeWidgetItem* current = view->currentItem();
    QList<QTreeWidgetItem*> selected = view->selectedItems();
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < n; ++i)
        items.push_back(view->topLevelItem(i));
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    // Indices are sorted so that items stays as it was for the lookup inside the comparator.
    // Example: rows B, A, C compared by text ascending give order 1, 0, 2.
    SafeStableSort(order, [&](int a, int b) { return compare(items[size_t(a)], items[size_t(b)]); });
    // Both blockers last to the end, so taking out, re-adding and restoring current and selection
    // emit no signals, and Change sees none of them.
    const QSignalBlocker block(view);
    const QSignalBlocker blockSel(view->selectionModel());
    // takeTopLevelItem hands each item back without deleting it; they are all re-added below.
    while (view->topLevelItemCount() > 0)
        view->takeTopLevelItem(0);
    QList<QTreeWidgetItem*> sorted;
    for (int i : order)
        sorted << items[size_t(i)];
    view->addTopLevelItems(sorted);
    if (current)
        view->selectionModel()->setCurrentIndex(view->indexFromItem(current), QItemSelectionModel::NoUpdate);
    for (auto* s : selected)
        s->setSelected(true);
}

TColListView::TColListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers); // captions are not edited in place
    // Qt's own sorting stays off; the order comes from ReorderRows with the stored keys.
    setSortingEnabled(false);
    header()->setSectionsMovable(false);
    SetColResize(false);
    SetSorting(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { ColClick(column); });
    // A new current row and a selection change both reach Change; the second passes the current
    // row, not the selected one.
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { Change(current); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (QTreeWidgetItem* c = currentItem())
            Change(c);
    });
}

TColListView::~TColListView()
{
    // No more moves of the data set while the rows go.
    disconnect(this, nullptr, this, nullptr);
    // The header link goes too, so a late section click cannot start a sort.
    disconnect(header(), nullptr, this, nullptr);
}

void TColListView::SetColResize(bool value)
{
    colResize_ = value;
    header()->setSectionResizeMode(value ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void TColListView::SetSorting(bool value)
{
    SetSortingNoUpd(value);
    // Without sorting the header takes no clicks, so ColClick and OnColumnClick are not reached
    // either.
    header()->setSectionsClickable(value);
    header()->viewport()->update();
}

void TColListView::SetSortingNoUpd(bool value)
{
    sorting_ = value;
    // Forgetting the last sort column makes the next click on any column sort ascending.
    if (!value)
        PrevSortColumn = -1;
}

void TColListView::SetColumns(const QStringList& captions)
{
    // An empty list still leaves one column with an empty caption, and hasColumns_ false makes
    // Loaded switch to list style.
    hasColumns_ = !captions.isEmpty();
    setColumnCount(std::max(1, int(captions.size())));
    setHeaderLabels(captions.isEmpty() ? QStringList{QString()} : captions);
}

void TColListView::Loaded()
{
    // List style means one column, no header, and AddRow taking only the caption.
    if (!hasColumns_) {
        listStyle_ = true;
        setColumnCount(1);
        setHeaderHidden(true);
    }
    // CaptionList is rebuilt from the header on each call and is what SetColCap checks its count
    // against.
    CaptionList.clear();
    for (int i = 0; i < columnCount(); ++i)
        CaptionList << headerItem()->text(i);
    EnsureDateTimeFormat();
}

void TColListView::ReportError(const QString& text)
{
    lastError_ = text;
    emit ErrorReported(text);
}

std::vector<TColListView::Column> TColListView::ParseFieldNames() const
{
    std::vector<Column> cols;
    for (const QString& line : FieldNames) {
        Column c;
        c.name = NameOf(line);
        const auto code = ReadInt(ValueOf(line));
        // codeOk is false when the value is no number or lies outside int, and the code is then
        // -1; "Name=7" gives name Name and code 7.
        c.codeOk = code.has_value() && *code >= INT_MIN && *code <= INT_MAX;
        c.code = c.codeOk ? int(*code) : -1;
        cols.push_back(c);
    }
    return cols;
}

int TColListView::ColumnCode(int column) const
{
    if (column < 0 || column >= FieldNames.size())
        return ctText;
    const auto code = ReadInt(ValueOf(FieldNames[column]));
    // A missing number means text; other numbers are clamped to -1..100, so 5000 reads as 100.
    int c = code ? int(std::clamp<qint64>(*code, -1, 100)) : ctText;
    // With a space as date separator, date-time columns are keyed and compared as text.
    if (c == ctDateTime && DateSeparator() == ' ')
        c = ctText;
    return c;
}

QString TColListView::ColumnField(int column) const
{
    if (column < 0 || column >= FieldNames.size())
        return {};
    return NameOf(FieldNames[column]);
}

bool TColListView::DerivedColumn(int column) const
{
    // True for anything but a text or integer column whose field has no GetText handler, including
    // a column out of range or a code that is no number.
    if (column < 0 || column >= FieldNames.size())
        return true;
    const auto code = ReadInt(ValueOf(FieldNames[column]));
    if (!code || (*code != ctText && *code != ctInteger))
        return true;
    return ItemSource && ItemSource->HasGetText(ColumnField(column));
}

bool TColListView::RecordCells(const std::vector<Column>& cols, QStringList& cells, std::vector<CellKey>& keys) const
{
    cells.clear();
    keys.clear();
    for (const Column& c : cols) {
        QString text;
        CellKey key;
        // Reads the source's current record; one cell and one key come out per column, in cols
        // order.
        const QVariant value = ItemSource->FieldValue(c.name);
        if (value.isValid()) {
            switch (c.code) {
            case ctText:
            case ctInteger:
            case ctFirstLine: {
                // GetText formats only string fields that have a handler; anything else uses
                // QVariant::toString.
                if (ItemSource->IsStringField(c.name) && ItemSource->HasGetText(c.name))
                    text = ItemSource->GetText(c.name, value);
                else
                    text = value.toString();
                if (c.code == ctFirstLine)
                    text = FirstLine(text);
                if (c.code == ctInteger)
                    key.number = ReadInt(text);
                break;
            }
            case ctDateTime:
            case ctTime: {
                // Date and time fields hold a packed number; a value that does not decode leaves
                // the text empty with key 0.
                const auto packed = ReadInt(value.toString());
                const auto dt = packed ? DosToDateTime(*packed) : std::nullopt;
                if (dt) {
                    text = QLocale().toString(*dt, c.code == ctDateTime ? DateTimeFormat() : ShortTimeFormat());
                    // Time keys count seconds since midnight, so 13:05:30 gives 47130; date-time
                    // keys are the packed value itself.
                    key.number = c.code == ctDateTime ? *packed : qint64(dt->time().msecsSinceStartOfDay() / 1000);
                } else
                    key.number = 0;
                break;
            }
            // Other codes give an empty cell with no key.
            default:
                break;
            }
        } else if (c.code == ctDateTime || c.code == ctTime)
            key.number = 0;
        cells << text;
        keys.push_back(key);
    }
    return true;
}

void TColListView::LoadItems()
{
    // Loading stays set until FinishLoad, so no Change reacts to the clearing, adding or sorting;
    // autoSort_ off keeps AddRow from re-sorting after every record.
    Loading = true;
    setUpdatesEnabled(false);
    autoSort_ = false;
    clear();
    LastItem = nullptr;
    const int n = listStyle_ ? 1 : columnCount();
    const auto cols = ParseFieldNames();
    // Needs a source, exactly one FieldNames line per column and every named field present in the
    // source; otherwise the list is left empty and no error is reported.
    bool go = ItemSource && !FieldNames.isEmpty() && int(FieldNames.size()) == n;
    if (go)
        for (const Column& c : cols)
            if (!ItemSource->HasField(c.name))
                go = false;
    if (go) {
        // A type code or filter value that is no number loads nothing, with
        // one message, instead of leaving half a list.
        for (const Column& c : cols)
            if (!c.codeOk) {
                ReportError(QString("The column type of \"%1\" is not a number.").arg(c.name));
                go = false;
                break;
            }
    }
    std::vector<std::pair<QString, qint64>> filters;
    // Filter lines read name=number, and lines naming a field the source lacks are skipped; with
    // "Kind=3" only records whose Kind reads as 3 are kept.
    if (go && Filtered) {
        for (const QString& line : Filter) {
            if (!ItemSource->HasField(NameOf(line)))
                continue;
            const auto v = ReadInt(ValueOf(line));
            if (!v) {
                ReportError(QString("The filter value of \"%1\" is not a number.").arg(NameOf(line)));
                go = false;
                break;
            }
            filters.push_back({NameOf(line), *v});
        }
    }
    if (go) {
        WaitCursor wait;
        // FreshQuery reopens the source; a failed Open is reported, and loading goes on only if
        // the source then reports itself active.
        if (FreshQuery) {
            ItemSource->Close();
            if (!ItemSource->Open())
                ReportError(ItemSource->LastError());
        }
        if (ItemSource->Active()) {
            if (!ItemSource->First())
                ReportError(ItemSource->LastError());
            else
                while (!ItemSource->Eof()) {
                    bool add = true;
                    // The callback sees the source on the current record and may veto it by
                    // clearing add; filters are checked only for records it lets through.
                    if (OnAddColListViewItem)
                        OnAddColListViewItem(this, add);
                    bool keep = add;
                    for (const auto& f : filters) {
                        if (!keep)
                            break;
                        const auto v = ReadInt(ItemSource->FieldValue(f.first).toString());
                        if (!v || *v != f.second)
                            keep = false;
                    }
                    if (keep) {
                        QStringList cells;
                        std::vector<CellKey> keys;
                        RecordCells(cols, cells, keys);
                        // The record's bookmark becomes the row data that Change later goes back
                        // to.
                        AddRow(cells, ItemSource->GetBookmark(), -1, &keys);
                    }
                    // A failing Next ends the loop with an error; rows already added stay.
                    if (!ItemSource->Next()) {
                        ReportError(ItemSource->LastError());
                        break;
                    }
                }
            // Rows are sorted once here, and autoSort_ stays on so later AddRow calls keep them in
            // order.
            if (sorting_) {
                autoSort_ = true;
                SortRows();
            }
        }
    }
    // Reached on every path, so updates are enabled again and Loading cleared even when nothing
    // loaded.
    FinishLoad();
}

void TColListView::FinishLoad()
{
    setUpdatesEnabled(true);
    LastItem = nullptr;
    if (topLevelItemCount() > 0)
        selectionModel()->setCurrentIndex(indexFromItem(topLevelItem(0)), QItemSelectionModel::NoUpdate);
    Loading = false;
    LastItem = nullptr;
}

bool TColListView::AddRow(QStringList& cells, const QVariant& data, int imageIndex, const std::vector<CellKey>* keys)
{
    const int n = columnCount();
    // List style wants exactly one cell and leaves the caller's list whole; otherwise one cell per
    // column is needed and the caption is taken out of the caller's list.
    if (listStyle_ ? cells.size() != 1 : cells.size() != n)
        return false;
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    const QString caption = cells.first();
    QStringList texts{caption};
    if (!listStyle_) {
        cells.removeFirst();
        texts << cells;
    }
    for (int c = 0; c < texts.size(); ++c) {
        item->setText(c, texts[c]);
        // Given keys are used by column position; a column without one gets a key derived from its
        // text and type code.
        const CellKey key = keys && size_t(c) < keys->size()
                                ? (*keys)[size_t(c)]
                                : KeyFromText(ColumnCode(c), texts[c], DateTimeFormat(), ShortTimeFormat());
        // An empty key is stored as an invalid QVariant, which DoCompare reads back as an empty
        // CellKey.
        item->setData(c, KeyRole, key.number ? QVariant(*key.number) : QVariant());
    }
    item->setData(0, DataRole, data);
    if (imageIndex >= 0)
        item->setData(0, DataRole + 100, imageIndex);
    addTopLevelItem(item);
    if (autoSort_)
        SortRows();
    return true;
}

int TColListView::DoCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const
{
    const int col = SortColumn;
    const auto key = [col](QTreeWidgetItem* i) {
        const QVariant v = i->data(col, KeyRole);
        return v.isValid() ? CellKey{v.toLongLong()} : CellKey{};
    };
    // CompareCells receives the column's type code with both texts and keys; descending only
    // negates its result.
    const int r = CompareCells(ColumnCode(col), a->text(col), key(a), b->text(col), key(b));
    return SortDescending ? -r : r;
}

void TColListView::SortRows()
{
    // Loading is restored rather than cleared, so a sort inside LoadItems leaves the load flag
    // set.
    const bool wasLoading = Loading;
    Loading = true;
    ReorderRows(this, [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return DoCompare(a, b); });
    Loading = wasLoading;
}

void TColListView::ColClick(int column)
{
    // The callback runs even when sorting is off; CustSort then returns at once.
    if (OnColumnClick)
        OnColumnClick(this, column);
    CustSort(column);
}

void TColListView::CustSort(int column)
{
    if (!sorting_)
        return;
    SortColumn = column;
    // A repeat click on the sort column flips the direction, while a new column sorts ascending.
    SortDescending = PrevSortColumn == SortColumn && !SortDescending;
    SortRows();
    PrevSortColumn = SortColumn;
    if (QTreeWidgetItem* c = currentItem())
        scrollToItem(c);
}

void TColListView::Change(QTreeWidgetItem* item)
{
    if (Loading || !item)
        return;
    const QTreeWidgetItem* prev = LastItem;
    const bool focused = item == currentItem();
    // The source moves only for the current row and only when it differs from LastItem, so
    // repeated signals for one row navigate once; after a failed GotoBookmark, reported as an
    // error, LastItem still advances.
    if (item != LastItem && focused) {
        const QVariant bm = item->data(0, DataRole);
        if (ItemSource && ItemSource->Active() && bm.isValid() && !ItemSource->GotoBookmark(bm))
            ReportError(ItemSource->LastError());
        LastItem = item;
    }
    // In list style, or on the first change after a load or FocusRow, the current row is also made
    // the only selected one; setting Loading keeps the selection signal from re-entering Change.
    if ((listStyle_ || !prev) && focused && !item->isSelected()) {
        Loading = true;
        clearSelection();
        item->setSelected(true);
        Loading = false;
    }
    // Changed is emitted for every call past the guard, including one for a row that is not
    // current.
    emit Changed(item);
}

bool TColListView::SelectItem(const QVariant& value)
{
    const QString text = value.toString();
    // Matches column 0 text exactly, and the first matching row wins.
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->text(0) == text) {
            FocusRow(i);
            return true;
        }
    return false;
}

bool TColListView::SelectItem(const QString& value, const QVariant& data)
{
    // A non-empty text searches captions; an empty one searches the row data, such as a bookmark.
    if (!value.isEmpty())
        return SelectItem(QVariant(value));
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->data(0, DataRole) == data) {
            FocusRow(i);
            return true;
        }
    return false;
}

bool TColListView::SelectItem(const QVariant& value, const QString& subText, int subIndex)
{
    const QString text = value.toString();
    // subIndex counts the columns after the caption, so 0 checks column 1; rows with the caption
    // but another sub text are passed over and the search goes on.
    const int column = subIndex + 1;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = topLevelItem(i);
        if (row->text(0) != text)
            continue;
        if (column >= 1 && column < columnCount() && row->text(column) == subText) {
            FocusRow(i);
            return true;
        }
    }
    return false;
}

int TColListView::FocusedRow() const
{
    return currentItem() ? indexOfTopLevelItem(currentItem()) : -1;
}

void TColListView::FocusRow(int row)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return;
    // Clearing LastItem makes Change move the source even when this row was the last one visited.
    LastItem = nullptr;
    // ScrollPending makes the next paint scroll the row into view.
    ScrollPending = true;
    // setCurrentIndex emits nothing for the row already current, so Change is called directly in
    // that case.
    if (item == currentItem())
        Change(item);
    else
        selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
    viewport()->update();
}

QString TColListView::CellText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && column >= 0 && column < columnCount() ? item->text(column) : QString();
}

void TColListView::SetCellText(int row, int column, const QString& text)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item || column < 0 || column >= columnCount())
        return;
    item->setText(column, text);
    // The sort key is derived again from the new text, so sorting follows the edit.
    const CellKey key = KeyFromText(ColumnCode(column), text, DateTimeFormat(), ShortTimeFormat());
    item->setData(column, KeyRole, key.number ? QVariant(*key.number) : QVariant());
}

bool TColListView::RefreshRowFromRecord(int row)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item || !ItemSource || !ItemSource->Active())
        return false;
    QStringList cells;
    std::vector<CellKey> keys;
    // Rebuilds the row from the source's current record, whichever record that is; the row's
    // bookmark is not changed.
    RecordCells(ParseFieldNames(), cells, keys);
    for (int c = 0; c < cells.size() && c < columnCount(); ++c) {
        item->setText(c, cells[c]);
        item->setData(c, KeyRole, keys[size_t(c)].number ? QVariant(*keys[size_t(c)].number) : QVariant());
    }
    return true;
}

int TColListView::RowOfBookmark(const TBookmark& bookmark) const
{
    // An invalid bookmark matches no row; otherwise the first row whose data equals it is
    // returned.
    if (!bookmark.isValid())
        return -1;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->data(0, DataRole) == bookmark)
            return i;
    return -1;
}

void TColListView::UpdColCap()
{
    // Only texts change here; column widths stay where they are.
    for (int i = 0; i < columnCount() && i < CaptionList.size(); ++i)
        headerItem()->setText(i, CaptionList[i]);
}

void TColListView::SetColCap(const QStringList& captions)
{
    if (captions.size() != CaptionList.size())
        return;
    CaptionList = captions;
    UpdColCap();
}

bool TColListView::ChildControl(QObject* receiver, QEvent* event)
{
    if (!IsHeaderMouseEvent(this, receiver, event))
        return false;
    if (event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Only plain moves with no button or modifier feed the hint, in viewport coordinates; the
        // header lies above the viewport, so y is clamped to at most 0.
        if (me->buttons() == Qt::NoButton && me->modifiers() == Qt::NoModifier && HintWin) {
            const QPoint origin = viewport()->mapToGlobal(QPoint(0, 0));
            const QPoint p = me->globalPosition().toPoint();
            HintWin->ColLViewMouseMove(this, Qt::NoModifier, p.x() - origin.x(), std::min(0, p.y() - origin.y()));
        }
    } else if (event->type() != QEvent::HoverMove && HintWin) {
        HintWin->HideHintWin();
    }
    return RefuseHeaderResize(this, event, colResize_);
}

void TColListView::mousePressEvent(QMouseEvent* event)
{
    // A click where there is no row keeps the selection.
    if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) && !itemAt(event->position().toPoint()))
        return;
    QTreeWidget::mousePressEvent(event);
}

void TColListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Double clicks follow the same rule: one on an empty area never reaches the base class.
    if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) && !itemAt(event->position().toPoint()))
        return;
    QTreeWidget::mouseDoubleClickEvent(event);
}

void TColListView::mouseMoveEvent(QMouseEvent* event)
{
    if (HintWin) {
        const QPoint p = event->position().toPoint();
        HintWin->ColLViewMouseMove(this, event->modifiers(), p.x(), p.y());
    }
    QTreeWidget::mouseMoveEvent(event);
}

void TColListView::keyPressEvent(QKeyEvent* event)
{
    if (IsCtrlKeypadPlus(event))
        return;
    QTreeWidget::keyPressEvent(event);
}

void TColListView::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    if (ScrollPending) {
        ScrollPending = false;
        // The scroll waits for the event loop after painting, and ScrollPending is cleared first
        // so each request scrolls once.
        QTimer::singleShot(0, this, [this] {
            if (QTreeWidgetItem* c = currentItem())
                scrollToItem(c);
        });
    }
}

// ---------------------------------------------------------------- TColListViewTxt

TColListViewTxt::TColListViewTxt(QWidget* parent) : TColListView(parent) {}

void TColListViewTxt::LoadItems()
{
    // With a record source the base loading applies unchanged.
    if (ItemSource) {
        TColListView::LoadItems();
        return;
    }
    if (!TreeView)
        return;
    QString dt = DateTimeFormat();
    QString t = ShortTimeFormat();
    // ShowSeconds adds seconds to both formats unless the date-time format already holds ":s", so
    // "hh:mm" becomes "hh:mm:ss".
    if (ShowSeconds && !dt.contains(":s")) {
        dt += ":ss";
        t += ":ss";
    }
    Loading = true;
    setUpdatesEnabled(false);
    autoSort_ = false;
    clear();
    LastItem = nullptr;
    const int n = ListStyle() ? 1 : columnCount();
    const auto cols = ParseFieldNames();
    // Names in FieldNames are child indexes here and no field check is made; a line "2=code" reads
    // the node's third child.
    bool go = !FieldNames.isEmpty() && int(FieldNames.size()) == n;
    if (go)
        for (const Column& c : cols)
            if (!c.codeOk) {
                ReportError(QString("The column type of \"%1\" is not a number.").arg(c.name));
                go = false;
                break;
            }
    if (go) {
        WaitCursor wait;
        // With a file set, the tree is rebuilt from it, each record becoming a top-level node with
        // its texts as children.
        if (!TreeViewFile.isEmpty()) {
            TreeView->clear();
            if (const auto lines = ReadTextLines(TreeViewFile))
                for (const TreeRecord& r : ReadTreeLines(*lines)) {
                    auto* node = new QTreeWidgetItem(TreeView, QStringList{r.text});
                    for (const QString& child : r.children)
                        new QTreeWidgetItem(node, QStringList{child});
                }
        }
        if (TreeView->topLevelItemCount() > 0) {
            // The iterator visits nodes at every depth; nodes with fewer children than columns are
            // skipped.
            for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
                QTreeWidgetItem* node = *it;
                if (node->childCount() < int(cols.size()))
                    continue;
                bool add = true;
                if (OnAddTNode)
                    OnAddTNode(this, node, add);
                if (!add)
                    continue;
                QStringList cells;
                std::vector<CellKey> keys;
                for (const Column& c : cols) {
                    QString text;
                    CellKey key;
                    const auto k = ReadInt(c.name);
                    // A name that is no index, or an index past the children, leaves an empty
                    // cell.
                    if (k && *k >= 0 && *k < node->childCount()) {
                        const QString child = node->child(int(*k))->text(0);
                        switch (c.code) {
                        case ctText:
                        case ctInteger:
                            text = child;
                            if (c.code == ctInteger)
                                key.number = ReadInt(text);
                            break;
                        case ctFirstLine:
                            text = child.split(QRegularExpression("\r\n|\n|\r")).value(0);
                            break;
                        case ctDateTime:
                        case ctTime: {
                            const auto packed = ReadInt(child);
                            const auto when = packed ? DosToDateTime(*packed) : std::nullopt;
                            key.number = 0;
                            if (when) {
                                text = QLocale().toString(*when, c.code == ctDateTime ? dt : t);
                                key.number = c.code == ctDateTime ? *packed
                                                                  : qint64(when->time().msecsSinceStartOfDay() / 1000);
                            }
                            break;
                        }
                        default:
                            break;
                        }
                    }
                    cells << text;
                    keys.push_back(key);
                }
                bool keep = true;
                // Filter lines read index=text, and a node is dropped when that child's text
                // differs; an index that is no number or past the children is ignored.
                if (Filtered)
                    for (const QString& line : Filter) {
                        const int eq = line.indexOf('=');
                        const auto k = ReadInt(eq < 0 ? line : line.left(eq));
                        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
                        if (k && *k >= 0 && *k < node->childCount() && node->child(int(*k))->text(0) != value) {
                            keep = false;
                            break;
                        }
                    }
                if (keep)
                    AddRow(cells, QVariant::fromValue(quintptr(node)), -1, &keys);
            }
            if (Sorting()) {
                autoSort_ = true;
                SortRows();
            }
        }
    }
    FinishLoad();
}

QTreeWidgetItem* TColListViewTxt::NodeOfRow(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    if (!item || !TreeView)
        return nullptr;
    const QVariant handle = item->data(0, DataRole);
    if (!handle.isValid())
        return nullptr;
    // The address is matched against the live tree, so a node removed since loading gives nullptr
    // instead of a stale pointer.
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        if (quintptr(*it) == handle.value<quintptr>())
            return *it;
    return nullptr;
}

void TColListViewTxt::Change(QTreeWidgetItem* item)
{
    // Makes the row's node current in the tree before the base class moves on, under the same
    // conditions as the base's navigation.
    if (!Loading && item && item != LastItem && item == currentItem() && TreeView)
        if (QTreeWidgetItem* node = NodeOfRow(indexOfTopLevelItem(item)))
            TreeView->setCurrentItem(node);
    TColListView::Change(item);
}

bool TColListViewTxt::SelectItem(const QString& caption, const QString& childText, int childIndex)
{
    if (!TreeView)
        return false;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->text(0) != caption)
            continue;
        QTreeWidgetItem* node = NodeOfRow(i);
        // childIndex counts the node's children from 0, not the list's columns.
        if (node && childIndex >= 0 && childIndex < node->childCount() && node->child(childIndex)->text(0) == childText) {
            FocusRow(i);
            return true;
        }
    }
    return false;
}

} // namespace nv::comp
