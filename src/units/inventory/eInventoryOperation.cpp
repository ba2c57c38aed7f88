#include "units/inventory/eInventoryOperation.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "units/actor/eActor.h"
#include "units/inventory/eStuff.h"

namespace Inventory {

namespace {

eOperationRegistration* g_operations = nullptr;

} // namespace

eOperation::~eOperation() = default;

eActor* eOperation::ActorOrNull() const { return eActor::Cast(actor); }

eOperation* eOperation::Create(const char* name, eGameEntity* actor, const eLocation& from, const eLocation& to,
                               eParams* parameters)
{
    eOperation* prototype = name ? FindOperationPrototype(name) : nullptr;
    eOperation* made = prototype ? prototype->New() : nullptr;
    if (!made)
        return nullptr;
    made->from = from;
    made->to = to;
    made->actor = actor ? actor : (from.GetEntity() ? from.GetEntity() : to.GetEntity());
    made->parameters = eRefPtr<eParams>(parameters);
    return made;
}

void eOperation::StartChild(const char* name, const eLocation& childFrom, const eLocation& childTo)
{
    eOperation* child = Create(name, actor, childFrom, childTo, parameters.Get());
    if (!child)
        return;
    // A parent starts a child only when it has none; one left over is ended properly.
    if (m_child)
        EndChild();
    m_child = child;
}

void eOperation::EndChild()
{
    eOperation* child = m_child;
    m_child = nullptr;
    child->Cancel();
    delete child;
}

bool eOperation::Run()
{
    for (int pass = 0;; ++pass) {
        const int before = phase;
        if (m_child) {
            if (m_child->Run())
                return true;
            delete m_child;
            m_child = nullptr;
        }
        if (phase == -1)
            break;
        if (pass >= kMaxPasses) {
            Core::LogWarning("eInventoryOperation", __LINE__,
                             Core::format("Operation %s changed its phase %d times in one quant; it goes on in the "
                                          "next") %
                                 GetName() % kMaxPasses);
            return true;
        }
        Step();
        if (phase == before)
            break;
    }
    if (m_child || phase != -1)
        return true;
    if (finishDue) {
        finishDue = false;
        Finish();
    }
    return false;
}

void eOperation::Cancel()
{
    if (m_child)
        EndChild();
    if (finishDue) {
        finishDue = false;
        Finish();
    }
}

const char* eOperation::GetParameter(const char* name) const
{
    if (!parameters)
        return nullptr;
    const char* const* value = parameters->Find(eTag(name));
    return value ? *value : nullptr;
}

eOperation* eOperation::Innermost()
{
    eOperation* at = this;
    while (at->m_child)
        at = at->m_child;
    return at;
}

// ---- registry

void RegisterOperation(eOperationRegistration& record, const char* name, eOperation* prototype)
{
    record.name = name;
    record.prototype = prototype;
    eOperationRegistration** slot = &g_operations;
    while (*slot) {
        if (*slot == &record)
            return;
        slot = &(*slot)->next;
    }
    record.next = nullptr;
    *slot = &record;
}

void ResetOperationRegistry()
{
    while (g_operations) {
        eOperationRegistration* next = g_operations->next;
        g_operations->next = nullptr;
        g_operations = next;
    }
}

eOperation* FindOperationPrototype(const char* name)
{
    for (const eOperationRegistration* record = g_operations; record; record = record->next)
        if (record->prototype && Core::AnsiEqualNoCase(record->name, name))
            return record->prototype;
    return nullptr;
}

bool CanHoldTogether(const eItem* held, const eItem* item)
{
    if (!item || !item->GetStuff() || item->GetAmount() == 0 || !held || !held->GetStuff())
        return false;
    const eStuff* heldStuff = held->GetStuff();
    const eStuff* stuff = item->GetStuff();
    return StuffHasTag(heldStuff, "weapon") && !StuffHasTag(heldStuff, "nokeep") &&
           (StuffHasTag(stuff, "smallitemin1hand") || StuffHasTag(stuff, "itemin1hand")) &&
           !StuffHasTag(stuff, "weapon") && !StuffHasTag(stuff, "nokeep");
}

} // namespace Inventory
