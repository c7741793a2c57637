// The parts of the device identity that speak on the bus.
#include "DeviceIdentity.h"

#include "BusCommands.h"
#include "CheckServices.h"
#include "CpFamily.h"
#include "Ini.h"

namespace nv {

namespace {
// Reads two hex digits through ParseIniInteger with a 0x prefix: "1F" gives 31, and text that does
// not parse gives 0.
uint8_t HexByte(const std::string& two)
{
    return uint8_t(ParseIniInteger("0x" + two).value_or(0) & 0xFF);
}
} // namespace

// Every slot's presence, activity and ID text is reset before anything is read, so devices found
// on an earlier pass do not carry over when the read fails.
int ReadPanelConfiguration(Program& p)
{
    int count = 0;
    for (int i = 0; i < kDeviceSlots; ++i) {
        p.panel.devices[size_t(i)].present = false;
        p.panel.devices[size_t(i)].active = false;
        p.panel.devices[size_t(i)].idText.clear();
    }
    p.panel.GsmExpected = false;

    if (p.panel.PanelType == 2) {
        // The list's records become device presence through the checks.
        if (!p.bus.services.printDeviceList)
            InstallCheckServices(p);
        p.description.ConvInfoSection = GetConvInfoName(p, p.panel.devices[kCP].targetSV, p.panel.NewCpFamily);
        // The module itself is marked present only when its list was read; count is filled by
        // GetModuleDeviceList.
        if (GetModuleDeviceList(p.bus, EnvOf(p), count, false))
            p.panel.devices[kCM].present = true;
    } else {
        std::array<uint8_t, 3> bytes{};
        int kind = 0;
        // A successful read replaces PanelType with the kind the bytes report; when it fails,
        // count stays 0.
        if (GetConfigurationBytes(p, bytes, kind)) {
            p.panel.PanelType = kind;
            if (p.bus.services.writePanelVersion)
                p.bus.services.writePanelVersion();
            count = ApplyConfigurationBytes(p, bytes, kind);
        }
    }
    p.view.SetStatusText(0, std::string(DevicePresentStatus) + std::to_string(count));
    return count;
}

bool ReadDeviceId(Program& p, uint8_t address, int index)
{
    const std::string name = DeviceName(index);
    p.AddLog(std::string(CheckActivityLog) + name + ActivityLogEnd);

    if (p.panel.PanelType == 2) {
        // The identity the communication module listed for the device.
        const std::string& id = p.panel.devices[size_t(index)].idText;
        // A blanked text of 25 spaces (from ClearDeviceIds) or one shorter than 10 characters has
        // no hardware part, so nothing is recorded.
        if (Trim(id).empty() || id.size() < kDeviceIdHardwareTextLength)
            return false;
        p.panel.LastDeviceIdText = SoftwareVersionOf(id);
        // The hardware part starts 10 characters from the end and its first 5 characters are
        // "MM.mm": an ID ending "02.0100.00" gives hw "02.01", LastDeviceId[11] 2 and
        // LastDeviceId[12] 1.
        const std::string hw = id.substr(id.size() - kDeviceIdHardwareTextLength, 5);
        p.panel.LastDeviceId[11] = HexByte(hw.substr(0, 2));
        p.panel.LastDeviceId[12] = HexByte(hw.substr(3, 2));
        p.AddLog(name + CurrentFirmwareLog + p.panel.LastDeviceIdText + HardwareVersionLog + hw);
        return true;
    }

    p.bus.ClearReceiveBuffer();
    SendReadDeviceId(p.bus, address);
    const uint32_t start = p.TickCount();
    for (;;) {
        // The reply is checked before the timeout, so one that arrives at the deadline still
        // counts.
        if (Wait_ResponseDeviceID(p.bus, EnvOf(p), address)) {
            const bus::Bytes& reply = p.bus.LastReply;
            // The 15-byte ID record starts 5 bytes into the reply.
            const std::string id = DecodeDeviceId(p, reply.data() + 5);
            p.panel.LastDeviceIdText = SoftwareVersionOf(id);
            p.AddLog(name + CurrentFirmwareLog + " " + p.panel.LastDeviceIdText);
            return true;
        }
        if (p.TimeElapsed(start, kDeviceIdTimeoutMs))
            break;
    }
    p.AddLog(std::string(ErrorReadingLog) + name + DeviceIdLogEnd);
    return false;
}

} // namespace nv
