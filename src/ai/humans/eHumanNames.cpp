/*
 * Deals out soldiers' names as index pairs into per-nationality lists of first and last names, and
 * keeps one bit per pair so that a pair in use is not dealt twice. Load reads the lists and sizes
 * the bit table; Register claims a given pair, Allocate searches for a free one and Release clears
 * the bit. The soldier's own methods sit on top: reading stores a pair without claiming it,
 * AssignName claims it or falls back to Allocate, and m_nameHeld records whether the bit is his to
 * give back.
 */
#include "ai/humans/eHumanNames.h"

#include "core/XRnd.h"
#include "data/eText.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace Human {

namespace {

constexpr uint32_t kSeed = 0x12345678u;

// Blank lines are dropped, so a name's index counts filled lines only: "A\r\n\nB" gives A as 0 and
// B as 1. Adding or removing a name shifts the indexes after it, and with them the meaning of
// pairs already written to files.
void SplitLines(const std::string& text, std::vector<std::string>& into)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        if (!piece.empty() && piece.back() == '\r')
            piece.pop_back();
        if (!piece.empty())
            into.push_back(std::move(piece));
        start = end + 1;
    }
}

// The first free bit of a row in [from, to), or -1. Bits past the row's
// end are never set, so a free one found there ends the search too.
int FirstFree(const uint64_t* row, int from, int to)
{
    for (int word = from >> 6; word << 6 < to; ++word) {
        uint64_t free = ~row[word];
        // Only the first word needs its low bits masked: from = 70 starts in word 1 and drops bits
        // 0 to 5, which stand for 64 to 69.
        if (word == from >> 6)
            free &= ~uint64_t(0) << (from & 63);
        if (free) {
            const int bit = (word << 6) + __builtin_ctzll(free);
            // This is the lowest free bit; if it lies at or past the limit, none before the limit
            // is free either, so the search is over.
            return bit < to ? bit : -1;
        }
    }
    return -1;
}

// The remainder of a 32-bit value by the divisor the factor was made for,
// exact for every value (Lemire's direct computation), without a division.
uint64_t FactorOf(size_t divisor)
{
    // For divisor 1 the sum wraps to 0, and a factor of 0 gives the right remainder, 0, for every
    // value.
    return divisor ? ~uint64_t(0) / divisor + 1 : 0;
}

uint32_t Remainder(uint32_t value, uint64_t factor, uint32_t divisor)
{
    // The product factor * value is meant to wrap at 64 bits: what stays is the fraction of value
    // / divisor, and multiplying by the divisor brings the remainder into the upper half. With 7
    // and divisor 3 the fraction is about 1/3, and times 3 gives 1. The divisor must be the one
    // the factor was made for.
    return uint32_t((static_cast<unsigned __int128>(factor * value) * divisor) >> 64);
}

// A unique name made in registers. Made field by field, the returned pair
// is put together through the stack, and reading it back wider than it was
// written stalls for longer than the whole search takes.
eName MakeName(int first, int last)
{
    static_assert(std::endian::native == std::endian::little);
    static_assert(sizeof(eName) == 12 && offsetof(eName, last) == 4 && offsetof(eName, unique) == 8);
    // The casts to uint32_t come first: a -1 widened directly would set the upper 32 bits too and
    // spoil the last name's half.
    const uint64_t pair = uint64_t(uint32_t(first)) | uint64_t(uint32_t(last)) << 32;
    const uint32_t rest = 1; // unique, its padding zero
    eName name;
    std::memcpy(static_cast<void*>(&name), &pair, sizeof pair);
    std::memcpy(reinterpret_cast<unsigned char*>(&name) + 8, &rest, sizeof rest);
    return name;
}

} // namespace

void eNameGenerator::PrepareUsed(eLists& lists)
{
    // Rounded up to whole words: 70 last names take 2 words a row, and pair (3, 65) is bit 1 of
    // word 3 * 2 + 1 = 7.
    lists.stride = (lists.last.size() + 63) / 64;
    lists.used.assign(lists.first.size() * lists.stride, 0);
    lists.rowUsed.assign(lists.first.size(), 0);
    lists.firstFactor = FactorOf(lists.first.size());
    lists.lastFactor = FactorOf(lists.last.size());
}

eNameGenerator::eLists* eNameGenerator::Find(const eTag& nationality)
{
    // A miss is remembered as null as well, so repeated lookups of one nationality skip the map.
    // The pointer leads into m_lists, which is why Clear resets m_last along with it.
    if (nationality.GetEntry() != m_last.key) {
        const auto found = m_lists.find(nationality);
        m_last.lists = found == m_lists.end() ? nullptr : &found->second;
        m_last.key = nationality.GetEntry();
    }
    return m_last.lists;
}

const eNameGenerator::eLists* eNameGenerator::Find(const eTag& nationality) const
{
    // Shares the one-entry memory, so the const getters can write m_last too.
    return const_cast<eNameGenerator*>(this)->Find(nationality);
}

eNameGenerator& eNameGenerator::Instance()
{
    static eNameGenerator generator;
    return generator;
}

void eNameGenerator::Load()
{
    // A scene started again without its end between reads the lists once.
    Clear();
    Lang::ForEachText("names/", [this](const std::string& key, const std::string& text) {
        // Cuts "names/" off: "names/x/first" leaves "x/first", the mark is found at 1 and the tag
        // is "x". Keys with neither mark are passed over.
        const std::string rest = key.substr(6);
        size_t at = rest.rfind("/first");
        bool first = true;
        if (at == std::string::npos) {
            at = rest.rfind("/last");
            first = false;
        }
        if (at == std::string::npos)
            return;
        eLists& lists = m_lists[eTag(rest.substr(0, at))];
        SplitLines(text, first ? lists.first : lists.last);
    });
    // Only after all texts are in, because the stride and the factors come from the final list
    // sizes.
    for (auto& [nationality, lists] : m_lists)
        PrepareUsed(lists);
    // Each load starts the sequence anew, so equal lists and equal calls deal equal names.
    m_seed = kSeed;
    m_loaded = true;
}

void eNameGenerator::Clear()
{
    m_lists.clear();
    m_last = eLastLookup();
    m_loaded = false;
}

int eNameGenerator::Register(const eName& name, const eTag& nationality)
{
    eLists* lists = Find(nationality);
    if (!lists)
        return NoLists;
    if (name.first < 0 || name.first >= int(lists->first.size()) || name.last < 0 ||
        name.last >= int(lists->last.size()))
        return OutOfRange;
    uint64_t& word = lists->used[size_t(name.first) * lists->stride + size_t(name.last >> 6)];
    const uint64_t bit = uint64_t(1) << (name.last & 63);
    if (word & bit)
        return AlreadyUsed;
    word |= bit;
    ++lists->rowUsed[size_t(name.first)];
    return Registered;
}

eName eNameGenerator::Allocate(const eTag& nationality)
{
    // The generator's own sequence, drawn as a local scope seeded with it
    // would: the instance that was current keeps its seed and count; when
    // that is not the local one, the local one is left where the two steps
    // took it. No scope object, so the result stays out of memory across a
    // call.
    XRnd own;
    own.SetSeed(m_seed);
    const uint32_t a = own.Step(), b = own.Step();
    m_seed = own.Seed();
    if (&XRnd::Current() != &XRnd::local)
        XRnd::local.Restore(m_seed, XRnd::local.Count() + 2);
    eLists* lists = Find(nationality);
    const int firsts = lists ? int(lists->first.size()) : 0;
    const int lasts = lists ? int(lists->last.size()) : 0;
    if (firsts == 0 || lasts == 0)
        return MakeName(-1, -1);
    const int f0 = int(Remainder(a, lists->firstFactor, uint32_t(firsts)));
    const int l0 = int(Remainder(b, lists->lastFactor, uint32_t(lasts)));
    // First names from f0 on, wrapping; in each row last names from l0 on, wrapping.
    int fi = f0;
    // With 3 first names and f0 = 2 the rows go 2, 0, 1; c bounds the walk to one round.
    for (int c = 0; c < firsts; ++c, fi = fi + 1 == firsts ? 0 : fi + 1) {
        // The count spares scanning a full row, so it must change together with the bits, here as
        // in Register and Release.
        if (lists->rowUsed[size_t(fi)] == uint32_t(lasts))
            continue;
        uint64_t* row = lists->used.data() + size_t(fi) * lists->stride;
        int li = FirstFree(row, l0, lasts);
        // The rest of the row, below l0; with l0 = 0 the range is empty and answers -1.
        if (li < 0)
            li = FirstFree(row, 0, l0);
        if (li < 0)
            continue;
        row[li >> 6] |= uint64_t(1) << (li & 63);
        ++lists->rowUsed[size_t(fi)];
        return MakeName(fi, li);
    }
    return MakeName(-1, -1);
}

void eNameGenerator::Release(const eName& name, const eTag& nationality)
{
    eLists* lists = Find(nationality);
    if (!lists || name.first < 0 || name.last < 0 || name.first >= int(lists->first.size()) ||
        name.last >= int(lists->last.size()))
        return;
    uint64_t& word = lists->used[size_t(name.first) * lists->stride + size_t(name.last >> 6)];
    const uint64_t bit = uint64_t(1) << (name.last & 63);
    // A clear bit is left alone, so a second release does not push the row's count below the bits
    // set. Nothing here tells who holds the pair: callers check m_nameHeld first.
    if (word & bit) {
        word &= ~bit;
        --lists->rowUsed[size_t(name.first)];
    }
}

std::pair<std::string, std::string> eNameGenerator::GetNames(const eName& name, const eTag& nationality) const
{
    const eLists* lists = Find(nationality);
    if (!lists)
        return {};
    const eLists& l = *lists;
    return {name.first >= 0 && name.first < int(l.first.size()) ? l.first[size_t(name.first)] : std::string(),
            name.last >= 0 && name.last < int(l.last.size()) ? l.last[size_t(name.last)] : std::string()};
}

std::vector<std::string> eNameGenerator::ListNationalities() const
{
    std::vector<std::string> names;
    for (const auto& [nationality, lists] : m_lists)
        names.push_back(nationality.Str());
    return names;
}

const std::vector<std::string>* eNameGenerator::FirstNames(const eTag& nationality) const
{
    const eLists* lists = Find(nationality);
    // Points into m_lists, so it holds only until the next Load or Clear.
    return lists ? &lists->first : nullptr;
}

const std::vector<std::string>* eNameGenerator::LastNames(const eTag& nationality) const
{
    const eLists* lists = Find(nationality);
    return lists ? &lists->last : nullptr;
}

} // namespace Human

// ---- a soldier's name

#include "ai/humans/eHuman.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDAServer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneItemRemap.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The map's remap of a name's "first last" text; each number it leaves out is 0.
void RemapName(Human::eName& name)
{
    const std::string text = std::to_string(name.first) + " " + std::to_string(name.last);
    const std::string mapped = Scene::RemapItemName(text);
    if (mapped == text)
        return;
    int values[2] = {0, 0};
    size_t at = 0;
    for (int& value : values) {
        at = mapped.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            break;
        const size_t end = std::min(mapped.find_first_of(" \t", at), mapped.size());
        value = std::atoi(mapped.substr(at, end - at).c_str());
        at = end;
    }
    name.first = values[0];
    name.last = values[1];
}

void ListNames(DDA::eBrowseItems& list, const std::vector<std::string>* names)
{
    if (names)
        for (const std::string& name : *names)
            list.AddString(name);
}
void ListFirstNames(DDA::eBrowseItems& list, void* human, int)
{
    // The void pointer must have been made from an eHuman*, as NameIndex does; made from a base
    // pointer, the cast could land elsewhere.
    ListNames(list, Human::eNameGenerator::Instance().FirstNames(static_cast<eHuman*>(human)->GetNationality()));
}
void ListLastNames(DDA::eBrowseItems& list, void* human, int)
{
    ListNames(list, Human::eNameGenerator::Instance().LastNames(static_cast<eHuman*>(human)->GetNationality()));
}

// Never written with the entity's properties: a name reaches files only as "NameId".
DDA::eAttributes NameIndex(DDA::BrowseFunction names, eHuman* human)
{
    DDA::eAttributes attributes = DDA::BrowseAttrText(names, human);
    attributes.Set(DDA::eAttributes::Saved, false);
    return attributes;
}

} // namespace

void eHuman::DescribeName()
{
    DDA::eSectionScope section{"name"};
    if (!section)
        return;
    // A copy gathers the edits, so ChangeName runs once with both halves, and a half not given
    // keeps its present number.
    Human::eName wanted = m_nameId;
    bool set = false;
    const DDA::eAttributes first = NameIndex(&ListFirstNames, this), last = NameIndex(&ListLastNames, this);
    if (DDA::CustomPropertyInt("first", m_nameId.first, &first)) {
        wanted.first = DDA::ReadInt();
        set = true;
    }
    if (DDA::CustomPropertyInt("last", m_nameId.last, &last)) {
        wanted.last = DDA::ReadInt();
        set = true;
    }
    const bool unique = m_nameId.unique != 0;
    const DDA::eAttributes flag(DDA::eAttributes::Saved, false);
    if (DDA::CustomPropertyBool("unique", unique, &flag)) {
        wanted.unique = DDA::ReadBool() ? 1 : 0;
        set = true;
    }
    if (set)
        ChangeName(wanted);
}

void eHuman::AssignName(const Human::eName& requested)
{
    Human::eNameGenerator& names = Human::eNameGenerator::Instance();
    const eTag& nationality = GetNationality();
    // The pair he holds goes back before the request or the remap replaces
    // it: released afterwards, another soldier's pair would be freed instead.
    if (m_nameHeld) {
        names.Release(m_nameId, nationality);
        m_nameHeld = false;
    }
    // Without a valid request he keeps the pair he already has, such as one stored by ReadNameId,
    // and claims it now.
    if (requested.IsValid())
        m_nameId = requested;
    RemapName(m_nameId);
    bool allocate = false;
    switch (names.Register(m_nameId, nationality)) {
    case Human::eNameGenerator::Registered:
        m_nameHeld = true;
        return;
    case Human::eNameGenerator::NoLists:
        m_nameId = Human::eName();
        Core::LogWarning("eHumanNamer", 368,
                         Core::format("Unknown nationality for %1%, can't assign name") % eEntity::GetDebugName(this));
        return;
    case Human::eNameGenerator::OutOfRange:
        // A name that is not valid gets here too, without a warning, and is simply given a new
        // one.
        if (m_nameId.IsValid())
            Core::LogWarning("eHumanNamer", 358,
                             Core::format("Incorrect name for %1%, trying to reassign") % eEntity::GetDebugName(this));
        allocate = true;
        break;
    case Human::eNameGenerator::AlreadyUsed:
        // A shared name stays as it is, but m_nameHeld remains false: the bit was claimed by
        // another soldier and must survive this one's release.
        if (!m_nameId.unique)
            return;
        Core::LogWarning("eHumanNamer", 364,
                         Core::format("Name \"%1%\" for %2% already assigned, trying to reassign") % GetFullName() %
                             eEntity::GetDebugName(this));
        allocate = true;
        break;
    default:
        break;
    }
    if (allocate) {
        m_nameId = names.Allocate(nationality);
        m_nameHeld = m_nameId.IsValid();
        if (!m_nameId.IsValid())
            Core::LogWarning("eHumanNamer", 376,
                             Core::format("Can't allocate name for %1%") % eEntity::GetDebugName(this));
    }
}

void eHuman::ChangeName(const Human::eName& requested)
{
    if (!requested.IsValid()) {
        Core::LogWarning("eHumanNamer", 407, "Can't change name for human : " + eEntity::GetDebugName(this));
        return;
    }
    // This resets m_nameId, so the request must not refer to it; DescribeName passes its own copy.
    ReleaseName();
    const eTag& nationality = GetNationality();
    std::vector<eHuman*> losers;
    for (const auto& [id, actor] : Scene::ActorsById()) {
        eHuman* other = dynamic_cast<eHuman*>(actor);
        if (!other || other == this || other->GetNationality() != nationality || !other->m_nameId.unique ||
            other->m_nameId.first != requested.first || other->m_nameId.last != requested.last)
            continue;
        Core::LogWarning("eHumanNamer", 419,
                         Core::format("Reassigning name \"%1%\" for human : %2%") % other->GetFullName() %
                             eEntity::GetDebugName(other));
        other->ReleaseName();
        losers.push_back(other);
    }
    AssignName(requested);
    // Renamed only after this soldier's own claim: done inside the loop above, Allocate could deal
    // a loser the same pair again.
    for (eHuman* other : losers)
        other->AssignName();
}

void eHuman::ReleaseName()
{
    // Must run while m_nameId still has the claimed pair; the reset below would lose it and leave
    // the bit set.
    if (m_nameHeld)
        Human::eNameGenerator::Instance().Release(m_nameId, GetNationality());
    m_nameHeld = false;
    m_nameId = Human::eName();
}

std::string eHuman::GetFullName() const
{
    if (!m_nameId.IsValid())
        return std::string();
    const auto texts = Human::eNameGenerator::Instance().GetNames(m_nameId, GetNationality());
    return texts.first + " " + texts.second;
}

void eHuman::ReadNameId(eSDLReader& reader)
{
    // A name read over a held one gives that pair back first.
    if (m_nameHeld)
        Human::eNameGenerator::Instance().Release(m_nameId, GetNationality());
    m_nameHeld = false;
    m_nameId.first = reader.ReadInteger();
    m_nameId.last = reader.ReadInteger();
    // Unique unless the word follows: "12 7" is unique, "12 7 not_unique" is shared, just as
    // WriteNameId writes them. Nothing is registered yet, so m_nameHeld stays false until
    // AssignName.
    m_nameId.unique = 1;
    if (reader.Peek(SDL::kIdentifier)) {
        if (reader.ReadIdentifier(true) != "not_unique")
            reader.RaiseError("eHumanNamer", 284, "unexpected token");
        m_nameId.unique = 0;
    }
}

void eHuman::WriteNameId(eSDLWriter& writer) const
{
    writer.WriteInteger(m_nameId.first);
    writer.WriteInteger(m_nameId.last);
    if (!m_nameId.unique)
        writer.WriteWord("not_unique");
}
