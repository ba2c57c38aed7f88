// Units carried from one mission of a campaign into the next: what a slot
// holds, when the file is written, and how the units come back.
#include "SceneFixture.h"

#include "ChildReport.h"

#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/frontend/eNavigation.h"
#include "io/eResourceName.h"
#include "profile/eProfiles.h"
#include "scene/battle/eCarryOver.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneKeywords.h"
#include "units/actor/eActor.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const char kCart[] = R"({game_entity {Skeleton {Bone "b" {Bone "seat_bone"}}}
  {Placer {Place "seat" {LinkBone "seat_bone"}} {Place "inner"}}})";
const char kMission[] = "{Entity \"cart\" 0x8001 {Position 100 100}}\n{Entity \"crate\" 0x8002}\n"
                        "{Entity \"crate\" 0x8003}\n{Entity \"crate\" 0x8004 {Position 500 500}}\n"
                        "{Link 0x8002 {0x8001 \"seat\"}}\n{Link 0x8003 {0x8001 \"inner\"}}\n"
                        "{Tags \"crew\" 0x8002}\n{Tags \"no_carryover\" 0x8003}\n{Tags \"spare\" 0x8004}";

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class CarryOver : public SceneTest::eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/cart.def", kCart);
        // The user folder is the process's: an earlier test's file may be there.
        std::filesystem::remove_all(IO::ExpandPath("@/profiles/tester/carryover/"));
        static User::eProfile tester("tester");
        User::SetCurrentProfile(tester);
        // The carry-over follows the current page location.
        GUI::Navigation::Build();
        GUI::Navigation::eDP_Location* campaign = GUI::Navigation::Root()->FindOrCreateChild(eTag("east"));
        first = campaign->FindOrCreateChild(eTag("m1"));
        second = campaign->FindOrCreateChild(eTag("m2"));
        GoTo("m1");
    }
    void TearDown() override
    {
        User::ShutdownProfiles();
        GUI::Navigation::Reset();
        eSceneFixture::TearDown();
    }
    static Scene::eCarryOverStorage& Store() { return *Scene::CarryOverStorage(); }
    static std::vector<eEntity*> Ids(std::initializer_list<uint16_t> ids)
    {
        std::vector<eEntity*> list;
        for (uint16_t id : ids)
            list.push_back(Scene::FindEntityById(id));
        return list;
    }
    // The first mission: the cart with its crew and a spare crate stored, won.
    void WinFirst()
    {
        Start("", kMission);
        ASSERT_NE(Scene::FindEntityById(0x8002)->GetPlaceLink().GetCarrier(), nullptr) << "the crew sits in the cart";
        Store().Store(eTag("convoy"), Ids({0x8001, 0x8002}));
        Store().Store(eTag("spare"), Ids({0x8004}));
        eEventMessage(Scene::kEventGameOver, 0, 1).Send();
        manager->Unload();
    }
    static void GoTo(const char* mission)
    {
        GUI::Navigation::GoToRoot();
        GUI::Navigation::GoToChild("east");
        GUI::Navigation::GoToChild(mission);
    }
    GUI::Navigation::eDP_Location* first = nullptr;
    GUI::Navigation::eDP_Location* second = nullptr;
};

} // namespace

TEST_F(CarryOver, AWonMissionWritesItsSlotsWithTheCrewOnceAndWithoutWhatStaysBehind)
{
    ASSERT_NE(Scene::CarryOverStorage(), nullptr);
    WinFirst();
    EXPECT_EQ(Store().SlotCount(), 0u) << "game over empties the store";
    const std::string file = Scene::CarryOverFile("east/m1/");
    EXPECT_EQ(file, "@/profiles/tester/carryover/east/m1");
    const std::string text = SceneTest::ReadUserFile(file);
    EXPECT_EQ(Count(text, "{\"convoy\""), 1u) << text;
    EXPECT_EQ(Count(text, "{\"spare\""), 1u) << text;
    EXPECT_EQ(Count(text, "{Entity \"cart\" 0x8001"), 1u) << text;
    EXPECT_EQ(Count(text, "{Entity \"crate\" 0x8002"), 1u) << "given and also in the cart: written once\n" << text;
    EXPECT_EQ(Count(text, "0x8003"), 0u) << "no_carryover stays behind\n" << text;
    EXPECT_EQ(Count(text, "{Link 0x8002"), 1u) << text;
}

TEST_F(CarryOver, ALostMissionWritesNothingAndTheFirstMissionLoadsNothing)
{
    Start("", kMission);
    TestSupport::LogCapture log;
    EXPECT_FALSE(Store().Load(eTag("convoy")));
    EXPECT_TRUE(log.Contains("Carry over : can't load slots for first mission in campaign"));
    Store().Store(eTag("convoy"), Ids({0x8001}));
    Store().Store(eTag("convoy"), Ids({0x8004}));
    EXPECT_TRUE(log.Contains("Carry over : slot \"convoy\" already filled"));
    Store().Store(eTag("empty"), {});
    EXPECT_TRUE(log.Contains("Carry over : no entities in slot \"empty\""));
    eEventMessage(Scene::kEventGameOver, 0, 0).Send();
    EXPECT_EQ(Store().SlotCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath(Scene::CarryOverFile("east/m1/"))));
}

TEST_F(CarryOver, TheNextMissionRestoresEachSlotHiddenAndTagged)
{
    WinFirst();
    GoTo("m2");
    Start("", "{Entity \"crate\" 0x8001 {Position 900 900}}");
    const size_t before = Scene().GetEntities().size();
    ASSERT_TRUE(Store().Load(eTag("convoy")));
    ASSERT_EQ(Scene().GetEntities().size(), before + 2);
    eGameEntity* cart = nullptr;
    eGameEntity* crew = nullptr;
    for (size_t i = before; i < Scene().GetEntities().size(); ++i) {
        eEntity* entity = Scene().GetEntities()[i].Get();
        (entity->GetDefinitionName() == "cart" ? cart : crew) = static_cast<eGameEntity*>(entity);
    }
    ASSERT_TRUE(cart && crew);
    EXPECT_NE(cart->GetSlotId(), 0x8001) << "the clashing id was renumbered";
    EXPECT_TRUE(cart->IsInactive());
    EXPECT_TRUE(cart->GetTags().Contains(eTag("hidden")));
    EXPECT_TRUE(cart->GetTags().Contains(eTag("slot_convoy")));
    EXPECT_NEAR(cart->GetPosition().x, 100.0f, 0.01f);
    EXPECT_EQ(crew->GetPlaceLink().GetCarrier(), cart) << "the crew is back in its place";
    EXPECT_TRUE(crew->GetTags().Contains(eTag("crew")));
    EXPECT_FALSE(crew->GetTags().Contains(eTag("slot_convoy")));

    ASSERT_TRUE(Store().Load(eTag("spare")));
    EXPECT_EQ(Scene().GetEntities().size(), before + 3) << "each load reads its own block";
    EXPECT_TRUE(static_cast<eGameEntity*>(Scene().GetEntities().back().Get())->GetTags().Contains(eTag("slot_spare")));
    ASSERT_TRUE(Store().Load(eTag("nothing")));
    EXPECT_EQ(Scene().GetEntities().size(), before + 3);
}

TEST_F(CarryOver, ADamagedFileOrARefusedPathIsAWarning)
{
    WinFirst();
    const std::string file = Scene::CarryOverFile("east/m1/");
    std::ofstream(IO::ExpandPath(file), std::ios::binary) << "{\"convoy\" {Entity \"cart\" 0x8001 {Position";
    GoTo("m2");
    Start("", "{Fog 1}");
    TestSupport::LogCapture log;
    EXPECT_FALSE(Store().Load(eTag("convoy")));
    EXPECT_TRUE(log.Contains("carryover/east/m1")) << "the warning names the file";

    for (const char* path : {"east/../../x/", "east/a:b/", "east//m1/", "./m1/"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Scene::CarryOverFile(path), "");
    }
    GUI::Navigation::Root()->FindOrCreateChild(eTag(".."))->FindOrCreateChild(eTag("m"));
    GUI::Navigation::GoToRoot();
    GUI::Navigation::GoToChild("..");
    GUI::Navigation::GoToChild("m");
    Store().Store(eTag("x"), {Scene().GetEntities().front().Get()});
    EXPECT_FALSE(Store().WriteFile());
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath("@/profiles/carryover")));
}

// A disk that fills while the slots are written: the write that comes back
// short fails the file with a warning naming it and the reason, the file of
// the last win stays as it was, no temporary is left, and the slots are
// written once there is room again.
TEST_F(CarryOver, SlotsWrittenOntoAFullDiskKeepTheOldFile)
{
    WinFirst();
    const std::string file = Scene::CarryOverFile("east/m1/");
    const std::string before = SceneTest::ReadUserFile(file);
    ASSERT_GT(before.size(), 64u);
    Start("", kMission);
    Store().Store(eTag("convoy"), Ids({0x8001, 0x8002, 0x8004}));
    const std::string report = TestSupport::RunInChild([&] {
        std::string problems;
        TestSupport::LogCapture log;
        TestSupport::LimitFileSize(before.size() / 2);
        if (Store().WriteFile())
            problems += "written onto the full disk\n";
        if (!log.Contains("carryover/east/m1") || !log.Contains("File too large"))
            problems += "no warning names the file and the reason\n";
        if (SceneTest::ReadUserFile(file) != before)
            problems += "the old file changed\n";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(IO::ExpandPath("@/profiles/tester/")))
            if (entry.path().string().find(".s_tmp") != std::string::npos)
                problems += entry.path().string() + " is left\n";
        TestSupport::LiftFileSizeLimit();
        if (!Store().WriteFile() || SceneTest::ReadUserFile(file) == before)
            problems += "not written once there is room\n";
        return problems;
    });
    EXPECT_EQ(report, "");
}

// A carried actor's Brain block goes with it and comes back onto the actor
// as it was renumbered in the next mission, not onto the one holding its old
// id. (The brains' own state is not saved yet: the block is the one read.)
TEST_F(CarryOver, ACarriedBrainLandsOnTheRenumberedActor)
{
    Start("", "{Entity \"truck\" 0x8001 {Position 100 100}}\n{Brain 0x8001 {Mode 2}}");
    Store().Store(eTag("guard"), Ids({0x8001}));
    eEventMessage(Scene::kEventGameOver, 0, 1).Send();
    manager->Unload();
    const std::string file = SceneTest::ReadUserFile(Scene::CarryOverFile("east/m1/"));
    EXPECT_TRUE(Has(file, "{Brain 0x8001")) << file;

    GoTo("m2");
    Start("", "{Entity \"truck\" 0x8001 {Position 900 900}}\n{Brain 0x8001 {Mode 5}}");
    eGameEntity* resident = Scene::FindEntityById(0x8001);
    ASSERT_NE(resident, nullptr);
    ASSERT_TRUE(Store().Load(eTag("guard")));
    eEntity* back = Scene().GetEntities().back().Get();
    ASSERT_NE(eActor::Cast(back), nullptr);
    EXPECT_NE(back->GetSlotId(), 0x8001);
    std::vector<std::string> residents, carried;
    for (const Scene::eKeptBlock& kept : Scene().GetKeptBlocks())
        if (kept.keyword == Scene::BlockBrain)
            (kept.entity.Get() == back ? carried : residents).push_back(kept.text);
    EXPECT_EQ(carried, std::vector<std::string>{"{Mode 2}"});
    EXPECT_EQ(residents, std::vector<std::string>{"{Mode 5}"});
    // The renumbering belonged to the slot's text: a later reference to
    // 0x8001 means the resident again.
    uint16_t id = 0x8001;
    Scene::RemapEntityId(id);
    EXPECT_EQ(id, 0x8001);
}

// A carried table lists the carried box at rest on it: the next mission
// renumbered the box, whose old id a resident there holds. The table's move
// wakes the carried box, not the resident (the list was read before the box
// was renumbered).
TEST_F(CarryOver, ACarriedTablesMoveWakesTheCarriedBoxOnItNotTheOneHoldingItsOldId)
{
    Put("/entity/t/table.def", R"({game_entity {Skeleton {Bone "b"}}})");
    Put("/entity/t/box.def", R"({game_entity {Skeleton {Bone "b"}}
        {Volume "box" {Bone "b"} {Position 0 0 7} {Box 16 16 14}} {Simulation {Able}}})");
    Start("", "{Entity \"table\" 0x8001 {Position 100 100}}\n{Entity \"box\" 0x8002 {Position 100 100 30}}");
    eGameEntity* table = Scene::FindEntityById(0x8001);
    eGameEntity* box = Scene::FindEntityById(0x8002);
    ASSERT_TRUE(table && box);
    table->AddRestingEntity(*box);
    Store().Store(eTag("load"), Ids({0x8001, 0x8002}));
    eEventMessage(Scene::kEventGameOver, 0, 1).Send();
    manager->Unload();
    const std::string file = SceneTest::ReadUserFile(Scene::CarryOverFile("east/m1/"));
    ASSERT_TRUE(Has(file, "{Supports 32770}")) << file;
    ASSERT_LT(file.find("{Entity \"table\""), file.find("{Entity \"box\"")) << file;

    GoTo("m2");
    Start("", "{Entity \"box\" 0x8002 {Position 900 900}}");
    eGameEntity* resident = Scene::FindEntityById(0x8002);
    ASSERT_NE(resident, nullptr);
    const size_t before = Scene().GetEntities().size();
    ASSERT_TRUE(Store().Load(eTag("load")));
    ASSERT_EQ(Scene().GetEntities().size(), before + 2);
    eGameEntity* carriedTable = nullptr;
    eGameEntity* carriedBox = nullptr;
    for (size_t i = before; i < Scene().GetEntities().size(); ++i) {
        eEntity* entity = Scene().GetEntities()[i].Get();
        (entity->GetDefinitionName() == "table" ? carriedTable : carriedBox) = static_cast<eGameEntity*>(entity);
    }
    ASSERT_TRUE(carriedTable && carriedBox);
    ASSERT_NE(carriedBox->GetSlotId(), 0x8002) << "renumbered";
    EXPECT_FALSE(carriedBox->IsSimulating()) << "placed by the load, the table has not moved";
    carriedTable->Placement().T.x += 5.0f;
    carriedTable->UpdatePlacement(3, 0);
    EXPECT_TRUE(carriedBox->IsSimulating());
    EXPECT_FALSE(resident->IsSimulating());
}

// A carried table lists a box at rest on it that stayed behind: the next
// mission has a resident of the box's id. The table's move wakes nobody (it
// woke the resident before).
TEST_F(CarryOver, ACarriedTableForgetsTheBoxLeftBehindOnIt)
{
    Put("/entity/t/table.def", R"({game_entity {Skeleton {Bone "b"}}})");
    Put("/entity/t/box.def", R"({game_entity {Skeleton {Bone "b"}}
        {Volume "box" {Bone "b"} {Position 0 0 7} {Box 16 16 14}} {Simulation {Able}}})");
    Start("", "{Entity \"table\" 0x8001 {Position 100 100}}\n{Entity \"box\" 0x8002 {Position 100 100 30}}");
    eGameEntity* table = Scene::FindEntityById(0x8001);
    eGameEntity* box = Scene::FindEntityById(0x8002);
    ASSERT_TRUE(table && box);
    table->AddRestingEntity(*box);
    Store().Store(eTag("load"), Ids({0x8001}));
    eEventMessage(Scene::kEventGameOver, 0, 1).Send();
    manager->Unload();
    const std::string file = SceneTest::ReadUserFile(Scene::CarryOverFile("east/m1/"));
    ASSERT_TRUE(Has(file, "{Supports 32770}")) << file;
    ASSERT_FALSE(Has(file, "{Entity \"box\"")) << file;

    GoTo("m2");
    Start("", "{Entity \"box\" 0x8002 {Position 900 900}}");
    eGameEntity* resident = Scene::FindEntityById(0x8002);
    ASSERT_NE(resident, nullptr);
    const size_t before = Scene().GetEntities().size();
    ASSERT_TRUE(Store().Load(eTag("load")));
    ASSERT_EQ(Scene().GetEntities().size(), before + 1);
    eGameEntity* carried = static_cast<eGameEntity*>(Scene().GetEntities()[before].Get());
    carried->Placement().T.x += 5.0f;
    carried->UpdatePlacement(3, 0);
    EXPECT_FALSE(resident->IsSimulating());
}

// The physics state a carried slot's load reads (a body at rest off the
// ground and in the water, a list of bodies at rest on a table) is its own:
// none is left once the slot is in, and a mission started after it whose
// entities have those ids starts them as every entity starts (down, dry,
// with nothing on the table). Nor does a load take up what a read it did not
// start left behind. Before, a later spawn of the same id took it all up.
TEST_F(CarryOver, TheRestoredPhysicsOfASlotIsGoneOnceItIsIn)
{
    Put("/entity/t/table.def", R"({game_entity {Skeleton {Bone "b"}}})");
    Put("/entity/t/box.def", R"({game_entity {Skeleton {Bone "b"}}
        {Volume "box" {Bone "b"} {Position 0 0 7} {Box 16 16 14}} {Simulation {Able}}})");
    const std::string slot = "{\"load\"\r\n{Entity \"box\" 0x8005 {Position 100 100 30}"
                             " {Simulation {Grounded 0}{InWater 1}}}\r\n"
                             "{Entity \"table\" 0x8006 {Position 100 100} {Supports 32775}}\r\n}\r\n";
    const std::string mission = "{Entity \"box\" 0x8005 {Position 300 300 30}}\n"
                                "{Entity \"table\" 0x8006 {Position 300 300}}\n"
                                "{Entity \"box\" 0x8007 {Position 300 300 30}}";
    for (const bool carried : {true, false}) {
        SCOPED_TRACE(carried ? "after a carried slot" : "after a read no load finished");
        if (carried) {
            WinFirst();
            std::ofstream(IO::ExpandPath(Scene::CarryOverFile("east/m1/")), std::ios::binary) << slot;
            GoTo("m2");
            Start("", "{Entity \"crate\" 0x8001 {Position 900 900}}");
            ASSERT_TRUE(Store().Load(eTag("load")));
            eGameEntity* box = Scene::FindEntityById(0x8005);
            ASSERT_NE(box, nullptr);
            EXPECT_FALSE(box->IsGrounded()) << "the slot's own load takes its state up";
            EXPECT_TRUE(box->IsInWater());
        } else {
            Start("", "{Entity \"crate\" 0x8001 {Position 900 900}}");
            const eGameEntity* prototype = dynamic_cast<eGameEntity*>(Entity::FindRawEntity("box"));
            ASSERT_NE(prototype, nullptr);
            eRefPtr<eGameEntity> read =
                eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
            read->CopyFrom(*prototype, eResource::AcquireCopy);
            read->SetSlotId(int16_t(0x8005));
            Put("/save/part.scn", "{Simulation {Grounded 0}{InWater 1}}");
            eSDLReader reader(std::string("/save/part.scn"));
            read->LoadBlocks(reader);
        }
        EXPECT_EQ(eGameEntity::RestoredVelocityCount(), carried ? 0u : 1u);
        manager->Unload();
        Start("", mission);
        eGameEntity* box = Scene::FindEntityById(0x8005);
        eGameEntity* table = Scene::FindEntityById(0x8006);
        eGameEntity* other = Scene::FindEntityById(0x8007);
        ASSERT_TRUE(box && table && other);
        EXPECT_TRUE(box->IsGrounded());
        EXPECT_FALSE(box->IsInWater());
        table->Placement().T.x += 5.0f;
        table->UpdatePlacement(3, 0);
        EXPECT_FALSE(other->IsSimulating());
        manager->Unload();
    }
}

// A file cut short after whole entity blocks restores nothing: the blocks
// already read leave the scene again.
TEST_F(CarryOver, ASlotCutShortLeavesTheSceneAsItWas)
{
    WinFirst();
    const std::string file = Scene::CarryOverFile("east/m1/");
    std::ofstream(IO::ExpandPath(file), std::ios::binary)
        << "{\"convoy\"\r\n{Entity \"crate\" 0x8001}\r\n{Entity \"crate\" 0x8005}\r\n{Entity \"cart\" 0x8006 {Position";
    GoTo("m2");
    Start("", "{Entity \"crate\" 0x8001 {Position 900 900}}");
    const size_t before = Scene().GetEntities().size();
    TestSupport::LogCapture log;
    EXPECT_FALSE(Store().Load(eTag("convoy")));
    EXPECT_TRUE(log.Contains("carryover/east/m1"));
    EXPECT_EQ(Scene().GetEntities().size(), before);
    EXPECT_EQ(Scene::FindEntityById(0x8005), nullptr);
    ASSERT_NE(Scene::FindEntityById(0x8001), nullptr);
    EXPECT_NEAR(Scene::FindEntityById(0x8001)->GetPosition().x, 900.0f, 0.01f);
    eQuantControl::Instance().RunQuant();
    EXPECT_EQ(Scene().GetEntities().size(), before);
}

// A slot loaded while another read's entities wait for their spawn: their
// physics entries are there again once the slot is in (the slot's load sets
// them aside, starts with none and leaves none of its own).
TEST_F(CarryOver, ASlotLoadedDuringAnotherReadLeavesThatReadsPhysicsEntries)
{
    Put("/entity/t/box.def", R"({game_entity {Skeleton {Bone "b"}}
        {Volume "box" {Bone "b"} {Position 0 0 7} {Box 16 16 14}} {Simulation {Able}}})");
    WinFirst();
    std::ofstream(IO::ExpandPath(Scene::CarryOverFile("east/m1/")), std::ios::binary)
        << "{\"load\"\r\n{Entity \"box\" 0x8009 {Position 100 100 30} {Simulation {Grounded 0}}}\r\n}\r\n";
    GoTo("m2");
    Start("", "{Entity \"crate\" 0x8001 {Position 900 900}}");
    const eGameEntity* prototype = dynamic_cast<eGameEntity*>(Entity::FindRawEntity("box"));
    ASSERT_NE(prototype, nullptr);
    // Read, not spawned yet: the id the slot's box has in the slot's file.
    eRefPtr<eGameEntity> read = eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
    read->CopyFrom(*prototype, eResource::AcquireCopy);
    read->SetSlotId(int16_t(0x8009));
    Put("/save/part.scn", "{Simulation {InWater 1}}");
    eSDLReader reader(std::string("/save/part.scn"));
    read->LoadBlocks(reader);
    ASSERT_EQ(eGameEntity::RestoredVelocityCount(), 1u);
    ASSERT_TRUE(Store().Load(eTag("load")));
    eGameEntity* carried = static_cast<eGameEntity*>(Scene().GetEntities().back().Get());
    EXPECT_FALSE(carried->IsGrounded()) << "the slot's box has its own entry";
    EXPECT_FALSE(carried->IsInWater()) << "and not the other read's";
    EXPECT_EQ(eGameEntity::RestoredVelocityCount(), 1u);
    // The other read's entity takes its entry up at its spawn.
    read->SetSlotId(int16_t(0x8009));
    read->StartSimulationOnLoad();
    EXPECT_TRUE(read->IsInWater());
}

// A carried table names a box left behind; the carried box, whose old id a
// resident holds, is renumbered onto the left-behind box's id. The table's
// move wakes nobody: the box was never on it (the list's id found the
// renumbered box before).
TEST_F(CarryOver, ACarriedTableForgetsTheBoxLeftBehindWhoseIdACarriedOneWasRenumberedOnto)
{
    Put("/entity/t/table.def", R"({game_entity {Skeleton {Bone "b"}}})");
    Put("/entity/t/box.def", R"({game_entity {Skeleton {Bone "b"}}
        {Volume "box" {Bone "b"} {Position 0 0 7} {Box 16 16 14}} {Simulation {Able}}})");
    WinFirst();
    std::ofstream(IO::ExpandPath(Scene::CarryOverFile("east/m1/")), std::ios::binary)
        << "{\"load\"\r\n{Entity \"table\" 0x8006 {Position 100 100} {Supports 32768}}\r\n"
           "{Entity \"box\" 0x8001 {Position 500 500}}\r\n}\r\n";
    GoTo("m2");
    Start("", "{Entity \"crate\" 0x8001 {Position 900 900}}");
    const size_t before = Scene().GetEntities().size();
    ASSERT_TRUE(Store().Load(eTag("load")));
    eGameEntity* table = nullptr;
    eGameEntity* box = nullptr;
    for (size_t i = before; i < Scene().GetEntities().size(); ++i) {
        eEntity* entity = Scene().GetEntities()[i].Get();
        (entity->GetDefinitionName() == "table" ? table : box) = static_cast<eGameEntity*>(entity);
    }
    ASSERT_TRUE(table && box);
    ASSERT_EQ(uint16_t(box->GetSlotId()), 0x8000) << "renumbered onto the id the table names";
    table->Placement().T.x += 5.0f;
    table->UpdatePlacement(3, 0);
    EXPECT_FALSE(box->IsSimulating());
}
