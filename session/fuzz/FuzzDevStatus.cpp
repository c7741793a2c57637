// The session file DevStatus.INI on any bytes: reading it gives one of the
// three session states and never fails, and writing the session mode into
// it changes that one entry and keeps every other section and entry.
#include "Files.h"
#include "FuzzSupport.h"
#include "Ini.h"
#include "SessionFiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace nv;
    Program& p = fuzz::FreshProgramInScratch();
    // The session files are written without a flush to the disk here.
    static const bool writerSet = [] {
        SetSessionFileWriter([](const std::string& path, std::string_view text, std::string*) {
            fuzz::ScratchFile(path.substr(path.find_last_of('/') + 1),
                              reinterpret_cast<const uint8_t*>(text.data()), text.size());
            return true;
        });
        return true;
    }();
    (void)writerSet;
    fuzz::ScratchFile(DevStatusIniName, data, size);
    const IniDocument before = IniDocument::Parse(std::string_view(reinterpret_cast<const char*>(data), size));

    const int state = ReadDeviceStatusFile(p);
    NV_FUZZ_CHECK(state == dsNormal || state == dsInit || state == dsBootload);
    for (int i = 0; i < kDeviceSlots; ++i)
        IsDeviceUpdated(p, i);
    NV_FUZZ_CHECK(LoadDevicesForUpdate(p));

    NV_FUZZ_CHECK(SetSessionMode(p, SessionModeValue::Bootload));
    const auto text = ReadWholeFile(p.paths.DevStatusIniPath, kMaxIniFileBytes);
    NV_FUZZ_CHECK(text.has_value());
    const IniDocument after = IniDocument::Parse(*text);
    NV_FUZZ_CHECK(after.Get(kSecStatus, kKeyMode) == std::optional<std::string>(ModeBootload));
    for (const auto& section : before.Sections()) {
        NV_FUZZ_CHECK(after.SectionExists(section));
        for (const auto& [key, value] : before.Values(section))
            if (!EqualsNoCase(section, kSecStatus) || !EqualsNoCase(key, kKeyMode))
                NV_FUZZ_CHECK(after.Get(section, key) == value);
    }
    return 0;
}
