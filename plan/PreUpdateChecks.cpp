/*
 * Checks, before any device is programmed, that each ticked device has its firmware file in the
 * firmware folder and that each ticked device's update record holds usable values.
 * CheckHexFilesPresence reads the update description into memory once, verifies it, and then walks
 * the device slots in order. For each ticked slot it stores the firmware file name in the device's
 * update record, which CheckUpdateParameters later reads. Both functions collect failures across
 * all ticked devices and show a single message box at the end instead of stopping at the first
 * failure.
 */
#include "PreUpdateChecks.h"

#include "Files.h"
#include "Ini.h"
#include "Neighbours.h"
#include "PlanText.h"
#include "Program.h"

#include <array>

namespace nv {

namespace {

// Row i describes device slot i, so the rows must follow the slot numbering. The keypad and ZE
// rows share a prefix and are told apart by the device's section suffix.
struct HexFileRow {
    const char* prefix; // section prefix in the update description
    // Logged when the slot is checked.
    const char* logLine;
    const char* label;  // in the list of missing files
};

// The section read for slot i is its prefix followed by the device's sectionSuffix.
constexpr std::array<HexFileRow, kDeviceSlots> kHexFileRows{{
    {"CP", "Check CP Hex file presence", "     - Control panel"},
    {"PSTN", "Check PSTN Hex file presence", "     - PSTN"},
    {"GSM", "Check GSM Hex file presence", "     - GSM"},
    {"HA", "Check HA Hex file presence", "     - HA"},
    {"KB", "Check KB1 Hex file presence", "     - KB1"},
    {"KB", "Check KB2 Hex file presence", "     - KB2"},
    {"KB", "Check KB3 Hex file presence", "     - KB3"},
    {"KB", "Check KB4 Hex file presence", "     - KB4"},
    {"Voice", "Check Voice Hex file presence", "     - Voice"},
    {"VM", "Check Voice Module Hex file presence", "     - Voice Module"},
    {"RFT", "Check RF Hex file presence", "     - RF"},
    {"HZE", "Check ZE1 Hex file presence", "     - ZE1"},
    {"HZE", "Check ZE2 Hex file presence", "     - ZE2"},
    {"HZE", "Check ZE3 Hex file presence", "     - ZE3"},
    {"HZE", "Check ZE4 Hex file presence", "     - ZE4"},
    {"TUI", "Check TU Interface Hex file presence", "     - TUI"},
    {"CM", "Check Communication module Hex file presence", "     - Communication module"},
    {"LF", "Check LF Hex file presence", "     - LF"},
    {"DF", "Check DF Hex file presence", "     - DF"},
}};

// Indent for a file name in the missing-file list of the message box.
constexpr const char* kBlanks5 = "     ";
// Line break inside the message box text.
constexpr const char* kCrLf = "\r\n";

// Voice memory: the processor table's first address range.
constexpr int64_t kVoiceLow = 0x000000;
// Inclusive upper bound: a start address must lie strictly below it, while a last address may
// equal it.
constexpr int64_t kVoiceHigh = 0x7FFFFF;

// The folder firmware files are looked up in.
std::string FirmwareDir(const Program& p, const std::string& dataFilePath)
{
    // An empty DataFileDir falls back to the data file's folder. For a bare file name DirName
    // gives "", and JoinPath then leaves the name relative to the working directory.
    return p.paths.DataFileDir.empty() ? DirName(dataFilePath) : p.paths.DataFileDir;
}

bool FirmwareFileExists(const std::string& dir, const std::string& name)
{
    // The plain-name test comes first, so a name with a folder part is never looked up and an
    // empty name counts as missing.
    return IsPlainFileName(name) && FileExists(JoinPath(dir, name));
}

// Logs and checks the voice device's record. Unparsable or out-of-range addresses make it false,
// while a missing file is only logged. For example, start 0x7FFFFF fails, but last 0x7FFFFF with
// start 0 passes.
bool CheckVoiceRecord(Program& p, const std::string& dir)
{
    const auto& rec = p.panel.devices[kVoice].updateRecord;
    const std::string name = DeviceName(kVoice);
    p.AddLog(" ");
    p.AddLog("Check update parameters for device:" + name + " ID:" + p.panel.devices[kVoice].addressText +
             "    Processor:" + rec.CPU + "  HexFile:" + rec.File);
    p.AddLog("Start Address:" + rec.SA + "  Last Address:" + rec.EA);
    const auto sa = plan::ParseHex(rec.SA);
    const auto ea = plan::ParseHex(rec.EA);
    // Both optionals are dereferenced below, so both must parse first.
    if (!sa || !ea) {
        p.AddLog("Wrong address value for device:" + name);
        return false;
    }
    bool ok = true;
    if (*sa < kVoiceLow || *sa >= kVoiceHigh) {
        p.AddLog("Wrong Start Address:" + rec.SA + " for device:" + name);
        ok = false;
    }
    // A last address equal to the start passes, so a one-address range is the smallest accepted.
    if (*ea < kVoiceLow || *ea < *sa || *ea > kVoiceHigh) {
        p.AddLog("Wrong Last Address:" + rec.EA + " for device:" + name);
        ok = false;
    }
    if (!FirmwareFileExists(dir, rec.File))
        p.AddLog("Missing Hex file: " + rec.File + " !");
    return ok;
}

} // namespace

bool CheckHexFilesPresence(Program& p, const std::string& dataFilePath)
{
    const std::string dir = FirmwareDir(p, dataFilePath);
    p.AddLog("   ");
    p.AddLog(kLogCheckingHexFiles);
    if (!FileExists(dataFilePath)) {
        p.AddLog("INI File:" + dataFilePath + " not exists.");
        return false;
    }
    std::string error;
    // Bounded by kMaxUpdateDataFileBytes; the error text comes from ReadWholeFile.
    const auto text = ReadWholeFile(dataFilePath, kMaxUpdateDataFileBytes, &error);
    if (!text) {
        p.AddLog(error);
        p.AddLog("INI File:" + dataFilePath + " cannot be read.");
        return false;
    }
    MemIniFile ini(*text);
    // This failure, like the two above, returns without the message box.
    if (!plan::VerifyDataFile(p, dataFilePath, ini))
        return false;

    bool result = true;
    std::string missing;
    p.view.SetStatusText(1, " ");
    // Unticked slots keep whatever File their record already held.
    for (int i = 0; i < kDeviceSlots; ++i) {
        if (!p.view.Row(i).ticked)
            continue;
        const auto& row = kHexFileRows[size_t(i)];
        p.AddLog(row.logLine);
        // A missing key reads as an empty name.
        std::string file = ini.ReadString(row.prefix + p.panel.devices[size_t(i)].sectionSuffix, "File", "");
        // The record is cleared, but `file` keeps the refused name, so the existence test below
        // fails and that name is listed.
        if (!file.empty() && !IsPlainFileName(file)) {
            // Only files beside the update data file may be programmed.
            p.AddLog(kLogRefusedFileName + file);
            p.panel.devices[size_t(i)].updateRecord.File.clear();
        } else {
            p.panel.devices[size_t(i)].updateRecord.File = file;
        }
        // An empty name lists the device label, and the existence test then adds an indented
        // blank-name line after it; a named missing file is listed by name only.
        if (file.empty())
            missing += row.label;
        if (!FirmwareFileExists(dir, file)) {
            // An unticked slot is also skipped later by CheckUpdateParameters.
            p.view.SetTicked(i, false);
            result = false;
            plan::SetDeviceRow(p, i, false);
            missing += kBlanks5 + file + kCrLf;
            p.AddLog(kLogMissingHexFile + file);
        }
    }
    if (!result) {
        p.Message(kMsgFilesNotFound + dir + " folder:" + kCrLf + kCrLf + missing + kCrLf + kMsgUpdateAborted);
        p.AddLog(kLogHexFilesMissing);
    }
    p.AddLog("  ");
    p.view.SetStatusText(1, " ");
    return result;
}

// Only ticked slots are checked. The voice device is checked only when it is not marked identical;
// every other device goes to plan::CheckRecordBeforeProgramming. Every slot is visited even after
// a failure, so all problems reach the log.
bool CheckUpdateParameters(Program& p)
{
    bool result = true;
    for (int i = 0; i < kDeviceSlots; ++i) {
        if (!p.view.Row(i).ticked)
            continue;
        const size_t u = size_t(i);
        const auto& rec = p.panel.devices[u].updateRecord;
        if (i != kVoice) {
            if (!plan::CheckRecordBeforeProgramming(p, i, p.panel.devices[u].sectionSuffix, rec.CPU, rec.File, rec.SA,
                                                    rec.EA))
                result = false;
        } else if (!p.panel.devices[u].identical) {
            // This folder matches the one CheckHexFilesPresence used only when it was given
            // paths.DataFilePath.
            if (!CheckVoiceRecord(p, FirmwareDir(p, p.paths.DataFilePath)))
                result = false;
        }
    }
    p.view.SetStatusText(0, "");
    if (!result) {
        // Access level 1 gets the text that points to the log.
        p.Message(p.settings.AccessLevel == 1 ? kMsgWrongParamsLevel1 : kMsgWrongParams);
        p.AddLog(kLogWrongParams);
    }
    return result;
}

} // namespace nv
