// A small program that drives the conversion library the way NorvaneKQ does,
// for the tests: they copy it with libTamrel.so and libKelvadex.so into a
// temporary folder, which then is the program's folder, and run it there.
//
//   check SRC DST FOLDER      Tamrel::Check; SRC and the rewritten DST become the current pair
//   convert IN OUT            Tamrel::BufToBuf of file IN with the current pair; writes OUT
//   notes                     Tamrel::GetNewParams with the current pair
//   raw-check SRC DST FOLDER  _Tamrel_Check itself ("-null-" for a null pointer)
//   raw-convert SIZE SRC DST  _Tamrel_BufToBuf itself on SIZE zero bytes
//
// Each command prints "name.key=value" lines and then a line "---".
#include "Files.h"
#include "LinkedTamrel.h"
#include "TamrelApi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* OutcomeName(const nv::TamrelCall& call)
{
    switch (call.outcome) {
    case nv::TamrelCall::Outcome::Returned:
        return "returned";
    case nv::TamrelCall::Outcome::Threw:
        return "threw";
    case nv::TamrelCall::Outcome::Unusable:
        return "unusable";
    }
    return "?";
}

void Print(const char* command, const char* key, const std::string& value)
{
    std::printf("%s.%s=%s\n", command, key, value.c_str());
}

void PrintCall(const char* command, const nv::TamrelCall& call)
{
    Print(command, "outcome", OutcomeName(call));
    Print(command, "result", std::to_string(call.result));
    if (!call.error.empty())
        Print(command, "error", call.error);
}

const char* Arg(const std::string& s)
{
    return s == "-null-" ? nullptr : s.c_str();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    nv::LinkedTamrel tamrel;
    nv::TamrelVersion source{}, destination{};
    size_t i = 0;
    auto take = [&](size_t n) {
        if (i + n > args.size()) {
            std::fprintf(stderr, "missing arguments\n");
            std::exit(2);
        }
        std::vector<std::string> got(args.begin() + long(i), args.begin() + long(i + n));
        i += n;
        return got;
    };
    while (i < args.size()) {
        const std::string command = args[i++];
        if (command == "check") {
            const auto a = take(3);
            source = nv::MakeTamrelVersion(a[0]);
            destination = nv::MakeTamrelVersion(a[1]);
            int32_t maxKnown = -1;
            PrintCall("check", tamrel.Check(source, destination, a[2], maxKnown));
            Print("check", "destination", nv::TamrelVersionText(destination));
            Print("check", "max", std::to_string(maxKnown));
        } else if (command == "convert") {
            const auto a = take(2);
            const auto in = nv::ReadWholeFile(a[0], SIZE_MAX);
            if (!in)
                return 2;
            std::vector<uint8_t> converted;
            PrintCall("convert", tamrel.BufToBuf({reinterpret_cast<const uint8_t*>(in->data()), in->size()},
                                                 converted, source, destination));
            Print("convert", "size", std::to_string(converted.size()));
            if (!nv::WriteFileAtomic(a[1], std::string(converted.begin(), converted.end())))
                return 2;
        } else if (command == "notes") {
            std::string text;
            PrintCall("notes", tamrel.GetNewParams(source, destination, text));
            Print("notes", "text", text);
        } else if (command == "raw-check") {
            const auto a = take(3);
            char src[10] = {}, dst[10] = {};
            std::strncpy(src, a[0].c_str(), 9);
            std::strncpy(dst, a[1].c_str(), 9);
            int32_t maxKnown = -1;
            const int32_t r = _Tamrel_Check(a[0] == "-null-" ? nullptr : src, a[1] == "-null-" ? nullptr : dst,
                                            Arg(a[2]), &maxKnown);
            Print("raw-check", "result", std::to_string(r));
            Print("raw-check", "destination", dst);
            Print("raw-check", "max", std::to_string(maxKnown));
        } else if (command == "raw-convert") {
            const auto a = take(3);
            const long size = std::stol(a[0]);
            std::vector<uint8_t> image(size_t(std::max(size, 1L)));
            uint8_t* out = reinterpret_cast<uint8_t*>(&image); // must be overwritten
            int32_t outSize = -1;
            const int32_t r = _Tamrel_BufToBuf(image.data(), int32_t(size), &out, &outSize, Arg(a[1]), Arg(a[2]));
            Print("raw-convert", "result", std::to_string(r));
            Print("raw-convert", "output", out ? "set" : "null");
            Print("raw-convert", "size", std::to_string(outSize));
        } else {
            std::fprintf(stderr, "unknown command %s\n", command.c_str());
            return 2;
        }
        std::printf("---\n");
    }
    return 0;
}
