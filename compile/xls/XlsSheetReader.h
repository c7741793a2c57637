// The .XLS workbook reader on libfreexl (BIFF2 to BIFF8 workbooks, as Excel
// 97-2003 and older write them).
//
// Cell texts: a text cell as it is (UTF-8); an integer without a fraction;
// another number in the general form with "." as decimal separator and up
// to 15 significant digits (1.5, 0.001, 1E+20), whatever the process's
// locale; a date, date-time or time as "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS"
// or "HH:MM:SS"; an empty cell, or a cell outside the sheet, as empty text.
#pragma once

#include "SheetReader.h"

#include <string>

namespace nv {

// The text of a number cell, by the rule above.
std::string SheetNumberText(double value);

class XlsSheetReader : public SheetReader {
public:
    bool Ready() override { return true; }
    std::unique_ptr<SheetWorkbook> Open(const std::string& path, std::string* error = nullptr) override;
};

} // namespace nv
