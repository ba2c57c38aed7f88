// What one input leaves in the process-wide caches goes before the next:
// the pooled groups, the shader variants and compiled shaders, the resources
// only the repository still holds (the bitmaps an input named) and the
// interned names nothing uses. A long run then stays within its memory, and
// the leak check at the end finds only what was really lost, not caches the
// process tore down.
#pragma once

#include "core/eTag.h"
#include "io/eRepository.h"
#include "render/eMaterial.h"
#include "render/eShaders.h"
#include "visuals/eGroupMesh.h"

namespace FuzzSupport {

inline void PurgeRendererCaches()
{
    eGroupMesh::ClearGroups();
    Render::ReleaseMaterialShaders();
    Render::Shader::Release();
    IO::Repository::Purge();
    eTag::PurgeUnused();
}

} // namespace FuzzSupport
