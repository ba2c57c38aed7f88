/*
 * Builds inventory operations by name, runs them phase by phase, and writes and reads them as
 * nested keyword blocks. Create and Load both look the name up in a linked list of registered
 * prototypes and call New on the match, so the catalogue and the keywords have to be registered
 * first. Run drives the child before the parent's own Step and calls Finish at the end if it is
 * due; Cancel takes the shorter way, child first and then Finish. Parameters are handed down to
 * children, while claims are made with the operation's own address as owner and so are made afresh
 * on load.
 */
#include "units/inventory/eInventoryOperation.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/inventory/eStuff.h"

#include <iterator>
#include <utility>

namespace Inventory {

namespace {

eOperationRegistration* g_operations = nullptr;

constexpr const char* kSource = "eInventoryOperation";
const char* const kKeywordNames[] = {"operation", "phase",  "origin", "destination", "actor",
                                     "claims",    "params", "child",  "results",     "kept"};
// The names are matched to the enum by position, so both lists must keep one order: index 0
// becomes 712 and "kept", index 9, becomes 721. This check catches a missing name but not two
// swapped ones.
static_assert(std::size(kKeywordNames) == KW_OperationKept - KW_OperationEntry + 1);
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[std::size(kKeywordNames)];

int32_t ReadKeywordIn(eSDLReader& reader)
{
    eSDLKeywordScope scope(reader, g_keywords);
    if (!reader.Peek(SDL::kKeyword))
        reader.RaiseError(kSource, __LINE__, "unexpected token");
    return reader.ReadKeyword();
}

bool ReadFlag(eSDLReader& reader, const char* what)
{
    int64_t value = 0;
    if (!reader.ReadIntegerIn(0, 1, value))
        reader.RaiseError(kSource, __LINE__, Core::format("%s must be 0 or 1") % what);
    return value != 0;
}

} // namespace

eOperation::~eOperation()
{
    // Every owner ends a child before deleting its parent; this is the last guard.
    delete m_child;
}

eActor* eOperation::ActorOrNull() const { return eActor::Cast(actor); }

eOperation* eOperation::Create(const char* name, eGameEntity* actor, const eLocation& from, const eLocation& to,
                               eParams* parameters)
{
    // A null name, an unknown name and a prototype whose New returns null, as the base class's
    // does, end alike: no operation is made.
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

// Only stores the child; Run starts it on its next pass, or in the next quant if the Step left the
// phase as it was. An unknown name leaves the parent without a new child, and it goes on as if the
// child had finished.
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
    // Detached before the cancel, so whatever the child's Finish reaches no longer finds it here.
    m_child = nullptr;
    child->Cancel();
    delete child;
}

bool eOperation::Run()
{
    // A finished child falls through to the parent's Step in the same pass, and its failure is not
    // passed up: a parent that cares has to look at hands and locations again.
    for (int pass = 0;; ++pass) {
        const int before = phase;
        if (m_child) {
            if (m_child->Run())
                return true;
            delete m_child;
            m_child = nullptr;
        }
        // A Step may start a child and set -1 at once. The parent then waits for that child here
        // and ends without another Step.
        if (phase == -1)
            break;
        // With a limit of 32, passes 0 to 31 may each call Step; the next one warns and leaves
        // phase and claims as they are for the next quant.
        if (pass >= kMaxPasses) {
            Core::LogWarning("eInventoryOperation", __LINE__,
                             Core::format("Operation %s changed its phase %d times in one quant; it goes on in the "
                                          "next") %
                                 GetName() % kMaxPasses);
            return true;
        }
        Step();
        // An unchanged phase means the Step is waiting, typically for the state machine, so the
        // same phase is tried again next quant.
        if (phase == before)
            break;
    }
    if (m_child || phase != -1)
        return true;
    if (finishDue) {
        // Cleared before the call, so a later Cancel cannot run Finish a second time.
        finishDue = false;
        Finish();
    }
    return false;
}

// Leaves the phase alone and does not delete the operation; that stays with whoever owns it.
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
    // A parameter stored without a value also gives null, so callers cannot tell it from an absent
    // one.
    return value ? *value : nullptr;
}

eOperation* eOperation::Innermost()
{
    eOperation* at = this;
    while (at->m_child)
        at = at->m_child;
    return at;
}

// ---- saved games

void eOperation::Save(eSDLWriter& writer, const eGameEntity* owner) const
{
    // The name stands first and outside any block, because loading needs it to make the right
    // class before it can fill in fields.
    writer.WriteString(GetName());
    writer.OpenBlock(KW_OperationPhase);
    writer.WriteInteger(phase);
    writer.WriteInteger(finishDue ? 1 : 0);
    writer.WriteInteger(m_failed ? 1 : 0);
    writer.Apply(eSDLWriter::BlockEnd);
    for (const auto& [keyword, location] : {std::pair{KW_OperationOrigin, &from}, {KW_OperationDestination, &to}}) {
        writer.OpenBlock(keyword);
        if (!location->Save(writer, owner))
            Core::LogWarning(kSource, __LINE__,
                             Core::format("Operation %s: a free item without a world entity is saved as nowhere") %
                                 GetName());
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.OpenBlock(KW_OperationActor);
    eLocation::SaveEntityRef(writer, actor, owner);
    writer.Apply(eSDLWriter::BlockEnd);
    // Claims are kept by the operation's address: the loaded one makes them again.
    const bool fromClaimed = from.IsReservedBy(this);
    const bool toClaimed = to.IsReservedBy(this);
    if (fromClaimed || toClaimed) {
        writer.OpenBlock(KW_OperationClaims);
        writer.WriteInteger(fromClaimed ? 1 : 0);
        writer.WriteInteger(toClaimed ? 1 : 0);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // Written only when the class reports an entity, so most of the catalogue's operations save no
    // such block.
    if (const eGameEntity* kept = GetKeptEntity()) {
        writer.OpenBlock(KW_OperationKept);
        eLocation::SaveEntityRef(writer, kept, owner);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (m_child) {
        writer.OpenBlock(KW_OperationChild);
        m_child->Save(writer, owner);
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

eOperation* eOperation::Load(eSDLReader& reader, eGameEntity* owner, eParams* parameters)
{
    return LoadNested(reader, owner, parameters, 0);
}

// After the name the blocks may come in any order, and an absent one leaves its default: phase 1,
// empty locations, the owner as actor. The outermost operation has depth 0, so depths 0 to 15 load
// and 16 is an error.
eOperation* eOperation::LoadNested(eSDLReader& reader, eGameEntity* owner, eParams* parameters, int depth)
{
    // Each child is a level of this reader's recursion: a hostile file must
    // not run it off the stack.
    if (depth >= kMaxSavedDepth)
        reader.RaiseError(kSource, __LINE__,
                          Core::format("inventory operations nested deeper than %d levels") % kMaxSavedDepth);
    const std::string name = reader.ReadString();
    eOperation* prototype = FindOperationPrototype(name.c_str());
    eOperation* made = prototype ? prototype->New() : nullptr;
    if (!made)
        reader.RaiseError(kSource, __LINE__, Core::format("Unknown inventory operation \"%s\"") % name);
    made->actor = owner;
    made->parameters = eRefPtr<eParams>(parameters);
    bool fromClaimed = false;
    bool toClaimed = false;
    try {
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            switch (ReadKeywordIn(reader)) {
            case KW_OperationPhase: {
                int64_t phase = 0;
                // A phase no step knows would leave the operation running for ever.
                if (!reader.ReadIntegerIn(-1, kLastPhase, phase))
                    reader.RaiseError(kSource, __LINE__, "operation phase out of range");
                made->phase = int(phase);
                made->finishDue = ReadFlag(reader, "finish due");
                made->m_failed = ReadFlag(reader, "failed");
                break;
            }
            case KW_OperationOrigin:
                made->from.Load(reader, owner);
                break;
            case KW_OperationDestination:
                made->to.Load(reader, owner);
                break;
            case KW_OperationActor: {
                uint16_t missing = 0xFFFFu;
                made->actor = eLocation::LoadEntityRef(reader, owner, &missing);
                // An entity that is not there yet is reported by its id in missing; the callback
                // looks it up later and fills the field through the operation's address.
                made->m_loadedActor.Await(missing, made, [](void* holder, uint16_t id) {
                    static_cast<eOperation*>(holder)->actor = Scene::FindEntityById(id);
                });
                break;
            }
            case KW_OperationClaims:
                fromClaimed = ReadFlag(reader, "origin claim");
                toClaimed = ReadFlag(reader, "destination claim");
                break;
            case KW_OperationKept: {
                uint16_t missing = 0xFFFFu;
                made->SetKeptEntity(eLocation::LoadEntityRef(reader, owner, &missing));
                made->m_loadedKept.Await(missing, made, [](void* holder, uint16_t id) {
                    static_cast<eOperation*>(holder)->SetKeptEntity(Scene::FindEntityById(id));
                });
                break;
            }
            case KW_OperationChild:
                // Overwriting the pointer would lose the first child along with the claims it has
                // already made again.
                if (made->m_child)
                    reader.RaiseError(kSource, __LINE__, "second child of an inventory operation");
                made->m_child = LoadNested(reader, owner, parameters, depth + 1);
                break;
            default:
                reader.RaiseError(kSource, __LINE__, "unexpected token");
            }
            reader.ReadBlockEnd();
        }
    } catch (...) {
        // A child read whole before the parent's error goes with it.
        if (made->m_child)
            made->EndChild();
        // The operation's own claims are made only after the loop, so at this point it has none to
        // give back.
        delete made;
        throw;
    }
    // Waits until all blocks are read, because the claims may stand before the locations they
    // refer to.
    if (fromClaimed)
        made->from.Reserve(made->Owner(), nullptr);
    if (toClaimed)
        made->to.Reserve(made->Owner(), nullptr);
    return made;
}

// Writes nothing at all for null or empty parameters. A value of "1" under "put_by_fsm" becomes
// the name, 1 and "1"; a null value becomes the name and 0.
void SaveParameters(eSDLWriter& writer, const eParams* parameters)
{
    if (!parameters || parameters->IsEmpty())
        return;
    writer.OpenBlock(KW_OperationParams);
    for (const auto& [name, value] : parameters->GetMap()) {
        writer.WriteString(name.Str());
        writer.WriteInteger(value ? 1 : 0);
        if (value)
            writer.WriteString(value);
    }
    writer.Apply(eSDLWriter::BlockEnd);
}

// Reads name and value pairs until something other than a string comes; the block's opening and
// end are the caller's to read.
eRefPtr<eParams> LoadParameters(eSDLReader& reader)
{
    eRefPtr<eParams> made = eRefPtr<eParams>::Adopt(new eParams());
    while (reader.Peek(SDL::kString)) {
        // The slot is fetched before the flag is read, so a name without a value is still entered.
        char*& slot = made->Get(eTag(reader.ReadString()));
        if (ReadFlag(reader, "parameter value"))
            eParameters::SetValue(slot, reader.ReadString().c_str());
    }
    return made;
}

const eSDLKeyword* OperationKeywords() { return g_keywords; }

void RegisterOperationKeywords()
{
    for (size_t i = 0; i < std::size(kKeywordNames); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], KW_OperationEntry + int32_t(i));
}

void ReleaseOperationKeywords() { eSDLKeyword::Release(g_keywords); }

// ---- registry

void RegisterOperation(eOperationRegistration& record, const char* name, eOperation* prototype)
{
    // Set before the search, so registering a linked record again refreshes its name and prototype
    // in place.
    record.name = name;
    record.prototype = prototype;
    eOperationRegistration** slot = &g_operations;
    while (*slot) {
        // Linking the same record twice would turn the list into a ring, and lookups would not
        // end.
        if (*slot == &record)
            return;
        slot = &(*slot)->next;
    }
    record.next = nullptr;
    *slot = &record;
}

void ResetOperationRegistry()
{
    // Clears each link, so the caller's records can be registered again; the prototypes are not
    // deleted.
    while (g_operations) {
        eOperationRegistration* next = g_operations->next;
        g_operations->next = nullptr;
        g_operations = next;
    }
}

eOperation* FindOperationPrototype(const char* name)
{
    // Records are appended at the tail, so of two equal names the one registered first is found.
    for (const eOperationRegistration* record = g_operations; record; record = record->next)
        if (record->prototype && Core::AnsiEqualNoCase(record->name, name))
            return record->prototype;
    return nullptr;
}

// Not symmetric: held must be a weapon and item a one-hand thing that is no weapon. A held
// "weapon" with a new "itemin1hand" passes; two weapons, or "nokeep" on either side, do not.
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
