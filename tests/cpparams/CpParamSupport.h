// The CP parameter tests' fixture: a Program on the panel simulator over a
// pseudo-terminal (the real serial-port component), with helpers to look at
// the simulator's parameter memory and the parameter frames it received.
#pragma once

#include "../bus/SimFixture.h"

#include "CpParamTransfer.h"
#include "Files.h"
#include "Ini.h"
#include "SessionFiles.h"

#include <array>
#include <random>

namespace nv::test {

// A panel whose CP answers; the parameter memory holds the simulator's
// default pattern.
inline const char* kCpPanel = R"(
panel-type 0
speed 115200
device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=20.00
)";

// One parameter-memory request as the simulator received it.
struct ParamFrame {
    uint8_t command = 0;
    uint32_t address = 0;
    int count = 0;
    bus::Bytes raw;
};

class CpParamSim : public SimBus {
protected:
    void StartPanel(const std::string& faults = "")
    {
        Start(std::string(kCpPanel) + faults);
    }

    std::vector<ParamFrame> ParamFrames()
    {
        std::vector<ParamFrame> out;
        for (const auto& raw : Sim([](panelsim::PanelSim& s) { return s.ParamRequests(); })) {
            ParamFrame f;
            f.raw = raw;
            if (raw.size() >= 9) {
                f.command = raw[4];
                f.address = (uint32_t(raw[5]) << 8) | raw[6];
                f.count = raw[7];
            }
            out.push_back(f);
        }
        return out;
    }
    std::vector<ParamFrame> Writes()
    {
        std::vector<ParamFrame> out;
        for (auto& f : ParamFrames())
            if (f.command == bus::CMD_EE_WRITE)
                out.push_back(f);
        return out;
    }
    bus::Bytes SimParams()
    {
        return Sim([](panelsim::PanelSim& s) { return s.CpParams(); });
    }
    std::string CpParamsStatus()
    {
        return IniFile(p.paths.DevStatusIniPath).ReadString(kSecUpdateCpParams, kKeyCpParamsStatus, "");
    }
};

inline std::array<uint8_t, CpParamImageSize> RandomParamImage(unsigned seed)
{
    std::mt19937 rng(seed);
    std::array<uint8_t, CpParamImageSize> image{};
    for (auto& b : image)
        b = uint8_t(rng());
    return image;
}

} // namespace nv::test
