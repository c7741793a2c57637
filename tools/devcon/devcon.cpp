// devcon: finds, disables and enables USB serial adapters on Linux.
//
//   devcon find PATTERN     one line per USB serial adapter whose hardware
//                           identifier matches PATTERN (shell wildcards, any
//                           case): "<identifier>: <description> (COMn)"
//   devcon disable @ID      de-authorises the adapter's USB device
//   devcon enable @ID       authorises it again (the kernel probes it anew)
//
// The identifier has the form USB\VID_vvvv&PID_pppp\<bus port path>. COM
// numbers are those of the port-number table in the tool's own folder (the
// program's folder); a port without a number there is listed without one.
// Disabling and enabling write the device's "authorized" attribute in sysfs,
// which needs root or a udev rule that grants it (see README).
//
// Options for tests: --sysfs DIR (default /sys), --dev DIR (default /dev),
// --folder DIR (where the port-number table is; default the tool's folder).
#include "Ini.h"
#include "PortTable.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string sysfs = "/sys";
    std::string dev = "/dev";
    std::string folder;
};

struct Adapter {
    std::string id;          // USB\VID_..&PID_..\1-1.2
    std::string usbName;     // 1-1.2
    std::string description; // the product text
    std::string tty;         // ttyUSB0
};

std::string ReadAttr(const fs::path& p)
{
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

std::string Upper(std::string s)
{
    for (auto& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The USB device above a tty's device node, if there is one.
std::optional<fs::path> UsbDeviceOf(const fs::path& ttyClassEntry)
{
    std::error_code ec;
    fs::path dev = fs::canonical(ttyClassEntry / "device", ec);
    if (ec)
        return std::nullopt;
    for (fs::path p = dev; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        if (fs::exists(p / "idVendor", ec) && fs::exists(p / "idProduct", ec))
            return p;
    }
    return std::nullopt;
}

std::vector<Adapter> ListAdapters(const Options& o)
{
    std::vector<Adapter> out;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(o.sysfs) / "class" / "tty", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string tty = it->path().filename().string();
        auto usb = UsbDeviceOf(it->path());
        if (!usb)
            continue;
        Adapter a;
        a.tty = tty;
        a.usbName = usb->filename().string();
        a.id = "USB\\VID_" + Upper(ReadAttr(*usb / "idVendor")) + "&PID_" + Upper(ReadAttr(*usb / "idProduct")) +
               "\\" + a.usbName;
        a.description = ReadAttr(*usb / "product");
        if (a.description.empty())
            a.description = "USB Serial Port";
        out.push_back(std::move(a));
    }
    std::sort(out.begin(), out.end(), [](const Adapter& x, const Adapter& y) { return x.tty < y.tty; });
    return out;
}

// The COM number the port-number table gives the tty; 0 when none. The
// table is only read: numbers are handed out by the program.
int ComNumber(const Options& o, const std::string& tty)
{
    const nv::PortTable table(o.folder, (fs::path(o.dev) / "serial" / "by-id").string());
    return table.FindNumber((fs::path(o.dev) / tty).string());
}

int Find(const Options& o, const std::string& pattern)
{
    int count = 0;
    for (const auto& a : ListAdapters(o)) {
        if (fnmatch(pattern.c_str(), a.id.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) != 0)
            continue;
        const int n = ComNumber(o, a.tty);
        std::cout << a.id << ": " << a.description;
        if (n > 0)
            std::cout << " (COM" << n << ")";
        std::cout << "\n";
        ++count;
    }
    std::cout << count << " matching device(s) found.\n";
    return 0;
}

bool ValidUsbName(const std::string& s)
{
    // bus-port[.port...]: digits, one '-', then digits and dots.
    const size_t dash = s.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 >= s.size())
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i == dash)
            continue;
        if (!(std::isdigit(static_cast<unsigned char>(c)) || (i > dash && c == '.')))
            return false;
    }
    return s.back() != '.';
}

int SetAuthorized(const Options& o, const std::string& arg, bool on)
{
    if (arg.size() < 2 || arg[0] != '@') {
        std::cerr << "devcon: expected @<identifier>\n";
        return 2;
    }
    const std::string id = arg.substr(1);
    const size_t slash = id.rfind('\\');
    const std::string name = slash == std::string::npos ? std::string() : id.substr(slash + 1);
    if (!ValidUsbName(name)) {
        std::cerr << "devcon: not a USB device identifier: " << id << "\n";
        return 1;
    }
    // The identifier must name an adapter that is there, as find listed it.
    const fs::path device = fs::path(o.sysfs) / "bus" / "usb" / "devices" / name;
    const std::string expected = "USB\\VID_" + Upper(ReadAttr(device / "idVendor")) + "&PID_" +
                                 Upper(ReadAttr(device / "idProduct")) + "\\" + name;
    if (Upper(id) != Upper(expected)) {
        std::cerr << "devcon: no such device: " << id << "\n";
        return 1;
    }
    std::ofstream out(device / "authorized");
    out << (on ? "1" : "0") << "\n";
    out.flush();
    if (!out) {
        std::cerr << "devcon: cannot write " << (device / "authorized").string() << "\n";
        return 1;
    }
    std::cout << id << ": " << (on ? "Enabled" : "Disabled") << "\n";
    std::cout << "1 device(s) " << (on ? "enabled" : "disabled") << ".\n";
    return 0;
}

int Usage()
{
    std::cerr << "usage: devcon find PATTERN | disable @ID | enable @ID\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--sysfs" || a == "--dev" || a == "--folder") && i + 1 < argc) {
            (a == "--sysfs" ? o.sysfs : a == "--dev" ? o.dev : o.folder) = argv[++i];
            continue;
        }
        args.push_back(a);
    }
    if (o.folder.empty()) {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        o.folder = (ec ? fs::path(".") : self.parent_path()).string();
    }
    if (args.size() != 2)
        return Usage();
    if (args[0] == "find")
        return Find(o, args[1]);
    if (args[0] == "disable")
        return SetAuthorized(o, args[1], false);
    if (args[0] == "enable")
        return SetAuthorized(o, args[1], true);
    return Usage();
}
