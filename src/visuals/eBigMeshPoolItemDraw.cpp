// Drawing a big-mesh pool item: one ground primitive per sub-mesh, queued
// as one copy per run of cells that share their lights, and the wireframe
// outline of the visible triangles for r_wireframe 2.
#include "visuals/eBigMeshPoolItem.h"

#include "core/eFormat.h"
#include "core/eRGBAColor.h"
#include "render/eCollectState.h"
#include "render/eLayer.h"
#include "render/eLineMesh.h"
#include "render/eMaterial.h"
#include "render/ePrimitive.h"
#include "render/ePrimitiveCopies.h"
#include "render/eShadowMaterial.h"
#include "render/eShadows.h"
#include "render/text/eTextRender.h"
#include "visuals/eBigMesh.h"

namespace Visuals {

// When off, Render passes the whole item to eMultiMesh::Render, and neither the light runs nor the
// wireframe outline are reached.
Core::eConsoleVarBool r_allowMultipleLightsGround("r_allowMultipleLightsGround", true,
                                                  "ground primitives carry the lights of their cells");
Core::eConsoleVarBool v_bigmeshColorWireframe("v_bigmeshColorWireframe", false,
                                              "big-mesh wireframe coloured by pool item");
Core::eConsoleVarBool v_bigmeshFaces("v_bigmeshFaces", false, "big-mesh wireframe labels every triangle");

void RegisterBigMeshPoolVariables()
{
    r_allowMultipleLightsGround.Register();
    v_bigmeshColorWireframe.Register();
    v_bigmeshFaces.Register();
}

} // namespace Visuals

namespace {

constexpr int kLayerGround = 3;
constexpr int kLayerLabels = 19;
constexpr int kLabelFlags = 17;
constexpr uint32_t kOptionCastsShadows = 0x100;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Without the colour variable everything is white. With it, a missing material wins over the item
// number, items 0 to 3 have their own colours and any other number, negative ones included, is
// grey.
uint32_t WireframeColour(const eMultiMesh::eSubMesh& subMesh, int32_t item)
{
    if (!Visuals::v_bigmeshColorWireframe.value)
        return kWhite;
    if (!subMesh.material)
        return 0xFF000000u;
    static const uint32_t kByItem[4] = {kWhite, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF0000u};
    return item >= 0 && item < 4 ? kByItem[item] : 0xFF7F7F7Fu;
}

} // namespace

void eBigMeshPoolItem::Render(Render::ePipeline* queue, const Matrix34& world, bool ground, int layer,
                              uint32_t options)
{
    // The index count is 0 when BuildIndices found no visible triangles, so this also skips the
    // wireframe.
    if (m_vertexCount == 0 || m_indexCount == 0 || m_subMeshes.empty())
        return;
    if (!Visuals::r_allowMultipleLightsGround.value) {
        eMultiMesh::Render(queue, world, ground, layer, options);
        return;
    }
    const Render::eCollectState& state = Render::CollectState();
    const bool shadowMaps = state.shadowQuality >= 2;
    for (size_t s = 0; s < m_subMeshes.size(); ++s) {
        eSubMesh& subMesh = m_subMeshes[s];
        const eSMInfo* info = subMesh.info;
        if (!info || info->triangleCount <= 0)
            continue;
        Render::eMaterial* material = subMesh.material;
        // This primitive spans all visible triangles of the sub-mesh, whatever their lights.
        // Shadow casting and reflection use it whole; the main pass uses it as the template for
        // its copies.
        Render::ePrimitive primitive;
        primitive.layer = kLayerGround;
        primitive.world = world;
        primitive.SetMaterial(material);
        primitive.textureFactor = kWhite;
        primitive.opacity = 1.0f;
        // The Declaration bit is removed even if the caller's options contain it.
        primitive.flags = uint16_t((options | 0x21) & ~uint32_t(Render::ePrimitive::Declaration));
        primitive.subMesh = &subMesh;
        primitive.firstPrimitive = info->firstTriangle;
        primitive.primitiveCount = info->triangleCount;
        primitive.minVertex = info->firstVertex;
        primitive.vertexCount = info->vertexSpan;
        primitive.SetMesh(this);
        primitive.SetVertexFormat(info->format);
        // Asked only once mesh, material and ranges are filled in, since the receiver test is
        // given the primitive itself. Both values contain 0x10, which the copies below set again
        // from their own outside flag.
        uint32_t key = shadowMaps && Render::Shadow::IsReceiver(primitive) ? 0x34 : 0x14;
        if (state.fogOfWarShown)
            key |= 0x40;
        if (material) {
            primitive.stateKey = material->StateKey(key);
            material->PreparePrimitive(primitive);
        }
        // Without a queue the materials are still prepared, but nothing is submitted.
        if (!queue)
            continue;
        if (shadowMaps && (options & kOptionCastsShadows))
            Render::Shadow::QueueCaster(*queue, primitive);
        if (state.mode & Render::eCollectState::ModeReflection)
            Render::QueueReflectedCopy(*queue, primitive);
        if (!(state.mode & Render::eCollectState::ModeMain))
            continue;
        // Runs lie back to back in the index buffer, in the order BuildIndices wrote them. With a
        // first triangle of 100 and runs of 30 and 12, the copies start at 100 and 130.
        int32_t first = info->firstTriangle;
        for (const eRun& run : m_runs[s]) {
            const eLightSet& set = GetLightSet(run.lightSet);
            Render::ePrimitive* copy = new Render::ePrimitive(primitive);
            // Points into m_lightSets, which the next BuildIndices refills. An empty list is
            // passed as null.
            copy->lights = set.lights.Count() > 0 ? set.lights.Data() : nullptr;
            copy->firstPrimitive = first;
            copy->primitiveCount = run.triangles;
            first += run.triangles;
            if (material) {
                // From a base key of 0x14, an outside run keeps 0x14 and any other gets 0x04.
                copy->stateKey = material->StateKey(set.outside ? key | 0x10 : key & ~0x10u);
                // The lights decide the pass's program, so the copy is prepared with its own.
                material->PreparePrimitive(*copy);
            }
            copy->Submit(*queue);
        }
    }
    if (Render::r_wireframe.value == 2)
        DrawWireframe(queue, world);
}

void eBigMeshPoolItem::DrawWireframe(Render::ePipeline* queue, const Matrix34& world)
{
    // Made on first use, so items that are never outlined do not pay for the line buffer.
    if (!m_lineMesh)
        m_lineMesh = eRefPtr<eLineMesh>::Adopt(new eLineMesh(kWireframeLines));
    eLineMesh& lines = *m_lineMesh;
    const Vector3 raise(0.0f, 0.0f, 1.0f);
    Vector3 corners[3];
    for (size_t s = 0; s < m_triangleLists.size() && s < m_subMeshes.size(); ++s) {
        const uint32_t colour = WireframeColour(m_subMeshes[s], m_number) | 0xFF000000u;
        for (const eVisible& visible : m_triangleLists[s]) {
            m_bigMesh->GetTriangle(visible.triangle, corners);
            // The lift is added before the transform, so it follows the mesh's own z axis. The
            // corners are in world space from here on, which the label position below relies on.
            for (Vector3& corner : corners)
                corner = world.TransformPoint(corner + raise);
            // The modulo closes the outline: 0 to 1, 1 to 2, 2 to 0. An edge shared by two visible
            // triangles is added twice.
            for (int k = 0; k < 3; ++k)
                lines.AddLine(corners[k], corners[(k + 1) % 3], colour);
            if (Visuals::v_bigmeshFaces.value) {
                TextRender::Select(this, visible.triangle);
                TextRender::SetText(
                    Core::format("<c(%s)>%d").Arg(ColorToText(eRGBAColor::FromWord(colour))).Arg(visible.triangle));
                TextRender::DrawAt(queue, eBigMesh::Centroid(corners), kLayerLabels, kLabelFlags, 1.0f, 1.0f);
            }
        }
        // Tested once per sub-mesh, so a full buffer skips the remaining sub-meshes but does not
        // cut the current one short.
        if (lines.GetLineCount() >= lines.GetCapacity())
            break;
    }
    lines.Flush(queue);
}
