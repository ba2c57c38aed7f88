// The operation catalogue on the demo soldier and his state machine (the
// "human" handler waits for nothing, so each state is reached in the quant
// after it is asked for): one table of cases, each with what the hands and
// the box hold afterwards, what the soldier said, and the requests the
// operations made of the machine (kind, name, chain position, chain) in
// order. Then the stuff extender: fuses, the one explosion, the filling
// amount and its file-naming warning.
#include "InventoryTestSupport.h"

#include "ai/eFsmHandlers.h"
#include "ai/orders/eItemOrders.h"

#include "core/eQuantControl.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eColliderProfiles.h"
#include "entity/physics/eCollisionPair.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/physics/eRigidBody.h"
#include "entity/eStatsCause.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeaponry.h"
#include "units/actor/eSquad.h"
#include "units/inventory/eInventoryManager.h"
#include "units/extenders/eStuffExtender.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace InventoryTest;
using Inventory::eLocation;
using Inventory::eManager;

namespace {

std::vector<std::string>& Requests()
{
    static std::vector<std::string> requests;
    return requests;
}

void Observe(const Actor::eFsm&, int32_t kind, const eTag& name, int32_t position, const std::string& chain, bool)
{
    static const char* const kinds[] = {"switch", "action", "job", "state"};
    static const char* const positions[] = {"start", "end", "inside"};
    // An action asked again while it waits is one line.
    const std::string line = std::string(kinds[kind]) + " " + (name.IsEmpty() ? "<empty>" : name.Str()) + " " +
                             positions[position] + " " + chain;
    if (Requests().empty() || Requests().back() != line)
        Requests().push_back(line);
}

std::string ReadSourceFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class InventoryOperations : public eInventoryFixture
{
protected:
    void SetUp() override
    {
        eInventoryFixture::SetUp();
        Inventory::RegisterManagerModule();
        Entity::RegisterStuffExtender();
        Human::RegisterFsmHandlers();
        Actor::eFsm::SetRequestObserver(&Observe);
        Requests().clear();
        eQuantControl::Instance().SetGameTime(1000);
        Put("/entity/demo/soldier.fsm",
            ReadSourceFile(TARRINE_SOURCE_DIR "/data/resource/entity/demo/soldier.fsm"));
        PutStuff("rifle.fsm", "{state {forpick \"pick-item\"} {formount \"mount-rifle\"} {forunmount "
                              "\"unmount-rifle\"} {forhold \"hold-rifle\"}}");
        PutStuff("grenade.fsm", "{state {forpick \"pick-item\"} {forhold \"hold-nothing\"} {forthrow \"throw\"}}");
        PutStuff("hand-only.fsm", "{state {forpick \"pick-item\"} {forhold \"hold-nothing\"}}");
        for (const char* name : {"rifle_item", "grenade_item", "flare_item", "anvil_item", "canteen_item"})
            Define(name, "{game_entity {Skeleton \"/mesh/t/item.bone\"} {Props \"item\"} {Extender \"stuff\"}}");
        PutStuff("rifle.weapon", "{item {Mass 4.1} {Entity \"rifle_item\"} {Inventory {Size 5 2} {Weight 4} "
                                 "{Fsm \"rifle\"}}}");
        PutStuff("frag.grenade", "{item {Mass 0.6} {Tag \"itemin1hand\"} {Entity \"grenade_item\"} "
                                 "{Inventory {Size 1 1} {Weight 0.6} {Fsm \"grenade\"}} "
                                 "{Special {PrepareTime 3.5} {Mode Detonate}}}");
        PutStuff("smoke.grenade", "{item {Mass 0.6} {Entity \"grenade_item\"} {Inventory {Size 1 1}} "
                                  "{Special {PrepareTime 3.5} {Mode Aim}}}");
        PutStuff("flare", "{item {Mass 0.2} {Tag \"stackable\"} {Entity \"flare_item\"} "
                          "{Inventory {Size 1 1} {Fsm \"hand-only\"}}}");
        PutStuff("anvil", "{item {Mass 120} {Entity \"anvil_item\"} {Inventory {Size 1 1} {Weight 120}}}");
        PutStuff("charge", "{item {Tag \"stackable\" \"charge\"} {Inventory {Size 1 1}}}");
        PutStuff("drink", "{item {Tag \"stackable\"}}");
        PutStuff("bottle", "{item {Mass 0.3} {Entity \"canteen_item\"} {Filling \"drink\" 10} {Inventory {Size 1 2}}}");
        Stuff::UnloadAll();
        Stuff::LoadAll();
        Define("demo_soldier", R"({entity human
  {Skeleton "/mesh/t/soldier.bone"}
  {Props "human"}
  {Brain "human"}
  {Extension "/entity/demo/soldier.fsm"}
  {Extender "talk"}
  {Extender "inventory" {hand_right} {hand_left} {armor "head"} {armor "body"} {weapon "gun" {Mask "charge"}}
    {box {size 6 4} {weight 10}}}
})");
    }
    void TearDown() override
    {
        Actor::eFsm::SetRequestObserver(nullptr);
        eInventoryFixture::TearDown();
    }

    eRefPtr<eGameEntity> NewSoldier(const Vector3& at)
    {
        eRefPtr<eGameEntity> soldier = Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity("demo_soldier")), at);
        soldier->NotifyExtenders(eGameEntity::EventRefresh);
        return soldier;
    }
    // The item in the soldier's box, used by the holder when one is named.
    static Inventory::eItem* Give(eGameEntity& soldier, const char* kind, int amount, const char* holder = nullptr)
    {
        Inventory::eBox* box = Inventory::GetBox(&soldier);
        Inventory::eItem* item = Item(kind, amount);
        Inventory::eCell cell;
        EXPECT_GT(box->FindPlace(*item, &cell, false), 0) << kind;
        box->PutAt(item, cell, amount);
        if (holder)
            item->SetHolder(Inventory::GetHolder(&soldier, eTag(holder)));
        return item;
    }
public:
    eRefPtr<eGameEntity> Lying(const char* kind, const Vector3& at)
    {
        eGameEntity* prototype = static_cast<eGameEntity*>(Entity::FindRawEntity(Kind(kind)->entityName));
        eRefPtr<eGameEntity> entity = Spawn(*prototype, at);
        Entity::eStuffExtender::OfEntity(entity.Get())->SetItem(Item(kind, 1), true);
        entity->NotifyExtenders(eGameEntity::EventRefresh);
        return entity;
    }
    static int Request(const char* name, eGameEntity& actor, const eLocation& from, const eLocation& to = {},
                       const char* parameter = nullptr)
    {
        Inventory::eOperationRequest request(name);
        request.actor = &actor;
        request.from = from;
        request.to = to;
        if (parameter) {
            request.parameters = eRefPtr<Inventory::eParams>::Adopt(new Inventory::eParams());
            eParameters::SetValue(request.parameters->Get(eTag(parameter)), "1");
        }
        int id = -1;
        request.Submit(id);
        return id;
    }
    static eLocation InBox(eGameEntity& soldier, const char* kind)
    {
        eLocation location = eLocation::AtBox(Inventory::GetBox(&soldier));
        EXPECT_TRUE(location.NextMatchingCell(Kind(kind)->nameTags)) << kind;
        return location;
    }
    static std::string Hand(eGameEntity& soldier, const char* holder)
    {
        const Inventory::eHolder* hand = Inventory::GetHolder(&soldier, eTag(holder));
        const Inventory::eItem* item = hand ? hand->GetItem() : nullptr;
        return item && item->GetStuff() ? item->GetStuff()->GetName() : "-";
    }
    static std::string Shown(eGameEntity& soldier)
    {
        std::string text;
        for (const Inventory::eItem* item : Inventory::GetBox(&soldier)->Items())
            if (!item->IsUsed())
                text += (text.empty() ? "" : ", ") + item->GetStuff()->GetName() + " x" +
                        std::to_string(item->GetAmount());
        return text.empty() ? "-" : text;
    }
    static int Talk(eGameEntity& soldier)
    {
        auto* talk = dynamic_cast<Actor::eTalkExtender*>(soldier.FindExtender(eTag("talk")));
        return talk ? talk->Scanner().LastEvent() : -2;
    }
    static void Quants(std::initializer_list<eGameEntity*> soldiers, int count)
    {
        for (int i = 0; i < count; ++i) {
            for (eGameEntity* soldier : soldiers)
                soldier->Quant();
            eQuantControl::Instance().AdvanceTime();
        }
    }
};

struct eCase
{
    const char* name;
    // Sets the scene up and makes the request; the soldier and a second one.
    std::function<int(InventoryOperations&, eGameEntity&, eGameEntity&)> act;
    const char* right;
    const char* left;
    const char* box;
    int talk;
    Inventory::eOperationResult result;
    std::vector<std::string> requests;
    const char* warning = nullptr;
    // The second soldier made the request.
    bool byOther = false;
};

} // namespace

TEST_F(InventoryOperations, TheCatalogueOnTheDemoSoldier)
{
    using R = InventoryOperations;
    const eCase cases[] = {
        {"the left-hand item goes right through PutFromRight",
         [](R&, eGameEntity& s, eGameEntity&) {
             Give(s, "rifle weapon", 1, "hand_left");
             return Request("TakeToRight", s, eLocation::AtHolder(Inventory::GetLeftHandHolder(&s)));
         },
         "rifle weapon", "-", "-", -1, Inventory::ResultOk,
         {"action switch-weapon start change", "switch hold-rifle end change"}},
        {"a board state keeps the hands as they are",
         [](R&, eGameEntity& s, eGameEntity&) {
             Give(s, "rifle weapon", 1);
             // The boarding state passes on to standing at the machine's next
             // step: the queue runs while it is current.
             static_cast<eActor&>(s).GetFsm().SetState(eTag("boarding"));
             const int id = Request("TakeToRight", s, InBox(s, "rifle weapon"));
             eManager::OfEntity(&s)->RunOperations();
             return id;
         },
         "-", "-", "rifle weapon x1", -1, Inventory::ResultFailed, {}},
        // A grenade has no take-out state: no chain opens, so its hold
        // switch waits for none to close (it would hold the machine for good).
        {"a grenade taken beside a rifle sends the rifle left",
         [](R&, eGameEntity& s, eGameEntity&) {
             Give(s, "rifle weapon", 1, "hand_right");
             Give(s, "frag grenade", 1);
             return Request("TakeToRight", s, InBox(s, "frag grenade"));
         },
         "frag grenade", "rifle weapon", "-", -1, Inventory::ResultOk,
         {"action switch-weapon start change", "switch hold-nothing end change", "action <empty> inside none",
          "switch hold-nothing inside none"}},
        {"a second rifle puts the first away first",
         [](R&, eGameEntity& s, eGameEntity&) {
             Inventory::eItem* first = Give(s, "rifle weapon", 1, "hand_right");
             Inventory::eItem* second = Give(s, "rifle weapon", 1);
             EXPECT_NE(first, second);
             return Request("TakeToRight", s, eLocation::AtItem(second));
         },
         "rifle weapon", "-", "rifle weapon x1", -1, Inventory::ResultOk,
         {"action unmount-rifle start unmount", "switch hold-nothing end unmount", "action mount-rifle start mount",
          "switch hold-rifle end mount"}},
        {"a pick-up beyond 110 kg says 21 and takes nothing",
         [](R& t, eGameEntity& s, eGameEntity&) {
             static eRefPtr<eGameEntity> anvil;
             anvil = t.Lying("anvil", Vector3(105, 50, 0));
             return Request("PickupToRight", s, eLocation::AtEntity(anvil.Get()));
         },
         "-", "-", "-", 21, Inventory::ResultFailed, {}},
        {"of two pickers the second gives up",
         [](R& t, eGameEntity& s, eGameEntity& other) {
             static eRefPtr<eGameEntity> rifle;
             rifle = t.Lying("rifle weapon", Vector3(105, 50, 0));
             Request("PickupToRight", s, eLocation::AtEntity(rifle.Get()));
             return Request("PickupToRight", other, eLocation::AtEntity(rifle.Get()));
         },
         "rifle weapon", "-", "-", -1, Inventory::ResultFailed,
         {"action pick-item start pick", "switch hold-rifle end pick"}, "cannot pickup entity", true},
        {"a hand-only item handed over is dropped at the other's feet and picked up",
         [](R&, eGameEntity& s, eGameEntity& other) {
             Give(other, "flare", 1, "hand_right");
             return Request("Xchange", other, eLocation::AtHolder(Inventory::GetRightHandHolder(&other)),
                            eLocation::AtBox(Inventory::GetBox(&s)));
         },
         "flare", "-", "-", -1, Inventory::ResultOk,
         {"action ground-drop start drop", "switch hold-nothing end drop", "action pick-item start pick",
          "switch hold-nothing end pick"},
         nullptr, true},
        {"UseItem on a stack of 3 mounts nothing",
         [](R&, eGameEntity& s, eGameEntity&) {
             Give(s, "charge", 3);
             return Request("UseItem", s, InBox(s, "charge"));
         },
         "-", "-", "charge x3", -1, Inventory::ResultFailed, {}},
        {"UnmountRight by the machine stays in its chain and asks no hold",
         [](R&, eGameEntity& s, eGameEntity&) {
             Give(s, "rifle weapon", 1, "hand_right");
             return Request("UnmountRight", s, {}, {}, "put_by_fsm");
         },
         "-", "-", "rifle weapon x1", -1, Inventory::ResultOk, {"action unmount-rifle inside none"}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        Requests().clear();
        TestSupport::LogCapture log;
        eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
        eRefPtr<eGameEntity> other = NewSoldier(Vector3(110, 50, 0));
        Quants({soldier.Get(), other.Get()}, 2);
        Requests().clear();
        const int id = c.act(*this, *soldier, *other);
        eGameEntity* requester = c.byOther ? other.Get() : soldier.Get();
        ASSERT_GE(id, 0);
        Quants({soldier.Get(), other.Get()}, 12);
        EXPECT_TRUE(Inventory::IsOperationDone(requester, id));
        EXPECT_EQ(Inventory::GetOperationResult(requester, id), c.result);
        EXPECT_EQ(eManager::OfEntity(soldier.Get())->QueueSize(), 0u);
        EXPECT_EQ(Hand(*soldier, "hand_right"), c.right);
        EXPECT_EQ(Hand(*soldier, "hand_left"), c.left);
        EXPECT_EQ(Shown(*soldier), c.box);
        EXPECT_EQ(Talk(*soldier), c.talk);
        EXPECT_EQ(Requests(), c.requests);
        if (c.warning) {
            EXPECT_TRUE(log.Contains(c.warning));
        }
        // Nothing is left claimed.
        for (const char* holder : {"hand_right", "hand_left"})
            EXPECT_FALSE(Inventory::GetHolder(soldier.Get(), eTag(holder))->IsReserved()) << holder;
    }
}

TEST_F(InventoryOperations, UseItemMountsASingleItemInTheWeaponPlaceItsMaskSelects)
{
    eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
    auto* weaponry = new Actor::Weapon::eWeaponry();
    weaponry->AddPlace(eTag("gun")).linkBone = eTag("right_hand");
    static_cast<eActor&>(*soldier).SetWeaponry(weaponry);
    Give(*soldier, "charge", 1);
    const int id = Request("UseItem", *soldier, InBox(*soldier, "charge"));
    Quants({soldier.Get()}, 1);
    EXPECT_EQ(Inventory::GetOperationResult(soldier.Get(), id), Inventory::ResultOk);
    EXPECT_EQ(Hand(*soldier, "gun"), "charge");
    // The mounted item names its user, as a loaded game's does; put back, none.
    Inventory::eItem* mounted = Inventory::GetHolder(soldier.Get(), eTag("gun"))->GetItem();
    EXPECT_EQ(mounted->GetUser(), eTag("gun"));
    mounted->ShowInBox();
    EXPECT_TRUE(mounted->GetUser().IsEmpty());
}

// The world entity made for a filled item (a loaded rifle taken into the
// hand) weighs the item with its filling, as one a saved game brings back
// does, and the carrier's mass stays the box's: the definition's mass of
// the empty item made a loaded game spend energy otherwise.
TEST_F(InventoryOperations, AWorldEntityMadeForAFilledItemWeighsTheItemAndItsFilling)
{
    PutStuff("round", "{item {Mass 0.05} {Tag \"stackable\"}}");
    PutStuff("loaded.rifle", "{item {Mass 4.1} {Entity \"rifle_item\"} {Filling \"round\" 30} {Inventory {Size 5 2}}}");
    Stuff::UnloadAll();
    Stuff::LoadAll();
    eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
    Inventory::eBox* box = Inventory::GetBox(soldier.Get());
    auto* rifle = new Inventory::eItem(eStuffObject(Kind("loaded rifle"), 1, Kind("round"), 30));
    Inventory::eCell cell;
    ASSERT_GT(box->FindPlace(*rifle, &cell, false), 0);
    box->PutAt(rifle, cell, 1);
    const float weight = rifle->GetDescription().GetWeight();
    ASSERT_FLOAT_EQ(weight, 4.1f + 30 * 0.05f);
    EXPECT_FLOAT_EQ(soldier->GetInventoryMass(), box->TotalMass());
    eGameEntity* entity = rifle->GetEntity(soldier.Get());
    ASSERT_NE(entity, nullptr);
    EXPECT_FLOAT_EQ(entity->GetOwnMass(), weight);
    EXPECT_FLOAT_EQ(rifle->GetMass(), weight);
    EXPECT_FLOAT_EQ(soldier->GetInventoryMass(), box->TotalMass());
}

namespace {

std::string SavedInventory(eGameEntity& soldier, uint32_t mask)
{
    const uint32_t before = Scene::GetSaveContentMask();
    Scene::SetSaveContentMask(mask);
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        eManager::OfEntity(&soldier)->Write(writer, nullptr);
        writer.Close();
    }
    Scene::SetSaveContentMask(before);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

} // namespace

// A take into the hand half done when the game is saved: the loaded queue
// holds it under its id with its claims and child, writes the same text
// again and ends it as the unsaved one would; a copy of the text form
// carries no operations.
TEST_F(InventoryOperations, ARunningOperationIsSavedWithItsIdClaimsAndChild)
{
    eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
    Quants({soldier.Get()}, 2);
    Give(*soldier, "rifle weapon", 1, "hand_right");
    Inventory::eItem* second = Give(*soldier, "rifle weapon", 1);
    const int id = Request("TakeToRight", *soldier, eLocation::AtItem(second));
    Quants({soldier.Get()}, 1);
    eManager* manager = eManager::OfEntity(soldier.Get());
    ASSERT_EQ(manager->QueueSize(), 1u);
    const bool claimed = Inventory::GetRightHandHolder(soldier.Get())->IsReserved();

    EXPECT_EQ(SavedInventory(*soldier, 0).find("operations"), std::string::npos);
    const std::string saved = SavedInventory(*soldier, Scene::SaveGameState);
    EXPECT_NE(saved.find("\"TakeToRight\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("child"), std::string::npos) << saved;

    // The queue as the load finds it is replaced by the saved one (the
    // cancel here puts the held rifle away, so only the queue's text is
    // compared and the end is checked for no claims left).
    const auto queue = [](const std::string& text) { return text.substr(text.find("{operations")); };
    manager->RemoveAll();
    EXPECT_EQ(manager->GetResult(id), Inventory::ResultFailed);
    eSDLReader reader(eSDLSource{saved});
    manager->Load(reader);
    EXPECT_EQ(manager->QueueSize(), 1u);
    EXPECT_EQ(manager->GetResult(id), Inventory::ResultRunning);
    EXPECT_EQ(Inventory::GetRightHandHolder(soldier.Get())->IsReserved(), claimed);
    EXPECT_EQ(queue(SavedInventory(*soldier, Scene::SaveGameState)), queue(saved));
    // The next id is kept: a new request never takes a saved one's.
    EXPECT_EQ(Request("UseItem", *soldier, {}), id + 1);

    Quants({soldier.Get()}, 12);
    EXPECT_NE(manager->GetResult(id), Inventory::ResultRunning);
    EXPECT_EQ(manager->QueueSize(), 0u);
    EXPECT_FALSE(Inventory::GetRightHandHolder(soldier.Get())->IsReserved());
}

// A saved operation naming an actor and a kept entity the scene load reads
// after it (a soldier's exchange with a mate listed later) has both linked
// at the load's end; one the load has already made is taken at once, and
// outside a load an unknown id names nothing.
TEST_F(InventoryOperations, ASavedOperationsActorAndKeptEntityReadBeforeThemAreLinkedAtTheLoadsEnd)
{
    eRefPtr<eGameEntity> owner = NewSoldier(Vector3(100, 50, 0));
    eRefPtr<eGameEntity> mate = NewSoldier(Vector3(140, 50, 0));
    eRefPtr<eGameEntity> lying = NewSoldier(Vector3(180, 50, 0));
    constexpr uint16_t kMate = 4001, kLying = 4002;
    const struct
    {
        const char* name;
        bool loading;
        bool madeBefore;
        bool linked;
    } cases[] = {
        {"read before them in a scene load", true, false, true},
        {"read after them in a scene load", true, true, true},
        {"read outside a load", false, false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Scene::SetEntityById(kMate, test.madeBefore ? mate.Get() : nullptr);
        Scene::SetEntityById(kLying, test.madeBefore ? lying.Get() : nullptr);
        const int life = Scene::GetLifeState();
        Scene::SetLifeState(test.loading ? Scene::Loading : Scene::Loaded);
        std::unique_ptr<Inventory::eOperation> operation;
        {
            eSDLReader reader(eSDLSource{"\"Xchange\" {actor 4001} {kept 4002}"});
            operation.reset(Inventory::eOperation::Load(reader, owner.Get(), nullptr));
        }
        ASSERT_NE(operation, nullptr);
        EXPECT_EQ(operation->GetActor(), test.madeBefore ? mate.Get() : nullptr);
        Scene::SetEntityById(kMate, mate.Get());
        Scene::SetEntityById(kLying, lying.Get());
        eLoadLink::LinkAllLoaded();
        Scene::SetLifeState(life);
        EXPECT_EQ(operation->GetActor(), test.linked ? mate.Get() : nullptr);
        EXPECT_EQ(operation->GetKeptEntity(), test.linked ? lying.Get() : nullptr);
    }
    // One gone before the load's end is never linked.
    Scene::SetEntityById(kMate, nullptr);
    const int life = Scene::GetLifeState();
    Scene::SetLifeState(Scene::Loading);
    {
        eSDLReader reader(eSDLSource{"\"Xchange\" {actor 4001}"});
        delete Inventory::eOperation::Load(reader, owner.Get(), nullptr);
    }
    Scene::SetEntityById(kMate, mate.Get());
    eLoadLink::LinkAllLoaded();
    Scene::SetLifeState(life);
    Scene::SetEntityById(kMate, nullptr);
    Scene::SetEntityById(kLying, nullptr);
}

TEST_F(InventoryOperations, ABadSavedOperationIsFatalNamingWhatIsWrong)
{
    eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
    eManager* manager = eManager::OfEntity(soldier.Get());
    const struct
    {
        const char* text;
        const char* error;
    } rows[] = {
        {"{operations 2 {operation 0 \"AddItem\"}}", "Unknown inventory operation \"AddItem\""},
        {"{operations 2 {operation 5 \"UseItem\"}}", "operation id out of range"},
        {"{operations -1}", "next operation id out of range"},
        {"{operations 2 {operation 0 \"UseItem\" {phase 1 2 0}}}", "finish due must be 0 or 1"},
        {"{operations 2 {operation 0 \"UseItem\" {origin 9 0}}}", "location kind out of range"},
        {"{operations 2 {results 1 3}}", "bad operation result"},
        {"{operations 2 {phase 1 0 0}}", "unexpected token"},
        {"{operations 2 {operation 0 \"UseItem\" {phase 7 0 0}}}", "operation phase out of range"},
        {"{operations 3 {operation 1 \"UseItem\"} {operation 1 \"UseItem\"}}", "operation id out of order"},
        {"{operations 3 {operation 1 \"UseItem\"} {operation 0 \"UseItem\"}}", "operation id out of order"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_FATAL(
            {
                eSDLReader reader(eSDLSource{row.text});
                manager->Load(reader);
            },
            row.error);
    }
    // Children nested past the limit stop the read, not the stack.
    std::string deep = "{operations 1 {operation 0 \"FreeHands\"";
    for (int i = 0; i < 100000; ++i)
        deep += " {child \"FreeHands\"";
    EXPECT_FATAL(
        {
            eSDLReader reader(eSDLSource{deep});
            manager->Load(reader);
        },
        "inventory operations nested deeper than 16 levels");
}

namespace {

// An operation that counts its living copies (the prototype among them).
class eCountedOperation : public Inventory::eOperation
{
public:
    eCountedOperation() { ++live; }
    ~eCountedOperation() override { --live; }
    eOperation* New() const override { return new eCountedOperation(); }
    const char* GetName() const override { return "Counted"; }
    static inline int live = 0;
};

} // namespace

// A saved operation whose own rows break after its child was read whole
// is fatal, and the child goes with the parent.
TEST_F(InventoryOperations, ABadSavedParentTakesItsReadChildWithIt)
{
    static eCountedOperation prototype;
    static Inventory::eOperationRegistration record;
    Inventory::RegisterOperation(record, "Counted", &prototype);
    const int before = eCountedOperation::live;
    eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
    eManager* manager = eManager::OfEntity(soldier.Get());
    const struct
    {
        const char* text;
        const char* error;
    } rows[] = {
        {"{operations 2 {operation 0 \"Counted\" {child \"Counted\"} {phase 1 2 0}}}", "finish due must be 0 or 1"},
        {"{operations 2 {operation 0 \"Counted\" {child \"Counted\" {child \"Counted\"}} {origin 9 0}}}",
         "location kind out of range"},
        {"{operations 2 {operation 0 \"Counted\" {child \"Counted\"} {child \"Counted\"}}}",
         "second child of an inventory operation"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_FATAL(
            {
                eSDLReader reader(eSDLSource{row.text});
                manager->Load(reader);
            },
            row.error);
        EXPECT_EQ(eCountedOperation::live, before);
    }
    // A loaded parent and child that read cleanly go when the queue does.
    {
        eSDLReader reader(eSDLSource{"{operations 2 {operation 0 \"Counted\" {child \"Counted\"}}}"});
        manager->Load(reader);
    }
    EXPECT_EQ(eCountedOperation::live, before + 2);
    manager->RemoveAll();
    EXPECT_EQ(eCountedOperation::live, before);
}

TEST_F(InventoryOperations, AHandOnlyItemIsNeverPutIntoABox)
{
    eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
    Quants({soldier.Get()}, 2);
    Give(*soldier, "flare", 1, "hand_right");
    const int id = Request("UnmountRight", *soldier, {});
    Quants({soldier.Get()}, 8);
    EXPECT_TRUE(Inventory::IsOperationDone(soldier.Get(), id));
    EXPECT_EQ(Hand(*soldier, "hand_right"), "-");
    EXPECT_EQ(Shown(*soldier), "-");
    // To a crate's box: nothing moves.
    eRefPtr<eGameEntity> crate = Spawn(*Define("kit_crate", R"({game_entity {Extender "inventory" {box {size 4 4}}}})"),
                                       Vector3(120, 50, 0));
    Give(*soldier, "flare", 1);
    const int put = Request("Xchange", *soldier, InBox(*soldier, "flare"), eLocation::AtBox(Inventory::GetBox(crate.Get())));
    Quants({soldier.Get()}, 2);
    EXPECT_EQ(Inventory::GetOperationResult(soldier.Get(), put), Inventory::ResultFailed);
    EXPECT_TRUE(Inventory::GetBox(crate.Get())->Items().empty());
}

// ---- the stuff extender

namespace {

// The current damage cause each "contact" of a crate met.
std::vector<Scene::Stats::eCause>& ContactCauses()
{
    static std::vector<Scene::Stats::eCause> causes;
    return causes;
}

class eCauseProbe : public Interaction::eAction
{
public:
    void Execute(Interaction::eInfo&) override { ContactCauses().push_back(Scene::Stats::CurrentCause()); }
};
Interaction::ActionRegistration g_causeProbe{"cause_probe", &Interaction::MakeAction<eCauseProbe>};

// Two entities another contact event goes between, raised inside the crate's.
eGameEntity* g_nested[2] = {nullptr, nullptr};

class eNestedContact : public Interaction::eAction
{
public:
    void Execute(Interaction::eInfo&) override
    {
        if (!g_nested[0] || !g_nested[1])
            return;
        Physics::eCollisionPair pair(*g_nested[0], *g_nested[1]);
        pair.Run();
    }
};
Interaction::ActionRegistration g_nestedContact{"nested_contact", &Interaction::MakeAction<eNestedContact>};

} // namespace

TEST_F(InventoryOperations, AThrownItemStrikesACrateWithABlowMadeWithItAnOtherItemCrushes)
{
    Interaction::RegisterInteractionModule();
    Interaction::RegisterAction(g_causeProbe);
    Interaction::RegisterAction(g_nestedContact);
    Put(Interaction::kEntityFile, "{entities\n{\"crate\" {on contact {nested_contact} {cause_probe}}}\n}\n");
    Put(Interaction::kEffectsFile, "{effects}");
    Interaction::LoadInteractions();
    Put("/set/colliders.set", R"({colliders {"default" {ColliderId "box"} {CollideWith "box"}}})");
    Entity::LoadColliderProfiles();
    const char* box = R"({Skeleton {Bone "b"}} {Volume "v" {Bone "b"} {Position 0 0 10} {Box 20 20 20}} )"
                      R"({Simulation {Able}} {Mass 10})";
    Define("thrown_item", std::string("{game_entity ") + box + R"( {Props "item"} {Extender "stuff"}})");
    Define("test_crate", std::string("{game_entity ") + box + R"( {Props "crate"}})");
    Define("plain_box", std::string("{game_entity ") + box + "}");
    PutStuff("thrown.grenade", R"({item {Mass 0.6} {Tag "throwable"} {Entity "thrown_item"}})");
    PutStuff("thrown.stone", R"({item {Mass 0.6} {Entity "thrown_item"}})");
    Stuff::UnloadAll();
    Stuff::LoadAll();
    eRefPtr<eGameEntity> thrower = NewSoldier(Vector3(-500, 0, 0));
    struct eCase
    {
        const char* kind;
        int32_t causeKind;
        bool namesItem;
        bool itemFirst;  // the item is the pair's first entity
        bool nested;     // the crate's reaction raises a contact between two others first
    };
    const eCase cases[] = {
        {"thrown grenade", Scene::Stats::DamageBlow, true, true, false},
        {"thrown grenade", Scene::Stats::DamageBlow, true, false, false},
        {"thrown grenade", Scene::Stats::DamageBlow, true, true, true},
        {"thrown stone", Scene::Stats::DamageCrush, false, true, false},
        {"thrown stone", Scene::Stats::DamageCrush, false, false, true},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.itemFirst ? ", item first" : ", crate first") +
                     (c.nested ? ", nested" : ""));
        ContactCauses().clear();
        Physics::eRigidBody::ClearContacts();
        eRefPtr<eGameEntity> crate = Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity("test_crate")), {});
        eRefPtr<eGameEntity> item = Lying(c.kind, Vector3(15, 0, 0));
        eRefPtr<eGameEntity> others[2];
        if (c.nested)
            for (int k = 0; k < 2; ++k) {
                others[k] = Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity("plain_box")),
                                  Vector3(1000.0f + 15.0f * float(k), 0.0f, 0.0f));
                g_nested[k] = others[k].Get();
            }
        Entity::eStuffExtender::OfEntity(item.Get())->activator.SetEntity(thrower.Get());
        ASSERT_TRUE(item->StartSimulation(false, "test"));
        if (c.nested) {
            ASSERT_TRUE(others[0]->StartSimulation(false, "test"));
        }
        Physics::eCollisionPair pair(c.itemFirst ? *item : *crate, c.itemFirst ? *crate : *item);
        pair.Run();
        g_nested[0] = g_nested[1] = nullptr;
        ASSERT_EQ(ContactCauses().size(), 1u) << "the crate's contact, the item's own has no reaction";
        const Scene::Stats::eCause& cause = ContactCauses().front();
        EXPECT_EQ(cause.kind, c.causeKind);
        EXPECT_EQ(cause.means, c.namesItem ? Kind(c.kind) : nullptr);
        if (c.namesItem) {
            EXPECT_EQ(cause.party.GetUnit(), thrower.Get()) << "the thrower's blow";
        }
        EXPECT_EQ(Scene::Stats::CurrentCause().kind, Scene::Stats::DamageNone) << "cleared after the event";
        // Either item keeps its cause for the fire action.
        const Scene::Stats::eCause* kept =
            Interaction::ActionServices().itemCause ? Interaction::ActionServices().itemCause(*item) : nullptr;
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->means, Kind(c.kind));
        EXPECT_EQ(kept->party.GetUnit(), thrower.Get());
        item->Destroy(0);
        crate->Destroy(0);
        for (eRefPtr<eGameEntity>& other : others)
            if (other)
                other->Destroy(0);
    }
    Physics::eRigidBody::ClearContacts();
    Interaction::ClearInteractions();
    Interaction::ReleaseInteractionModule();
}


TEST_F(InventoryOperations, AFuseDetonatesAtItsTimeInDetonateModeAndOnlyRunsOutOtherwise)
{
    for (const char* kind : {"frag grenade", "smoke grenade"}) {
        SCOPED_TRACE(kind);
        eRefPtr<eGameEntity> grenade = Lying(kind, Vector3(0, 0, 0));
        Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(grenade.Get());
        const int32_t armedAt = GetGameTime();
        stuff->SetPrepared(true);
        EXPECT_EQ(stuff->GetFuseTime(), armedAt + 3500);
        eQuantControl::Instance().SetGameTime(armedAt + 1000);
        // Arming again keeps the fuse.
        stuff->SetPrepared(true);
        EXPECT_EQ(stuff->GetFuseTime(), armedAt + 3500);
        eQuantControl::Instance().SetGameTime(armedAt + 3480);
        grenade->NotifyExtenders(eGameEntity::EventQuant);
        EXPECT_FALSE(grenade->IsDead());
        EXPECT_TRUE(stuff->IsArmed());
        eQuantControl::Instance().SetGameTime(armedAt + 3500);
        grenade->NotifyExtenders(eGameEntity::EventQuant);
        EXPECT_TRUE(stuff->HasRunOut());
        EXPECT_FALSE(stuff->IsArmed());
        EXPECT_FALSE(stuff->HasFlag(Entity::eExtender::FlagQuant));
        EXPECT_EQ(grenade->IsDead(), std::string(kind) == "frag grenade");
        eQuantControl::Instance().SetGameTime(armedAt);
    }
}

TEST_F(InventoryOperations, DisarmingClearsTheFuseAndADetonationHappensOnce)
{
    eRefPtr<eGameEntity> grenade = Lying("frag grenade", Vector3(0, 0, 0));
    Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(grenade.Get());
    stuff->SetPrepared(true);
    EXPECT_TRUE(stuff->HasFlag(Entity::eExtender::FlagQuant));
    stuff->SetPrepared(false);
    EXPECT_FALSE(stuff->IsArmed());
    EXPECT_FALSE(stuff->HasFlag(Entity::eExtender::FlagQuant));

    stuff->Detonate(Vector3(0, 0, 0));
    EXPECT_TRUE(grenade->IsDead());
    // The interaction's detonation in the same quant finds it going already.
    Inventory::InventoryServices().detonate(*grenade, Vector3(0, 0, 1));
    EXPECT_TRUE(grenade->IsDead());
}

// An item only its entity holds (no box, no holder) stays with the entity's
// stuff extender when the entity is swept away, so the extender frees it;
// forgotten there, nobody would.
TEST_F(InventoryOperations, AnItemOnlyItsEntityHoldsStaysWithItThroughItsRemoval)
{
    eRefPtr<eGameEntity> grenade = Lying("frag grenade", Vector3(0, 0, 0));
    Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(grenade.Get());
    Inventory::eItem* item = stuff->GetItem();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetBox(), nullptr);
    grenade->Destroy(0);
    grenade->Finalize();
    EXPECT_EQ(stuff->GetItem(), item);
    EXPECT_EQ(item->GetWorldEntity(), nullptr);
}

TEST_F(InventoryOperations, TheFillingAmountClampsToTheContainersMaximum)
{
    eRefPtr<eGameEntity> bottle = Lying("bottle", Vector3(0, 0, 0));
    Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(bottle.Get());
    stuff->GetItem()->SetFilling(Kind("drink"), 4);
    for (const auto& [written, kept] : {std::pair{500, 10}, std::pair{-3, 0}, std::pair{7, 7}}) {
        DDA::eValue value;
        DDA::Pack(written, value);
        ASSERT_TRUE(DDA::SetProperty(*stuff, DDA::ePropertyPath("amount"), value, nullptr));
        EXPECT_EQ(stuff->GetItem()->GetFillingAmount(), kept) << written;
    }
    const std::vector<std::string> choices = stuff->ListFillingStuffs();
    EXPECT_EQ(choices.front(), "???");
}

// A rifle held in the right hand has no world entity until the drop that
// hands it over makes one; the rifle still reaches the other soldier's box.
TEST_F(InventoryOperations, AHeldRifleHandedToAnotherSoldiersBoxGoesIntoIt)
{
    eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
    eRefPtr<eGameEntity> other = NewSoldier(Vector3(110, 50, 0));
    Quants({soldier.Get(), other.Get()}, 2);
    Inventory::eItem* rifle = Give(*other, "rifle weapon", 1, "hand_right");
    ASSERT_EQ(rifle->GetWorldEntity(), nullptr);
    auto total = [&] {
        return Units(*Inventory::GetBox(soldier.Get()), "rifle weapon") +
               Units(*Inventory::GetBox(other.Get()), "rifle weapon");
    };
    ASSERT_EQ(total(), 1);
    const int id = Request("Xchange", *other, eLocation::AtHolder(Inventory::GetRightHandHolder(other.Get())),
                           eLocation::AtBox(Inventory::GetBox(soldier.Get())));
    Quants({soldier.Get(), other.Get()}, 12);
    EXPECT_TRUE(Inventory::IsOperationDone(other.Get(), id));
    EXPECT_EQ(Inventory::GetOperationResult(other.Get(), id), Inventory::ResultOk);
    EXPECT_EQ(total(), 1);
    EXPECT_EQ(Shown(*soldier), "rifle weapon x1");
    EXPECT_EQ(Hand(*other, "hand_right"), "-");
    EXPECT_EQ(Shown(*other), "-");
}

// A hand item that can lie nowhere (its kind names no world entity) is not
// dropped, so the hand keeps it: handing it to another soldier moves none of
// it, where a move would leave it in his box still held by this hand.
TEST_F(InventoryOperations, AHeldItemThatCannotBeDroppedStaysInTheHandWhenHandedOver)
{
    for (int amount : {1, 3}) {
        SCOPED_TRACE(amount);
        eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
        eRefPtr<eGameEntity> other = NewSoldier(Vector3(110, 50, 0));
        Quants({soldier.Get(), other.Get()}, 2);
        Inventory::eBox& mine = *Inventory::GetBox(other.Get());
        Inventory::eBox& his = *Inventory::GetBox(soldier.Get());
        Inventory::eHolder* hand = Inventory::GetRightHandHolder(other.Get());
        Inventory::eItem* charge = Give(*other, "charge", amount, "hand_right");
        const int id = Request("Xchange", *other, eLocation::AtHolder(hand), eLocation::AtBox(&his));
        Quants({soldier.Get(), other.Get()}, 12);
        EXPECT_TRUE(Inventory::IsOperationDone(other.Get(), id));
        EXPECT_EQ(Inventory::GetOperationResult(other.Get(), id), Inventory::ResultFailed);
        EXPECT_EQ(Units(mine, "charge") + Units(his, "charge"), amount);
        EXPECT_EQ(hand->GetItem(), charge);
        EXPECT_EQ(charge->GetBox(), &mine);
        EXPECT_EQ(charge->GetAmount(), amount);
        EXPECT_TRUE(his.Items().empty());
    }
}

// A pick-up that only a repacking could make room for: merging the grenade
// in the left hand into the free stack would, and must not, so the soldier
// says there is no room and his hand keeps the grenade.
TEST_F(InventoryOperations, APickUpNeverRepacksAHeldGrenadeIntoAStack)
{
    eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
    Quants({soldier.Get()}, 2);
    Inventory::eBox& box = *Inventory::GetBox(soldier.Get());
    auto put = [&](const char* kind, int amount, int x, int y) {
        Inventory::eItem* item = Item(kind, amount);
        box.Append(item, {int8_t(x), int8_t(y)});
        return item;
    };
    // Two full rifle stacks take 20 of the 24 cells, full charge stacks two more.
    put("rifle weapon", 2, 0, 0);
    put("rifle weapon", 2, 0, 2);
    put("frag grenade", 3, 5, 0);
    Inventory::eItem* held = put("frag grenade", 1, 5, 1);
    put("charge", 10, 5, 2);
    put("charge", 10, 5, 3);
    held->SetHolder(Inventory::GetLeftHandHolder(soldier.Get()));
    ASSERT_EQ(Hand(*soldier, "hand_left"), "frag grenade");
    ASSERT_EQ(Units(box, "frag grenade"), 4);
    eRefPtr<eGameEntity> smoke = Lying("smoke grenade", Vector3(105, 50, 0));
    const int id = Request("PickupToRight", *soldier, eLocation::AtEntity(smoke.Get()));
    Quants({soldier.Get()}, 12);
    EXPECT_EQ(Inventory::GetOperationResult(soldier.Get(), id), Inventory::ResultFailed);
    EXPECT_EQ(Talk(*soldier), 22);
    EXPECT_EQ(Hand(*soldier, "hand_left"), "frag grenade");
    EXPECT_EQ(Units(box, "frag grenade"), 4);
    EXPECT_EQ(Units(box, "smoke grenade"), 0);
    EXPECT_EQ(Units(box), 4 + 4 + 20);
}

// Dropping from the hand an item whose kind names no world entity leaves
// it in the hand: on the ground it would be nobody's.
TEST_F(InventoryOperations, AHandItemThatCanHaveNoWorldEntityStaysInTheHand)
{
    eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
    Quants({soldier.Get()}, 2);
    Give(*soldier, "charge", 1, "hand_right");
    const int id = Request("DropFromHand", *soldier, eLocation::AtHolder(Inventory::GetRightHandHolder(soldier.Get())));
    Quants({soldier.Get()}, 12);
    EXPECT_TRUE(Inventory::IsOperationDone(soldier.Get(), id));
    EXPECT_EQ(Hand(*soldier, "hand_right"), "charge");
    EXPECT_EQ(Units(*Inventory::GetBox(soldier.Get()), "charge"), 1);
    EXPECT_FALSE(Inventory::GetRightHandHolder(soldier.Get())->IsReserved());
}

// The squad search walks the actor's box, then the boxes of its mates that
// are near enough, in action and not hidden; without squad only its own.
TEST_F(InventoryOperations, TheSquadSearchWalksTheBoxesOfNearbyMatesInAction)
{
    struct eMate
    {
        const char* name;
        float distance;
        bool hidden;
    };
    // The squad's spread of 7 m makes a search radius of 2 x 140 units.
    const eMate mates[] = {{"near", 30, false}, {"far", 290, false}, {"hidden", 40, true}, {"edge", 270, false}};
    eRefPtr<eGameEntity> actor = NewSoldier(Vector3(100, 50, 0));
    std::vector<eRefPtr<eGameEntity>> others;
    Actor::eSquad squad;
    squad.AddMember(static_cast<eActor&>(*actor));
    Give(*actor, "flare", 1);
    std::map<const eGameEntity*, std::string> names{{actor.Get(), "actor"}};
    for (const eMate& mate : mates) {
        others.push_back(NewSoldier(Vector3(100 + mate.distance, 50, 0)));
        squad.AddMember(static_cast<eActor&>(*others.back()));
        Give(*others.back(), "flare", 2);
        if (mate.hidden)
            others.back()->SetInactive(true);
        names[others.back().Get()] = mate.name;
    }
    for (bool withSquad : {true, false}) {
        Inventory::eSquadSearch search(actor.Get(), withSquad);
        EXPECT_EQ(search.GetSquad(), &squad);
        std::string found;
        while (search.NextByCell(Kind("flare")->nameTags))
            found += names[search.Current().GetEntity()] + " x" + std::to_string(search.Current().GetAmount()) + " ";
        EXPECT_EQ(found, withSquad ? "actor x1 near x2 edge x2 " : "actor x1 ") << withSquad;
    }
    Inventory::eSquadSearch alone(others[0].Get(), false);
    int items = 0;
    while (alone.Next(eTags::Empty()))
        ++items;
    EXPECT_EQ(items, 1);
    squad.RemoveAllMembers();
}

// Ammunition loads the weapon of the first place whose filling it fits,
// up to the capacity, once its recharge time has passed: a unit its player
// controls pays with the rounds of its box, any other is supplied.
// Ammunition no weapon takes changes nothing.
TEST_F(InventoryOperations, UseItemOfAmmunitionLoadsTheWeaponThatTakesIt)
{
    PutStuff("smg.weapon", "{weapon_bullet {Entity \"rifle_item\"} {Filling \"9mm\" 30} {RechargeTime 0.1} "
                           "{Inventory {Size 2 1} {Weight 2}}}");
    PutStuff("9mm.ammo", "{item {Tag \"stackable\"} {Inventory {Size 1 1} {Weight 0.1}}}");
    Stuff::UnloadAll();
    Stuff::LoadAll();
    for (bool player : {true, false}) {
        SCOPED_TRACE(player);
        eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
        eActor& actor = static_cast<eActor&>(*soldier);
        auto* weaponry = new Actor::Weapon::eWeaponry();
        weaponry->AddPlace(eTag("gun")).linkBone = eTag("right_hand");
        actor.SetWeaponry(weaponry);
        weaponry->BindPlaces(actor); // as the actor's refresh does
        ASSERT_NE(actor.GetBrain(), nullptr);
        actor.GetBrain()->settings = (actor.GetBrain()->settings & ~3u) | (player ? 1u : 0u);
        Inventory::eItem* smg = Give(*soldier, "smg weapon", 1, "gun");
        ASSERT_EQ(weaponry->PlaceItem(eTag("gun")), smg);
        Give(*soldier, "9mm ammo", 50);
        Give(*soldier, "shell ammo", 5);
        Inventory::eBox& box = *Inventory::GetBox(soldier.Get());
        auto rounds = [&] { return Units(box, "9mm ammo") + smg->GetFillingAmount(); };
        ASSERT_EQ(rounds(), 50);

        int id = Request("UseItem", *soldier, InBox(*soldier, "9mm ammo"));
        Quants({soldier.Get()}, 1);
        EXPECT_EQ(Inventory::GetOperationResult(soldier.Get(), id), Inventory::ResultOk);
        Quants({soldier.Get()}, 10); // the recharge time
        EXPECT_EQ(smg->GetFillingStuff(), Kind("9mm ammo"));
        EXPECT_EQ(smg->GetFillingAmount(), 30);
        EXPECT_EQ(Units(box, "9mm ammo"), player ? 20 : 50);
        if (player) {
            EXPECT_EQ(rounds(), 50);
        }
        // Used again on the full weapon: its rounds come out into the box
        // (not onto the ground) and go back in; none is lost.
        id = Request("UseItem", *soldier, InBox(*soldier, "9mm ammo"));
        Quants({soldier.Get()}, 11);
        EXPECT_EQ(smg->GetFillingAmount(), 30);
        EXPECT_EQ(Units(box, "9mm ammo"), player ? 20 : 50);

        id = Request("UseItem", *soldier, InBox(*soldier, "shell ammo"));
        Quants({soldier.Get()}, 1);
        EXPECT_EQ(Inventory::GetOperationResult(soldier.Get(), id), Inventory::ResultFailed);
        EXPECT_EQ(Units(box, "shell ammo"), 5);
        EXPECT_EQ(smg->GetFillingAmount(), 30);
    }
}

// A skin is put on by an order that knows where the skin lies.
TEST_F(InventoryOperations, UseItemOfASkinQueuesThePutOnOrderForIt)
{
    PutStuff("camo.skin", "{skin {Inventory {Size 1 1}}}");
    Stuff::UnloadAll();
    Stuff::LoadAll();
    eRefPtr<eGameEntity> soldier = NewSoldier(Vector3(100, 50, 0));
    Inventory::eItem* skin = Give(*soldier, "camo skin", 1);
    Request("UseItem", *soldier, InBox(*soldier, "camo skin"));
    eManager::OfEntity(soldier.Get())->RunOperations();
    Actor::eBrain* brain = static_cast<eActor&>(*soldier).GetBrain();
    ASSERT_NE(brain, nullptr);
    auto* order = dynamic_cast<Order::ePutOn*>(brain->GetCurrentOrder());
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->from.GetItem(), skin);
    EXPECT_EQ(order->from.GetEntity(), soldier.Get());
}

// The editor's "???" empties the container; a kind that fits fills it again.
TEST_F(InventoryOperations, NoFillingClearsTheContainerAndAFittingKindFillsItAgain)
{
    eRefPtr<eGameEntity> bottle = Lying("bottle", Vector3(0, 0, 0));
    Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(bottle.Get());
    Inventory::eItem& item = *stuff->GetItem();
    item.SetFilling(Kind("drink"), 4);
    auto write = [&](const char* kind) {
        DDA::eValue value;
        DDA::Pack(std::string(kind), value);
        ASSERT_TRUE(DDA::SetProperty(*stuff, DDA::ePropertyPath("stuff"), value, nullptr));
    };
    TestSupport::LogCapture log;
    write("???");
    EXPECT_EQ(item.GetFillingStuff(), nullptr);
    EXPECT_EQ(item.GetFillingAmount(), 0) << "nothing inside";
    EXPECT_FALSE(log.Contains("wrong filling stuff"));
    write("drink");
    EXPECT_EQ(item.GetFillingStuff(), Kind("drink"));
    item.SetFilling(Kind("drink"), 6);
    item.SetFilling(nullptr, 6);
    EXPECT_EQ(item.GetFillingStuff(), nullptr);
    EXPECT_EQ(item.GetFillingAmount(), 0);
    // A kind the container does not take is still refused, the filling kept.
    item.SetFilling(Kind("drink"), 3);
    item.SetFilling(Kind("rifle"), 3);
    EXPECT_TRUE(log.Contains("wrong filling stuff"));
    EXPECT_EQ(item.GetFillingStuff(), Kind("drink"));
}

TEST_F(InventoryOperations, ANonStackAmountInAStuffBlockIsOneWithAWarningNamingTheFile)
{
    TestSupport::LogCapture log;
    eGameEntity* prototype = Define("four_rifles", R"({game_entity {Extender "stuff" {Item "rifle weapon" 4}}})");
    Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(prototype);
    ASSERT_NE(stuff, nullptr);
    ASSERT_NE(stuff->GetItem(), nullptr);
    EXPECT_EQ(stuff->GetItem()->GetAmount(), 1);
    EXPECT_TRUE(log.Contains("Invalid amount for non-stack item in stuff holder (4, must be 1)"));
    EXPECT_TRUE(log.Contains("four_rifles.def"));
}

// Who owns an item as it goes between a lying entity and a box: picked up,
// dropped, picked again, a unit split off a stack and handed over, the lying
// entity copied, and everything destroyed. Run under a memory checker this
// shows any double delete or leak; here the items must end where they went.
TEST_F(InventoryOperations, AnItemOwnedInTurnByItsEntityAndABoxIsNeverLostOrFreedTwice)
{
    eRefPtr<eGameEntity> s = NewSoldier(Vector3(100, 50, 0));
    eRefPtr<eGameEntity> other = NewSoldier(Vector3(101, 50, 0));
    Quants({s.Get(), other.Get()}, 2);
    eRefPtr<eGameEntity> rifle = Lying("rifle weapon", Vector3(100.5f, 50, 0));
    // A copy of the lying entity gets an item of its own.
    eRefPtr<eGameEntity> copy = Spawn(*rifle, Vector3(102, 50, 0));
    Inventory::eItem* copied = Entity::eStuffExtender::OfEntity(copy.Get())->GetItem();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, Entity::eStuffExtender::OfEntity(rifle.Get())->GetItem());
    EXPECT_EQ(copied->GetWorldEntity(), copy.Get());

    int id = Request("PickupToRight", *s, eLocation::AtEntity(rifle.Get()));
    Quants({s.Get(), other.Get()}, 8);
    EXPECT_EQ(Inventory::GetOperationResult(s.Get(), id), Inventory::ResultOk);
    EXPECT_EQ(Hand(*s, "hand_right"), "rifle weapon");

    Inventory::eItem* held = Inventory::GetRightHandHolder(s.Get())->GetItem();
    ASSERT_NE(held, nullptr);
    id = Request("DropToGround", *s, eLocation::AtHolder(Inventory::GetRightHandHolder(s.Get())));
    Quants({s.Get(), other.Get()}, 8);
    EXPECT_EQ(Inventory::GetOperationResult(s.Get(), id), Inventory::ResultOk);
    EXPECT_EQ(Hand(*s, "hand_right"), "-");
    // The same item lies in the world again, its entity's own.
    eRefPtr<eGameEntity> dropped(held->GetWorldEntity());
    ASSERT_NE(dropped.Get(), nullptr);
    EXPECT_EQ(Entity::eStuffExtender::OfEntity(dropped.Get())->GetItem(), held);
    EXPECT_EQ(held->GetBox(), nullptr);

    id = Request("PickupToRight", *s, eLocation::AtEntity(dropped.Get()));
    Quants({s.Get(), other.Get()}, 8);
    EXPECT_EQ(Inventory::GetOperationResult(s.Get(), id), Inventory::ResultOk);
    EXPECT_EQ(Hand(*s, "hand_right"), "rifle weapon");

    // A unit of a hand-only stack handed over: one flare stays, one reaches the other.
    Give(*s, "flare", 2);
    id = Request("Xchange", *s, InBox(*s, "flare"), eLocation::AtBox(Inventory::GetBox(other.Get())));
    Quants({s.Get(), other.Get()}, 12);
    EXPECT_EQ(Hand(*other, "hand_right"), "flare");

    // The picked rifle's entities go while its item is in the box, then the soldiers.
    for (eRefPtr<eGameEntity>* entity : {&rifle, &dropped})
        if (entity->Get() && !(*entity)->IsDead())
            (*entity)->Destroy(0);
    rifle = nullptr;
    dropped = nullptr;
    Quants({s.Get(), other.Get()}, 2);
    EXPECT_EQ(Hand(*s, "hand_right"), "rifle weapon");
    copy->Destroy(0);
    copy = nullptr;
    s->Destroy(0);
    other->Destroy(0);
    Quants({}, 2);
}

// An armed grenade saved mid-fuse goes off at the same game time after it is
// read back, with its item and its activator; so does one whose fuse ran out
// after the last quant it saw (it goes off in the first quant after loading).
TEST_F(InventoryOperations, AnArmedGrenadeReadBackFromASaveDetonatesAtItsOwnTime)
{
    struct eCase
    {
        int32_t savedAfter; // ms after arming
        int32_t goesOffAfter;
    };
    for (const eCase& c : {eCase{1230, 3500}, eCase{3500, 3500}, eCase{3520, 3520}}) {
        SCOPED_TRACE(c.savedAfter);
        const int32_t armedAt = 1000;
        eQuantControl::Instance().SetGameTime(armedAt);
        eRefPtr<eGameEntity> grenade = Lying("frag grenade", Vector3(0, 0, 0));
        Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(grenade.Get());
        stuff->activator.player = 2;
        stuff->activator.id = 0x8003;
        stuff->activator.kind = eTag("human");
        stuff->SetPrepared(true);
        eQuantControl::Instance().SetGameTime(armedAt + c.savedAfter);
        IO::eMemoryStream stream;
        {
            eSDLWriter writer(stream);
            stuff->Save(writer, nullptr);
            ASSERT_TRUE(writer.Close());
        }
        std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        grenade->Destroy(0);
        grenade = nullptr;

        eGameEntity* prototype = static_cast<eGameEntity*>(Entity::FindRawEntity(Kind("frag grenade")->entityName));
        eRefPtr<eGameEntity> loaded = Spawn(*prototype, Vector3(0, 0, 0));
        Entity::eStuffExtender* back = Entity::eStuffExtender::OfEntity(loaded.Get());
        ASSERT_EQ(back->GetItem(), nullptr);
        Put("/t/grenade.save", "{Extender \"stuff\" " + text + "}");
        {
            eSDLReader reader(std::string("/t/grenade.save"));
            loaded->LoadBlocks(reader);
        }
        loaded->NotifyExtenders(eGameEntity::EventRefresh);
        ASSERT_NE(back->GetItem(), nullptr) << text;
        EXPECT_EQ(back->GetStuff(), Kind("frag grenade")) << text;
        EXPECT_EQ(back->activator.player, 2) << text;
        EXPECT_EQ(back->activator.id, 0x8003) << text;
        ASSERT_TRUE(back->IsArmed()) << text;
        EXPECT_EQ(back->GetFuseTime(), armedAt + c.goesOffAfter) << text;
        eQuantControl::Instance().SetGameTime(armedAt + c.goesOffAfter - 1);
        loaded->NotifyExtenders(eGameEntity::EventQuant);
        EXPECT_FALSE(loaded->IsDead());
        eQuantControl::Instance().SetGameTime(armedAt + c.goesOffAfter);
        loaded->NotifyExtenders(eGameEntity::EventQuant);
        EXPECT_TRUE(loaded->IsDead());
        eQuantControl::Instance().SetGameTime(1000);
    }
}
