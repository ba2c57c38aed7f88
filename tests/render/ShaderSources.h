// The shipped resource tree for tests whose materials compile their shader
// variants or read material files and textures.
#pragma once

#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "render/images/eBitmap.h"
#include "render/images/eImage.h"
#include "render/eMaterial.h"

#include <string>

namespace RenderTest {

// The shader sources under "/shader/", as the game mounts them, and the kinds.
inline void MountShaderSources()
{
    if (!IO::Repository::Exists("/shader/simple_vs.fx"))
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource/shader", "resource/shader/");
    Render::RegisterMaterialKinds();
}

// The whole shipped "resource/" tree with the resource kinds that read it,
// for as long as it lives (declare it after the device: bitmaps release
// their textures when the repository empties).
class eShippedResources
{
public:
    eShippedResources()
    {
        IO::Repository::Reset();
        RegisterResourceKinds();
        Bitmap::RegisterBitmapResources();
        Bitmap::RegisterImageCodecs();
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
        Render::RegisterMaterialKinds();
    }
    ~eShippedResources()
    {
        IO::Repository::Reset();
        Bitmap::ReleaseImageCodecs();
        Bitmap::ReleaseBitmapResources();
        ReleaseResourceKinds();
    }
    eShippedResources(const eShippedResources&) = delete;
    eShippedResources& operator=(const eShippedResources&) = delete;
};

} // namespace RenderTest
