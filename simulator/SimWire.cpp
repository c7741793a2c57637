/*
 * Decodes the bytes the program sends into requests and encodes the simulated panel's answers,
 * with two checks: an XOR sum on bus frames and a CRC-16 on device-list frames.
 * RequestDecoder::Feed appends incoming bytes to a buffer, and Decode peels complete requests off
 * its front into a queue that Next hands out in arrival order. A byte that starts no valid request
 * is dropped alone, so decoding falls back into step at the next candidate start byte. The Encode
 * functions build replies in the same layouts the decoder checks, and Hex and ParseHexBytes turn
 * bytes into text and back.
 */
#include "SimWire.h"

#include <cctype>
#include <cstdio>

namespace panelsim {

uint8_t XorSum(const Bytes& b, size_t count)
{
    // Starting from 0xFF means a run of zero bytes does not sum to zero. `count` is clamped to the
    // buffer size. Example: 00 F6 gives FF^00^F6 = 09.
    uint8_t x = 0xFF;
    for (size_t i = 0; i < count && i < b.size(); ++i)
        x = uint8_t(x ^ b[i]);
    return x;
}

uint16_t CrcXmodem(const uint8_t* data, size_t count)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        // Most significant bit first: each byte enters the top half of the register, and a bit
        // shifted out of bit 15 folds in the polynomial.
        crc = uint16_t(crc ^ (uint16_t(data[i]) << 8));
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

namespace {
constexpr uint8_t kPc = 0xF6;
constexpr size_t kMaxLen = 0x50; // LEN of the longest request (a 64-byte block is 0x45)
} // namespace

void RequestDecoder::Feed(const uint8_t* bytes, size_t count, bool slowLine)
{
    // Wake-up bytes bypass `buf_`, so a partly received frame already in the buffer is kept for
    // later bytes.
    if (slowLine) {
        // At 300 baud the only thing the program sends is the wake-up byte.
        for (size_t i = 0; i < count; ++i) {
            Request r;
            r.kind = Request::WakeUp;
            r.raw = {bytes[i]};
            ready_.push_back(r);
        }
        return;
    }
    buf_.insert(buf_.end(), bytes, bytes + count);
    Decode();
}

void RequestDecoder::Decode()
{
    for (;;) {
        if (buf_.empty())
            return;
        // Removing only one byte lets the next byte be tried as a frame start, so a frame that
        // follows some garbage is still found.
        auto drop = [&] {
            buf_.erase(buf_.begin());
            ++dropped_;
        };
        if (buf_[0] == 0x04) {
            // Device list request: 04, length (2, low first), command, ..., CRC.
            if (buf_.size() < 3)
                return;
            // The length is 16 bits, low byte first, and counts the bytes from the command up to
            // the CRC. `total` adds the start byte, two length bytes and two CRC bytes, so len 1
            // gives a 6-byte request.
            const size_t len = size_t(buf_[1]) | (size_t(buf_[2]) << 8);
            if (len < 1 || len > 16) {
                drop();
                continue;
            }
            const size_t total = len + 5;
            if (buf_.size() < total)
                return;
            const uint16_t crc = CrcXmodem(buf_.data(), total - 2);
            // The CRC covers everything before it, including the 04 and the length, and is stored
            // low byte first. Only command 0x0D is accepted.
            if (buf_[total - 2] != (crc & 0xFF) || buf_[total - 1] != (crc >> 8) || buf_[3] != 0x0D) {
                drop();
                continue;
            }
            Request r;
            r.kind = Request::DeviceList;
            r.command = buf_[3];
            r.raw.assign(buf_.begin(), buf_.begin() + long(total));
            buf_.erase(buf_.begin(), buf_.begin() + long(total));
            ready_.push_back(r);
            continue;
        }
        // Bus frames must begin with the 0x00 preamble; anything else here is noise.
        if (buf_[0] != 0x00) {
            drop();
            continue;
        }
        if (buf_.size() < 4)
            return;
        const size_t len = buf_[3];
        // The source must be the PC (F6). LEN counts command, data and checksum, so LEN 2 is a
        // bare command. `total` adds preamble, destination, source and the LEN byte: LEN 0x45
        // gives a 0x49-byte frame.
        if (buf_[2] != kPc || len < 2 || len > kMaxLen) {
            drop();
            continue;
        }
        const size_t total = len + 4;
        if (buf_.size() < total)
            return;
        // The checksum covers every byte before it, preamble included.
        if (buf_[total - 1] != XorSum(buf_, total - 1)) {
            drop();
            continue;
        }
        Request r;
        r.kind = Request::Frame;
        r.destination = buf_[1];
        r.source = buf_[2];
        r.command = buf_[4];
        r.data.assign(buf_.begin() + 5, buf_.begin() + long(total - 1));
        r.raw.assign(buf_.begin(), buf_.begin() + long(total));
        buf_.erase(buf_.begin(), buf_.begin() + long(total));
        ready_.push_back(r);
    }
}

std::optional<Request> RequestDecoder::Next()
{
    if (ready_.empty())
        return std::nullopt;
    Request r = ready_.front();
    // Front-first removal keeps requests in the order they arrived.
    ready_.erase(ready_.begin());
    return r;
}

Bytes EncodeReply(uint8_t source, uint8_t command, const Bytes& data)
{
    Bytes f;
    f.reserve(data.size() + 6);
    // LEN is data size + 2 (command and checksum), the same rule the decoder applies to requests.
    for (uint8_t b : {uint8_t(0x00), kPc, source, uint8_t(data.size() + 2), command})
        f.push_back(b);
    for (uint8_t b : data)
        f.push_back(b);
    f.push_back(XorSum(f, f.size()));
    return f;
}

Bytes EncodeModuleStatus(uint8_t moduleAddress, uint8_t status, uint8_t hw, uint8_t sw)
{
    // LEN 4 counts status, hardware, software and checksum; there is no command byte.
    Bytes f = {0x00, kPc, moduleAddress, 0x04, status, hw, sw};
    f.push_back(XorSum(f, f.size()));
    return f;
}

Bytes EncodeDeviceList(const std::vector<Bytes>& records)
{
    // LEN counts the 0D command, a 00 byte, the record-count byte and 16 bytes per record: two
    // records give 35 (0x23). Each record is padded with zeros or cut to exactly 16 bytes.
    const size_t len = 3 + 16 * records.size();
    Bytes f = {0x00, uint8_t(len & 0xFF), uint8_t(len >> 8), 0x0D, 0x00, uint8_t(records.size())};
    for (const auto& r : records) {
        Bytes rec = r;
        rec.resize(16, 0x00);
        f.insert(f.end(), rec.begin(), rec.end());
    }
    // The CRC covers the whole frame built so far and is appended low byte first, the order the
    // decoder checks.
    const uint16_t crc = CrcXmodem(f.data(), f.size());
    f.push_back(uint8_t(crc & 0xFF));
    f.push_back(uint8_t(crc >> 8));
    return f;
}

std::string Hex(const Bytes& b)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < b.size(); ++i) {
        // Every byte except the first is preceded by a space: {0x0A, 0xFF} gives "0A FF".
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

std::optional<Bytes> ParseHexBytes(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        // Spaces, dots and commas are skipped; any other non-hex character rejects the whole text.
        if (std::isspace(static_cast<unsigned char>(c)) || c == '.' || c == ',')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += c;
    }
    // Each pair of digits forms one byte, so an odd digit count yields nullopt.
    if (digits.size() % 2)
        return std::nullopt;
    Bytes out;
    for (size_t i = 0; i < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace panelsim
