// A program on a temporary folder for the checks, with an update data file
// beside it and the log lines without their time stamps.
#pragma once

#include "PlanServices.h"
#include "TestProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nv::test {

class ChecksTest : public ::testing::Test {
protected:
    // `timeScale`: how much faster than real time the program's clock runs.
    // The version rules of the plan are wired as the program wires them.
    explicit ChecksTest(double timeScale = 1000.0) : t(timeScale), p(t.program) { InstallPlanServices(p); }

    // The log lines as written, without "[time] ".
    std::vector<std::string> Log() const
    {
        std::vector<std::string> out;
        for (const auto& l : p.view.LogLines()) {
            const auto pos = l.find("] ");
            out.push_back(pos == std::string::npos ? l : l.substr(pos + 2));
        }
        return out;
    }
    // Starts a new slice of the log.
    void Mark() { mark = p.view.LogLines().size(); }
    std::vector<std::string> LogSinceMark() const
    {
        auto all = Log();
        return {all.begin() + long(std::min(mark, all.size())), all.end()};
    }
    // A plain update description with these sections after [Update version].
    std::string WriteDescription(const std::string& sections, const std::string& name = "Update.INI")
    {
        t.dir.Write(name, "[Update version]\r\nVersion=7.1\r\n" + sections);
        return t.dir.File(name);
    }

    TestProgram t;
    Program& p;
    size_t mark = 0;
};

} // namespace nv::test
