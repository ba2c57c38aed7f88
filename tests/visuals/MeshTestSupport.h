// What the mesh tests share: a recording device behind the render device
// (buffers with CPU copies), the image codecs and bitmap resources for the
// materials' textures, files put into the repository from a scratch
// folder, the demo models the asset tool wrote, and a reader of chunks.
#pragma once

#include "MeshFixtures.h"
#include "TestSupport.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "io/eResourceName.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/images/eBitmap.h"
#include "render/eCollectState.h"
#include "render/images/eImage.h"
#include "render/eRenderDevice.h"
#include "tests/render/ShaderSources.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMeshServices.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace MeshTest {

using MeshRef = eRefPtr<ePolyMesh>;

// A 32-bit Targa of one colour.
inline std::string SolidTarga(int side, uint32_t argb)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = char(side);
    out[14] = char(side);
    out[16] = 32;
    out[17] = 0x28;
    for (int i = 0; i < side * side; ++i)
        out.append(reinterpret_cast<const char*>(&argb), 4);
    return out;
}

// Every console variable, service and pool of the meshes back at its start.
inline void ResetMeshState()
{
    eGroupMesh::ClearGroups();
    Visuals::MeshServices() = Visuals::eMeshServices();
    Render::ResetCollectState();
    Bone::ResetBoneState();
    Core::eConsoleVar::ResetValues();
    auto reset = [](auto& variable) { variable.value = variable.Default(); };
    reset(Visuals::r_meshGroupEnable);
    reset(Visuals::r_meshGroupBatch);
    reset(Visuals::r_meshGroupStableFrames);
    reset(Visuals::r_meshGroupStreams);
    reset(Visuals::r_meshGroupDupStreams);
    reset(Visuals::r_compressNormals);
}

class eMeshFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetMeshState();
        folder = TestSupport::ScratchFolder("meshes");
        IO::Repository::Reset();
        Bitmap::RegisterImageCodecs();
        RegisterResourceKinds();
        Bitmap::RegisterBitmapResources();
        Visuals::RegisterPolyViewResources();
        RenderTest::MountShaderSources();
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
    }
    void TearDown() override
    {
        ResetMeshState();
        IO::Repository::Reset();
        Visuals::ReleasePolyViewResources();
        Bitmap::ReleaseBitmapResources();
        ReleaseResourceKinds();
        Bitmap::ReleaseImageCodecs();
        Bitmap::ResetBitmapNames();
        SetRenderDevice(nullptr);
        wrapper.reset();
        std::filesystem::remove_all(folder);
    }

    // A file of the resource tree ("/a/b.tga").
    void Put(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = folder / name.substr(1);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    }
    void PutTexture(const std::string& nameWithoutExtension, uint32_t argb = 0xFFFFFFFFu)
    {
        Put(nameWithoutExtension + ".tga", SolidTarga(4, argb));
    }
    // The asset tool's files under data/resource, filed under their names.
    void MountDemo()
    {
        const std::filesystem::path root = std::filesystem::path(TARRINE_SOURCE_DIR) / "data/resource";
        for (const char* part : {"mesh/demo", "texture/demo", "anim/demo", "map/demo", "texture/common/model/enumerator"})
            for (const auto& entry : std::filesystem::directory_iterator(root / part))
                IO::Repository::RegisterFile(entry.path().string(),
                                             IO::RepositoryKey("/" + std::string(part) + "/" +
                                                               entry.path().filename().string()));
    }
    // Shipped files of data/resource ("set/material.set"), filed under their names.
    static void MountShippedFiles(std::initializer_list<const char*> files)
    {
        const std::filesystem::path root = std::filesystem::path(TARRINE_SOURCE_DIR) / "data/resource";
        for (const char* file : files)
            IO::Repository::RegisterFile((root / file).string(), IO::RepositoryKey(std::string("/") + file));
    }
    static std::string ReadDemoFile(const std::string& relative)
    {
        std::ifstream in(std::filesystem::path(TARRINE_SOURCE_DIR) / "data/resource" / relative, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // A poly mesh read from chunks (the bytes after the file tag).
    static MeshRef Read(const std::string& chunks, const std::string& name = "/test.ply")
    {
        MeshRef mesh = MeshRef::Adopt(new ePolyMesh(false));
        std::string copy = chunks;
        IO::eBufferStream stream(copy.data(), uint32_t(copy.size()), -1);
        mesh->ReadChunks(stream, name);
        return mesh;
    }

    // The vertex bytes of a mesh, read back through a lock.
    static std::vector<uint8_t> Vertices(eVideoMesh& mesh)
    {
        const size_t bytes = size_t(mesh.GetVertexCount()) * size_t(mesh.GetVertexStride());
        const uint8_t* data = static_cast<const uint8_t*>(mesh.LockVertices(eVideoMesh::LockRead, 0, 0));
        std::vector<uint8_t> out(data, data + bytes);
        mesh.UnlockVertices();
        return out;
    }
    template <class T> static T At(const std::vector<uint8_t>& bytes, size_t offset)
    {
        T value;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }

    std::filesystem::path folder;
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
};

} // namespace MeshTest
