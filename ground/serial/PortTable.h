// COM port numbers on Linux. The program and its settings speak of ports by
// number (`CommPort`); this table maps each number to a device path and is
// kept in an INI file in the program's folder, so that a device keeps the
// number it first got (a USB adapter is entered by its /dev/serial/by-id
// path, which stays the same whichever ttyUSB name it gets). A test or the
// panel simulator can register a pseudo-terminal under a number.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nv {

inline constexpr const char* PortTableFileName = "PortNumbers.INI";
inline constexpr const char* PortTableSection = "Ports";

class PortTable {
public:
    // `folder` is the program's folder (ExeDir); `byIdDir` where the stable
    // names of USB serial devices live.
    explicit PortTable(std::string folder, std::string byIdDir = "/dev/serial/by-id");

    const std::string& FilePath() const { return path_; }

    // The device path entered for `number`; nullopt when none is.
    std::optional<std::string> DevicePath(int number) const;
    // The number of `devicePath` (compared by its stable form, see
    // StablePath); a device not yet in the table gets the lowest free number
    // from 1 up, and that is stored at once. 0 when it cannot be stored.
    int NumberFor(const std::string& devicePath);
    // The number `devicePath` has, without assigning one (0 when none).
    int FindNumber(const std::string& devicePath) const;
    // Enters `devicePath` under `number` (1 to 255), replacing what was
    // there and removing another number the same path had. False when the
    // number is out of range or the file cannot be written.
    bool Register(int number, const std::string& devicePath);
    bool Unregister(int number);
    // Every entry by number.
    std::map<int, std::string> Entries() const;

    // The /dev/serial/by-id link that leads to `devicePath`, when one does;
    // otherwise `devicePath` itself.
    std::string StablePath(const std::string& devicePath) const;

    // Lowest and highest port number.
    static constexpr int MinNumber = 1;
    static constexpr int MaxNumber = 255;

private:
    std::string path_;
    std::string byIdDir_;
};

// "COM" + number, the name the user sees for a port number.
std::string ComName(int number);

} // namespace nv
