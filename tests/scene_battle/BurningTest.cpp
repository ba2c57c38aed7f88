// Burning and fire in a small battle scene: the burning's heat, ignition,
// flames, decay and resets as one table; the fire's heating, factors, end
// and path obstacle as another; entities destroyed while burning or inside
// a fire, a fire cleared away during its own heating pass, and a crate with
// a point and a volume flame saved half way that goes on as an unsaved run.
#include "SceneFixture.h"
#include "tests/ai/humans/HumanBreedTestSupport.h"

#include "core/eCRC32.h"
#include "entity/extenders/eBurning.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "geometry/eBoundingVolumes.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/damage/eDamageEffects.h"
#include "units/damage/eFireEffect.h"
#include "ai/humans/eHuman.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <memory>

using namespace SceneTest;

namespace {

// Root for the saves written here; each test that saves appends a folder of its own, "burning/" or
// "passed/", so neither overwrites the other's game.
constexpr const char* kSaves = "@/profiles/tester/save/";

// Two volumes 40 units apart on bones of their own.
const char kPyre[] = R"({game_entity
  {Skeleton {Bone "root" {Bone "left" {Position -20 0 0}} {Bone "right" {Position 20 0 0}}}}
  {Props "pyre"}
  {Volume "left" {Bone "left"} {Position 0 0 7} {Box 16 16 14}}
  {Volume "right" {Bone "right"} {Position 0 0 7} {Box 16 16 14}}
})";
// This one has no entry among the interactions below, so it takes the default divisor and raises
// no burn script of its own.
const char kCold[] = R"({game_entity {Skeleton {Bone "root"}} {Props "cold"} {Volume "v" {Bone "root"} {Box 16 16 14}}})";
// Its inflammation_time of 0 stands in for a type that cannot be heated and would otherwise lead
// to a division by 0.
const char kSoaked[] = R"({game_entity {Skeleton {Bone "root"}} {Props "soaked"} {Volume "v" {Bone "root"} {Box 16 16 14}}})";
// Its "burn" script deletes the entity, so ignition removes it while the fire that heated it is
// still at work.
const char kDoomed[] = R"({game_entity {Skeleton {Bone "root"}} {Props "doomed"} {Volume "v" {Bone "root"} {Box 16 16 14}}})";
// An actor rather than a plain game entity, because the own-side reduction is checked on it.
const char kTank[] = R"({actor {Skeleton {Bone "root"}} {Props "tank"} {Volume "hull" {Bone "root"} {Box 16 16 14}}})";
const char kMan[] = R"({entity human {Skeleton {Bone "root"}} {Props "man"} {Volume "body" {Bone "root"} {Box 8 8 36}}})";
const char kFlame[] = R"({entity {Skeleton {Bone "root"}}})";

// Quick to light (B 1000 ms: one heating of 1 adds 0.02); "burn" sets the
// pyre on fire with a flame at its foot, "burn_volume" a flame on the volume.
const char kInteractions[] = R"({entities
  {"pyre" {inflammation_time 1}
    {on "burn" {con "pyre: burn"} {burn fx "flame" time 20}}
    {on "burn_volume" {con "pyre: burn_volume"} {burn volume fx "flame" time 5 fake}}}
  {"soaked" {inflammation_time 0}}
  {"doomed" {inflammation_time 1} {on "burn" {delete}}}
  {"tank" {inflammation_time 1}}
  {"man" {inflammation_time 1}}
})";

// Counts log lines that contain the text, not occurrences within a line. A text that is the start
// of another also counts the longer one: "pyre: burn" matches "pyre: burn_volume" lines too, so
// callers subtract.
int Count(const TestSupport::LogCapture& log, const std::string& text)
{
    int n = 0;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        n += line.text.find(text) != std::string::npos;
    return n;
}

// One row of a table of cases run in one scene.
struct eCase
{
    // Goes to SCOPED_TRACE, so a failure inside the shared loop says which case it came from.
    const char* name;
    // The cases run in order in one scene and capture the test's locals by reference. Each one has
    // to leave the entities it shares with later cases cold and its fires cleared, or the next
    // starts from the wrong heat.
    std::function<void()> run;
};

class BurningTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/pyre.def", kPyre);
        Put("/entity/t/cold.def", kCold);
        Put("/entity/t/soaked.def", kSoaked);
        Put("/entity/t/doomed.def", kDoomed);
        Put("/entity/t/tank.def", kTank);
        Put("/entity/t/man.def", kMan);
        Put("/entity/t/flame.def", kFlame);
        Put("/set/interaction_entity/entity.set", kInteractions);
        Put("/set/interaction_terrain/effects.set", "{effects}");
        // Clock and random generators start from the same state for each test, so timings and
        // drawn numbers do not depend on which tests ran before.
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
    }
    void Begin(const std::string& mission)
    {
        Start("", mission);
        // A failed ASSERT leaves only this helper, not the test that called it; it keeps BeginPlay
        // from running without a scene.
        ASSERT_NE(Scene::GetScene(), nullptr);
        manager->BeginPlay();
    }
    static eGameEntity& At(uint16_t id)
    {
        // The id has to name a living entity, since the result is a reference. Tests that expect
        // an entity to vanish therefore hold a SoftLink and ask that instead.
        eGameEntity* entity = Scene::FindEntityById(id);
        EXPECT_NE(entity, nullptr) << id;
        return *entity;
    }
    // The tests call this on entities that have not been heated yet and rely on true to give them
    // a burning. Where its absence matters, they call OfEntity with false and check for null.
    static Entity::eBurning& Burning(uint16_t id) { return *Entity::eBurning::OfEntity(&At(id), true); }
    static void Quants(int n)
    {
        // A quant is 20 ms of game time, so 50 make a second; the counts in the tests follow from
        // that.
        for (int i = 0; i < n; ++i)
            eQuantControl::Instance().RunQuant();
    }
    // A fire of the description text lit at the point by the cause.
    static Damage::eEffectFire* Light(const std::string& desc, const Vector3& at,
                                      const Scene::Stats::eCause& cause = Scene::Stats::eCause())
    {
        // The caller passes only the parameters: "{radius 2}" becomes "fire {radius 2}", the form
        // the effect reader takes.
        eSDLReader text(eSDLSource{"fire " + desc});
        std::unique_ptr<Damage::eEffectDesc> fire(Damage::ReadEffectDesc(text));
        // The size before Apply tells a newly added fire from one that was already last in the
        // list. The result is null if nothing was added or the last effect is not a fire.
        const size_t before = Damage::GetEffectList().Effects().size();
        fire->Apply(at, Vector3(0, 0, 1), cause);
        const auto& effects = Damage::GetEffectList().Effects();
        return effects.size() > before ? dynamic_cast<Damage::eEffectFire*>(effects.back()) : nullptr;
    }
    static Vector3 VolumeCentre(eGameEntity& entity, const char* name)
    {
        Entity::eVolume* volume = entity.GetVolumes().FindByName(eTag(name));
        // Refreshed before the matrix is read, so the centre belongs to the bone's present place.
        volume->Refresh();
        return volume->GetWorldMatrix().T;
    }
};

} // namespace

// ---- the burning

TEST_F(BurningTest, TheBurningsCases)
{
    Begin("{Entity \"pyre\" 0x8001 {Position 0 0}} {Entity \"cold\" 0x8002 {Position 400 0}} "
          "{Entity \"soaked\" 0x8003 {Position 800 0}}");
    // Touches none of the entities. Heat given with it still raises the level, which shows that
    // the sphere only selects volumes and does not gate the heating.
    const eBoundingSphere3 far(Vector3(5000, 5000, 0), 1.0f);
    // Player 4 owns nothing in this scene, so finding 4 as the heater can only come from the cause
    // passed in.
    Scene::Stats::eCause arsonist;
    arsonist.party.player = 4;
    const eCase cases[] = {
        {"the default divisor never ignites",
         [&] {
             Entity::eBurning& cold = Burning(0x8002);
             // A million units of heat in total: the level must stay practically 0, and without an
             // ignition no heater is recorded.
             for (int i = 0; i < 1000; ++i)
                 cold.AddHeat(1000.0f, far, arsonist);
             EXPECT_LT(cold.GetHeatLevel(), 1e-20f);
             EXPECT_FALSE(cold.IsBurned());
             EXPECT_EQ(cold.heater.player, Scene::Stats::kNoPlayer);
         }},
        {"a divisor of 0 adds no heat, never inf or NaN",
         [&] {
             Entity::eBurning& soaked = Burning(0x8003);
             for (int i = 0; i < 10; ++i)
                 soaked.AddHeat(5.0f, far, arsonist);
             // Compared exactly: a NaN would fail the equality, and an infinity would too. The
             // burning must not even become active.
             EXPECT_EQ(soaked.GetHeatLevel(), 0.0f);
             EXPECT_FALSE(soaked.IsActive());
         }},
        {"1e38 always ignites: burn once, burn_volume on every volume",
         [&] {
             TestSupport::LogCapture log;
             Entity::eBurning& pyre = Burning(0x8001);
             // Heat this large lights the volumes although the sphere lies far from both, unlike
             // the ordinary amounts in the next case.
             pyre.AddHeat(1e38f, far, arsonist);
             EXPECT_EQ(Count(log, "pyre: burn_volume"), 2);
             // The shorter text matches three lines, the one "burn" and the two "burn_volume";
             // taking away the two leaves the single "burn".
             EXPECT_EQ(Count(log, "pyre: burn") - Count(log, "pyre: burn_volume"), 1);
             EXPECT_EQ(pyre.heater.player, 4) << "the cause is the heater";
             EXPECT_TRUE(pyre.IsOnFire()) << "the type's burn sets it on fire";
             EXPECT_EQ(pyre.GetItems().size(), 3u) << "a point flame and one on each volume";
             pyre.AddHeat(1e38f, far, arsonist);
             EXPECT_EQ(Count(log, "pyre: burn_volume"), 2) << "already on fire: no more heating";
             // The later cases use the same pyre, so it must be cold, without flames and not
             // burned when they begin.
             pyre.Reset(true);
         }},
        {"a sphere raises burn_volume only for the volumes it touches",
         [&] {
             TestSupport::LogCapture log;
             Entity::eBurning& pyre = Burning(0x8001);
             // The left box spans x from -28 to -12. The sphere's centre is at -32 and its radius
             // is 5, so it reaches -27 and overlaps the box by one unit; the right box, from 12 to
             // 28, is far out of reach.
             const eBoundingSphere3 left(VolumeCentre(At(0x8001), "left") - Vector3(12, 0, 0), 5.0f);
             // Each call adds 30 * 0.02 = 0.6. The first stays below the ignition level of 1, the
             // second passes it with 1.2.
             pyre.AddHeat(30.0f, left, arsonist);
             pyre.AddHeat(30.0f, left, arsonist);
             EXPECT_EQ(Count(log, "pyre: burn_volume"), 1);
             ASSERT_EQ(pyre.GetItems().size(), 2u);
             // Item 0 is the point flame, because "burn" is raised before "burn_volume".
             const auto* flame = dynamic_cast<const Entity::eBurning::eItemVolume*>(pyre.GetItems()[1].get());
             ASSERT_NE(flame, nullptr);
             EXPECT_EQ(flame->volumeName, eTag("left"));
             pyre.Reset(true);
         }},
        {"SetOnFire(10) keeps 30 s left, and arms 10 s once the deadline has passed",
         [&] {
             Entity::eBurning& pyre = Burning(0x8001);
             const int32_t now = GetGameTime();
             pyre.SetOnFire(30.0f);
             // A shorter time must not cut a deadline that lies further ahead, so the 30 s stand.
             pyre.SetOnFire(10.0f);
             EXPECT_EQ(pyre.GetDeadline(), now + 30000);
             // 1550 quants of 20 ms are 31 s, one second past the deadline. Passing it does not
             // put the fire out, but a new SetOnFire now counts from the present time.
             Quants(31 * 50);
             EXPECT_TRUE(pyre.IsOnFire()) << "the deadline never runs out by itself";
             pyre.SetOnFire(10.0f);
             EXPECT_EQ(pyre.GetDeadline(), GetGameTime() + 10000);
             pyre.Reset(true);
         }},
        {"the 16th flame is refused",
         [&] {
             Entity::eBurning& pyre = Burning(0x8001);
             // The limit of 15 covers both kinds together: after fifteen point flames a volume
             // flame is refused too, and the list stays as it was.
             for (int i = 0; i < 15; ++i)
                 EXPECT_TRUE(pyre.AddPointItem(Vector3(0, 0, 0), Vector3(1, 0, 0), eTag("flame"), 1000));
             EXPECT_FALSE(pyre.AddVolumeItem(eTag("left"), eTag("flame"), 1000, false));
             EXPECT_EQ(pyre.GetItems().size(), 15u);
             pyre.Reset(true);
         }},
        {"a flame at a third of its life stays between -5/6 and 1/2 of the half height",
         [&] {
             Entity::eBurning& pyre = Burning(0x8001);
             ASSERT_TRUE(pyre.AddVolumeItem(eTag("right"), eTag("flame"), 3000, false));
             // Index 0 holds because the case before ended in a full reset; this is the only
             // flame.
             const auto* flame = dynamic_cast<const Entity::eBurning::eItemVolume*>(pyre.GetItems()[0].get());
             ASSERT_NE(flame, nullptr);
             EXPECT_FLOAT_EQ(flame->half.z, 7.0f);
             // At t = 1/3 the spread is 7 * (1 - 1/3) = 4.667 and the sink 7 * 1/6 = 1.167. The
             // lowest draw gives -1.167 - 4.667 = -5.833, which is -7 * 5/6, and the highest
             // -1.167 + 4.667 = 3.5.
             EXPECT_NEAR(flame->FlamePoint(1.0f / 3.0f, -1.0f, 0, 0).z, -7.0f * 5.0f / 6.0f, 1e-4f);
             EXPECT_NEAR(flame->FlamePoint(1.0f / 3.0f, 1.0f, 0, 0).z, 7.0f * 0.5f, 1e-4f);
             const Vector3 centre = VolumeCentre(At(0x8001), "right");
             // 100 quants are 2 s of the flame's 3 s, so it is alive in each pass and t runs up to
             // 2/3, across the middle of its life.
             for (int q = 0; q < 100; ++q) {
                 Quants(1);
                 const float t = float(GetGameTime() - flame->start) / 3000.0f;
                 const float z = flame->bone->GetWorldPosition().z - centre.z;
                 // The spread is 0 at birth and death and the full half height at t = 0.5. The
                 // sink goes the other way: 3.5 below the centre at both ends and 0 in the middle.
                 const float spread = 7.0f * (1.0f - std::fabs(2.0f * t - 1.0f)), sink = 7.0f * std::fabs(t - 0.5f);
                 EXPECT_GE(z, -sink - spread - 1e-3f) << q;
                 EXPECT_LE(z, -sink + spread + 1e-3f) << q;
                 // Sideways the bound does not depend on t: the half width of the 16-unit box.
                 EXPECT_LE(std::fabs(flame->bone->GetWorldPosition().x - centre.x), 8.0f + 1e-3f);
             }
             pyre.Reset(true);
         }},
        {"heat renewed every 0.2 s never decays; after the last heating it falls by 1/B a quant",
         [&] {
             Entity::eBurning& pyre = Burning(0x8001);
             // 10 * 0.02 gives 0.2, well below ignition, so the decay can be watched without any
             // flames.
             pyre.AddHeat(10.0f, far, arsonist);
             const float level = pyre.GetHeatLevel();
             EXPECT_NEAR(level, 0.2f, 1e-6f);
             for (int i = 0; i < 5; ++i) {
                 Quants(9);
                 // A heating of 0 adds nothing but still restarts the 0.2 s wait. Nine quants are
                 // 180 ms, just inside it.
                 pyre.AddHeat(0.0f, far, arsonist);
             }
             // Exact equality is meant: the level must not have been touched at all, not just come
             // back close to its old value.
             EXPECT_EQ(pyre.GetHeatLevel(), level) << "renewed within 0.2 s each time";
             Quants(9);
             EXPECT_EQ(pyre.GetHeatLevel(), level);
             // The tenth quant since the last heating completes the 0.2 s, and the first step down
             // is 1/1000, since B is 1000 here.
             Quants(1);
             EXPECT_NEAR(level - pyre.GetHeatLevel(), 0.001f, 1e-6f) << "0.2 s after the last heating";
             const float before = pyre.GetHeatLevel();
             Quants(1);
             EXPECT_NEAR(before - pyre.GetHeatLevel(), 0.001f, 1e-6f);
             // About 0.198 is left, which takes 198 quants to lose. The surplus shows that the
             // level stops at 0 and does not go negative.
             Quants(400);
             EXPECT_EQ(pyre.GetHeatLevel(), 0.0f);
             EXPECT_FALSE(pyre.IsActive());
             EXPECT_FALSE(pyre.HasFlag(Entity::eExtender::FlagQuant)) << "inactive: no quants";
         }},
        {"reset 1 keeps it burned, reset 2 forgets",
         [&] {
             Entity::eBurning& pyre = Burning(0x8001);
             pyre.SetOnFire(5.0f);
             // With false the fire goes out but the mark of having burned stays; only true clears
             // that as well.
             pyre.Reset(false);
             EXPECT_TRUE(pyre.IsBurned());
             EXPECT_FALSE(pyre.IsActive());
             pyre.SetOnFire(5.0f);
             pyre.Reset(true);
             EXPECT_FALSE(pyre.IsBurned());
         }},
    };
    // An ASSERT inside a case returns from its lambda only, so the cases after it still run, with
    // whatever state it left behind.
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

// ---- the fire

TEST_F(BurningTest, TheFiresCases)
{
    // The two pyres, the tank and the man stand 1000 units apart, so a fire lit at one does not
    // reach the others and each level comes from one case.
    Begin("{Entity \"pyre\" 0x8001 {Position 0 0}} {Entity \"tank\" 0x8002 {Position 1000 0} {Player 1}} "
          "{Entity \"man\" 0x8003 {Position 2000 0} {Player 1}} {Entity \"pyre\" 0x8004 {Position 3000 0}}");
    // The fires' obstacles (those of no entity) by handle, counted.
    static std::set<int32_t> fires, gone;
    // Static, because the two hooks below capture nothing and still have to reach them.
    static int added = 0, removed = 0, next = 0;
    // Static storage outlives a run of the test, so the sets and both counters are emptied here.
    // The handle counter goes on, which keeps handles from being used twice.
    fires.clear();
    gone.clear();
    added = removed = 0;
    Entity::GameEntityServices().addPathObstacle = [](const eBoundingObject&, eGameEntity* entity, uint8_t) {
        ++next;
        // Obstacles that belong to an entity get a handle but are not counted; a fire's obstacle
        // arrives without an entity.
        if (!entity) {
            fires.insert(next);
            ++added;
        }
        return int32_t(next);
    };
    Entity::GameEntityServices().removePathObstacle = [](int32_t handle) {
        // Handles that left the set of live fires are remembered, so a second withdrawal of the
        // same one is caught instead of passing as an unknown handle.
        EXPECT_EQ(gone.count(handle), 0u) << "withdrawn twice: " << handle;
        // Erase returns 0 for a handle that is not a fire's, so obstacles of entities coming down
        // do not disturb the count.
        if (fires.erase(handle)) {
            gone.insert(handle);
            ++removed;
        }
    };
    // The same player as the tank's, which makes the tank an actor of the cause's own side.
    Scene::Stats::eCause blue;
    blue.party.player = 1;
    const eCase cases[] = {
        {"without a time it heats once and goes out in that update",
         [&] {
             Light("{radius 2}", At(0x8001).GetPosition());
             Quants(1);
             EXPECT_TRUE(Damage::GetEffectList().Effects().empty());
             // One heating of 1 in the single quant the fire lives: 20 ms / 1000 ms = 0.02.
             EXPECT_FLOAT_EQ(Burning(0x8001).GetHeatLevel(), 0.02f);
             // Absolute counts, not differences, so this has to remain the first case that lights
             // a fire.
             EXPECT_EQ(added, 1);
             EXPECT_EQ(removed, 1) << "its obstacle and areas withdrawn once";
             Burning(0x8001).Reset(true);
         }},
        {"an actor of the cause's own side takes a fifth",
         [&] {
             // With a time of 1 s the fire outlives the single quant below, and the pointer stays
             // usable until the list is cleared.
             Damage::eEffectFire* fire = Light("{radius 2} {time 1}", At(0x8002).GetPosition(), blue);
             ASSERT_NE(fire, nullptr);
             EXPECT_FLOAT_EQ(fire->HeatFor(At(0x8002)), 0.2f);
             Quants(1);
             // A fifth of the usual 1 reaches the burning and is then divided as ever: 0.2 * 0.02
             // = 0.004.
             EXPECT_FLOAT_EQ(Burning(0x8002).GetHeatLevel(), 0.2f * 0.02f);
             Damage::GetEffectList().Clear();
         }},
        {"a human with fire avoidance 1 takes no heat",
         [&] {
             HumanTest::GivePerks(static_cast<eHuman&>(static_cast<eEntity&>(At(0x8003))),
                                  "{fireproof from \"avoidance\" {level \"whole\" {fire 1}}}", "{fireproof \"whole\"}");
             // Player 0 is not the man's side, so the own-side fifth plays no part and the 0 must
             // come from the perk.
             Scene::Stats::eCause red;
             red.party.player = 0;
             Light("{radius 2} {time 1}", At(0x8003).GetPosition(), red);
             Quants(3);
             EXPECT_EQ(Burning(0x8003).GetHeatLevel(), 0.0f);
             Damage::GetEffectList().Clear();
         }},
        {"a box that only grazes the sphere is heated",
         [&] {
             eBoundingBox3 box;
             At(0x8004).GetBodyZone().GetWorldShape()->GetBox3(box);
             // Level with the middle of the box in y and z, so the nearest point of the box is
             // exactly 30 units away along x.
             const Vector3 edge(box.max.x + 30.0f, 0.5f * (box.min.y + box.max.y), 0.5f * (box.min.z + box.max.z));
             // A radius of 1 reaches 20 units: 1.5 gives exactly 30 and just touches the box,
             // while the 1.49 further down gives 29.8 and misses it.
             Light("{radius 1.5} {time 1}", edge);
             Quants(1);
             EXPECT_FLOAT_EQ(Burning(0x8004).GetHeatLevel(), 0.02f);
             Damage::GetEffectList().Clear();
             // Cleared before the second fire, so that a level of 0 there means no heat and not a
             // leftover.
             Burning(0x8004).Reset(true);
             Light("{radius 1.49} {time 1}", edge);
             Quants(1);
             EXPECT_EQ(Burning(0x8004).GetHeatLevel(), 0.0f) << "a little short of it: nothing";
             Damage::GetEffectList().Clear();
         }},
        {"a fire following an entity that never moves stays where it was lit",
         [&] {
             // 32772 is 0x8004 in decimal, the second pyre; the description takes the followed id
             // as a plain number.
             eSDLReader text(eSDLSource{"fire {radius 2} {time 1} {follow 32772}"});
             std::unique_ptr<Damage::eEffectDesc> desc(Damage::ReadEffectDesc(text));
             // Lit 5 units beside the entity, so a fire that jumped to the entity's own position
             // would be noticed.
             const Vector3 at = At(0x8004).GetPosition() + Vector3(5, 0, 0);
             desc->Apply(at, Vector3(0, 0, 1), Scene::Stats::eCause());
             auto* fire = dynamic_cast<Damage::eEffectFire*>(Damage::GetEffectList().Effects().back());
             ASSERT_NE(fire, nullptr);
             Quants(10);
             EXPECT_EQ(fire->position, at);
             EXPECT_EQ(fire->HasObstacle(), At(0x8004).HasGameFlag(eGameEntity::FlagStatic))
                 << "kept while the followed entity is static";
             // Moved: the fire goes with it.
             At(0x8004).Placement().T += Vector3(40, 0, 0);
             // Writing the placement alone is not enough for this test; the update follows it
             // before the next quant looks at where the entity stands.
             At(0x8004).UpdatePlacement(1, 1);
             Quants(1);
             // The offset from the moment of lighting is kept: still 5 units beside the entity,
             // now 40 further along. The sphere used for heating must move with it.
             EXPECT_EQ(fire->position, at + Vector3(40, 0, 0));
             EXPECT_EQ(fire->GetSphere().center, fire->position);
             Damage::GetEffectList().Clear();
         }},
        {"a saved fire with Timer -1 burns on",
         [&] {
             // The saved form, with the description first and the running state after it. A
             // heating of 0 keeps the fire from warming the pyre that stands at the same spot.
             eSDLReader text(eSDLSource{"{fire {radius 1} {heating 0}} {data {Position 0 0 0} {Timer -1}}"});
             Damage::GetEffectList().Read(text);
             ASSERT_EQ(Damage::GetEffectList().Effects().size(), 1u);
             auto* fire = dynamic_cast<Damage::eEffectFire*>(Damage::GetEffectList().Effects()[0]);
             ASSERT_NE(fire, nullptr);
             EXPECT_FALSE(fire->HasDeadline());
             // Four seconds, in which a fire with an ordinary short time would have gone out.
             Quants(200);
             EXPECT_EQ(Damage::GetEffectList().Effects().size(), 1u);
             EXPECT_TRUE(fire->IsRegistered());
             Damage::GetEffectList().Clear();
         }},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted per case, so one that leaves a fire burning fails under its own name and does
        // not spoil the balance of the next.
        const int addedBefore = added, removedBefore = removed;
        c.run();
        EXPECT_EQ(added - addedBefore, removed - removedBefore) << "every obstacle withdrawn, once";
    }
    // Burning as the scene goes: the effects are cleared before the storages,
    // and the fire takes its obstacle back once.
    Light("{radius 2} {time 100}", At(0x8001).GetPosition());
    // The fire has 100 s to live, so it is still burning when the scene is unloaded and its
    // obstacle can come back only through the unload.
    Quants(2);
    ASSERT_EQ(added, removed + 1);
    manager->Unload();
    EXPECT_EQ(added, removed);
    // The services are shared beyond this test, so the counting hooks are taken out again at the
    // end.
    Entity::GameEntityServices().addPathObstacle = nullptr;
    Entity::GameEntityServices().removePathObstacle = nullptr;
}

// A followed entity destroyed goes out before heating; an entity deleted
// by its own ignition inside a fire, and the rest heated on.
TEST_F(BurningTest, EntitiesDestroyedWhileBurningOrInsideAFire)
{
    Begin("{Entity \"doomed\" 0x8001 {Position 0 0}} {Entity \"pyre\" 0x8002 {Position 10 0}} "
          "{Entity \"pyre\" 0x8003 {Position 500 0}} {Entity \"pyre\" 0x8004 {Position 520 0}}");
    // A SoftLink turns null when its entity goes, while a reference kept across the ignition would
    // point at a deleted object.
    const SoftLink<eGameEntity> doomed(&At(0x8001));
    Light("{radius 3} {time 5}", Vector3(5, 0, 7));
    // At 0.02 a quant ignition comes after about 50 quants; 60 is the limit that keeps a failure
    // from looping on.
    for (int q = 0; q < 60 && doomed.Get(); ++q)
        Quants(1);
    EXPECT_EQ(doomed.Get(), nullptr) << "its ignition deleted it";
    // The fire lasts 5 s, 250 quants, so it is still heating here. The pyre lies in the same fire
    // and must not have been skipped when its neighbour was deleted during the pass.
    Quants(5);
    EXPECT_TRUE(Burning(0x8002).IsOnFire()) << "the pyre beside it went on heating and caught fire";
    EXPECT_FALSE(Burning(0x8002).GetItems().empty());

    // A burning pyre destroyed with its flames, then the quants go on.
    const SoftLink<eGameEntity> burning(&At(0x8002));
    // Destroyed while its flames are still running; the quants after it would trip over anything
    // that kept using them.
    At(0x8002).Destroy(0);
    Quants(5);
    EXPECT_EQ(burning.Get(), nullptr);

    // The fire follows 0x8003, which goes: out at the next update, 0x8004 not heated.
    Damage::GetEffectList().Clear();
    // 32771 is 0x8003. The list was emptied first so that the check for an empty list below speaks
    // of this fire alone.
    eSDLReader text(eSDLSource{"fire {radius 3} {time 5} {follow 32771}"});
    std::unique_ptr<Damage::eEffectDesc> desc(Damage::ReadEffectDesc(text));
    // Lit at x = 510, between the pyres at 500 and 520. A radius of 3 reaches 60 units, so both
    // are well inside.
    desc->Apply(At(0x8003).GetPosition() + Vector3(10, 0, 7), Vector3(0, 0, 1), Scene::Stats::eCause());
    Quants(1);
    const float level = Burning(0x8004).GetHeatLevel();
    EXPECT_GT(level, 0.0f);
    At(0x8003).Destroy(0);
    Quants(1);
    EXPECT_TRUE(Damage::GetEffectList().Effects().empty()) << "out with its entity";
    // Exact equality works both ways: another heating would raise the level, and decay cannot
    // lower it yet, because 0.2 s have not passed since the last one.
    EXPECT_EQ(Burning(0x8004).GetHeatLevel(), level) << "gone before heating";
}

namespace {

// Clears the scene's effects when it is set on fire: the fire that heats it
// is withdrawn in the middle of its own heating pass.
class eSpoiler : public eGameEntity
{
public:
    static eEntity* Create() { return new eSpoiler(); }
    // Overridden next to Create so that an instance made from an existing entity is again of this
    // class and keeps its OnMessage.
    eEntity* CreateInstance() const override { return new eSpoiler(); }
    void OnMessage(const eMessage& message) override
    {
        // The message arrives from within AddHeat, which the fire itself called, so the list is
        // emptied while that fire is still going through its entities. The base class gets the
        // message afterwards and handles the burning as usual.
        if (message.type == Entity::eBurning::kMsgBurning)
            Damage::GetEffectList().Clear();
        eGameEntity::OnMessage(message);
    }
};
// At namespace scope, so the type object lives on after the test that registers it.
Entity::eEntityType g_spoilerType;

} // namespace

TEST_F(BurningTest, AFireClearedAwayDuringItsOwnHeatingPassStopsHeating)
{
    // Registered before the scene starts, since the definition names "spoiler" as its class. Its
    // Props are the pyre's, so it lights after the same heat and with the same scripts.
    Entity::RegisterEntityType(g_spoilerType, "spoiler", &eSpoiler::Create);
    Put("/entity/t/spoil.def", "{spoiler {Skeleton {Bone \"root\"}} {Props \"pyre\"} {Volume \"v\" {Bone \"root\"} {Box 16 16 14}}}");
    Begin("{Entity \"spoil\" 0x8001 {Position 0 0}} {Entity \"pyre\" 0x8002 {Position 4 0}} "
          "{Entity \"pyre\" 0x8003 {Position -4 0}}");
    Light("{radius 3} {time 5}", Vector3(0, 0, 7));
    // The fire has 5 s and the loop covers 1.2 s at most, so an empty list means that the spoiler
    // cleared it and not that its time ran out.
    for (int q = 0; q < 60 && !Damage::GetEffectList().Effects().empty(); ++q)
        Quants(1);
    EXPECT_TRUE(Damage::GetEffectList().Effects().empty());
    // Clearing the effects in the middle of the ignition must not undo the ignition itself.
    EXPECT_TRUE(Burning(0x8001).IsOnFire());
    // Whichever pyre came after the spoiler in the pass got no heat of that quant.
    const float a = Burning(0x8002).GetHeatLevel(), b = Burning(0x8003).GetHeatLevel();
    // 0.4 s, longer than the wait before decay, so the levels may fall but must not rise. Equality
    // is allowed because an entity that is on fire does not decay.
    Quants(20);
    EXPECT_TRUE(Damage::GetEffectList().Effects().empty()) << "nothing was left in the list";
    EXPECT_LE(Burning(0x8002).GetHeatLevel(), a);
    EXPECT_LE(Burning(0x8003).GetHeatLevel(), b);
}

// ---- a save in the middle

namespace {

// The burning's state and where its flames stand, per quant.
uint32_t BurningSum(eGameEntity& entity)
{
    eSyncer syncer;
    // Asked with false, so taking the sum does not give the entity a burning it lacks; until it
    // has one the sum is 0.
    const Entity::eBurning* burning = Entity::eBurning::OfEntity(&entity, false);
    if (!burning)
        return 0;
    const float level = burning->GetHeatLevel();
    const int32_t left = burning->GetDeadline() - GetGameTime();
    syncer.Add(&level, sizeof level).Add(&left, sizeof left);
    syncer.Add(&burning->heater.player, 1);
    for (const auto& item : burning->GetItems()) {
        // The start is an absolute game time, so the sums agree only if a load brings back the
        // clock as well as the flame.
        const int32_t fields[4] = {item->id, item->start, item->duration, item->Kind()};
        syncer.Add(fields, sizeof fields);
        eBone* bone = item->bone.Get();
        EXPECT_NE(bone, nullptr) << "attached, also after the load";
        // The missing bone has been reported above; skipping it lets the remaining flames be
        // summed and checked.
        if (!bone)
            continue;
        const Vector3 at = bone->GetWorldPosition();
        if (const auto* flame = dynamic_cast<const Entity::eBurning::eItemVolume*>(item.get())) {
            // Where on its volume a flame flickers is drawn anew each quant:
            // the volume it stands on counts, and that it stays within it.
            syncer.Add(flame->volumeName.Str().data(), flame->volumeName.Str().size());
            // Checked in the volume's own frame, since the crate is turned by 30 and its box is
            // not aligned with the world axes.
            const Vector3 local = Matrix34::WorldToLocal(flame->volume->GetWorldMatrix(), at);
            EXPECT_LE(std::fabs(local.x), flame->half.x + 1e-3f);
            EXPECT_LE(std::fabs(local.y), flame->half.y + 1e-3f);
            EXPECT_LE(std::fabs(local.z), flame->half.z + 1e-3f);
        } else {
            // A point flame does not flicker, so the raw bytes of its position go in and have to
            // match to the last bit.
            syncer.Add(&at, sizeof at);
        }
    }
    return syncer.GetCrc();
}

} // namespace

TEST_F(BurningTest, ACrateWithPointAndVolumeFlamesSavedHalfWayBurnsOnAsAnUnsavedOne)
{
    // Plays 120 quants and returns one sum for each. With save set, it saves, unloads and loads
    // before quant 60. The positions of the flames at that moment are appended to flames: two, or
    // four when the loaded ones follow.
    const auto run = [this](bool save, std::vector<Vector3>& flames) {
        // SetUp did this once, but both runs take place in one test, and the second must start
        // from the same clock and the same random state as the first.
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
        Begin("{Entity \"pyre\" 0x8001 {Position 100 200} {Turn 30}}");
        // A heating of 2 adds 0.04 a quant, so ignition comes after about 25 quants, well before
        // the save at 60. The fire's 3 s are 150 quants, so it is saved while still burning. The
        // radius reaches 20 units and the right box begins 32 away, so only the left volume
        // lights.
        Light("{radius 1} {heating 2} {time 3}", VolumeCentre(At(0x8001), "left"));
        std::vector<uint32_t> sums;
        for (int q = 0; q < 120; ++q) {
            if (q == 60) {
                const Entity::eBurning& burning = Burning(0x8001);
                EXPECT_TRUE(burning.IsOnFire());
                EXPECT_EQ(burning.GetItems().size(), 2u) << "the point and the left volume's flame";
                for (const auto& item : burning.GetItems())
                    flames.push_back(item->bone->GetWorldPosition());
                if (save) {
                    // Copied before the save, because saving, unloading and loading may draw
                    // numbers that the unsaved run does not.
                    const XRnd synced = XRnd::synced;
                    manager->SaveGame(std::string(kSaves) + "burning/");
                    EXPECT_TRUE(manager->SaveSucceeded());
                    manager->Unload();
                    manager->LoadGame();
                    manager->BeginPlay();
                    // The saved game keeps no generator; the loaded scene's periodic
                    // timers draw their first phase again ("rnd:ttg.shift").
                    XRnd::synced = synced;
                    // Fetched anew: the reference from before belongs to an entity that went with
                    // the unload.
                    const Entity::eBurning& loaded = Burning(0x8001);
                    EXPECT_EQ(loaded.GetItems().size(), 2u);
                    // A flame that came back without its bone gets a position far from the crate,
                    // which makes the comparison at the end fail instead of crashing here.
                    for (const auto& item : loaded.GetItems())
                        flames.push_back(item->bone ? item->bone->GetWorldPosition() : Vector3(-1, -1, -1));
                }
            }
            eQuantControl::Instance().RunQuant();
            // The whole scene's checksum is mixed in, so a difference outside the burning, such as
            // in the fire, shows as well.
            sums.push_back(BurningSum(At(0x8001)) ^ Scene::GetScene()->GetQuantChecksum());
        }
        manager->Unload();
        return sums;
    };
    std::vector<Vector3> plainFlames, savedFlames;
    const std::vector<uint32_t> plain = run(false, plainFlames);
    const std::vector<uint32_t> saved = run(true, savedFlames);
    // Entries 0 and 1 are from before the save, 2 and 3 from after the load; 0 and 2 are the point
    // flame.
    ASSERT_EQ(savedFlames.size(), 4u);
    // The point flame stands where it burned; the volume flame on its volume.
    EXPECT_NEAR(savedFlames[2].x, savedFlames[0].x, 1e-3f);
    EXPECT_NEAR(savedFlames[2].y, savedFlames[0].y, 1e-3f);
    EXPECT_NEAR(savedFlames[2].z, savedFlames[0].z, 1e-3f);
    ASSERT_EQ(plain.size(), saved.size());
    // Stops at the first quant that differs. One below 60 would mean that the runs parted before
    // the save, one from 60 on points at the save or the load.
    for (size_t q = 0; q < plain.size(); ++q)
        ASSERT_EQ(plain[q], saved[q]) << "quant " << q;
}

// Set on fire for a second and saved after it: the entity stays on fire (the
// deadline never runs out), also in the loaded game; a heater whose unit is
// gone comes back as its side.
TEST_F(BurningTest, AnEntityOnFirePastItsDeadlineIsStillOnFireAfterALoad)
{
    Begin("{Entity \"cold\" 0x8001 {Position 0 0}}");
    Entity::eBurning& burning = Burning(0x8001);
    burning.SetOnFire(1.0f);
    // No unit in this scene has this id, so after the load only the player can still name the
    // heater.
    burning.heater.id = 0x7777;
    burning.heater.player = 3;
    const int32_t deadline = burning.GetDeadline();
    // Half a second past the deadline, so the game is saved in a state where the time left is
    // negative.
    while (GetGameTime() < deadline + 500)
        Quants(1);
    ASSERT_TRUE(burning.IsOnFire());
    manager->SaveGame(std::string(kSaves) + "passed/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    manager->BeginPlay();
    // Asked with false, so the burning must have come from the save and not from this call. The
    // earlier reference is no longer usable after the unload.
    Entity::eBurning* loaded = Entity::eBurning::OfEntity(&At(0x8001), false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsOnFire());
    EXPECT_TRUE(loaded->IsBurned());
    EXPECT_EQ(loaded->heater.player, 3);
    EXPECT_EQ(loaded->GetHeatLevel(), 1.0f);
    // 0.4 s, twice the wait before decay, so a level that was going to fall would have done so by
    // now.
    Quants(20);
    EXPECT_TRUE(loaded->IsOnFire()) << "no decay while on fire";
    EXPECT_EQ(loaded->GetHeatLevel(), 1.0f);
    manager->Unload();
}

// Junk in the burning's block stops the load with the file and the line,
// whatever the token it trips on; a keyword or kind of none of its own is
// "unexpected token".
TEST_F(BurningTest, JunkInTheBurningsBlockNamesTheFileAndLine)
{
    // Matched by text against the list below, so an entry changed in one list has to be changed in
    // the other too.
    const char* const unexpected[] = {"{Blaze 1}", "{Item 3 \"v\" \"flame\" 0 5}", "{Item fire \"v\" \"flame\" 0 5}"};
    const char* const junk[] = {
        "{Blaze 1}",
        "{Item 3 \"v\" \"flame\" 0 5}",
        "{Item fire \"v\" \"flame\" 0 5}",
        "{Item point 1 2 3}",
        "{Item volume}",
        "{State \"hot\" -1 0}",
        "{State}",
        "{Heater}",
        "{Item volume 1 \"v\" \"flame\" \"soon\" 5}",
        "17",
    };
    for (const char* block : junk) {
        SCOPED_TRACE(block);
        Put("/entity/t/bad.def", std::string("{game_entity {Skeleton {Bone \"root\"}}\n"
                                             "  {Extender \"burning\"\n    {State 0.5 -1 0}\n    ") +
                                     block + "}}");
        // The loaded definitions are dropped and read again in each pass, so that the new bad.def
        // is the one parsed and not that of the block before.
        Entity::ReleaseEntityData();
        Entity::LoadEntityData();
        try {
            Entity::FindRawEntity("bad");
            // Reached only when the junk was accepted; without it such a block would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const TestSupport::FatalError& error) {
            EXPECT_NE(error.report.find("bad.def"), std::string::npos) << error.report;
            EXPECT_NE(error.report.find("line 4"), std::string::npos) << error.report;
            // The remaining blocks fail in ways whose wording is left open; for them the file and
            // the line are enough.
            const bool keyword = std::any_of(std::begin(unexpected), std::end(unexpected),
                                             [block](const char* text) { return std::string(text) == block; });
            if (keyword) {
                EXPECT_NE(error.report.find("unexpected token"), std::string::npos) << error.report;
            }
        }
    }
}

// Message 6 after the skeleton or the volumes changed: flames whose bones
// went are put back where they were, a flame follows the volume that took
// its volume's place, and a flame whose volume is gone goes with its bones.
TEST_F(BurningTest, FlamesComeBackAfterARebuildAndFollowAReplacedVolume)
{
    Begin("{Entity \"pyre\" 0x8001 {Position 100 200} {Turn 30}}");
    eGameEntity& pyre = At(0x8001);
    Entity::eBurning& burning = Burning(0x8001);
    // A minute of life for both flames, so one that is missing later was lost in a rebuild and did
    // not simply end.
    ASSERT_TRUE(burning.AddVolumeItem(eTag("left"), eTag("flame"), 60000, false));
    const Vector3 point = pyre.GetPosition() + Vector3(3, -2, 9);
    ASSERT_TRUE(burning.AddPointItem(point, Vector3(0, 1, 0), eTag("flame"), 60000));
    Quants(1);
    eSkeleton& skeleton = *pyre.GetSkeleton();
    const auto bones = [&](const char* name) { return skeleton.FindBone(eTag(name)); };
    // Items are numbered from 1 in the order they were added. The volume flame owns two bones, one
    // for the flame and one for its light.
    ASSERT_NE(bones("#burn_item_1"), nullptr);
    ASSERT_NE(bones("#burn_item_1_light"), nullptr);
    ASSERT_NE(bones("#burn_item_2"), nullptr);

    // The bones torn out of the tree, as a rebuilt skeleton leaves them.
    for (const char* name : {"#burn_item_1", "#burn_item_1_light", "#burn_item_2"}) {
        eBone* bone = bones(name);
        bone->Detach();
        bone->Release(); // the tree's reference, handed back by Detach
    }
    // The burning has to notice by itself that its bones are no longer in the tree and hang them
    // back under the same names.
    pyre.SendMessage(eEntity::MsgVisualStateRebuilt, 0, 0);
    ASSERT_EQ(burning.GetItems().size(), 2u);
    ASSERT_NE(bones("#burn_item_1"), nullptr);
    // Both bones belong under the bone of the volume, not under the root, or they would not follow
    // its movement.
    EXPECT_EQ(bones("#burn_item_1")->GetParent(), bones("left"));
    EXPECT_EQ(bones("#burn_item_1_light")->GetParent(), bones("left"));
    EXPECT_EQ(burning.GetItems()[0]->bone.Get(), bones("#burn_item_1"));
    ASSERT_NE(bones("#burn_item_2"), nullptr);
    EXPECT_EQ(burning.GetItems()[1]->bone.Get(), bones("#burn_item_2"));
    // The position is compared in the world, because the crate is turned and a local offset put
    // back wrongly would show only there.
    const Vector3 again = bones("#burn_item_2")->GetWorldPosition();
    EXPECT_NEAR(again.x, point.x, 1e-3f);
    EXPECT_NEAR(again.y, point.y, 1e-3f);
    EXPECT_NEAR(again.z, point.z, 1e-3f);

    // The left volume gives way to a copy of itself: the flame moves on it.
    Entity::eVolumes& volumes = pyre.GetVolumes();
    const Entity::eVolume* old = volumes.FindByName(eTag("left"));
    size_t index = 0;
    // Finds the slot by address, since Replace works by index. The volume was just looked up in
    // this same container, so the search ends.
    while (volumes.Items()[index].get() != old)
        ++index;
    auto copy = std::make_unique<Entity::eVolume>(*old);
    // The copy gets its owner before it takes the old one's place in the container.
    copy->SetOwner(&pyre);
    // Kept as a plain pointer, because the move below empties copy. After Replace, old must not be
    // used any more.
    const Entity::eVolume* fresh = copy.get();
    volumes.Replace(index, std::move(copy));
    pyre.SendMessage(eEntity::MsgVisualStateRebuilt, 0, 0);
    ASSERT_EQ(burning.GetItems().size(), 2u);
    const auto* flame = dynamic_cast<const Entity::eBurning::eItemVolume*>(burning.GetItems()[0].get());
    ASSERT_NE(flame, nullptr);
    // The copy has the same name, and the flame must point at the new object, not at the one that
    // was replaced.
    EXPECT_EQ(flame->volume, fresh);
    Quants(3);
    const Vector3 local = Matrix34::WorldToLocal(flame->volume->GetWorldMatrix(), flame->bone->GetWorldPosition());
    EXPECT_LE(std::fabs(local.x), 8.0f + 1e-3f);
    EXPECT_LE(std::fabs(local.y), 8.0f + 1e-3f);
    EXPECT_LE(std::fabs(local.z), 7.0f + 1e-3f);

    // The left bone goes, and its volume with it: so does the flame on it.
    eBone* left = bones("left");
    // Detach hands over the tree's reference, so left stays valid through the checks until the
    // Release at the end.
    left->Detach();
    pyre.SendMessage(eEntity::MsgVisualStateRebuilt, 0, 0);
    // The rebuild drops a volume whose bone has gone, and only because of that does its flame have
    // to go.
    ASSERT_EQ(volumes.FindByName(eTag("left")), nullptr);
    ASSERT_EQ(burning.GetItems().size(), 1u);
    EXPECT_EQ(burning.GetItems()[0]->Kind(), Entity::eBurning::eItem::KindPoint);
    EXPECT_EQ(bones("#burn_item_1"), nullptr);
    Quants(3);
    EXPECT_EQ(burning.GetItems().size(), 1u);
    left->Release();
}

// A flame that ends, is reset away or goes with its burning leaves no bone
// behind: the tree's reference goes with the bone's place in it.
TEST_F(BurningTest, AFlameThatGoesFreesItsBones)
{
    Begin("{Entity \"pyre\" 0x8001 {Position 0 0}}");
    Entity::eBurning& burning = Burning(0x8001);
    // Takes a counted reference to each bone of the present flames, so the bones can still be
    // looked at after the flames have gone. A volume flame gives two, a point flame one.
    const auto held = [&] {
        std::vector<eRefPtr<eBone>> bones;
        for (const auto& item : burning.GetItems()) {
            bones.emplace_back(item->bone.Get());
            if (const auto* flame = dynamic_cast<const Entity::eBurning::eItemVolume*>(item.get()))
                bones.emplace_back(flame->lightBone.Get());
        }
        return bones;
    };
    const auto expectFreed = [](const std::vector<eRefPtr<eBone>>& bones) {
        for (const eRefPtr<eBone>& bone : bones) {
            ASSERT_NE(bone.Get(), nullptr);
            // No parent means the bone left the tree; a count of 1 means that neither the tree nor
            // the flame still holds a reference.
            EXPECT_EQ(bone->GetParent(), nullptr);
            EXPECT_EQ(bone->GetRefCount(), 1) << "only the test holds it";
        }
    };
    const eCase cases[] = {
        {"its life ends",
         [&] {
             // 100 ms are 5 quants, so both flames have ended by the time the 10 quants below are
             // over.
             ASSERT_TRUE(burning.AddVolumeItem(eTag("left"), eTag("flame"), 100, false));
             ASSERT_TRUE(burning.AddPointItem(Vector3(0, 0, 5), Vector3(1, 0, 0), eTag("flame"), 100));
             const std::vector<eRefPtr<eBone>> bones = held();
             // Two for the volume flame and one for the point flame.
             ASSERT_EQ(bones.size(), 3u);
             EXPECT_EQ(bones[0]->GetRefCount(), 3) << "the tree, the flame and the test";
             Quants(10);
             ASSERT_TRUE(burning.GetItems().empty());
             expectFreed(bones);
         }},
        {"a reset",
         [&] {
             ASSERT_TRUE(burning.AddVolumeItem(eTag("right"), eTag("flame"), 60000, true));
             const std::vector<eRefPtr<eBone>> bones = held();
             burning.Reset(true);
             expectFreed(bones);
         }},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}
