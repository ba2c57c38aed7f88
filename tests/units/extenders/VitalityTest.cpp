// The vitality of actors: knock-outs, revival and death over the recording
// parts, the energy step by load and movement, movement limits, health
// commands, the health bar rule and the saved form (the older one included).
#include "units/extenders/eVitalityExtender.h"
#include "tests/ai/humans/HumanBreedTestSupport.h"

#include "tests/units/ActorTestSupport.h"
#include "ai/humans/eHuman.h"
#include "TestSupport.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntityServices.h"
#include "entity/eMovementMode.h"
#include "entity/eStatsCause.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace ActorTest;
using Actor::eVitalityExtender;

// A foot chassis that writes down the limit it is handed.
class eLimitChassis : public eRecChassis
{
public:
    void SetMovementModeLimit(int mode) override
    {
        movementModeLimit = mode;
        Note("chassis.limit " + std::to_string(mode));
    }
};

float g_carried = 0.0f;
float g_difficulty = 1.0f;

class Vitality : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Actor::RegisterVitality();
        eQuantControl::Instance().SetGameTime(5000);
        g_carried = 0.0f;
        g_difficulty = 1.0f;
        Entity::GameEntityServices().inventoryMass = [](const eGameEntity&) { return g_carried; };
        Actor::ActorServices().difficultyFactor = [](const eActor&, int index) {
            return index == 1 ? g_difficulty : 1.0f;
        };
        Scene::Stats::CurrentCause().Clear();
    }
    void TearDown() override
    {
        Actor::VitalityServices() = Actor::eVitalityServices();
        eActorFixture::TearDown();
    }

    // An actor with recording parts and a vitality read from the text.
    eVitalityExtender& Give(eActor& actor, const std::string& text = "{Health {max 100}}")
    {
        auto* vitality = static_cast<eVitalityExtender*>(actor.GetOrCreateExtender(eTag("vitality")));
        eSDLReader reader(eSDLSource{text});
        vitality->Load(reader);
        return *vitality;
    }
    eRefPtr<eActor> Unit(bool personage = false)
    {
        eRefPtr<eActor> actor = MakeActor();
        actor->SetChassis(limits = new eLimitChassis());
        actor->SetAbleFlag(Actor::AblePersonage, personage);
        actor->SetAbleFlag(Actor::AbleSelect, true);
        return actor;
    }
    static std::string Saved(eVitalityExtender& vitality, const Entity::eExtender* reference)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        vitality.Save(writer, reference);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    static std::string Joined()
    {
        std::string text;
        for (const std::string& call : Calls())
            text += (text.empty() ? "" : ", ") + call;
        return text;
    }

    eLimitChassis* limits = nullptr;
};

// A personage is knocked out, not killed, and a second kill while it lies
// dying does nothing; revived it has half its health and energy 0.5. A
// senseless unit that is no personage is revived on its way to death (at
// half health when it was dying).
TEST_F(Vitality, KnockOutReviveAndDeath)
{
    eRefPtr<eActor> hero = Unit(true);
    eVitalityExtender& heroLife = Give(*hero);
    heroLife.Kill();
    EXPECT_EQ(heroLife.GetState(), uint32_t(eVitalityExtender::StateSenseless | eVitalityExtender::StateDying));
    EXPECT_FLOAT_EQ(heroLife.GetHealth(), 0.0f);
    EXPECT_FLOAT_EQ(heroLife.GetEnergy(), 0.01f);
    EXPECT_EQ(brain->flags & Actor::eBrain::FlagOnBoard, 0u) << "the senseless mark is the vitality's, not bit 19";
    EXPECT_NE(hero->GetSensor().disabled & Actor::eSensor::kDisabledSenseless, 0);
    heroLife.SetHealth(-20.0f);
    heroLife.Kill();
    EXPECT_FLOAT_EQ(heroLife.GetHealth(), -20.0f) << "the second kill of a dying personage does nothing";
    heroLife.SetSenseless(false, false);
    EXPECT_EQ(heroLife.GetState(), 0u);
    EXPECT_FLOAT_EQ(heroLife.GetHealth(), 50.0f);
    EXPECT_FLOAT_EQ(heroLife.GetEnergy(), 0.5f);
    EXPECT_EQ(brain->flags & Actor::eBrain::FlagOnBoard, 0u);

    struct Row
    {
        bool dying;
        float health;
    };
    for (const Row& row : {Row{true, 50.0f}, Row{false, 30.0f}}) {
        eRefPtr<eActor> soldier = Unit();
        eVitalityExtender& life = Give(*soldier);
        life.SetHealth(30.0f);
        life.SetSenseless(true, row.dying);
        ASSERT_TRUE(life.IsSenseless());
        life.Kill();
        EXPECT_TRUE(life.IsDead()) << row.dying;
        EXPECT_FALSE(life.IsSenseless()) << row.dying;
        EXPECT_FLOAT_EQ(life.GetHealth(), row.health) << row.dying;
        life.Kill();
        EXPECT_TRUE(life.IsDead()) << "dead is final";
    }
}

// The death sequence tells the actor's parts in its fixed order.
TEST_F(Vitality, TheDeathSequenceSwitchesThePartsOffInOrder)
{
    eRefPtr<eActor> soldier = Unit();
    soldier->SetPlayerIfDifferent(1);
    eVitalityExtender& life = Give(*soldier);
    soldier->SetOperatable(true);
    soldier->SetActorFlag(eActor::FlagSelected, true);
    Calls().clear();
    life.Kill();
    // Losing "select" makes it inoperatable (the actor's own reaction follows),
    // then the brain, the cover, the weapons and the sensor.
    EXPECT_EQ(Joined(), "brain.operatable 0, sensor.clear, weaponry.reset, event operatable off, brain.reset 263, "
                        "cover.release, weaponry.stop, sensor.clear");
    EXPECT_FALSE(soldier->HasFlag(Actor::AbleSelect));
    EXPECT_FALSE(soldier->HasActorFlag(eActor::FlagSelected));
    EXPECT_NE(brain->flags & Actor::eBrain::FlagSuspended, 0u);
    EXPECT_FLOAT_EQ(life.GetEnergy(), 0.01f);
    EXPECT_TRUE(soldier->GetFogMark()) << "the current player's enemy keeps its fog mark";
}

// Energy moves by the rate of the row the movement picks, interpolated by
// the carried load between the thresholds; health regains 0.15 a step.
TEST_F(Vitality, TheStepSpendsEnergyByLoadAndMovement)
{
    const char text[] = "{Health {max 100} {current 50}} {Energy 50 {update {slow 0 10 20 30} {walk 1 2 3 4}"
                        " {fast -1 -2 -3 -4} {stand 5 5 5 5}}}";
    struct Row
    {
        float carried;
        bool moving;
        int mode;
        float energy;
    };
    const Row rows[] = {
        {30.0f, true, Actor::MovementSlow, 50.0f + 15.0f * 0.3f},   // midpoint of 10 and 20
        {70.0f, true, Actor::MovementSlow, 50.0f + 30.0f * 0.3f},   // the fourth value exactly
        {10.0f, true, Actor::MovementSpot, 50.0f + 1.5f * 0.3f},    // spot uses the walk row
        {0.0f, true, Actor::MovementAssault, 50.0f - 1.0f * 0.3f},  // assault the fast row
        {60.0f, false, Actor::MovementFast, 50.0f + 5.0f * 0.3f},   // standing
    };
    for (const Row& row : rows) {
        eRefPtr<eActor> soldier = Unit();
        eVitalityExtender& life = Give(*soldier, text);
        g_carried = row.carried;
        soldier->UpdateMass();
        limits->sentSignals = row.moving ? uint32_t(Actor::eChassis::SignalMoving) : 0u;
        limits->movementMode = row.mode;
        life.Regenerate();
        EXPECT_NEAR(life.GetEnergy(), row.energy, 1e-4f) << row.carried << " " << row.mode;
        EXPECT_FLOAT_EQ(life.GetHealth(), 50.15f);
    }
    // Energy stays within 0..100; nothing moves while dead or senseless.
    eRefPtr<eActor> soldier = Unit();
    eVitalityExtender& life = Give(*soldier, "{Energy 99 {update {stand 100 100 100 100}}}");
    life.Regenerate();
    EXPECT_FLOAT_EQ(life.GetEnergy(), 100.0f);
    life.SetSenseless(true, false);
    life.SetEnergy(40.0f);
    life.Regenerate();
    EXPECT_FLOAT_EQ(life.GetEnergy(), 40.0f);
}

// The quant event runs the step every 0.3 s of game time from a random phase.
TEST_F(Vitality, TheQuantEventStepsEveryThreeTenthsOfASecond)
{
    eRefPtr<eActor> soldier = Unit();
    eVitalityExtender& life = Give(*soldier, "{Health {max 100} {current 50} {inc 1}}");
    ASSERT_TRUE(life.Wants(eGameEntity::EventQuant));
    int steps = 0;
    float health = life.GetHealth();
    for (int quant = 0; quant < 60; ++quant) {
        soldier->NotifyExtenders(eGameEntity::EventQuant);
        if (life.GetHealth() != health)
            ++steps;
        health = life.GetHealth();
        eQuantControl::Instance().AdvanceTime();
    }
    EXPECT_GE(steps, 4) << "1.2 s of quants";
    EXPECT_LE(steps, 5);
    EXPECT_NEAR(life.GetHealth(), 50.0f + 0.3f * float(steps), 1e-4f);
}

// Limits {normal keep 20 enter 40} and {fast keep 50 enter 70}: a limit is
// kept down to its keep threshold and entered at its enter threshold; the
// chassis gets each limit.
TEST_F(Vitality, MovementLimitsAreKeptAndEntered)
{
    eRefPtr<eActor> soldier = Unit();
    eVitalityExtender& life = Give(*soldier, "{Energy {movement_limits {fast 50 70} {normal 20 40}}}");
    ASSERT_EQ(life.GetMovementLimits().size(), 2u);
    EXPECT_EQ(life.GetMovementLimits()[0].mode, Actor::MovementNormal) << "sorted by mode";
    struct Step
    {
        float energy;
        int limit;
    };
    const Step steps[] = {
        {80.0f, Actor::MovementFast},   {60.0f, Actor::MovementFast},  {45.0f, Actor::MovementNormal},
        {60.0f, Actor::MovementNormal}, {70.0f, Actor::MovementFast},  {30.0f, Actor::MovementSlow},
        {40.0f, Actor::MovementNormal}, {30.0f, Actor::MovementNormal}, {10.0f, Actor::MovementSlow},
    };
    for (const Step& step : steps) {
        life.SetEnergy(step.energy);
        life.ComputeMovementLimit();
        EXPECT_EQ(life.GetMovementLimit(), step.limit) << step.energy;
        EXPECT_EQ(limits->movementModeLimit, step.limit) << step.energy;
    }
    eRefPtr<eActor> free = Unit();
    eVitalityExtender& none = Give(*free, "{Energy 5}");
    none.ComputeMovementLimit();
    EXPECT_EQ(none.GetMovementLimit(), Actor::MovementFast) << "no entries: always fast";
    EXPECT_FATAL(Give(*Unit(), "{Energy {movement_limits {none 1 2}}}"), "unexpected token");
    EXPECT_FATAL(Give(*Unit(), "{Energy {stamina 3}}"), "unexpected token");
    EXPECT_FATAL(Give(*Unit(), "{Health {courage 3}}"), "unexpected token");
}

// Mission health texts set maximum and health together; a text that is no
// number warns and changes nothing.
TEST_F(Vitality, HealthCommands)
{
    struct Row
    {
        const char* health;
        const char* energy;
        float max, current, energyAfter;
    };
    const Row rows[] = {
        {"+10", "", 110.0f, 110.0f, 60.0f}, {"-10", "", 90.0f, 90.0f, 60.0f},   {"50", "", 50.0f, 50.0f, 60.0f},
        {"0x20", "120", 32.0f, 32.0f, 100.0f}, {"", "-5", 100.0f, 70.0f, 0.0f}, {"lots", "", 100.0f, 70.0f, 60.0f},
        {"+", "x", 100.0f, 70.0f, 60.0f},
        // A second sign, blanks or a signed hexadecimal are no number either:
        // "--10" would otherwise raise the maximum it was meant to lower.
        {"--10", "", 100.0f, 70.0f, 60.0f}, {"+-5", "", 100.0f, 70.0f, 60.0f}, {" 10", "", 100.0f, 70.0f, 60.0f},
        {"0x-5", "", 100.0f, 70.0f, 60.0f},
    };
    for (const Row& row : rows) {
        eRefPtr<eActor> soldier = Unit();
        eVitalityExtender& life = Give(*soldier, "{Health {max 100} {current 70}} {Energy 60}");
        TestSupport::LogCapture log;
        life.ApplyHealthCommand(row.health, row.energy);
        EXPECT_FLOAT_EQ(life.GetRawMaxHealth(), row.max) << row.health;
        EXPECT_FLOAT_EQ(life.GetRawHealth(), row.current) << row.health;
        EXPECT_FLOAT_EQ(life.GetEnergy(), row.energyAfter) << row.energy;
        const bool bad = row.max == 100.0f && row.current == 70.0f && row.health[0] != '\0';
        EXPECT_EQ(log.Contains("is no number"), bad) << row.health;
    }
}

// A difficulty factor of 0 floors at 0.00001 as the maximum does: health
// stays a finite number.
TEST_F(Vitality, AHealthFactorOfZeroLeavesAFiniteHealth)
{
    eRefPtr<eActor> soldier = Unit();
    eVitalityExtender& life = Give(*soldier);
    g_difficulty = 0.0f;
    EXPECT_FLOAT_EQ(life.GetMaxHealth(), eVitalityExtender::kMinMaxHealth);
    life.SetHealth(0.0f);
    EXPECT_TRUE(std::isfinite(life.GetRawHealth()));
    life.SetHealth(0.5f);
    EXPECT_TRUE(std::isfinite(life.GetRawHealth()));
    EXPECT_FLOAT_EQ(life.GetRawHealth(), 0.5f / eVitalityExtender::kMinMaxHealth);
    g_difficulty = 2.0f;
    life.SetHealth(60.0f);
    EXPECT_FLOAT_EQ(life.GetRawHealth(), 30.0f);
    EXPECT_FLOAT_EQ(life.GetHealth(), 60.0f);
    EXPECT_FLOAT_EQ(life.GetMaxHealth(), 200.0f);
    const uint16_t version = soldier->GetStateVersion();
    life.SetHealth(std::nanf(""));
    EXPECT_FLOAT_EQ(life.GetRawHealth(), 30.0f);
    life.SetHealth(40.0f);
    EXPECT_EQ(soldier->GetStateVersion(), uint16_t(version + 1)) << "sensors see the change";
}

// A human's "health" ability scales what the health reads; its "power"
// ability how heavy the load feels.
TEST_F(Vitality, TheHumansHealthAndPowerAbilities)
{
    Actor::VitalityServices().healthAbility = &Human::ApplyHealthAbility;
    Actor::VitalityServices().powerAbility = &Human::ApplyPowerAbility;
    eRefPtr<eHuman> human = eRefPtr<eHuman>::Adopt(new eHuman());
    eVitalityExtender& life = Give(*human, "{Health {max 100} {current 50}} {Energy 50 {update {stand 0 10 20 30}}}");
    HumanTest::GivePerks(*human, "{health {level \"tough\" 1.5}} {power {level \"strong\" 2}}",
                         "{health \"tough\"} {power \"strong\"}");
    EXPECT_FLOAT_EQ(life.GetMaxHealth(), 150.0f);
    EXPECT_FLOAT_EQ(life.GetHealth(), 75.0f);
    life.SetHealth(30.0f);
    EXPECT_FLOAT_EQ(life.GetRawHealth(), 20.0f);
    g_carried = 60.0f;
    human->UpdateMass();
    life.Regenerate();
    EXPECT_FLOAT_EQ(life.GetEnergy(), 50.0f + 15.0f * 0.3f) << "60 carried with twice the power weighs as 30";
    human->AssignBreedName(eTag());
    EXPECT_FLOAT_EQ(life.GetMaxHealth(), 100.0f);
}

TEST_F(Vitality, OnlyAnActorTakesOneAndTheErrorNamesTheDefinition)
{
    EXPECT_FATAL(Define("crate_with_life", "{game_entity {Extender \"vitality\"}}"),
                 "Vitality extender can be used only with Actor (crate_with_life)");
}

// A hit shows the bar for 1.7 s when the unit or its attacker is under the
// player's command, and not for a dead unit nor with ui_showHealthBar off.
TEST_F(Vitality, AHitShowsTheBarForThePlayersUnits)
{
    eRefPtr<eActor> soldier = Unit();
    eVitalityExtender& life = Give(*soldier);
    soldier->NotifyExtenders(13);
    EXPECT_EQ(soldier->GetStatusBar().GetDeadline(), 0) << "an AI unit hit by nobody";
    eRefPtr<eActor> player = Unit();
    player->GetBrain()->settings = 1;
    Scene::Stats::CurrentCause().party.SetEntity(player.Get());
    soldier->NotifyExtenders(13);
    EXPECT_EQ(soldier->GetStatusBar().GetDeadline(), 6700) << "hit by the player's unit";
    EXPECT_TRUE(life.Wants(eGameEntity::EventRender));
    Scene::Stats::CurrentCause().Clear();
    eRefPtr<eActor> dead = Unit();
    dead->GetBrain()->settings = 1;
    Give(*dead).Kill();
    dead->NotifyExtenders(13);
    EXPECT_EQ(dead->GetStatusBar().GetDeadline(), 0);
}

// Saved: the Dead or Dying block, then the health values that differ from
// the definition's, and the energy only when it is more than 1 from 100.
TEST_F(Vitality, SavingWritesWhatDiffers)
{
    eRefPtr<eActor> prototype = Unit();
    eVitalityExtender& reference = Give(*prototype, "{Health {max 80} {current 80} {inc 1}}");
    struct Row
    {
        float health;
        float energy;
        bool kill;
        bool personage;
        const char* text;
    };
    const Row rows[] = {
        {80.0f, 99.5f, false, false, ""},
        {80.0f, 98.5f, false, false, "{Energy 98.5}"},
        {40.0f, 100.0f, false, false, "{Health {current 40}}"},
        {40.0f, 100.0f, true, false, "{Dead}"},
        {40.0f, 100.0f, true, true, "{Dying}"},
    };
    for (const Row& row : rows) {
        eRefPtr<eActor> soldier = Unit(row.personage);
        eVitalityExtender& life = Give(*soldier, "{Health {max 80} {current 80} {inc 1}}");
        life.SetRawHealth(row.health);
        life.SetEnergy(row.energy);
        if (row.kill)
            life.Kill();
        std::string text = Saved(life, &reference);
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\t'; }),
                   text.end());
        EXPECT_NE(text.find(row.text), std::string::npos) << text;
        if (!*row.text) {
            EXPECT_EQ(text, "") << "energy 99.5 is not written";
        }
    }
    eRefPtr<eActor> fresh = Unit();
    const std::string all = Saved(Give(*fresh), nullptr);
    for (const char* word : {"max", "current", "inc"})
        EXPECT_NE(all.find(word), std::string::npos) << "without a reference every value: " << all;
}

// A saved game keeps an energy within 1 of full to the bit, which the
// other writes leave out.
TEST_F(Vitality, ASavedGameKeepsAnEnergyJustShortOfFull)
{
    eRefPtr<eActor> soldier = Unit();
    eVitalityExtender& before = Give(*soldier, "{Health {max 80} {current 80}}");
    before.SetEnergy(99.85f);
    EXPECT_EQ(Saved(before, nullptr).find("Energy"), std::string::npos) << "not a saved game";
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string text = Saved(before, nullptr);
    Scene::SetSaveContentMask(0);
    eRefPtr<eActor> back = Unit();
    eVitalityExtender& after = Give(*back, text);
    EXPECT_EQ(after.GetEnergy(), before.GetEnergy()) << text;
}

// What the saved form gives back, the older {Health n} {current} {state}
// form included: a dead or dying unit dies (or lies dying) at its refresh.
TEST_F(Vitality, SavedGamesComeBack)
{
    struct Row
    {
        const char* text;
        float max, health;
        uint32_t state;
    };
    const Row rows[] = {
        {"{Dead} {Health {max 80} {current -5}}", 80.0f, -5.0f, eVitalityExtender::StateDead},
        {"{Health {current 20} {inc 2}} {Energy 12}", 100.0f, 20.0f, 0},
        {"{Health 50} {current 12.5} {state 1}", 50.0f, 12.5f, eVitalityExtender::StateDead},
        {"{Health 50} {state 2}", 50.0f, 50.0f, eVitalityExtender::StateSenseless},
        {"{Health 50} {current 7} {state 0}", 50.0f, 7.0f, 0},
    };
    for (const Row& row : rows) {
        eRefPtr<eActor> soldier = Unit();
        eVitalityExtender& life = Give(*soldier, row.text);
        soldier->NotifyExtenders(eGameEntity::EventRefresh);
        EXPECT_FLOAT_EQ(life.GetRawMaxHealth(), row.max) << row.text;
        EXPECT_FLOAT_EQ(life.GetBaseMaxHealth(), row.max) << row.text;
        EXPECT_FLOAT_EQ(life.GetRawHealth(), row.health) << row.text;
        EXPECT_EQ(life.GetState(), row.state) << row.text;
    }
    eRefPtr<eActor> personage = Unit(true);
    eVitalityExtender& dying = Give(*personage, "{Dying}");
    personage->NotifyExtenders(eGameEntity::EventRefresh);
    EXPECT_TRUE(dying.IsSenseless() && dying.IsDying());
    EXPECT_FATAL(Give(*Unit(), "{current 1} {courage 2}"), "unexpected token");

    // Round trip of a wounded, tired unit.
    eRefPtr<eActor> tired = Unit();
    eVitalityExtender& before = Give(*tired, "{Health {max 90} {current 33} {inc 0.25}} {Energy 42}");
    eRefPtr<eActor> back = Unit();
    eVitalityExtender& after = Give(*back, Saved(before, nullptr));
    EXPECT_FLOAT_EQ(after.GetRawMaxHealth(), 90.0f);
    EXPECT_FLOAT_EQ(after.GetRawHealth(), 33.0f);
    EXPECT_FLOAT_EQ(after.GetRegeneration(), 0.25f);
    EXPECT_FLOAT_EQ(after.GetEnergy(), 42.0f);
}

// To the bit: the quant a regenerating or bleeding unit reaches its full
// health or its death in follows from these values.
TEST_F(Vitality, HealthAndEnergyComeBackBitForBit)
{
    eRefPtr<eActor> wounded = Unit();
    eVitalityExtender& before =
        Give(*wounded, "{Health {max 90.1234567} {current 33.3333333} {inc 0.123456789}} {Energy 42.4242424}");
    eRefPtr<eActor> back = Unit();
    eVitalityExtender& after = Give(*back, Saved(before, nullptr));
    EXPECT_EQ(after.GetRawMaxHealth(), before.GetRawMaxHealth());
    EXPECT_EQ(after.GetRawHealth(), before.GetRawHealth());
    EXPECT_EQ(after.GetRegeneration(), before.GetRegeneration());
    EXPECT_EQ(after.GetEnergy(), before.GetEnergy());
}

// A copy takes the health values, the energy and the tables, not the state.
TEST_F(Vitality, ACopyTakesTheValuesButNotTheState)
{
    eRefPtr<eActor> soldier = Unit();
    eVitalityExtender& life =
        Give(*soldier, "{Health {max 90} {current 33}} {Energy 42 {movement_limits {walk 1 2}} {load 5 6 7}}");
    life.Kill();
    eRefPtr<eVitalityExtender> copy =
        eRefPtr<eVitalityExtender>::Adopt(static_cast<eVitalityExtender*>(life.CreateEmpty()));
    copy->CopyFrom(life, 0);
    EXPECT_EQ(copy->GetState(), 0u);
    EXPECT_FLOAT_EQ(copy->GetRawHealth(), 33.0f);
    EXPECT_FLOAT_EQ(copy->GetEnergy(), 0.01f);
    EXPECT_EQ(copy->GetMovementLimits().size(), 1u);
    EXPECT_FLOAT_EQ(copy->GetThresholds()[3], 7.0f);
    EXPECT_EQ(copy->GetFlags(), life.GetFlags());
}

} // namespace
