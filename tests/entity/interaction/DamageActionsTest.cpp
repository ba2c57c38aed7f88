// The damage-dealing game-entity actions with the effect services replaced
// by a recorder: what description each applies, where and with which cause;
// how "burn" drives the burning extender; the inventory blast's draw, radius and
// spawns; the burning extender's own timer, flag and flame limit.
#include "tests/entity/InteractionFixture.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "entity/extenders/eBurning.h"
#include "units/extenders/eVitalityExtender.h"
#include "entity/eEntityServices.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "entity/eStatsCause.h"
#include "entity/eVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The centre is 7 up, half the height of 14, so the box stands on its entity's origin. The fire
// test works out its radius and start point from these numbers.
const char kBox[] = "{Volume \"box\" {Bone \"b\"} {Position 0 0 7} {Box 16 16 14} {Material \"steel\"}}";

// Filled in two steps: createEffect adds the entry with the description, startEffect then sets its
// point and cause.
struct eApplied
{
    std::unique_ptr<Damage::eEffectDesc> desc;
    Vector3 point;
    Scene::Stats::eCause cause;
};
// Shared by the hooks and the tests, and emptied in both SetUp and TearDown. Don't hold a
// reference to an entry across a Run(): a new entry may move the vector's storage.
std::vector<eApplied>& Applied()
{
    static std::vector<eApplied> applied;
    return applied;
}

// The live effects belong to the damage module above: the recorder's
// "effect" is a token that only the two hooks below ever see.
char g_token;

struct eSpawned
{
    std::string definition;
    Vector3 position;
};
std::vector<eSpawned>& Spawned()
{
    static std::vector<eSpawned> spawned;
    return spawned;
}

// The hook reads this at each call, so a test can change it between two runs of the same action.
float g_content = 0.0f;

// Actions are loaded from text and executed on real entities, while the services below them are
// hooks that write to Applied() and Spawned(). The tests then read those two lists and the burning
// extender's state.
class DamageActions : public InteractionTest::eFixture
{
protected:
    void SetUp() override
    {
        InteractionTest::eFixture::SetUp();
        Entity::RegisterBurning();
        Actor::RegisterVitality();
        // Several tests count draws or foretell the next one, so the generators start from a known
        // state.
        XRnd::ResetAll();
        Applied().clear();
        Spawned().clear();
        // A cause left here would win over the burning's heater and the entity in the blastwave's
        // choice of attacker.
        Scene::Stats::CurrentCause().Clear();
        Damage::EffectServices().createEffect = [](const Damage::eEffectDesc& desc) -> Damage::eEffect* {
            // The description is the caller's and is handed over by reference, so a clone is kept
            // to read after the action has ended.
            Applied().push_back({std::unique_ptr<Damage::eEffectDesc>(desc.Clone()), Vector3(), {}});
            return reinterpret_cast<Damage::eEffect*>(&g_token);
        };
        Damage::EffectServices().startEffect = [](Damage::eEffect* effect, const Vector3& point,
                                                  const Scene::Stats::eCause& cause) {
            EXPECT_EQ(effect, reinterpret_cast<Damage::eEffect*>(&g_token));
            // Writes to the newest entry, so it relies on createEffect having run just before for
            // the same effect.
            Applied().back().point = point;
            Applied().back().cause = cause;
        };
        Entity::EntityServices().spawnEntity = [](const std::string& definition, const Vector3& position,
                                                  const Vector3&) -> eEntity* {
            Spawned().push_back({definition, position});
            // No entity is made: the tests need only the definition's name and the position.
            return nullptr;
        };
        g_content = 0.0f;
        Interaction::ActionServices().explosiveContent = [](const eGameEntity&) { return g_content; };
    }
    void TearDown() override
    {
        // The hooks reach this test's globals, so the default services go back before the next
        // test.
        Interaction::ActionServices() = Interaction::eActionServices();
        Damage::ResetEffectServices();
        Scene::Stats::CurrentCause().Clear();
        Applied().clear();
        Spawned().clear();
        // One test makes the synced generator current. Undone here and not in the test, because a
        // failed ASSERT leaves the body early.
        XRnd::SetCurrent(&XRnd::local);
        XRnd::ResetAll();
        Core::eConsoleVar::ResetValues();
        InteractionTest::eFixture::TearDown();
    }
    // Each call makes a new definition, "box1", "box2" and so on, so two boxes in one test don't
    // share a name. UpdatePlacement() carries the position set in the placement to the bones and
    // volumes.
    eRefPtr<eGameEntity> Box(const Vector3& at)
    {
        const std::string name = "box" + std::to_string(++m_boxes);
        eGameEntity* prototype = Define(name, "{game_entity {Skeleton {Bone \"b\"}} {Mass 10} " + std::string(kBox) + "}");
        eRefPtr<eGameEntity> entity = Spawn(*prototype, at);
        entity->Placement().T = at;
        entity->UpdatePlacement(1, 1);
        return entity;
    }
    // Parses the text and executes the action once; the action is gone afterwards. Tests that
    // execute one action twice hold the result of LoadedAction() themselves.
    void Run(const std::string& name, const std::string& text, Interaction::eInfo& info)
    {
        LoadedAction(name, text)->Execute(info);
    }
    // The cast isn't checked: the caller must know that entry i came from a blast. at() does throw
    // when there is no such entry.
    static const Damage::eEffectDescBlastwave& Blast(size_t i)
    {
        return static_cast<const Damage::eEffectDescBlastwave&>(*Applied().at(i).desc);
    }
    static const Damage::eEffectDescFire& Fire(size_t i)
    {
        return static_cast<const Damage::eEffectDescFire&>(*Applied().at(i).desc);
    }

private:
    int m_boxes = 0;
};

// The tolerance holds for each axis by itself, not for the distance between the points.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A generator seed whose next step yields the 24-bit value r.
uint32_t SeedGiving(uint32_t r)
{
    // The multiplier is odd: its inverse mod 2^32 by Newton's iteration.
    const uint32_t a = 2147001325u;
    // An odd number is its own inverse mod 8, so the start is right in its low 3 bits. Each round
    // doubles that: 6, 12, 24, 48, which passes the needed 32 within the five rounds.
    uint32_t inverse = a;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - a * inverse;
    // Solves seed x a + 715136305 = r x 256 for the seed, with unsigned wrap-around doing the mod
    // 2^32. r must stay below 2^24, or the shift drops its top bits.
    return ((r << 8) - 715136305u) * inverse;
}

} // namespace

TEST_F(DamageActions, BlastwaveRadiiPositionAndOffset)
{
    eRefPtr<eGameEntity> box = Box({100, 0, 0});
    Interaction::eInfo info(box.Get());
    // Set away from the box's own position, so the recorded point shows which of the two an action
    // used.
    info.SetPosition({90, 5, 3});
    Run("blastwave", "c4 2 r0 3 r1 1", info);
    Run("blastwave", "c4 2 r0 1 r1 3 position offset 0 0 4", info);
    ASSERT_EQ(Applied().size(), 2u);
    EXPECT_FLOAT_EQ(Blast(0).energy, 2.0f);
    // Radii in the text count 20 world units each: 3 becomes 60, and in the second run 1 becomes
    // 20.
    EXPECT_FLOAT_EQ(Blast(0).r0, 60.0f);
    EXPECT_FLOAT_EQ(Blast(0).r1, 60.0f) << "r1 raised to r0";
    // Without the word "position" the blast sits at the entity, although the event has a position.
    EXPECT_EQ(Applied()[0].point, Vector3(100, 0, 0));
    EXPECT_FLOAT_EQ(Blast(1).r0, 20.0f);
    EXPECT_FLOAT_EQ(Blast(1).r1, 60.0f);
    // The event's point plus the offset: (90, 5, 3) + (0, 0, 4).
    EXPECT_EQ(Applied()[1].point, Vector3(90, 5, 7));
    // No scene cause and no burning: the entity itself is the attacker.
    EXPECT_EQ(Applied()[1].cause.kind, Scene::Stats::DamageNone);
    // The unknown word is refused while loading; the action is never executed.
    EXPECT_FATAL(LoadedAction("blastwave", "c4 2 radius 3"), "invalid parameter");
}

// On a bone the offset is in the bone's frame and the event position is not
// used; a missing bone falls back to the plain position.
TEST_F(DamageActions, BlastwaveOnABoneTakesTheOffsetInTheBonesFrame)
{
    eRefPtr<eGameEntity> box = Box({100, 0, 0});
    // Turned so that its third axis points along +x.
    Matrix34& m = box->Placement();
    m.X = {0, 0, -1};
    m.Y = {0, 1, 0};
    m.Z = {1, 0, 0};
    box->UpdatePlacement(3, 0);
    Interaction::eInfo info(box.Get());
    info.SetPosition({0, 50, 0});
    Run("blastwave", "c4 1 r1 2 bone \"b\" offset 0 0 1 position", info);
    Run("blastwave", "c4 1 r1 2 bone \"nose\" offset 0 0 1", info);
    ASSERT_EQ(Applied().size(), 2u);
    const Vector3 bone = box->GetSkeleton()->FindBone(eTag("b"))->GetWorldMatrix().T;
    // Taken relative to the bone, the blast should lie at 0 x X + 0 x Y + 1 x Z, which is (1, 0,
    // 0) for the turned box.
    const Vector3 got = Applied()[0].point - bone;
    EXPECT_NEAR(got.x, 1.0f, 1e-5f);
    EXPECT_NEAR(got.y, 0.0f, 1e-5f);
    EXPECT_NEAR(got.z, 0.0f, 1e-5f);
    // There is no bone "nose", so the offset is added along the world's axes: (100, 0, 0) + (0, 0,
    // 1), with the box's turn left out.
    EXPECT_EQ(Applied()[1].point, Vector3(100, 0, 1));
}

TEST_F(DamageActions, BlastwaveTakesTheScenesCauseElseTheBurningsHeaterElseTheEntity)
{
    eRefPtr<eGameEntity> box = Box({0, 0, 0});
    eRefPtr<eGameEntity> arsonist = Box({50, 0, 0});
    Interaction::eInfo info(box.Get());
    // With true the extender is made when the entity has none; with false, as in the burn tests,
    // it is only looked up.
    Entity::eBurning* burning = Entity::eBurning::OfEntity(box.Get(), true);
    ASSERT_NE(burning, nullptr);
    burning->heater.SetEntity(arsonist.Get());
    // A number set by hand, by which the recorded cause can be told to come from the heater.
    burning->heater.player = 3;
    Run("blastwave", "c4 1", info);
    // The heater is still set, so the second run has both and shows that the scene's cause comes
    // first.
    Scene::Stats::CurrentCause().kind = Scene::Stats::DamageBullet;
    Run("blastwave", "c4 1", info);
    ASSERT_EQ(Applied().size(), 2u);
    EXPECT_EQ(Applied()[0].cause.party.player, 3) << "the heater is the attacker";
    EXPECT_EQ(Applied()[1].cause.kind, Scene::Stats::DamageBullet);
}

TEST_F(DamageActions, FireRadiusFromTheTargetOrTheVolume)
{
    eRefPtr<eGameEntity> box = Box({0, 0, 0});
    eRefPtr<eGameEntity> other = Box({300, 0, 0});
    Interaction::eInfo info(box.Get());
    info.SetPosition({4, 5, 6});
    info.SetEffector(other.Get());
    Run("fire", "time 2 heating 3", info);
    Run("fire", "radius 1.5 effector follow", info);
    Run("fire", "volume \"box\"", info);
    Run("fire", "volume \"wing\"", info);
    // Four runs and three fires: "wing" names no volume, so entry 2 belongs to "box".
    ASSERT_EQ(Applied().size(), 3u) << "a missing volume sets nothing alight";

    // With neither a radius nor a volume given, the size of the burning entity is taken and the
    // fire starts at the event's point.
    EXPECT_FLOAT_EQ(Fire(0).radius, box->GetSize());
    EXPECT_EQ(Fire(0).timeMs, 2000);
    EXPECT_FLOAT_EQ(Fire(0).heating, 3.0f);
    EXPECT_EQ(Fire(0).follow.Get(), nullptr);
    EXPECT_EQ(Applied()[0].point, Vector3(4, 5, 6));

    // 1.5 x 20 world units, the same scale as the blast's radii.
    EXPECT_FLOAT_EQ(Fire(1).radius, 30.0f);
    EXPECT_EQ(Fire(1).follow.Get(), other.Get()) << "the effector is followed";

    // 16 x 16 x 14 world units: (V x 3/(4 pi)) to the power 0.33.
    const float expected = std::pow(16.0f * 16.0f * 14.0f * 0.23873241f, 0.33f);
    // The volume is 3584, times 0.2387 about 855.6, which gives about 9.28. A true cube root would
    // give about 9.49, and the tolerance of one part in 10000 tells the two exponents apart.
    EXPECT_NEAR(Fire(2).radius, expected, expected * 1e-4f);
    const Vector3 centre = box->GetVolumes().FindByName(eTag("box"))->GetWorldMatrix().T;
    // The volume's centre, not the event's (4, 5, 6), which is still set.
    EXPECT_EQ(Applied()[2].point, centre);
    // Moved since: the fire starts where the volume is now.
    box->Placement().T = Vector3(50, 60, 0);
    box->UpdatePlacement(1, 1);
    Run("fire", "volume \"box\"", info);
    ASSERT_EQ(Applied().size(), 4u);
    // The box's new position plus the volume's 7 up. The world matrix is computed in floats, so
    // the points are compared with a tolerance.
    ExpectNear(Applied()[3].point, Vector3(50, 60, 7), 1e-4f);
    EXPECT_FATAL(LoadedAction("fire", "radius 1 hot"), "invalid parameter");
}

// "burn": stop neither draws nor ignites, fake adds flames without time,
// without fx it ignites without a flame; flames go to the event's volume, a
// named one, the first, or the event point.
TEST_F(DamageActions, BurnStopsFeedsAndLights)
{
    // With the clock at zero a deadline is simply the burning time: 10 seconds give 10000.
    eQuantControl::Instance().ResetGameTime();
    eRefPtr<eGameEntity> box = Box({0, 0, 0});
    Interaction::eInfo info(box.Get());
    info.SetPosition({1, 2, 3});
    Run("burn", "time 10", info);
    Entity::eBurning* burning = Entity::eBurning::OfEntity(box.Get(), false);
    ASSERT_NE(burning, nullptr) << "made when missing";
    EXPECT_TRUE(burning->IsOnFire());
    EXPECT_EQ(burning->GetDeadline(), 10000);
    EXPECT_TRUE(burning->GetItems().empty());

    Run("burn", "fx \"flame\" time 30 fake", info);
    EXPECT_EQ(burning->GetDeadline(), 10000) << "fake adds no time";
    ASSERT_EQ(burning->GetItems().size(), 1u);
    // No volume is named here, so the flame must be the kind that holds a point and a direction;
    // the cast tells the two kinds apart.
    const auto* point = dynamic_cast<const Entity::eBurning::eItemPoint*>(burning->GetItems()[0].get());
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->position, Vector3(1, 2, 3)) << "the box stands at the origin";
    EXPECT_EQ(point->direction, Vector3(1, 0, 0));
    // The 30 seconds go to the flame, while the entity's own deadline stays at 10.
    EXPECT_EQ(point->duration, 30000);

    Run("burn", "fx \"flame\" volume \"box\" even_law time 5", info);
    Run("burn", "fx \"flame\" volume \"wing\" time 5", info);
    Run("burn", "fx \"flame\" first_volume time 5", info);
    // "box" and "first_volume" each add one flame to the one already there, and "wing" adds none,
    // so the entries 1 and 2 read below are those two.
    ASSERT_EQ(burning->GetItems().size(), 3u) << "no flame on a missing volume";
    const auto* even = dynamic_cast<const Entity::eBurning::eItemVolume*>(burning->GetItems()[1].get());
    const auto* first = dynamic_cast<const Entity::eBurning::eItemVolume*>(burning->GetItems()[2].get());
    ASSERT_TRUE(even && first);
    EXPECT_EQ(even->volumeName, eTag("box"));
    EXPECT_EQ(even->fullHeight, 1);
    EXPECT_EQ(first->volumeName, eTag("box"));
    EXPECT_EQ(first->fullHeight, 0);
    // These runs ask for 5 seconds while 10 are left, so the deadline doesn't move.
    EXPECT_EQ(burning->GetDeadline(), 10000) << "the longer of what is left and the new time";

    // A burn without a time draws one, as the next test shows, so the count is taken first to
    // prove that "stop" leaves the generator alone.
    const uint32_t draws = XRnd::Current().Count();
    Run("burn", "stop", info);
    EXPECT_EQ(XRnd::Current().Count(), draws);
    EXPECT_FALSE(burning->IsOnFire());
    EXPECT_TRUE(burning->GetItems().empty());
    EXPECT_TRUE(burning->IsBurned()) << "stop keeps it burned";
    Run("burn", "stop_retry", info);
    EXPECT_FALSE(burning->IsBurned());
    EXPECT_FATAL(LoadedAction("burn", "time 3 hotter"), "Unknown burn parameter");
}

TEST_F(DamageActions, BurnTimeIsDrawnFromItsSpread)
{
    eRefPtr<eGameEntity> box = Box({0, 0, 0});
    Interaction::eInfo info(box.Get());
    // A copy by value: stepping it foretells the draw without moving the generator that the action
    // will use.
    XRnd copy = XRnd::Current();
    const uint32_t r = copy.Step();
    Run("burn", "", info);
    // 45 seconds give or take 7. The 24-bit r is centred on 2^23 and scaled to between -1 and 1,
    // so r = 0 gives about 38 seconds and the largest r about 52.
    const float seconds = 45.0f + 7.0f * ((float(int32_t(r) - 8388608) + 0.5f) / 8388608.0f);
    // Widened to double before scaling, then truncated: the comparison is exact, so the rounding
    // has to be the same.
    EXPECT_EQ(Entity::eBurning::OfEntity(box.Get(), false)->GetDeadline(), int32_t(double(seconds) * 1000.0));
    EXPECT_EQ(XRnd::Current().Count(), 1u);
}

// Records the messages it gets.
class eListening : public eGameEntity
{
public:
    eEntity* CreateInstance() const override { return new eListening(); }
    // Records first and then passes the message on, so the entity still acts on it as usual.
    void OnMessage(const eMessage& message) override
    {
        messages.push_back(message);
        eGameEntity::OnMessage(message);
    }
    std::vector<eMessage> messages;
};

// Catching fire tells the entity {34, 3}, each time it is lit; putting it
// out tells it nothing.
TEST_F(DamageActions, IgnitingTellsTheEntityItBurns)
{
    eGameEntity* prototype = Define("listener", "{game_entity " + std::string(kBox) + "}");
    // Built by hand and filled from the definition, since an entity made by Define() itself would
    // not record.
    eRefPtr<eListening> entity = eRefPtr<eListening>::Adopt(new eListening());
    entity->CopyFrom(*prototype, eResource::AcquireCopy);
    entity->Spawn();
    // Counts over the entity's whole life, as the list isn't emptied between runs: the expected
    // figures add up to 0, 1, 2, 2.
    const auto burns = [&entity] {
        size_t n = 0;
        for (const eEntity::eMessage& message : entity->messages) {
            if (message.type == Entity::eBurning::kMsgBurning) {
                EXPECT_EQ(message.a, 3);
                ++n;
            }
        }
        return n;
    };
    Interaction::eInfo info(entity.Get());
    Run("burn", "fx \"flame\" time 10 fake", info);
    EXPECT_EQ(burns(), 0u) << "a fake burn only adds a flame";
    Run("burn", "time 10", info);
    EXPECT_EQ(burns(), 1u);
    // Lit again while the 10 seconds still run: being on fire already doesn't suppress the
    // message.
    Run("burn", "time 5", info);
    EXPECT_EQ(burns(), 2u);
    Run("burn", "stop", info);
    EXPECT_EQ(burns(), 2u);
}

// E = 50, a draw giving the factor 0.5: b = 25, the second row, r1 = 40 +
// 160 x 100 / 25 = 680, r0 = 340; the row's debris and the shockwave follow.
TEST_F(DamageActions, ExplodeInventorySizesTheBlastByItsRows)
{
    eRefPtr<eGameEntity> box = Box({10, 20, 0});
    Interaction::eInfo info(box.Get());
    std::unique_ptr<Interaction::eAction> explode =
        LoadedAction("explode_inventory", "{10 \"a\" 40} {100 \"Debris/B\" 200}");
    // Times the factor 0.5 this is 25: more than the first row's 10 and within the second row's
    // 100.
    g_content = 50.0f;
    // The action draws from the current generator, so the synced one is made current before its
    // seed is chosen.
    XRnd::SetCurrent(&XRnd::synced);
    // 0.4 + r x 0.5 / 2^24 = 0.5.
    XRnd::synced.SetSeed(SeedGiving(3355444));
    explode->Execute(info);
    ASSERT_EQ(Applied().size(), 1u);
    // r is a fifth of 2^24 rounded up to a whole number, so the factor is only very nearly 0.5 and
    // the figures are compared with a tolerance.
    EXPECT_NEAR(Blast(0).energy, 25.0f, 1e-4f);
    EXPECT_NEAR(Blast(0).r1, 680.0f, 1e-2f);
    EXPECT_NEAR(Blast(0).r0, 340.0f, 1e-2f);
    EXPECT_EQ(Applied()[0].point, Vector3(10, 20, 0));
    ASSERT_EQ(Spawned().size(), 2u);
    // The row says "Debris/B": the name reaches the spawn in lower case. "shockwave" isn't in the
    // rows; the action adds it after them.
    EXPECT_EQ(Spawned()[0].definition, "debris/b");
    EXPECT_EQ(Spawned()[1].definition, "shockwave");
    EXPECT_EQ(XRndTagRing::Entry(0), std::string("rnd:intr.aei.do"));

    // Nothing explosive: the one draw, no tag, no blast.
    XRnd::ResetAll();
    XRnd::SetCurrent(&XRnd::synced);
    g_content = 0.0f;
    explode->Execute(info);
    EXPECT_EQ(XRnd::synced.Count(), 1u);
    EXPECT_EQ(XRndTagRing::Position(), 0);
    // Still the single entry of the first run.
    EXPECT_EQ(Applied().size(), 1u);
    // Equal amounts are refused too, not only falling ones: each row must ask for more than the
    // one before.
    EXPECT_FATAL(LoadedAction("explode_inventory", "{10 \"a\" 40} {10 \"b\" 200}"), "Items must be sorted by amount");
}

// A broken action in entity.set stops the load with its message, the file
// and the line it stands on.
TEST_F(DamageActions, LoadErrorsNameTheFileAndTheLine)
{
    // Each entry is broken in one word or in its order, and its action's own message is expected.
    const struct
    {
        const char* entry;
        const char* message;
    } cases[] = {
        {"{on blast {impulse up 5 sideways}}", "invalid parameter"},
        {"{on blast {blastwave c4 1 radius 2}}", "invalid parameter"},
        {"{on blast {fire radius 1 hot}}", "invalid parameter"},
        {"{on blast {burn fx \"f\" hotter}}", "Unknown burn parameter"},
        {"{on blast {explode_inventory {10 \"a\" 40} {5 \"b\" 80}}}", "Items must be sorted by amount"},
    };
    for (const auto& c : cases) {
        // The message is followed by the place on a new line. The entry is on the third line of
        // the text given to Load(); the expected 4 counts one more line ahead of it in the file.
        const std::string expected = std::string(c.message) + "\nfile \"" + Interaction::kEntityFile + "\", line 4";
        SCOPED_TRACE(c.entry);
        EXPECT_FATAL(Load("\n{\"crate\"\n " + std::string(c.entry) + "\n}"), expected);
        // The load was cut short, so whatever it left is dropped before the next entry is tried.
        Interaction::ClearInteractions();
    }
}
