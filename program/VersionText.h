// The display form of a software version string, as the device rows show it.
#pragma once

#include <string>

namespace nv {

// "AB010203ENG001122" -> "AB01.02.03 ENG 001122": the version digits get
// their dots, the languages and defaults stand apart, defaults that begin
// with (or reach) an FF byte are cut there and a "#" ends the language list.
// Texts of 16 characters or fewer come back unchanged.
std::string FormatVersionText(const std::string& text);

} // namespace nv
