// A steady frame with the calendar or the settings window open allocates
// nothing, as the quest and map windows' frames do: the calendar with
// today's cell pulsing and its icons switching, the settings window after a
// language switch has refreshed its labels.
#include <gtest/gtest.h>

#include <string>

#include "meta/daily_reward.h"
#include "tests/common/allocation_counter.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

class WindowFramesAllocationTest : public GameFixture {
protected:
    WindowFramesAllocationTest() { options.clock = DateTime{2026, 12, 25, 12, 0, 0}; }
    // A new player: the boot opens the calendar on day 1.
    void NewPlayer() { rewardCollectedToday = false; }
};

TEST_F(WindowFramesAllocationTest, AFrameWithTheCalendarOpenOnANewDayAllocatesNothing) {
    NewPlayer();
    Boot();
    game().Frames(120);  // the clock check decided; today's cell pulses
    ASSERT_TRUE(Visible("Canvas/rewardPanel/rewWin"));
    ASSERT_EQ(gui().rewardPanel->GrantedCell(), 0);
    ASSERT_EQ(CountOneProbeAllocation(), 1) << "the counter must see this program's allocations";
    AllocationCounter counter;
    game().Frames(240);
    EXPECT_EQ(counter.Stop(), 0);
    EXPECT_TRUE(Visible("Canvas/rewardPanel/rewWin"));
}

TEST_F(WindowFramesAllocationTest, AFrameWithTheSettingsWindowOpenAllocatesNothing) {
    Boot();
    TapAt("Canvas/mainMenu/settingsBtn");
    game().Frames(30);
    ASSERT_TRUE(Visible("Canvas/settingsWindow"));
    ASSERT_EQ(CountOneProbeAllocation(), 1) << "the counter must see this program's allocations";
    {
        AllocationCounter counter;
        game().Frames(240);
        EXPECT_EQ(counter.Stop(), 0);
    }
    // After a switch the refreshed labels settle and the frames are as quiet.
    TapAt("Canvas/settingsWindow/window/lang3");
    game().Frames(30);
    AllocationCounter counter;
    game().Frames(240);
    EXPECT_EQ(counter.Stop(), 0);
    EXPECT_TRUE(Visible("Canvas/settingsWindow"));
}

}  // namespace
}  // namespace sky::test
