#include "PtyPair.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace nv::test {

PtyPair::PtyPair()
{
    char name[256];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    slavePath_ = name;
    // Non-blocking, so that a peer loop in a test never hangs on a full line.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    CloseMaster();
    if (slave_ >= 0)
        ::close(slave_);
}

void PtyPair::CloseMaster()
{
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

void PtyPair::MakeRaw()
{
    termios tio {};
    if (tcgetattr(slave_, &tio) != 0)
        throw std::runtime_error("tcgetattr on the pty slave failed");
    cfmakeraw(&tio);
    if (tcsetattr(slave_, TCSANOW, &tio) != 0)
        throw std::runtime_error("tcsetattr on the pty slave failed");
}

void PtyPair::Send(const std::string& bytes)
{
    size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + off, bytes.size() - off);
        if (n > 0) {
            off += size_t(n);
            continue;
        }
        pollfd p{master_, POLLOUT, 0};
        if (n < 0 && errno != EAGAIN)
            throw std::runtime_error("write to the pty master failed");
        if (::poll(&p, 1, 5000) <= 0)
            throw std::runtime_error("the pty line stays full");
    }
}

std::string PtyPair::Receive(size_t count, int ms)
{
    std::string out;
    char buf[4096];
    while (out.size() < count) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            break;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n < 0 && errno == EAGAIN)
            continue;
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out;
}

std::string PtyPair::Drain(int ms)
{
    return Receive(size_t(-1), ms);
}

// Tests compare counts as "no more than before": a sanitizer's own helper
// thread may also end between two counts, but a thread the component left
// behind always shows as one more.
int ThreadCount()
{
    // A sanitizer starts a helper thread of its own with the process's first
    // thread; start one once, so that counts before and after compare.
    static const bool settled = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)settled;
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

} // namespace nv::test
