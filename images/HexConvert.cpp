/*
 * Converts Intel HEX and Motorola S-record text into the image buffer of an ImageWork. Each public
 * function wraps its input in a Reader, either over bytes in memory or over a file opened by
 * InputFile, and passes it to ConvertIntel or ConvertMotorola. Each of those pre-fills the image,
 * then loops record by record: it calls Fill, reads hex bytes with Reader::Byte, sums them for the
 * checksum and stores data bytes only up to FirmwareImageLastAddress. Progress, status panel 1 and
 * the log report along the way, and EndConversion clears the display on every exit after the
 * pre-fill. The first failure ends the loop; HexConversion::ok is set only on success.
 */
#include "HexConvert.h"

#include "Files.h"
#include "HiddenUpdate.h"
#include "Processors.h"
#include "Program.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nv {

namespace {

// Maps every possible byte to its hex digit value or -1: 'b' and 'B' give 11, 'g' gives -1.
// Indexing with an unsigned char covers all 256 entries.
constexpr std::array<int8_t, 256> MakeHexTable()
{
    std::array<int8_t, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int c = '0'; c <= '9'; ++c)
        t[size_t(c)] = int8_t(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        t[size_t(c)] = int8_t(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        t[size_t(c)] = int8_t(c - 'A' + 10);
    return t;
}
constexpr auto kHex = MakeHexTable();

// Reads the file's characters, never past their end: either bytes already
// in memory, or an open file read in large pieces, so that a file of tens of
// megabytes costs neither a copy of its own size nor the page faults of one.
// Fill() at the start of every record makes the whole record readable.
class Reader {
public:
    // Longer than any record with its line breaks and one stray character.
    static constexpr size_t kRecordRoom = 1024;

    explicit Reader(std::string_view data)
        : p_(reinterpret_cast<const unsigned char*>(data.data())), n_(data.size())
    {
    }
    // A 1 MiB buffer, filled at once, so AtEnd right after construction means the file gave no
    // bytes.
    explicit Reader(int fd) : fd_(fd), buffer_(size_t(1) << 20, '\0') { Fill(); }

    // At least kRecordRoom characters from here on are in the buffer, or all that is left of the file.
    void Fill()
    {
        // A memory Reader (fd_ < 0) never refills: its whole input is already visible.
        if (fd_ < 0 || eof_ || n_ - i_ >= kRecordRoom)
            return;
        // The unread tail moves to the front and base_ advances by what was consumed, so Pos stays
        // a file position. With i_ = 1048000 of a full 1 MiB buffer, 576 bytes move to the front
        // and base_ grows by 1048000.
        const size_t keep = n_ - i_;
        if (keep > 0 && i_ > 0)
            std::memmove(buffer_.data(), buffer_.data() + i_, keep);
        base_ += i_;
        i_ = 0;
        n_ = keep;
        // Reads repeat until the buffer is full, so short reads never leave less than kRecordRoom
        // when more of the file remains.
        while (!eof_ && n_ < buffer_.size()) {
            const ssize_t got = ::read(fd_, buffer_.data() + n_, buffer_.size() - n_);
            if (got < 0 && errno == EINTR)
                continue;
            // A return of 0 is end of file; a negative one other than EINTR also ends reading and
            // is remembered as a read error.
            if (got <= 0) {
                eof_ = true;
                readError_ = got < 0;
                break;
            }
            n_ += size_t(got);
        }
        // p_ is null for a file Reader until this first assignment.
        p_ = reinterpret_cast<const unsigned char*>(buffer_.data());
    }
    bool ReadError() const { return readError_; }
    bool AtEnd() const { return i_ >= n_; }
    size_t Pos() const { return base_ + i_; }
    // Only valid when !AtEnd().
    unsigned char Peek() const { return p_[i_]; }
    // Skipping past the end stops at the end.
    void Skip(size_t k = 1) { i_ = k > n_ - i_ ? n_ : i_ + k; }
    // Two hex digits; false (and nothing read) when they are missing or not hex.
    bool Byte(uint8_t& b)
    {
        // Bounds and digits are checked before i_ moves, so a failed read consumes nothing. "3F"
        // gives 0x3F.
        if (n_ - i_ < 2)
            return false;
        const int hi = kHex[p_[i_]], lo = kHex[p_[i_ + 1]];
        if (hi < 0 || lo < 0)
            return false;
        b = uint8_t(hi << 4 | lo);
        i_ += 2;
        return true;
    }
    // One line break: CR LF, LF or CR. False when there was none.
    bool LineBreak()
    {
        if (AtEnd())
            return false;
        // CR LF counts as one break, as does a lone CR.
        if (p_[i_] == '\r') {
            ++i_;
            if (!AtEnd() && p_[i_] == '\n')
                ++i_;
            return true;
        }
        if (p_[i_] == '\n') {
            ++i_;
            return true;
        }
        return false;
    }

private:
    const unsigned char* p_ = nullptr;
    size_t n_ = 0;     // characters in p_
    size_t i_ = 0;     // next character in p_
    size_t base_ = 0;  // file position of p_[0]
    int fd_ = -1;
    bool eof_ = false;
    bool readError_ = false;
    std::string buffer_;
};

// An open firmware file; closed on every way out.
class InputFile {
public:
    // Only a regular file within the firmware file limit is opened; the
    // reason for a refusal is kept for the log.
    explicit InputFile(const std::string& path) : fd_(OpenInputFile(path, kMaxFirmwareFileBytes, &error_, &size_))
    {
        // A missing file needs no reason beyond the converter's own message.
        if (fd_ < 0 && ::access(path.c_str(), F_OK) != 0)
            error_.clear();
    }
    ~InputFile()
    {
        // Only a descriptor that was opened is closed.
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Not copyable, so the descriptor is closed exactly once.
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    size_t Size() const { return size_; }
    const std::string& Error() const { return error_; }

private:
    std::string error_;
    size_t size_ = 0;
    // Must stay declared after error_ and size_: its initializer hands their addresses to
    // OpenInputFile, so they have to be constructed first.
    int fd_;
};

// Moves the progress bar every few percent of the file, not every record.
class Progress {
public:
    Progress(MainWindowState& view, size_t total, bool shown) : view_(view), total_(total), shown_(shown)
    {
        // The progress calls take int, so the maximum is clamped to INT_MAX.
        max_ = total > size_t(INT_MAX) ? INT_MAX : int(total);
        // About 40 updates per file: a 4 000 000-byte file moves the bar every 100001 bytes. The +
        // 1 keeps the step above zero for files under 40 bytes.
        step_ = total / 40 + 1;
        if (shown_)
            view_.SetProgress(0, max_);
    }
    void At(size_t pos)
    {
        // next_ starts at 0, so the first call always updates the bar.
        if (!shown_ || pos < next_)
            return;
        next_ = pos + step_;
        // Above INT_MAX the position is scaled into 0..INT_MAX with a 64-bit product; otherwise
        // the byte position is the bar value.
        view_.SetProgressPosition(total_ > size_t(INT_MAX) ? int(uint64_t(pos) * uint64_t(max_) / total_) : int(pos));
    }

private:
    MainWindowState& view_;
    size_t total_;
    bool shown_;
    int max_ = 0;
    size_t step_ = 1;
    size_t next_ = 0;
};

void ShowStatus(Program& program, const char* text)
{
    if (ShowDeviceProgress(program))
        program.view.SetStatusText(1, text);
}

void EndConversion(Program& program)
{
    // Cleared whether or not ShowDeviceProgress let anything be shown.
    program.view.SetStatusText(1, "");
    program.view.SetProgressPosition(0);
}

// Notes the bytes a record stored at image addresses first to first + n - 1
// that lie above `limit`.
void NoteBeyondLimit(HexConversion& result, uint64_t first, uint64_t n, uint32_t limit)
{
    // Works in 64 bits so first + n - 1 cannot wrap. With limit 0xFFFF, a record of 16 bytes at
    // 0xFFF8 ends at 0x10007 and notes 0x10000, the first address past the limit; the lowest such
    // address over all records is kept.
    if (n == 0 || first + n - 1 <= limit)
        return;
    const auto a = uint32_t(std::max<uint64_t>(first, uint64_t(limit) + 1));
    if (!result.firstBeyondLimit || a < *result.firstBeyondLimit)
        result.firstBeyondLimit = a;
}

} // namespace

// ---------------------------------------------------------------- Intel HEX

namespace {

HexConversion ConvertIntel(Program& program, ImageWork& work, Reader& in, size_t fileSize, uint32_t limit)
{
    // The pre-fill runs before any parsing, so even a conversion that fails leaves a filled image.
    FillImageBuffer(work, limit);
    work.lastAddress = 0;
    program.AddLog(kHexConverting);
    ShowStatus(program, kHexConverting);
    Progress progress(program.view, fileSize, ShowDeviceProgress(program));

    uint8_t* image = work.data;
    const bool low24 = CpuUsesLow24BitLinearAddress(work.cpuIndex);
    uint32_t last = 0;
    uint32_t base = 0;
    HexConversion result;

    const auto structureError = [&] {
        ShowStatus(program, kHexStructureError);
        program.AddLog(kHexStructureError);
    };

    // An input that is empty from the start is reported as empty rather than as missing its end
    // record.
    if (in.AtEnd()) {
        program.AddLog(kHexEmptyFile);
        structureError();
        EndConversion(program);
        return result;
    }

    for (;;) {
        // A record begins with ':'.
        in.Fill();
        if (in.AtEnd()) {
            program.AddLog(kHexNoEndRecord);
            structureError();
            break;
        }
        if (in.Peek() != ':') {
            ShowStatus(program, kHexNotIntelHex);
            program.AddLog(kHexNotIntelHex);
            structureError();
            break;
        }
        in.Skip();
        progress.At(in.Pos());

        uint8_t count, addrHi, addrLo, type;
        // Short-circuit evaluation stops at the first missing or non-hex byte.
        if (!in.Byte(count) || !in.Byte(addrHi) || !in.Byte(addrLo) || !in.Byte(type)) {
            structureError();
            break;
        }
        // Summed in unsigned; only the low 8 bits are compared against the checksum.
        unsigned sum = count + addrHi + addrLo + type;
        bool failed = false;
        switch (type) {
        case 0x00: {
            // Base plus the record's 16-bit offset, in 64 bits: after an 04 record holding 0x0001,
            // offset 0x0010 gives 0x10010.
            const uint64_t start = uint64_t(base) + (unsigned(addrHi) << 8 | addrLo);
            unsigned k = 0;
            for (; k < count; ++k) {
                uint8_t b;
                const uint64_t a = start + k;
                // Each address is checked before its byte is stored. Bytes stored before a failure
                // stay in the image, and k, the count stored, is what NoteBeyondLimit sees.
                if (!in.Byte(b) || a > FirmwareImageLastAddress) {
                    failed = true;
                    break;
                }
                image[a] = b;
                if (a > last)
                    last = uint32_t(a);
                sum += b;
            }
            NoteBeyondLimit(result, start, k, limit);
            break;
        }
        case 0x01:
            // The end record makes the conversion succeed at once; its checksum and anything after
            // it are never read.
            result.ok = true;
            break;
        case 0x02:
        case 0x04: {
            uint8_t hi, lo;
            if (!in.Byte(hi) || !in.Byte(lo)) {
                failed = true;
                break;
            }
            sum += hi + lo;
            const uint32_t value = uint32_t(hi) << 8 | lo;
            // Type 02 holds a segment: 0x1000 gives base 0x10000. For type 04, value 0x0801 gives
            // 0x08010000, or 0x010000 when only the low 24 bits are kept.
            if (type == 0x02)
                base = value * 16;
            else
                base = low24 ? (value << 16) & 0xFFFFFF : value << 16;
            break;
        }
        case 0x03:
        case 0x05:
            // Types 03 and 05 (start addresses) are read for the checksum and otherwise ignored.
            for (int k = 0; k < 4 && !failed; ++k) {
                uint8_t b = 0;
                failed = !in.Byte(b);
                sum += b;
            }
            break;
        default:
            failed = true;
            break;
        }
        // Updated after every record, so lastAddress is also right when the conversion fails.
        work.lastAddress = last;
        if (result.ok) {
            program.AddLog(kHexComplete);
            break;
        }
        if (failed) {
            structureError();
            break;
        }
        uint8_t checksum;
        if (!in.Byte(checksum)) {
            structureError();
            break;
        }
        // All record bytes plus the checksum must sum to 0 modulo 256.
        if (((sum + checksum) & 0xFF) != 0) {
            program.AddLog(kHexChecksumError);
            structureError();
            break;
        }
        // One line break, then the next record; one other character (or
        // one more line break: an empty line) is passed over as well.
        in.LineBreak();
        // After the record's line break, one more line break or any single other character is
        // passed over. A second stray character fails at the ':' check.
        if (!in.AtEnd() && in.Peek() != ':') {
            if (!in.LineBreak())
                in.Skip();
        }
    }
    EndConversion(program);
    return result;
}

} // namespace

HexConversion ConvertIntelHexData(Program& program, ImageWork& work, std::string_view data, uint32_t limit)
{
    Reader in(data);
    return ConvertIntel(program, work, in, data.size(), limit);
}

HexConversion ConvertIntelHexToBin(Program& program, ImageWork& work, const std::string& fileName, uint32_t limit)
{
    InputFile file(fileName);
    // A file that cannot be opened is never pre-filled. Its log lines appear only when
    // ShowDeviceProgress, and the result has ok false.
    if (!file.IsOpen()) {
        if (ShowDeviceProgress(program)) {
            if (!file.Error().empty())
                program.AddLog(file.Error());
            program.AddLog(std::string(kHexOpenError) + fileName);
        }
        EndConversion(program);
        return {};
    }
    Reader in(file.Fd());
    return ConvertIntel(program, work, in, file.Size(), limit);
}

// ---------------------------------------------------------------- S-records

namespace {

HexConversion ConvertMotorola(Program& program, ImageWork& work, Reader& in, size_t fileSize, uint32_t limit,
                              uint32_t startAddress)
{
    // Unlike the Intel converter, lastAddress is left as it was.
    FillImageBuffer(work, limit);
    program.AddLog(kSrecConvertingLog);
    ShowStatus(program, kHexConverting);
    Progress progress(program.view, fileSize, ShowDeviceProgress(program));

    uint8_t* image = work.data;
    HexConversion result;

    if (in.AtEnd()) {
        program.AddLog(kSrecEmptyFile);
        program.AddLog(kSrecCancel);
        EndConversion(program);
        return result;
    }

    for (;;) {
        in.Fill();
        // End of input ends the conversion; only a read error turns it into a failure, so no end
        // record is required.
        if (in.AtEnd() && in.ReadError()) {
            program.AddLog(kSrecOpenErrorLog);
            break;
        }
        if (in.AtEnd()) {
            program.AddLog(kSrecComplete);
            result.ok = true;
            break;
        }
        if (in.Peek() != 'S') {
            ShowStatus(program, kSrecNotMotorola);
            program.AddLog(kSrecNotMotorola);
            break;
        }
        progress.At(in.Pos());
        in.Skip();
        // An 'S' as the last character fails the conversion.
        if (in.AtEnd())
            break; // cut short
        const char digit = char(in.Peek());
        int addrBytes;
        bool hasData = false, stores = false;
        switch (digit) {
        // S0 bytes are read and summed but never stored; S5 and S7 to S9 carry no data bytes.
        case '0': addrBytes = 2; hasData = true; break;
        case '1': addrBytes = 2; hasData = stores = true; break;
        case '2': addrBytes = 3; hasData = stores = true; break;
        case '3': addrBytes = 4; hasData = stores = true; break;
        case '5': addrBytes = 2; break;
        case '7': addrBytes = 4; break;
        case '8': addrBytes = 3; break;
        case '9': addrBytes = 2; break;
        default:
            ShowStatus(program, kSrecUnknownType);
            program.AddLog(kSrecUnknownType);
            addrBytes = -1;
            break;
        }
        // -1 marks an unknown type; its message is already logged.
        if (addrBytes < 0)
            break;
        in.Skip();

        uint8_t count;
        if (!in.Byte(count))
            break;
        unsigned sum = count;
        uint32_t address = 0;
        bool failed = false;
        // The address is big-endian, 2, 3 or 4 bytes by type.
        for (int k = 0; k < addrBytes && !failed; ++k) {
            uint8_t b = 0;
            failed = !in.Byte(b);
            address = address << 8 | b;
            sum += b;
        }
        if (failed)
            break;
        // The count includes the address and the checksum: an S1 count of 0x13 leaves 19 - 1 - 2 =
        // 16 data bytes. A count below 1 + addrBytes gives a negative value and reads no data.
        const int dataBytes = hasData ? int(count) - 1 - addrBytes : 0;
        // Negative when the device address lies below startAddress; a storing record then fails at
        // its first byte.
        const int64_t first = int64_t(address) - int64_t(startAddress);
        int k = 0;
        for (; k < dataBytes; ++k) {
            uint8_t b;
            if (!in.Byte(b)) {
                failed = true;
                break;
            }
            sum += b;
            if (stores) {
                const int64_t a = first + k;
                if (a < 0 || a > int64_t(FirmwareImageLastAddress)) {
                    failed = true;
                    break;
                }
                image[a] = b;
            }
        }
        // k counts only the bytes actually stored.
        if (stores && first >= 0)
            NoteBeyondLimit(result, uint64_t(first), uint64_t(k), limit);
        if (failed)
            break;
        uint8_t checksum;
        if (!in.Byte(checksum))
            break;
        // The checksum is the ones' complement of the low byte of count, address and data:
        // S9030000FC gives sum 3 and ~3 = 0xFC.
        if (checksum != uint8_t(~sum & 0xFF)) {
            const std::string text = std::string("S") + digit + kSrecChecksumSuffix;
            // An S9 checksum failure is logged but leaves the status panel alone.
            if (ShowDeviceProgress(program) && digit != '9')
                program.view.SetStatusText(1, text);
            program.AddLog(text);
            break;
        }
        // Exactly two characters are passed over, whatever they are.
        in.Skip(2); // CR LF
    }
    // Every exit other than success logs the cancel line, including the early breaks.
    if (!result.ok)
        program.AddLog(kSrecCancel);
    EndConversion(program);
    return result;
}

} // namespace

HexConversion ConvertMotorolaHexData(Program& program, ImageWork& work, std::string_view data, uint32_t limit,
                                     uint32_t startAddress)
{
    Reader in(data);
    return ConvertMotorola(program, work, in, data.size(), limit, startAddress);
}

HexConversion ConvertMotorolaHexToBin(Program& program, ImageWork& work, const std::string& fileName, uint32_t limit,
                                      uint32_t startAddress)
{
    InputFile file(fileName);
    if (!file.IsOpen()) {
        // Unlike the Intel converter, the log lines are written whether or not ShowDeviceProgress;
        // only the status text depends on it.
        if (ShowDeviceProgress(program))
            program.view.SetStatusText(1, kSrecOpenErrorStatus);
        if (!file.Error().empty())
            program.AddLog(file.Error());
        program.AddLog(kSrecOpenErrorLog);
        EndConversion(program);
        return {};
    }
    Reader in(file.Fd());
    return ConvertMotorola(program, work, in, file.Size(), limit, startAddress);
}

} // namespace nv
