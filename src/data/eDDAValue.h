// The typed value that crosses the reflection layer.
//
// A value holds the declared attributes of its property, the bytes of one
// variable and the descriptor of the type they belong to. Up to 12 bytes live
// in place; longer contents go to a heap block that the value keeps for later,
// shorter contents. Texts are stored with their terminating zero. Values are
// owned by whoever declares them and are not shared between threads.
#pragma once

#include "data/eDDAAttributes.h"
#include "data/eDDAType.h"

#include <cstdint>

namespace DDA {

class eValue
{
public:
    static constexpr uint32_t InlineCapacity = 12;

    eValue() = default;
    eValue(const eValue& other) { *this = other; }
    eValue& operator=(const eValue& other);
    ~eValue();

    eAttributes attributes;

    void SetRaw(const void* bytes, TypeDescriptor type, uint32_t length);
    void SetText(const char* text, TypeDescriptor type);
    // The stored text after an "UnpackStr" check; the shared empty text on a
    // mismatch that does not stop the program.
    const char* GetText(TypeDescriptor type) const;
    // Replaces the descriptor alone (the bytes stay): prepares FromString.
    void SetType(TypeDescriptor type) { m_type = type; }

    TypeDescriptor Type() const { return m_type; }
    const uint8_t* Data() const { return m_heap ? m_heap : m_inline; }
    uint8_t* Data() { return m_heap ? m_heap : m_inline; }
    uint32_t Length() const { return m_heap ? m_heapLength : m_inlineLength; }
    bool IsInline() const { return m_heap == nullptr; }

    void Reset();

    // Same type; floats within 0.00001; other types byte for byte.
    bool operator==(const eValue& other) const;
    bool operator!=(const eValue& other) const { return !(*this == other); }

private:
    uint8_t m_inline[InlineCapacity] = {};
    uint8_t m_inlineLength = 0;
    uint32_t m_heapLength = 0;
    uint32_t m_heapCapacity = 0;
    uint8_t* m_heap = nullptr;
    TypeDescriptor m_type = nullptr;
};

} // namespace DDA
