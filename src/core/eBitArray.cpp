/*
 * Keeps a set of indexes as bits in 32-bit words, with a count and outer bounds that shorten
 * searches. Init must run before Set, which expects an index from 0 to size - 1.
 */
#include "core/eBitArray.h"

#include <algorithm>

void eBitArray::Init(int size)
{
    m_size = size;
    // Empty bounds are inverted so that the first Set moves both to its index.
    m_lowest = size;
    m_highest = -1;
    m_count = 0;
    m_words.assign(size_t((size + 31) / 32), 0u);
}

void eBitArray::Set(int index, bool on)
{
    uint32_t& word = m_words[size_t(index) >> 5];
    const uint32_t bit = 1u << (index & 31);
    if (((word & bit) != 0) == on)
        return;
    if (on) {
        word |= bit;
        ++m_count;
        m_highest = std::max(m_highest, index);
        m_lowest = std::min(m_lowest, index);
    } else {
        // The bounds are not narrowed on clearing; they may be too wide but still enclose the set
        // bits.
        word &= ~bit;
        --m_count;
    }
}

int eBitArray::FindNextSet(int index) const
{
    int i = index + 1;
    if (i > m_highest)
        return -1;
    if (i < 0)
        i = 0;
    size_t w = size_t(i) >> 5;
    // With i = 35 and bit 40 set, word 1 shifted by 3 has its lowest bit at 5, giving 40.
    uint32_t bits = m_words[w] >> (i & 31);
    if (bits)
        return i + __builtin_ctz(bits);
    for (++w; int(w << 5) <= m_highest; ++w)
        if (m_words[w])
            return int(w << 5) + __builtin_ctz(m_words[w]);
    return -1;
}

// A negative start is its own position; otherwise the first set index at or
// after both the start and lowest.
int eBitArray::Begin(const eBitArray* array, int start)
{
    if (start < 0)
        return start;
    // FindNextSet looks strictly after its argument, so 1 is subtracted to include the start
    // itself.
    if (array && array->m_count > 0)
        return array->FindNextSet(std::max(start, array->m_lowest) - 1);
    return -1;
}
