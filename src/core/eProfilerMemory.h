// Memory profiler groups: the named phases of the process.
//
// The six groups ("global", "core", "mainloop", "render", "quant",
// "scene_reload") are constants. Entering a phase pushes its group on one
// process-wide stack of at most 30 and leaving pops it; every imbalance
// (overflow, underflow, closing a group that is not the innermost) is a
// fatal error. Allocations are not counted. The start-up lists the six in
// their order (RegisterGroups) and empties the list at exit. Main thread
// only (drawing runs on it too); not locked.
#pragma once

#include <vector>

namespace Memory {

class Group
{
public:
    constexpr explicit Group(const char* name) : m_name(name) {}
    const char* Name() const { return m_name; }

private:
    const char* m_name;
};

extern const Group global;
extern const Group core;
extern const Group mainloop;
extern const Group render;
extern const Group quant;
extern const Group scene_reload;

// Appends the six groups to the list, "global" first; a second call does nothing.
void RegisterGroups();
void ReleaseGroups();
// The listed groups, in their order.
const std::vector<const Group*>& Groups();

class Stack
{
public:
    static constexpr int kCapacity = 30;

    static void Push(const Group& group);
    static void Pop(const Group& group);
    static int Count();
    // The innermost open group, or null.
    static const Group* Top();
    // Empties the stack (tests).
    static void Reset();
};

// Pushes a group for the lifetime of the object.
class Scope
{
public:
    explicit Scope(const Group& group) : m_group(group) { Stack::Push(group); }
    ~Scope() noexcept(false) { Stack::Pop(m_group); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const Group& m_group;
};

} // namespace Memory
