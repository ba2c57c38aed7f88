/*
 * Keeps a process-wide tree of named nodes with text values and reaches it through keys that pair
 * a slash-separated path with a node pointer. A parent owns its children in order and also maps
 * each folded name to the first child that bears it. Reading through a key needs the node to
 * exist, while writing can create it from the path. Reset destroys the nodes below the root, so
 * keys that point at them must not be used afterwards; the generation number tells holders that
 * this happened.
 */
#include "core/eRegistry.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eTextHelpers.h"

namespace {

[[noreturn]] void RegistryError(int line, const std::string& message)
{
    Core::RaiseFatalErrorFormat("eRegistry", line, Core::format(message));
}

// Names compare ignoring ASCII case only.
std::string Folded(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return folded;
}

} // namespace

// ---- nodes -------------------------------------------------------------------

eRegistryNode& eRegistryNode::Root()
{
    static eRegistryNode root;
    return root;
}

// Finds the first child added under the name. Later ones of the same name, made with alwaysNew,
// are reached by index only.
eRegistryNode* eRegistryNode::FindImmediateChild(const std::string& name) const
{
    if (name.empty())
        RegistryError(__LINE__, "looking for registry node with empty name");
    const auto found = m_firstByName.find(Folded(name));
    return found == m_firstByName.end() ? nullptr : found->second;
}

eRegistryNode* eRegistryNode::FindChild(const std::string& path) const
{
    if (path.empty())
        RegistryError(__LINE__, "looking for registry node with empty name");
    // For a/b the loop looks up a, then b below it. A missing segment ends the search with null,
    // but an empty one, as in /a or a//b, is an error once the walk gets there.
    const eRegistryNode* node = this;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        eRegistryNode* child = node->FindImmediateChild(path.substr(start, slash - start));
        if (!child || slash == std::string::npos)
            return child;
        node = child;
        start = slash + 1;
        if (start == path.size())
            RegistryError(__LINE__, "looking for registry node with empty name");
    }
}

eRegistryNode* eRegistryNode::AddChild(const std::string& name, bool alwaysNew)
{
    if (name.empty())
        RegistryError(__LINE__, "creating registry node with empty name");
    // One lookup both finds an existing entry and reserves a new one. The null placeholder is
    // filled in below, once the node exists; an existing entry stays, so it keeps naming the first
    // child.
    const auto [first, fresh] = m_firstByName.try_emplace(Folded(name), nullptr);
    if (!fresh && !alwaysNew)
        return first->second;
    m_children.push_back(std::make_unique<eRegistryNode>(name));
    if (fresh)
        first->second = m_children.back().get();
    return m_children.back().get();
}

// With alwaysNew every segment is created anew, not just the last: creating a/b twice gives two
// children a, and lookups by path enter the first.
eRegistryNode* eRegistryNode::CreatePath(const std::string& path, bool alwaysNew)
{
    if (path.empty())
        RegistryError(__LINE__, "creating registry node with empty name");
    eRegistryNode* node = this;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        node = node->AddChild(path.substr(start, slash - start), alwaysNew);
        if (slash == std::string::npos)
            return node;
        start = slash + 1;
        if (start == path.size())
            RegistryError(__LINE__, "creating registry node with empty name");
    }
}

eRegistryNode::~eRegistryNode()
{
    Clear();
}

void eRegistryNode::Clear()
{
    // Detach the whole subtree level by level so each node dies childless.
    std::vector<std::unique_ptr<eRegistryNode>> pending = std::move(m_children);
    m_children.clear();
    // The map holds plain pointers into the detached children, so it is emptied before they are
    // destroyed.
    m_firstByName.clear();
    while (!pending.empty()) {
        std::unique_ptr<eRegistryNode> node = std::move(pending.back());
        pending.pop_back();
        // The children move out before their parent dies at the end of this turn. Otherwise its
        // destructor would destroy them recursively, and a deep tree would use stack for each
        // level.
        for (auto& child : node->m_children)
            pending.push_back(std::move(child));
        node->m_children.clear();
        node->m_firstByName.clear();
    }
    m_value.clear();
}

// ---- keys --------------------------------------------------------------------

eRegistryKey::eRegistryKey(const char* path) : eRegistryKey(std::string(path ? path : "")) {}

// A path without a node is no error here: the key keeps the path, and GetOrCreateNode can build
// the node later.
eRegistryKey::eRegistryKey(const std::string& path) : m_path(path)
{
    if (m_path.empty())
        RegistryError(__LINE__, "registry key is empty");
    m_node = eRegistryNode::Root().FindChild(m_path);
}

// With false the key has neither node nor path, so it can be neither read nor created.
eRegistryKey::eRegistryKey(bool root) : m_node(root ? &eRegistryNode::Root() : nullptr) {}

eRegistryKey::eRegistryKey(const eRegistryKey& parent, const char* name)
{
    // A child of the root has no leading '/', so it can be created later.
    m_path = parent.m_path.empty() ? std::string(name) : parent.m_path + "/" + name;
    // The name may itself be a path, such as b/c. Only the child may be missing; a missing parent
    // raises the error in GetNode.
    m_node = parent.GetNode()->FindChild(name);
}

eRegistryKey::eRegistryKey(const eRegistryKey& parent, int index)
{
    eRegistryNode* node = parent.GetNode();
    // An index out of range leaves both node and path empty, and with no path GetOrCreateNode
    // refuses to create anything.
    if (index < 0 || size_t(index) >= node->ChildCount())
        return;
    m_node = node->Child(size_t(index));
    m_path = parent.m_path.empty() ? m_node->Name() : parent.m_path + "/" + m_node->Name();
}

eRegistryNode* eRegistryKey::GetNode() const
{
    if (!m_node)
        RegistryError(__LINE__, "Registry node '" + m_path + "' not found");
    return m_node;
}

eRegistryNode* eRegistryKey::GetOrCreateNode()
{
    if (!m_node) {
        if (m_path.empty())
            RegistryError(__LINE__, "Can't write to indexed node");
        // Existing segments are reused, so a node made by someone else since this key was built is
        // found, not duplicated.
        m_node = eRegistryNode::Root().CreatePath(m_path, false);
    }
    return m_node;
}

// Like the other getters, returns the fallback only when the child is missing; a missing parent is
// still a fatal error.
int eRegistryKey::GetInt(const char* child, int fallback) const
{
    eRegistryKey key(*this, child);
    return key.Exists() ? Core::StringToInt(key.GetValue().c_str()) : fallback;
}

float eRegistryKey::GetFloat(const char* child, float fallback) const
{
    eRegistryKey key(*this, child);
    return key.Exists() ? Core::StringToFloat(key.GetValue().c_str()) : fallback;
}

bool eRegistryKey::GetBool(const char* child, bool fallback) const
{
    eRegistryKey key(*this, child);
    return key.Exists() ? Core::ParseBool(key.GetValue().c_str()) : fallback;
}

std::string eRegistryKey::GetString(const char* child, const std::string& fallback) const
{
    eRegistryKey key(*this, child);
    return key.Exists() ? key.GetValue() : fallback;
}

namespace eRegistry {

namespace {
// Advanced by Reset alone, not by adding nodes or changing values. Compare for inequality, since
// the number wraps.
uint32_t g_generation = 0;
} // namespace

void Reset()
{
    eRegistryNode::Root().Clear();
    ++g_generation;
}

uint32_t Generation()
{
    return g_generation;
}

} // namespace eRegistry
