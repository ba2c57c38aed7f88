/*
 * Keeps the open groups in a fixed array with a count, and the known groups in a separate list.
 * Push and Pop move the count, and entries at or above it are leftovers that Top never reads. The
 * stack does not consult the list, so groups can be pushed before RegisterGroups has run.
 */
#include "core/eProfilerMemory.h"

#include "core/eErrors.h"
#include "core/eFormat.h"

namespace Memory {

constinit const Group global("global");
constinit const Group core("core");
constinit const Group mainloop("mainloop");
constinit const Group render("render");
constinit const Group quant("quant");
constinit const Group scene_reload("scene_reload");

namespace {
int g_count = 0;
const Group* g_entries[Stack::kCapacity] = {};
std::vector<const Group*> g_groups;
} // namespace

void RegisterGroups()
{
    if (!g_groups.empty())
        return;
    g_groups = {&global, &core, &mainloop, &render, &quant, &scene_reload};
}

void ReleaseGroups()
{
    // clear alone would keep the capacity; the second call asks for the memory to be given back.
    g_groups.clear();
    g_groups.shrink_to_fit();
}

const std::vector<const Group*>& Groups()
{
    return g_groups;
}

void Stack::Push(const Group& group)
{
    if (g_count >= kCapacity)
        Core::RaiseFatalError("eProfilerMemory", 67, "Memory::Stack - overflow");
    g_entries[g_count++] = &group;
}

void Stack::Pop(const Group& group)
{
    if (g_count < 1)
        Core::RaiseFatalError("eProfilerMemory", 73, "Memory::Stack - underflow");
    // Compares addresses, not names: another Group object with the same text does not match.
    if (g_entries[g_count - 1] != &group)
        Core::RaiseFatalErrorFormat("eProfilerMemory", 75,
                                    Core::format("Memory::Stack - wrong closing group (%s)") % group.Name());
    --g_count;
}

int Stack::Count()
{
    return g_count;
}

const Group* Stack::Top()
{
    return g_count > 0 ? g_entries[g_count - 1] : nullptr;
}

void Stack::Reset()
{
    g_count = 0;
}

} // namespace Memory
