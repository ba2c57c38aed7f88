// The cover vocabulary and a unit's cover state: types, place geometry,
// look modes, occupying and the saved "sector" form.
#include "tests/units/ActorTestSupport.h"

#include "core/eErrors.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "TestSupport.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eCoverPlace.h"
#include "units/actor/eCoverReservations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Expected wall offsets are written as multiples of this unit, so those checks hold whatever its
// value is.
constexpr float kU = Cover::LengthUnit;
constexpr float kPi = 3.14159265358979f;

// Builds a place whose wall ends are chosen by the caller instead of derived from an orientation.
// The order of the ends matters: in the corner tests wall_begin is the left end and wall_end the
// right one. has_wall is set whatever the type, so pass only types that TypeHasWall accepts.
Cover::ePlace Walled(int32_t type, const Vector2& at, const Vector2& begin, const Vector2& end)
{
    Cover::ePlace place;
    place.MakeAt(at, type);
    place.has_wall = true;
    place.wall_begin = begin;
    place.wall_end = end;
    return place;
}

TEST(CoverTypes, NamesClassesAndPosesFollowTheTable)
{
    struct Row
    {
        int32_t type;
        const char* name;
        int32_t coverClass, hide, fire;
        bool wall;
    };
    const Row rows[] = {
        {0, "none", 0, 0, 0, false},        {1, "look_left", 1, 3, 3, true},    {3, "look_2way", 1, 3, 3, true},
        {4, "snipe_cover", 2, 2, 3, true},  {5, "squat_lie", 2, 1, 2, true},    {6, "hide_stand", 2, 3, 0, true},
        {7, "hide_squat", 2, 2, 0, true},   {8, "open_lie", 2, 1, 1, true},     {9, "bush_stand", 3, 3, 3, false},
        {10, "bush_squat", 3, 2, 2, false}, {11, "bush_lie", 3, 1, 1, false},   {12, "terrain_lie", 4, 1, 1, false},
        {13, "???", 0, 0, 0, false},        {-1, "???", 0, 0, 0, false},
    };
    for (const Row& row : rows) {
        // A fresh place for each row, so values set for an earlier type can't hide a field that
        // SetType fails to fill.
        Cover::ePlace place;
        place.SetType(row.type);
        EXPECT_STREQ(Cover::TypeName(row.type), row.name) << row.type;
        EXPECT_EQ(place.cover_class, row.coverClass) << row.type;
        EXPECT_EQ(place.hide_pose, row.hide) << row.type;
        EXPECT_EQ(place.fire_pose, row.fire) << row.type;
        EXPECT_EQ(Cover::TypeHasWall(row.type), row.wall) << row.type;
    }
    // The lookup ignores case.
    EXPECT_EQ(Cover::TypeFromName("LOOK_2Way"), 3);
    // An unknown name gives 0, the same answer as "none", so a caller can't tell the two apart
    // from the result.
    EXPECT_EQ(Cover::TypeFromName("wall"), 0);
}

TEST(CoverPlace, AStoredCoverGetsAMetreOfWallBesideIt)
{
    Cover::eStoredCover stored;
    stored.SetType(Cover::TypeSnipeCover);
    Cover::ePlace place;
    place.FromStored(stored);
    EXPECT_TRUE(place.from_stored && place.has_wall);
    // With the default position and orientation the wall is centred in front of the origin: it
    // runs from -0.5 to 0.5 units in x, one unit long, at 0.35 units in y.
    EXPECT_NEAR(place.wall_begin.x, -0.5f * kU, 1e-4f);
    EXPECT_NEAR(place.wall_begin.y, 0.35f * kU, 1e-4f);
    EXPECT_NEAR(place.wall_end.x, 0.5f * kU, 1e-4f);
    EXPECT_NEAR(place.wall_end.y, 0.35f * kU, 1e-4f);
    EXPECT_NEAR(place.GetOrientation(), 0.0f, 1e-6f);

    // The facing a bone gives turns into the orientation that leads back to it.
    stored.SetOrientationFromFacing(Vector2(-1.0f, 0.0f));
    stored.SetType(Cover::TypeBushLie);
    // The place still holds the wall from the first call, so FromStored has to clear has_wall and
    // not only set it.
    place.FromStored(stored);
    EXPECT_FALSE(place.has_wall) << "bushes have no wall";
    stored.SetType(Cover::TypeHideStand);
    place.FromStored(stored);
    // The facing was set before both SetType calls, so changing the type must leave the stored
    // orientation alone.
    EXPECT_NEAR(place.GetOrientation(), kPi / 2.0f, 1e-5f);
    // A quarter turn maps (x, y) to (-y, x), so the begin end moves from (-0.5, 0.35) to (-0.35,
    // -0.5) in units.
    EXPECT_NEAR(place.wall_begin.x, -0.35f * kU, 1e-4f) << "the wall lies on the unit's left, toward its facing";
}

TEST(CoverPlace, SideFlagsOfAPoint)
{
    // The wall runs along +x at y = 7; the unit stands at the origin facing -y.
    const Cover::ePlace low = Walled(Cover::TypeSnipeCover, {0, 0}, {-10, 7}, {10, 7});
    struct Row
    {
        float degrees;
        uint32_t flags;
    };
    // The flags are bits that can combine. At 90 degrees the point is (0, 100), behind the wall:
    // 0x40. At -90 it is on the unit's side: 0x20. At -5 it is about (99.6, -8.7), only slightly
    // on the unit's side, and gets both: 0x60.
    for (const Row& row : {Row{90.0f, 0x40}, Row{45.0f, 0x40}, Row{-5.0f, 0x60}, Row{185.0f, 0x60}, Row{-90.0f, 0x20}}) {
        const float a = row.degrees * kPi / 180.0f;
        EXPECT_EQ(low.SideFlags(Vector2(100.0f * std::cos(a), 100.0f * std::sin(a))), row.flags) << row.degrees;
    }
    // A corner place: the left end lies at (-10, 7).
    const Cover::ePlace left = Walled(Cover::TypeLookLeft, {0, 0}, {-10, 7}, {10, 7});
    // x = -60 lies beyond the end at -10, and y = 40 lies beyond the wall's line at 7. The next
    // check keeps x but drops y below that line, and the end flag disappears.
    EXPECT_EQ(left.SideFlags(Vector2(-60.0f, 40.0f)), 0x80u) << "past the left end, beyond the wall";
    EXPECT_EQ(left.SideFlags(Vector2(-60.0f, -10.0f)), 0x20u) << "on the unit's own side";
    const Cover::ePlace right = Walled(Cover::TypeLookRight, {0, 0}, {-10, 7}, {10, 7});
    EXPECT_EQ(right.SideFlags(Vector2(60.0f, 40.0f)), 0x100u);
    EXPECT_EQ(Cover::ePlace().SideFlags(Vector2(5.0f, 5.0f)), 0x20u) << "no class";
}

TEST(CoverPlace, SegmentsCrossIncludesTheEnds)
{
    EXPECT_TRUE(Cover::SegmentsCross({-10, 7}, {10, 7}, {0, 0}, {0, 7})) << "ends exactly on the wall";
    EXPECT_TRUE(Cover::SegmentsCross({-10, 7}, {10, 7}, {10, 0}, {10, 20})) << "through the wall's end";
    EXPECT_FALSE(Cover::SegmentsCross({-10, 7}, {10, 7}, {0, 0}, {0, 6.9f}));
    // The second segment lies on the wall's own line and covers it completely, yet this counts as
    // no crossing. The function therefore can't be used to detect overlap.
    EXPECT_FALSE(Cover::SegmentsCross({-10, 7}, {10, 7}, {-20, 7}, {20, 7})) << "parallel";
    EXPECT_FALSE(Cover::SegmentsCross({-10, 7}, {10, 7}, {0, 7}, {0, 7})) << "a point";
    const Cover::ePlace place = Walled(Cover::TypeHideStand, {0, 0}, {-10, 7}, {10, 7});
    // The line from the place to the threat meets the wall at (0, 7), between its ends. From the
    // opposite side it never reaches y = 7, so the wall gives no protection.
    EXPECT_TRUE(place.IsProtectedFrom(Vector3(0, 100, 0)));
    EXPECT_FALSE(place.IsProtectedFrom(Vector3(0, -100, 0)));
    Cover::ePlace bush;
    bush.MakeAt({0, 0}, Cover::TypeBushStand);
    EXPECT_FALSE(bush.IsProtectedFrom(Vector3(0, 100, 0)));
}

TEST(CoverLookModes, TheTableRows)
{
    struct Row
    {
        int index;
        const char* name;
        uint32_t flags;
        const char* tag;
        uint32_t types;
    };
    // The last column is a mask with one bit per cover type: 0xE allows types 1, 2 and 3, 0xA
    // allows 1 and 3, 0x1000 allows 12. The flags share bits with SideFlags, such as 0x80 for the
    // left end and 0x100 for the right. Bit 0 marks an exposed mode, so 0x091 is exposed and 0x022
    // is not. The tag "down" occurs in several rows, so a tag alone doesn't identify a mode.
    const Row rows[] = {
        {0, "none", 0x000, "down", 0},
        {1, "look_hide", 0x022, "look-out", 0xE},
        {4, "look_left_stealth", 0x091, "look-sleft-in", 0xA},
        {7, "look_right_stealth", 0x111, "look-sright-in", 0xC},
        {9, "snipe_squat", 0x022, "squat-cover", 0x10},
        {12, "open_lie", 0x063, "down", 0x100},
        {18, "terrain_lie", 0x061, "down", 0x1000},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(Cover::LookModeName(row.index), row.name);
        EXPECT_EQ(Cover::LookModeFlags(row.index), row.flags) << row.name;
        EXPECT_EQ(Cover::LookModeTag(row.index).Str(), row.tag) << row.name;
        EXPECT_EQ(Cover::GetLookMode(row.index).types, row.types) << row.name;
        EXPECT_EQ(Cover::LookModeExposed(row.index), (row.flags & 1) != 0) << row.name;
    }
}

TEST(CoverLookModes, DefaultsTagsAndThreatRules)
{
    Actor::eCover cover;
    struct Row
    {
        int32_t type;
        int mode;
    };
    for (const Row& row : {Row{6, 13}, Row{4, 8}, Row{5, 10}, Row{12, 18}, Row{1, 1}, Row{8, 12}, Row{11, 17}}) {
        cover.place.SetType(row.type);
        EXPECT_EQ(cover.DefaultLookMode(), row.mode) << Cover::TypeName(row.type);
    }
    cover.place.SetType(Cover::TypeBushSquat);
    // The place's type decides what a tag means: "squat" gives 16 here and 0 on the two-way corner
    // below.
    EXPECT_EQ(cover.LookModeFromTag(eTag("squat")), 16) << "never 14";
    cover.place.SetType(Cover::TypeLook2Way);
    EXPECT_EQ(cover.LookModeFromTag(eTag("look-sright-in")), 7);
    EXPECT_EQ(cover.LookModeFromTag(eTag("squat")), 0);
    cover.place.SetType(Cover::TypeNone);
    EXPECT_EQ(cover.LookModeFromTag(eTag("down")), 0);

    // A corner open both ways: a threat past the left end asks for the left peep.
    cover.place = Walled(Cover::TypeLook2Way, {0, 0}, {-10, 7}, {10, 7});
    EXPECT_EQ(cover.LookModeFor(Vector2(-60.0f, 40.0f)), 2);
    EXPECT_EQ(cover.LookModeFor(Vector2(60.0f, 40.0f)), 5);
    cover.look = 2;
    // Here 0 means that no change is needed, not that the unit should switch to mode 0.
    EXPECT_EQ(cover.LookModeFor(Vector2(-60.0f, 40.0f)), 0) << "the current mode fits";
    // Searching directly with the left-end flag still yields a mode for the very point where
    // LookModeFor just answered 0.
    EXPECT_EQ(cover.FindLookModeToward(Vector2(-60.0f, 40.0f), 0x80), 3);
    EXPECT_FALSE(cover.AllowsFreeFire()) << "peeping";
    cover.look = 1;
    EXPECT_TRUE(cover.AllowsFreeFire());
}

// Gives each test the cover keywords, a reservation area and a unit with its own cover. The unit
// counts the cover-changed messages it receives, so tests can check how often the cover reports to
// its owner.
class CoverOwner : public ActorTest::eActorFixture
{
protected:
    class eWatched : public eActor
    {
    public:
        void OnMessage(const eMessage& message) override
        {
            if (message.type == Actor::eCover::MsgCoverChanged)
                ++changes;
            // Passed on to the base class, so counting doesn't replace the actor's normal
            // handling.
            eActor::OnMessage(message);
        }
        int changes = 0;
    };

    void SetUp() override
    {
        eActorFixture::SetUp();
        Actor::RegisterCoverKeywords();
        // The area must contain the places the tests occupy, such as the one at (300, 300).
        Cover::BuildReservations({0.0f, 0.0f}, {1600.0f, 1600.0f});
        unit = eRefPtr<eWatched>::Adopt(new eWatched());
        unit->SetCover(new Actor::eCover());
    }
    void TearDown() override
    {
        // The unit goes first, while the reservations and keywords its cover may use still exist.
        // The rest is undone in the reverse order of SetUp.
        unit.Reset();
        Cover::DestroyReservations();
        Actor::ReleaseCoverKeywords();
        eActorFixture::TearDown();
    }

    eRefPtr<eWatched> unit;
};

TEST_F(CoverOwner, OccupyReservesOnceAndReleaseTellsTheOwner)
{
    Actor::eCover& cover = unit->GetCover();
    const Cover::ePlace place = Walled(Cover::TypeHideStand, {300, 300}, {290, 307}, {310, 307});
    cover.Occupy(place);
    EXPECT_EQ(unit->changes, 1);
    // The reservation id is written to the cover's own copy. The const place keeps occupant 0,
    // which is why it can be occupied again below.
    EXPECT_EQ(cover.place.occupant, Cover::ReservationId(*unit));
    // The query point is one unit away from the place, so a reservation covers its surroundings
    // too. Passing nullptr asks about any holder; passing an actor leaves out that actor's own
    // reservation.
    EXPECT_TRUE(Cover::IsReserved({301, 300}, nullptr));
    EXPECT_FALSE(Cover::IsReserved({301, 300}, unit.Get())) << "his own";
    EXPECT_NEAR(unit->GetPosition().x, 300.0f, 1e-3f) << "placed at the cover";

    // Occupying again releases first: one reservation stays.
    cover.Occupy(place);
    // From 1 to 3: one message for the implied release and one for the new occupation.
    EXPECT_EQ(unit->changes, 3);
    cover.Release();
    EXPECT_EQ(unit->changes, 4);
    EXPECT_FALSE(Cover::IsReserved({301, 300}, nullptr)) << "no second reservation was left behind";
    cover.Release();
    EXPECT_EQ(unit->changes, 4) << "nothing held: no message";
    EXPECT_EQ(cover.Revalidate(), 2);

    // A place that carries an occupant already is copied but not reserved twice.
    Cover::ePlace taken = place;
    taken.occupant = 77;
    cover.Occupy(taken);
    EXPECT_EQ(cover.place.occupant, 77);
    EXPECT_FALSE(Cover::IsReserved({301, 300}, nullptr));

    Actor::eCover::Inert().Occupy(place);
    EXPECT_EQ(Actor::eCover::Inert().place.cover_class, 0) << "the ownerless cover ignores changes";
}

TEST_F(CoverOwner, ASavedSectorReadsBackPendingAndAnUnknownKeywordIsNamed)
{
    Actor::eCover& cover = unit->GetCover();
    struct Row
    {
        Cover::ePlace place;
        bool wall, link;
    };
    Cover::ePlace linked = Walled(Cover::TypeSquatLie, {120.5f, 80.25f}, {100, 90}, {140, 90});
    linked.row = 1;
    linked.slot.entity = 0x2A;
    Cover::ePlace bush;
    bush.MakeAt({40.0f, 60.0f}, Cover::TypeBushLie);
    for (const Row& row : {Row{linked, true, true}, Row{bush, false, false}}) {
        // Assigned directly instead of through Occupy, so saving is tested without a reservation
        // or a move of the unit.
        cover.place = row.place;
        IO::eMemoryStream stream;
        {
            eSDLWriter writer(stream);
            cover.Save(writer, 0);
            ASSERT_TRUE(writer.Close());
        }
        // Built from pointer and length, because the stream's bytes need not end in a zero.
        const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        EXPECT_EQ(text.find("wall") != std::string::npos, row.wall) << text;
        EXPECT_EQ(text.find("row") != std::string::npos, row.wall) << text;
        // Either case of the hex digit is accepted.
        EXPECT_EQ(text.find("link 0x2a") != std::string::npos || text.find("link 0x2A") != std::string::npos, row.link)
            << text;

        Actor::eCover loaded(unit.Get());
        Put("/cover.txt", text);
        eSDLReader reader(std::string("/cover.txt"));
        loaded.Load(reader);
        EXPECT_TRUE(loaded.pending);
        EXPECT_EQ(loaded.place.type, row.place.type);
        EXPECT_EQ(loaded.place.cover_class, row.place.cover_class);
        EXPECT_FLOAT_EQ(loaded.place.position.x, row.place.position.x);
        EXPECT_EQ(loaded.place.has_wall, row.wall);
        // The bush's text has no row, so a missing key must leave the default in the loaded place.
        EXPECT_EQ(loaded.place.row, row.place.row);
        EXPECT_EQ(loaded.place.slot.entity, row.place.slot.entity);
        if (row.wall) {
            EXPECT_FLOAT_EQ(loaded.place.wall_end.x, 140.0f);
        }
        EXPECT_EQ(loaded.place.occupant, 0) << "not reserved until the owner is in the world";
    }

    Actor::eCover loaded(unit.Get());
    Put("/cover.txt", "{sector 1 2\n {type \"open_lie\"}\n {bogus 3}}");
    try {
        eSDLReader reader(std::string("/cover.txt"));
        loaded.Load(reader);
        // Reached only if Load doesn't throw; FAIL then also leaves the test function.
        FAIL() << "no error";
    } catch (const TestSupport::FatalError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("unexpected token"), std::string::npos) << message;
        EXPECT_NE(message.find("cover.txt"), std::string::npos) << message;
        EXPECT_NE(message.find("line 3"), std::string::npos) << message;
    }
    // A link past 16 bits would name another entity once cut.
    Put("/cover.txt", "{sector 1 2\n {type \"open_lie\"}\n {link 0x12345}}");
    try {
        eSDLReader reader(std::string("/cover.txt"));
        loaded.Load(reader);
        FAIL() << "no error";
    } catch (const TestSupport::FatalError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("not an entity id"), std::string::npos) << message;
        EXPECT_NE(message.find("cover.txt"), std::string::npos) << message;
    }
}

} // namespace
