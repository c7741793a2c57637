/*
 * Builds the program's paths from the program's folder. It routes the bus log to AddLog and seeds
 * each device record from kDevices. The busy and idle helpers toggle the window.
 */
#include "Program.h"

#include "Files.h"
#include "HiddenUpdate.h"

#include <cstdlib>

namespace nv {

Program::Program(Clock& c, Prompts& p, std::string exeDir) : clock(c), prompts(p), log(view)
{
    paths.ExeDir = std::move(exeDir);
    std::string& dir = paths.ExeDir;
    // Trailing slashes are stripped but one character is kept: "/opt/nv//" becomes "/opt/nv",
    // while "/" stays "/".
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    paths.BootIniPath = JoinPath(dir, BootIniName);
    paths.DataFilePath = JoinPath(dir, DefaultDataFileName);
    paths.DevStatusIniPath = JoinPath(dir, DevStatusIniName);
    paths.DevParamIniPath = JoinPath(dir, DevParamIniName);
    bus.services.log = [this](const std::string& line) { AddLog(line); };

    for (int i = 0; i < kDeviceSlots; ++i) {
        const auto& d = kDevices[size_t(i)];
        DeviceRecord& r = panel.devices[size_t(i)];
        r.address = uint8_t(std::strtoul(d.addressText, nullptr, 16));
        r.addressText = d.addressText;
        r.addressLimits = {d.cpu, d.low, d.high};
        // The texts start as fixed-width blanks of 21, 7 and 26 characters.
        r.idText = std::string(21, ' ');
        r.sectionSuffix = std::string(7, ' ');
        r.statusText = std::string(26, ' ');
    }
    panel.LastDeviceIdText = std::string(41, ' ');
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
    // The status text is hidden for a hidden device, but the window is always disabled.
    if (ShowDeviceProgress(*this))
        view.SetStatusText(0, text);
    view.SetWindowEnabled(false);
    // Pumps so that the text and any posted log lines appear before the work blocks.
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
