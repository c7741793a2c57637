// The demo panel of the simulator (CP, PSTN, HA), each device with a target
// version, and the update description that takes each to it; the CP's
// target needs its parameters converted. The firmware files are those of
// demo/ beside this file.
#pragma once

namespace panelsim {

inline constexpr const char* kDemoUpdatePanel = R"(
panel-type 0
speed 115200
module hw 10 sw 22
device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=01.00 flash=1000000 new-version=010204
device F3 abbr=PS version=020304 lang=ENG defaults=FFFFFF hw=01.02 flash=8000 new-version=020305
device 41 abbr=HA version=020000 lang=ENG defaults=000000 hw=01.00 flash=4000 unit=2 new-version=020001
)";

inline constexpr const char* kDemoUpdateSections =
    "[CP001]\r\nCPU=FUJITSU\r\nSA=FC0000\r\nEA=FFFFFF\r\nSV=CP010204ENG001122\r\nFILE=cp.mhx\r\n"
    "[PSTN001]\r\nCPU=PIC18\r\nSA=0400\r\nEA=7FFF\r\nSV=PS020305ENGFFFFFF\r\nFILE=pstn.hex\r\n"
    "[HA001]\r\nCPU=PIC16\r\nSA=0000\r\nEA=1E03\r\nSV=HA020001ENG000000\r\nFILE=ha.hex\r\n";

} // namespace panelsim
