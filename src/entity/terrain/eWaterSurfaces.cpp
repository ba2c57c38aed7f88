/*
 * Gathers the water surfaces a reflection pass asks for. InstallWaterSurfaces puts OfNode into the
 * shared reflection services; OfNode ignores nodes that are not skeletons and starts
 * CollectWaterSurfaces at the skeleton, which is itself the root bone. Results are appended and
 * the list is never emptied here, so the caller decides when to start afresh.
 */
#include "entity/terrain/eWaterSurfaces.h"

#include "animation/eBone.h"
#include "animation/eView.h"
#include "entity/eSkeleton.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/eWaterMaterial.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"

namespace Entity {

namespace {
bool HasWaterPart(const eMultiMesh& mesh)
{
    // The state key holds the technique above its low eight bits, hence the shift. Parts without a
    // material are passed over.
    for (const eMultiMesh::eSubMesh& part : mesh.GetSubMeshes())
        if (part.material && (part.material->StateKey(0) >> 8) == Render::eWaterMaterial::kTechnique)
            return true;
    return false;
}

void OfNode(SpatialPyramid::eViewObject& node, std::vector<Render::eWaterSurface>& out)
{
    if (auto* skeleton = dynamic_cast<eSkeleton*>(&node))
        CollectWaterSurfaces(*skeleton, out);
}
} // namespace

void CollectWaterSurfaces(eBone& bone, std::vector<Render::eWaterSurface>& out)
{
    for (const eBone::eViewEntry& entry : bone.GetViews()) {
        eView* view = entry.view;
        if (!view || view->GetType() != eView::TypePoly || view->GetLayer() != Render::LayerWater)
            continue;
        const auto* poly = dynamic_cast<const ePolyView*>(view);
        const eMultiMesh* mesh = poly ? poly->GetMesh() : nullptr;
        if (mesh && HasWaterPart(*mesh))
            // The world matrix refreshes itself when the bone moved.
            out.push_back({Box3(mesh->GetBoxMin(), mesh->GetBoxMax()), bone.GetWorldMatrix()});
    }
    // Null child slots are skipped before the recursion, which dereferences each child.
    for (eBone* child : bone.GetChildren())
        if (child)
            CollectWaterSurfaces(*child, out);
}

void InstallWaterSurfaces()
{
    Render::WaterReflectionServices().waterSurfaces = &OfNode;
}

} // namespace Entity
