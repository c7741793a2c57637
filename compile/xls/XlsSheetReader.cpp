/*
 * Implements SheetReader on libfreexl inside the calling process. Open opens the file and selects
 * worksheet 0; the XlsWorkbook it returns owns the library handle and closes it when destroyed.
 * CellText then reads one cell per call, turning the 1-based row into the library's 0-based one.
 * SheetNumberText and FreexlError format numbers and error codes the same way XlsCells.cpp does.
 */
#include "XlsSheetReader.h"

#include <freexl.h>

#include <charconv>
#include <cmath>

namespace nv {

std::string SheetNumberText(double value)
{
    if (value == 0)
        return "0"; // also -0
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    char buf[64];
    std::to_chars_result r;
    // Whole numbers below 1e15 in size lose the fraction (7.0 gives "7"); others get 15
    // significant digits with the exponent letter raised (1e20 gives "1E+20").
    if (std::fabs(value) < 1e15 && std::trunc(value) == value)
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
    else
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, r.ptr);
    for (auto& c : text)
        if (c == 'e')
            c = 'E';
    return text;
}

namespace {

std::string FreexlError(int rc)
{
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND: return "file not found";
    case FREEXL_INSUFFICIENT_MEMORY: return "not enough memory";
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX: return "the workbook has no worksheet";
    default: return "not a readable .xls workbook (" + std::to_string(rc) + ")";
    }
}

class XlsWorkbook : public SheetWorkbook {
public:
    explicit XlsWorkbook(const void* handle) : handle_(handle) {}
    ~XlsWorkbook() override { freexl_close(handle_); }
    // Copying is deleted, since each copy would close the same handle.
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    std::optional<std::string> CellText(int row, int column) override
    {
        // Row 0, negative columns and columns beyond the library's 16-bit column index read as
        // empty text, not as a failure.
        if (row < 1 || column < 0 || column > 0xFFFF)
            return std::string();
        FreeXL_CellValue cell{};
        // row - 1 turns the interface's 1-based row into the library's 0-based one.
        const int rc = freexl_get_cell_value(handle_, unsigned(row - 1), static_cast<unsigned short>(column), &cell);
        if (rc == FREEXL_ILLEGAL_CELL_ROW_COL)
            return std::string();
        // Any library failure other than outside the sheet gives nullopt, unlike an empty cell.
        if (rc != FREEXL_OK)
            return std::nullopt;
        switch (cell.type) {
        case FREEXL_CELL_INT: return std::to_string(cell.value.int_value);
        case FREEXL_CELL_DOUBLE: return SheetNumberText(cell.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: return cell.value.text_value ? std::string(cell.value.text_value) : std::string();
        default: return std::string();
        }
    }

private:
    const void* handle_;
};

} // namespace

std::unique_ptr<SheetWorkbook> XlsSheetReader::Open(const std::string& path, std::string* error)
{
    const void* handle = nullptr;
    int rc = freexl_open(path.c_str(), &handle);
    if (rc == FREEXL_OK)
        rc = freexl_select_active_worksheet(handle, 0);
    if (rc != FREEXL_OK) {
        // A handle opened before a failed sheet selection is closed here, since no XlsWorkbook
        // will own it.
        if (handle)
            freexl_close(handle);
        if (error)
            *error = FreexlError(rc);
        return nullptr;
    }
    return std::make_unique<XlsWorkbook>(handle);
}

} // namespace nv
