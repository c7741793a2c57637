/*
 * Serves a PanelSim over a pseudo-terminal on its own thread. Start opens the terminal pair, sets
 * it raw, makes the master non-blocking, opens a wake pipe and starts Run. Run hands each chunk
 * read from the master to the simulator under mutex_. It files each answer in pending_ by the time
 * it is due and writes answers out once that time comes. With pacing, rxLineFree_ and txLineFree_
 * hold when each direction of the line next falls idle. Stop wakes the loop through the pipe,
 * joins it and closes every handle.
 */
#include "PtyServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace panelsim {

// A scale of zero or less becomes 1.0, so the divisions by timeScale_ in WireTime and Run never
// divide by zero or turn a delay negative.
PtyServer::PtyServer(PanelSim& sim, double timeScale) : sim_(sim), timeScale_(timeScale > 0 ? timeScale : 1.0) {}

PtyServer::~PtyServer()
{
    Stop();
}

bool PtyServer::Start(std::string* error)
{
    char name[256] = {};
    if (openpty(&master_, &slaveKeep_, name, nullptr, nullptr) != 0) {
        if (error)
            *error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    // Raw mode passes bytes through unchanged, with no echo or line editing; 9600 is only the
    // starting speed, which LineSpeed later reads back as the program sets it.
    termios tio{};
    tcgetattr(slaveKeep_, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(slaveKeep_, TCSANOW, &tio);
    // With a non-blocking master, Run's read and WriteToProgram's write return EAGAIN instead of
    // stalling the server thread.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slaveKeep_, F_SETFD, FD_CLOEXEC);
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error)
            *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    slavePath_ = name;
    stop_ = false;
    bytesIn_ = 0;
    bytesOut_ = 0;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void PtyServer::Stop()
{
    // The byte in the wake pipe makes ppoll in Run return at once rather than at its timeout, so
    // the join does not wait.
    if (thread_.joinable()) {
        stop_ = true;
        const char c = 0;
        (void)!write(wake_[1], &c, 1);
        thread_.join();
    }
    // Each handle is set to -1 after closing, so a second Stop, as when the destructor follows an
    // explicit one, closes nothing twice.
    for (int* fd : {&master_, &slaveKeep_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

// A failed tcgetattr or a speed not in the list gives 0, the value Receive takes as unknown.
int PtyServer::LineSpeed() const
{
    termios tio{};
    if (tcgetattr(master_, &tio) != 0)
        return 0;
    switch (cfgetospeed(&tio)) {
    case B300: return 300;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

// Ten bits a byte, shortened by timeScale_: 100 bytes at 9600 baud take 100 * 10 / 9600 s, about
// 104 ms, or about 52 ms at a scale of 2.
std::chrono::steady_clock::duration PtyServer::WireTime(size_t bytes) const
{
    if (paceBaud_ <= 0)
        return {};
    return std::chrono::nanoseconds(int64_t(double(bytes) * 10.0 * 1e9 / double(paceBaud_) / timeScale_));
}

// Loops over partial writes: EINTR and a zero-byte write retry, EAGAIN waits up to patienceMs for
// room, and any other error stops, so the result can be less than count.
size_t PtyServer::WriteToProgram(const uint8_t* bytes, size_t count, int patienceMs)
{
    size_t off = 0;
    while (off < count) {
        const ssize_t w = write(master_, bytes + off, count - off);
        if (w > 0) {
            off += size_t(w);
            bytesOut_ += uint64_t(w);
        } else if (w < 0 && errno == EAGAIN) {
            pollfd out = {master_, POLLOUT, 0};
            if (poll(&out, 1, patienceMs) <= 0)
                break; // nobody reads: drop the rest
        } else if (w < 0 && errno != EINTR) {
            break;
        }
    }
    return off;
}

size_t PtyServer::Flood(const Bytes& bytes)
{
    return WriteToProgram(bytes.data(), bytes.size(), 1000);
}

void PtyServer::Run()
{
    using clock = std::chrono::steady_clock;
    uint8_t buf[4096];
    size_t journalSeen = 0;
    // journalSeen counts the journal lines already passed to onJournal, and wasOff keeps the power
    // state after the last request, so onPowerCut fires once per change from powered to unpowered.
    bool wasOff = false;
    while (!stop_) {
        // Until the next answer is due, to the microsecond: a paced line
        // delivers each answer when its last byte is off the wire, not at
        // the next whole millisecond.
        std::chrono::nanoseconds wait = std::chrono::milliseconds(200);
        // An overdue answer gives a zero wait, so ppoll only checks for input before the answer
        // goes out.
        if (!pending_.empty())
            wait = std::max(std::chrono::nanoseconds(0), std::chrono::nanoseconds(pending_.begin()->first - clock::now()));
        const timespec timeout = {time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int n = ppoll(fds, 2, &timeout, nullptr);
        if (n < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            char c;
            while (read(wake_[0], &c, 1) > 0) {
            }
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t got = read(master_, buf, sizeof buf);
            if (got > 0) {
                bytesIn_ += uint64_t(got);
                const int speed = LineSpeed();
                std::lock_guard<std::mutex> lock(mutex_);
                auto now = clock::now();
                if (paceBaud_ > 0) {
                    // The request is complete when its last byte is off the line.
                    now = std::max(now, rxLineFree_) + WireTime(size_t(got));
                    rxLineFree_ = now;
                }
                for (auto& o : sim_.Receive(buf, size_t(got), speed)) {
                    // 50 ms from the simulator at a scale of 10 becomes 5 ms, counted from when
                    // the request is complete.
                    const auto delay = std::chrono::microseconds(int64_t(double(o.delayMs) * 1000.0 / timeScale_));
                    auto due = now + delay;
                    if (paceBaud_ > 0) {
                        // An answer cannot start before the previous one has left the line; the
                        // multimap keeps answers due at the same time in the order the simulator
                        // gave them.
                        due = std::max(due, txLineFree_) + WireTime(o.bytes.size());
                        txLineFree_ = due;
                    }
                    pending_.emplace(due, std::move(o.bytes));
                }
                const auto& journal = sim_.Journal();
                if (onJournal)
                    for (; journalSeen < journal.size(); ++journalSeen)
                        onJournal(journal[journalSeen]);
                if (sim_.PoweredOff() && !wasOff && onPowerCut)
                    onPowerCut();
                wasOff = sim_.PoweredOff();
            }
        }
        const auto now = clock::now();
        // Each due answer gets 100 ms for the program to read; whatever it does not take is
        // dropped with the entry.
        while (!pending_.empty() && pending_.begin()->first <= now) {
            const Bytes& b = pending_.begin()->second;
            WriteToProgram(b.data(), b.size(), 100);
            pending_.erase(pending_.begin());
        }
    }
}

} // namespace panelsim
