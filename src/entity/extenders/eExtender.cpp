/*
 * Keeps the extenders of an entity in one ordered list, wakes them by numbered event and makes new
 * ones by name. A member's flags word feeds the OR held by its list, so a later change has to go
 * through ChangeFlags, which makes the owner's list work it out again. Add takes over one
 * reference for each member and Clear gives it back. The registry links static records owned by
 * their modules: CreateExtender searches the kinds, AttachAutoExtenders walks the rules.
 */
#include "entity/extenders/eExtender.h"

#include "core/eAnsiCase.h"
#include "data/eDDAService.h"
#include "entity/eGameEntity.h"

#include <memory>

namespace Entity {

namespace {

eExtenderRegistration* g_registrations = nullptr;
eExtenderAutoRule* g_autoRules = nullptr;

// Walks the links rather than the records, so an empty list and the tail need no separate case. A
// record met on the way ends the call: linking it again would clear its next and lose the records
// behind it.
template <class T> void Append(T& record, T*& head)
{
    T** slot = &head;
    while (*slot) {
        if (*slot == &record)
            return;
        slot = &(*slot)->next;
    }
    record.next = nullptr;
    *slot = &record;
}

// The next pointer is read before it is cleared; afterwards no static record points at another
// one.
template <class T> void Unlink(T*& head)
{
    while (head) {
        T* next = head->next;
        head->next = nullptr;
        head = next;
    }
}

} // namespace

// ---- the base

eExtender::eExtender()
    : m_flags(FlagOwnSection)
{
}

eExtender::eExtender(ePlain)
    : m_flags(0)
{
}

eExtender::~eExtender() = default;

void eExtender::Load(eSDLReader& reader)
{
    if (HasFlag(FlagReflectedText))
        DDA::Load(*this, reader);
    else
        eResource::Load(reader);
}

void eExtender::Save(eSDLWriter& writer, const eExtender*)
{
    if (HasFlag(FlagReflectedText))
        DDA::SaveAll(*this, writer);
}

eResource* eExtender::CreateEmpty() const
{
    return new eExtender(ePlain{});
}

eResource* eExtender::CopyFrom(const eResource& source, int mode)
{
    eResource::CopyFrom(source, mode);
    if (const eExtender* from = dynamic_cast<const eExtender*>(&source)) {
        m_name = from->m_name;
        // Assigned without telling the owner's list; Clone recomputes the OR once, after all its
        // copies are in.
        m_flags = from->m_flags;
    }
    return this;
}

// Takes a bit number, not a mask: bit 11 turns a word of 0x10 into 0x810. Numbers outside 0 to 31
// are refused before the shift, which would be undefined for them.
bool eExtender::ChangeFlags(int bit, bool on)
{
    if (bit < 0 || bit >= 32)
        return false;
    const uint32_t mask = 1u << bit;
    const uint32_t flags = on ? (m_flags | mask) : (m_flags & ~mask);
    if (flags == m_flags)
        return false;
    m_flags = flags;
    // The shared empty list of an owner that has no list yet holds no member
    // and keeps its word of 0.
    if (m_owner)
        m_owner->GetExtenders().RecomputeFlags();
    return true;
}

void eExtender::SetQuantEvent(bool on)
{
    if (HasFlag(FlagQuant) == on)
        return;
    ChangeFlags(BitQuant, on);
    // ChangeFlags has already brought the list's word up to date, so the owner is asked after it,
    // and only when its own flag disagrees with the new state.
    if (m_owner && m_owner->HasFlag(eEntity::FlagQuantWanted) != on)
        m_owner->UpdateQuantState();
}

// ---- the list

eExtender* eExtenderList::Find(const eTag& name) const
{
    for (eExtender* member : m_members)
        if (member->GetName() == name)
            return member;
    return nullptr;
}

uint8_t eExtenderList::IndexOf(const eTag& name) const
{
    // The result is one byte and 255 means none, so a match at position 255 or later is reported
    // as not found.
    for (size_t i = 0; i < m_members.size() && i < kNoIndex; ++i)
        if (m_members[i]->GetName() == name)
            return uint8_t(i);
    return kNoIndex;
}

void eExtenderList::Add(eExtender* extender, bool recompute)
{
    const int slot = extender->GetCacheSlot();
    // The cache borrows the pointer. A later member naming the same slot replaces the earlier one
    // here, while both stay in the list.
    if (slot >= 0 && slot < eExtender::SlotCount)
        m_cache[slot] = extender;
    m_members.push_back(extender);
    if (recompute)
        RecomputeFlags();
}

void eExtenderList::RecomputeFlags()
{
    uint32_t flags = 0;
    for (const eExtender* member : m_members)
        flags |= member->GetFlags();
    m_flags = flags;
}

void eExtenderList::Notify(const eEntityEvent& event)
{
    if (event.event >= 32)
        return;
    // By position: a member's reaction may add members and move the vector.
    const size_t count = m_members.size();
    for (size_t i = 0; i < count; ++i) {
        eExtender* member = m_members[i];
        // Tested at the member's own turn, so a bit changed by an earlier member's reaction
        // already counts for this event.
        if (member->Wants(event.event))
            member->OnEvent(event);
    }
}

void eExtenderList::AttachAll(eGameEntity* entity)
{
    const size_t count = m_members.size();
    for (size_t i = 0; i < count; ++i) {
        eExtender* member = m_members[i];
        // A shared member belongs to several lists and gets no single owner. One that already has
        // this entity is not told again, so the call may be repeated.
        if (member->HasFlag(eExtender::FlagShared) || member->GetOwner() == entity)
            continue;
        member->SetOwner(entity);
        member->OnAttach();
    }
}

void eExtenderList::DescribeAll()
{
    for (eExtender* member : m_members) {
        if (!member->HasFlag(eExtender::FlagDescribed))
            continue;
        if (!member->HasFlag(eExtender::FlagOwnSection)) {
            member->Describe();
        } else if (DDA::Section(member->GetName().CStr())) {
            member->Describe();
            DDA::EndSection();
        }
    }
}

eExtenderList* eExtenderList::Clone() const
{
    // Held until done: a fatal reference overflow a trap catches must not
    // leave the half-made list and the members copied so far behind.
    std::unique_ptr<eExtenderList> copy(new eExtenderList());
    copy->m_members.reserve(m_members.size());
    for (eExtender* member : m_members) {
        if (member->HasFlag(eExtender::FlagShared)) {
            // The fatal "Reference count overflow" rather than a wrapped count.
            member->AddRef();
            copy->Add(member, false);
        } else {
            copy->Add(static_cast<eExtender*>(member->Acquire(eResource::AcquireCopy)), false);
        }
    }
    copy->RecomputeFlags();
    return copy.release();
}

void eExtenderList::Clear()
{
    std::vector<eExtender*> members;
    // The list is emptied before the first Release, so a destructor that looks into it finds no
    // half-released members.
    members.swap(m_members);
    for (eExtender* member : members)
        member->Release();
}

eExtenderList& eExtenderList::SharedEmpty()
{
    static eExtenderList empty;
    return empty;
}

// ---- the registry

void RegisterExtender(eExtenderRegistration& record, const char* name, eExtender* (*creator)())
{
    // The pointer is kept, not the text, so the name must live as long as the record.
    record.name = name;
    record.creator = creator;
    Append(record, g_registrations);
}

void RegisterAutoExtender(eExtenderAutoRule& rule, const char* extender, bool (*predicate)(const eGameEntity&))
{
    rule.extender = eTag(extender);
    rule.predicate = predicate;
    Append(rule, g_autoRules);
}

void ResetExtenderRegistry()
{
    Unlink(g_registrations);
    Unlink(g_autoRules);
}

const eExtenderRegistration* FirstExtenderRegistration()
{
    return g_registrations;
}

const eExtenderAutoRule* FirstAutoExtenderRule()
{
    return g_autoRules;
}

eExtender* CreateExtender(const eTag& name)
{
    for (const eExtenderRegistration* record = g_registrations; record; record = record->next) {
        if (!Core::AnsiEqualNoCase(record->name, name.CStr()))
            continue;
        eExtender* extender = record->creator();
        if (!extender)
            return nullptr;
        // Lists find members by tag, so the new extender must carry the tag asked for, whatever
        // name the creator gave it.
        if (extender->GetName() != name)
            extender->SetName(name);
        return extender;
    }
    return nullptr;
}

void AttachAutoExtenders(eGameEntity& entity)
{
    // A rule without a predicate attaches nothing.
    for (const eExtenderAutoRule* rule = g_autoRules; rule; rule = rule->next)
        if (rule->predicate && rule->predicate(entity))
            entity.GetOrCreateExtender(rule->extender);
}

} // namespace Entity
