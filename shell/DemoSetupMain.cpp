// nv-demo-setup: writes the demo installation for the panel simulator.
//
//   nv-demo-setup --dir DIR [--port N] [--access N] [--helpers-from BINDIR]
//
// --helpers-from copies the files the program looks up beside itself
// (BesideProgram.h) from the build's program folder.
//
// Prints the initial entry password when it makes one (only the first time);
// it is stored only as its hash.
#include "DemoInstall.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {
constexpr const char* kUsage = "usage: nv-demo-setup --dir DIR [--port N] [--access N] [--helpers-from BINDIR]\n";
}

int main(int argc, char** argv)
{
    nv::demo::DemoOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--dir" && value)
            o.dir = argv[++i];
        else if (a == "--port" && value)
            o.port = std::atoi(argv[++i]);
        else if (a == "--access" && value)
            o.accessLevel = std::atoi(argv[++i]);
        else if (a == "--helpers-from" && value)
            o.helpersFrom = argv[++i];
        else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (o.dir.empty() || o.port < 1 || o.port > 255 || o.accessLevel < 0) {
        std::cerr << kUsage;
        return 2;
    }
    const auto r = nv::demo::WriteDemoInstallation(o);
    if (!r.ok) {
        std::cerr << "nv-demo-setup: " << r.error << "\n";
        return 1;
    }
    if (r.newPassword) {
        const std::string rule(66, '=');
        std::cout << "\n" << rule << "\n"
                  << "  The demo installation's entry password:   " << *r.newPassword << "\n\n"
                  << "  It is shown only this once and kept only as a hash. For a new\n"
                  << "  one, delete " << o.dir << " and set it up again.\n"
                  << rule << "\n\n";
    }
    return 0;
}
