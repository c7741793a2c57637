/*
 * Reads .XLS workbooks by running the helper program on each one and parsing its answer into a
 * fixed grid of cells. Open starts the helper with the workbook path and the row and column
 * counts, maps each way the run can fail to an error text, and on success wraps the parsed cells
 * in a HelperWorkbook that serves CellText from memory.
 */
#include "XlsSheetReader.h"

#include "CompileSheet.h"
#include "Process.h"

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nv {

namespace {

// At most 32767 characters of at most 3 bytes per cell, with its length.
constexpr size_t kMaxAnswer = size_t(SheetRowsRead) * SheetColumns * (32767 * 3 + 8) + 16;

class HelperWorkbook : public SheetWorkbook {
public:
    explicit HelperWorkbook(std::vector<std::string> cells) : cells_(std::move(cells)) {}
    std::optional<std::string> CellText(int row, int column) override
    {
        // Cells outside the read rows or columns give empty text, never nullopt; rows count from
        // 1, columns from 0.
        if (row < 1 || row > SheetRowsRead || column < 0 || column >= SheetColumns)
            return std::string();
        // Row-major: row 2, column 3 is cell SheetColumns + 3; ParseAnswer only succeeds with
        // every cell present, so the index stays inside the vector.
        return cells_[size_t((row - 1) * SheetColumns + column)];
    }

private:
    std::vector<std::string> cells_;
};

// The helper's answer: "OK\n" and 240 length-prefixed cells, nothing more.
bool ParseAnswer(const std::string& out, std::vector<std::string>& cells)
{
    if (out.compare(0, 3, "OK\n") != 0)
        return false;
    size_t pos = 3;
    for (int i = 0; i < SheetRowsRead * SheetColumns; ++i) {
        size_t len = 0;
        size_t digits = 0;
        // At most seven length digits; an eighth then stands where the colon must be and the
        // answer is refused. Example: "3:abc" gives "abc", "0:" an empty cell.
        while (pos < out.size() && out[pos] >= '0' && out[pos] <= '9' && digits < 7) {
            len = len * 10 + size_t(out[pos] - '0');
            ++pos;
            ++digits;
        }
        // The length must fit in what follows the colon, so a short answer is refused instead of
        // read past its end.
        if (digits == 0 || pos >= out.size() || out[pos] != ':' || out.size() - pos - 1 < len)
            return false;
        cells.push_back(out.substr(pos + 1, len));
        pos += 1 + len;
    }
    // Bytes after the last cell also refuse the answer.
    return pos == out.size();
}

} // namespace

XlsSheetReader::XlsSheetReader(ProcessRunner& runner, std::string helperPath)
    : runner_(runner), helper_(std::move(helperPath))
{
}

bool XlsSheetReader::Ready()
{
    return NotReadyReason().empty();
}

std::string XlsSheetReader::NotReadyReason()
{
    struct stat st {};
    // Missing, not a regular file, or not executable by this process each give their own message;
    // an empty reason means ready.
    if (::stat(helper_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "The sheet helper was not found: " + helper_;
    if (::access(helper_.c_str(), X_OK) != 0)
        return "The sheet helper cannot be run: " + helper_;
    return {};
}

std::unique_ptr<SheetWorkbook> XlsSheetReader::Open(const std::string& path, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    const ProcessResult r = runner_.Run(helper_, {path, std::to_string(SheetRowsRead), std::to_string(SheetColumns)},
                                        timeoutMs, kMaxAnswer);
    if (!r.started)
        return fail("the sheet reader " + helper_ + " could not be started: " + r.error);
    if (r.timedOut)
        return fail("the sheet reader did not finish");
    if (!r.exited)
        return fail("the sheet reader stopped on the workbook");
    // Exit 2 with "ERR\n" carries the helper's own reason, passed on as the error text.
    if (r.exitCode == 2 && r.output.compare(0, 4, "ERR\n") == 0)
        return fail(r.output.substr(4));
    std::vector<std::string> cells;
    if (r.exitCode != 0 || !ParseAnswer(r.output, cells))
        return fail("the sheet reader stopped on the workbook (exit " + std::to_string(r.exitCode) + ")");
    return std::make_unique<HelperWorkbook>(std::move(cells));
}

} // namespace nv
