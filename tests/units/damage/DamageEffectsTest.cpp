// Area damage: energy conversions, the effect list's update order and
// nearest search, the "Damages" round trip, the description block forms and
// the cumulative charge's shared launcher parameters.
#include "tests/units/StuffTestSupport.h"

#include "core/eConsoleVar.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "core/eQuantControl.h"
#include "units/damage/eFireEffect.h"
#include "units/weapons/eStuffWeaponBullet.h"

#include <cmath>
#include <functional>

using namespace StuffTest;
using Damage::eEnergy;

namespace {

// A live blast wave for the tests: it lasts `quants` updates and may set off
// another effect while it updates.
class eTestBlast : public Damage::eEffect
{
public:
    explicit eTestBlast(const Damage::eEffectDesc& from) : desc(static_cast<const Damage::eEffectDescBlastwave&>(from)) {}
    const Damage::eEffectDesc* GetDesc() const override { return &desc; }
    void Start() override { ++starts; }
    bool Update() override
    {
        ++updates;
        if (onUpdate)
            onUpdate();
        return updates < quants;
    }

    Damage::eEffectDescBlastwave desc;
    int quants = 2;
    int updates = 0;
    int starts = 0;
    std::function<void()> onUpdate;
};

class DamageEffects : public eStuffFixture
{
protected:
    void SetUp() override
    {
        eStuffFixture::SetUp();
        Damage::RegisterEffectCreator(Damage::TypeBlastwave, [](const Damage::eEffectDesc& desc) -> Damage::eEffect* {
            return new eTestBlast(desc);
        });
    }
    void TearDown() override
    {
        Core::eConsoleVar::ResetValues();
        eStuffFixture::TearDown();
    }
    static eTestBlast* Blast(float x, float energy = 1.0f)
    {
        Damage::eEffectDescBlastwave desc;
        desc.energy = energy;
        auto* effect = static_cast<eTestBlast*>(desc.CreateEffect());
        effect->position = Vector3(x, 0.0f, 0.0f);
        return effect;
    }
    static Damage::eEffectList& List() { return Damage::GetEffectList(); }
};

} // namespace

TEST_F(DamageEffects, EnergyConvertsThroughRawEnergyAndAZeroFactorGivesZero)
{
    const struct
    {
        eEnergy energy;
        int32_t unit;
        float value;
    } cases[] = {
        {{0, 1.0f}, 1, 40.0f},      {{0, 1.0f}, 2, 0.2f},   {{0, 1.0f}, 5, 1.0f},  {{2, 1.0f}, 0, 5.0f},
        {{1, 40.0f}, 0, 1.0f},      {{5, 3.0f}, 5, 3.0f},   {{0, 1.0f}, 3, 0.0f},  {{3, 1.0f}, 0, 0.0f},
        {{4, 1.0f}, 1, 0.0f},       {{-1, 7.0f}, 0, 0.0f},  {{-1, 7.0f}, 5, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.energy.Get(c.unit), c.value, 1e-5f) << c.energy.unit << " -> " << c.unit;

    eEnergy none;
    none.Set(1, 80.0f);
    EXPECT_EQ(none.unit, 1) << "no unit yet: it takes the given one";
    EXPECT_FLOAT_EQ(none.value, 80.0f);
    none.Set(0, 1.0f);
    EXPECT_EQ(none.unit, 1);
    EXPECT_FLOAT_EQ(none.value, 40.0f);

    *Core::eConsoleVar::Find<float>("g_energyperhealth") = 0.0f;
    const float health = eEnergy(0, 1.0f).Get(1);
    EXPECT_EQ(health, 0.0f);
    EXPECT_FALSE(std::isnan(health) || std::isinf(health));
    EXPECT_EQ(eEnergy(1, 5.0f).Get(0), 0.0f);
}

TEST_F(DamageEffects, TheBlastHealthTableIsLinearBetweenItsPoints)
{
    const float cases[][2] = {{-1.0f, 0.0f}, {0.1f, 0.04f}, {0.2f, 0.08f}, {2.0f, 0.25f}, {55.0f, 0.6f}, {1e6f, 0.9f}};
    for (const auto& c : cases)
        EXPECT_NEAR(Damage::GetBlastHealthFraction(c[0]), c[1], 1e-6f) << c[0];
}

TEST_F(DamageEffects, AnEffectAddedWhileTheListUpdatesWaitsForTheNextPass)
{
    eTestBlast* first = Blast(0.0f);
    eTestBlast* second = Blast(1.0f);
    eTestBlast* spawned = Blast(2.0f);
    first->quants = 1;
    second->quants = 3;
    second->onUpdate = [&] {
        if (second->updates == 1)
            List().Add(spawned);
    };
    List().Add(first);
    List().Add(second);
    List().Update();
    EXPECT_EQ(spawned->updates, 0) << "not in the pass it was added in";
    ASSERT_EQ(List().Effects().size(), 2u);
    EXPECT_EQ(List().Effects()[0], second) << "the survivor, then the pending one";
    EXPECT_EQ(List().Effects()[1], spawned);
    EXPECT_TRUE(List().Pending().empty());
    List().Update();
    EXPECT_EQ(spawned->updates, 1);
    List().Clear();
    EXPECT_TRUE(List().Effects().empty());
}

TEST_F(DamageEffects, ApplyStartsTheEffectAndAnUnregisteredTypeLeavesNothing)
{
    Damage::eEffectDescBlastwave blast;
    Scene::Stats::eCause cause;
    cause.kind = Scene::Stats::DamageBlast;
    blast.Apply(Vector3(1, 2, 3), Vector3(0, 0, 1), cause);
    ASSERT_EQ(List().Effects().size(), 1u);
    auto* effect = static_cast<eTestBlast*>(List().Effects()[0]);
    EXPECT_EQ(effect->starts, 1);
    EXPECT_EQ(effect->cause.kind, Scene::Stats::DamageBlast);
    EXPECT_FLOAT_EQ(effect->position.z, 3.0f);
    // A type whose live class is not registered.
    Damage::RegisterEffectCreator(Damage::TypeFire, nullptr);
    Damage::eEffectDescFire fire;
    fire.Apply(Vector3(), Vector3(), cause);
    EXPECT_EQ(List().Effects().size(), 1u);
}

TEST_F(DamageEffects, FindNearestIgnoresTwentyUnitsAndKeepsTheEarlierOfEqualDistances)
{
    eTestBlast* far = Blast(20.0f);
    eTestBlast* left = Blast(-5.0f);
    eTestBlast* right = Blast(5.0f);
    List().Add(far);
    EXPECT_EQ(List().FindNearest(Vector3(), Damage::TypeBlastwave), nullptr) << "exactly 20 is outside";
    EXPECT_EQ(List().FindNearest(Vector3(0.001f, 0, 0), Damage::TypeBlastwave), far);
    List().Add(left);
    List().Add(right);
    EXPECT_EQ(List().FindNearest(Vector3(), Damage::TypeBlastwave), left);
    EXPECT_EQ(List().FindNearest(Vector3(), Damage::TypeFire), nullptr);
    // What a visual effect entity binds its shock wave to.
    left->desc.r1 = 80.0f;
    const Damage::eNearestEffect nearest = Damage::FindNearestEffect(Vector3(), Damage::TypeBlastwave);
    EXPECT_FLOAT_EQ(nearest.radius, 80.0f);
    EXPECT_EQ(nearest.visual, &left->visual);
    EXPECT_EQ(Damage::FindNearestEffect(Vector3(100, 0, 0), Damage::TypeBlastwave).visual, nullptr);
    List().Clear();
}

TEST_F(DamageEffects, TheDamagesBlockRoundTrips)
{
    eTestBlast* a = Blast(1.5f, 4.0f);
    a->desc.r0 = 20.0f;
    a->desc.r1 = 60.0f;
    a->cause.kind = Scene::Stats::DamageBlast;
    eTestBlast* b = Blast(-3.0f, 2.0f);
    List().Add(a);
    List().Add(b);
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        List().Write(writer);
        writer.Close();
    }
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(text.find("area 1 3"), std::string::npos) << text;
    List().Clear();

    eSDLReader reader(eSDLSource{text});
    List().Read(reader);
    ASSERT_EQ(List().Effects().size(), 2u);
    auto* backA = static_cast<eTestBlast*>(List().Effects()[0]);
    auto* backB = static_cast<eTestBlast*>(List().Effects()[1]);
    EXPECT_FLOAT_EQ(backA->desc.energy, 4.0f);
    EXPECT_FLOAT_EQ(backA->desc.r1, 60.0f);
    EXPECT_FLOAT_EQ(backA->position.x, 1.5f);
    EXPECT_EQ(backA->cause.kind, Scene::Stats::DamageBlast);
    EXPECT_EQ(backA->starts, 0) << "a loaded effect is not started again";
    EXPECT_FLOAT_EQ(backB->position.x, -3.0f);
    EXPECT_EQ(backB->cause.kind, Scene::Stats::DamageNone);
    List().Clear();

    eSDLReader empty(eSDLSource{""});
    List().Read(empty);
    EXPECT_TRUE(List().Effects().empty());
    eSDLReader wrong(eSDLSource{"{blastwave} {info}"});
    EXPECT_FATAL(List().Read(wrong), "unexpected token");
}

TEST_F(DamageEffects, DescriptionBlockForms)
{
    eSDLReader fireText(eSDLSource{"fire"});
    std::unique_ptr<Damage::eEffectDesc> fire(Damage::ReadEffectDesc(fireText));
    const auto& f = static_cast<const Damage::eEffectDescFire&>(*fire);
    EXPECT_FLOAT_EQ(f.radius, 0.0f);
    EXPECT_FLOAT_EQ(f.heating, 1.0f);
    EXPECT_EQ(f.timeMs, 0);
    EXPECT_EQ(fire->Describe(), "r = 0");
    EXPECT_EQ(fire->GetText(), "fire [r = 0]");

    eSDLReader blastText(eSDLSource{"BlastWave {energy 2} {area 1 1}"});
    std::unique_ptr<Damage::eEffectDesc> blast(Damage::ReadEffectDesc(blastText));
    EXPECT_FLOAT_EQ(blast->GetRadius(), 20.0f);

    eSDLReader cumulativeText(eSDLSource{"cumulative {distance 2} {damage 30}"});
    std::unique_ptr<Damage::eEffectDesc> cumulative(Damage::ReadEffectDesc(cumulativeText));
    EXPECT_FLOAT_EQ(static_cast<const Damage::eEffectDescCumulative&>(*cumulative).distance, 40.0f);
    EXPECT_FLOAT_EQ(cumulative->GetRadius(), 0.0f);
    EXPECT_EQ(cumulative->CreateEffect(), nullptr);

    eSDLReader projective(eSDLSource{"projective"});
    EXPECT_FATAL(Damage::ReadEffectDesc(projective), "Unsupported damage effect");
}

TEST_F(DamageEffects, TwoCumulativeShotsShareTheLaunchersParameters)
{
    Put("cumulative_launcher", "{weapon_bullet}");
    Put("cumulative_charge", "{bullet}");
    Stuff::LoadAll();
    std::vector<Damage::eCumulativeShot> shots;
    static std::vector<Damage::eCumulativeShot>* s_shots;
    s_shots = &shots;
    Damage::ProjectileServices().launch = [](const Damage::eCumulativeShot& shot) { s_shots->push_back(shot); };

    Damage::eEffectDescCumulative first, second;
    first.distance = 100.0f;
    first.damage = 2.0f;
    second.distance = 60.0f;
    second.damage = 5.0f;
    Scene::Stats::eCause cause;
    first.Apply(Vector3(0, 0, 0), Vector3(1, 0, 0), cause);
    second.Apply(Vector3(0, 1, 0), Vector3(0, 0, 1), cause);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].params, shots[1].params);
    const auto& values = static_cast<const eStuffWeaponBullet::eStuffWeaponBulletParams&>(*shots[1].params);
    EXPECT_FLOAT_EQ(values.aimRange, 60.0f);
    EXPECT_FLOAT_EQ(values.projectileDamage, 5.0f);
    EXPECT_FLOAT_EQ(values.healthDamage, 200.0f);
    EXPECT_FLOAT_EQ(shots[1].velocity.z, 50.0f);
    EXPECT_FLOAT_EQ(shots[1].maxRange, 60.0f);
    EXPECT_TRUE(Damage::CumulativeDebug().fired);
    EXPECT_FLOAT_EQ(Damage::CumulativeDebug().end.z, 60.0f);
}

// A burning time beyond what the milliseconds hold is the longest they hold,
// never the wrapped or undefined integer a plain conversion gives.
TEST_F(DamageEffects, AFireTimeBeyondTheMillisecondRangeIsClamped)
{
    const struct
    {
        const char* text;
        int32_t ms;
    } cases[] = {
        {"fire {time 2.5}", 2500},
        {"fire {time -1.5}", -1500},
        {"fire {time 3000000}", 2147483647},
        {"fire {time 1e30}", 2147483647},
        {"fire {time 1e40}", 2147483647},
        {"fire {time -1e30}", -2147483647 - 1},
        {"fire {time -1e40}", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        eSDLReader reader(eSDLSource{c.text});
        std::unique_ptr<Damage::eEffectDesc> fire(Damage::ReadEffectDesc(reader));
        EXPECT_EQ(static_cast<const Damage::eEffectDescFire&>(*fire).timeMs, c.ms) << c.text;
    }
}

// A saved effect whose type has no live class here has nowhere to put its
// state: a fatal error naming the type, not a crash on a null effect.
TEST_F(DamageEffects, ASavedEffectWithoutALiveClassIsAFatalErrorNamingIt)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"{cumulative {distance 1}} {data}", "Unsupported damage effect"},
        {"{health} {data}", "Unsupported damage effect \"health\""},
        {"{smoke} {data}", "Unknown damage effect type \"smoke\""},
        {"{blastwave} {data {Colour 1}}", "unexpected token"},
    };
    for (const auto& c : cases) {
        eSDLReader reader(eSDLSource{c.text});
        EXPECT_FATAL(List().Read(reader), c.message);
        EXPECT_TRUE(List().Effects().empty()) << c.text;
        List().Clear();
    }
}

// An update that clears the list (the scene destroyed from inside a quant)
// ends the walk: the list stays empty and the effect outlives its own call.
TEST_F(DamageEffects, AnUpdateThatClearsTheListEndsThePass)
{
    eTestBlast* first = Blast(0.0f);
    eTestBlast* second = Blast(1.0f);
    eTestBlast* third = Blast(2.0f);
    first->quants = 5;
    bool alive = false;
    second->onUpdate = [&] {
        List().Clear();
        alive = second->updates == 1; // still readable: the walk holds it
    };
    List().Add(first);
    List().Add(second);
    List().Add(third);
    third->AddRef(); // read after the clear
    List().Update();
    EXPECT_TRUE(alive);
    EXPECT_EQ(third->updates, 0) << "released by the clear, never updated";
    third->Release();
    EXPECT_TRUE(List().Effects().empty());
    EXPECT_TRUE(List().Pending().empty());
    List().Update();
    EXPECT_TRUE(List().Effects().empty());
}

// An effect that ends in a pass is released at once; a later effect of the
// same pass that looks for the nearest one (a blast whose hit spawns a
// visual bound to its wave) never meets the released one.
TEST_F(DamageEffects, TheNearestLookedUpDuringAPassIsNeverAnEndedEffect)
{
    eTestBlast* ended = Blast(0.0f);
    eTestBlast* looking = Blast(1.0f);
    ended->quants = 1;
    looking->quants = 3;
    Damage::eEffect* found = ended;
    looking->onUpdate = [&] { found = List().FindNearest(Vector3(), Damage::TypeBlastwave); };
    List().Add(ended);
    List().Add(looking);
    List().Update();
    EXPECT_EQ(found, looking);
    ASSERT_EQ(List().Effects().size(), 1u);
    EXPECT_EQ(List().Effects()[0], looking);
    List().Clear();
}

// A pass that has already let one effect go and moved a later one down its
// slots, then is cleared from inside an update (the scene going away):
// the clear meets each effect still held once, and only those.
TEST_F(DamageEffects, AClearAfterAnEndedAndAMovedEffectReleasesEachHeldOneOnce)
{
    eTestBlast* ended = Blast(0.0f);
    eTestBlast* moved = Blast(1.0f);
    eTestBlast* clearing = Blast(2.0f);
    ended->quants = 1;
    moved->quants = 5;
    // Two holds of the test's own: a second release by the clear shows as a
    // count, not as a freed effect.
    moved->AddRef();
    moved->AddRef();
    clearing->onUpdate = [&] { List().Clear(); };
    List().Add(ended);
    List().Add(moved);
    List().Add(clearing);
    List().Update();
    EXPECT_TRUE(List().Effects().empty());
    EXPECT_EQ(moved->updates, 1);
    EXPECT_EQ(moved->GetRefCount(), 2) << "the clear lets the list's one hold go";
    moved->Release();
    moved->Release();
}

// A fire applied at a point carries its description into the list, stays
// for its time and is gone after it; a saved one keeps its deadline, so the
// loaded fire ends when the saved one would have.
TEST_F(DamageEffects, AFireLastsItsTimeAndASavedOneKeepsItsStart)
{
    eQuantControl::Instance().ResetGameTime();
    eQuantControl::Instance().SetQuantPeriod(20);
    eSDLReader text(eSDLSource{"fire {radius 2} {heating 3} {time 0.1}"});
    std::unique_ptr<Damage::eEffectDesc> desc(Damage::ReadEffectDesc(text));
    Scene::Stats::eCause cause;
    cause.kind = Scene::Stats::DamageFire;
    desc->Apply(Vector3(5, 6, 7), Vector3(0, 0, 1), cause);
    ASSERT_EQ(List().Effects().size(), 1u);
    auto* fire = dynamic_cast<Damage::eEffectFire*>(List().Effects()[0]);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->position, Vector3(5, 6, 7));
    EXPECT_EQ(fire->cause.kind, Scene::Stats::DamageFire);
    const auto& carried = static_cast<const Damage::eEffectDescFire&>(*fire->GetDesc());
    EXPECT_FLOAT_EQ(carried.radius, 40.0f);
    EXPECT_FLOAT_EQ(carried.heating, 3.0f);
    EXPECT_EQ(carried.timeMs, 100);

    for (int i = 0; i < 3; ++i)
        eQuantControl::Instance().AdvanceTime();
    List().Update();
    ASSERT_EQ(List().Effects().size(), 1u) << "60 of its 100 ms";

    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        List().Write(writer);
        writer.Close();
    }
    const std::string saved(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    List().Clear();
    eSDLReader reader(eSDLSource{saved});
    List().Read(reader);
    ASSERT_EQ(List().Effects().size(), 1u) << saved;
    auto* back = dynamic_cast<Damage::eEffectFire*>(List().Effects()[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDeadline(), 100) << saved;
    for (int i = 0; i < 3; ++i)
        eQuantControl::Instance().AdvanceTime();
    List().Update();
    EXPECT_TRUE(List().Effects().empty()) << "120 ms after its start";
}

// The blast wave's "area" block in metres: stored in world units, written
// back in metres; an outer radius below the inner one is refused.
TEST_F(DamageEffects, TheBlastAreaIsHeldInWorldUnitsAndWrittenInMetres)
{
    const struct
    {
        const char* text;
        float r0, r1;
        const char* saved;
    } cases[] = {
        {"blastwave {area 1.5 3}", 30.0f, 60.0f, "area 1.5 3"},
        {"blastwave {area 1 1}", 20.0f, 20.0f, "area 1 1"},
    };
    for (const auto& c : cases) {
        eSDLReader reader(eSDLSource{c.text});
        std::unique_ptr<Damage::eEffectDesc> desc(Damage::ReadEffectDesc(reader));
        const auto& blast = static_cast<const Damage::eEffectDescBlastwave&>(*desc);
        EXPECT_FLOAT_EQ(blast.r0, c.r0) << c.text;
        EXPECT_FLOAT_EQ(blast.r1, c.r1) << c.text;
        EXPECT_FLOAT_EQ(desc->GetRadius(), c.r1);
        IO::eMemoryStream stream;
        {
            eSDLWriter writer(stream);
            desc->Save(writer);
            writer.Close();
        }
        const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        EXPECT_NE(text.find(c.saved), std::string::npos) << text;
    }
    eSDLReader wrong(eSDLSource{"blastwave {area 2 1}"});
    EXPECT_FATAL(Damage::ReadEffectDesc(wrong), "[eBlaswaveDamage::Load] r1 must be >= r0");
    eSDLReader unknown(eSDLSource{"blastwave {radius 2}"});
    EXPECT_FATAL(Damage::ReadEffectDesc(unknown), "unexpected token");
}
