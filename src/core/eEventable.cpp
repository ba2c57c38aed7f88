/*
 * Connects an object to the dispatcher and the timer queue, and implements sending and posting of
 * messages. Two flag bits record whether either may still hold a pointer to the object, so the
 * destructor can skip needless cleanup.
 */
#include "core/eEventable.h"

#include "core/eClockTicks.h"
#include "core/eEventDispatcher.h"
#include "core/eTimerQueue.h"

eEventable::~eEventable()
{
    KillTimers();
    if (m_eventFlags & Subscribed)
        eEventDispatcher::Instance().Forget(this);
}

void eEventable::OnEvent(eEventMessage&) {}
void eEventable::OnTimer(int) {}
void eEventable::OnTimerEventDropped(eEventMessage&) {}

void eEventable::Subscribe(int32_t id, bool subscribe)
{
    if (subscribe) {
        m_eventFlags |= Subscribed;
        eEventDispatcher::Instance().AddSubscriber(this, id);
    } else {
        // The Subscribed bit stays set, as other lists or posted messages may still refer to this
        // object.
        eEventDispatcher::Instance().RemoveSubscriber(this, id);
    }
}

void eEventable::SetTimer(int id, int delayMs)
{
    m_eventFlags |= HasTimers;
    eTimerQueue::Instance().Add(this, id, MsToTicks(float(delayMs)), nullptr);
}

void eEventable::PostDelayedEvent(eEventMessage* message, int delayMs, intptr_t key)
{
    m_eventFlags |= HasTimers;
    const intptr_t id = key ? key : eEventMessage::FromPointer(message);
    eTimerQueue::Instance().Add(this, id, MsToTicks(float(delayMs)), message);
}

void eEventable::KillTimer(intptr_t id)
{
    eTimerQueue::Instance().Kill(this, id);
}

void eEventable::KillTimers()
{
    if (!(m_eventFlags & HasTimers))
        return;
    // Cleared first, so a timer armed while KillAll runs would set the bit again.
    m_eventFlags &= uint8_t(~HasTimers);
    eTimerQueue::Instance().KillAll(this);
}

void eEventMessage::Send(eEventable* to)
{
    target = to;
    eEventDispatcher::Instance().Dispatch(*this);
}

void eEventMessage::Post(eEventable* to)
{
    target = to;
    // Marks even a target that never subscribed, so its destructor calls Forget and the message is
    // cancelled.
    if (to)
        to->m_eventFlags |= eEventable::Subscribed;
    eEventDispatcher::Instance().Post(*this);
}
