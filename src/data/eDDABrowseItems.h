// Choice lists of entries that offer allowed values.
//
// A list is never stored with its entry: GetBrowseItems empties and refills
// the calling thread's one list from the attribute set's choice source. So a
// list obtained earlier on a thread is changed by the next request on that
// thread (including the ones a conversion of an enumerated value makes):
// use it at once. Named choice providers are registered by the property
// editor at start-up and looked up without regard to case.
#pragma once

#include "data/eDDAAttributes.h"
#include "data/eDDAString.h"

#include <string>
#include <vector>

namespace DDA {

class eBrowseItems
{
public:
    void AddString(const char* text) { m_items.emplace_back(text); }
    void AddString(const std::string& text) { m_items.emplace_back(text.c_str()); }
    // Index of the first item equal byte for byte, or -1.
    int Find(const char* text) const;
    // Byte-wise order: upper-case letters before lower-case ones.
    void Sort();
    void Clear() { m_items.clear(); }

    int Size() const { return int(m_items.size()); }
    const char* Text(int index) const { return m_items[size_t(index)].c_str(); }

private:
    std::vector<eInlineString> m_items;
};

// The calling thread's list, filled for the attribute set; the argument is
// handed to the list function unchanged (the combo box passes 1, others 0).
eBrowseItems& GetBrowseItems(const eAttributes& attributes, int argument);

// Choice providers (choice kind NamedProvider). The presentation function is
// the property editor's business and is only kept here.
struct eChoiceProvider
{
    const char* name;
    void* presentation;
    BrowseFunction list;
};
void RegisterChoiceProvider(const char* name, void* presentation, BrowseFunction list);
const eChoiceProvider* FindChoiceProvider(const char* name);
void ResetChoiceProviders();

} // namespace DDA
