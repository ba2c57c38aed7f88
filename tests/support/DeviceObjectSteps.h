// Recorders for the render options' device-object steps: every owner's
// create and release write "create <owner>" and "release <owner>" into one
// list, and a release also notes whether the gamma ramp is back by then.
#pragma once

#include "render/eRenderOptions.h"

#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

inline std::vector<std::string>& DeviceObjectOrder()
{
    static std::vector<std::string> order;
    return order;
}

inline const char* const kDeviceObjectOwners[] = {"ShaderCache", "Shadows",       "Bloom",
                                                  "PostProcess", "FogOfWar",      "MaterialKinds",
                                                  "OcclusionQueries", "ReflectionTarget"};
static_assert(std::size(kDeviceObjectOwners) == size_t(Render::eDeviceObjectOwner::Count));

template <int N> void RecordCreate()
{
    DeviceObjectOrder().push_back(std::string("create ") + kDeviceObjectOwners[N]);
}
template <int N> void RecordRelease()
{
    DeviceObjectOrder().push_back(std::string("release ") + kDeviceObjectOwners[N] +
                                  (Render::IsGammaRampChanged() ? "" : " (ramp back)"));
}
template <int... N> void InstallRecorders(std::integer_sequence<int, N...>)
{
    (Render::SetDeviceObjectSteps(Render::eDeviceObjectOwner(N), &RecordCreate<N>, &RecordRelease<N>), ...);
}
// Every owner records; the list starts empty.
inline void InstallDeviceObjectRecorders()
{
    DeviceObjectOrder().clear();
    InstallRecorders(std::make_integer_sequence<int, int(Render::eDeviceObjectOwner::Count)>());
}

inline const std::vector<std::string> kCreateOrder = {
    "create ShaderCache", "create Shadows",       "create Bloom",
    "create PostProcess", "create FogOfWar",      "create MaterialKinds",
    "create OcclusionQueries", "create ReflectionTarget"};
// The gamma ramp goes back between post-process and the material kinds, the
// render targets between the shadows and the shader cache.
inline const std::vector<std::string> kReleaseOrder = {
    "release ReflectionTarget", "release OcclusionQueries", "release FogOfWar",
    "release Bloom", "release PostProcess", "release MaterialKinds (ramp back)",
    "release Shadows (ramp back)", "release ShaderCache (ramp back)"};

} // namespace TestSupport
