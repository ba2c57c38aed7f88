// The grid box: the order of tried places, stack limits, what may stack,
// reserved placeholders, trial repacking, spreading and the written form.
#include "InventoryTestSupport.h"

#include "core/eConsoleVar.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <cmath>

using namespace InventoryTest;
using Inventory::eBox;
using Inventory::eCell;
using Inventory::eHolder;
using Inventory::eItem;
using Inventory::eLocation;

namespace {

class Box : public eInventoryFixture
{
protected:
    // Appends without asking for room or limits, so tests can build overlapping or overfull boxes.
    // The box takes the item over and the returned pointer is borrowed.
    static eItem* Put(eBox& box, const char* kind, int amount, int x, int y)
    {
        eItem* item = Item(kind, amount);
        box.Append(item, {int8_t(x), int8_t(y)});
        return item;
    }
    using eInventoryFixture::Put;
    // Two shells in a 4 x 2 box leave no 2 x 2 place that a repacking cannot make.
    static void TwoScatteredShells(eBox& box)
    {
        // The shells at 1,0 and 2,1 block all three origins of a 2 x 2 item: columns 0-1 hold the
        // first, columns 2-3 the second and columns 1-2 both.
        box.SetSize(4, 2);
        box.SetStackWeight(1);
        Put(box, "shell", 1, 1, 0);
        Put(box, "shell", 1, 2, 1);
    }
    // Returns the box as text. With a base, a box that does not differ from it may come out as an
    // empty string.
    static std::string Written(eBox& box, const eBox* base)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        box.Save(writer, base);
        // The writer is closed before the stream's bytes are taken, so that the text is complete.
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    void Read(eBox& box, const std::string& text)
    {
        // This Put is the fixture's, which stores a text under a path. The using declaration above
        // is needed because the class's own Put would otherwise hide it.
        Put("/t/box", text);
        eSDLReader reader(std::string("/t/box"));
        box.Load(reader);
    }
};

} // namespace

TEST_F(Box, ATwoByTwoItemIsTriedRowByRowInAFourByThreeBox)
{
    struct eCase
    {
        std::vector<eCell> blockers;
        eCell expected; // none: no place
    };
    // In the fourth case the shells at 1,0 and 3,0 block all of row 0, and the one at 0,2 blocks
    // the origin 0,1, so 1,1 is the first free place. Another shell at 1,2 pushes it on to 2,1. In
    // the last case two shells in the middle row touch all six origins.
    const eCase cases[] = {
        {{}, {0, 0}},
        {{{0, 0}}, {1, 0}},
        {{{0, 0}, {2, 0}}, {0, 1}},
        {{{1, 0}, {3, 0}, {0, 2}}, {1, 1}},
        {{{1, 0}, {3, 0}, {0, 2}, {1, 2}}, {2, 1}},
        {{{1, 1}, {2, 1}}, eCell::None()},
    };
    for (const eCase& c : cases) {
        eBox box;
        box.SetSize(4, 3);
        box.SetStackWeight(1);
        for (eCell blocker : c.blockers)
            Put(box, "shell", 1, blocker.x, blocker.y);
        std::unique_ptr<eItem> brick(Item("brick", 1));
        eCell found;
        const int count = box.FindPlace(*brick, &found, false);
        EXPECT_EQ(count, c.expected.IsNone() ? 0 : 1);
        if (count) {
            EXPECT_TRUE(found == c.expected) << int(found.x) << "," << int(found.y);
        }
    }
}

TEST_F(Box, AStackHoldsWhatItsWeightAllowsAndAnOverfullStackTakesNone)
{
    eRefPtr<eGameEntity> crate = Soldier("wood");
    eBox& box = *Manage(*crate, 3, 1, 10).box;
    eLocation at = eLocation::AtBox(&box);
    bool all = false;
    // Insert returns null and sets the flag when nothing is left over: 10 shells fill the first
    // cell and the eleventh starts a stack in the next.
    EXPECT_EQ(at.Insert(Item("shell", 11), all), nullptr);
    EXPECT_TRUE(all);
    EXPECT_EQ(Layout(box), "shell ammo x10 @0,0; shell ammo x1 @1,0");

    eBox full;
    full.SetSize(2, 1);
    full.SetStackWeight(10);
    // Put ignores the limit, which is how 12 shells come to lie where 10 are allowed.
    Put(full, "shell", 12, 0, 0);
    std::unique_ptr<eItem> one(Item("shell", 1));
    EXPECT_EQ(full.CountFitting(*one, {0, 0}), 0) << "a stack above its limit takes nothing, not a negative count";
    EXPECT_EQ(full.CountFitting(*one, {1, 0}), 1);
}

TEST_F(Box, AnotherFillingNeverStacksTheSameFillingDoes)
{
    eBox box;
    box.SetSize(2, 2);
    box.SetStackWeight(5);
    eItem* flask = Put(box, "flask", 1, 0, 0);
    flask->SetFilling(Kind("water"), 5);
    std::unique_ptr<eItem> other(Item("flask", 1));
    // Both flasks hold water and differ in its amount alone, 5 against 3. That is enough to keep
    // them apart, though the stack limit of 5 leaves room.
    other->SetFilling(Kind("water"), 3);
    EXPECT_EQ(box.CountFitting(*other, {0, 0}), 0);
    other->SetFilling(Kind("water"), 5);
    EXPECT_EQ(box.CountFitting(*other, {0, 0}), 1);
}

TEST_F(Box, AReservedPlaceholderBlocksItsCellsUntilItsLastOwnerLetsGo)
{
    eRefPtr<eGameEntity> crate = Soldier("wood");
    eBox& box = *Manage(*crate, 4, 2, 1).box;
    // The two ints are never read; their addresses tell the owners apart.
    int first = 0, second = 0;
    std::unique_ptr<eItem> brick(Item("brick", 1));
    eLocation at = eLocation::AtBox(&box);
    // The location names no cell yet. Reserve looks for a place itself and puts a brick of amount
    // 0 there to hold it.
    ASSERT_TRUE(at.Reserve(eSharedObject::RequestFor(&first), brick.get()));
    EXPECT_TRUE(at.GetCell() == (eCell{0, 0})) << "the found cell is written into the location";
    EXPECT_EQ(Layout(box), "brick x0 @0,0");
    EXPECT_TRUE(at.IsReserved());
    eLocation same = eLocation::AtBoxCell(&box, {0, 0}, -1);
    EXPECT_TRUE(same.IsReserved()) << "a second owner finds it reserved";
    std::unique_ptr<eItem> shell(Item("shell", 1));
    eCell found;
    EXPECT_EQ(box.FindPlace(*shell, &found, false), 1);
    // The brick covers columns 0 and 1 in both rows, so the first free cell in reading order is
    // 2,0.
    EXPECT_TRUE(found == (eCell{2, 0})) << "every cell of the placeholder is blocked";
    // No item is passed, because the second owner joins the placeholder that already lies there.
    ASSERT_TRUE(same.Reserve(eSharedObject::RequestFor(&second), nullptr));
    at.Unreserve(eSharedObject::RequestFor(&first));
    EXPECT_EQ(Layout(box), "brick x0 @0,0") << "still reserved by the second";
    same.Unreserve(eSharedObject::RequestFor(&second));
    EXPECT_EQ(Layout(box), "") << "the zero-amount placeholder went with its last reservation";
}

TEST_F(Box, ARepackingThatFitsIsFoundButAppliedOnlyOnRequest)
{
    eBox box;
    TwoScatteredShells(box);
    std::unique_ptr<eItem> brick(Item("brick", 1));
    eCell found;
    EXPECT_EQ(box.FindPlace(*brick, &found, false), 0);
    // The same question with repacking allowed. The answer is the place the brick would get after
    // the move, so the caller has to apply the arrangement before using it.
    EXPECT_EQ(box.FindPlace(*brick, &found, true), 1);
    EXPECT_TRUE(found == (eCell{0, 0}));
    EXPECT_EQ(Layout(box), "shell ammo x1 @1,0; shell ammo x1 @2,1") << "nothing moved yet";
    box.ApplyRearrangement();
    // The brick has the largest area and is placed first, at 0,0. That leaves columns 2 and 3, and
    // the shells take the first two free cells of row 0.
    EXPECT_EQ(Layout(box), "shell ammo x1 @2,0; shell ammo x1 @3,0");
    EXPECT_TRUE(eBox::Arrangement().empty());
}

// Two stacks of three and one in a 2 x 1 box: merging them frees a cell
// for a canteen. Free shells merge; a shell in a hand or two stacks whose
// world entities are kept must not, and nothing is placed then.
TEST_F(Box, ATrialRepackingMergesOnlyStacksThatMayMerge)
{
    enum eForm { Free, Held, Kept };
    for (eForm form : {Free, Held, Kept}) {
        SCOPED_TRACE(int(form));
        eRefPtr<eGameEntity> soldier = Soldier();
        eBox& box = *Manage(*soldier, 2, 1, 10).box;
        eHolder& left = AddHolder(*soldier, "hand_left");
        const char* kind = form == Kept ? "keeper" : "shell";
        eItem* stacks[2] = {};
        for (int i = 0; i < 2; ++i) {
            eRefPtr<eGameEntity> entity;
            if (form == Kept) {
                entity = Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity("canteen")), Vector3(0, 0, 0));
                Spawned().emplace_back(entity.Get()); // kept as the scene keeps it
            }
            // Stacks of 3 and 1 make 4 units, well below the limit of 10, so the limit is not what
            // prevents a merge in the Held and Kept forms.
            stacks[i] = new eItem(eStuffObject(Kind(kind), i == 0 ? 3 : 1), entity.Get());
            box.Append(stacks[i], {int8_t(i), 0});
        }
        if (form == Held)
            stacks[1]->SetHolder(&left);
        const std::string before = Layout(box);
        ASSERT_EQ(Units(box), 4);
        std::unique_ptr<eItem> canteen(Item("canteen", 1));
        eCell found;
        const int count = box.FindPlace(*canteen, &found, true);
        // Called even when no place was found: after a failed trial it must leave the box as it
        // was, which the Held and Kept forms check below.
        box.ApplyRearrangement();
        if (form == Free) {
            ASSERT_EQ(count, 1);
            // PutAt takes the canteen over and returns what did not fit. Deleting the result also
            // works for null, when all of it went in.
            delete box.PutAt(canteen.release(), found, 1);
            EXPECT_EQ(Units(box, "shell"), 4);
            EXPECT_EQ(Units(box), 5);
            continue;
        }
        EXPECT_EQ(count, 0);
        EXPECT_EQ(Layout(box), before);
        EXPECT_EQ(Units(box), 4);
        if (form == Held) {
            // The hand must still point to the very same item, not to a merged or newly made one.
            EXPECT_EQ(left.GetItem(), stacks[1]);
            EXPECT_EQ(stacks[1]->GetAmount(), 1);
        } else {
            for (eItem* stack : stacks)
                EXPECT_NE(stack->GetWorldEntity(), nullptr);
        }
    }
}

// A stack shown on its owner (its world entity hangs at a bone) that a
// repacking merges into another goes whole: its entity goes too, as when
// the box itself merges, and no entity hangs on the soldier for no item.
TEST_F(Box, AStackMergedAwayByARepackingTakesItsShownEntityAlong)
{
    PutStuff("tag", "{item {Tag \"stackable\"} {Entity \"nail\"} {Inventory {link_bone \"chest\"} {Size 1 1} "
                    "{Weight 1}}}");
    // The kinds are reloaded so that the new definition is known, and this happens before the test
    // makes its first item.
    Stuff::UnloadAll();
    Stuff::LoadAll();
    eRefPtr<eGameEntity> soldier = Soldier();
    eBox& box = *Manage(*soldier, 2, 1, 10).box;
    eItem* kept = Item("tag", 3);
    eItem* merged = Item("tag", 1);
    // PutAt is used here instead of Put because the test needs stacks shown on the soldier, which
    // the asserts on the world entity confirm.
    delete box.PutAt(kept, {0, 0}, 3);
    delete box.PutAt(merged, {1, 0}, 1);
    ASSERT_NE(merged->GetWorldEntity(), nullptr);
    ASSERT_TRUE(merged->GetWorldEntity()->IsLinked());
    // A reference of its own keeps the entity object alive, so it can still be asked after the
    // repacking. The pointer to the merged item is not used from there on, as that item has gone
    // into the other.
    eRefPtr<eGameEntity> hanging = merged->GetWorldEntity();
    std::unique_ptr<eItem> canteen(Item("canteen", 1));
    eCell found;
    ASSERT_EQ(box.FindPlace(*canteen, &found, true), 1);
    box.ApplyRearrangement();
    EXPECT_EQ(Layout(box), "tag x4 @0,0");
    EXPECT_TRUE(hanging->IsDead());
    EXPECT_FALSE(hanging->IsLinked());
    // The surviving stack of 3 + 1 = 4 keeps its own entity, alive and still linked.
    ASSERT_NE(kept->GetWorldEntity(), nullptr);
    EXPECT_FALSE(kept->GetWorldEntity()->IsDead());
    EXPECT_TRUE(kept->GetWorldEntity()->IsLinked());
}

TEST_F(Box, RepackingTiesKeepTheBoxsOwnItemOrder)
{
    // Not wider than tall: equal areas keep the list order, the new item last.
    for (int run = 0; run < 2; ++run) {
        // The second run repeats the first with a new box, because the arrangement is shared by
        // all boxes and must not carry entries over.
        eBox box;
        box.SetSize(3, 3);
        box.SetStackWeight(1);
        Put(box, "shell", 1, 2, 2);
        Put(box, "grenade", 1, 1, 1);
        std::unique_ptr<eItem> brick(Item("brick", 1));
        ASSERT_TRUE(box.TryRearrange(*brick));
        std::string entries;
        for (const Inventory::eArrangementEntry& entry : eBox::Arrangement())
            entries += (entry.item ? entry.item->GetStuff()->GetName() : std::string("new")) + "@" +
                       std::to_string(entry.cell.x) + "," + std::to_string(entry.cell.y) + " ";
        // The brick has area 4 and comes first. Shell and grenade both have area 1, so they keep
        // their list order and take the next free cells in reading order, 2,0 and then 2,1.
        EXPECT_EQ(entries, "new@0,0 shell ammo@2,0 grenade@2,1 ");
    }
    // A reserved item forbids the trial.
    eBox box;
    box.SetSize(3, 3);
    box.SetStackWeight(1);
    int owner = 0;
    Put(box, "shell", 1, 1, 1)->SetReserved(eSharedObject::RequestFor(&owner), true);
    std::unique_ptr<eItem> brick(Item("brick", 1));
    EXPECT_FALSE(box.TryRearrange(*brick));
    // The reservation is dropped while the owner and the box still exist.
    box.GetItem(0)->SetReserved(eSharedObject::RequestFor(&owner), false);
}

TEST_F(Box, ACrateSpreadsANonStackableKindUpToTheCapAndAStackAsOneEntity)
{
    eRefPtr<eGameEntity> crate = Soldier("spread_items");
    eBox& box = *Manage(*crate, 4, 4, 100).box;
    Put(box, "bolt", 20, 0, 0);
    // The list also records entities spawned earlier, so it is emptied to count just those that
    // the spreading makes.
    Spawned().clear();
    box.SpreadItems();
    // Of 20 bolts 7 become entities, the value of g_max_spread_items that the next test restores.
    ASSERT_EQ(Spawned().size(), 7u);
    for (const eRefPtr<eEntity>& made : Spawned()) {
        EXPECT_EQ(made->GetDefinitionName(), "bolt");
        const float dx = made->GetPosition().x - 100, dy = made->GetPosition().y - 50;
        // Each bolt lands within 40 units of the crate's position at 100,50; the small addition
        // allows for float rounding.
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), 40.0f + 0.01f);
    }
    EXPECT_EQ(Layout(box), "bolt x20 @0,0") << "the item itself stays";

    eRefPtr<eGameEntity> other = Soldier("spread_items");
    eBox& stack = *Manage(*other, 4, 4, 100).box;
    Put(stack, "nail", 20, 0, 0);
    Spawned().clear();
    stack.SpreadItems();
    // The cap does not split a stackable kind: all 20 nails go into one entity, at the crate's own
    // position, and the item leaves the box.
    ASSERT_EQ(Spawned().size(), 1u);
    EXPECT_EQ(Spawned()[0]->GetDefinitionName(), "nail");
    EXPECT_FLOAT_EQ(Spawned()[0]->GetPosition().x, 100.0f);
    EXPECT_FLOAT_EQ(Spawned()[0]->GetPosition().y, 50.0f);
    EXPECT_EQ(Layout(stack), "") << "the stack left as its world entity";
}

TEST_F(Box, NoSpreadingWithoutTheTagsOrWithANegativeCap)
{
    eRefPtr<eGameEntity> plain = Soldier("wood");
    eBox& box = *Manage(*plain, 4, 4, 100).box;
    Put(box, "bolt", 20, 0, 0);
    Spawned().clear();
    box.SpreadItems();
    EXPECT_TRUE(Spawned().empty());

    eRefPtr<eGameEntity> crate = Soldier("spread_items");
    eBox& capped = *Manage(*crate, 4, 4, 100).box;
    Put(capped, "bolt", 20, 0, 0);
    Inventory::g_max_spread_items.value = -3;
    capped.SpreadItems();
    // The cap is global, so it is put back right after the call and before the check, and later
    // tests find 7 again.
    Inventory::g_max_spread_items.value = 7;
    EXPECT_TRUE(Spawned().empty()) << "a cap below 0 counts as 0";
}

TEST_F(Box, ASoldiersBoxIsAlwaysWrittenFromClearAndAnUnchangedCrateNot)
{
    eRefPtr<eGameEntity> soldier = Soldier("human");
    eBox& box = *Manage(*soldier, 4, 4, 10).box;
    // Even an empty soldier's box writes the clear mark.
    EXPECT_NE(Written(box, nullptr).find("{clear}"), std::string::npos);
    Put(box, "shell", 3, 1, 2);
    const std::string text = Written(box, nullptr);
    // Both searches must stop at the same place, so the mark is the first block of the text. They
    // cannot agree by both finding nothing, since the next check demands an item block.
    EXPECT_EQ(text.find("{clear}"), text.find('{'));
    EXPECT_NE(text.find("{item \"shell\" \"ammo\" 3 {cell 1 2}}"), std::string::npos) << text;

    eRefPtr<eGameEntity> crate = Soldier("wood");
    eBox& plain = *Manage(*crate, 4, 4, 10).box;
    Put(plain, "shell", 3, 1, 2);
    eBox base;
    // The base is a copy taken before the change. While both are equal nothing is written; raising
    // the amount from 3 to 4 is enough to bring the text back.
    base.CopyFrom(plain, 0);
    EXPECT_EQ(Written(plain, &base), "");
    plain.GetItem(0)->SetAmount(4);
    EXPECT_NE(Written(plain, &base), "");

    // Written and read back the same.
    eBox read;
    // Size and stack weight are set by hand to those of the written box, and the item then comes
    // from the text.
    read.SetSize(4, 4);
    read.SetStackWeight(10);
    Read(read, text);
    EXPECT_EQ(Layout(read), "shell ammo x3 @1,2");
}

TEST_F(Box, SizeAndCellOutsideTheirEightBitsAreErrorsNamingTheFile)
{
    eBox box;
    // Sizes and cells are held in int8_t, whose largest value is 127. A plain cast would turn 200
    // into -56, so the number has to be checked before it is narrowed.
    EXPECT_FATAL(Read(box, "{size 200 3}"), "box size 200 x 3 outside 0..127");
    EXPECT_FATAL(Read(box, "{size 4 -1}"), "/t/box");
    // This box has a valid size, so the errors that follow come from the item blocks and not from
    // the size.
    eBox good;
    good.SetSize(4, 4);
    good.SetStackWeight(10);
    EXPECT_FATAL(Read(good, "{item \"shell\" 2 {cell 1 300}}"), "cell y 300 outside 0..127");
    EXPECT_FATAL(Read(good, "{item \"shell\" 2 {weight 1}}"), "unexpected token");
    // The largest values still accepted: a width of 127 has 126 as its last column. The layout
    // then shows this one item, so the failed reads before it left none behind.
    Read(good, "{size 127 2} {item \"shell\" 2 {cell 126 1}}");
    EXPECT_EQ(Layout(good), "shell ammo x2 @126,1");
}

TEST_F(Box, ACellAnswersTheFirstCoveringItemInListOrderAsItemsComeAndGo)
{
    eBox box;
    box.SetSize(4, 3);
    box.SetStackWeight(1);
    eItem* first = Put(box, "brick", 1, 1, 1);
    eItem* second = Put(box, "shell", 1, 2, 2); // inside the brick, as a hand-edited file may put it
    // The brick covers columns and rows 1 to 2, so both items cover 2,2 and the earlier one
    // answers. Once it is removed the shell shows through, while 1,1 becomes empty.
    EXPECT_EQ(box.GetItemAt({2, 2}), first);
    // Remove hands the brick back to the test, which deletes it at the end.
    box.Remove(first);
    EXPECT_EQ(box.GetItemAt({2, 2}), second);
    EXPECT_EQ(box.GetItemAt({1, 1}), nullptr);
    second->SetBoxCell(&box, {0, 0});
    EXPECT_EQ(box.GetItemAt({0, 0}), second);
    EXPECT_EQ(box.GetItemAt({2, 2}), nullptr);
    // The shell at 0,0 stays inside the smaller box, so it must still be found after the change of
    // size.
    box.SetSize(2, 2);
    EXPECT_EQ(box.GetItemAt({0, 0}), second);
    EXPECT_EQ(box.GetItemAt({2, 2}), nullptr) << "outside now";
    delete first;
}

TEST_F(Box, AnEntityCarriesWhatItsBoxWeighs)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    eBox& box = *Manage(*soldier, 4, 4, 10).box;
    Put(box, "shell", 3, 0, 0);
    // The mass belongs to the kind and is set behind the soldier's back, so UpdateMass is called
    // before the sum is checked: 3 x 0.5 = 1.5.
    box.GetItem(0)->GetStuff()->mass = 0.5f;
    soldier->UpdateMass();
    EXPECT_FLOAT_EQ(box.TotalMass(), 1.5f);
    EXPECT_FLOAT_EQ(soldier->GetInventoryMass(), 1.5f);
}

// A container filled or emptied in the box, or its count changed, changes
// what the owner carries at once, as a load from a save would weigh it.
TEST_F(Box, FillingOrCountingAnItemInTheBoxChangesWhatItsOwnerCarries)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    eBox& box = *Manage(*soldier, 4, 4, 10).box;
    eItem* flask = Put(box, "flask", 1, 0, 0);
    flask->GetStuff()->mass = 1.0f;
    Kind("water")->mass = 0.25f;
    soldier->UpdateMass();
    ASSERT_FLOAT_EQ(soldier->GetInventoryMass(), 1.0f);
    // From here on UpdateMass is not called, so the setters themselves must bring the soldier's
    // mass up to date. One flask with four units of water weighs 1 + 4 x 0.25 = 2.
    flask->SetFilling(Kind("water"), 4);
    EXPECT_FLOAT_EQ(soldier->GetInventoryMass(), 2.0f);
    // The filling counts for each flask in the stack: 2 x (1 + 1) = 4. Emptied, the two weigh 2 x
    // 1 = 2.
    flask->SetAmount(2);
    EXPECT_FLOAT_EQ(soldier->GetInventoryMass(), 4.0f);
    flask->SetFilling(nullptr, 0);
    EXPECT_FLOAT_EQ(soldier->GetInventoryMass(), 2.0f);
}

TEST_F(Box, ATrialRepackingIsAppliedOnlyToItsOwnUnchangedBox)
{
    // Leaves an arrangement pending: the place is found, but nothing is applied and the brick is
    // gone when the lambda returns. The arrangement is shared by all boxes, so it outlasts the
    // call.
    auto trial = [](eBox& box) {
        TwoScatteredShells(box);
        std::unique_ptr<eItem> brick(Item("brick", 1));
        eCell found;
        EXPECT_EQ(box.FindPlace(*brick, &found, true), 1);
    };
    {
        eBox tried, other;
        trial(tried);
        other.SetSize(3, 1);
        other.SetStackWeight(1);
        Put(other, "grenade", 1, 0, 0);
        other.ApplyRearrangement();
        EXPECT_EQ(Layout(other), "grenade x1 @0,0") << "another box's trial moves nothing here";
        EXPECT_EQ(Layout(tried), "shell ammo x1 @1,0; shell ammo x1 @2,1");
    }
    {
        eBox box;
        trial(box);
        // Applying the old arrangement now would deal with an item that has been deleted, so any
        // change to the box has to make the trial void.
        delete box.TakeAt({1, 0}, 1); // the box changed after the trial
        box.ApplyRearrangement();
        EXPECT_EQ(Layout(box), "shell ammo x1 @2,1") << "a stale trial is dropped";
    }
    {
        eBox box;
        trial(box);
    } // destroyed with its trial pending
    // This box may get the very address of the destroyed one, so a pending trial cannot be told
    // apart by the box's address alone.
    eBox next;
    next.SetSize(2, 1);
    next.SetStackWeight(1);
    Put(next, "grenade", 1, 1, 0);
    next.ApplyRearrangement();
    EXPECT_EQ(Layout(next), "grenade x1 @1,0");
    EXPECT_TRUE(eBox::Arrangement().empty());
}

TEST_F(Box, AHugeOrBrokenStackWeightGivesAPlaceLimitNotAWrap)
{
    struct eCase
    {
        float weight;
        int fitting;
    };
    // 1e12 and 3e9 exceed the largest int, 2147483647, and converting such a float, or a NaN, to
    // int is undefined in C++. So the limit must be bounded first: huge weights let all 5 shells
    // in, negative ones and NaN none, and 2.5 rounds down to 2.
    const eCase cases[] = {{1e12f, 5}, {3e9f, 5}, {-1e12f, 0}, {std::nanf(""), 0}, {2.5f, 2}};
    for (const eCase& c : cases) {
        eBox box;
        box.SetSize(2, 1);
        box.SetStackWeight(c.weight);
        std::unique_ptr<eItem> shells(Item("shell", 5));
        EXPECT_EQ(box.CountFitting(*shells, {0, 0}), c.fitting) << c.weight;
        eCell found;
        // FindPlace reports the count for the first place alone: under a weight of 2.5 it is 2,
        // although the second cell is free too.
        EXPECT_EQ(box.FindPlace(*shells, &found, false), c.fitting) << c.weight;
    }
}
