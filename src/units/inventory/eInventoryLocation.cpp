/*
 * Describes where an item is or should go (a free item, a box cell, a holder, an entity's own
 * item) and moves, claims, streams and saves through that description. Several parts can be set at
 * once; lookups try the free item first, then the box cell, then the holder, then the entity's own
 * item. Refer holds a claim on a free item for as long as the location names it, and MoveItem
 * chains Extract, Insert and TakeBack. A location loaded before its entity waits and is linked
 * later. Operation requests carry two locations to the service table, and the squad search walks
 * boxes with one.
 */
#include "units/inventory/eInventoryLocation.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "io/eIOStream.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eTarget.h"

#include <algorithm>

namespace Inventory {

namespace {

// The location itself is the owner of the claim, so two locations naming one item hold separate
// claims and the item stays until both let go.
eSharedObject::Request Self(const eLocation* location) { return eSharedObject::RequestFor(location); }

// Null when the holder is of another generic kind or there is none; the location then simply has
// no holder.
eHolder* AsHolder(eHolderGeneric* holder) { return dynamic_cast<eHolder*>(holder); }

bool Matches(const eItem& item, const eTags& filter)
{
    // An empty filter accepts everything, even an item without a kind; otherwise the kind must
    // carry all tags of the filter.
    return filter.IsEmpty() || (item.GetStuff() && item.GetStuff()->allTags.ContainsAll(filter));
}

// A length-prefixed string of the stream's form, checked against the bytes left.
bool ReadPrefixed(IO::eStream& stream, std::string& text)
{
    if (stream.Remaining() < 1)
        return false;
    uint32_t length = stream.ReadU8();
    // 255 is an escape, not a length: up to 254 fits in the one byte, while a length of 300 comes
    // as 255 followed by a 24-bit number.
    if (length == 255) {
        if (stream.Remaining() < 3)
            return false;
        length = stream.ReadU24();
    }
    // Tested before the string is sized, so a corrupt length neither allocates megabytes nor reads
    // past the end.
    if (length > stream.Remaining())
        return false;
    text.assign(length, '\0');
    stream.Read(text.data(), length);
    return true;
}

eGameEntity* ReadEntity(IO::eStream& stream)
{
    // Low byte first: the bytes 34 12 (hex) give 0x1234. The low byte has its own statement, which
    // fixes the order of the two reads. The caller has checked that two bytes are left.
    const uint16_t low = stream.ReadU8();
    const uint16_t id = uint16_t(low | uint16_t(stream.ReadU8()) << 8);
    return id == 0xFFFFu ? nullptr : Scene::FindEntityById(id);
}

} // namespace

// ---- construction

eGameEntity* eLocation::GetEntity() const { return m_entity.Get(); }

// The item is left out of the initializer list because the copy must make its own claim through
// Refer. A pending load link is not copied, since it refers to the location it was made for.
eLocation::eLocation(const eLocation& other)
    : m_kind(other.m_kind), m_entity(other.m_entity), m_holder(other.m_holder), m_box(other.m_box),
      m_cell(other.m_cell), m_amount(other.m_amount), m_index(other.m_index)
{
    Refer(other.m_item);
}

// The ids a scene load read before their entities, with what hangs on them.
struct eLocation::ePending final : eLoadLink
{
    explicit ePending(eLocation& location) : location(location) {}
    bool Await() { return AwaitLoad(); }
    // LinkPending takes this object out of its location and destroys it on return, so nothing may
    // follow the call here.
    void OnLoaded() override { location.LinkPending(); }

    eLocation& location;
    // 0xFFFF means nothing is awaited; LoadEntityRef stores an id here just when its lookup found
    // no entity.
    uint16_t entity = 0xFFFFu;
    uint16_t itemEntity = 0xFFFFu;
    bool holder = false;
    eTag holderName;
    bool box = false;
    // Claims made while the location waits; LinkPending replays them in the order they came.
    std::vector<eSharedObject::Request> claims;
};

// Defined here rather than in the class because ePending must be a complete type wherever the
// owning pointer to it may be destroyed.
eLocation::eLocation() = default;

eLocation& eLocation::operator=(const eLocation& other)
{
    // Without this test a self-assignment would throw away the location's own pending link.
    if (this == &other)
        return *this;
    m_pending.reset();
    m_kind = other.m_kind;
    m_entity = other.m_entity;
    m_holder = other.m_holder;
    m_box = other.m_box;
    m_cell = other.m_cell;
    m_amount = other.m_amount;
    m_index = other.m_index;
    Refer(other.m_item);
    return *this;
}

// Gives up the claim, which may delete a free item nobody else names.
eLocation::~eLocation() { Refer(nullptr); }

// Swaps the named item together with this location's claim on it. m_item is repointed before the
// old item can be deleted, so the location does not keep a dangling pointer. Naming the same item
// again changes nothing.
void eLocation::Refer(eItem* item)
{
    eItem* old = m_item;
    if (old == item)
        return;
    m_item = item;
    if (item)
        item->SetReserved(Self(this), true);
    if (!old)
        return;
    // The own claim has to go first, because the test below counts what is left. With two
    // locations on one item, the first release leaves it reserved and the second deletes it.
    old->SetReserved(Self(this), false);
    // The last location naming an orphaned free item lets it die.
    if (!old->IsReserved() && (!old->GetWorldEntity() || old->IsOrphan()) && !old->GetHolder() && !old->GetBox())
        delete old;
}

void eLocation::Clear()
{
    m_pending.reset();
    Refer(nullptr);
    m_kind = KindNone;
    m_entity = nullptr;
    m_holder = nullptr;
    m_box = nullptr;
    m_cell = eCell::None();
    // Negative means no amount was given: it is left out when written, and for a free item it
    // stands for the whole stack.
    m_amount = -1;
    m_index = 0;
}

eLocation eLocation::AtEntity(eGameEntity* entity)
{
    eLocation location;
    location.m_kind = KindEntity;
    location.m_entity = entity;
    return location;
}

// A null box gives a location of the box kind with no entity, which Insert and the searches turn
// down.
eLocation eLocation::AtBox(eBox* box)
{
    eLocation location;
    location.m_kind = KindBox;
    if (box) {
        location.m_entity = box->GetOwner();
        location.m_box = box;
    }
    return location;
}

eLocation eLocation::AtBoxCell(eBox* box, eCell cell, int32_t amount)
{
    eLocation location = AtBox(box);
    location.m_cell = cell;
    location.m_amount = amount;
    if (const eItem* item = box ? box->GetItemAt(cell) : nullptr) {
        // A negative amount asks for the whole stack: -1 on a cell with five grenades becomes 5.
        // On an empty cell it stays negative.
        if (amount < 0)
            location.m_amount = item->GetAmount();
        // With the holder set, Reserve and Unreserve work on the holder, while GetItem and Extract
        // still go by the box cell.
        if (item->IsUsed())
            location.m_holder = AsHolder(item->GetHolder());
    }
    return location;
}

eLocation eLocation::AtHolder(eHolder* holder)
{
    eLocation location;
    location.m_kind = KindHolder;
    if (!holder)
        return location;
    location.m_entity = holder->GetOwner();
    location.m_holder = holder;
    // An item used by the holder but lying in a box is also described by its cell, so Extract
    // takes it out of the box instead of handing it over in place.
    if (const eItem* item = holder->GetItem(); item && item->GetBox()) {
        location.m_box = item->GetBox();
        location.m_cell = item->GetCell();
    }
    return location;
}

eLocation eLocation::AtItem(eItem* item, int32_t amount)
{
    eLocation location = AtItem(item);
    location.m_amount = amount;
    return location;
}

eLocation eLocation::AtItem(eItem* item)
{
    eLocation location;
    location.m_kind = KindItem;
    if (!item)
        return location;
    // An item in a box is described by its cell and not claimed, so the location follows the cell
    // and not the item; just a free item is held through Refer.
    if (eBox* box = item->GetBox()) {
        location.m_entity = box->GetOwner();
        location.m_box = box;
        location.m_cell = item->GetCell();
        location.m_amount = item->GetAmount();
        if (item->IsUsed())
            location.m_holder = AsHolder(item->GetHolder());
        return location;
    }
    location.Refer(item);
    return location;
}

// ---- queries

eItem* eLocation::GetItem() const
{
    // The order of these tests decides which part wins when several are set. A free item needs no
    // entity, while the other cases end as soon as the entity is gone.
    if (m_item)
        return m_item;
    eGameEntity* entity = GetEntity();
    if (!entity)
        return nullptr;
    // Comes before the holder: for an item both boxed and in use, the cell decides, and an empty
    // cell gives null even if the holder has something.
    if (m_box)
        return m_box->GetItemAt(m_cell);
    if (m_holder)
        return m_holder->GetItem();
    const eInventoryServices& services = InventoryServices();
    return services.entityItem ? services.entityItem(*entity) : nullptr;
}

eStuff* eLocation::GetStuff() const
{
    if (const eItem* item = GetItem())
        return item->GetStuff();
    Core::LogWarning("eInventoryLocation", __LINE__, Core::format("No item in %1%") % GetLabel());
    return nullptr;
}

bool eLocation::IsEmpty() const
{
    const eItem* item = GetItem();
    // A stack of 0 counts as nothing. Extract leaves such a husk behind when other locations still
    // name the item it took.
    return !item || !item->GetStuff() || item->GetAmount() == 0;
}

bool eLocation::IsReserved() const
{
    // A location naming just a free item has no entity and reports false here, although its own
    // claim sits on that item.
    if (!GetEntity())
        return false;
    if (m_holder)
        return m_holder->IsReserved();
    const eItem* item = m_box ? m_box->GetItemAt(m_cell) : nullptr;
    return item && item->IsReserved();
}

bool eLocation::IsHand() const { return IsLeftHand() || IsRightHand(); }
bool eLocation::IsLeftHand() const { return GetEntity() && m_holder && m_holder->name == eTag("hand_left"); }
bool eLocation::IsRightHand() const { return GetEntity() && m_holder && m_holder->name == eTag("hand_right"); }
bool eLocation::IsArmorHolder() const { return GetEntity() && m_holder && m_holder->HasType("armor"); }
bool eLocation::IsWeaponHolder() const { return GetEntity() && m_holder && m_holder->HasType("weapon"); }

bool eLocation::HasFreeItem() const
{
    // The named item counts as free in spite of being reserved, since the claim on it is at least
    // this location's own.
    if (m_item)
        return true;
    const eItem* item = GetBox() ? m_box->GetItemAt(m_cell) : nullptr;
    return item && !item->IsReserved();
}

std::string eLocation::GetLabel() const
{
    eGameEntity* entity = GetEntity();
    if (entity && m_box)
        return (Core::format("Box[%d, %d] x %d") % int(m_cell.x) % int(m_cell.y) % m_amount).str();
    if (entity && m_holder)
        return (Core::format("Holder(%s:%s)") % m_holder->name.CStr() %
                (m_holder->GetTypeName() ? m_holder->GetTypeName() : ""))
            .str();
    if (m_item)
        return (Core::format("Item(%s) x %d") % m_item->GetLabel().c_str() % m_amount).str();
    if (entity)
        return "entity(" + eEntity::GetDebugName(entity) + ")";
    return "ground";
}

// ---- transfers

int32_t eLocation::AmountMeant() const
{
    // A free item is named whole; a part of it, never more than it holds.
    if (m_item)
        return m_amount < 0 ? m_item->GetAmount() : std::min(m_amount, m_item->GetAmount());
    return AmountOrOne();
}

// For a free item or a box cell the result is out of its place and belongs to the caller; in the
// last case the item is handed out where it still is.
eItem* eLocation::Extract()
{
    if (eItem* referred = m_item) {
        eStuffObject description = referred->GetDescription();
        // With 5 held, an amount of 2 splits off 2 and leaves 3, while 9 or -1 takes all 5.
        description.amount = AmountMeant();
        if (description.amount < referred->GetAmount()) {
            // A part: the rest stays the item this location names.
            referred->SetAmount(referred->GetAmount() - description.amount);
            return new eItem(description);
        }
        // The claim is dropped by hand and not through Refer(nullptr), which could delete the item
        // while it is still needed below.
        m_item = nullptr;
        referred->SetReserved(Self(this), false);
        if (referred->IsReserved())
            // Other locations still name it: they see it empty, and the last
            // of them lets it go.
            referred->SetAmount(0);
        else
            delete referred;
        // Built from the copied description alone, so the world entity does not come along.
        return new eItem(description);
    }
    if (GetEntity() && m_box)
        return m_box->TakeAt(m_cell, AmountOrOne());
    // An item of a holder or of an entity is not removed from it. MoveItem recognises this case
    // and does not put such an item back.
    return GetItem();
}

// Takes over the item and returns what found no room, which the caller then has to deal with; null
// means everything went in.
eItem* eLocation::Insert(eItem* item, bool& allInserted)
{
    allInserted = false;
    if (!item)
        return nullptr;
    if (m_item) {
        // A location that names a free item swallows what it is given: the item and its entity are
        // destroyed and the insert counts as complete.
        item->DestroyEntity();
        delete item;
        allInserted = true;
        return nullptr;
    }
    // Without a live entity and a box the item comes back untouched and allInserted stays false.
    if (!GetEntity() || !m_box)
        return item;
    eItem* leftover = item;
    if (!m_cell.IsNone()) {
        // Only what the place holds goes in: a stack never passes its limit.
        const int32_t fitting = m_box->CountFitting(*item, m_cell);
        if (fitting > 0)
            leftover = m_box->PutAt(item, m_cell, fitting);
    } else {
        // With no cell given, stacks already lying in the box are topped up first. Of 7 rounds, a
        // stack with room for 4 takes 4, and the other 3 go on to the search for new places. A
        // separate location does the walking, so this one keeps no cell.
        eLocation walk = AtBox(m_box);
        while (leftover && leftover->GetAmount() > 0 && walk.NextMatchingCell(eTags::Empty())) {
            const int32_t fitting = m_box->CountFitting(*leftover, walk.GetCell());
            if (fitting > 0)
                leftover = m_box->PutAt(leftover, walk.GetCell(), fitting);
        }
        while (leftover && leftover->GetAmount() > 0) {
            eCell cell;
            const int32_t fitting = m_box->FindPlace(*leftover, &cell, false);
            // No place left: this ends the loop, and the rest goes back to the caller.
            if (fitting == 0)
                break;
            leftover = m_box->PutAt(leftover, cell, fitting);
        }
    }
    // A stack drained by merging into others is an empty shell that no box took over, so it is
    // deleted here and reported as null.
    if (leftover && leftover->GetAmount() == 0) {
        delete leftover;
        leftover = nullptr;
    }
    allInserted = leftover == nullptr;
    return leftover;
}

bool eLocation::PutBack(eItem* item)
{
    bool all = false;
    eItem* leftover = Insert(item, all);
    // What does not fit is lost, unless it still exists as an object in the world; the false
    // result tells the caller that something was left.
    if (leftover && !leftover->GetWorldEntity())
        delete leftover;
    return all;
}

// True as soon as part of the stack would fit; Insert may still return a rest.
bool eLocation::CanInsert(const eItem& item) const
{
    if (m_item)
        return true;
    if (!GetEntity() || !m_box)
        return false;
    if (!m_cell.IsNone())
        return m_box->CountFitting(item, m_cell) > 0;
    return m_box->FindPlace(item, nullptr, false) > 0;
}

bool eLocation::CanTakeAll(const eItem& item) const
{
    if (!GetEntity() || !m_box)
        return false;
    const int32_t fitting =
        m_cell.IsNone() ? m_box->FindPlace(item, nullptr, false) : m_box->CountFitting(item, m_cell);
    // Compares with the location's own amount, not the item's, so that amount has to be set before
    // asking.
    return AmountOrOne() == fitting;
}

// Gathers up to the wanted amount from the current cell onward into one new item owned by the
// caller. The starting cell is taken without testing its kind, so it must be unset or already
// match. A null kind or an empty box gives an item with amount 0, not null.
eItem* eLocation::ExtractMatching(eStuff* stuff, int32_t wanted)
{
    int32_t sum = 0;
    while (stuff) {
        if (!m_cell.IsNone()) {
            // Asks just for what is still missing: for 10 wanted and three stacks of 4, the
            // requests are 10, 6 and 2.
            m_amount = wanted - sum;
            if (eItem* part = Extract()) {
                // Just the count is carried over into the result, so the part's world entity has
                // to go with it.
                part->DestroyEntity();
                sum += part->GetAmount();
                delete part;
            }
        }
        // The sum is tested first, so the location stays on the last cell it took from once enough
        // is gathered.
        if (sum >= wanted || !NextMatchingCell(stuff->nameTags))
            break;
    }
    return new eItem(eStuffObject(stuff, sum));
}

bool eLocation::NextMatchingCell(const eTags& filter)
{
    if (!GetEntity() || !m_box) {
        m_cell = eCell::None();
        m_amount = -1;
        return false;
    }
    // An unset cell lies outside the box, so the walk then starts at the top left; otherwise it
    // resumes at the current cell.
    const bool inside = m_box->IsInside(m_cell);
    // The resumed walk looks at the current cell again, and this keeps it from reporting the same
    // item twice. If the item was taken meanwhile, the cell is empty and nothing is skipped.
    const eItem* previous = inside ? m_box->GetItemAt(m_cell) : nullptr;
    int x = inside ? m_cell.x : 0;
    // Goes row by row; x starts at the resumed column for the first row and at 0 for the later
    // ones.
    for (int y = inside ? m_cell.y : 0; y < m_box->GetHeight(); ++y, x = 0)
        for (; x < m_box->GetWidth(); ++x) {
            const eCell cell{int8_t(x), int8_t(y)};
            const eItem* item = m_box->GetItemAt(cell);
            // An item covering several cells is reported just at its own cell: one at (0,0) that
            // also covers (1,0) is passed over at (1,0).
            if (item && item != previous && item->GetCell() == cell && Matches(*item, filter)) {
                m_cell = cell;
                m_amount = item->GetAmount();
                return true;
            }
        }
    // Unsetting the cell at the end means that a further call starts over from the first cell.
    m_cell = eCell::None();
    m_amount = -1;
    return false;
}

bool eLocation::NextMatchingItem(const eTags& filter)
{
    if (GetEntity() && m_box)
        while (size_t(m_index) < m_box->Items().size()) {
            // Walks the box's list by index, which moves on whether or not the item matches. The
            // position is a plain index, so items removed between calls shift what comes next.
            const eItem* item = m_box->Items()[size_t(m_index++)];
            if (Matches(*item, filter)) {
                m_cell = item->GetCell();
                m_amount = item->GetAmount();
                return true;
            }
        }
    // The index is not reset here, so unlike the walk by cell, a finished walk stays finished
    // until the location is cleared or assigned anew.
    m_cell = eCell::None();
    m_amount = -1;
    return false;
}

int32_t CountOf(const eItem* item) { return item ? item->GetAmount() : 0; }

// Puts back what a move could not place and takes over the leftover. The cases follow what Extract
// did: split a free item, took it whole, or took from a box.
void eLocation::TakeBack(eItem* leftover, eItem* source)
{
    // Extract keeps m_item when it took just a part: 2 split from 5 left 3, and 2 coming back make
    // 5 again.
    if (m_item) {
        // The rest of the free item this part came from.
        m_item->SetAmount(m_item->GetAmount() + leftover->GetAmount());
        delete leftover;
        return;
    }
    if (!GetBox()) {
        // A whole free item stays free, named here as it was.
        Refer(leftover);
        return;
    }
    // First back to the cell it came from, or anywhere if no cell is set.
    bool all = false;
    eItem* rest = Insert(leftover, all);
    if (!rest)
        return;
    // A split part that may not stack again (the split gave it a copy of
    // its kept world entity) goes back into the stack it was split from.
    const std::vector<eItem*>& items = m_box->Items();
    // The source may have been deleted by the extraction, so its address is looked up in the box's
    // list before it is touched.
    if (source && source != rest && std::find(items.begin(), items.end(), source) != items.end()) {
        rest->DestroyEntity();
        source->SetAmount(source->GetAmount() + rest->GetAmount());
        delete rest;
        // The amount was changed on the item directly, past the box's own calls, so the box is
        // told here.
        m_box->NotifyChanged();
        return;
    }
    // The whole item: anywhere in its box.
    rest = AtBox(m_box).Insert(rest, all);
    if (rest && !rest->GetWorldEntity())
        delete rest;
}

// Moves the amount meant by the source location, as far as the target has room. An empty source or
// a claimed target leaves both sides as they are.
void MoveItem(eLocation& from, eLocation& to)
{
    if (from.IsEmpty() || to.IsReserved())
        return;
    // Out of a holder or an entity's own item, Extract hands over the item
    // where it still is: what finds no room stays there, it is not put back.
    const bool inPlace = !from.GetReferredItem() && !(from.GetEntity() && from.GetBox());
    // Item and amount are read before Extract, which may shrink, empty or delete the item they
    // come from.
    eItem* source = from.GetItem();
    const int32_t amount = from.AmountMeant();
    eItem* part = from.Extract();
    if (!part)
        return;
    to.SetAmount(amount);
    eItem* leftover = part;
    // If nothing fits, the whole part stays the leftover and goes back. If 3 of 5 fit, Insert
    // returns the other 2.
    if (to.CanInsert(*part)) {
        bool all = false;
        leftover = to.Insert(part, all);
    }
    if (!leftover)
        return;
    // An empty leftover has nothing to give back; one handed over in place is still with its
    // holder or entity.
    if (leftover->GetAmount() <= 0)
        delete leftover;
    else if (!inPlace)
        from.TakeBack(leftover, source);
}

// ---- reservation

bool eLocation::Reserve(const eSharedObject::Request& owner, const eItem* item)
{
    // The entity is not there yet, so the claim is noted and reported as granted; LinkPending
    // makes it later. A request with an item is not queued, as room cannot be judged before the
    // box is known.
    if (m_pending && !item) {
        m_pending->claims.push_back(owner);
        return true;
    }
    if (m_item) {
        m_item->SetReserved(owner, true);
        return true;
    }
    if (!GetEntity())
        return false;
    if (m_holder) {
        // Claiming a holder for an item to come also needs room for the location's whole amount in
        // its box.
        if (item && !CanTakeAll(*item))
            return false;
        m_holder->SetReserved(owner, true);
        return true;
    }
    if (!m_box)
        return false;
    // Without an item the claim is on what already lies in the cell; with one, it is on room for
    // that item.
    if (!item) {
        eItem* lying = m_box->GetItemAt(m_cell);
        if (!lying)
            return false;
        lying->SetReserved(owner, true);
        return true;
    }
    const bool given = !m_cell.IsNone();
    int32_t fitting = 0;
    if (!given) {
        eCell found;
        fitting = m_box->FindPlace(*item, &found, false);
        if (fitting == 0)
            return false;
        // The cell found is kept in the location, so that Unreserve later releases the same place.
        m_cell = found;
    }
    // The item has to fit whole in the one cell: 5 rounds where 3 fit are refused, not claimed in
    // part.
    if ((given || fitting < item->GetAmount()) && m_box->CountFitting(*item, m_cell) != item->GetAmount())
        return false;
    return m_box->ReserveAt(owner, *item, m_cell);
}

void eLocation::Unreserve(const eSharedObject::Request& owner)
{
    if (m_pending) {
        // Drops each waiting claim of this owner, matched by the owner's address alone.
        std::erase_if(m_pending->claims,
                      [&owner](const eSharedObject::Request& claim) { return claim.owner == owner.owner; });
        return;
    }
    if (m_item) {
        m_item->SetReserved(owner, false);
        return;
    }
    if (!GetEntity())
        return;
    // Same precedence as in Reserve, holder before box; otherwise a claim made on the holder would
    // be looked for in the box.
    if (m_holder)
        m_holder->SetReserved(owner, false);
    else if (m_box)
        m_box->UnreserveAt(owner, m_cell);
}

void eLocation::SetReserved(const eSharedObject::Request& owner, bool on)
{
    if (on)
        Reserve(owner, nullptr);
    else
        Unreserve(owner);
}

// ---- the byte form

uint8_t eLocation::WrittenParts(const eGameEntity* entity, const eGameEntity* itemEntity) const
{
    // Holder and box are flagged just with a live entity, since the reader looks them up through
    // it. HasItem is not set here: Write adds it, and the saved form refers to an item by its
    // entity.
    uint8_t flags = 0;
    if (entity)
        flags |= HasEntity;
    if (itemEntity)
        flags |= HasItemEntity;
    if (entity && m_holder)
        flags |= HasHolder;
    if (!m_cell.IsNone())
        flags |= HasCell;
    if (m_amount >= 0)
        flags |= HasAmount;
    if (entity && m_box)
        flags |= HasBox;
    return flags;
}

// The order of the parts is the format, and Read must take them in the same order.
void eLocation::Write(IO::eStream& stream) const
{
    eGameEntity* entity = GetEntity();
    eGameEntity* itemEntity = m_item ? m_item->GetWorldEntity() : nullptr;
    uint8_t flags = WrittenParts(entity, itemEntity);
    if (m_item)
        flags |= HasItem;
    stream.WriteU8(uint8_t(m_kind));
    stream.WriteU8(flags);
    if (flags & HasEntity)
        eEntity::WriteEntityRef(entity, stream);
    if (flags & HasItemEntity)
        eEntity::WriteEntityRef(itemEntity, stream);
    if (flags & HasItem)
        m_item->GetDescription().WriteBinary(stream);
    if (flags & HasHolder)
        stream.WriteString(m_holder->name.Str());
    if (flags & HasCell) {
        // Coordinates are signed and travel as one raw byte: -1 goes out as 255 and Read turns it
        // back into -1.
        stream.WriteU8(uint8_t(m_cell.x));
        stream.WriteU8(uint8_t(m_cell.y));
    }
    // The stream has 16 bits for the amount, so 70000 goes out as 65535 instead of wrapping to
    // 4464.
    if (flags & HasAmount)
        stream.WriteU16(uint16_t(std::min<int32_t>(m_amount, 65535)));
}

// Returns false and leaves the location cleared when the bytes are cut short or malformed. An
// unknown entity is no error: the location is then read without it.
bool eLocation::Read(IO::eStream& stream)
{
    Clear();
    if (stream.Remaining() < 2)
        return false;
    const uint8_t kind = stream.ReadU8();
    const uint8_t flags = stream.ReadU8();
    // Refuses an unknown kind, the unused top bit, and an item's entity without the item it
    // belongs to.
    if (kind > KindItem || (flags & 0x80) || ((flags & HasItemEntity) && !(flags & HasItem))) {
        Clear();
        return false;
    }
    m_kind = kind;
    eGameEntity* entity = nullptr;
    if (flags & HasEntity) {
        if (stream.Remaining() < 2)
            return Clear(), false;
        entity = ReadEntity(stream);
        m_entity = entity;
    }
    eGameEntity* itemEntity = nullptr;
    if (flags & HasItemEntity) {
        if (stream.Remaining() < 2)
            return Clear(), false;
        itemEntity = ReadEntity(stream);
    }
    if (flags & HasItem) {
        eStuffObject description;
        try {
            // While the trap stands, a fatal error raised by ReadBinary arrives as an exception,
            // so a bad description makes just this location fail.
            Core::eFatalErrorTrap trap;
            description.ReadBinary(stream, "inventory location");
        } catch (const Core::eTrappedError&) {
            Clear();
            return false;
        }
        eItem* made = new eItem(description, itemEntity);
        // Nobody but the locations naming it will own this item, so the mark lets Refer delete it
        // even while it has a world entity.
        made->SetOrphan(true);
        Refer(made);
    }
    if (flags & HasHolder) {
        std::string name;
        // The name is read even when the entity was not found, to keep the stream in step for the
        // parts that follow.
        if (!ReadPrefixed(stream, name))
            return Clear(), false;
        m_holder = entity ? Inventory::GetHolder(entity, eTag(name)) : nullptr;
    }
    if (flags & HasCell) {
        if (stream.Remaining() < 2)
            return Clear(), false;
        m_cell.x = int8_t(stream.ReadU8());
        m_cell.y = int8_t(stream.ReadU8());
    }
    if (flags & HasAmount) {
        if (stream.Remaining() < 2)
            return Clear(), false;
        m_amount = stream.ReadU16();
    }
    // The box has no data of its own in the stream, just the flag; it is looked up from the
    // entity.
    if ((flags & HasBox) && entity)
        m_box = Inventory::GetBox(entity);
    return true;
}

// ---- the saved-game form

namespace {

bool HeldBy(const eSharedObject& shared, const void* owner)
{
    for (const eSharedObject::Reservation& reservation : shared.GetReservations())
        if (reservation.owner == owner)
            return true;
    return false;
}

} // namespace

void eLocation::SaveEntityRef(eSDLWriter& writer, const eGameEntity* entity, const eGameEntity* owner)
{
    writer.Apply(&eSDLWriter::Hex);
    // The owner is written as the marker 0xFFFE instead of its id, so on loading it resolves to
    // whichever entity is then the owner; 0xFFFF stands for none.
    if (entity && entity == owner)
        writer.WriteInteger(0xFFFE);
    else
        writer.WriteInteger(int32_t(entity ? uint16_t(entity->GetSlotId()) : uint16_t(0xFFFFu)));
}

eGameEntity* eLocation::LoadEntityRef(eSDLReader& reader, eGameEntity* owner, uint16_t* missing)
{
    if (missing)
        *missing = 0xFFFFu;
    uint16_t id = uint16_t(reader.ReadUnsigned() & 0xFFFFu);
    if (id == 0xFFFEu)
        return owner;
    if (id == 0xFFFFu)
        return nullptr;
    // Saved ids are mapped to those of the running scene before the lookup. The id stored in
    // missing is the mapped one, so LinkPending can look it up directly.
    Scene::RemapEntityId(id);
    eGameEntity* found = Scene::FindEntityById(id);
    if (!found && missing)
        *missing = id;
    return found;
}

bool eLocation::Save(eSDLWriter& writer, const eGameEntity* owner) const
{
    eGameEntity* entity = GetEntity();
    eGameEntity* itemEntity = m_item ? m_item->GetWorldEntity() : nullptr;
    // A free item without a world entity has nothing the save could refer to. The location is then
    // written as kind none with no flags, and the result is false.
    const bool kept = !m_item || itemEntity;
    const uint8_t flags = WrittenParts(entity, itemEntity);
    writer.WriteInteger(kept ? m_kind : int32_t(KindNone));
    writer.WriteInteger(kept ? flags : 0);
    if (!kept)
        return false;
    if (flags & HasEntity)
        SaveEntityRef(writer, entity, owner);
    if (flags & HasItemEntity)
        SaveEntityRef(writer, itemEntity, owner);
    if (flags & HasHolder)
        writer.WriteString(m_holder->name.Str());
    if (flags & HasCell) {
        writer.WriteInteger(m_cell.x);
        writer.WriteInteger(m_cell.y);
    }
    if (flags & HasAmount)
        writer.WriteInteger(m_amount);
    // Load repeats this test to know whether an index follows, so the two have to change together.
    if (m_kind != KindNone || flags != 0)
        writer.WriteInteger(m_index);
    return true;
}

void eLocation::ReferEntityItem(eGameEntity& entity)
{
    const eInventoryServices& services = InventoryServices();
    if (services.entityItem)
        Refer(services.entityItem(entity));
}

void eLocation::Load(eSDLReader& reader, eGameEntity* owner)
{
    Clear();
    int64_t kind = 0;
    int64_t flags = 0;
    if (!reader.ReadIntegerIn(KindNone, KindItem, kind))
        reader.RaiseError("eInventoryLocation", __LINE__, "location kind out of range");
    // HasItem has no place in the saved form, where an item is referred to just through its world
    // entity.
    if (!reader.ReadIntegerIn(0, 0x7F, flags) || (flags & HasItem))
        reader.RaiseError("eInventoryLocation", __LINE__, "bad location flags");
    m_kind = int(kind);
    // Collects what is needed to finish the link later; it is dropped at the end unless an id was
    // not found and the load can be awaited.
    auto pending = std::make_unique<ePending>(*this);
    eGameEntity* entity = nullptr;
    if (flags & HasEntity) {
        entity = LoadEntityRef(reader, owner, &pending->entity);
        m_entity = entity;
    }
    if (flags & HasItemEntity) {
        if (eGameEntity* itemEntity = LoadEntityRef(reader, owner, &pending->itemEntity))
            ReferEntityItem(*itemEntity);
    }
    if (flags & HasHolder) {
        const std::string name = reader.ReadString();
        // Null while the entity is missing; the name is also stored below so the holder can be
        // looked up once the entity exists.
        m_holder = entity ? Inventory::GetHolder(entity, eTag(name)) : nullptr;
        pending->holder = true;
        pending->holderName = eTag(name);
    }
    if (flags & HasCell) {
        int64_t x = 0;
        int64_t y = 0;
        if (!reader.ReadIntegerIn(-128, 127, x) || !reader.ReadIntegerIn(-128, 127, y))
            reader.RaiseError("eInventoryLocation", __LINE__, "location cell out of range");
        m_cell.x = int8_t(x);
        m_cell.y = int8_t(y);
    }
    if (flags & HasAmount) {
        int64_t amount = 0;
        if (!reader.ReadIntegerIn(0, INT32_MAX, amount))
            reader.RaiseError("eInventoryLocation", __LINE__, "location amount out of range");
        m_amount = int32_t(amount);
    }
    if ((flags & HasBox) && entity)
        m_box = Inventory::GetBox(entity);
    pending->box = (flags & HasBox) != 0;
    if (kind != KindNone || flags != 0)
        m_index = reader.ReadInteger();
    // Outside a scene load an id that finds nothing names nothing.
    if ((pending->entity != 0xFFFFu || pending->itemEntity != 0xFFFFu) && pending->Await())
        m_pending = std::move(pending);
}

void eLocation::LinkPending()
{
    // Let go first: the link below runs in the pending's own call.
    std::unique_ptr<ePending> pending = std::move(m_pending);
    if (!pending)
        return;
    if (pending->entity != 0xFFFFu) {
        // An entity still not found leaves the location without entity, holder and box.
        if (eGameEntity* entity = Scene::FindEntityById(pending->entity)) {
            m_entity = entity;
            if (pending->holder)
                m_holder = Inventory::GetHolder(entity, pending->holderName);
            if (pending->box)
                m_box = Inventory::GetBox(entity);
        }
    }
    if (pending->itemEntity != 0xFFFFu)
        if (eGameEntity* itemEntity = Scene::FindEntityById(pending->itemEntity))
            ReferEntityItem(*itemEntity);
    // Comes last because Reserve needs the entity, holder, box and item linked above. m_pending is
    // empty by now, so the claims are made and not queued again.
    for (const eSharedObject::Request& claim : pending->claims)
        Reserve(claim, nullptr);
}

bool eLocation::IsReservedBy(const void* owner) const
{
    // Checks in the same order as Reserve, so a claim is looked for where it was put.
    if (m_item)
        return HeldBy(*m_item, owner);
    if (!GetEntity())
        return false;
    if (m_holder)
        return HeldBy(*m_holder, owner);
    const eItem* item = m_box ? m_box->GetItemAt(m_cell) : nullptr;
    return item && HeldBy(*item, owner);
}

// ---- operation requests

eOperationRequest::eOperationRequest(const char* name) : name(name) {}

eOperationRequest::~eOperationRequest()
{
    // A request not yet submitted goes out when it leaves scope; its id is lost, so a caller that
    // wants to follow the operation must call Submit itself.
    if (name) {
        int id = -1;
        Submit(id);
    }
}

void eOperationRequest::Submit(int& id)
{
    id = -1;
    if (!name)
        return;
    const char* submitted = name;
    // Clearing the name marks the request as sent, so a second Submit or the destructor does
    // nothing more.
    name = nullptr;
    // Without an explicit actor, the entity of the source performs the operation, else that of the
    // target; with none of them nothing is submitted and the id stays -1.
    eGameEntity* performer = actor ? actor : (from.GetEntity() ? from.GetEntity() : to.GetEntity());
    const eInventoryServices& services = InventoryServices();
    if (performer && services.submit)
        id = services.submit(submitted, *performer, from, to, parameters.Get());
}

bool IsOperationDone(const eGameEntity* entity, int id)
{
    const eInventoryServices& services = InventoryServices();
    // No entity, a negative id (nothing was submitted) or an absent service counts as done, so a
    // waiting caller does not hang.
    return !(entity && id >= 0 && services.isQueued && services.isQueued(*entity, id));
}

void CancelOperation(eGameEntity* entity, int id)
{
    if (entity && InventoryServices().cancel)
        InventoryServices().cancel(*entity, id);
}

eHolder* GetLeftHandHolder(const eGameEntity* entity) { return GetHolder(entity, eTag("hand_left")); }
eHolder* GetRightHandHolder(const eGameEntity* entity)
{
    // Asked by every vitality step: interned once.
    static const eTag rightHand("hand_right");
    return GetHolder(entity, rightHand);
}

eStuff* GetRightHandStuff(const eGameEntity* entity)
{
    const eHolder* holder = GetRightHandHolder(entity);
    const eItem* item = holder ? holder->GetItem() : nullptr;
    // An emptied stack counts as an empty hand here, while GetRightHandEntity returns the entity
    // whatever the amount.
    return item && item->GetAmount() != 0 ? item->GetStuff() : nullptr;
}

eGameEntity* GetRightHandEntity(const eGameEntity* entity)
{
    const eHolder* holder = GetRightHandHolder(entity);
    const eItem* item = holder ? holder->GetItem() : nullptr;
    return item ? item->GetWorldEntity() : nullptr;
}

bool RightHandHasPending(const eGameEntity* entity)
{
    const eHolder* holder = GetRightHandHolder(entity);
    return holder && holder->IsReserved();
}

bool RightHandIsBusy(const eGameEntity* entity)
{
    const eStuff* stuff = GetRightHandStuff(entity);
    return stuff && (StuffHasTag(stuff, "itemin2hands") || StuffHasTag(stuff, "itemin1hand") ||
                     StuffHasTag(stuff, "human"));
}

eBox* GetBox(const eGameEntity* entity)
{
    const eInventoryServices& services = InventoryServices();
    return entity && services.box ? services.box(*entity) : nullptr;
}

namespace {

bool HoldsSomething(const eHolder* holder)
{
    const eItem* item = holder ? holder->GetItem() : nullptr;
    return item && item->GetStuff() && item->GetAmount() != 0;
}

bool IsHuman(const eGameEntity* entity) { return entity && (entity->GetKind() & eEntity::KindHuman); }

} // namespace

// Queues an operation that empties both hands and returns its id, or -1 when there is nothing to
// do. An empty hand that is claimed still counts, since something may be on its way into it.
int FreeHands(eGameEntity* entity, bool putByFsm)
{
    if (!IsHuman(entity))
        return -1;
    const eHolder* left = GetLeftHandHolder(entity);
    const eHolder* right = GetRightHandHolder(entity);
    if (!HoldsSomething(left) && !HoldsSomething(right) && !(left && left->IsReserved()) &&
        !(right && right->IsReserved()))
        return -1;
    // Notes the kind in the right hand, so that TakeRememberedToRight can fetch it again later; an
    // empty right hand leaves the earlier note as it is.
    if (eStuff* held = right && right->GetItem() ? right->GetItem()->GetStuff() : nullptr)
        if (InventoryServices().rememberedHandStuff)
            if (eStuff** slot = InventoryServices().rememberedHandStuff(*entity))
                *slot = held;
    eOperationRequest request("FreeHands");
    request.actor = entity;
    if (putByFsm) {
        request.parameters = eRefPtr<eParams>::Adopt(new eParams());
        eParameters::SetValue(request.parameters->Get(eTag("put_by_fsm")), "1");
    }
    int id = -1;
    request.Submit(id);
    return id;
}

// The counterpart of FreeHands: looks in the box for an item with all tags of the remembered kind,
// not for the very same item.
int TakeRememberedToRight(eGameEntity* entity)
{
    if (!IsHuman(entity) || !InventoryServices().rememberedHandStuff)
        return -1;
    eStuff** slot = InventoryServices().rememberedHandStuff(*entity);
    if (!slot || !*slot)
        return -1;
    eBox* box = GetBox(entity);
    if (!box)
        return -1;
    eLocation location = eLocation::AtBox(box);
    // The kind is forgotten just after a match is found; without one it stays remembered for a
    // later call.
    if (!location.NextMatchingCell((*slot)->allTags))
        return -1;
    *slot = nullptr;
    eOperationRequest request("TakeToRight");
    request.from = location;
    request.actor = entity;
    int id = -1;
    request.Submit(id);
    return id;
}

// ---- squad search

eSquadSearch::eSquadSearch(eGameEntity* actor, bool includeSquad)
{
    if (!actor)
        return;
    // The actor comes first, so its own box is searched before those of its mates.
    m_entities.emplace_back(actor);
    const eActor* self = eActor::Cast(actor);
    m_squad = self ? Actor::eSquad::OfActor(*self) : nullptr;
    if (includeSquad && m_squad) {
        // Twice the squad's spread around the actor.
        const float radius = 2.0f * m_squad->GetRadius();
        const Vector3 at = actor->GetPosition();
        for (const Actor::eSquad::eMember& member : m_squad->members) {
            eActor* mate = member.actor;
            if (!mate || mate == actor || !mate->HasGeneric() || !mate->GetGeneric().props.Contains(eTag("human")) ||
                Entity::IsDead(mate, true) || mate->IsInactive())
                continue;
            const Vector3 d = mate->GetPosition() - at;
            // Squares are compared to avoid a root: a squad radius of 10 gives a reach of 20, so
            // the squared distance must be below 400.
            if (d.x * d.x + d.y * d.y + d.z * d.z < radius * radius)
                m_entities.emplace_back(mate);
        }
    }
    m_location = eLocation::AtBox(GetBox(actor));
}

// Finds the next match across the boxes. m_location keeps its place between calls, so each call
// resumes where the last one stopped.
bool eSquadSearch::Advance(const eTags& filter, bool byCell)
{
    while (m_index < m_entities.size()) {
        if (byCell ? m_location.NextMatchingCell(filter) : m_location.NextMatchingItem(filter))
            return true;
        // The index stays at the end after the last box, so further calls return false at once.
        if (++m_index >= m_entities.size())
            break;
        // A mate that has disappeared since the search began gives no box, and such a location
        // finds nothing, so the search moves on.
        m_location = eLocation::AtBox(GetBox(m_entities[m_index].Get()));
    }
    return false;
}

bool eSquadSearch::Next(const eTags& filter) { return Advance(filter, false); }
bool eSquadSearch::NextByCell(const eTags& filter) { return Advance(filter, true); }

} // namespace Inventory

namespace Stuff {

namespace {
// Null until a hook is set; kinds then have no inventory picture and GetInventoryPicture returns
// null.
ePictureHook g_pictureHook = nullptr;
} // namespace

void SetInventoryPictureHook(ePictureHook hook) { g_pictureHook = hook; }

} // namespace Stuff

eSprite* eStuff::GetInventoryPicture(int type)
{
    return Stuff::g_pictureHook ? Stuff::g_pictureHook(this, type) : nullptr;
}
