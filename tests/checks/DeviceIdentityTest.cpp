// Device ID records and texts, the display form of versions, the control
// panel's configuration bytes and the communication module's device list.
#include "ChecksFixture.h"
#include "DeviceIdentity.h"
#include "VersionText.h"

#include <array>

namespace nv::test {
namespace {

using Record = std::array<uint8_t, 15>;

// From row one: two abbreviation characters; three version bytes as hex "010203"; language "ENG";
// defaults "001122"; then bytes 11,12 as "03.01" and bytes 13,14 as "10.02".
TEST(DeviceIdText, BuiltFromTheRecord)
{
    struct Row {
        Record record;
        const char* text;
    };
    const Row rows[] = {
        {{'P', 'S', 0x01, 0x02, 0x03, 'E', 'N', 'G', 0x00, 0x11, 0x22, 0x03, 0x01, 0x10, 0x02},
         "PS010203ENG00112203.0110.02"},
        // Languages at 0x40 and below are numbers: six hex digits.
        {{'K', 'B', 0x10, 0x20, 0x30, 0x40, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xC8, 0x00, 0x00, 0x00},
         "KB102030400AFFFFFFFFC8.0000.00"},
        // Languages from 0x41 on are characters; 0x00 and 0xFF show as "#".
        {{'V', 'M', 0x09, 0x99, 0x00, 'A', 0x00, 0xFF, 0xA0, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04},
         "VM099900A##A0FF0001.0203.04"},
    };
    TestProgram t;
    for (const Row& r : rows) {
        // Decoding also keeps the raw 15 bytes in LastDeviceId.
        EXPECT_EQ(DecodeDeviceId(t.program, r.record.data()), r.text);
        EXPECT_EQ(t.program.panel.LastDeviceId, r.record);
    }
    // The software version is the first 17 characters (2 + 6 + 3 + 6); a shorter text gives an
    // empty string.
    EXPECT_EQ(SoftwareVersionOf("PS010203ENG00112203.0110.02"), "PS010203ENG001122");
    EXPECT_EQ(SoftwareVersionOf("short"), "");
}

// Versions are split into dotted digits, language and defaults; all-FF defaults or a trailing FF
// pair are dropped, as is a "#" in the language; a 16-character text is left unchanged.
TEST(VersionDisplay, ExamplesOfTheVersionForm)
{
    const std::pair<const char*, const char*> rows[] = {
        {"AB010203ENG001122", "AB01.02.03 ENG 001122"},
        {"AB010203ENGFFFFFF", "AB01.02.03 ENG"},
        {"AB010203EN#001122", "AB01.02.03 EN 001122"},
        {"AB010203ENG0011FF", "AB01.02.03 ENG 0011"},
        {"AB010203ENGA0FF00", "AB01.02.03 ENG A0FF00"},
        {"AB0102030A0B0C001122", "AB01.02.03 0A0B0C 001122"},
        {"AB010203ENG00112", "AB010203ENG00112"}, // 16 characters: unchanged
        {"", ""},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(FormatVersionText(in), out) << in;
}

// ---------------------------------------------------------------- configuration bytes

struct ConfigRow {
    const char* name;
    std::array<uint8_t, 3> bytes;
    // 0 means Dorvel and 1 means Kestane, in both the log line and ConvInfoSection.
    int kind;
    // The count returned can exceed the slots that get marked, as in the eight-keypad row.
    int count;
    // Slot indexes expected present; every other slot must come out absent.
    std::vector<int> present;
    std::array<uint8_t, 4> keypadAddresses; // KB1 to KB4; 0: not present
    bool gsmExpected;
    // Dorvel logs two configuration bytes and Kestane logs three.
    const char* logLine;
};

void PrintTo(const ConfigRow& r, std::ostream* os)
{
    *os << r.name;
}

// A cleared bit marks a device; in the first byte, a cleared bit n is a keypad at 0x11 + n, so
// 0xAA (bits 0, 2, 4, 6 clear) gives 0x11, 0x13, 0x15, 0x17, and 0x00 counts 9 but fills only the
// four slots.
const ConfigRow kConfigRows[] = {
    {"Dorvel, nothing but the CP", {0xFF, 0xFF, 0xFF}, 0, 1, {kCP}, {0, 0, 0, 0}, false,
     "CP-Dorvel Configuration bytes: FF  FF"},
    {"Dorvel, keypads in the first four bits", {0xF0, 0xFF, 0xFF}, 0, 5, {kCP, kKB1, kKB2, kKB3, kKB4},
     {0x11, 0x12, 0x13, 0x14}, false, "CP-Dorvel Configuration bytes: F0  FF"},
    {"Dorvel, every other keypad", {0xAA, 0xFF, 0xFF}, 0, 5, {kCP, kKB1, kKB2, kKB3, kKB4},
     {0x11, 0x13, 0x15, 0x17}, false, "CP-Dorvel Configuration bytes: AA  FF"},
    {"Dorvel, eight keypads, four slots", {0x00, 0xFF, 0xFF}, 0, 9, {kCP, kKB1, kKB2, kKB3, kKB4},
     {0x11, 0x12, 0x13, 0x14}, false, "CP-Dorvel Configuration bytes: 00  FF"},
    {"Dorvel, PSTN GSM HA TUI voice", {0xFF, 0x07, 0x00}, 0, 6, {kCP, kPSTN, kGSM, kHA, kVoice, kTUI},
     {0, 0, 0, 0}, true, "CP-Dorvel Configuration bytes: FF  07"},
    {"Dorvel, bit 0x08 of byte 2 is the TUI", {0xFF, 0xF7, 0xFF}, 0, 2, {kCP, kTUI}, {0, 0, 0, 0}, false,
     "CP-Dorvel Configuration bytes: FF  F7"},
    {"Kestane, bit 0x08 of byte 2 is ZE4", {0xFF, 0xF7, 0xFF}, 1, 2, {kCP, kZE4}, {0, 0, 0, 0}, false,
     "CP-Kestane Configuration bytes: FF  F7  FF"},
    {"Kestane, TUI from byte 3", {0xFF, 0xFF, 0xDF}, 1, 2, {kCP, kTUI}, {0, 0, 0, 0}, false,
     "CP-Kestane Configuration bytes: FF  FF  DF"},
    {"Kestane, everything", {0xFE, 0x00, 0x1F}, 1, 13,
     {kCP, kPSTN, kGSM, kHA, kKB1, kVoice, kVoiceModule, kRF, kZE1, kZE2, kZE3, kZE4, kTUI},
     {0x11, 0, 0, 0}, true, "CP-Kestane Configuration bytes: FE  00  1F"},
};

class ConfigurationBytes : public ChecksTest, public ::testing::WithParamInterface<ConfigRow> {};

TEST_P(ConfigurationBytes, MarkThePresentDevices)
{
    const ConfigRow& r = GetParam();
    Mark();
    const int count = ApplyConfigurationBytes(p, r.bytes, r.kind);
    EXPECT_EQ(count, r.count);
    // Every slot is checked, both its present flag and the name in its view row, which is empty
    // when absent.
    for (int i = 0; i < kDeviceSlots; ++i) {
        const bool expected = std::find(r.present.begin(), r.present.end(), i) != r.present.end();
        EXPECT_EQ(p.panel.devices[size_t(i)].present, expected) << DeviceName(i);
        EXPECT_EQ(p.view.Row(i).name, expected ? DeviceName(i) : "") << DeviceName(i);
    }
    for (int k = 0; k < 4; ++k) {
        // A zero entry skips the address check for that keypad.
        if (r.keypadAddresses[size_t(k)]) {
            EXPECT_EQ(p.panel.devices[size_t(kKB1 + k)].address, r.keypadAddresses[size_t(k)]) << "KB" << k + 1;
        }
    }
    EXPECT_EQ(p.panel.GsmExpected, r.gsmExpected);
    EXPECT_EQ(p.panel.PanelType, r.kind);
    EXPECT_EQ(p.description.ConvInfoSection, r.kind == 0 ? "ConvInfo" : "ConvInfoKes");
    // Applying the bytes logs exactly one line.
    EXPECT_EQ(LogSinceMark(), std::vector<std::string>{r.logLine});
}

// Non-alphanumeric characters in the row name become underscores so it is a valid test name.
INSTANTIATE_TEST_SUITE_P(Golden, ConfigurationBytes, ::testing::ValuesIn(kConfigRows), [](const auto& info) {
    std::string n = info.param.name;
    for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

class KeypadSlots : public ChecksTest {};

TEST_F(KeypadSlots, SlotTakesTheKeypadNumberAsItsAddress)
{
    // Keypad number 17 becomes address 0x17: its decimal digits are read as hex, and the same
    // digits are shown as the address text.
    EXPECT_EQ(AssignKeypadSlot(p, 2, 17), 0x17);
    EXPECT_TRUE(p.panel.devices[kKB2].present);
    EXPECT_EQ(p.panel.devices[kKB2].addressText, "17");
    EXPECT_EQ(p.view.Row(kKB2).name, "Keypad-2");
    const auto addresses = [&] {
        PerDevice<uint8_t> a{};
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = p.panel.devices[i].address;
        return a;
    };
    const auto before = addresses();
    // Slot 5 is refused with 0 and no device address changes, which the before/after snapshot
    // proves.
    EXPECT_EQ(AssignKeypadSlot(p, 5, 18), 0);
    EXPECT_EQ(addresses(), before);
}

// ---------------------------------------------------------------- the module device list

std::vector<uint8_t> DeviceList(const std::vector<std::pair<uint8_t, Record>>& records, int claimed = -1)
{
    // After a fixed five-byte header comes the record count, taken from `claimed` when given, then
    // per record one address byte and the 15 ID bytes.
    std::vector<uint8_t> reply = {0x04, 0x03, 0x00, 0x0D, 0x00};
    reply.push_back(uint8_t(claimed < 0 ? records.size() : size_t(claimed)));
    for (const auto& [address, record] : records) {
        reply.push_back(address);
        reply.insert(reply.end(), record.begin(), record.end());
    }
    return reply;
}

Record Id(char a, char b, uint8_t major, uint8_t minor = 0)
{
    // Only the abbreviation and the hardware bytes 11 and 12 vary, so CP 32,1 shows as HWV 20.01
    // and CM 35 as 23.00.
    return {uint8_t(a), uint8_t(b), 0x01, 0x02, 0x03, 'E', 'N', 'G', 0x00, 0x11, 0x22, major, minor, 0x00, 0x00};
}

class ModuleDeviceList : public ChecksTest {};

TEST_F(ModuleDeviceList, ListedDevicesArePresentAndKeypadsTakeSlots)
{
    // CP, two keypads (0x13 and 0x16), the CM and an address nobody has.
    const auto reply = DeviceList({{0x01, Id('C', 'P', 32, 1)},
                                   {0x13, Id('K', 'B', 3)},
                                   {0x16, Id('K', 'B', 3)},
                                   {0x77, Id('X', 'X', 1)},
                                   {0xF2, Id('C', 'M', 35)}});
    ClearDeviceIds(p);
    Mark();
    // All five records are counted, but the unknown address 0x77 is neither printed nor marked;
    // keypads fill KB1 and KB2 in list order.
    EXPECT_EQ(PrintDeviceList(p, reply, false), 5);
    const std::string dashes(57, '-');
    EXPECT_EQ(LogSinceMark(),
              (std::vector<std::string>{"Devices present:5", dashes,
                                        "ID Devices              Abr  Ver.  Lan.  Def.  HW VZ-HW", dashes,
                                        "01-Control Panel [CP010203ENG001122] HWV:20.01",
                                        "13-Keypad-1 [KB010203ENG001122] HWV:03.00",
                                        "16-Keypad-2 [KB010203ENG001122] HWV:03.00",
                                        "F2-Communication module [CM010203ENG001122] HWV:23.00", dashes}));
    for (int i = 0; i < kDeviceSlots; ++i) {
        const bool listed = i == kCP || i == kKB1 || i == kKB2 || i == kCM;
        EXPECT_EQ(p.panel.devices[size_t(i)].present, listed) << DeviceName(i);
        if (!listed) {
            // After ClearDeviceIds an unlisted slot keeps an ID text of 25 spaces.
            EXPECT_EQ(p.panel.devices[size_t(i)].idText, std::string(25, ' ')) << DeviceName(i);
        }
    }
    EXPECT_EQ(p.panel.devices[kKB1].address, 0x13);
    EXPECT_EQ(p.panel.devices[kKB2].address, 0x16);
    EXPECT_EQ(p.panel.devices[kCM].idText, "CM010203ENG00112223.0000.00");
}

TEST_F(ModuleDeviceList, KeptSlotsAndShortOrEmptyLists)
{
    p.panel.devices[kKB1].address = 0x15;
    const auto reply = DeviceList({{0x15, Id('K', 'B', 3)}, {0x11, Id('K', 'B', 3)}});
    // KB1 already holds 0x15, so that record marks KB1 and its address stays 0x15; here the 0x11
    // record does not mark KB2.
    EXPECT_EQ(PrintDeviceList(p, reply, true), 2);
    EXPECT_TRUE(p.panel.devices[kKB1].present); // 0x15 is KB1's address
    EXPECT_FALSE(p.panel.devices[kKB2].present);
    EXPECT_EQ(p.panel.devices[kKB1].address, 0x15);

    Mark();
    // An empty list returns 0 and logs nothing, not even the table header.
    EXPECT_EQ(PrintDeviceList(p, DeviceList({}), false), 0);
    EXPECT_TRUE(LogSinceMark().empty());

    // A list that claims more records than it carries.
    Mark();
    // The claimed count of 3 is returned even though only one record is carried; that record still
    // marks HA, and the missing ones are logged from record 2.
    EXPECT_EQ(PrintDeviceList(p, DeviceList({{0x41, Id('H', 'A', 1)}}, 3), false), 3);
    const auto log = LogSinceMark();
    EXPECT_NE(std::find(log.begin(), log.end(), "Device list reply too short: records ignored from 2"), log.end());
    EXPECT_TRUE(p.panel.devices[kHA].present);
}

} // namespace
} // namespace nv::test
