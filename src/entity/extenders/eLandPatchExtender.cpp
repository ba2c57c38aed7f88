/*
 * Lets an entity's meshes reshape the territory's height cells under it, then cuts or refits the
 * terrain's rendered mesh to match. On a refresh event the patch may first be turned at random,
 * the base class handles the event, and ModifyTerrainMesh follows unless the land editor runs.
 * ApplyToTerrain records the placement, aligns volumes, drapes the marked views and only then
 * rasterises the land views, because rasterising reads the draped vertices. Three flags carry
 * state between calls: m_aligned stops repeated draping, m_meshApplied records the mesh edit, and
 * m_visibilityRegistered pairs each visibility update with the one Revert sends.
 */
#include "entity/extenders/eLandPatchExtender.h"

#include "core/XRnd.h"
#include "core/eTags.h"
#include "data/eDDABinders.h"
#include "data/eDDAFunction.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "entity/eVolume.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/ePolygon2.h"
#include "geometry/eTriangleClipper2.h"
#include "scene/eSceneValues.h"
#include "scene/eSceneState.h"
#include "visuals/eBigMesh.h"
#include "visuals/eBigMeshQuery.h"
#include "visuals/eBigPolyView.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"

#include <algorithm>
#include <cmath>

namespace Entity {

namespace {

eExtenderRegistration g_patch;
eExtenderRegistration g_patchHeight;

// LoadBlock tries each id from KW_RandomRotate to KW_NoNormals in turn, so the ids must stay
// consecutive and a new one must fall inside that range.
enum : int32_t {
    KW_RandomRotate = 494,
    KW_AlignEnabled = 495,
    KW_AlignStacked = 496,
    KW_AlignVolumes = 497,
    KW_TerrainType = 498,
    KW_NoNormals = 499,
};
eSDLKeyword* g_patchKeywords = nullptr;
eSDLKeyword g_nodes[6];

// The tag is built on the first call and then shared, so it doesn't depend on the order in which
// static objects are set up.
const eTag& LandParameter()
{
    static const eTag tag("land");
    return tag;
}
const eTag& AlignParameter()
{
    static const eTag tag("align");
    return tag;
}
const eTag& CutName()
{
    static const eTag tag("cut");
    return tag;
}

eExtender* CreatePatch()
{
    return new eLandPatchCutExtender();
}

eExtender* CreatePatchHeight()
{
    return new eLandPatchHeightExtender();
}

// Only the presence of the parameter counts, not its value. A view without a bone has no
// parameters.
bool HasParameter(const eBone* bone, const eTag& name)
{
    return bone && bone->GetParamsValue(name) != nullptr;
}

// The terrain entity and its "land" extender, when the scene has both.
eGameEntity* TerrainEntity()
{
    return Scene::GetLandEntity();
}

// The terrain's first big poly view.
eBigPolyView* TerrainView(eGameEntity& terrain)
{
    // The walk visits each poly view, but once a big view is found the later ones are ignored.
    eBigPolyView* found = nullptr;
    if (eSkeleton* skeleton = terrain.GetSkeleton())
        skeleton->ForEachView(eView::TypePoly, [&found](eView& view) {
            if (!found)
                found = dynamic_cast<eBigPolyView*>(&view);
        });
    return found;
}

// The terrain's big mesh view, about to be edited: the terrain's "land"
// extender is marked as having its mesh changed. Null, and nothing marked,
// without a "land" extender or a big view with a mesh on a bone.
eBigPolyView* EditedTerrainView(eGameEntity* terrain)
{
    // All conditions are tested before SetMeshChanged, so a caller that gets null knows the mark
    // was not set by this call.
    eLandHeightmapExtender* land = eLandHeightmapExtender::OfEntity(terrain);
    eBigPolyView* view = land ? TerrainView(*terrain) : nullptr;
    if (!view || !view->GetBigMesh() || !view->GetOwner())
        return nullptr;
    land->SetMeshChanged();
    return view;
}

// Switches the entity's areas tagged "cut".
void SetCutAreas(eGameEntity& entity, bool on)
{
    eTags tags;
    tags.Insert(CutName());
    entity.SetZonesActiveByTags(tags, on);
}

Box2 Flat(const Box3& box)
{
    return Box2(Vector2(box.min.x, box.min.y), Vector2(box.max.x, box.max.y));
}

// A poly mesh's vertices as the simulation reads them: from the processor
// copy the mesh keeps from now on, so a run with a device and one without
// read the same bytes. An invalid locker when it has none.
eVideoMesh::eLocker KeptVertices(eMultiMesh& mesh)
{
    // The copy has to be requested before its vertex pointer and format are used. ReadTriangles
    // also relies on this call when it asks for the kept indices afterwards.
    mesh.KeepCopy();
    const eVertexLayout layout(mesh, mesh.GetVertexFormat());
    return eVideoMesh::eLocker(const_cast<uint8_t*>(mesh.GetKeptVertices()), mesh.GetVertexCount(), layout);
}

// The triangle list of a poly mesh in the bone's world frame.
bool ReadTriangles(eMultiMesh& mesh, const Matrix34& world, std::vector<Vector3>& positions,
                   std::vector<uint16_t>& indices)
{
    // Both lists are emptied first, so a false return leaves them empty instead of holding an
    // earlier mesh.
    positions.clear();
    indices.clear();
    const int32_t vertices = mesh.GetVertexCount();
    // Rounded down to whole triangles: 14 indices give 12, and the two left over are dropped.
    const int32_t count = mesh.GetIndexCount() / 3 * 3;
    if (vertices <= 0 || count <= 0)
        return false;
    const eVideoMesh::eLocker lock = KeptVertices(mesh);
    const uint16_t* data = mesh.GetKeptIndices();
    if (!lock.data || !lock.Position(0) || !data)
        return false;
    positions.resize(size_t(vertices));
    for (int32_t v = 0; v < vertices; ++v) {
        const float* p = lock.Position(v);
        positions[size_t(v)] = world.TransformPoint(Vector3(p[0], p[1], p[2]));
    }
    indices.assign(data, data + count);
    return true;
}

// NaN is the one value unequal to itself and becomes 0, as converting it to an integer is
// undefined. Otherwise 40000 is stored as 32767 and -3.7 as -3.
int16_t ClampHeight(float h)
{
    // Truncated toward zero, then held in 16 bits: a deep crater never wraps to a hill.
    if (!(h == h))
        return 0;
    return int16_t(std::clamp(h, -32768.0f, 32767.0f));
}

} // namespace

// ---- rasterising

void RasterizeLand(Terrain::eHeightmap& map, const std::vector<Vector3>& positions,
                   const std::vector<uint16_t>& indices, const eLandRaster& options, Point2i& first, Point2i& last)
{
    // Only level 0 is written here. The caller has to rebuild the coarser levels and the slopes
    // over the cells reported in first and last.
    if (!map.HasLevels())
        return;
    Terrain::eHeightmap::Level& l = map.EditLevel(0);
    if (l.cells.empty())
        return;
    const float c = float(l.cellSize);
    const size_t count = indices.size() / 3 * 3;
    for (size_t t = 0; t < count; t += 3) {
        // A triangle that points past the vertex list is skipped alone; the rest of the mesh is
        // still written.
        const size_t ia = indices[t], ib = indices[t + 1], ic = indices[t + 2];
        if (ia >= positions.size() || ib >= positions.size() || ic >= positions.size())
            continue;
        const Vector3 &a = positions[ia], &b = positions[ib], &p = positions[ic];
        const Vector3 n = Vector3::Cross(b - a, p - a);
        // The normal's z is compared with the normal's own size, so the test doesn't depend on how
        // large the triangle is. A triangle with no area has a zero normal, passes as 0 <= 0 and
        // is treated as vertical too, which keeps n.z out of the division below.
        const bool vertical = std::fabs(n.z) <= 1e-6f * (std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z));
        const float top = std::max({a.z, b.z, p.z});
        const float minX = std::min({a.x, b.x, p.x}), maxX = std::max({a.x, b.x, p.x});
        const float minY = std::min({a.y, b.y, p.y}), maxY = std::max({a.y, b.y, p.y});
        const Point2i low = map.WorldToCell(Vector3(minX, minY, 0.0f), 0);
        const Point2i high = map.WorldToCell(Vector3(maxX, maxY, 0.0f), 0);
        // Writes outside the grid are skipped, not clamped onto its edge.
        const int x0 = std::max(low.x, 0), x1 = std::min(high.x + 1, l.width - 1);
        const int y0 = std::max(low.y, 0), y1 = std::min(high.y + 1, l.height - 1);
        // Twice the signed area: the inside test works for either winding.
        const float area = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        for (int j = y0; j <= y1; ++j)
            for (int i = x0; i <= x1; ++i) {
                // A cell's sample point is its index times the cell size less the map's offset:
                // with cells of 50 and an offset of 1000, cell 30 lies at 500.
                const float x = float(i) * c - map.offsetX, y = float(j) * c - map.offsetY;
                // The cell range is one wider than needed and is trimmed here. The test also
                // matters for vertical triangles: seen from above they are a line, and the edge
                // tests pass along its whole extension, so only this box stops the write at the
                // triangle's ends.
                if (x < minX || x > maxX || y < minY || y > maxY)
                    continue;
                const float e0 = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
                const float e1 = (p.x - b.x) * (y - b.y) - (p.y - b.y) * (x - b.x);
                const float e2 = (a.x - p.x) * (y - p.y) - (a.y - p.y) * (x - p.x);
                const bool inside = area >= 0.0f ? (e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f)
                                                 : (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f);
                if (!inside)
                    continue;
                // The triangle's plane solved for z. With corners (0,0,0), (10,0,10) and (0,10,0)
                // the normal is (-100,0,100), so at x = 4 the height is 0 - (-400) / 100 = 4. A
                // vertical triangle has no single height at a point and gives its highest corner.
                const float h = vertical ? top : a.z - (n.x * (x - a.x) + n.y * (y - a.y)) / n.z;
                Terrain::eHeightmap::Cell& cell = l.At(i, j);
                const int16_t stored = ClampHeight(h);
                // Without overwrite a patch can only raise the ground: a cell at 80 stays when the
                // patch gives 50. Equal heights go on, so the cell still takes the patch's flag
                // and types.
                if (!options.overwrite && cell.height > stored)
                    continue;
                cell.height = stored;
                // The top bit holds the no normals choice and is set or cleared on every write,
                // while the lower 15 bits stay: 0x1234 becomes 0x9234 with the option on.
                cell.word = uint16_t(options.noNormals ? (cell.word | 0x8000u) : (cell.word & 0x7FFFu));
                // Zero means the patch has no types of its own and the cell keeps what it had.
                // Otherwise the low byte is the first type and the high byte the second, so 0x0305
                // is stored as 5 and 3.
                if (options.terrainType != 0) {
                    uint16_t types = options.terrainType;
                    // A water type is replaced by the types that belong to the stored height. If
                    // that lookup gives 0, the cell's types are left alone.
                    if (Scene::IsWaterPP(types & 0xFF))
                        types = Scene::GetWaterTypesForHeight(float(stored));
                    if (types != 0)
                        cell.SetTypes(types & 0xFF, types >> 8);
                }
                // The map's range is only ever widened here; overwriting the highest cell with a
                // lower value does not bring maxHeight down.
                map.minHeight = std::min(map.minHeight, float(stored));
                map.maxHeight = std::max(map.maxHeight, float(stored));
                // first.x greater than last.x stands for an empty rectangle, so the first written
                // cell sets both corners and later ones stretch them.
                if (first.x > last.x) {
                    first = last = Point2i{i, j};
                } else {
                    first = Point2i{std::min(first.x, i), std::min(first.y, j)};
                    last = Point2i{std::max(last.x, i), std::max(last.y, j)};
                }
            }
    }
}

// ---- the patch base

bool eLandPatchExtender::IsMeshApplied(const eEntity* entity)
{
    // The kind is checked before the static cast, which would be undefined on any other kind of
    // entity.
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return false;
    const eGameEntity& game = static_cast<const eGameEntity&>(*entity);
    // "land_patch" is looked up first. The first patch found decides the answer, and the other
    // name is then not consulted.
    for (const char* name : {"land_patch", "land_patch_height"})
        if (const auto* patch = dynamic_cast<const eLandPatchExtender*>(game.FindExtender(eTag(name))))
            return patch->m_meshApplied;
    return false;
}

// Copies the settings only. The marks for draping, the mesh edit and visibility are not taken
// over, since they describe what one particular patch has already done to the terrain.
eResource* eLandPatchExtender::CopyFrom(const eResource& source, int mode)
{
    eLandExtender::CopyFrom(source, mode);
    if (const auto* from = dynamic_cast<const eLandPatchExtender*>(&source)) {
        m_randomRotate = from->m_randomRotate;
        m_alignEnabled = from->m_alignEnabled;
        m_alignStacked = from->m_alignStacked;
        m_alignVolumes = from->m_alignVolumes;
        m_noNormals = from->m_noNormals;
        m_terrainType = from->m_terrainType;
    }
    return this;
}

// Reads one property per call. The patch's own keyword list is active only while the keyword is
// matched, and whatever it doesn't recognise, or a negative phase, goes to the base class.
void eLandPatchExtender::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase >= 0) {
        int32_t id = 0;
        reader.PushKeywords(g_patchKeywords);
        for (int32_t k = KW_RandomRotate; k <= KW_NoNormals && !id; ++k)
            if (reader.Peek(SDL::kKeyword, k))
                id = reader.ReadKeyword();
        reader.PopKeywords();
        bool* flag = nullptr;
        switch (id) {
        case KW_RandomRotate:
            flag = &m_randomRotate;
            break;
        case KW_AlignEnabled:
            flag = &m_alignEnabled;
            break;
        case KW_AlignStacked:
            flag = &m_alignStacked;
            break;
        case KW_AlignVolumes:
            flag = &m_alignVolumes;
            break;
        case KW_NoNormals:
            flag = &m_noNormals;
            break;
        case KW_TerrainType: {
            // The block holds two names in a fixed order, and both are turned into the single
            // 16-bit pair that RasterizeLand later splits into bytes.
            const std::string pp = reader.ReadString();
            const std::string fx = reader.ReadString();
            m_terrainType = Scene::GetTypesByNames(pp, fx);
            return;
        }
        default:
            break;
        }
        if (flag) {
            *flag = reader.ReadOptionalBool();
            return;
        }
    }
    eLandExtender::LoadBlock(phase, reader);
}

// Writes a flag only where it differs from the definition's patch, or from a plain patch when
// there is no definition of that kind. A patch with RandomRotate on whose definition also has it
// on writes nothing for it.
void eLandPatchExtender::Save(eSDLWriter& writer, const eExtender* reference)
{
    eLandExtender::Save(writer, reference);
    const auto* definition = dynamic_cast<const eLandPatchExtender*>(reference);
    const eLandPatchExtender defaults{ePlain{}};
    const eLandPatchExtender& base = definition ? *definition : defaults;
    const struct
    {
        int32_t id;
        bool value, base;
    } entries[] = {{KW_NoNormals, m_noNormals, base.m_noNormals},
                   {KW_RandomRotate, m_randomRotate, base.m_randomRotate},
                   {KW_AlignEnabled, m_alignEnabled, base.m_alignEnabled},
                   {KW_AlignStacked, m_alignStacked, base.m_alignStacked}};
    writer.PushKeywords(g_patchKeywords);
    for (const auto& entry : entries)
        if (entry.value != entry.base) {
            writer.OpenBlock(entry.id);
            writer.WriteInteger(entry.value ? 1 : 0);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    writer.PopKeywords();
}

void eLandPatchExtender::Describe()
{
    eLandExtender::Describe();
    DDA::PropertyBool("random_rotate", m_randomRotate);
    DDA::PropertyBool("align_enabled", m_alignEnabled);
    DDA::PropertyBool("align_stacked", m_alignStacked);
    DDA::PropertyBool("no_normals", m_noNormals);
    switch (DDA::Function("Patch", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall:
        // The find and call cases share this branch, so the mesh is edited only when the call has
        // really been completed.
        if (DDA::IsCallDone())
            ModifyTerrainMesh();
        break;
    case DDA::FunctionInvoke:
        ModifyTerrainMesh();
        break;
    }
}

void eLandPatchExtender::OnEvent(const eEntityEvent& event)
{
    if (event.event == eGameEntity::EventRefresh) {
        // The turn comes before the base class handles the event, so that the land is applied at
        // the final direction. It is left out while the scene loads, which keeps the placement the
        // entity already has.
        if (m_randomRotate && m_owner && Scene::GetLifeState() != Scene::Loading) {
            const float r = float(XRnd::Draw("rnd:e.lpe.on_spawn"));
            // Centres the draw on zero and scales it to radians: 8388608 gives almost no turn,
            // 12582912 about a quarter turn and 0 almost minus half a turn.
            const float angle = (r - 8388608.0f + 0.5f) * (1.0f / 8388608.0f) * 3.14159265358979f;
            const float s = std::sin(angle), k = std::cos(angle);
            Matrix34& placement = m_owner->Placement();
            // Each axis is turned about the vertical while the position is left alone, so the
            // patch spins on the spot. By a quarter turn, an X axis of (1, 0) becomes (0, 1).
            for (Vector3* row : {&placement.X, &placement.Y, &placement.Z}) {
                const float x = row->x, y = row->y;
                row->x = x * k - y * s;
                row->y = x * s + y * k;
            }
            m_owner->UpdatePlacement(2, 0);
        }
        eLandExtender::OnEvent(event);
        // The cut areas are switched on before the mesh step, because a successful cut switches
        // them off again. With the land editor running that step is skipped and they stay on.
        if (m_owner)
            SetCutAreas(*m_owner, true);
        if (!(LandServices().landEditorActive && LandServices().landEditorActive()))
            ModifyTerrainMesh();
        return;
    }
    // Once the rendered mesh has been edited, placement events with parameter 3 are dropped before
    // the base class sees them.
    if (event.event == eGameEntity::EventPlacement && event.parameter == 3 && m_meshApplied)
        return;
    eLandExtender::OnEvent(event);
}

void eLandPatchExtender::Refresh()
{
    // Switching the patch off clears the draping mark, so the next application drapes the views
    // again over the ground as it is then.
    eLandExtender::Refresh();
    if (!m_on)
        m_aligned = false;
}

std::vector<eLandPatchExtender::eCollected> eLandPatchExtender::CollectViews() const
{
    std::vector<eCollected> out;
    eSkeleton* skeleton = m_owner ? m_owner->GetSkeleton() : nullptr;
    if (!skeleton)
        return out;
    // Big poly views are left out, so the terrain's kind of mesh is never draped or rasterised as
    // a patch. A view counts when its bone carries "land", "align" or both; "land" views shape the
    // heights and "align" views follow them.
    skeleton->ForEachView(eView::TypePoly, [&out](eView& view) {
        ePolyView* poly = dynamic_cast<ePolyView*>(&view);
        if (!poly || poly->IsBigView())
            return;
        const bool land = HasParameter(view.GetOwner(), LandParameter());
        const bool align = HasParameter(view.GetOwner(), AlignParameter());
        if (land || align)
            out.push_back({poly, land, align});
    });
    return out;
}

eLandArea eLandPatchExtender::GetArea() const
{
    eLandArea area;
    area.centre = Vector2(0.0f, 0.0f);
    area.half = Vector2(0.0f, 0.0f);
    Vector2 axis(m_appliedPlacement.X.x, m_appliedPlacement.X.y);
    const float squared = axis.x * axis.x + axis.y * axis.y;
    // When the X axis points almost straight up or down, its flat part is too short to give a
    // direction, and the world's X axis is used instead.
    area.axis = squared > 0.00001f ? axis * (1.0f / std::sqrt(squared)) : Vector2(1.0f, 0.0f);
    // Views marked only "align" don't change the ground, so without a "land" view the area has no
    // size. When there is one, the "align" views still count towards the box below.
    const std::vector<eCollected> views = CollectViews();
    if (std::none_of(views.begin(), views.end(), [](const eCollected& v) { return v.land; }))
        return area;
    // Bone matrices follow the entity's current placement; the area lies at the applied one.
    Matrix34 inverse;
    if (!Matrix34::Invert(inverse, m_owner->GetPlacement()))
        inverse = Matrix34::Identity;
    Matrix34 carry;
    // Takes a point from the current placement back to the entity's own frame and on to the
    // applied one. If the patch was applied at x = 100 and has since moved to 150, a bone now at
    // 155 counts as 105.
    Matrix34::Multiply(carry, inverse, m_appliedPlacement);
    const Vector2 side(-area.axis.y, area.axis.x);
    float lowA = 0, highA = 0, lowS = 0, highS = 0;
    bool any = false;
    for (const eCollected& collected : views) {
        Box3 box;
        eBone* bone = collected.view->GetOwner();
        if (!bone || collected.view->GetBoundingBox(box, bone->GetWorldMatrix()) == eView::BoxNone)
            continue;
        Matrix34 world;
        Matrix34::Multiply(world, bone->GetWorldMatrix(), carry);
        for (int k = 0; k < 8; ++k) {
            const Vector3 corner((k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                                 (k & 4) ? box.max.z : box.min.z);
            const Vector3 p = world.TransformPoint(corner);
            const float a = p.x * area.axis.x + p.y * area.axis.y, s = p.x * side.x + p.y * side.y;
            // The corners are measured along the area's two axes, not the world's. The first
            // corner starts the ranges, so the zero starting values never stretch them.
            lowA = any ? std::min(lowA, a) : a;
            highA = any ? std::max(highA, a) : a;
            lowS = any ? std::min(lowS, s) : s;
            highS = any ? std::max(highS, s) : s;
            any = true;
        }
    }
    if (!any)
        return area;
    // Turns the ranges back into a box: 10 to 30 along the axis and -5 to 5 across give a centre
    // 20 along the axis and half sizes of 10 and 5.
    const float midA = (lowA + highA) * 0.5f, midS = (lowS + highS) * 0.5f;
    area.centre = area.axis * midA + side * midS;
    area.half = Vector2((highA - lowA) * 0.5f, (highS - lowS) * 0.5f);
    return area;
}

void eLandPatchExtender::AlignVolumes()
{
    eGameEntity* terrain = TerrainEntity();
    const eLandHeightmapExtender* land = eLandHeightmapExtender::OfEntity(terrain);
    const Terrain::eHeightmap* base = land ? land->GetHeightmap() : nullptr;
    // Volumes are matched with the definition's by their place in the list. The terrain pointer is
    // used only after its heightmap was found, which proves it isn't null; m_owner must have been
    // checked by the caller.
    const eEntity* raw = FindRawEntity(m_owner->GetDefinitionName());
    const eGameEntity* definition =
        raw && (raw->GetKind() & eEntity::KindGameEntity) ? static_cast<const eGameEntity*>(raw) : nullptr;
    if (!base || !definition)
        return;
    Matrix34 toTerrain;
    if (!Matrix34::Invert(toTerrain, terrain->GetPlacement()))
        toTerrain = Matrix34::Identity;
    const auto& items = m_owner->GetVolumes().Items();
    const auto& sources = definition->GetVolumes().Items();
    for (size_t i = 0; i < items.size() && i < sources.size(); ++i) {
        eBone* bone = items[i]->GetBone();
        eBone* sourceBone = sources[i]->GetBone();
        if (!bone || !sourceBone)
            continue;
        Matrix34 world = bone->GetWorldMatrix();
        const Vector3 local = toTerrain.TransformPoint(world.T);
        // The height comes from the terrain entity's own heightmap, not from the territory's, so
        // other patches over this spot don't lift the volume.
        const float ground = base->GetHeight(local, 0) + terrain->GetPlacement().T.z;
        // The offset the volume has above its entity's ground in the definition.
        const float offset = sourceBone->GetWorldMatrix().T.z - definition->GetPlacement().T.z;
        // With the ground at 120 and a volume 15 above its entity in the definition, the bone goes
        // to 135. Since the result doesn't use the bone's present height, running this again gives
        // the same height; x and y stay.
        world.T.z = ground + offset;
        bone->SetWorldMatrix(world);
    }
    m_owner->GetVolumes().MarkChanged();
}

void eLandPatchExtender::Drape(ePolyView& view)
{
    eBone* bone = view.GetOwner();
    eGameEntity* terrain = TerrainEntity();
    Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!bone || !terrain || !territory)
        return;
    // Stacked draping follows the territory's heights, with what other patches have written so
    // far. Otherwise the terrain entity's base heightmap is used, which is in that entity's frame
    // and needs its placement to reach the world.
    Matrix34 frame = Matrix34::Identity;
    const Terrain::eHeightmap* heightmap = &territory->GetHeightmap();
    if (!m_alignStacked) {
        const eLandHeightmapExtender* land = eLandHeightmapExtender::OfEntity(terrain);
        heightmap = land ? land->GetHeightmap() : nullptr;
        frame = terrain->GetPlacement();
    }
    if (!heightmap)
        return;
    // The definition's mesh on the same bone is the source: draping twice never piles up.
    const eEntity* raw = FindRawEntity(m_owner->GetDefinitionName());
    ePolyView* source = nullptr;
    if (raw && raw->GetSkeleton())
        if (eBone* sourceBone = raw->GetSkeleton()->FindBone(bone->GetNameTag()))
            for (const eBone::eViewEntry& entry : sourceBone->GetViews())
                if (!source && entry.view && entry.view->GetType() == eView::TypePoly)
                    source = dynamic_cast<ePolyView*>(entry.view);
    if (!source || !source->GetMesh() || source == &view)
        return;
    eMultiMesh* from = source->GetMesh();
    const eVideoMesh::eLocker read = KeptVertices(*from);
    // The view's own vertices, never the definition's: a copy that shares
    // the definition's vertices (or its device buffer) gets its own.
    eMultiMesh* to = view.GetMesh();
    if (!to || to == from || (to->GetKeptVertices() && to->GetKeptVertices() == from->GetKeptVertices()) ||
        (to->GetVertexBuffer() && to->GetVertexBuffer() == from->GetVertexBuffer()))
        view.ShareMesh(*source, eResource::AcquireCopy | eVideoMesh::CopyVertices);
    to = view.GetMesh();
    // One index walks both meshes, so their vertex counts must match. This also stops the work if
    // sharing the mesh did not give the view one of its own.
    if (!to || to == from || to->GetVertexCount() != from->GetVertexCount() || !read.data || !read.Position(0))
        return;
    Matrix34 inverseFrame;
    if (!Matrix34::Invert(inverseFrame, frame))
        inverseFrame = Matrix34::Identity;
    const Matrix34& world = bone->GetWorldMatrix();
    Matrix34 toLocal;
    if (!Matrix34::Invert(toLocal, world))
        toLocal = Matrix34::Identity;
    // Written through the kept copy, which passes the change on to a device buffer.
    to->KeepCopy();
    const eVideoMesh::eLocker lock(*to);
    if (!lock.data || !lock.Position(0))
        return;
    Vector3 low, high;
    for (int32_t v = 0; v < to->GetVertexCount(); ++v) {
        const float* from3 = read.Position(v);
        const Vector3 s(from3[0], from3[1], from3[2]);
        const Vector3 inFrame = inverseFrame.TransformPoint(world.TransformPoint(s));
        // Every vertex keeps its height relative to the bone and gains the ground's, plus half a
        // unit to lie above the surface. With the bone at 100, a vertex at 103 and the ground at
        // 140, dz is 40.5 and the vertex ends at 143.5.
        const float dz = heightmap->GetHeight(inFrame, 0) + frame.T.z - world.T.z + 0.5f;
        // The lift is vertical in the world, so it is rotated into the bone's frame as a
        // direction. Transforming it as a point would add the bone's position as well.
        const Vector3 moved = s + toLocal.RotateVector(Vector3(0.0f, 0.0f, dz));
        float* p = lock.Position(v);
        p[0] = moved.x, p[1] = moved.y, p[2] = moved.z;
        low = v ? Vector3(std::min(low.x, moved.x), std::min(low.y, moved.y), std::min(low.z, moved.z)) : moved;
        high = v ? Vector3(std::max(high.x, moved.x), std::max(high.y, moved.y), std::max(high.z, moved.z)) : moved;
    }
    // The vertices have moved, so the old box no longer encloses the mesh.
    to->SetBox(low, high);
}

void eLandPatchExtender::Rasterize(ePolyView& view)
{
    Terrain::eTerritory* territory = Terrain::GetTerritory();
    eBone* bone = view.GetOwner();
    if (!territory || !bone || !view.GetMesh())
        return;
    std::vector<Vector3> positions;
    std::vector<uint16_t> indices;
    if (!ReadTriangles(*view.GetMesh(), bone->GetWorldMatrix(), positions, indices))
        return;
    eLandRaster options;
    options.overwrite = OverwritesHeights();
    options.noNormals = m_noNormals;
    options.terrainType = m_terrainType;
    // Starts as an empty rectangle, so the check after rasterising can tell that no cell was
    // written and skip the rebuilding.
    Point2i first{0, 0}, last{-1, -1};
    Terrain::eHeightmap& map = territory->GetHeightmap();
    RasterizeLand(map, positions, indices, options, first, last);
    if (first.x > last.x)
        return;
    // The end corner is one past the last written cell: cells 4 to 9 are passed as 4 and 10.
    map.RebuildLevels(first, Point2i{last.x + 1, last.y + 1});
    map.UpdateSlopes(first, Point2i{last.x + 1, last.y + 1});
}

void eLandPatchExtender::RegisterVisibility()
{
    eSkeleton* skeleton = m_owner->GetSkeleton();
    if (!skeleton)
        return;
    // The boxes are brought up to date first, since draping may have moved the vertices. The
    // result is kept in m_visibilityBox so that Revert reports this same area even if the entity
    // has moved meanwhile.
    skeleton->UpdateBoundingBoxes();
    m_visibilityBox = Flat(skeleton->GetViewBox());
    m_visibilityRegistered = true;
    if (LandServices().updateVisibilityArea)
        LandServices().updateVisibilityArea(*m_owner, m_visibilityBox);
}

// The rectangle is ignored, so the patch writes its whole shape at each application. The result
// tells whether there was a view marked "land", not whether a cell really changed.
bool eLandPatchExtender::ApplyToTerrain(const Terrain::eAreaRect*)
{
    if (!TerrainEntity() || !m_owner)
        return false;
    if (m_owner->HasFlag(eEntity::FlagFogMark)) {
        m_owner->SetFogMark(false);
        m_owner->LatchFogMark();
    }
    // Recorded before any early way out below, because GetArea works from it.
    m_appliedPlacement = m_owner->GetPlacement();
    if (m_alignEnabled && m_alignVolumes)
        AlignVolumes();
    const std::vector<eCollected> views = CollectViews();
    bool land = false;
    for (const eCollected& collected : views)
        land = land || collected.land;
    if (!views.empty()) {
        // Draping is done once and kept through later applications. All views are draped before
        // the first one is rasterised, so with stacked alignment no view rests on ground this same
        // pass has written.
        if (!m_aligned) {
            m_aligned = true;
            if (m_alignEnabled)
                for (const eCollected& collected : views)
                    if (collected.align)
                        Drape(*collected.view);
        }
        // In the land editor the mark is dropped again, so each application drapes anew and
        // follows the ground while it is being edited.
        if (LandServices().landEditorActive && LandServices().landEditorActive())
            m_aligned = false;
        for (const eCollected& collected : views)
            if (collected.land)
                Rasterize(*collected.view);
        if (land)
            RegisterVisibility();
    }
    return land;
}

void eLandPatchExtender::Revert()
{
    // The heights are taken back first, so the visibility update that follows sees the ground
    // without this patch. Clearing the mark makes a second Revert send nothing.
    eLandExtender::Revert();
    if (m_visibilityRegistered && m_owner) {
        m_visibilityRegistered = false;
        if (LandServices().updateVisibilityArea)
            LandServices().updateVisibilityArea(*m_owner, m_visibilityBox);
    }
}

// ---- "land_patch": cuts the terrain mesh

eLandPatchCutExtender::eLandPatchCutExtender()
{
    // The bit with the event's number asks for that event, which OnEvent needs to set the size of
    // crater definitions.
    m_flags |= 1u << eGameEntity::EventDescriptionRead;
}

// A patch with a "cut" area may lower the ground, as a crater must. Without one, RasterizeLand
// keeps whichever height is greater.
bool eLandPatchCutExtender::OverwritesHeights() const
{
    return m_owner && m_owner->FindZone(CutName()) != nullptr;
}

void eLandPatchCutExtender::OnEvent(const eEntityEvent& event)
{
    static const eTag crater("crater");
    const eGameEntity::eZone* cut = m_owner ? m_owner->FindZone(CutName()) : nullptr;
    // The sizes are worked out before the base class gets the event, so its handling already sees
    // the new body box or size.
    if (cut && cut->GetLocalShape() && m_owner->GetGeneric().props.Contains(crater)) {
        eBoundingBox3 box;
        cut->GetLocalShape()->GetBox3(box);
        const Box2 flat(Vector2(box.min.x, box.min.y), Vector2(box.max.x, box.max.y));
        if (event.event == eGameEntity::EventRefresh) {
            const float size = m_owner->GetSize();
            m_owner->SetBodyBox(Box3(Vector3(flat.min.x, flat.min.y, -size), Vector3(flat.max.x, flat.max.y, size)));
        } else if (event.event == eGameEntity::EventDescriptionRead) {
            // Nine tenths of half the diagonal: a cut of 60 by 80 has halves of 30 and 40, a half
            // diagonal of 50 and so a size of 45.
            const Vector2 half = (flat.max - flat.min) * 0.5f;
            m_owner->GetGeneric().size = 0.9f * std::sqrt(half.x * half.x + half.y * half.y);
        }
    }
    eLandPatchExtender::OnEvent(event);
    // Showing the entity switches every area on; the cut is made once and its area stays off.
    if (event.event == eGameEntity::EventActive && m_meshApplied && m_owner)
        SetCutAreas(*m_owner, false);
}

void eLandPatchCutExtender::ModifyTerrainMesh()
{
    // A cut can't be repeated on the mesh, so the mark lets it happen once per patch. Leaving
    // before the mark is set, for want of a polygon outline or a terrain view, allows a later try.
    if (m_meshApplied || !m_owner)
        return;
    const eGameEntity::eZone* cut = m_owner->FindZone(CutName());
    const auto* outline = cut ? dynamic_cast<const eBoundingPolygon2*>(cut->GetLocalShape()) : nullptr;
    eBigPolyView* view = outline ? EditedTerrainView(TerrainEntity()) : nullptr;
    if (!view)
        return;
    m_meshApplied = true;
    // The outline's corners from the patch's frame into the big mesh's, reversed.
    Matrix34 toMesh;
    if (!Matrix34::Invert(toMesh, view->GetOwner()->GetWorldMatrix()))
        toMesh = Matrix34::Identity;
    const Matrix34& placement = m_owner->GetPlacement();
    std::vector<Vector2> corners;
    const ePolygonEdges& edges = outline->polygon;
    for (int i = edges.count - 1; i >= 0; --i) {
        const Vector2& c = edges.Corner(i);
        const Vector3 p = toMesh.TransformPoint(placement.TransformPoint(Vector3(c.x, c.y, 0.0f)));
        corners.push_back(Vector2(p.x, p.y));
    }
    // The mean of the corners is handed to Build as the polygon's centre; the check for an empty
    // list avoids dividing by zero.
    Vector2 centre(0.0f, 0.0f);
    for (const Vector2& c : corners)
        centre += c;
    if (!corners.empty())
        centre = centre * (1.0f / float(corners.size()));
    ePolygonEdges polygon;
    polygon.Build(corners, centre);
    eBigMesh& mesh = *view->OwnMesh();
    TriangleClipper2 clipper;
    std::vector<int32_t> inside;
    const std::string origin = eEntity::GetDebugName(m_owner);
    // The mesh changes only if all steps succeed in order: the geometry is collected, there is
    // something to cut or remove, and the clipper has kept the parts outside the outline.
    // Otherwise ApplyCut is not called and the mesh stays whole.
    if (CollectGeometryInPolygon(mesh, clipper, inside, polygon, origin) &&
        (!clipper.Triangles().empty() || !inside.empty()) &&
        clipper.Clip(polygon, TriangleClipper2::KeepOutside, origin))
        mesh.ApplyCut(clipper, inside);
    // Done even when nothing was clipped, because the patch already counts as applied and OnEvent
    // keeps these areas off from here on.
    SetCutAreas(*m_owner, false);
    if (eSkeleton* skeleton = m_owner->GetSkeleton())
        RefitViewsInArea(Flat(skeleton->GetViewBox()));
}

// ---- "land_patch_height": refits the terrain mesh

void eLandPatchHeightExtender::ModifyTerrainMesh()
{
    // Unlike the cut, this has no check for an earlier run: setting vertices to the current ground
    // can be repeated without adding up. It needs the patch's heights in the territory already, so
    // it has to come after the base class has applied them.
    Terrain::eTerritory* territory = Terrain::GetTerritory();
    eSkeleton* skeleton = m_owner ? m_owner->GetSkeleton() : nullptr;
    eBigPolyView* view = territory && skeleton ? EditedTerrainView(TerrainEntity()) : nullptr;
    if (!view)
        return;
    m_meshApplied = true;
    const std::vector<eCollected> views = CollectViews();
    std::vector<std::pair<eBone*, bool>> bones;
    for (const eCollected& collected : views)
        if (eBone* bone = collected.view->GetOwner()) {
            // The bones are shown for a moment so that the view box below takes in their views,
            // and the visibility noted here is put back at the end.
            bones.push_back({bone, bone->IsVisible()});
            bone->SetVisibility(true);
        }
    skeleton->UpdateBoundingBoxes();
    Box3 box = skeleton->GetViewBox();
    // The box is opened up in height so that only x and y select the vertices. The old terrain may
    // lie far above or below the patch's own mesh.
    box.min.z = -10000.0f;
    box.max.z = 10000.0f;
    eBigMesh& mesh = *view->OwnMesh();
    const Matrix34& world = view->GetOwner()->GetWorldMatrix();
    Matrix34 toMesh;
    if (!Matrix34::Invert(toMesh, world))
        toMesh = Matrix34::Identity;
    bool changed = false;
    {
        const eVideoMesh::eLocker lock(mesh);
        if (lock.data && lock.Position(0))
            for (int32_t v = 0; v < mesh.GetVertexCount(); ++v) {
                // Each vertex goes to the world, takes the territory's height at its x and y, and
                // returns to the mesh's frame. No vertices are added, so the detail of the refit
                // is limited by those the mesh already has.
                float* p = lock.Position(v);
                Vector3 w = world.TransformPoint(Vector3(p[0], p[1], p[2]));
                if (w.x < box.min.x || w.x > box.max.x || w.y < box.min.y || w.y > box.max.y || w.z < box.min.z ||
                    w.z > box.max.z)
                    continue;
                w.z = territory->GetHeight(w.x, w.y);
                const Vector3 back = toMesh.TransformPoint(w);
                p[0] = back.x, p[1] = back.y, p[2] = back.z;
                changed = true;
            }
    }
    // The lock has been given up with the block above before the mesh's cell boxes are worked out
    // again. A patch that covers no vertex skips this.
    if (changed) {
        mesh.UpdateCellBoxes(Flat(box));
        mesh.rebuildMark = true;
    }
    for (const auto& [bone, visible] : bones)
        bone->SetVisibility(visible);
    // The boxes were measured with all collected bones shown, so they are measured again now that
    // the visibility is back.
    skeleton->UpdateBoundingBoxes();
    RefitViewsInArea(Flat(box));
}

// ---- registration

const eSDLKeyword* LandPatchKeywords()
{
    return g_patchKeywords;
}

// Must run before patch blocks are read or saved, since both use the keyword list built here. The
// keywords are added only while the list is empty, so a second call doesn't link the same static
// nodes twice.
void RegisterLandPatchExtenders()
{
    RegisterExtender(g_patch, "land_patch", &CreatePatch);
    RegisterExtender(g_patchHeight, "land_patch_height", &CreatePatchHeight);
    if (!g_patchKeywords) {
        eSDLKeyword::Register(g_nodes[0], g_patchKeywords, "RandomRotate", KW_RandomRotate);
        eSDLKeyword::Register(g_nodes[1], g_patchKeywords, "AlignEnabled", KW_AlignEnabled);
        eSDLKeyword::Register(g_nodes[2], g_patchKeywords, "AlignStacked", KW_AlignStacked);
        eSDLKeyword::Register(g_nodes[3], g_patchKeywords, "AlignVolumes", KW_AlignVolumes);
        eSDLKeyword::Register(g_nodes[4], g_patchKeywords, "TerrainType", KW_TerrainType);
        eSDLKeyword::Register(g_nodes[5], g_patchKeywords, "NoNormals", KW_NoNormals);
    }
}

void ReleaseLandPatchExtenders()
{
    eSDLKeyword::Release(g_patchKeywords);
}

} // namespace Entity
