#include "TapiFunc.h"

#include <mutex>

namespace nv {

namespace {

std::mutex g_lock;
std::function<void(std::string_view)> g_debug;
bool g_running = false;

void Debug(std::string_view text)
{
    if (g_debug)
        g_debug(text);
}

} // namespace

void SetTapiDebugOutput(std::function<void(std::string_view)> sink)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_debug = std::move(sink);
}

bool TapiInitialize()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_running)
        return true;
    // No line device exists on this platform: the start-up ends as on a
    // machine without modem lines, by shutting the services down again.
    Debug(TapiNoDevices);
    g_running = false;
    return false;
}

bool TapiShutdown()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_running = false;
    return true;
}

bool TapiRunning()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_running;
}

std::vector<std::string> TapiProvList()
{
    return {};
}

} // namespace nv
