/*
 * Keeps the COM-number-to-device mapping in one INI section and opens the file again on each call,
 * so each query sees the file as it is now. Paths are compared in canonical form, and a device
 * matches either by its own path or by the by-id link that leads to it. An entry saved as a by-id
 * link therefore still matches the ttyUSB name the system reports. NumberFor writes the lowest
 * free number; Register also deletes any other number that holds the same device.
 */
#include "PortTable.h"

#include "Files.h"
#include "Ini.h"

#include <filesystem>
#include <system_error>

namespace nv {

namespace fs = std::filesystem;

namespace {

// A path in one form for comparing: absolute, with "." and ".." and the links
// that exist resolved.
std::string Canonical(const std::string& path)
{
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::path(path), ec);
    // When weakly_canonical fails, a purely textual normalisation is used, so a comparison still
    // takes place.
    return ec ? fs::path(path).lexically_normal().string() : p.string();
}

std::optional<int> KeyNumber(const std::string& key)
{
    const auto n = ParseIniInteger(key);
    // Keys that are not integers or lie outside 1..255 are skipped, so stray keys in the section
    // never become entries.
    if (!n || *n < PortTable::MinNumber || *n > PortTable::MaxNumber)
        return std::nullopt;
    return n;
}

} // namespace

std::string ComName(int number)
{
    return "COM" + std::to_string(number);
}

PortTable::PortTable(std::string folder, std::string byIdDir)
    : path_(JoinPath(folder, PortTableFileName)), byIdDir_(std::move(byIdDir))
{
}

std::optional<std::string> PortTable::DevicePath(int number) const
{
    if (number < MinNumber || number > MaxNumber)
        return std::nullopt;
    IniFile ini(path_);
    auto v = ini.Get(PortTableSection, std::to_string(number));
    // A key that is present but blank counts as no entry.
    if (!v || Trim(*v).empty())
        return std::nullopt;
    return Trim(*v);
}

std::map<int, std::string> PortTable::Entries() const
{
    std::map<int, std::string> out;
    IniFile ini(path_);
    for (const auto& key : ini.Keys(PortTableSection)) {
        const auto n = KeyNumber(key);
        if (!n)
            continue;
        const std::string v = Trim(ini.ReadString(PortTableSection, key, ""));
        if (!v.empty())
            out[*n] = v;
    }
    return out;
}

std::string PortTable::StablePath(const std::string& devicePath) const
{
    std::error_code ec;
    // An empty byIdDir (the benchmark passes one) or a missing directory turns the lookup off and
    // returns the path as given.
    if (byIdDir_.empty() || !fs::is_directory(byIdDir_, ec))
        return devicePath;
    const std::string want = Canonical(devicePath);
    // An error in the iteration ends the loop quietly, and the plain path is returned.
    for (fs::directory_iterator it(byIdDir_, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_symlink(ec))
            continue;
        fs::path target = fs::read_symlink(it->path(), ec);
        if (ec)
            continue;
        // A relative target is resolved against the link's own folder, e.g. "../../ttyUSB0" inside
        // /dev/serial/by-id becomes /dev/ttyUSB0.
        if (target.is_relative())
            target = it->path().parent_path() / target;
        if (Canonical(target.string()) == want)
            return it->path().string();
    }
    return devicePath;
}

int PortTable::FindNumber(const std::string& devicePath) const
{
    // Both forms are tried, so an entry holding either the by-id link or the plain device path is
    // found.
    const std::string stable = Canonical(StablePath(devicePath));
    const std::string plain = Canonical(devicePath);
    for (const auto& [n, path] : Entries()) {
        const std::string c = Canonical(path);
        if (c == stable || c == plain)
            return n;
    }
    return 0;
}

int PortTable::NumberFor(const std::string& devicePath)
{
    if (const int n = FindNumber(devicePath))
        return n;
    const auto entries = Entries();
    // This takes the first gap from 1 up: with entries {1, 2, 4}, the new device gets 3.
    for (int n = MinNumber; n <= MaxNumber; ++n) {
        if (entries.count(n))
            continue;
        IniFile ini(path_);
        // The stable by-id form is stored, not the name passed in; a failed write gives 0.
        return ini.WriteString(PortTableSection, std::to_string(n), StablePath(devicePath)) ? n : 0;
    }
    return 0;
}

bool PortTable::Register(int number, const std::string& devicePath)
{
    if (number < MinNumber || number > MaxNumber || devicePath.empty())
        return false;
    IniFile ini(path_);
    const std::string want = Canonical(devicePath);
    // The match uses the canonical form of devicePath only, not its by-id link. A failed delete
    // returns false before `number` is written.
    for (const auto& [n, path] : Entries())
        if (n != number && Canonical(path) == want && !ini.DeleteKey(PortTableSection, std::to_string(n)))
            return false;
    // The path is stored as given, not in its stable form.
    return ini.WriteString(PortTableSection, std::to_string(number), devicePath);
}

bool PortTable::Unregister(int number)
{
    IniFile ini(path_);
    return ini.DeleteKey(PortTableSection, std::to_string(number));
}

} // namespace nv
