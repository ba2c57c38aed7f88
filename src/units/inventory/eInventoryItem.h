// An inventory item: one stack of one kind (a rifle, five grenades, a full
// canteen) with its optional filling, the box cell it lies in, the holder
// that uses it and its world entity when it exists as an object.
//
// Ownership: a box owns the items of its list, a stuff extender the item of
// its entity, a location an orphaned free item it refers to, a caller what
// a transfer hands back; holders only use items. While the world entity is
// set the item listens on it for destruction (delivery mask 4): an item
// whose entity is destroyed leaves its box and its holder at once, and one
// that lay in a box dies with its entity, so no box, holder or list keeps a
// pointer to it. Serials count items built since the program started.
// Items are reservable by operations (eSharedObject). Main thread only.
#pragma once

#include "core/eSharedObject.h"
#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "entity/eDelivery.h"
#include "units/inventory/eItemUseExtender.h"
#include "units/inventory/eStuffObject.h"

#include <cstdint>
#include <string>

class eBone;
class eGameEntity;

namespace Inventory {

class eBox;
class eHolderGeneric;

struct eCell
{
    int8_t x = -1;
    int8_t y = -1;
    bool IsNone() const { return x == -1 && y == -1; }
    bool operator==(const eCell& other) const { return x == other.x && y == other.y; }
    static eCell None() { return {}; }
};

class eItem : public Entity::Delivery::eReceiver, public eSharedObject
{
public:
    enum eMode : int { ModeNone = 0, ModeShown = 1, ModeUsed = 2 };

    explicit eItem(const eStuffObject& description, eGameEntity* entity = nullptr);
    ~eItem() override;
    eItem(const eItem&) = delete;
    eItem& operator=(const eItem&) = delete;

    void OnDelivery(const Entity::Delivery::eEvent& event) override;

    // ---- the world entity
    void SetEntity(eGameEntity* entity);
    void ReleaseEntity();
    void DestroyEntity();
    void UpdateEntity();
    bool MayDestroyEntity() const;
    // The entity in the world (spawned from the kind's entity name at the
    // owner when there is none); null when the kind names no entity.
    eGameEntity* GetEntity(eGameEntity* owner);
    // It has a world entity or its kind names one.
    bool CanHaveEntity() const;
    // Detached and taken out of its box, the item's world entity.
    eGameEntity* ExtractEntity(eGameEntity* owner);
    eGameEntity* GetWorldEntity() const;

    // ---- use
    void Detach();
    void SetHolder(eHolderGeneric* holder);
    void ShowInBox();
    void BindUser(eBox& box);
    bool IsShownInBox() const { return m_box && !m_holder; }
    bool IsUsed() const { return m_holder != nullptr; }
    void SetBoxCell(eBox* box, eCell cell);
    // A holder that refuses the item (an occupied weapon place) drops it.
    void ClearHolder();
    // The holder pointer alone, no attach: a trial repacking's pieces.
    void LendHolder(eHolderGeneric* holder) { m_holder = holder; }

    // ---- amounts
    eItem* Clone(bool withEntity) const;
    static eItem* MakePlaceholder(const eStuffObject& description);
    eItem* Split(int32_t amount);
    void MoveAmountTo(eItem& other, int32_t amount);
    bool CanMergeWith(const eItem& other) const;
    void SetFilling(eStuff* filling, int32_t amount);
    // The filling as given, past the kind's filter and capacity: the hand
    // that throws holds whatever throwable it is handed.
    void SetFillingAsGiven(eStuff* filling, int32_t amount);

    std::string GetLabel() const;
    float GetMass() const;
    bool IsReserved() const { return !GetReservations().empty(); }
    // A location refers to it directly; the last such location deletes it,
    // so its owner lets it go without deleting it.
    bool IsNamedByLocation() const;

    const eStuffObject& GetDescription() const { return m_description; }
    eStuff* GetStuff() const { return m_description.stuff; }
    int32_t GetAmount() const { return m_description.amount; }
    // Also the world entity's and the box owner's masses follow.
    void SetAmount(int32_t amount);
    eStuff* GetFillingStuff() const { return m_description.fillingStuff; }
    int32_t GetFillingAmount() const { return m_description.fillingAmount; }
    eCell GetCell() const { return m_cell; }
    eBox* GetBox() const { return m_box; }
    eHolderGeneric* GetHolder() const { return m_holder; }
    int GetSerial() const { return m_serial; }
    int GetMode() const { return m_mode; }
    const eTag& GetUser() const { return m_user; }
    void SetUser(const eTag& user) { m_user = user; }
    bool HasTag(const char* tag) const;
    // The use of the item in a hand (an aim mode its kind defines).
    ItemUseExtender& GetUseExtender() { return m_use; }
    const ItemUseExtender& GetUseExtender() const { return m_use; }
    // Made for a location only (read from a command): nobody else owns it,
    // so the last location naming it lets it go even with a world entity.
    bool IsOrphan() const { return m_orphan; }
    void SetOrphan(bool on) { m_orphan = on; }

private:
    void FollowWeight();
    eCell m_cell{0, 0};
    eBox* m_box = nullptr;
    eHolderGeneric* m_holder = nullptr;
    eStuffObject m_description;
    SoftLink<eGameEntity> m_entity;
    int m_serial = 0;
    eTag m_user;
    int m_mode = ModeNone;
    bool m_orphan = false;
    ItemUseExtender m_use{*this};
};

// Drops the item's world entity from the dropper: at its feet, or near its
// "right_hand" bone, or at the nearest free spot; raises "drop_item".
eGameEntity* DropItem(eItem& item, eGameEntity* dropper, bool atFeet);
class eLocation;
eGameEntity* DropFromLocation(eLocation& location);

// The kind's tags hold the tag.
bool StuffHasTag(const eStuff* stuff, const char* tag);
// Links an item's world entity to a bone of its carrier where the entity's
// own bone of that name (the item's "handle") meets it; false when refused.
bool LinkItemEntity(eGameEntity& entity, eBone& carrierBone, const eTag& handleBone);

} // namespace Inventory
