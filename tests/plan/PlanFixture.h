// A program on a temporary folder for the update plan tests, with the log
// lines without their time stamps.
#pragma once

#include "Neighbours.h"
#include "TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nv::test {

class PlanTest : public ::testing::Test {
protected:
    PlanTest() : p(t.program) {}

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
    bool Logged(const std::string& line) const
    {
        const auto lines = Log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool LoggedContaining(const std::string& part) const
    {
        for (const auto& l : Log())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    void ClearLog() { logStart = p.view.LogLines().size(); }
    std::vector<std::string> LogSinceClear() const
    {
        auto all = Log();
        return {all.begin() + long(std::min(logStart, all.size())), all.end()};
    }

    TestProgram t;
    Program& p;
    size_t logStart = 0;
};

} // namespace nv::test
