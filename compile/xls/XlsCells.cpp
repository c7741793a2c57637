/*
 * Turns the cells of an .XLS workbook's first worksheet into text through libfreexl. ReadXlsCells
 * opens the file, selects sheet 0 and reads row by row, one column after another; CellText maps
 * each typed cell value to text, and SheetNumberText formats doubles. The first library error ends
 * the read, and FreexlError turns its code into a reason.
 */
#include "XlsCells.h"

#include <freexl.h>

#include <charconv>
#include <cmath>

namespace nv {

std::string SheetNumberText(double value)
{
    // Positive and negative zero compare equal, so both print "0".
    if (value == 0)
        return "0"; // also -0
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    char buf[64];
    std::to_chars_result r;
    // A whole number below 1e15 in size prints with no fraction (42.0 gives "42"). Any other value
    // uses 15 significant digits in the general form, e.g. 0.1 gives "0.1" and 1e20 gives "1E+20".
    // to_chars ignores the locale, so the separator is always ".".
    if (std::fabs(value) < 1e15 && std::trunc(value) == value)
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
    else
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, r.ptr);
    // Only an exponent letter can be a lower-case "e" in this output, so raising it changes
    // nothing else.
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

std::string CellText(const FreeXL_CellValue& cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT: return std::to_string(cell.value.int_value);
    case FREEXL_CELL_DOUBLE: return SheetNumberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    // Text, date and time cells all arrive from the library as text; a null text pointer reads as
    // empty.
    case FREEXL_CELL_TIME: return cell.value.text_value ? std::string(cell.value.text_value) : std::string();
    default: return std::string();
    }
}

} // namespace

bool ReadXlsCells(const std::string& path, int rows, int columns, std::vector<std::string>& cells, std::string& error)
{
    const void* handle = nullptr;
    int rc = freexl_open(path.c_str(), &handle);
    if (rc == FREEXL_OK)
        rc = freexl_select_active_worksheet(handle, 0);
    // Both loops stop at the first error, and rows and columns count from 0 here. A position the
    // library reports as outside the sheet still adds an empty cell, so a successful read holds
    // exactly rows × columns cells.
    for (int row = 0; rc == FREEXL_OK && row < rows; ++row)
        for (int column = 0; rc == FREEXL_OK && column < columns; ++column) {
            FreeXL_CellValue cell{};
            rc = freexl_get_cell_value(handle, unsigned(row), static_cast<unsigned short>(column), &cell);
            if (rc == FREEXL_ILLEGAL_CELL_ROW_COL) {
                cells.emplace_back();
                rc = FREEXL_OK;
            } else if (rc == FREEXL_OK) {
                cells.push_back(CellText(cell));
            }
        }
    // The handle is closed after a failure too, whenever open set it.
    if (handle)
        freexl_close(handle);
    // On failure, cells keeps the texts read before the failing cell.
    if (rc != FREEXL_OK) {
        error = FreexlError(rc);
        return false;
    }
    return true;
}

} // namespace nv
