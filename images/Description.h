// The update description writer: builds the INI text of an update data file
// from the compile window's rows and saves it in the DAT form.
//
// Layout: section "Update version" with "Version" first; then one section
// per complete row, named as the row gives it, with "Defaults" (CP sections
// only, when a CP defaults file is chosen), "CPU", "SA", "EA", "SV", "FILE".
// "Update version" and every complete device section end with the separator
// line (31 "="); every section is followed by one empty line. Sections and
// keys keep the order in which they were first written; a key written again
// keeps its place and takes the new value.
#pragma once

#include <string>
#include <vector>

namespace nv {

class IniAccess;
class MemIniFile;

inline constexpr const char* DescVersionKey = "Version";
inline constexpr const char* DescDefaultsKey = "Defaults";
inline constexpr const char* DescCpuKey = "CPU";
inline constexpr const char* DescSaKey = "SA";
inline constexpr const char* DescEaKey = "EA";
inline constexpr const char* DescSvKey = "SV";
inline constexpr const char* DescFileKey = "FILE"; // readers ask for "File"
// The separator: this key (19 "=") with this value (11 "="), one line of 31 "=".
inline constexpr const char* DescSeparatorKey = "===================";
inline constexpr const char* DescSeparatorValue = "===========";

// One row of the compile window, as the writer takes it.
struct CompileRow {
    std::string section; // HWV: section name, e.g. "CP001"
    std::string cpu, sa, ea, sv, file;
    bool complete = false; // passed the compile window's completeness check
};

// Writes "Defaults" = cpDefaultsFile into the section when its upper-cased
// name contains "CP" and cpDefaultsFile is not empty.
void WriteDefaultsKey(IniAccess& description, const std::string& section, const std::string& cpDefaultsFile);

// Writes one device section: "CPU" (for a section whose upper-cased name
// contains "VOICE" and an empty CPU: "PIC18" when SV begins "PV", else
// "PIC16"), "SA", "EA", "SV", "FILE", "Defaults" again for a CP section
// (it keeps its first place), and the separator line (once per section).
void WriteDeviceSection(IniAccess& description, const std::string& section, const std::string& cpu,
                        const std::string& sa, const std::string& ea, const std::string& sv,
                        const std::string& file, const std::string& cpDefaultsFile);

// The description of the rows in memory. `selectText` is the compile sheet's
// path as the Select box shows it; its file-name part becomes "Version".
MemIniFile BuildDescription(const std::vector<CompileRow>& rows, const std::string& selectText,
                            const std::string& cpDefaultsFile);

// The description as memo text: each section's header and key lines, one
// empty line after each section, every line followed by CR LF.
std::string RenderDescription(const MemIniFile& description);

// WriteDatFile: builds the description, encodes it with its checksum line
// (EncodeDat) and saves the one Base64 line at `outputPath`. False, with the
// system's error text in `error`, when the file cannot be written.
bool WriteDatFile(const std::vector<CompileRow>& rows, const std::string& selectText,
                  const std::string& cpDefaultsFile, const std::string& outputPath, std::string* error = nullptr);

} // namespace nv
