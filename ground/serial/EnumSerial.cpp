/*
 * Builds the "N=friendly name" port list by asking libserialport for the system's devices and
 * giving each one a number through the PortTable, which may write a new entry to the table file.
 * Table entries that libserialport did not report are then added when their path exists as a
 * character device. Lines are keyed by number, so SetEntry overwrites the line of a number already
 * present instead of adding a second one.
 */
#include "EnumSerial.h"

#include "PortTable.h"

#include <libserialport.h>

#include <stdexcept>
#include <sys/stat.h>

namespace nv {

namespace {

std::string BaseName(const std::string& path)
{
    // Keeps everything after the last slash, so "/dev/ttyUSB0" gives "ttyUSB0"; a path with no
    // slash is returned whole.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsCharDevice(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a symlink counts when its target is a character device; a missing
    // path fails stat and gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

void SetEntry(std::vector<std::string>& list, int number, const std::string& value)
{
    // The trailing "=" keeps number 1 from matching the line of 12: "1=" is not a prefix of
    // "12=...".
    const std::string key = std::to_string(number) + "=";
    for (auto& line : list)
        if (line.compare(0, key.size(), key) == 0) {
            line = key + value;
            return;
        }
    list.push_back(key + value);
}

} // namespace

std::vector<SerialPortInfo> ListSystemSerialPorts()
{
    sp_port** ports = nullptr;
    const sp_return r = sp_list_ports(&ports);
    if (r != SP_OK) {
        std::string text = "Could not list the serial ports. (err=" + std::to_string(int(r)) + ")";
        // Only SP_ERR_FAIL has a system message to fetch; other codes are reported by number
        // alone.
        if (r == SP_ERR_FAIL) {
            char* msg = sp_last_error_message();
            if (msg) {
                text += " " + std::string(msg);
                sp_free_error_message(msg);
            }
        }
        throw std::runtime_error(text);
    }
    std::vector<SerialPortInfo> out;
    // The array ends with a null pointer; a null array is treated as empty.
    for (sp_port** p = ports; p && *p; ++p) {
        SerialPortInfo info;
        const char* name = sp_get_port_name(*p);
        if (!name)
            continue;
        info.path = name;
        // Only a USB port is asked for a product text; other ports keep "" and are named by their
        // device path.
        if (sp_get_port_transport(*p) == SP_TRANSPORT_USB) {
            const char* product = sp_get_port_usb_product(*p);
            if (product)
                info.usbProduct = product;
        }
        out.push_back(std::move(info));
    }
    // Freed only after every name has been copied into a std::string.
    sp_free_port_list(ports);
    return out;
}

std::string FriendlyPortName(const SerialPortInfo& info, int number)
{
    const std::string base = info.usbProduct.empty() ? BaseName(info.path) : info.usbProduct;
    return base + " (" + ComName(number) + ")";
}

void EnumSerialPorts(std::vector<std::string>& list, PortTable& table, const std::vector<SerialPortInfo>& found)
{
    list.clear();
    std::vector<int> listed;
    for (const auto& info : found) {
        // NumberFor can store a new number; 0 means it could not, and that port is left out of the
        // list.
        const int n = table.NumberFor(info.path);
        if (n <= 0)
            continue;
        SetEntry(list, n, FriendlyPortName(info, n));
        listed.push_back(n);
    }
    // Entries() is read after the loop above, so it already holds any numbers just assigned;
    // `listed` skips those.
    for (const auto& [n, path] : table.Entries()) {
        bool seen = false;
        for (int l : listed)
            seen = seen || l == n;
        if (!seen && IsCharDevice(path))
            SetEntry(list, n, FriendlyPortName(SerialPortInfo{path, ""}, n));
    }
}

void EnumSerialPorts(std::vector<std::string>& list, PortTable& table)
{
    list.clear();
    EnumSerialPorts(list, table, ListSystemSerialPorts());
}

} // namespace nv
