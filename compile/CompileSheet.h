// Compile sheets: the sheet folder and its list, the rows of an .XLS sheet,
// and the split of one sheet row into the fields of a compile row. No
// program state; the compile window (KQCompile.h) puts them together.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nv {

class SheetWorkbook;

inline constexpr int CompileRowCount = 19; // rows of the compile window
inline constexpr int SheetRowsRead = 20;   // rows 1 to 20 of an .XLS sheet
inline constexpr int SheetColumns = 12;    // cells A to L

// The folder the sheets are listed from: `compFilesDir` (relative to the
// program's folder when not absolute) when it is set and is a folder, else
// the program's folder.
std::string CompileSheetFolder(const std::string& compFilesDir, const std::string& exeDir);

// The plain files of `folder` whose extension is ".XLS" or ".CSV" (any
// case), sorted by name; empty when the folder cannot be read.
std::vector<std::string> ListCompileSheets(const std::string& folder);

// The lines of a CSV sheet: CR LF, LF or a lone CR end a line; a line
// break after the last line adds no further line.
std::vector<std::string> CsvSheetLines(std::string_view text);

// The upper-cased extension of a sheet name after blanks and control
// characters at both ends are trimmed (".XLS", ".CSV", ...); "" for none.
std::string SheetExtension(std::string_view name);

// The texts of a sheet's device codes; a column-B text that contains one of
// them (and not "HW", the heading) makes an .XLS row a device row.
extern const std::vector<std::string> SheetDeviceCodes;
// Whether the upper-cased column-B text of an .XLS row makes it a device row.
bool IsSheetDeviceRow(const std::string& upperColumnB);

// Reads rows 1 to 20 of the workbook's first sheet: each device row becomes
// the texts of A to L joined by ";", column B upper-cased, appended to
// `rows`. False when a cell could not be read; the rows read before stay.
bool ReadSheetRows(SheetWorkbook& book, std::vector<std::string>& rows);

// One sheet row split into the texts of a compile row.
struct SheetRowFields {
    std::string Device, HWV, CPU, SA, EA, TargetFirmware, File;
};

// The split: field 1 Device, 2 HWV; when field 4 begins with "FUJ" or "PIC"
// it is CPU, else the next field is; then SA and EA, three fields dropped,
// the target version, and the rest up to the next ";" is File. A field is
// only taken while the text still holds a ";" (else it stays empty).
SheetRowFields SplitSheetRow(std::string_view text);

// The target version rule: a ninth character "$" is removed and the text is
// padded with "Z" to 20 characters.
std::string SheetTargetFirmware(std::string text);

// ASCII upper case.
std::string UpperText(std::string_view text);

// True when the text holds a character below 0x20 or 0x7F. Such a text
// written into the update description could start a new line there.
bool HasControlCharacter(std::string_view text);
// The text with each such character shown as \r, \n, \t or \xHH, for a
// message that names it.
std::string ShowControlCharacters(std::string_view text);

} // namespace nv
