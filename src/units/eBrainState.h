// A node of a brain's behaviour tree. Each state owns its children and has
// at most one active child, so the active states form a chain from the root
// down to the brain's current state. States hear events {code, param,
// extra}: 1 adopted, 2 activated, 3 the active child left, 4 being left,
// 5 its check made a transition, 6 a route given (extra 1) or taken away,
// 7 the brain was reset, 8 ai_move changed; kinds add codes of their own.
// State kinds register by name at start-up (kind 2: a root a brain may
// name). Order::eNotifyState reports back to a state when the orders before
// it have run (param 1) or were dropped (param 0); a notice never reaches a
// state that has gone. Main thread, inside quants.
#pragma once

#include "core/eTags.h"
#include "units/eOrderSingle.h"

#include <cstdint>
#include <string>
#include <vector>

class eComplexOrder;

namespace Actor {

class eBrain;

struct eBrainEvent
{
    int32_t code = 0;
    int32_t param = 0;
    int32_t extra = 0;
};

class eBrainState;

struct eBrainStateKind
{
    const char* name = nullptr;
    eBrainState* (*create)() = nullptr;
    int32_t kind = 0;
    eBrainStateKind* next = nullptr;
};

class eBrainState
{
public:
    eBrainState() = default;
    // Deletes the children; notices still pointing here are cut loose.
    virtual ~eBrainState();
    eBrainState(const eBrainState&) = delete;
    eBrainState& operator=(const eBrainState&) = delete;

    virtual void OnEvent(const eBrainEvent& event) { (void)event; }
    // The current state's step; the brain calls it for the current state only.
    virtual void Update() {}
    // Called for every state of the active chain, root first.
    virtual void CheckTransitions() {}
    // A root's run state a saved game keeps, as integers (empty: nothing
    // to keep); a loaded brain hands them back once its tree is made.
    virtual std::vector<int32_t> SavedRun() const { return {}; }
    virtual void RestoreRun(const std::vector<int32_t>& values) { (void)values; }

    // A new state of the registered kind; fatal "try to create unknown
    // state" (with where, when given) for a name nobody registered.
    static eBrainState* Create(const std::string& name, const std::string& where = std::string());
    static const eBrainStateKind* Find(const std::string& name);
    static void Register(eBrainStateKind& record, const char* name, eBrainState* (*create)(), int32_t kind = 0);
    static void ResetRegistry();
    static const eBrainStateKind* RegistryHead();

    void SendEvent(int32_t code) { SendEventParam(code, 0); }
    void SendEventParam(int32_t code, int32_t param)
    {
        const eBrainEvent event{code, param, 0};
        OnEvent(event);
    }
    // This state, then down the chain of active children.
    void Broadcast(const eBrainEvent& event);

    eBrainState* AddChild(eBrainState* child);
    // The active child (the given one, when one is given) becomes current.
    void ActivateChild(eBrainState* child = nullptr);
    void SwitchChild(eBrainState* child);
    // Event 4 to this state, its active child leaves with 2, the parent is
    // current again and hears 3. The root is never left.
    void Leave(int32_t param);
    // The active child leaves (its own active children first) and this
    // state is the active one again; nothing without an active child.
    void EndActiveChild()
    {
        if (m_active)
            m_active->Leave(0);
    }
    void TakeControl();
    bool TakeControlIf(bool take)
    {
        if (take)
            TakeControl();
        return take;
    }
    // The issue-once guard of the state pass.
    bool MayIssue(const void* token);
    eComplexOrder* NewBrainOrder();
    void SetBrainOrder(eOrder* order);
    // The tags of the deepest active state below; empty without an active child.
    const eTags& LeafTags() const;
    // "/root/child.label/...".
    std::string PathName() const;
    void SetLabel(const std::string& text, bool log);

    const std::vector<eBrainState*>& Children() const { return m_children; }
    eBrainState* GetParent() const { return m_parent; }
    eBrainState* GetActiveChild() const { return m_active; }
    eBrain* GetBrain() const { return m_brain; }
    const std::string& Name() const { return name; }
    const std::string& Label() const { return label; }
    // A loaded tree's active child, set without the events an activation
    // sends (the saved game had already heard them).
    void RestoreActiveChild(eBrainState* child) { m_active = child; }
    // The child indices from the root down to this state.
    std::vector<int32_t> IndexPath() const;
    // The state at the path below this one, null when there is none.
    eBrainState* AtIndexPath(const std::vector<int32_t>& path) const;

    std::string name;
    std::string label;
    eTags tags;

private:
    friend class eBrain;
    std::vector<eBrainState*> m_children;
    eBrainState* m_parent = nullptr;
    eBrainState* m_active = nullptr;
    eBrain* m_brain = nullptr;
};

} // namespace Actor

namespace Order {

// Completes on its first run, telling its state (code, 1); dropped before
// that it tells (code, 0), unless the brain is going. Saved with its
// state's place in the tree: a loaded notice finds its state once the
// brain's tree is loaded (ResolveLoaded); until then it tells nobody.
class eNotifyState : public eSingleOrder
{
public:
    eNotifyState() : eNotifyState(nullptr, 0) {}
    eNotifyState(Actor::eBrainState* state, int32_t code);
    ~eNotifyState() noexcept(false) override;
    static eNotifyState* Create(Actor::eBrainState* state, int32_t code) { return new eNotifyState(state, code); }

    const char* GetName() const override { return "eNotifyState"; }
    int Process(int phase) override;
    void DescribeDetails(std::string& text) const override;
    void Save(eSDLWriter& writer) const override;
    void Load(eSDLReader& reader) override;
    // Every loaded notice still without its state takes the one at its path
    // below the root (none when the path leads nowhere).
    static void ResolveLoaded(Actor::eBrainState* root);
    static void RegisterClass();

    Actor::eBrainState* GetState() const { return m_state; }
    int32_t GetCode() const { return m_code; }
    bool WasSent() const { return m_sent; }

private:
    friend class Actor::eBrainState;
    Actor::eBrainState* m_state;
    int32_t m_code;
    bool m_sent = false;
    // A loaded notice's state path, until it is resolved.
    std::vector<int32_t> m_loadedPath;
    bool m_loaded = false;
    // Every live notice, so a state going cuts its notices loose.
    eNotifyState* m_nextLive = nullptr;
    eNotifyState* m_prevLive = nullptr;
};

} // namespace Order
