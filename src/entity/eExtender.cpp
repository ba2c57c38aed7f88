/*
 * Keeps the extenders of an entity in an ordered list and the extender kinds in a linked registry.
 * CreateExtender makes one by name, Add puts it in a list that then owns the reference, AttachAll
 * gives it an owner and Notify passes events on. The list's mask is a cached OR of the extenders'
 * flags, so events nobody wants cost one test.
 */
#include "entity/eExtender.h"

#include "data/eSDLReader.h"

namespace Entity {

namespace {
eExtenderKind* g_kinds = nullptr;
}

void eExtender::Read(eSDLReader& reader)
{
    // The block's own content belongs to the kind; a kind without any has none.
    reader.SkipBlock(true);
}

void eExtender::Write(eSDLWriter&, const eExtender*) const
{
}

eExtenderList::~eExtenderList()
{
    for (eExtender* extender : m_items)
        extender->Release();
}

eExtender* eExtenderList::Find(const eTag& name) const
{
    for (eExtender* extender : m_items)
        if (extender->GetName() == name)
            return extender;
    return nullptr;
}

void eExtenderList::Add(eExtender* extender)
{
    m_items.push_back(extender);
    const int slot = extender->GetDirectSlot();
    // SlotNone (-1) fails this test; a later extender with the same slot replaces the earlier one
    // here, though both stay in the list.
    if (slot >= 0 && slot < 3)
        m_slots[slot] = extender;
    RecomputeMask();
}

void eExtenderList::RecomputeMask()
{
    // Built from zero so that dropped bits vanish too. SetFlags on a listed extender does not
    // update this mask; call this afterwards.
    m_mask = 0;
    for (eExtender* extender : m_items)
        m_mask |= extender->GetFlags();
}

eExtenderList* eExtenderList::Clone() const
{
    eExtenderList* copy = new eExtenderList();
    for (eExtender* extender : m_items) {
        eExtender* clone = extender->Clone();
        // Name and flags are set before Add, which folds the flags into the copy's mask.
        clone->SetName(extender->GetName());
        clone->SetFlags(extender->GetFlags());
        clone->SetOwner(nullptr);
        copy->Add(clone);
    }
    return copy;
}

void eExtenderList::AttachAll(eGameEntity* owner)
{
    for (eExtender* extender : m_items)
        if (extender->GetOwner() != owner) {
            extender->SetOwner(owner);
            extender->OnAttach();
        }
}

void eExtenderList::Notify(int event, intptr_t parameter)
{
    if (!Wants(event))
        return;
    // An extender's reaction may add another; the walk takes them as they stand.
    for (size_t i = 0; i < m_items.size(); ++i) {
        // Walked by index because an added extender may move the vector's storage. Flags 0x8 pass
        // event 3 only: 0x8 >> 3 is 1.
        eExtender* extender = m_items[i];
        if ((extender->GetFlags() >> event) & 1u)
            extender->OnEvent(event, parameter);
    }
}

void eExtenderList::Describe()
{
    for (eExtender* extender : m_items)
        extender->Describe();
}

eExtenderList& eExtenderList::Shared()
{
    static eExtenderList empty;
    return empty;
}

void RegisterExtenderKind(eExtenderKind& kind, const char* name, eExtender* (*create)(),
                          bool (*needs)(const eGameEntity&))
{
    kind.name = name;
    kind.create = create;
    kind.needs = needs;
    // Walks the links themselves, so an empty registry needs no special case. A node already
    // linked keeps its place but has its fields refreshed above.
    eExtenderKind** slot = &g_kinds;
    while (*slot) {
        if (*slot == &kind)
            return;
        slot = &(*slot)->next;
    }
    kind.next = nullptr;
    *slot = &kind;
}

void ResetExtenderKinds()
{
    while (g_kinds) {
        eExtenderKind* next = g_kinds->next;
        // Each node is unlinked, so it can be registered again.
        g_kinds->next = nullptr;
        g_kinds = next;
    }
}

eExtender* CreateExtender(const eTag& name)
{
    for (const eExtenderKind* kind = g_kinds; kind; kind = kind->next)
        if (eTag(kind->name) == name) {
            eExtender* extender = kind->create();
            extender->SetName(name);
            return extender;
        }
    return nullptr;
}

const eExtenderKind* FirstExtenderKind()
{
    return g_kinds;
}

} // namespace Entity
