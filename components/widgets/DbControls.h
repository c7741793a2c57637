// Data-bound controls: TDBCBox, a drop-down list of one field's values over
// all records, whose choice moves the data set; TDBStrGrid, a grid of the
// records (one per row under a header row) whose edits go back into the
// data set, sorted by a click on a header cell, its current row and the
// data set's record moving together.
#pragma once

#include "ColListView.h"
#include "DataSet.h"
#include "HintWin.h"

#include <QComboBox>
#include <QPointer>
#include <QTableWidget>

#include <functional>

namespace nv::comp {

class TDBCBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDBCBox(QWidget* parent = nullptr);

    QPointer<TDataSet> ItemSource;
    QString FieldName;
    // Called with the key after the box's own handling (0: swallowed).
    std::function<void(TDBCBox* sender, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;

    void LoadItems();
    void SelectItem(const QVariant& value, bool doClick);
    void Click();
    void KeyDown(int& key, Qt::KeyboardModifiers shift);
    bool DroppedDown() const { return dropped_; }

    void showPopup() override;
    void hidePopup() override;

signals:
    void Clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Usable() const;
    bool dropped_ = false;
};

class TDBStrGrid : public QTableWidget, public GridHintSource {
    Q_OBJECT
public:
    explicit TDBStrGrid(QWidget* parent = nullptr);
    ~TDBStrGrid() override;

    void SetFieldNames(const QStringList& lines) { fieldNames_ = lines; }
    void SetColNames(const QStringList& lines) { colNames_ = lines; }
    void SetReadOnlyCol(const QStringList& lines) { readOnlyCol_ = lines; }
    QStringList FieldNames() const { return fieldNames_; }
    QStringList ColNames() const { return colNames_; }
    QStringList ReadOnlyCol() const { return readOnlyCol_; }
    QPointer<TDataSet> ItemSource;
    int DefaultSortedCol = 0;
    // Fixed columns at the left (row 0 is always the header row).
    int FixedCols = 1;

    void Loaded();
    void LoadItems();
    void StrRefresh();
    // Writes an edited cell into the record of its row; false (with the
    // cell restored and ErrorReported) when the data set refuses it.
    bool UpdateDataSet(int col, int row, const QString& value);

    TColListView* ListView() const { return listView_; }
    // Editing as the current column allows it.
    bool Editing() const { return editing_; }
    // The column may take an edit now.
    bool CanEdit(int col) const;
    QString GetEditText(int col, int row) const;
    void HeaderClick(int col);

    void HintCell(int col, int row, QString& text, bool& editing, bool& custom) override;

    QString LastError() const { return lastError_; }

signals:
    void ErrorReported(const QString& text);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    friend class DbGridDelegate;
    void SetEditing(bool on);
    void ReportError(const QString& text);
    void SetCell(int row, int col, const QString& text);
    void FollowDataSet();
    void CommitPendingEdit();
    void UpdateEditingFor(int col);

    QStringList fieldNames_, colNames_, readOnlyCol_;
    TColListView* listView_ = nullptr;
    bool editing_ = false;
    bool syncing_ = false;
    QString lastError_;
    QPointer<QWidget> editor_;
};

} // namespace nv::comp
