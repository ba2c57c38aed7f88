/*
 * Implements the storage of the two text holders: who owns a block, when it is freed and where a
 * length is kept. Assign does the work for both, and constructors and assignment operators go
 * through it.
 */
#include "data/eDDAString.h"

#include <cstdlib>

namespace DDA {

namespace {
// The address of this text, not its content, marks a value without a heap block; the destructor
// and Assign compare against it before freeing.
const char g_sharedEmpty[1] = {0};
}

const char* eString::SharedEmpty() { return g_sharedEmpty; }

eString& eString::operator=(const eString& other)
{
    if (this != &other)
        Assign(other.m_text);
    return *this;
}

eString::~eString()
{
    if (m_text != g_sharedEmpty)
        std::free(const_cast<char*>(m_text));
}

void eString::Assign(const char* text)
{
    // The source may be our own text: copy before freeing.
    const char* previous = m_text;
    if (!text || !*text) {
        m_text = g_sharedEmpty;
    } else {
        size_t length = std::strlen(text) + 1;
        char* copy = static_cast<char*>(std::malloc(length));
        std::memcpy(copy, text, length);
        m_text = copy;
    }
    if (previous != g_sharedEmpty)
        std::free(const_cast<char*>(previous));
}

eInlineString& eInlineString::operator=(const eInlineString& other)
{
    if (this != &other)
        Assign(other.c_str());
    return *this;
}

eInlineString::~eInlineString()
{
    std::free(m_heap);
}

uint32_t eInlineString::Length() const
{
    // In place, the length sits in the byte after the 27 text bytes. The union's heap length may
    // be read only while m_heap is set.
    return m_heap ? m_heapLength : uint8_t(m_inline[InlineCapacity]);
}

char* eInlineString::Reserve(uint32_t length)
{
    uint32_t capacity = m_heap ? m_heapCapacity : InlineCapacity;
    // Old content is not carried over. 26 characters need 27 bytes and stay in place; 27
    // characters need 28 and move to the heap.
    if (length > capacity) {
        std::free(m_heap);
        m_heap = static_cast<char*>(std::malloc(length));
        m_heapLength = length;
        m_heapCapacity = length;
        return m_heap;
    }
    if (m_heap) {
        // A holder that once needed the heap keeps its block for shorter texts.
        m_heapLength = length;
        return m_heap;
    }
    m_inline[InlineCapacity] = char(length);
    return m_inline;
}

void eInlineString::Assign(const char* text)
{
    if (!text)
        text = "";
    uint32_t length = uint32_t(std::strlen(text)) + 1;
    if (text >= c_str() && text < c_str() + Length()) {
        // Assigning from our own storage: Reserve may free it.
        char* copy = static_cast<char*>(std::malloc(length));
        std::memcpy(copy, text, length);
        std::memcpy(Reserve(length), copy, length);
        std::free(copy);
        return;
    }
    std::memcpy(Reserve(length), text, length);
}

} // namespace DDA
