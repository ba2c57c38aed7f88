// The two small text holders of the reflection layer.
//
// eString: one pointer; the empty value is a shared static text that is never
// freed, so default construction and clearing never allocate.
// eInlineString: 32 bytes, up to 26 characters stored in place, longer texts
// on the heap; used for choice-list items and vector item names.
// Plain values, owned by whoever holds them; not shared between threads.
#pragma once

#include <cstdint>
#include <cstring>

namespace DDA {

class eString
{
public:
    eString() = default;
    eString(const char* text) { Assign(text); }
    eString(const eString& other) { Assign(other.m_text); }
    eString& operator=(const eString& other);
    ~eString();

    void Assign(const char* text);
    const char* c_str() const { return m_text; }
    bool IsEmpty() const { return m_text[0] == 0; }
    bool IsShared() const { return m_text == SharedEmpty(); }

    static const char* SharedEmpty();

private:
    const char* m_text = SharedEmpty();
};

class eInlineString
{
public:
    static constexpr uint32_t InlineCapacity = 27; // bytes, terminator included

    eInlineString() { m_inline[0] = 0; m_inline[InlineCapacity] = 0; }
    eInlineString(const char* text) : eInlineString() { Assign(text); }
    eInlineString(const eInlineString& other) : eInlineString() { Assign(other.c_str()); }
    eInlineString& operator=(const eInlineString& other);
    ~eInlineString();

    void Assign(const char* text);
    // Writable storage of at least length bytes; the stored length becomes length.
    char* Reserve(uint32_t length);
    // Stored length, terminator included (0 for a never assigned holder).
    uint32_t Length() const;
    const char* c_str() const { return m_heap ? m_heap : m_inline; }
    bool IsInline() const { return m_heap == nullptr; }

    bool operator==(const eInlineString& other) const { return std::strcmp(c_str(), other.c_str()) == 0; }
    bool operator<(const eInlineString& other) const { return std::strcmp(c_str(), other.c_str()) < 0; }

private:
    union {
        char m_inline[InlineCapacity + 1];
        struct { uint32_t m_heapLength; uint32_t m_heapCapacity; };
    };
    char* m_heap = nullptr;
};

} // namespace DDA
