// Per-client typed data kept on a served object.
//
// A shared definition (a client: an interaction action, a script statement)
// keeps private state on each object it serves (a server: an entity's
// interaction handler, a script thread's execution state). The server owns one
// item per client, keyed by the client's address, and destroys the items with
// itself; clients are never told. Items of registered kinds can be saved and
// recreated by kind name (CreateData). Main thread only.
#pragma once

#include <concepts>
#include <map>

class eSDLReader;
class eSDLWriter;

namespace DataStorage {

class eClient
{
};

class eDataGeneric
{
public:
    virtual ~eDataGeneric() = default;
    virtual void Load(eSDLReader& reader) = 0;
    virtual void Save(eSDLWriter& writer) = 0;
    // Null for items that are never saved.
    virtual const char* KindName() const = 0;
};

class eServer
{
public:
    eServer() = default;
    eServer(const eServer&) = delete;
    eServer& operator=(const eServer&) = delete;
    virtual ~eServer() { Clear(); }

    // The server owns the item from now on; an item the client already had is
    // destroyed first.
    void Set(eDataGeneric* item, const eClient* client);
    eDataGeneric* Get(const eClient* client) const;
    // Destroys the client's item; the client must have one.
    void Remove(const eClient* client);
    void Clear();

    const std::map<const eClient*, eDataGeneric*>& GetItems() const { return m_items; }

private:
    std::map<const eClient*, eDataGeneric*> m_items;
};

// A value held by an item; not storeable.
template <class T>
class eDataSingle : public eDataGeneric
{
public:
    explicit eDataSingle(T* value) : m_value(value) {}
    ~eDataSingle() override { delete m_value; }
    eDataSingle(const eDataSingle&) = delete;
    eDataSingle& operator=(const eDataSingle&) = delete;

    void Load(eSDLReader&) override {}
    void Save(eSDLWriter&) override {}
    const char* KindName() const override { return nullptr; }

    T* GetValue() const { return m_value; }

private:
    T* m_value;
};

// A storeable T has `static const char* KindName()` and reads and writes itself
// with `Load(eSDLReader&)` and `Save(eSDLWriter&)`.
template <class T>
concept Storeable = requires(T& value, eSDLReader& reader, eSDLWriter& writer) {
    { T::KindName() } -> std::convertible_to<const char*>;
    value.Load(reader);
    value.Save(writer);
};

template <class T>
class eDataStoreable : public eDataSingle<T>
{
public:
    using eDataSingle<T>::eDataSingle;
    void Load(eSDLReader& reader) override { this->GetValue()->Load(reader); }
    void Save(eSDLWriter& writer) override { this->GetValue()->Save(writer); }
    const char* KindName() const override { return T::KindName(); }
};

template <class T>
class eData : public eDataSingle<T>
{
public:
    using eDataSingle<T>::eDataSingle;
};

template <Storeable T>
class eData<T> : public eDataStoreable<T>
{
public:
    using eDataStoreable<T>::eDataStoreable;
};

// Kind registry: registered by the owning module's registration function.
using Creator = eDataGeneric* (*)();

template <Storeable T>
eDataGeneric* CreateDefault()
{
    return new eData<T>(new T());
}

// Appends a kind at the tail; a name registered again keeps its first creator.
void RegisterKind(const char* kindName, Creator creator);
template <Storeable T>
void RegisterKind()
{
    RegisterKind(T::KindName(), &CreateDefault<T>);
}
// The registration of the kind name, matched ignoring case; null when none.
struct DataKindRegistration
{
    const char* name;
    Creator creator;
};
const DataKindRegistration* FindDataKind(const char* kindName);
// A new item of the kind, matched ignoring case; unknown is the fatal
// "unknown data \"name\"".
eDataGeneric* CreateData(const char* kindName);
// Empties the registry (release table and tests).
void ReleaseKinds();

// Typed access for a client.
template <class T>
T* Store(eServer& server, const eClient* client, T* value)
{
    server.Set(new eData<T>(value), client);
    return value;
}

template <class T>
T* Fetch(const eServer& server, const eClient* client)
{
    eDataGeneric* item = server.Get(client);
    return item ? static_cast<eDataSingle<T>*>(item)->GetValue() : nullptr;
}

template <class T>
T* FetchOrCreate(eServer& server, const eClient* client, const T& initial)
{
    if (T* value = Fetch<T>(server, client))
        return value;
    return Store(server, client, new T(initial));
}

} // namespace DataStorage
