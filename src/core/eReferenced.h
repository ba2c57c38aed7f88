// Intrusive reference counting.
//
// Whether the last release deletes an object is decided when it is built:
// only objects made by eReferenced::operator new (heap-made, flag bit 0) start
// with one reference, owned by the creator, and die with their last release.
// Members, statics, stack objects and placement constructions start at zero
// and are never deleted by a release; their counts are bookkeeping. The mark
// is the block the allocator returned, so a counted object built for the
// constructor's arguments (a temporary, or another new object) never takes
// the new object's mark. Counts are
// plain 16-bit fields: a count may not be shared between threads, but each
// thread may create counted objects at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

class eReferenced
{
public:
    enum : uint16_t {
        FlagHeapMade = 1,      // the release to zero deletes the object
        FlagHeldByRepository = 2,
    };

    static void* operator new(size_t size);
    static void operator delete(void* memory) noexcept;
    // The same for classes aligned beyond the default.
    static void* operator new(size_t size, std::align_val_t alignment);
    static void operator delete(void* memory, std::align_val_t alignment) noexcept;
    // Placement construction stays possible and is not heap-made.
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    eReferenced();
    eReferenced(const eReferenced&) : eReferenced() {}
    eReferenced& operator=(const eReferenced&) { return *this; }
    virtual ~eReferenced() = default;

    virtual void OnHookA() {}
    virtual void OnHookB() {}

    // The most references a count holds; one more is a fatal error.
    static constexpr uint16_t kMaxCount = 65534;

    // Both check before the count moves: a fatal error a trap catches leaves
    // the count as it was, never wrapped (which would free a held object or
    // keep a dead one).
    void AddRef()
    {
        if (m_count >= kMaxCount)
            OverflowError();
        ++m_count;
    }
    void Release()
    {
        if (m_count == 0)
            UnderflowError();
        if (--m_count == 0 && (m_flags & FlagHeapMade))
            Destroy();
    }

    uint16_t GetRefCount() const { return m_count; }
    uint16_t GetRefFlags() const { return m_flags; }
    void SetRefFlag(uint16_t flag, bool on) { m_flags = uint16_t(on ? m_flags | flag : m_flags & ~flag); }

private:
    [[noreturn]] static void OverflowError();
    [[noreturn]] static void UnderflowError();
    void Destroy();

    uint16_t m_count;
    uint16_t m_flags;
};

// A counted handle: copying adds a reference, destruction and reset release one.
template <class T = eReferenced>
class eRefPtr
{
public:
    eRefPtr() = default;
    eRefPtr(T* object) : m_object(object) { if (m_object) m_object->AddRef(); }
    eRefPtr(const eRefPtr& other) : eRefPtr(other.m_object) {}
    ~eRefPtr() { Reset(); }

    eRefPtr& operator=(T* object)
    {
        Assign(m_object, object);
        return *this;
    }
    eRefPtr& operator=(const eRefPtr& other) { return *this = other.m_object; }

    // Takes over the creator's reference of a new object without adding one.
    static eRefPtr Adopt(T* object)
    {
        eRefPtr ptr;
        ptr.m_object = object;
        return ptr;
    }

    // Replaces a counted reference held in a plain slot.
    static void Assign(T*& slot, T* object)
    {
        if (slot == object)
            return;
        T* old = slot;
        slot = object;
        if (object)
            object->AddRef();
        if (old)
            old->Release();
    }

    void Reset()
    {
        T* old = m_object;
        m_object = nullptr;
        if (old)
            old->Release();
    }
    // Hands the held reference to the caller: what a factory that holds its
    // new object while a fatal error may unwind returns at the end.
    T* Detach()
    {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// A reference held across a call that may release the last other one (a
// callback, a raised event): the object then goes when the hold ends. One
// nobody counts yet (or one being destroyed) is not held.
template <class T>
class eHoldIfCounted
{
public:
    explicit eHoldIfCounted(T& object) : m_object(object), m_held(object.GetRefCount() > 0)
    {
        if (m_held)
            m_object.AddRef();
    }
    ~eHoldIfCounted()
    {
        if (m_held)
            m_object.Release();
    }
    eHoldIfCounted(const eHoldIfCounted&) = delete;
    eHoldIfCounted& operator=(const eHoldIfCounted&) = delete;
    // Whether this is the last reference left.
    bool IsLast() const
    {
        return m_held && (m_object.GetRefFlags() & eReferenced::FlagHeapMade) && m_object.GetRefCount() == 1;
    }

private:
    T& m_object;
    bool m_held;
};
