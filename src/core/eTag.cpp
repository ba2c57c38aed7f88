#include "core/eTag.h"

#include "core/eAnsiCase.h"

#include <cstring>

eTagTable::eTagTable()
{
    // The table's own reference keeps the empty entry through every purge.
    m_empty = &*m_entries.emplace(std::string(), 1).first;
    m_index.emplace(std::string_view(m_empty->first), m_empty);
}

// First of the dynamic initialisations, hence last of the destructions: a
// table built on first use would die before a list of tags made earlier.
eTagTable eTagTable::s_instance __attribute__((init_priority(101)));

eTagTable& eTagTable::Instance()
{
    return s_instance;
}

eTag::Entry* eTagTable::Intern(const std::string& lowerText)
{
    auto found = m_index.find(std::string_view(lowerText));
    if (found != m_index.end())
        return found->second;
    eTag::Entry* entry = &*m_entries.emplace(lowerText, 0).first;
    m_index.emplace(std::string_view(entry->first), entry);
    return entry;
}

int eTagTable::PurgeUnused()
{
    int erased = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second <= 0 && &*it != m_empty) {
            m_index.erase(std::string_view(it->first));
            it = m_entries.erase(it);
            ++erased;
        } else {
            ++it;
        }
    }
    return erased;
}

int32_t eTagTable::CountOf(const std::string& lowerText) const
{
    auto it = m_entries.find(lowerText);
    return it == m_entries.end() ? -1 : it->second;
}

namespace {

eTag::Entry* InternCString(const char* text)
{
    static std::string scratch;
    scratch.assign(text);
    Core::AnsiLowerInPlace(scratch);
    return eTagTable::Instance().Intern(scratch);
}

eTag::Entry* InternString(const std::string& text)
{
    static std::string scratch;
    scratch.assign(text);
    Core::AnsiLowerInPlace(scratch);
    return eTagTable::Instance().Intern(scratch);
}

} // namespace

eTag::eTag()
    : m_entry(eTagTable::Instance().EmptyEntry())
{
    ++m_entry->second;
}

eTag::eTag(const char* text)
    : m_entry(text ? InternCString(text) : eTagTable::Instance().EmptyEntry())
{
    ++m_entry->second;
}

eTag::eTag(const std::string& text)
    : m_entry(text.empty() ? eTagTable::Instance().EmptyEntry() : InternString(text))
{
    ++m_entry->second;
}

eTag& eTag::operator=(const char* text)
{
    return *this = eTag(text ? text : "");
}

int eTag::PurgeUnused()
{
    return eTagTable::Instance().PurgeUnused();
}

const eTag& eTag::Empty()
{
    static const eTag empty;
    return empty;
}
