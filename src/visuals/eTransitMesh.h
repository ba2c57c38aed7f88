// The transit mesh: one sub-mesh of decal geometry on its way from the
// decal builder to what draws it (the group-mesh pool or a decal piece).
//
// It is a poly mesh with exactly one sub-mesh (its own info record, the
// decal material once filled, not pooled until its owner pools it) that
// remembers the world matrix its vertices are drawn under: the target
// mesh's for a clipped decal, the decal's for a flat one. Its buffers are
// its own (clipped decal) or shared with the decal mesh (flat decal, taken
// by eMesh::CopyFrom of that mesh); either way it holds one reference on
// each. Vertex format 0x152 when filled. Main thread.
#pragma once

#include "visuals/eMultiMesh.h"

struct eDecalTargetHit;
struct eSpriteVertex;

class eTransitMesh : public ePolyMesh
{
public:
    explicit eTransitMesh(bool systemMemory);
    ~eTransitMesh() override;

    // Buffers, material and info record back to empty, counts 0.
    void Reset() { ClearToLastSubMesh(); }

    eSubMesh& GetSubMesh() { return m_subMeshes.front(); }
    const eSubMesh& GetSubMesh() const { return m_subMeshes.front(); }

    // Filled with the part of the hit's triangles (its 16-bit indices) under
    // the decal's quad, cut in the target's x-y plane; left empty when
    // nothing is left or the result would not fit 16-bit indices.
    void ClipTo(const eDecalTargetHit& hit, const uint16_t* indices, const eSpriteVertex quad[4],
                const Matrix34& decalFrame);

    Matrix34 world;
};
