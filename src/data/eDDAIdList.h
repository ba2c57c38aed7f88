// A list of identifiers kept with its owner: one reflected value made of the
// identifiers' bytes, written to text as a run of integers. Plain value.
#pragma once

#include <cstddef>
#include <vector>

template <class T> class eIdInString
{
public:
    std::vector<T> ids;

    bool IsEmpty() const { return ids.empty(); }
    std::size_t Size() const { return ids.size(); }
    void Clear() { ids.clear(); }
    void Add(const T& id) { ids.push_back(id); }
    bool operator==(const eIdInString& other) const { return ids == other.ids; }
};
