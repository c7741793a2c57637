// Test stand-ins for the shell's seams: a port that opens the numbers it is
// told exist (a pseudo-terminal behind each), and a shell on a TestProgram.
#pragma once

#include "Boot.h"
#include "TestProgram.h"

#include <fcntl.h>
#include <map>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace nv::test {

// A pseudo-terminal pair; the slave side is the "serial port".
class Pty {
public:
    Pty()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            path_ = ptsname(master_);
    }
    ~Pty()
    {
        if (master_ >= 0)
            close(master_);
    }
    const std::string& Path() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
};

// COM numbers mapped to terminal devices; Open really opens the device.
class PtyPortControl : public PortControl {
public:
    ~PtyPortControl() override { Close(); }
    std::map<int, std::string> devices;                 // number -> path
    std::map<int, std::string> names;                   // number -> friendly name for the list
    std::vector<std::string> opened;                    // "N settings" per successful open
    int closes = 0;

    bool Open(int commPort, const std::string& settings) override
    {
        Close();
        auto it = devices.find(commPort);
        if (it == devices.end()) {
            error_ = "no such port";
            return false;
        }
        fd_ = ::open(it->second.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios t{};
        if (fd_ < 0 || tcgetattr(fd_, &t) != 0) {
            error_ = "not a terminal";
            Close();
            return false;
        }
        error_.clear();
        openPort_ = commPort;
        opened.push_back(std::to_string(commPort) + " " + settings);
        return true;
    }
    void Close() override
    {
        if (fd_ >= 0) {
            ::close(fd_);
            ++closes;
        }
        fd_ = -1;
        openPort_ = 0;
    }
    bool IsOpen() const override { return fd_ >= 0; }
    std::string LastError() const override { return error_; }
    std::vector<std::string> SerialPortList() override
    {
        std::vector<std::string> out;
        for (const auto& [n, name] : names)
            out.push_back(std::to_string(n) + "=" + name);
        return out;
    }
    int OpenPort() const { return openPort_; }

private:
    int fd_ = -1;
    int openPort_ = 0;
    std::string error_;
};

// Records runs; answers from a table of outputs by first argument.
class RecordingRunner : public ProcessRunner {
public:
    std::vector<std::vector<std::string>> runs;
    ProcessResult Run(const std::string& program, const std::vector<std::string>& args, int, size_t) override
    {
        auto all = args;
        all.insert(all.begin(), program);
        runs.push_back(all);
        ProcessResult r;
        r.started = r.exited = true;
        r.exitCode = 0;
        return r;
    }
};

struct TestShell : TestProgram {
    // Real processes for the USB adapter tests, a recorder otherwise.
    explicit TestShell(bool realProcesses = false)
        : ctx(program, port, realProcesses ? static_cast<ProcessRunner&>(posix) : runner)
    {
        ctx.Cost = PasswordCost::Minimum();
        WireShellServices(ctx, services);
    }
    // Installs an initial entry password for the installation.
    void InstallPassword(const std::string& pw)
    {
        dir.Write(kInstallIniName, std::string("[Install]\r\nEntryPassword=") + pw + "\r\n");
    }
    PtyPortControl port;
    RecordingRunner runner;
    PosixProcessRunner posix;
    ShellContext ctx;
    ShellServices services;
};

} // namespace nv::test
