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

bool CheckCpConversion(Program& p, TamrelVersions& versions)
{
    const std::string& current = p.panel.devices[kCP].updateRecord.SV;
    const std::string& target = p.panel.devices[kCP].targetSV;
    if (plan::Chars(current, 3, 2) != plan::Chars(target, 3, 2)) {
        p.AddLog(kLogCpMainTypeMismatch);
        return false;
    }
    p.description.ConvInfoSection = GetConvInfoName(p, target, p.panel.NewCpFamily);
    // Without the conversion information there is nothing to ask.
    if (!IsPlainFileName(p.description.ConvInfoSection) ||
        !DirectoryExists(JoinPath(p.paths.ExeDir, p.description.ConvInfoSection)))
        return true;
    FillConvVersion(versions.source, current);
    FillConvVersion(versions.target, target);
    int32_t maxKnown = 0; // not used by this check
    return TamrelCheckPasses(p, versions, p.description.ConvInfoSection, maxKnown);
}

} // namespace

// The library is outside code: the seam hands it scratch copies and turns a
// throw or an answer the program cannot use into an outcome of its own.
bool TamrelCheckPasses(Program& p, TamrelVersions& versions, const std::string& folder, int32_t& maxKnown)
{
    if (!p.tamrel) {
        p.AddLog(kLogTamrelException);
        return false;
    }
    const TamrelCall call = p.tamrel->Check(versions.source, versions.target, folder, maxKnown);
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

bool CheckDeviceForUpdate(Program& p, int index, TamrelVersions* cpConversion)
{
    bool ok = plan::RunSectionCheck(p, index, p.paths.DataFilePath);
    if (index == kCP && ok && p.panel.PanelType == 2) {
        TamrelVersions scratch;
        ok = CheckCpConversion(p, cpConversion ? *cpConversion : scratch);
    }
    plan::SetDeviceRow(p, index, ok);
    p.view.SetTicked(index, ok);
    const size_t i = size_t(index);
    p.view.SetEditText(index, RowEdit::TargetSV, plan::VersionForDisplay(p.panel.devices[i].targetSV));
    p.view.SetEditText(index, RowEdit::CurrentSV, plan::VersionForDisplay(p.panel.devices[i].updateRecord.SV));
    SaveDeviceParams(p, index, p.paths.DevParamIniPath);
    return ok;
}

} // namespace nv
