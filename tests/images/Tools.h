// Outside tools as oracles (srec_cat, objcopy, base64, python3) and small
// helpers shared by the image tests.
#pragma once

#include "TestProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace nv::test {

// Runs a shell command; its standard output. Fails the test on a non-zero exit.
inline std::string RunTool(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run: " << command;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = ::pclose(p);
    EXPECT_EQ(status, 0) << "command failed: " << command;
    return out;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = char(rng() & 0xFF);
    return s;
}

// The log lines without their "[time] " prefix.
inline std::vector<std::string> LogTexts(const Program& program)
{
    std::vector<std::string> out;
    for (const auto& l : program.view.LogLines()) {
        const auto close = l.find("] ");
        out.push_back(close == std::string::npos ? l : l.substr(close + 2));
    }
    return out;
}

inline std::string Quote(const std::string& path)
{
    return "'" + path + "'";
}

// Runs a python3 script with arguments; its standard output.
inline std::string RunPython(const std::string& script, const std::vector<std::string>& args)
{
    TempDir dir;
    WriteBytes(dir.File("script.py"), script);
    std::string command = "python3 " + Quote(dir.File("script.py"));
    for (const auto& a : args)
        command += " " + Quote(a);
    return RunTool(command);
}

// srec_info's reading of a firmware file: the lowest address at which
// `input` (a file name with its format and any filters, as srec_info takes
// it) holds data; none for a file without data.
inline std::optional<uint64_t> LowestDataAddress(const std::string& input)
{
    const std::string out = RunTool("srec_info " + input);
    const auto at = out.find("Data:");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no data line from srec_info: " << out;
        return std::nullopt;
    }
    std::istringstream in(out.substr(at + 5));
    std::string first;
    in >> first;
    if (first == "none")
        return std::nullopt;
    return std::stoull(first, nullptr, 16);
}

} // namespace nv::test
