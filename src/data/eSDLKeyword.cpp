#include "data/eSDLKeyword.h"

#include "data/eSDLText.h"

eSDLKeyword* eSDLKeyword::Register(eSDLKeyword& node, eSDLKeyword*& head, const char* name, int32_t id)
{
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

const char* eSDLKeyword::FindName(const eSDLKeyword* list, int32_t id)
{
    for (const eSDLKeyword* node = list; node; node = node->m_next)
        if (node->m_id == id)
            return node->m_name;
    return nullptr;
}
