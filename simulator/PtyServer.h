// Runs a PanelSim on the master side of a pseudo-terminal. The program opens
// the slave side (SlavePath) as its serial port. The terminal is put in raw
// mode at once, and the server keeps its own handle on the slave so that the
// program may close and reopen the port as often as it likes.
#pragma once

#include "PanelSim.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace panelsim {

class PtyServer {
public:
    // `timeScale` > 1 makes the simulator's reply delays that much shorter,
    // to match a program running on a fast clock.
    explicit PtyServer(PanelSim& sim, double timeScale = 1.0);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Paces the line at `baud` (10 bits a byte): a request reaches the panel
    // when its last byte would have arrived, and an answer reaches the
    // program when its last byte would have been sent, one byte after
    // another in each direction. 0 (the default) delivers at once. Set
    // before Start.
    void SetLinePacing(int baud) { paceBaud_ = baud; }

    bool Start(std::string* error);
    void Stop();
    const std::string& SlavePath() const { return slavePath_; }

    // Writes `bytes` to the program at once, from the calling thread, beside
    // the simulator's answers (line noise for the program's receive side).
    // Returns the bytes written; stops early when nobody reads for a second.
    size_t Flood(const Bytes& bytes);

    // Bytes that crossed the terminal since Start: read from the program,
    // and written to it.
    uint64_t BytesFromProgram() const { return bytesIn_.load(); }
    uint64_t BytesToProgram() const { return bytesOut_.load(); }

    // Runs `f` on the simulator under the server's lock.
    template <typename F>
    auto With(F&& f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(sim_);
    }

    // Called on the server thread when the panel loses power (a power-cut fault).
    std::function<void()> onPowerCut;
    // Called on the server thread with each request line of the journal.
    std::function<void(const std::string&)> onJournal;

private:
    void Run();
    int LineSpeed() const;
    // Writes to the master side; gives up when the program has not read for
    // `patienceMs`. Returns the bytes written.
    size_t WriteToProgram(const uint8_t* bytes, size_t count, int patienceMs);

    PanelSim& sim_;
    double timeScale_;
    std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int master_ = -1;
    int slaveKeep_ = -1;
    int wake_[2] = {-1, -1};
    std::string slavePath_;
    std::multimap<std::chrono::steady_clock::time_point, Bytes> pending_;
    int paceBaud_ = 0;
    std::atomic<uint64_t> bytesIn_{0}, bytesOut_{0};
    std::chrono::steady_clock::time_point rxLineFree_{}, txLineFree_{};
    std::chrono::steady_clock::duration WireTime(size_t bytes) const;
};

} // namespace panelsim
