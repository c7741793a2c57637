// Hands the version rules of the plan to the device identity readers of the
// checks (Program::planServices), which cannot link the plan.
#pragma once

namespace nv {

class Program;

// Idempotent; the program calls it once at start-up.
void InstallPlanServices(Program& p);

} // namespace nv
