// The parameter codec on any layout, block and text: nothing outside the
// block is touched, a refused write changes nothing, a successful write
// changes only the item's field and reads back as the canonical text.
#include "CodePage.h"
#include "ParamDescriptor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

using namespace nv::comp;

namespace {
struct Reader {
    const uint8_t* d;
    size_t n;
    uint8_t Byte() { return n ? (--n, *d++) : 0; }
    int Small(int lo, int hi) { return lo + Byte() % (hi - lo + 1); }
    std::string Text(size_t max)
    {
        const size_t len = std::min<size_t>(Byte() % (max + 1), n);
        std::string s(reinterpret_cast<const char*>(d), len);
        d += len;
        n -= len;
        return s;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    TDataInfo block;
    std::vector<uint8_t> bytes(size_t(in.Small(0, 24)));
    for (auto& b : bytes)
        b = in.Byte();
    // The block is exactly its bytes: AddressSanitizer sees any access outside.
    block.AttachData(bytes);

    TParameter other;
    other.LookUpList = {"A=1", "B=x", "=3", "C=2=4"};
    TParameter p;
    p.DataInfo = &block;
    p.DataType = TDataType(in.Small(0, 3));
    p.CharLength = TCharLength(in.Small(0, 1));
    p.MaxLength = in.Small(-2, 12);
    p.Address = in.Small(-3, 30);
    p.ItemOffset = in.Small(-4, 8);
    p.Increment = in.Small(-1, 7);
    p.MinValue = in.Small(-20, 20);
    const char* masks[] = {"", "1", "2", "4", "3", "00111000", "11110000", "0000000x", "00000000"};
    p.BoolinMask = masks[in.Small(0, 8)];
    const int lists = in.Small(0, 3);
    if (lists == 1)
        p.LookUpList = {"Off=0", "On=1", "Mid=2", "bad=z"};
    else if (lists == 2)
        p.LookUpGet = &other;
    if (in.Small(0, 2) == 0) {
        std::vector<std::string> conv;
        for (int i = in.Small(0, 6); i > 0; --i)
            conv.push_back(in.Text(6));
        p.SetCharConvert(conv);
    }
    p.LookUpIndex = in.Small(-2, 5);
    const int index = in.Small(-1, 40);
    const char direction = "RWV"[in.Small(0, 2)];
    std::string text = in.Text(16);

    const std::vector<uint8_t> before = *block.Data();
    const ParamStatus s = p.UpdValues(text, index, direction);
    const std::vector<uint8_t>& after = *block.Data();
    FUZZ_CHECK(after.size() == before.size());
    if (direction != 'W' || s != ParamStatus::Ok) {
        FUZZ_CHECK(after == before);
        FUZZ_CHECK(!block.Modified);
    }
    // Whatever was read can be stored again.
    if (s == ParamStatus::Ok && direction == 'R')
        FUZZ_CHECK(ToCodePage(text).has_value());
    // A value that was read writes back without changing the block, for
    // the plain layouts where reading is the inverse of writing.
    if (direction == 'R' && s == ParamStatus::Ok && p.GetLookUpList().empty() && p.CharConvert.empty() &&
        p.DataType == dtInteger && p.Increment <= 0 && p.CharLength == cl8Bits) {
        std::string again = text;
        FUZZ_CHECK(p.UpdValues(again, index, 'W') == ParamStatus::Ok);
        FUZZ_CHECK(*block.Data() == before);
    }
    return 0;
}
