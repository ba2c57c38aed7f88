/*
 * Keeps an item in step with its box cell, its holder and its world entity. m_mode tells whether a
 * holder uses it, its box shows it or neither, and SetHolder and ShowInBox call Detach to undo the
 * old state before they set a new one. The entity is spawned when GetEntity first needs it, and
 * UpdateEntity destroys it or makes it inactive when it is not linked. If the entity is destroyed
 * from outside, OnDelivery unties the item and may delete it. SetAmount and the filling setters
 * end in FollowWeight, which passes the new weight on. The functions at the end drop an item into
 * the world.
 */
#include "units/inventory/eInventoryItem.h"

#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <cmath>

namespace Inventory {

namespace {

// Never reset: serials stay unique for the life of the process.
int g_serial = 0;

// The event bit that SetEntity subscribes to and OnDelivery tests; both must use the same one.
constexpr uint32_t kDestroyed = 4;
// The simulation flags under which an entity may not be destroyed.
constexpr uint32_t kKeptByFlags = 0x8000 | 0x10000;

} // namespace

bool StuffHasTag(const eStuff* stuff, const char* tag)
{
    return stuff && stuff->allTags.Contains(eTag(tag));
}

bool LinkItemEntity(eGameEntity& entity, eBone& carrierBone, const eTag& handleBone)
{
    // A missing handle bone is no error. The request then goes out with a null own bone.
    eBone* own = entity.GetSkeleton() && !handleBone.IsEmpty() ? entity.GetSkeleton()->FindBone(handleBone) : nullptr;
    return Entity::eLinkRequest(Entity::ePlaceLink::KindBone, &entity, &carrierBone).SetOwnBone(own).Execute();
}

eItem::eItem(const eStuffObject& description, eGameEntity* entity) : m_description(description), m_serial(++g_serial)
{
    // SetEntity and not a plain assignment, because it also subscribes the item to the entity's
    // destruction.
    SetEntity(entity);
}

eItem::~eItem()
{
    // Detach comes first, since a hand needs the entity tie to unlink it. ReleaseEntity then ends
    // the subscription, so the entity cannot report to an item that is gone. The entity itself is
    // not destroyed.
    Detach();
    ReleaseEntity();
    m_user = eTag();
}

eGameEntity* eItem::GetWorldEntity() const { return m_entity.Get(); }

bool eItem::IsNamedByLocation() const
{
    // Reservations of other owner types do not count. OnDelivery uses the answer to decide whether
    // the item may be deleted.
    for (const eSharedObject::Reservation& claim : GetReservations())
        if (claim.ownerType && *claim.ownerType == typeid(eLocation))
            return true;
    return false;
}

bool eItem::HasTag(const char* tag) const { return StuffHasTag(m_description.stuff, tag); }

void eItem::OnDelivery(const Entity::Delivery::eEvent& event)
{
    // Only destruction matters. The item may delete itself before this method ends, so a caller
    // must not use it afterwards.
    if (!(event.mask & kDestroyed))
        return;
    eBox* box = m_box;
    if (box) {
        if (m_mode == ModeShown)
            m_mode = ModeNone;
        // The item's own fields are cleared before the box, and further down the holder, is told.
        // A call back into the item then finds no tie left to undo. The local copies remember
        // which ties there were for the decisions below.
        m_box = nullptr;
        m_cell = eCell::None();
        box->Remove(this);
    }
    eHolderGeneric* const holder = m_holder;
    if (holder) {
        m_holder = nullptr;
        m_mode = ModeNone;
        holder->Release(this);
    }
    // The entity's stuff extender forgets it before it can die here. One
    // in no box and no holder is the extender's alone: it stays there, for
    // the extender to free, or nobody would.
    if (box || holder)
        ReleaseEntity();
    else
        SetEntity(nullptr);
    // The box owned it and the thing itself is gone: nobody else would,
    // unless a location still names it; the last of those lets it go.
    if (box && !IsNamedByLocation())
        delete this;
}

void eItem::SetEntity(eGameEntity* entity)
{
    eGameEntity* old = m_entity.Get();
    // Setting the same entity again must not subscribe twice. A replaced entity is unsubscribed
    // but not destroyed, and null just ends the tie.
    if (old == entity)
        return;
    if (old)
        old->Remove(this);
    m_entity = entity;
    if (entity)
        entity->Add(kDestroyed, this);
}

void eItem::ReleaseEntity()
{
    eGameEntity* entity = m_entity.Get();
    if (!entity)
        return;
    const eInventoryServices& services = InventoryServices();
    // Only its own: the entity may hold another item.
    if (services.entityItem && services.forgetEntityItem && services.entityItem(*entity) == this)
        services.forgetEntityItem(*entity);
    SetEntity(nullptr);
}

void eItem::DestroyEntity()
{
    eGameEntity* entity = m_entity.Get();
    if (!entity)
        return;
    // The tie goes first. Otherwise the destruction would arrive in OnDelivery, which would take
    // the item out of its box and could delete it, though only its entity was meant to go. The
    // local pointer is needed because this call clears m_entity.
    ReleaseEntity();
    entity->Destroy(0);
}

// Tells whether the entity can be given up and later replaced by a plain one that GetEntity spawns
// from the stuff. The tag, the flags, tags of the entity's own and being an actor each forbid it.
// Without an entity the answer is yes, which CanMergeWith relies on.
bool eItem::MayDestroyEntity() const
{
    const eGameEntity* entity = m_entity.Get();
    if (!entity)
        return true;
    if (HasTag("keepentity"))
        return false;
    if (entity->GetGameFlags() & kKeptByFlags)
        return false;
    if (!entity->GetTags().IsEmpty())
        return false;
    return (entity->GetKind() & eEntity::KindActor) == 0;
}

void eItem::UpdateEntity()
{
    eGameEntity* entity = m_entity.Get();
    // A linked entity is in use at a bone and stays as it is.
    if (!entity || entity->IsLinked())
        return;
    if (MayDestroyEntity())
        DestroyEntity();
    else
        entity->SetInactive(true);
}

eGameEntity* eItem::GetEntity(eGameEntity* owner)
{
    if (eGameEntity* entity = m_entity.Get()) {
        // Undoes what UpdateEntity did: an entity that was kept but made inactive comes back here.
        if (!entity->IsSpawned())
            entity->Spawn();
        if (entity->IsInactive())
            entity->SetInactive(false);
        return entity;
    }
    if (!m_description.stuff || m_description.stuff->entityName.empty())
        return nullptr;
    eEntitySpawn spawn(m_description.stuff->entityName);
    spawn.SetSource(owner, true);
    eGameEntity* entity = static_cast<eGameEntity*>(spawn.SpawnGameEntity());
    if (!entity)
        return nullptr;
    // The order counts. FollowWeight sets the mass only if the entity already names this item, so
    // the item has to be tied and adopted first.
    SetEntity(entity);
    if (InventoryServices().adoptEntityItem)
        InventoryServices().adoptEntityItem(*entity, *this);
    // The new entity weighs its item, filling and all (its definition's mass
    // is the empty item's), as one a saved game brings back does.
    FollowWeight();
    return entity;
}

bool eItem::CanHaveEntity() const
{
    // Asks without spawning anything, so DropItem can refuse before the item has left its box.
    return m_entity.Get() || (m_description.stuff && !m_description.stuff->entityName.empty());
}

eGameEntity* eItem::ExtractEntity(eGameEntity* owner)
{
    // Detach has to run while m_box is still set, because a shown item is hidden through its box.
    // The item is then taken out with its whole amount, and only after that is its entity fetched
    // or spawned.
    Detach();
    if (m_box) {
        eLocation location = eLocation::AtBoxCell(m_box, m_cell, -1);
        location.SetAmount(m_description.amount);
        location.Extract();
    }
    return GetEntity(owner);
}

void eItem::Detach()
{
    // A saved game names the user of used items only: one put back has none.
    if (m_mode == ModeUsed && m_holder) {
        // The holder is called while the item still names it, and the fields are cleared
        // afterwards. For an item neither used nor shown no call is made, so a second Detach does
        // no harm.
        m_holder->Attach(this, false);
        m_user = eTag();
    } else if (m_mode == ModeShown && m_box) {
        m_box->ShowItem(*this, false);
    }
    m_mode = ModeNone;
    m_holder = nullptr;
}

void eItem::ClearHolder()
{
    // Forgets the holder without telling it, for calls that come from the holder itself. The user
    // name is left as it was.
    m_holder = nullptr;
    m_mode = ModeNone;
}

void eItem::SetHolder(eHolderGeneric* holder)
{
    // Null takes the item out of use but does not show it in its box; that is left to ShowInBox.
    if (!holder) {
        Detach();
        return;
    }
    if (holder == m_holder)
        return;
    Detach();
    // Both fields are set before Attach, because a weapon holder refuses by calling ClearHolder.
    // Set afterwards, they would overwrite the refusal.
    m_mode = ModeUsed;
    m_holder = holder;
    holder->Attach(this, true);
    if (!m_holder)
        return; // refused
    // The user is what a saved game writes and a loaded one binds again.
    m_user = holder->name;
    // An entity that a hand has just linked is left alone. Armour does not link it, so a loose one
    // is destroyed or made inactive here.
    UpdateEntity();
}

void eItem::ShowInBox()
{
    if (!m_box)
        return;
    Detach();
    m_mode = ModeShown;
    m_holder = nullptr;
    m_box->ShowItem(*this, true);
    UpdateEntity();
}

void eItem::BindUser(eBox& box)
{
    // Finds the holder again by the name stored in the item. A name the owner no longer has gives
    // a warning, and the item goes on to the box.
    if (!m_user.IsEmpty()) {
        if (eHolder* holder = Inventory::GetHolder(box.GetOwner(), m_user))
            SetHolder(holder);
        else
            Core::LogWarning("eInventoryItem", __LINE__,
                             Core::format("HolderBox: item user \"%s\"not found for entity %s") % m_user.CStr() %
                                 eEntity::GetDebugName(box.GetOwner()).c_str());
    }
    // This catches an item without a user, one whose holder was not found and one the holder
    // refused.
    if (!m_holder)
        ShowInBox();
    eGameEntity* entity = m_entity.Get();
    const eInventoryServices& services = InventoryServices();
    if (entity && services.entityItem && services.adoptEntityItem) {
        eItem* own = services.entityItem(*entity);
        // If the entity names another item, this one takes it over. An entity that names none is
        // left so.
        if (own && own != this)
            services.adoptEntityItem(*entity, *this);
    }
}

void eItem::SetBoxCell(eBox* box, eCell cell)
{
    // The boxes find their items by cell.
    if (m_box)
        m_box->InvalidateGrid();
    // The old box was told above, before its pointer is lost. A null box takes the item out of any
    // box.
    m_box = box;
    m_cell = cell;
    if (box)
        box->InvalidateGrid();
}

eItem* eItem::Clone(bool withEntity) const
{
    // The clone has its own serial and no box, holder or user name. An entity that may be
    // destroyed is not copied, since the clone can spawn a like one when needed.
    eItem* clone = new eItem(m_description);
    eGameEntity* entity = m_entity.Get();
    if (withEntity && entity && !MayDestroyEntity()) {
        eEntity* copy = Entity::Clone(*entity, entity->GetPosition());
        if (eGameEntity* game = copy && (copy->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(copy)
                                                                                  : nullptr) {
            // The copy is made at the original's position, so it is kept inactive until GetEntity
            // wakes it.
            game->SetInactive(true);
            clone->SetEntity(game);
        }
    }
    return clone;
}

eItem* eItem::MakePlaceholder(const eStuffObject& description)
{
    eStuffObject empty = description;
    // With amount 0 the item keeps its stuff but does not count as held or as covering armour, and
    // CanMergeWith lets other items merge into it.
    empty.amount = 0;
    return new eItem(empty);
}

eItem* eItem::Split(int32_t amount)
{
    // Splitting 10 off 30 gives a clone of 10 and leaves 20 here. The amount is not checked, so
    // the caller keeps it between 0 and what the item has.
    eItem* clone = Clone(true);
    clone->m_description.amount = amount;
    m_description.amount -= amount;
    return clone;
}

void eItem::MoveAmountTo(eItem& other, int32_t amount)
{
    UpdateEntity();
    // No more is moved than there is: asked for 8 with 5 left, it moves 5 and leaves an item of
    // amount 0, which is not deleted here.
    const int32_t moved = std::min(amount, m_description.amount);
    other.m_description.amount += moved;
    m_description.amount -= moved;
}

bool eItem::CanMergeWith(const eItem& other) const
{
    // An item in use never merges, on either side.
    if (m_holder || other.m_holder)
        return false;
    // An empty target takes anything, whatever its stuff is.
    if (!other.m_description.stuff || other.m_description.amount == 0)
        return true;
    // The filling amounts must be equal too, as a stack keeps just one: containers filled with 30
    // and 12 stay apart. An entity that may not be destroyed also keeps its item separate.
    return m_description.stuff == other.m_description.stuff &&
           m_description.fillingStuff == other.m_description.fillingStuff &&
           m_description.fillingAmount == other.m_description.fillingAmount && MayDestroyEntity() &&
           other.MayDestroyEntity();
}

void eItem::SetFilling(eStuff* filling, int32_t amount)
{
    eStuff* stuff = m_description.stuff;
    if (!stuff) {
        Core::LogWarning("eInventoryItem", __LINE__, "Inventory Item filling: failed, item has no stuff");
        return;
    }
    if (!filling) {
        // No filling kind: the container is empty, whatever the amount said.
        m_description.fillingStuff = nullptr;
        m_description.fillingAmount = 0;
        FollowWeight();
        return;
    }
    // The filling must carry every tag the container asks for. The test for an empty list is
    // needed because a list without tags would be matched by anything. A refused filling leaves
    // the old one in place.
    if (!filling->allTags.ContainsAll(stuff->filling) || stuff->filling.IsEmpty()) {
        Core::LogWarning("eInventoryItem", __LINE__, "Inventory Item filling: wrong filling stuff");
        return;
    }
    m_description.fillingStuff = filling;
    m_description.fillingAmount = amount;
    // With room for 30 and an amount of 45, 30 is stored and a warning logged. There is no lower
    // limit.
    if (amount > stuff->fillingAmount) {
        Core::LogWarning("eInventoryItem", __LINE__, "Inventory Item filling: Filling amount too much, was clipped");
        m_description.fillingAmount = stuff->fillingAmount;
    }
    FollowWeight();
}

void eItem::SetFillingAsGiven(eStuff* filling, int32_t amount)
{
    // Neither the tags nor the capacity are checked, so 45 in a container for 30 stays 45. Only a
    // null filling changes the amount, to 0.
    m_description.fillingStuff = filling;
    m_description.fillingAmount = filling ? amount : 0;
    FollowWeight();
}

void eItem::SetAmount(int32_t amount)
{
    m_description.amount = amount;
    FollowWeight();
}

// The weight changed (a weapon loaded, a shot, a canteen drunk): the world
// entity's own mass follows its item and the box owner's carried mass
// follows the box, as a load from a save reads them; left stale, the
// unsaved game would weigh otherwise than the loaded one.
void eItem::FollowWeight()
{
    if (eGameEntity* entity = m_entity.Get()) {
        const eInventoryServices& services = InventoryServices();
        // An entity that names another item must not take this one's weight.
        if (services.entityItem && services.entityItem(*entity) == this)
            entity->SetMass(m_description.GetWeight());
    }
    if (m_box && m_box->GetOwner())
        m_box->GetOwner()->UpdateMass();
}

float eItem::GetMass() const
{
    // With an entity, the mass includes what the entity carries in its own inventory; without one,
    // only the description counts.
    if (const eGameEntity* entity = m_entity.Get())
        return entity->GetOwnMass() + entity->GetInventoryMass();
    return m_description.GetWeight();
}

std::string eItem::GetLabel() const
{
    std::string text = m_description.stuff ? m_description.stuff->nameTags.Join(' ') : std::string();
    if (m_description.fillingStuff)
        text += (Core::format(" [%1% %2%]") % m_description.fillingStuff->nameTags.Join(' ') %
                 m_description.fillingAmount)
                    .str();
    // Gives a text such as "[7] 1 canteen [water 3] U:right_hand B(2, 0)": serial, amount, names,
    // filling, then the entity, holder and cell if there are any.
    std::string label = (Core::format("[%d] %d %s") % m_serial % m_description.amount % text.c_str()).str();
    if (const eGameEntity* entity = m_entity.Get())
        label += " E:" + eEntity::GetDebugName(entity);
    if (m_holder)
        label += " U:" + m_holder->name.Str();
    if (m_box)
        label += (Core::format(" B(%d, %d)") % int(m_cell.x) % int(m_cell.y)).str();
    return label;
}

// ---- dropping

eGameEntity* DropItem(eItem& item, eGameEntity* dropper, bool atFeet)
{
    // An item that can have no world entity cannot lie on the ground: taken
    // out of its box it would be owned by nobody.
    if (!item.CanHaveEntity())
        return nullptr;
    // Whether the entity was linked has to be read now, because ExtractEntity detaches the item
    // and a hand unlinks it.
    const eGameEntity* before = item.GetWorldEntity();
    const bool wasLinked = before && before->IsLinked();
    eGameEntity* entity = item.ExtractEntity(dropper);
    if (!entity || !dropper)
        return entity;
    entity->SetFogMark(dropper->GetFogMark());
    entity->LatchFogMark();
    // An entity that was linked already is where it should fall from, so only one that was not
    // linked gets a place.
    if (!wasLinked) {
        eBone* hand = dropper->GetSkeleton() ? dropper->GetSkeleton()->FindBone(eTag("right_hand")) : nullptr;
        if (atFeet) {
            entity->Placement() = dropper->GetPlacement();
            entity->UpdatePlacement(3, 0);
            return entity;
        }
        // Without a hand bone a free place is looked for, starting at the dropper's position. Like
        // a drop at the feet, this returns before the "drop_item" event is raised.
        if (!hand) {
            Vector3 point = dropper->GetPosition();
            Entity::FindFreePlace(*entity, point, 0.0f);
            entity->Placement().T = point;
            entity->UpdatePlacement(3, 0);
            return entity;
        }
        entity->Placement() = hand->GetWorldMatrix();
        // The draws are already the generator's top 24 bits.
        const float radius = float(XRnd::Draw("rnd:intv.dri")) * 3.0f / 16777216.0f;
        // A draw is below 16777216, so the radius stays under 3 and the angle under a full turn.
        // If both draws are 8388608, the radius is 1.5 and the angle about 3.14, which moves the
        // entity by about (-1.5, 0).
        const float angle = float(XRnd::Draw("rnd:intv.dri")) * 6.2831853f / 16777216.0f;
        entity->Placement().T += Vector3(radius * std::cos(angle), radius * std::sin(angle), 0.0f);
        entity->UpdatePlacement(3, 0);
    }
    Vector3 direction = dropper->GetPlacement().X;
    const int ground = dropper->GetTerrainType() & 0xFF;
    // On these ground types the item goes the other way, with length 1.3: a facing of (1, 0, 0)
    // becomes (-1.3, 0, 0). A zero direction is kept, as it cannot be scaled.
    if (ground >= 3 && ground <= 5) {
        direction = direction * -1.0f;
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        if (length > 0.0f)
            direction = direction * (1.3f / length);
    }
    // What the event triggers may destroy the entity. The soft link is read again afterwards, so
    // the caller gets null and not a dangling pointer.
    SoftLink<eGameEntity> held(entity);
    Interaction::eInfo info(entity);
    info.SetDirection(direction);
    info.RaiseMappedEvent("drop_item");
    entity = held.Get();
    if (entity && !entity->IsSimulating()) {
        // Copies are taken so that SetTransform does not read from the placement it is changing.
        const Vector3 position = entity->GetPosition(), facing = entity->GetPlacement().X;
        entity->SetTransform(&position, &facing);
    }
    return entity;
}

eGameEntity* DropFromLocation(eLocation& location)
{
    // An empty location gives null. The location's entity acts as the dropper, and the item is not
    // laid at its feet.
    eItem* item = location.GetItem();
    return item ? DropItem(*item, location.GetEntity(), false) : nullptr;
}

} // namespace Inventory
