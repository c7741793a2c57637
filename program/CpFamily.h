// The CP family rules that the version checks, the update plan and the
// firmware transfer's time estimate share: the subtype of a new-family CP
// version and the conversion-information folder of a CP version.
#pragma once

#include <string>

namespace nv {

class Program;

inline constexpr const char* kConvInfoKRVQ = "ConvInfoKRVQ";
inline constexpr const char* kConvInfoPLRA = "ConvInfoPLRA";
inline constexpr const char* kConvInfoVQ7N = "ConvInfoVQ7N";
inline constexpr const char* kConvInfoGPRS = "ConvInfoGPRS";

// True when the new CP family is in use and characters 5 and 6 of the
// version, read as hexadecimal, are 0x10 or more (not a number reads as 0).
bool IsCpVersionSubtypeHigh(const Program& p, const std::string& version);

// The conversion-information folder for a CP version.
std::string GetConvInfoName(const Program& p, const std::string& version, bool newFamily);

// The CP's time factor: kCpTimeFactorHigh when its target version is of a
// high subtype (IsCpVersionSubtypeHigh), else kCpTimeFactor. The firmware
// transfer's time estimate and the wait for a new-family CP's upgrade scale
// with it.
inline constexpr int kCpTimeFactor = 150;
inline constexpr int kCpTimeFactorHigh = 240;
int CpTimeFactor(const Program& p);

} // namespace nv
