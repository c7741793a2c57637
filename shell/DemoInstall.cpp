#include "DemoInstall.h"

#include "BesideProgram.h"
#include "Boot.h"
#include "Description.h"
#include "FirmwareText.h"
#include "Files.h"
#include "Ini.h"
#include "Password.h"
#include "Program.h"

#include <filesystem>
#include <system_error>

namespace nv::demo {

namespace fs = std::filesystem;

const std::vector<DemoDevice>& DemoDevices()
{
    // The CP, a PSTN module and a home automation module of a panel of the
    // first kind.
    static const std::vector<DemoDevice> devices = {
        {0, "CP001", "01", "CP", "FUJITSU", "FC0000", "FFFFFF", "010203", "010204", "cp.mhx", true, false,
         0xFC0000, 6144, "1000000"},
        {1, "PSTN001", "F3", "PS", "PIC18", "0400", "7FFF", "020304", "020305", "pstn.hex", false, false, 0x0400,
         4096, "8000", {0x00, 0x22, 0x1F, 0x1E, 0x00, 0x81, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40}},
        {3, "HA001", "41", "HA", "PIC16", "0000", "1E03", "020000", "020001", "ha.hex", false, true, 0, 2048,
         "4000"},
    };
    return devices;
}

std::vector<uint8_t> DemoFirmwareData(const DemoDevice& d)
{
    // A fixed pattern per device, so every firmware differs from the others.
    uint32_t x = 0x9E3779B9u ^ uint32_t(d.index * 7919 + 1);
    std::vector<uint8_t> data(d.size);
    for (size_t i = 0; i < data.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        uint8_t b = uint8_t(x >> 11);
        if (d.wordDevice && (i % 2))
            b &= 0x3F;
        data[i] = b;
    }
    return data;
}

namespace {

// The version texts as the ID records and the update description give them:
// abbreviation, six digits, language, defaults.
std::string VersionText(const DemoDevice& d, const std::string& version)
{
    return d.abbr == "PS" ? "PS" + version + "ENGFFFFFF"
           : d.index == 0 ? "CP" + version + "ENG001122"
                          : d.abbr + version + "ENG000000";
}

std::string ScenarioText()
{
    std::string s =
        "# The demo panel: a panel of the first kind behind the Tarvix module at\n"
        "# 115200 baud with its control panel and two bus devices, at the\n"
        "# versions the demo update data file updates them from.\n"
        "panel-type 0\n"
        "speed 115200\n"
        "module hw 10 sw 22\n";
    for (const auto& d : DemoDevices()) {
        const std::string defaults = d.abbr == "PS" ? "FFFFFF" : d.index == 0 ? "001122" : "000000";
        s += "device " + d.simAddress + " abbr=" + d.abbr + " version=" + d.version + " lang=ENG defaults=" +
             defaults + " hw=01.00 flash=" + d.flash + (d.wordDevice ? " unit=2" : "") +
             " new-version=" + d.newVersion + "\n";
    }
    return s;
}

// The CP's parameter layout changes between its current and its target
// version: the conversion moves the first 32 bytes up by 16.
constexpr const char* kTamrelIni =
    "[Versions]\r\n"
    "Known=S10203, S10204\r\n"
    "\r\n"
    "[S10204]\r\n"
    "Edit1=move 0 16 32\r\n"
    "Notes=Demo panel: the first parameter block moved.\r\n";

// Copies the files the program looks up beside itself; a file the build
// lacks is named. Each copy replaces the old one by a rename, so that a
// program still running from the folder keeps its own.
bool CopyHelpers(const std::string& from, const std::string& to, std::string* error)
{
    for (const char* name : kFilesBesideProgram) {
        const fs::path source = fs::path(from) / name;
        const fs::path target = fs::path(to) / name;
        const fs::path temporary = fs::path(to) / (std::string(name) + ".tmp~");
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) {
            *error = source.string() + ": not found (the program looks for " + name + " beside itself)";
            return false;
        }
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::rename(temporary, target, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            *error = target.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

bool Write(const std::string& path, const std::string& text, std::string* error)
{
    std::string why;
    if (WriteFileAtomic(path, text, &why))
        return true;
    *error = path + ": " + why;
    return false;
}

} // namespace

DemoResult WriteDemoInstallation(const DemoOptions& o)
{
    DemoResult r;
    std::error_code ec;
    fs::create_directories(fs::path(o.dir) / "ConvInfo", ec);
    if (ec) {
        r.error = o.dir + ": " + ec.message();
        return r;
    }

    if (!o.helpersFrom.empty() && !CopyHelpers(o.helpersFrom, o.dir, &r.error))
        return r;

    // Firmware files and the update description that names them.
    std::vector<CompileRow> rows;
    for (const auto& d : DemoDevices()) {
        const auto data = DemoFirmwareData(d);
        std::vector<HexSegment> segments = {{d.base, data}};
        if (!d.configuration.empty())
            segments.push_back({kConfigurationAddress, d.configuration});
        const std::string text = d.motorola ? MotorolaText(d.base, data, "NorvaneKQ demo") : IntelHexText(segments);
        if (!Write(JoinPath(o.dir, d.file), text, &r.error))
            return r;
        rows.push_back({d.section, d.cpu, d.sa, d.ea, VersionText(d, d.newVersion), d.file, true});
    }
    const std::string dataFile = JoinPath(o.dir, kDemoDataFile);
    if (!WriteDatFile(rows, kDemoVersionName, "", dataFile, &r.error))
        return r;
    if (!Write(JoinPath(JoinPath(o.dir, "ConvInfo"), "Tamrel.ini"), kTamrelIni, &r.error) ||
        !Write(JoinPath(o.dir, kDemoScenario), ScenarioText(), &r.error))
        return r;

    // The boot INI: the simulator's port at high speed always; the rest
    // only for a new one, so that the user's own choices stay.
    IniFile boot(JoinPath(o.dir, BootIniName));
    const bool fresh = !boot.FileExists();
    bool ok = boot.WriteInteger(kSectionComm, kKeyCommPort, o.port) && boot.WriteInteger(kSectionComm, kKeySpeed, 0);
    if (fresh)
        ok = ok && boot.WriteInteger(kSectionConfiguration, kKeyVZAccess, o.accessLevel) &&
             boot.WriteString(kSectionUpdate, kKeyDataFile, dataFile);
    if (!ok) {
        r.error = boot.Path() + ": " + boot.LastError();
        return r;
    }

    // The initial entry password, until the program has taken its hash.
    const std::string installPath = JoinPath(o.dir, kInstallIniName);
    if (boot.SectionExists(kSectionStatus)) {
        fs::remove(installPath, ec);
    } else if (o.accessLevel == 0) {
        IniFile install(installPath);
        if (!IsPasswordHash(install.ReadString(kSectionInstall, kKeyInitialPassword, ""))) {
            const std::string password = GeneratePassword();
            const auto hash = password.empty() ? std::nullopt
                                               : HashPassword(password, o.cheapHash ? PasswordCost::Minimum()
                                                                                    : PasswordCost::Interactive());
            if (!hash) {
                r.error = "cannot make the initial entry password";
                return r;
            }
            if (!install.WriteString(kSectionInstall, kKeyInitialPassword, *hash)) {
                r.error = installPath + ": " + install.LastError();
                return r;
            }
            r.newPassword = password;
        }
    }
    r.ok = true;
    return r;
}

} // namespace nv::demo
