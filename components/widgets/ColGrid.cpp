/*
 * Shows rows of text as a flat, read-only, single-selection table, sorted by the column whose
 * header was last clicked. AddRow and header clicks both re-sort every row through ReorderRows
 * with DoCompare, which reads SortColumn and SortDescending. After each add the first row becomes
 * the selected one, and DoSelect selects the current row again whenever the selection goes empty;
 * selecting_ keeps it from reacting to its own changes. Loaded records the header texts in
 * CaptionList, and SetColCap and UpdColCap relabel the header while each caption carries its
 * column's width along.
 */
#include "ColGrid.h"

#include "ColListView.h"
#include "HintWin.h"
#include "ListFormat.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace nv::comp {

TColGrid::TColGrid(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    // Column widths start fixed, but the header stays clickable so sorting still works.
    SetColResize(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { DoColClick(column); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { DoSelect(); });
}

TColGrid::~TColGrid()
{
    // No more selection handling while the rows go.
    disconnect(this, nullptr, this, nullptr);
}

void TColGrid::SetColResize(bool value)
{
    colResize_ = value;
    header()->setSectionResizeMode(value ? QHeaderView::Interactive : QHeaderView::Fixed);
}

// Appends the current header texts to CaptionList; the relabel methods below do nothing unless its
// size matches columnCount.
void TColGrid::Loaded()
{
    for (int i = 0; i < columnCount(); ++i)
        CaptionList << headerItem()->text(i);
}

bool TColGrid::AddRow(QStringList& cells, const QVariant& data)
{
    // A wrong count returns false and leaves the caller's list unchanged.
    if (cells.size() != columnCount())
        return false;
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setText(0, cells.first());
    cells.removeFirst();
    for (int c = 0; c < cells.size(); ++c)
        item->setText(c + 1, cells[c]);
    item->setData(0, DataRole, data);
    addTopLevelItem(item);
    // Every add re-sorts all rows, so the new row lands in sort order at once.
    ReorderRows(this, [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return DoCompare(a, b); });
    QTreeWidgetItem* first = topLevelItem(0);
    // selecting_ stops DoSelect from acting on the changes that follow; the first row in sort
    // order ends up both current and the only selected row.
    selecting_ = true;
    selectionModel()->setCurrentIndex(indexFromItem(first), QItemSelectionModel::NoUpdate);
    clearSelection();
    first->setSelected(true);
    selecting_ = false;
    return true;
}

void TColGrid::DoColClick(int column)
{
    SortColumn = column;
    // A repeat click on one column toggles the direction, and any other column starts ascending:
    // with PrevSortColumn -1, clicking column 2 sorts ascending, again descending, a third time
    // ascending; column 0 next sorts ascending.
    SortDescending = PrevSortColumn == SortColumn && !SortDescending;
    ReorderRows(this, [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return DoCompare(a, b); });
    PrevSortColumn = SortColumn;
}

int TColGrid::DoCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const
{
    const int r = CompareTextLocale(a->text(SortColumn), b->text(SortColumn), true);
    return SortDescending ? -r : r;
}

void TColGrid::DoSelect()
{
    if (selecting_)
        return;
    // When a click or key leaves nothing selected but a current row exists, that row is selected
    // again, so one row stays selected.
    if (selectedItems().isEmpty() && currentItem()) {
        selecting_ = true;
        currentItem()->setSelected(true);
        selecting_ = false;
    }
}

std::vector<int> TColGrid::WidthsByCaption() const
{
    // -1 marks a caption no column shows, and Apply leaves that width alone.
    std::vector<int> widths(size_t(columnCount()), -1);
    for (int i = 0; i < columnCount(); ++i) {
        // Example: CaptionList A,B with the header showing B,A fills widths[1] from column 0 and
        // widths[0] from column 1.
        const int k = CaptionList.indexOf(headerItem()->text(i));
        if (k >= 0 && k < columnCount())
            widths[size_t(k)] = columnWidth(i);
    }
    return widths;
}

void TColGrid::Apply(const std::vector<int>& widths)
{
    for (int i = 0; i < columnCount() && i < CaptionList.size(); ++i) {
        if (widths[size_t(i)] >= 0)
            setColumnWidth(i, widths[size_t(i)]);
        headerItem()->setText(i, CaptionList[i]);
    }
}

void TColGrid::UpdColCap()
{
    if (CaptionList.size() != columnCount())
        return;
    Apply(WidthsByCaption());
}

void TColGrid::SetColCap(const QStringList& captions)
{
    if (captions.size() != CaptionList.size() || CaptionList.size() != columnCount())
        return;
    // Widths are read under the old captions before CaptionList is replaced, so each position
    // keeps its width.
    const auto widths = WidthsByCaption();
    CaptionList = captions;
    Apply(widths);
}

bool TColGrid::ChildControl(QObject* receiver, QEvent* event)
{
    if (!IsHeaderMouseEvent(this, receiver, event))
        return false;
    if (HintWin)
        HintWin->HideHintWin();
    if (CaptionList.size() == columnCount())
        for (int i = 0; i < columnCount(); ++i)
            if (headerItem()->text(i) != CaptionList[i]) {
                UpdColCap();
                break;
            }
    return RefuseHeaderResize(this, event, colResize_);
}

void TColGrid::keyPressEvent(QKeyEvent* event)
{
    // Ctrl with keypad plus never reaches the base class.
    if (IsCtrlKeypadPlus(event))
        return;
    QTreeWidget::keyPressEvent(event);
}

void TColGrid::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    // Runs after the base press, which may have cleared the selection.
    DoSelect();
}

} // namespace nv::comp
