/*
 * Maps definition names to file paths and, once used, to parsed prototypes. Registration records
 * paths only; the first FindRawEntity for a name runs ParseDefinition, which picks a creator from
 * the linked list of entity types, so those must be registered before any lookup. A parse can look
 * up further definitions, and the in-progress names stop cycles and deep nesting. Hooks are told
 * before prototypes are dropped, while these still exist.
 */
#include "entity/eEntityRaw.h"

#include "core/XRnd.h"
#include "core/eCRC32.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntity.h"
#include "entity/eMaterials.h"
#include "entity/eLODControl.h"
#include "entity/eSkeleton.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"

#include <algorithm>
#include <map>
#include <vector>

namespace Entity {

namespace {

// Head of a list threaded through the callers' own nodes; nothing is allocated here, so a node
// must stay alive while it is linked.
eEntityType* g_types = nullptr;

struct eEntry
{
    std::string path;
    eRefPtr<eEntity> prototype;
};

std::map<std::string, eEntry>& Table()
{
    static std::map<std::string, eEntry> table;
    return table;
}

// The definitions being parsed, outermost first: a name met again is a cycle.
std::vector<std::string>& InProgress()
{
    static std::vector<std::string> names;
    return names;
}

// Popping in the destructor keeps the stack matched on every exit from the scope, exceptions
// included.
struct eProgressScope
{
    explicit eProgressScope(const std::string& name) { InProgress().push_back(name); }
    ~eProgressScope() { InProgress().pop_back(); }
    eProgressScope(const eProgressScope&) = delete;
    eProgressScope& operator=(const eProgressScope&) = delete;
};

std::vector<eDefinitionsDropped>& DroppedHooks()
{
    static std::vector<eDefinitionsDropped> hooks;
    return hooks;
}

// An empty name means all definitions, as sent by ClearDefinitions. A hook removed during the
// round is still called in that round.
void TellDropped(const std::string& name)
{
    // A copy: a hook may remove itself.
    const std::vector<eDefinitionsDropped> hooks = DroppedHooks();
    for (eDefinitionsDropped hook : hooks)
        hook(name);
}

std::string PathOf(const std::string& name)
{
    const auto it = Table().find(name);
    return it == Table().end() ? name : it->second.path;
}

} // namespace

// Walks to the tail, so nodes keep registration order and the earlier of two equal words wins a
// lookup. A node already linked only has its word and creator updated.
void RegisterEntityType(eEntityType& node, const char* word, eCreator creator)
{
    node.word = word;
    node.creator = creator;
    eEntityType** slot = &g_types;
    while (*slot) {
        if (*slot == &node)
            return;
        slot = &(*slot)->next;
    }
    node.next = nullptr;
    *slot = &node;
}

const eEntityType* FindEntityType(const char* word)
{
    for (const eEntityType* node = g_types; node; node = node->next)
        if (SDL::EqualsNoCase(node->word, word))
            return node;
    return nullptr;
}

// Clears each link as well as the head, so the same nodes can be registered again.
void ResetEntityTypes()
{
    while (g_types) {
        eEntityType* next = g_types->next;
        g_types->next = nullptr;
        g_types = next;
    }
}

void RegisterDefinitions()
{
    // Clearing first lets a repeated call rebuild the table instead of warning about every name.
    ClearDefinitions(true);
    for (IO::eFileFinder finder("/entity/", ".def"); finder.IsFound(); finder.Next())
        RegisterDefinition(finder.GetName());
}

void RegisterDefinition(const std::string& path)
{
    std::string normal = path;
    IO::NormalizePath(normal);
    const std::string name = IO::SplitPath(normal, IO::SPLIT_BASE_NAME);
    // The key is the base name alone, so equal file names in different folders collide; emplace
    // keeps the first path and the later one is only logged.
    if (!Table().emplace(name, eEntry{normal, {}}).second)
        Core::LogWarning("eEntityRaw", __LINE__, Core::format("Entity redefinition: %1%") % name);
}

void AddDefinitionsDroppedHook(eDefinitionsDropped hook)
{
    std::vector<eDefinitionsDropped>& hooks = DroppedHooks();
    if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end())
        hooks.push_back(hook);
}

void RemoveDefinitionsDroppedHook(eDefinitionsDropped hook)
{
    std::vector<eDefinitionsDropped>& hooks = DroppedHooks();
    hooks.erase(std::remove(hooks.begin(), hooks.end(), hook), hooks.end());
}

// Without erase the paths stay, and the next lookup of a name parses its file again.
void ClearDefinitions(bool erase)
{
    TellDropped(std::string());
    for (auto& [name, entry] : Table())
        if (entry.prototype) {
            // The local reference keeps the prototype alive through Finalize, while the emptied
            // entry stops a lookup made meanwhile from returning it.
            eRefPtr<eEntity> prototype = entry.prototype;
            entry.prototype.Reset();
            prototype->Finalize();
        }
    if (erase)
        Table().clear();
}

void ReleaseDefinition(const std::string& name)
{
    const auto it = Table().find(name);
    if (it == Table().end() || !it->second.prototype)
        return;
    TellDropped(name);
    eRefPtr<eEntity> prototype = it->second.prototype;
    it->second.prototype.Reset();
    prototype->Finalize();
}

// The pointer leads into the table and holds until the entry is erased.
const std::string* FindDefinitionPath(const std::string& name)
{
    const auto it = Table().find(name);
    return it == Table().end() ? nullptr : &it->second.path;
}

// The table keeps the reference; the caller gets a borrowed pointer, good until the definition is
// dropped.
eEntity* FindRawEntity(const std::string& name)
{
    if (name.empty())
        return nullptr;
    auto it = Table().find(name);
    if (it == Table().end())
        return nullptr;
    if (it->second.prototype)
        return it->second.prototype.Get();
    auto chain = [&name] {
        std::string text;
        for (const std::string& step : InProgress())
            text += "\"" + PathOf(step) + "\" -> ";
        return text + "\"" + PathOf(name) + "\"";
    };
    // If a uses b and b uses a, the list holds a, b when a is asked for again, and the message
    // shows the paths of a, b and a.
    for (const std::string& open : InProgress())
        if (open == name)
            Core::RaiseFatalErrorFormat("eEntityRaw", __LINE__,
                                        Core::format("Entity definition uses itself: %1%") % chain());
    // Each nested parse takes its share of the stack.
    if (InProgress().size() >= size_t(kMaxDefinitionDepth))
        Core::RaiseFatalErrorFormat("eEntityRaw", __LINE__,
                                    Core::format("Entity definitions nested more than %1% deep: %2%") %
                                        kMaxDefinitionDepth % chain());
    // Copied because the parse may change the table and take the entry with it.
    const std::string path = it->second.path;
    eRefPtr<eEntity> prototype;
    {
        eProgressScope scope(name);
        // A definition is parsed on its first use, which may fall in a quant
        // of one run and not of another (a loaded game parses anew what the
        // saved run had parsed before): what the parse draws comes from a
        // generator of its own, seeded by the name, never from the
        // synchronised sequence.
        const XRndScope random(CRC32::Update(name.data(), name.size(), CRC32::Start));
        eSDLReader reader(path);
        prototype = eRefPtr<eEntity>::Adopt(ParseDefinition(reader, name));
    }
    // Parsing may have changed the table (another definition parsed on the way).
    it = Table().find(name);
    // With the entry gone there is nowhere to keep the prototype, so the local reference lets it
    // go.
    if (it == Table().end())
        return nullptr;
    it->second.prototype = prototype;
    return prototype.Get();
}

eSkeleton* GetDefinitionData(const std::string& name)
{
    eEntity* prototype = FindRawEntity(name);
    return prototype ? prototype->GetSkeleton() : nullptr;
}

size_t DefinitionCount()
{
    return Table().size();
}

// The caller receives one reference of its own, which FindRawEntity adopts.
eEntity* ParseDefinition(eSDLReader& reader, const std::string& name)
{
    reader.ReadBlockStart();
    std::string type = reader.ReadIdentifier();
    // When two identifiers open the block, the second is the type and the first is dropped.
    if (reader.Peek(SDL::kIdentifier))
        type = reader.ReadIdentifier(true);
    const eEntityType* node = FindEntityType(type.c_str());
    if (!node)
        reader.RaiseError("eEntityRaw", __LINE__, "unknown entity type");
    eRefPtr<eEntity> entity = eRefPtr<eEntity>::Adopt(node->creator());
    entity->SetDefinitionName(name);
    entity->SendMessage(eEntity::MsgPrototypeCreated);
    entity->Load(reader);
    entity->SendMessage(eEntity::MsgDescriptionRead);
    reader.ReadBlockEnd();
    eEntity* result = entity.Get();
    // Balances the release by the local reference on return.
    result->AddRef();
    return result;
}

void LoadEntityData()
{
    LoadColliderProfiles();
    LoadMaterials();
    eLODControl::Load();
    RegisterDefinitions();
}

void ReleaseEntityData()
{
    // Definitions go first, so prototypes are finalized while materials, profiles and LOD data are
    // still loaded.
    ClearDefinitions(true);
    eLODControl::Clear();
    ClearMaterials();
    ClearColliderProfiles();
}

} // namespace Entity
