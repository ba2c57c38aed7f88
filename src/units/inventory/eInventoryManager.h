// The inventory manager: the "inventory" extender that gives an entity its
// holders, its grid box and its queue of running inventory operations.
//
// It reads holders and box from the entity's text, copies them with the
// entity, writes them into saved games as the difference from the
// definition's manager, feeds the box items into the checksum and runs its
// queue once per quant (the quant event is on only while the queue is not
// empty). Queued operations get ids 0, 1, 2...; ids are never reused. The
// outcome of each finished id (ok or failed) is kept for the last
// kResultsKept ids, so requesters can tell a failure from a success; an id
// never given, or forgotten, reads unknown. Operations queued while the
// queue runs are appended and reached in the same pass when nothing
// blocking ran before them; an operation removed while the queue runs (its
// entity leaving the world, a cancel) is finished at once, or, when it is
// the one running, as soon as its Run returns. Entities without an
// inventory share one empty manager, which runs a queued operation once and
// keeps nothing. Main thread, inside quants.
#pragma once

#include "entity/extenders/eExtender.h"
#include "units/inventory/eInventoryOperation.h"

#include <cstdint>
#include <deque>
#include <vector>

class eSyncer;

namespace Inventory {

class eBox;
class eHolder;

enum eOperationResult : int { ResultRunning = 0, ResultOk = 1, ResultFailed = 2, ResultUnknown = 3 };

class eManager : public Entity::eExtender
{
public:
    static constexpr size_t kResultsKept = 256;

    // Made by the registry: event bits 0 and 6, described, no own section.
    eManager();
    // The plain form of CreateNew: no flags, next id 0.
    explicit eManager(ePlain);
    ~eManager() override;

    static eManager* OfEntity(const eGameEntity* entity);
    static eManager& SharedEmpty();

    eHolder* FindHolder(const eTag& name) const;
    const std::vector<eHolder*>& Holders() const { return m_holders; }
    eBox* GetBox() const { return m_box; }
    bool HasContent() const { return m_hasContent; }
    // Holders or a box, or anything queued.
    bool IsEmpty() const { return m_holders.empty() && !m_box && m_queue.empty(); }

    // ---- the queue
    void Enqueue(int& id, eOperation* operation);
    bool HasOperation(int id) const;
    eOperationResult GetResult(int id) const;
    void RemoveOperation(int id);
    void RemoveAll();
    void NotifyOperations(eStateEvent& event);
    size_t QueueSize() const { return m_queue.size(); }
    void RunOperations();

    // ---- the extender's part
    void OnAttach() override;
    int GetCacheSlot() const override { return SlotInventory; }
    void OnEvent(const Entity::eEntityEvent& event) override;
    void Load(eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eManager(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;

    // The saved game's inventory: box and holders against the prototype's.
    void Write(eSDLWriter& writer, const eManager* prototype);
    void WriteState(eSyncer& syncer) const;

private:
    struct eEntry
    {
        int id;
        eOperation* operation;
    };
    void Remember(int id, bool failed);
    // The queue, next id and kept outcomes of a saved game.
    void SaveOperations(eSDLWriter& writer) const;
    void LoadOperations(eSDLReader& reader);
    // Finishes the cancelled operation the way RemoveOperation does.
    void Drop(eOperation* operation, int id);

    std::vector<eHolder*> m_holders;
    eBox* m_box = nullptr;
    std::vector<eEntry> m_queue;
    int m_nextId = 0;
    // A block was read from this entity's own text (never copied).
    bool m_hasContent = false;
    // The operation whose Run is on the stack, and whether it was removed meanwhile.
    eOperation* m_running = nullptr;
    bool m_runningRemoved = false;
    bool m_inRun = false;
    // {id, failed} of finished operations, oldest first.
    std::deque<std::pair<int, bool>> m_results;
};

// The entity's manager's outcome of the id (unknown for -1 and entities
// without inventory).
eOperationResult GetOperationResult(const eGameEntity* entity, int id);
void NotifyOperations(eGameEntity* entity, eStateEvent& event);

// The "inventory" extender kind and the services it answers, and their release.
void RegisterManagerModule();
void ReleaseManagerModule();

} // namespace Inventory
