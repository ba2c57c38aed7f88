// The menu pages' rules that need no device: the mission path's pictures,
// the gap above the missions, the difficulty table and the web addresses
// the shop and guides buttons may open.
#include "game_ui/frontend/eMissionLists.h"
#include "platform/window/eOpenURL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MissionPath, EachCountOfMissionsGetsItsPieces)
{
    // The two start pieces are used first. A third mission adds end1, a fourth puts end0 before
    // it, and further ones go between starts and ends, alternating cycle0 and cycle1.
    const struct
    {
        int count;
        std::vector<std::string> pieces;
    } cases[] = {
        {1, {"start0"}},
        {2, {"start0", "start1"}},
        {3, {"start0", "start1", "end1"}},
        {4, {"start0", "start1", "end0", "end1"}},
        {5, {"start0", "start1", "cycle0", "end0", "end1"}},
        {6, {"start0", "start1", "cycle0", "cycle1", "end0", "end1"}},
    };
    for (const auto& c : cases)
        for (int k = 0; k < c.count; ++k)
            EXPECT_EQ(FrontEnd::MissionButtonPicture(k, c.count),
                      "/interface/pages/missions/button/" + c.pieces[size_t(k)])
                << c.count << " missions, button " << k;
}

TEST(MissionPath, TheGapIsFiveWhenCrampedAndHalfTheRoomUpToForty)
{
    // The gap is half the free room, rounded down and held between 5 and 40. So 21 gives 10 and 79
    // gives 39, while 9 would give 4 and is raised to 5, as negative room is.
    const struct
    {
        int free;
        int gap;
    } cases[] = {{-50, 5}, {0, 5}, {9, 5}, {10, 5}, {11, 5}, {21, 10}, {79, 39}, {80, 40}, {500, 40}};
    for (const auto& c : cases)
        EXPECT_EQ(FrontEnd::MissionGap(c.free), c.gap) << c.free;
}

TEST(Difficulty, TheFourRowsInTheirOrderAndNoneForAnotherTag)
{
    // Row and text key are checked together because they must agree for a tag. Capitals do not
    // matter, as HEROIC shows. An unknown tag gives row -1 and a null key, which callers have to
    // expect.
    const struct
    {
        const char* tag;
        int row;
        const char* key;
    } cases[] = {{"easy", 0, "missions/difficulty/easy"},
                 {"normal", 1, "missions/difficulty/normal"},
                 {"hard", 2, "missions/difficulty/hard"},
                 {"HEROIC", 3, "missions/difficulty/heroic"},
                 {"nightmare", -1, nullptr},
                 {"", -1, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(FrontEnd::DifficultyRow(eTag(c.tag)), c.row) << c.tag;
        const char* key = FrontEnd::DifficultyTextKey(eTag(c.tag));
        if (c.key) {
            EXPECT_STREQ(key, c.key) << c.tag;
        } else {
            EXPECT_EQ(key, nullptr) << c.tag;
        }
    }
}

TEST(WebAddress, OnlyHttpAndHttpsWithoutBlanksAreOpened)
{
    // The scheme must stand at the very start, in any case, with something after the slashes. A
    // space or line break anywhere refuses the whole address.
    const struct
    {
        const char* url;
        bool open;
    } cases[] = {{"https://example.org/shop", true},
                 {"HTTP://example.org", true},
                 {"http://", false},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"https://example.org/a b", false},
                 {"https://example.org/\n; rm -rf ~", false},
                 {"xdg-open https://example.org", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Platform::IsWebAddress(c.url), c.open) << c.url;
    // OpenURL applies the rule itself and reports the refusal, so it does not rely on its caller
    // having asked IsWebAddress.
    EXPECT_EQ(Platform::OpenURL("file:///etc/passwd"), Platform::eOpenURLResult::Refused);
}

} // namespace
