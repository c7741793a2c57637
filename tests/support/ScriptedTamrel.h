// A conversion library played from a script: each call takes the next step
// of its queue (or a plain success when the queue is empty) and is recorded.
// Steps can fail with a number, throw, rewrite the destination version and
// hand back odd outputs, so the program's handling of each can be tested.
#pragma once

#include "Tamrel.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nv::test {

class ScriptedTamrel : public Tamrel {
public:
    struct CheckStep {
        int32_t result = 0;
        bool throws = false;
        // Written into the destination buffer (any length); nullopt leaves it.
        std::optional<std::string> destination{};
        std::optional<int32_t> maxKnown{}; // default: defaultMaxKnown
    };
    struct ConvertStep {
        int32_t result = 0;
        bool throws = false;
        // Applied to the library's copy of the image.
        std::function<void(std::vector<uint8_t>&)> edit{};
        bool noOutput = false;               // hand back a null image
        std::optional<int32_t> reportedSize{}; // default: the image's size
    };
    struct NotesStep {
        std::string text{};
        std::optional<int32_t> length{}; // default: the text's length
        bool throws = false;
        bool nullText = false;
    };
    struct Call {
        std::string function, source, destination, convInfo;
    };

    ScriptedTamrel& ExpectCheck(CheckStep step);
    ScriptedTamrel& ExpectConvert(ConvertStep step);
    ScriptedTamrel& ExpectNotes(NotesStep step);

    int32_t defaultMaxKnown = 0xFFFFF;
    std::vector<Call> calls;
    std::deque<CheckStep> checks;
    std::deque<ConvertStep> conversions;
    std::deque<NotesStep> notes;

protected:
    int32_t DoCheck(char* source, char* destination, const char* convInfo, int32_t* maxKnown) override;
    int32_t DoBufToBuf(const uint8_t* image, int32_t size, uint8_t** converted, int32_t* convertedSize,
                       const char* source, const char* destination) override;
    int32_t DoGetNewParams(const char* source, const char* destination, const char** text) override;

private:
    std::vector<uint8_t> output_; // owned here, as the library owns its output
    std::string notesText_;
};

} // namespace nv::test
