// Bootload-mode control against the panel simulator: which devices the
// bootload check asks, the broadcast, and the hidden-update tests.
#include "BootloadControl.h"
#include "BusCommands.h"
#include "DeviceRows.h"
#include "SessionSim.h"

namespace nv::test {
namespace {

using BootloadSim = SessionSimAt<10>;

constexpr const char* kPanel = R"(
panel-type 0
speed 115200
module hw 10 sw 22
device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=01.00
device F3 abbr=PS version=020304 lang=ENG defaults=FFFFFF hw=01.02
device 41 abbr=HA version=020000 lang=ENG defaults=000000 hw=01.00
)";

// The rows as a connect at access level 0 leaves them: the devices to be
// programmed ticked and locked, one device enabled and unticked.
void LockedSelection(Program& p)
{
    for (int i : {kCP, kPSTN}) {
        SetRow(p, i, true);
        p.view.SetTicked(i, true);
        SetRow(p, i, false); // locked, still ticked
    }
    SetRow(p, kHA, true);
}

TEST_F(BootloadSim, TheCheckAsksTheLockedTickedDevicesToo)
{
    Start(kPanel);
    LockedSelection(p);
    BroadcastEnterBootload(p);
    EXPECT_TRUE(CheckAllDevicesBootload(p));
    for (uint8_t a : {0x01, 0xF3, 0x41})
        EXPECT_GE(Requests(a, 0x09), 1) << int(a);
    EXPECT_EQ(p.panel.devices[kCP].mode, "Bootload");
    EXPECT_EQ(p.panel.devices[kPSTN].mode, "Bootload");
    // The selection stays locked.
    EXPECT_FALSE(p.view.Row(kCP).boxEnabled);
    EXPECT_TRUE(p.view.Row(kCP).ticked);
    EXPECT_EQ(Requests(0x00, 0x0B), 3); // three broadcasts
}

TEST_F(BootloadSim, ALockedDeviceThatDoesNotAnswerFailsTheCheck)
{
    Start(std::string(kPanel) + "fault never-bootload target=F3\nfault no-reply target=F3 count=0\n");
    LockedSelection(p);
    BroadcastEnterBootload(p);
    EXPECT_FALSE(CheckAllDevicesBootload(p));
    EXPECT_TRUE(Logged("Wrong Connection with PSTN"));
    EXPECT_EQ(p.panel.devices[kPSTN].statusText, "Wrong Connection");
    EXPECT_EQ(DevStatus("Device status", "PSTN"), "Wrong Connection");
    EXPECT_FALSE(Logged("Wrong Connection with Control Panel"));
}

TEST_F(BootloadSim, HiddenUpdateTests)
{
    struct Case {
        std::vector<int> ticked, hidden;
        bool allSelectedHidden;
    } cases[] = {
        {{kCP, kPSTN}, {kPSTN}, false},
        {{kPSTN}, {kPSTN}, true},
        {{}, {}, true},
    };
    for (const auto& c : cases) {
        for (auto& d : p.panel.devices)
            d.hidden = false;
        for (int i = 0; i < kDeviceSlots; ++i) {
            SetRow(p, i, false);
            p.view.SetTicked(i, false);
        }
        for (int i : c.hidden)
            p.panel.devices[size_t(i)].hidden = true;
        for (int i : c.ticked) {
            SetRow(p, i, true);
            p.view.SetTicked(i, true);
        }
        EXPECT_EQ(AllSelectedHidden(p), c.allSelectedHidden);
        EXPECT_EQ(p.session.HiddenSession, c.allSelectedHidden);
        // Every enabled row hidden: the same answer here; hidden rows greyed.
        EXPECT_EQ(DisableHiddenRows(p), c.allSelectedHidden);
        for (int i : c.hidden)
            EXPECT_FALSE(p.view.Row(i).editsEnabled);
    }
}

} // namespace
} // namespace nv::test
