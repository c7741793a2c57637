// Feeds arbitrary bytes to the device list parser and walks the records of
// every accepted reply.
#include "ReplyParsers.h"

#include <cstdlib>

using namespace nv::bus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes rx(data, data + size);
    Bytes last;
    for (size_t guard = 0; guard <= size + 1 && !rx.empty(); ++guard) {
        const size_t before = rx.size();
        const auto out = ParseDeviceListReply(rx, last);
        if (out.accepted || out.shortReply) {
            if (out.accepted == out.shortReply)
                std::abort();
            const size_t len = size_t(last[1]) + 256 * size_t(last[2]);
            if (last.size() != len + 5 || Crc16(last.data(), len + 3) != (last[len + 3] | (last[len + 4] << 8)))
                std::abort();
            const auto records = DeviceListRecords(last);
            if (records.size() > size_t(DeviceListCount(last)) || 6 + records.size() * 16 > last.size())
                std::abort();
        } else if (rx.size() == before) {
            break; // waits for more bytes
        } else if (rx.size() + 1 != before) {
            std::abort();
        }
    }
    // The records of any byte string (as a reply) stay inside it.
    const Bytes raw(data, data + size);
    for (const auto& r : DeviceListRecords(raw))
        (void)r;
    return 0;
}
