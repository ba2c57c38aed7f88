// Event delivery: objects with a long-lived interest in a game entity
// register on its sender with a mask of the events they want (1 standing
// changed, 2 left play, 4 destroyed; the masks sent are 1, 3 and 7) and are
// called when a matching mask is delivered, newest registration first.
//
// The sender owns only its list. A receiver may remove itself or others and
// add new receivers while it is called: removed entries are skipped and
// dropped after the walk, added ones wait for the next delivery. A delivery
// made from inside a receiver runs as well. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Entity::Delivery {

class eSender;

struct eEvent
{
    uint32_t mask = 0;
    eSender* sender = nullptr;
};

class eReceiver
{
public:
    virtual ~eReceiver() = default;
    virtual void OnDelivery(const eEvent& event) = 0;
};

class eSender
{
public:
    eSender() = default;
    virtual ~eSender() = default;
    eSender(const eSender&) = delete;
    eSender& operator=(const eSender&) = delete;

    void Add(uint32_t mask, eReceiver* receiver);
    void Remove(eReceiver* receiver);
    void Deliver(uint32_t mask);
    size_t ReceiverCount() const;

private:
    struct eEntry
    {
        uint32_t mask;
        eReceiver* receiver;
    };
    void Compact();

    std::vector<eEntry> m_entries;
    int m_depth = 0;
    bool m_compact = false;
};

} // namespace Entity::Delivery
