/*
 * Answers the program's prompts from a queue of expected steps that the Expect methods append to
 * and return the object from, so calls can be chained. Each prompt override records its request,
 * then Take checks it against the front step, runs that step's action and returns its answer, file
 * or result. A prompt whose kind differs from the front step fails the test and is answered with
 * Cancel. The destructor fails the test if any expected step was never reached.
 */
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace nv::test {

ScriptedPrompts::~ScriptedPrompts()
{
    // Reports how many steps were left and the match text of the first one.
    EXPECT_TRUE(steps_.empty()) << "prompts expected but never shown: " << steps_.size()
                                << (steps_.empty() ? "" : " (first: " + steps_.front().match + ")");
}

ScriptedPrompts& ScriptedPrompts::ExpectMessage(std::string containing, MsgAnswer answer,
                                                std::function<void()> action)
{
    PromptStep s;
    s.action = std::move(action);
    s.kind = PromptStep::Message;
    s.match = std::move(containing);
    s.answer = answer;
    steps_.push_back(std::move(s));
    return *this;
}

ScriptedPrompts& ScriptedPrompts::ExpectOpen(std::optional<std::string> file)
{
    PromptStep s;
    s.kind = PromptStep::Open;
    s.file = std::move(file);
    steps_.push_back(std::move(s));
    return *this;
}

ScriptedPrompts& ScriptedPrompts::ExpectSave(std::optional<std::string> file)
{
    PromptStep s;
    s.kind = PromptStep::Save;
    s.file = std::move(file);
    steps_.push_back(std::move(s));
    return *this;
}

ScriptedPrompts& ScriptedPrompts::ExpectModal(std::string name, DialogResult result, std::function<void()> action)
{
    PromptStep s;
    s.kind = PromptStep::Modal;
    s.match = std::move(name);
    s.result = result;
    s.action = std::move(action);
    steps_.push_back(std::move(s));
    return *this;
}

PromptStep ScriptedPrompts::Take(PromptStep::Kind kind, const std::string& what)
{
    // Indexed by PromptStep::Kind, so the order here must follow the enum: Message, Open, Save,
    // Modal.
    static const char* names[] = {"message", "open dialog", "save dialog", "dialog"};
    shown_.push_back(std::string(names[kind]) + ": " + what);
    // The queue is left untouched on a mismatch, so the expected step can still be met by a later
    // prompt.
    if (steps_.empty() || steps_.front().kind != kind) {
        ADD_FAILURE() << "unexpected " << names[kind] << ": " << what;
        PromptStep cancel;
        cancel.kind = kind;
        cancel.answer = MsgAnswer::Cancel;
        cancel.result = DialogResult::Cancel;
        return cancel;
    }
    // Message text is matched as a substring and a modal name exactly; Open and Save steps check
    // nothing about the title.
    PromptStep s = std::move(steps_.front());
    steps_.pop_front();
    if (kind == PromptStep::Message) {
        EXPECT_NE(what.find(s.match), std::string::npos) << "message \"" << what << "\" lacks \"" << s.match << "\"";
    }
    if (kind == PromptStep::Modal) {
        EXPECT_EQ(what, s.match);
    }
    // The step is already popped here, so an action that raises another prompt is matched against
    // the following step.
    if (s.action)
        s.action();
    return s;
}

MsgAnswer ScriptedPrompts::MessageBox(const MessageRequest& request)
{
    messages.push_back(request);
    // The request is recorded even when the prompt turns out to be unexpected.
    return Take(PromptStep::Message, request.text).answer;
}

std::optional<std::string> ScriptedPrompts::OpenFile(const FileDialogRequest& request)
{
    fileDialogs.push_back(request);
    return Take(PromptStep::Open, request.title).file;
}

std::optional<std::string> ScriptedPrompts::SaveFile(const FileDialogRequest& request)
{
    fileDialogs.push_back(request);
    return Take(PromptStep::Save, request.title).file;
}

DialogResult ScriptedPrompts::ShowModal(const std::string& dialogName)
{
    return Take(PromptStep::Modal, dialogName).result;
}

} // namespace nv::test
