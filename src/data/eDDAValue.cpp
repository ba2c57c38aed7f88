/*
 * Keeps the bytes of one variable in place or in a heap block. Texts and copies go through SetRaw,
 * which picks the buffer; whether m_heap is set decides which buffer and which length count. A
 * block stays in use for shorter contents until growth, assignment, Reset or the destructor frees
 * it.
 */
#include "data/eDDAValue.h"

#include "data/eDDACheck.h"
#include "data/eDDAString.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace DDA {

eValue& eValue::operator=(const eValue& other)
{
    // Needed because the own block is freed before the other value's bytes are read.
    if (this == &other)
        return *this;
    attributes = other.attributes;
    // Freed first, so a copy of up to 12 bytes is always inline.
    std::free(m_heap);
    m_heap = nullptr;
    m_heapLength = m_heapCapacity = 0;
    m_inlineLength = 0;
    SetRaw(other.Data(), other.m_type, other.Length());
    return *this;
}

eValue::~eValue()
{
    std::free(m_heap);
}

void eValue::SetRaw(const void* bytes, TypeDescriptor type, uint32_t length)
{
    uint32_t capacity = m_heap ? m_heapCapacity : InlineCapacity;
    uint8_t* target;
    // 12 bytes still fit in place, 13 need a block; a 4-byte value set afterwards stays in that
    // block with length 4.
    if (length > capacity) {
        std::free(m_heap);
        m_heap = static_cast<uint8_t*>(std::malloc(length));
        m_heapLength = m_heapCapacity = length;
        target = m_heap;
    } else if (m_heap) {
        m_heapLength = length;
        target = m_heap;
    } else {
        m_inlineLength = uint8_t(length);
        target = m_inline;
    }
    m_type = type;
    if (length && bytes)
        std::memmove(target, bytes, length);
}

void eValue::SetText(const char* text, TypeDescriptor type)
{
    if (!text)
        text = "";
    SetRaw(text, type, uint32_t(std::strlen(text)) + 1);
}

const char* eValue::GetText(TypeDescriptor type) const
{
    // The length counts the terminator: "abc" has length 4 and its byte 3 must be zero.
    if (!CheckType("UnpackStr", m_type, type) || Length() == 0 || Data()[Length() - 1] != 0)
        return eString::SharedEmpty();
    return reinterpret_cast<const char*>(Data());
}

void eValue::Reset()
{
    attributes = eAttributes();
    m_type = nullptr;
    std::free(m_heap);
    m_heap = nullptr;
    m_heapLength = m_heapCapacity = 0;
    m_inlineLength = 0;
}

bool eValue::operator==(const eValue& other) const
{
    if (m_type != other.m_type)
        return false;
    // The tolerance needs two complete floats; other lengths are compared as bytes.
    if (m_type && *m_type == typeid(float) && Length() == sizeof(float) && other.Length() == sizeof(float)) {
        float a, b;
        std::memcpy(&a, Data(), sizeof a);
        std::memcpy(&b, other.Data(), sizeof b);
        return std::fabs(a - b) <= 0.00001f;
    }
    return Length() == other.Length() && std::memcmp(Data(), other.Data(), Length()) == 0;
}

} // namespace DDA
