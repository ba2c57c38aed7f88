/*
 * Turns a preset's weather set into falling rain or snow and a looping sound. Applying a set
 * rebuilds the visualizer, which reads its effect file into at most three stage sprites. The quant
 * event then runs the update: it measures the visible region, moves the live particles and fills
 * dead slots up to the budget. Drawing changes no particle; it turns the state left by the last
 * update into quads, one batch per distinct sprite key. One global weather object owns it all, and
 * drawing and queries accept that it may not exist.
 */
#include "entity/environment/eEnvironmentWeather.h"

#include "core/XRnd.h"
#include "core/eAnsiCase.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/environment/eEnvironmentProperties.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eTerritory.h"
#include "io/eRepository.h"
#include "io/eStorage.h"
#include "render/images/eBitmap.h"
#include "render/eCamera.h"
#include "render/eLineMesh.h"
#include "render/eMaterial.h"
#include "render/particles/eParticle.h"
#include "render/particles/eParticleBatch.h"
#include "render/sprites/eSprite.h"
#include "render/sprites/eSpriteAnimator.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneDebugLines.h"
#include "visuals/eViewServices.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Scene {
namespace Environment {

Core::eConsoleVarOf<int> v_weather("v_weather", 0, "draw the weather's region and visible ground quad");

namespace {

constexpr const char* kSource = "eSceneEnvironmentWeather";
constexpr int32_t kEventSceneEnding = 1013;
constexpr int32_t kEventQuant = 1023;
constexpr uint32_t kStageSpriteFlags = 0x200000;
constexpr uint32_t kStageMaterialFlag = 4;
constexpr int32_t kAlphaLayer = 12;
constexpr int32_t kAlphaTestLayer = 4;
// Distance, in world units, that the camera target may shift between two updates and still count
// as ordinary motion. A shift of exactly 5 is not a jump; 5.1 is.
constexpr float kCameraJump = 5.0f;
// The index of a name is the stage number stored in a particle and the slot in m_sprites, so the
// order must match eWeatherParticle::eStage.
const char* const kStageNames[3] = {"air", "ground", "water"};

std::unique_ptr<eWeather> g_weather;

// The words of set files match ignoring case; messages keep the word as read.
bool SameWord(const std::string& word, const char* keyword)
{
    return Core::AsciiEqualNoCase(word.c_str(), keyword);
}

int32_t GameTime()
{
    return eQuantControl::Instance().GetGameTime();
}

} // namespace

// ---- parameters

void eWeatherParameters::Describe()
{
    DescribeBool("enable", enable);
    DescribeFloatNearDefault("density", density, 0.0f);
    DescribeText("fx", fx);
    DescribeText("sound", sound);
}

void eWeatherParameters::Apply()
{
    // A set applied while no weather object exists has no effect here.
    if (g_weather)
        g_weather->ApplyParameters(*this);
}

// ---- visualizer

const std::string& eVisualizer::FxFolder()
{
    static const std::string folder = SDL::NormalisePath("/interface/scene/weather/");
    return folder;
}

// The pool is filled only after the effect file has loaded. An empty pool is therefore the mark of
// a missing name or file, which HasRecords reports and Update checks before it does any work.
eVisualizer::eVisualizer(const eWeatherParameters& parameters) : m_density(parameters.density)
{
    if (parameters.fx.empty())
        return;
    if (!LoadFx(FxFolder() + parameters.fx + ".fx"))
        return;
    m_particles.assign(size_t(kParticles), eWeatherParticle{});
    ComputeRegion();
}

eVisualizer::~eVisualizer()
{
    // The batches hold the sprites too; they go first.
    m_batches.clear();
}

// Expects the kind word first, then any number of blocks, each with the word "stage", a stage name
// and a sprite. No stage is required: a particle that enters a stage without a sprite is ended by
// AssignSprite.
bool eVisualizer::LoadFx(const std::string& path)
{
    if (!IO::Repository::Exists(path) && !eSDLReader::FileExists(path)) {
        Core::LogWarningString(kSource, __LINE__, (Core::format("Undefined weather fx '%1%'") % path).str());
        return false;
    }
    // Popped however the read ends: a fatal error unwinds through here.
    struct eSearchFolder
    {
        eSearchFolder() { IO::PushSearchFolder("/texture/fx/"); }
        ~eSearchFolder() { IO::PopSearchFolder("/texture/fx/"); }
    } folder;
    eSDLReader reader(path, "weatherfx");
    const std::string kind = reader.ReadIdentifier();
    if (SameWord(kind, "rain"))
        m_snow = 0;
    else if (SameWord(kind, "snow"))
        m_snow = 1;
    else
        reader.RaiseError(kSource, __LINE__, (Core::format("Unknown weather fx type : \"%1%\"") % kind).str());
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kIdentifier) || !SameWord(reader.ReadIdentifier(), "stage"))
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        const std::string name = reader.ReadIdentifier();
        int stage = -1;
        for (int i = 0; i < 3; ++i)
            if (SameWord(name, kStageNames[i]))
                stage = i;
        // The check must come before the array access below, since -1 is no valid slot. It relies
        // on RaiseError not returning.
        if (stage < 0)
            reader.RaiseError(kSource, __LINE__, (Core::format("Unknown stage \"%1%\" in weather fx") % name).str());
        if (m_sprites[stage])
            reader.RaiseError(kSource, __LINE__, (Core::format("Stage \"%1%\" already defined") % name).str());
        // Owned at once: a fatal error later in the file lets it go.
        eSprite* sprite = ReadSprite(reader, kStageSpriteFlags);
        m_sprites[stage] = eRefPtr<eSprite>::Adopt(sprite);
        if (Render::eMaterial* material = sprite->GetMaterial())
            material->SetFlags(material->GetFlags() | kStageMaterialFlag);
        reader.ReadBlockEnd();
    }
    return true;
}

// Refreshes everything that depends on the camera or the clock: the spawn box, the ground quad,
// the budget and the sway. Without a camera the previous values stay, so a visualizer made before
// there is one starts with a budget of 0.
void eVisualizer::ComputeRegion()
{
    const eCamera* camera = Render::CurrentCamera;
    if (!camera)
        return;
    const Matrix44& inverse = camera->GetInverseViewProjection();
    Box3 region;
    bool first = true;
    for (float depth : {0.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            for (float x : {-1.0f, 1.0f}) {
                // The eight corners of the clip volume, taken back to the world, give an
                // axis-aligned box around the whole view. The first corner has to start the box,
                // or its default contents would be counted in.
                const Vector3 corner = Matrix44::TransformCoord(Vector3(x, y, depth), inverse);
                if (first)
                    region = Box3(corner, corner);
                else
                    region.AddPoint(corner);
                first = false;
            }
    if (const Terrain::eTerritory* territory = Terrain::GetTerritory()) {
        float low = 0.0f, high = 0.0f;
        // Only the bottom is raised, to the lowest terrain height; space below that could never
        // show a falling particle.
        if (territory->GetHeightRange(low, high))
            region.min.z = std::max(region.min.z, low);
    }
    m_region = region;

    // The corners run around the screen, so neighbours in the array share an edge. The area sum
    // and the debug outline both depend on this order.
    const Vector2 screen[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i)
        m_groundQuad[i] = camera->ScreenToWorld(screen[i], 0.0f);
    const Vector3* p = m_groundQuad;
    // The quad is split along the diagonal from corner 0 to corner 2. Each cross product is twice
    // the area of one triangle, hence the half.
    const float area = (Vector3::Cross(p[2] - p[1], p[0] - p[1]).Length() +
                        Vector3::Cross(p[2] - p[3], p[0] - p[3]).Length()) *
                       0.5f;
    // With an area of 4,000,000 and a density of 2 the budget is 4,000,000 * 0.00005 * 2 = 400
    // particles. The comparison is made in double before the cast, so a huge area ends at the pool
    // size and cannot overflow the integer.
    const double wanted = double(area) * 0.00005 * double(m_density);
    m_budget = wanted >= double(kParticles) ? kParticles : (wanted > 0.0 ? int32_t(wanted) : 0);

    const float amplitude = m_snow ? 1.2f : 4.0f;
    // Game time in milliseconds divided by 6000. The two axes use different rates, about 80 s for
    // a full swing in x and 55 s in y, so the wind does not simply repeat one circle.
    const float phase = float(GameTime()) * 0.000166667f;
    m_sway = Vector3(amplitude * std::sin(phase * 0.47f + 0.628319f), amplitude * std::cos(phase * 0.69f), 0.0f);
}

bool eVisualizer::CameraMoved() const
{
    const eCamera* camera = Render::CurrentCamera;
    return camera && (camera->GetTarget() - m_savedTarget).Length() > kCameraJump;
}

void eVisualizer::SetSavedCamera(const Matrix44& viewProjection, const Vector3& target)
{
    m_savedViewProjection = viewProjection;
    m_savedTarget = target;
}

// Runs one simulation step. The early return comes before the generator is swapped, so no path
// leaves the local generator installed.
void eVisualizer::Update()
{
    const eCamera* camera = Render::CurrentCamera;
    if (!camera || m_particles.empty())
        return;
    XRnd* previous = &XRnd::Current();
    const uint32_t previousSeed = previous->Seed();
    const uint32_t previousCount = previous->Count();
    XRnd::SetCurrent(&XRnd::local);
    XRnd::local.SetSeed(m_randomSeed);

    ComputeRegion();
    // Counts down from the budget. With a budget of 500 and 480 particles alive at the start, 20
    // slots may be filled. If more are alive than the budget allows, n goes negative and nothing
    // spawns; the surplus is not killed but runs out by itself.
    int32_t n = m_budget;
    // Must be read before SetSavedCamera below, which overwrites the target it compares with.
    const bool moved = CameraMoved();
    for (eWeatherParticle& particle : m_particles)
        if (particle.Alive()) {
            Move(particle, moved);
            --n;
        }
    for (eWeatherParticle& particle : m_particles) {
        if (particle.Alive())
            continue;
        // A failed spawn uses up one of the attempts as well, so the live count can stay under the
        // budget for some quants, and the loop is bounded however often Spawn refuses.
        if (--n < 0)
            break;
        Spawn(particle, moved);
    }
    SetSavedCamera(camera->GetViewProjection(), camera->GetTarget());

    // Taken before Restore: if the previous generator was the local one itself, restoring it would
    // overwrite the seed that the next update has to continue from.
    m_randomSeed = XRnd::local.Seed();
    XRnd::SetCurrent(previous);
    previous->Restore(previousSeed, previousCount);
}

// Places one particle, or leaves its slot dead on every early return because the flag is cleared
// first. In steady view particles start at the top of the region and are moved down their fall
// line to the edge of the view. After a camera jump they are scattered over the full height, so
// the new view is not empty until the first ones have fallen in.
void eVisualizer::Spawn(eWeatherParticle& particle, bool moved)
{
    particle.SetAlive(false);
    const Vector3 extent = m_region.max - m_region.min;
    Vector3 point;
    point.z = moved ? m_region.min.z + extent.z * XRnd::Fraction("rnd:weather") : m_region.max.z;
    point.y = m_region.min.y + extent.y * XRnd::Fraction("rnd:weather");
    point.x = m_region.min.x + extent.x * XRnd::Fraction("rnd:weather");
    const eCamera* camera = Render::CurrentCamera;
    if (!moved && camera) {
        // A projection keeps straight lines straight, so two points on the vertical line are
        // enough to follow the fall in clip space, where the view volume is a plain box.
        const Vector3 from = Matrix44::TransformCoord(point, camera->GetViewProjection());
        const Vector3 to = Matrix44::TransformCoord(point - Vector3(0.0f, 0.0f, 1000.0f), camera->GetViewProjection());
        Vector3 direction = to - from;
        if (Vector3::Normalize(direction, 1.0f) <= 0.0f)
            return;
        // Where the fall line enters the view volume, or its start inside it.
        float entry = 0.0f, exit = 0.0f;
        // An exit below zero means the box lies behind the start and the fall never crosses the
        // view. A negative entry means the start is already inside, and the maximum with 0 below
        // keeps the start itself.
        if (!RayBox(from, direction, Box3(Vector3(-1.0f, -1.0f, 0.1f), Vector3(1.0f, 1.0f, 1.0f)), entry, exit) ||
            exit < 0.0f)
            return;
        point = Matrix44::TransformCoord(from + direction * std::max(entry, 0.0f), camera->GetInverseViewProjection());
    }
    Vector3 clamped = point;
    // Only the answer counts: when the point would have to be clamped, the spawn is given up and
    // the clamped copy is dropped.
    if (Clippers().ForCurrentPlayer().ClampPoint(clamped, 0.0f))
        return;
    particle.position = point;
    particle.SetStage(eWeatherParticle::StageAir);
    if (m_snow) {
        particle.velocity.z = -(4.0f + 2.0f * XRnd::Symmetric("rnd:weather"));
        particle.velocity.y = 4.0f * XRnd::Symmetric("rnd:weather");
        particle.velocity.x = 4.0f * XRnd::Symmetric("rnd:weather");
    } else {
        particle.velocity.z = -(14.0f + 6.0f * XRnd::Symmetric("rnd:weather"));
        particle.velocity.y = XRnd::Symmetric("rnd:weather");
        particle.velocity.x = XRnd::Symmetric("rnd:weather");
    }
    // The flag is set before AssignSprite because that call may clear it again when the air stage
    // has no sprite. In the reverse order such a particle would stay alive with nothing to draw.
    particle.SetAlive(true);
    AssignSprite(particle);
}

// Height of the surface under the point: water first, then the service's grid, then the territory.
// The territory is dereferenced unchecked, so callers must know it exists, as Move does.
float eVisualizer::GroundUnder(const Vector3& point, bool& water) const
{
    const Terrain::eTerritory& territory = *Terrain::GetTerritory();
    water = Visuals::IsUnderWater(point);
    if (water)
        return territory.waterLevel;
    float height = 0.0f;
    if (WeatherServices().groundHeight && WeatherServices().groundHeight(point.x, point.y, height))
        return height;
    return territory.GetHeight(point.x, point.y);
}

// Advances one live particle by a quant. Only the air stage moves; a landed particle keeps its
// place until its lifetime is over.
void eVisualizer::Move(eWeatherParticle& particle, bool moved)
{
    // A particle with start 1000 and lifetime 800 still lives at 1800 and ends at 1801. A lifetime
    // of 0 skips the test.
    if (particle.lifetime >= 1 && GameTime() - particle.start > particle.lifetime) {
        particle.SetAlive(false);
        return;
    }
    const uint32_t stage = particle.Stage();
    uint32_t next = stage;
    if (stage == eWeatherParticle::StageAir) {
        particle.position = particle.position + m_sway + particle.velocity;
        if (moved && Render::CurrentCamera) {
            // After a jump the particle is projected with the old camera and brought back with the
            // current one, x mirrored, so it stays within the new view instead of being left
            // behind at its old world position.
            Vector3 screen = Matrix44::TransformCoord(particle.position, m_savedViewProjection);
            screen.x = -screen.x;
            particle.position = Matrix44::TransformCoord(screen, Render::CurrentCamera->GetInverseViewProjection());
        }
        // The snow test comes first, so rain takes no random number here. Turning both sideways
        // components at once makes a flake reverse its drift while its fall speed stays.
        if (m_snow && XRnd::Fraction("rnd:weather") < 0.1f) {
            particle.velocity.x = -particle.velocity.x;
            particle.velocity.y = -particle.velocity.y;
        }
        if (Terrain::GetTerritory()) {
            bool water = false;
            const float ground = GroundUnder(particle.position, water);
            if (ground > particle.position.z) {
                // Lifted one unit above the surface: a drop at 11.5 over ground at 12 lands at 13.
                particle.position.z = ground + 1.0f;
                next = water ? eWeatherParticle::StageWater : eWeatherParticle::StageGround;
            }
        }
    }
    if (next != stage) {
        particle.SetStage(next);
        AssignSprite(particle);
    }
}

// Starts the particle's current stage: clock, seed, lifetime, picture and batch are all set anew.
// It has to run after each SetStage, since the batch and frame of the former stage belong to
// another sprite.
void eVisualizer::AssignSprite(eWeatherParticle& particle)
{
    eSprite* sprite = StageSprite(particle.Stage());
    if (!sprite) {
        particle.SetAlive(false);
        return;
    }
    particle.start = GameTime();
    particle.seed = XRnd::Draw("rnd:weather");
    // Without an animation block the stage lives until it is left.
    const Sprite::eFXAnimator* animator = sprite->GetAnimator();
    particle.lifetime = animator ? animator->timing.duration + animator->timing.spread : 0;
    uint32_t frame = 0;
    const Render::eMaterial* material = sprite->GetMaterial();
    if (const eBitmap* bitmap = material ? material->GetBitmap(0) : nullptr)
        if (bitmap->GetFrames().size() > 1)
            frame = XRnd::Draw("rnd:weather") % uint32_t(bitmap->GetFrames().size());
    // The flags keep eight bits for the frame, so 0 to 255 can be told apart and 256 would come
    // back as 0.
    particle.SetFrame(frame);
    particle.SetBatch(FindBatch(sprite));
}

// Finds the batch for the sprite's key or appends one. Particles remember the batch by index, so
// batches must not be removed or reordered while the visualizer lives.
uint32_t eVisualizer::FindBatch(eSprite* sprite)
{
    ParticleSystem::eBatchKey key = ParticleSystem::eQuadBatch::KeyFromSprite(sprite);
    const Render::eMaterial* material = sprite->GetMaterial();
    key.layer = material && material->GetBlendMode() > 2 ? kAlphaLayer : kAlphaTestLayer;
    for (size_t i = 0; i < m_batches.size(); ++i)
        if (m_batches[i]->Matches(key))
            return uint32_t(i);
    m_batches.push_back(std::make_unique<ParticleSystem::eQuadBatch>(key, false));
    return uint32_t(m_batches.size() - 1);
}

void eVisualizer::Draw(Render::ePipeline* pipeline)
{
    const eCamera* camera = Render::CurrentCamera;
    if (!camera)
        return;
    if (v_weather.value != 0)
        if (eLineMesh* lines = GetDebugLines()) {
            Matrix34 box = Matrix34::Identity;
            box.T = m_region.Center();
            eLineMesh::AddBox(m_region.HalfSize(), box, 0xFFFFFFFFu, lines);
            for (int i = 0; i < 4; ++i)
                lines->AddLine(m_groundQuad[i], m_groundQuad[(i + 1) % 4], 0xFFFFFF00u);
        }
    for (const std::unique_ptr<ParticleSystem::eQuadBatch>& batch : m_batches)
        batch->Grow();
    const int32_t now = GameTime();
    // Airborne drops go in rows through the trace orientation, in the order
    // they come: anything else first builds the drops waiting before it.
    eTraceGroup group;
    for (const eWeatherParticle& particle : m_particles) {
        if (!particle.Alive())
            continue;
        const Vector3 screen = Matrix44::TransformCoord(particle.position, camera->GetViewProjection());
        // The margin of 0.1 keeps particles whose centre is just off screen but whose quad may
        // still reach into it.
        if (!(screen.x >= -1.1f && screen.x <= 1.1f && screen.y >= -1.1f && screen.y <= 1.1f))
            continue;
        if (!m_snow && particle.Stage() == eWeatherParticle::StageAir) {
            // A group shares one sprite frame, so a change of frame closes it as a full row does.
            // Frames 3, 3, 5 build the first two drops together and start a new group with the
            // third.
            if (group.count == eTraceGroup::kSize || (group.count && group.members[0]->Frame() != particle.Frame()))
                BuildTraces(group, now);
            group.members[group.count++] = &particle;
            continue;
        }
        BuildTraces(group, now);
        BuildQuad(particle, now, nullptr);
    }
    // The last group has no follower to flush it; without this call its drops would be missing
    // from the picture.
    BuildTraces(group, now);
    for (const std::unique_ptr<ParticleSystem::eQuadBatch>& batch : m_batches) {
        batch->Submit(pipeline);
        batch->Unlock();
    }
}

void eVisualizer::BuildTraces(eTraceGroup& group, int32_t now)
{
    const int count = group.count;
    // Emptied before the checks, so the caller can go on filling the group even when nothing is
    // built.
    group.count = 0;
    eSprite* sprite = StageSprite(eWeatherParticle::StageAir);
    if (count == 0 || !sprite)
        return;
    sprite->SetFrame(int(group.members[0]->Frame()));
    Vector3 from[eTraceGroup::kSize], direction[eTraceGroup::kSize];
    for (int i = 0; i < count; ++i) {
        from[i] = group.members[i]->position;
        // The same sum of sway and velocity that Move adds and BuildQuad hands over, so the streak
        // points along the real path.
        direction[i] = m_sway + group.members[i]->velocity;
    }
    Matrix34 orientation[eTraceGroup::kSize];
    bool valid[eTraceGroup::kSize] = {};
    sprite->MakeTraceMatrices(from, direction, count, orientation, valid);
    for (int i = 0; i < count; ++i)
        BuildQuad(*group.members[i], now, valid[i] ? &orientation[i] : nullptr);
}

void eVisualizer::BuildQuad(const eWeatherParticle& particle, int32_t now, const Matrix34* trace)
{
    if (particle.Batch() >= m_batches.size())
        return;
    ParticleSystem::eQuadBatch& batch = *m_batches[particle.Batch()];
    // Particles beyond a batch's capacity are left out of this frame; they stay alive in the pool.
    if (batch.IsFull()) {
        batch.SetFull();
        return;
    }
    eSprite* sprite = StageSprite(particle.Stage());
    if (!sprite)
        return;
    sprite->SetFrame(int(particle.Frame()));
    // The particle system's quad builder: a rain drop in the air is drawn
    // along its fall, a flake faces the camera, a landed splash lies flat.
    // One record serves every drop: only what differs is set.
    ParticleSystem::Particle& quad = m_quad;
    quad.velocity = Vector3::Zero;
    quad.position = particle.position;
    quad.sprite = sprite;
    quad.startTime = particle.start;
    quad.duration = particle.lifetime;
    quad.seed = particle.seed;
    // A plain assignment, not an addition, so the ground or trace flag of the drop built before
    // does not carry over in the shared record. The zeroed velocity above serves the same end.
    quad.flags = ParticleSystem::Particle::KindEffect | ParticleSystem::Particle::FlagOwnFrame;
    if (particle.Stage() != eWeatherParticle::StageAir)
        quad.Set(ParticleSystem::Particle::FlagOnGround, true);
    else if (!m_snow) {
        quad.velocity = m_sway + particle.velocity;
        quad.Set(ParticleSystem::Particle::FlagTrace, true);
    }
    batch.Add(quad, now, trace);
}

// ---- weather

eWeather::eWeather()
{
    Subscribe(kEventSceneEnding);
    Subscribe(kEventQuant);
}

eWeather::~eWeather()
{
    Stop();
}

void eWeather::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneEnding)
        Stop();
    else if (message.id == kEventQuant && m_visualizer)
        m_visualizer->Update();
    eEventable::OnEvent(message);
}

// Can be called repeatedly: -1 marks that no sound is held, and resetting an empty pointer does
// nothing.
void eWeather::Stop()
{
    if (m_sound != -1)
        Device::Sound::Stop(m_sound);
    m_sound = -1;
    m_visualizer.reset();
}

void eWeather::ApplyParameters(const eWeatherParameters& parameters)
{
    Stop();
    if (!parameters.enable)
        return;
    m_visualizer = std::make_unique<eVisualizer>(parameters);
    // Dropped so that a non-null visualizer means there are particles. IsRaining depends on it,
    // because the kind is rain by default and a set without a usable effect file would otherwise
    // count as rain.
    if (!m_visualizer->HasRecords())
        m_visualizer.reset();
    if (!parameters.sound.empty())
        m_sound = Device::Sound::Play2DLooped(parameters.sound);
}

void CreateWeather()
{
    g_weather = std::make_unique<eWeather>();
}

void DestroyWeather()
{
    g_weather.reset();
}

eWeather* GetWeather()
{
    return g_weather.get();
}

void DrawWeather(Render::ePipeline* pipeline)
{
    if (g_weather && g_weather->Visualizer())
        g_weather->Visualizer()->Draw(pipeline);
}

bool IsRaining()
{
    return g_weather && g_weather->Visualizer() && !g_weather->Visualizer()->IsSnow();
}

// The one shared record, made at the first call. Its function pointer starts as null, and
// GroundUnder tests it each time, so it may be set at any moment between updates.
eWeatherServices& WeatherServices()
{
    static eWeatherServices services;
    return services;
}

void RegisterWeatherVariables()
{
    v_weather.Register();
}

} // namespace Environment
} // namespace Scene
