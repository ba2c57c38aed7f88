// The foot chassis on a soldier: the "Speed" ability scales his speeds and
// turn rates but not his animations' own speed, an item in the right hand
// that takes both hands (or a body carried) keeps him in his posture, and
// the height he swims at comes from his "body" bone; on a small heightmap
// with water kinds, deep water forces swimming, shallow water only when
// lying, and dry land gives him back the posture he asked for; under direct
// control he walks along the keys and backs away facing his target.
#include "tests/units/inventory/InventoryTestSupport.h"
#include "tests/ai/humans/HumanBreedTestSupport.h"
#include "tests/entity/TerrainFixture.h"

#include "ai/humans/eHuman.h"
#include "entity/terrain/eTerrainServices.h"
#include "core/eQuantControl.h"
#include "units/chassis/eChassisFoot.h"
#include "units/eActorParts.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace InventoryTest;

namespace {

class FootSoldier : public eInventoryFixture
{
protected:
    void SetUp() override
    {
        eInventoryFixture::SetUp();
        Put("/mesh/t/swimmer.bone", R"({bone "root"
  {Bone "body" {Position 0 0 12}}
  {Bone "right_hand" {Position 4 -5 12}}})");
    }
    // A spawned human with a fresh foot chassis.
    eHuman* Man(const char* skeleton, Actor::eChassisFoot*& foot)
    {
        const std::string name = std::string("man_") + std::to_string(++m_men);
        eGameEntity* prototype =
            Define(name, std::string("{human {Skeleton \"") + skeleton + "\"} {Props \"human\"}}");
        eRefPtr<eGameEntity> spawned = Spawn(*prototype, Vector3(100, 50, 0));
        Spawned().emplace_back(spawned.Get());
        eHuman* man = dynamic_cast<eHuman*>(spawned.Get());
        EXPECT_NE(man, nullptr);
        if (!man)
            return nullptr;
        foot = new Actor::eChassisFoot();
        man->SetChassis(foot);
        return man;
    }
    int m_men = 0;
};

} // namespace

TEST_F(FootSoldier, TheSpeedAbilityScalesSpeedAndTurnRateButNotTheAnimationSpeed)
{
    Actor::eChassisFoot* foot = nullptr;
    eHuman* man = Man("/mesh/t/soldier.bone", foot);
    ASSERT_NE(man, nullptr);
    const Actor::eChassisFoot::MovementRecord fast = foot->records[Actor::eChassisFoot::RecRunSlow + 2];
    const Actor::eChassisFoot::MovementRecord crawl = foot->records[Actor::eChassisFoot::RecCrawlSlow + 1];
    EXPECT_FLOAT_EQ(foot->GetMoveRecord(2, 0).speed, fast.speed) << "no ability: a factor of 1";

    HumanTest::GivePerks(*man, "", "{speed 1.5}");
    const Actor::eChassisFoot::MovementRecord scaled = foot->GetMoveRecord(2, 0);
    EXPECT_FLOAT_EQ(scaled.speed, fast.speed * 1.5f);
    EXPECT_FLOAT_EQ(scaled.turnRate, fast.turnRate * 1.5f);
    EXPECT_FLOAT_EQ(scaled.animationSpeed, fast.animationSpeed);
    EXPECT_FLOAT_EQ(foot->GetMoveRecord(1, 1).speed, crawl.speed * 1.5f) << "every posture";

    foot->SetMovementMode(2);
    EXPECT_FLOAT_EQ(foot->movementSpeed, fast.speed * 1.5f);
    EXPECT_FLOAT_EQ(foot->turnRate, fast.turnRate * 1.5f);
    EXPECT_FLOAT_EQ(foot->AnimationSpeedScale(), fast.speed * 1.5f / fast.animationSpeed)
        << "the walk plays faster";
    // A speed request is capped by the scaled record of the limit.
    foot->SetMovementSpeed(1.0f);
    EXPECT_FLOAT_EQ(foot->movementSpeed, fast.speed * 1.5f);

    // An actor that is no human has no abilities to ask.
    eRefPtr<eGameEntity> soldier = Soldier();
    Actor::eChassisFoot* plain = new Actor::eChassisFoot();
    static_cast<eActor*>(soldier.Get())->SetChassis(plain);
    EXPECT_FLOAT_EQ(plain->GetMoveRecord(2, 0).speed, fast.speed);
}

TEST_F(FootSoldier, AnItemInTheRightHandThatTakesTheHandsKeepsThePosture)
{
    PutStuff("load", "{item {Tag \"itemin2hands\"} {Inventory {Size 1 1} {Weight 1}}}");
    PutStuff("pistol", "{item {Tag \"itemin1hand\"} {Inventory {Size 1 1} {Weight 1}}}");
    PutStuff("wounded", "{item {Tag \"human\"} {Inventory {Size 1 1} {Weight 1}}}");
    Stuff::UnloadAll();
    Stuff::LoadAll();
    struct eCase
    {
        const char* kind;
        bool blocks;
    };
    const eCase cases[] = {{nullptr, false}, {"canteen", false}, {"load", true}, {"pistol", true}, {"wounded", true}};
    for (const eCase& c : cases) {
        Actor::eChassisFoot* foot = nullptr;
        eHuman* man = Man("/mesh/t/soldier.bone", foot);
        ASSERT_NE(man, nullptr);
        Manage(*man, 4, 4, 10);
        Inventory::eHolder& right = AddHolder(*man, "hand_right");
        if (c.kind) {
            Inventory::eItem* item = Item(c.kind, 1);
            ASSERT_NE(item->GetStuff(), nullptr) << c.kind;
            Managers()[man]->box->Append(item, {0, 0});
            item->SetHolder(&right);
        }
        foot->SetMovementType(1);
        EXPECT_EQ(foot->requestedMovementType, c.blocks ? 0 : 1) << (c.kind ? c.kind : "empty hand");
        EXPECT_EQ(foot->movementType, 0);
        foot->CancelMovementTypeChange();
        foot->SetMovementType(2);
        EXPECT_EQ(foot->requestedMovementType, c.blocks ? 0 : 2) << (c.kind ? c.kind : "empty hand");
    }
}

TEST_F(FootSoldier, TheSwimmingHeightComesFromTheBodyBoneElseTheOwnersHeight)
{
    struct eCase
    {
        const char* skeleton;
        float expected; // above the owner's height
    };
    // The body bone stands 12 units up; the swim height is 3 units above it.
    const eCase cases[] = {{"/mesh/t/swimmer.bone", 15.0f}, {"/mesh/t/soldier.bone", 0.0f}};
    for (const eCase& c : cases) {
        Actor::eChassisFoot* foot = nullptr;
        eHuman* man = Man(c.skeleton, foot);
        ASSERT_NE(man, nullptr);
        const float z = man->GetPosition().z;
        foot->requestedMovementType = 3;
        foot->OnMovementTypeReached(3);
        EXPECT_EQ(foot->movementType, 3);
        EXPECT_NEAR(foot->swimHeight, z + c.expected, 0.01f) << c.skeleton;
    }
    // A height the water level set at binding stays.
    Actor::eChassisFoot* foot = nullptr;
    eHuman* man = Man("/mesh/t/swimmer.bone", foot);
    ASSERT_NE(man, nullptr);
    foot->swimHeightPreset = 1;
    foot->swimHeight = -40.0f;
    foot->requestedMovementType = 3;
    foot->OnMovementTypeReached(3);
    EXPECT_FLOAT_EQ(foot->swimHeight, -40.0f);
    EXPECT_EQ(foot->swimHeightPreset, 0);
}

// Any facing fits to axes without negative zeros: a soldier spawned facing
// +y got X.z = -0, which a seat later wrote as +0, so a game loaded with him
// seated saved his pose again as "-0.0" where the first save had "0".
TEST_F(FootSoldier, FittingToTheGroundGivesAxesWithoutNegativeZeros)
{
    Actor::eChassisFoot* foot = nullptr;
    eHuman* man = Man("/mesh/t/swimmer.bone", foot);
    ASSERT_NE(man, nullptr);
    const Vector3 facings[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {7.54979e-08f, 1, 0},
                               {-7.54979e-08f, -1, 0}, {0.6f, 0.8f, 0}, {-0.6f, 0.8f, 0}, {0.6f, -0.8f, 0},
                               {-0.6f, -0.8f, 0}};
    for (const Vector3& facing : facings) {
        Matrix34 out = Matrix34::Identity;
        const Vector3 at(100.0f, 50.0f, 0.0f);
        ASSERT_TRUE(foot->FitToGround(out, &at, &facing));
        const Vector3* axes[] = {&out.X, &out.Y, &out.Z};
        for (int a = 0; a < 3; ++a)
            for (float v : {axes[a]->x, axes[a]->y, axes[a]->z})
                EXPECT_FALSE(v == 0.0f && std::signbit(v))
                    << "axis " << a << " facing " << facing.x << " " << facing.y;
    }
}

namespace {

// A strip of land 300 units long under a water level of 30: dry ground at
// 40 for x below 100, shallow water (kind 3) on a bed at 0 up to 200, deep
// water (kind 5) beyond.
class FootInWater : public FootSoldier
{
protected:
    void SetUp() override
    {
        FootSoldier::SetUp();
        Terrain::CreateTerritory();
        Terrain::SetWaterLevel(30.0f);
        eRefPtr<Terrain::eHeightmap> piece = TerrainTest::ReadPiece(TerrainTest::PieceBlock(
            30, 10, 0.0f, 0.0f, [](float x, float) { return x < 100.0f ? 40.0f : 0.0f; }, 10,
            [](int i, int) {
                return i < 10 ? std::pair<int, int>(1, 1) : i < 20 ? std::pair<int, int>(13, 13) : std::pair<int, int>(15, 15);
            }));
        Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(0, 0, 0), Matrix34::Identity, nullptr);
    }
    void TearDown() override
    {
        Terrain::ReleaseTerritory();
        FootSoldier::TearDown();
    }
    static void MoveTo(eHuman& man, float x)
    {
        man.Placement().T = Vector3(x, 50.0f, man.GetPosition().z);
        man.UpdatePlacement(3, 1);
    }
};

} // namespace

TEST_F(FootInWater, DeepWaterForcesSwimmingShallowWaterOnlyLyingAndDryLandGivesThePostureBack)
{
    struct eCase
    {
        const char* where;
        float x;
        int posture;   // before the quant
        int requested; // what the quant or the request asks for
    };
    const eCase cases[] = {
        {"dry, standing", 50.0f, 0, 0},
        {"shallow, standing", 150.0f, 0, 0},
        {"shallow, squatting", 150.0f, 2, 2},
        {"shallow, lying", 150.0f, 1, 3},
        {"deep, standing", 250.0f, 0, 3},
        {"deep, squatting", 250.0f, 2, 3},
    };
    for (const eCase& c : cases) {
        Actor::eChassisFoot* foot = nullptr;
        eHuman* man = Man("/mesh/t/soldier.bone", foot);
        ASSERT_NE(man, nullptr);
        MoveTo(*man, c.x);
        ASSERT_EQ(man->GetTerrainType() & 0xFF, c.x < 100.0f ? 1 : c.x < 200.0f ? 3 : 5) << c.where;
        foot->movementType = foot->requestedMovementType = c.posture;
        foot->Quant();
        EXPECT_EQ(foot->requestedMovementType, c.requested) << c.where;
        if (c.requested == 3) {
            EXPECT_EQ(foot->swimReturnType, c.posture) << c.where;
        }
    }

    // Swimming out of the deep water onto dry land stands him up again.
    Actor::eChassisFoot* foot = nullptr;
    eHuman* man = Man("/mesh/t/soldier.bone", foot);
    ASSERT_NE(man, nullptr);
    MoveTo(*man, 250.0f);
    foot->Quant();
    ASSERT_EQ(foot->requestedMovementType, 3);
    foot->OnMovementTypeReached(3);
    ASSERT_EQ(foot->movementType, 3);
    EXPECT_TRUE(foot->IsInWater());
    foot->SetMovementType(1);
    EXPECT_EQ(foot->requestedMovementType, 3) << "no lying down in deep water";
    EXPECT_EQ(foot->swimReturnType, 1) << "but he will lie once out of it";
    MoveTo(*man, 150.0f);
    foot->Quant();
    EXPECT_EQ(foot->requestedMovementType, 3) << "lying in the shallows is swimming";
    MoveTo(*man, 50.0f);
    foot->Quant();
    EXPECT_EQ(foot->requestedMovementType, 1) << "on dry land he takes the posture he asked for";
    foot->OnMovementTypeReached(1);
    EXPECT_EQ(foot->movementType, 1);
    EXPECT_NEAR(man->GetPosition().z, 40.0f, 0.5f) << "lying on the ground";
}

// A load that takes both hands keeps him from lying down, not from walking
// out of the water: a swimmer carrying it stands up again on dry land.
TEST_F(FootInWater, ASwimmerWithHisHandsFullStandsUpAgainOnDryLand)
{
    PutStuff("load", "{item {Tag \"itemin2hands\"} {Inventory {Size 1 1} {Weight 1}}}");
    Stuff::UnloadAll();
    Stuff::LoadAll();
    Actor::eChassisFoot* foot = nullptr;
    eHuman* man = Man("/mesh/t/soldier.bone", foot);
    ASSERT_NE(man, nullptr);
    Manage(*man, 4, 4, 10);
    Inventory::eHolder& right = AddHolder(*man, "hand_right");
    Inventory::eItem* item = Item("load", 1);
    Managers()[man]->box->Append(item, {0, 0});
    item->SetHolder(&right);
    MoveTo(*man, 250.0f);
    foot->Quant();
    ASSERT_EQ(foot->requestedMovementType, 3) << "deep water makes him swim, hands full or not";
    foot->OnMovementTypeReached(3);
    MoveTo(*man, 50.0f);
    foot->Quant();
    EXPECT_EQ(foot->requestedMovementType, 0) << "out of the water he stands up";
    foot->OnMovementTypeReached(0);
    EXPECT_FALSE(foot->IsInWater());
    EXPECT_NEAR(man->GetPosition().z, 40.0f, 0.5f) << "on the ground, not at the water level";
    foot->SetMovementType(1);
    EXPECT_EQ(foot->requestedMovementType, 0) << "but he still cannot lie down with it";
}

TEST_F(FootInWater, TheSwimmingHeightRisesTowardTheWaterLevelAndBindingOnWaterTakesTheLevel)
{
    Actor::eChassisFoot* foot = nullptr;
    eHuman* man = Man("/mesh/t/soldier.bone", foot);
    ASSERT_NE(man, nullptr);
    MoveTo(*man, 250.0f);
    foot->Bind();
    EXPECT_EQ(foot->swimHeightPreset, 1);
    EXPECT_FLOAT_EQ(foot->swimHeight, 30.0f);

    foot->swimHeightPreset = 0;
    foot->requestedMovementType = 3;
    man->Placement().T.z = 0.0f;
    foot->OnMovementTypeReached(3);
    const float start = foot->swimHeight;
    ASSERT_LT(start, 30.0f);
    foot->Quant();
    EXPECT_NEAR(foot->swimHeight, start + 0.3f, 1e-4f);
    for (int q = 0; q < 200; ++q)
        foot->Quant();
    EXPECT_FLOAT_EQ(foot->swimHeight, 30.0f) << "never above the surface";
    EXPECT_NEAR(man->GetPosition().z, 30.0f, 1e-3f);
}

// One quant of the player's keys: the soldier walks along them and turns to
// face the way he walks, except that, standing and walking away from his
// weapon's target, he backs off facing it; a line the path planner prices
// at 100000 or more keeps him where he is.
TEST_F(FootSoldier, UnderDirectControlHeWalksAlongTheKeysAndBacksAwayFacingHisTarget)
{
    using Foot = Actor::eChassisFoot;
    constexpr float kPi = 3.14159265f;
    enum eTargetKind { NoWeapon, NoTarget, Aimed };
    struct eCase
    {
        const char* name;
        uint32_t keys;
        eTargetKind kind;
        Vector2 offset; // target from the soldier
        int posture;
        float lineCost;
        float turnLimit; // radians per quant, 0: unlimited
        float facing;    // angle expected after the quant
        bool moves;
    };
    const uint32_t fwd = Foot::ManualForward, back = Foot::ManualBackward;
    const uint32_t left = Foot::ManualTurnA, right = Foot::ManualTurnB;
    const eCase cases[] = {
        {"towards the target", fwd, Aimed, {100, 0}, 0, 0, 0, 0.0f, true},
        {"sideways to it", left, Aimed, {100, 0}, 0, 0, 0, -kPi / 2, true},
        {"straight away from it", back, Aimed, {100, 0}, 0, 0, 0, 0.0f, true},
        {"away, target to the left", back, Aimed, {100, 10}, 0, 0, 0, 0.1f, true},
        {"away, target to the right", back, Aimed, {100, -10}, 0, 0, 0, -0.1f, true},
        {"away and aside, both keys", back | right, Aimed, {100, 0}, 0, 0, 0, -kPi / 4 + 0.1f, true},
        {"dot -0.19: not away", back, Aimed, {19, 98.1784f}, 0, 0, 0, kPi, true},
        {"dot -0.21: away", back, Aimed, {21, 97.7701f}, 0, 0, 0, 0.1f, true},
        {"no weapon", back, NoWeapon, {100, 0}, 0, 0, 0, kPi, true},
        {"a weapon without a target", back, NoTarget, {100, 0}, 0, 0, 0, kPi, true},
        {"lying", back, Aimed, {100, 0}, 1, 0, 0, kPi, true},
        {"squatting", back, Aimed, {100, 0}, 2, 0, 0, kPi, true},
        {"target on his own spot", back, Aimed, {0, 0}, 0, 0, 0, kPi, true},
        {"the turn rate limits the turn", back, Aimed, {100, 0}, 0, 0, 0.3f, kPi / 2 - 0.3f, true},
        {"an impassable line", fwd, Aimed, {100, 0}, 0, 100000.0f, 0, 0.0f, false},
        {"a line just short of impassable", fwd, Aimed, {100, 0}, 0, 99999.0f, 0, 0.0f, true},
    };
    static float s_lineCost;
    Pather::ProbeServices().lineCost = [](const eActor&, const Vector2&, const Vector2&) { return s_lineCost; };
    const float period = float(eQuantControl::Instance().GetQuantPeriod());
    ASSERT_GT(period, 0.0f);
    for (const eCase& c : cases) {
        Foot* foot = nullptr;
        eHuman* man = Man("/mesh/t/soldier.bone", foot);
        ASSERT_NE(man, nullptr);
        s_lineCost = c.lineCost;
        man->SetOperatable(true);
        const Vector3 start = man->GetPosition();
        if (c.kind != NoWeapon) {
            auto* weaponry = new Actor::Weapon::eWeaponry();
            weaponry->SetActor(man);
            man->SetWeaponry(weaponry);
            Actor::eWeapon& weapon = weaponry->AddPlace(eTag("rifle")).EnsureWeapon();
            if (c.kind == Aimed)
                weapon.SetTarget(eTarget(Vector3(start.x + c.offset.x, start.y + c.offset.y, start.z)));
        }
        foot->movementType = foot->requestedMovementType = c.posture;
        // The map limits are not what this is about.
        foot->flags |= Foot::FlagIgnorePatherBounds;
        foot->movementSpeed = 0.05f;
        foot->turnRate = c.turnLimit > 0.0f ? c.turnLimit / period : 100.0f;
        foot->SetLookAngle(0.0f);
        foot->SetPlacement(start, Vector2(0, 1));
        foot->manualBits = Foot::ManualControl | c.keys;
        foot->Quant();

        EXPECT_NEAR(foot->facing.x, std::cos(c.facing), 1e-4f) << c.name;
        EXPECT_NEAR(foot->facing.y, std::sin(c.facing), 1e-4f) << c.name;
        // He walks along the keys whichever way he faces.
        Vector2 d(c.keys & back ? -1.0f : c.keys & fwd ? 1.0f : 0.0f, 0.0f);
        if (c.keys & left)
            d.y -= 1.0f;
        if (c.keys & right)
            d.y += 1.0f;
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        const float step = c.moves ? 0.05f * period / length : 0.0f;
        EXPECT_NEAR(man->GetPosition().x, start.x + d.x * step, 1e-3f) << c.name;
        EXPECT_NEAR(man->GetPosition().y, start.y + d.y * step, 1e-3f) << c.name;
    }
    Pather::ProbeServices().lineCost = nullptr;
}
