// Time seam: a millisecond tick counter, sleeping, and the timing helpers
// every wait loop of the program is built on.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdint>
#include <mutex>
#include <optional>

namespace nv {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since some fixed moment; wraps at 2^32 like the system tick counter.
    virtual uint32_t TickCount() = 0;
    // Sleep for about `ms` milliseconds of this clock's time.
    virtual void Sleep(int ms) = 0;
    // The real time that `ms` of this clock's time takes, for waits on a
    // condition that may end early; nullopt when the clock does not follow
    // real time (the waiter then calls Sleep instead).
    virtual std::optional<std::chrono::nanoseconds> RealDuration(int ms) { (void)ms; return std::nullopt; }
    // Sleep until the real time `until`, for clocks that follow real time
    // (RealDuration has a value); waits built on it keep to a grid of steps
    // instead of adding up the lateness of every wake-up.
    virtual void SleepUntil(std::chrono::steady_clock::time_point until) { std::this_thread::sleep_until(until); }
};

// The wall clock of the running program (scale 1).
class SystemClock : public Clock {
public:
    SystemClock();
    uint32_t TickCount() override;
    void Sleep(int ms) override;
    std::optional<std::chrono::nanoseconds> RealDuration(int ms) override;

private:
    int64_t startNs_;
};

// A clock that runs `scale` times faster than real time, for tests. It can
// start at any tick value, so a test can cross the 32-bit wrap.
class ScaledClock : public Clock {
public:
    explicit ScaledClock(double scale, uint32_t startTick = 0);
    uint32_t TickCount() override;
    void Sleep(int ms) override;
    std::optional<std::chrono::nanoseconds> RealDuration(int ms) override;
    double Scale() const { return scale_; }

private:
    double scale_;
    uint32_t startTick_;
    int64_t startNs_;
};

// A clock that moves only when told to; Sleep advances it by the slept time.
class ManualClock : public Clock {
public:
    explicit ManualClock(uint32_t startTick = 0) : now_(startTick) {}
    uint32_t TickCount() override { return now_.load(); }
    void Sleep(int ms) override { Advance(ms < 0 ? 0 : uint32_t(ms)); }
    void Advance(uint32_t ms) { now_.fetch_add(ms); }
    void Set(uint32_t tick) { now_.store(tick); }

private:
    std::atomic<uint32_t> now_;
};

// The program's clock on the main thread: whenever a wait of the main thread
// sleeps or pauses for a reply, the pump (the window's painting) runs first,
// at most once per `interval` of real time and never inside itself. Other
// threads use the inner clock unchanged.
class PumpingClock : public Clock {
public:
    explicit PumpingClock(Clock& inner, std::chrono::milliseconds interval = std::chrono::milliseconds(20));
    // The pump and the thread it may run on.
    void SetPump(std::function<void()> pump, std::thread::id thread);
    uint32_t TickCount() override { return inner_.TickCount(); }
    void Sleep(int ms) override;
    std::optional<std::chrono::nanoseconds> RealDuration(int ms) override;
    void SleepUntil(std::chrono::steady_clock::time_point until) override;

private:
    void PumpIfDue();
    Clock& inner_;
    std::chrono::milliseconds interval_;
    std::function<void()> pump_;
    std::thread::id thread_;
    bool inPump_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// True when |now - start| (as a signed 32-bit difference) is at least `ms`.
// Correct across the wrap of the counter; true at once for ms <= 0.
bool TimeElapsed(uint32_t start, int32_t ms, uint32_t now);
bool TimeElapsed(Clock& clock, uint32_t start, int32_t ms);

// Busy wait in 10 ms sleeps until `ms` have passed on `clock`. Always sleeps
// at least once and never pumps events. Callable from any thread. On a clock
// that follows real time the sleeps end on a 10 ms grid from the start, so a
// wait of n steps lasts n steps and one wake-up's lateness, not n of them.
void DelayMs(Clock& clock, int32_t ms);

} // namespace nv
