// Slash-separated, case-sensitive paths to reflected entries.
//
// A path is a list of names (each a text and an index, -1 for none) and a
// trailing flag: set when the path ends with "/", so that its last name is a
// section rather than an entry. An empty path made by a request or a parser
// has the flag set. Names compare by text (byte-wise), then by index when both
// have one. Plain value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DDA {

struct ePathName
{
    std::string text;
    int32_t index = -1;

    bool operator==(const ePathName& other) const
    {
        return text == other.text && (index < 0 || other.index < 0 || index == other.index);
    }
    bool operator<(const ePathName& other) const
    {
        if (text != other.text)
            return text < other.text;
        return index >= 0 && other.index >= 0 && index < other.index;
    }
};

class ePropertyPath
{
public:
    static constexpr uint8_t Trailing = 1;

    ePropertyPath() = default;
    explicit ePropertyPath(const char* text) { Parse(text); }

    std::vector<ePathName> names;
    uint8_t flags = Trailing;

    void Parse(const char* text);
    // Every name followed by "/", the last "/" dropped when the flag is clear.
    std::string ToText() const;

    bool IsTrailing() const { return flags & Trailing; }
    void SetTrailing(bool on) { flags = uint8_t(on ? (flags | Trailing) : (flags & ~Trailing)); }
    size_t Size() const { return names.size(); }
    bool IsEmpty() const { return names.empty(); }
    void Append(const char* text, int32_t index = -1) { names.push_back({text, index}); }
    void RemoveLast() { if (!names.empty()) names.pop_back(); }
    void DestroyNames(size_t first, size_t last);
    void Clear() { names.clear(); flags = Trailing; }

    // Same number of names, each pair equal; the trailing flag is not compared.
    bool SameNames(const ePropertyPath& other) const { return names == other.names; }
    bool operator<(const ePropertyPath& other) const;
};

} // namespace DDA
