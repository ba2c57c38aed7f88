/*
 * Stores one owned item per client address on a server object, and creates items by name from a
 * process-wide registry of kinds. Set, Remove and Clear are where a server destroys items; Get
 * only lends a pointer. CreateData needs the kind registered earlier and runs its creator; the
 * item can then be handed to a server with Set.
 */
#include "core/eDataStorage.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"

#include <string>
#include <deque>

namespace DataStorage {

namespace {

// Kind names are static texts of the value types; a deque keeps the records
// where FindDataKind's callers saw them.
std::deque<DataKindRegistration>& Kinds()
{
    static std::deque<DataKindRegistration> kinds;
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
    // Setting the item already held must not delete it, since the map still points to it.
    if (old != item)
        delete old;
}

eDataGeneric* eServer::Get(const eClient* client) const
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
    // The member map is emptied first, so code run by an item's destructor finds no half-destroyed
    // entries in it.
    items.swap(m_items);
    for (auto& entry : items)
        delete entry.second;
}

void RegisterKind(const char* kindName, Creator creator)
{
    for (const DataKindRegistration& kind : Kinds())
        if (std::string(kind.name) == kindName)
            return;
    // The name pointer is kept, not copied, so the text must outlive the registration.
    Kinds().push_back({kindName, creator});
}

const DataKindRegistration* FindDataKind(const char* kindName)
{
    for (const DataKindRegistration& kind : Kinds())
        if (Core::AnsiEqualNoCase(kind.name, kindName ? kindName : ""))
            return &kind;
    return nullptr;
}

eDataGeneric* CreateData(const char* kindName)
{
    if (const DataKindRegistration* kind = FindDataKind(kindName))
        return kind->creator();
    RAISE_FATAL(Core::format("unknown data \"%1%\"") % kindName);
}

void ReleaseKinds()
{
    Kinds().clear();
}

} // namespace DataStorage
