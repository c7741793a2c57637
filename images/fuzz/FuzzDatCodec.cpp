// The update data file codec on any bytes: the decoder never reads past its
// input or raises, and what the encoders write reads back unchanged.
#include "DatCodec.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace nv;
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    std::string decoded, error;
    if (TryBase64Decode(in, decoded, &error))
        NV_FUZZ_CHECK(decoded.size() <= size / 4 * 3);
    else
        NV_FUZZ_CHECK(error.rfind("Bad Base64 input character at ", 0) == 0);

    NV_FUZZ_CHECK(Base64Decode(Base64Encode(in)) == in);

    std::string memo = "untouched";
    int kind = 7;
    const DatStatus status = DecodeDatText(in, memo, kind);
    if (status == DatStatus::Plain)
        NV_FUZZ_CHECK(kind == DataFilePlain && memo == "untouched");
    else if (status == DatStatus::BadBase64)
        NV_FUZZ_CHECK(kind == DataFileBadBase64 && memo == in);
    else
        NV_FUZZ_CHECK(kind == DataFileDat);

    // The input as a memo: written and read back, it gives its lines.
    std::string back;
    int backKind = 0;
    NV_FUZZ_CHECK(DecodeDatText(EncodeDatText(in), back, backKind) == DatStatus::ChecksumOk);
    NV_FUZZ_CHECK(backKind == DataFileDat);
    NV_FUZZ_CHECK(back == JoinMemoLines(MemoLines(in)));
    return 0;
}
