/*
 * Implements the clocks and the wait helpers built on them. SystemClock counts real milliseconds
 * from its construction, ScaledClock counts scaled time from a chosen start tick, and PumpingClock
 * forwards to an inner clock after running a pump. DelayMs uses RealDuration to choose between
 * stepping on a real-time grid with SleepUntil and plain Sleep calls. TimeElapsed tests elapsed
 * time with a signed 32-bit difference, so it holds across the counter's wrap.
 */
#include "Clock.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace nv {

namespace {
int64_t MonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

SystemClock::SystemClock() : startNs_(MonotonicNs()) {}

uint32_t SystemClock::TickCount()
{
    // Starts at 0 at construction; the cast to 32 bits wraps about every 49.7 days.
    return uint32_t((MonotonicNs() - startNs_) / 1000000);
}

void SystemClock::Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms < 0 ? 0 : ms));
}

std::optional<std::chrono::nanoseconds> SystemClock::RealDuration(int ms)
{
    return std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

std::optional<std::chrono::nanoseconds> ScaledClock::RealDuration(int ms)
{
    // For example, scale 10 and 100 ms give 10 ms of real time, which is 10,000,000 ns.
    return std::chrono::nanoseconds(int64_t(double(ms < 0 ? 0 : ms) * 1e6 / scale_));
}

ScaledClock::ScaledClock(double scale, uint32_t startTick)
    : scale_(scale > 0 ? scale : 1.0), startTick_(startTick), startNs_(MonotonicNs())
{
}

uint32_t ScaledClock::TickCount()
{
    const double elapsedMs = double(MonotonicNs() - startNs_) / 1e6 * scale_;
    // The scaled milliseconds are added with unsigned wrap, so a start tick near 2^32 lets a test
    // cross the wrap.
    return startTick_ + uint32_t(uint64_t(elapsedMs));
}

void ScaledClock::Sleep(int ms)
{
    if (ms < 0)
        ms = 0;
    const auto realUs = int64_t(double(ms) * 1000.0 / scale_);
    // At least 1 µs, so even a large scale still gives up the thread.
    std::this_thread::sleep_for(std::chrono::microseconds(realUs > 0 ? realUs : 1));
}

bool TimeElapsed(uint32_t start, int32_t ms, uint32_t now)
{
    // For example, start 0xFFFFFFF0 and now 0x10 give a diff of 32.
    const int32_t diff = int32_t(now - start);
    // |INT32_MIN| does not fit; it is as far away as the counter can be.
    const int64_t dist = std::llabs(int64_t(diff));
    return dist >= int64_t(ms);
}

bool TimeElapsed(Clock& clock, uint32_t start, int32_t ms)
{
    return TimeElapsed(start, ms, clock.TickCount());
}

void DelayMs(Clock& clock, int32_t ms)
{
    constexpr int kStepMs = 10;
    const uint32_t start = clock.TickCount();
    const auto step = clock.RealDuration(kStepMs);
    // Clocks without real time, such as ManualClock, advance through Sleep itself.
    if (!step) {
        do {
            clock.Sleep(kStepMs);
        } while (!TimeElapsed(clock, start, ms));
        return;
    }
    auto next = std::chrono::steady_clock::now();
    do {
        // Deadlines grow from one fixed starting point, so the lateness of each wake-up does not
        // add up.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(*step);
        clock.SleepUntil(next);
    } while (!TimeElapsed(clock, start, ms));
}

PumpingClock::PumpingClock(Clock& inner, std::chrono::milliseconds interval) : inner_(inner), interval_(interval) {}

void PumpingClock::SetPump(std::function<void()> pump, std::thread::id thread)
{
    pump_ = std::move(pump);
    thread_ = thread;
}

void PumpingClock::PumpIfDue()
{
    // inPump_ keeps a pump that itself sleeps on this clock from running again inside itself.
    if (!pump_ || inPump_ || std::this_thread::get_id() != thread_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < interval_)
        return;
    last_ = now;
    inPump_ = true;
    pump_();
    inPump_ = false;
}

void PumpingClock::Sleep(int ms)
{
    PumpIfDue();
    inner_.Sleep(ms);
}

void PumpingClock::SleepUntil(std::chrono::steady_clock::time_point until)
{
    PumpIfDue();
    inner_.SleepUntil(until);
}

std::optional<std::chrono::nanoseconds> PumpingClock::RealDuration(int ms)
{
    PumpIfDue();
    return inner_.RealDuration(ms);
}

} // namespace nv
