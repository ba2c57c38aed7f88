// Objects that receive engine events and own timers.
//
// An eEventable subscribes to integer event ids and receives them through
// OnEvent; its timers (eTimerQueue) fire through OnTimer, and a delayed event
// comes back to it through OnEvent. The destructor kills the object's timers
// and, when it ever subscribed or was the target of a posted message, blanks
// it out of every subscriber list and cancels its posted messages, so neither
// the dispatcher nor the timer queue calls a destroyed object. Main thread.
#pragma once

#include "core/eEventMessage.h"

#include <cstdint>

class eEventable
{
public:
    enum : uint8_t {
        HasTimers = 1,   // may own timers: KillTimers walks the queue
        Subscribed = 2,  // may be in a list or the target of a posted message
    };

    eEventable() = default;
    // A copy has no subscriptions and no timers of its own.
    eEventable(const eEventable&) {}
    eEventable& operator=(const eEventable&) { return *this; }
    virtual ~eEventable();

    virtual void OnEvent(eEventMessage& message);
    virtual void OnTimer(int id);
    // A delayed event was cancelled or replaced; the record dies right after.
    virtual void OnTimerEventDropped(eEventMessage& message);

    void Subscribe(int32_t id, bool subscribe = true);

    // One-shot timer; arming an armed id moves its due time.
    void SetTimer(int id, int delayMs);
    // Takes ownership of a heap record delivered back to this object after
    // the delay. A zero key uses the record's address as its key.
    void PostDelayedEvent(eEventMessage* message, int delayMs, intptr_t key = 0);
    // Pointer-sized, so a delayed event keyed by its record can be killed too.
    void KillTimer(intptr_t id);
    void KillTimers();

    uint8_t GetEventFlags() const { return m_eventFlags; }

private:
    friend struct eEventMessage;
    uint8_t m_eventFlags = 0;
};
