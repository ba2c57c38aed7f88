// Objects that get one call per simulation quant outside the entity list
// (animation systems, particle views), one registry per item class.
//
// An item's slot index is -1 while not registered, -2 while it waits in the
// pending list, and its position in the registry's array once placed there.
// The array never shifts while items come and go: removal nulls the entry and
// remembers its index, additions wait in the pending list until a flush at a
// safe point, which reuses the most recently freed index first. RunPass
// flushes, calls Quant on every entry in slot order, and flushes again; an
// item registered or removed during the pass is safe (the pass reads the
// array by index and skips null entries). Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class eSyncer;

template <class T>
class eQuantable
{
public:
    static constexpr int32_t kNotRegistered = -1;
    static constexpr int32_t kPending = -2;

    eQuantable() = default;
    eQuantable(const eQuantable&) = delete;
    eQuantable& operator=(const eQuantable&) = delete;
    virtual ~eQuantable()
    {
        if (m_slot != kNotRegistered)
            Toggle();
    }

    // Registers an unregistered item, unregisters a pending or registered one.
    virtual void Toggle()
    {
        Registry& registry = GetRegistry();
        if (m_slot == kNotRegistered) {
            registry.pending.push_back(this);
            m_slot = kPending;
        } else if (m_slot == kPending) {
            auto& pending = registry.pending;
            pending.erase(std::find(pending.begin(), pending.end(), this));
            m_slot = kNotRegistered;
        } else {
            registry.items[size_t(m_slot)] = nullptr;
            registry.freeSlots.push_back(uint32_t(m_slot));
            m_slot = kNotRegistered;
        }
    }
    // The per-quant work.
    virtual void Quant() {}
    // Asks for what the quants of the items from next on will read, while
    // the one before runs; entries may be null. An item class may replace it
    // to reach further into its items.
    static void PrefetchQuant(eQuantable* const* items, size_t next, size_t end)
    {
        if (next + 1 < end)
            __builtin_prefetch(items[next + 1]);
    }
    virtual void WriteSyncState(eSyncer& syncer) { (void)syncer; }

    int32_t GetQuantSlot() const { return m_slot; }
    // Pending counts as registered: it runs from the next flush on.
    bool IsQuantRegistered() const { return m_slot != kNotRegistered; }
    void SetQuantRegistered(bool on)
    {
        if (on != IsQuantRegistered())
            Toggle();
    }

    // Places every pending item, reusing the most recently freed index first.
    static void Flush()
    {
        Registry& registry = GetRegistry();
        for (eQuantable* item : registry.pending) {
            if (!registry.freeSlots.empty()) {
                item->m_slot = int32_t(registry.freeSlots.back());
                registry.freeSlots.pop_back();
                registry.items[size_t(item->m_slot)] = item;
            } else {
                item->m_slot = int32_t(registry.items.size());
                registry.items.push_back(item);
            }
        }
        registry.pending.clear();
    }

    static void RunPass()
    {
        Flush();
        Registry& registry = GetRegistry();
        for (size_t i = 0; i < registry.items.size(); ++i) {
            // The items lie apart on the heap: the next ones are fetched
            // while one runs.
            T::PrefetchQuant(registry.items.data(), i + 1, registry.items.size());
            if (eQuantable* item = registry.items[i])
                item->Quant();
        }
        Flush();
    }

    // Items placed in the array plus those waiting.
    static int LiveCount()
    {
        const Registry& registry = GetRegistry();
        return int(registry.items.size() - registry.freeSlots.size() + registry.pending.size());
    }

    // Forgets every item (tests); the items count as unregistered afterwards.
    static void ResetRegistry()
    {
        Registry& registry = GetRegistry();
        for (eQuantable* item : registry.items)
            if (item)
                item->m_slot = kNotRegistered;
        for (eQuantable* item : registry.pending)
            item->m_slot = kNotRegistered;
        registry = Registry();
    }

private:
    struct Registry
    {
        std::vector<eQuantable*> items;
        std::vector<uint32_t> freeSlots; // wider than 16 bits: no wrap past 65535 items
        std::vector<eQuantable*> pending;
    };
    static Registry& GetRegistry()
    {
        static Registry registry;
        return registry;
    }

    int32_t m_slot = kNotRegistered;
};
