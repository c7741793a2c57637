/*
 * Tests Logger, which writes into the log lines of MainWindowState. A line logged on the main
 * thread is stamped and appended at once, while worker-thread lines are queued and reach the memo,
 * in order, only when the main thread calls DrainPosted. timeText is replaced by fixed text so the
 * stamps are known in advance; QuoteForLog, the logger's cut of long lines, and FormatSendError
 * are checked too.
 */
#include "Log.h"
#include "MainWindowState.h"

#include <gtest/gtest.h>

#include <thread>

namespace nv {
namespace {

TEST(Logger, MainThreadLinesCarryTheTimeStamp)
{
    MainWindowState view;
    Logger log(view);
    log.timeText = [] { return std::string("10:11:12"); };
    log.AddLog("Comm Settings  Port:1");
    log.AddLog("");
    ASSERT_EQ(view.LogLines().size(), 2u);
    EXPECT_EQ(view.LogLines()[0], "[10:11:12] Comm Settings  Port:1");
    // An empty message still gets its stamp and the blank after it.
    EXPECT_EQ(view.LogLines()[1], "[10:11:12] ");
}

TEST(Logger, WorkerLinesReachTheMemoOnlyThroughTheMainThreadInOrder)
{
    MainWindowState view;
    Logger log(view);
    log.timeText = [] { return std::string("t"); };
    std::vector<std::thread::id> appendedOn;
    view.onChange = [&](const Change& c) {
        if (c.kind == Change::LogLine)
            appendedOn.push_back(std::this_thread::get_id());
    };
    int posts = 0;
    // Each queued line counts once: 100 worker lines plus the text-less post make 101.
    log.onPosted = [&] { ++posts; };

    log.AddLog("main 1");
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            log.AddLog("worker " + std::to_string(i));
        log.PostLine(std::nullopt); // a posted line without a text
    });
    worker.join();
    // Nothing from the worker is in the memo until the main thread drains.
    EXPECT_EQ(view.LogLines().size(), 1u);
    EXPECT_EQ(posts, 101);
    log.AddLog("main 2");
    // "main 2" lands before the drained worker lines, since main-thread lines go in at once.
    EXPECT_EQ(log.DrainPosted(), 101u);

    ASSERT_EQ(view.LogLines().size(), 103u);
    EXPECT_EQ(view.LogLines()[1], "[t] main 2");
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(view.LogLines()[size_t(2 + i)], "[t] worker " + std::to_string(i));
    // The post without text comes out as a bare stamp.
    EXPECT_EQ(view.LogLines()[102], "[t] ");
    for (auto id : appendedOn)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(Logger, LongValuesAndLinesAreQuotedInPart)
{
    EXPECT_EQ(QuoteForLog("1.2 build 7"), "1.2 build 7");
    EXPECT_EQ(QuoteForLog(std::string(256, 'v')), std::string(256, 'v'));
    // 257 characters keep the first 256, followed by the full length.
    EXPECT_EQ(QuoteForLog(std::string(257, 'v')), std::string(256, 'v') + "... (257 characters)");
    EXPECT_EQ(QuoteForLog("abcdef", 3), "abc... (6 characters)");

    // A line that quotes a long value whole is cut by the logger itself.
    MainWindowState view;
    Logger log(view);
    log.timeText = [] { return std::string("12:00:00"); };
    log.AddLog("Value: " + std::string(5000, 'x'));
    ASSERT_EQ(view.LogLines().size(), 1u);
    // "Value: " plus 5000 x's is 5007 characters; the message is cut to kMaxLogLineChars (7 of
    // them for "Value: ") with the full length noted, and the stamp is not counted.
    EXPECT_EQ(view.LogLines()[0], "[12:00:00] Value: " + std::string(kMaxLogLineChars - 7, 'x') + "... (5007 characters)");
}

TEST(FormatSendError, HexBytesEachFollowedByABlank)
{
    const uint8_t frame[] = {0x00, 0xFE, 0xF6};
    // Each byte becomes two upper-case digits and a blank; a length of zero leaves just the
    // prefix.
    EXPECT_EQ(FormatSendError("Error Sent: ", frame, 3), "Error Sent: 00 FE F6 ");
    EXPECT_EQ(FormatSendError("x", frame, 0), "x");
}

} // namespace
} // namespace nv
