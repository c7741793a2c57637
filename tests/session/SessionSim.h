// A connect or update against the panel simulator over a pseudo-terminal
// with the real serial component: the program's folder holds a boot INI and
// an update data file, and the shell's save-log question is counted.
#pragma once

#include "../bus/SimFixture.h"
#include "CheckServices.h"
#include "DeviceRows.h"
#include "PlanServices.h"
#include "Files.h"
#include "Ini.h"
#include "SessionFiles.h"

#include <filesystem>

namespace nv::test {

template <int Scale>
class SessionSimAt : public SimBusAt<Scale> {
protected:
    using Base = SimBusAt<Scale>;
    using Base::p;
    using Base::tp;

    SessionSimAt()
    {
        InstallCheckServices(p);
        InstallPlanServices(p);
        InstallDeviceRowHandler(p);
        p.services.shell.saveLog = [this] { ++saveLogs; };
        p.view.SetControlEnabled("BitBtnConnect", true);
    }

    // The boot INI naming `dataFile` (beside the program) at high speed.
    void WriteBootIni(const std::string& dataFile = "Update.INI", int accessLevel = 2)
    {
        tp.dir.Write(BootIniName, "[Comm settings]\r\nCommPort=7\r\nSpeed=0\r\n[Configuration]\r\nVZAccess=" +
                                      std::to_string(accessLevel) + "\r\n[Update]\r\nData File=" +
                                      tp.dir.File(dataFile) + "\r\n");
        p.settings.AccessLevel = accessLevel;
        p.settings.Speed = 0;
    }
    void WriteDescription(const std::string& sections, const std::string& name = "Update.INI")
    {
        tp.dir.Write(name, "[Update version]\r\nVersion=test 1\r\n" + sections);
    }
    void MakeFolder(const std::string& name) { std::filesystem::create_directories(tp.dir.File(name)); }

    std::string DevStatus(const std::string& section, const std::string& key)
    {
        return IniFile(p.paths.DevStatusIniPath).ReadString(section, key, "<none>");
    }
    std::string DevParam(const std::string& section, const std::string& key)
    {
        return IniFile(p.paths.DevParamIniPath).ReadString(section, key, "<none>");
    }
    // The ticked devices by key, in device order.
    std::vector<std::string> Ticked()
    {
        std::vector<std::string> out;
        for (int i = 0; i < kDeviceSlots; ++i)
            if (p.view.Row(i).ticked)
                out.push_back(DeviceKey(i));
        return out;
    }
    std::vector<std::string> Enabled()
    {
        std::vector<std::string> out;
        for (int i = 0; i < kDeviceSlots; ++i)
            if (p.view.Row(i).boxEnabled)
                out.push_back(DeviceKey(i));
        return out;
    }
    // The device's flash from `first` to `last` (0xFF where nothing was written).
    std::string Flash(uint8_t address, uint32_t first, uint32_t last)
    {
        return this->Sim([&](panelsim::PanelSim& s) {
            std::string out;
            for (uint32_t a = first; a <= last; ++a)
                out.push_back(char(s.FlashByte(address, a)));
            return out;
        });
    }
    int SessionEnds() { return this->LogCount("-----------------------------------------"); }

    int saveLogs = 0;
};

} // namespace nv::test
