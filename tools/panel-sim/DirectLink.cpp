/*
 * Passes each sent frame to the simulator and queues its replies by due time, with their delays
 * divided by the time scale; a worker thread started in the constructor hands each reply to the
 * sink once due. One mutex guards the queue and the stop flag.
 */
#include "DirectLink.h"

namespace panelsim {

DirectLink::DirectLink(PanelSim& sim, Sink sink, double timeScale)
    : sim_(sim), sink_(std::move(sink)), timeScale_(timeScale > 0 ? timeScale : 1.0)
{
    thread_ = std::thread([this] { Run(); });
}

DirectLink::~DirectLink()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag is set under the lock so Run cannot check it and then start waiting after the
        // notify.
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void DirectLink::Send(const uint8_t* bytes, size_t count, int baud)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        for (auto& o : sim_.Receive(bytes, count, baud)) {
            // For example, a 300 ms reply delay at time scale 2.0 becomes 150000 µs.
            const auto delay = std::chrono::microseconds(int64_t(double(o.delayMs) * 1000.0 / timeScale_));
            pending_.emplace(now + delay, std::move(o.bytes));
        }
    }
    cv_.notify_all();
}

void DirectLink::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (pending_.empty()) {
            cv_.wait(lock);
            continue;
        }
        const auto due = pending_.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            cv_.wait_until(lock, due);
            continue;
        }
        Bytes b = std::move(pending_.begin()->second);
        pending_.erase(pending_.begin());
        // The lock is released around the sink so Send can keep queuing while a reply is being
        // delivered.
        lock.unlock();
        sink_(b.data(), b.size());
        lock.lock();
    }
}

} // namespace panelsim
