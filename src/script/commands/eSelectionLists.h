// The reflected lists of the mission selectors: an advanced engine's items,
// a filter's terms and a group's gatherers.
//
// Each list owns its elements in list order and names every element by its
// keyword, so in text an element is a block opened by its keyword holding
// its properties. An element is made from its keyword by testing the list's
// fixed keywords in order; the classes behind the keywords belong to the
// selection module, which hands each keyword its creator at start-up. A
// keyword without a creator, or any other word, makes nothing. The item list
// keeps at most one sort and one amount item. Main thread only.
#pragma once

#include "data/eDDAVector.h"

#include <string>
#include <vector>

class eGameEntity;

namespace Helper {
class eSearch;
}

namespace Helper::Selection {

// The element bases: the keyword names the element in its list.
class eASE_Item : public DDA::eServer
{
public:
    virtual const char* GetName() const { return ""; }
    virtual bool IsGroup() const { return false; }
};

class eFilterTerm : public DDA::eServer
{
public:
    virtual const char* GetName() const { return ""; }
    // Whether the term accepts the entity (never null); the base accepts nothing.
    virtual bool Test(eGameEntity* entity) { (void)entity; return false; }
    virtual void VisitReferences(eSearch& search) { (void)search; }
    virtual std::string GetSummary() const { return std::string(); }
};

// The base is the default gatherer "all": it is never in a list.
class eGatherer : public DDA::eServer
{
public:
    virtual const char* GetName() const { return "all"; }
    // Offers the candidates (eHelperSelectionEngineStd.cpp); only while a
    // selection run is active.
    virtual void Gather();
    virtual void VisitReferences(eSearch& search) { (void)search; }
    virtual std::string GetSummary() const { return "all"; }

protected:
    // The one way a candidate enters the run's list.
    static void Offer(eGameEntity* entity);
};

// A list's fixed keywords in their test order, each with its creator once
// the selection module has given one.
template <class T> class eKeywordKinds
{
public:
    using Creator = T* (*)();
    struct Kind
    {
        const char* keyword;
        Creator create;
    };

    explicit eKeywordKinds(std::vector<const char*> keywords)
    {
        for (const char* keyword : keywords)
            m_kinds.push_back({keyword, nullptr});
    }
    // False for a word that is not one of the list's keywords.
    bool SetCreator(const char* keyword, Creator create);
    // Exact match, first in order; null when nothing is made.
    T* Create(const char* keyword) const;
    const std::vector<Kind>& Kinds() const { return m_kinds; }
    // Every creator forgotten (tests).
    void ResetCreators()
    {
        for (Kind& kind : m_kinds)
            kind.create = nullptr;
    }

private:
    std::vector<Kind> m_kinds;
};

// Lists named by their elements' keywords; text loads append every element.
template <class T> class eKeywordVector : public DDA::eVector<T>
{
public:
    eKeywordVector()
    {
        this->options = DDA::eGenericVector::DescribeItems;
        this->state = DDA::eGenericVector::BareNames;
    }
    ~eKeywordVector() override { this->Clear(); }

    void GetItemName(DDA::eInlineString& name, DDA::eServer* item) const override
    {
        name.Assign(static_cast<T*>(item)->GetName());
    }
    // The keyword is the class: an element is never renamed.
    bool SetItemName(DDA::eServer*, const char*) override { return false; }
    void FillNameChoices(std::vector<DDA::eInlineString>& list) override
    {
        std::vector<std::string> keywords;
        ListNewItems(keywords);
        for (const std::string& keyword : keywords)
            list.emplace_back(keyword.c_str());
    }
    // The keywords editors may add.
    virtual void ListNewItems(std::vector<std::string>& keywords) const = 0;
};

// "group", "sort", "amount".
class eASE_Items : public eKeywordVector<eASE_Item>
{
public:
    static eKeywordKinds<eASE_Item>& ItemKinds();

    ~eASE_Items() override;

    // A new sort or amount item replaces the list's old one, which is removed
    // and deleted first.
    DDA::eServer* CreateItem(const char* keyword) override;
    // Clears the sort or amount reference the item held.
    void DeleteItem(DDA::eServer* item) override;
    void ListNewItems(std::vector<std::string>& keywords) const override;
    const char* GetClassName() const override { return "Helper::Selection::eASE_Items"; }

    eASE_Item* GetSort() const { return m_sort; }
    eASE_Item* GetAmount() const { return m_amount; }

private:
    eASE_Item* Replace(eASE_Item*& reference, const char* keyword);
    void FreeRetired();

    eASE_Item* m_sort = nullptr;
    eASE_Item* m_amount = nullptr;
    eASE_Item* m_retired = nullptr;
};

// "zone", "mids", "tag", "player", "relation", "prop", "discovered", "state",
// "with_item", "broken_components", "destroyed_components", "movement_type",
// "entity_stuff", "cover", "team", "order".
class eFilterTerms : public eKeywordVector<eFilterTerm>
{
public:
    static eKeywordKinds<eFilterTerm>& TermKinds();

    DDA::eServer* CreateItem(const char* keyword) override { return TermKinds().Create(keyword); }
    void ListNewItems(std::vector<std::string>& keywords) const override;
    const char* GetClassName() const override { return "Helper::Selection::eFilterTerms"; }
};

// "mids", "tag", "zone", "zone_ex", "squad", "id", "inventory_items"; the
// default gatherer "all" is never in a list.
class eGatherers : public eKeywordVector<eGatherer>
{
public:
    static eKeywordKinds<eGatherer>& GathererKinds();

    DDA::eServer* CreateItem(const char* keyword) override { return GathererKinds().Create(keyword); }
    void ListNewItems(std::vector<std::string>& keywords) const override;
    const char* GetClassName() const override { return "Helper::Selection::eGatherers"; }
};

} // namespace Helper::Selection
