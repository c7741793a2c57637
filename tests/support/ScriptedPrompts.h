// Prompts answered from a script. Every prompt must be expected, in order;
// anything else fails the running test.
#pragma once

#include "Prompts.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace nv::test {

struct PromptStep {
    enum Kind { Message, Open, Save, Modal } kind = Message;
    // Message: the text must contain this; Modal: the dialog name must equal it.
    std::string match;
    MsgAnswer answer = MsgAnswer::Ok;
    std::optional<std::string> file; // Open/Save
    DialogResult result = DialogResult::Ok;
    // Runs when the step is taken (a dialog's own work on the state).
    std::function<void()> action;
};

class ScriptedPrompts : public Prompts {
public:
    ScriptedPrompts() = default;
    ~ScriptedPrompts() override;

    ScriptedPrompts& ExpectMessage(std::string containing, MsgAnswer answer = MsgAnswer::Ok,
                                   std::function<void()> action = {});
    ScriptedPrompts& ExpectOpen(std::optional<std::string> file);
    ScriptedPrompts& ExpectSave(std::optional<std::string> file);
    ScriptedPrompts& ExpectModal(std::string name, DialogResult result = DialogResult::Ok,
                                 std::function<void()> action = {});

    MsgAnswer MessageBox(const MessageRequest& request) override;
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
    DialogResult ShowModal(const std::string& dialogName) override;

    // Everything shown, in order ("message: text", "open: title", ...).
    const std::vector<std::string>& Shown() const { return shown_; }
    std::vector<MessageRequest> messages;
    std::vector<FileDialogRequest> fileDialogs;
    bool AllUsed() const { return steps_.empty(); }

private:
    PromptStep Take(PromptStep::Kind kind, const std::string& what);
    std::deque<PromptStep> steps_;
    std::vector<std::string> shown_;
};

} // namespace nv::test
