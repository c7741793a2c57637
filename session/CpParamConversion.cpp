#include "CpParamConversion.h"

#include "CpParamCopy.h"
#include "CpParamTransfer.h"
#include "PlanText.h"
#include "SessionFiles.h"
#include "Tamrel.h"
#include "UpdateDecision.h"
#include "VersionRules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

namespace nv {

namespace {

// "S" + characters 4 to 8 of a software version string.
std::string ConvVersionText(const std::string& version) { return "S" + plan::Chars(version, 4, 5); }

std::string MaxKnownText(int32_t maxKnown)
{
    char text[16];
    std::snprintf(text, sizeof text, "%05X", static_cast<unsigned>(maxKnown));
    return text;
}

// One check of a pass (steps of the check up to the identical-version
// test). `bridgeStep`: the first pass of a main-type change, which converts
// to the bridge version and is not held to the maximum known version.
bool CheckPass(Program& p, TamrelVersions& versions, const std::string& folder, const std::string& targetText,
               bool bridgeStep)
{
    int32_t maxKnown = 0;
    if (!TamrelCheckPasses(p, versions, folder, maxKnown))
        return false;

    // The source as a number: the five characters after its "S".
    const auto source = plan::ParseHex(plan::Chars(TamrelVersionText(versions.source), 2, 5));
    if (!source) {
        p.AddLog(kLogTamrelException);
        return false;
    }
    if (!bridgeStep && *source >= int64_t(maxKnown)) {
        p.AddLog(kLogMaxKnownVersion + MaxKnownText(maxKnown));
        return false;
    }

    const std::string destination = StripDots(TamrelVersionText(versions.target));
    versions.target = MakeTamrelVersion(destination);
    p.AddLog(kLogPossibleCpParamVersion + destination);
    const size_t n = std::min(targetText.size(), versions.source.size());
    if (std::strncmp(versions.source.data(), versions.target.data(), n) == 0) {
        p.AddLog(kLogIdenticalCpParams);
        WriteCPParametersStatus(p, kCpParamsIdentical);
        return false;
    }
    return true;
}

// Reads (first pass only) and converts the image; true when CpParamImage
// now holds the image converted from `versions.source` to `versions.target`.
bool ConvertPass(Program& p, const TamrelVersions& versions, bool doRead)
{
    // The memory as first read in this session (saved beside the session files).
    if (!ReadCpParametersOnce(p, doRead)) {
        p.AddLog(kLogCpParamsReadFailed);
        return false;
    }
    const TamrelVersion& source = versions.source;
    const TamrelVersion& destination = versions.target;
    p.AddLog(kLogConvertingCp + TamrelVersionText(source) + kLogDestVer + TamrelVersionText(destination));
    std::vector<uint8_t> converted;
    const TamrelCall call =
        p.tamrel->BufToBuf(std::span<const uint8_t>(p.cpParams.CpParamImage), converted, source, destination);
    if (!call.Succeeded() || converted.size() < p.cpParams.CpParamImage.size()) {
        p.AddLog(kLogConvertingCpFailed);
        return false;
    }
    std::copy_n(converted.begin(), p.cpParams.CpParamImage.size(), p.cpParams.CpParamImage.begin());
    p.AddLog(kLogConvertingCpComplete);
    WriteCPParametersStatus(p, kCpParamsUpload);
    return true;
}

} // namespace

std::string StripDots(std::string_view text)
{
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != '.')
            s += c;
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(s.begin(), s.end(), blank);
    const auto last = std::find_if_not(s.rbegin(), s.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

bool UpdateCPParameters(Program& p)
{
    p.cpParams.CpParamsConverted = false;
    if (!CheckCpVersions(p))
        return false;

    const std::string sourceText = ConvVersionText(p.panel.devices[kCP].updateRecord.SV);
    const std::string targetText = ConvVersionText(p.panel.devices[kCP].targetSV);
    p.AddLog(" ");
    p.AddLog(kLogCheckCpParamUpdate + sourceText + " to " + targetText);
    TamrelVersions versions{MakeTamrelVersion(sourceText), MakeTamrelVersion(targetText)};

    // The folder and whether the main type changes from 1 to 2.
    std::string folder = p.description.ConvInfoSection;
    bool mainTypeChange = false;
    bool toBridgeOnly = false;
    if (p.panel.PanelType == 2) {
        folder = GetConvInfoName(p, p.panel.devices[kCP].targetSV, p.panel.NewCpFamily);
        p.description.ConvInfoSection = folder;
    } else {
        const char s = sourceText.size() > 1 ? sourceText[1] : '\0';
        const char t = targetText.size() > 1 ? targetText[1] : '\0';
        if (s == '1' && t == '1') {
            folder = kConvInfo;
        } else if (s == '1' && t == '2') {
            folder = kConvInfo;
            mainTypeChange = true;
            // To the bridge version itself the first pass is the whole
            // conversion: a second one from the bridge to the bridge would
            // find identical versions and drop the converted image.
            toBridgeOnly = targetText == kBridgeVersion;
        } else if (s == '2' && t == '2') {
            folder = kConvInfoKes;
        }
    }

    bool result = false;
    for (int pass = 1;; ++pass) {
        const bool bridgeStep = mainTypeChange && pass == 1;
        if (bridgeStep)
            versions.target = MakeTamrelVersion(kBridgeVersion);
        p.AddLog(kLogConvertingDirectory + folder);
        p.AddLog(kLogTamrelCheckPass + std::to_string(pass) + kLogSourVer +
                 TamrelVersionText(versions.source) + kLogDestVer + TamrelVersionText(versions.target));
        result = CheckPass(p, versions, folder, targetText, bridgeStep);
        if (!result) {
            p.AddLog(kLogCpParamsSuspended);
            break;
        }
        result = ConvertPass(p, versions, pass == 1);
        if (!result || !bridgeStep || toBridgeOnly)
            break;
        // From the bridge version to the target, on the image converted so
        // far: the memory is not read again.
        versions = {MakeTamrelVersion(kBridgeVersion), MakeTamrelVersion(targetText)};
        folder = kConvInfoKes;
    }
    p.cpParams.conversion = versions;
    p.cpParams.CpParamsConverted = result;
    return result;
}

} // namespace nv
