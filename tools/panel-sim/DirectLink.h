// A PanelSim wired straight to a byte sink, without a terminal: what the
// program writes goes in with Send, the answers come out through the
// callback on the link's own thread after their (scaled) delays. For tests
// that do not need a real port.
#pragma once

#include "PanelSim.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace panelsim {

class DirectLink {
public:
    using Sink = std::function<void(const uint8_t* bytes, size_t count)>;
    DirectLink(PanelSim& sim, Sink sink, double timeScale = 1.0);
    ~DirectLink();
    DirectLink(const DirectLink&) = delete;
    DirectLink& operator=(const DirectLink&) = delete;

    // Bytes from the program at line speed `baud` (0: the module's speed).
    void Send(const uint8_t* bytes, size_t count, int baud = 0);

    template <typename F>
    auto With(F&& f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(sim_);
    }

private:
    void Run();
    PanelSim& sim_;
    Sink sink_;
    double timeScale_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::multimap<std::chrono::steady_clock::time_point, Bytes> pending_;
    std::thread thread_;
};

} // namespace panelsim
