// Object ids: the ranges by origin, stored ids kept or renumbered with their
// remap records, the hold of released entity ids and the records' lifetimes.
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "scene/eSceneIds.h"

#include <gtest/gtest.h>

namespace {

class eIdsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Scene::RegisterSceneIds();
        eEventMessage(1008).Send();
    }
    void TearDown() override
    {
        eEventMessage(1010).Send();
        Scene::ReleaseSceneIds();
    }
    static Scene::eRegistrator& Actors() { return *Scene::ActorRegistrator(); }
    static Scene::eRegistrator& Entities() { return *Scene::EntityRegistrator(); }
    static uint16_t Take(Scene::eRegistrator& registrator, uint16_t stored, bool map,
                         Scene::eIdResult expected)
    {
        uint16_t id = 0;
        EXPECT_EQ(registrator.Take(stored, map, id), expected) << stored;
        return id;
    }
    static void Quants(int count)
    {
        for (int i = 0; i < count; ++i)
            eEventMessage(1023).Send();
    }
};

} // namespace

TEST_F(eIdsTest, NewIdsComeFromTheRangeOfTheirOrigin)
{
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 1) << "0 is no actor";
    EXPECT_EQ(Take(Actors(), 0, true, Scene::IdAllocated), 10001) << "10000 is never handed out";
    EXPECT_EQ(Take(Entities(), 65535, true, Scene::IdAllocated), 0);
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 32768);
    // A stored id chooses its pool by its value, whatever the origin.
    EXPECT_EQ(Take(Entities(), 40000, true, Scene::IdKept), 40000);
    EXPECT_EQ(Take(Actors(), 12000, false, Scene::IdKept), 12000);
}

TEST_F(eIdsTest, AClashIsRenumberedAndLaterReferencesFollowIt)
{
    EXPECT_EQ(Take(Entities(), 0x8000, false, Scene::IdKept), 0x8000);
    const uint16_t renumbered = Take(Entities(), 0x8000, false, Scene::IdRenumbered);
    EXPECT_NE(renumbered, 0x8000);
    EXPECT_GE(renumbered, 0x8000);
    uint16_t reference = 0x8000;
    Scene::RemapEntityId(reference);
    EXPECT_EQ(reference, renumbered);
    // The mission file has been read: its records go; the map pool's stay.
    EXPECT_EQ(Take(Entities(), 5, true, Scene::IdKept), 5);
    EXPECT_NE(Take(Entities(), 5, true, Scene::IdRenumbered), 5);
    eEventMessage(1041, 0, 1).Send();
    reference = 0x8000;
    Scene::RemapEntityId(reference);
    EXPECT_EQ(reference, 0x8000) << "a game file read afterwards no longer remaps";
    uint16_t mapReference = 5;
    Scene::RemapEntityId(mapReference);
    EXPECT_NE(mapReference, 5);
    eEventMessage(1040, 0, 0).Send();
    EXPECT_EQ(Entities().First().RemapCount(), 1u) << "only the end of the map file empties them";
    eEventMessage(1040, 0, 1).Send();
    EXPECT_EQ(Entities().First().RemapCount(), 0u);
}

TEST_F(eIdsTest, ActorIdsAreReusedLowestFirstAtOnce)
{
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 1);
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 2);
    Actors().Release(1);
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 1);
}

TEST_F(eIdsTest, RecentlyReleasedEntityIdsArePassedOverWhileTheHoldLasts)
{
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 32768 + i);
    for (int i = 0; i < 64; ++i)
        Entities().Release(uint16_t(32768 + i));
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 49152)
        << "the upper half of the range, where nothing was released recently";
    Entities().Release(49152, 0);
    Quants(60000);
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 32768);
}

TEST_F(eIdsTest, IdsOutsideEveryPoolAndFullRangesAreReportedNotTaken)
{
    EXPECT_EQ(Take(Actors(), 19999, false, Scene::IdOutside), 1) << "a fresh id of the object's origin";
    EXPECT_EQ(Take(Actors(), 9999, true, Scene::IdOutside), 10001);
    for (int i = 0; i < 9998 - 1; ++i)
        Take(Actors(), 0, false, Scene::IdAllocated);
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdRangeFull), 0);
    uint16_t reference = 19999;
    Scene::RemapActorId(reference);
    EXPECT_EQ(reference, 19999);
}

TEST_F(eIdsTest, TheTreesLiveFromSceneCreationToItsEnd)
{
    eEventMessage(1010).Send();
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdRangeFull), 65535);
    eEventMessage(1008).Send();
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 32768);
}
