// The stand-in conversion library's Tamrel.ini reader on any text: a file is
// either refused with ConvInfoError (nothing else may be thrown) or gives
// known versions in rising order whose edits stay inside the image's first
// bytes, with no edits on the lowest version.
#include "ConvInfo.h"
#include "FuzzCheck.h"
#include "StandInResults.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace nv::tamrel;
    ConvInfo info;
    try {
        info = ParseConvInfo(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ConvInfoError& e) {
        NV_FUZZ_CHECK(e.what()[0] != '\0');
        return 0;
    }
    NV_FUZZ_CHECK(!info.versions.empty());
    NV_FUZZ_CHECK(info.versions.front().edits.empty());
    const uint32_t limit = uint32_t(MinImageSize);
    for (size_t i = 0; i < info.versions.size(); ++i) {
        const KnownVersion& k = info.versions[i];
        NV_FUZZ_CHECK(k.version.text.size() == 6 && k.version.number <= 0xFFFFF);
        NV_FUZZ_CHECK(ParseVersion(k.version.text)->number == k.version.number);
        if (i > 0)
            NV_FUZZ_CHECK(k.version.number > info.versions[i - 1].version.number);
        for (const Edit& e : k.edits) {
            NV_FUZZ_CHECK(e.count > 0 && e.offset < limit && e.count <= limit - e.offset);
            if (e.kind == Edit::Move)
                NV_FUZZ_CHECK(e.to < limit && e.count <= limit - e.to);
            if (e.kind == Edit::Set)
                NV_FUZZ_CHECK(e.bytes.size() == e.count);
            if (e.kind == Edit::Fill)
                NV_FUZZ_CHECK(e.bytes.size() == 1);
        }
    }
    return 0;
}
