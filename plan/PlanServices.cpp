/*
 * Sets p.services.planServices.checkCpVersions to forward to CheckCpVersions; repeat calls
 * overwrite it.
 */
#include "PlanServices.h"

#include "Program.h"
#include "VersionRules.h"

namespace nv {

void InstallPlanServices(Program& p)
{
    p.services.planServices.checkCpVersions = [](Program& program) { return CheckCpVersions(program); };
}

} // namespace nv
