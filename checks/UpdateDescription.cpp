#include "UpdateDescription.h"

#include "DatCodec.h"
#include "Files.h"
#include "Log.h"

namespace nv {

bool VerifyUpdateDataFile(Program& p, const std::string& path, MemIniFile& ini)
{
    std::string error;
    const auto text = ReadWholeFile(path, kMaxUpdateDataFileBytes, &error);
    if (!text) {
        if (FileExists(path))
            p.AddLog(error);
        return false;
    }
    ini.SetText(*text);
    if (ini.SectionExists(UpdateVersionSection))
        return true;

    // The DAT form, decoded the way the main window's loader decodes it; the
    // loader's record of the file's form (DataFileKind) is not touched.
    std::string memo;
    int kind = DataFileDat;
    const DatStatus status = DecodeDatText(*text, memo, kind);
    p.view.SetMemoIniText(memo);
    if (status != DatStatus::ChecksumOk && status != DatStatus::ChecksumMismatch)
        return false;
    ini.SetText(memo);
    if (status != DatStatus::ChecksumOk)
        return false;
    if (const auto version = ini.Get(UpdateVersionSection, "Version"))
        p.AddLog(std::string(UpdateFileVersionLog) + QuoteForLog(*version));
    return true;
}

namespace {

// Blanks and control characters off both ends.
std::string TrimControl(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// Characters [pos, pos + len) as far as the text reaches.
std::string Field(const std::string& s, size_t pos, size_t len)
{
    return pos >= s.size() ? std::string() : s.substr(pos, len);
}

std::string Languages(const std::string& v) { return Field(v, 8, v.size() == 20 ? 6 : 3); }

std::string Defaults(const std::string& v) { return v.size() <= 6 ? v : v.substr(v.size() - 6); }

} // namespace

void CompareSoftwareVersions(Program& p, const std::string& current, const std::string& target, int device)
{
    const size_t i = size_t(device);
    p.panel.devices.at(i).hidden = false;
    p.panel.devices.at(i).identical = false;

    const std::string ca = Field(current, 0, 2), ta = Field(target, 0, 2);
    // A version that is not there is never the same as another one.
    if (ca != ta || TrimControl(current).empty() || TrimControl(target).empty()) {
        p.AddLog(std::string(WrongAbbreviationLog) + ca + TargetPartLog + ta + "]");
        return;
    }
    const std::string cl = Languages(current), tl = Languages(target);
    if (TrimControl(cl) != TrimControl(tl)) {
        p.AddLog(std::string(WrongLanguagesLog) + cl + TargetPartLog + tl + "]");
        return;
    }
    const std::string cd = TrimControl(Defaults(current)), td = TrimControl(Defaults(target));
    if (cd != td) {
        p.AddLog(std::string(WrongDefaultsLog) + cd + TargetPartLog + td + "]");
        return;
    }
    // Version, modification and build, each taken as far as its text goes; a
    // version without them is not the same as another one.
    const std::string cv = Field(current, 2, 6), tv = Field(target, 2, 6);
    if (!cv.empty() && cv == tv) {
        p.AddLog(IdenticalVersionLog);
        if (p.settings.AccessLevel != 1)
            p.panel.devices.at(i).identical = true;
    }
}

} // namespace nv
