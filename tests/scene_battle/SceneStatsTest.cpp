// The battle's statistics: casualties counted per player and by means,
// morale spread over squads, causes read back through the actor id remap,
// the reflected "Statistics" form and its rebuild with the player count.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBrain.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "entity/extenders/eBurning.h"
#include "units/extenders/eVitalityExtender.h"
#include "scene/battle/eSceneStats.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/inventory/eStuff.h"

#include <cctype>
#include <cmath>

using namespace SceneTest;
using namespace Scene::Stats;

namespace {

// Drives the battle's global statistics collector with hand-made events and text, and checks the
// counters, morale and causes that come out. Most tests start a small battle, look its units up by
// definition and order, and then report an event straight to the collector, so a unit can be the
// victim many times without dying. The collector, the current cause, the registered stuff and the
// id remaps are shared state that outlives a single call. Tests therefore reset the collector
// before counting, and the tear-down clears what the fixture does not own.
const char kRifleman[] = R"({entity human {Props "human"} {Brain "human"} {Extender "vitality"}})";
// Carries the same "human" brain as the rifleman, so the unchecked cast in Morale would hold for
// it too. It has no vitality extender, so its loss can only be reported, not caused through Kill.
const char kTank[] = R"({actor {Props "vehicle"} {Brain "human"}})";

class eStatsTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because the two definitions are added to what it sets up. They must
        // be in place before any Start names them.
        eSceneFixture::SetUp();
        Put("/entity/t/rifleman.def", kRifleman);
        Put("/entity/t/tank.def", kTank);
    }
    void TearDown() override
    {
        // Tests leave a kind in the current cause and register stuff with plain new. Both are
        // global, so without this a later test would inherit them, and a current cause of a kind
        // overrides what a victim says of its own death.
        CurrentCause().Clear();
        Stuff::UnloadAll();
        eSceneFixture::TearDown();
    }
    // Three players: 0 and 1 hostile, 0 and 2 allied.
    void StartBattle(const std::string& entities)
    {
        Start("", "{Players {count 3}} " + entities);
        // Each call sets one direction only, so both loops run over all three players. A player is
        // 2 to itself and 1 to the others, which leaves 1 and 2 hostile as well.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                Scene::SetPlayerRelation(a, b, a == b ? 2 : 1);
        // The alliance needs both directions, and it must come after the loops, which would set
        // the pair back to 1.
        Scene::SetPlayerRelation(0, 2, 2);
        Scene::SetPlayerRelation(2, 0, 2);
    }
    static eActor* Unit(const std::string& definition, int nth = 0)
    {
        // The count drops only on a matching definition, because && stops before nth-- otherwise.
        // With nth 1 the first match compares 1 and leaves 0, and the second match is returned.
        // Callers rely on the scene keeping its entities in the order the battle text names them.
        // Too few matches give null.
        for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
            if (entity->GetDefinitionName() == definition && nth-- == 0)
                return eActor::Cast(entity.Get());
        return nullptr;
    }
    static float Morale(const eActor* actor) { return static_cast<const Actor::eHumanBrain*>(actor->GetBrain())->GetMorale(); }
    static void Report(int32_t type, eActor* victim, eActor* attacker, int32_t kind, float value = 0.0f)
    {
        // Goes past the damage code: nothing is hurt, only the collector hears of it. A null
        // attacker leaves the event without a party, and value matters for health events, where a
        // loss is negative.
        eEvent event;
        event.type = type;
        event.entity = victim;
        event.kind = kind;
        event.value = value;
        event.party.SetEntity(attacker);
        GetCollector().Notify(event);
    }
    static std::string Written()
    {
        IO::eMemoryStream stream(1024);
        eSDLWriter writer(stream);
        GetCollector().Write(writer);
        // The writer is closed before the bytes are taken, and the string is built from the
        // stream's length, so no terminating zero is needed.
        writer.Close();
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    static std::string Squeezed(std::string text)
    {
        // Drops every space, even between a keyword and its value, so "{player 0}" compares as
        // "{player0}" and indentation cannot fail a test. The cast matters because isspace is
        // undefined for a negative char.
        std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
        return text;
    }
    static const eCasualtyProcessor::eCounters& Men(int player)
    {
        // Dereferences without a check, so the player must have a casualty processor, which means
        // the player count has to be set first.
        return GetCollector().GetCasualtyProcessor(player)->man;
    }
};

} // namespace

TEST_F(eStatsTest, CasualtiesCountByTheKillersSideAndMeans)
{
    StartBattle("{Entity \"rifleman\" {Player 0}} {Entity \"rifleman\" {Player 1}} {Entity \"rifleman\" {Player 2}} "
                "{Entity \"tank\" {Player 1}}");
    eActor* own = Unit("rifleman", 0);
    eActor* enemy = Unit("rifleman", 1);
    eActor* ally = Unit("rifleman", 2);
    eActor* tank = Unit("tank");
    ASSERT_TRUE(own && enemy && ally && tank);
    using C = eCasualtyProcessor;
    struct Case
    {
        const char* what;
        eActor* victim;
        eActor* killer; // null: party 255
        int32_t kind;
        bool vehicle;
        // A counter not listed here must stay at zero. The own kill lists no Shot although a
        // bullet did it, and the ally's death by fire lists only Ally: means are counted for
        // hostile kills alone.
        std::vector<std::pair<int, int>> zeroGains; // counters of player 0 that go up
        int enemyLost;                             // player 1's own losses
    };
    const Case cases[] = {
        {"a hostile soldier killed by a bullet", enemy, own, DamageBullet, false, {{C::Enemy, 1}, {C::Shot, 1}}, 1},
        {"a hostile vehicle killed by a blast", tank, own, DamageBlast, true, {{C::Enemy, 1}, {C::Blast, 1}}, 1},
        {"an own kill", own, own, DamageBullet, false, {{C::Own, 1}, {C::Lost, 1}}, 0},
        {"an ally killed", ally, own, DamageFire, false, {{C::Ally, 1}}, 0},
        {"a kill without a party", enemy, nullptr, DamageBullet, false, {}, 1},
        {"a hostile kill of no kind", enemy, own, DamageNone, false, {{C::Enemy, 1}}, 1},
    };
    for (const Case& c : cases) {
        // Each case starts from zero. The same enemy is the victim in three cases, and its losses
        // would otherwise add up to 3.
        GetCollector().Reset(3);
        Report(EventCasualty, c.victim, c.killer, c.kind);
        const C& zero = *GetCollector().GetCasualtyProcessor(0);
        const C::eCounters& counted = c.vehicle ? zero.vehicle : zero.man;
        const C::eCounters& other = c.vehicle ? zero.man : zero.vehicle;
        // Starts with all counters zero and is compared as a whole, so a counter that rises
        // unexpectedly fails the case as surely as one that does not rise.
        C::eCounters expected{};
        for (const auto& [counter, gain] : c.zeroGains)
            expected[size_t(counter)] = gain;
        EXPECT_EQ(counted, expected) << c.what;
        EXPECT_EQ(other, C::eCounters{}) << c.what;
        const C& one = *GetCollector().GetCasualtyProcessor(1);
        EXPECT_EQ((c.vehicle ? one.vehicle : one.man)[C::Lost], c.enemyLost) << c.what;
        // Only the ally belongs to player 2, so its loss shows there whoever killed it.
        EXPECT_EQ(GetCollector().GetCasualtyProcessor(2)->man[C::Lost], c.victim == ally ? 1 : 0) << c.what;
    }
}

TEST_F(eStatsTest, AVictimWithoutHumanOrVehicleTagsAndOtherEventsCountNothing)
{
    StartBattle("{Entity \"rifleman\" {Player 0}} {Entity \"truck\" {Player 1}}");
    Put("/entity/t/post.def", R"({actor {Brain "human"}})");
    GetCollector().Reset(3);
    // The victim is a soldier whose death would count, so the zeros below come from the type of
    // the event, not from the victim.
    Report(EventHit, Unit("rifleman"), Unit("rifleman"), DamageBullet);
    Report(EventShot, Unit("rifleman"), nullptr, DamageNone);
    for (int player = 0; player < 3; ++player) {
        EXPECT_EQ(GetCollector().GetCasualtyProcessor(player)->man, eCasualtyProcessor::eCounters{});
        EXPECT_EQ(GetCollector().GetCasualtyProcessor(player)->vehicle, eCasualtyProcessor::eCounters{});
    }
}

TEST_F(eStatsTest, ABurningHumansEarlierBulletCauseIsTheCauseOfItsDeath)
{
    // The order of the units differs from the player numbers: the victim is player 1's, the
    // shooter player 2's and the igniter player 0's. Each suspect has its own player, so the party
    // read back tells which cause was taken.
    StartBattle("{Entity \"rifleman\" {Player 1}} {Entity \"rifleman\" {Player 2}} {Entity \"rifleman\" {Player 0}}");
    eActor* victim = Unit("rifleman", 0);
    eActor* shooter = Unit("rifleman", 1);
    eActor* igniter = Unit("rifleman", 2);
    Entity::eBurning* fire = Entity::eBurning::OfEntity(victim, true);
    fire->heater.SetEntity(igniter);
    fire->SetOnFire(10.0f);

    eCause burning;
    burning.FromEntity(victim);
    EXPECT_EQ(burning.kind, DamageFire) << "a burning unit dies of the fire";
    EXPECT_EQ(burning.party.player, 0);

    // A reference into the victim itself, so the two writes below change what FromEntity finds.
    // Until now this cause held no kind and the fire was used.
    eCause& last = static_cast<eHuman*>(victim)->LastCause();
    last.kind = DamageBullet;
    last.party.SetEntity(shooter);
    eCause cause;
    cause.FromEntity(victim);
    EXPECT_EQ(cause.kind, DamageBullet);
    EXPECT_EQ(cause.party.player, 2);
    EXPECT_EQ(cause.party.GetUnit(), shooter);

    // The kill goes through the vitality extender, and player 2 gets the kill, not player 0.
    GetCollector().Reset(3);
    // No event is built by hand here: the extender has to work out the cause and tell the
    // collector. The fire still burns, so a wrong order of causes would credit player 0.
    Actor::eVitalityExtender::OfEntity(victim)->Kill();
    EXPECT_EQ(Men(2)[eCasualtyProcessor::Enemy], 1);
    EXPECT_EQ(Men(2)[eCasualtyProcessor::Shot], 1);
    EXPECT_EQ(Men(0)[eCasualtyProcessor::Enemy], 0);
    EXPECT_EQ(Men(1)[eCasualtyProcessor::Lost], 1);

    // A current cause of a kind wins over both.
    CurrentCause().kind = DamageCrush;
    cause.FromEntity(victim);
    EXPECT_EQ(cause.kind, DamageCrush);
}

TEST_F(eStatsTest, AWoundCostsMoraleAndTheEnemyAttackerGainsIt)
{
    StartBattle("{Entity \"rifleman\" {Player 1}} {Entity \"rifleman\" {Player 0}} {Entity \"rifleman\" {Player 1}}");
    eActor* victim = Unit("rifleman", 0);
    eActor* attacker = Unit("rifleman", 1);
    eActor* friendOfVictim = Unit("rifleman", 2);
    ASSERT_TRUE(attacker->IsOperatable()) << "relations hold only between operatable actors";
    // Morale starts at 100 and is held there, so the attacker is lowered first to leave room for a
    // gain.
    attacker->GetBrain()->ChangeMorale(-50.0f);
    ASSERT_FLOAT_EQ(Morale(attacker), 50.0f);

    // A change of -0.1 is worth 2 points each way: the victim goes from 100 to 98 and the attacker
    // from 50 to 52.
    Report(EventHealth, victim, attacker, DamageBullet, -0.1f);
    EXPECT_FLOAT_EQ(Morale(victim), 98.0f);
    EXPECT_FLOAT_EQ(Morale(attacker), 52.0f);

    // No gain for a friend, none for a rise of health; health below morale lowers it.
    Report(EventHealth, victim, friendOfVictim, DamageBullet, -0.1f);
    EXPECT_FLOAT_EQ(Morale(friendOfVictim), 100.0f);
    EXPECT_FLOAT_EQ(Morale(victim), 96.0f);
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(victim);
    vitality->SetRawHealth(30.0f);
    EXPECT_FLOAT_EQ(Morale(victim), 96.0f) << "the health property reports nothing";
    // Health of 20 lies below the morale of 96, so morale drops to 20 at once instead of by the
    // usual share.
    vitality->SetHealth(20.0f);
    EXPECT_FLOAT_EQ(Morale(victim), 20.0f) << "the wound brings morale down to the health percentage";

    // A health or a change that is no number leaves health and morale as they were.
    vitality->SetHealth(std::nanf(""));
    EXPECT_FLOAT_EQ(vitality->GetHealth(), 20.0f);
    // The attacker's 52 is checked too, because a NaN added to morale would stay in it for good.
    Report(EventHealth, victim, attacker, DamageBullet, std::nanf(""));
    EXPECT_FLOAT_EQ(Morale(victim), 20.0f);
    EXPECT_FLOAT_EQ(Morale(attacker), 52.0f);
}

TEST_F(eStatsTest, ADeathSpreadsOverTheSquadByNearnessAndRewardsTheKillersSquad)
{
    StartBattle("{Entity \"rifleman\" {Player 1}} {Entity \"rifleman\" {Player 1} {Position 200 0}} "
                "{Entity \"rifleman\" {Player 1} {Position 1000 0}} {Entity \"rifleman\" {Player 0}}");
    eActor* victim = Unit("rifleman", 0);
    eActor* near = Unit("rifleman", 1);
    eActor* far = Unit("rifleman", 2);
    eActor* killer = Unit("rifleman", 3);

    // A squad of one takes the whole amount.
    {
        // Its scope ends this squad before the victim joins the next one. The whole amount is 60,
        // so morale goes from 100 to 40, and the change after the block restores it.
        Actor::eSquad alone;
        alone.AddMember(*victim);
        Report(EventCasualty, victim, nullptr, DamageBullet);
        EXPECT_FLOAT_EQ(Morale(victim), 40.0f);
    }
    victim->GetBrain()->ChangeMorale(60.0f);

    // Weights 1 (the victim), 0.5 (200 of 400 away), 0 (beyond the radius),
    // and a member without the sharing flag takes no part.
    Actor::eSquad squad;
    squad.AddMember(*victim);
    squad.AddMember(*near);
    squad.AddMember(*far);
    Actor::eSquad killers;
    killers.AddMember(*killer, 0);
    // The weights add up to 1.5, so the 60 points split into 60 * 1 / 1.5 = 40 for the victim and
    // 60 * 0.5 / 1.5 = 20 for the near one. The far one loses nothing.
    Report(EventCasualty, victim, killer, DamageBullet);
    EXPECT_FLOAT_EQ(Morale(victim), 60.0f);
    EXPECT_FLOAT_EQ(Morale(near), 80.0f);
    EXPECT_FLOAT_EQ(Morale(far), 100.0f);
    // The reward of the first report was lost at the ceiling of 100. From 50 the second one shows
    // as 60.
    killer->GetBrain()->ChangeMorale(-50.0f);
    Report(EventCasualty, victim, killer, DamageBullet);
    EXPECT_FLOAT_EQ(Morale(killer), 60.0f) << "+10 of its own; its squad shares nothing";
}

TEST_F(eStatsTest, APartyReadBackTakesTheRemappedIdAndACauseFindsItsMeans)
{
    Start("");
    auto* rifle = new eStuff();
    // The cause below names the same tags the other way round, so the lookup has to compare sets
    // of tags, not text.
    rifle->nameTags.Parse("rifle kar98", ' ');
    Stuff::Register(rifle);
    // What an unknown name stands for.
    auto* dummy = new eStuff();
    dummy->nameTags.Parse("dummy_checker", ' ');
    Stuff::Register(dummy);
    // Actor 7 of the file being read was renumbered to 12 (the second pool starts at 0).
    Scene::ActorRegistrator()->PoolOf(7)->AddRemap(7, 12);
    TestSupport::LogCapture log;
    // Two causes in a row from one reader: id, player, unit kind, damage kind, then up to two
    // means. The second stops after its damage kind, so its means stay null, and its id 9 has no
    // remap and is kept.
    eSDLReader reader(eSDLSource{"7 1 \"rifleman\" 1 \"kar98 rifle\" \"bazooka\" 9 0 \"\" 3"});
    eCause cause;
    cause.Read(reader);
    EXPECT_EQ(cause.party.id, 12);
    EXPECT_EQ(cause.party.player, 1);
    EXPECT_EQ(cause.party.kind, eTag("rifleman"));
    EXPECT_EQ(cause.kind, DamageBullet);
    ASSERT_NE(cause.means, nullptr);
    EXPECT_EQ(cause.means, rifle) << "tags in any order name the kind";
    // An unknown name still gives an object, which keeps the name it was asked for, and the miss
    // is logged.
    ASSERT_NE(cause.means2, nullptr);
    EXPECT_EQ(cause.means2->GetName(), "bazooka");
    EXPECT_TRUE(log.Contains("Stuff 'bazooka' not found"));
    eCause plain;
    plain.Read(reader);
    EXPECT_EQ(plain.party.id, 9);
    EXPECT_EQ(plain.kind, DamageBlow);
    EXPECT_EQ(plain.means, nullptr);
    // The remap sits in the registrator's pool, not in the reader. The next test reads id 7 and
    // expects 7.
    Scene::ActorRegistrator()->PoolOf(7)->ClearRemaps();
}

TEST_F(eStatsTest, APartyNumberNoIdOrPlayerHoldsIsNoneNotTheUnitItsLowBitsAlias)
{
    Start("");
    const struct
    {
        const char* text;
        uint16_t id;
        uint8_t player;
        bool warns;
    } cases[] = {
        {"7 1 \"a\"", 7, 1, false},         {"65535 17 \"a\"", 65535, 17, false},
        {"65543 1 \"a\"", 0, 1, true},      {"-1 1 \"a\"", 0, 1, true},
        {"7 256 \"a\"", 7, kNoPlayer, true}, {"7 -2 \"a\"", 7, kNoPlayer, true},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so a warning from one cannot count for the next.
        TestSupport::LogCapture log;
        eSDLReader reader(eSDLSource{c.text});
        eParty party;
        party.Read(reader);
        EXPECT_EQ(party.id, c.id) << c.text;
        EXPECT_EQ(party.player, c.player) << c.text;
        EXPECT_EQ(!log.Lines().empty(), c.warns) << c.text;
    }
}

TEST_F(eStatsTest, ABlockNamingAnotherPlayerLeavesEachProcessorCountingForItsOwn)
{
    Start("");
    // The processors are built by the player count, and Read fills those that exist. The numbers 5
    // and 0 in the text must not move them to another player.
    Scene::SetPlayerCount(2);
    eSDLReader reader(eSDLSource{"{processor_0 {player 5} {man {lost 2}}} {processor_1 {player 0}}"});
    GetCollector().Read(reader);
    ASSERT_NE(GetCollector().GetCasualtyProcessor(0), nullptr);
    EXPECT_EQ(GetCollector().GetCasualtyProcessor(0)->player, 0);
    EXPECT_EQ(GetCollector().GetCasualtyProcessor(1)->player, 1);
    EXPECT_EQ(Men(0)[eCasualtyProcessor::Lost], 2) << "the counters go by position";
}

TEST_F(eStatsTest, TheStatisticsFormHasOneSectionPerProcessorAndCountersThatAreSet)
{
    Start("");
    Scene::SetPlayerCount(0);
    ASSERT_EQ(GetCollector().Processors().size(), 1u) << "only the morale processor";
    EXPECT_EQ(Squeezed(Written()), "{processor_0}");

    Scene::SetPlayerCount(2);
    // One casualty processor for each player and the morale processor last, so the morale
    // section's number shifts with the player count: processor_0 above, processor_2 here.
    ASSERT_EQ(GetCollector().Processors().size(), 3u);
    GetCollector().GetCasualtyProcessor(1)->man[eCasualtyProcessor::Lost] = 3;
    GetCollector().GetCasualtyProcessor(1)->vehicle[eCasualtyProcessor::Burn] = 1;
    const std::string saved = Written();
    // The same count again still rebuilds the processors, which proves that the values checked
    // after Read come from the saved text.
    Scene::SetPlayerCount(2);
    EXPECT_EQ(GetCollector().GetCasualtyProcessor(1)->man[eCasualtyProcessor::Lost], 0) << "a new count starts afresh";
    TestSupport::LogCapture log;
    eSDLReader reader(eSDLSource{saved});
    GetCollector().Read(reader);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
    EXPECT_EQ(GetCollector().GetCasualtyProcessor(1)->man[eCasualtyProcessor::Lost], 3);
    EXPECT_EQ(GetCollector().GetCasualtyProcessor(1)->vehicle[eCasualtyProcessor::Burn], 1);
    // A casualty section always names its player, even player 0, while counters at zero and groups
    // without a set counter are left out.
    EXPECT_EQ(Squeezed(saved), "{processor_0{player0}}{processor_1{player1}{man{lost3}}{vehicle{burn1}}}{processor_2}");
}

TEST_F(eStatsTest, AttacksAreRememberedByKeyUntilTheNextReset)
{
    Start("");
    CurrentCause().kind = DamageBlast;
    // Stores the current cause under the key. Clearing it afterwards makes sure that what
    // LoadAttack brings back comes from the record.
    GetCollector().SaveAttack(5);
    CurrentCause().Clear();
    // An unknown key returns false and leaves the current cause as it was.
    EXPECT_FALSE(GetCollector().LoadAttack(6));
    EXPECT_EQ(CurrentCause().kind, DamageNone);
    EXPECT_TRUE(GetCollector().LoadAttack(5));
    EXPECT_EQ(CurrentCause().kind, DamageBlast);
    // Keys are entities: two that share their low 32 bits are two records.
    if constexpr (sizeof(uintptr_t) > 4) {
        // The key high | 5 is 2^40 + 5, whose low 32 bits are 5. Cut to 32 bits, its DamageFire
        // would overwrite the DamageBlast kept under 5.
        const uintptr_t high = uintptr_t(1) << 40;
        CurrentCause().Clear();
        EXPECT_FALSE(GetCollector().LoadAttack(high | 5));
        CurrentCause().kind = DamageFire;
        GetCollector().SaveAttack(high | 5);
        EXPECT_TRUE(GetCollector().LoadAttack(5));
        EXPECT_EQ(CurrentCause().kind, DamageBlast);
    }
    // A new player count resets the collector, and the remembered attacks go with the counters.
    Scene::SetPlayerCount(4);
    CurrentCause().Clear();
    EXPECT_FALSE(GetCollector().LoadAttack(5));
}
