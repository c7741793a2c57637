/*
 * Decodes device ID records into ID texts and turns the control panel's configuration bytes or the
 * communication module's device list into device presence, keypad slots, log lines and row names.
 * PrintDeviceList walks the list's records, renumbers keypad addresses into slots through
 * AssignKeypadSlot, then RegisterDeviceRecord matches each record to a slot by bus address and
 * stores its DecodeDeviceId text. ApplyConfigurationBytes instead reads presence from clear bits
 * and marks slots through MarkPresent. All of them write into p.panel.devices and the view, and
 * each DecodeDeviceId call overwrites p.panel.LastDeviceId.
 */
#include "DeviceIdentity.h"

#include "HexText.h"

#include <cstdio>

namespace nv {

namespace {

// ClearDeviceIds fills each ID text with this many blanks; ReadDeviceId treats a text that trims
// to empty as no identity.
constexpr size_t kDeviceIdsBlank = 25;
constexpr size_t kDeviceListHead = 5; // bytes before the record count
// One list record: the bus address byte followed by the 15-byte device ID record.
constexpr size_t kDeviceListRecord = 16;
constexpr uint8_t kFirstKeypadAddress = 0x11;
constexpr uint8_t kLastKeypadAddress = 0x18;
constexpr int kFirstKeypadNumber = 11;
constexpr uint8_t kLanguagesAsNumbers = 0x40;
constexpr const char* kDashes = "---------------------------------------------------------";
constexpr const char* kConvInfoDorvel = "ConvInfo";
constexpr const char* kConvInfoKestane = "ConvInfoKes";
constexpr const char* kShortDeviceList = "Device list reply too short: records ignored from ";

void MarkPresent(Program& p, int device, int& count)
{
    p.panel.devices[size_t(device)].present = true;
    ++count;
    SetDeviceEditText(p, device, DeviceName(device));
}

} // namespace

std::string DecodeDeviceId(Program& p, const uint8_t* r)
{
    // Needs 15 readable bytes at r.
    std::copy(r, r + kDeviceIdLength, p.panel.LastDeviceId.begin());
    std::string t;
    t += char(r[0]);
    t += char(r[1]);
    t += Hex2(r[2]) + Hex2(r[3]) + Hex2(r[4]);
    // Bytes 5 to 7 are shown as hex when byte 5 is 0x40 or less, otherwise as characters with 0x00
    // and 0xFF shown as '#', so the text is 2 + 6 + 6 + 6 + 5 + 5 = 30 characters, or 27 with 3
    // characters for the languages.
    if (r[5] <= kLanguagesAsNumbers) {
        t += Hex2(r[5]) + Hex2(r[6]) + Hex2(r[7]);
    } else {
        for (size_t k = 5; k < 8; ++k)
            t += (r[k] == 0x00 || r[k] == 0xFF) ? '#' : char(r[k]);
    }
    t += Hex2(r[8]) + Hex2(r[9]) + Hex2(r[10]);
    t += Hex2(r[11]) + "." + Hex2(r[12]);
    t += Hex2(r[13]) + "." + Hex2(r[14]);
    return t;
}

std::string SoftwareVersionOf(const std::string& idText)
{
    // A 30-character text gives its first 20 characters.
    return idText.size() < kDeviceIdHardwareTextLength ? std::string()
                                                        : idText.substr(0, idText.size() - kDeviceIdHardwareTextLength);
}

uint8_t AssignKeypadSlot(Program& p, int slot, int keypadNumber)
{
    // Slot 0, or 5 and above, changes nothing and returns 0.
    if (slot > kKeypadSlots || slot < 1)
        return 0;
    const size_t i = size_t(kKB1 + slot - 1);
    p.panel.devices[i].present = true;
    p.panel.devices[i].addressText = std::to_string(keypadNumber);
    SetDeviceEditText(p, int(i), DeviceName(int(i)));
    // The decimal keypad number is read back as hex: keypad 13 becomes address 0x13.
    p.panel.devices[i].address = uint8_t(std::stoul(p.panel.devices[i].addressText, nullptr, 16));
    return p.panel.devices[i].address;
}

void ClearDeviceIds(Program& p)
{
    for (auto& d : p.panel.devices)
        d.idText = std::string(kDeviceIdsBlank, ' ');
}

void SetDeviceEditText(Program& p, int index, const std::string& text)
{
    if (index >= 0 && index < kDeviceSlots)
        p.view.SetEditText(index, RowEdit::Name, text);
}

void RegisterDeviceRecord(Program& p, uint8_t address, const uint8_t* record)
{
    // The first slot whose address matches takes the record; a record matching no slot is dropped
    // without a log line.
    for (int i = 0; i < kDeviceSlots; ++i) {
        if (p.panel.devices[size_t(i)].address != address)
            continue;
        p.panel.devices[size_t(i)].present = true;
        const std::string id = DecodeDeviceId(p, record);
        p.panel.devices[size_t(i)].idText = id;
        SetDeviceEditText(p, i, DeviceName(i));
        char head[64];
        std::snprintf(head, sizeof head, "%2s-%s", p.panel.devices[size_t(i)].addressText.c_str(), DeviceName(i));
        const std::string hw = id.substr(id.size() - kDeviceIdHardwareTextLength, 5);
        p.AddLog(std::string(head) + " [" + SoftwareVersionOf(id) + "]" + HardwareVersionLog + hw);
        return;
    }
}

int PrintDeviceList(Program& p, const std::vector<uint8_t>& reply, bool keepKeypadSlots)
{
    if (reply.size() <= kDeviceListHead)
        return 0;
    const size_t n = reply[kDeviceListHead];
    if (n == 0)
        return 0;
    const size_t first = kDeviceListHead + 1;
    // Records the reply actually holds: 54 bytes give (54 - 6) / 16 = 3 complete records.
    const size_t complete = (reply.size() - first) / kDeviceListRecord;

    p.AddLog(std::string(DevicesPresentLog) + std::to_string(n));
    p.AddLog(kDashes);
    p.AddLog(DeviceListHeader);
    p.AddLog(kDashes);
    int slot = 0;
    for (size_t r = 0; r < n; ++r) {
        if (r >= complete) {
            // The list claims more records than it carries.
            p.AddLog(std::string(kShortDeviceList) + std::to_string(r + 1));
            break;
        }
        const uint8_t* rec = reply.data() + first + kDeviceListRecord * r;
        uint8_t address = rec[0];
        // Keypad addresses 0x11 to 0x18 take slots in list order: 0x13 (19) minus 6 gives keypad
        // 13, which AssignKeypadSlot turns back into 0x13; a fifth keypad gets address 0 from it.
        if (!keepKeypadSlots && address >= kFirstKeypadAddress && address <= kLastKeypadAddress)
            address = AssignKeypadSlot(p, ++slot, address - 6);
        RegisterDeviceRecord(p, address, rec + 1);
    }
    p.AddLog(kDashes);
    // Returns the count the list claims, even when fewer records were complete.
    return int(n);
}

int ApplyConfigurationBytes(Program& p, const std::array<uint8_t, 3>& bytes, int kind)
{
    const uint8_t b1 = bytes[0], b2 = bytes[1], b3 = bytes[2];
    int count = 0;
    p.panel.PanelType = kind;
    // Kind 0 picks the ConvInfo section, any other kind ConvInfoKes.
    if (kind == 0) {
        p.AddLog(std::string(DorvelConfigLog) + Hex2(b1) + "  " + Hex2(b2));
        p.description.ConvInfoSection = kConvInfoDorvel;
    } else {
        p.AddLog(std::string(KestaneConfigLog) + Hex2(b1) + "  " + Hex2(b2) + "  " + Hex2(b3));
        p.description.ConvInfoSection = kConvInfoKestane;
    }
    // The CP is counted whatever the bytes hold.
    MarkPresent(p, kCP, count);

    // A clear bit marks a present device.
    auto clear = [](uint8_t b, uint8_t bit) { return (b & bit) == 0; };
    if (clear(b2, 0x40))
        MarkPresent(p, kPSTN, count);
    if (clear(b2, 0x20)) {
        MarkPresent(p, kGSM, count);
        p.panel.GsmExpected = true;
    }
    if (clear(b2, 0x80))
        MarkPresent(p, kHA, count);
    // On kind 0 the TUI comes from byte 2 bit 0x08; on kind 1 it comes from byte 3 bit 0x20, and
    // byte 2's low 4 bits are the zone expanders.
    if (kind == 0 && clear(b2, 0x08))
        MarkPresent(p, kTUI, count);

    int slot = 0;
    // Each clear bit of byte 1 is keypad 11 plus the bit number: 0xFA has bits 0 and 2 clear,
    // giving keypads 11 and 13 in slots 1 and 2.
    for (int bit = 0; bit < 8; ++bit) {
        if (!clear(b1, uint8_t(1u << bit)))
            continue;
        ++count; // a fifth and further keypad is counted but gets no slot
        AssignKeypadSlot(p, ++slot, kFirstKeypadNumber + bit);
    }

    if (clear(b2, 0x10))
        MarkPresent(p, kVoice, count);
    if (kind == 1) {
        if (clear(b3, 0x40))
            MarkPresent(p, kVoiceModule, count);
        if (clear(b3, 0x80))
            MarkPresent(p, kRF, count);
        const int zones[] = {kZE1, kZE2, kZE3, kZE4};
        for (int z = 0; z < 4; ++z)
            if (clear(b2, uint8_t(1u << z)))
                MarkPresent(p, zones[z], count);
        if (clear(b3, 0x20))
            MarkPresent(p, kTUI, count);
    }
    return count;
}

} // namespace nv
