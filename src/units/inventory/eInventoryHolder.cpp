/*
 * Puts items into a unit's slots, takes them out again and loads the slots' definitions. An item's
 * SetHolder or Detach calls Attach here: the kind applies or undoes its effect in the world, and
 * the base records the item in m_item and messages the owner. Release is the other way out, for an
 * item whose world entity was destroyed and which has already let go of the slot. Refresh applies
 * effects again once the owner's skeleton and weaponry exist. Item and holder point at each other,
 * so a change on one side has to reach the other. RegisterHolderModule fills the keyword lists
 * that LoadBlock needs, so it runs before a load.
 */
#include "units/inventory/eInventoryHolder.h"

#include "animation/eBone.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"

#include <cstring>
#include <iterator>
#include <strings.h>

namespace Inventory {

namespace {

// No id may be 0, because PeekKeyword returns 0 for "not a word of this list".
enum eKeyword : int32_t { KW_Mask = 43, KW_Bone = 89, KW_Volumes = 90, KW_PierceAbsorb = 91, KW_HeatDamping = 92 };
struct eKeywordName
{
    const char* name;
    int32_t id;
};
// Every holder's word, and the armour holder's own, which is tried first.
const eKeywordName kHolderKeywords[] = {{"Mask", KW_Mask}};
const eKeywordName kArmorKeywords[] = {{"Bone", KW_Bone},
                                       {"Volumes", KW_Volumes},
                                       {"PierceAbsorb", KW_PierceAbsorb},
                                       {"HeatDamping", KW_HeatDamping}};
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword* g_armorKeywords = nullptr;
// One list node for each table row, sized from the tables, so a new row brings its own node.
eSDLKeyword g_nodes[std::size(kHolderKeywords)];
eSDLKeyword g_armorNodes[std::size(kArmorKeywords)];

// Returns 0 without reading when the next token is no keyword of the list. LoadBlock depends on
// that: it tries a second list, and then the resource's own loader, on the same token.
int32_t PeekKeyword(eSDLReader& reader, const eSDLKeyword* list)
{
    eSDLKeywordScope scope(reader, list);
    return reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
}

constexpr int32_t kMsgHolderChanged = eGameEntity::MsgInventoryMoved;

struct eHolderRegistration
{
    const char* type;
    eHolder* (*creator)();
};

template <class T> eHolder* Make() { return new T(); }

// A holder keeps the type pointer from this table as its type name, so these strings have to live
// as long as any holder. String literals do.
const eHolderRegistration kTypes[] = {{"armor", &Make<eHolderArmor>},
                                      {"hand_left", &Make<eHolderHandLeft>},
                                      {"hand_right", &Make<eHolderHandRight>},
                                      {"weapon", &Make<eHolderWeapon>}};

// Case does not matter, so "Hand_Left" finds "hand_left". A null type matches no row and gives
// null.
const eHolderRegistration* FindType(const char* type)
{
    for (const eHolderRegistration& record : kTypes)
        if (type && strcasecmp(record.type, type) == 0)
            return &record;
    return nullptr;
}

// Makes the empty holder that CopyFrom then fills. A holder without a registered type becomes a
// plain eHolder with a null type name, where CreateHolder would stop with a fatal error.
eHolder* Remake(const eHolder& holder)
{
    const eHolderRegistration* record = FindType(holder.GetTypeName());
    eHolder* made = record ? record->creator() : new eHolder();
    made->SetTypeName(record ? record->type : nullptr);
    return made;
}

// The owner's bone of that name; a definition without it cannot hold
// anything there, which stops its load.
eBone* HandBone(const eGameEntity* owner, const char* bone, const char* source)
{
    // A missing owner, a missing skeleton and a missing bone all end as null here and raise the
    // fatal error. The LinkItem methods count on that when they dereference both the bone and the
    // owner without a test.
    eBone* found = owner && owner->GetSkeleton() ? owner->GetSkeleton()->FindBone(eTag(bone)) : nullptr;
    if (!found)
        Core::RaiseFatalErrorFormat(source, __LINE__,
                                    Core::format("Holder bone not found \"%1%\" (%2%)") % bone %
                                        (owner ? owner->GetDefinitionName() : std::string("no owner")));
    return found;
}

// Links the item's world entity, at its "handle" bone, to the owner's bone.
void LinkAtBone(eItem& item, eGameEntity& owner, eBone& bone)
{
    // GetEntity spawns the world entity if the item has none yet. An item that cannot have one
    // gives null: nothing is linked, but the holder still takes the item into use.
    if (eGameEntity* entity = item.GetEntity(&owner))
        LinkItemEntity(*entity, bone, eTag("handle"));
}

void UnlinkItem(eItem* item)
{
    // GetWorldEntity and not GetEntity: taking an item out of a hand must not spawn an entity just
    // to unlink it.
    eGameEntity* entity = item ? item->GetWorldEntity() : nullptr;
    if (entity && entity->IsLinked())
        entity->GetPlaceLink().Unlink();
}

} // namespace

// ---- base

eHolder::~eHolder()
{
    // The item may name another holder by now, and that tie must stay. ClearHolder is used because
    // Detach would call Attach on the holder that is being destroyed.
    if (m_item && m_item->GetHolder() == static_cast<eHolderGeneric*>(this))
        m_item->ClearHolder();
}

void eHolder::SetOwner(eGameEntity* owner)
{
    // The owner is stored before the hook runs, so an override of OnOwnerChanged already sees the
    // new one, which may be null.
    m_owner = owner;
    OnOwnerChanged();
}

bool eHolder::HasType(const char* type) const { return m_typeName && strcasecmp(m_typeName, type) == 0; }

void eHolder::NotifyOwner()
{
    // The address sent is that of the eHolder part. With several base classes a receiver has to
    // cast the number back to eHolder and to no other base.
    if (m_owner)
        m_owner->SendMessage(kMsgHolderChanged, reinterpret_cast<intptr_t>(this), 0);
}

void eHolder::Release(eItem* item)
{
    (void)item;
    // Only the holder's side is cleared. OnDelivery has dropped the item's own pointer before it
    // calls this, so the item is neither asked nor changed.
    m_item = nullptr;
    NotifyOwner();
}

void eHolder::Attach(eItem* item, bool use)
{
    // A holder uses one item: the one it used before leaves it and goes back
    // to its box, or it would keep naming a holder that has forgotten it. An
    // item that leaves takes only itself away, never the one in use now.
    if (use) {
        eItem* previous = m_item;
        m_item = item;
        if (previous && previous != item && previous->GetHolder() == static_cast<eHolderGeneric*>(this)) {
            // Detach comes back into the virtual Attach with use false, where the kind undoes its
            // effect. With A in use and B coming in, m_item is already B, so that inner call finds
            // m_item != A and leaves B in place. Had m_item been set afterwards, the inner call
            // would have emptied the slot first. The owner gets one message for A leaving and one
            // for B.
            previous->Detach();
            if (previous->GetBox())
                previous->ShowInBox();
        }
    } else if (m_item == item) {
        m_item = nullptr;
    }
    NotifyOwner();
}

void eHolder::Refresh()
{
    if (m_item)
        NotifyOwner();
}

bool eHolder::LoadKeyword(int32_t keyword, eSDLReader& reader)
{
    if (keyword != KW_Mask)
        return false;
    mask.Read(reader);
    return true;
}

void eHolder::LoadBlock(int phase, eSDLReader& reader)
{
    // The holder's words belong to phase 0; other phases go straight to the resource.
    if (phase != 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    if (const eSDLKeyword* own = KindKeywords()) {
        if (const int32_t keyword = PeekKeyword(reader, own)) {
            // A false result here means the word is in the kind's list but its LoadKeyword has no
            // case for it, which is reported as an error in the file.
            if (!LoadKeyword(keyword, reader))
                reader.RaiseError("eInventoryHolder", __LINE__, "unexpected token");
            return;
        }
    }
    const int32_t keyword = PeekKeyword(reader, g_keywords);
    // The call names eHolder on purpose. For "Mask" in an armour holder the armour list gives 0
    // and the common list gives KW_Mask; a virtual call would land in eHolderArmor::LoadKeyword,
    // which answers false for it.
    if (keyword == 0 || !eHolder::LoadKeyword(keyword, reader)) {
        if (keyword != 0)
            reader.RaiseError("eInventoryHolder", __LINE__, "unexpected token");
        eResource::LoadBlock(phase, reader);
    }
}

eResource* eHolder::CopyFrom(const eResource& source, int flags)
{
    // The owner and the item in use are not copied, so a copy starts without either until SetOwner
    // and Attach. The type name is shared as a pointer. A source that is no holder gives only its
    // resource part.
    eResource::CopyFrom(source, flags);
    if (const eHolder* other = dynamic_cast<const eHolder*>(&source)) {
        m_typeName = other->m_typeName;
        name = other->name;
        mask = other->mask;
    }
    return this;
}

// ---- right hand

namespace {

// The owner's hand weapon place (its first) takes the item or gives it up.
void SetHandPlaceItem(eGameEntity* owner, eItem& item, bool use)
{
    const eInventoryServices& services = InventoryServices();
    // Does nothing when the service is not installed, or when the owner is no actor or has no
    // weaponry. front() needs a weaponry that is present to have at least one place.
    if (owner && services.setPlaceItem)
        if (const eActor* actor = eActor::Cast(owner); actor && actor->GetWeaponry().IsPresent())
            services.setPlaceItem(*owner, actor->GetWeaponry().GetPlaces().front()->GetName(), item, use);
}

} // namespace

eHolderHandRight::~eHolderHandRight()
{
    // This has to happen in the derived destructor, which runs before the base one and while
    // m_item and the owner can still be read.
    if (m_item && IsWeaponStuffOf(m_item->GetStuff()))
        SetHandPlaceItem(GetOwner(), *m_item, false);
}

eResource* eHolderHandRight::CreateEmpty() const { return Remake(*this); }

void eHolderHandRight::Attach(eItem* item, bool use)
{
    // The new item takes effect before the base records it. The base then detaches the item used
    // before, which comes back through this method with use false and loses its bone link or
    // weapon place.
    if (item && IsWeaponStuffOf(item->GetStuff())) {
        SetHandPlaceItem(GetOwner(), *item, use);
    } else {
        LinkItem(item, use);
    }
    eHolder::Attach(item, use);
}

void eHolderHandRight::LinkItem(eItem* item, bool use)
{
    if (!item)
        return;
    if (!use) {
        UnlinkItem(item);
        return;
    }
    eBone* bone = HandBone(GetOwner(), "right_hand", "eInventoryHolderHandRight");
    LinkAtBone(*item, *GetOwner(), *bone);
}

void eHolderHandRight::Show(eItem* item, bool show)
{
    // Showing or hiding leaves m_item alone: the item stays in use while it is hidden. A weapon is
    // switched at its place, anything else by linking or unlinking it at the bone.
    if (item && IsWeaponStuffOf(item->GetStuff())) {
        const eInventoryServices& services = InventoryServices();
        if (GetOwner() && services.showPlaceItem)
            if (const eActor* actor = eActor::Cast(GetOwner()); actor && actor->GetWeaponry().IsPresent())
                services.showPlaceItem(*GetOwner(), actor->GetWeaponry().GetPlaces().front()->GetName(), *item, show);
        return;
    }
    LinkItem(item, show);
}

void eHolderHandRight::Release(eItem* item)
{
    // The weapon place is emptied first, as the base Release forgets m_item.
    if (m_item && IsWeaponStuffOf(m_item->GetStuff()))
        SetHandPlaceItem(GetOwner(), *m_item, false);
    eHolder::Release(item);
    eHolder* left = GetLeftHandHolder(GetOwner());
    const eItem* held = left ? left->GetItem() : nullptr;
    // With the right hand now empty, a real item in the left one is asked to change over through a
    // SwapHands operation. An item of amount 0, such as a placeholder, does not count as held.
    if (held && held->GetStuff() && held->GetAmount() != 0) {
        eOperationRequest request("SwapHands");
        request.actor = GetOwner();
        int id = -1;
        request.Submit(id);
    }
}

void eHolderHandRight::Refresh()
{
    // The result is not needed. The call is made for its fatal error, so that a missing bone shows
    // up even while the hand is empty.
    HandBone(GetOwner(), "right_hand", "eInventoryHolderHandRight");
    eHolder::Refresh();
    // A weaponry made since the weapon went in has its hand place empty.
    const eInventoryServices& services = InventoryServices();
    const eActor* actor = eActor::Cast(GetOwner());
    // The place is filled only when the service reports it empty, so an item already there is not
    // replaced. A non-null actor also means there is an owner to dereference.
    if (m_item && IsWeaponStuffOf(m_item->GetStuff()) && actor && actor->GetWeaponry().IsPresent() &&
        services.placeItem && !services.placeItem(*GetOwner(), actor->GetWeaponry().GetPlaces().front()->GetName()))
        SetHandPlaceItem(GetOwner(), *m_item, true);
}

// ---- left hand

eResource* eHolderHandLeft::CreateEmpty() const { return Remake(*this); }

void eHolderHandLeft::Attach(eItem* item, bool use)
{
    // The left hand has no weapon place, so a weapon is hung at the bone here like any other item.
    LinkItem(item, use);
    eHolder::Attach(item, use);
}

void eHolderHandLeft::LinkItem(eItem* item, bool use)
{
    if (!item)
        return;
    if (!use) {
        UnlinkItem(item);
        return;
    }
    eBone* bone = HandBone(GetOwner(), "left_hand", "eInventoryHolderHandLeft");
    LinkAtBone(*item, *GetOwner(), *bone);
}

void eHolderHandLeft::Refresh()
{
    HandBone(GetOwner(), "left_hand", "eInventoryHolderHandLeft");
    eHolder::Refresh();
    // LinkItem goes through GetEntity, so this also spawns the world entity of a held item that
    // has none yet.
    if (m_item)
        LinkItem(m_item, true);
}

// ---- weapon place

eHolderWeapon::~eHolderWeapon()
{
    const eInventoryServices& services = InventoryServices();
    if (m_item && GetOwner() && services.setPlaceItem)
        services.setPlaceItem(*GetOwner(), name, *m_item, false);
}

eResource* eHolderWeapon::CreateEmpty() const { return Remake(*this); }

void eHolderWeapon::Release(eItem* item)
{
    const eInventoryServices& services = InventoryServices();
    // The item has to leave the place while m_item still names it; the base call below clears
    // that.
    if (m_item && GetOwner() && services.setPlaceItem)
        services.setPlaceItem(*GetOwner(), name, *m_item, false);
    eHolder::Release(item);
}

void eHolderWeapon::Refresh()
{
    eHolder::Refresh();
    const eActor* actor = eActor::Cast(GetOwner());
    // HasPlace answers with what was found at the last Refresh, so it can lag behind a weaponry
    // replaced since then.
    m_hasPlace = actor && actor->GetWeaponry().FindWeaponPlace(name) != nullptr;
    // A weaponry made since the item went in has the place empty.
    const eInventoryServices& services = InventoryServices();
    if (m_item && m_hasPlace && services.placeItem && services.setPlaceItem &&
        !services.placeItem(*GetOwner(), name))
        services.setPlaceItem(*GetOwner(), name, *m_item, true);
}

void eHolderWeapon::Attach(eItem* item, bool use)
{
    const eInventoryServices& services = InventoryServices();
    eGameEntity* owner = GetOwner();
    if (use && item && owner && services.placeItem) {
        // A place in use refuses any other item, even when the present one is this holder's own.
        // To change weapons the old one must be detached first.
        if (eItem* present = services.placeItem(*owner, name); present && present != item) {
            Core::LogWarning("eInventoryHolderWeapon", __LINE__,
                             Core::format("HolderWeapon: set user \"%1%\" for \"%2%\" ignored, already used by "
                                          "\"%3%\" (owner %4%)") %
                                 name.Str() % item->GetLabel() % present->GetLabel() % eEntity::GetDebugName(owner));
            // SetHolder has already pointed the item at this holder. Clearing that is how the
            // refusal is reported: SetHolder sees no holder after Attach and returns before it
            // writes the user name. m_item is unchanged and the owner gets no message.
            item->ClearHolder();
            return;
        }
    }
    // The place is found by name at each call: the weaponry may have been
    // replaced since the last refresh.
    if (item && owner && services.setPlaceItem)
        services.setPlaceItem(*owner, name, *item, use);
    eHolder::Attach(item, use);
}

void eHolderWeapon::Show(eItem* item, bool show)
{
    const eInventoryServices& services = InventoryServices();
    if (item && GetOwner() && services.showPlaceItem)
        services.showPlaceItem(*GetOwner(), name, *item, show);
}

// ---- armour

eResource* eHolderArmor::CreateEmpty() const { return Remake(*this); }

eResource* eHolderArmor::CopyFrom(const eResource& source, int flags)
{
    eHolder::CopyFrom(source, flags);
    if (const eHolderArmor* other = dynamic_cast<const eHolderArmor*>(&source)) {
        bone = other->bone;
        volumes = other->volumes;
        pierceAbsorb = other->pierceAbsorb;
        heatDamping = other->heatDamping;
    }
    return this;
}

bool eHolderArmor::LoadKeyword(int32_t keyword, eSDLReader& reader)
{
    switch (keyword) {
    case KW_Bone:
        bone = eTag(reader.ReadString());
        return true;
    case KW_Volumes:
        volumes.Read(reader);
        return true;
    case KW_PierceAbsorb:
        pierceAbsorb = reader.ReadFloat();
        return true;
    case KW_HeatDamping:
        heatDamping = reader.ReadFloat();
        return true;
    default:
        return false;
    }
}

void eHolderArmor::Attach(eItem* item, bool use)
{
    // The base goes first because UpdateVisual builds from m_item.
    eHolder::Attach(item, use);
    UpdateVisual();
}

void eHolderArmor::Refresh()
{
    eHolder::Refresh();
    if (m_item)
        UpdateVisual();
}

void eHolderArmor::UpdateVisual()
{
    eGameEntity* owner = GetOwner();
    // Without a bone, an owner or a skeleton there is nothing to hang the armour on. Its
    // protection does not depend on this: CoversVolume never looks at bones.
    if (bone.IsEmpty() || !owner || !owner->GetSkeleton())
        return;
    eBone* parent = owner->GetSkeleton()->FindBone(bone);
    if (!parent)
        return;
    // The holder's name keeps armours on the same bone apart and lets the next update find its own
    // copy again. A holder named "head" looks for "armor_head".
    const eTag armourName("armor_" + name.Str());
    bool removed = false;
    for (eBone* child : parent->GetChildren())
        if (child->GetNameTag() == armourName) {
            // The parent held the armour bone's one reference.
            child->Detach();
            child->Release();
            removed = true;
            // The child list has just changed under the loop, so the search must stop. One match
            // is enough, since the old copy is removed before a new one is hung.
            break;
        }
    const eStuff* stuff = m_item ? m_item->GetStuff() : nullptr;
    // An empty slot ends here. The owner is told only if something was really taken off.
    if (!stuff) {
        if (removed)
            owner->SendMessage(eEntity::MsgVisualStateRebuilt);
        return;
    }
    const eEntity* raw = Entity::FindRawEntity(stuff->entityName);
    if (!raw)
        Core::RaiseFatalErrorFormat("eInventoryHolderArmor", __LINE__,
                                    Core::format("Unknown entity \"%s\" in armor (%s)") % stuff->entityName.c_str() %
                                        owner->GetDefinitionName().c_str());
    if (raw->GetSkeleton() && !Bone::FitsBelow(*parent, *raw->GetSkeleton())) {
        Core::LogWarning("eInventoryHolderArmor", __LINE__,
                         Core::format("The bones of armor \"%s\" on %s would nest deeper than %d levels: not put on") %
                             stuff->entityName.c_str() % owner->GetDefinitionName().c_str() % Bone::kMaxBoneDepth);
    } else if (raw->GetSkeleton()) {
        // The definition's skeleton is not hung itself but copied, so each wearer gets its own
        // bones and the definition keeps its place.
        eBone* copy = raw->GetSkeleton()->CreateEmpty();
        copy->CopyFrom(*raw->GetSkeleton(), 0);
        copy->SetNameTag(armourName);
        Matrix34 mirrored;
        // Negating the Y axis mirrors the copy: a step of 2 along its Y becomes a step of -2 along
        // the parent bone's Y.
        mirrored.Y = Vector3(0.0f, -1.0f, 0.0f);
        copy->SetLocalMatrix(mirrored);
        copy->SetParent(parent); // the parent takes the copy's reference
    }
    owner->SendMessage(eEntity::MsgVisualStateRebuilt);
}

bool eHolderArmor::CoversVolume(const eTag& volume) const
{
    // All conditions must hold: an item in use with stuff, an amount other than 0, the volume in
    // this holder's list and the "armor" tag on the stuff. An armour used up to amount 0 stays in
    // the slot but covers nothing.
    return m_item && m_item->GetStuff() && m_item->GetAmount() != 0 && volumes.Contains(volume) &&
           m_item->HasTag("armor");
}

// ---- functions

eHolder* CreateHolder(const char* type, const eSDLReader* reader)
{
    const eHolderRegistration* record = FindType(type);
    if (!record) {
        if (reader)
            reader->RaiseError("eInventoryHolder", __LINE__, "unknown holder type");
        Core::RaiseFatalError("eInventoryHolder", __LINE__, "unknown holder type");
    }
    eHolder* made = record->creator();
    // The name comes from the table and not from the argument, which may be gone after this call.
    made->SetTypeName(record->type);
    return made;
}

eHolder* GetHolder(const eGameEntity* entity, const eTag& name)
{
    const eInventoryServices& services = InventoryServices();
    // A null entity or a missing service gives null, the same as an unknown name. If two holders
    // share a name, the first in the list is found.
    const std::vector<eHolder*>* holders = entity && services.holders ? services.holders(*entity) : nullptr;
    if (holders)
        for (eHolder* holder : *holders)
            if (holder->name == name)
                return holder;
    return nullptr;
}

namespace {

const eHolderArmor* CoveringArmour(const eGameEntity* entity, const eTag& volume)
{
    const eInventoryServices& services = InventoryServices();
    const std::vector<eHolder*>* holders = entity && services.holders ? services.holders(*entity) : nullptr;
    // The first covering armour in the list decides alone. If two with 0.3 and 0.5 cover one
    // volume, the one listed first counts and the values are not added.
    if (holders)
        for (const eHolder* holder : *holders)
            if (const eHolderArmor* armour = dynamic_cast<const eHolderArmor*>(holder))
                if (armour->CoversVolume(volume))
                    return armour;
    return nullptr;
}

} // namespace

float GetArmorPierceAbsorb(const eGameEntity* entity, const eTag& volume)
{
    const eHolderArmor* armour = CoveringArmour(entity, volume);
    // A volume no armour covers gets 0, the same value a holder has when its definition gives
    // none.
    return armour ? armour->pierceAbsorb : 0.0f;
}

float GetArmorHeatDamping(const eGameEntity* entity, const eTag& volume)
{
    const eHolderArmor* armour = CoveringArmour(entity, volume);
    // The value for an uncovered volume is 1 here and not 0, again the holder's own default.
    return armour ? armour->heatDamping : 1.0f;
}

eHolder* GetPlaceHolder(const eGameEntity* owner, const eTag& place) { return GetHolder(owner, place); }

bool IsSmallItemStuff(const eStuff* stuff) { return StuffHasTag(stuff, "smallitemin1hand"); }

bool IsWeaponStuffOf(const eStuff* stuff) { return StuffHasTag(stuff, "weapon"); }

// Puts each table row into its list under its id. Until this has run both list heads are null, and
// LoadBlock then skips the armour words altogether.
void RegisterHolderModule()
{
    for (size_t i = 0; i < std::size(kHolderKeywords); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kHolderKeywords[i].name, kHolderKeywords[i].id);
    for (size_t i = 0; i < std::size(kArmorKeywords); ++i)
        eSDLKeyword::Register(g_armorNodes[i], g_armorKeywords, kArmorKeywords[i].name, kArmorKeywords[i].id);
}

void ReleaseHolderModule()
{
    eSDLKeyword::Release(g_keywords);
    eSDLKeyword::Release(g_armorKeywords);
}

const eSDLKeyword* eHolder::Keywords() { return g_keywords; }

const eSDLKeyword* eHolderArmor::Keywords() { return g_armorKeywords; }

// LoadBlock reaches the armour words through this virtual method, as a static one cannot be
// overridden.
const eSDLKeyword* eHolderArmor::KindKeywords() const { return g_armorKeywords; }

} // namespace Inventory
