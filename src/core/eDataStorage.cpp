#include "core/eDataStorage.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"

#include <string>
#include <vector>

namespace DataStorage {

namespace {

struct Kind
{
    std::string name;
    Creator creator;
};

std::vector<Kind>& Kinds()
{
    static std::vector<Kind> kinds;
    return kinds;
}

} // namespace

void eServer::Set(eDataGeneric* item, const eClient* client)
{
    auto [it, inserted] = m_items.try_emplace(client, item);
    if (inserted)
        return;
    // Replacing keeps ownership single: the old item would otherwise leak.
    eDataGeneric* old = it->second;
    it->second = item;
    if (old != item)
        delete old;
}

eDataGeneric* eServer::Find(const eClient* client) const
{
    auto it = m_items.find(client);
    return it == m_items.end() ? nullptr : it->second;
}

void eServer::Remove(const eClient* client)
{
    auto it = m_items.find(client);
    if (it == m_items.end())
        return;
    eDataGeneric* item = it->second;
    m_items.erase(it);
    delete item;
}

void eServer::Clear()
{
    std::map<const eClient*, eDataGeneric*> items;
    items.swap(m_items);
    for (auto& entry : items)
        delete entry.second;
}

void RegisterKind(const char* kindName, Creator creator)
{
    for (const Kind& kind : Kinds())
        if (kind.name == kindName)
            return;
    Kinds().push_back({kindName, creator});
}

eDataGeneric* CreateByName(const char* kindName)
{
    for (const Kind& kind : Kinds())
        if (Core::AnsiEqualNoCase(kind.name.c_str(), kindName ? kindName : ""))
            return kind.creator();
    RAISE_FATAL(Core::format("unknown data \"%1%\"") % kindName);
}

void ReleaseKinds()
{
    Kinds().clear();
}

} // namespace DataStorage
