// The log writer: one time-stamped line per event in the main window's log
// memo. Lines written on other threads are posted to the main thread, which
// appends them when it handles them (in the order posted).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nv {

class MainWindowState;

// A value from an outside file as a log line quotes it: whole when short,
// else its first `max` characters and how long it was.
std::string QuoteForLog(std::string_view value, size_t max = 256);
// The longest line the log takes; a longer one is cut like a quoted value
// (a backstop for the lines that quote values from files).
inline constexpr size_t kMaxLogLineChars = 1024;

class Logger {
public:
    explicit Logger(MainWindowState& view);

    // The thread that owns the window; set by the program (and by tests)
    // before any other thread logs. Defaults to the creating thread.
    void SetMainThread(std::thread::id id) { mainThread_ = id; }
    bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }

    // Appends "[" + time + "] " + text on the main thread; posts it otherwise.
    // A text above kMaxLogLineChars is cut.
    void AddLog(std::string_view text);
    // Posts a line for the main thread (a text of nullopt logs an empty line).
    void PostLine(std::optional<std::string> text);
    // Main thread: append every posted line. Returns how many it appended.
    size_t DrainPosted();

    // Called (on the posting thread) after a line was posted, so the program
    // can schedule a drain on its event loop.
    std::function<void()> onPosted;
    // The time text of a line; the system's long time format by default.
    std::function<std::string()> timeText;

private:
    MainWindowState& view_;
    std::thread::id mainThread_;
    std::mutex mutex_;
    std::deque<std::optional<std::string>> posted_;
};

// "[hh:mm:ss] " style local time text.
std::string LocalTimeText();

// Prefix followed by each byte as two upper-case hex digits and a blank.
std::string FormatSendError(std::string_view prefix, const uint8_t* bytes, size_t count);

// The log memo as a file: each line ended by CR LF.
std::string LogFileText(const std::vector<std::string>& lines);

} // namespace nv
