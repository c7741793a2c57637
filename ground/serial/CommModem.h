// TCommModem: the serial-port component. It opens a COM port by number
// (through the port-number table), sets the line mode from a port settings
// string, and while the port is open runs a reader thread (`thrReadCom`) and
// a writer thread (`thrWriteCom`). Received bytes and line events reach the
// owner through `OnCommEvent`, called on the reader thread; writes are handed
// to the writer with a bounded wait (`WriteTimeOut`).
//
// Typical use (main thread):
//     TCommModem comm(clock, portTable);
//     comm.OnCommEvent = [&](TCommModem& c) {
//         if (c.GetCommEvent() == CommEvReceive) buffer.append(c.GetInput());
//         else if (c.GetCommEvent() == CommEvPortLost) ...;
//     };
//     comm.SetCommPort(3);
//     comm.Settings = "9600,n,8,1";
//     if (!comm.SetPortOpen(true)) log(comm.LastError());
//     if (comm.SetOutput(frame) != WriteResult::Written) ...;
//     comm.SetPortOpen(false);
#pragma once

#include "Clock.h"
#include "CommTypes.h"
#include "SerialPort.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nv {

class PortTable;
class thrReadCom;
class thrWriteCom;


// Levels for SetRTSPin / SetDTRPin: 0 asserts the line, any other clears it.
using TPinLevel = int;

// Settings of the modem path (telephony lines), kept with the component; the
// COM port path ignores them.
enum TSpeakerMode { smOff, smOn, smCall, smDefault };
enum TStandModul { stTrue, stFalse, stDefault };
enum TDialMode { dmTone, dmPulse, dmDefault };
enum TBlindDial { bdTrue, bdFalse, bdDefault };

// Messages of the component (also the text of LastError()).
inline constexpr const char* MsgPortNotAssigned = "No device is assigned to ";
inline constexpr const char* MsgPortOpenFailed = "Cannot open ";
inline constexpr const char* MsgPortSettingsFailed = "Cannot set the port settings ";
inline constexpr const char* MsgPortLost = "Serial port lost: ";
inline constexpr const char* MsgPortWriteFailed = "Serial port write failed: ";
inline constexpr const char* MsgModemLineNotAvailable = "No telephony line is available: ";
inline constexpr const char* MsgThreadStartFailed = "Cannot start the serial port threads: ";

class TCommModem {
public:
    using CommEventHandler = std::function<void(TCommModem& sender)>;
    using LogSink = std::function<void(std::string_view line)>;

    static constexpr const char* DefaultSettings = "9600,n,8,1";
    static constexpr int DefaultWriteTimeOut = 2000; // ms
    static constexpr size_t ReadChunk = 2048;        // bytes per read and per event
    static constexpr int ThreadStartLimitMs = 30000; // real ms the writer may take to start

    // `clock` times the writes; `ports` turns CommPort into a device path.
    // Both must outlive the component. Starts the telephony services (the
    // stand-in, which finds no modem lines); the port stays closed.
    TCommModem(Clock& clock, PortTable& ports);
    // Closes the port (no OnCommEvent during the close) and shuts the
    // telephony services down.
    ~TCommModem();
    TCommModem(const TCommModem&) = delete;
    TCommModem& operator=(const TCommModem&) = delete;

    // ------------------------------------------------------------ properties
    // Called on the reader thread for every event; set it while the port is
    // closed. A handler must not close the port or destroy the component.
    CommEventHandler OnCommEvent;
    // The port settings string applied at open.
    std::string Settings = DefaultSettings;
    // Milliseconds of the clock a write waits for the writer thread. The
    // wait ends as soon as the write is done, and within about a millisecond
    // of real time after the time-out.
    int WriteTimeOut = DefaultWriteTimeOut;
    // Where the component writes its log lines (failed opens, a lost port,
    // failed writes). Called on the main thread or on the reader/writer
    // thread; Program::AddLog fits. May be left empty.
    LogSink OnLog;

    // Modem path only (call set-up and inactivity timers in seconds, -1
    // leaves them as the line has them; speaker, modulation, dialling).
    int ConnTimeout = -1;
    int InactTimeout = -1;
    TSpeakerMode SpeakerMode = smCall;
    TStandModul StandartModulation = stDefault;
    bool PassThrough = true;
    TDialMode DialingMode = dmDefault;
    TBlindDial BlindDial = bdDefault;

    int CommPort() const { return commPort_; }
    // Closes an open port, stores the number and clears ModemProv. The port
    // is left closed: the caller opens it again.
    void SetCommPort(int port);

    // Set before the reader and writer start, so that the first event (bytes
    // already waiting on the line) sees the port open; safe to read on any
    // thread.
    bool PortOpen() const { return portOpen_.load(); }
    // Opens or closes the port; returns PortOpen() afterwards. An open of a
    // port that is open does nothing, unless the port was lost: then it is
    // closed and opened again. An open fails
    // (PortOpen() stays false, LastError() tells why, a log line is written)
    // when the number has no device, the device is missing or in use, the
    // settings string cannot be applied, or the threads cannot start. A
    // failed open leaves no thread running.
    bool SetPortOpen(bool open);
    bool Open() { return SetPortOpen(true); }
    void Close() { SetPortOpen(false); }

    // The reason of the last failed open ("" after a good one).
    const std::string& LastError() const { return lastError_; }
    // The device path of the open port ("" when closed). Stored before the
    // threads start and cleared after they stopped: an OnCommEvent handler
    // may read it, as may the thread that opens and closes the port.
    const std::string& DevicePath() const { return devicePath_; }

    // ------------------------------------------------------------ data
    // Hands the bytes to the writer and waits for them to be written, at most
    // WriteTimeOut. An empty string while open counts as written at once.
    // Must not be called from two threads at the same time.
    WriteResult SetOutput(std::string_view bytes);
    WriteResult SetOutput(const uint8_t* data, size_t count);
    // Takes every byte the reader has buffered ("" without a reader).
    std::string GetInput();
    // The code of the current event (see CommEventCode).
    int GetCommEvent() const;
    // True once the open port failed under the reader (CommEvPortLost was
    // raised); cleared by the next open.
    bool PortLost() const { return portLost_.load(); }

    // ------------------------------------------------------------ line
    // RTS/DTR control of the line mode; both disabled (lines low) by default.
    bool RTSEnable() const { return rtsEnable_; }
    bool DTREnable() const { return dtrEnable_; }
    void SetRTSEnable(bool on);
    void SetDTREnable(bool on);
    void SetRTSPin(TPinLevel level);
    void SetDTRPin(TPinLevel level);
    // Modem status; false when the device has no such lines or is closed.
    bool GetCTSHolding() const;
    bool GetDSRHolding() const;
    bool GetRingHolding() const;
    bool GetCDHolding() const;
    void SetLineBreak();
    void ClearLineBreak();
    // The live line mode of the open port (nullopt when closed).
    std::optional<LineMode> GetLineMode() const;

    // ------------------------------------------------------------ telephony
    // The telephony line name; empty selects the COM port. A non-empty name
    // makes the next open fail: this build has no modem lines.
    const std::string& ModemProv() const { return modemProv_; }
    void SetModemProvProp(const std::string& name) { modemProv_ = name; }
    // The data-modem lines found (always empty here), as name=index lines.
    std::vector<std::string> GetProvList() const;

    bool VoiceMode() const { return voiceMode_; }
    void SetVoiceMode(bool on) { voiceMode_ = on; }

    // The reader thread's callback: raises OnCommEvent with this component.
    void CommEventHandle();
    // Raises an event of the owner's choosing on the calling thread: when
    // OnCommEvent is assigned, stores `code` (in the reader when one exists,
    // else in the component, where GetCommEvent finds it) and raises it.
    void CallCommEvent(int code);

    // A manual-reset event for the owner ("MyEvent"): set, clear, and wait
    // up to `ms` of the clock; true when it is (or becomes) set.
    void SetSynchEvent();
    void ResetSynchEvent();
    bool WaitForSynchEvent(int ms);

private:
    bool OpenCommPort(std::string* error);
    bool IO_Setup(std::string* error);
    bool HangupCall();
    void Log(const std::string& line);
    bool OnReaderThread() const;

    Clock& clock_;
    PortTable& ports_;
    int commPort_ = 1;
    std::atomic<bool> portOpen_{false};
    bool rtsEnable_ = false;
    bool dtrEnable_ = false;
    TPinLevel rtsPin_ = 0;
    TPinLevel dtrPin_ = 0;
    std::string modemProv_;
    std::string lastError_;
    std::string devicePath_;
    std::atomic<bool> portLost_{false};
    std::atomic<bool> eventsOff_{false};
    bool tapiStarted_ = false;
    bool voiceMode_ = false;
    std::atomic<int> commEvent_{0}; // the event code while no reader exists
    std::mutex synchLock_;
    std::condition_variable synchChanged_;
    bool synchSet_ = false;

    SerialPort port_;
    // The threads; replaced only by open and close, under threadsLock_, so
    // that a write or GetInput racing a close works on a live object.
    mutable std::mutex threadsLock_;
    std::shared_ptr<thrReadCom> reader_;
    std::shared_ptr<thrWriteCom> writer_;
    std::shared_ptr<thrReadCom> Reader() const;
    std::shared_ptr<thrWriteCom> Writer() const;
};

} // namespace nv
