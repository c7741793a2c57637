#include "Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nv {

namespace {

using SteadyClock = std::chrono::steady_clock;

int RemainingMs(SteadyClock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left < 0 ? 0 : int(left);
}

// Waits for the child until the deadline; fills exited/exitCode.
bool WaitUntil(pid_t pid, SteadyClock::time_point deadline, ProcessResult& r)
{
    for (;;) {
        int status = 0;
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            r.exited = WIFEXITED(status);
            r.exitCode = r.exited ? WEXITSTATUS(status) : -1;
            return true;
        }
        if (w < 0 && errno != EINTR)
            return true; // not our child any more; nothing to wait for
        if (RemainingMs(deadline) == 0)
            return false;
        usleep(5000);
    }
}

} // namespace

ProcessResult PosixProcessRunner::Run(const std::string& program, const std::vector<std::string>& args,
                                      int timeoutMs, size_t maxOutputBytes)
{
    ProcessResult r;
    if (program.empty() || program.front() != '/') {
        r.error = "not an absolute path: " + program;
        return r;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        r.error = std::string("pipe: ") + std::strerror(errno);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own, so that a time-out also ends what the tool started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        r.error = std::strerror(rc);
        return r;
    }
    r.started = true;

    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // Read until the end of the output or the deadline. Output beyond the
    // limit is read and dropped, so that a talkative tool does not block on a
    // full pipe.
    char buf[4096];
    bool ended = false;
    for (;;) {
        pollfd pfd{fds[0], POLLIN, 0};
        const int left = RemainingMs(deadline);
        const int n = poll(&pfd, 1, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // time-out (or a poll failure: stop reading)
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            ended = true; // end of output
            break;
        }
        const size_t room = maxOutputBytes - r.output.size();
        r.output.append(buf, std::min(room, size_t(got)));
    }
    close(fds[0]);

    if (ended && WaitUntil(pid, deadline, r))
        return r;
    // Time is up. The tool itself may have ended and left something running
    // that holds its output: that goes. A tool still running is killed.
    int status = 0;
    const pid_t w = waitpid(pid, &status, WNOHANG);
    kill(-pid, SIGKILL);
    if (w == pid) {
        r.exited = WIFEXITED(status);
        r.exitCode = r.exited ? WEXITSTATUS(status) : -1;
        return r;
    }
    r.timedOut = true;
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exited = false;
    r.exitCode = -1;
    return r;
}

} // namespace nv
