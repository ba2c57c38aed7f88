// Locations: taking from and putting into boxes, reservations, the walk
// over matching cells, free items shared by several locations, requests,
// the hands' functions and the byte form (round trip, every truncation).
#include "InventoryTestSupport.h"

#include "io/eIOStreamMemory.h"
#include "units/weapons/eTarget.h"
#include "scene/eSceneState.h"
#include "data/eSDLWriter.h"
#include "data/eSDLReader.h"
#include "scene/eSceneIds.h"
#include "tests/fuzz/LocationFuzzBody.h"

#include <filesystem>
#include <fstream>
#include <functional>

using namespace InventoryTest;
using Inventory::eBox;
using Inventory::eCell;
using Inventory::eItem;
using Inventory::eLocation;

namespace {

// An item that says when it dies.
class eProbeItem : public eItem
{
public:
    // The counter belongs to the caller and is held by reference, so it must outlive the item.
    eProbeItem(eStuff* kind, int amount, int& deaths) : eItem(eStuffObject(kind, amount)), m_deaths(deaths) {}
    ~eProbeItem() override { ++m_deaths; }

private:
    int& m_deaths;
};

// A soldier with an empty 4 x 3 box of stack weight 10, known to the scene by the id 7. Public
// members let the case tables below work on the fixture from plain lambdas.
class Locations : public eInventoryFixture
{
public:
    void SetUp() override
    {
        eInventoryFixture::SetUp();
        soldier = Soldier();
        box = Manage(*soldier, 4, 3, 10).box.Get();
        // The id is set in both directions: the scene finds the soldier by 7 when a location is
        // read, and the soldier carries 7 when one is written. With only one of the two a round
        // trip could not come back to him.
        Scene::SetEntityById(7, soldier.Get());
        soldier->SetSlotId(7);
    }
    void TearDown() override
    {
        // The id maps are emptied while the soldier still exists, so that no id is left pointing
        // at him once the reference is dropped. The base fixture goes last because he was made on
        // top of it.
        Scene::ClearIdMaps();
        soldier.Reset();
        eInventoryFixture::TearDown();
    }
    // The box owns the item from here on; the returned pointer is for looking at it, not for
    // deleting it.
    eItem* Put(const char* kind, int amount, int x, int y)
    {
        eItem* item = Item(kind, amount);
        box->Append(item, {int8_t(x), int8_t(y)});
        return item;
    }
    using eInventoryFixture::Put;
    static std::vector<uint8_t> Bytes(const eLocation& location)
    {
        IO::eMemoryStream stream;
        location.Write(stream);
        const uint8_t* data = static_cast<const uint8_t*>(stream.GetData());
        // The bytes are copied out because the stream and its buffer end with this function.
        return std::vector<uint8_t>(data, data + stream.GetLength());
    }
    // Reads from the first length bytes only, which is how the truncated forms are made. The
    // stream stands at its end after the write, so it is wound back before the read.
    static bool ReadBytes(eLocation& location, const std::vector<uint8_t>& bytes, size_t length)
    {
        IO::eMemoryStream stream;
        stream.Write(bytes.data(), length);
        stream.Seek(0, IO::SEEK_FROM_START);
        return location.Read(stream);
    }

    eRefPtr<eGameEntity> soldier;
    eBox* box = nullptr;
};

} // namespace

TEST_F(Locations, TakingAndPuttingFollowTheBoxRules)
{
    // Each case does its work and returns what it saw as one string, so the amounts, the flags and
    // the box's layout are compared at once.
    struct eCase
    {
        const char* name;
        std::function<std::string(Locations&)> run;
        const char* expected;
    };
    const eCase cases[] = {
        {"an unset amount takes one", [](Locations& t) {
             t.Put("shell", 5, 1, 1);
             eLocation at = eLocation::AtBoxCell(t.box, {1, 1}, -1);
             // Given to AtBoxCell, -1 stands for the whole stack, as the next case shows. Set
             // afterwards it leaves the amount unset, and an extraction then takes a single unit:
             // 5 becomes 1 taken and 4 left.
             at.SetAmount(-1);
             std::unique_ptr<eItem> part(at.Extract());
             return std::to_string(part->GetAmount()) + " | " + Layout(*t.box);
         }, "1 | shell ammo x4 @1,1"},
        {"a whole stack leaves its cell", [](Locations& t) {
             t.Put("shell", 5, 1, 1);
             std::unique_ptr<eItem> part(eLocation::AtBoxCell(t.box, {1, 1}, -1).Extract());
             // A cell x of -1 tells that the extracted item lies in no box any more.
             return std::to_string(part->GetAmount()) + " " + std::to_string(part->GetCell().x) + " | " + Layout(*t.box);
         }, "5 -1 | "},
        {"seven go three to the stack and four to a free place", [](Locations& t) {
             // The stack takes 10 at most: 3 of the 7 new units fill it up and the other 4 start a
             // stack in the next free cell. Nothing is left over, so Insert returns null and sets
             // the flag.
             t.Put("shell", 7, 0, 0);
             bool all = false;
             eItem* left = eLocation::AtBox(t.box).Insert(Item("shell", 7), all);
             return std::string(left ? "left" : "none") + (all ? " all" : "") + " | " + Layout(*t.box);
         }, "none all | shell ammo x10 @0,0; shell ammo x4 @1,0"},
        {"no free place returns the rest", [](Locations& t) {
             t.box->SetSize(1, 1);
             t.Put("shell", 7, 0, 0);
             // The flag starts as true so that the case fails unless Insert clears it. In a box of
             // one cell 7 + 7 makes 14: 10 stay and an item with the remaining 4 comes back to the
             // caller, who owns it.
             bool all = true;
             std::unique_ptr<eItem> left(eLocation::AtBox(t.box).Insert(Item("shell", 7), all));
             return std::to_string(left ? left->GetAmount() : 0) + (all ? " all" : "") + " | " + Layout(*t.box);
         }, "4 | shell ammo x10 @0,0"},
        {"at a cell only what the stack holds goes in", [](Locations& t) {
             t.Put("shell", 8, 2, 2);
             bool all = true;
             // A location with a cell does not spill over into the free cells around it: 8 + 5
             // makes 13, the stack keeps 10 and 3 come back although the rest of the box is empty.
             std::unique_ptr<eItem> left(eLocation::AtBoxCell(t.box, {2, 2}, 5).Insert(Item("shell", 5), all));
             return std::to_string(left ? left->GetAmount() : 0) + " | " + Layout(*t.box);
         }, "3 | shell ammo x10 @2,2"},
        {"a location naming an item consumes what is put in", [](Locations& t) {
             (void)t;
             int deaths = 0;
             // The one shell is a free item that the location itself lets go at the end. The probe
             // put in is a different item, and its death count of 1 shows that Insert deleted it
             // instead of storing it.
             eLocation at = eLocation::AtItem(Item("shell", 1));
             bool all = false;
             eItem* left = at.Insert(new eProbeItem(Kind("shell"), 3, deaths), all);
             return std::string(left ? "left" : "none") + (all ? " all " : " ") + std::to_string(deaths);
         }, "none all 1"},
        {"a 2 x 2 item is found once at its top-left cell", [](Locations& t) {
             // The brick covers the cells from 1,0 to 2,1. The walk must report it at 1,0 and skip
             // its three other cells, then find the shell at 3,2. An empty filter matches both,
             // and the amount is -1 once the walk has run out.
             t.Put("brick", 1, 1, 0);
             t.Put("shell", 1, 3, 2);
             eLocation at = eLocation::AtBox(t.box);
             std::string found;
             while (at.NextMatchingCell(eTags::Empty()))
                 found += std::to_string(at.GetCell().x) + "," + std::to_string(at.GetCell().y) + " ";
             return found + std::to_string(at.GetAmount());
         }, "1,0 3,2 -1"},
        {"matching by tags", [](Locations& t) {
             t.Put("brick", 1, 0, 0);
             t.Put("shell", 2, 3, 2);
             eLocation at = eLocation::AtBox(t.box);
             eTags filter;
             filter.Parse("ammo", ' ');
             // The brick at 0,0 lacks the tag and is passed over. The first call stops at the
             // shells and takes over their amount of 2; the second finds nothing more.
             const bool first = at.NextMatchingItem(filter);
             const int amount = at.GetAmount();
             const bool second = at.NextMatchingItem(filter);
             return std::to_string(first) + " " + std::to_string(amount) + " " + std::to_string(second);
         }, "1 2 0"},
        {"labels", [](Locations& t) {
             // Only the first seven characters of the entity's label, "entity(", are compared,
             // since the text after them depends on the entity.
             return eLocation().GetLabel() + " / " + eLocation::AtBoxCell(t.box, {1, 2}, 3).GetLabel() + " / " +
                    eLocation::AtEntity(t.soldier.Get()).GetLabel().substr(0, 7);
         }, "ground / Box[1, 2] x 3 / entity("},
        {"moving between cells", [](Locations& t) {
             t.Put("shell", 6, 0, 0);
             // The amount on the source location says how much is moved: 2 of the 6 go and 4 stay.
             eLocation from = eLocation::AtBoxCell(t.box, {0, 0}, 2);
             eLocation to = eLocation::AtBoxCell(t.box, {3, 2}, -1);
             Inventory::MoveItem(from, to);
             return Layout(*t.box);
         }, "shell ammo x4 @0,0; shell ammo x2 @3,2"},
    };
    for (const eCase& c : cases) {
        // Every case starts with a new soldier and an empty box, because the cases leave items
        // behind and one of them shrinks the box to a single cell.
        SetUp();
        EXPECT_EQ(c.run(*this), c.expected) << c.name;
        TearDown();
    }
    // The framework calls TearDown once more after the test body, so the fixture has to stand
    // again by then.
    SetUp();
}

TEST_F(Locations, AFreeItemSeveralLocationsNameIsDeletedOnceByTheLast)
{
    int deaths = 0;
    eItem* item = new eProbeItem(Kind("shell"), 3, deaths);
    {
        eLocation a = eLocation::AtItem(item);
        EXPECT_TRUE(a.IsFreeItem());
        {
            // Copying and assigning both add a reservation of their own, which makes three with a.
            // The end of the inner block takes two of them away and the item has to live on with
            // the last.
            eLocation b = a;
            eLocation c;
            c = b;
            EXPECT_EQ(item->GetReservations().size(), 3u);
        }
        EXPECT_EQ(deaths, 0) << "a still names it";
        EXPECT_EQ(item->GetReservations().size(), 1u);
    }
    EXPECT_EQ(deaths, 1);

    // One of them takes it: the others see it empty and the last lets it go.
    int more = 0;
    eItem* shared = new eProbeItem(Kind("shell"), 3, more);
    // Held by pointers so that the test can choose the order in which the two locations end.
    auto first = std::make_unique<eLocation>(eLocation::AtItem(shared));
    auto second = std::make_unique<eLocation>(*first);
    first->SetAmount(3);
    // The part taken is an item of its own: shared stays behind with nothing in it and dies with
    // the second location, while taken is still alive. The counter follows shared only.
    std::unique_ptr<eItem> taken(first->Extract());
    EXPECT_EQ(taken->GetAmount(), 3);
    EXPECT_EQ(more, 0);
    EXPECT_TRUE(second->IsEmpty());
    first.reset();
    EXPECT_EQ(more, 0);
    second.reset();
    EXPECT_EQ(more, 1);
}

TEST_F(Locations, RequestsAndTheHandFunctions)
{
    // Starts at a value that is no answer, so the -1 below must have been written by Submit.
    int id = 7;
    {
        Inventory::eOperationRequest request("NoSuchOperation");
        request.actor = soldier.Get();
        request.Submit(id);
    }
    EXPECT_EQ(id, -1);
    // The id -1 and a missing actor both count as done, so a caller that waits for an operation
    // which never came about does not wait for ever.
    EXPECT_TRUE(Inventory::IsOperationDone(soldier.Get(), -1));
    EXPECT_TRUE(Inventory::IsOperationDone(nullptr, 1));
    Submitted().clear();
    {
        // No actor is set and Submit is not called. The end of the block queues the request, with
        // the actor taken from the entity that owns the box.
        Inventory::eOperationRequest request("Xchange");
        request.from = eLocation::AtBox(box);
    }
    ASSERT_EQ(Submitted().size(), 1u) << "a request never submitted is queued at its end";
    EXPECT_EQ(Submitted()[0].actor, soldier.Get()) << "the from-location's entity acts";
    EXPECT_FALSE(Inventory::IsOperationDone(soldier.Get(), 1));

    // Freeing the hands of a human remembers the right hand's kind.
    eGameEntity* prototype = Define("man", "{human {Skeleton \"/mesh/t/soldier.bone\"} {Props \"human\"}}");
    eRefPtr<eGameEntity> man = Spawn(*prototype, Vector3(0, 0, 0));
    Manage(*man, 4, 4, 10);
    Inventory::eHolder& right = AddHolder(*man, "hand_right");
    AddHolder(*man, "hand_left");
    EXPECT_EQ(Inventory::FreeHands(man.Get(), true), -1) << "empty hands";
    eItem* canteen = Item("canteen", 1);
    Managers()[man.Get()]->box->Append(canteen, {0, 0});
    canteen->SetHolder(&right);
    EXPECT_EQ(Inventory::GetRightHandStuff(man.Get()), Kind("canteen"));
    EXPECT_NE(Inventory::GetRightHandEntity(man.Get()), nullptr);
    // The expected ids 1 and 2 count from this clearing: FreeHands is the first request after it
    // and TakeToRight the second.
    Submitted().clear();
    EXPECT_EQ(Inventory::FreeHands(man.Get(), true), 1);
    EXPECT_EQ(Submitted()[0].name, "FreeHands");
    EXPECT_EQ(Submitted()[0].parameters, "put_by_fsm=1");
    EXPECT_EQ(Inventory::FreeHands(soldier.Get(), false), -1) << "an actor that is no human";
    // The canteen leaves the hand here, yet its kind is still known, because FreeHands remembered
    // it. The first take uses that memory up, so the second one has nothing to ask for.
    canteen->ShowInBox();
    EXPECT_EQ(Inventory::TakeRememberedToRight(man.Get()), 2);
    EXPECT_EQ(Submitted()[1].name, "TakeToRight");
    EXPECT_EQ(Inventory::TakeRememberedToRight(man.Get()), -1) << "forgotten once taken";
    EXPECT_FALSE(Inventory::RightHandIsBusy(man.Get()));
}

TEST_F(Locations, TheByteFormRoundTripsEveryPresenceFlag)
{
    Inventory::eHolder& hand = AddHolder(*soldier, "hand_right");
    Put("shell", 5, 2, 1);
    eRefPtr<eGameEntity> ground = Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity("nail")), Vector3(5, 5, 0));
    // The item's world entity is written by its id, so it needs one of its own besides the
    // soldier's 7.
    Scene::SetEntityById(9, ground.Get());
    ground->SetSlotId(9);
    eItem* free = new eItem(eStuffObject(Kind("flask"), 2, Kind("water"), 4), ground.Get());

    {
    // The samples live in a block of their own because the last one names the free item, which is
    // deleted right after the block.
    const eLocation samples[] = {
        eLocation(),
        eLocation::AtEntity(soldier.Get()),
        eLocation::AtBox(box),
        eLocation::AtBoxCell(box, {2, 1}, -1),
        eLocation::AtHolder(&hand),
        eLocation::AtItem(free),
    };
    uint8_t seen = 0;
    for (const eLocation& sample : samples) {
        const std::vector<uint8_t> bytes = Bytes(sample);
        // The second byte holds the presence flags. They are gathered over all samples, so that a
        // flag no sample sets shows up in the check at the end.
        seen |= bytes[1];
        eLocation read;
        ASSERT_TRUE(ReadBytes(read, bytes, bytes.size())) << sample.GetLabel();
        EXPECT_EQ(read.GetKind(), sample.GetKind());
        EXPECT_EQ(read.GetEntity(), sample.GetEntity());
        EXPECT_EQ(read.GetBox(), sample.GetBox());
        // A holder is named through its entity, so without an entity none can be expected back.
        EXPECT_EQ(read.GetHolder(), sample.GetEntity() ? sample.GetHolder() : nullptr);
        EXPECT_TRUE(read.GetCell() == sample.GetCell());
        EXPECT_EQ(read.GetAmount(), sample.GetAmount());
        // Writing the copy again also covers whatever the getters above do not show.
        EXPECT_EQ(Bytes(read), bytes) << "written again the same";
        if (sample.GetReferredItem()) {
            ASSERT_NE(read.GetReferredItem(), nullptr);
            // The item read back is compared by its description and not by its address; the world
            // entity, however, has to be the very same one.
            EXPECT_TRUE(read.GetReferredItem()->GetDescription().IsEqual(free->GetDescription()));
            EXPECT_EQ(read.GetReferredItem()->GetWorldEntity(), ground.Get());
        }
        // Every truncation is refused and leaves nothing behind.
        for (size_t length = 0; length < bytes.size(); ++length) {
            eLocation cut;
            EXPECT_FALSE(ReadBytes(cut, bytes, length)) << sample.GetLabel() << " cut at " << length;
            EXPECT_EQ(cut.GetKind(), 0);
            EXPECT_EQ(cut.GetEntity(), nullptr);
            EXPECT_EQ(cut.GetReferredItem(), nullptr);
        }
    }
    EXPECT_EQ(seen, 0x7F) << "every presence flag was written";
    }
    delete free; // it lies in the world: no location lets it die
}

TEST_F(Locations, UnknownIdsAndNamesGiveNothingAndBadFlagsAreRefused)
{
    AddHolder(*soldier, "hand_right");
    const std::vector<uint8_t> unknownEntity = {1, 0x41, 0x34, 0x12};
    eLocation a;
    // An id that nobody has is no error of the form: the read succeeds and the location simply has
    // no entity and no box.
    ASSERT_TRUE(ReadBytes(a, unknownEntity, unknownEntity.size()));
    EXPECT_EQ(a.GetEntity(), nullptr);
    EXPECT_EQ(a.GetBox(), nullptr);
    const std::vector<uint8_t> unknownHolder = {3, 0x09, 7, 0, 4, 'f', 'o', 'o', 't'};
    eLocation b;
    // The entity is found but has no holder called "foot". The location keeps the soldier and
    // drops only the holder.
    ASSERT_TRUE(ReadBytes(b, unknownHolder, unknownHolder.size()));
    EXPECT_EQ(b.GetEntity(), soldier.Get());
    EXPECT_EQ(b.GetHolder(), nullptr);
    // These are faults of the form itself, so Read has to return false instead of giving an empty
    // location.
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{9, 0}, std::vector<uint8_t>{1, 0x80},
                                            std::vector<uint8_t>{4, 0x04, 7, 0},
                                            std::vector<uint8_t>{3, 0x08, 200, 'a'}}) {
        eLocation c;
        EXPECT_FALSE(ReadBytes(c, bad, bad.size()));
    }
}

// A saved location read in a scene load before the entity whose holder or
// box it names (a soldier's operation on a mate listed after him): kept
// by id and linked at the load's end, a claim made on it meanwhile made
// then. Read outside a load, the unknown id names nothing.
TEST_F(Locations, ASavedLocationReadBeforeItsEntityIsLinkedAtTheLoadsEnd)
{
    Inventory::eHolder& hand = AddHolder(*soldier, "hand_right");
    eItem* lying = Put("shell", 5, 1, 0);
    // Turns a location into saved text. The writer is closed and gone before the stream's bytes
    // are copied, so the text is complete.
    const auto saved = [](const eLocation& location) {
        IO::eMemoryStream out;
        {
            eSDLWriter writer(out);
            location.Save(writer, nullptr);
            EXPECT_TRUE(writer.Close());
        }
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    };
    const struct
    {
        const char* name;
        std::string text;
        Inventory::eHolder* holder;
        eBox* box;
    } cases[] = {
        {"a holder", saved(eLocation::AtHolder(&hand)), &hand, nullptr},
        {"a box cell", saved(eLocation::AtBoxCell(box, {1, 0}, 2)), nullptr, box},
    };
    // A claim is known by its owner and type, so the same value is used to reserve and to give
    // back.
    const eSharedObject::Request claimant{this, &typeid(*this)};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        for (const bool loading : {true, false}) {
            SCOPED_TRACE(loading ? "in a scene load" : "outside one");
            Scene::SetEntityById(7, nullptr);
            const int life = Scene::GetLifeState();
            // The life state is what separates the two rounds. It has to be set before the Load,
            // which decides by it whether the unknown id is kept for later or given up.
            Scene::SetLifeState(loading ? Scene::Loading : Scene::Loaded);
            eLocation location;
            {
                eSDLReader reader(eSDLSource{test.text});
                location.Load(reader, nullptr);
            }
            EXPECT_EQ(location.GetEntity(), nullptr) << "not made yet";
            // During a load the claim is accepted although there is nothing to claim yet; outside
            // a load the location names nothing and the claim is refused.
            EXPECT_TRUE(location.Reserve(claimant, nullptr) == loading);
            // The id must be known again before the linking runs, since that is when the kept id
            // is looked up. The old life state is restored afterwards, as it is shared by all
            // tests.
            Scene::SetEntityById(7, soldier.Get());
            eLoadLink::LinkAllLoaded();
            Scene::SetLifeState(life);
            EXPECT_EQ(location.GetEntity(), loading ? soldier.Get() : nullptr);
            EXPECT_EQ(location.GetHolder(), loading ? test.holder : nullptr);
            EXPECT_EQ(location.GetBox(), loading ? test.box : nullptr);
            EXPECT_EQ(location.IsReservedBy(this), loading) << "the claim made at the link";
            // Given back in every round, also where the claim was refused. The checks after the
            // loops rely on it: neither the hand nor the stack may stay reserved.
            location.Unreserve(claimant);
            EXPECT_FALSE(location.IsReservedBy(this));
        }
    }
    EXPECT_FALSE(hand.IsReserved());
    EXPECT_FALSE(lying->IsReserved());
}

TEST(LocationFuzzReplay, KeptFuzzInputsReadBackTheSameOrAreRefused)
{
    // There is no fixture here, so the test registers what it needs by itself and releases it in
    // the opposite order at the end.
    IO::Repository::Reset();
    RegisterResourceKeywords();
    Stuff::RegisterStuffModule();
    int replayed = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TARRINE_FIXTURES_DIR) / "location_fuzz")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(LocationFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << entry.path();
        // Each input has to clean up after itself; a kind left registered would change how the
        // next input is read.
        EXPECT_TRUE(Stuff::Registered().empty());
        ++replayed;
    }
    // Guards against a folder with too few inputs, where the loop would pass without having
    // checked much.
    EXPECT_GE(replayed, 4);
    Stuff::ReleaseStuffModule();
    ReleaseResourceKeywords();
    IO::Repository::Reset();
}

TEST_F(Locations, AnItemALocationNamesOutlivesItsDestroyedEntityUntilTheLocationGoes)
{
    int deaths = 0;
    eRefPtr<eGameEntity> ground = Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity("nail")), Vector3(5, 5, 0));
    eItem* item = new eProbeItem(Kind("shell"), 1, deaths);
    // Ties the item to the entity on the ground, so that destroying the entity reaches the item
    // wherever it is by then.
    item->SetEntity(ground.Get());
    {
        eLocation named = eLocation::AtItem(item);
        ASSERT_EQ(named.GetReferredItem(), item);
        box->Append(item, {0, 0}); // it went into a box while named
        // Two things are told apart here: the item leaves its box during this call, but its memory
        // stays valid until the naming location ends. That is why item may still be read inside
        // the block and not after it.
        Destroy(*ground);
        EXPECT_TRUE(box->Items().empty()) << "it left the box at once";
        EXPECT_EQ(deaths, 0) << "the location still names it";
        EXPECT_EQ(item->GetBox(), nullptr);
        EXPECT_EQ(item->GetWorldEntity(), nullptr);
    }
    EXPECT_EQ(deaths, 1) << "the last location let it go";

    // Without a location naming it the box's item dies with its entity.
    int boxed = 0;
    eRefPtr<eGameEntity> other = Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity("nail")), Vector3(6, 5, 0));
    eItem* lying = new eProbeItem(Kind("shell"), 1, boxed);
    lying->SetEntity(other.Get());
    box->Append(lying, {1, 0});
    Destroy(*other);
    EXPECT_TRUE(box->Items().empty());
    EXPECT_EQ(boxed, 1);
}

TEST_F(Locations, AMoveThatFindsNoRoomLeavesAHeldItemInItsHolder)
{
    Inventory::eHolder& hand = AddHolder(*soldier, "hand_left");
    int deaths = 0;
    // A free item in the hand, outside every box (no world entity: the
    // stand-in kind names none).
    eItem* held = new eProbeItem(Kind("grenade"), 1, deaths);
    held->SetHolder(&hand);
    eRefPtr<eGameEntity> crate = Soldier("wood");
    eBox& full = *Manage(*crate, 1, 1, 10).box;
    // The brick takes up the whole box, so the move below has nowhere to put the held item.
    full.Append(Item("brick", 1), {0, 0}); // nothing else fits
    eLocation from = eLocation::AtHolder(&hand);
    eLocation to = eLocation::AtBox(&full);
    Inventory::MoveItem(from, to);
    EXPECT_EQ(deaths, 0) << "nothing moved, nothing lost";
    EXPECT_EQ(hand.GetItem(), held);
    EXPECT_EQ(held->GetHolder(), &hand);
    EXPECT_EQ(Layout(full), "brick x1 @0,0");

    // With room it goes: the box takes the hand's item itself.
    eRefPtr<eGameEntity> other = Soldier("wood");
    eBox& roomy = *Manage(*other, 3, 3, 10).box;
    eLocation into = eLocation::AtBox(&roomy);
    // The same source location is used again: after the failed move it still names the hand and
    // what is in it.
    Inventory::MoveItem(from, into);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(Layout(roomy), "grenade x1 @0,0");
    EXPECT_EQ(held->GetBox(), &roomy);
    // Takes the item out of the hand by itself, so that only the box has it when the fixture is
    // taken down.
    held->SetHolder(nullptr);
}

// Every unit is counted before and after the move: in the soldier's box,
// in the other box and in the free item the source location still names.
TEST_F(Locations, AMoveLosesNoUnitWhereverTheRestGoes)
{
    struct eCase
    {
        const char* name;
        int otherWidth, otherWeight; // the other box, empty or holding a brick
        bool otherFull;
        std::function<eLocation(Locations&)> from;
        const char* expected; // "mine | other | free"
    };
    // A stack of five whose world entity is kept: a split part gets a copy
    // of it and never stacks with it again.
    auto keepers = [](Locations& t) {
        eRefPtr<eGameEntity> entity =
            t.Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity("canteen")), Vector3(0, 0, 0));
        // Adds a second reference, because the local one ends with this lambda while the item
        // still needs its entity.
        Spawned().emplace_back(entity.Get()); // kept as the scene keeps it
        t.box->Append(new eItem(eStuffObject(Kind("keeper"), 5), entity.Get()), {0, 0});
        return eLocation::AtBoxCell(t.box, {0, 0}, 2);
    };
    auto freeShells = [](int amount) {
        // The amount is captured by value, since the returned function runs long after freeShells
        // has ended. An amount of -1 means the whole item.
        return [amount](Locations&) { return eLocation::AtItem(Item("shell", 5), amount); };
    };
    const eCase cases[] = {
        {"kept stack into a full box", 1, 10, true, keepers, "keeper x5 @0,0 |  | 0"},
        {"kept stack into a box with room for one", 1, 1, false, keepers,
         "keeper x4 @0,0 | keeper x1 @0,0 | 0"},
        {"a free item whole", 3, 10, false, freeShells(-1), " | shell ammo x5 @0,0 | 0"},
        {"a free item whole into a full box", 1, 10, true, freeShells(-1), " |  | 5"},
        {"part of a free item", 3, 10, false, freeShells(2), " | shell ammo x2 @0,0 | 3"},
        {"part of a free item into a full box", 1, 10, true, freeShells(2), " |  | 5"},
        {"a free item into a box with room for three", 1, 3, false, freeShells(-1),
         " | shell ammo x3 @0,0 | 2"},
    };
    for (const eCase& c : cases) {
        SetUp();
        {
            // The crate and the locations live in a block inside the loop, so they are gone before
            // TearDown takes the soldier and his box away.
            eRefPtr<eGameEntity> crate = Soldier("wood");
            eBox& other = *Manage(*crate, c.otherWidth, 1, float(c.otherWeight)).box;
            if (c.otherFull)
                other.Append(Item("brick", 1), {0, 0});
            eLocation from = c.from(*this);
            auto total = [&] {
                // The item is asked for anew at each count, because a move may have taken it from
                // the location. The brick is subtracted, as it only fills the box and is not part
                // of what moves.
                const eItem* free = from.GetReferredItem();
                return Units(*box) + Units(other) - Units(other, "brick") + (free ? free->GetAmount() : 0);
            };
            const int before = total();
            eLocation to = eLocation::AtBox(&other);
            Inventory::MoveItem(from, to);
            EXPECT_EQ(total(), before) << c.name;
            std::string otherLayout = Layout(other);
            // Drops the filling brick from the text only if it is all there is; anything that came
            // in beside it stays visible and fails the comparison.
            if (c.otherFull)
                otherLayout = otherLayout == "brick x1 @0,0" ? "" : otherLayout;
            const eItem* free = from.GetReferredItem();
            EXPECT_EQ(Layout(*box) + " | " + otherLayout + " | " + std::to_string(free ? free->GetAmount() : 0),
                      c.expected)
                << c.name;
        }
        TearDown();
    }
    SetUp();
}

TEST_F(Locations, ABoxGoneOrClearedUnderAnItemALocationNamesLeavesItToTheLocation)
{
    // The first round destroys the box with the item in it, the second clears the box before
    // letting it go. Either way the item must be out of the box and alive.
    for (const bool clear : {false, true}) {
        int deaths = 0;
        eItem* item = new eProbeItem(Kind("shell"), 2, deaths);
        {
            eLocation named = eLocation::AtItem(item);
            eBox* other = new eBox();
            other->SetSize(2, 2);
            other->SetStackWeight(10);
            other->Append(item, {0, 0});
            if (clear) {
                other->ReleaseAll();
                EXPECT_TRUE(other->Items().empty());
            }
            // Gives up the only reference to the box, which destroys it. The item may still be
            // read afterwards because the location names it.
            other->Release();
            EXPECT_EQ(deaths, 0) << (clear ? "cleared" : "destroyed") << ": the location still names it";
            EXPECT_EQ(item->GetBox(), nullptr);
            EXPECT_EQ(named.GetItem(), item);
        }
        EXPECT_EQ(deaths, 1);
    }
}
