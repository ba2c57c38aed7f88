// The mine in a running scene: which of its view groups show and whether it
// is drawn for the local player as it is laid, discovered, handed to
// another side, lifted and defused; the local player switching; its saved
// blocks and their reading back; bad blocks naming the file.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "animation/eView.h"
#include "data/eDDAFunction.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eDDAValue.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityCommands.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/extenders/eMineExtender.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "io/eIOStreamMemory.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneIds.h"

using namespace SceneTest;

namespace {

// The views hang on one bone, and their names are the words Shown returns, so renaming one here
// means changing the expected strings in the tests below.
const char kMine[] = R"({game_entity {Props "mine"}
  {Skeleton {Bone "b" {SpriteView {Name "mined_own"}} {SpriteView {Name "mined_enemy"}} {SpriteView {Name "defused"}}}}
  {Extender "mine"}})";

// A running total of the "change_state" events raised so far. It outlives a single test, which is
// why SetUp puts it back to 0; otherwise one test's events would be counted in the next.
int g_changes = 0;

// Does nothing but count: the interaction rules bind it to the mine's "change_state", so a test
// can tell a real change of state from a property that was merely written again.
class eCountChange : public Interaction::eAction
{
public:
    void Execute(Interaction::eInfo&) override { ++g_changes; }
};
// The string is the name the rules in SetUp use for the action, so the two must stay alike.
Interaction::ActionRegistration g_countChange{"count_change", &Interaction::MakeAction<eCountChange>};

class MineExtender : public eSceneFixture
{
protected:
    // The action is registered and both rule files are put in place before LoadInteractions runs,
    // since the entity rules refer to "count_change" by name. The mine's definition is also in
    // place before a test calls Start with a map that names it.
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Interaction::RegisterAction(g_countChange);
        Put(Interaction::kEntityFile, R"({entities {"mine" {on "change_state" {count_change}}}})");
        Put(Interaction::kEffectsFile, "{effects}");
        Interaction::LoadInteractions();
        Put("/entity/demo/mine.def", kMine);
        g_changes = 0;
    }
    void TearDown() override
    {
        // The interactions were loaded on top of the base fixture, so they are cleared before it
        // is torn down.
        Interaction::ClearInteractions();
        eSceneFixture::TearDown();
    }
    // Players 0 and 2 are allies, both enemies of player 1.
    static void Sides()
    {
        // In these calls 1 stands for enemies and 2 for allies. Each pair is set in both
        // directions, so a lookup gives the same answer whichever player comes first. Players
        // above 2 get no relation here.
        for (auto [a, b, relation] : {std::tuple{0, 1, 1}, {0, 2, 2}, {1, 2, 1}}) {
            Scene::SetPlayerRelation(a, b, relation);
            Scene::SetPlayerRelation(b, a, relation);
        }
    }
    static DDA::ePropertyPath Path(const char* where)
    {
        DDA::ePropertyPath path(where);
        path.SetTrailing(false);
        return path;
    }
    // The type of the value passed decides what is packed: bool for "mine/mined" and
    // "mine/defused", int for "mine/miner". The miner is written as player + 1, so 2 means player
    // 1. A failed assertion leaves this helper alone, and the calling test runs on.
    template <class T> static void Set(eGameEntity& mine, const char* where, T value)
    {
        DDA::eValue packed;
        DDA::Pack(value, packed);
        ASSERT_TRUE(DDA::SetProperty(mine, Path(where), packed, nullptr)) << where;
    }
    // Takes a plain player number and adds the 1 that the called function expects: player 2 is
    // passed as 3 and then shows up as 2 in GetSeeners.
    static void AddSeener(eGameEntity& mine, int player)
    {
        std::vector<DDA::eValue> values(1);
        DDA::Pack(player + 1, values[0]);
        ASSERT_TRUE(DDA::CallWithValues(mine, Path("mine/AddSeener"), nullptr, &values, nullptr));
    }
    // The shown groups, as "own", "enemy", "defused" joined by spaces.
    static std::string Shown(eGameEntity& mine)
    {
        // Whole view names are joined, so comparing with a single name also proves that the other
        // groups are hidden. Two groups showing at once would give two names with a space between
        // them, and none showing gives an empty string.
        std::string shown;
        mine.GetSkeleton()->ForEachView(-1, [&](eView& view) {
            if (!view.HasFlag(eView::FlagHidden))
                shown += (shown.empty() ? "" : " ") + view.GetName().Str();
        });
        return shown;
    }
    static std::string Seeners(const Entity::eMineExtender& mine)
    {
        std::string text;
        // The seeners are bytes; to_string promotes them to int and prints a number, where
        // appending the byte itself would add a character.
        for (uint8_t seener : mine.GetSeeners())
            text += (text.empty() ? "" : " ") + std::to_string(seener);
        return text;
    }
    // Gives the exact text the extender saves, line ends included. The writer is closed before the
    // stream is read, so that the text is complete, and the length comes from the stream instead
    // of a search for a terminating zero.
    static std::string Write(Entity::eMineExtender& mine)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        mine.Save(writer, nullptr);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
};

} // namespace

// One mine through a life; each step names what is done, then the local
// player, whether the mine is drawn, the groups shown, the seeners and how
// many "change_state" events were raised so far.
TEST_F(MineExtender, ViewsAndDrawingFollowTheSidesOfTheLocalPlayer)
{
    Start("{Entity \"mine\" 0x21 {Position 100 100}}");
    Sides();
    eGameEntity* mine = Scene::FindEntityById(0x21);
    ASSERT_NE(mine, nullptr);
    Entity::eMineExtender* extender = Entity::eMineExtender::OfEntity(mine);
    ASSERT_NE(extender, nullptr);

    // The local player is set before the step's action, while the other fields are expected after
    // it. The count of changes is a total since the start of the test, not the number raised by
    // that step.
    struct Step
    {
        const char* what;
        int local;
        bool drawn;
        const char* shown;
        const char* seeners;
        int changes;
    };
    // The rows build on each other: each starts from the state the one before left, so they can't
    // be reordered or dropped singly. The seeners show it: "2" stays through both hand-overs,
    // which is why player 0 sees the mine again through its ally once it is back with player 1,
    // and lifting empties the list.
    const Step steps[] = {
        {"unlaid", 0, true, "", "", 0},
        {"laid by 1", 1, true, "mined_own", "", 1},
        {"local 0: an enemy", 0, false, "mined_enemy", "", 1},
        {"local 2: the enemy's ally", 2, false, "mined_enemy", "", 1},
        {"2 sees it", 2, true, "mined_enemy", "2", 1},
        {"local 0: its ally saw it", 0, true, "mined_enemy", "2", 1},
        {"0 sees it too: already visible", 0, true, "mined_enemy", "2", 1},
        {"local 1: its own", 1, true, "mined_own", "2", 1},
        {"laid again, not changing", 1, true, "mined_own", "2", 1},
        {"handed to 0", 1, false, "mined_enemy", "2", 1},
        {"local 2: its ally's", 2, true, "mined_own", "2", 1},
        {"handed back to 1: seen by 2 still", 0, true, "mined_enemy", "2", 1},
        {"lifted", 0, true, "", "", 2},
        {"defused", 0, true, "defused", "", 2},
        {"laid by 1 again", 0, false, "mined_enemy", "", 3},
        {"hidden entity: the drawn flag stays", 2, false, "mined_enemy", "", 3},
        {"shown again, to the enemy: not drawn", 2, false, "mined_enemy", "", 3},
        {"hidden, local 1, shown again: drawn", 1, true, "mined_own", "", 3},
    };
    // The row's text picks the action. A row whose text has no branch below, such as "local 1: its
    // own", just switches the local player, so a reworded row must be reworded in its branch too
    // or its action is silently left out.
    for (const Step& step : steps) {
        const std::string what = step.what;
        Scene::SetCurrentPlayer(step.local);
        if (what == "laid by 1" || what == "laid by 1 again") {
            // Two properties are written but the total rises by one: laying raises the event,
            // naming the miner does not. The later hand-overs leave the total alone for the same
            // reason.
            Set(*mine, "mine/mined", true);
            Set(*mine, "mine/miner", 2);
        } else if (what == "2 sees it") {
            AddSeener(*mine, 2);
        } else if (what == "0 sees it too: already visible") {
            // Player 0 already sees the mine through its ally 2, so the list stays "2" and does
            // not grow.
            AddSeener(*mine, 0);
        } else if (what == "laid again, not changing") {
            // The mine is laid already, so writing true again raises no event and keeps the
            // seeners.
            Set(*mine, "mine/mined", true);
        } else if (what == "handed to 0") {
            Set(*mine, "mine/miner", 1);
        } else if (what == "handed back to 1: seen by 2 still") {
            Set(*mine, "mine/miner", 2);
        } else if (what == "lifted") {
            Set(*mine, "mine/mined", false);
            EXPECT_EQ(extender->GetMiner(), Scene::kNoPlayer) << "lifting forgets the miner";
        } else if (what == "defused") {
            // The mine was lifted in the row before, so this shows the "defused" group on a mine
            // that is not laid, and raises no event. Laying it again in the next row replaces that
            // group with a "mined" one.
            Set(*mine, "mine/defused", true);
        } else if (what == "hidden entity: the drawn flag stays") {
            // While the entity is hidden the local player passes through 1, the mine's own side,
            // and back to 2, an enemy. The groups follow the player, but the mine must not come
            // into view.
            mine->SetInactive(true);
            Scene::SetCurrentPlayer(1);
            Scene::SetCurrentPlayer(2);
        } else if (what == "shown again, to the enemy: not drawn") {
            mine->SetInactive(false);
        } else if (what == "hidden, local 1, shown again: drawn") {
            // The local player is 1 already from the top of the loop; setting it again while the
            // mine is hidden must not bring it out. Showing the entity does, because its own side
            // is looking.
            mine->SetInactive(true);
            Scene::SetCurrentPlayer(1);
            EXPECT_FALSE(mine->IsActive()) << "hidden";
            mine->SetInactive(false);
        }
        // IsActive answers for both causes at once: it is false when the entity was made inactive
        // and also when the local player may not see the mine.
        EXPECT_EQ(mine->IsActive(), step.drawn) << what;
        EXPECT_EQ(Shown(*mine), step.shown) << what;
        EXPECT_EQ(Seeners(*extender), step.seeners) << what;
        EXPECT_EQ(g_changes, step.changes) << what;
        // Checked after every step: a mine takes part in the simulation exactly while it is not
        // laid.
        EXPECT_EQ(mine->HasGameFlag(eGameEntity::FlagSimulationAble), !extender->IsMined()) << what;
    }
    DDA::eValue value;
    // The property reads back in the same player + 1 form it is written in, whereas GetMiner gives
    // the plain player number.
    ASSERT_TRUE(DDA::GetProperty(*mine, Path("mine/miner"), value, nullptr));
    EXPECT_EQ(DDA::ToString(value), std::string("2")) << "player 1 reads as 2";
}

// An enemy's mine carried and let go: shown again by its place or by its
// carrier, it is still not drawn for the local player; its own side sees it.
TEST_F(MineExtender, AnEnemysMineShownAgainByItsPlaceOrCarrierStaysUndrawn)
{
    // Both places use the same bone and differ just in TurnOff, so a difference between them comes
    // from the hiding and not from where the mine sits.
    Put("/entity/demo/sapper_cart.def", R"({game_entity {Skeleton {Bone "b" {Bone "rack"}}}
      {Placer {Place "hidden" {LinkBone "rack"} {TurnOff {Visible}}} {Place "open" {LinkBone "rack"}}}})");
    Start("{Entity \"mine\" 0x21 {Position 100 100}} {Entity \"sapper_cart\" 0x22 {Position 140 100}}");
    Sides();
    eGameEntity* mine = Scene::FindEntityById(0x21);
    eGameEntity* cart = Scene::FindEntityById(0x22);
    ASSERT_TRUE(mine && cart);
    Scene::SetCurrentPlayer(1);
    Set(*mine, "mine/mined", true);
    Set(*mine, "mine/miner", 2);
    struct Step
    {
        const char* what;
        int local;
        bool drawn;
    };
    // These rows build on each other too. The mine goes into the open place in the third row and
    // stays there while its carrier is undrawn and drawn; the sixth row releases it, which leaves
    // it free to enter the hiding place again in the last.
    const Step steps[] = {
        {"in the hiding place", 1, false},
        {"let go of the hiding place, enemy", 0, false},
        {"in the open place, enemy", 0, false},
        {"carrier undrawn", 0, false},
        {"carrier drawn again, enemy", 0, false},
        {"carrier undrawn, then drawn for its own side", 1, true},
        {"let go of the hiding place, own side", 1, true},
    };
    for (const Step& step : steps) {
        const std::string what = step.what;
        Scene::SetCurrentPlayer(step.local);
        const int hidden = cart->GetPlacer().FindPlaceIndex(eTag("hidden"));
        const int open = cart->GetPlacer().FindPlaceIndex(eTag("open"));
        if (what == "in the hiding place") {
            ASSERT_TRUE(Entity::LinkToCarrier(*mine, *cart, hidden)) << what;
        } else if (what.rfind("let go of the hiding place", 0) == 0) {
            if (what == "let go of the hiding place, own side") {
                ASSERT_TRUE(Entity::LinkToCarrier(*mine, *cart, hidden)) << what;
                EXPECT_FALSE(mine->IsActive()) << what << ": hidden by its place";
            }
            // ReleasePlace hands back the occupant it let go, which proves that the mine was
            // really seated there.
            ASSERT_EQ(cart->GetPlacer().ReleasePlace(hidden), mine) << what;
        } else if (what == "in the open place, enemy") {
            ASSERT_TRUE(Entity::LinkToCarrier(*mine, *cart, open)) << what;
        } else if (what == "carrier undrawn") {
            cart->SetDrawn(false);
        } else if (what == "carrier drawn again, enemy") {
            cart->SetDrawn(true);
        } else if (what == "carrier undrawn, then drawn for its own side") {
            cart->SetDrawn(false);
            // Even for its own side the mine is out of view while its carrier is undrawn.
            EXPECT_FALSE(mine->IsActive()) << what;
            cart->SetDrawn(true);
            ASSERT_EQ(cart->GetPlacer().ReleasePlace(open), mine) << what;
        }
        EXPECT_EQ(mine->IsActive(), step.drawn) << what;
        // The choice of group depends on the local player alone in these rows: player 1 gets
        // "mined_own" even while the mine lies hidden and undrawn.
        EXPECT_EQ(Shown(*mine), step.local == 1 ? "mined_own" : "mined_enemy") << what;
    }
}

// A place that hides its occupant keeps it hidden: neither a change of the
// local player nor its carrier coming out of a hiding place of its own draws
// a mine or a crate there; taken out, its own side sees the mine.
TEST_F(MineExtender, APlaceThatHidesItsOccupantKeepsItHiddenWhenItsCarrierComesOut)
{
    // Here both places hide their occupant, and the ferry's hold hides the cart in turn, which
    // makes two levels of hiding. The crate has no mine extender, so it shows that the rule
    // belongs to the place and not to the mine.
    Put("/entity/demo/sapper_cart.def", R"({game_entity {Skeleton {Bone "b" {Bone "rack"} {Bone "box"}}}
      {Placer {Place "hidden" {LinkBone "rack"} {TurnOff {Visible}}} {Place "boxed" {LinkBone "box"} {TurnOff {Visible}}}}})");
    Put("/entity/demo/ferry.def", R"({game_entity {Skeleton {Bone "b" {Bone "deck"}}}
      {Placer {Place "hold" {LinkBone "deck"} {TurnOff {Visible}}}}})");
    Put("/entity/demo/crate_box.def", R"({game_entity {Skeleton {Bone "b"}}})");
    Start("{Entity \"mine\" 0x21 {Position 100 100}} {Entity \"sapper_cart\" 0x22 {Position 140 100}}"
          "{Entity \"ferry\" 0x23 {Position 180 100}} {Entity \"crate_box\" 0x24 {Position 120 100}}");
    Sides();
    eGameEntity* mine = Scene::FindEntityById(0x21);
    eGameEntity* cart = Scene::FindEntityById(0x22);
    eGameEntity* ferry = Scene::FindEntityById(0x23);
    eGameEntity* crate = Scene::FindEntityById(0x24);
    ASSERT_TRUE(mine && cart && ferry && crate);
    Scene::SetCurrentPlayer(1);
    Set(*mine, "mine/mined", true);
    Set(*mine, "mine/miner", 2);
    // The starting point matters: the mine is in view before it is seated, so its vanishing below
    // is the work of the place.
    ASSERT_TRUE(mine->IsActive()) << "its own side sees it";
    Entity::ePlacer& placer = cart->GetPlacer();
    ASSERT_TRUE(Entity::LinkToCarrier(*mine, *cart, placer.FindPlaceIndex(eTag("hidden"))));
    ASSERT_TRUE(Entity::LinkToCarrier(*crate, *cart, placer.FindPlaceIndex(eTag("boxed"))));
    EXPECT_FALSE(mine->IsActive());
    EXPECT_FALSE(crate->IsActive());
    // The switch ends on player 1, who would see the mine in the open, so what keeps it out of
    // view is the place and not the enemy's side.
    Scene::SetCurrentPlayer(0);
    Scene::SetCurrentPlayer(1);
    EXPECT_FALSE(mine->IsActive()) << "the local player changed";
    // Hiding the cart and letting it out again turns the cart's own drawing off and on. That must
    // reach neither occupant, since each is still held by a place that hides it.
    ASSERT_TRUE(Entity::LinkToCarrier(*cart, *ferry, ferry->GetPlacer().FindPlaceIndex(eTag("hold"))));
    EXPECT_FALSE(cart->IsActive());
    ASSERT_EQ(ferry->GetPlacer().ReleasePlace(ferry->GetPlacer().FindPlaceIndex(eTag("hold"))), cart);
    EXPECT_TRUE(cart->IsActive()) << "the cart came out";
    EXPECT_FALSE(mine->IsActive()) << "the mine stays in its hiding place";
    EXPECT_FALSE(crate->IsActive()) << "the crate stays in its hiding place";
    ASSERT_EQ(placer.ReleasePlace(placer.FindPlaceIndex(eTag("hidden"))), mine);
    EXPECT_TRUE(mine->IsActive()) << "taken out, for its own side";
    ASSERT_EQ(placer.ReleasePlace(placer.FindPlaceIndex(eTag("boxed"))), crate);
    EXPECT_TRUE(crate->IsActive()) << "taken out";
}

// Compares the written text exactly, then sends both mines through a saved game. Saved blocks and
// SetMiner use the plain player number, unlike the "mine/miner" property, which is one higher.
TEST_F(MineExtender, TheSavedBlocksHoldOnlyWhatIsSetAndReadBack)
{
    // The second mine gets its values from its own block in the map and is never laid, which sets
    // what is read apart from what is worth writing.
    Start("{Entity \"mine\" 0x21 {Position 100 100}}\n"
          "{Entity \"mine\" 0x22 {Position 140 100} {Extender \"mine\" {Time 2.5} {Miner 200} {Seeners 4}}}");
    Sides();
    Scene::SetCurrentPlayer(0);
    Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(Scene::FindEntityById(0x21));
    Entity::eMineExtender* odd = Entity::eMineExtender::OfEntity(Scene::FindEntityById(0x22));
    ASSERT_TRUE(mine && odd);
    EXPECT_EQ(Write(*mine), "") << "an unlaid mine writes no block";
    EXPECT_FLOAT_EQ(odd->GetTime(), 2.5f);
    EXPECT_EQ(odd->GetMiner(), 200) << "kept raw";
    // Miner 200 and the time of 2.5 were both read, yet neither is written back; the seeners are,
    // although the mine is not laid.
    EXPECT_EQ(Write(*odd), "{Seeners 4}\r\n") << "neither a miner of no player nor the time is written";

    Set(*Scene::FindEntityById(0x21), "mine/mined", true);
    // The plain number: the same miner set through the property would be 4.
    mine->SetMiner(3);
    for (int player : {1, 5})
        AddSeener(*Scene::FindEntityById(0x21), player);
    EXPECT_EQ(Seeners(*mine), "1 5");
    // Writing this property leaves the mine laid, so both {Mined} and {Defused} are saved. The
    // detector's DefuseMines, tested further down, ends with the mine no longer laid.
    Set(*Scene::FindEntityById(0x21), "mine/defused", true);
    EXPECT_EQ(Write(*mine), "{Mined}\r\n{Defused}\r\n{Miner 3}\r\n{Seeners 1 5}\r\n");

    // Through a saved game and back.
    const std::string saves = "@/profiles/tester/save/mines/";
    manager->SaveGame(saves);
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    // Looked up again by id, because the pointers taken before Unload belong to the scene that was
    // dropped.
    Entity::eMineExtender* back = Entity::eMineExtender::OfEntity(Scene::FindEntityById(0x21));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsMined());
    EXPECT_TRUE(back->IsDefused());
    EXPECT_EQ(back->GetMiner(), 3);
    EXPECT_EQ(Seeners(*back), "1 5");
    Entity::eMineExtender* oddBack = Entity::eMineExtender::OfEntity(Scene::FindEntityById(0x22));
    ASSERT_NE(oddBack, nullptr);
    EXPECT_EQ(Seeners(*oddBack), "4");
    EXPECT_FALSE(oddBack->IsMined());
}

// A game saved with an enemy's mine and restarted: the loaded mine is
// hidden from the same local player and still follows it afterwards.
TEST_F(MineExtender, ARestartedGameHidesTheEnemysMineAndStillFollowsTheLocalPlayer)
{
    Start("{Entity \"mine\" 0x21 {Position 100 100}}");
    Sides();
    // The mine is laid while its own side is the local player, and the player goes back to 0
    // before saving, so the game is saved with the mine out of view.
    Scene::SetUserPlayer(0);
    Scene::SetCurrentPlayer(1);
    Set(*Scene::FindEntityById(0x21), "mine/mined", true);
    Set(*Scene::FindEntityById(0x21), "mine/miner", 2);
    Scene::SetCurrentPlayer(0);
    ASSERT_FALSE(Scene::FindEntityById(0x21)->IsActive());
    manager->SaveGame("@/profiles/tester/save/restart/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Restart();

    eGameEntity* mine = Scene::FindEntityById(0x21);
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(Scene::GetCurrentPlayer(), 0);
    struct Step
    {
        int local;
        bool drawn;
        const char* shown;
    };
    // The first row sets the player that is already current, so it checks the mine as it was
    // loaded; the others check that it still reacts. With no local player the mine is drawn and
    // shows its own side's group. Sides is not called again, so the rows rest on the relations in
    // force after the restart.
    for (const Step& step : {Step{0, false, "mined_enemy"}, {1, true, "mined_own"}, {2, false, "mined_enemy"},
                             {Scene::kNoPlayer, true, "mined_own"}, {0, false, "mined_enemy"}}) {
        Scene::SetCurrentPlayer(step.local);
        EXPECT_EQ(mine->IsActive(), step.drawn) << "local " << step.local;
        EXPECT_EQ(Shown(*mine), step.shown) << "local " << step.local;
    }
    EXPECT_FALSE(mine->HasGameFlag(eGameEntity::FlagSimulationAble)) << "a laid mine stays out of the simulation";
    // The plain number again: the 2 written through the property is player 1.
    EXPECT_EQ(Entity::eMineExtender::OfEntity(mine)->GetMiner(), 1);
}

// The extra reference keeps the entity alive after it leaves the world, so that its state can
// still be looked at.
TEST_F(MineExtender, AMineGoneFromTheWorldNoLongerFollowsTheLocalPlayer)
{
    Start("{Entity \"mine\" 0x21 {Position 100 100}}");
    Sides();
    eGameEntity* entity = Scene::FindEntityById(0x21);
    ASSERT_NE(entity, nullptr);
    eRefPtr<eGameEntity> kept(entity);
    Scene::SetCurrentPlayer(1);
    Set(*entity, "mine/mined", true);
    Set(*entity, "mine/miner", 2);
    ASSERT_TRUE(entity->IsActive());
    entity->Destroy(0);
    eQuantControl::Instance().RunQuant();
    // Player 0 is an enemy of the miner, so a mine that still followed the local player would go
    // out of view here; staying active proves that it no longer does.
    Scene::SetCurrentPlayer(0);
    EXPECT_TRUE(entity->IsActive()) << "taken out of the world, it heard no more";
    kept = nullptr;
    // Whatever freed it, the next change reaches nobody.
    Scene::SetCurrentPlayer(1);
}

// The word x among the seeners stands on the third line of the definition, after two line breaks,
// and that is the line number looked for in the error. Start has to throw: coming back from it
// normally is itself a failure.
TEST_F(MineExtender, ABadBlockNamesTheFileAndLine)
{
    Put("/entity/demo/badmine.def", "{game_entity {Props \"mine\"}\n{Extender \"mine\"\n {Mined} {Seeners 1 x}}}");
    try {
        Start("{Entity \"badmine\" 0x21 {Position 100 100}}");
        ADD_FAILURE() << "no error";
    } catch (const TestSupport::FatalError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("badmine.def"), std::string::npos) << what;
        EXPECT_NE(what.find("3"), std::string::npos) << what;
    }
}

// The demo mission lays a mine for each of two enemy sides: the local
// player's own shows, the enemy's is not drawn until someone friendly sees it.
TEST_F(eShippedFixture, TheDemoHidesTheEnemysMineFromTheLocalPlayer)
{
    StartDemo();
    RunQuants(2);
    ASSERT_EQ(Scene::GetCurrentPlayer(), 0);
    eGameEntity* enemy = Scene::FindEntityById(0x80A0);
    eGameEntity* own = Scene::FindEntityById(0x80A1);
    ASSERT_TRUE(enemy && own);
    ASSERT_TRUE(Entity::eMineExtender::OfEntity(enemy) && Entity::eMineExtender::OfEntity(own));
    // Player 1 laid this one, so switching the local player to 1 and back must swap which of the
    // two mines is drawn, and then swap it back.
    EXPECT_EQ(Entity::eMineExtender::OfEntity(enemy)->GetMiner(), 1);
    EXPECT_FALSE(enemy->IsActive());
    EXPECT_TRUE(own->IsActive());
    Scene::SetCurrentPlayer(1);
    EXPECT_TRUE(enemy->IsActive()) << "its own side sees it";
    EXPECT_FALSE(own->IsActive());
    Scene::SetCurrentPlayer(0);
    EXPECT_FALSE(enemy->IsActive());
}

// A soldier's mine detector defuses the mines an enemy laid strictly within
// its radius, and no other: not its own side's or an ally's, not one lying
// unarmed, not one at the rim or beyond.
TEST_F(MineExtender, TheDetectorDefusesOnlyArmedMinesOfTheEnemyWithinItsRadius)
{
    // The detector stands at x 100 with a radius of 100, for player 0. The mine at 150 is 50 away
    // and is defused; the one at 200 is exactly 100 away and is spared, because the rim does not
    // count. The unarmed, own and allied mines lie within 40, so distance can't be what spares
    // them.
    const struct
    {
        uint16_t id;
        float x;
        bool laid;
        int miner; // the property's value: player + 1
        bool defused;
    } rows[] = {
        {0x21, 150, true, 2, true},   // an enemy's, 50 away
        {0x22, 120, false, 2, false}, // unarmed
        {0x23, 130, true, 1, false},  // the detector's own side
        {0x24, 140, true, 3, false},  // an ally's
        {0x25, 200, true, 2, false},  // at the rim
        {0x26, 260, true, 2, false},  // beyond it
    };
    std::string map;
    // The ids are written in decimal here, 0x21 as 33, and name the same entities as the
    // hexadecimal constants used for lookup.
    for (const auto& row : rows)
        map += "{Entity \"mine\" " + std::to_string(row.id) + " {Position " + std::to_string(int(row.x)) + " 100}}\n";
    Start(map);
    Sides();
    for (const auto& row : rows) {
        eGameEntity* mine = Scene::FindEntityById(row.id);
        ASSERT_NE(mine, nullptr) << row.id;
        // The unarmed mine gets neither property, so the miner in its row is never applied.
        if (row.laid) {
            Set(*mine, "mine/mined", true);
            Set(*mine, "mine/miner", row.miner);
        }
    }
    // The soldier is not placed in the scene; the centre, the radius and the side come in as
    // arguments, the last as a plain player number.
    eRefPtr<eHuman> sapper = eRefPtr<eHuman>::Adopt(new eHuman());
    // Taking the first mine's own height for the centre keeps height out of the distance to it,
    // which leaves the 50 along x.
    const float z = Scene::FindEntityById(0x21)->GetPosition().z;
    sapper->DefuseMines(Vector3(100.0f, 100.0f, z), 100.0f, 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(Scene::FindEntityById(row.id));
        EXPECT_EQ(mine->IsDefused(), row.defused);
        // Defusing by the detector also ends the laid state, so a mine remains laid just when it
        // was laid and then spared.
        EXPECT_EQ(mine->IsMined(), row.laid && !row.defused);
    }
}
