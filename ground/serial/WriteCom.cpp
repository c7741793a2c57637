/*
 * Runs one writer thread that takes byte-string requests from a mutex-guarded queue and writes
 * each in full to the non-blocking SerialPort. Each caller of SetOutput waits on a condition
 * variable for the state of its own request. A non-blocking eventfd wakes the thread when a
 * request is queued, a stop comes or a caller gives up, and it is polled beside the port while the
 * driver's output queue is full. Requests are shared_ptr so that caller and thread both keep them
 * alive. Their state moves from Queued to Taken to Written, Failed or Closed, or to Abandoned when
 * the caller times out.
 */
#include "WriteCom.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace nv {

namespace {

// Reads until the non-blocking eventfd returns -1 (EAGAIN), so pending signals are consumed and
// the next poll blocks.
void DrainEventFd(int fd)
{
    uint64_t v;
    while (::read(fd, &v, sizeof v) > 0) {
    }
}

// The caller's wait looks at the clock at least this often (real time); the
// end of its request wakes it at once.
constexpr auto kWaitStep = std::chrono::milliseconds(1);

} // namespace

const char* WriteResultText(WriteResult r)
{
    switch (r) {
    case WriteResult::Written: return "written";
    case WriteResult::TimedOut: return "timed out";
    case WriteResult::Failed: return "failed";
    case WriteResult::NotOpen: return "port not open";
    }
    return "?";
}

thrWriteCom::thrWriteCom(SerialPort& port, Clock& clock) : port_(port), clock_(clock) {}

// Stop joins the thread before the eventfd is closed, because the thread polls it.
thrWriteCom::~thrWriteCom()
{
    Stop();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool thrWriteCom::Start(std::string* error)
{
    if (thread_.joinable()) {
        if (error)
            *error = "the writer runs already";
        return false;
    }
    // The eventfd is made once and reused by later Start calls; the drain below removes a signal
    // left over from an earlier Stop.
    if (wakeFd_ < 0)
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        if (error)
            *error = std::string("cannot make the writer's signal (") + std::strerror(errno) + ")";
        return false;
    }
    DrainEventFd(wakeFd_);
    stop_ = false;
    // ready_ stays false until Execute sets it on the new thread, so a SetOutput in that gap
    // returns NotOpen.
    ready_ = false;
    try {
        // std::thread reports a failure to create the thread by throwing std::system_error, which
        // is caught here and turned into the error text.
        thread_ = std::thread([this] { Execute(); });
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
    return true;
}

void thrWriteCom::Wake()
{
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
    }
}

void thrWriteCom::Stop()
{
    {
        // Under the lock: a request queued after this sees the stop.
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    Wake();
    // Joining first means the thread can take no more requests. The ones still queued are then
    // marked Closed, and notify_all wakes their callers, who return NotOpen.
    if (thread_.joinable())
        thread_.join();
    ready_ = false;
    std::lock_guard<std::mutex> g(lock_);
    for (auto& r : queue_)
        r->state = State::Closed;
    queue_.clear();
    done_.notify_all();
}

WriteResult thrWriteCom::SetOutput(std::string_view bytes, int timeoutMs)
{
    // Empty writes never reach the thread; they only report whether the writer would accept a
    // request.
    if (bytes.empty())
        return ready_ && !stop_ ? WriteResult::Written : WriteResult::NotOpen;
    auto req = std::make_shared<Request>();
    req->data.assign(bytes);
    {
        std::lock_guard<std::mutex> g(lock_);
        // Checked under the same lock Stop uses for stop_. A request is either queued before the
        // stop, and is later closed by Stop, or it is refused here.
        if (!ready_ || stop_)
            return WriteResult::NotOpen;
        queue_.push_back(req);
    }
    Wake();

    const uint32_t start = clock_.TickCount();
    std::unique_lock<std::mutex> g(lock_);
    auto finished = [&] { return req->state != State::Queued && req->state != State::Taken; };
    // The time-out is measured with clock_, while wait_for counts its own step. Waking at least
    // every kWaitStep bounds how late the time-out is noticed, and a notify from the writer ends
    // the wait at once.
    while (!finished() && !TimeElapsed(clock_, start, timeoutMs))
        done_.wait_for(g, kWaitStep, finished);

    switch (req->state) {
    case State::Written: return WriteResult::Written;
    case State::Failed: return WriteResult::Failed;
    case State::Closed: return WriteResult::NotOpen;
    // Erased under the lock, so the writer can no longer take this request.
    case State::Queued:
        // Not taken in time: it never goes out.
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (*it == req) {
                queue_.erase(it);
                break;
            }
        req->state = State::Abandoned;
        return WriteResult::TimedOut;
    // The writer sees Abandoned on its next check in HandleWriteData, and Wake breaks it out of
    // its poll. Execute then leaves the state alone because it only updates Taken requests.
    case State::Taken:
        // The writer drops what it has not sent yet.
        req->state = State::Abandoned;
        g.unlock();
        Wake();
        return WriteResult::TimedOut;
    case State::Abandoned: break;
    }
    return WriteResult::TimedOut;
}

bool thrWriteCom::HandleWriteData(Request& req, std::string& reason)
{
    const auto* data = reinterpret_cast<const uint8_t*>(req.data.data());
    size_t done = 0;
    const size_t count = req.data.size();
    while (done < count) {
        {
            std::lock_guard<std::mutex> g(lock_);
            // Checked before every chunk, so after a give-up no further write call is made for
            // this request.
            if (req.state == State::Abandoned)
                return false;
        }
        if (stop_)
            return false;
        // A short write advances done: for 100 bytes with 64 taken, done becomes 64 and the next
        // call writes the remaining 36.
        const long n = port_.Write(data + done, count - done);
        if (n < 0) {
            reason = std::strerror(errno);
            return false;
        }
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        // The driver's queue is full: wait for room, a stop, or the caller
        // giving up.
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {port_.Fd(), POLLOUT, 0}};
        // The unbounded poll ends when there is room in the output queue (POLLOUT) or a Wake
        // signal arrives for a new request, a stop or a give-up. The loop then rechecks
        // abandonment and stop before writing again.
        const int r = ::poll(fds, 2, -1);
        if (r < 0 && errno != EINTR) {
            reason = std::string("wait failed (") + std::strerror(errno) + ")";
            return false;
        }
        if (r > 0 && (fds[0].revents & POLLIN))
            DrainEventFd(wakeFd_);
        if (r > 0 && (fds[1].revents & (POLLERR | POLLNVAL))) {
            reason = "the device failed";
            return false;
        }
    }
    return true;
}

void thrWriteCom::Execute()
{
    // A little above the reader (see there); never real-time.
    (void)setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), -6);
    // Set here on the writer thread, so SetOutput accepts requests only once the loop is about to
    // run.
    ready_ = true;

    while (!stop_) {
        std::shared_ptr<Request> req;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!queue_.empty()) {
                req = queue_.front();
                queue_.pop_front();
                req->state = State::Taken;
            }
        }
        // With nothing queued, the thread blocks on the eventfd until Wake, then rechecks stop_
        // and the queue.
        if (!req) {
            pollfd fd = {wakeFd_, POLLIN, 0};
            if (::poll(&fd, 1, -1) > 0)
                DrainEventFd(wakeFd_);
            continue;
        }

        std::string reason;
        const bool ok = HandleWriteData(*req, reason);
        // A failure is told (logged) before the caller learns of it.
        if (!ok && !reason.empty() && onFailed_)
            onFailed_(reason);
        {
            std::lock_guard<std::mutex> g(lock_);
            // Only a Taken request is updated; an Abandoned one keeps its state since its caller
            // has already returned. A false result with an empty reason, meaning a stop, ends as
            // Closed.
            if (req->state == State::Taken)
                req->state = ok ? State::Written : !reason.empty() ? State::Failed : State::Closed;
            done_.notify_all();
        }
        // Called outside the lock, so the handler may call back into SetOutput without
        // deadlocking.
        if (ok && onWritten_)
            onWritten_();
    }
    ready_ = false;
}

} // namespace nv
