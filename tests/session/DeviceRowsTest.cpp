// The row rules on the main-window state, without a window.
#include "DeviceRows.h"
#include "RowCases.h"
#include "TestProgram.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

// Each RowCase from test::RowRuleCases() runs here against the main-window state alone. The window
// test runs the same table against the real check boxes, so both must agree.
class RowRules : public ::testing::TestWithParam<test::RowCase> {};

TEST_P(RowRules, OnTheWindowState)
{
    const auto& c = GetParam();
    test::TestProgram t;
    Program& p = t.program;
    // The row handler is installed before the case's start state and before any click, in the same
    // order the window test's SetUp uses.
    InstallDeviceRowHandler(p);
    test::ApplyStart(p, c);

    // A click asks for the opposite of the row's present tick, as a real check box does. Whether
    // the tick really changes is up to the handler, and the checks below show it.
    auto click = [&](int i) { p.view.UserClickedBox(i, !p.view.Row(i).ticked); };
    // The case drives the program through this click and returns a result, which must equal
    // c.result.
    const auto result = c.act(p, click);

    EXPECT_EQ(result, c.result);
    for (const auto& e : test::ExpectedRows(c)) {
        const auto& r = p.view.Row(e.index);
        // The row's device key goes into each failure message, so a failing row is named.
        EXPECT_EQ(r.boxEnabled, e.boxEnabled) << DeviceKey(e.index);
        EXPECT_EQ(r.ticked, e.ticked) << DeviceKey(e.index);
        EXPECT_EQ(r.editsEnabled, e.editsEnabled) << DeviceKey(e.index);
    }
}

// Test names may hold only letters, digits and underscores. The generator keeps the letters and
// digits of the case name, so "CP on, HA off" becomes "CPonHAoff". The cast to unsigned char keeps
// std::isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Table, RowRules, ::testing::ValuesIn(test::RowRuleCases()),
                         [](const auto& info) {
                             std::string n;
                             for (char ch : info.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     n += ch;
                             return n;
                         });

// Every slot gets texts, a suffix and a target first, so an emptied value cannot be one that was
// never set.
TEST(DeviceRows, ClearDeviceEditsEmptiesTextsAndResetsSuffixesAndTargets)
{
    test::TestProgram t;
    Program& p = t.program;
    for (int i = 0; i < kDeviceSlots; ++i) {
        p.view.SetEditText(i, RowEdit::Name, DeviceName(i));
        p.view.SetEditText(i, RowEdit::CurrentSV, "AB01.02.03");
        p.view.SetEditText(i, RowEdit::TargetSV, "AB01.02.04");
        p.panel.devices[size_t(i)].sectionSuffix = "003";
        p.panel.devices[size_t(i)].targetSV = "AB010204ENG001122";
    }
    // One enabled box shows that clearing the edits leaves the box enabling as it was.
    p.view.SetBoxEnabled(kHA, true);
    ClearDeviceEdits(p);
    for (int i = 0; i < kDeviceSlots; ++i) {
        EXPECT_EQ(p.view.Row(i).name, "");
        EXPECT_EQ(p.view.Row(i).currentSV, "");
        EXPECT_EQ(p.view.Row(i).targetSV, "");
        // Cleared suffixes become three spaces and cleared targets one space, not empty strings.
        EXPECT_EQ(p.panel.devices[size_t(i)].sectionSuffix, "   ");
        EXPECT_EQ(p.panel.devices[size_t(i)].targetSV, " ");
    }
    EXPECT_TRUE(p.view.Row(kHA).boxEnabled);
}

// Every device starts in mode "Bootload", so each empty mode afterwards was cleared by the call.
TEST(DeviceRows, ClearDeviceModesEmptiesEveryMode)
{
    test::TestProgram t;
    Program& p = t.program;
    for (auto& d : p.panel.devices)
        d.mode = "Bootload";
    ClearDeviceModes(p);
    for (const auto& d : p.panel.devices)
        EXPECT_EQ(d.mode, "");
}

} // namespace
} // namespace nv
