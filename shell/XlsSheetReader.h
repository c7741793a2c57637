// The .XLS reader of the compile window: the workbook is parsed by the
// helper program NorvaneXlsRead (XlsCells.h) beside the program, started
// for each workbook; this side only reads the helper's answer. A helper that
// crashes, hangs or answers out of form makes the workbook unreadable
// ("Can't open file:"), nothing worse. Without the helper the reader is not
// ready (the compile window then says it cannot read .XLS sheets, and its
// log names the helper's path).
//
// The helper reads the cells the compile sheets use, A to L of rows 1 to 20
// of the first worksheet; every other cell reads as empty text.
#pragma once

#include "SheetReader.h"

#include <string>

namespace nv {

class ProcessRunner;

inline constexpr const char* XlsHelperName = "NorvaneXlsRead";

class XlsSheetReader : public SheetReader {
public:
    // `helperPath`: the absolute path of NorvaneXlsRead.
    XlsSheetReader(ProcessRunner& runner, std::string helperPath);
    bool Ready() override;
    // Names the helper that was not found or cannot be run.
    std::string NotReadyReason() override;
    std::unique_ptr<SheetWorkbook> Open(const std::string& path, std::string* error = nullptr) override;

    int timeoutMs = 20000;

private:
    ProcessRunner& runner_;
    std::string helper_;
};

} // namespace nv
