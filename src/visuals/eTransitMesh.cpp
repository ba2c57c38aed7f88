#include "visuals/eTransitMesh.h"

eTransitMesh::eTransitMesh(bool systemMemory) : ePolyMesh(systemMemory)
{
    m_indicesPerPrimitive = 3;
    AddSubMesh();
}

// Destroyed as a poly mesh: it leaves the pool and drops its references.
eTransitMesh::~eTransitMesh() = default;
