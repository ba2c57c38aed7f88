// Keyword lists of the structured text format.
//
// A keyword list maps the field and block names of one class to small integer
// ids: loaders switch on the id, the writer turns an id back into its name. A
// list is a pointer to its first node; nodes are static objects that live for
// the whole run and are appended in registration order by the module's
// registration function. Names compare ignoring letter case; id 0 is never
// registered and means "no keyword". Registration is main-thread only; lookups
// are read-only walks and may run on any thread once registration is done.
#pragma once

#include <cstddef>
#include <cstdint>

class eSDLKeyword
{
public:
    eSDLKeyword() = default;
    // Appends this node to the list (see Register).
    eSDLKeyword(eSDLKeyword*& head, const char* name, int32_t id) { Register(*this, head, name, id); }
    eSDLKeyword(const eSDLKeyword&) = delete;
    eSDLKeyword& operator=(const eSDLKeyword&) = delete;

    // Stores name and id into the node and links it behind the list's last
    // node. A node already in the list stays where it is, so a registration
    // function may run again (tests) without making a cycle.
    static eSDLKeyword* Register(eSDLKeyword& node, eSDLKeyword*& head, const char* name, int32_t id);
    // Empties a list (release table and tests); the nodes are unlinked.
    static void Release(eSDLKeyword*& head);

    // Id of the first node whose name equals the text ignoring case; 0 if none.
    static int32_t FindId(const eSDLKeyword* list, const char* text);
    // The same for a text of known length, not terminated, through a per-thread
    // hash table of the list's names that any registration or release renews.
    static int32_t FindId(const eSDLKeyword* list, const char* text, size_t length);
    // Name of the first node with the id; null if none.
    static const char* FindName(const eSDLKeyword* list, int32_t id);

    const char* Name() const { return m_name; }
    int32_t Id() const { return m_id; }
    const eSDLKeyword* Next() const { return m_next; }

private:
    const char* m_name = nullptr;
    int32_t m_id = 0;
    eSDLKeyword* m_next = nullptr;
};

// The keyword stack of a reader or writer: only the top list classifies names.
using eSDLKeywordList = const eSDLKeyword*;
