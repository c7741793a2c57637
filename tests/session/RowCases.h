// The row rules as one table, run on the main-window state and again on the
// real window.
#pragma once

#include "DeviceRows.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace nv::test {

// One row's visible state: whether its tick box is enabled, whether it is ticked, and whether the
// row's edit fields are enabled.
struct RowState {
    // Slot number of the row. ApplyStart and ExpectedRows use it directly as an index, so it must
    // lie in 0..kDeviceSlots-1.
    int index;
    bool boxEnabled, ticked, editsEnabled;
};

// One entry of the rule table. ApplyStart sets up the start rows, the access level and the
// identical flags. ExpectedRows then builds the full list of rows that should result once act has
// run.
struct RowCase {
    std::string name;
    // Copied into p.settings.AccessLevel by ApplyStart. Only the SkipIdenticalVersions cases use a
    // level other than 0.
    int accessLevel;
    std::vector<RowState> start;   // rows not named start all false
    std::vector<int> identical;    // DeviceIdentical set for these
    // The step under test; `userClick(i)` clicks box i as a user does.
    std::function<std::optional<bool>(Program&, const std::function<void(int)>& userClick)> act;
    std::vector<RowState> expect;  // rows not named keep their start state
    // Value act must return. It is empty for steps that only change rows, whose act returns
    // Result{}; query steps wrap their bool.
    std::optional<bool> result;
};

// Builds one RowState per slot in slot order, so element i has index i. This is why a vector from
// here can be indexed by slot number, as ExpectedRows and the all-setters case do.
inline std::vector<RowState> AllRows(bool boxEnabled, bool ticked, bool editsEnabled)
{
    std::vector<RowState> v;
    for (int i = 0; i < kDeviceSlots; ++i)
        v.push_back({i, boxEnabled, ticked, editsEnabled});
    return v;
}

using Result = std::optional<bool>;
using Click = std::function<void(int)>;

// In the setter cases shown, the box's Enabled state follows the argument and the tick is kept.
// The edits end up enabled exactly when the row is ticked.
inline std::vector<RowCase> RowRuleCases()
{
    return {
        {"SetRowCP false on a ticked row locks it ticked, edits stay enabled", 0,
         {{kCP, true, true, true}}, {},
         [](Program& p, const Click&) { SetRowCP(p, false); return Result{}; },
         {{kCP, false, true, true}}, {}},
        {"SetRowCP true on an unticked row enables the box and greys the edits", 0,
         {{kCP, false, false, true}}, {},
         [](Program& p, const Click&) { SetRowCP(p, true); return Result{}; },
         {{kCP, true, false, false}}, {}},
        {"Every row setter follows the same rule", 0,
         AllRows(false, true, false), {},
         [](Program& p, const Click&) {
             // The list leaves out CP, LF and DF, which have their own setters in other cases.
             // Those three rows keep their start state (box disabled, ticked, edits disabled),
             // while every other row becomes enabled, ticked and editable.
             for (auto set : {SetRowPSTN, SetRowGSM, SetRowHA, SetRowKB1, SetRowKB2, SetRowKB3, SetRowKB4,
                              SetRowVoice, SetRowVoiceModule, SetRowRF, SetRowZE1, SetRowZE2, SetRowZE3,
                              SetRowZE4, SetRowTUI, SetRowComMod})
                 set(p, true);
             return Result{};
         },
         [] {
             auto v = AllRows(true, true, true);
             // These lines restate the start values on purpose. Without them, the whole-table
             // expectation from AllRows(true, true, true) would claim that these three rows
             // changed.
             v[kCP] = {kCP, false, true, false};
             v[kLF] = {kLF, false, true, false};
             v[kDF] = {kDF, false, true, false};
             return v;
         }(),
         {}},
        {"Unticking by code greys the edits and keeps the Enabled state", 0,
         {{kPSTN, true, true, true}, {kHA, false, true, true}}, {},
         [](Program& p, const Click&) {
             // SetTicked goes through the click handler that ApplyStart restores, so the edits
             // follow the new tick. The box's Enabled flag is untouched: PSTN stays enabled and HA
             // stays disabled.
             p.view.SetTicked(kPSTN, false);
             p.view.SetTicked(kHA, false);
             return Result{};
         },
         {{kPSTN, true, false, false}, {kHA, false, false, false}}, {}},
        {"Ticking a disabled box by code selects it and enables its edits", 0,
         {{kKB1, false, false, false}}, {},
         [](Program& p, const Click&) { p.view.SetTicked(kKB1, true); return Result{}; },
         {{kKB1, false, true, true}}, {}},
        {"A user's click runs the same handler", 0,
         {{kKB2, true, false, false}, {kTUI, true, true, true}}, {},
         [](Program&, const Click& click) {
             // Each click toggles the tick. KB2 goes from unticked to ticked with its edits
             // enabled, and TUI from ticked to unticked with its edits greyed.
             click(kKB2);
             click(kTUI);
             return Result{};
         },
         {{kKB2, true, true, true}, {kTUI, true, false, false}}, {}},
        {"SetRowLFDF(true, false) changes only the DF row", 0,
         {{kLF, false, true, false}, {kDF, false, true, false}}, {},
         [](Program& p, const Click&) { SetRowLFDF(p, true, false); return Result{}; },
         {{kDF, true, true, true}}, {}},
        {"SetRowLFDF(false, true) changes only the LF row", 0,
         {{kLF, true, false, true}, {kDF, true, false, true}}, {},
         [](Program& p, const Click&) { SetRowLFDF(p, false, true); return Result{}; },
         {{kLF, false, false, false}}, {}},
        {"The handler on the LF box sets the LF row with its own Enabled state", 0,
         {{kLF, true, true, false}, {kDF, true, true, false}}, {},
         [](Program& p, const Click&) { CheckBoxCPClick(p, kLF); return Result{}; },
         {{kLF, true, true, true}}, {}},
        {"The handler ignores a sender that is no row box", 0,
         {{kCP, true, true, false}, {kDF, false, false, true}}, {},
         [](Program& p, const Click&) {
             // Both indices lie just outside 0..kDeviceSlots-1. The empty expect list means every
             // row must stay exactly as set, including the CP and DF start rows, whose edits do
             // not match their ticks.
             CheckBoxCPClick(p, -1);
             CheckBoxCPClick(p, kDeviceSlots);
             return Result{};
         },
         {}, {}},
        {"AnyDeviceSelected counts a ticked disabled box", 0,
         {{kZE3, false, true, true}}, {},
         [](Program& p, const Click&) { return Result{AnyDeviceSelected(p)}; },
         {}, true},
        {"AnyDeviceSelected is false with every box enabled and none ticked", 0,
         AllRows(true, false, false), {},
         [](Program& p, const Click&) { return Result{AnyDeviceSelected(p)}; },
         {}, false},
        {"SkipIdenticalVersions at access level 1 changes nothing", 1,
         {{kCP, true, true, true}, {kPSTN, true, true, true}}, {kCP},
         [](Program& p, const Click&) { return Result{SkipIdenticalVersions(p)}; },
         {}, true},
        {"SkipIdenticalVersions at access level 2 changes nothing", 2,
         {{kCP, true, true, true}, {kPSTN, true, true, true}}, {kCP},
         [](Program& p, const Click&) { return Result{SkipIdenticalVersions(p)}; },
         {}, true},
        {"SkipIdenticalVersions at access level 0 unticks identical and locks the rest", 0,
         {{kCP, true, true, true}, {kPSTN, true, true, true}, {kGSM, true, false, false},
          {kDF, true, true, true}},
         {kCP, kGSM, kDF},
         [](Program& p, const Click&) { return Result{SkipIdenticalVersions(p)}; },
         {{kCP, true, false, false}, {kPSTN, false, true, true}, {kDF, true, false, false}}, true},
        {"An identical device unticked at access level 0 can be ticked again by the user", 0,
         {{kCP, true, true, true}}, {kCP},
         [](Program& p, const Click& click) {
             // At level 0, SkipIdenticalVersions unticks CP but leaves its box enabled, as the
             // case above shows. That is what lets the user's click tick it again and re-enable
             // its edits.
             SkipIdenticalVersions(p);
             click(kCP);
             return Result{};
         },
         {{kCP, true, true, true}}, {}},
        {"DisableDeviceCheckBoxes leaves ticks and edits", 0,
         {{kCP, true, true, true}, {kRF, true, false, false}, {kTUI, false, true, true}}, {},
         [](Program& p, const Click&) { DisableDeviceCheckBoxes(p); return Result{}; },
         {{kCP, false, true, true}, {kRF, false, false, false}}, {}},
        {"ResetDeviceCheckBoxes disables and unticks every row", 0,
         {{kCP, true, true, true}, {kVoice, false, true, true}, {kZE4, true, false, true}}, {},
         [](Program& p, const Click&) { ResetDeviceCheckBoxes(p); return Result{}; },
         AllRows(false, false, false), {}},
    };
}

// Lets gtest show a case by its name in parameterised test output instead of dumping its bytes.
inline void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

// Start state without running the handler, as a window built in that state.
inline void ApplyStart(Program& p, const RowCase& c)
{
    // The click handler is taken out so that SetTicked below does not fire it. Otherwise it would
    // force the edits to follow the tick, and start states such as an unticked row with enabled
    // edits could not be built.
    auto handler = std::move(p.view.onCheckBoxClick);
    // A moved-from std::function is left in a valid but unspecified state, so it is cleared
    // explicitly to make sure no handler runs.
    p.view.onCheckBoxClick = nullptr;
    // Edits are set last for each row, so the value the case gives for them is the one that
    // remains, whatever the two calls before it did.
    for (const auto& r : c.start) {
        p.view.SetBoxEnabled(r.index, r.boxEnabled);
        p.view.SetTicked(r.index, r.ticked);
        p.view.SetEditsEnabled(r.index, r.editsEnabled);
    }
    p.view.onCheckBoxClick = std::move(handler);
    p.settings.AccessLevel = c.accessLevel;
    // Indices go straight into devices with no range check, so an identical list must hold valid
    // slot numbers only.
    for (int i : c.identical)
        p.panel.devices[size_t(i)].identical = true;
}

// Every row's expected state after the step.
inline std::vector<RowState> ExpectedRows(const RowCase& c)
{
    // The all-false base matches the rule that rows not named in start are all false.
    auto rows = AllRows(false, false, false);
    // Order matters: start is laid down first, then expect. A row named in both takes its expected
    // state, and a row named only in start keeps it. For example, in the level-0
    // SkipIdenticalVersions case GSM appears only in start, so it is expected to stay enabled,
    // unticked and greyed.
    for (const auto& r : c.start)
        rows[size_t(r.index)] = r;
    for (const auto& r : c.expect)
        rows[size_t(r.index)] = r;
    return rows;
}

} // namespace nv::test
