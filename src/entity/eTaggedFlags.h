// Tagged flags: sets of boolean flags named in data files and stored as bits.
//
// A family is a process-wide table that gives every distinct name a bit
// number in the order names are first met, up to a fixed maximum; a set of
// that family is a bit array indexed by those numbers (bit i in byte i / 8 at
// position i mod 8). The family of 128 names is shared by the event scripts,
// the interaction actions and conditions and the entity parts, so they agree
// on bit numbers; other modules keep families of 32 of their own, each named
// by its own tag type (the collider kinds are one). Names are interned tags,
// so they compare without case. A family only grows while the game runs,
// except that an interaction reload renumbers the shared one (ResetFamily,
// also the tests' reset): holders of bit numbers that outlive it install a
// renumber hook and keep their bits by name. Main thread only.
#pragma once

#include "core/eTag.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class eSDLReader;
class eSDLWriter;

namespace TaggedFlags {

// Told around a renumbering: before, a holder notes the names of its bits;
// after, it registers them again.
struct eRenumberHook
{
    void (*before)();
    void (*after)();
};

// The ordered name table of one family.
struct eFamily
{
    const char* source;
    int maximum;
    std::vector<eTag> names;
    std::vector<eRenumberHook> hooks;
};

// Empties the table between the hooks' two calls.
void ResetFamily(eFamily& family);
// A hook already installed is not added again.
void AddRenumberHook(eFamily& family, eRenumberHook hook);

int Find(const eFamily& family, const eTag& name);
// The fatal "Number of tagged flags overflow (%d is maximum)" when full and
// new, at the reader's position when a file is being read.
int Register(eFamily& family, const eTag& name, const eSDLReader* reader = nullptr);

void WriteName(eSDLWriter& writer, const std::string& text);
template <class F> void ForEachWord(const std::string& text, const F& visit)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(' ', at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > at)
            visit(text.substr(at, stop - at));
        at = stop + 1;
    }
}
// The property with the registered names as the editor's choices; true when set.
bool DescribeNames(const char* name, std::string& text, const std::vector<eTag>& names);
// The shared family of 128 flags.
struct eSharedFamily
{
};
// The family of the physics' collider kinds.
struct eColliderFamily
{
};

} // namespace TaggedFlags

template <int Max, class Family = TaggedFlags::eSharedFamily> class eTaggedFlags
{
public:
    static constexpr int kMaximum = Max;
    static constexpr int kBytes = (Max + 7) / 8;

    static int Find(const eTag& name) { return TaggedFlags::Find(Table(), name); }
    static int Register(const eTag& name, const eSDLReader* reader = nullptr)
    {
        return TaggedFlags::Register(Table(), name, reader);
    }
    static const std::vector<eTag>& Names() { return Table().names; }
    // Empties the family's table; the renumber hooks register their names again.
    static void ResetFamily() { TaggedFlags::ResetFamily(Table()); }
    static void AddRenumberHook(TaggedFlags::eRenumberHook hook) { TaggedFlags::AddRenumberHook(Table(), hook); }

    void Set(int bit) { m_bytes[size_t(bit) / 8] |= uint8_t(1u << (bit % 8)); }
    void Reset(int bit) { m_bytes[size_t(bit) / 8] &= uint8_t(~(1u << (bit % 8))); }
    void Assign(int bit, bool on) { on ? Set(bit) : Reset(bit); }
    bool Test(int bit) const { return (m_bytes[size_t(bit) / 8] >> (bit % 8)) & 1u; }
    void Clear() { m_bytes.fill(0); }
    bool IsEmpty() const
    {
        for (uint8_t b : m_bytes)
            if (b)
                return false;
        return true;
    }

    // An optional leading identifier "clear" (any other is the fatal
    // "unexpected token") empties the set; then every quoted name sets its
    // bit and a name with a leading '-' clears the bit of the rest.
    void Read(eSDLReader& reader);

    const uint8_t* Bytes() const { return m_bytes.data(); }
    uint8_t* Bytes() { return m_bytes.data(); }
    // The low 32 bits (the whole set of a 32-flag family).
    uint32_t Word() const
    {
        uint32_t word = 0;
        for (int i = 0; i < kBytes && i < 4; ++i)
            word |= uint32_t(m_bytes[size_t(i)]) << (8 * i);
        return word;
    }
    bool operator==(const eTaggedFlags& other) const { return m_bytes == other.m_bytes; }

    // Relative to a prototype: a name set here only as its string, a name set
    // only there as "-" and the name; without one every set name.
    void Write(eSDLWriter& writer, const eTaggedFlags* prototype) const
    {
        const std::vector<eTag>& names = Names();
        for (size_t i = 0; i < names.size() && int(i) < Max; ++i) {
            const bool here = Test(int(i)), there = prototype && prototype->Test(int(i));
            if (here && !there)
                TaggedFlags::WriteName(writer, names[i].Str());
            else if (!here && there)
                TaggedFlags::WriteName(writer, "-" + names[i].Str());
        }
    }
    // The set names in index order, joined.
    std::string JoinNames(char separator) const
    {
        std::string text;
        const std::vector<eTag>& names = Names();
        for (size_t i = 0; i < names.size() && int(i) < Max; ++i)
            if (Test(int(i))) {
                if (!text.empty())
                    text += separator;
                text += names[i].Str();
            }
        return text;
    }
    // Clears, then sets the bit of every registered name among the words.
    void ParseNames(const std::string& text)
    {
        Clear();
        TaggedFlags::ForEachWord(text, [this](const std::string& word) {
            const int bit = Find(eTag(word));
            if (bit >= 0)
                Set(bit);
        });
    }
    // The set as a reflected text property of blank-separated names.
    void Describe(const char* name)
    {
        std::string text = JoinNames(' ');
        if (TaggedFlags::DescribeNames(name, text, Names()))
            ParseNames(text);
    }

private:
    static TaggedFlags::eFamily& Table()
    {
        static TaggedFlags::eFamily family{"eTaggedFlags", Max, {}, {}};
        return family;
    }

    std::array<uint8_t, kBytes> m_bytes{};
};

namespace TaggedFlags {
// The shared part of Read: reports each name read with its sign.
void ReadNames(eSDLReader& reader, void* set, void (*clear)(void* set),
               void (*apply)(void* set, const eTag& name, bool on, const eSDLReader& reader));
} // namespace TaggedFlags

template <int Max, class Family> void eTaggedFlags<Max, Family>::Read(eSDLReader& reader)
{
    TaggedFlags::ReadNames(
        reader, this, [](void* set) { static_cast<eTaggedFlags*>(set)->Clear(); },
        [](void* set, const eTag& name, bool on, const eSDLReader& at) {
            static_cast<eTaggedFlags*>(set)->Assign(Register(name, &at), on);
        });
}

// The 128 flags of the event scripts, the interaction and the entities.
using eInteractionFlags = eTaggedFlags<128>;
