/*
 * Lets an entity reshape the terrain while it stands in the scene, and draws the landscape's grass
 * field. The owner's events lead to Apply and Revert, which hand the extender to the territory and
 * take it back, with m_applied keeping the two paired. Around each change the entities standing on
 * the area are collected first, then put back or left to fall. The area follows
 * m_appliedPlacement, the placement last merged, and not the owner's present one, so the old
 * ground can still be found after a move.
 */
#include "entity/extenders/eLandExtender.h"
#include "entity/extenders/eLandPatchExtender.h"

#include "core/eErrors.h"
#include "data/eSDLKeyword.h"
#include "data/eDDABinders.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "core/eEventMessage.h"
#include "entity/terrain/eSceneGrass.h"
#include "entity/terrain/eTerrainServices.h"
#include "io/eIOStream.h"
#include "io/eRepository.h"
#include "render/eCamera.h"
#include "entity/terrain/eTerritory.h"
#include "io/eResourceName.h"
#include "entity/eEntityRaw.h"
#include "entity/eSkeleton.h"
#include "entity/extenders/eStructureExtenders.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBox.h"
#include "render/eLineMesh.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneState.h"
#include "visuals/eShapeMesh.h"

#include <algorithm>
#include <cmath>

namespace Entity {

namespace {

eExtenderRegistration g_land;
eExtenderRegistration g_grass;

// Heightmap and Grass can both be 109 because they are registered in different keyword lists.
enum : int32_t { KW_On = 54, KW_UpdateEntities = 55, KW_Heightmap = 109, KW_Grass = 109, KW_Removed = 110 };
eSDLKeyword* g_landKeywords = nullptr;
eSDLKeyword* g_heightmapKeywords = nullptr;
eSDLKeyword* g_grassKeywords = nullptr;
eSDLKeyword g_nodes[5];

// The destructor pops the list on every way out, an early return or an exception included, so the
// reader's keyword stack stays balanced.
struct eKeywordScope
{
    eSDLReader& reader;
    eKeywordScope(eSDLReader& r, eSDLKeywordList list) : reader(r) { reader.PushKeywords(list); }
    ~eKeywordScope() { reader.PopKeywords(); }
};

// Events a land extender wants (refresh, destroyed, drawn, placement
// changed, hidden state), and its properties described and saved with the entity's.
constexpr uint32_t kLandEvents = 1u << eGameEntity::EventRefresh | 1u << eGameEntity::EventDestroyed |
                                 1u << eGameEntity::EventRender | 1u << eGameEntity::EventPlacement |
                                 eExtender::FlagDescribed | eExtender::FlagSaved | 1u << eGameEntity::EventActive;

eLandServices g_services;

eExtender* CreateLand()
{
    return new eLandHeightmapExtender();
}

eExtender* CreateGrass()
{
    return new eLandGrassExtender();
}

const eGameEntity* AsGameEntity(const eEntity* entity)
{
    // The kind bit is tested first because the static_cast checks nothing itself; null comes back
    // as null.
    return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<const eGameEntity*>(entity) : nullptr;
}

// Compares all twelve components with a tolerance of 0.00001, so rounding noise does not cause a
// revert and a new merge, while a shift of 0.001 in one coordinate counts as a move.
bool SamePlacement(const Matrix34& a, const Matrix34& b)
{
    const Vector3* pa[4] = {&a.X, &a.Y, &a.Z, &a.T};
    const Vector3* pb[4] = {&b.X, &b.Y, &b.Z, &b.T};
    for (int i = 0; i < 4; ++i)
        if (std::fabs(pa[i]->x - pb[i]->x) > 0.00001f || std::fabs(pa[i]->y - pb[i]->y) > 0.00001f ||
            std::fabs(pa[i]->z - pb[i]->z) > 0.00001f)
            return false;
    return true;
}

eBoundingObb2 AreaShape(const eLandArea& area)
{
    return eBoundingObb2(area.centre, area.axis, area.half.x, area.half.y);
}

// The structure an entity is a part of: its "structure_bone" extender's root.
const eEntity* StructureOf(const eGameEntity& entity)
{
    const eStructureBone* part = eStructureBone::OfEntity(&entity);
    return part ? part->GetRoot() : nullptr;
}

} // namespace

Core::eConsoleVarInt v_areaLand("v_areaLand", 0, "every land extender outlines its area");

eLandServices& LandServices()
{
    return g_services;
}

// Projects the turned rectangle on the world axes. With axis (0.6, 0.8) and half (10, 5) the side
// is (-0.8, 0.6), so ex = 6 + 4 = 10 and ey = 8 + 3 = 11. The axis must have unit length, or the
// box is scaled with it.
Box2 eLandArea::Bounds() const
{
    const Vector2 side(-axis.y, axis.x);
    const float ex = std::fabs(axis.x) * half.x + std::fabs(side.x) * half.y;
    const float ey = std::fabs(axis.y) * half.x + std::fabs(side.y) * half.y;
    return Box2(Vector2(centre.x - ex, centre.y - ey), Vector2(centre.x + ex, centre.y + ey));
}

// ---- the base

eLandExtender* eLandExtender::OfEntity(const eEntity* entity)
{
    const eGameEntity* game = AsGameEntity(entity);
    if (!game)
        return nullptr;
    // The order decides: an entity with both "land" and "land_patch" answers with its "land"
    // extender.
    for (const char* name : {"land", "land_patch", "land_patch_height"})
        if (eLandExtender* land = dynamic_cast<eLandExtender*>(game->FindExtender(eTag(name))))
            return land;
    return nullptr;
}

eLandExtender::eLandExtender()
{
    // Added to the base's own-section bit rather than replacing it.
    m_flags |= kLandEvents;
}

eLandExtender::~eLandExtender()
{
    // An extender still applied must be withdrawn before its memory goes. Revert cannot serve
    // here: it takes a reference on a dying object and asks for GetArea when the derived part is
    // already destroyed.
    if (m_applied)
        if (Terrain::eTerritory* territory = Terrain::GetTerritory())
            territory->ForgetLandExtender(this);
}

eResource* eLandExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eLandExtender* from = dynamic_cast<const eLandExtender*>(&source)) {
        // Only the settings are copied. The applied state stays behind, since the territory was
        // never given the copy and a Revert of it would have nothing to undo.
        m_on = from->m_on;
        m_updateEntities = from->m_updateEntities;
    }
    return this;
}

void eLandExtender::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase >= 0) {
        eKeywordScope scope(reader, g_landKeywords);
        if (reader.Peek(SDL::kKeyword)) {
            const int32_t id = reader.ReadKeyword();
            // The list holds just two keywords, so whatever is not KW_On is UpdateEntities.
            if (id == KW_On)
                m_on = reader.ReadOptionalBool();
            else
                m_updateEntities = reader.ReadOptionalBool();
            return;
        }
    }
    eExtender::LoadBlock(phase, reader);
}

void eLandExtender::Describe()
{
    eExtender::Describe();
    const DDA::eAttributes onAttributes(DDA::eAttributes::PathStep, true);
    // Read by hand so that a change acts at once. m_on is set before Refresh, which chooses
    // between Apply and Revert by it; an unchanged value leaves the terrain alone.
    if (DDA::CustomPropertyBool("on", m_on, &onAttributes)) {
        const bool on = DDA::ReadBool();
        if (on != m_on) {
            m_on = on;
            Refresh();
        }
    }
    DDA::PropertyBool("update_entities", m_updateEntities);
}

void eLandExtender::Save(eSDLWriter& writer, const eExtender* reference)
{
    eExtender::Save(writer, reference);
    // What the definition's extender holds is not written; without one, the registry's defaults.
    const eLandExtender* definition = dynamic_cast<const eLandExtender*>(reference);
    const bool on = definition ? definition->m_on : true;
    const bool update = definition ? definition->m_updateEntities : true;
    writer.PushKeywords(g_landKeywords);
    const struct
    {
        int32_t id;
        bool value, base;
    } entries[] = {{KW_On, m_on, on}, {KW_UpdateEntities, m_updateEntities, update}};
    // With a definition that is on and an extender that is off, the text gets an On block holding
    // 0; equal values write nothing.
    for (const auto& entry : entries)
        if (entry.value != entry.base) {
            writer.OpenBlock(entry.id);
            writer.WriteInteger(entry.value ? 1 : 0);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    writer.PopKeywords();
}

// The cast cuts toward zero, so the box is first widened by 1 on each side to keep it covered: a
// minimum of 12.4 gives 11 and a maximum of 20.7 gives 21. The clamp keeps huge values inside the
// range of int32_t, where the cast is defined.
Terrain::eAreaRect eLandExtender::GetAreaRect() const
{
    const Box2 box = GetArea().Bounds();
    auto whole = [](float v) { return int32_t(std::clamp(v, -1.0e9f, 1.0e9f)); };
    return {whole(box.min.x - 1.0f), whole(box.min.y - 1.0f), whole(box.max.x + 1.0f), whole(box.max.y + 1.0f)};
}

// False means that no terrain was changed; the heightmap kind gives the same answer without a
// heightmap or a territory.
bool eLandExtender::ApplyToTerrain(const Terrain::eAreaRect*)
{
    return false;
}

// May be called repeatedly: both branches return early when the state already fits.
void eLandExtender::Refresh()
{
    if (m_on)
        Apply();
    else
        Revert();
}

void eLandExtender::Apply()
{
    // An inactive owner is turned away here; EventActive calls Apply again once it wakes.
    if (!m_owner || m_applied || m_owner->HasFlag(eEntity::FlagInactive))
        return;
    // The map's terrain entity stands at the origin: it is placed by being the land.
    const bool isLand = EntityServices().landEntity && EntityServices().landEntity() == m_owner;
    if (!m_owner->HasFlag(eEntity::FlagPositionGiven) && !isLand)
        return;
    Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!territory)
        return;
    // An entity put back may let go of the land: both stay until the end.
    eRefPtr<eLandExtender> self(this);
    eRefPtr<eGameEntity> owner(m_owner);
    // Those standing where the change is about to go.
    const Matrix34 previous = m_appliedPlacement;
    // GetArea reads this field, so the new placement is lent to it for the collection and the old
    // one put back. The lasting value is set by ApplyToTerrain when the heightmap is merged.
    m_appliedPlacement = m_owner->GetPlacement();
    CollectEntities();
    m_appliedPlacement = previous;
    territory->AddLandExtender(this);
    // Comes after the territory has taken the extender, so that path costs are not worked out on
    // the old ground.
    RefreshPathCosts();
    m_applied = true;
    ReleaseEntities();
    if (eSkeleton* skeleton = m_owner->GetSkeleton(); skeleton && skeleton->HasFlagBits(eSkeleton::FlagDecalReceiver)) {
        // Only x and y of the view box are used, and they bound the owner's model, not the land
        // area.
        const Box3& box = skeleton->GetViewBox();
        RefitViewsInArea(Box2(Vector2(box.min.x, box.min.y), Vector2(box.max.x, box.max.y)));
    }
    m_standing.Restore();
}

void eLandExtender::Revert()
{
    if (!m_applied)
        return;
    eRefPtr<eLandExtender> self(this);
    eRefPtr<eGameEntity> owner(m_owner);
    // Collected before the removal, while the area still lies on the old ground. On a move this
    // finds the entities at the former place, and Apply then finds those at the new one.
    CollectEntities();
    if (Terrain::eTerritory* territory = Terrain::GetTerritory())
        territory->RemoveLandExtender(this);
    RefreshPathCosts();
    // Cleared before the entities are moved, so a Revert reached through them returns at once.
    m_applied = false;
    ReleaseEntities();
    m_standing.Restore();
}

void eLandExtender::CollectEntities()
{
    // Starting from an empty set means that an early return leaves nothing of an earlier change
    // for Restore.
    m_standing = eStandingEntities();
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!m_updateEntities || !m_owner || Scene::GetLifeState() == Scene::Loading || !territory ||
        !territory->HasHeightmap())
        return;
    m_standing = eStandingEntities(AreaShape(GetArea()), StructureOf(*m_owner));
}

void eLandExtender::ReleaseEntities()
{
    // With the value 1 the set is kept, and the Restore that follows in Apply or Revert puts the
    // entities back. With other values they are let fall below.
    if (CurrentManagerValue() == 1)
        return;
    // The ground went from under them: they fall instead of being put back.
    std::vector<eEntity*> falling;
    for (const SoftLink<eEntity>& link : m_standing.Entities())
        if (eEntity* entity = link.Get())
            falling.push_back(entity);
    // Emptied before the first fall, so the caller's Restore has nobody left to put back; the
    // pointers were copied out for this reason.
    m_standing = eStandingEntities();
    for (eEntity* entity : falling)
        Falldown(entity);
}

void eLandExtender::RefreshPathCosts() const
{
    // The cost service is optional: as long as nobody has set it, the costs are left as they are.
    if (Scene::GetLifeState() == Scene::Loading || !g_services.updateAreaCosts)
        return;
    const Box2 box = GetArea().Bounds();
    // Ground beside the change is renewed too: an area from 100 to 150 refreshes the costs from 70
    // to 180.
    g_services.updateAreaCosts(Box2(box.min - Vector2(30.0f, 30.0f), box.max + Vector2(30.0f, 30.0f)));
}

void eLandExtender::DrawArea() const
{
    eLineMesh* lines = Scene::GetDebugLines();
    if (!lines)
        return;
    eShapeArea shape;
    shape.Create(AreaShape(GetArea()));
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    auto ground = [territory](const eShapeArea::ePoint& p) {
        // Raised by 1 so that the outline does not lie in the ground; without a territory the
        // height counts as 0.
        return Vector3(p.x, p.y, (territory ? territory->GetHeight(p.x, p.y) : 0.0f) + 1.0f);
    };
    // Each point is joined to the one before it, so a shape of fewer than two points draws
    // nothing.
    for (size_t i = 1; i < shape.points.size(); ++i)
        lines->AddLine(ground(shape.points[i - 1]), ground(shape.points[i]), 0xFFFFFF00u);
}

void eLandExtender::OnEvent(const eEntityEvent& event)
{
    switch (event.event) {
    case eGameEntity::EventRefresh:
        if (m_on)
            Apply();
        break;
    case eGameEntity::EventDestroyed:
        // When the life state is 3 the terrain is not reverted; an extender still applied is then
        // withdrawn by its destructor.
        if (m_applied && Scene::GetLifeState() != 3)
            Revert();
        break;
    case eGameEntity::EventPlacement:
        // m_busy stops a placement event raised during the move from starting the move again.
        if (m_busy || !m_on || !m_owner || !m_owner->HasFlag(eEntity::FlagSpawned))
            break;
        // The comparison is with the placement last merged, so several tiny steps add up until
        // they pass the tolerance.
        if (SamePlacement(m_owner->GetPlacement(), m_appliedPlacement))
            break;
        {
            eRefPtr<eLandExtender> self(this);
            eRefPtr<eGameEntity> owner(m_owner);
            m_busy = true;
            Revert();
            Apply();
            m_busy = false;
        }
        break;
    case eGameEntity::EventRender:
        if (v_areaLand.value)
            DrawArea();
        break;
    case eGameEntity::EventActive:
        if (!m_on || !m_owner)
            break;
        if (m_owner->HasFlag(eEntity::FlagInactive))
            Revert();
        else
            Apply();
        break;
    default:
        break;
    }
}

// ---- "land": a heightmap of its own

eLandHeightmapExtender* eLandHeightmapExtender::OfEntity(const eEntity* entity)
{
    const eGameEntity* game = AsGameEntity(entity);
    // Another kind attached under the name "land" fails the cast and gives null.
    return game ? dynamic_cast<eLandHeightmapExtender*>(game->FindExtender(eTag("land"))) : nullptr;
}

eLandHeightmapExtender::eLandHeightmapExtender() = default;
eLandHeightmapExtender::~eLandHeightmapExtender() = default;

eResource* eLandHeightmapExtender::CopyFrom(const eResource& source, int mode)
{
    eLandExtender::CopyFrom(source, mode);
    // The copy points at the same heightmap object, so a change to it would show in all copies. A
    // source without one leaves the present heightmap in place.
    if (const eLandHeightmapExtender* from = dynamic_cast<const eLandHeightmapExtender*>(&source))
        if (from->m_heightmap)
            m_heightmap = from->m_heightmap;
    return this;
}

void eLandHeightmapExtender::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase >= 0) {
        bool heightmap = false;
        {
            eKeywordScope scope(reader, g_heightmapKeywords);
            if (reader.Peek(SDL::kKeyword)) {
                reader.ReadKeyword();
                heightmap = true;
            }
        }
        // The scope has closed by now, so the heightmap keywords are off the reader's stack before
        // the content is read. Without the keyword the block goes to the base, which looks for On
        // and UpdateEntities.
        if (heightmap) {
            const std::string text = reader.ReadString();
            eRefPtr<Terrain::eHeightmap> map = eRefPtr<Terrain::eHeightmap>::Adopt(new Terrain::eHeightmap());
            // The name keeps the text as it was written; only the path used for loading is
            // normalised.
            map->name = text;
            std::string path = text;
            IO::NormalizePath(path);
            map->Load(path);
            m_heightmap = map;
            return;
        }
    }
    eLandExtender::LoadBlock(phase, reader);
}

void eLandHeightmapExtender::OnEvent(const eEntityEvent& event)
{
    // The piece's prototype holds its heightmap; the next one reads it again.
    if (event.event == eGameEntity::EventDestroyed && m_owner && !m_owner->HasFlag(eEntity::FlagRaw) &&
        !m_owner->GetDefinitionName().empty())
        ReleaseDefinition(m_owner->GetDefinitionName());
    // The base must still see the event, since its own branch reverts the terrain when the entity
    // is destroyed.
    eLandExtender::OnEvent(event);
}

void eLandHeightmapExtender::OnAttach()
{
    if (m_owner)
        m_owner->SetConstrain(eEntity::ConstrainNone);
}

eLandArea eLandHeightmapExtender::GetArea() const
{
    eLandArea area;
    if (!m_heightmap || !m_heightmap->HasLevels())
        return area;
    const Terrain::eHeightmap::Level& l = m_heightmap->GetLevel(0);
    // Half an extent is 5 for each cell. A level of 20 by 12 cells with offsets 100 and 60 has its
    // centre at (0, 0) and halves of 100 and 60, before the placement moves it.
    const Vector3 centre(5.0f * float(l.width) - m_heightmap->offsetX, 5.0f * float(l.height) - m_heightmap->offsetY,
                         0.0f);
    const Vector3 world = m_appliedPlacement.TransformPoint(centre);
    area.centre = Vector2(world.x, world.y);
    Vector2 axis(m_appliedPlacement.X.x, m_appliedPlacement.X.y);
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    // The X axis is flattened into the ground plane and brought back to unit length, as Bounds
    // needs. One that points straight up has no length left, and (1, 0) avoids the division by
    // zero.
    area.axis = length > 1e-6f ? Vector2(axis.x / length, axis.y / length) : Vector2(1.0f, 0.0f);
    area.half = Vector2(5.0f * float(l.width), 5.0f * float(l.height));
    return area;
}

bool eLandHeightmapExtender::ApplyToTerrain(const Terrain::eAreaRect* rect)
{
    Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!m_heightmap || !territory)
        return false;
    if (m_owner)
        m_appliedPlacement = m_owner->GetPlacement();
    territory->GetHeightmap().Merge(*m_heightmap, m_appliedPlacement.T, m_appliedPlacement, rect,
                                    m_owner ? eEntity::GetDebugName(m_owner) : std::string());
    return true;
}

// ---- "grass": the landscape's grass field

eLandGrassExtender* eLandGrassExtender::OfEntity(const eEntity* entity)
{
    const eGameEntity* game = AsGameEntity(entity);
    return game ? dynamic_cast<eLandGrassExtender*>(game->FindExtender(eTag("grass"))) : nullptr;
}

eLandGrassExtender::eLandGrassExtender()
{
    // No event until a grass field arrives.
    m_flags = 0;
}

eLandGrassExtender::eLandGrassExtender(ePlain plain) : eExtender(plain) {}

eLandGrassExtender::~eLandGrassExtender() = default;

void eLandGrassExtender::SetGrass(Scene::Grass::eManager* grass)
{
    m_grass = grass;
    // The event number doubles as the bit number. Going through ChangeFlags lets the owner's list
    // know at once; with the bit missing from its word, NotifyIfWanted would pass the render event
    // by.
    ChangeFlags(eGameEntity::EventRender, grass != nullptr);
}

eResource* eLandGrassExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    // The render bit came with the base's flags word. The grass manager itself is shared with the
    // source, not duplicated.
    if (const eLandGrassExtender* from = dynamic_cast<const eLandGrassExtender*>(&source))
        if (from->m_grass)
            m_grass = from->m_grass;
    Subscribe(Terrain::kGrassRebuildEvent);
    return this;
}

void eLandGrassExtender::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase >= 0) {
        // Zero stands for no grass keyword found, which hands the block to the base.
        int32_t keyword = 0;
        {
            eKeywordScope scope(reader, g_grassKeywords);
            if (reader.Peek(SDL::kKeyword))
                keyword = reader.ReadKeyword();
        }
        if (keyword == KW_Removed) {
            std::vector<int32_t> pairs;
            while (reader.Peek(SDL::kNumber))
                pairs.push_back(reader.ReadInteger());
            // The numbers are x and y in turn: four values name two cells, three raise the error.
            if (pairs.size() % 2 != 0)
                reader.RaiseError("eLandExtender", __LINE__, "Removed: an x without its y");
            // Removals act on a field already loaded. Without one the numbers have still been
            // read, so the reader stands behind them.
            if (m_grass) {
                m_grass->ClearCells(pairs);
                KeepRemovals();
            }
            return;
        }
        if (keyword != 0) {
            std::string path = reader.ReadString();
            IO::NormalizePath(path);
            // A missing file leaves the land without grass.
            std::unique_ptr<IO::eStream> stream =
                IO::Repository::Exists(path) ? IO::Repository::Open(path, IO::STREAM_READ) : nullptr;
            if (!stream)
                return;
            eRefPtr<Scene::Grass::eManager> made = eRefPtr<Scene::Grass::eManager>::Adopt(new Scene::Grass::eManager());
            made->Read(*stream, path);
            // Handed over after Read, so an exception while reading leaves the earlier field in
            // place.
            SetGrass(made.Get());
            return;
        }
    }
    eExtender::LoadBlock(phase, reader);
}

void eLandGrassExtender::Save(eSDLWriter& writer, const eExtender* reference)
{
    eExtender::Save(writer, reference);
    if (!m_grass || m_grass->removedCells.empty())
        return;
    // One Removed block takes the whole flat list, in the form LoadBlock reads back as pairs.
    writer.PushKeywords(g_grassKeywords);
    writer.OpenBlock(KW_Removed);
    for (int32_t value : m_grass->removedCells)
        writer.WriteInteger(value);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.PopKeywords();
}

void eLandGrassExtender::OnEvent(const eEntityEvent& event)
{
    // The parameter of the render event carries the pipeline pointer as an integer, so the cast
    // holds for this event alone.
    if (event.event == eGameEntity::EventRender && m_grass)
        m_grass->Draw(reinterpret_cast<Render::ePipeline*>(event.parameter), Render::CurrentCamera);
}

void eLandGrassExtender::OnEvent(eEventMessage& message)
{
    // The message may come when no scene is loaded or no field is set; it is then ignored.
    if (message.id != Terrain::kGrassRebuildEvent || Scene::GetLifeState() != Scene::Loaded || !m_grass)
        return;
    Scene::Grass::eManager& grass = *m_grass;
    // Covers the whole field, from the origin to origin plus size: an origin of 100 and a width of
    // 50 give 100 to 150.
    grass.UpdateArea({grass.originX, grass.originY, grass.originX + grass.width, grass.originY + grass.height});
}

const eSDLKeyword* LandKeywords()
{
    return g_landKeywords;
}

const eSDLKeyword* HeightmapKeywords()
{
    return g_heightmapKeywords;
}

const eSDLKeyword* GrassKeywords()
{
    return g_grassKeywords;
}

void RegisterLandExtenders()
{
    v_areaLand.Register();
    RegisterExtender(g_land, "land", &CreateLand);
    RegisterExtender(g_grass, "grass", &CreateGrass);
    RegisterLandPatchExtenders();
    // The extender records may be registered again, but the keyword nodes are linked once; the
    // land list stands for all three in this test.
    if (!g_landKeywords) {
        eSDLKeyword::Register(g_nodes[0], g_landKeywords, "On", KW_On);
        eSDLKeyword::Register(g_nodes[1], g_landKeywords, "UpdateEntities", KW_UpdateEntities);
        eSDLKeyword::Register(g_nodes[2], g_heightmapKeywords, "Heightmap", KW_Heightmap);
        eSDLKeyword::Register(g_nodes[3], g_grassKeywords, "Grass", KW_Grass);
        eSDLKeyword::Register(g_nodes[4], g_grassKeywords, "Removed", KW_Removed);
    }
}

void ReleaseLandExtenders()
{
    // Dropping the services also clears the path cost callback, which RefreshPathCosts tests
    // before each call.
    g_services = eLandServices();
    ReleaseLandPatchExtenders();
    eSDLKeyword::Release(g_landKeywords);
    eSDLKeyword::Release(g_heightmapKeywords);
    eSDLKeyword::Release(g_grassKeywords);
}

} // namespace Entity
