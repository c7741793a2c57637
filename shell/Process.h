// Process seam: runs a program given by absolute path with an argument vector
// (no shell, no search path), collects a bounded amount of its standard
// output and never waits longer than a time-out; a program still running at
// the time-out is killed with its process group.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nv {

struct ProcessResult {
    bool started = false;  // the program could be started
    bool exited = false;   // it ended by itself (not killed at the time-out)
    int exitCode = -1;     // its exit status when it exited normally
    bool timedOut = false; // it was still running at the time-out
    std::string output;    // standard output, at most the bytes asked for
    std::string error;     // why it could not be started
    bool Succeeded() const { return started && exited && exitCode == 0; }
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // `program` must be an absolute path. Standard input is /dev/null,
    // standard error is the caller's.
    virtual ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                              int timeoutMs, size_t maxOutputBytes) = 0;
};

// posix_spawn, a pipe for the output, poll() for the time-out.
class PosixProcessRunner : public ProcessRunner {
public:
    ProcessResult Run(const std::string& program, const std::vector<std::string>& args, int timeoutMs,
                      size_t maxOutputBytes) override;
};

} // namespace nv
