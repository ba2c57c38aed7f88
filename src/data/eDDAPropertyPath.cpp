/*
 * Splits path text into names, joins names back into text and gives paths an order.
 */
#include "data/eDDAPropertyPath.h"

#include <algorithm>

namespace DDA {

void ePropertyPath::Parse(const char* text)
{
    Clear();
    if (!text)
        text = "";
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p == '/' || *p == 0) {
            // Empty pieces are dropped: "/a//b" gives the names a and b.
            if (p > start)
                names.push_back({std::string(start, size_t(p - start)), -1});
            if (*p == 0)
                break;
            start = p + 1;
        }
    }
    size_t length = std::char_traits<char>::length(text);
    SetTrailing(length == 0 || text[length - 1] == '/');
}

std::string ePropertyPath::ToText() const
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // An empty first name would put a slash at the front. Later empty names are kept, so a,
        // "", b reads "a//b".
        if (i == 0 && names[i].text.empty())
            continue;
        text += names[i].text;
        text += '/';
    }
    if (!IsTrailing() && !text.empty())
        text.pop_back();
    return text;
}

void ePropertyPath::DestroyNames(size_t first, size_t last)
{
    // The range excludes last, and a last beyond the end is cut back: with three names, 1 to 9
    // removes the final two.
    if (first >= last || first >= names.size())
        return;
    names.erase(names.begin() + long(first), names.begin() + long(std::min(last, names.size())));
}

// The first differing pair decides; otherwise the shorter path comes first, so "a" sorts before
// "a/b".
bool ePropertyPath::operator<(const ePropertyPath& other) const
{
    size_t common = std::min(names.size(), other.names.size());
    for (size_t i = 0; i < common; ++i) {
        if (names[i] < other.names[i])
            return true;
        if (other.names[i] < names[i])
            return false;
    }
    return names.size() < other.names.size();
}

} // namespace DDA
