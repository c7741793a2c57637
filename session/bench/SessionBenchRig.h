// What the connect and update benchmarks share: a program folder with a boot
// INI and an update data file, the panel simulator on a pseudo-terminal
// pacing the line, the program wired to it as the application wires it (the
// real serial-port component, the session-file and check services), the real
// clock, prompts that answer the update question and note everything else,
// and the printing of measured against prescribed time.
#pragma once

#include "CheckServices.h"
#include "CommModem.h"
#include "DeviceRows.h"
#include "PanelSim.h"
#include "PlanServices.h"
#include "PortTable.h"
#include "Program.h"
#include "PtyServer.h"
#include "SerialBusPort.h"
#include "SessionFiles.h"
#include "Tamrel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nv::bench {

inline constexpr int kBenchComPort = 7;
inline constexpr int kLineBaud = 115200;

// One wait the road prescribes: `count` times `ms`.
struct PrescribedWait {
    std::string what;
    int count;
    double ms;
    double Total() const { return count * ms; }
};

inline double Sum(const std::vector<PrescribedWait>& waits)
{
    double ms = 0;
    for (const auto& w : waits)
        ms += w.Total();
    return ms;
}

// The line's time for `bytes` at 10 bits a byte.
inline double WireMs(uint64_t bytes, int baud = kLineBaud) { return double(bytes) * 10.0 * 1000.0 / baud; }

inline void PrintBreakdown(const std::vector<PrescribedWait>& waits)
{
    for (const auto& w : waits)
        std::printf("    %-62s %5d x %8.1f ms = %9.1f ms\n", w.what.c_str(), w.count, w.ms, w.Total());
}

// Answers "Update selected devices ?" with Yes and shows every dialog as
// closed with OK; any other question is answered No and noted, so that a
// road that went astray is reported rather than timed.
class BenchPrompts : public Prompts {
public:
    MsgAnswer MessageBox(const MessageRequest& r) override
    {
        if (r.text.rfind("Update selected devices ?", 0) == 0)
            return MsgAnswer::Yes;
        unexpected.push_back("message: " + r.text);
        return MsgAnswer::No;
    }
    std::optional<std::string> OpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }
    DialogResult ShowModal(const std::string& windowClass) override
    {
        if (onModal)
            onModal(windowClass);
        return DialogResult::Ok;
    }
    std::function<void(const std::string&)> onModal;
    std::vector<std::string> unexpected;
};

// The conversion library: every version known, the parameters carried over
// unchanged.
class PassThroughTamrel : public Tamrel {
protected:
    int32_t DoCheck(char*, char*, const char*, int32_t* maxKnown) override
    {
        *maxKnown = 0xFFFFF;
        return 0;
    }
    int32_t DoBufToBuf(const uint8_t* image, int32_t size, uint8_t** converted, int32_t* convertedSize, const char*,
                       const char*) override
    {
        out_.assign(image, image + size);
        *converted = out_.data();
        *convertedSize = size;
        return 0;
    }
    int32_t DoGetNewParams(const char*, const char*, const char** text) override
    {
        *text = "";
        return 0;
    }

private:
    std::vector<uint8_t> out_;
};

class SessionRig {
public:
    SessionRig()
    {
        char dir[] = "/tmp/nv_session_bench.XXXXXX";
        if (!mkdtemp(dir)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        dir_ = dir;
        program_ = std::make_unique<Program>(clock_, prompts, dir_);
        // Log lines stamped in milliseconds from the start, to see where
        // the time of a road goes (DumpLog).
        const auto t0 = std::chrono::steady_clock::now();
        program_->log.timeText = [t0] {
            char text[32];
            std::snprintf(text, sizeof text, "%9.1f",
                          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            return std::string(text);
        };
    }
    ~SessionRig()
    {
        if (program_)
            program_->bus.AttachPort(nullptr);
        if (comm_)
            comm_->SetPortOpen(false);
        comm_.reset();
        if (server_)
            server_->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    SessionRig(const SessionRig&) = delete;
    SessionRig& operator=(const SessionRig&) = delete;

    Program& p() { return *program_; }
    const std::string& Dir() const { return dir_; }
    std::string File(const std::string& name) const { return dir_ + "/" + name; }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(File(name), std::ios::binary) << text; }
    void Copy(const std::string& from, const std::string& name) const
    {
        std::filesystem::copy_file(from, File(name), std::filesystem::copy_options::overwrite_existing);
    }

    // The program's folder: the boot INI naming the update data file (the
    // working speed 115200, access level 2) and the update description.
    void WriteFolder(const std::string& sections)
    {
        Write(BootIniName, "[Comm settings]\r\nCommPort=" + std::to_string(kBenchComPort) +
                               "\r\nSpeed=0\r\n[Configuration]\r\nVZAccess=2\r\n[Update]\r\nData File=" +
                               File("Update.INI") + "\r\n");
        Write("Update.INI", "[Update version]\r\nVersion=bench\r\n" + sections);
        program_->settings.AccessLevel = 2;
        program_->settings.Speed = 0;
    }

    // Starts the simulator on a pseudo-terminal pacing the line at
    // kLineBaud, and wires the program to it as the application does.
    bool Start(const std::string& scenarioText)
    {
        std::string error;
        auto scenario = panelsim::ParseScenario(scenarioText, &error);
        if (!scenario) {
            std::fprintf(stderr, "scenario: %s\n", error.c_str());
            return false;
        }
        sim_ = std::make_unique<panelsim::PanelSim>(*scenario);
        server_ = std::make_unique<panelsim::PtyServer>(*sim_);
        server_->SetLinePacing(kLineBaud);
        if (!server_->Start(&error)) {
            std::fprintf(stderr, "pty: %s\n", error.c_str());
            return false;
        }
        Program& p = *program_;
        ports_ = std::make_unique<PortTable>(dir_);
        ports_->Register(kBenchComPort, server_->SlavePath());
        comm_ = std::make_unique<TCommModem>(clock_, *ports_);
        port_ = std::make_unique<SerialBusPort>(*comm_);
        p.settings.CommPort = kBenchComPort;
        p.tamrel = &tamrel_;
        AttachSerialPort(p, *comm_, *port_);
        auto& bus = p.bus.services;
        bus.writePanelVersion = [&p] { WritePanelVersion(p); };
        InstallCheckServices(p);
        InstallPlanServices(p);
        InstallDeviceRowHandler(p);
        // The main thread's waits hand the posted log lines over, as the
        // application's pump does while a command holds the window.
        clock_.SetPump([&p] { p.Pump(); }, std::this_thread::get_id());
        p.view.SetControlEnabled("BitBtnConnect", true);
        return true;
    }

    // Bytes that crossed the terminal, both ways.
    uint64_t WireBytes() const { return server_->BytesFromProgram() + server_->BytesToProgram(); }
    template <typename F>
    auto Sim(F&& f)
    {
        return server_->With(std::forward<F>(f));
    }
    int Requests(uint8_t dest, uint8_t cmd)
    {
        return Sim([&](panelsim::PanelSim& s) { return s.CountRequests(dest, cmd); });
    }

    // Lines of the log (without their time stamps) that equal `text`.
    int LogCount(const std::string& text)
    {
        program_->Pump();
        int n = 0;
        for (const auto& l : program_->view.LogLines()) {
            const auto close = l.find("] ");
            n += close != std::string::npos && l.substr(close + 2) == text;
        }
        return n;
    }
    // The end of a run: the questions nobody expected when it left the
    // listed road, and the log then or when asked for.
    void ReportEnd(bool ok, bool verbose)
    {
        if (!ok)
            for (const auto& u : prompts.unexpected)
                std::fprintf(stderr, "  unexpected %s\n", u.c_str());
        if (!ok || verbose)
            DumpLog();
    }

    void DumpLog()
    {
        program_->Pump();
        for (const auto& l : program_->view.LogLines())
            std::fprintf(stderr, "  | %s\n", l.c_str());
    }

    BenchPrompts prompts;

private:
    std::string dir_;
    SystemClock system_;
    PumpingClock clock_{system_};
    PassThroughTamrel tamrel_;
    std::unique_ptr<Program> program_;
    std::unique_ptr<panelsim::PanelSim> sim_;
    std::unique_ptr<panelsim::PtyServer> server_;
    std::unique_ptr<PortTable> ports_;
    std::unique_ptr<TCommModem> comm_;
    std::unique_ptr<SerialBusPort> port_;
};

// Seconds of wall time that `f` takes.
template <typename F>
double Seconds(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline void PrintLoad()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

// One timed run: whether it took the listed road, its wall time, the bytes
// that crossed the terminal and the waits prescribed for that road.
struct TimedRun {
    bool ok = false;
    double seconds = 0;
    uint64_t wireBytes = 0;
    std::vector<PrescribedWait> waits;
};

// The benchmarks' command line: `[runs] [-v]` (default 3 runs; -v prints each
// run's log). Runs `runOnce(verbose)` that often, prints each run against its
// prescribed time (waits plus wire time) and the last breakdown; the exit
// code is 1 when a run left the listed road.
inline int BenchMain(int argc, char** argv, const char* what, const char* setup,
                     const std::function<TimedRun(bool verbose)>& runOnce)
{
    int runs = 3;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0)
            verbose = true;
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    PrintLoad();
    std::printf("%s: %s, line paced at %d baud\n", what, setup, kLineBaud);
    int failed = 0;
    std::vector<PrescribedWait> waits;
    for (int r = 1; r <= runs; ++r) {
        TimedRun o = runOnce(verbose);
        if (!o.ok) {
            ++failed;
            std::printf("run %d: the %s did not take the listed road\n", r, what);
            continue;
        }
        waits = std::move(o.waits);
        const double waitMs = Sum(waits);
        const double wireMs = WireMs(o.wireBytes);
        const double prescribed = waitMs + wireMs;
        std::printf("run %d: measured %9.1f ms   prescribed %9.1f ms (waits %.1f + wire %.1f for %llu bytes)   "
                    "ratio %.3f\n",
                    r, o.seconds * 1000.0, prescribed, waitMs, wireMs, static_cast<unsigned long long>(o.wireBytes),
                    o.seconds * 1000.0 / prescribed);
    }
    if (!waits.empty()) {
        std::printf("prescribed waits (last run):\n");
        PrintBreakdown(waits);
    }
    PrintLoad();
    return failed ? 1 : 0;
}

} // namespace nv::bench
