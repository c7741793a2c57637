// Feeds arbitrary bytes to every bus reply parser, poll after poll, the way
// the receive buffer meets them: each poll must take a whole frame, leave the
// buffer alone or drop exactly one byte, and the program's receive buffer
// must give the same as a plain byte vector.
#include "ReplyParsers.h"

#include <algorithm>
#include <cstdlib>

using namespace nv::bus;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The program's receive buffer holding `input`, its front moved on by a few
// consumed bytes and filled in two appends, so that the offset and the
// compaction are in play.
RxBuffer AsReceived(const Bytes& input, uint8_t seed)
{
    RxBuffer rx;
    const size_t skip = seed % 7;
    const size_t first = input.empty() ? 0 : seed % (input.size() + 1);
    Bytes head(skip, 0xEE);
    head.insert(head.end(), input.begin(), input.begin() + std::ptrdiff_t(first));
    rx.Append(head.data(), head.size());
    rx.DropFront(skip);
    rx.Append(input.data() + first, input.size() - first);
    return rx;
}

bool Same(const Bytes& a, const RxBuffer& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.data());
}

// Polls a plain vector and the program's receive buffer side by side: both
// give the same outcome and keep the same bytes.
template <typename F>
void Drain(const Bytes& input, uint8_t seed, F poll)
{
    Bytes rx = input;
    RxBuffer received = AsReceived(input, seed);
    Check(Same(rx, received));
    // Each poll removes at least one byte unless the buffer waits for more.
    for (size_t guard = 0; guard <= input.size() + 1; ++guard) {
        const size_t before = rx.size();
        const bool frame = poll(rx);
        const size_t after = rx.size();
        Check(after <= before);
        if (!frame)
            Check(after == before || after + 1 == before);
        Check(poll(received) == frame);
        Check(Same(rx, received));
        if (after == before && !frame)
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t address = data[0];
    const Bytes input(data + 1, data + size);
    Bytes last;

    Drain(input, address, [&](auto& rx) {
        uint8_t code = 0;
        const auto out = ParseAckFrame(rx, 0x00, last, code);
        if (out.frame)
            Check(last.size() == kAckFrameLength && last[4] == code);
        return out.frame;
    });
    for (const ReplyCheck& c : {ModuleStatusReply(0, PC_ADDRESS, address), DeviceStatusReply(0, PC_ADDRESS, address),
                                DeviceIdReply(0, PC_ADDRESS, address)}) {
        Drain(input, address, [&](auto& rx) {
            const auto out = ParseFixedReply(rx, c, last);
            if (out.frame)
                Check(last.size() == c.length && last[2] == address && FrameChecksum(last.data(), c.length - 1) == last.back());
            return out.frame;
        });
    }
    Drain(input, address, [&](auto& rx) {
        int kind = -1;
        const auto out = ParseConfigurationReply(rx, 0, PC_ADDRESS, address, last, kind);
        if (out.frame)
            Check((last.size() == 8 || last.size() == 9) && last[4] == RSP_CONFIG);
        return out.frame;
    });
    Drain(input, address, [&](auto& rx) {
        Bytes ee;
        const auto out = ParseEeReadReply(rx, 0, PC_ADDRESS, address, uint8_t(address ^ 0x55), 32, ee);
        if (out.frame)
            Check(ee.size() == 32);
        return out.frame;
    });
    return 0;
}
