// thrReadCom: the reader thread of the serial-port component. While the port
// is open it keeps a read of up to 2048 bytes pending, appends what arrives to
// its input buffer and reports each chunk (code 2) and each modem-line change
// through the component's callback, on this thread. A read failure or a
// hang-up of the device ends the thread with a port-lost report, so that the
// owner learns that nothing more will arrive.
#pragma once

#include "SerialPort.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace nv {

class thrReadCom {
public:
    // Called on the reader thread for every event; read EventCode() inside.
    using Callback = std::function<void()>;
    // Called on the reader thread when the port fails, before the event.
    using LostHandler = std::function<void(const std::string& reason)>;

    // How often the modem lines are looked at on a device that has them, and
    // how soon the transmit queue is looked at again after a write.
    static constexpr int ModemPollMs = 50;
    static constexpr int TxPollMs = 2;

    explicit thrReadCom(SerialPort& port);
    ~thrReadCom(); // stops and joins
    thrReadCom(const thrReadCom&) = delete;
    thrReadCom& operator=(const thrReadCom&) = delete;

    void SetCallback(Callback cb) { callback_ = std::move(cb); }
    void SetLostHandler(LostHandler h) { onLost_ = std::move(h); }

    // Checks the port and makes the stop signal; false with the reason.
    bool StartComm(std::string* error);
    // Starts the thread (after StartComm).
    bool Start(std::string* error);
    // Signals the stop and joins the thread. Safe to call more than once.
    void Stop();
    bool Running() const { return thread_.joinable(); }
    std::thread::id ThreadId() const { return threadId_.load(); }

    // Takes every buffered byte and leaves the buffer empty.
    std::string GetInput();
    void SetInput(std::string_view bytes);
    int EventCode() const { return eventCode_.load(); }
    // Stores an event code raised from outside the thread (CallCommEvent).
    void SetEventCode(int code) { eventCode_ = code; }
    // The writer tells that bytes went out: a transmit-empty event follows
    // once the driver's queue has drained.
    void NoteWritten();

private:
    void Execute();
    bool HandleReadData(const uint8_t* bytes, size_t count);
    void Raise(int code);
    void Lost(const std::string& reason);
    void Wake();

    SerialPort& port_;
    Callback callback_;
    LostHandler onLost_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::atomic<bool> stop_{false};
    std::atomic<bool> txPending_{false};
    std::atomic<int> eventCode_{0};
    int wakeFd_ = -1;
    std::mutex inputLock_;
    std::string input_;
};

} // namespace nv
