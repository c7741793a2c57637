/*
 * Replaces the Tamrel calls with scripted steps kept in three queues: checks, conversions and
 * notes. Each Do method logs the call in calls, takes the next step of its own queue, then either
 * throws or fills the out parameters from that step. Returned pointers point into members that the
 * next call of the same kind overwrites.
 */
#include "ScriptedTamrel.h"

#include <cstring>
#include <stdexcept>

namespace nv::test {

namespace {
// An empty queue yields a value-initialised step rather than failing, so unscripted calls run on
// that step's default fields.
template <typename T>
T Next(std::deque<T>& queue)
{
    if (queue.empty())
        return T{};
    T step = std::move(queue.front());
    queue.pop_front();
    return step;
}
} // namespace

ScriptedTamrel& ScriptedTamrel::ExpectCheck(CheckStep step)
{
    checks.push_back(std::move(step));
    return *this;
}

ScriptedTamrel& ScriptedTamrel::ExpectConvert(ConvertStep step)
{
    conversions.push_back(std::move(step));
    return *this;
}

ScriptedTamrel& ScriptedTamrel::ExpectNotes(NotesStep step)
{
    notes.push_back(std::move(step));
    return *this;
}

int32_t ScriptedTamrel::DoCheck(char* source, char* destination, const char* convInfo, int32_t* maxKnown)
{
    calls.push_back({"Check", source, destination, convInfo});
    const CheckStep step = Next(checks);
    if (step.throws)
        throw std::runtime_error("scripted Tamrel_Check exception");
    // strcpy does no bounds check; the caller's destination buffer must fit the scripted text plus
    // its terminator.
    if (step.destination)
        std::strcpy(destination, step.destination->c_str()); // scratch buffer of the seam
    *maxKnown = step.maxKnown.value_or(defaultMaxKnown);
    return step.result;
}

int32_t ScriptedTamrel::DoBufToBuf(const uint8_t* image, int32_t size, uint8_t** converted, int32_t* convertedSize,
                                   const char* source, const char* destination)
{
    calls.push_back({"BufToBuf", source, destination, {}});
    ConvertStep step = Next(conversions);
    if (step.throws)
        throw std::runtime_error("scripted Tamrel_BufToBuf exception");
    // The bytes are copied into output_ so the edit can change them and the returned pointer stays
    // valid until the next conversion.
    output_.assign(image, image + size);
    if (step.edit)
        step.edit(output_);
    *converted = step.noOutput ? nullptr : output_.data();
    *convertedSize = step.reportedSize.value_or(int32_t(output_.size()));
    // reportedSize lets the reported size differ from the real buffer, e.g. an empty 0-byte edit
    // reported as 100.
    return step.result;
}

int32_t ScriptedTamrel::DoGetNewParams(const char* source, const char* destination, const char** text)
{
    calls.push_back({"GetNewParams", source, destination, {}});
    const NotesStep step = Next(notes);
    if (step.throws)
        throw std::runtime_error("scripted GetNewParams exception");
    // notesText_ keeps the text alive after return; length defaults to its size unless the step
    // overrides it.
    notesText_ = step.text;
    *text = step.nullText ? nullptr : notesText_.c_str();
    return step.length.value_or(int32_t(notesText_.size()));
}

} // namespace nv::test
