// A game-time deadline embedded by value in game objects.
//
// One int: the game time in ms at which it expires, 0 when not armed (a
// started timer whose deadline comes out as 0 is armed for 1 instead). Tests
// are one load and one unsigned compare against game time; there is no
// registration. In text files a timer is the seconds remaining, -1 when not
// armed (the text form is defined with the reader, in data). Main thread
// only, like game time.
#pragma once

#include <cstdint>

class eSDLReader;
class eSDLWriter;

class eQuantTimer
{
public:
    eQuantTimer() = default;
    explicit eQuantTimer(int32_t deadline) : m_deadline(deadline) {}

    // Without random: now + delay. With random: now + a draw in 0..delay-1,
    // tagged "rnd:ttg.shift" while the synchronised generator is current.
    void Start(int32_t delayMs, bool random = false);
    void StartSeconds(float seconds);
    void Stop() { m_deadline = 0; }

    bool IsArmed() const { return m_deadline != 0; }
    // Disarms and answers true once the deadline is reached.
    bool IsReached();
    bool IsReachedOrUnarmed();
    // Fires at once when unarmed (then at a random phase), then once per
    // period without drift.
    bool TickPeriodic(float periodSeconds);
    // The same with a phase that comes from the key (an id), not from a
    // generator: for timers ticked while drawing, which must never draw from
    // the synchronised generator (nor make a quant's draws depend on whether
    // a frame was drawn before it).
    bool TickPeriodic(float periodSeconds, uint32_t phaseKey);
    // A deadline at least 1 ms ahead moves back by whole periods until it
    // lies in the past, so the next test finds it due.
    void PullDue(int32_t periodMs);
    float RemainingSeconds() const;
    // For a value that holds a start time rather than a deadline.
    int32_t GetElapsed() const;

    // The text form: seconds remaining, negative for not armed.
    void FromSeconds(float remaining);
    float ToSeconds() const;
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer) const;

    int32_t GetDeadline() const { return m_deadline; }
    void SetDeadline(int32_t deadline) { m_deadline = deadline; }
    bool operator==(const eQuantTimer& other) const { return m_deadline == other.m_deadline; }

private:
    void Arm(uint32_t deadline);
    // Due: armed one period on, true.
    bool NextPeriod(int32_t periodMs);

    int32_t m_deadline = 0;
};
