// The process-wide engine event dispatcher and event-name registry.
//
// Subscriber lists are arrays walked by index; a removal during delivery only
// blanks the entry, and the outermost dispatch of that id compacts the list,
// so no list shifts under a running loop. Receivers may send, post,
// subscribe, unsubscribe and destroy objects, themselves included. Posted
// messages wait for DispatchPending (the quant task calls it every run);
// messages posted during that pass wait for the next one. Main thread only.
#pragma once

#include "core/eEventMessage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class eEventDispatcher
{
public:
    static eEventDispatcher& Instance();

    void AddSubscriber(eEventable* object, int32_t id);
    void RemoveSubscriber(eEventable* object, int32_t id);
    // Blanks the object out of every list and cancels its posted messages.
    void Forget(eEventable* object);
    void Dispatch(eEventMessage& message);
    void Post(const eEventMessage& message) { m_pending.push_back(message); }
    void DispatchPending();

    // Test access.
    const std::vector<eEventable*>* Subscribers(int32_t id) const;
    size_t PendingCount() const { return m_pending.size(); }
    int Depth() const { return m_depth; }
    // Drops every list and pending message (tests only: live objects keep
    // their flags, and forgetting them afterwards is harmless).
    void Reset();

private:
    eEventDispatcher() = default;

    std::map<uint32_t, std::vector<eEventable*>> m_subscribers;
    std::vector<eEventMessage> m_pending;
    int m_depth = 0;
};

// Ids for names made at run time: the first new name gets 0x10000001.
int32_t GetEventIdByName(const std::string& name);
void ResetEventNames();
