// The configuration tree ("registry"): one process-wide tree of named nodes
// holding text values, filled at start-up from "/set/registry.reg" and the
// command line, then read by slash-separated paths through eRegistryKey.
//
// Names compare ignoring ASCII case; several children may share a name, and
// only indexed keys reach the second and later ones. Children keep their
// order of insertion; a node also indexes them by folded name, so adding and
// finding a child by name take logarithmic time at any width. A key resolves its node
// when it is made (and again on write access); clearing a node deletes its
// descendants, so keys made before a clear must not be used after it. Every
// error is fatal. Main thread only; nothing writes the tree back to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class eSDLReader;

class eRegistryNode
{
public:
    explicit eRegistryNode(std::string name = std::string()) : m_name(std::move(name)) {}
    // Frees the descendants without recursion: a path of any depth is safe.
    ~eRegistryNode();
    eRegistryNode(const eRegistryNode&) = delete;
    eRegistryNode& operator=(const eRegistryNode&) = delete;

    // The process-wide root (empty name and value).
    static eRegistryNode& Root();

    eRegistryNode* FindImmediateChild(const std::string& name) const;
    // Splits at the first '/' at each level; an empty component is fatal.
    eRegistryNode* FindChild(const std::string& path) const;
    eRegistryNode* AddChild(const std::string& name, bool alwaysNew);
    eRegistryNode* CreatePath(const std::string& path, bool alwaysNew);
    // Deletes every descendant and empties the value; the name stays.
    void Clear();
    // The node's optional value token and its child blocks (defined with the
    // structured-text reader, in data).
    void Read(eSDLReader& reader, int depth = 0);

    const std::string& Name() const { return m_name; }
    const std::string& Value() const { return m_value; }
    void SetValue(const std::string& value) { m_value = value; }
    size_t ChildCount() const { return m_children.size(); }
    eRegistryNode* Child(size_t index) const { return m_children[index].get(); }

    // Deepest node a file may make, counting block nesting and the parts of
    // slash paths in block names.
    static constexpr int kMaxDepth = 256;

private:
    std::string m_name;
    std::string m_value;
    std::vector<std::unique_ptr<eRegistryNode>> m_children;
    // The first child of each folded name.
    std::map<std::string, eRegistryNode*> m_firstByName;
};

class eRegistryKey
{
public:
    explicit eRegistryKey(const char* path);
    explicit eRegistryKey(const std::string& path);
    // true: the root key; false: the empty key (no path, no node).
    explicit eRegistryKey(bool root);
    eRegistryKey(const eRegistryKey& parent, const char* name);
    eRegistryKey(const eRegistryKey& parent, const std::string& name) : eRegistryKey(parent, name.c_str()) {}
    // The index-th child whatever its name; out of range gives an empty key.
    eRegistryKey(const eRegistryKey& parent, int index);

    bool Exists() const { return m_node != nullptr; }
    eRegistryNode* GetNode() const;
    eRegistryNode* GetOrCreateNode();
    const std::string& Path() const { return m_path; }

    const std::string& GetValue() const { return GetNode()->Value(); }
    void SetValue(const char* value) { GetOrCreateNode()->SetValue(value); }
    void SetValue(const std::string& value) { GetOrCreateNode()->SetValue(value); }
    size_t ChildCount() const { return GetNode()->ChildCount(); }
    void Read(eSDLReader& reader) { GetOrCreateNode()->Read(reader); }
    void Clear() { if (m_node) m_node->Clear(); }

    // Typed reads of a child with a default when the child does not exist.
    int GetInt(const char* child, int fallback) const;
    float GetFloat(const char* child, float fallback) const;
    bool GetBool(const char* child, bool fallback) const;
    std::string GetString(const char* child, const std::string& fallback) const;

    class iterator
    {
    public:
        iterator(const eRegistryKey* parent, int index) : m_parent(parent), m_index(index) {}
        eRegistryKey operator*() const { return eRegistryKey(*m_parent, m_index); }
        iterator& operator++() { ++m_index; return *this; }
        bool operator==(const iterator& o) const { return m_parent->m_node == o.m_parent->m_node && m_index == o.m_index; }
        bool operator!=(const iterator& o) const { return !(*this == o); }

    private:
        const eRegistryKey* m_parent;
        int m_index;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, int(ChildCount())); }

private:
    std::string m_path;
    eRegistryNode* m_node = nullptr;
};

namespace eRegistry {

// Empties the tree and reads the signed file "registry" into the root. The
// caller (engine start-up) sends engine event 999 once the file is read.
// Defined with the structured-text reader, in data.
void Load(const std::string& path = "/set/registry.reg");
// Empties the tree (shutdown and tests).
void Reset();
// Grows each time the tree is emptied: caches of the tree that may miss the
// event of a new tree (event 999) compare it to know their copy is stale.
uint32_t Generation();

} // namespace eRegistry
