/*
 * Describes map points and spawn points as reflected properties and registers both kinds by name.
 * The two meet in the editor's choices: a spawn point's "mapPoint" property offers the names that
 * ListMapPoints gathers from the scene. Values are stored as given, and a spawn point's reference
 * is kept as a name, so nothing here checks that the point exists. The one side effect is in the
 * map point's description, where changed zones can ask for the draw event.
 */
#include "entity/extenders/ePointExtenders.h"

#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDAServer.h"
#include "data/eDDATags.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneState.h"

#include <vector>

namespace Entity {

namespace {

eExtenderRegistration g_mapPoint, g_spawnPoint;

// The names are the text form of the modes, so renaming one changes what the property reads and
// writes. New entries go before the closing null name.
const DDA::eEnumName kShowModes[] = {{"None", eMapPointExtender::ShowNone},
                                     {"Scene", eMapPointExtender::ShowScene},
                                     {"MiniMap", eMapPointExtender::ShowMiniMap},
                                     {"All", eMapPointExtender::ShowAll},
                                     {nullptr, 0}};
const DDA::eEnumName kVisorModes[] = {{"None", eMapPointExtender::VisorNone},
                                      {"MapPoint", eMapPointExtender::VisorMapPoint},
                                      {"SpawnPoint", eMapPointExtender::VisorSpawnPoint},
                                      {nullptr, 0}};

// Shared by both OfEntity methods. A null entity, one that is not a game entity, or an extender of
// another class under that name gives null.
template <class T> T* FindOn(const eEntity* entity, const char* name)
{
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return nullptr;
    return dynamic_cast<T*>(static_cast<const eGameEntity*>(entity)->FindExtender(eTag(name)));
}

// The named map points of the scene's game entities tagged "map_point", in the scene's order.
void ListMapPoints(DDA::eBrowseItems& list, void*, int)
{
    // The scene's list comes through a hook that may be unset; the property then simply offers no
    // choices.
    if (!EntityServices().sceneEntities)
        return;
    std::vector<eEntity*> entities;
    EntityServices().sceneEntities(entities);
    static const eTag tag("map_point");
    for (eEntity* entity : entities) {
        if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
            continue;
        const eGameEntity& game = *static_cast<eGameEntity*>(entity);
        // The tag is required besides the extender: an entity that has a "map_point" extender but
        // lacks the tag is not offered.
        if (!game.HasGeneric() || !game.GetGeneric().props.Contains(tag))
            continue;
        if (const eMapPointExtender* point = eMapPointExtender::OfEntity(&game))
            if (!point->GetPointName().IsEmpty())
                list.AddString(point->GetPointName().Str());
    }
}

// Marks a property as saved only when it differs from its default, which keeps default values out
// of the text.
DDA::eAttributes SavedWhen(bool differs)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, differs);
}

} // namespace

Core::eConsoleVarBool mp_mapPointZones("mp_mapPointZones", true, "map points' zones set before play want drawing");

eGenericPointExtender::eGenericPointExtender()
{
    // No event bit is set, so a point starts out asking for no entity event. The plain constructor
    // does not pass through here and leaves the flags to the base.
    m_flags |= FlagSaved | FlagDescribed | FlagReflectedText;
}

// ---- spawn point

eSpawnPointExtender* eSpawnPointExtender::OfEntity(const eEntity* entity)
{
    return FindOn<eSpawnPointExtender>(entity, "spawn_point");
}

eResource* eSpawnPointExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eSpawnPointExtender* from = dynamic_cast<const eSpawnPointExtender*>(&source)) {
        m_mapPoint = from->m_mapPoint;
        m_position = from->m_position;
    }
    return this;
}

void eSpawnPointExtender::Describe()
{
    DDA::eAttributes mapPoint = DDA::BrowseAttr(&ListMapPoints, nullptr);
    // Set on top of the browse attributes, so an empty reference is offered for editing but not
    // saved.
    mapPoint.Set(DDA::eAttributes::Saved, !m_mapPoint.IsEmpty());
    DDA::PropertyTagAttr("mapPoint", m_mapPoint, mapPoint);
    DDA::PropertyInt("pos", m_position);
}

// ---- map point

eMapPointExtender* eMapPointExtender::OfEntity(const eEntity* entity)
{
    return FindOn<eMapPointExtender>(entity, "map_point");
}

eResource* eMapPointExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    // Each field is copied by hand; one added to the class must be added here too, or copies
    // silently keep its default.
    if (const eMapPointExtender* from = dynamic_cast<const eMapPointExtender*>(&source)) {
        m_pointName = from->m_pointName;
        m_team = from->m_team;
        m_order = from->m_order;
        m_phase = from->m_phase;
        m_show = from->m_show;
        m_visor = from->m_visor;
        m_unitSet = from->m_unitSet;
        m_zoneA = from->m_zoneA;
        m_zoneB = from->m_zoneB;
        m_spawn = from->m_spawn;
        m_capture = from->m_capture;
        m_release = from->m_release;
    }
    return this;
}

void eMapPointExtender::Describe()
{
    DDA::PropertyTagAttr("name", m_pointName, DDA::TextAttributes(!m_pointName.IsEmpty()));
    DDA::PropertyTagAttr("team", m_team, DDA::TextAttributes(!m_team.IsEmpty()));
    DDA::PropertyString("unitset", m_unitSet);
    // Copies of the old zones, since the binders below write straight into the members.
    const std::string zoneA = m_zoneA, zoneB = m_zoneB;
    // The single | is deliberate: both binders must run on every pass. With || an assigned zoneA
    // would skip zoneB, and that property would go missing.
    const bool zoneSet = DDA::PropertyString("zoneA", m_zoneA).Assigned() | DDA::PropertyString("zoneB", m_zoneB).Assigned();
    // Assigning the same text again does not count. A zoneA going from empty to "north" before
    // play asks for the draw event; the same change after the start does not.
    if (zoneSet && (m_zoneA != zoneA || m_zoneB != zoneB) && mp_mapPointZones.value && !Scene::IsStarted())
        ChangeFlags(eGameEntity::EventRender, true);
    DDA::PropertyInt("phase", m_phase);
    DDA::PropertyInt("order", m_order);
    // Worked out from the modes as they stand before the binders below can change them.
    const DDA::eAttributes show = SavedWhen(m_show != ShowNone), visor = SavedWhen(m_visor != VisorNone);
    DDA::PropertyEnumTable("show", m_show, kShowModes, &show);
    DDA::PropertyEnumTable("visor", m_visor, kVisorModes, &visor);
    // EndSection belongs to an opened section only, so it stays inside the test.
    if (DDA::Section("allow")) {
        DDA::PropertyTags("spawn", m_spawn);
        DDA::PropertyTags("capture", m_capture);
        DDA::PropertyTags("release", m_release);
        DDA::EndSection();
    }
}

void RegisterPointExtenders()
{
    // The factories use the default constructors, which run the generic one and so set the saved
    // and described flags.
    RegisterExtender(g_mapPoint, "map_point", []() -> eExtender* { return new eMapPointExtender(); });
    RegisterExtender(g_spawnPoint, "spawn_point", []() -> eExtender* { return new eSpawnPointExtender(); });
    mp_mapPointZones.Register();
}

} // namespace Entity
