#include "CommModem.h"

#include "PortTable.h"
#include "ReadCom.h"
#include "TapiFunc.h"
#include "WriteCom.h"

#include <chrono>

namespace nv {

TCommModem::TCommModem(Clock& clock, PortTable& ports) : clock_(clock), ports_(ports)
{
    // Telephony start-up; without modem lines it leaves the services stopped
    // and the COM port works as before.
    tapiStarted_ = TapiInitialize();
}

TCommModem::~TCommModem()
{
    eventsOff_ = true; // no event reaches the owner during the close
    HangupCall();
    TapiShutdown();
}

void TCommModem::Log(const std::string& line)
{
    if (OnLog)
        OnLog(line);
}

std::shared_ptr<thrReadCom> TCommModem::Reader() const
{
    std::lock_guard<std::mutex> g(threadsLock_);
    return reader_;
}

std::shared_ptr<thrWriteCom> TCommModem::Writer() const
{
    std::lock_guard<std::mutex> g(threadsLock_);
    return writer_;
}

bool TCommModem::OnReaderThread() const
{
    const auto reader = Reader();
    return reader && reader->ThreadId() == std::this_thread::get_id();
}

void TCommModem::SetCommPort(int port)
{
    if (portOpen_)
        SetPortOpen(false);
    if (portOpen_)
        return;
    commPort_ = port;
    modemProv_.clear();
}

bool TCommModem::SetPortOpen(bool open)
{
    if (OnReaderThread()) {
        // A close from inside OnCommEvent would wait for the very thread it runs on.
        Log("The serial port cannot be opened or closed from its own event handler.");
        return portOpen_;
    }
    if (open == portOpen_ && !(open && portLost_))
        return portOpen_;
    if (!open || portOpen_) {
        HangupCall();
        portOpen_ = false;
        if (!open)
            return false;
    }

    lastError_.clear();
    std::string error;
    if (!modemProv_.empty()) {
        error = std::string(MsgModemLineNotAvailable) + modemProv_;
    } else if (OpenCommPort(&error)) {
        return true; // open (set before the threads started)
    }
    portOpen_ = false;
    lastError_ = error;
    Log(error);
    return false;
}

bool TCommModem::OpenCommPort(std::string* error)
{
    const std::string com = ComName(commPort_);
    const auto path = ports_.DevicePath(commPort_);
    if (!path) {
        *error = MsgPortNotAssigned + com + ".";
        return false;
    }
    std::string why;
    if (!port_.Open(*path, &why)) {
        *error = MsgPortOpenFailed + com + " (" + *path + "): " + why;
        return false;
    }
    // A port that cannot run the asked line mode is not usable: the open
    // fails instead of going on at some other speed.
    const auto mode = ParsePortSettings(Settings, &why);
    if (!mode || !port_.SetLineMode(*mode, &why)) {
        *error = MsgPortSettingsFailed + ("\"" + Settings + "\" on ") + com + " (" + *path + "): " + why;
        port_.Close();
        return false;
    }
    // RTS and DTR follow their control flags (both low by default).
    port_.SetRts(rtsEnable_);
    port_.SetDtr(dtrEnable_);
    portLost_ = false;
    // The open state is complete before the threads start: the reader may
    // raise its first event (bytes already waiting) at once, and its handler
    // must see the port open with its path. devicePath_ changes only while
    // no thread runs.
    devicePath_ = *path;
    portOpen_ = true;
    if (!IO_Setup(&why)) {
        *error = MsgThreadStartFailed + com + " (" + *path + "): " + why;
        HangupCall();
        portOpen_ = false;
        return false;
    }
    return true;
}

bool TCommModem::IO_Setup(std::string* error)
{
    try {
        {
            std::lock_guard<std::mutex> g(threadsLock_);
            if (!writer_)
                writer_ = std::make_shared<thrWriteCom>(port_, clock_);
            if (!reader_)
                reader_ = std::make_shared<thrReadCom>(port_);
        }
        reader_->SetCallback([this] { CommEventHandle(); });
        reader_->SetLostHandler([this](const std::string& reason) {
            portLost_ = true;
            Log(MsgPortLost + ComName(commPort_) + " (" + port_.Path() + "): " + reason);
        });
        thrReadCom* reader = reader_.get();
        writer_->SetWrittenHandler([reader] { reader->NoteWritten(); });
        writer_->SetFailedHandler([this](const std::string& reason) {
            Log(MsgPortWriteFailed + ComName(commPort_) + " (" + port_.Path() + "): " + reason);
        });
        if (!reader_->StartComm(error) || !reader_->Start(error) || !writer_->Start(error))
            return false;
        // The writer takes requests once it runs; wait for that (bounded).
        // This waits for the system to run a new thread, which no clock of
        // the program speeds up: the bound is real time, so that a fast test
        // clock does not shrink it to a few milliseconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ThreadStartLimitMs);
        while (!writer_->Ready()) {
            if (!writer_->Running() || std::chrono::steady_clock::now() >= deadline) {
                *error = "the writer did not start";
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

bool TCommModem::HangupCall()
{
    // The reader first, so nothing is delivered while the port goes; then
    // the writer (a pending write ends at its stop signal); then the port,
    // with what was received and not taken thrown away.
    std::shared_ptr<thrReadCom> reader;
    std::shared_ptr<thrWriteCom> writer;
    {
        std::lock_guard<std::mutex> g(threadsLock_);
        reader.swap(reader_);
        writer.swap(writer_);
    }
    if (reader)
        reader->Stop();
    if (writer)
        writer->Stop();
    if (port_.IsOpen()) {
        port_.Purge(true, false);
        port_.Close();
    }
    devicePath_.clear();
    return true;
}

WriteResult TCommModem::SetOutput(std::string_view bytes)
{
    const auto writer = Writer();
    if (!portOpen_ || !writer)
        return WriteResult::NotOpen;
    return writer->SetOutput(bytes, WriteTimeOut);
}

WriteResult TCommModem::SetOutput(const uint8_t* data, size_t count)
{
    return SetOutput(std::string_view(reinterpret_cast<const char*>(data), count));
}

std::string TCommModem::GetInput()
{
    const auto reader = Reader();
    return reader ? reader->GetInput() : std::string();
}

int TCommModem::GetCommEvent() const
{
    const auto reader = Reader();
    return reader ? reader->EventCode() : commEvent_.load();
}

void TCommModem::CommEventHandle()
{
    if (!eventsOff_ && OnCommEvent)
        OnCommEvent(*this);
}

void TCommModem::CallCommEvent(int code)
{
    if (eventsOff_ || !OnCommEvent)
        return;
    if (const auto reader = Reader())
        reader->SetEventCode(code);
    else
        commEvent_ = code;
    OnCommEvent(*this);
}

void TCommModem::SetSynchEvent()
{
    std::lock_guard<std::mutex> g(synchLock_);
    synchSet_ = true;
    synchChanged_.notify_all();
}

void TCommModem::ResetSynchEvent()
{
    std::lock_guard<std::mutex> g(synchLock_);
    synchSet_ = false;
}

bool TCommModem::WaitForSynchEvent(int ms)
{
    const uint32_t start = clock_.TickCount();
    std::unique_lock<std::mutex> g(synchLock_);
    while (!synchSet_ && !TimeElapsed(clock_, start, ms))
        synchChanged_.wait_for(g, std::chrono::milliseconds(1));
    return synchSet_;
}

void TCommModem::SetRTSEnable(bool on)
{
    rtsEnable_ = on;
    if (port_.IsOpen())
        port_.SetRts(on);
}

void TCommModem::SetDTREnable(bool on)
{
    dtrEnable_ = on;
    if (port_.IsOpen())
        port_.SetDtr(on);
}

void TCommModem::SetRTSPin(TPinLevel level)
{
    rtsPin_ = level;
    if (port_.IsOpen())
        port_.SetRts(level == 0);
}

void TCommModem::SetDTRPin(TPinLevel level)
{
    dtrPin_ = level;
    if (port_.IsOpen())
        port_.SetDtr(level == 0);
}

bool TCommModem::GetCTSHolding() const
{
    const auto m = port_.GetModemLines();
    return m && m->cts;
}

bool TCommModem::GetDSRHolding() const
{
    const auto m = port_.GetModemLines();
    return m && m->dsr;
}

bool TCommModem::GetRingHolding() const
{
    const auto m = port_.GetModemLines();
    return m && m->ring;
}

bool TCommModem::GetCDHolding() const
{
    const auto m = port_.GetModemLines();
    return m && m->cd;
}

void TCommModem::SetLineBreak()
{
    port_.SetBreak(true);
}

void TCommModem::ClearLineBreak()
{
    port_.SetBreak(false);
}

std::optional<LineMode> TCommModem::GetLineMode() const
{
    return port_.GetLineMode();
}

std::vector<std::string> TCommModem::GetProvList() const
{
    return TapiProvList();
}

} // namespace nv
