// Entity extenders: the pluggable parts of game entities, made by registered
// name, copied with their entity and told of its events.
//
// An extender has an owner, a name and a flag word that is also its event
// mask (bit N: it wants event N; bit 2: it writes itself into scene
// blocks). The list of a game entity keeps its extenders in order, the OR
// of their masks (an event reaches the list only when the OR has its bit)
// and three direct slots (vitality, stuff, inventory manager). The registry
// makes an extender by name and knows the automatic kinds, each with a test
// of whether an entity needs it, asked in registry order at the end of a
// definition. No kind is registered here: the extender kinds register
// themselves from their modules. Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"

#include <cstdint>
#include <vector>

class eBone;
class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace Entity {

class eExtender : public eReferenced
{
public:
    enum eSlot : int { SlotNone = -1, SlotVitality = 0, SlotStuff = 1, SlotInventory = 2 };
    // Flag bit 2: written into scene blocks.
    static constexpr uint32_t FlagSaved = 0x4;

    eGameEntity* GetOwner() const { return m_owner; }
    void SetOwner(eGameEntity* owner) { m_owner = owner; }
    const eTag& GetName() const { return m_name; }
    void SetName(const eTag& name) { m_name = name; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }

    // After the owner was set.
    virtual void OnAttach() {}
    // Extenders that may only come from a definition.
    virtual bool IsFixed() const { return false; }
    virtual int GetDirectSlot() const { return SlotNone; }
    // The body of an "Extender" block; the base reads nothing.
    virtual void Read(eSDLReader& reader);
    // The blocks that differ from a prototype's extender (null: all).
    virtual void Write(eSDLWriter& writer, const eExtender* prototype) const;
    // A copy for an instance, not yet attached.
    virtual eExtender* Clone() const = 0;
    // One of the owner's events whose bit the flag word has.
    virtual void OnEvent(int event, intptr_t parameter) { (void)event, (void)parameter; }
    // The editor's view of the extender, in the owner's description.
    virtual void Describe() {}
    // The bone that turns the obstacle zones of a "cannon" extender.
    virtual eBone* GetBone() const { return nullptr; }
    // A vitality extender's state word (bit 0 dead, 1 incapacitated, 2 downed).
    virtual uint32_t GetStateWord() const { return 0; }
    // A stuff extender holds an item.
    virtual bool HoldsItem() const { return false; }

protected:
    eGameEntity* m_owner = nullptr;
    eTag m_name;
    uint32_t m_flags = 0;
};

class eExtenderList
{
public:
    eExtenderList() = default;
    ~eExtenderList();
    eExtenderList(const eExtenderList&) = delete;
    eExtenderList& operator=(const eExtenderList&) = delete;

    eExtender* Find(const eTag& name) const;
    // Takes over the caller's reference; fills the direct slot, recomputes the mask.
    void Add(eExtender* extender);
    // A list of copies, not yet attached.
    eExtenderList* Clone() const;
    // Every extender takes the owner (OnAttach when it changed).
    void AttachAll(eGameEntity* owner);
    // To every extender whose mask has the event's bit, in order; nothing
    // when the OR of the masks lacks it.
    void Notify(int event, intptr_t parameter);
    void Describe();
    void RecomputeMask();

    bool Wants(int event) const { return (m_mask >> event) & 1u; }
    uint32_t GetMask() const { return m_mask; }
    const std::vector<eExtender*>& Items() const { return m_items; }
    eExtender* GetSlot(int slot) const { return slot >= 0 && slot < 3 ? m_slots[slot] : nullptr; }
    bool IsShared() const { return this == &Shared(); }

    static eExtenderList& Shared();

private:
    std::vector<eExtender*> m_items;
    eExtender* m_slots[3] = {nullptr, nullptr, nullptr};
    uint32_t m_mask = 0;
};

// The registry.
struct eExtenderKind
{
    const char* name = nullptr;
    eExtender* (*create)() = nullptr;
    // Automatic kinds: whether the entity needs one at the end of its definition.
    bool (*needs)(const eGameEntity& entity) = nullptr;
    eExtenderKind* next = nullptr;
};
// Appends the node once.
void RegisterExtenderKind(eExtenderKind& kind, const char* name, eExtender* (*create)(),
                          bool (*needs)(const eGameEntity&) = nullptr);
void ResetExtenderKinds();
// A new extender with its name set (one reference for the caller), or null
// for an unknown name.
eExtender* CreateExtender(const eTag& name);
const eExtenderKind* FirstExtenderKind();

} // namespace Entity
