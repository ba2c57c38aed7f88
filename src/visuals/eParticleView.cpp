/*
 * Loads, shares and runs particle effects attached to bones. A view's block is parsed into a
 * generator, a mover and a visualizer, each held by one reference, and the generator is started
 * with the other two when the view is bound or shown. The particle manager then advances
 * registered views through a service callback. The generator's presence is the effect's life: once
 * it is released, the next quant marks the view exhausted and unregisters it. Keywords and
 * callbacks must be registered before views are loaded or run.
 */
#include "visuals/eParticleView.h"

#include "animation/eBone.h"
#include "core/eCRC32.h"
#include "data/eSDLReader.h"
#include "render/particles/eParticleServices.h"
#include "render/particles/eParticleSystem.h"
#include "visuals/eSpriteView.h"
#include "visuals/eViewServices.h"

namespace {

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[5];
// The order must match the KW_ values, which are assigned by counting up from KW_Generator.
const char* const kNames[5] = {"Generator", "EntityGenerator", "Mover", "Visualizer", "Offset"};

// The first sprite view in the bone tree: the bone's own views, then its children depth first.
eSprite* FirstSpriteView(eBone& root, int& layer, bool& ground)
{
    for (const auto& entry : root.GetViews())
        if (entry.view && entry.view->GetType() == eView::TypeSprite)
            if (auto* view = dynamic_cast<eSpriteView*>(entry.view)) {
                // The layer and ground flag are written as soon as a sprite view is met, so the
                // caller's values stay untouched if the tree has none.
                layer = view->GetLayer();
                ground = view->HasFlag(eView::FlagGround);
                return view->GetSprite();
            }
    for (eBone* child : root.GetChildren())
        if (eSprite* sprite = child ? FirstSpriteView(*child, layer, ground) : nullptr)
            return sprite;
    return nullptr;
}

void ClearViews()
{
    eQuantable<eParticleView>::ResetRegistry();
}

// Gives up one reference and clears the pointer, so a second call does nothing.
template <class T> void Drop(T*& part)
{
    if (part)
        part->Release();
    part = nullptr;
}

// A part read from the block that follows, with one reference. Held while
// the block is read: a fatal error there may unwind, and the part goes with it.
template <class T> T* ReadPart(eSDLReader& reader)
{
    eRefPtr<T> part = eRefPtr<T>::Adopt(new T());
    part->Load(reader);
    // Detach passes the single reference to the caller, which has to release it; the view does so
    // through Drop.
    return part.Detach();
}

} // namespace

eParticleView::~eParticleView()
{
    Drop(m_generator);
    Drop(m_mover);
    Drop(m_visualizer);
}

eSDLKeywordList eParticleView::Keywords()
{
    return g_keywords;
}

// Handles one keyword of the view's block. Parts may come in any order, except that an offset
// needs its generator first.
void eParticleView::LoadBlock(int phase, eSDLReader& reader)
{
    if (!BeginOwnKeyword(phase, reader, g_keywords))
        return;
    switch (reader.ReadKeyword()) {
    case KW_Generator:
        if (m_generator)
            reader.RaiseError("eParticleView", __LINE__, "Multiply definition of generator");
        m_generator = ReadPart<ParticleSystem::eGenerator>(reader);
        break;
    case KW_EntityGenerator:
        // Both generator kinds share one member, so a block that names one of each is refused just
        // like a repeated one.
        if (m_generator)
            reader.RaiseError("eParticleView", __LINE__, "Multiply definition of entity generator");
        m_generator = ReadPart<ParticleSystem::eEntityGenerator>(reader);
        break;
    case KW_Mover:
        if (m_mover)
            reader.RaiseError("eParticleView", __LINE__, "Multiply definition of mover");
        m_mover = ReadPart<ParticleSystem::eMover>(reader);
        break;
    case KW_Visualizer:
        if (m_visualizer)
            reader.RaiseError("eParticleView", __LINE__, "Multiply definition of visualizer");
        m_visualizer = ReadPart<ParticleSystem::eVisualizer>(reader);
        break;
    case KW_Offset: {
        if (!m_generator)
            reader.RaiseError("eParticleView", __LINE__, "Generator must be defined before 'offset'");
        // The offset is stored in the generator, not in the view, so it is copied and released
        // along with it.
        Vector3& offset = m_generator->offset;
        offset.x = reader.ReadFloat();
        offset.y = reader.ReadFloat();
        offset.z = reader.ReadFloat();
        break;
    }
    default:
        break;
    }
    reader.PopKeywords();
}

// The generator is acquired through AcquireCopy, while the mover and visualizer are shared with
// the source by adding a reference. Changing either of those through one view therefore shows in
// the other.
eResource* eParticleView::CopyFrom(const eResource& source, int flags)
{
    eView::CopyFrom(source, flags);
    const eParticleView& view = static_cast<const eParticleView&>(source);
    Drop(m_generator);
    if (view.m_generator)
        m_generator = static_cast<ParticleSystem::eGenerator*>(view.m_generator->Acquire(AcquireCopy));
    Drop(m_mover);
    if ((m_mover = view.m_mover))
        m_mover->AddRef();
    Drop(m_visualizer);
    if ((m_visualizer = view.m_visualizer))
        m_visualizer->AddRef();
    return this;
}

void eParticleView::WriteSyncState(eSyncer& syncer)
{
    // A view without a generator adds nothing to the sync data, not even a zero count.
    if (!m_generator)
        return;
    const int32_t count = m_generator->ParticleCount();
    syncer.Add(&count, sizeof count);
    if (eSyncer::IsTracing())
        eSyncer::Trace("eParticleView", __LINE__, "generator->ParticleCount()", count);
}

// Runs on binding and again on each show request that leaves the view shown, so the same generator
// can be started more than once. The mover and visualizer may be null here.
void eParticleView::StartGenerator()
{
    if (m_generator)
        m_generator->Start(*this, m_mover, m_visualizer);
}

void eParticleView::ReleaseGenerator()
{
    Drop(m_generator);
}

void eParticleView::BindToSkeleton(eBone*)
{
    StartGenerator();
    // Binding registers the view for quants only if it was already running; otherwise showing it
    // does that.
    if (HasFlag(FlagRunning))
        SetQuantRegistered(true);
}

void eParticleView::SetShown(int request)
{
    // The base class handles the request first, since the test below reads the shown flag it
    // leaves behind.
    eView::SetShown(request);
    if ((request & RequestShow) && HasFlag(FlagShown)) {
        StartGenerator();
        m_flags |= FlagRunning;
        SetQuantRegistered(true);
    }
    // Both bits are needed to end the effect. A plain hide keeps the generator, so a later show
    // can start it again.
    if ((request & (RequestHide | RequestRestart)) == (RequestHide | RequestRestart))
        ReleaseGenerator();
}

void eParticleView::Quant()
{
    if (HasFlag(FlagExhausted))
        return;
    m_flags |= FlagRunning;
    // A hidden view keeps its generator but doesn't advance it. A false result from the generator
    // means it has finished.
    if (m_generator && HasFlag(FlagShown) && !m_generator->Quant())
        ReleaseGenerator();
    // The water test doesn't ask whether the view is shown, so a hidden fire is put out too.
    if (m_generator && HasFlag(FlagFire) && m_owner && Visuals::IsUnderWater(m_owner->GetWorldPosition()))
        ReleaseGenerator(); // the fire goes out
    // Comes after both releases, so the view is retired in the same quant whichever of them
    // happened, or if it had no generator to begin with.
    SetFlag(FlagExhausted, m_generator == nullptr);
    if (!m_generator) {
        m_flags &= ~FlagRunning;
        SetQuantRegistered(false);
    }
}

void eParticleView::RunQuantPass()
{
    eQuantable<eParticleView>::RunPass();
}

namespace Visuals {

void RegisterParticleViewKeywords()
{
    for (int i = 0; i < 5; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], eParticleView::KW_Generator + i);
    // The particle manager runs the views in its quant and reads the
    // ground through the views' terrain services; the wind stays still.
    ParticleSystem::eParticleServices& services = ParticleSystem::Services();
    services.runViews = &eParticleView::RunQuantPass;
    services.clearViews = &ClearViews;
    services.firstSpriteView = &FirstSpriteView;
    services.hasTerrain = &HasTerrain;
    services.terrainHeight = &TerrainHeight;
    services.waterSurface = &WaterSurface;
    services.terrainNormal = &TerrainNormal;
}

void ReleaseParticleViewKeywords()
{
    ParticleSystem::eParticleServices& services = ParticleSystem::Services();
    // Each callback set at registration is cleared, so the particle services keep no pointer into
    // the views once the keywords are gone.
    services.runViews = nullptr;
    services.clearViews = nullptr;
    services.firstSpriteView = nullptr;
    services.hasTerrain = nullptr;
    services.terrainHeight = nullptr;
    services.waterSurface = nullptr;
    services.terrainNormal = nullptr;
    eSDLKeyword::Release(g_keywords);
}

} // namespace Visuals
