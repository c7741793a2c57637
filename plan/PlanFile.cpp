/*
 * Saves and restores the per-device update plan as INI sections named by DeviceKey. Saving reads
 * the file on disk first, sets one device's keys and writes the whole text back, so the other
 * devices' sections survive. Loading runs in two passes: it first collects every present section
 * into SavedSection values and checks keypad addresses, then applies them to the panel devices,
 * the CP defaults path and the window rows. A key absent from a section leaves the current value
 * as it was.
 */
#include "PlanFile.h"

#include "Files.h"
#include "Ini.h"
#include "Neighbours.h"
#include "PlanText.h"
#include "Program.h"

#include <optional>
#include <vector>

namespace nv {

namespace {

// Save and load use these same key names; changing one side alone makes a saved value unreadable.
constexpr const char* kKeyDeviceID = "DeviceID";
constexpr const char* kKeyID = "ID";
constexpr const char* kKeyCPU = "CPU";
constexpr const char* kKeySV = "SV";
constexpr const char* kKeyTargetSV = "TargetSV";
constexpr const char* kKeySA = "SA";
constexpr const char* kKeyEA = "EA";
constexpr const char* kKeyFile = "File";
constexpr const char* kKeyDefaults = "Defaults";
// A control name, not a key: the defaults check box, enabled or disabled after the CP section
// loads.
constexpr const char* kCheckBoxDef = "CheckBoxDef";

// Only the keypad slots kKB1 to kKB4 store and restore a bus address through the plan.
bool IsKeypad(int i) { return i >= kKB1 && i <= kKB4; }

// One section as read from the file: a key that is absent stays nullopt.
struct SavedSection {
    int index = 0;
    // nullopt marks a missing key, so the apply pass keeps the current value; an empty value
    // present in the file does overwrite.
    std::optional<std::string> deviceId, id, cpu, sv, targetSv, sa, ea, file, defaults;
    uint8_t address = 0; // keypads: the bus address to restore
};

void Assign(std::string& target, const std::optional<std::string>& value)
{
    if (value)
        target = *value;
}

} // namespace

bool SaveDeviceParams(Program& p, int index, const std::string& path)
{
    if (index < 0 || index >= kDeviceSlots)
        return true;
    // Keep the other devices' sections: start from what is on disk.
    IniDocument doc;
    // A missing file starts an empty document; an unreadable one stops the save rather than drop
    // the other sections.
    if (FileExists(path)) {
        std::string error;
        const auto text = ReadWholeFile(path, kMaxIniFileBytes, &error);
        if (!text) {
            p.AddLog(error);
            p.AddLog(std::string("Update plan not saved, cannot read ") + path);
            return false;
        }
        doc = IniDocument::Parse(*text);
    }
    const size_t i = size_t(index);
    const std::string section = DeviceKey(index);
    const auto& rec = p.panel.devices[i].updateRecord;
    // Keypads save their address text under DeviceID, which the loader parses back into the bus
    // address.
    if (IsKeypad(index))
        doc.Set(section, kKeyDeviceID, p.panel.devices[i].addressText);
    doc.Set(section, kKeyID, p.panel.devices[i].sectionSuffix);
    doc.Set(section, kKeyCPU, rec.CPU);
    doc.Set(section, kKeySV, rec.SV);
    doc.Set(section, kKeyTargetSV, p.panel.devices[i].targetSV);
    doc.Set(section, kKeySA, rec.SA);
    doc.Set(section, kKeyEA, rec.EA);
    doc.Set(section, kKeyFile, rec.File);
    // Only the CP section carries the defaults file name.
    if (index == kCP)
        doc.Set(section, kKeyDefaults, p.paths.CpDefaultsFile());

    std::string error;
    if (!WriteFileAtomic(path, doc.Text(), &error)) {
        p.AddLog("Update plan not saved to " + path + ": " + error);
        return false;
    }
    return true;
}

bool LoadDeviceParams(Program& p, const std::string& path)
{
    if (!FileExists(path)) {
        p.Message(kMsgPlanFileMissing + path);
        return false;
    }
    std::string error;
    const auto text = ReadWholeFile(path, kMaxIniFileBytes, &error);
    if (!text) {
        p.AddLog(error);
        p.Message(kMsgPlanFileUnreadable + path);
        return false;
    }
    const IniDocument doc = IniDocument::Parse(*text);

    // Read and check every section first, so that a bad value leaves the
    // program exactly as it was.
    std::vector<SavedSection> saved;
    for (int i = 0; i < kDeviceSlots; ++i) {
        const std::string section = DeviceKey(i);
        if (!doc.SectionExists(section))
            continue;
        SavedSection s;
        s.index = i;
        if (IsKeypad(i)) {
            s.deviceId = doc.Get(section, kKeyDeviceID);
            // Without a DeviceID key the keypad's current address text is checked instead, and its
            // parsed byte is still written back in the second pass: current text "2A" gives
            // address 0x2A.
            const std::string addressText = s.deviceId ? *s.deviceId : p.panel.devices[size_t(i)].addressText;
            const auto address = plan::ParseHex(addressText);
            if (!address) {
                const std::string msg = kMsgPlanBadDeviceId + section + "] in file:" + path;
                p.AddLog(msg);
                p.Message(msg);
                return false;
            }
            // ParseHex accepts up to 32 bits, and only the low byte is kept, so "1FF" becomes
            // 0xFF.
            s.address = uint8_t(*address & 0xFF);
        }
        s.id = doc.Get(section, kKeyID);
        s.cpu = doc.Get(section, kKeyCPU);
        s.sv = doc.Get(section, kKeySV);
        s.targetSv = doc.Get(section, kKeyTargetSV);
        s.sa = doc.Get(section, kKeySA);
        s.ea = doc.Get(section, kKeyEA);
        s.file = doc.Get(section, kKeyFile);
        if (i == kCP)
            s.defaults = doc.Get(section, kKeyDefaults);
        saved.push_back(std::move(s));
    }

    // Counted afresh: one per section found in the file.
    p.panel.ExpectedDeviceCount = 0;
    for (const SavedSection& s : saved) {
        const int i = s.index;
        const size_t u = size_t(i);
        auto& rec = p.panel.devices[u].updateRecord;
        if (IsKeypad(i)) {
            Assign(p.panel.devices[u].addressText, s.deviceId);
            p.panel.devices[u].address = s.address;
        }
        Assign(p.panel.devices[u].sectionSuffix, s.id);
        Assign(rec.CPU, s.cpu);
        Assign(rec.SV, s.sv);
        Assign(p.panel.devices[u].targetSV, s.targetSv);
        Assign(rec.SA, s.sa);
        Assign(rec.EA, s.ea);
        Assign(rec.File, s.file);
        if (i == kCP) {
            // A missing Defaults key clears the path, unlike the other keys, which keep their
            // value.
            p.paths.SetCpDefaultsFile(s.defaults.value_or(""));
            // The defaults file is looked up in the program's folder only.
            p.description.CpDefaultsAvailable = !p.paths.CpDefaultsFile().empty() &&
                                                IsPlainFileName(p.paths.CpDefaultsFile()) &&
                                                FileExists(JoinPath(p.paths.ExeDir, p.paths.CpDefaultsFile()));
            p.view.SetControlEnabled(kCheckBoxDef, p.description.CpDefaultsAvailable);
        }
        p.panel.devices[u].present = true;
        ++p.panel.ExpectedDeviceCount;

        p.view.SetEditText(i, RowEdit::Name, DeviceName(i));
        p.view.SetEditText(i, RowEdit::TargetSV, plan::VersionForDisplay(p.panel.devices[u].targetSV));
        p.view.SetEditText(i, RowEdit::CurrentSV, plan::VersionForDisplay(rec.SV));
        // The row is ticked only when both a file and a current version are known; an existing
        // tick is not cleared here.
        if (!rec.File.empty() && !rec.SV.empty())
            p.view.SetTicked(i, true);
        // Each loaded row is enabled through the row service, or through the view when none is
        // installed.
        plan::SetDeviceRow(p, i, true);
    }
    return true;
}

} // namespace nv
