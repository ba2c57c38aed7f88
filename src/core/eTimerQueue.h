// The process-wide queue of one-shot timers and delayed events.
//
// Any eEventable arms timers by (id, owner); arming an armed pair moves it.
// Slots are reused last-released first and never shift, so the fixed-step
// ticker can scan them by number while handlers arm, cancel and destroy.
// Tick runs whole steps of the clock task's period; a backlog of more than 20
// steps is dropped down to one step. Timers due in one step fire in
// descending slot order; a timer is removed before its handler runs. Ids are
// pointer-sized: a delayed event may be keyed by its record's address.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class eEventable;
struct eEventMessage;

class eTimerQueue
{
public:
    struct Key
    {
        intptr_t id;
        eEventable* owner;
        bool operator<(const Key& other) const
        {
            // Ids order as unsigned 32-bit values first, as the engine always did.
            const uint32_t a = uint32_t(id), b = uint32_t(other.id);
            if (a != b)
                return a < b;
            if (uintptr_t(id) != uintptr_t(other.id))
                return uintptr_t(id) < uintptr_t(other.id);
            return std::less<const eEventable*>()(owner, other.owner);
        }
    };
    using Index = std::map<Key, int>;

    struct Slot
    {
        eEventable* owner = nullptr;
        int64_t due = 0;
        Index::iterator entry;
        eEventMessage* payload = nullptr;
    };

    static eTimerQueue& Instance();

    void Add(eEventable* owner, intptr_t id, int64_t delayTicks, eEventMessage* payload);
    void Remove(int slot, bool notify);
    void Kill(eEventable* owner, intptr_t id);
    void KillAll(eEventable* owner);
    void Tick(int64_t now, int64_t step);
    void ResetTime();
    void Clear();

    int64_t GetTickerTime() const { return m_tickerTime; }
    void SetTickerTime(int64_t ticks) { m_tickerTime = ticks; }
    size_t ArmedCount() const { return m_index.size(); }
    size_t SlotCount() const { return m_slots.size(); }
    const Slot& GetSlot(int i) const { return m_slots[size_t(i)]; }
    bool IsArmed(eEventable* owner, intptr_t id) const { return m_index.count(Key{id, owner}) != 0; }

    // Test reset: Clear and ticker time 0.
    void Reset();

    ~eTimerQueue();

private:
    eTimerQueue() = default;

    Index m_index;
    std::vector<int> m_free;
    std::vector<Slot> m_slots;
    int64_t m_tickerTime = 0;
    // Counts the Clear calls, so code that called a handler sees the table emptied.
    uint64_t m_generation = 0;
};
