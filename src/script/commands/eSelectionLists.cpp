/*
 * Makes the elements of the selector lists by looking a keyword up in a table that pairs it with a
 * creator function. The tables are function-local statics shared by the lists of a kind, so a
 * creator has to be set before its element is asked for. The filter and gatherer lists need only
 * the table. The item list also tracks its one sort and one amount item, and parks a displaced one
 * until the next replacement or its own destruction.
 */
#include "script/commands/eSelectionLists.h"

#include <algorithm>
#include <cstring>

namespace Helper::Selection {

template <class T> bool eKeywordKinds<T>::SetCreator(const char* keyword, Creator create)
{
    for (Kind& kind : m_kinds) {
        if (std::strcmp(kind.keyword, keyword) == 0) {
            kind.create = create;
            return true;
        }
    }
    return false;
}

template <class T> T* eKeywordKinds<T>::Create(const char* keyword) const
{
    if (!keyword)
        return nullptr;
    for (const Kind& kind : m_kinds)
        if (std::strcmp(kind.keyword, keyword) == 0)
            return kind.create ? kind.create() : nullptr;
    return nullptr;
}

// The member functions are defined here and not in the header, so a further element type needs its
// own instantiation to link.
template class eKeywordKinds<eASE_Item>;
template class eKeywordKinds<eFilterTerm>;
template class eKeywordKinds<eGatherer>;

namespace {

template <class T> void AllKeywords(const eKeywordKinds<T>& kinds, std::vector<std::string>& keywords)
{
    for (const auto& kind : kinds.Kinds())
        keywords.emplace_back(kind.keyword);
}

} // namespace

// ---- engine items -----------------------------------------------------------

eKeywordKinds<eASE_Item>& eASE_Items::ItemKinds()
{
    static eKeywordKinds<eASE_Item> kinds({"group", "sort", "amount"});
    return kinds;
}

eASE_Item* eASE_Items::Replace(eASE_Item*& reference, const char* keyword)
{
    // Made before the list is touched: a keyword without a creator returns with the old item still
    // in place.
    eASE_Item* made = ItemKinds().Create(keyword);
    if (!made)
        return nullptr;
    // Frees what the previous replacement displaced. With sorts A, B and C made in turn, B retires
    // A, then C deletes A and retires B. Sort and amount share the one slot.
    FreeRetired();
    if (eASE_Item* old = reference) {
        auto it = std::find(items->begin(), items->end(), static_cast<DDA::eServer*>(old));
        if (it != items->end())
            items->erase(it);
        // A duplicate request copies from the old item after this returns:
        // it leaves the list now and is deleted at the next replacement.
        m_retired = old;
    }
    reference = made;
    return made;
}

eASE_Items::~eASE_Items()
{
    // A retired item has left the list, so clearing the list would not free it.
    FreeRetired();
}

void eASE_Items::FreeRetired()
{
    delete m_retired;
    m_retired = nullptr;
}

DDA::eServer* eASE_Items::CreateItem(const char* keyword)
{
    if (keyword && std::strcmp(keyword, "sort") == 0)
        return Replace(m_sort, keyword);
    if (keyword && std::strcmp(keyword, "amount") == 0)
        return Replace(m_amount, keyword);
    if (keyword && std::strcmp(keyword, "group") == 0)
        return ItemKinds().Create(keyword);
    return nullptr;
}

void eASE_Items::DeleteItem(DDA::eServer* item)
{
    // The references are cleared before the delete; otherwise GetSort or GetAmount would return a
    // dangling pointer and ListNewItems would keep hiding the keyword.
    if (item && item == m_sort)
        m_sort = nullptr;
    if (item && item == m_amount)
        m_amount = nullptr;
    delete item;
}

void eASE_Items::ListNewItems(std::vector<std::string>& keywords) const
{
    keywords.emplace_back("group");
    if (!m_sort)
        keywords.emplace_back("sort");
    if (!m_amount)
        keywords.emplace_back("amount");
}

// ---- filter terms and gatherers --------------------------------------------

eKeywordKinds<eFilterTerm>& eFilterTerms::TermKinds()
{
    static eKeywordKinds<eFilterTerm> kinds({"zone", "mids", "tag", "player", "relation", "prop", "discovered",
                                             "state", "with_item", "broken_components", "destroyed_components",
                                             "movement_type", "entity_stuff", "cover", "team", "order"});
    return kinds;
}

void eFilterTerms::ListNewItems(std::vector<std::string>& keywords) const
{
    AllKeywords(TermKinds(), keywords);
}

eKeywordKinds<eGatherer>& eGatherers::GathererKinds()
{
    static eKeywordKinds<eGatherer> kinds({"mids", "tag", "zone", "zone_ex", "squad", "id", "inventory_items"});
    return kinds;
}

void eGatherers::ListNewItems(std::vector<std::string>& keywords) const
{
    AllKeywords(GathererKinds(), keywords);
}

} // namespace Helper::Selection
