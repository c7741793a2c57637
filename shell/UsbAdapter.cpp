/*
 * Decides whether the port being opened belongs to the system's USB serial adapter and, if so,
 * power-cycles its USB device and reopens the port. CheckUsbAdapter asks the update description
 * first (CheckDatCpType), then the port's friendly name. RestartUsbDevice runs the device-console
 * tool to find the adapter's instance identifier, then disables and enables it, logging each
 * outcome. FindAdapterInstance and CheckDatCpTypeText work on plain text only.
 */
#include "UsbAdapter.h"

#include "Boot.h"
#include "Files.h"
#include "Ini.h"

namespace nv {

namespace {
bool AllDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char ch : s)
        if (ch < '0' || ch > '9')
            return false;
    return true;
}
} // namespace

bool CheckDatCpTypeText(const std::string& iniText)
{
    MemIniFile ini(iniText);
    for (const auto& section : ini.Sections()) {
        // Sections are taken in the order Sections() gives; those not starting with "CP" are
        // skipped and the first that does returns.
        if (section.rfind("CP", 0) != 0)
            continue;
        // The first CP section decides.
        if (section.size() != 5)
            return false;
        const std::string digits = section.substr(2, 3);
        const std::string sv = ini.ReadString(section, "SV", "");
        // The digit check comes before stoi, so a section such as "CPxyz" returns false instead of
        // throwing.
        if (sv.size() < 6 || !AllDigits(digits))
            return false;
        // Example: "CP040" has number 40 and qualifies at once; "CP001" with SV "CP050102..."
        // qualifies by the "05" at characters 2 and 3, and with "CP010204..." it does not.
        if (std::stoi(digits) >= 32)
            return true;
        const std::string main = sv.substr(2, 2);
        return main == "03" || main == "05";
    }
    return false;
}

bool CheckDatCpType(ShellContext& c)
{
    if (!c.loadUpdateDescription)
        return false;
    auto text = c.loadUpdateDescription();
    return text && CheckDatCpTypeText(*text);
}

void CheckUsbAdapter(ShellContext& c)
{
    auto& p = c.p;
    // The friendly name is read before the port is closed below and serves both the name check and
    // the restart log.
    const std::string name = PortFriendlyName(c, c.PortNumber);
    p.UsbAdapterPort = CheckDatCpType(c) ? 1 : 0;
    // The name check runs only when the update description did not already mark the port.
    if (!p.UsbAdapterPort)
        p.UsbAdapterPort = name.find(kUsbAdapterName) != std::string::npos ? 1 : 0;
    if (!p.UsbAdapterPort)
        return;
    // The port is closed for the restart and reopened with the same number and settings; a failed
    // reopen is only logged, with the reason when the port gives one.
    c.port.Close();
    RestartUsbDevice(c, c.PortNumber);
    if (!c.port.Open(c.PortNumber, c.PortSettings)) {
        const std::string why = c.port.LastError();
        p.AddLog("Can't open COM" + std::to_string(c.PortNumber) + (why.empty() ? "" : ": " + why));
    }
}

std::optional<std::string> FindAdapterInstance(const std::string& findOutput, int port)
{
    // The closing parenthesis keeps port 3, "(COM3)", from matching a line for COM13.
    const std::string marker = "(COM" + std::to_string(port) + ")";
    size_t pos = 0;
    while (pos < findOutput.size()) {
        size_t nl = findOutput.find('\n', pos);
        std::string line = findOutput.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? findOutput.size() : nl + 1;
        const size_t colon = line.find(':');
        // Lines without the marker or without a colon are skipped; the identifier is the trimmed
        // text before the first colon, so "ABC\1 : VZ USB (COM3)" gives "ABC\1".
        if (line.find(marker) == std::string::npos || colon == std::string::npos)
            continue;
        // The first line that names the port decides, also when it carries
        // no identifier before its ":".
        std::string id = Trim(line.substr(0, colon));
        if (id.empty())
            return std::nullopt;
        return id;
    }
    return std::nullopt;
}

namespace {
std::string Outcome(const ProcessResult& r)
{
    // The order matters: a timed-out run is started but not exited, so it must be told apart
    // before the killed case.
    if (r.Succeeded())
        return "done";
    if (!r.started)
        return "failed (" + r.error + ")";
    if (r.timedOut)
        return "failed (no answer in time)";
    if (!r.exited)
        return "failed (killed)";
    return "failed (exit code " + std::to_string(r.exitCode) + ")";
}
} // namespace

void RestartUsbDevice(ShellContext& c, int port)
{
    auto& p = c.p;
    const std::string tool = JoinPath(p.ExeDir, c.DevconTool);
    if (!FileExists(tool)) {
        p.AddLog("USB adapter not restarted, tool missing: " + tool);
        return;
    }
    const auto found = c.runner.Run(tool, {"find", "*USB*"}, c.ToolTimeoutMs, c.ToolMaxOutput);
    const auto id = FindAdapterInstance(found.output, port);
    // No matching instance ends the restart silently, without disabling anything.
    if (!id)
        return;
    p.AddLog(kLogRestartUsb + PortFriendlyName(c, port));
    const auto off = c.runner.Run(tool, {"disable", "@" + *id}, c.ToolTimeoutMs, c.ToolMaxOutput);
    p.AddLog("USB adapter disable " + Outcome(off));
    // Enable runs whatever disable reported; both outcomes go to the log.
    const auto on = c.runner.Run(tool, {"enable", "@" + *id}, c.ToolTimeoutMs, c.ToolMaxOutput);
    p.AddLog("USB adapter enable " + Outcome(on));
}

} // namespace nv
