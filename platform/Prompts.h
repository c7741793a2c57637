// Prompt seam: message boxes, file dialogs and the program's modal dialogs.
// The program shows real windows; tests answer from a script.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nv {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgAnswer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct MessageRequest {
    std::string text;
    std::string caption;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    // Place over the middle of this rectangle (left, top, width, height)
    // instead of the screen's; empty when the box goes where it likes.
    std::vector<int> placeOver;
    // Put the box's top-left corner here (x, y) instead; empty when unused.
    std::vector<int> placeAt;
    // The box is at least this big (width, height); empty when unused.
    std::vector<int> size;
};

struct FileDialogRequest {
    std::string title;
    std::string initialDir;
    std::string fileName;     // e.g. "*.log"
    std::string defaultExt;   // without the dot
    std::string filter;       // "Log files (*.log)"
    bool overwritePrompt = false;
    bool mustExist = false;
};

// The modal dialogs of the program, by the class name of their window.
// The dialog's own logic reads and writes the program state; the seam only
// shows it and reports how it ended.
enum class DialogResult { Ok, Cancel };

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual MsgAnswer MessageBox(const MessageRequest& request) = 0;
    virtual std::optional<std::string> OpenFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
    virtual DialogResult ShowModal(const std::string& dialogName) = 0;

    // Shorthand for the common box.
    MsgAnswer Ask(const std::string& text, const std::string& caption,
                  MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None)
    {
        return MessageBox(MessageRequest{text, caption, buttons, icon, {}, {}, {}});
    }
};

} // namespace nv
