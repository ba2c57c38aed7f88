// Grass clusters and their drawing: the grass material, the cluster meshes
// baked from the map, and the per-frame culling, sorting and index rewrite.
#include "entity/terrain/eSceneGrass.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/eMatrix.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/images/eBitmapManager.h"
#include "render/eCamera.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eShaderRegisters.h"
#include "render/eSurface.h"
#include "render/eVideoMesh.h"
#include "scene/eSceneState.h"
#include "render/eLineMesh.h"
#include "visuals/eMeshConstants.h"
#include "visuals/eMultiMesh.h"

#include <algorithm>
#include <cmath>

namespace Scene::Grass {

// Turns the grass map into meshes and draws them in three stages. UpdateArea lays a grid of
// clusters over the map and has BuildCluster bake the cells of each touched cluster into
// world-space vertices, with the triangles of each instance kept in memory. PrepareFrame picks the
// clusters and instances in view, sorts them and copies their triangles into the index buffers.
// Draw submits one primitive per part that has triangles left. InitMaterial must have succeeded
// first, because Draw does nothing without a material, while a missing cluster grid is built by
// the first PrepareFrame.
Core::eConsoleVarOf<float> r_grassDistance("r_grassDistance", 1200.0f, "how far grass is drawn");
Core::eConsoleVarInt r_grassBlend("r_grassBlend", 0, "grass is blended, farthest first, instead of alpha tested");
Core::eConsoleVarInt r_grassCull("r_grassCull", 1, "grass back faces are culled");
Core::eConsoleVarInt r_grassShowClusters("r_grassShowClusters", 0, "grass clusters show their boxes");
// Read when InitMaterial runs, so a new value has no effect on the texture until then.
Core::eConsoleVarInt r_grassTransparentMIP("r_grassTransparentMIP", 3,
                                           "the grass texture's mip levels from this one on are transparent");

void RegisterGrassVariables()
{
    r_grassDistance.Register();
    r_grassBlend.Register();
    r_grassCull.Register();
    r_grassShowClusters.Register();
    r_grassTransparentMIP.Register();
}

namespace {

constexpr uint16_t kGrassTechnique = 11;
// Indices are 16-bit and start at 0 within each part, so a part of this size uses 65,534 as its
// highest index.
constexpr int kMaxVertices = 65535;
constexpr float kInstanceRadius = 40.0f;

// Rounds towards minus infinity, where plain division rounds towards zero. Map cells can be
// negative: with d = 20, cell -1 gives -1 and -21 gives -2, while 0 to 19 give 0. Plain division
// would put cells -19 to 19 all in cluster 0.
int FloorDiv(int v, int d)
{
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

// The grass material: alpha tested (or blended) on the common texture
// "grass", filtered linearly, swayed by the wind with each vertex's phase.
class eGrassMaterial : public Render::eMaterial
{
public:
    // Keeps the low byte of the base key and replaces the high byte with the grass technique, 11,
    // so the result is always 0x0B00 plus that low byte.
    uint16_t StateKey(uint32_t request) const override
    {
        return uint16_t((eMaterial::StateKey(request) & 0xFF) | kGrassTechnique << 8);
    }
    void BeginPass(uint16_t stateKey) override
    {
        eMaterial::BeginPass(stateKey);
        if (eRenderDevice* device = RenderDevice()) {
            device->SetSamplerState(0, Gfx::SAMP_MAGFILTER, Gfx::TEXF_LINEAR);
            device->SetSamplerState(0, Gfx::SAMP_MINFILTER, Gfx::TEXF_LINEAR);
            device->SetSamplerState(0, Gfx::SAMP_MIPFILTER, Gfx::TEXF_LINEAR);
        }
    }
    // The fog of war's map reaches grass on every layer.
    int FogOfWarMode(int, const Render::ePrimitive&) const override { return 1; }
    // The vertices are already in world space, so the wind is computed against the identity
    // matrix. What differs between instances travels in the phase of their vertices.
    void Apply(int pass, Render::ePrimitive& primitive) override
    {
        eMaterial::Apply(pass, primitive);
        float wind[4];
        Visuals::WindConstants(wind, Matrix34::Identity, false);
        Visuals::UploadWind(wind);
    }
};

// Alpha 0 in every texel of a mip level (32-bit pixels, DXT5 alpha
// blocks, DXT1 blocks turned to their transparent index).
void ClearLevel(Gfx::eTexture& texture, uint32_t level)
{
    Gfx::eSurfaceDesc desc{};
    if (texture.GetLevelDesc(level, &desc) != Gfx::RESULT_OK)
        return;
    Gfx::eLockedRect locked{};
    if (texture.LockRect(level, &locked, nullptr, 0) != Gfx::RESULT_OK || !locked.pBits)
        return;
    uint8_t* bits = static_cast<uint8_t*>(locked.pBits);
    if (desc.Format == Gfx::FMT_A8R8G8B8) {
        // Rows are stepped by the pitch, which can be larger than width times 4. Byte 3 of each
        // little-endian pixel is its alpha.
        for (uint32_t y = 0; y < desc.Height; ++y)
            for (uint32_t x = 0; x < desc.Width; ++x)
                bits[size_t(y) * size_t(locked.Pitch) + x * 4 + 3] = 0;
    } else if (desc.Format == Gfx::FMT_DXT5 || desc.Format == Gfx::FMT_DXT1) {
        // Sizes round up to whole 4 x 4 blocks, since the smallest levels still occupy one: a 2 x
        // 2 or 1 x 1 level gives 1 block each way.
        const uint32_t blocksX = (desc.Width + 3) / 4, blocksY = (desc.Height + 3) / 4;
        const uint32_t size = desc.Format == Gfx::FMT_DXT5 ? 16 : 8;
        for (uint32_t by = 0; by < blocksY; ++by)
            for (uint32_t bx = 0; bx < blocksX; ++bx) {
                uint8_t* block = bits + size_t(by) * size_t(locked.Pitch) + bx * size;
                if (size == 16) {
                    // The first 8 bytes of a DXT5 block hold its alpha. With both end values 0 and
                    // every index 0, each texel decodes to alpha 0, and the colour half is left as
                    // it was.
                    std::fill(block, block + 8, uint8_t(0));
                } else {
                    // Colour 0 not above colour 1 with every index 3: transparent black.
                    std::fill(block, block + 4, uint8_t(0));
                    std::fill(block + 4, block + 8, uint8_t(0xFF));
                }
            }
    }
    texture.UnlockRect(level);
}

} // namespace

// One mesh of a cluster. The indices kept here are the unsorted source that PrepareFrame copies
// from each frame; the mesh's own index buffer holds only the visible triangles, in sorted order.
// trianglesToDraw says how much of that buffer is current.
struct ePart
{
    eRefPtr<eVideoMesh> mesh;
    std::vector<uint16_t> indices; // every instance's triangles, in cell order
    int32_t vertexCount = 0;
    int32_t trianglesToDraw = 0;
};

// Where one placed model lies in its part: its triangles are the run of triangles * 3 indices
// starting at offset. The point is what the distance and frustum tests use.
struct eInstance
{
    Vector3 point;
    int part = 0;
    uint32_t offset = 0; // into the part's indices
    int32_t triangles = 0;
};

// While hasGrass is false, the box, centre and rect mean nothing. The rect bounds the grass cells
// seen by UpdateArea, in map cells with exclusive ends, and may be smaller than the full 20 x 20.
struct eManager::eCluster
{
    bool hasGrass = false;
    Box3 box;
    Vector3 centre;
    eCellRect rect;
    std::vector<ePart> parts;
    std::vector<eInstance> instances;
};

// Holds the material and the buffers reused between frames. The manager owns it through a plain
// pointer, from its constructor to its destructor.
struct eManager::eDrawState
{
    eRefPtr<eGrassMaterial> material;
    struct eSorted
    {
        // The squared distance, which sorts the same way and needs no root.
        float distance;
        const eInstance* instance;
    };
    std::vector<eSorted> order; // one buffer for every cluster and frame
    std::vector<uint16_t> scratch;
};

eManager::eManager() : m_draw(new eDrawState()) {}

eManager::~eManager()
{
    ReleaseClusters();
    delete m_draw;
}

bool eManager::HasMaterial() const
{
    return m_draw->material.Get() != nullptr;
}

// Sums only the clusters in m_visible. The others keep the trianglesToDraw of the last frame they
// were visible in, so adding them would count grass that isn't drawn.
int eManager::DrawnTriangles() const
{
    int n = 0;
    for (const eCluster* cluster : m_visible)
        for (const ePart& part : cluster->parts)
            n += part.trianglesToDraw;
    return n;
}

int eManager::PartCount() const
{
    int n = 0;
    for (const eCluster& cluster : m_clusters)
        n += int(cluster.parts.size());
    return n;
}

int eManager::LargestPart() const
{
    int n = 0;
    for (const eCluster& cluster : m_clusters)
        for (const ePart& part : cluster.parts)
            n = std::max(n, int(part.vertexCount));
    return n;
}

// m_visible points into m_clusters, so both are emptied together. An empty m_clusters also tells
// UpdateArea to lay out the grid afresh, which is needed once the map's origin or size changes, as
// the grid is derived from them.
void eManager::ReleaseClusters()
{
    m_clusters.clear();
    m_visible.clear();
    m_clusterX = m_clusterY = m_clusterWidth = m_clusterHeight = 0;
}

// Also drops the skeletons of the shared patterns, not just this manager's own data. Without a
// material, Draw returns early until InitMaterial has run again.
void eManager::Clear()
{
    cells.clear();
    removedCells.clear();
    originX = originY = width = height = 0;
    ReleaseClusters();
    for (Pattern& pattern : Patterns())
        for (Model& model : pattern.models)
            model.skeleton.Reset();
    m_draw->material.Reset();
    m_frameStamp = -1;
    m_stampCamera = nullptr;
}

// With no patterns it returns and leaves the manager as it was. With no texture it clears the
// whole map, so the cells are gone too and not merely undrawn.
void eManager::InitMaterial()
{
    if (Patterns().empty()) {
        Core::LogWarning(__FILE__, __LINE__, "Empty grass pattern map!");
        return;
    }
    const BitmapManager::eCommonTexture* common = BitmapManager::FindCommonTexture(eTag("grass"));
    if (!common || !common->texture) {
        Core::LogWarning(__FILE__, __LINE__, "No 'grass' common texture found! Grass will NOT be painted.");
        Clear();
        return;
    }
    eRefPtr<eGrassMaterial> material = eRefPtr<eGrassMaterial>::Adopt(new eGrassMaterial());
    material->SetDiffuseSurface(common->texture);
    material->SetBlendMode(Render::eMaterial::BlendTest);
    material->SetVertexType(Render::eMaterial::VertexGrass);
    m_draw->material = material;
    // The smallest levels fade the far grass out.
    if (Gfx::eBaseTexture* base = common->texture->GetDXTexture())
        if (base->GetType() == Gfx::RTYPE_TEXTURE) {
            // The levels are changed in the common texture itself, so whatever else uses it sees
            // them transparent as well. With 9 levels and the variable at 3, levels 8 down to 3
            // are cleared and 0 to 2 stay. A negative setting counts as 0 and clears them all.
            Gfx::eTexture& texture = static_cast<Gfx::eTexture&>(*base);
            const int levels = int(texture.GetLevelCount());
            for (int level = levels - 1; level >= std::max(r_grassTransparentMIP.value, 0); --level)
                ClearLevel(texture, uint32_t(level));
        }
    cellSize = 20.0f;
}

// Rebuilds every cluster the rectangle touches, in full, even if only one cell changed. The
// rectangle is clipped to the map, and an empty one does nothing.
void eManager::UpdateArea(const eCellRect& asked)
{
    eCellRect rect = asked;
    if (m_clusters.empty()) {
        if (width <= 0 || height <= 0)
            return;
        // The grid is aligned to multiples of 20 cells, not to the map's corner. With originX =
        // -30 and width = 50 the cells run from -30 to 19, so the first cluster is -2, the last is
        // 0 and the grid is 3 wide.
        m_clusterX = FloorDiv(originX, kClusterCells);
        m_clusterY = FloorDiv(originY, kClusterCells);
        m_clusterWidth = FloorDiv(originX + width - 1, kClusterCells) + 1 - m_clusterX;
        m_clusterHeight = FloorDiv(originY + height - 1, kClusterCells) + 1 - m_clusterY;
        m_clusters.assign(size_t(m_clusterWidth) * size_t(m_clusterHeight), eCluster());
        // No cluster of a new grid has been built yet, so the request is widened to the whole map;
        // otherwise grass outside the asked rectangle would stay missing.
        rect = {originX, originY, originX + width, originY + height};
    }
    rect.x0 = std::max(rect.x0, originX), rect.y0 = std::max(rect.y0, originY);
    rect.x1 = std::min(rect.x1, originX + width), rect.y1 = std::min(rect.y1, originY + height);
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return;
    // Valid only for cells inside the map, which the clipping above ensures.
    auto clusterOf = [this](int x, int y) -> eCluster& {
        const int cx = FloorDiv(x, kClusterCells) - m_clusterX, cy = FloorDiv(y, kClusterCells) - m_clusterY;
        return m_clusters[size_t(cy) * size_t(m_clusterWidth) + size_t(cx)];
    };
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            if (!At(x, y).HasGrass())
                continue;
            eCluster& cluster = clusterOf(x, y);
            // The rectangle only grows here. Cells that lost their grass stay inside it and are
            // skipped by BuildCluster, until the cluster has none left and starts over.
            if (!cluster.hasGrass) {
                cluster.hasGrass = true;
                cluster.rect = {x, y, x + 1, y + 1};
            } else {
                cluster.rect.x0 = std::min(cluster.rect.x0, x), cluster.rect.y0 = std::min(cluster.rect.y0, y);
                cluster.rect.x1 = std::max(cluster.rect.x1, x + 1), cluster.rect.y1 = std::max(cluster.rect.y1, y + 1);
            }
        }
    // The ends are exclusive, so the last cell is x1 - 1. For x1 = 40 that is cell 39 in cluster
    // 1, giving an end of 2; dividing 40 itself would reach one cluster too far, possibly off the
    // grid.
    const int cx0 = FloorDiv(rect.x0, kClusterCells), cx1 = FloorDiv(rect.x1 - 1, kClusterCells) + 1;
    const int cy0 = FloorDiv(rect.y0, kClusterCells), cy1 = FloorDiv(rect.y1 - 1, kClusterCells) + 1;
    for (int cy = cy0; cy < cy1; ++cy)
        for (int cx = cx0; cx < cx1; ++cx)
            BuildCluster(m_clusters[size_t(cy - m_clusterY) * size_t(m_clusterWidth) + size_t(cx - m_clusterX)]);
    // Rebuilt parts have no sorted indices and no triangles to draw, so the next PrepareFrame must
    // run even within the same frame.
    m_frameStamp = -1;
}

// Bakes the grass cells of the cluster's rect into parts and instances. It starts from nothing
// each time, and a cluster that yields no instance loses hasGrass and is passed over when drawing.
void eManager::BuildCluster(eCluster& cluster)
{
    cluster.parts.clear();
    cluster.instances.clear();
    if (!cluster.hasGrass)
        return;
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    std::vector<std::vector<eGrassVertex>> vertices;
    bool any = false;
    for (int y = cluster.rect.y0; y < cluster.rect.y1; ++y)
        for (int x = cluster.rect.x0; x < cluster.rect.x1; ++x) {
            Cell& cell = At(x, y);
            if (!cell.HasGrass())
                continue;
            Model* model = ModelOf(cell);
            if (!model)
                continue;
            model->Build();
            // A model too large for 16-bit indices could never fit a part, so its cells are
            // skipped, as are those of an empty model.
            if (model->vertices.empty() || model->vertices.size() > size_t(kMaxVertices))
                continue;
            const Vector2 c = Centre(x, y);
            const float ground = territory ? territory->GetHeight(c.x, c.y) : 0.0f;
            // The clamp keeps the conversion to 16 bits in range, and the fraction is dropped:
            // ground 12.7 is stored as 12. The vertices below use the exact height.
            cell.height = int16_t(std::clamp(ground, -32768.0f, 32767.0f));
            const Vector3 p(c.x, c.y, ground);
            const Box3 placed(model->box.min + p, model->box.max + p);
            if (!any)
                cluster.box = placed;
            else
                cluster.box.AddBox(placed);
            any = true;
            // The phase depends only on the distance to the point (10000, 10000), so neighbours
            // sway almost together and the wave repeats about every 628 units. At a distance of
            // 100 it is sin(1), about 0.84.
            const float dx = 10000.0f - p.x, dy = 10000.0f - p.y;
            const float phase = std::sin(std::sqrt(dx * dx + dy * dy) * 0.01f);
            const Vector3 up = territory ? territory->GetNormal(c.x, c.y) : Vector3(0.0f, 0.0f, 1.0f);
            // Rotation 64 gives about 1.577 radians, a little over a quarter turn. 255 is a full
            // turn and so faces the same way as 0.
            const float angle = float(cell.rotation) * kTurnStep;
            Matrix34 turn = Matrix34::Identity;
            Matrix34::SetDirection(turn, up, Vector3(std::cos(angle), std::sin(angle), 0.0f));
            turn.T = p;
            // A part holds at most 65,535 vertices; the next instance opens another.
            if (cluster.parts.empty() ||
                cluster.parts.back().vertexCount + int32_t(model->vertices.size()) > kMaxVertices) {
                // Parts and vertex lists are added in step, so vertices[i] always belongs to
                // parts[i]. An instance is never split: with 65,000 vertices in the part, a model
                // of 600 would reach 65,600 and goes into a new one.
                cluster.parts.emplace_back();
                vertices.emplace_back();
            }
            ePart& part = cluster.parts.back();
            std::vector<eGrassVertex>& out = vertices.back();
            // Taken before the count is raised below, so it is the index of this instance's first
            // vertex in the part. The check above keeps it within 16 bits.
            const uint16_t base = uint16_t(part.vertexCount);
            for (const eGrassVertex& v : model->vertices) {
                eGrassVertex w = v;
                const Vector3 at = turn.TransformPoint(Vector3(v.position[0], v.position[1], v.position[2]));
                w.position[0] = at.x, w.position[1] = at.y, w.position[2] = at.z;
                // The ground's normal replaces the model's own, so the whole instance is lit like
                // the land beneath it.
                w.normal[0] = up.x, w.normal[1] = up.y, w.normal[2] = up.z;
                w.phase = phase;
                out.push_back(w);
            }
            eInstance instance;
            instance.point = Vector3(c.x, c.y, float(cell.height));
            instance.part = int(cluster.parts.size()) - 1;
            // Must be read before this instance's indices are appended, since it marks where they
            // begin.
            instance.offset = uint32_t(part.indices.size());
            instance.triangles = model->triangleCount;
            cluster.instances.push_back(instance);
            for (uint16_t index : model->indices)
                part.indices.push_back(uint16_t(base + index));
            part.vertexCount += int32_t(model->vertices.size());
        }
    if (!any) {
        cluster.hasGrass = false;
        cluster.parts.clear();
        return;
    }
    cluster.centre = (cluster.box.min + cluster.box.max) * 0.5f;
    for (size_t i = 0; i < cluster.parts.size(); ++i) {
        ePart& part = cluster.parts[i];
        part.mesh = eRefPtr<eVideoMesh>::Adopt(new eVideoMesh(false, true));
        // The index buffer has room for every instance, so any visible subset fits. It is not
        // filled here; PrepareFrame writes it before the part is drawn.
        part.mesh->Create(kGrassFormat, part.vertexCount, int32_t(part.indices.size()));
        if (void* data = part.mesh->LockVertices(eVideoMesh::LockReplace, 0, part.vertexCount)) {
            std::copy(vertices[i].begin(), vertices[i].end(), static_cast<eGrassVertex*>(data));
            part.mesh->UnlockVertices();
        }
    }
}

// Does its work once per frame and camera; another camera in the same frame sorts again, because
// the index buffers hold one order at a time. The distance and blend variables are read here, so a
// change shows at the next preparation.
void eManager::PrepareFrame(const eCamera& cameraRef)
{
    const eCamera* camera = &cameraRef;
    const float reach = r_grassDistance.value;
    const bool blend = r_grassBlend.value != 0;
    const int frame = Scene::GetFrameCounter();
    if (frame == m_frameStamp && camera == m_stampCamera)
        return;
    m_frameStamp = frame;
    m_stampCamera = camera;
    // Builds the grid on first use, for a map that had no UpdateArea since it was emptied or
    // loaded.
    if (m_clusters.empty())
        UpdateArea({originX, originY, originX + width, originY + height});
    m_visible.clear();
    // Squaring would turn a negative reach into a positive one; nothing lies
    // closer than zero, or than NaN.
    if (!(reach > 0.0f))
        return;
    const Vector3 eye = camera->GetEye();
    const eViewFrustum& frustum = camera->GetFrustum();
    for (eCluster& cluster : m_clusters) {
        if (!cluster.hasGrass || !frustum.IntersectsBox(cluster.box))
            continue;
        // The box against the sphere of the drawing distance.
        const Vector3 nearest(std::clamp(eye.x, cluster.box.min.x, cluster.box.max.x),
                              std::clamp(eye.y, cluster.box.min.y, cluster.box.max.y),
                              std::clamp(eye.z, cluster.box.min.z, cluster.box.max.z));
        if ((nearest - eye).LengthSq() > reach * reach)
            continue;
        m_visible.push_back(&cluster);
    }
    std::vector<eDrawState::eSorted>& order = m_draw->order;
    for (eCluster* cluster : m_visible) {
        order.clear();
        for (const eInstance& instance : cluster->instances) {
            // Both sides are squared: a reach of 1,200 is compared as 1,440,000.
            const float d = (instance.point - eye).LengthSq();
            if (d < reach * reach &&
                frustum.IntersectsSphere(eBoundingSphere3(instance.point, kInstanceRadius)))
                order.push_back({d, &instance});
        }
        // Blending needs the far grass drawn first to look right, while alpha-tested grass gains
        // from nearest first, as the depth test can then reject what lies behind. The stable sort
        // keeps cell order between equal distances, so ties don't swap from frame to frame.
        if (blend)
            std::stable_sort(order.begin(), order.end(),
                             [](const auto& a, const auto& b) { return a.distance > b.distance; });
        else
            std::stable_sort(order.begin(), order.end(),
                             [](const auto& a, const auto& b) { return a.distance < b.distance; });
        for (size_t p = 0; p < cluster->parts.size(); ++p) {
            ePart& part = cluster->parts[p];
            std::vector<uint16_t>& scratch = m_draw->scratch;
            scratch.clear();
            // Reset before the copy, so a part with no visible instance ends at 0 and Draw skips
            // it.
            part.trianglesToDraw = 0;
            for (const auto& sorted : order) {
                if (sorted.instance->part != int(p))
                    continue;
                // Copies the instance's run of indices unchanged. They are already relative to the
                // part's vertices, so only the order of whole instances changes.
                const uint16_t* first = part.indices.data() + sorted.instance->offset;
                scratch.insert(scratch.end(), first, first + size_t(sorted.instance->triangles) * 3);
                part.trianglesToDraw += sorted.instance->triangles;
            }
            if (scratch.empty() || !part.mesh)
                continue;
            if (uint16_t* indices = part.mesh->LockIndices(eVideoMesh::LockReplace, 0, int32_t(scratch.size()))) {
                std::copy(scratch.begin(), scratch.end(), indices);
                part.mesh->UnlockIndices();
            }
        }
    }
}

// Without a pipeline it still prepares the frame, which brings VisibleClusters and DrawnTriangles
// up to date, but submits nothing.
void eManager::Draw(Render::ePipeline* pipeline, const eCamera* camera)
{
    eGrassMaterial* material = m_draw->material.Get();
    if (!material || !camera || cells.empty() || !Render::IsGrassEnabled())
        return;
    PrepareFrame(*camera);
    if (!pipeline)
        return;
    const bool blend = r_grassBlend.value != 0;
    // Set on each draw because r_grassBlend can change while running; the layer and state key
    // below follow the same value.
    material->SetBlendMode(blend ? Render::eMaterial::BlendBlend : Render::eMaterial::BlendTest);
    for (eCluster* cluster : m_visible) {
        for (ePart& part : cluster->parts) {
            if (part.trianglesToDraw <= 0 || !part.mesh)
                continue;
            Render::ePrimitive* primitive = new Render::ePrimitive();
            primitive->SetMaterial(material);
            primitive->SetMesh(part.mesh.Get());
            // Only the front of the index buffer was written this frame, so the count must come
            // from PrepareFrame. The vertex count stays that of the whole part, as the visible
            // instances can lie anywhere in it.
            primitive->primitiveCount = part.trianglesToDraw;
            primitive->vertexCount = part.vertexCount;
            primitive->SetVertexFormat(kGrassFormat);
            primitive->layer = blend ? Render::LayerAlphaSort : Render::LayerEntityAlphaTest;
            // The clamp keeps the key within 16 bits: depth 0.5 becomes 32,767, and a centre
            // beyond either end takes 0 or 65,535. All parts of a cluster share the key of its
            // centre.
            const float depth = std::clamp(camera->GetDepth(cluster->centre), 0.0f, 1.0f);
            primitive->depthKey = uint16_t(depth * 65535.0f);
            primitive->flags = uint16_t((r_grassCull.value ? Render::ePrimitive::CullCounterClockwise : 0) |
                                        Render::ePrimitive::Lit);
            primitive->stateKey = material->StateKey(blend ? 0x0D : 0x04);
            material->PreparePrimitive(*primitive);
            primitive->Submit(*pipeline);
        }
        if (r_grassShowClusters.value) {
            Matrix34 at = Matrix34::Identity;
            at.T = cluster->centre;
            eLineMesh::AddBox((cluster->box.max - cluster->box.min) * 0.5f, at, 0xffffffffu);
        }
    }
}

} // namespace Scene::Grass
