/*
 * Builds the update description as an in-memory INI file, renders it as memo text and hands that
 * text to EncodeDat for saving. BuildDescription writes the version section first, then walks the
 * rows in order. For each named row it writes "Defaults" before the device keys, so that key takes
 * the first place in a CP section. WriteSeparator adds the separator only when the section has no
 * empty-named key yet, so writing a section twice never doubles it. RenderDescription then inserts
 * the blank lines between sections.
 */
#include "Description.h"

#include "DatCodec.h"
#include "Ini.h"

#include <algorithm>
#include <cctype>

namespace nv {

namespace {

std::string Upper(std::string s)
{
    // The lambda takes unsigned char so that bytes above 127 never reach std::toupper as negative
    // values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

bool IsCpSection(const std::string& section)
{
    // A substring match anywhere in the name, case-insensitive: "cp001", "CP001" and "XCPY" all
    // count.
    return Upper(section).find("CP") != std::string::npos;
}

// The separator line reads back as a key line with an empty name.
bool HasSeparator(const IniAccess& description, const std::string& section)
{
    // Any key that reads back with an empty name counts, not only the separator written here.
    for (const auto& k : description.Keys(section))
        if (k.empty())
            return true;
    return false;
}

void WriteSeparator(IniAccess& description, const std::string& section)
{
    if (!HasSeparator(description, section))
        description.WriteString(section, DescSeparatorKey, DescSeparatorValue);
}

std::string FileNamePart(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    // Either slash kind ends the folder part: "C:\\sheets/a.xls" gives "a.xls", a name with no
    // slash is returned whole, and a trailing slash gives "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void WriteDefaultsKey(IniAccess& description, const std::string& section, const std::string& cpDefaultsFile)
{
    // A non-CP section, or an empty defaults file name, gets no "Defaults" key at all.
    if (IsCpSection(section) && !cpDefaultsFile.empty())
        description.WriteString(section, DescDefaultsKey, cpDefaultsFile);
}

void WriteDeviceSection(IniAccess& description, const std::string& section, const std::string& cpu,
                        const std::string& sa, const std::string& ea, const std::string& sv,
                        const std::string& file, const std::string& cpDefaultsFile)
{
    std::string cpuText = cpu;
    // Only an empty CPU is replaced. For section "Voice2" with SV "PV3" this gives "PIC18"; SV
    // "V3", "P" or "" gives "PIC16", since compare(0, 2, ...) on a shorter SV compares the whole
    // string.
    if (cpuText.empty() && Upper(section).find("VOICE") != std::string::npos)
        cpuText = sv.compare(0, 2, "PV") == 0 ? "PIC18" : "PIC16";
    // Every key is written even when its value is empty, so a device section always carries all
    // five.
    description.WriteString(section, DescCpuKey, cpuText);
    description.WriteString(section, DescSaKey, sa);
    description.WriteString(section, DescEaKey, ea);
    description.WriteString(section, DescSvKey, sv);
    description.WriteString(section, DescFileKey, file);
    WriteDefaultsKey(description, section, cpDefaultsFile);
    WriteSeparator(description, section);
}

MemIniFile BuildDescription(const std::vector<CompileRow>& rows, const std::string& selectText,
                            const std::string& cpDefaultsFile)
{
    MemIniFile description;
    description.WriteString(UpdateVersionSection, DescVersionKey, FileNamePart(selectText));
    WriteSeparator(description, UpdateVersionSection);
    for (const auto& row : rows) {
        // A row without a section name adds nothing at all.
        if (row.section.empty())
            continue;
        // An incomplete CP row still gets its "Defaults" key, which creates the section without
        // device keys or a separator.
        WriteDefaultsKey(description, row.section, cpDefaultsFile);
        if (row.complete)
            WriteDeviceSection(description, row.section, row.cpu, row.sa, row.ea, row.sv, row.file, cpDefaultsFile);
    }
    return description;
}

std::string RenderDescription(const MemIniFile& description)
{
    std::string out;
    bool first = true;
    for (const auto& line : MemoLines(description.Text())) {
        const std::string t = Trim(line);
        // A header is a trimmed line that starts with '[' and has a ']' somewhere after it.
        const bool header = t.size() >= 2 && t.front() == '[' && t.find(']') != std::string::npos;
        // The blank line goes before each header except the first; together with the one appended
        // after the loop, every section ends with one empty line. An empty description renders as
        // "".
        if (header && !first)
            out += "\r\n";
        first = false;
        out += line;
        out += "\r\n";
    }
    if (!first)
        out += "\r\n";
    return out;
}

bool WriteDatFile(const std::vector<CompileRow>& rows, const std::string& selectText,
                  const std::string& cpDefaultsFile, const std::string& outputPath, std::string* error)
{
    std::string memo = RenderDescription(BuildDescription(rows, selectText, cpDefaultsFile));
    // The result and any error text are EncodeDat's.
    return EncodeDat(memo, outputPath, error);
}

} // namespace nv
