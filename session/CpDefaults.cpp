/*
 * Loads a CP defaults file into the parameter image and writes that image into the CP.
 * GetCPDefaultsFileName takes the file name from the update data file into p.paths.
 * CheckCPDefaultsFile tests that name before an update. LoadCPDefaultsFile reads the file's data
 * block into cpParams.CpParamImage, and DownloadCPDefaults sends that image with
 * DownloadCPParameters. UploadCPDefaultsAfterUpdate does the same at the end of a session, inside
 * a bootload sequence and a recorded session mode, and sets CpDefaultsUploaded so the upload is
 * owed only once.
 */
#include "CpDefaults.h"

#include "BootloadControl.h"
#include "BusCommands.h"
#include "CpParamTransfer.h"
#include "SessionFiles.h"
#include "Files.h"
#include "UpdateDescription.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace nv {

namespace {

// Fill for every image byte past the end of the file's data block.
constexpr uint8_t kErasedByte = 0xFF;
// Wait after the bus enters bootload mode, before the devices are asked whether they are in it.
constexpr int kBootloadSettleMs = 3000;
constexpr int kModePauseMs = 200;

// An unticked box, or a ticked one that is disabled, means the defaults are not asked for.
bool DefaultsAskedFor(const Program& p)
{
    return p.view.Control(kControlCheckBoxDef).enabled && p.view.ControlChecked(kControlCheckBoxDef);
}

// The name is joined to the executable's folder only; callers check IsPlainFileName so that no
// folder part can lead elsewhere.
std::string DefaultsFilePath(const Program& p) { return JoinPath(p.paths.ExeDir, p.paths.CpDefaultsFile()); }

} // namespace

// ---------------------------------------------------------------- settings and reader

std::optional<ExportHeaderKey> LoadExportHeaderKey(const Program& p, std::string* error)
{
    // On failure the error text is prefixed with the INI name, so the log shows which file lacks
    // the settings.
    const IniFile ini(JoinPath(p.paths.ExeDir, kInstallIniName));
    auto key = ParseExportHeaderKey(ini, error);
    if (!key && error)
        *error = std::string(kInstallIniName) + " " + *error;
    return key;
}

bool ReadExportFile(Program& p, std::istream& stream, ExportTexts& texts, const ExportHeaderKey& key)
{
    // A stream that was read before may be at its end or in a failed state, and seekg would then
    // fail; clearing it first lets the whole file be read from byte 0 again.
    stream.clear();
    stream.seekg(0);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // Reaching the end of the stream is normal here; only a bad stream counts as a read error, and
    // it shows no message.
    if (stream.bad())
        return false;
    if (ParseExportFile(bytes, texts, key))
        return true;
    // Only a file that was read but not accepted by the parser gets the message box.
    p.Message(kMsgWrongFileFormat, MsgButtons::Ok, MsgIcon::Information);
    return false;
}

// ---------------------------------------------------------------- the session

bool LoadCPDefaultsFile(Program& p)
{
    // An empty name passes this test and is reported as not existing below; a name with folder
    // parts is refused before any path is built from it.
    if (!p.paths.CpDefaultsFile().empty() && !IsPlainFileName(p.paths.CpDefaultsFile())) {
        // The name comes from the update description: only a file in the
        // program's folder is taken.
        p.AddLog(std::string(kLogWrongDefaultsName) + "CP" + p.panel.devices[kCP].sectionSuffix + "] " +
                 p.paths.CpDefaultsFile());
        p.AddLog(kLogCpParamsLoadFailed);
        return false;
    }
    const std::string path = DefaultsFilePath(p);
    if (p.paths.CpDefaultsFile().empty() || !FileExists(path)) {
        p.AddLog(kLogCpDefaultsFileNotExists + path + kLogNotExists);
        return false;
    }
    p.AddLog(kLogCpDefaultsParamsFile + path);

    std::string error;
    // Without the header key no file can be parsed, so the file is not even opened.
    const auto key = LoadExportHeaderKey(p, &error);
    if (!key) {
        p.AddLog(kLogExportSettingsMissing + error);
        p.AddLog(kLogCpParamsLoadFailed);
        return false;
    }
    ExportTexts texts;
    bool ok = false;
    std::string readError;
    // The read is capped at kMaxDefaultsFileBytes; an oversized or unreadable file logs readError
    // and leaves the image unchanged.
    const auto bytes = ReadWholeFile(path, kMaxDefaultsFileBytes, &readError);
    if (!bytes) {
        p.AddLog(readError);
    } else {
        // An exception while parsing counts as a failed load, and CpParamImage is still untouched
        // at that point.
        try {
            std::istringstream file(*bytes);
            ok = ReadExportFile(p, file, texts, *key);
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) {
        p.AddLog(kLogCpParamsLoadFailed);
        return false;
    }
    // Only this text, the data block, is used.
    const std::string& data = texts[7];
    p.AddLog(kLogCpParamsDataLength + std::to_string(data.size()) + kLogBytes);
    // With a 1000-byte block and a 4096-byte image, bytes 0 to 999 are copied and 1000 to 4095
    // become 0xFF; a block longer than the image is cut at 4096.
    const size_t n = std::min(data.size(), p.cpParams.CpParamImage.size());
    std::copy_n(data.begin(), n, p.cpParams.CpParamImage.begin());
    std::fill(p.cpParams.CpParamImage.begin() + std::ptrdiff_t(n), p.cpParams.CpParamImage.end(), kErasedByte);
    return true;
}

bool DownloadCPDefaults(Program& p)
{
    // A failed load stops before any bus traffic.
    if (!LoadCPDefaultsFile(p))
        return false;
    return DownloadCPParameters(p);
}

// Returns false, leaving CpDefaultsFile as it was, when the file is missing, fails verification,
// lacks the key, names a non-plain file or throws.
bool GetCPDefaultsFileName(Program& p, const std::string& path)
{
    p.AddLog(kLogGetCpDefaultsName);
    if (!FileExists(path))
        return false;
    bool found = false;
    try {
        MemIniFile ini;
        if (VerifyUpdateDataFile(p, path, ini)) {
            const std::string section = "CP" + p.panel.devices[kCP].sectionSuffix;
            if (const auto name = ini.Get(section, "Defaults")) {
                if (IsPlainFileName(*name)) {
                    p.paths.SetCpDefaultsFile(*name);
                    p.AddLog(kLogCpDefaultsNameFound + p.paths.CpDefaultsFile());
                    found = true;
                } else {
                    p.AddLog(std::string(kLogWrongDefaultsName) + section + "] " + *name);
                }
            }
        }
    } catch (...) {
        found = false;
    }
    return found;
}

bool CheckCPDefaultsFile(Program& p)
{
    // Its result is ignored: when no name is found, any name set earlier stays and is judged
    // below.
    GetCPDefaultsFileName(p, p.paths.DataFilePath);
    if (!DefaultsAskedFor(p))
        return true;
    // The name is tested again because it may also come from the compile window, not only from the
    // data file.
    if (!p.paths.CpDefaultsFile().empty() && IsPlainFileName(p.paths.CpDefaultsFile()) &&
        FileExists(DefaultsFilePath(p))) {
        p.AddLog(kLogCpDefaultsFile + DefaultsFilePath(p) + kLogExists);
        return true;
    }
    p.Message(kMsgCpDefaultsNotFound);
    p.AddLog(kMsgCpDefaultsNotFound);
    return false;
}

bool CpDefaultsUploadOwed(const Program& p)
{
    // Once CpDefaultsUploaded is set, every later call returns false, so the end-of-session upload
    // runs at most once after success.
    return p.description.CpDefaultsAllowed && p.description.CpDefaultsAvailable && DefaultsAskedFor(p) &&
           !p.cpParams.CpDefaultsUploaded;
}

DefaultsUpload UploadCPDefaultsAfterUpdate(Program& p)
{
    p.AddLog(" ");
    if (!CpDefaultsUploadOwed(p))
        return DefaultsUpload::NotOwed;
    p.AddLog(kLogCheckCpDefaultsUpload);
    // An inactive CP fails the upload before any mode is recorded or broadcast.
    if (!p.panel.devices[kCP].activeAfterUpdate) {
        p.AddLog(kLogCpNotActiveAfterUpdate);
        return DefaultsUpload::Failed;
    }
    p.AddLog(kLogCpActiveAfterUpdate);
    // Recorded before the first broadcast: from its first byte on, devices
    // may be in bootload mode, and the next connect must know it.
    if (!SetSessionMode(p, SessionModeValue::Bootload))
        return DefaultsUpload::Failed;
    BroadcastEnterBootload(p);

    bool uploaded = false;
    // When the bus cannot enter bootload mode, the upload is skipped but the devices are still
    // sent back below.
    if (!SetBusBootloadMode(p)) {
        p.AddLog(kLogBootloadModeSettingsError);
    } else {
        p.DelayMs(kBootloadSettleMs);
        if (CheckAllDevicesBootload(p)) {
            // "complete" only when the defaults are in the CP.
            uploaded = DownloadCPDefaults(p);
            if (uploaded) {
                p.cpParams.CpDefaultsUploaded = true;
                p.AddLog(kLogCpDefaultUploadComplete);
            } else {
                p.AddLog(kLogCpDefaultUploadError);
            }
        } else {
            p.AddLog(kLogDevicesNotInBootload);
        }
    }
    // The devices heard the enter-bootload broadcast whatever the BUS did:
    // they are always sent back.
    p.DelayMs(kModePauseMs);
    ExitBootloadMode(p, true);
    p.DelayMs(kModePauseMs);
    SetBusNormalMode(p);
    // On failure Mode stays "Bootload".
    if (uploaded)
        SetSessionMode(p, SessionModeValue::Normal);
    p.DelayMs(kModePauseMs);
    // Failed covers an upload that was owed but not written, whether the bus, the device check or
    // the write failed.
    return uploaded ? DefaultsUpload::Uploaded : DefaultsUpload::Failed;
}

} // namespace nv
