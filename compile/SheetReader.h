// The compile window's way into an .XLS workbook: a small interface of the
// program's own, so that the window's logic does not depend on the library
// that parses the workbook format (nv_xls, on libfreexl).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace nv {

// An opened workbook: the cells of its first worksheet as text.
class SheetWorkbook {
public:
    virtual ~SheetWorkbook() = default;
    // The text of a cell; `row` counts from 1, `column` from 0 (A). An empty
    // cell, or one outside the sheet, reads as empty text. nullopt when the
    // workbook could not be read at that cell.
    virtual std::optional<std::string> CellText(int row, int column) = 0;
};

class SheetReader {
public:
    virtual ~SheetReader() = default;
    // The reader can be used (the window's "Excel connected" flag); asked
    // each time the compile window is shown.
    virtual bool Ready() = 0;
    // Why the reader is not ready (for the log), for example the file it
    // needs and did not find; empty when it has nothing to say.
    virtual std::string NotReadyReason() { return {}; }
    // Opens the workbook at `path` with its first worksheet; nullptr, with a
    // reason in `error`, when it cannot be opened.
    virtual std::unique_ptr<SheetWorkbook> Open(const std::string& path, std::string* error = nullptr) = 0;
};

} // namespace nv
