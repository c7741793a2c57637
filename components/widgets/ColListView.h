// TColListView: a report-style list whose rows come from a data set, one
// column per FieldNames line ("field=type code"), sorted by a click on a
// column header, each row bound to its record by a bookmark so that
// focusing a row moves the data set to it. TColListViewTxt takes its rows
// from a tree view instead, which it can first fill from a tab-indented file.
#pragma once

#include "DataSet.h"
#include "ListFormat.h"

#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <vector>

namespace nv::comp {

class TColListView : public QTreeWidget {
    Q_OBJECT
public:
    // Item data roles: the row's bookmark (or data) in column 0, the sort
    // key of each cell in its column.
    static constexpr int DataRole = Qt::UserRole;
    static constexpr int KeyRole = Qt::UserRole + 1;

    explicit TColListView(QWidget* parent = nullptr);
    ~TColListView() override;

    // Published properties.
    bool ColResize() const { return colResize_; }
    void SetColResize(bool value);
    QStringList FieldNames;
    QStringList Filter;
    bool Filtered = false;
    bool Sorting() const { return sorting_; }
    void SetSorting(bool value);
    void SetSortingNoUpd(bool value);
    QPointer<TDataSet> ItemSource;
    bool ConstantCursor = false;
    // Called before a record (the data set stands on it) becomes a row.
    std::function<void(TColListView* sender, bool& add)> OnAddColListViewItem;
    // The header click, before the sort.
    std::function<void(TColListView* sender, int column)> OnColumnClick;

    // The columns the form gives the list (captions, in creation order).
    // A list without columns becomes a one-column list at Loaded.
    void SetColumns(const QStringList& captions);
    bool ListStyle() const { return listStyle_; }

    // After the form is built: the captions are taken and the package's
    // date-time format is built (once per program).
    virtual void Loaded();
    virtual void LoadItems();
    bool AddRow(QStringList& cells, const QVariant& data, int imageIndex = -1,
                const std::vector<CellKey>* keys = nullptr);
    void ColClick(int column);
    void CustSort(int column);
    int DoCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const;

    bool SelectItem(const QVariant& value);
    bool SelectItem(const QString& value, const QVariant& data);
    bool SelectItem(const QVariant& value, const QString& subText, int subIndex);

    void UpdColCap();
    void SetColCap(const QStringList& captions);

    // The application passes the events meant for the list's header (from
    // its own application-wide filter); true: the event is to be dropped.
    bool ChildControl(QObject* receiver, QEvent* event);

    // The text of a cell of the row (column 0 the caption).
    QString CellText(int row, int column) const;
    // Sets a cell's text and sort key (after the data set took the value).
    void SetCellText(int row, int column, const QString& text);
    // Recomputes a row's texts from the current record of ItemSource.
    bool RefreshRowFromRecord(int row);
    int RowOfBookmark(const TBookmark& bookmark) const;
    int FocusedRow() const;
    void FocusRow(int row);
    // A column whose shown text is derived from the stored value (a packed
    // date or time, the first line of a text, a display hook, an unknown
    // type code): writing it back would destroy the value.
    bool DerivedColumn(int column) const;
    QString ColumnField(int column) const;

    // Unpublished state.
    QStringList CaptionList;
    int SortColumn = 0;
    int PrevSortColumn = -1;
    bool SortDescending = false;
    bool Loading = false;
    const QTreeWidgetItem* LastItem = nullptr; // compared, never dereferenced
    bool ScrollPending = false;
    // Close and reopen the data set before loading (off for a grid's list).
    bool FreshQuery = true;

    QString LastError() const { return lastError_; }

signals:
    void Changed(QTreeWidgetItem* item);
    void ErrorReported(const QString& text);

protected:
    struct Column {
        QString name;
        int code = -1;
        bool codeOk = false;
    };
    std::vector<Column> ParseFieldNames() const;
    int ColumnCode(int column) const;
    void SortRows();
    void ReportError(const QString& text);
    virtual void Change(QTreeWidgetItem* item);
    bool RecordCells(const std::vector<Column>& cols, QStringList& cells, std::vector<CellKey>& keys) const;
    void FinishLoad();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    bool autoSort_ = false;

private:
    bool colResize_ = false;
    bool sorting_ = true;
    bool listStyle_ = false;
    bool hasColumns_ = false;
    QString lastError_;
};

class TColListViewTxt : public TColListView {
    Q_OBJECT
public:
    explicit TColListViewTxt(QWidget* parent = nullptr);

    QPointer<QTreeWidget> TreeView;
    QString TreeViewFile;
    bool ShowSeconds = false;
    std::function<void(TColListViewTxt* sender, QTreeWidgetItem* node, bool& add)> OnAddTNode;

    void LoadItems() override;
    bool SelectItem(const QString& caption, const QString& childText, int childIndex);
    using TColListView::SelectItem;

    // The tree node a row stands for; null when the node is gone.
    QTreeWidgetItem* NodeOfRow(int row) const;

protected:
    void Change(QTreeWidgetItem* item) override;
};

// Shared by the list views: Control with the keypad's plus key (sizing all
// columns) is not passed on.
bool IsCtrlKeypadPlus(const QKeyEvent* event);
bool IsMouseEvent(const QEvent* event);
// The start of the list views' header event filter: whether `event` is a
// mouse event of `view`'s header (a Leave anywhere hides the hint window).
bool IsHeaderMouseEvent(const QTreeWidget* view, const QObject* receiver, const QEvent* event);
// Its end: with column sizing off, a press on the header while it shows a
// sizing cursor puts the arrow back and is swallowed (true).
bool RefuseHeaderResize(QTreeWidget* view, const QEvent* event, bool colResize);
// Reorders the top-level rows by `compare` (stable, safe for any answer),
// keeping the current and selected rows.
void ReorderRows(QTreeWidget* view, const std::function<int(QTreeWidgetItem*, QTreeWidgetItem*)>& compare);

} // namespace nv::comp
