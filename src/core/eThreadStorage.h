// Per-thread instances and guarded values.
//
// eCriticalResource<T> is a value behind a recursive lock: Lock, use the value
// through Access, Unlock, all on one thread. eThreadStorage<T> gives each
// thread its own T, made on the thread's first Get; every instance is also
// listed (under a lock) so all of them are freed together when the storage
// is destroyed, normally at process end. Instances outlive their threads.
// Keep each storage as one function-local static of its module.
#pragma once

#include "platform/system/eThreadLocal.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace Core {

class eCriticalSectionBase
{
public:
    virtual ~eCriticalSectionBase() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

template <class T> class eCriticalResource : public eCriticalSectionBase
{
public:
    void Lock() override
    {
        m_section.lock();
        m_access = &m_value;
    }
    void Unlock() override
    {
        m_access = nullptr;
        m_section.unlock();
    }
    // The value while locked, null otherwise.
    T* Access() const { return m_access; }

private:
    T m_value{};
    T* m_access = nullptr;
    std::recursive_mutex m_section;
};

// Raises "Thread Storage Overflow : %1%" with the system code.
[[noreturn]] void RaiseThreadStorageOverflow(int errorCode);

template <class T> class eThreadStorage
{
public:
    eThreadStorage()
    {
        if (const int error = Platform::AllocThreadSlot(&m_slot))
            RaiseThreadStorageOverflow(error);
    }

    ~eThreadStorage()
    {
        m_all.Lock();
        for (T*& instance : *m_all.Access()) {
            delete instance;
            instance = nullptr;
        }
        m_all.Access()->clear();
        m_all.Unlock();
        m_alive = false;
        Platform::FreeThreadSlot(m_slot);
    }

    eThreadStorage(const eThreadStorage&) = delete;
    eThreadStorage& operator=(const eThreadStorage&) = delete;

    T* Get()
    {
        if (!m_alive) {
            // Used after the process-end release: a private instance, never listed.
            thread_local T late{};
            return &late;
        }
        if (void* existing = Platform::GetThreadSlot(m_slot))
            return static_cast<T*>(existing);
        T* created = new T();
        Platform::SetThreadSlot(m_slot, created);
        m_all.Lock();
        m_all.Access()->push_back(created);
        m_all.Unlock();
        return created;
    }

    // The calling thread's instance if it has one; never creates (crash handler).
    T* Find()
    {
        if (!m_alive)
            return nullptr;
        return static_cast<T*>(Platform::GetThreadSlot(m_slot));
    }

    size_t CountInstances()
    {
        m_all.Lock();
        const size_t count = m_all.Access()->size();
        m_all.Unlock();
        return count;
    }

private:
    Platform::ThreadSlot m_slot = 0;
    bool m_alive = true;
    eCriticalResource<std::vector<T*>> m_all;
};

} // namespace Core
