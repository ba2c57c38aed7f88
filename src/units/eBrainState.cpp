/*
 * Runs the tree of states behind a brain's behaviour, with at most one active child per level, so
 * that control follows a single chain from the root to a leaf. Entering and leaving travel along
 * that chain as numbered events, while the brain's current-state pointer is kept in step. A notice
 * is an order that sends its state an event when it is processed or destroyed. Live notices share
 * one global list, through which a dying state detaches itself and loaded notices find their
 * states again. Kinds have a registry of their own and must be in it before a state is created by
 * name.
 */
#include "units/eBrainState.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "units/eBrain.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "units/eOrderComplex.h"

#include <algorithm>
#include <strings.h>

namespace {

Actor::eBrainStateKind* g_kinds = nullptr;
Order::eNotifyState* g_liveNotices = nullptr;
eOrderRegistration g_notifyKind;

} // namespace

namespace Actor {

eBrainState::~eBrainState()
{
    // A notice kept past its state (in a stack the tree does not own) must
    // not call back into freed memory.
    for (Order::eNotifyState* notice = g_liveNotices; notice; notice = notice->m_nextLive)
        if (notice->m_state == this)
            notice->m_state = nullptr;
    // Emptied before the deletes, so that code run by a child's destructor finds no half-freed
    // siblings through this node.
    std::vector<eBrainState*> children;
    children.swap(m_children);
    m_active = nullptr;
    for (eBrainState* child : children)
        delete child;
}

const eBrainStateKind* eBrainState::Find(const std::string& name)
{
    for (const eBrainStateKind* kind = g_kinds; kind; kind = kind->next)
        if (strcasecmp(kind->name, name.c_str()) == 0)
            return kind;
    return nullptr;
}

// A kind registered without a create function ends in the same fatal error as an unknown name.
eBrainState* eBrainState::Create(const std::string& name, const std::string& where)
{
    const eBrainStateKind* kind = Find(name);
    eBrainState* made = kind && kind->create ? kind->create() : nullptr;
    if (!made) {
        const std::string text = where.empty() ? std::string() : " (" + where + ")";
        Core::RaiseFatalErrorFormat("eActorBrainState", __LINE__,
                                    Core::format("try to create unknown state - \"%1%\"%2%") % name % text);
    }
    return made;
}

void eBrainState::Register(eBrainStateKind& record, const char* name, eBrainState* (*create)(), int32_t kind)
{
    record.name = name;
    record.create = create;
    record.kind = kind;
    // A record already in the list only has its fields refreshed; clearing its next pointer would
    // cut off the kinds behind it.
    for (eBrainStateKind* at = g_kinds; at; at = at->next)
        if (at == &record)
            return;
    record.next = nullptr;
    eBrainStateKind** tail = &g_kinds;
    while (*tail)
        tail = &(*tail)->next;
    *tail = &record;
}

void eBrainState::ResetRegistry()
{
    while (g_kinds) {
        eBrainStateKind* next = g_kinds->next;
        g_kinds->next = nullptr;
        g_kinds = next;
    }
}

const eBrainStateKind* eBrainState::RegistryHead()
{
    return g_kinds;
}

void eBrainState::Broadcast(const eBrainEvent& event)
{
    // A state that replaces the tree in its handler frees the rest of the
    // chain: the broadcast ends there.
    eBrain* const brain = m_brain;
    const uint32_t tree = brain ? brain->TreeSerial() : 0;
    // The active child is read after the handler has run, so a child the handler switched to gets
    // the event as well.
    for (eBrainState* state = this; state; state = state->m_active) {
        state->OnEvent(event);
        if (brain && brain->TreeSerial() != tree)
            return;
    }
}

eBrainState* eBrainState::AddChild(eBrainState* child)
{
    child->m_brain = m_brain;
    child->m_parent = this;
    // Sent once the links are set, so the handler can reach the brain and the parent, but before
    // the child is in the list.
    child->SendEvent(1);
    m_children.push_back(child);
    return child;
}

// Null enters the present child again. A child replaced here gets no leave events, unlike in
// SwitchChild; parameter 1 instead of 0 lets the entered state tell the two apart.
void eBrainState::ActivateChild(eBrainState* child)
{
    if (child)
        m_active = child;
    if (!m_active)
        return;
    if (m_brain)
        m_brain->SetCurrentState(m_active);
    m_active->SendEventParam(2, 1);
}

void eBrainState::SwitchChild(eBrainState* child)
{
    // The old child leaves completely, including its event 3 to this state, before the new one is
    // entered.
    if (m_active)
        m_active->Leave(1);
    m_active = child;
    if (m_brain)
        m_brain->SetCurrentState(child);
    if (child)
        child->SendEventParam(2, 0);
}

// Leaves from the outside in, then reports upward. With A over B over C, B.Leave(1) sends 4 to B
// (parameter 1), 4 to C (2), 3 to B (2) and finally 3 to A (1). The states stay in the tree and
// can be entered again; a root cannot leave.
void eBrainState::Leave(int32_t param)
{
    if (!m_parent)
        return;
    SendEventParam(4, param);
    if (m_active)
        m_active->Leave(2);
    m_parent->m_active = nullptr;
    if (m_brain) {
        m_brain->flags |= eBrain::FlagTransition;
        m_brain->SetCurrentState(m_parent);
    }
    m_parent->SendEventParam(3, param);
}

void eBrainState::TakeControl()
{
    if (!m_brain)
        return;
    m_brain->flags |= eBrain::FlagTransition;
    if (m_brain->GetBrainOrder())
        m_brain->SetOrder(nullptr);
    // Set last, because dropping the old order can destroy unsent notices, whose events may move
    // the current state.
    m_brain->SetCurrentState(this);
}

// Refuses a token that already issued the present brain order. The issued flag is only set here,
// so once it is up other tokens are refused too, until it is cleared elsewhere.
bool eBrainState::MayIssue(const void* token)
{
    if (!m_brain)
        return false;
    m_brain->requestingToken = token;
    if (token == m_brain->orderToken)
        m_brain->flags |= eBrain::FlagIssued;
    return (m_brain->flags & eBrain::FlagIssued) == 0;
}

// An empty complex order already in place is reused; anything else is replaced, which stops and
// deletes it. The brain owns the result, so callers fill it but do not delete it.
eComplexOrder* eBrainState::NewBrainOrder()
{
    if (!m_brain)
        return nullptr;
    if (auto* complex = dynamic_cast<eComplexOrder*>(m_brain->GetBrainOrder()); complex && complex->Count() == 0)
        return complex;
    auto* made = new eComplexOrder();
    m_brain->SetOrderIfNew(made);
    return made;
}

void eBrainState::SetBrainOrder(eOrder* order)
{
    if (m_brain)
        m_brain->SetOrderIfNew(order);
}

// With no active child the result is empty, not this state's own tags.
const eTags& eBrainState::LeafTags() const
{
    static const eTags empty;
    if (!m_active)
        return empty;
    const eBrainState* leaf = m_active;
    while (leaf->m_active)
        leaf = leaf->m_active;
    return leaf->tags;
}

std::string eBrainState::PathName() const
{
    std::string path;
    for (const eBrainState* state = this; state; state = state->m_parent) {
        std::string segment = "/" + state->name;
        if (!state->label.empty())
            segment += "." + state->label;
        path.insert(0, segment);
    }
    return path;
}

// Child positions from the root down: the second child of the root's first child gives {0, 1}, the
// root itself an empty path. Saved notices depend on it, so children must be added in the same
// order when the tree is rebuilt.
std::vector<int32_t> eBrainState::IndexPath() const
{
    std::vector<int32_t> path;
    for (const eBrainState* state = this; state->m_parent; state = state->m_parent) {
        const std::vector<eBrainState*>& siblings = state->m_parent->m_children;
        path.insert(path.begin(), int32_t(std::find(siblings.begin(), siblings.end(), state) - siblings.begin()));
    }
    return path;
}

eBrainState* eBrainState::AtIndexPath(const std::vector<int32_t>& path) const
{
    const eBrainState* state = this;
    for (const int32_t index : path) {
        if (index < 0 || size_t(index) >= state->m_children.size())
            return nullptr;
        state = state->m_children[size_t(index)];
    }
    return const_cast<eBrainState*>(state);
}

void eBrainState::SetLabel(const std::string& text, bool log)
{
    label = text;
    if (log && !label.empty() && m_brain && eBrain::LogsEvents())
        m_brain->Log(PathName());
}

} // namespace Actor

namespace Order {

eNotifyState::eNotifyState(Actor::eBrainState* state, int32_t code) : m_state(state), m_code(code)
{
    m_nextLive = g_liveNotices;
    if (g_liveNotices)
        g_liveNotices->m_prevLive = this;
    g_liveNotices = this;
}

// A notice destroyed before it was processed reports parameter 0, so the state learns that its
// order was cut short. It is unlinked first, because the handler may create or destroy other
// notices. A brain under destruction gets no report.
eNotifyState::~eNotifyState() noexcept(false)
{
    if (m_prevLive)
        m_prevLive->m_nextLive = m_nextLive;
    else
        g_liveNotices = m_nextLive;
    if (m_nextLive)
        m_nextLive->m_prevLive = m_prevLive;
    Actor::eBrainState* state = m_state;
    m_state = nullptr;
    if (state && !m_sent && !(state->GetBrain() && state->GetBrain()->IsBeingDestroyed()))
        state->SendEventParam(m_code, 0);
}

int eNotifyState::Process(int phase)
{
    if (phase == 2 || m_sent)
        return Done;
    // Marked before sending: if the handler gets this order deleted, the destructor must not
    // report a second time.
    m_sent = true;
    if (m_state)
        m_state->SendEventParam(m_code, 1);
    return Done;
}

void eNotifyState::Save(eSDLWriter& writer) const
{
    // A notice whose state is gone (or not yet found) is saved as one that
    // tells nobody: -1 in place of the path's length.
    std::vector<int32_t> path;
    bool known = false;
    if (m_state) {
        path = m_state->IndexPath();
        known = true;
    } else if (m_loaded) {
        path = m_loadedPath;
        known = true;
    }
    writer.WriteInteger(m_code);
    writer.WriteInteger(m_sent ? 1 : 0);
    writer.WriteInteger(known ? int32_t(path.size()) : -1);
    for (const int32_t index : path)
        writer.WriteInteger(index);
}

void eNotifyState::Load(eSDLReader& reader)
{
    m_code = reader.ReadInteger();
    m_sent = reader.ReadInteger() != 0;
    const int32_t count = reader.ReadInteger();
    if (count < -1 || count > 64)
        reader.RaiseError("eNotifyState", __LINE__, "Wrong state path length");
    m_state = nullptr;
    m_loadedPath.clear();
    for (int32_t i = 0; i < count; ++i)
        m_loadedPath.push_back(reader.ReadInteger());
    // Length 0 is a valid path, the root, while -1 means no state. The path waits here until
    // ResolveLoaded, and a save before then writes it out again.
    m_loaded = count >= 0;
}

// Ties every waiting notice to the given tree, whichever brain it belongs to. It must therefore
// run after one brain's orders are loaded and before another's are. A path that fits no state
// leaves the notice telling nobody.
void eNotifyState::ResolveLoaded(Actor::eBrainState* root)
{
    for (eNotifyState* notice = g_liveNotices; notice; notice = notice->m_nextLive) {
        if (!notice->m_loaded)
            continue;
        notice->m_loaded = false;
        notice->m_state = root ? root->AtIndexPath(notice->m_loadedPath) : nullptr;
        notice->m_loadedPath.clear();
    }
}

void eNotifyState::RegisterClass()
{
    Register(g_notifyKind, "eNotifyState", []() -> eOrder* { return new eNotifyState(); });
}

void eNotifyState::DescribeDetails(std::string& text) const
{
    text += "\"" + (m_state ? m_state->PathName() : std::string()) + "\"";
}

} // namespace Order
