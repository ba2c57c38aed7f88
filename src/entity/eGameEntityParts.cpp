// What other modules reach of a game entity by name: its extenders, its
// obstacle id from the definition's table, the scene signals that reach it
// and its tags with the scene-wide index of tagged entities.
#include "entity/eGameEntity.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "data/eSDLReader.h"
#include "entity/extenders/eExtender.h"
#include "entity/eGameEntityServices.h"
#include "scene/eSceneSignal.h"

#include <algorithm>

namespace Entity {

eGameEntityServices& GameEntityServices()
{
    // Built on the first call, so a caller need not care about the order in which static objects
    // are initialised.
    static eGameEntityServices services;
    return services;
}

void ResetGameEntityServices()
{
    // Assigned in place: a reference taken earlier stays valid but sees the default services from
    // here on.
    GameEntityServices() = eGameEntityServices();
}

void SkipUnreadBlock(eSDLReader& reader, const char* keyword)
{
    Core::LogWarning("eGameEntity", __LINE__,
                     Core::format("%1% block skipped, nothing reads it yet: %2%") % keyword %
                         reader.CurrentLexer().Location());
    reader.SkipBlock(true);
}

} // namespace Entity

// ---- extenders

Entity::eExtender* eGameEntity::FindExtender(const eTag& name) const
{
    return m_extenders->Find(name);
}

// An unknown name is fatal here, whatever the entity, while LoadExtender may warn and skip the
// block.
Entity::eExtender* eGameEntity::GetOrCreateExtender(const eTag& name)
{
    if (Entity::eExtender* found = m_extenders->Find(name))
        return found;
    Entity::eExtender* made = Entity::CreateExtender(name);
    if (!made)
        Core::RaiseFatalError("eGameEntity", __LINE__, "Extender not found");
    AdoptExtender(made);
    return made;
}

void eGameEntity::AdoptExtender(Entity::eExtender* made)
{
    // Held until the list takes it: an attach refused by a fatal error a
    // trap catches (a kind this entity may not carry) frees it.
    eRefPtr<Entity::eExtender> held = eRefPtr<Entity::eExtender>::Adopt(made);
    // An extender that already belongs to this entity is not attached a second time.
    if (made->GetOwner() != this) {
        made->SetOwner(this);
        made->OnAttach();
    }
    // The shared empty list is replaced by one of this entity's own before the add, which would
    // otherwise change a list that others use too.
    if (m_extenders->IsSharedEmpty())
        m_extenders = new Entity::eExtenderList();
    // The list takes over the reference that held gives up. OnAttach has already run by now, so it
    // could not yet find the extender through FindExtender.
    m_extenders->Add(held.Detach(), true);
}

void eGameEntity::LoadExtender(eSDLReader& reader, const eTag& given)
{
    // An empty given name means that the name is the next string in the block, as for the Extender
    // keyword.
    const eTag name = given.IsEmpty() ? eTag(reader.ReadString()) : given;
    Entity::eExtender* extender = m_extenders->Find(name);
    if (!extender) {
        Entity::eExtender* made = Entity::CreateExtender(name);
        // A definition that names no registered kind is broken data: fatal,
        // naming the file and line; a placed entity's block is only skipped.
        if (!made && IsRaw())
            reader.RaiseError("eGameEntity", __LINE__,
                              (Core::format("Extender not found: \"%1%\" in %2%") % name % GetDebugName(this)).str());
        if (!made) {
            Core::LogWarning("eGameEntity", __LINE__,
                             Core::format("Extender \"%1%\" not found in %2%") % name % GetDebugName(this));
            reader.SkipBlock(true);
            return;
        }
        // A fixed extender has to come from the raw entity, so a placed entity cannot add one.
        // Nothing has adopted the new object yet, hence the explicit Release before the block is
        // skipped.
        if (!IsRaw() && made->IsFixed()) {
            made->Release();
            Core::LogWarning("eGameEntity", __LINE__,
                             Core::format("Fixed extender \"%1%\" missed in raw entity \"%2%\", entity %3%") % name %
                                 GetDefinitionName() % GetDebugName(this));
            reader.SkipBlock(true);
            return;
        }
        AdoptExtender(made);
        extender = made;
    }
    // Reached for a found extender as well as a new one: a second block of the same name loads
    // into the existing object, and a new one has its owner by now.
    extender->Load(reader);
}

void eGameEntity::NotifyExtenders(int event, intptr_t parameter)
{
    m_extenders->NotifyIfWanted({uint32_t(event), parameter});
}

// ---- obstacles

void eGameEntity::SetObstacle(const eTag& name)
{
    if (m_generic)
        for (const eObstacleEntry& entry : m_generic->obstacles)
            if (entry.name == name) {
                // The old id is kept for the message, which goes out last so that its receivers
                // meet the new id already applied.
                const uint8_t old = m_obstacleId;
                m_obstacleId = entry.id;
                ApplyObstacleId();
                RefreshPathObstacles();
                SendMessage(MsgObstacleChanged, old);
                return;
            }
    // An empty name without an entry is passed over in silence.
    if (!name.IsEmpty())
        Core::LogWarning("eGameEntity", __LINE__,
                         Core::format("Obstacle \"%s\" not defined in %s") % name.CStr() % GetDebugName(this).c_str());
}

// ---- signals

void eGameEntity::OnSignal(const Scene::eSignalRecord& signal)
{
    // The parameter is the address of the caller's record, so an extender must not keep it beyond
    // the call.
    NotifyExtenders(EventSignal, reinterpret_cast<intptr_t>(&signal));
    if (Entity::dbg_signal.value != 0)
        Core::eLogStream(1) << "Signal -> " << GetDebugName(this) << " : " << Scene::SignalName(signal.kind) << "\n";
}

// ---- tags

namespace {

std::vector<eGameEntity*>& Index()
{
    static std::vector<eGameEntity*> index;
    return index;
}

// One buffer serves both tag searches, so the next search overwrites the result of the last; copy
// it to keep it.
std::vector<eGameEntity*>& Result()
{
    static std::vector<eGameEntity*> result;
    return result;
}

} // namespace

void eGameEntity::SetTags(const eTags& tags)
{
    if (tags == m_tags)
        return;
    // Read before the assignment, since only a change between untagged and tagged touches the
    // index. Going from tags "a" to "b" leaves the entry where it is.
    const bool wasEmpty = m_tags.IsEmpty();
    m_tags = tags;
    if (m_tags.IsEmpty())
        Scene::RemoveTaggedEntity(this);
    else if (wasEmpty)
        Scene::AddTaggedEntity(this);
    if (IsSpawned())
        GetModifierFiles();
}

// For callers that change m_tags directly, such as the Tags keyword and Describe. It only takes
// the entity out; gaining tags adds nothing here.
void eGameEntity::LeaveTagIndexWhenUntagged()
{
    if (m_tags.IsEmpty())
        Scene::RemoveTaggedEntity(this);
}

namespace Scene {

namespace {
template <class Match> const std::vector<eGameEntity*>& Select(const Match& match)
{
    std::vector<eGameEntity*>& result = Result();
    result.clear();
    for (eGameEntity* entity : Index())
        if (match(entity->GetTags()))
            result.push_back(entity);
    return result;
}
} // namespace

const std::vector<eGameEntity*>& FindEntitiesByTags(const eTags& tags)
{
    return Select([&tags](const eTags& held) { return held.ContainsAll(tags); });
}

const std::vector<eGameEntity*>& FindEntitiesByTag(const eTag& tag)
{
    return Select([&tag](const eTags& held) { return held.Contains(tag); });
}

// Adds to what the caller passes in, without clearing it first.
void CollectEntityTags(eTags& tags)
{
    for (const eGameEntity* entity : Index())
        tags.AddAll(entity->GetTags());
}

const std::vector<eGameEntity*>& TaggedEntities()
{
    // This is the live index, not a copy: tagging or untagging an entity while looping over it can
    // invalidate the iterators.
    return Index();
}

void ResetTaggedEntities()
{
    // Both lists hold plain pointers, so clearing them frees no entity. The last search result
    // goes too, as it may name the same entities.
    Index().clear();
    Result().clear();
}

void AddTaggedEntity(eGameEntity* entity)
{
    // The search keeps each entity in the index once, which is why RemoveTaggedEntity can stop at
    // the first match.
    std::vector<eGameEntity*>& index = Index();
    if (std::find(index.begin(), index.end(), entity) == index.end())
        index.push_back(entity);
}

void RemoveTaggedEntity(eGameEntity* entity)
{
    std::vector<eGameEntity*>& index = Index();
    const auto found = std::find(index.begin(), index.end(), entity);
    // An entity that is not in the index is no error; SetTags and LeaveTagIndexWhenUntagged ask
    // without checking. The erase keeps the order of the rest, and so the order of search results.
    if (found != index.end())
        index.erase(found);
}

} // namespace Scene
