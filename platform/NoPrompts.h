// Prompts for programs that run the logic with nobody to ask (benchmarks,
// fuzz targets): every message is cancelled, no file is chosen and no
// dialog is shown.
#pragma once

#include "Prompts.h"

#include <optional>
#include <string>

namespace nv {

class NoPrompts : public Prompts {
public:
    MsgAnswer MessageBox(const MessageRequest&) override { return MsgAnswer::Cancel; }
    std::optional<std::string> OpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }
    DialogResult ShowModal(const std::string&) override { return DialogResult::Cancel; }
};

} // namespace nv
