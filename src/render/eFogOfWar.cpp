/*
 * Renders what is seen into a texture and lets materials darken the rest with it. BuildFan and
 * BuildArea turn visors into triangle meshes, and VisorEntry offers a cache for them. Each frame
 * the layer's SetViewProj points a top-down camera at the map rectangle, makes it current and
 * clears the fog map; Finish blurs the map and puts the former camera back, so the two must be
 * paired. ApplyFogMap gives materials the texture, its matrix and two constants. Map, camera,
 * border sprite, cache and callbacks live in one static state; Register hooks it up and Release
 * takes it down.
 */
#include "render/eFogOfWar.h"

#include "core/eConsoleVar.h"
#include "core/eLogStream.h"
#include "core/eErrors.h"
#include "io/eStorage.h"
#include "geometry/eCurve.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "render/eMaterialServices.h"
#include "render/ePipeline.h"
#include "render/ePostProcess.h"
#include "render/ePrimitive.h"
#include "render/ePrimitiveCopies.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eShaderRegisters.h"
#include "render/sprites/eSprite.h"
#include "render/eSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Render {
namespace Fog {

Core::eConsoleVarInt r_fogmapSize("r_fogmapSize", 2048, "side of the fog-of-war map in pixels");
Core::eConsoleVarFloat r_fogAmount("r_fogAmount", 0.65f, "how far the fog of war darkens what is not seen");
Core::eConsoleVarFloat r_fogBrightness("r_fogBrightness", 0.65f, "the brightness the fog of war darkens toward");
Core::eConsoleVarInt r_fogFullRangeOpacity("r_fogFullRangeOpacity", 96,
                                           "alpha of visor vertices beyond the visor's near range");
Core::eConsoleVarBool dbg_saveFogmap("dbg_saveFogmap", false, "writes the fog map to /fogmap.tga once");

namespace {

// "/interface/Scene/visor_border", normalised.
constexpr const char* kVisorBorder = "/interface/scene/visor_border";

struct eState
{
    std::map<uint64_t, eVisorEntry> cache;
    ePostProcess* fogMap = nullptr;
    eCamera camera;
    eSprite* border = nullptr;
    eFogServices services;
};

eState& State()
{
    static eState state;
    return state;
}

float Unit()
{
    return kMetre;
}

// One ring: an arc of radius r symmetric about +x, or a single centre vertex.
void AddArc(float r, float halfAngle, std::vector<eVisorVertex>& vertices)
{
    const float b = 2.0f * halfAngle;
    // Segments are at least two metres of arc long, except when the whole arc is shorter: a radius
    // of 10 metres and a half angle of 0.5 give 10 / 2 = 5 segments and 6 vertices.
    const int c = std::max(1, int(std::floor(b * r / (2.0f * Unit()))));
    const float step = b / float(c);
    // At most C + 1 vertices: a visor without an angle has a step of 0.
    for (int k = 0; k <= c; ++k) {
        const float angle = -b / 2 + float(k) * step;
        if (!(angle < b / 2 + 0.00001f))
            break;
        vertices.push_back({r * std::cos(angle), r * std::sin(angle), 0.0f, 0xFFFFFFFFu});
    }
}

// The ring would leave the indices no room: warn once for the mesh and leave it out.
bool Fits(eVisorGeometry& out, size_t ring)
{
    // One vertex stays for the closing centre.
    if (out.vertices.size() + ring + 1 <= kMaxVisorVertices)
        return true;
    if (!out.truncated) {
        Core::eLogStream log(0);
        log << "Visor mesh reaches " + std::to_string(kMaxVisorVertices) + " vertices; its inner rings are left out";
        log.EndLine();
    }
    out.truncated = true;
    return false;
}

float Distance(const eVisorVertex& a, const eVisorVertex& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void ApplyFogMapService(bool bind)
{
    ApplyFogMap(bind);
}

void RemoveFogMapService(bool bound)
{
    RemoveFogMap(bound);
}

} // namespace

eFogServices& FogServices()
{
    return State().services;
}

// Gives the half angle the ring of radius r may cover when the sides of the visor are bent by the
// exponent e. With a = 30 degrees, reach 10 and e = 2 the corner lies 5 to the side, k is 8.66 /
// 25 = 0.346, and the curve crosses radius 5 at about 3.3 to the side, so the result is about 41
// degrees.
float VisibleHalfAngle(float r, float a, float reach, float e)
{
    // An exponent of 1 is a straight side with the same angle at each radius, and at the reach the
    // curve meets the corner, so both keep a; 0 counts as unbent.
    if (std::fabs(e) < 0.00001f || std::fabs(e - 1.0f) <= 0.00001f || std::fabs(r - reach) <= 0.00001f)
        return a;
    // A full circle has no edge to bend (and sin(pi) is no zero in float).
    if (2.0f * a >= kFullCircle)
        return a;
    // The edge d = k w^e from the apex through the corner at the reach.
    const float w = std::fabs(reach * std::sin(a));
    // Guards the divisions by w^e and by r; written as a negation it catches NaN as well.
    if (!(w > 0.0f) || !(r > 0.0f))
        return a;
    const float k = std::fabs(reach * std::cos(a)) / std::pow(w, e);
    eCurve curve;
    for (int i = 0; i <= 30; ++i) {
        const float wi = float(i) * w / 30.0f;
        const float d = k * std::pow(wi, e);
        curve.Add(std::sqrt(d * d + wi * wi), wi);
    }
    curve.Sort();
    float lateral = 0.0f;
    if (!curve.Evaluate(r, lateral))
        return a;
    // Interpolation may put the lateral slightly above r, and asin outside -1..1 is NaN.
    return std::asin(std::clamp(lateral / r, -1.0f, 1.0f));
}

// Fills the strip between two neighbouring rings with triangles; each step takes the shorter of
// the two possible new edges. The outer ring must end where the inner begins, and offset is added
// to each index. Rings of 4 and 3 vertices take 3 + 2 = 5 steps and triangles; an inner ring of
// one vertex makes a fan.
void StitchRings(const std::vector<eVisorVertex>& v, uint32_t outer, uint32_t inner, uint32_t end, uint32_t offset,
                 std::vector<uint16_t>& indices)
{
    uint32_t a = outer, b = inner;
    const uint32_t outerEnd = inner;
    while (a + 1 < outerEnd || b + 1 < end) {
        // A ring whose cursor is at its end counts as infinitely long.
        const float viaOuter = a + 1 < outerEnd ? Distance(v[a + 1], v[b]) : 1e38f;
        const float viaInner = b + 1 < end ? Distance(v[a], v[b + 1]) : 1e38f;
        const bool advanceOuter = viaOuter <= viaInner;
        const uint32_t next = advanceOuter ? a + 1 : b + 1;
        indices.push_back(uint16_t(a + offset));
        indices.push_back(uint16_t(b + offset));
        indices.push_back(uint16_t(next + offset));
        if (advanceOuter)
            ++a;
        else
            ++b;
    }
}

// Lays rings two metres apart from the outside in, adds the centre vertex and stitches neighbours.
// With a near range of 10 metres and a far range of 14 the far band has rings at 14, 12 and 10.1,
// the near band at 9.9, 7.9, 5.9, 3.9, 1.9 and 0.1.
void BuildFan(float nearRange, float angle, float exponent, float farRange, eVisorGeometry& out)
{
    const float u = Unit();
    const float halfAngle = angle / 2.0f;
    struct eBand
    {
        float outer, lower;
    };
    eBand bands[2];
    int bandCount = 0;
    if (farRange > nearRange) {
        bands[bandCount++] = {farRange, nearRange};
        // The bands stop 0.1 metre either side of the near range, so the change of opacity there
        // falls within 0.2 metres instead of a whole ring step.
        bands[bandCount++] = {nearRange - 0.1f * u, 0.0f};
    } else {
        bands[bandCount++] = {nearRange, 0.0f};
    }
    std::vector<uint32_t> rings;
    for (int n = 0; n < bandCount && !out.truncated; ++n) {
        const eBand& band = bands[n];
        const int steps = std::max(0, int(std::ceil((band.outer - band.lower) / (2.0f * u))));
        for (int i = 0; i <= steps; ++i) {
            float r = band.outer - float(i) * 2.0f * u;
            if (r < band.lower + 0.1f * u)
                r = band.lower + 0.1f * u;
            const float h = VisibleHalfAngle(r, halfAngle, nearRange, exponent);
            std::vector<eVisorVertex> ring;
            AddArc(r, h, ring);
            if (!Fits(out, ring.size()))
                break;
            rings.push_back(uint32_t(out.vertices.size()));
            out.vertices.insert(out.vertices.end(), ring.begin(), ring.end());
        }
    }
    // Start of the centre, then the total count as an end mark: the stitching loop needs rings[i +
    // 2] as the end of the inner ring.
    rings.push_back(uint32_t(out.vertices.size()));
    out.vertices.push_back({0.0f, 0.0f, 0.0f, 0xFFFFFFFFu});
    rings.push_back(uint32_t(out.vertices.size()));
    for (size_t i = 0; i + 2 < rings.size(); ++i)
        StitchRings(out.vertices, rings[i], rings[i + 1], rings[i + 2], 0, out.indices);
    if (nearRange < farRange) {
        // Just the low byte counts: 96 gives 0x60FFFFFF, while 256 would give alpha 0.
        const uint32_t alpha = uint32_t(r_fogFullRangeOpacity.value) & 0xFF;
        for (eVisorVertex& vertex : out.vertices)
            if (std::sqrt(vertex.x * vertex.x + vertex.y * vertex.y) > nearRange)
                vertex.colour = alpha << 24 | 0x00FFFFFFu;
    }
}

// Lays one triangle per edge, from the centre to that edge, cut into rows parallel to it. For an
// edge 8 metres long and 4 away the rows lie at 4 and 2 metres with 5 and 3 vertices; with the
// centre that makes 9 vertices and 6 + 2 = 8 triangles.
void BuildArea(const eFogArea& area, eVisorGeometry& out)
{
    const float u = Unit();
    const Vector2 c = area.centre;
    for (const auto& [p, q] : area.edges) {
        const uint32_t base = uint32_t(out.vertices.size());
        const Vector2 edge{q.x - p.x, q.y - p.y};
        const float length = std::sqrt(edge.x * edge.x + edge.y * edge.y);
        // The distance from the centre to the edge's line.
        float l = 0.0f;
        if (length > 0.0f)
            l = std::fabs(edge.x * (c.y - p.y) - edge.y * (c.x - p.x)) / length;
        std::vector<uint32_t> rings;
        const Vector2 direction = length > 0.0f ? Vector2{edge.x / length, edge.y / length} : Vector2{0.0f, 0.0f};
        for (float t = l; t > 0.0f; t -= 2.0f * u) {
            const float s = t / l;
            const Vector2 start{c.x + s * (p.x - c.x), c.y + s * (p.y - c.y)};
            const float span = s * length;
            const int steps = std::max(1, int(std::floor(span / (2.0f * u))));
            if (!Fits(out, size_t(steps) + 1))
                break;
            rings.push_back(uint32_t(out.vertices.size()) - base);
            for (int k = 0; k <= steps; ++k) {
                const float along = span * float(k) / float(steps);
                out.vertices.push_back({start.x + direction.x * along, start.y + direction.y * along, 0.0f,
                                        0xFFFFFFFFu});
            }
        }
        // Each row leaves one place free, so this happens when the mesh was already full before
        // this edge; the call to Fits gives the warning and the remaining edges are dropped.
        if (out.vertices.size() + 1 > kMaxVisorVertices) {
            Fits(out, 1);
            break;
        }
        rings.push_back(uint32_t(out.vertices.size()) - base);
        out.vertices.push_back({c.x, c.y, 0.0f, 0xFFFFFFFFu});
        rings.push_back(uint32_t(out.vertices.size()) - base);
        const std::vector<eVisorVertex> local(out.vertices.begin() + base, out.vertices.end());
        for (size_t i = 0; i + 2 < rings.size(); ++i)
            StitchRings(local, rings[i], rings[i + 1], rings[i + 2], base, out.indices);
    }
}

// An unknown key gets an empty entry. The reference holds until ClearVisorMeshes, as a map does
// not move its elements.
eVisorEntry& VisorEntry(uint64_t key)
{
    return State().cache[key];
}

void ClearVisorMeshes()
{
    for (auto& [key, entry] : State().cache)
        if (entry.mesh && entry.release)
            entry.release(entry.mesh);
    State().cache.clear();
}

size_t VisorMeshCount()
{
    return State().cache.size();
}

void CreateResources()
{
    eState& state = State();
    const int side = std::max(1, r_fogmapSize.value);
    // A device object that cannot be made at first resets the device, which
    // lets these go and makes them anew: each is made where the reset cannot
    // reach it, and one the reset made meanwhile stands.
    if (!state.fogMap) {
        auto fogMap = std::make_unique<ePostProcess>(Point2i{side, side}, Gfx::FMT_A8R8G8B8, 2);
        if (!state.fogMap)
            state.fogMap = fogMap.release();
    }
    state.camera.SetViewportSize(float(side), float(side));
    if (!state.border) {
        eRefPtr<eSprite> border = eRefPtr<eSprite>::Adopt(new eSprite());
        border->SetFlags(0x30000);
        if (eMaterial* material = border->GetMaterial()) {
            // A tree without the texture draws plain outlines instead of failing.
            if (IO::ResolveFileName(kVisorBorder))
                material->SetDiffuse(kVisorBorder, eMaterial::kUsageClass, eMaterial::kTextureMode);
            else
                Core::LogWarningString(__FILE__, __LINE__, std::string("Visor border texture not found: ") + kVisorBorder);
            material->SetFlags(material->GetFlags() | eMaterial::FlagFiltered);
            material->SetBlendMode(eMaterial::BlendModeFromFlags(0x30000));
        }
        border->Refresh();
        if (!state.border)
            eRefPtr<eSprite>::Assign(state.border, border.Get());
    }
}

void ReleaseResources()
{
    eState& state = State();
    if (state.fogMap) {
        state.fogMap->Release();
        delete state.fogMap;
    }
    state.fogMap = nullptr;
    if (state.border)
        state.border->Release();
    state.border = nullptr;
}

ePostProcess* GetFogMap()
{
    return State().fogMap;
}

eCamera& GetFogCamera()
{
    return State().camera;
}

eSprite* GetVisorBorderSprite()
{
    return State().border;
}

// Turns the fog camera's matrix into one from world position to map coordinates. u = 0.5 x + 0.5 w
// and v = -0.5 y + 0.5 w, so the upper left corner (-1, 1) with w = 1 gives (0, 0). The result is
// transposed, so that each register holds the factors of one output.
void FogTextureMatrix(float rows[16])
{
    const float* m = State().camera.GetViewProjection().m;
    // Clip x and y of -1..1 become u and v of 0..1, v downward.
    float t[16];
    for (int r = 0; r < 4; ++r) {
        t[r * 4 + 0] = 0.5f * m[r * 4 + 0] + 0.5f * m[r * 4 + 3];
        t[r * 4 + 1] = -0.5f * m[r * 4 + 1] + 0.5f * m[r * 4 + 3];
        t[r * 4 + 2] = m[r * 4 + 2];
        t[r * 4 + 3] = m[r * 4 + 3];
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r * 4 + c] = t[c * 4 + r];
}

// With bind false, stage 2 and the vertex constants are left alone, for a material that has its
// own texture there; the two pixel constants are sent either way, with the console's present
// values.
void ApplyFogMap(bool bind)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    if (bind) {
        eSurface* map = State().fogMap ? State().fogMap->Current() : nullptr;
        device->SetTexture(2, map ? map->GetDXTexture() : nullptr);
        device->SetSamplerState(2, Gfx::SAMP_MAGFILTER, Gfx::TEXF_LINEAR);
        device->SetSamplerState(2, Gfx::SAMP_MINFILTER, Gfx::TEXF_LINEAR);
        device->SetSamplerState(2, Gfx::SAMP_MIPFILTER, Gfx::TEXF_NONE);
        device->SetSamplerState(2, Gfx::SAMP_ADDRESSU, Gfx::TADDRESS_CLAMP);
        device->SetSamplerState(2, Gfx::SAMP_ADDRESSV, Gfx::TADDRESS_CLAMP);
        float rows[16];
        FogTextureMatrix(rows);
        device->SetVertexShaderConstants(Registers::VSFogMap, rows, 4);
    }
    const float amount[4] = {r_fogAmount.value, r_fogAmount.value, r_fogAmount.value, r_fogAmount.value};
    const float brightness[4] = {r_fogBrightness.value, r_fogBrightness.value, r_fogBrightness.value,
                                 r_fogBrightness.value};
    device->SetPixelShaderConstants(Registers::PSFogAmount, amount, 1);
    device->SetPixelShaderConstants(Registers::PSFogBrightness, brightness, 1);
}

// Takes the flag that was given to ApplyFogMap, so a material's own stage 2 is not cleared.
void RemoveFogMap(bool bound)
{
    if (eRenderDevice* device = RenderDevice(); device && bound)
        device->SetTexture(2, nullptr);
}

void SubmitPrimitive(ePipeline& context, const ePrimitive& primitive)
{
    if (primitive.layer == LayerFogOfWar)
        QueueFogOfWarCopy(context, primitive);
}

bool e_LAYER_FOGOFWAR::HasWork() const
{
    const eFogServices& services = State().services;
    return services.active && services.active();
}

void e_LAYER_FOGOFWAR::SetViewProj()
{
    // The dump switch joins the console with the layer's first frame.
    dbg_saveFogmap.Register();
    eState& state = State();
    m_camera = &state.camera;
    // Without a mapRect callback a unit square stands in, which keeps the viewport from being
    // empty.
    float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (state.services.mapRect)
        state.services.mapRect(rect);
    state.camera.SetViewportSize(rect[2] - rect[0], rect[3] - rect[1]);
    const float cx = 0.5f * (rect[0] + rect[2]), cy = 0.5f * (rect[1] + rect[3]);
    // Looks straight down at the middle; a camera built with fov 0 is parallel. A rectangle 0, 0,
    // 256, 128 gives the centre (128, 64) and a view 256 by 128.
    state.camera.LookAt({cx, cy, 1000.0f}, {cx, cy, -1000.0f}, 0.0f, true);
    eRenderDevice* device = RenderDevice();
    if (device) {
        const float* m = state.camera.GetViewProjection().m;
        float rows[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                rows[r * 4 + c] = m[c * 4 + r];
        device->SetVertexShaderConstants(Registers::VSViewProjection, rows, 4);
    }
    // Saved before the early return below, so Finish restores the camera even when there is no map
    // to draw into.
    m_savedCamera = CurrentCamera;
    CurrentCamera = &state.camera;
    eLayer2d::SetViewProj();
    if (!device || !m_pipeline || !state.fogMap || !state.fogMap->Current())
        return;
    eSurface* map = state.fogMap->Current();
    m_pipeline->BindTarget(map, nullptr);
    const Gfx::eViewport viewport{0, 0, uint32_t(map->GetWidth()), uint32_t(map->GetHeight()), 0.0f, 1.0f};
    device->SetViewport(viewport);
    m_pipeline->ClearTarget(Gfx::CLEAR_TARGET, 0, 1.0f, 0.0f);
}

void e_LAYER_FOGOFWAR::Finish()
{
    eLayer2d::Finish();
    eState& state = State();
    if (state.fogMap) {
        state.fogMap->BlurBoth();
        if (dbg_saveFogmap.value) {
            dbg_saveFogmap.value = false;
            if (eSurface* map = state.fogMap->Current())
                map->SaveImage(kFogMapDump);
        }
    }
    if (m_savedCamera)
        CurrentCamera = m_savedCamera;
    m_savedCamera = nullptr;
}

void Register()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &r_fogmapSize, &r_fogAmount, &r_fogBrightness, &r_fogFullRangeOpacity})
        variable->Register();
    SetDeviceObjectSteps(eDeviceObjectOwner::FogOfWar, &CreateResources, &ReleaseResources);
    MaterialServices().applyFogMap = &ApplyFogMapService;
    MaterialServices().removeFogMap = &RemoveFogMapService;
}

// Takes the device steps out before freeing, so they cannot make the resources again, and clears a
// service only when it is still the one installed here.
void Release()
{
    SetDeviceObjectSteps(eDeviceObjectOwner::FogOfWar, nullptr, nullptr);
    if (MaterialServices().applyFogMap == &ApplyFogMapService)
        MaterialServices().applyFogMap = nullptr;
    if (MaterialServices().removeFogMap == &RemoveFogMapService)
        MaterialServices().removeFogMap = nullptr;
    ReleaseResources();
    ClearVisorMeshes();
}

// Frees the same objects but leaves the device steps and material services in place; the callbacks
// go back to unset.
void Reset()
{
    ReleaseResources();
    ClearVisorMeshes();
    State().services = eFogServices();
}

} // namespace Fog
} // namespace Render
