#include "core/eTimerQueue.h"

#include "core/eClockTicks.h"
#include "core/eEventable.h"

eTimerQueue& eTimerQueue::Instance()
{
    // Never destroyed, for the same reason as the event dispatcher: objects
    // with static lifetime kill their timers in their destructors at exit.
    static eTimerQueue* queue = new eTimerQueue();
    return *queue;
}

eTimerQueue::~eTimerQueue()
{
    Clear();
}

void eTimerQueue::Add(eEventable* owner, intptr_t id, int64_t delayTicks, eEventMessage* payload)
{
    const int64_t due = ClockNow() + delayTicks;
    for (auto it = m_index.find(Key{id, owner}); it != m_index.end(); it = m_index.find(Key{id, owner})) {
        Slot& slot = m_slots[size_t(it->second)];
        if (eEventMessage* old = slot.payload) {
            // The handler may re-arm or kill this very timer, or clear the
            // queue: look again, so a record it posted is dropped in turn.
            slot.payload = nullptr;
            owner->OnTimerEventDropped(*old);
            delete old;
            continue;
        }
        slot.due = due;
        slot.payload = payload;
        return;
    }
    int number;
    if (!m_free.empty()) {
        number = m_free.back();
        m_free.pop_back();
    } else {
        number = int(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& slot = m_slots[size_t(number)];
    slot.owner = owner;
    slot.due = due;
    slot.payload = payload;
    slot.entry = m_index.emplace(Key{id, owner}, number).first;
}

void eTimerQueue::Remove(int number, bool notify)
{
    Slot& slot = m_slots[size_t(number)];
    m_index.erase(slot.entry);
    slot.entry = Index::iterator();
    if (eEventMessage* payload = slot.payload) {
        slot.payload = nullptr;
        const uint64_t generation = m_generation;
        if (notify)
            slot.owner->OnTimerEventDropped(*payload);
        delete payload;
        // A drop handler that cleared the queue took this slot with it.
        if (generation != m_generation)
            return;
    }
    // The drop handler may have grown the table.
    m_slots[size_t(number)].owner = nullptr;
    m_free.push_back(number);
}

void eTimerQueue::Kill(eEventable* owner, intptr_t id)
{
    auto it = m_index.find(Key{id, owner});
    if (it != m_index.end())
        Remove(it->second, true);
}

void eTimerQueue::KillAll(eEventable* owner)
{
    for (auto it = m_index.begin(); it != m_index.end();) {
        auto next = std::next(it);
        if (it->first.owner == owner) {
            const Key key = it->first;
            Remove(it->second, true);
            // A drop handler may have changed the index: go on from the next
            // key still present.
            next = m_index.upper_bound(key);
        }
        it = next;
    }
}

void eTimerQueue::Tick(int64_t now, int64_t step)
{
    if (step <= 0)
        return;
    int64_t n = int64_t(double(now - m_tickerTime) / double(step));
    if (n > 20) {
        m_tickerTime = now - step;
        n = 1;
    }
    for (int64_t s = 0; s < n; ++s) {
        m_tickerTime += step;
        const int count = int(m_slots.size());
        const uint64_t generation = m_generation;
        for (int i = count - 1; i >= 0; --i) {
            // A handler may have cleared the table (engine shutdown): the
            // timers armed since are new and wait for the next step.
            if (generation != m_generation)
                break;
            Slot& slot = m_slots[size_t(i)];
            if (!slot.owner || uint64_t(m_tickerTime) < uint64_t(slot.due))
                continue;
            eEventable* owner = slot.owner;
            if (slot.payload) {
                eEventMessage message = *slot.payload;
                Remove(i, false);
                message.Send(owner);
            } else {
                const int id = int(slot.entry->first.id);
                Remove(i, false);
                owner->OnTimer(id);
            }
        }
    }
}

void eTimerQueue::ResetTime()
{
    m_tickerTime = ClockNow();
}

void eTimerQueue::Clear()
{
    for (Slot& slot : m_slots)
        delete slot.payload;
    m_slots.clear();
    m_free.clear();
    m_index.clear();
    ++m_generation;
}

void eTimerQueue::Reset()
{
    Clear();
    m_tickerTime = 0;
}
