#include "Program.h"

#include "Files.h"
#include "HiddenUpdate.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace nv {

ImageMemory::ImageMemory()
{
    void* p = ::mmap(nullptr, FirmwareImageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(p, FirmwareImageSize, MADV_HUGEPAGE); // a hint; fine when refused
    data_ = static_cast<uint8_t*>(p);
}

ImageMemory::~ImageMemory()
{
    ::munmap(data_, FirmwareImageSize);
}

Program::Program(Clock& c, Prompts& p, std::string exeDir)
    : clock(c), prompts(p), log(view), ExeDir(std::move(exeDir))
{
    while (ExeDir.size() > 1 && ExeDir.back() == '/')
        ExeDir.pop_back();
    BootIniPath = JoinPath(ExeDir, BootIniName);
    DataFilePath = JoinPath(ExeDir, DefaultDataFileName);
    DevStatusIniPath = JoinPath(ExeDir, DevStatusIniName);
    DevParamIniPath = JoinPath(ExeDir, DevParamIniName);
    bus.services.log = [this](const std::string& line) { AddLog(line); };

    for (int i = 0; i < kDeviceSlots; ++i) {
        const auto& d = kDevices[size_t(i)];
        DeviceAddress[size_t(i)] = uint8_t(std::strtoul(d.addressText, nullptr, 16));
        DeviceAddressText[size_t(i)] = d.addressText;
        DeviceAddressLimits[size_t(i)] = {d.cpu, d.low, d.high};
        DeviceIdText[size_t(i)] = std::string(21, ' ');
        DeviceSectionSuffix[size_t(i)] = std::string(7, ' ');
        DeviceStatusText[size_t(i)] = std::string(26, ' ');
    }
    LastDeviceIdText = std::string(41, ' ');
    view.SetCaption(AppTitle);
}

void Program::Pump()
{
    log.DrainPosted();
    if (pumpHook)
        pumpHook();
}

void Program::SetBusy(const std::string& text)
{
    if (ShowDeviceProgress(*this))
        view.SetStatusText(0, text);
    view.SetWindowEnabled(false);
    Pump();
}

void Program::SetIdle()
{
    view.SetWindowEnabled(true);
    view.SetStatusText(0, " ");
}

void Program::DisableSystemMenu() { view.SetSystemMenuEnabled(false); }
void Program::EnableSystemMenu() { view.SetSystemMenuEnabled(true); }

} // namespace nv
