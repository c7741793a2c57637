// thrWriteCom: the writer thread of the serial-port component. A caller hands
// it a byte string and waits, at most its time-out, for the outcome of that
// very request: written, failed, or not taken in time (then whatever the
// writer has not sent of it is dropped). The port is written non-blocking, so
// a stop signal or a caller's give-up ends a write that the peer does not
// drain.
#pragma once

#include "Clock.h"
#include "CommTypes.h"
#include "SerialPort.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace nv {

// (WriteResult: CommTypes.h)

class thrWriteCom {
public:
    using WrittenHandler = std::function<void()>;
    using FailedHandler = std::function<void(const std::string& reason)>;

    thrWriteCom(SerialPort& port, Clock& clock);
    ~thrWriteCom(); // stops and joins
    thrWriteCom(const thrWriteCom&) = delete;
    thrWriteCom& operator=(const thrWriteCom&) = delete;

    // Called on the writer thread after a request was written / failed.
    void SetWrittenHandler(WrittenHandler h) { onWritten_ = std::move(h); }
    void SetFailedHandler(FailedHandler h) { onFailed_ = std::move(h); }

    bool Start(std::string* error);
    // True once the thread runs and takes requests.
    bool Ready() const { return ready_.load(); }
    // Signals the stop and joins; requests still waiting end as NotOpen.
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // On the caller's thread: queue the bytes and wait for this request's
    // outcome, at most `timeoutMs` of the clock.
    WriteResult SetOutput(std::string_view bytes, int timeoutMs);

private:
    enum class State { Queued, Taken, Written, Failed, Closed, Abandoned };
    struct Request {
        std::string data;
        State state = State::Queued;
    };

    void Execute();
    // Writes all of `req`; false with the reason on a failure, or when the
    // caller gave up / a stop came (then `reason` stays empty).
    bool HandleWriteData(Request& req, std::string& reason);
    void Wake();

    SerialPort& port_;
    Clock& clock_;
    WrittenHandler onWritten_;
    FailedHandler onFailed_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    int wakeFd_ = -1;
    std::mutex lock_; // the output queue and each request's state
    std::condition_variable done_;
    std::deque<std::shared_ptr<Request>> queue_;
};

} // namespace nv
