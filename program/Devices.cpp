/*
 * Defines the fixed table of the 19 bus device slots in DeviceIndex order. Each row gives the
 * control suffix, the INI key, the hex bus address, the display name, the processor and the hex
 * address limits. The two lookups scan the table from the start and return the first matching
 * index, or -1.
 */
#include "Devices.h"

#include "Ini.h"

namespace nv {

// Rows are read by DeviceIndex, so their order must match the enum. The Program constructor parses
// addressText as hex; for example, "F3" gives 0xF3.
const std::array<DeviceInfo, kDeviceSlots> kDevices = {{
    {"CP", "CP", "01", "Control Panel", "FUJITSU", "FC0000", "FFFFFF"},
    {"PSTN", "PSTN", "F3", "PSTN", "PIC18", "0400", "7FFF"},
    {"GSM", "GSM", "F4", "GSM", "PIC18", "0400", "7FFF"},
    {"HA", "HA", "41", "HA", "PIC16", "0000", "1E03"},
    {"KB1", "KB1", "11", "Keypad-1", "PIC16", "0000", "1E03"},
    {"KB2", "KB2", "12", "Keypad-2", "PIC16", "0000", "1E03"},
    {"KB3", "KB3", "13", "Keypad-3", "PIC16", "0000", "1E03"},
    {"KB4", "KB4", "14", "Keypad-4", "PIC16", "0000", "1E03"},
    {"Voice", "Voice", "EF", "Voice Memory", "PIC16", "000000", "7FFFFF"},
    {"VoiceModule", "VoiceModule", "E1", "Voice Module", "PIC16", "0000", "1E03"},
    {"RF", "RF", "E2", "RF-Transceiver", "PIC16", "0000", "1E03"},
    {"ZE1", "ZE1", "21", "Zone Expander-1", "PIC16", "0000", "1E03"},
    {"ZE2", "ZE2", "22", "Zone Expander-2", "PIC16", "0000", "1E03"},
    {"ZE3", "ZE3", "23", "Zone Expander-3", "PIC16", "0000", "1E03"},
    {"ZE4", "ZE4", "24", "Zone Expander-4", "PIC16", "0000", "1E03"},
    {"TUI", "TUI", "F7", "Terminal unit", "PIC18LF2420", "0400", "7FFF"},
    {"ComMod", "CM", "F2", "Communication module", "STR711", "4000", "C4000"},
    {"LF", "LF", "EE", "Language File", "PIC16", "000000", "7FFFFF"},
    {"DF", "DF", "ED", "Defaults File", "PIC16", "000000", "7FFFFF"},
}};

int DeviceIndexOfKey(const std::string& key)
{
    // Compares against key, not rowSuffix, so "CM" finds the communication module but "ComMod"
    // gives -1.
    for (int i = 0; i < kDeviceSlots; ++i)
        if (EqualsNoCase(kDevices[size_t(i)].key, key))
            return i;
    return -1;
}

int DeviceIndexOfName(const std::string& name)
{
    for (int i = 0; i < kDeviceSlots; ++i)
        if (EqualsNoCase(kDevices[size_t(i)].name, name))
            return i;
    return -1;
}

} // namespace nv
