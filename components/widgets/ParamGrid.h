// TParamGrid: a string grid that shows array parameters side by side, one
// column per parameter of a chain (Parameter, then each NextColParam), one
// row per item. Row 0 holds the names, column 0 the row numbers or texts of
// the application's choice. One hidden TParEdit is the editor of the
// current cell: it must accept its value before the current cell may change.
#pragma once

#include "HintWin.h"
#include "ParEdit.h"

#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <vector>

namespace nv::comp {

using TPGridBeforeSetTextEvent = std::function<void(QObject* sender, int acol, int arow, QString& text)>;
using TPGridOnGetHintTextEvent = std::function<void(QObject* sender, int acol, int arow, std::string& text)>;
using TGridKeyDownEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;

class TParamGrid : public QTableWidget, public GridHintSource {
    Q_OBJECT
public:
    explicit TParamGrid(QWidget* parent = nullptr);
    ~TParamGrid() override;

    // Published properties.
    TParameter* Parameter = nullptr;
    QStringList FixedColText;
    QStringList ReadOnlyCol; // one line per data column; "1" makes it read-only
    bool Dependent = false;
    bool AllowRowSel = false;
    TNotifyEvent OnSetText;
    TNotifyEvent OnSetAllText;
    TPGridBeforeSetTextEvent BeforeSetText;
    TPEditTextEvent BeforeUpdate;
    TPGridOnGetHintTextEvent OnGetHintText;
    TKeyPressEvent OnKeyPress;
    TGridKeyDownEvent OnKeyDown;
    // The application's cell-selection event: false refuses the cell.
    std::function<bool(int acol, int arow)> OnSelectCell;

    // State.
    TParEdit* PEditor;
    std::vector<TParameter*> ColParams; // parameter of column c at entry c - 1
    std::vector<std::vector<uint8_t>> CellEnabled; // per column; empty: not built (all enabled)
    std::vector<std::vector<uint8_t>> CellMarked;  // per column; empty: not built (none marked)
    std::vector<uint8_t> RowSel;
    bool ArraysBuilt = false;
    int ArrayCols = 0;
    int CellAreaHeight = 0;
    bool Selecting = false;
    bool InKeyDown = false;
    bool ClickEntered = false;

    int Col() const { return col_; }
    int Row() const { return row_; }
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);

    void SetFixedColText(const QStringList& lines) { FixedColText = lines; }
    void SetReadOnlyCol(const QStringList& lines) { ReadOnlyCol = lines; }
    void Loaded();
    void SetupArrays(bool build);
    void AdjCellArea(bool expand);
    void SetText();
    void UpdateROnly();
    void ShowPEditor(bool focus);
    void ToggleRowSel();
    void UnSelAll();
    void CellSetEnabled(int acol, int arow, bool enabled, bool repaint);
    void CellSetMarked(int acol, int arow, bool marked, bool repaint);
    void ChangeMarked();
    // Tries to make (acol, arow) the current cell; false when refused.
    bool SelectCell(int acol, int arow);
    bool IsCellEnabled(int acol, int arow) const;
    bool IsCellMarked(int acol, int arow) const;
    bool IsRowSelected(int arow) const;
    bool ColumnReadOnly(int acol) const;
    // The grid's key handling (also reached from the editor).
    void GridKeyDown(QKeyEvent* event);

    // Column widths spread in proportion over `room` without drift.
    static std::vector<int> SpreadWidths(const std::vector<int>& widths, int room);

    void HintCell(int col, int row, QString& text, bool& editing, bool& custom) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void MoveCurrent(int col, int row);
    bool BaseAllows(int acol, int arow) const;
    void GrowArrays();
    QRect CellRect(int col, int row) const;

    int col_ = 1;
    int row_ = 1;
};

} // namespace nv::comp
