// Holders: the named slots of a unit that use one item at a time. The item
// stays where it lies (usually a cell of the unit's box); using it has an
// effect in the world: a hand hangs the item's world entity at its bone
// ("right_hand", "left_hand", at the item's "handle" bone), a weapon holder
// makes it the weapon of a weapon place, an armour holder hangs the
// armour's skeleton on the body and lends its protection to the volumes it
// covers. A weapon in the right hand goes to the hand weapon place instead
// of the bone.
//
// Holders are made by type name ("armor", "hand_left", "hand_right",
// "weapon"; an unknown name is fatal) and owned by the owner's inventory
// manager; a holder never owns its item. A hand whose owner lacks its bone
// stops the owner's load when the manager refreshes its holders. Every
// change of use tells the owner with message 17. Main thread only.
#pragma once

#include "core/eSharedObject.h"
#include "core/eTag.h"
#include "core/eTags.h"
#include "io/resource/eResource.h"

class eGameEntity;
class eStuff;

namespace Inventory {

class eItem;

class eHolderGeneric
{
public:
    virtual void Release(eItem* item) { (void)item; }
    virtual void Attach(eItem* item, bool use) { (void)item, (void)use; }
    virtual void Show(eItem* item, bool show) { (void)item, (void)show; }
    virtual eItem* GetItem() const { return nullptr; }
    virtual ~eHolderGeneric() = default;

    eTag name;
};

class eHolder : public eHolderGeneric, public eResource, public eSharedObject
{
public:
    // An item still in use no longer names a holder that is gone.
    ~eHolder() override;
    // The reference count's release beside the item's.
    using eResource::Release;
    void Release(eItem* item) override;
    void Attach(eItem* item, bool use) override;
    eItem* GetItem() const override { return m_item; }
    virtual void OnOwnerChanged() {}
    // After the owner finished loading.
    virtual void Refresh();

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CopyFrom(const eResource& source, int flags) override;

    const char* GetTypeName() const { return m_typeName; }
    void SetTypeName(const char* type) { m_typeName = type; }
    eGameEntity* GetOwner() const { return m_owner; }
    void SetOwner(eGameEntity* owner);
    bool IsReserved() const { return !GetReservations().empty(); }
    bool HasType(const char* type) const;

    eTags mask;

    // Every holder's list ("Mask").
    static const eSDLKeyword* Keywords();

protected:
    void NotifyOwner();
    // Reads a keyword of the kind's own list (the holder's for a holder
    // without one); false for any other.
    virtual bool LoadKeyword(int32_t keyword, eSDLReader& reader);
    // The kind's own list, tried before the holder's; none by default.
    virtual const eSDLKeyword* KindKeywords() const { return nullptr; }
    eItem* m_item = nullptr;

private:
    const char* m_typeName = nullptr;
    eGameEntity* m_owner = nullptr;
};

class eHolderHandRight : public eHolder
{
public:
    using eHolder::Release;
    // A weapon in the hand leaves the hand weapon place with the hand.
    ~eHolderHandRight() override;
    eResource* CreateEmpty() const override;
    void Release(eItem* item) override;
    void Attach(eItem* item, bool use) override;
    void Show(eItem* item, bool show) override;
    void Refresh() override;
    void LinkItem(eItem* item, bool use);
};

class eHolderHandLeft : public eHolder
{
public:
    eResource* CreateEmpty() const override;
    void Attach(eItem* item, bool use) override;
    void Show(eItem* item, bool show) override { LinkItem(item, show); }
    void Refresh() override;
    void LinkItem(eItem* item, bool use);
};

class eHolderWeapon : public eHolder
{
public:
    using eHolder::Release;
    // The item leaves the weapon place with the holder.
    ~eHolderWeapon() override;
    eResource* CreateEmpty() const override;
    void Release(eItem* item) override;
    void Attach(eItem* item, bool use) override;
    void Show(eItem* item, bool show) override;
    void Refresh() override;
    // Whether the owner's weaponry has a place of the holder's name.
    bool HasPlace() const { return m_hasPlace; }

private:
    bool m_hasPlace = false;
};

class eHolderArmor : public eHolder
{
public:
    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    void Attach(eItem* item, bool use) override;
    void Refresh() override;
    void UpdateVisual();
    bool CoversVolume(const eTag& volume) const;

    eTag bone;
    eTags volumes;
    float pierceAbsorb = 0.0f;
    float heatDamping = 1.0f;

    // The armour holder's own words.
    static const eSDLKeyword* Keywords();

protected:
    bool LoadKeyword(int32_t keyword, eSDLReader& reader) override;
    const eSDLKeyword* KindKeywords() const override;
};

// A new holder of a registered type (count 1); fatal "unknown holder type"
// naming the reader's file when one is given.
eHolder* CreateHolder(const char* type, const eSDLReader* reader = nullptr);
// The entity's holder of that name, or null.
eHolder* GetHolder(const eGameEntity* entity, const eTag& name);
float GetArmorPierceAbsorb(const eGameEntity* entity, const eTag& volume);
float GetArmorHeatDamping(const eGameEntity* entity, const eTag& volume);
// The holder of the place's entity named as the place.
eHolder* GetPlaceHolder(const eGameEntity* owner, const eTag& place);
bool IsSmallItemStuff(const eStuff* stuff);
bool IsWeaponStuffOf(const eStuff* stuff);

// The holder keyword list and type records, and their release.
void RegisterHolderModule();
void ReleaseHolderModule();

} // namespace Inventory
