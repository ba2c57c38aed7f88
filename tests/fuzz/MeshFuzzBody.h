// What the mesh reader fuzz target does with one input; the regular tests
// replay the inputs a run found through the same function. The bytes (a
// ".ply" file, its "EPLY" tag first, or bare chunks) are read into a poly
// mesh on a recording device, so the buffers exist and every check runs.
// A mesh that loads is then used as the engine uses one: adjacency, a deep
// copy, the group-mesh pool with a frame of its registrations, and the
// queueing of its sub-meshes. Every bad file must end as the fatal
// handler's exception, never a crash, an overrun or a hang.
#pragma once

#include "core/eTag.h"
#include "io/eIOInit.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "io/eResourceName.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/images/eBitmap.h"
#include "render/images/eImage.h"
#include "render/eMaterial.h"
#include "render/eRenderDevice.h"
#include "render/eShaders.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMultiMesh.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace MeshFuzz {

// The fuzz target's recording device.
inline Gfx::eRecordingDevice& Device()
{
    static Gfx::eRecordingDevice device;
    return device;
}

// What one input leaves in the process-wide caches goes before the next:
// the pooled groups, the shader variants and compiled shaders, the resources
// only the repository still holds (the bitmaps an input named) and the
// interned names nothing uses. A long run then stays within its memory, and
// the leak checks find only what was really lost.
inline void PurgeCaches()
{
    eGroupMesh::ClearGroups();
    Render::ReleaseMaterialShaders();
    Render::Shader::Release();
    IO::Repository::Purge();
    eTag::PurgeUnused();
}

// The fuzz target's purge: the caches and the device's record of its calls.
inline void PurgeAfterInput()
{
    PurgeCaches();
    Device().ClearRecords();
}

// The fuzz target's process: the renderer's recording device, the checker
// texture that stands in for every texture name an input makes up, and the
// shader sources its materials compile (the replay test has its own
// fixture for them).
inline void SetUp(const std::string& checkerPath, const std::string& shaderFolder)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static eRenderDevice wrapper(&Device(), nullptr);
    SetRenderDevice(&wrapper);
    Bitmap::RegisterImageCodecs();
    RegisterResourceKinds();
    Bitmap::RegisterBitmapResources();
    IO::Repository::RegisterFile(checkerPath, IO::RepositoryKey("/texture/common/checker.dds"));
    IO::MountFolder(shaderFolder, "resource/shader/");
    Render::RegisterMaterialKinds();
}

// True when the mesh loaded; false when it was refused with an error.
inline bool Run(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    size_t skip = size >= 4 && std::memcmp(data, "EPLY", 4) == 0 ? 4 : 0;
    eRefPtr<ePolyMesh> mesh = eRefPtr<ePolyMesh>::Adopt(new ePolyMesh(false));
    try {
        IO::eBufferStream stream(bytes.data() + skip, uint32_t(bytes.size() - skip), int64_t(bytes.size() - skip));
        mesh->ReadChunks(stream, "/fuzz/input.ply");
    } catch (const std::exception&) {
        return false;
    }
    // What the reader promised: ranges inside the index buffer, indices below the vertex count.
    const int32_t triangles = mesh->GetIndexCount() / 3;
    for (const eMultiMesh::eSubMesh& subMesh : mesh->GetSubMeshes())
        if (subMesh.info->firstTriangle < 0 ||
            int64_t(subMesh.info->firstTriangle) + subMesh.info->triangleCount > triangles)
            __builtin_trap();
    if (const uint16_t* indices = mesh->LockIndices(eVideoMesh::LockRead, 0, 0)) {
        for (int32_t i = 0; i < mesh->GetIndexCount(); ++i)
            if (indices[i] >= mesh->GetVertexCount())
                __builtin_trap();
        mesh->UnlockIndices();
    }
    mesh->GetAdjacency();
    eRefPtr<eResource> copy = eRefPtr<eResource>::Adopt(mesh->CreateEmpty());
    copy->CopyFrom(*mesh, eVideoMesh::CopyVertices | eVideoMesh::CopyIndices);
    eGroupMesh::eContext context;
    context.world.T = Vector3(1, 2, 3);
    eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, context);
    eGroupMesh::RegisterPooled(*mesh, 0x4, 100);
    eGroupMesh::DrawGroups(nullptr);
    mesh->Render(nullptr, context.world, false, -1, 0x300);
    eGroupMesh::ClearGroups();
    return true;
}

} // namespace MeshFuzz
