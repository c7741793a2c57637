// The .XLS workbook parser on libfreexl (BIFF2 to BIFF8 workbooks, as Excel
// 97-2003 and older write them). It runs only inside the sheet-reading
// helper NorvaneXlsRead, never in the program: the library parses outside
// binary files and has faults of its own (a damaged workbook can make it
// read past its buffers), so whatever it does stays in that process.
//
// Cell texts: a text cell as it is (UTF-8); an integer without a fraction;
// another number in the general form with "." as decimal separator and up
// to 15 significant digits (1.5, 0.001, 1E+20), whatever the process's
// locale; a date, date-time or time as "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS"
// or "HH:MM:SS"; an empty cell, or a cell outside the sheet, as empty text.
#pragma once

#include <string>
#include <vector>

namespace nv {

// The text of a number cell, by the rule above.
std::string SheetNumberText(double value);

// Reads the cells of rows 1 to `rows`, columns A to column `columns` of the
// first worksheet, row by row, into `cells`. False, with a reason, when the
// workbook cannot be opened or a cell cannot be read.
bool ReadXlsCells(const std::string& path, int rows, int columns, std::vector<std::string>& cells,
                  std::string& error);

} // namespace nv
