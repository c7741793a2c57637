#include "UpdateDecision.h"

#include "Files.h"
#include "Neighbours.h"
#include "PlanFile.h"
#include "PlanText.h"
#include "Program.h"
#include "Tamrel.h"


namespace nv {

namespace {

// "S" + characters 4 to 8 of the version, zero-filled and zero-terminated.
void FillConvVersion(TamrelVersion& buffer, const std::string& version)
{
    buffer = MakeTamrelVersion("S" + plan::Chars(version, 4, 5));
}

bool CallTamrelCheck(Program& p)
{
    int32_t maxKnown = 0; // not used by this check
    return TamrelCheckPasses(p, p.ConvInfoSection, maxKnown);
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

// The library is outside code: the seam hands it scratch copies and turns a
// throw or an answer the program cannot use into an outcome of its own.
bool TamrelCheckPasses(Program& p, const std::string& folder, int32_t& maxKnown)
{
    if (!p.tamrel) {
        p.AddLog(kLogTamrelException);
        return false;
    }
    const TamrelCall call = p.tamrel->Check(p.ConvSourceVersion, p.ConvTargetVersion, folder, maxKnown);
    switch (call.outcome) {
    case TamrelCall::Outcome::Threw:
        p.AddLog(kLogTamrelException);
        return false;
    case TamrelCall::Outcome::Unusable:
        p.AddLog(kLogTamrelUnusable + call.error);
        return false;
    case TamrelCall::Outcome::Returned:
        break;
    }
    if (call.result != 0) {
        p.AddLog(kLogTamrelResult + std::to_string(call.result));
        return false;
    }
    return true;
}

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

} // namespace nv
