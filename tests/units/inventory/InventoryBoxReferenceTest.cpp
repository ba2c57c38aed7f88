// The grid box against brute-force references that walk the item list for
// every cell: the cell answers and first-fit places after random sequences
// of inserts, takes, moves, merges, reservations, destroyed world entities
// and repackings; and the trial repacking against a stable sort (ties in
// the box's own order, the new item last) placed piece by piece, merging
// only what the box itself would merge.
#include "InventoryTestSupport.h"

#include <algorithm>
#include <memory>

using namespace InventoryTest;
using Inventory::eBox;
using Inventory::eCell;
using Inventory::eItem;
using Inventory::eLocation;

namespace {

int W(const eItem& item) { return item.GetStuff() ? item.GetStuff()->inventory.width : 0; }
int H(const eItem& item) { return item.GetStuff() ? item.GetStuff()->inventory.height : 0; }

// ---- the brute-force box: a list of rectangles walked for every cell

struct eRefPiece
{
    const eStuff* stuff;
    const eStuff* filling;
    int fillingAmount;
    int amount;
    bool used;
    bool reserved;
    int x, y;
    bool kept; // a world entity that may not be destroyed: never stacks
};

// A piece without stuff measures 0 by 0, so Covering finds it on no cell.
int Width(const eStuff* stuff) { return stuff ? stuff->inventory.width : 0; }
int Height(const eStuff* stuff) { return stuff ? stuff->inventory.height : 0; }

// Returns the index of the first piece in list order whose rectangle holds the cell, or -1. Both
// ranges are half open: a 2 x 2 piece at 1,1 covers columns 1 and 2 and rows 1 and 2. Where pieces
// overlap the earlier one wins.
int Covering(const std::vector<eRefPiece>& pieces, int x, int y)
{
    for (size_t i = 0; i < pieces.size(); ++i) {
        const eRefPiece& p = pieces[i];
        if (x >= p.x && x < p.x + Width(p.stuff) && y >= p.y && y < p.y + Height(p.stuff))
            return int(i);
    }
    return -1;
}

// Counts how many units of the item may go down with its top left corner on x,y, either on free
// cells or onto the one stack lying there. A refusal of whatever kind is 0.
int RefCount(const std::vector<eRefPiece>& pieces, int width, int height, float weight, const eRefPiece& item, int x,
             int y)
{
    if (x < 0 || y < 0 || x >= width || y >= height || !item.stuff)
        return 0;
    // The cast rounds down: a unit weight of 2 under a stack weight of 3 gives int(1.5) = 1, and
    // under a stack weight of 1 it gives 0, so such a kind fits nowhere.
    int limit = int(weight / item.stuff->inventory.weight);
    const int first = Covering(pieces, x, y);
    if (first >= 0) {
        if (pieces[size_t(first)].reserved)
            return 0;
        limit -= pieces[size_t(first)].amount;
    }
    for (int dy = 0; dy < Height(item.stuff); ++dy)
        for (int dx = 0; dx < Width(item.stuff); ++dx) {
            if (x + dx >= width || y + dy >= height)
                return 0;
            // Each cell under the item must give the same answer as its corner: all free, or all
            // under one and the same piece. An item half on a stack and half on free cells is
            // refused.
            if (Covering(pieces, x + dx, y + dy) != first)
                return 0;
        }
    if (first >= 0) {
        const eRefPiece& c = pieces[size_t(first)];
        // An empty piece that is not reserved is passed over, so another kind may go onto its
        // cells. Otherwise a merge needs equal stuff, filling and filling amount, and neither side
        // used or kept.
        if (c.stuff && c.amount != 0 &&
            (c.used || item.used || c.kept || item.kept || c.stuff != item.stuff || c.filling != item.filling ||
             c.fillingAmount != item.fillingAmount))
            return 0;
    }
    // An overfull stack makes the limit negative: 12 units where 10 are allowed leave -2, which
    // becomes 0.
    return std::max(0, std::min(limit, item.amount));
}

// First fit, row by row from the top left. The count may be below the item's amount when the place
// has room for a part, and the cell is left untouched when the result is 0.
int RefFind(const std::vector<eRefPiece>& pieces, int width, int height, float weight, const eRefPiece& item,
            eCell& cell)
{
    if (!item.stuff)
        return 0;
    // The last origin tried still holds the whole item: height 2 in a box of height 5 stops at row
    // 3. An item larger than the box gives a negative bound and the loop does not run.
    for (int y = 0; y <= height - Height(item.stuff); ++y)
        for (int x = 0; x <= width - Width(item.stuff); ++x)
            if (const int count = RefCount(pieces, width, height, weight, item, x, y)) {
                cell = {int8_t(x), int8_t(y)};
                return count;
            }
    return 0;
}

// Copies the state by value, so the piece goes on describing the item as it was even when the box
// changes later.
eRefPiece PieceOf(const eItem& item)
{
    return {item.GetStuff(), item.GetFillingStuff(), item.GetFillingAmount(), item.GetAmount(),
            item.IsUsed(),   item.IsReserved(),      item.GetCell().x,        item.GetCell().y,
            !item.MayDestroyEntity()};
}

// Keeps the order of the box's list, so an index from Covering is also an index into box.Items().
std::vector<eRefPiece> PiecesOf(const eBox& box)
{
    std::vector<eRefPiece> pieces;
    for (const eItem* item : box.Items())
        pieces.push_back(PieceOf(*item));
    return pieces;
}

struct eLcg
{
    // Unsigned 32-bit arithmetic wraps by definition, so a seed gives the same run on every
    // platform.
    uint32_t state;
    int Next(int range)
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before the remainder. The result lies in 0..range-1, and range must be above 0.
        return int((state >> 8) % uint32_t(range));
    }
};

class BoxReference : public eInventoryFixture
{
protected:
    // Every cell and every kind's first-fit place and count as the list says.
    static void ExpectAsReference(eBox& box, const std::vector<eStuff*>& kinds, int step)
    {
        const std::vector<eRefPiece> pieces = PiecesOf(box);
        // The loops go one cell past each edge, where the box has to answer null even if an item
        // reaches out that far.
        for (int y = -1; y <= box.GetHeight(); ++y)
            for (int x = -1; x <= box.GetWidth(); ++x) {
                const int covering = Covering(pieces, x, y);
                const bool inside = x >= 0 && y >= 0 && x < box.GetWidth() && y < box.GetHeight();
                const eItem* expected = inside && covering >= 0 ? box.Items()[size_t(covering)] : nullptr;
                ASSERT_EQ(box.GetItemAt({int8_t(x), int8_t(y)}), expected) << "step " << step << " cell " << x << ","
                                                                             << y;
            }
        // With an amount of 3 a place may have room for fewer, which tests the count itself and
        // not just whether something fits.
        for (eStuff* kind : kinds)
            for (int amount : {1, 3}) {
                eItem query(eStuffObject(kind, amount));
                eCell found, expectedCell;
                const int count = box.FindPlace(query, &found, false);
                const int expected = RefFind(pieces, box.GetWidth(), box.GetHeight(), box.GetStackWeight(),
                                             PieceOf(query), expectedCell);
                ASSERT_EQ(count, expected) << "step " << step << " " << kind->GetName();
                // RefFind sets no cell when nothing fits, so the cells are compared only for a
                // count above 0.
                if (count) {
                    ASSERT_TRUE(found == expectedCell) << "step " << step << " " << kind->GetName();
                }
                for (int y = 0; y < box.GetHeight(); ++y)
                    for (int x = 0; x < box.GetWidth(); ++x)
                        ASSERT_EQ(box.CountFitting(query, {int8_t(x), int8_t(y)}),
                                  RefCount(pieces, box.GetWidth(), box.GetHeight(), box.GetStackWeight(),
                                           PieceOf(query), x, y))
                            << "step " << step << " " << kind->GetName() << " at " << x << "," << y;
            }
    }
};

} // namespace

// Compares the whole box with a fresh copy of its list after each of 150 steps per seed, so a
// failure names the step at which the two parted.
TEST_F(BoxReference, CellsAndPlacesFollowTheListThroughRandomChanges)
{
    const std::vector<eStuff*> kinds = {Kind("shell"), Kind("brick"), Kind("flask"), Kind("grenade"),
                                        Kind("keeper"), Kind("rifle")};
    for (uint32_t seed : {1u, 7u, 42u, 1234u}) {
        eRefPtr<eGameEntity> crate = Soldier("wood");
        eBox& box = *Manage(*crate, 6, 5, 4).box;
        eLcg rnd{seed};
        // The address of the int names the owner of a reservation. Holding it through a unique_ptr
        // keeps that address the same while the vector grows or swaps its elements.
        std::vector<std::pair<std::unique_ptr<int>, eLocation>> claims;
        for (int step = 0; step < 150; ++step) {
            const int op = rnd.Next(8);
            const eCell cell{int8_t(rnd.Next(6)), int8_t(rnd.Next(5))};
            eStuff* kind = kinds[size_t(rnd.Next(int(kinds.size())))];
            if (op == 0 || op == 1) { // insert anywhere, merging into stacks first
                eLocation at = eLocation::AtBox(&box);
                bool all = false;
                eItem* fresh = new eItem(eStuffObject(kind, 1 + rnd.Next(3)));
                // Flasks come empty or with one or two units of water, so stacks that differ in
                // nothing but their filling meet in the box.
                if (kind == Kind("flask") && rnd.Next(2))
                    fresh->SetFilling(Kind("water"), 1 + rnd.Next(2));
                // What found no room comes back to the test, which ends its world entity and then
                // deletes the item.
                if (eItem* leftover = at.Insert(fresh, all)) {
                    leftover->DestroyEntity();
                    delete leftover;
                }
            } else if (op == 2) { // put at a cell
                eLocation at = eLocation::AtBoxCell(&box, cell, 1);
                bool all = false;
                if (eItem* leftover = at.Insert(new eItem(eStuffObject(kind, 1 + rnd.Next(2))), all)) {
                    leftover->DestroyEntity();
                    delete leftover;
                }
            } else if (op == 3) { // take a part or all of what covers a cell
                if (eItem* taken = box.TakeAt(cell, 1 + rnd.Next(3))) {
                    taken->DestroyEntity();
                    delete taken;
                }
            } else if (op == 4 && !box.Items().empty()) { // move an item by its cell alone
                // No check for room is made first, so the call may ask for a cell where the item
                // overlaps others or reaches over the edge. The reference settles overlaps by list
                // order.
                box.Items()[size_t(rnd.Next(int(box.Items().size())))]->SetBoxCell(&box, cell);
            } else if (op == 5) { // claim a place, or let a claim go
                if (!claims.empty() && rnd.Next(2)) {
                    auto& claim = claims[size_t(rnd.Next(int(claims.size())))];
                    // The reservation must go before pop_back frees the int that names its owner.
                    // The order of the claims means nothing, so the last one may fill the gap.
                    claim.second.Unreserve(eSharedObject::RequestFor(claim.first.get()));
                    std::swap(claim, claims.back());
                    claims.pop_back();
                } else {
                    std::unique_ptr<eItem> wanted(new eItem(eStuffObject(kind, 1)));
                    auto owner = std::make_unique<int>(0);
                    eLocation at = eLocation::AtBox(&box);
                    // The location is stored after Reserve, because a successful call writes the
                    // found cell into it and Unreserve needs the same place later.
                    if (at.Reserve(eSharedObject::RequestFor(owner.get()), wanted.get()))
                        claims.emplace_back(std::move(owner), at);
                }
            } else if (op == 6) { // a kept world entity destroyed under its item
                for (eItem* item : box.Items())
                    if (eGameEntity* entity = item->GetWorldEntity()) {
                        Destroy(*entity);
                        // One entity per step is enough, and leaving at once means the loop does
                        // not go on over a list that the destruction may have changed.
                        break;
                    }
            } else if (op == 7 && claims.empty()) { // repack to make room
                // This step waits until no claim is open, since a reserved item forbids a trial
                // repacking.
                eItem wanted(eStuffObject(kind, 1));
                eCell found;
                if (box.FindPlace(wanted, &found, true) && !eBox::Arrangement().empty())
                    box.ApplyRearrangement();
            }
            ExpectAsReference(box, kinds, step);
            // A failed ASSERT inside ExpectAsReference returns from that function alone, so the
            // run has to be stopped here.
            if (HasFatalFailure())
                return;
        }
        // Lets the remaining claims go while their owner ints and the crate are still alive.
        for (auto& claim : claims)
            claim.second.Unreserve(eSharedObject::RequestFor(claim.first.get()));
    }
}

TEST_F(BoxReference, TrialRepackingMatchesAStableSortPlacedPieceByPiece)
{
    // Kinds of every shape, two of each shape with different serials.
    const int shapes[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 1}, {1, 3}};
    std::vector<eRefPtr<eStuff>> kinds;
    for (int copy = 0; copy < 2; ++copy)
        for (const auto& shape : shapes) {
            eRefPtr<eStuff> kind = eRefPtr<eStuff>::Adopt(new eStuff());
            kind->inventory.width = int8_t(shape[0]);
            kind->inventory.height = int8_t(shape[1]);
            // The second copy of each shape weighs 2 instead of 1, so it stacks half as high and
            // does not fit at all under a stack weight of 1.
            kind->inventory.weight = 1.0f + float(copy);
            // The serials do not rise with the list: 37 leaves 4 modulo 11, so the first four
            // kinds get 1000, 1004, 1008 and 1001, and the twelfth comes back to 1000.
            kind->serial = int32_t(1000 + (int(kinds.size()) * 37) % 11);
            kinds.push_back(kind);
        }
    Inventory::eHolder* hand = Inventory::CreateHolder("hand_left");
    int succeeded = 0, failed = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        eLcg rnd{seed};
        eBox box;
        const int width = 2 + rnd.Next(5), height = 2 + rnd.Next(5);
        box.SetSize(int8_t(width), int8_t(height));
        box.SetStackWeight(float(1 + rnd.Next(4)));
        for (int attempt = 0; attempt < 12; ++attempt) {
            eStuff* kind = kinds[size_t(rnd.Next(int(kinds.size())))].Get();
            auto* item = new eItem(eStuffObject(kind, 1 + rnd.Next(3)));
            const eCell cell{int8_t(rnd.Next(width)), int8_t(rnd.Next(height))};
            const int fits = box.CountFitting(*item, cell);
            if (fits > 0) {
                // The amount is cut to what the cell takes, so no appended item exceeds the stack
                // limit by itself.
                item->SetAmount(fits);
                box.Append(item, cell);
                // About one item in five is lent to the hand, which gives the trial pieces that
                // must not merge.
                if (rnd.Next(5) == 0)
                    item->LendHolder(hand);
            } else {
                delete item;
            }
        }
        eItem wanted(eStuffObject(kinds[size_t(rnd.Next(int(kinds.size())))].Get(), 1 + rnd.Next(2)));

        // The reference: explicit keys with the list position as the last one.
        struct eEntry
        {
            const eItem* item;
            // Null for the new item, as in the arrangement's own entries, where a null item stands
            // for the newcomer.
            const eItem* own;
            size_t index;
        };
        std::vector<eEntry> order;
        for (size_t i = 0; i < box.Items().size(); ++i)
            order.push_back({box.Items()[i], box.Items()[i], i});
        order.push_back({&wanted, nullptr, box.Items().size()});
        const bool wide = width > height;
        auto key = [wide](const eEntry& e) {
            const int serial = e.item->GetStuff() ? e.item->GetStuff()->serial : 0;
            // Smaller keys come first, so the negated values put large areas ahead, and in a wide
            // box then the taller piece and the higher serial. There a 1 x 2 piece (-2, -2)
            // precedes a 2 x 1 piece (-2, -1); in other boxes the two tie and the index decides.
            return std::make_tuple(-W(*e.item) * H(*e.item), wide ? -H(*e.item) : 0, wide ? -serial : 0, e.index);
        };
        // This exchange sort is not stable in itself. The index makes all keys distinct, so there
        // is one possible result and it equals that of a stable sort.
        for (size_t i = 0; i < order.size(); ++i)
            for (size_t j = i + 1; j < order.size(); ++j)
                if (key(order[j]) < key(order[i]))
                    std::swap(order[i], order[j]);
        std::vector<eRefPiece> scratch;
        std::vector<Inventory::eArrangementEntry> expected;
        bool fits = true;
        for (const eEntry& e : order) {
            // A held piece or a kept world entity stacks in the trial as
            // little as in the box.
            eRefPiece piece = PieceOf(*e.item);
            piece.reserved = false;
            // A stack may be split over several places: 3 units under a limit of 2 give one entry
            // of 2 and another of 1.
            while (piece.amount > 0) {
                eCell cell;
                const int count = RefFind(scratch, width, height, box.GetStackWeight(), piece, cell);
                if (count == 0) {
                    fits = false;
                    break;
                }
                expected.push_back({const_cast<eItem*>(e.own), cell, count});
                // A covered cell means RefFind chose a merge, so the stack there grows; otherwise
                // the piece starts a new stack that later pieces can meet.
                const int at = Covering(scratch, cell.x, cell.y);
                if (at >= 0) {
                    scratch[size_t(at)].amount += count;
                } else {
                    eRefPiece placed = piece;
                    placed.amount = count;
                    placed.x = cell.x;
                    placed.y = cell.y;
                    scratch.push_back(placed);
                }
                piece.amount -= count;
            }
            if (!fits)
                break;
        }
        const std::string layout = Layout(box);
        ASSERT_EQ(box.TryRearrange(wanted), fits) << "seed " << seed;
        (fits ? succeeded : failed)++;
        const std::vector<Inventory::eArrangementEntry>& got = eBox::Arrangement();
        if (!fits) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_EQ(got.size(), expected.size()) << "seed " << seed;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].item, expected[i].item) << "seed " << seed << " entry " << i;
                EXPECT_TRUE(got[i].cell == expected[i].cell) << "seed " << seed << " entry " << i;
                EXPECT_EQ(got[i].amount, expected[i].amount) << "seed " << seed << " entry " << i;
            }
        }
        EXPECT_EQ(Layout(box), layout) << "a trial moves nothing";
        // The items are taken back from the hand before the box goes out of scope, as the hand
        // lives on into the next round.
        for (eItem* item : box.Items())
            item->LendHolder(nullptr);
    }
    // Both outcomes must be frequent among the 300 seeds, or the comparison would prove little
    // about one of them.
    EXPECT_GT(succeeded, 30);
    EXPECT_GT(failed, 30);
    hand->Release();
}
