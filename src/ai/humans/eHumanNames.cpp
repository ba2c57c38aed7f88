#include "ai/humans/eHumanNames.h"

#include "core/XRnd.h"
#include "data/eText.h"

namespace Human {

namespace {

constexpr uint32_t kSeed = 0x12345678u;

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

} // namespace

std::vector<bool>& eNameGenerator::Used(const eTag& nationality, const eLists& lists)
{
    std::vector<bool>& used = m_used[nationality];
    if (used.size() != lists.first.size() * lists.last.size())
        used.assign(lists.first.size() * lists.last.size(), false);
    return used;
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
    m_seed = kSeed;
    m_loaded = true;
}

void eNameGenerator::Clear()
{
    m_lists.clear();
    m_used.clear();
    m_loaded = false;
}

int eNameGenerator::Register(const eName& name, const eTag& nationality)
{
    const auto lists = m_lists.find(nationality);
    if (lists == m_lists.end())
        return NoLists;
    if (name.first < 0 || name.first >= int(lists->second.first.size()) || name.last < 0 ||
        name.last >= int(lists->second.last.size()))
        return OutOfRange;
    std::vector<bool>& used = Used(nationality, lists->second);
    const size_t pair = size_t(name.first) * lists->second.last.size() + size_t(name.last);
    if (used[pair])
        return AlreadyUsed;
    used[pair] = true;
    return Registered;
}

eName eNameGenerator::Allocate(const eTag& nationality)
{
    // The generator's own sequence on the local instance; the scope gives
    // whichever instance was current its seed and count back.
    const XRndScope scope(m_seed);
    const auto lists = m_lists.find(nationality);
    const int firsts = lists == m_lists.end() ? 0 : int(lists->second.first.size());
    const int lasts = lists == m_lists.end() ? 0 : int(lists->second.last.size());
    const uint32_t a = XRnd::local.Step(), b = XRnd::local.Step();
    const int f0 = firsts > 0 ? int(a % uint32_t(firsts)) : 0;
    const int l0 = lasts > 0 ? int(b % uint32_t(lasts)) : 0;
    m_seed = XRnd::local.Seed();
    if (firsts == 0 || lasts == 0)
        return eName{};
    std::vector<bool>& used = Used(nationality, lists->second);
    for (int c = 0; c < firsts; ++c) {
        const int fi = (c + f0) % firsts;
        const size_t row = size_t(fi) * size_t(lasts);
        for (int i = 0; i < lasts; ++i) {
            const int li = (i + l0) % lasts;
            if (!used[row + size_t(li)]) {
                used[row + size_t(li)] = true;
                return eName{fi, li, 1};
            }
        }
    }
    return eName{};
}

void eNameGenerator::Release(const eName& name, const eTag& nationality)
{
    const auto used = m_used.find(nationality);
    const auto lists = m_lists.find(nationality);
    if (used == m_used.end() || lists == m_lists.end() || name.first < 0 || name.last < 0 ||
        name.first >= int(lists->second.first.size()) || name.last >= int(lists->second.last.size()))
        return;
    used->second[size_t(name.first) * lists->second.last.size() + size_t(name.last)] = false;
}

std::pair<std::string, std::string> eNameGenerator::GetNames(const eName& name, const eTag& nationality) const
{
    const auto lists = m_lists.find(nationality);
    if (lists == m_lists.end())
        return {};
    const auto& l = lists->second;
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
    const auto lists = m_lists.find(nationality);
    return lists == m_lists.end() ? nullptr : &lists->second.first;
}

const std::vector<std::string>* eNameGenerator::LastNames(const eTag& nationality) const
{
    const auto lists = m_lists.find(nationality);
    return lists == m_lists.end() ? nullptr : &lists->second.last;
}

} // namespace Human

// ---- a soldier's name

#include "ai/humans/eHuman.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

void eHuman::AssignName(const Human::eName& requested)
{
    Human::eNameGenerator& names = Human::eNameGenerator::Instance();
    if (requested.IsValid())
        m_nameId = requested;
    const eTag& nationality = GetNationality();
    bool allocate = false;
    if (m_nameHeld) {
        names.Release(m_nameId, nationality);
        m_nameHeld = false;
    }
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
        if (m_nameId.IsValid())
            Core::LogWarning("eHumanNamer", 358,
                             Core::format("Incorrect name for %1%, trying to reassign") % eEntity::GetDebugName(this));
        allocate = true;
        break;
    case Human::eNameGenerator::AlreadyUsed:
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

void eHuman::ReleaseName()
{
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
