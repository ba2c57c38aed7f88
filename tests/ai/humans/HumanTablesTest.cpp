// What the soldier's handler reads at start-up: its animation names each
// interned once, the held-item classes and small items by tags with the
// subset each hold asks for, and the ability kinds numbered in their
// registration order.
#include "ai/humans/eHumanTables.h"

#include "TestSupport.h"
#include "core/eTag.h"
#include "core/eTags.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

using namespace Human;

namespace {

class eHumanTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseHumanTables();
        RegisterHumanTables();
    }
    void TearDown() override { ReleaseHumanTables(); }
};

eTags TagsOf(std::initializer_list<const char*> texts)
{
    eTags tags;
    for (const char* text : texts)
        tags.Add(text);
    return tags;
}

} // namespace

// The handler's operations name 331 animations, 16 of them twice: 315
// distinct texts, one interned entry each, shared with any other module's.
TEST_F(eHumanTablesTest, AnimationNamesAreInternedOnceEach)
{
    const std::vector<eTag>& names = AnimationNames();
    EXPECT_EQ(names.size(), 315u);
    std::set<const void*> entries;
    for (const eTag& name : names) {
        EXPECT_FALSE(name.IsEmpty());
        EXPECT_TRUE(entries.insert(name.GetEntry()).second) << name.Str();
    }
    EXPECT_EQ(names.front().Str(), "stand_idle_empty_1");
    EXPECT_EQ(names.back().Str(), "walk_spot_pistol_up");
    // Texts the list repeats, with their odd spellings kept.
    for (const char* text : {"pose_stand_bazooka", "stand_holdback_gun_up", "lie_from_squat_pistol",
                             "stand_after_body-hit", "stand_die_drowin", "squat_self-treatment_leg_end"}) {
        const eTag& prepared = AnimationName(text);
        EXPECT_EQ(prepared.Str(), text);
        EXPECT_EQ(prepared, eTag(text));
    }
    EXPECT_TRUE(AnimationName("stand_idle_empty_9").IsEmpty());
}

TEST_F(eHumanTablesTest, HeldItemClassesTakeTheFirstMatchingRow)
{
    struct eCase
    {
        std::initializer_list<const char*> tags;
        int heldClass;
        int small;
        const char* subset;
    };
    const eCase cases[] = {
        {{}, 0, 0, "default"},
        {{"rifle"}, 0, 0, "default"},                      // no "weapon": not class 4
        {{"rifle", "smallitemin1hand"}, 7, 0, "default"},  // ... but a later row it matches
        {{"rifle", "weapon"}, 4, 0, "with_weapon"},
        {{"flag", "weapon", "pistol"}, 5, 0, "with_weapon"}, // the earlier row wins
        {{"flag"}, 11, 0, "with_item"},
        {{"rocketlauncher", "weapon"}, 1, 0, "with_bazooka"},
        {{"smallitemin1hand", "grenade"}, 7, 1, "with_weapon"},
        {{"binocular", "knife"}, 0, 2, "with_weapon"},     // the first small tag in table order
        {{"itemin2hands", "axe"}, 9, 4, "with_item"},
        {{"human"}, 10, 0, "with_item"},
        {{"NOTHING"}, 0, 0, "default"},
    };
    for (const eCase& c : cases) {
        const eTags tags = TagsOf(c.tags);
        SCOPED_TRACE(c.subset);
        const int heldClass = HeldItemClass(tags);
        const int small = SmallItemIndex(tags);
        EXPECT_EQ(heldClass, c.heldClass);
        EXPECT_EQ(small, c.small);
        EXPECT_EQ(SubsetFor(heldClass, small).Str(), c.subset);
    }
    EXPECT_EQ(HeldItemTag(3, 0).Str(), "smg");
    EXPECT_EQ(HeldItemTag(3, 1).Str(), "weapon");
    EXPECT_TRUE(HeldItemTag(8, 1).IsEmpty());
    EXPECT_EQ(SmallItemTag(3).Str(), "chicken");
    EXPECT_FATAL(SubsetFor(12, 0), "Held-item class 12 is out of range");
    EXPECT_FATAL(HeldItemTag(-1, 0), "out of range");
}

// A second run of the start-up works again.
TEST_F(eHumanTablesTest, ARegistrationAfterAReleaseRenumbersFromZero)
{
    ReleaseHumanTables();
    EXPECT_FATAL(HeldItemClass(eTags()), "The human tables are not registered");
    RegisterHumanTables();
    EXPECT_EQ(HeldItemClass(eTags()), 0);
}
