// Entity definitions: one ".def" file per kind of world object under
// "/entity/", registered by file name (without folder and extension) and
// parsed into a raw prototype the first time it is asked for; live entities
// are clones of it. The type word at the head of a file picks the class
// from the type registry (a static list the classes append to at start-up,
// searched without case). A definition that reaches itself while it is
// being parsed (a "SkeletonSrc" chain back to it), or a chain of them more
// than kMaxDefinitionDepth deep, is a fatal data error naming the files.
// The table is refilled whenever the engine's data loads and loses its
// prototypes at every scene load and unload. Main thread.
#pragma once

#include <cstddef>
#include <string>

class eEntity;
class eSkeleton;
class eSDLReader;

namespace Entity {

using eCreator = eEntity* (*)();

struct eEntityType
{
    const char* word = nullptr;
    eCreator creator = nullptr;
    eEntityType* next = nullptr;
};

// Appends the node (once) to the type registry.
void RegisterEntityType(eEntityType& node, const char* word, eCreator creator);
const eEntityType* FindEntityType(const char* word);
void ResetEntityTypes();

// Empties the table, then registers every "/entity/**.def" in repository order.
void RegisterDefinitions();
void RegisterDefinition(const std::string& path);
// Finalizes and drops every prototype; with erase the entries go too.
void ClearDefinitions(bool erase);
// Told before prototypes are dropped (the name, or empty for all of them), so
// whatever holds copies that point at a prototype lets them go first. A hook
// is added once; the module that added it removes it at its release.
using eDefinitionsDropped = void (*)(const std::string& name);
void AddDefinitionsDroppedHook(eDefinitionsDropped hook);
void RemoveDefinitionsDroppedHook(eDefinitionsDropped hook);
void ReleaseDefinition(const std::string& name);
// The entry's path, or null.
const std::string* FindDefinitionPath(const std::string& name);
// Definitions one parse may open inside each other ("SkeletonSrc" naming
// the next): a deeper chain is a fatal data error naming it.
inline constexpr int kMaxDefinitionDepth = 64;
// The prototype, parsed on first use; null for an empty or unknown name.
eEntity* FindRawEntity(const std::string& name);
// The prototype's skeleton; null for an unknown definition.
eSkeleton* GetDefinitionData(const std::string& name);
size_t DefinitionCount();

// Reads one definition ("{", the type word or words, the description, "}")
// into a new prototype with one reference for the caller.
eEntity* ParseDefinition(eSDLReader& reader, const std::string& name);

// The data load and unload steps: collider profiles, then materials, the
// level-of-detail classes and the definitions; released the other way.
void LoadEntityData();
void ReleaseEntityData();

} // namespace Entity
