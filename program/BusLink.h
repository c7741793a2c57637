// The frame layer's shared state: the receive buffer that the port's reader
// thread fills, its lock, the last accepted reply, the frame under
// construction, and the port the frames are written to. One BusLink belongs
// to the Program.
//
// All the layer needs from the serial port is BusPort (write bytes, open);
// received bytes arrive through OnCommEvent / AppendReceived, which the
// port's event handler calls on its reader thread.
#pragma once

#include "BusFrame.h"
#include "Clock.h"
#include "RxBuffer.h"

#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace nv::bus {

class BusPort {
public:
    virtual ~BusPort() = default;
    virtual bool IsOpen() = 0;
    // Opens with the port number and settings string the port holds.
    virtual bool Open() = 0;
    // Writes the bytes; returns when they were written or the write timed out.
    virtual bool Write(const uint8_t* bytes, size_t count) = 0;
};

// The event code of "bytes received".
inline constexpr int kCommEventReceived = 2;

// Services of other parts of the program that the bus commands call. An
// unset entry is skipped (or, for openPortWithSettings, fails).
struct BusServices {
    // Opens the port with a port settings string ("115200,n,8,1").
    std::function<bool(const std::string& settings)> openPortWithSettings;
    // Restarts the USB serial adapter when the port is one.
    std::function<void()> checkUsbAdapter;
    // Records the panel type in the session file (the checks' reading of the
    // panel configuration; the session writes its own files itself).
    std::function<void()> writePanelVersion;
    // Turns an accepted device list reply into device presence; returns the
    // number of records. When unset the record count of the reply is used.
    std::function<int(const Bytes& reply, bool keepKeypadSlots)> printDeviceList;
    // Blanks the device ID texts before a device list is fetched.
    std::function<void()> clearDeviceIds;
    // Writes a line to the log (the waiting thread's AddLog): the receive
    // buffer's overflow report.
    std::function<void(const std::string& line)> log;
    // Reports a frame that was given up: "prefix" + its bytes in hex, in the
    // log before it returns when called on the main thread (the shell's
    // ReportSendError). When unset the line goes to the log directly.
    std::function<void(std::string_view prefix, const uint8_t* bytes, size_t count)> reportSendError;
};

class BusLink {
public:
    explicit BusLink(Clock& clock) : clock_(clock) {}
    BusLink(const BusLink&) = delete;
    BusLink& operator=(const BusLink&) = delete;

    // ---- the port
    void AttachPort(BusPort* port) { port_ = port; }
    BusPort* Port() const { return port_; }
    // True when the port is open, or was closed and opened now; false
    // without a port.
    bool PortReady();
    // Opens a closed port first; when that fails the bytes are not sent.
    void WriteToPort(const uint8_t* bytes, size_t count);
    void WriteToPort(const Bytes& bytes) { WriteToPort(bytes.data(), bytes.size()); }

    // ---- receiving (any thread; the reader thread calls these)
    // The port's event handler: code 2 appends `bytes`, other codes are ignored.
    void OnCommEvent(int code, const uint8_t* bytes, size_t count);
    void AppendReceived(const uint8_t* bytes, size_t count);

    // ---- the waiting side
    // Empties the receive buffer. A request starts here: bytes dropped for
    // the cap since the last report are reported now, and the next ones are
    // reported again.
    void ClearReceiveBuffer();
    // Runs `parse` on the receive buffer under the lock (one poll). Bytes
    // the buffer dropped for its cap are reported once per request, after
    // the lock is let go.
    template <typename F>
    auto Parse(F&& parse)
    {
        size_t overflow = 0;
        auto result = [&] {
            std::lock_guard<std::mutex> lock(ReceiveLock);
            seenSerial_ = rxSerial_;
            const size_t before = ReceiveBuffer.size();
            auto r = parse(ReceiveBuffer);
            // Bytes were taken or dropped: what is left is worth a look at once.
            retryNow_ = ReceiveBuffer.size() < before;
            overflow = TakeOverflowReport();
            return r;
        }();
        if (overflow)
            ReportOverflow(overflow);
        return result;
    }
    // The pause before a poll: `ms` of clock time, cut short when bytes
    // arrived that the last poll has not seen; none at all when the last
    // poll dropped or took bytes, so that resynchronising on noise costs one
    // parse a byte, not one pause a byte.
    void PollPause(int ms);
    // A copy of the receive buffer (for tests and diagnostics).
    Bytes ReceivedCopy();
    // Bytes held now, and bytes dropped for the cap since the last request
    // started.
    size_t ReceivedSize();
    size_t OverflowDropped();

    // ---- frame state (used by one waiting thread at a time)
    Bytes LastReply;
    std::array<uint8_t, kTxFrameSize> TxFrame{};
    int TxLength = 0;
    uint8_t FramePreamble = FRAME_PREAMBLE;
    uint8_t FrameDestination = CONNECT_MODULE_ADDRESS;
    uint8_t PcAddress = PC_ADDRESS;
    // The program-block payload under construction.
    std::array<uint8_t, 512> BlockBuffer{};
    int BlockLength = 0;

    // Fills TxFrame from `frame` (cut to its size) and sets TxLength.
    void SetTxFrame(const Bytes& frame);
    Bytes TxBytes() const { return Bytes(TxFrame.begin(), TxFrame.begin() + TxLength); }

    BusServices services;

private:
    Clock& clock_;
    BusPort* port_ = nullptr;
    std::mutex ReceiveLock;
    std::condition_variable received_;
    // Under ReceiveLock: bytes dropped for the cap since the last clear
    // not yet reported (0 after the report).
    size_t TakeOverflowReport();
    void ReportOverflow(size_t dropped);

    RxBuffer ReceiveBuffer;
    uint64_t rxSerial_ = 0;   // bumped by every append
    uint64_t seenSerial_ = 0; // rxSerial_ at the last poll
    bool retryNow_ = false;   // the last poll took or dropped bytes
    size_t overflowDropped_ = 0;
    bool overflowReported_ = false;
};

} // namespace nv::bus
