/*
 * Keeps one entity's inventory: its holders, its box and a queue of operations that move items
 * between them. Submit creates an operation and Enqueue gives it an id; each quant event then runs
 * the queue in id order, up to and including the first blocking entry. A finished or cancelled
 * operation leaves its outcome in a short list that GetResult reads. Load and Write carry the
 * holders, the box and the queue as text blocks, and the service tables filled at the end lead
 * other code here.
 */
#include "units/inventory/eInventoryManager.h"

#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "scene/eSceneState.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryServices.h"

#include <algorithm>
#include <cstring>

namespace Inventory {

namespace {

Entity::eExtenderRegistration g_kind;

// Event bits 0 (refresh) and 6 (out of the world), described with the entity.
constexpr uint32_t kRegistryFlags = (1u << 0) | (1u << 6) | Entity::eExtender::FlagDescribed;

// The cast is unchecked, so the inventory slot must hold nothing but an eManager. Null means the
// entity has none.
eManager* ManagerOf(const eGameEntity& entity)
{
    return static_cast<eManager*>(entity.GetExtenders().GetCached(Entity::eExtender::SlotInventory));
}

} // namespace

eManager::eManager() { m_flags = kRegistryFlags; }

// Sets none of the registry flags; SharedEmpty uses it for a manager that belongs to no entity.
eManager::eManager(ePlain plain) : eExtender(plain) {}

eManager::~eManager()
{
    // Finishes what is queued (claims released) before the holders and the box go.
    while (!m_queue.empty()) {
        eEntry entry = m_queue.front();
        // Taken off the queue before Cancel, so code that Cancel reaches cannot find the entry
        // again. No outcome is recorded, unlike in Drop.
        m_queue.erase(m_queue.begin());
        if (entry.operation) {
            entry.operation->Cancel();
            delete entry.operation;
        }
    }
    // The owner is going too (its list is letting go of this manager): the
    // items that leave their holders and the box tell it nothing more.
    for (eHolder* holder : m_holders)
        holder->SetOwner(nullptr);
    if (m_box) {
        m_box->SetOwner(nullptr);
        m_box->Release();
    }
    m_box = nullptr;
    for (eHolder* holder : m_holders)
        holder->Release();
    m_holders.clear();
}

eManager& eManager::SharedEmpty()
{
    // Never released: it holds nothing and runs what it is given at once.
    static eManager* empty = new eManager(ePlain{});
    return *empty;
}

// Never answers null, so callers chain on the result untested. A null entity or one without
// inventory gets the shared empty manager, where a submitted operation runs once and its id stays
// -1.
eManager* eManager::OfEntity(const eGameEntity* entity)
{
    eManager* manager = entity ? ManagerOf(*entity) : nullptr;
    return manager ? manager : &SharedEmpty();
}

eHolder* eManager::FindHolder(const eTag& name) const
{
    for (eHolder* holder : m_holders)
        if (holder->name == name)
            return holder;
    return nullptr;
}

// ---- the queue

void eManager::Enqueue(int& id, eOperation* operation)
{
    // Set first, so both early returns leave an id that HasOperation and GetResult turn down.
    id = -1;
    if (!operation)
        return;
    if (!m_owner) {
        // Nothing to queue on: one run, and whatever it claimed is given back.
        if (operation->Run())
            operation->Cancel();
        delete operation;
        return;
    }
    // Ids rise by one and entries go to the back, so the queue is always in ascending id order;
    // LoadOperations insists on the same.
    id = m_nextId++;
    m_queue.push_back({id, operation});
    // Quant events are wanted only while something is queued; the places that empty the queue
    // switch them off again.
    SetQuantEvent(true);
}

// An entry whose operation is null was removed during the current pass and already counts as gone.
bool eManager::HasOperation(int id) const
{
    if (id < 0)
        return false;
    for (const eEntry& entry : m_queue)
        if (entry.id == id && entry.operation)
            return true;
    return false;
}

// Checks the queue before the kept results. With m_nextId 8, id 8 was never given and is unknown,
// a queued 7 is running, and a finished 3 answers its outcome until newer results push it out,
// then unknown.
eOperationResult eManager::GetResult(int id) const
{
    if (id < 0 || id >= m_nextId)
        return ResultUnknown;
    if (HasOperation(id))
        return ResultRunning;
    for (const auto& [kept, failed] : m_results)
        if (kept == id)
            return failed ? ResultFailed : ResultOk;
    return ResultUnknown;
}

// Holds at most kResultsKept outcomes, the oldest leaving first, so a requester that polls too
// late reads ResultUnknown.
void eManager::Remember(int id, bool failed)
{
    m_results.emplace_back(id, failed);
    if (m_results.size() > kResultsKept)
        m_results.pop_front();
}

// Cancels, deletes and records a failure. The caller must already have erased or emptied the queue
// entry, or it would point to a deleted operation.
void eManager::Drop(eOperation* operation, int id)
{
    operation->Cancel();
    delete operation;
    Remember(id, true);
}

void eManager::RemoveOperation(int id)
{
    for (size_t i = 0; i < m_queue.size(); ++i) {
        // A copy, because the slot is emptied or erased before Drop gets the pointer.
        eEntry entry = m_queue[i];
        if (entry.id != id || !entry.operation)
            continue;
        if (m_inRun) {
            // The walk holds indices: the entry stays, empty, until the pass ends.
            m_queue[i].operation = nullptr;
            // An operation may remove itself, directly or through what it calls; deleting it here
            // would destroy the object whose Run is still on the stack.
            if (entry.operation == m_running)
                m_runningRemoved = true; // finished once its Run is over
            else
                Drop(entry.operation, id);
            return;
        }
        m_queue.erase(m_queue.begin() + ptrdiff_t(i));
        Drop(entry.operation, id);
        if (m_queue.empty())
            SetQuantEvent(false);
        return;
    }
}

void eManager::RemoveAll()
{
    // Searches from the front each time, since a removal shifts the entries and Cancel may change
    // the queue. During a pass the emptied entries stay, so the end is "no operation left", not an
    // empty queue.
    for (;;) {
        auto it = std::find_if(m_queue.begin(), m_queue.end(), [](const eEntry& e) { return e.operation; });
        if (it == m_queue.end())
            break;
        RemoveOperation(it->id);
    }
}

// Offers the event to the innermost operation of each entry and stops after the first blocking
// one, as the entries behind it are not being run.
void eManager::NotifyOperations(eStateEvent& event)
{
    for (size_t i = 0; i < m_queue.size(); ++i) {
        eOperation* operation = m_queue[i].operation;
        if (!operation)
            continue;
        // Read before the event is handed over, because the handler may remove this operation and
        // so delete it.
        const bool blocking = operation->IsBlocking();
        operation->Innermost()->OnStateEvent(event);
        if (blocking)
            break;
    }
}

void eManager::RunOperations()
{
    // An operation that leads back here must not start a second pass over the same queue.
    if (m_inRun)
        return;
    // An operation may destroy the owner, whose list lets go of this manager.
    eRefPtr<eManager> hold(this);
    m_inRun = true;
    bool blocked = false;
    // Size and slot are read anew each step: an operation queued by a running one gets its turn in
    // the same pass unless something blocks. Indices stay good because removal during a pass only
    // empties entries.
    for (size_t i = 0; i < m_queue.size() && !blocked; ++i) {
        eOperation* operation = m_queue[i].operation;
        if (!operation)
            continue;
        const int id = m_queue[i].id;
        // Asked before Run, so a blocking operation holds back the rest of this pass even if it
        // finishes. With 4 plain, 5 blocking and 6 behind them, 4 and 5 run now and 6 waits for
        // the next quant.
        blocked = operation->IsBlocking();
        m_running = operation;
        m_runningRemoved = false;
        const bool running = operation->Run();
        m_running = nullptr;
        // RemoveOperation has already emptied the entry. The outcome is a failure whatever Run
        // answered, since the operation was cancelled.
        if (m_runningRemoved) {
            Drop(operation, id);
            continue;
        }
        // False from Run means the operation is over; true keeps it queued for the next pass.
        if (!running) {
            Remember(id, operation->HasFailed());
            delete operation;
            m_queue[i].operation = nullptr;
        }
    }
    m_inRun = false;
    // Only now may entries move, since no walk holds an index any more.
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [](const eEntry& e) { return !e.operation; }),
                  m_queue.end());
    if (m_queue.empty())
        SetQuantEvent(false);
}

// ---- the extender's part

void eManager::OnAttach()
{
    // Holders and box can be here before the owner is known, for example after CopyFrom, and learn
    // of it on attaching.
    for (eHolder* holder : m_holders)
        if (holder->GetOwner() != m_owner)
            holder->SetOwner(m_owner);
    if (m_box)
        m_box->SetOwner(m_owner);
}

void eManager::OnEvent(const Entity::eEntityEvent& event)
{
    switch (event.event) {
    case eGameEntity::EventRefresh:
        for (size_t i = 0; i < m_holders.size(); ++i)
            m_holders[i]->Refresh();
        if (m_box)
            m_box->RebindUsers();
        break;
    case eGameEntity::EventDestroyed:
        // Operations go first, as in the destructor, so that their claims are given back before
        // the box lets go of its items.
        RemoveAll();
        if (m_box)
            m_box->ReleaseAll();
        break;
    case eGameEntity::EventQuant:
        RunOperations();
        break;
    default:
        break;
    }
}

// Reads blocks until none follows. The first word picks the part: "operations", "box", or else the
// type of a holder.
void eManager::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        m_hasContent = true;
        reader.ReadBlockStart();
        const std::string type = reader.ReadIdentifier(true);
        if (type == "operations") {
            LoadOperations(reader);
        } else if (type == "box") {
            // A box already present, such as one copied from a definition, is loaded into rather
            // than replaced.
            if (!m_box)
                m_box = new eBox();
            m_box->SetOwner(m_owner);
            m_box->Load(reader);
        } else {
            // The name is optional and defaults to the type, matching Write, which leaves it out
            // when the two are equal.
            const eTag name(reader.Peek(SDL::kString) ? reader.ReadString() : type);
            eHolder* holder = FindHolder(name);
            // A holder of that name is loaded into, so a name does not get a second holder here;
            // the type word matters only when a new one is made.
            if (!holder) {
                holder = CreateHolder(type.c_str(), &reader);
                holder->name = name;
                if (holder->GetOwner() != m_owner)
                    holder->SetOwner(m_owner);
                m_holders.push_back(holder);
            }
            holder->Load(reader);
        }
        reader.ReadBlockEnd();
    }
}

eResource* eManager::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    const eManager* other = dynamic_cast<const eManager*>(&source);
    if (!other)
        return this;
    // Holders and box are acquired as copies whatever the mode, so the two entities do not share
    // contents. Queue, results and id counter are not taken over.
    for (eHolder* holder : other->m_holders)
        m_holders.push_back(static_cast<eHolder*>(holder->Acquire(AcquireCopy)));
    if (other->m_box) {
        eBox* box = static_cast<eBox*>(other->m_box->Acquire(AcquireCopy));
        if (m_box)
            m_box->Release();
        m_box = box;
    }
    // The flag stays the copy's own: it tells what this entity's text gave,
    // and a map soldier copied from a definition with a kit still takes his
    // breed's unless his own entry gives him one.
    return this;
}

void eManager::Save(eSDLWriter& writer, const eExtender* reference)
{
    // The saved game has the scene's Inventory block for this; the entity's
    // own description writes nothing of it.
    (void)writer, (void)reference;
}

void eManager::Write(eSDLWriter& writer, const eManager* prototype)
{
    if (m_box) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("box");
        m_box->Save(writer, prototype ? prototype->m_box : nullptr);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // Only type and name are written for a holder; its contents are not part of this text.
    for (eHolder* holder : m_holders) {
        writer.Apply(eSDLWriter::BlockStart);
        const char* type = holder->GetTypeName() ? holder->GetTypeName() : "";
        writer.WriteWord(type);
        if (holder->name.Str() != type)
            writer.WriteString(holder->name.Str());
        writer.Apply(eSDLWriter::BlockEnd);
    }
    SaveOperations(writer);
}

void eManager::SaveOperations(eSDLWriter& writer) const
{
    // Written only into saved games. An empty queue is still written once an id has been given, so
    // that the counter goes on and old ids are not handed out again.
    if (!(Scene::GetSaveContentMask() & Scene::SaveGameState) ||
        (m_queue.empty() && m_nextId == 0))
        return;
    // The running operations go on in the loaded game; requesters holding
    // an id read its outcome the same.
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("operations");
    writer.PushKeywords(OperationKeywords());
    // Comes first because the loader checks every id that follows against it.
    writer.WriteInteger(m_nextId);
    if (!m_results.empty()) {
        writer.OpenBlock(KW_OperationResults);
        for (const auto& [id, failed] : m_results) {
            writer.WriteInteger(id);
            writer.WriteInteger(failed ? 1 : 0);
        }
        writer.Apply(eSDLWriter::BlockEnd);
    }
    for (const eEntry& entry : m_queue) {
        // Emptied by a removal during a pass that is still running.
        if (!entry.operation)
            continue;
        writer.OpenBlock(KW_OperationEntry);
        writer.WriteInteger(entry.id);
        SaveParameters(writer, entry.operation->parameters.Get());
        entry.operation->Save(writer, m_owner);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.PopKeywords();
    writer.Apply(eSDLWriter::BlockEnd);
}

void eManager::LoadOperations(eSDLReader& reader)
{
    constexpr const char* kSource = "eInventoryManager";
    int64_t next = 0;
    if (!reader.ReadIntegerIn(0, INT32_MAX, next))
        reader.RaiseError(kSource, __LINE__, "next operation id out of range");
    // What ran before the load is replaced by the saved queue.
    RemoveAll();
    // Needed after RemoveAll, which records each removal as a failure and, during a pass, leaves
    // emptied entries behind.
    m_queue.clear();
    m_results.clear();
    // Saved ids must lie below this: with 7, ids 0 to 6 are accepted; with 0, none is.
    m_nextId = int(next);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        int32_t keyword = 0;
        {
            // The scope closes right after the keyword, so the operation words do not affect how
            // the rest of the block is read.
            eSDLKeywordScope scope(reader, OperationKeywords());
            if (!reader.Peek(SDL::kKeyword))
                reader.RaiseError(kSource, __LINE__, "unexpected token");
            keyword = reader.ReadKeyword();
        }
        if (keyword == KW_OperationResults) {
            while (!reader.Peek(SDL::kBlockEnd)) {
                int64_t id = 0;
                int64_t failed = 0;
                if (!reader.ReadIntegerIn(0, next - 1, id) || !reader.ReadIntegerIn(0, 1, failed))
                    reader.RaiseError(kSource, __LINE__, "bad operation result");
                // Goes through Remember, so a longer list keeps just its last kResultsKept
                // entries.
                Remember(int(id), failed != 0);
            }
        } else if (keyword == KW_OperationEntry) {
            int64_t id = 0;
            if (!reader.ReadIntegerIn(0, next - 1, id))
                reader.RaiseError(kSource, __LINE__, "operation id out of range");
            // The queue is in the order ids were given: a repeated id would
            // answer for two operations.
            if (!m_queue.empty() && id <= m_queue.back().id)
                reader.RaiseError(kSource, __LINE__, "operation id out of order");
            // The parameters come first: the operation and its child share them.
            eRefPtr<eParams> parameters;
            if (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                int32_t inner = 0;
                {
                    eSDLKeywordScope scope(reader, OperationKeywords());
                    inner = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
                }
                if (inner != KW_OperationParams)
                    reader.RaiseError(kSource, __LINE__, "unexpected token");
                parameters = LoadParameters(reader);
                reader.ReadBlockEnd();
            }
            eOperation* operation = eOperation::Load(reader, m_owner, parameters.Get());
            m_queue.push_back({int(id), operation});
        } else {
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    SetQuantEvent(!m_queue.empty());
}

void eManager::WriteState(eSyncer& syncer) const
{
    const int level = Entity::mp_syncLevel.value;
    if (level == 1 || level < 0 || !m_box)
        return;
    for (const eItem* item : m_box->Items()) {
        // Seven bytes per item: cell x, cell y, reserved flag, then the amount with its low byte
        // first. An unreserved item of 300 at cell (2, 1) gives 2, 1, 0, 44, 1, 0, 0.
        uint8_t* at = syncer.Reserve(7);
        at[0] = uint8_t(item->GetCell().x);
        at[1] = uint8_t(item->GetCell().y);
        at[2] = item->IsReserved() ? 1 : 0;
        const uint32_t amount = uint32_t(item->GetAmount());
        for (int i = 0; i < 4; ++i)
            at[3 + i] = uint8_t(amount >> (8 * i));
    }
}

// ---- free functions

eOperationResult GetOperationResult(const eGameEntity* entity, int id)
{
    return eManager::OfEntity(entity)->GetResult(id);
}

void NotifyOperations(eGameEntity* entity, eStateEvent& event)
{
    eManager::OfEntity(entity)->NotifyOperations(event);
}

namespace {

// Uses ManagerOf, not OfEntity, so that an entity without inventory gives null.
eBox* BoxOf(const eGameEntity& entity)
{
    const eManager* manager = ManagerOf(entity);
    return manager ? manager->GetBox() : nullptr;
}

// Points into the manager itself: the list is valid only while the manager lives, and null means
// no inventory rather than no holders.
const std::vector<eHolder*>* HoldersOf(const eGameEntity& entity)
{
    const eManager* manager = ManagerOf(entity);
    return manager ? &manager->Holders() : nullptr;
}

// Answers -1 when no operation could be created, or when the actor has no inventory and the
// operation was run on the spot.
int Submit(const char* name, eGameEntity& actor, const eLocation& from, const eLocation& to, eParams* parameters)
{
    eOperation* operation = eOperation::Create(name, &actor, from, to, parameters);
    int id = -1;
    eManager::OfEntity(&actor)->Enqueue(id, operation);
    return id;
}

bool IsQueued(const eGameEntity& entity, int id) { return eManager::OfEntity(&entity)->HasOperation(id); }

// The cancelled operation is remembered as failed; an unknown id changes nothing.
void Cancel(eGameEntity& entity, int id) { eManager::OfEntity(&entity)->RemoveOperation(id); }

void WriteState(const eGameEntity& entity, eSyncer& syncer)
{
    if (const eManager* manager = ManagerOf(entity))
        manager->WriteState(syncer);
}

} // namespace

void RegisterManagerModule()
{
    Entity::RegisterExtender(g_kind, "inventory", []() -> Entity::eExtender* { return new eManager(); });
    eInventoryServices& services = InventoryServices();
    services.box = &BoxOf;
    services.holders = &HoldersOf;
    services.submit = &Submit;
    services.isQueued = &IsQueued;
    services.cancel = &Cancel;
    Entity::GameEntityServices().writeInventoryState = &WriteState;
}

// Takes back the service pointers only; the extender registration stays.
void ReleaseManagerModule()
{
    eInventoryServices& services = InventoryServices();
    services.box = nullptr;
    services.holders = nullptr;
    services.submit = nullptr;
    services.isQueued = nullptr;
    services.cancel = nullptr;
    Entity::GameEntityServices().writeInventoryState = nullptr;
}

} // namespace Inventory
