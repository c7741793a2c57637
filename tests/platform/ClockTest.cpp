#include "Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace nv {
namespace {

struct ElapsedCase {
    uint32_t start, now;
    int32_t ms;
    bool expected;
};

TEST(TimeElapsed, Table)
{
    const ElapsedCase cases[] = {
        {1000, 1000, 0, true},           // zero time-out: at once
        {1000, 1000, -5, true},          // negative time-out: at once
        {1000, 1099, 100, false},        // one short of the boundary
        {1000, 1100, 100, true},         // exactly the boundary
        {1000, 1101, 100, true},
        {0xFFFFFFF0u, 0x00000010u, 0x20, true},  // the counter wrapped: 0x20 passed
        {0xFFFFFFF0u, 0x0000000Fu, 0x20, false}, // wrapped, one short
        {0xFFFFFFF0u, 0xFFFFFFFFu, 0x20, false},
        {2000, 1900, 100, true},         // a start in the "future" counts by distance
        {2000, 1950, 100, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeElapsed(c.start, c.ms, c.now), c.expected)
            << "start=" << c.start << " now=" << c.now << " ms=" << c.ms;
}

TEST(DelayMs, SleepsAtLeastOnceAndUntilTheTimeHasPassed)
{
    ManualClock clock(0xFFFFFFF0u); // crosses the wrap on the way
    DelayMs(clock, 0);
    EXPECT_EQ(clock.TickCount(), 0xFFFFFFF0u + 10); // one 10 ms sleep for 0
    const uint32_t start = clock.TickCount();
    DelayMs(clock, 95);
    EXPECT_EQ(uint32_t(clock.TickCount() - start), 100u);
}

// A clock on real time whose sleeps wake `late` after the time asked for,
// as a loaded machine's do; it notes the times its waits asked for.
class LateClock : public Clock {
public:
    explicit LateClock(std::chrono::milliseconds late) : late_(late) {}
    uint32_t TickCount() override { return inner_.TickCount(); }
    void Sleep(int ms) override
    {
        inner_.Sleep(ms);
        std::this_thread::sleep_for(late_);
    }
    std::optional<std::chrono::nanoseconds> RealDuration(int ms) override { return inner_.RealDuration(ms); }
    void SleepUntil(std::chrono::steady_clock::time_point until) override
    {
        deadlines.push_back(until);
        std::this_thread::sleep_until(until + late_);
    }
    std::vector<std::chrono::steady_clock::time_point> deadlines;

private:
    SystemClock inner_;
    std::chrono::milliseconds late_;
};

TEST(DelayMs, LateWakeUpsDoNotAddUp)
{
    // Steps of 10 ms on a grid from the start: 100 ms take ten steps and one
    // wake-up's lateness, not ten steps each followed by its lateness.
    LateClock clock(std::chrono::milliseconds(4));
    const uint32_t start = clock.TickCount();
    DelayMs(clock, 100);
    EXPECT_TRUE(TimeElapsed(start, 100, clock.TickCount()));
    ASSERT_GE(clock.deadlines.size(), 2u);
    EXPECT_LE(clock.deadlines.size(), 10u);
    for (size_t k = 1; k < clock.deadlines.size(); ++k)
        EXPECT_EQ(clock.deadlines[k] - clock.deadlines[k - 1], std::chrono::milliseconds(10)) << "step " << k;
}

TEST(SystemClock, DelayWaitsForRealTime)
{
    SystemClock clock;
    const auto t0 = std::chrono::steady_clock::now();
    DelayMs(clock, 100);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 100);
    EXPECT_LT(ms, 5000); // not seconds per millisecond; room for a loaded machine
}

TEST(ScaledClock, RunsFasterThanRealTimeAndStartsWhereTold)
{
    ScaledClock clock(100.0, 0xFFFFFF00u);
    const uint32_t t0 = clock.TickCount();
    EXPECT_GE(t0, 0xFFFFFF00u);
    const auto real0 = std::chrono::steady_clock::now();
    DelayMs(clock, 20000); // 200 ms of real time
    const auto realMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - real0).count();
    EXPECT_TRUE(TimeElapsed(t0, 20000, clock.TickCount()));
    EXPECT_LT(realMs, 10000); // far below the 20 s an unscaled clock takes
}

} // namespace
} // namespace nv

namespace nv {
namespace {

// The main thread's waits run the pump, at most once per interval, never
// inside the pump itself and never on another thread.
TEST(PumpingClock, PumpsTheOwnThreadsWaitsAtItsInterval)
{
    ScaledClock inner(1.0);
    PumpingClock clock(inner, std::chrono::milliseconds(20));
    int pumps = 0;
    int nested = 0;
    clock.SetPump([&] {
        ++pumps;
        clock.Sleep(1); // a wait inside the pump does not pump again
        ++nested;
    }, std::this_thread::get_id());

    const auto start = std::chrono::steady_clock::now();
    DelayMs(clock, 200); // 10 ms sleeps
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(pumps, nested);
    EXPECT_GE(pumps, 4);
    // No more than one pump per 20 ms of the wait.
    EXPECT_LE(pumps, int(took / std::chrono::milliseconds(20)) + 1);

    // A reply wait (RealDuration) pumps too.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const int before = pumps;
    EXPECT_TRUE(clock.RealDuration(2).has_value());
    EXPECT_EQ(pumps, before + 1);

    // Another thread's waits never pump.
    const int mainPumps = pumps;
    std::thread worker([&] { DelayMs(clock, 100); });
    worker.join();
    EXPECT_EQ(pumps, mainPumps);
}

} // namespace
} // namespace nv
