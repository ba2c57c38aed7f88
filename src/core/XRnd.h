// The tagged random generator of the engine.
//
// One linear congruential generator type with two instances: XRnd::local for
// drawing and the interface, XRnd::synced for the simulation. Exactly one is
// current; the quant control makes the synchronised one current for each
// quant. Every draw made while XRnd::synced is current stores its call-site
// tag ("rnd:...") in a ring of 4096 entries, so a desync can be traced to the
// code that drew. XRnd::synced is never seeded: its sequence runs on from the
// process start through every mission. Main thread only, no locks.
#pragma once

#include <cstdint>

class XRnd
{
public:
    constexpr XRnd() = default;

    uint32_t Seed() const { return m_seed; }
    uint32_t Count() const { return m_count; }
    // The count is kept: it counts draws, not seeds.
    void SetSeed(uint32_t seed) { m_seed = seed; }

    // One step; returns the top 24 bits of the new state.
    uint32_t Step()
    {
        ++m_count;
        m_seed = m_seed * 2147001325u + 715136305u;
        return m_seed >> 8;
    }
    void Restore(uint32_t seed, uint32_t count)
    {
        m_seed = seed;
        m_count = count;
    }

    // The seed 2^log2Steps steps on from the given one (the sequence's
    // period is 2^32).
    static constexpr uint32_t Ahead(uint32_t seed, unsigned log2Steps)
    {
        uint32_t multiplier = 2147001325u, increment = 715136305u;
        for (unsigned i = 0; i < log2Steps; ++i) {
            increment = increment * multiplier + increment;
            multiplier *= multiplier;
        }
        return seed * multiplier + increment;
    }

    static XRnd synced;
    static XRnd local;

    static XRnd& Current() { return *s_current; }
    static bool IsSyncedCurrent() { return s_current == &synced; }
    // Returns the previous current instance.
    static XRnd* SetCurrent(XRnd* instance);

    // The draw forms: one step of the current instance, tagged while synced.
    static uint32_t Draw(const char* tag);
    // v mod n; 0 without a step when n is 0.
    static uint32_t Below(uint32_t n, const char* tag) { return n ? Draw(tag) % n : 0; }
    // In [0, 1).
    static float Fraction(const char* tag) { return float(Draw(tag)) / 16777216.0f; }
    // Strictly between -1 and 1, never 0.
    static float Symmetric(const char* tag)
    {
        return (float(int32_t(Draw(tag)) - 8388608) + 0.5f) / 8388608.0f;
    }
    // centre without a step when the half-width is 0.
    static float Spread(float centre, float halfWidth, const char* tag)
    {
        return halfWidth == 0.0f ? centre : centre + halfWidth * Symmetric(tag);
    }

    // Test reset: both instances to 0, the local one current, the ring empty.
    static void ResetAll();

private:
    uint32_t m_seed = 0;
    uint32_t m_count = 0;

    static XRnd* s_current;
};

// The ring of call-site tags of synchronised draws; nothing in the game reads it.
class XRndTagRing
{
public:
    static constexpr int Size = 4096;

    static void Record(const char* tag)
    {
        s_entries[s_position] = tag;
        s_position = (s_position + 1) & (Size - 1);
    }
    static const char* Entry(int i) { return s_entries[i]; }
    static int Position() { return s_position; }
    static void Reset();

private:
    static const char* s_entries[Size];
    static int s_position;
};

inline uint32_t XRnd::Draw(const char* tag)
{
    const uint32_t v = s_current->Step();
    if (s_current == &synced)
        XRndTagRing::Record(tag);
    return v;
}

// Draws inside the scope come from the local instance, seeded with the given
// seed or, without one, going on from its own; at its end the instance that
// was current is current again with the seed and count it had, so its
// sequence is undisturbed.
class XRndScope
{
public:
    XRndScope();
    explicit XRndScope(uint32_t seed);
    ~XRndScope();
    XRndScope(const XRndScope&) = delete;
    XRndScope& operator=(const XRndScope&) = delete;

private:
    XRnd* m_previous;
    uint32_t m_seed;
    uint32_t m_count;
};

namespace eRandom {
// Cosmetic code's scope: the local generator current, the one before given
// back its seed and count.
using LocalScope = XRndScope;
} // namespace eRandom
