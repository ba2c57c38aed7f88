/*
 * Delivers messages to one target or to the subscribers of an id, and hands out ids for event
 * names. Lists may change while Dispatch walks them, so removal blanks entries and Dispatch
 * compacts them later. DispatchPending feeds queued messages through the same Dispatch.
 */
#include "core/eEventDispatcher.h"

#include "core/eEventable.h"

#include <algorithm>

eEventDispatcher& eEventDispatcher::Instance()
{
    // Never destroyed: objects with static lifetime unsubscribe in their own
    // destructors at exit, in whatever order those run.
    static eEventDispatcher* dispatcher = new eEventDispatcher();
    return *dispatcher;
}

void eEventDispatcher::AddSubscriber(eEventable* object, int32_t id)
{
    std::vector<eEventable*>& list = m_subscribers[uint32_t(id)];
    // An object appears at most once per list, so removal can stop at the first match.
    if (std::find(list.begin(), list.end(), object) == list.end())
        list.push_back(object);
}

void eEventDispatcher::RemoveSubscriber(eEventable* object, int32_t id)
{
    auto it = m_subscribers.find(uint32_t(id));
    if (it == m_subscribers.end())
        return;
    auto entry = std::find(it->second.begin(), it->second.end(), object);
    if (entry != it->second.end())
        *entry = nullptr;
}

void eEventDispatcher::Forget(eEventable* object)
{
    for (auto& [id, list] : m_subscribers) {
        auto entry = std::find(list.begin(), list.end(), object);
        if (entry != list.end())
            *entry = nullptr;
    }
    // Cancelled messages stay in the queue with id 0 rather than being erased, since
    // DispatchPending may be walking it by index.
    for (eEventMessage& message : m_pending) {
        if (message.target == object) {
            message.id = 0;
            message.target = nullptr;
        }
    }
}

void eEventDispatcher::Dispatch(eEventMessage& message)
{
    // Left however the delivery ends: a receiver's fatal error unwinds through it.
    struct DepthGuard
    {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } depth(m_depth);
    if (message.target) {
        message.target->OnEvent(message);
    } else {
        auto it = m_subscribers.find(uint32_t(message.id));
        if (it != m_subscribers.end()) {
            // Map nodes never move; the vector may grow, so index it afresh.
            std::vector<eEventable*>& list = it->second;
            // Fixed before the loop: a receiver that subscribes to this id during delivery is
            // appended past n and first hears the next message.
            const size_t n = list.size();
            bool sawNull = false;
            for (size_t i = 0; i < n; ++i) {
                if (eEventable* receiver = list[i])
                    receiver->OnEvent(message);
                else
                    sawNull = true;
            }
            // The depth counts nested dispatches of every id, so erasing waits until no outer loop
            // can hold an index into this list. An entry blanked after its turn goes unseen here
            // and stays until a later pass.
            if (sawNull && m_depth == 1)
                list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        }
    }
}

void eEventDispatcher::DispatchPending()
{
    const size_t n = m_pending.size();
    for (size_t i = 0; i < n; ++i) {
        if (m_pending[i].id == 0)
            continue;
        // A receiver may post and grow the queue: deliver a copy.
        eEventMessage message = m_pending[i];
        Dispatch(message);
    }
    // With three messages queued and one more posted during the pass, the first three go and the
    // fourth moves to the front.
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(n));
}

const std::vector<eEventable*>* eEventDispatcher::Subscribers(int32_t id) const
{
    auto it = m_subscribers.find(uint32_t(id));
    return it == m_subscribers.end() ? nullptr : &it->second;
}

void eEventDispatcher::Reset()
{
    m_subscribers.clear();
    m_pending.clear();
    m_depth = 0;
}

namespace {

struct EventNames
{
    std::map<std::string, int32_t> ids;
    int32_t counter = 0x10000000;
};

EventNames& Names()
{
    static EventNames names;
    return names;
}

} // namespace

int32_t GetEventIdByName(const std::string& name)
{
    EventNames& names = Names();
    auto it = names.ids.find(name);
    if (it != names.ids.end())
        return it->second;
    // A second new name gets 0x10000002; asking for it again returns the same id.
    const int32_t id = ++names.counter;
    names.ids.emplace(name, id);
    return id;
}

void ResetEventNames()
{
    // Numbering restarts, so ids handed out earlier can come to stand for other names.
    Names() = EventNames();
}
