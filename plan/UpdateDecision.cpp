#include "UpdateDecision.h"

#include "Files.h"
#include "Neighbours.h"
#include "PlanFile.h"
#include "PlanText.h"
#include "Program.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

namespace nv {

namespace {

// The library gets scratch copies this large, whatever it writes back.
constexpr size_t kScratchBytes = 256;
using Scratch = std::array<char, kScratchBytes>;

template <size_t N>
Scratch ToScratch(const std::array<char, N>& buffer)
{
    Scratch s{};
    std::memcpy(s.data(), buffer.data(), std::min(N, kScratchBytes - 1));
    return s;
}

// "S" + characters 4 to 8 of the version, zero-filled and zero-terminated.
void FillConvVersion(std::array<char, 10>& buffer, const std::string& version)
{
    buffer.fill('\0');
    const std::string text = "S" + plan::Chars(version, 4, 5);
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size() - 1));
}

// The library is outside code: whatever it throws becomes a failed check.
bool CallTamrelCheck(Program& p)
{
    if (!p.tamrelCheck) {
        p.AddLog(kLogTamrelException);
        return false;
    }
    Scratch source = ToScratch(p.ConvSourceVersion);
    Scratch target = ToScratch(p.ConvTargetVersion);
    Scratch convInfo{};
    std::memcpy(convInfo.data(), p.ConvInfoSection.data(), std::min(p.ConvInfoSection.size(), kScratchBytes - 1));
    // Room for more than one integer, should the library write more.
    std::array<int, 16> out{};
    int result = 0;
    try {
        result = p.tamrelCheck(source.data(), target.data(), convInfo.data(), out.data());
    } catch (...) {
        p.AddLog(kLogTamrelException);
        return false;
    }
    if (result != 0) {
        p.AddLog(kLogTamrelResult + std::to_string(result));
        return false;
    }
    return true;
}

bool CheckCpConversion(Program& p)
{
    const std::string& current = p.DeviceUpdateRecords[kCP].SV;
    const std::string& target = p.DeviceTargetSV[kCP];
    if (plan::Chars(current, 3, 2) != plan::Chars(target, 3, 2)) {
        p.AddLog(kLogCpMainTypeMismatch);
        return false;
    }
    p.ConvInfoSection = GetConvInfoName(p, target, p.NewCpFamily);
    // Without the conversion information there is nothing to ask.
    if (!IsPlainFileName(p.ConvInfoSection) || !DirectoryExists(JoinPath(p.ExeDir, p.ConvInfoSection)))
        return true;
    FillConvVersion(p.ConvSourceVersion, current);
    FillConvVersion(p.ConvTargetVersion, target);
    return CallTamrelCheck(p);
}

} // namespace

bool CheckDeviceForUpdate(Program& p, int index)
{
    bool ok = plan::RunSectionCheck(p, index, p.DataFilePath);
    if (index == kCP && ok && p.PanelType == 2)
        ok = CheckCpConversion(p);
    plan::SetDeviceRow(p, index, ok);
    p.view.SetTicked(index, ok);
    const size_t i = size_t(index);
    p.view.SetEditText(index, RowEdit::TargetSV, plan::VersionForDisplay(p.DeviceTargetSV[i]));
    p.view.SetEditText(index, RowEdit::CurrentSV, plan::VersionForDisplay(p.DeviceUpdateRecords[i].SV));
    SaveDeviceParams(p, index, p.DevParamIniPath);
    return ok;
}

bool IsCpVersionSubtypeHigh(const Program& p, const std::string& version)
{
    if (!p.NewCpFamily)
        return false;
    const auto subtype = plan::ParseHex(plan::Chars(version, 5, 2));
    return subtype.value_or(0) >= 0x10;
}

std::string GetConvInfoName(const Program& p, const std::string& version, bool newFamily)
{
    if (newFamily)
        return IsCpVersionSubtypeHigh(p, version) ? kConvInfoKRVQ : kConvInfoPLRA;
    return plan::Chars(version, 3, 2) == "05" ? kConvInfoVQ7N : kConvInfoGPRS;
}

} // namespace nv
