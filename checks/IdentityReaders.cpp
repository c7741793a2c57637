/*
 * Reads one device's identity through ReadDeviceId and records the result in its slot: the
 * hardware major as a three-digit section suffix, the software version, the mode text and the
 * row's version edit. The kReaders table, indexed by device slot, gives each slot its spacer line
 * and the extra step that follows: CP family and defaults permission, a flash chip log line, or
 * the communication module's processor limits. CheckDeviceActive logs the spacer and picks the bus
 * address, fixed for LF and DF and the slot's stored address otherwise; the macro turns each named
 * slot into a Check and Read pair around these.
 */
#include "IdentityReaders.h"

#include "DeviceIdentity.h"
#include "VersionText.h"

#include <cstdio>

namespace nv {

namespace {

constexpr const char* kVoiceFlash = "Voice Flash :";
constexpr const char* kLangFile = "Lang. File :";
constexpr const char* kSizePart = " size: 0x";
// A CP of this hardware major or above belongs to the new CP family.
constexpr uint8_t kNewCpFamilyMajor = 32;
constexpr uint8_t kLpc2387ModuleMajor = 35;

// What a reader does beyond the common steps.
enum class Extra { None, Cp, VoiceFlash, LangFlash, ComMod };

struct Reader {
    const char* separator; // the entry operation's spacer line
    Extra extra;
};

// 19 entries in slot order; entries 0, 8, 16, 17 and 18 carry an extra step, so the order must
// line up with the slot constants such as kCP and kCM.
const Reader kReaders[kDeviceSlots] = {
    {"   ", Extra::Cp},     {"  ", Extra::None},        {" ", Extra::None}, {" ", Extra::None},
    {" ", Extra::None},     {" ", Extra::None},         {" ", Extra::None}, {" ", Extra::None},
    {" ", Extra::VoiceFlash}, {" ", Extra::None},       {" ", Extra::None}, {" ", Extra::None},
    {" ", Extra::None},     {" ", Extra::None},         {" ", Extra::None}, {" ", Extra::None},
    {" ", Extra::ComMod},   {" ", Extra::LangFlash},    {" ", Extra::LangFlash},
};

// Any address other than 0xEE is taken as DF.
int LfDfIndex(uint8_t address) { return address == LFBusAddress ? kLF : kDF; }

} // namespace

std::string FlashChipText(uint8_t major, uint8_t minor)
{
    if (major == 1)
        return std::string("NAND128W3A") + kSizePart + "7FFFFF";
    if (major == 2) {
        // Minor 0 gives 1FFFFF, 1 gives 3FFFFF and anything else 7FFFFF; majors other than 1 and 2
        // give "" and so no log line.
        const char* size = minor == 0 ? "1FFFFF" : minor == 1 ? "3FFFFF" : "7FFFFF";
        return std::string("S25FL0XX") + kSizePart + size;
    }
    return {};
}

bool ReadDeviceIdentity(Program& p, int device, uint8_t address)
{
    const size_t i = size_t(device);
    // A device that does not answer returns here, before any field of its slot is touched; every
    // later step reads LastDeviceId bytes 11 and 12, which ReadDeviceId filled.
    if (!ReadDeviceId(p, address, device))
        return false;

    const uint8_t major = p.panel.LastDeviceId[11], minor = p.panel.LastDeviceId[12];
    char suffix[8];
    // Major 32 gives "032"; a byte has at most 3 decimal digits, so 8 bytes hold it with its
    // terminator.
    std::snprintf(suffix, sizeof suffix, "%03d", int(major));
    p.panel.devices[i].sectionSuffix = suffix;
    p.panel.devices[i].updateRecord.SV = p.panel.LastDeviceIdText;

    const Extra extra = kReaders[i].extra;
    if (extra == Extra::Cp) {
        // The defaults rule tells the CP families apart; judge this CP by
        // its own hardware major, not by the family the previous section
        // check of the CP left behind.
        p.panel.NewCpFamily = major >= kNewCpFamilyMajor;
        // NewCpFamily is set first so checkCpVersions sees this CP's family; with no such service
        // installed, the defaults are not allowed.
        p.description.CpDefaultsAllowed =
            p.services.planServices.checkCpVersions && p.services.planServices.checkCpVersions(p);
    }
    p.panel.devices[i].mode = ModeNormal;
    p.view.SetEditText(device, RowEdit::CurrentSV, FormatVersionText(p.panel.devices[i].updateRecord.SV));

    if (extra == Extra::VoiceFlash || extra == Extra::LangFlash) {
        const std::string chip = FlashChipText(major, minor);
        if (!chip.empty())
            p.AddLog((extra == Extra::VoiceFlash ? kVoiceFlash : kLangFile) + chip);
    }
    if (extra == Extra::ComMod) {
        AddressLimits& limits = p.panel.devices[kCM].addressLimits;
        // Major 34 or below gives STR711, 35 gives LPC2387, 36 and above LPC1768; the limits are
        // written into the kCM slot.
        if (major < kLpc2387ModuleMajor)
            limits = {"STR711", "4000", "C4000"};
        else if (major == kLpc2387ModuleMajor)
            limits = {"LPC2387", "3000", "7DFFF"};
        else
            limits = {"LPC1768", "3000", "7FFFF"};
    }
    return true;
}

bool CheckDeviceActive(Program& p, int device)
{
    // A device index out of range returns false with no spacer line.
    if (device < 0 || device >= kDeviceSlots)
        return false;
    p.AddLog(kReaders[size_t(device)].separator);
    const uint8_t address =
        device == kLF ? LFBusAddress : device == kDF ? DFBusAddress : p.panel.devices[size_t(device)].address;
    return ReadDeviceIdentity(p, device, address);
}

// The Read variant skips the spacer and uses the slot's stored address, which is why LF and DF
// have their own functions taking the address.
#define NV_READER(Dev, index)                                                                                   \
    bool Check##Dev##Active(Program& p) { return CheckDeviceActive(p, index); }                                 \
    bool Read##Dev##Identity(Program& p) { return ReadDeviceIdentity(p, index, p.panel.devices[index].address); }

NV_READER(CP, kCP)
NV_READER(PSTN, kPSTN)
NV_READER(GSM, kGSM)
NV_READER(HA, kHA)
NV_READER(KB1, kKB1)
NV_READER(KB2, kKB2)
NV_READER(KB3, kKB3)
NV_READER(KB4, kKB4)
NV_READER(Voice, kVoice)
NV_READER(VoiceModule, kVoiceModule)
NV_READER(RF, kRF)
NV_READER(ZE1, kZE1)
NV_READER(ZE2, kZE2)
NV_READER(ZE3, kZE3)
NV_READER(ZE4, kZE4)
NV_READER(TUI, kTUI)
NV_READER(ComMod, kCM)

#undef NV_READER

bool CheckLFDFActive(Program& p, uint8_t address)
{
    const int device = LfDfIndex(address);
    p.AddLog(kReaders[size_t(device)].separator);
    return ReadDeviceIdentity(p, device, address);
}

bool ReadLFDFIdentity(Program& p, uint8_t address) { return ReadDeviceIdentity(p, LfDfIndex(address), address); }

} // namespace nv
