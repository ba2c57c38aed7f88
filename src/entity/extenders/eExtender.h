// Entity extenders: the pluggable parts of game entities (lamps, mines,
// points, structures, vitality, inventory and the rest), found on their
// entity by interned name, made by registered name, declared in the
// entity's text by "Extender" blocks, copied with the entity and woken by
// its numbered events.
//
// An extender is a reflected, counted resource with an owner (not owned; it
// is never copied), a name and one 32-bit flags word that is both its event
// mask (bit N: it receives entity event N) and its property bits (2 saved
// with the entity, 3 described with it, 4 in a section of its own, 5 text
// read and written through its reflected properties, 11 the quant event,
// 14 shared by the copies of its entity). An event number equal to a
// property bit is never sent; events of 32 and more reach nobody.
//
// A game entity's list owns one reference on each member, keeps the OR of
// their flags (a notification that no member wants costs one test) and
// three cached members (vitality, stuff, inventory manager). Entities
// without extenders share one immutable empty list. Members never leave a
// list while its entity lives, so a position stays valid for the
// interaction handler's bindings.
//
// The registry is two lists of static records filled by the modules'
// registration functions before the main loop (kinds by name, compared
// ignoring case; automatic rules asked in order at the end of an entity's
// description) and only read afterwards. Main thread only.
#pragma once

#include "core/eTag.h"
#include "data/eDDAServer.h"
#include "io/resource/eResource.h"

#include <cstdint>
#include <vector>

class eGameEntity;
class eSDLReader;
class eSDLWriter;
namespace Interaction {
class eInfo;
}

namespace Entity {

// The record an extender receives with an entity event; the parameter holds
// a number or a pointer (a signal, a human, the draw argument).
struct eEntityEvent
{
    uint32_t event = 0;
    intptr_t parameter = 0;
};

class eExtender : public DDA::eServer, public eResource
{
public:
    enum eFlagBit : int {
        BitSaved = 2,
        BitDescribed = 3,
        BitOwnSection = 4,
        BitReflectedText = 5,
        BitQuant = 11,
        BitShared = 14,
    };
    static constexpr uint32_t FlagSaved = 1u << BitSaved;
    static constexpr uint32_t FlagDescribed = 1u << BitDescribed;
    static constexpr uint32_t FlagOwnSection = 1u << BitOwnSection;
    static constexpr uint32_t FlagReflectedText = 1u << BitReflectedText;
    static constexpr uint32_t FlagQuant = 1u << BitQuant;
    static constexpr uint32_t FlagShared = 1u << BitShared;

    // The list's cached members.
    enum eCacheSlot : int { SlotNone = -1, SlotVitality = 0, SlotStuff = 1, SlotInventory = 2, SlotCount = 3 };

    // The ordinary constructor of a new extender of a kind: flags 16 (its
    // properties, once described, form a section of its own).
    eExtender();
    // The plain form of the copy paths: flags 0, CopyFrom brings the source's.
    struct ePlain
    {
    };
    explicit eExtender(ePlain);
    ~eExtender() override;

    // ---- the kind's operations
    // Right after the owner was set to a different entity.
    virtual void OnAttach() {}
    using eResource::OnAttach;
    // A fixed kind may only come from the entity's definition; kinds that a
    // placed entity's own text may add answer false.
    virtual bool IsFixed() const { return true; }
    // The list's cached slot this kind fills (SlotNone for most kinds).
    virtual int GetCacheSlot() const { return SlotNone; }
    virtual void OnEvent(const eEntityEvent& event) { (void)event; }
    // An interaction event bound to the extender's position in its list.
    virtual void OnInteraction(uint8_t id, const Interaction::eInfo& info) { (void)id, (void)info; }
    // The interaction data was read again ("ed_reloadInteractions"): event
    // numbers may have moved, and the owner's handler lost its bindings.
    virtual void OnInteractionsReloaded() {}

    // ---- the resource part
    // The content of an "Extender" block after the name: with bit 5 the
    // reflected properties, else the blocks through LoadBlock.
    void Load(eSDLReader& reader) override;
    // With bit 5 every reflected property; else nothing. The reference is the
    // same-named extender of the entity the saved one is compared with, or null.
    virtual void Save(eSDLWriter& writer, const eExtender* reference);
    using eResource::Save;
    // A new object of the same class, plain (every registered kind replaces it).
    eResource* CreateEmpty() const override;
    // The name and the flags word; the owner stays. Kinds copy their own
    // fields after calling it.
    eResource* CopyFrom(const eResource& source, int mode) override;

    // Sets or clears one bit; true when the word changed. An attached
    // extender's list takes the change at once.
    bool ChangeFlags(int bit, bool on);
    // Bit 11 with the owner's identity re-evaluated when the change can
    // change it (an entity with the bit set takes part in quants).
    void SetQuantEvent(bool on);

    eGameEntity* GetOwner() const { return m_owner; }
    void SetOwner(eGameEntity* owner) { m_owner = owner; }
    const eTag& GetName() const { return m_name; }
    void SetName(const eTag& name) { m_name = name; }
    uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(uint32_t mask) const { return (m_flags & mask) != 0; }
    // Whether the word has the event's bit; never for 32 and more.
    bool Wants(uint32_t event) const { return event < 32 && ((m_flags >> event) & 1u) != 0; }

protected:
    eGameEntity* m_owner = nullptr;
    eTag m_name;
    uint32_t m_flags;
};

class eExtenderList
{
public:
    // Positions that IndexOf cannot give (none found, or past 254).
    static constexpr uint8_t kNoIndex = 255;

    eExtenderList() = default;
    ~eExtenderList() { Clear(); }
    eExtenderList(const eExtenderList&) = delete;
    eExtenderList& operator=(const eExtenderList&) = delete;

    // The first member of that name (entries compare by identity), or null.
    eExtender* Find(const eTag& name) const;
    uint8_t IndexOf(const eTag& name) const;
    // Takes over the caller's reference; fills the cached slot the member
    // names; recomputes the flags when asked.
    void Add(eExtender* extender, bool recompute);
    void RecomputeFlags();
    // To every member whose word has the event's bit, in order; a member
    // added meanwhile waits for the next event.
    void Notify(const eEntityEvent& event);
    // Notify only when the OR of the members' words has the bit.
    void NotifyIfWanted(const eEntityEvent& event)
    {
        if (Wants(event.event))
            Notify(event);
    }
    // Every member that is not shared takes the entity (OnAttach when it changed).
    void AttachAll(eGameEntity* entity);
    // The described members' properties: in a section of the member's name
    // (bit 4) or among the entity's own.
    void DescribeAll();
    // A list for a copy of the entity: shared members with one more
    // reference, the others duplicated; not yet attached.
    eExtenderList* Clone() const;
    // Releases every member; the cache and the flags stay (the list goes next).
    void Clear();

    bool Wants(uint32_t event) const { return event < 32 && ((m_flags >> event) & 1u) != 0; }
    uint32_t GetFlags() const { return m_flags; }
    eExtender* GetCached(int slot) const { return slot >= 0 && slot < eExtender::SlotCount ? m_cache[slot] : nullptr; }
    const std::vector<eExtender*>& Members() const { return m_members; }
    bool IsEmpty() const { return m_members.empty(); }
    bool IsSharedEmpty() const { return this == &SharedEmpty(); }

    // The list of every entity without extenders; nothing is ever added to it.
    static eExtenderList& SharedEmpty();

private:
    std::vector<eExtender*> m_members;
    eExtender* m_cache[eExtender::SlotCount] = {nullptr, nullptr, nullptr};
    uint32_t m_flags = 0;
};

// ---- the registry

// A kind by name; the creator returns a new extender with one reference.
struct eExtenderRegistration
{
    const char* name = nullptr;
    eExtender* (*creator)() = nullptr;
    eExtenderRegistration* next = nullptr;
};

// A kind every entity meeting the predicate gets at the end of its description.
struct eExtenderAutoRule
{
    eTag extender;
    bool (*predicate)(const eGameEntity& entity) = nullptr;
    eExtenderAutoRule* next = nullptr;
};

// Append the record once, at the end of its list (a record already listed
// stays where it is, so a registration may run again).
void RegisterExtender(eExtenderRegistration& record, const char* name, eExtender* (*creator)());
void RegisterAutoExtender(eExtenderAutoRule& rule, const char* extender, bool (*predicate)(const eGameEntity&));
// Unlinks every record of both lists (the release table and tests).
void ResetExtenderRegistry();
const eExtenderRegistration* FirstExtenderRegistration();
const eExtenderAutoRule* FirstAutoExtenderRule();

// A new extender of the first kind whose name equals the name's text
// ignoring case, named by it (one reference for the caller); null when no
// kind has the name.
eExtender* CreateExtender(const eTag& name);
// Every automatic rule, in order, whose predicate holds: the entity gets or
// makes the extender.
void AttachAutoExtenders(eGameEntity& entity);

} // namespace Entity
