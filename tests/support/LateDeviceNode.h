// A serial device node that appears only after a while of clock time, as a
// USB serial adapter's does while the adapter is restarted: `node` becomes a
// link to `target` once `afterMs` have passed since the object was made.
// The thread that makes it is joined when the object goes.
#pragma once

#include "Clock.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace nv::test {

class LateDeviceNode {
public:
    LateDeviceNode(Clock& clock, std::string target, std::string node, uint32_t afterMs)
        : thread_([&clock, target = std::move(target), node = std::move(node), afterMs,
                   start = clock.TickCount()] {
              while (clock.TickCount() - start < afterMs)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              std::filesystem::create_symlink(target, node);
          })
    {
    }
    ~LateDeviceNode() { thread_.join(); }
    LateDeviceNode(const LateDeviceNode&) = delete;
    LateDeviceNode& operator=(const LateDeviceNode&) = delete;

private:
    std::thread thread_;
};

} // namespace nv::test
