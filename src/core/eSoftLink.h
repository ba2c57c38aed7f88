// Soft links: references that read null once their target is destroyed.
//
// A SoftLinkable keeps the head of a singly linked list of the links that
// point at it, newest first; its destructor (run after the derived ones)
// empties every link. A link is either empty or entered in exactly one
// target's list. Plain fields, no locks: main thread only.
#pragma once

class SoftLinkBase;

class SoftLinkable
{
public:
    SoftLinkable() = default;
    // A copy is a new object: links to the original stay with the original.
    SoftLinkable(const SoftLinkable&) {}
    SoftLinkable& operator=(const SoftLinkable&) { return *this; }
    virtual ~SoftLinkable();

private:
    friend class SoftLinkBase;
    SoftLinkBase* m_links = nullptr;
};

// The untyped part of every SoftLink<T>.
class SoftLinkBase
{
protected:
    SoftLinkBase() = default;
    explicit SoftLinkBase(SoftLinkable* target) { Link(target); }
    SoftLinkBase(const SoftLinkBase& other) { Link(other.m_target); }
    ~SoftLinkBase()
    {
        if (m_target)
            Unlink();
    }

    void Assign(SoftLinkable* target)
    {
        if (target == m_target)
            return;
        if (m_target)
            Unlink();
        Link(target);
    }

    SoftLinkable* m_target = nullptr;

private:
    friend class SoftLinkable;

    void Link(SoftLinkable* target)
    {
        m_target = target;
        m_next = nullptr;
        m_prev = nullptr;
        if (target) {
            m_next = target->m_links;
            if (m_next)
                m_next->m_prev = this;
            target->m_links = this;
        }
    }
    void Unlink();

    SoftLinkBase* m_next = nullptr;
    SoftLinkBase* m_prev = nullptr;
};

template <class T>
class SoftLink : private SoftLinkBase
{
public:
    SoftLink() = default;
    SoftLink(T* target) : SoftLinkBase(ToLinkable(target)) {}
    SoftLink(const SoftLink& other) : SoftLinkBase(other) {}

    SoftLink& operator=(T* target)
    {
        Assign(ToLinkable(target));
        return *this;
    }
    SoftLink& operator=(const SoftLink& other)
    {
        Assign(other.m_target);
        return *this;
    }

    T* Get() const { return m_target ? static_cast<T*>(m_target) : nullptr; }
    T* operator->() const { return Get(); }
    operator T*() const { return Get(); }

private:
    static SoftLinkable* ToLinkable(T* target) { return target; }
};
