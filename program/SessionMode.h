// The session mode: what DevStatus.INI records under [Status] "Mode" and
// what the next connect reads to tell an interrupted bootload session from a
// finished one. The session sets it (session/SessionFiles.h: SetSessionMode
// records it at once, SetSessionModeUnrecorded leaves it to the next full
// rewrite of the file).
#pragma once

#include <string>

namespace nv {

// The recorded texts; "Normal" and "Bootload" are the devices' mode texts
// ([Device mode]) too.
inline constexpr const char* ModeNormal = "Normal";
inline constexpr const char* ModeInit = "Init";
inline constexpr const char* ModeBootload = "Bootload";

enum class SessionModeValue {
    None,     // the empty text: at start-up, and while a fresh connect switches the BUS to normal mode
    Normal,   // "Normal"
    Init,     // "Init": the connection module is being found
    Bootload, // "Bootload": devices may be in bootload mode; the next connect resumes
    Other,    // a text read from the file that names none of the above
};

// The text recorded for a mode; Other has none of its own (empty).
const char* SessionModeText(SessionModeValue mode);

// The mode together with its text. A Mode text read from the file that names
// none of the program's modes (another letter case, a word of another
// version) is kept as it was read: it is written back unchanged by the next
// rewrite of the file, and reads as no bootload session.
class SessionModeState {
public:
    SessionModeState() = default;
    explicit SessionModeState(SessionModeValue mode) : value_(mode), text_(SessionModeText(mode)) {}
    // The four texts exactly, letter case included; any other text is Other.
    static SessionModeState FromText(std::string text);

    SessionModeValue Value() const { return value_; }
    const std::string& Text() const { return text_; }
    bool operator==(SessionModeValue mode) const { return value_ == mode; }

private:
    SessionModeValue value_ = SessionModeValue::None;
    std::string text_;
};

} // namespace nv
