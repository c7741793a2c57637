// The receive buffer's bytes: appended at the back by the port's reader,
// consumed from the front by the reply parsers. Consuming moves an offset
// instead of the bytes behind it; the consumed space is given back when it
// outgrows what is left. The buffer holds at most its cap: an append that
// would pass it drops the oldest bytes first.
#pragma once

#include "BusFrame.h"

#include <algorithm>

namespace nv::bus {

// Far above the longest frame the parsers wait for.
inline constexpr size_t kReceiveBufferCap = 64 * 1024;

class RxBuffer {
public:
    explicit RxBuffer(size_t cap = kReceiveBufferCap) : cap_(cap) {}

    size_t size() const { return bytes_.size() - front_; }
    bool empty() const { return size() == 0; }
    size_t cap() const { return cap_; }
    const uint8_t* data() const { return bytes_.data() + front_; }
    uint8_t operator[](size_t i) const { return bytes_[front_ + i]; }

    // Appends; returns how many old (or, past the cap, new) bytes were dropped.
    size_t Append(const uint8_t* bytes, size_t count)
    {
        size_t dropped = 0;
        if (count >= cap_) {
            dropped = size() + count - cap_;
            Clear();
            bytes += count - cap_;
            count = cap_;
        } else if (size() + count > cap_) {
            dropped = size() + count - cap_;
            DropFront(dropped);
        }
        if (front_ > 0 && front_ >= bytes_.size() - front_) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(front_));
            front_ = 0;
        }
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return dropped;
    }

    void DropFront(size_t n)
    {
        front_ += std::min(n, size());
        if (front_ == bytes_.size())
            Clear();
    }
    // The first n bytes into `into`, then dropped.
    void TakeFront(size_t n, Bytes& into)
    {
        n = std::min(n, size());
        into.assign(data(), data() + n);
        DropFront(n);
    }
    void Clear()
    {
        bytes_.clear();
        front_ = 0;
    }
    Bytes ToBytes() const { return Bytes(data(), data() + size()); }

private:
    size_t cap_;
    Bytes bytes_;
    size_t front_ = 0;
};

} // namespace nv::bus
