/*
 * Turns inventory commands into named item operations, and decides who gets what when items are
 * shared out. A handler from the table checks the mask bits for the locations it needs, then
 * either submits one operation or, for a shared exchange, builds one row per squad mate and hands
 * the stacks over portion by portion. Each portion is ranked against the rows afresh, and a
 * successful gift is written back into the winner's row, so earlier gifts steer later ones. The
 * rows live for one command and must be built before the first stack is shared.
 */
#include "game_ui/control/eInventoryCommand.h"

#include "core/eTag.h"
#include "core/eTags.h"
#include "entity/eGameEntity.h"
#include "game_ui/control/eCommandUnits.h"
#include "io/eIOStream.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eActorParts.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eStuffWeapon.h"

#include <algorithm>

namespace Interface {

namespace {

// Talk events of a mate given a share.
constexpr int kTalkGotGrenade = 8;
constexpr int kTalkGotAmmo = 7;
constexpr int kTalkGotItem = 6;

// Tests allTags, the wider set beside the nameTags other item code uses. The sharing rules in this
// code all go through this test.
bool Has(const eStuff& stuff, const char* tag)
{
    return stuff.allTags.Contains(eTag(tag));
}

eRefPtr<Inventory::eParams> Parameters(const char* text)
{
    eRefPtr<Inventory::eParams> parameters = eRefPtr<Inventory::eParams>::Adopt(new Inventory::eParams());
    parameters->Parse(text);
    return parameters;
}

// A null target leaves the request's target at its default, which is how use, unmount and drop are
// sent. The id Submit fills in is discarded, so the handlers never learn the outcome of an
// operation.
void Submit(const char* operation, const Inventory::eLocation& from, const Inventory::eLocation* to,
            eRefPtr<Inventory::eParams> parameters = eRefPtr<Inventory::eParams>())
{
    Inventory::eOperationRequest request(operation);
    request.from = from;
    if (to)
        request.to = *to;
    request.parameters = parameters;
    int id = -1;
    request.Submit(id);
}

// Room for the item in the box: 0 none, 1 as it is laid out, 2 once it is
// rearranged.
int FindRoom(Inventory::eBox& box, const Inventory::eItem& item)
{
    Inventory::eCell cell;
    if (box.FindPlace(item, &cell, false) > 0)
        return 1;
    // Tried only when the item does not fit as things lie, so a box is not reshuffled without
    // need. This only finds out whether it would work; RearrangeFor makes the change.
    if (box.FindPlaceAfterRearranging(item, &cell) > 0)
        return 2;
    return 0;
}

void RearrangeFor(Inventory::eBox& box, const Inventory::eItem& item)
{
    if (box.TryRearrange(item))
        box.ApplyRearrangement();
}

// The exchange into the target, rearranging its box first when that makes room.
void Move(const Inventory::eLocation& from, const Inventory::eLocation& to, bool rearrange)
{
    // The source may name no item and the target no box; the exchange is then submitted without
    // any rearranging. It is also submitted when FindRoom finds no room, which leaves the decision
    // to the operation.
    Inventory::eItem* item = from.GetItem();
    Inventory::eBox* box = to.GetBox();
    if (rearrange && item && box && FindRoom(*box, *item) == 2)
        RearrangeFor(*box, *item);
    Submit("Xchange", from, &to);
}

bool IsHandWeapon(const eStuff& stuff)
{
    return Has(stuff, "weapon") && Has(stuff, "to_hand");
}

// The total amount the list holds of kinds carrying every tag.
int32_t AmountMatching(const eShareRow& row, std::initializer_list<const char*> tags, const eStuff& portion,
                       std::initializer_list<const char*> carried)
{
    int32_t total = 0;
    for (const eShareRow::eHeld& held : row.items) {
        // A record without a stuff starts as no match, and the && below then keeps Has from
        // dereferencing the null.
        bool matches = held.stuff != nullptr;
        for (const char* tag : tags)
            matches = matches && Has(*held.stuff, tag);
        // These tags count only if the portion carries them too. For a mine tagged "at", a mate
        // holding 4 "at" mines and 3 "ap" mines is counted as holding 4.
        for (const char* tag : carried)
            if (Has(portion, tag))
                matches = matches && Has(*held.stuff, tag);
        if (matches)
            total += held.amount;
    }
    return total;
}

bool AcceptsAmmo(const eStuff& weapon, const eStuff& ammo)
{
    const eStuffWeapon* description = eStuffWeapon::FromStuff(&weapon);
    // An empty filling set means the weapon takes no ammunition. It is tested first because a
    // check against an empty set would have nothing to fail on.
    return description && !description->filling.IsEmpty() && ammo.allTags.ContainsAll(description->filling);
}

// False when the row is left out for the portion.
bool Score(eShareRow& row, const eStuff& portion)
{
    // Higher is better. Most classes score minus the amount already held, so whoever has least
    // comes first: mates with 5, 2 and 0 bandages score -5, -2 and 0. The score is reset here, so
    // ranking the same rows again for the next portion starts clean.
    row.score = 0;
    const eShareClass kind = ClassifyForSharing(portion);
    // Stands outside the else chain below, so a mine that also carries one of the tags tested
    // there collects both penalties.
    if (Has(portion, "mine"))
        row.score -= AmountMatching(row, {"mine"}, portion, {"at", "ap"});
    if (Has(portion, "fortification")) {
        row.score -= AmountMatching(row, {"fortification"}, portion, {});
    } else if (Has(portion, "bandage")) {
        row.score -= AmountMatching(row, {"bandage"}, portion, {});
    } else if (Has(portion, "missile")) {
        row.score -= AmountMatching(row, {"missile"}, portion, {"ap", "fg"});
    } else if (kind == ShareGunAmmo) {
        bool armed = false;
        for (const eShareRow::eHeld& held : row.items) {
            // Counts held records of this very stuff, not rounds. Having a weapon that takes the
            // ammunition adds 10, so an armed mate with 3 such records scores 7 and still beats an
            // unarmed mate with none, who scores 0.
            if (held.stuff == &portion)
                --row.score;
            if (held.stuff && Has(*held.stuff, "weapon") && AcceptsAmmo(*held.stuff, portion))
                armed = true;
        }
        if (armed)
            row.score += 10;
    } else if (kind == ShareHandWeapon) {
        if (row.gotWeapon)
            return false;
        for (const eShareRow::eHeld& held : row.items) {
            if (!held.stuff || !IsHandWeapon(*held.stuff))
                continue;
            // The held weapon counts as the same type if it has each of these three tags that the
            // portion has. A rifle does not bar a mate from an smg, but a portion with none of the
            // three tags is refused to anyone holding a hand weapon at all.
            bool same = true;
            for (const char* tag : {"smg", "mgun", "rifle"})
                if (Has(portion, tag) && !Has(*held.stuff, tag))
                    same = false;
            if (same)
                return false;
        }
    }
    return true;
}

struct eShare
{
    // No row is added or removed once sharing starts, so the row pointers handed out by RowOf and
    // RankForPortion stay valid from portion to portion.
    std::vector<eShareRow> rows;
    eGameEntity* target = nullptr;
};

eShareRow* RowOf(std::vector<eShareRow>& rows, const eGameEntity* receiver)
{
    for (eShareRow& row : rows)
        if (row.receiver == receiver)
            return &row;
    return nullptr;
}

// The give step: into the receiver's box, the weapon into his hand when
// the rule says so and his right hand holds no hand weapon.
bool Give(const Inventory::eLocation& from, eGameEntity& receiver, eShareRow* row, bool weaponRule)
{
    // Returns false without submitting anything when there is no item, no box or no room, which
    // lets SharePortion go on to the next mate.
    Inventory::eItem* item = from.GetItem();
    Inventory::eBox* box = Inventory::GetBox(&receiver);
    if (!item || !item->GetStuff() || !box)
        return false;
    const int room = FindRoom(*box, *item);
    if (room == 0)
        return false;
    eRefPtr<Inventory::eParams> parameters;
    if (weaponRule && Has(*item->GetStuff(), "weapon")) {
        const eStuff* held = Inventory::GetRightHandStuff(&receiver);
        if (!held || !IsHandWeapon(*held))
            parameters = Parameters("taake=true");
    }
    // Has to come before the exchange is submitted, since the place that FindRoom found exists
    // only once the box is rearranged.
    if (room == 2)
        RearrangeFor(*box, *item);
    const Inventory::eLocation to = Inventory::eLocation::AtBox(box);
    Submit("Xchange", from, &to, parameters);
    // What a mate was given counts against him for the next portion.
    if (row)
        row->items.push_back({item->GetStuff(), from.AmountMeant()});
    return true;
}

int TalkEventFor(const eStuff& stuff)
{
    // The grenade test comes first, so an item tagged both "grenade" and "ammo" raises the grenade
    // event.
    if (Has(stuff, "grenade"))
        return kTalkGotGrenade;
    if (Has(stuff, "ammo"))
        return kTalkGotAmmo;
    return kTalkGotItem;
}

void SharePortion(eShare& share, const Inventory::eLocation& portion)
{
    eStuff* stuff = portion.GetStuff();
    if (!stuff)
        return;
    // Reached only for a single stack, because OnExchange skips unclassified items when a whole
    // box is shared in the squad. Such a portion goes to the target himself, not to the best
    // scorer.
    if (ClassifyForSharing(*stuff) == ShareNone) {
        if (share.target)
            Give(portion, *share.target, RowOf(share.rows, share.target), true);
        return;
    }
    // Best first, but the first one with room wins. If nobody has room the portion is not
    // submitted and stays where it was.
    for (eShareRow* row : RankForPortion(share.rows, *stuff)) {
        if (!Give(portion, *row->receiver, row, true))
            continue;
        Actor::RaiseTalkEvent(row->receiver, TalkEventFor(*stuff), 0);
        if (ClassifyForSharing(*stuff) == ShareHandWeapon)
            row->gotWeapon = true;
        return;
    }
}

// The location of part of the stack the source names.
Inventory::eLocation PartOf(const Inventory::eLocation& stack, Inventory::eItem& item, int32_t amount)
{
    if (stack.IsBoxCell() || (item.GetBox() && stack.GetBox() == item.GetBox()))
        return Inventory::eLocation::AtBoxCell(item.GetBox(), item.GetCell(), amount);
    return Inventory::eLocation::AtItem(&item, amount);
}

void ShareStack(eShare& share, const Inventory::eLocation& stack)
{
    Inventory::eItem* item = stack.GetItem();
    if (!item || !item->GetStuff() || !share.target)
        return;
    // With fewer than two receivers there is nothing to weigh up: the stack goes to the target
    // unsplit, without the weapon rule or a talk event.
    if (share.rows.size() < 2) {
        Give(stack, *share.target, nullptr, false);
        return;
    }
    // An amount of 0 or less in the location means the whole stack, and a larger one is cut to
    // what is there: 40 asked of a stack of 25 shares out 25.
    const int32_t total = stack.GetAmount() > 0 ? std::min(stack.GetAmount(), item->GetAmount()) : item->GetAmount();
    for (const int32_t portion : SplitIntoPortions(total, item->GetStuff()->inventory.block))
        SharePortion(share, PartOf(stack, *item, portion));
}

// ---- the handlers

eInventory& AsInventory(eCommand& command)
{
    // Unchecked cast. The handlers below may only be run with commands of the inventory kind.
    return static_cast<eInventory&>(command);
}

void OnUse(eCommand& command)
{
    const eInventory& inventory = AsInventory(command);
    if (inventory.mask & eInventory::HasSource)
        Submit("UseItem", inventory.source, nullptr, Parameters("lock_item_change=true"));
}

void OnUnmount(eCommand& command)
{
    const eInventory& inventory = AsInventory(command);
    if (inventory.mask & eInventory::HasSource)
        Submit("Unmount", inventory.source, nullptr);
}

void OnDrop(eCommand& command)
{
    const eInventory& inventory = AsInventory(command);
    if (inventory.mask & eInventory::HasSource)
        Submit("DropToGround", inventory.source, nullptr);
}

void OnExchange(eCommand& command)
{
    const eInventory& inventory = AsInventory(command);
    if (!(inventory.mask & eInventory::HasSource) || !(inventory.mask & eInventory::HasTarget))
        return;
    // The two halves below follow the same pattern, sharing out or not: a single source is handled
    // directly, a whole box item by item.
    const Inventory::eLocation& source = inventory.source;
    const bool wholeBox = source.IsWholeBox();
    Inventory::eBox* box = source.GetBox();
    if (!(inventory.mask & eInventory::ShareOut)) {
        if (!wholeBox) {
            Move(source, inventory.target, (inventory.mask & eInventory::Rearrange) != 0);
            return;
        }
        // Each item moves on its own and may rearrange the target box, whether or not the
        // Rearrange bit is set.
        for (Inventory::eItem* item : ItemsByCell(*box))
            Move(Inventory::eLocation::AtItem(item), inventory.target, true);
        return;
    }
    const bool inSquad = (inventory.mask & eInventory::ShareInSquad) != 0;
    eShare share;
    share.target = inventory.target.GetEntity();
    share.rows = BuildShareRows(source.GetEntity(), share.target, inSquad);
    if (!wholeBox) {
        ShareStack(share, source);
        return;
    }
    for (Inventory::eItem* item : ItemsByCell(*box)) {
        // Items without a sharing class stay in the source box when it is emptied among the squad.
        if (inSquad && (!item->GetStuff() || ClassifyForSharing(*item->GetStuff()) == ShareNone))
            continue;
        ShareStack(share, Inventory::eLocation::AtItem(item));
    }
}

// The lookup stops at the null row, so a new handler has to be added above it.
const eCommandHandler kInventoryHandlers[] = {
    {&OnUse, eInventory::Use},
    {&OnUnmount, eInventory::Unmount},
    {&OnDrop, eInventory::Drop},
    {&OnExchange, eInventory::Exchange},
    {nullptr, 0},
};

} // namespace

void eInventory::Write(IO::eStream& stream) const
{
    eCommand::Write(stream);
    if (mask & HasSource)
        source.Write(stream);
    if (mask & HasTarget)
        target.Write(stream);
}

void eInventory::Read(IO::eStream& stream)
{
    // Must come first: it restores the mask, which tells whether a source and a target follow.
    eCommand::Read(stream);
    // The executor refuses a record with a malformed location.
    malformed = false;
    // After a bad source the target is not read, as its starting position in the stream is no
    // longer known.
    if ((mask & HasSource) && !source.Read(stream))
        malformed = true;
    if (!malformed && (mask & HasTarget) && !target.Read(stream))
        malformed = true;
}

void eInventory::SetSource(const Inventory::eLocation& to)
{
    // The bit is set along with the location because Write sends only what the mask names.
    source = to;
    mask |= HasSource;
}

void eInventory::SetTarget(const Inventory::eLocation& to)
{
    target = to;
    mask |= HasTarget;
}

const eCommandHandler* InventoryHandlers()
{
    return kInventoryHandlers;
}

eShareClass ClassifyForSharing(const eStuff& stuff)
{
    // The first match decides, so the order matters for kinds with several tags: a mine that is
    // also a hand weapon is shared as a mine. Ammunition that is neither "bullet" nor
    // "rocketlauncher" falls through to the later tests.
    if (Has(stuff, "bandage"))
        return ShareBandage;
    if (Has(stuff, "missile"))
        return ShareMissile;
    if (Has(stuff, "ammo") && (Has(stuff, "bullet") || Has(stuff, "rocketlauncher")))
        return ShareGunAmmo;
    if (Has(stuff, "mine"))
        return ShareMine;
    if (IsHandWeapon(stuff))
        return ShareHandWeapon;
    if (Has(stuff, "fortification"))
        return ShareFortification;
    return ShareNone;
}

std::vector<int32_t> SplitIntoPortions(int32_t total, int32_t block)
{
    std::vector<int32_t> portions;
    // A block below 1 would split the stack forever: the whole goes.
    if (block < 1)
        block = total;
    // A total of 70 with a block of 30 gives 30, 30 and 10; with a block of 0 it gives a single
    // 70. A total of 0 gives no portions.
    for (int32_t given = 0; given < total; given += block)
        portions.push_back(std::min(block, total - given));
    return portions;
}

std::vector<eShareRow> BuildShareRows(eGameEntity* from, eGameEntity* to, bool inSquad)
{
    std::vector<eShareRow> rows;
    eActor* target = eActor::Cast(to);
    if (!inSquad || !target)
        return rows;
    const Actor::eSquad* squad = Actor::eSquad::OfActor(*target);
    if (!squad)
        return rows;
    if (const eActor* giver = eActor::Cast(from); giver && squad->IsMember(giver))
        return rows;
    Inventory::eSquadSearch search(target, true);
    for (const SoftLink<eGameEntity>& link : search.Entities()) {
        eGameEntity* mate = link.Get();
        if (!mate)
            continue;
        eShareRow row;
        row.receiver = mate;
        // A mate without a box still gets a row and counts as a receiver, but Give turns him down
        // when his turn comes.
        if (const Inventory::eBox* box = Inventory::GetBox(mate))
            for (Inventory::eItem* item : ItemsByCell(*box))
                row.items.push_back({item->GetStuff(), item->GetAmount()});
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<eShareRow*> RankForPortion(std::vector<eShareRow>& rows, const eStuff& portion)
{
    std::vector<eShareRow*> ranked;
    for (eShareRow& row : rows)
        if (Score(row, portion))
            ranked.push_back(&row);
    // The stable sort keeps tied rows in table order, so equal scores give the same result each
    // time the same records are executed.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const eShareRow* a, const eShareRow* b) { return a->score > b->score; });
    return ranked;
}

} // namespace Interface
