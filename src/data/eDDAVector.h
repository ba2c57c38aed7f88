// Reflected vectors: servers owning an ordered list of item servers.
//
// Every item is reached like a section named after it (paths, text files,
// lists, the property editor), and the vector answers the vector requests
// through which the editor adds, removes, renames, duplicates, moves,
// enables and marks items. Item positions travel as the path names' indexes.
// The generic vector never deletes its items by itself: a concrete vector
// class calls Clear in its destructor. The owner sets options and state at
// construction. Main thread only; requests carry all per-call state.
#pragma once

#include "core/eAnsiCase.h"
#include "core/eTag.h"
#include "data/eDDARequest.h"
#include "data/eDDAServer.h"
#include "data/eDDAString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DDA {

namespace Code {
constexpr uint32_t IsModified = 0x200e;
constexpr uint32_t VectorInfo = 0x2106;
constexpr uint32_t RemoveItem = 0x2108;
constexpr uint32_t AddItem = 0x2109;
constexpr uint32_t RenameItem = 0x210a;
constexpr uint32_t MoveItem = 0x210b;
constexpr uint32_t EnableItem = 0x210c;
constexpr uint32_t MarkItem = 0x210d;
constexpr uint32_t FreeNames = 0x2110;
constexpr uint32_t ListItemPaths = 0x2401;
constexpr uint32_t ListDisabled = 0x240d;
constexpr uint32_t MarkAll = 0x240e;
constexpr uint32_t ListMarked = 0x240f;
} // namespace Code

// The editor's vector requests (and the is-modified request). The target
// addresses the vector ("list/" or empty) or one of its items ("list/a").
class eVectorRequest : public ePathRequest
{
public:
    explicit eVectorRequest(bool enter = true) : ePathRequest(enter) {}

    int argument = 0;                          // duplicate, down, enabled, marked
    std::string text;                          // new name; editor name of an info
    std::vector<eInlineString>* names = nullptr; // free-name candidates
    std::vector<ePropertyPath>* paths = nullptr;  // listed item paths
    uint32_t info = 0;
    bool result = false;                       // is-modified
};

class eGenericVector : public eServer
{
public:
    enum Option : uint8_t { DescribeItems = 0x01, NamedItems = 0x02, PathFlagOption = 0x40 };
    enum State : uint8_t { FreeNamesHere = 0x10, BareNames = 0x20, PlainItems = 0x40, Modified = 0x80 };

    ~eGenericVector() override = default;
    const char* GetClassName() const override { return "generic vector"; }
    void Describe() override;

    // A 32-bit word of 2-bit fields (3: the vector's own setting applies).
    virtual void GetItemMode(eServer* item, uint32_t& mode) const { (void)item; (void)mode; }
    virtual void GetItemName(eInlineString& name, eServer* item) const = 0;
    virtual bool SetItemName(eServer* item, const char* name) { (void)item; (void)name; return false; }
    virtual void DeleteItem(eServer* item) { delete item; }
    virtual eServer* CreateItem(const char* name) = 0;
    virtual void SetItemEnabled(eServer* item, bool on) { (void)item; (void)on; }
    virtual bool IsItemEnabled(eServer* item) const { (void)item; return true; }
    virtual void SetItemMarked(eServer* item, bool on) { (void)item; (void)on; }
    virtual bool IsItemMarked(eServer* item) const { (void)item; return false; }
    virtual void SetItemModified(eServer* item, bool on) { (void)item; (void)on; }
    virtual bool IsItemModified(eServer* item) const { (void)item; return false; }
    virtual const char* GetItemEditor() const { return "input"; }
    // Before a text block is read into an item, new or already there: what
    // the block's absence of an entry means is the vector's to set.
    virtual void BeforeItemLoad(eServer* item) { (void)item; }
    // The first item whose name equals byte for byte the name as an item
    // would keep it (StoredItemName), or -1.
    virtual int FindItem(const eInlineString& name) const;
    virtual void FillNameChoices(std::vector<eInlineString>& list) { (void)list; }

    // Deletes every item in order, empties the list, clears Modified.
    void Clear();
    // Named items: an item of that name, else null when the name would nest
    // with an existing one by "/" (only with created given); then a new item
    // appended.
    eServer* FindOrCreate(const char* name, bool* created);
    bool ResolveItem(ePathRequest& request, int* index);
    bool ShouldDescribe(eServer* item) const;
    // The name an item given this name keeps: the name itself unless the
    // vector folds it (named vectors intern it), so a lookup in other letters
    // finds the item that the name would make.
    virtual std::string StoredItemName(const char* name) const { return name ? name : ""; }

    size_t Size() const { return items ? items->size() : 0; }
    eServer* At(size_t index) const { return (*items)[index]; }
    std::string ItemName(eServer* item) const;
    void Append(eServer* item) { items->push_back(item); }
    bool IsModified() const { return state & Modified; }
    void SetModified(bool on) { state = uint8_t(on ? (state | Modified) : (state & ~Modified)); }

    std::vector<eServer*>* items = nullptr;
    uint8_t options = 0;
    uint8_t state = 0;
    uint8_t reserved[2] = {0, 0};

private:
    void EnterItem(eRequest& request, size_t index, bool withIndex);
    void GetOrSet(ePathRequest& request);
    void LoadItem(ePathRequest& request);
    void List(eRequest& request);
    void SaveItems(eRequest& request);
    void AskModified(eRequest& request);
    void ClearModifiedMarks(eRequest& request);
    void Info(eVectorRequest& request);
    void Remove(eVectorRequest& request);
    void Add(eVectorRequest& request);
    void Rename(eVectorRequest& request);
    void Move(eVectorRequest& request);
    void FreeNamesOf(eVectorRequest& request);
    void ListPaths(eVectorRequest& request);
    void ListFlagged(eVectorRequest& request, bool marked);
    void MarkEvery(eVectorRequest& request);
};

template <class T> class eTemplatedVector : public eGenericVector
{
public:
    eTemplatedVector() { items = &m_array; }
    eTemplatedVector(const eTemplatedVector&) = delete;
    eTemplatedVector& operator=(const eTemplatedVector&) = delete;

    T* Item(size_t index) const { return static_cast<T*>(m_array[index]); }

private:
    std::vector<eServer*> m_array;
};

template <class T> class eVector : public eTemplatedVector<T>
{
public:
    // A new item with the name; the caller appends it.
    eServer* CreateItem(const char* name) override
    {
        T* item = new T;
        this->SetItemName(item, name);
        return item;
    }
};

// Items named by their eTag member "name" (interned, so lower-cased).
template <class T> class eNamedVector : public eVector<T>
{
public:
    void GetItemName(eInlineString& name, eServer* item) const override { name.Assign(static_cast<T*>(item)->name.CStr()); }
    bool SetItemName(eServer* item, const char* name) override
    {
        static_cast<T*>(item)->name = name;
        return true;
    }
    std::string StoredItemName(const char* name) const override
    {
        std::string stored = name ? name : "";
        Core::AnsiLowerInPlace(stored);
        return stored;
    }
};

// Items named by their text member "name", compared exactly (capitals kept).
template <class T> class eTextNamedVector : public eVector<T>
{
public:
    void GetItemName(eInlineString& name, eServer* item) const override { name.Assign(static_cast<T*>(item)->name.c_str()); }
    bool SetItemName(eServer* item, const char* name) override
    {
        static_cast<T*>(item)->name = name ? name : "";
        return true;
    }
};

// True when the vector or one of its items changed since the marks were cleared.
bool IsModified(eServer& server);

} // namespace DDA
