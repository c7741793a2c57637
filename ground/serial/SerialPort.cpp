/*
 * Converts between integer baud rates and termios speed constants through one table, and parses
 * and formats "baud,parity,data,stop" strings into LineMode. It also drives a terminal device
 * through its file descriptor. Open takes the device exclusively with flock and TIOCEXCL and puts
 * it in raw mode. SetLineMode applies a LineMode and confirms it by reading it back through
 * GetLineMode, which decodes the termios flags with the same table. Every device call first checks
 * that fd_ is open and otherwise fails without touching the device, and Close, also run by the
 * destructor, gives up the exclusive hold.
 */
#include "SerialPort.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace nv {

namespace {

struct BaudEntry {
    int baud;
    speed_t speed;
};

// Both lookups use only this table. A baud missing here is rejected by ParsePortSettings,
// SetLineMode and IsSupportedBaud, and a device speed missing here makes GetLineMode return
// nullopt. Each baud and each speed appears once, so each search finds at most one match.
constexpr BaudEntry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Linear search that returns the first match; 115200 yields B115200, while 14400 yields nullopt
// because it has no entry.
std::optional<speed_t> SpeedOf(int baud)
{
    for (const auto& e : kBauds)
        if (e.baud == baud)
            return e.speed;
    return std::nullopt;
}

// Reverse of SpeedOf; used only to decode what the driver reports.
std::optional<int> BaudOf(speed_t speed)
{
    for (const auto& e : kBauds)
        if (e.speed == speed)
            return e.baud;
    return std::nullopt;
}

// Strips only spaces and tabs at the two ends; inner blanks stay and later fail the digit check,
// so "96 00" is rejected.
std::string_view TrimView(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::optional<int> ParseDecimal(std::string_view s)
{
    s = TrimView(s);
    // At most nine digits keeps v within int range, since 999999999 fits, so the loop cannot
    // overflow. A sign is never accepted, so results are never negative, and a field that is empty
    // after trimming is rejected.
    if (s.empty() || s.size() > 9)
        return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // For "57600" v builds as 5, 57, 576, 5760, 57600.
        v = v * 10 + (c - '0');
    }
    return v;
}

// Lets every caller pass a null error pointer to skip the message.
void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

std::string Errno(int e)
{
    return std::strerror(e);
}

} // namespace

std::optional<LineMode> ParsePortSettings(std::string_view text, std::string* error)
{
    std::string_view fields[4];
    size_t n = 0;
    // The count check runs before a field is stored, so a fifth field fails as "too many fields"
    // and is never written past the array. An empty text yields one empty field and then fails the
    // count check below.
    while (true) {
        const size_t comma = text.find(',');
        if (n == 4) {
            SetError(error, "too many fields");
            return std::nullopt;
        }
        // With comma == npos, substr takes the whole remainder as the last field.
        fields[n++] = text.substr(0, comma);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (n != 4) {
        SetError(error, "expected baud,parity,data bits,stop bits");
        return std::nullopt;
    }
    LineMode mode;
    const auto baud = ParseDecimal(fields[0]);
    // Needs both a valid decimal and a table entry, so a well-formed but absent rate such as 14400
    // fails here.
    if (!baud || !SpeedOf(*baud)) {
        SetError(error, "unsupported baud rate \"" + std::string(TrimView(fields[0])) + "\"");
        return std::nullopt;
    }
    mode.baud = *baud;

    const auto parity = TrimView(fields[1]);
    // Exactly one letter after trimming, so "no" or an empty field is rejected.
    if (parity.size() != 1) {
        SetError(error, "unknown parity \"" + std::string(parity) + "\"");
        return std::nullopt;
    }
    // The enum's underlying chars are lowercase, so FormatPortSettings writes the letter back in
    // lowercase: " 9600 , N , 8 , 1" parses and formats as "9600,n,8,1".
    switch (parity[0]) {
    case 'n': case 'N': mode.parity = Parity::None; break;
    case 'o': case 'O': mode.parity = Parity::Odd; break;
    case 'e': case 'E': mode.parity = Parity::Even; break;
    case 'm': case 'M': mode.parity = Parity::Mark; break;
    case 's': case 'S': mode.parity = Parity::Space; break;
    default:
        SetError(error, "unknown parity \"" + std::string(parity) + "\"");
        return std::nullopt;
    }

    const auto data = ParseDecimal(fields[2]);
    // 5 to 8 are the sizes that the four CSx flags in SetLineMode can express.
    if (!data || *data < 5 || *data > 8) {
        SetError(error, "unsupported data bits \"" + std::string(TrimView(fields[2])) + "\"");
        return std::nullopt;
    }
    mode.dataBits = *data;

    const auto stop = ParseDecimal(fields[3]);
    if (!stop || (*stop != 1 && *stop != 2)) {
        SetError(error, "unsupported stop bits \"" + std::string(TrimView(fields[3])) + "\"");
        return std::nullopt;
    }
    mode.stopBits = *stop;
    return mode;
}

std::string FormatPortSettings(const LineMode& mode)
{
    // char(mode.parity) relies on Parity's char values being the settings letters.
    return std::to_string(mode.baud) + "," + char(mode.parity) + "," + std::to_string(mode.dataBits) + "," +
           std::to_string(mode.stopBits);
}

bool IsSupportedBaud(int baud)
{
    return SpeedOf(baud).has_value();
}

SerialPort::~SerialPort()
{
    Close();
}

bool SerialPort::Open(const std::string& path, std::string* error)
{
    // Releases any device already held, so a failed Open leaves the port closed and not on the old
    // device.
    Close();
    // O_NONBLOCK lets Read and Write return 0 instead of blocking; O_NOCTTY keeps the device from
    // becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved at once because building the message calls library functions that may
        // change it.
        const int e = errno;
        SetError(error, e == EBUSY ? "the device is in use by another program" : Errno(e));
        return false;
    }
    // Every failure after the open goes through this lambda, which closes the descriptor, so fd_
    // stays -1 and nothing is left open.
    auto fail = [&](std::string why) {
        ::close(fd);
        SetError(error, std::move(why));
        return false;
    };
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return fail("not a character device");
    termios tio {};
    // tcgetattr both proves the device is a terminal and fills tio, which the raw-mode steps then
    // modify instead of building from zero.
    if (tcgetattr(fd, &tio) != 0)
        return fail("not a serial device (" + Errno(errno) + ")");
    // The advisory lock is what keeps a second opener out when that opener
    // is privileged (TIOCEXCL does not bind root).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        // With LOCK_NB, EWOULDBLOCK means another open descriptor already holds the lock.
        return fail(e == EWOULDBLOCK ? "the device is in use by another program" : "cannot lock (" + Errno(e) + ")");
    }
    if (ioctl(fd, TIOCEXCL) != 0)
        return fail("cannot take the device exclusively (" + Errno(errno) + ")");

    // cfmakeraw clears echo, canonical input and output processing. CLOCAL stops carrier state
    // from gating the port, and CREAD turns the receiver on. Clearing CRTSCTS and IXON/IXOFF/IXANY
    // removes hardware and software flow control, and clearing HUPCL keeps close from dropping the
    // modem lines.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CRTSCTS | HUPCL);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN 1 with VTIME 0 makes a read return as soon as one byte is there; with O_NONBLOCK an
    // empty queue gives EAGAIN instead.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return fail("cannot set raw mode (" + Errno(errno) + ")");
    // RTS and DTR low; a device without modem lines (a pty) has nothing to lower.
    int lines = TIOCM_RTS | TIOCM_DTR;
    (void)ioctl(fd, TIOCMBIC, &lines);

    // fd_ and path_ are set only after every step succeeded, so IsOpen never reports a
    // half-configured device.
    fd_ = fd;
    path_ = path;
    return true;
}

void SerialPort::Close()
{
    // The TIOCNXCL result is ignored; the descriptor is closed and fd_ reset either way.
    if (fd_ >= 0) {
        (void)ioctl(fd_, TIOCNXCL);
        ::close(fd_); // releases the flock as well
        fd_ = -1;
    }
    path_.clear();
}

bool SerialPort::SetLineMode(const LineMode& mode, std::string* error)
{
    if (fd_ < 0) {
        SetError(error, "the port is not open");
        return false;
    }
    const auto speed = SpeedOf(mode.baud);
    // Repeats the ParsePortSettings limits because a LineMode can be built directly; they also
    // keep the kSize index below within 0..3.
    if (!speed || mode.dataBits < 5 || mode.dataBits > 8 || (mode.stopBits != 1 && mode.stopBits != 2)) {
        SetError(error, "line mode " + FormatPortSettings(mode) + " is not available");
        return false;
    }
    // Starts from the current attributes so the raw-mode flags set by Open are kept.
    termios tio {};
    if (tcgetattr(fd_, &tio) != 0) {
        SetError(error, Errno(errno));
        return false;
    }
    cfsetispeed(&tio, *speed);
    cfsetospeed(&tio, *speed);
    // All size, parity and stop flags are cleared first; otherwise bits of the previous mode would
    // be OR-ed into the new one, such as CS8 left under CS7.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    static constexpr tcflag_t kSize[] = {CS5, CS6, CS7, CS8};
    // dataBits 7 gives index 2, which is CS7.
    tio.c_cflag |= kSize[mode.dataBits - 5];
    // With CMSPAR, PARODD selects mark and its absence selects space, which is the same mapping
    // GetLineMode decodes.
    switch (mode.parity) {
    case Parity::None: break;
    case Parity::Even: tio.c_cflag |= PARENB; break;
    case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case Parity::Mark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    if (mode.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
        SetError(error, Errno(errno));
        return false;
    }
    // tcsetattr succeeds when any part was taken; read back what the driver
    // really runs.
    const auto now = GetLineMode();
    // The defaulted operator== compares all four fields. A driver that kept 8 data bits when 5
    // were asked yields "the device runs 9600,n,8,1 instead of 9600,n,5,1".
    if (!now || !(*now == mode)) {
        SetError(error, "the device runs " + (now ? FormatPortSettings(*now) : std::string("another mode")) +
                            " instead of " + FormatPortSettings(mode));
        return false;
    }
    return true;
}

std::optional<LineMode> SerialPort::GetLineMode() const
{
    termios tio {};
    if (fd_ < 0 || tcgetattr(fd_, &tio) != 0)
        return std::nullopt;
    // Split input and output speeds, or a speed outside the table, cannot be written as a settings
    // string, so they give nullopt.
    const auto baud = BaudOf(cfgetospeed(&tio));
    if (!baud || cfgetispeed(&tio) != cfgetospeed(&tio))
        return std::nullopt;
    LineMode m;
    m.baud = *baud;
    switch (tio.c_cflag & CSIZE) {
    case CS5: m.dataBits = 5; break;
    case CS6: m.dataBits = 6; break;
    case CS7: m.dataBits = 7; break;
    // Covers CS8, the only size value left after masking with CSIZE.
    default: m.dataBits = 8; break;
    }
    if (!(tio.c_cflag & PARENB))
        m.parity = Parity::None;
    else if (tio.c_cflag & CMSPAR)
        m.parity = (tio.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
    else
        m.parity = (tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    m.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    return m;
}

long SerialPort::Read(uint8_t* buffer, size_t size)
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    while (true) {
        // A signal-interrupted read is retried; an empty non-blocking queue gives 0. That keeps 0
        // meaning "try later", separate from the hang-up case below.
        const ssize_t n = ::read(fd_, buffer, size);
        if (n > 0)
            return long(n);
        if (n == 0) {
            // End of the line: the device hung up (pty peer gone, adapter unplugged).
            errno = EIO;
            return -1;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

long SerialPort::Write(const uint8_t* data, size_t size)
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    while (true) {
        const ssize_t n = ::write(fd_, data, size);
        // May return fewer bytes than asked; the caller must resend the rest, as HandleWriteData
        // does.
        if (n >= 0)
            return long(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

bool SerialPort::Purge(bool rx, bool tx)
{
    if (fd_ < 0 || (!rx && !tx))
        return false;
    // Both flags give TCIOFLUSH, rx alone gives TCIFLUSH and tx alone gives TCOFLUSH; both false
    // returns false without calling tcflush.
    return tcflush(fd_, rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH) == 0;
}

std::optional<int> SerialPort::OutputQueued() const
{
    int n = 0;
    // TIOCOUTQ stores the count of bytes not yet sent in n; a failing ioctl, as on a device
    // without that queue, gives nullopt.
    if (fd_ < 0 || ioctl(fd_, TIOCOUTQ, &n) != 0)
        return std::nullopt;
    return n;
}

bool SerialPort::SetRts(bool active)
{
    int bits = TIOCM_RTS;
    // The && short-circuits, so no ioctl is issued on descriptor -1.
    return fd_ >= 0 && ioctl(fd_, active ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool SerialPort::SetDtr(bool active)
{
    int bits = TIOCM_DTR;
    return fd_ >= 0 && ioctl(fd_, active ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

std::optional<ModemLines> SerialPort::GetModemLines() const
{
    int bits = 0;
    if (fd_ < 0 || ioctl(fd_, TIOCMGET, &bits) != 0)
        return std::nullopt;
    ModemLines m;
    // Each masked bit converts to true when the line is active.
    m.cts = bits & TIOCM_CTS;
    m.dsr = bits & TIOCM_DSR;
    m.ring = bits & TIOCM_RNG;
    m.cd = bits & TIOCM_CD;
    return m;
}

bool SerialPort::SetBreak(bool on)
{
    // SetBreak(true) holds the break condition until SetBreak(false) clears it.
    return fd_ >= 0 && ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0;
}

} // namespace nv
