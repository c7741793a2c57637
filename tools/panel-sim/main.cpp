// panel-sim: plays a panel on a pseudo-terminal.
//
//   panel-sim --scenario FILE [--state DIR] [--register EXEDIR:N] [--link PATH]
//             [--time-scale X] [--verbose]
//
// Prints the terminal's path, answers until SIGINT/SIGTERM (or a power cut),
// and saves its state to DIR when one was given.
#include "PanelSim.h"
#include "PtyServer.h"

#include "PortTable.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

// Returns exit code 2, the code for bad arguments; main also returns 2 directly when the
// --register number is out of range.
int Usage()
{
    std::cerr << "usage: panel-sim --scenario FILE [--state DIR] [--register EXEDIR:N] [--link PATH]\n"
                 "                 [--time-scale X] [--verbose]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string scenarioPath, stateDir, registerSpec, linkPath;
    double timeScale = 1.0;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option. As the last argument an option gets an empty
        // string, so a trailing --scenario fails the check below, and a trailing --time-scale
        // gives atof("") = 0, which is refused.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--scenario")
            scenarioPath = next();
        else if (a == "--state")
            stateDir = next();
        else if (a == "--register")
            registerSpec = next();
        else if (a == "--link")
            linkPath = next();
        else if (a == "--time-scale")
            timeScale = std::atof(next().c_str());
        else if (a == "--verbose")
            verbose = true;
        else
            return Usage();
    }
    // A non-numeric --time-scale also lands here, since atof returns 0 for it.
    if (scenarioPath.empty() || timeScale <= 0)
        return Usage();

    std::string error;
    auto scenario = panelsim::LoadScenarioFile(scenarioPath, &error);
    if (!scenario) {
        std::cerr << "panel-sim: " << scenarioPath << ": " << error << "\n";
        return 1;
    }
    panelsim::PanelSim sim(*scenario);
    struct stat st {};
    // State is read only when DIR already holds state.txt, so a first run starts from the scenario
    // alone, while a state file that is present but fails to load ends the run with exit code 1.
    if (!stateDir.empty() && stat((stateDir + "/state.txt").c_str(), &st) == 0) {
        if (!sim.LoadState(stateDir, &error)) {
            std::cerr << "panel-sim: " << error << "\n";
            return 1;
        }
        std::cout << "panel-sim: state loaded from " << stateDir << "\n";
    }

    panelsim::PtyServer server(sim, timeScale);
    if (!server.Start(&error)) {
        std::cerr << "panel-sim: " << error << "\n";
        return 1;
    }
    const std::string path = server.SlavePath();

    // Register the terminal under a COM number in the program's port table.
    std::string portsDir;
    int portNumber = 0;
    if (!registerSpec.empty()) {
        // The last colon splits the spec, so the directory may itself contain colons: "/x/a:b:3"
        // gives directory "/x/a:b" and number 3. Without a colon the number is 0 and is refused.
        const auto colon = registerSpec.rfind(':');
        const int number = colon == std::string::npos ? 0 : std::atoi(registerSpec.c_str() + colon + 1);
        if (number < 1 || number > 255) {
            std::cerr << "panel-sim: --register takes EXEDIR:N with N from 1 to 255\n";
            return 2;
        }
        portsDir = registerSpec.substr(0, colon);
        portNumber = number;
        nv::PortTable table(portsDir);
        if (!table.Register(number, path)) {
            std::cerr << "panel-sim: cannot write " << table.FilePath() << "\n";
            return 1;
        }
        std::cout << "panel-sim: registered as " << nv::ComName(number) << " in " << table.FilePath() << "\n";
    }
    if (!linkPath.empty()) {
        ::unlink(linkPath.c_str());
        if (::symlink(path.c_str(), linkPath.c_str()) != 0)
            std::cerr << "panel-sim: cannot link " << linkPath << ": " << std::strerror(errno) << "\n";
    }

    // Set by the server's power-cut callback and polled by the wait loop alongside g_stop.
    std::atomic<bool> powerCut{false};
    server.onPowerCut = [&] { powerCut = true; };
    if (verbose)
        server.onJournal = [](const std::string& line) { std::cout << "panel-sim: <- " << line << std::endl; };

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cout << "panel-sim: listening on " << path << std::endl;
    // Polls both flags every 50 ms until a signal or a power cut arrives.
    while (!g_stop && !powerCut)
        ::usleep(50000);
    // Let the last answers go out before the power goes.
    if (powerCut)
        ::usleep(200000);
    // The server is stopped before the state is saved and before the port entry and link are
    // removed.
    server.Stop();

    int rc = 0;
    if (!stateDir.empty()) {
        if (sim.SaveState(stateDir, &error))
            std::cout << "panel-sim: state saved to " << stateDir << "\n";
        else {
            std::cerr << "panel-sim: " << error << "\n";
            rc = 1;
        }
    }
    if (portNumber) {
        nv::PortTable table(portsDir);
        // The entry is removed only while it still names this terminal, so a port number that has
        // since been registered to another path is left alone.
        if (table.DevicePath(portNumber) == path)
            table.Unregister(portNumber);
    }
    if (!linkPath.empty())
        ::unlink(linkPath.c_str());
    if (powerCut) {
        std::cout << "panel-sim: power cut\n";
        // A power cut exits with 3, unless saving the state failed, in which case the exit code is
        // 1.
        return rc ? rc : 3;
    }
    return rc;
}
