/*
 * Thin bridges from the plan to services installed on Program, each called through a function in
 * p.services when one is set. The description checks return false when their service is missing,
 * so an absent check fails rather than passes; the row operation falls back to the window state
 * instead.
 */
#include "Neighbours.h"

#include "VersionText.h"

namespace nv::plan {

void SetDeviceRow(Program& p, int index, bool enable)
{
    if (p.services.setDeviceRow) {
        p.services.setDeviceRow(index, enable);
        return;
    }
    // Without a service, the edits follow the row's tick, not `enable`.
    p.view.SetBoxEnabled(index, enable);
    p.view.SetEditsEnabled(index, p.view.Row(index).ticked);
}

std::string VersionForDisplay(const std::string& text)
{
    return FormatVersionText(text);
}

bool RunSectionCheck(Program& p, int index, const std::string& dataFilePath)
{
    return p.services.descriptionChecks.sectionCheck &&
           p.services.descriptionChecks.sectionCheck(p, index, dataFilePath);
}

bool VerifyDataFile(Program& p, const std::string& dataFilePath, MemIniFile& ini)
{
    return p.services.descriptionChecks.verifyDataFile &&
           p.services.descriptionChecks.verifyDataFile(p, dataFilePath, ini);
}

bool CheckRecordBeforeProgramming(Program& p, int index, const std::string& suffix, const std::string& cpu,
                                  const std::string& file, const std::string& sa, const std::string& ea)
{
    return p.services.descriptionChecks.checkRecord &&
           p.services.descriptionChecks.checkRecord(p, index, suffix, cpu, file, sa, ea);
}

} // namespace nv::plan
