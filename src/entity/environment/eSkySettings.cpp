/*
 * Draws the sky dome, chooses the environment texture for reflections and keeps the state of the
 * cloud layer on the water. Preset sets reach the two global objects through their Apply methods,
 * which do nothing before the objects are made. The dome gets its place anew at each draw from the
 * camera, the water level and the sun, while the clouds advance on the quant event. A missing mesh
 * or texture gives a warning and a fallback, not a failure.
 */
#include "entity/environment/eSkySettings.h"

#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "entity/environment/eEnvironmentProperties.h"
#include "io/eStorage.h"
#include "entity/terrain/eTerrainServices.h"
#include "geometry/eMatrix.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "render/eCamera.h"
#include "render/eCollectState.h"
#include "render/eMaterial.h"
#include "render/eMaterialServices.h"
#include "render/eRenderEnvironment.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMeshFile.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"
#include "render/sprites/eSprite.h"

#include <cmath>
#include <memory>

namespace Scene {
namespace Environment {

namespace {
constexpr int32_t kEventQuant = 1023;
std::unique_ptr<eSky> g_sky;
std::unique_ptr<eCloudsOnWater> g_clouds;
// Held as a string object so that GetEnvironmentTexture can return a reference to it while no sky
// exists.
const std::string g_defaultEnvironment = kDefaultEnvironmentTexture;

void WarnMissing(const std::string& name)
{
    Core::LogWarning("eSceneEnvironmentSky", __LINE__,
                     Core::format("Specified texture file \"%1%\" does not exist") % name);
}

// Brings a texture offset back to 0 to 1 by at most one step: 1.05 becomes 0.05 and -0.02 becomes
// 0.98. That is enough only while the speed added per quant stays within one whole texture.
float Wrapped(float v)
{
    if (v > 1.0f)
        v -= 1.0f;
    if (v < 0.0f)
        v += 1.0f;
    return v;
}
} // namespace

void eSkyCommonParameters::Describe()
{
    DescribeBool("enable", enable);
    DescribeText("texture", texture);
    DescribeZeroRule("size", size);
    DescribeZeroRule("scrollSpeed", scrollSpeed);
}

void eSkyParameters::Describe()
{
    eSkyCommonParameters::Describe();
    DescribeZeroRule("axis", axis);
    DescribeZeroRule("location", location);
    DescribeText("globalEnvironment", globalEnvironment);
}

void eSkyParameters::Apply()
{
    if (!g_sky)
        return;
    g_sky->ApplyParameters(*this);
    // Pooled sub-meshes of sky-dependent materials are keyed by their
    // textures, the environment map among them: the keys follow the new one.
    eGroupMesh::RekeyGroups();
}

void eCloudsOnWaterParameters::Describe()
{
    eSkyCommonParameters::Describe();
    DescribeZeroRule("windSpeed", windSpeed);
}

void eCloudsOnWaterParameters::Apply()
{
    if (g_clouds)
        g_clouds->ApplyParameters(*this);
}

// ---- the sky

eSky::eSky()
{
    if (!IO::Repository::Exists(kSkyMesh)) {
        Core::LogWarning("eSceneEnvironmentSky", __LINE__, Core::format("Sky mesh \"%1%\" does not exist") % kSkyMesh);
        return;
    }
    // The textures the mesh names resolve beside it.
    IO::PushFolder("resource/interface/scene/sky/");
    eResource* made = eResource::Create(kSkyMesh);
    IO::PopFolder();
    // A resource of another type gives null here and is released at once. Otherwise the view keeps
    // the reference from Create until the destructor gives it back. With no view the sky still
    // serves its environment texture.
    m_view = dynamic_cast<ePolyView*>(made);
    if (!m_view && made)
        made->Release();
    // The dome is not lit by the scene: its first part loses the flag that
    // marks its primitives lit.
    eMultiMesh* mesh = m_view ? m_view->GetMesh() : nullptr;
    if (mesh && !mesh->GetSubMeshes().empty() && mesh->GetSubMeshes()[0].info)
        mesh->GetSubMeshes()[0].info->flags &= ~uint32_t(MeshFile::SubMeshRead);
}

eSky::~eSky()
{
    if (m_view)
        m_view->Release();
}

const eMultiMesh* eSky::Mesh() const
{
    return m_view ? m_view->GetMesh() : nullptr;
}

// Builds the dome's world matrix, or answers false when the mesh, the camera or a usable height is
// missing. Draw relies on true meaning that the view exists.
bool eSky::DomeMatrix(Matrix34& out) const
{
    const eMultiMesh* mesh = m_view ? m_view->GetMesh() : nullptr;
    const eCamera* camera = Render::CurrentCamera;
    if (!mesh || !camera)
        return false;
    const float h = mesh->GetBoxMax().z - mesh->GetBoxMin().z;
    // Written as a negation so that a NaN height is refused along with zero, before the division
    // below.
    if (!(h > 0.0f))
        return false;
    float level = 0.0f;
    Terrain::GetWaterLevel(level);
    const Gfx::eVector3 sun = Render::GetSunDirection();
    // Half a turn is added, so the mesh's x axis points away from the horizontal part of the sun
    // vector: for a vector along +x it ends up along -x.
    const float a = std::atan2(sun.y, sun.x) + 3.14159265f;
    // Scales half the mesh height to 2700 units. A mesh 540 high gets k = 2700 / 270 = 10, the
    // same on all axes.
    const float k = 2700.0f / (h * 0.5f);
    const float c = std::cos(a) * k, s = std::sin(a) * k;
    // The centre follows the eye in x and y, so the camera never nears the dome's edge, but its
    // height stays at the water level and does not rise with the camera.
    out = Matrix34(Vector3(c, s, 0.0f), Vector3(s, -c, 0.0f), Vector3(0.0f, 0.0f, k),
                   Vector3(camera->GetEye().x, camera->GetEye().y, level));
    return true;
}

void eSky::Draw(Render::ePipeline* pipeline)
{
    Matrix34 world;
    if (!m_enabled || !pipeline || !DomeMatrix(world))
        return;
    // Queued for the main view and, mirrored, for the water reflection.
    Render::eCollectState& collect = Render::CollectState();
    // The mode belongs to shared collect state, so it is put back after the dome is queued; later
    // draws would otherwise inherit both passes.
    const uint32_t mode = collect.mode;
    collect.mode = Render::eCollectState::ModeMain | Render::eCollectState::ModeReflection;
    m_view->Render(pipeline, world);
    collect.mode = mode;
}

void eSky::ApplyParameters(const eSkyParameters& parameters)
{
    const std::string& name = parameters.globalEnvironment;
    const bool exists = !name.empty() && IO::FileExists(name);
    if (!name.empty() && !exists)
        WarnMissing(name);
    // Set whether or not the dome is enabled, since reflections need a texture even under a hidden
    // sky.
    m_environment = exists ? name : g_defaultEnvironment;
    // Reflective materials load the new texture at their next bind.
    Render::ReleaseSharedEnvironmentMap();
    m_enabled = parameters.enable;
    m_dome.clear();
    if (m_enabled) {
        if (exists)
            m_dome = name;
        else if (!name.empty())
            WarnMissing(name);
    }
    eMultiMesh* mesh = m_view ? m_view->GetMesh() : nullptr;
    // With an empty or missing name this is skipped, and the mesh keeps the texture it had in slot
    // 0.
    if (!m_dome.empty() && mesh && !mesh->GetSubMeshes().empty() && mesh->GetSubMeshes()[0].material)
        mesh->GetSubMeshes()[0].material->SetTexture(0, m_dome);
}

// ---- clouds on water

eCloudsOnWater::eCloudsOnWater()
{
    Subscribe(kEventQuant);
}

eCloudsOnWater::~eCloudsOnWater()
{
    ReleaseSprite();
}

void eCloudsOnWater::OnEvent(eEventMessage& message)
{
    if (message.id == kEventQuant)
        Quant();
    eEventable::OnEvent(message);
}

void eCloudsOnWater::ReleaseSprite()
{
    if (m_sprite)
        m_sprite->Release();
    m_sprite = nullptr;
}

// The old sprite goes first, so a disabled set or a missing file leaves none. Speeds and size are
// then left as they were, and the offset is not reset by any set.
void eCloudsOnWater::ApplyParameters(const eCloudsOnWaterParameters& parameters)
{
    ReleaseSprite();
    if (!parameters.enable)
        return;
    if (!parameters.texture.empty() && IO::FileExists(parameters.texture)) {
        m_sprite = new eSprite();
        m_sprite->Load(parameters.texture, 1, 0);
        offsetSpeed = parameters.windSpeed;
        size = parameters.size;
        scrollSpeed = parameters.scrollSpeed;
    } else if (!parameters.texture.empty()) {
        Core::LogWarning("eSceneEnvironmentSky", __LINE__,
                         Core::format("Specified texture file \"%1%\" not exists") % parameters.texture);
    }
}

// Runs on each quant event even without a sprite, so the offset keeps moving at the last speed
// taken over.
void eCloudsOnWater::Quant()
{
    offset.x = Wrapped(offset.x + offsetSpeed.x);
    offset.y = Wrapped(offset.y + offsetSpeed.y);
}

void CreateSkyObjects()
{
    g_sky = std::make_unique<eSky>();
    g_clouds = std::make_unique<eCloudsOnWater>();
}

void DestroySkyObjects()
{
    g_sky.reset();
    g_clouds.reset();
    // Dropped after the sky, from which point GetEnvironmentTexture names the default again.
    Render::ReleaseSharedEnvironmentMap();
}

void DrawSky(Render::ePipeline* pipeline)
{
    if (g_sky)
        g_sky->Draw(pipeline);
}

eSky* GetSky()
{
    return g_sky.get();
}

eCloudsOnWater* GetCloudsOnWater()
{
    return g_clouds.get();
}

const std::string& GetEnvironmentTexture()
{
    return g_sky ? g_sky->EnvironmentTexture() : g_defaultEnvironment;
}

} // namespace Environment
} // namespace Scene
