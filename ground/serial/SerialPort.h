// The project's own serial line layer over POSIX termios: opens a terminal
// device by path (exclusively), sets its line mode from a port settings
// string, runs it raw with RTS and DTR low, and offers the reads, writes,
// waits, purges and modem lines the serial-port component is built on.
// Works on real ttys and on pseudo-terminals (where the modem-line calls
// report that the device has none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nv {

enum class Parity : char { None = 'n', Odd = 'o', Even = 'e', Mark = 'm', Space = 's' };

// The line mode of a port settings string such as "9600,n,8,1".
struct LineMode {
    int baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    int stopBits = 1; // 1 or 2 (1.5 is not available on POSIX)
    bool operator==(const LineMode&) const = default;
};

// Parses "baud,parity,data,stop" (blanks around the fields allowed, parity
// letter in either case). Returns nullopt, with the reason in `error`, for a
// text that does not describe a line mode this layer can set.
std::optional<LineMode> ParsePortSettings(std::string_view text, std::string* error = nullptr);
// "9600,n,8,1" form of a line mode.
std::string FormatPortSettings(const LineMode& mode);
// True when the termios speed constant for `baud` exists.
bool IsSupportedBaud(int baud);

// Modem status lines (the whole status is unknown on a device without them).
struct ModemLines {
    bool cts = false, dsr = false, ring = false, cd = false;
};

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device for reading and writing without becoming its
    // controlling terminal, non-blocking, close-on-exec; it must be a
    // terminal (character device with termios). Takes it exclusively: an
    // advisory lock (flock, also binding for root) and TIOCEXCL. Puts the
    // line in raw mode with the receiver on, no flow control, RTS and DTR
    // low. False with a clear reason in `error` when any step fails; the
    // device is then closed again.
    bool Open(const std::string& path, std::string* error);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }

    // Applies a line mode and reads it back; false (with the reason) when the
    // device refused it or did not take it as asked.
    bool SetLineMode(const LineMode& mode, std::string* error);
    // The line mode the device has now; nullopt when it cannot be read or is
    // not one a settings string can describe.
    std::optional<LineMode> GetLineMode() const;

    // Non-blocking read and write: the count, 0 when nothing could be moved
    // now (EAGAIN), -1 on a failure (errno set). A read of 0 bytes at the end
    // of the line (hang-up) is reported as -1 with errno = EIO.
    long Read(uint8_t* buffer, size_t size);
    long Write(const uint8_t* data, size_t size);

    // Discards what was received and not read, and/or what was written and
    // not yet sent.
    bool Purge(bool rx, bool tx);
    // Bytes still waiting in the driver's output queue; nullopt when unknown.
    std::optional<int> OutputQueued() const;

    // Modem control; false where the device has no modem lines (a pty).
    bool SetRts(bool active);
    bool SetDtr(bool active);
    std::optional<ModemLines> GetModemLines() const;
    bool SetBreak(bool on);

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace nv
