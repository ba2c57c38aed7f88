// Inventory locations: where an inventory action takes an item from and
// puts it to. A location names nothing (the ground), an entity, a box of an
// entity (optionally a cell and an amount), a holder of an entity, or a free
// item that lies in no box and no holder.
//
// A location that refers to a free item reserves it with itself as owner;
// copies reserve it again. The last location to let go of a free item that
// nothing else holds (no reservation, no world entity, no holder) deletes
// it, so an item several locations share dies once. An amount of -1 is
// unset and counts as 1. The entity is followed softly: once it is gone the
// location behaves as one without entity and box.
//
// The byte form (Write, Read) travels inside the interface's inventory
// command; Read checks every field against the bytes left and answers false
// for a short or malformed record, leaving the location empty; an unknown
// entity id gives no entity, an unknown holder name no holder.
//
// Operation requests bundle two locations and queue a named operation on
// the actor's inventory manager; the id they give is polled with
// IsOperationDone. Main thread only.
#pragma once

#include "core/eParameters.h"
#include "core/eReferenced.h"
#include "core/eSharedObject.h"
#include "core/eSoftLink.h"
#include "core/eTags.h"
#include "units/inventory/eInventoryItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eActor;
class eGameEntity;
class eStuff;
namespace Actor {
class eSquad;
}
class eSDLReader;
class eSDLWriter;

namespace IO {
class eStream;
}

namespace Inventory {

class eBox;
class eHolder;

class eLocation
{
public:
    enum eKind : int { KindNone = 0, KindEntity = 1, KindBox = 2, KindHolder = 3, KindItem = 4 };
    enum ePresence : uint8_t {
        HasEntity = 0x01,
        HasItem = 0x02,
        HasItemEntity = 0x04,
        HasHolder = 0x08,
        HasCell = 0x10,
        HasAmount = 0x20,
        HasBox = 0x40,
    };

    eLocation();
    eLocation(const eLocation& other);
    eLocation& operator=(const eLocation& other);
    ~eLocation();

    static eLocation AtEntity(eGameEntity* entity);
    static eLocation AtBox(eBox* box);
    static eLocation AtBoxCell(eBox* box, eCell cell, int32_t amount);
    static eLocation AtHolder(eHolder* holder);
    static eLocation AtItem(eItem* item);
    // AtItem with the amount meant (-1 unset), as a drag of part of a stack names it.
    static eLocation AtItem(eItem* item, int32_t amount);

    // ---- queries
    eItem* GetItem() const;
    eStuff* GetStuff() const;
    bool IsEmpty() const;
    bool IsReserved() const;
    bool IsUsable() const { return !IsEmpty() && !IsReserved(); }
    bool IsInBox() const { return GetEntity() && m_box && !m_holder; }
    bool IsWholeBox() const { return IsInBox() && m_cell.IsNone(); }
    bool IsBoxCell() const { return GetEntity() && m_box && !m_cell.IsNone(); }
    bool IsHand() const;
    bool IsLeftHand() const;
    bool IsRightHand() const;
    bool IsArmorHolder() const;
    bool IsWeaponHolder() const;
    bool IsFreeItem() const { return !GetEntity() && GetItem(); }
    bool IsNowhere() const { return !GetEntity() && !GetItem(); }
    bool IsEntityWithoutBox() const { return GetEntity() && !GetBox(); }
    bool IsOutsideBoxes() const { return IsNowhere() || IsEntityWithoutBox(); }
    bool HasNoCell() const { return m_cell.IsNone(); }
    bool HasFreeItem() const;
    eBox* GetBox() const { return GetEntity() ? m_box : nullptr; }
    std::string GetLabel() const;

    // ---- transfers
    eItem* Extract();
    eItem* Insert(eItem* item, bool& allInserted);
    bool PutBack(eItem* item);
    bool CanInsert(const eItem& item) const;
    bool CanTakeAll(const eItem& item) const;
    eItem* ExtractMatching(eStuff* stuff, int32_t wanted);
    bool NextMatchingCell(const eTags& filter);
    bool NextMatchingItem(const eTags& filter);

    // ---- reservation
    bool Reserve(const eSharedObject::Request& owner, const eItem* item);
    void Unreserve(const eSharedObject::Request& owner);
    void SetReserved(const eSharedObject::Request& owner, bool on);

    // ---- the byte form
    void Write(IO::eStream& stream) const;
    bool Read(IO::eStream& stream);

    // ---- the saved-game form: kind, entity and the place in it by ids and
    // names. A free item is kept only through its world entity (false when
    // it has none: the location is written as nowhere). The owner (the
    // saving inventory's entity) is written as itself, not by its id.
    bool Save(eSDLWriter& writer, const eGameEntity* owner) const;
    // Bad fields are fatal, naming the reader's file and line. In a scene
    // load, an entity (with the holder and box in it) or an item entity
    // whose id finds none yet (the load reads it later) is kept by id and
    // linked at the load's end; a claim made meanwhile is made then.
    void Load(eSDLReader& reader, eGameEntity* owner);
    // Refers to the item of a world entity (none when it holds no item).
    void ReferEntityItem(eGameEntity& entity);
    // Saved-game entity references: the owner's mark, else the slot id
    // (0xFFFF for none).
    static void SaveEntityRef(eSDLWriter& writer, const eGameEntity* entity, const eGameEntity* owner);
    // An id that finds no entity is kept in missing when given (0xFFFF otherwise).
    static eGameEntity* LoadEntityRef(eSDLReader& reader, eGameEntity* owner, uint16_t* missing = nullptr);
    // The owner holds a reservation of the place (holder or item).
    bool IsReservedBy(const void* owner) const;

    int GetKind() const { return m_kind; }
    eGameEntity* GetEntity() const;
    eItem* GetReferredItem() const { return m_item; }
    eHolder* GetHolder() const { return m_holder; }
    eCell GetCell() const { return m_cell; }
    void SetCell(eCell cell) { m_cell = cell; }
    int32_t GetAmount() const { return m_amount; }
    void SetAmount(int32_t amount) { m_amount = amount; }
    // The amount, 1 when unset.
    int32_t AmountOrOne() const { return m_amount < 0 ? 1 : m_amount; }
    // What Extract takes: a free item whole when the amount is unset (and
    // never more than it holds), else AmountOrOne.
    int32_t AmountMeant() const;
    // Takes back what a move out of this location left over (the caller
    // gave it up): into the free item it came from, into the box, or into
    // the stack it was split from (source, as GetItem named it before the
    // move); nothing is lost.
    void TakeBack(eItem* leftover, eItem* source);
    int GetIndex() const { return m_index; }

private:
    // The flags of the parts both written forms carry (all but HasItem).
    uint8_t WrittenParts(const eGameEntity* entity, const eGameEntity* itemEntity) const;
    // Refers to the item (reserving it), letting go of the previous one.
    void Refer(eItem* item);
    void Clear();
    struct ePending;
    // What the scene load kept by id, at its end.
    void LinkPending();

    int m_kind = KindNone;
    SoftLink<eGameEntity> m_entity;
    eItem* m_item = nullptr;
    eHolder* m_holder = nullptr;
    eBox* m_box = nullptr;
    eCell m_cell;
    int32_t m_amount = -1;
    int m_index = 0;
    // Only while a scene load has it wait; a copy waits for nothing.
    std::unique_ptr<ePending> m_pending;
};

// Moves what "from" names to "to"; what does not fit goes back.
void MoveItem(eLocation& from, eLocation& to);
// The count the item holds (0 without an item).
int32_t CountOf(const eItem* item);

class eParams : public eParameters, public eReferenced
{
};

class eOperationRequest
{
public:
    explicit eOperationRequest(const char* name);
    // A request never submitted is submitted now.
    ~eOperationRequest();
    eOperationRequest(const eOperationRequest&) = delete;
    eOperationRequest& operator=(const eOperationRequest&) = delete;

    void Submit(int& id);

    eLocation from;
    eLocation to;
    eGameEntity* actor = nullptr;
    const char* name = nullptr;
    eRefPtr<eParams> parameters;
};

bool IsOperationDone(const eGameEntity* entity, int id);
void CancelOperation(eGameEntity* entity, int id);
int FreeHands(eGameEntity* entity, bool putByFsm);
int TakeRememberedToRight(eGameEntity* entity);
eHolder* GetLeftHandHolder(const eGameEntity* entity);
eHolder* GetRightHandHolder(const eGameEntity* entity);
eStuff* GetRightHandStuff(const eGameEntity* entity);
eGameEntity* GetRightHandEntity(const eGameEntity* entity);
bool RightHandHasPending(const eGameEntity* entity);
bool RightHandIsBusy(const eGameEntity* entity);
eBox* GetBox(const eGameEntity* entity);

// Walks the boxes of an actor and, when asked, of its squad mates that are
// soldiers in action, not hidden and nearer than twice the squad's spread;
// the actor's box first, the mates in the squad's member order.
class eSquadSearch
{
public:
    eSquadSearch(eGameEntity* actor, bool includeSquad);
    // The squad of the actor's brain, or null.
    const Actor::eSquad* GetSquad() const { return m_squad; }
    // The entities whose boxes the search walks, in its order.
    const std::vector<SoftLink<eGameEntity>>& Entities() const { return m_entities; }
    bool Next(const eTags& filter);
    bool NextByCell(const eTags& filter);
    eLocation& Current() { return m_location; }

private:
    bool Advance(const eTags& filter, bool byCell);

    const Actor::eSquad* m_squad = nullptr;
    std::vector<SoftLink<eGameEntity>> m_entities;
    size_t m_index = 0;
    eLocation m_location;
};

} // namespace Inventory

class eSprite;

namespace Stuff {

// What eStuff::GetInventoryPicture answers: the item preview pictures
// install the hook; without one there is no picture.
using ePictureHook = eSprite* (*)(eStuff* kind, int type);
void SetInventoryPictureHook(ePictureHook hook);

} // namespace Stuff
