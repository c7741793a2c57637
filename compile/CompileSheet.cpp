/*
 * Helpers for the compile window's sheets. They find the sheet folder, list its .XLS and .CSV
 * files and cut a CSV text into lines. .XLS device rows are turned into ';'-joined texts, and
 * SplitSheetRow takes such a text apart into device, hardware version, CPU, addresses, target
 * version and file. Small text helpers upper-case ASCII and show control characters for messages;
 * nothing here keeps state between calls.
 */
#include "CompileSheet.h"

#include "Files.h"
#include "SheetReader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace nv {

// Only a to z change; bytes of 0x80 and above pass as they are.
std::string UpperText(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

bool HasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Printable bytes and bytes of 0x80 and above are copied unchanged. Any other byte is shown by its
// high and low nibble looked up as hex digits, so 0x1B becomes \x1B.
std::string ShowControlCharacters(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F)
            out += c;
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += "\\x" + std::string{"0123456789ABCDEF"[u >> 4], "0123456789ABCDEF"[u & 15]};
    }
    return out;
}

std::string CompileSheetFolder(const std::string& compFilesDir, const std::string& exeDir)
{
    if (!compFilesDir.empty()) {
        // A relative setting such as "sheets" is joined to exeDir; a setting that names no
        // existing folder falls back to exeDir without a message.
        const std::string dir = fs::path(compFilesDir).is_absolute() ? compFilesDir : JoinPath(exeDir, compFilesDir);
        if (DirectoryExists(dir))
            return dir;
    }
    return exeDir;
}

std::vector<std::string> CsvSheetLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            // CR LF counts as one break: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps the
            // empty line between them.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

std::string SheetExtension(std::string_view name)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!name.empty() && blank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && blank(name.back()))
        name.remove_suffix(1);
    const auto dot = name.find_last_of('.');
    const auto slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a folder, so "dir.v1/sheet" has no extension, while "
    // book.xls " gives ".XLS".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
        return "";
    return UpperText(name.substr(dot));
}

std::vector<std::string> ListCompileSheets(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Any error while opening or stepping through the folder ends the listing with what was found
    // so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc))
            continue;
        const std::string name = it->path().filename().string();
        const std::string ext = UpperText(it->path().extension().string());
        if (ext == ".XLS" || ext == ".CSV")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = UpperText(a), ub = UpperText(b);
        // Sorts without regard to case, with byte order breaking ties so that "A.csv" and "a.csv"
        // always come out in the same order.
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

const std::vector<std::string> SheetDeviceCodes = {"CP", "PSTN", "GSM", "HA", "KB", "VOICE", "VM",
                                                   "RFT", "HZE", "TUI", "CM", "CE", "LF", "DF"};

bool IsSheetDeviceRow(const std::string& upperColumnB)
{
    // Codes match anywhere in the text, so "KB2" matches "KB"; any text containing "HW" is the
    // heading and never a device row.
    if (upperColumnB.empty() || upperColumnB.find("HW") != std::string::npos)
        return false;
    return std::any_of(SheetDeviceCodes.begin(), SheetDeviceCodes.end(),
                       [&](const std::string& code) { return upperColumnB.find(code) != std::string::npos; });
}

bool ReadSheetRows(SheetWorkbook& book, std::vector<std::string>& rows)
{
    // Rows are counted from 1 and columns from 0, so column 1 is B and columns 0 to 11 are A to L.
    for (int row = 1; row <= SheetRowsRead; ++row) {
        const auto b = book.CellText(row, 1);
        if (!b)
            return false;
        const std::string upperB = UpperText(*b);
        if (!IsSheetDeviceRow(upperB))
            continue;
        std::string joined;
        for (int column = 0; column < SheetColumns; ++column) {
            const auto cell = column == 1 ? std::optional<std::string>(upperB) : book.CellText(row, column);
            if (!cell)
                return false;
            if (column > 0)
                joined += ';';
            joined += *cell;
        }
        rows.push_back(std::move(joined));
    }
    return true;
}

std::string SheetTargetFirmware(std::string text)
{
    // "AB123456$CD" loses its "$" to become "AB123456CD" (10 characters) and then gets ten "Z"s; a
    // text that still has 20 or more characters after the removal is not padded.
    if (text.size() > 8 && text[8] == '$') {
        text.erase(8, 1);
        if (text.size() < 20)
            text.append(20 - text.size(), 'Z');
    }
    return text;
}

SheetRowFields SplitSheetRow(std::string_view text)
{
    // The text before the first ";", removed with its ";"; empty (and the
    // text left alone) when no ";" is left.
    auto next = [&text]() {
        // The last field has no ';' after it, so next() never returns it; it stays in text for
        // File below.
        const auto semi = text.find(';');
        if (semi == std::string_view::npos)
            return std::string();
        std::string field(text.substr(0, semi));
        text.remove_prefix(semi + 1);
        return field;
    };
    SheetRowFields f;
    f.Device = next();
    f.HWV = next();
    next();
    std::string field4 = next();
    // When field 4 is not a processor name, field 5 is read as CPU instead, and every later field
    // shifts one place.
    if (field4.compare(0, 3, "FUJ") == 0 || field4.compare(0, 3, "PIC") == 0)
        f.CPU = std::move(field4);
    else
        f.CPU = next();
    f.SA = next();
    f.EA = next();
    for (int i = 0; i < 3; ++i)
        next();
    f.TargetFirmware = SheetTargetFirmware(next());
    // File is the remaining text up to the next ';', or all of it when no ';' is left.
    f.File = std::string(text.substr(0, text.find(';')));
    return f;
}

} // namespace nv
