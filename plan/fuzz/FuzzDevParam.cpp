// The update plan file DevParam.INI on any bytes: a file that is refused
// leaves every device record as it was; an accepted one fills each device
// it has a section for with the section's values.
#include "Files.h"
#include "FuzzSupport.h"
#include "Ini.h"
#include "PlanFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace nv;
    Program& p = fuzz::FreshProgramInScratch();
    const std::string path = fuzz::ScratchFile("DevParam.INI", data, size);
    const auto before = p.panel.devices;

    if (!LoadDeviceParams(p, path)) {
        for (int i = 0; i < kDeviceSlots; ++i) {
            const size_t u = size_t(i);
            NV_FUZZ_CHECK(p.panel.devices[u].updateRecord.SV == before[u].updateRecord.SV);
            NV_FUZZ_CHECK(p.panel.devices[u].updateRecord.File == before[u].updateRecord.File);
            NV_FUZZ_CHECK(p.panel.devices[u].addressText == before[u].addressText);
            NV_FUZZ_CHECK(p.panel.devices[u].targetSV == before[u].targetSV);
        }
        return 0;
    }
    const IniDocument doc = IniDocument::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (int i = 0; i < kDeviceSlots; ++i) {
        const std::string section = DeviceKey(i);
        if (!doc.SectionExists(section))
            continue;
        const auto& rec = p.panel.devices[size_t(i)].updateRecord;
        if (const auto sv = doc.Get(section, "SV"))
            NV_FUZZ_CHECK(rec.SV == *sv);
        if (const auto file = doc.Get(section, "File"))
            NV_FUZZ_CHECK(rec.File == *file);
        NV_FUZZ_CHECK(p.panel.devices[size_t(i)].present);
    }
    return 0;
}
