/*
 * Runs the reader loop, in which one poll waits on an eventfd (the wake and stop signal) and on
 * the port's descriptor. The timeout depends on what still needs watching. Bytes that arrive are
 * appended to a mutex-guarded buffer and announced through the callback on this thread. The
 * transmit queue and the modem lines are checked on each pass. StartComm must succeed before
 * Start, because Start refuses to run without the eventfd; Stop sets the flag, writes to the
 * eventfd so a blocked poll returns, and joins.
 */
#include "ReadCom.h"

#include "CommTypes.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace nv {

namespace {

// Raise this thread's priority a little above the program's other threads
// when the system allows it (it needs a privilege the program usually
// lacks; then the thread runs at normal priority, which is enough for a
// caller that polls every 2 ms). Never real-time: a busy line must not
// starve the rest of the machine.
void RaisePriority(int boost)
{
    (void)setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), -boost);
}

void DrainEventFd(int fd)
{
    uint64_t v;
    // The eventfd is non-blocking, so read returns -1 once the counter is zero and the loop ends.
    while (::read(fd, &v, sizeof v) > 0) {
    }
}

} // namespace

thrReadCom::thrReadCom(SerialPort& port) : port_(port) {}

thrReadCom::~thrReadCom()
{
    // The thread is joined before wakeFd_ is closed, so it never polls a closed descriptor.
    Stop();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool thrReadCom::StartComm(std::string* error)
{
    if (!port_.IsOpen()) {
        if (error)
            *error = "the port is not open";
        return false;
    }
    // The eventfd is made once and reused when the reader is started again.
    if (wakeFd_ < 0)
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        if (error)
            *error = std::string("cannot make the stop signal (") + std::strerror(errno) + ")";
        return false;
    }
    // A wake count left over from an earlier Stop is cleared, so the new loop does not begin with
    // a needless pass.
    DrainEventFd(wakeFd_);
    // The flag is cleared here, so StartComm and Start can run the reader again after a Stop.
    stop_ = false;
    return true;
}

bool thrReadCom::Start(std::string* error)
{
    // Refuses both when StartComm has not made the eventfd and when a thread is already running.
    if (wakeFd_ < 0 || thread_.joinable()) {
        if (error)
            *error = "the reader is not prepared";
        return false;
    }
    try {
        thread_ = std::thread([this] { Execute(); });
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
    return true;
}

void thrReadCom::Stop()
{
    stop_ = true;
    Wake();
    if (thread_.joinable())
        thread_.join();
}

void thrReadCom::Wake()
{
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
    }
}

void thrReadCom::NoteWritten()
{
    // The flag is set before the wake, so the woken loop already polls at TxPollMs.
    txPending_ = true;
    Wake();
}

std::string thrReadCom::GetInput()
{
    std::lock_guard<std::mutex> g(inputLock_);
    std::string out;
    // The swap hands over the whole buffer and leaves input_ empty within one lock.
    out.swap(input_);
    return out;
}

void thrReadCom::SetInput(std::string_view bytes)
{
    std::lock_guard<std::mutex> g(inputLock_);
    input_.append(bytes);
}

void thrReadCom::Raise(int code)
{
    // The code is stored before the callback, so the handler's EventCode() sees it; all events
    // share this one slot.
    eventCode_ = code;
    if (callback_)
        callback_();
}

bool thrReadCom::HandleReadData(const uint8_t* bytes, size_t count)
{
    if (count > 0) {
        SetInput(std::string_view(reinterpret_cast<const char*>(bytes), count));
        Raise(CommEvReceive);
    }
    return true;
}

void thrReadCom::Lost(const std::string& reason)
{
    // The handler gets the reason before CommEvPortLost is raised.
    if (onLost_)
        onLost_(reason);
    Raise(CommEvPortLost);
}

void thrReadCom::Execute()
{
    threadId_ = std::this_thread::get_id();
    RaisePriority(5);
    uint8_t buffer[2048];
    // nullopt means the modem lines are not watched; without a pending write, poll then waits with
    // no timeout.
    std::optional<ModemLines> lines = port_.GetModemLines();

    while (!stop_) {
        // With -1, poll waits only for data or a wake. After a write it returns every 2 ms until
        // the queue drains; otherwise it returns every 50 ms when the modem lines are watched.
        int timeout = -1;
        if (txPending_)
            timeout = TxPollMs;
        else if (lines)
            timeout = ModemPollMs;

        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {port_.Fd(), POLLIN, 0}};
        const int r = ::poll(fds, 2, timeout);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            Lost(std::string("wait failed (") + std::strerror(errno) + ")");
            return;
        }
        if (fds[0].revents & POLLIN)
            DrainEventFd(wakeFd_);
        // Stop is checked after draining, so Stop's wake ends the loop without another read.
        if (stop_)
            break;

        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            if (fds[1].revents & POLLNVAL) {
                Lost("the port handle is no longer valid");
                return;
            }
            // Everything there now, in chunks of at most the buffer's size.
            while (!stop_) {
                // A return of 0 ends this inner loop; a negative one is taken as failure, and
                // errno gives the reason.
                const long n = port_.Read(buffer, sizeof buffer);
                if (n > 0) {
                    HandleReadData(buffer, size_t(n));
                    continue;
                }
                if (n == 0)
                    break;
                Lost(std::strerror(errno));
                return;
            }
            if (stop_)
                break;
            // HUP or ERR without POLLIN means nothing is left to read; when POLLIN is also set,
            // the data is read first.
            if ((fds[1].revents & (POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN)) {
                Lost("the device hung up");
                return;
            }
        }

        if (txPending_) {
            const auto queued = port_.OutputQueued();
            // A queue size that cannot be read counts as drained, so TxEmpty is still raised.
            if (!queued || *queued == 0) {
                txPending_ = false;
                Raise(CommEvTxEmpty);
            }
        }

        if (lines) {
            const auto now = port_.GetModemLines();
            if (now) {
                if (now->cd != lines->cd)
                    Raise(CommEvCD);
                // Ring is raised only when the line rises; the other lines are reported on any
                // change.
                if (now->ring && !lines->ring)
                    Raise(CommEvRing);
                if (now->cts != lines->cts)
                    Raise(CommEvCTS);
                if (now->dsr != lines->dsr)
                    Raise(CommEvDSR);
                // The baseline moves only when the lines could be read.
                lines = now;
            }
        }
    }
}

} // namespace nv
