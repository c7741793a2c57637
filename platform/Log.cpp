/*
 * Builds log lines and routes them to the main window. A line from the main thread is stamped and
 * appended at once. A line from any other thread is queued under the mutex and appended, in queue
 * order, when the main thread calls DrainPosted.
 */
#include "Log.h"

#include "MainWindowState.h"

#include <ctime>

namespace nv {

std::string LocalTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

Logger::Logger(MainWindowState& view)
    : timeText(LocalTimeText), view_(view), mainThread_(std::this_thread::get_id())
{
}

std::string QuoteForLog(std::string_view value, size_t max)
{
    if (value.size() <= max)
        return std::string(value);
    return std::string(value.substr(0, max)) + "... (" + std::to_string(value.size()) + " characters)";
}

void Logger::AddLog(std::string_view text)
{
    // The cut happens before posting, but the time stamp is taken only when the main thread
    // appends, so a posted line shows its drain time.
    std::string line = QuoteForLog(text, kMaxLogLineChars);
    if (!OnMainThread()) {
        PostLine(std::move(line));
        return;
    }
    view_.AppendLogLine("[" + timeText() + "] " + line);
}

void Logger::PostLine(std::optional<std::string> text)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(text));
    }
    // Called after the lock is released, so the callback may post or drain without blocking on the
    // mutex.
    if (onPosted)
        onPosted();
}

size_t Logger::DrainPosted()
{
    size_t n = 0;
    for (;;) {
        std::optional<std::string> line;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (posted_.empty())
                break;
            line = std::move(posted_.front());
            posted_.pop_front();
        }
        // The lock is not held while appending, so lines posted meanwhile are picked up by this
        // same loop.
        AddLog(line ? *line : std::string());
        ++n;
    }
    return n;
}

std::string FormatSendError(std::string_view prefix, const uint8_t* bytes, size_t count)
{
    // For {0x0A, 0xFF} the result is prefix + "0A FF ", trailing blank included; a count of 0
    // gives the prefix alone.
    static const char* hex = "0123456789ABCDEF";
    std::string out(prefix);
    for (size_t i = 0; i < count; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
        out += ' ';
    }
    return out;
}

std::string LogFileText(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

} // namespace nv
