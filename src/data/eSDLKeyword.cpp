#include "data/eSDLKeyword.h"

#include "data/eSDLText.h"

#include "core/eAnsiCase.h"
#include "core/eTextChunks.h"

#include <atomic>

namespace {

// Bumped by every registration and release, so no remembered answer
// outlives a change of any list.
std::atomic<uint64_t> g_listsGeneration{1};

struct eRemembered
{
    const eSDLKeyword* list = nullptr;
    uint64_t generation = 0;
    uint64_t first = 0, second = 0; // the text's chunks, A-Z folded
    size_t length = 0;
    int32_t id = 0;
};

constexpr size_t kRemembered = 256;
constexpr size_t kLongestRemembered = 16;

} // namespace

eSDLKeyword* eSDLKeyword::Register(eSDLKeyword& node, eSDLKeyword*& head, const char* name, int32_t id)
{
    g_listsGeneration.fetch_add(1, std::memory_order_relaxed);
    node.m_name = name;
    node.m_id = id;
    if (!head) {
        node.m_next = nullptr;
        head = &node;
        return &node;
    }
    eSDLKeyword* last = head;
    for (;;) {
        if (last == &node)
            return &node;
        if (!last->m_next)
            break;
        last = last->m_next;
    }
    node.m_next = nullptr;
    last->m_next = &node;
    return &node;
}

void eSDLKeyword::Release(eSDLKeyword*& head)
{
    g_listsGeneration.fetch_add(1, std::memory_order_relaxed);
    eSDLKeyword* node = head;
    while (node) {
        eSDLKeyword* next = node->m_next;
        node->m_next = nullptr;
        node = next;
    }
    head = nullptr;
}

int32_t eSDLKeyword::FindId(const eSDLKeyword* list, const char* text)
{
    // The first letters are compared here, so most nodes cost one test.
    const char first = char(text[0] | 0x20);
    for (const eSDLKeyword* node = list; node; node = node->m_next)
        if (char(node->m_name[0] | 0x20) == first && SDL::EqualsNoCase(node->m_name, text))
            return node->m_id;
    return 0;
}

int32_t eSDLKeyword::FindId(const eSDLKeyword* list, const char* text, size_t length)
{
    if (!list || length == 0 || length > kLongestRemembered)
        return list ? FindId(list, text) : 0;
    thread_local eRemembered remembered[kRemembered];
    const uint64_t first = Core::AsciiLowerWord(Core::TextChunk(text, length, 0));
    const uint64_t second = length > 8 ? Core::AsciiLowerWord(Core::TextChunk(text, length, 8)) : 0;
    const uint64_t key = (first ^ second ^ length ^ uint64_t(uintptr_t(list))) * 0x9E3779B97F4A7C15ull;
    eRemembered& slot = remembered[key >> 56];
    const uint64_t generation = g_listsGeneration.load(std::memory_order_relaxed);
    if (slot.list == list && slot.generation == generation && slot.length == length && slot.first == first &&
        slot.second == second)
        return slot.id;
    slot = eRemembered{list, generation, first, second, length, FindId(list, text)};
    return slot.id;
}

const char* eSDLKeyword::FindName(const eSDLKeyword* list, int32_t id)
{
    for (const eSDLKeyword* node = list; node; node = node->m_next)
        if (node->m_id == id)
            return node->m_name;
    return nullptr;
}
