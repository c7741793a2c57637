// A pseudo-terminal pair for the serial tests: the component opens the slave
// by its path; the test plays the peer on the master.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nv::test {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }
    // Closes the master: the slave side hangs up.
    void CloseMaster();
    // Puts the line in raw mode before the component opens it, so that bytes
    // sent now wait, unchanged, for the component's first read.
    void MakeRaw();

    // Writes all bytes to the master (the master is non-blocking; this waits
    // for room, at most 5 s at a time).
    void Send(const std::string& bytes);
    // Reads from the master until `count` bytes came or `ms` of real time
    // passed without a byte.
    std::string Receive(size_t count, int ms = 2000);
    // Reads whatever is there within `ms`.
    std::string Drain(int ms);

private:
    int master_ = -1;
    int slave_ = -1; // kept open so the line does not hang up before the component opens it
    std::string slavePath_;
};

// Number of threads of this process.
int ThreadCount();

} // namespace nv::test
