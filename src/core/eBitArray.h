// A bit set over a fixed index range with a fast next-set-bit search.
//
// lowest and highest are bounds, not exact values: setting a bit widens them,
// clearing one leaves them, so a search never looks past highest. Indexes
// must lie in [0, size); plain value code, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class eBitArray
{
public:
    void Init(int size);
    void Set(int index, bool on);
    bool Get(int index) const { return (m_words[size_t(index) >> 5] >> (index & 31)) & 1u; }
    // The smallest set index above the given one, or -1.
    int FindNextSet(int index) const;
    // The first position of an iteration from start (see the .cpp); -1 ends it.
    static int Begin(const eBitArray* array, int start);

    int Count() const { return m_count; }
    int Lowest() const { return m_lowest; }
    int Highest() const { return m_highest; }
    int Size() const { return m_size; }

private:
    int m_count = 0;
    int m_lowest = 0;
    int m_highest = -1;
    int m_size = 0;
    std::vector<uint32_t> m_words;
};
