// TColGrid: a report-style list the application fills row by row (AddRow),
// sorted by a click on a column header, always with one row selected; its
// columns can be re-labelled, each caption keeping its column's width.
#pragma once

#include <QTreeWidget>

namespace nv::comp {

class TColGrid : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int DataRole = Qt::UserRole;

    explicit TColGrid(QWidget* parent = nullptr);
    ~TColGrid() override;

    bool ColResize() const { return colResize_; }
    void SetColResize(bool value);

    void Loaded();
    // Adds a row when `cells` has one text per column; the caption is taken
    // out of the caller's list. Each text becomes one cell as it is.
    bool AddRow(QStringList& cells, const QVariant& data);

    void DoColClick(int column);
    int DoCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const;
    void DoSelect();

    void UpdColCap();
    void SetColCap(const QStringList& captions);
    bool ChildControl(QObject* receiver, QEvent* event);

    QStringList CaptionList;
    int SortColumn = 0;
    int PrevSortColumn = -1;
    bool SortDescending = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Widths by caption position, taken from the columns showing them.
    std::vector<int> WidthsByCaption() const;
    void Apply(const std::vector<int>& widths);

    bool colResize_ = false;
    bool selecting_ = false;
};

} // namespace nv::comp
