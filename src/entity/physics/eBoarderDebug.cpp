// The boarder's debug overlay (v_boarder): each vertex with a bone as a
// circle in its kind's colour with its bone name, and a line along every
// edge to its target's bone.
#include "entity/physics/eBoarder.h"

#include "core/eFormat.h"
#include "entity/eSkeleton.h"
#include "render/text/eTextRender.h"
#include "visuals/eShapeMesh.h"

#include <cstdio>

namespace Entity {

namespace {

constexpr int kLayer = 18;
constexpr float kRadius = 5.0f;
constexpr int kAlignment = 33;

} // namespace

uint32_t eBoarder::VertexColour(int kind)
{
    switch (kind) {
    case NodePlain:
        return 0xffffff00u;
    case NodeDoor:
        return 0xff00ff00u;
    case NodePlace:
    case NodeAttach:
        return 0xffff0000u;
    default:
        return 0xff000000u;
    }
}

void eBoarder::DrawDebug(Render::ePipeline* context)
{
    eBoarder& root = Root();
    for (size_t i = 0; i < root.m_vertices.size(); ++i) {
        const eVertex& vertex = root.m_vertices[i];
        if (!vertex.bone)
            continue;
        const uint32_t colour = VertexColour(vertex.kind);
        const Vector3 at = vertex.bone->GetWorldPosition();
        eShapeArea circle;
        circle.MakeCircle(kRadius, kRadius);
        circle.SetColor(colour);
        Matrix34 place;
        Matrix34::Translation(place, at);
        circle.Render(context, kLayer, place);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", unsigned(colour));
        TextRender::Select(vertex.bone, 0);
        TextRender::SetText(Core::format("<c(%1%)>%2%") % hex % vertex.bone->GetNameTag().Str());
        TextRender::DrawAt(context, at, kLayer, kAlignment, 1.0f, 1.0f);
        for (const eEdge& edge : vertex.edges)
            if (eBone* target = root.m_vertices[size_t(edge.target)].bone)
                eShapeMesh::DrawLine(context, at, target->GetWorldPosition(), colour, kLayer);
    }
}

} // namespace Entity
