// Walking the parts of a path between its separators, for the checks that
// keep names inside their folder. Header only, no state.
#pragma once

#include <cstddef>
#include <string_view>

namespace IO {

// Calls part(text) for every piece between separators, empty pieces included
// ("a//b/" gives "a", "", "b", ""); stops at the first call that returns false
// and returns false then.
template <class Visit>
bool EachPathPart(std::string_view path, std::string_view separators, Visit&& part)
{
    // A loop over the few separators: find_first_of searches the set once per byte.
    const auto isSeparator = [separators](char c) {
        for (const char separator : separators)
            if (c == separator)
                return true;
        return false;
    };
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        if (!part(path.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace IO
