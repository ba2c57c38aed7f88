#include "render/particles/eParticleManager.h"

#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eSoftLink.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "data/eSDLWriter.h"
#include "geometry/eBoundingObject.h"
#include "render/eMaterial.h"
#include "render/particles/eParticleBatch.h"
#include "render/particles/eParticleServices.h"
#include "render/particles/eParticleSystem.h"
#include "render/sprites/eSprite.h"
#include "render/sprites/eSpriteAnimator.h"

#include <cmath>

namespace ParticleSystem {

namespace {

eParticleManager* g_current = nullptr;

eSDLKeyword* g_managerKeywords = nullptr;
eSDLKeyword g_managerNodes[4];
const char* const kManagerNames[4] = {"Group", "FX", "TimeLimit", "CountLimit"};
eSDLKeyword* g_saveKeywords = nullptr;
eSDLKeyword g_saveNodes[7];
const char* const kSaveNames[7] = {"Particle", "Owner", "Position", "Angle", "Fogable", "Invisible", "Entity"};

Core::eConsoleVarInt r_lightBlendStripe("r_lightBlendStripe", 100, "depth stripes of the alpha and light particles");

constexpr const char* kDurationTag = "rnd:s.t.duration";
constexpr uint32_t kLayerSorted = 13;

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

// An animator's duration, drawn with its spread when it has one.
int32_t AnimatorDuration(const Sprite::eFXAnimator& animator)
{
    const Sprite::eTimerParams& timing = animator.timing;
    if (timing.spread == 0)
        return timing.duration;
    return int32_t(float(timing.duration) + float(timing.spread) * XRnd::Symmetric(kDurationTag));
}

template <class T> void Drop(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

struct eParticleManager::eBlock
{
    Particle records[kBlockSize];
    int32_t used = 0;
};

const eEffectVariant& eEffectEntry::FindVariant(const eTag& tag) const
{
    for (const eEffectVariant& variant : variants)
        if (variant.tag == tag)
            return variant;
    return variants.front();
}

int32_t LightBlendStripes()
{
    return r_lightBlendStripe.value;
}

eParticleManager::eParticleManager()
{
    m_batches.push_back(std::make_unique<eParticleBatch>(eBatchKey{nullptr, 1, -1}, true));
    g_current = this;
    eSDLReader reader(SDL::NormalisePath(kEffectsFile), "fxmanager");
    Load(reader);
}

eParticleManager::~eParticleManager()
{
    while (m_head)
        FreeParticle(*m_head);
    m_batches.clear();
    for (const std::unique_ptr<eEffectEntry>& entry : m_entries)
        for (eEffectVariant& variant : entry->variants)
            Drop(variant.sprite);
    if (Services().clearViews)
        Services().clearViews();
    if (g_current == this)
        g_current = nullptr;
}

eParticleManager* eParticleManager::Current()
{
    return g_current;
}

// ---- fxmanager.set

void eParticleManager::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase != 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(g_managerKeywords);
    if (!reader.Peek(SDL::kKeyword)) {
        reader.PopKeywords();
        eResource::LoadBlock(phase, reader);
        return;
    }
    if (reader.ReadKeyword() == KW_Group)
        ReadGroup(reader);
    else
        reader.SkipBlock(true); // the list's other words mean nothing here
    reader.PopKeywords();
}

void eParticleManager::ReadGroup(eSDLReader& reader)
{
    const int32_t index = int32_t(m_groups.size());
    m_groups.emplace_back();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword))
            reader.RaiseError("eParticleManager", __LINE__, "unexpected token");
        switch (reader.ReadKeyword()) {
        case KW_FX: {
            DefineEffect(reader, SDL::NormalisePath(reader.ReadString()), index);
            break;
        }
        case KW_TimeLimit:
            m_groups[size_t(index)].timeLimit = int32_t(reader.ReadFloat() * 1000.0f);
            break;
        case KW_CountLimit:
            m_groups[size_t(index)].countLimit = reader.ReadInteger();
            break;
        default:
            reader.RaiseError("eParticleManager", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eParticleManager::DefineEffect(eSDLReader& reader, const std::string& name, int32_t group)
{
    eBone* skeleton = Services().effectSkeleton ? Services().effectSkeleton(name) : nullptr;
    if (!skeleton)
        reader.RaiseError("eParticleManager", __LINE__, (Core::format("Can't load entity '%s'") % name).str());
    int layer = -1;
    bool ground = false;
    eSprite* sprite = Services().firstSpriteView ? Services().firstSpriteView(*skeleton, layer, ground) : nullptr;
    if (!sprite)
        reader.RaiseError("eParticleManager", __LINE__, (Core::format("Entity '%s' has no sprite view") % name).str());

    auto entry = std::make_unique<eEffectEntry>();
    entry->name = name;
    m_names[name] = {group, int32_t(m_entries.size())};
    auto addVariant = [&](const eTag& tag) {
        if (Services().applyTexMod)
            Services().applyTexMod(*skeleton, tag);
        eEffectVariant variant;
        variant.tag = tag;
        variant.sprite = static_cast<eSprite*>(sprite->Acquire(eResource::AcquireCopy));
        entry->variants.push_back(variant);
    };
    addVariant(eTag());
    std::vector<eTag> tags;
    if (Services().textureTags)
        Services().textureTags(*skeleton, tags);
    for (const eTag& tag : tags)
        addVariant(tag);

    entry->ground = ground;
    entry->layer = layer;
    if (entry->layer < 0) {
        const Render::eMaterial* material = entry->variants.front().sprite->GetMaterial();
        if (entry->ground)
            entry->layer = 5;
        else
            entry->layer = material && material->GetBlendMode() < 3 ? 4 : 13;
    }
    m_entries.push_back(std::move(entry));
}

// ---- records

Particle& eParticleManager::TakeRecord()
{
    Particle* record = nullptr;
    if (!m_free.empty()) {
        record = m_free.back();
        m_free.pop_back();
    } else {
        if (m_blocks.empty() || m_blocks.back()->used == kBlockSize)
            m_blocks.push_back(std::make_unique<eBlock>());
        eBlock& block = *m_blocks.back();
        record = &block.records[block.used++];
    }
    *record = Particle();
    return *record;
}

Particle& eParticleManager::AllocParticle()
{
    if (m_live >= kMaxParticles) {
        Particle* victim = m_head;
        if (victim->Has(Particle::FlagGrouped)) {
            eEffectGroup& group = *victim->group;
            victim = group.oldest;
            ReleaseOldest(group);
        }
        FreeParticle(*victim);
    }
    Particle& particle = TakeRecord();
    ++m_live;
    particle.flags = Particle::FlagStageChanged;
    particle.next = m_head;
    if (m_head)
        m_head->previous = &particle;
    m_head = &particle;
    return particle;
}

void eParticleManager::FreeParticle(Particle& particle)
{
    --m_live;
    if (particle.Kind() == Particle::KindEffect) {
        Drop(particle.sprite);
    } else {
        if (particle.Kind() == Particle::KindSprite)
            Drop(particle.visualizer);
        if (particle.generator) {
            particle.generator->ParticleFreed();
            Drop(particle.generator);
        }
        Drop(particle.mover);
    }
    if (particle.previous)
        particle.previous->next = particle.next;
    else
        m_head = particle.next;
    if (particle.next)
        particle.next->previous = particle.previous;
    particle.next = particle.previous = nullptr;
    m_free.push_back(&particle);
}

// ---- groups

void eParticleManager::ReleaseOldest(eEffectGroup& group)
{
    Particle* oldest = group.oldest;
    if (!oldest)
        return;
    --group.count;
    group.oldest = oldest->nextInGroup;
    if (!group.oldest)
        group.newest = nullptr;
    ReleaseFromGroup(*oldest);
}

void eParticleManager::ReleaseFromGroup(Particle& particle)
{
    particle.Set(Particle::FlagGrouped, false);
    particle.group = nullptr;
    particle.nextInGroup = nullptr;
    particle.startTime = Now();
    if (particle.sprite && particle.sprite->GetAnimator()) {
        particle.duration = AnimatorDuration(*particle.sprite->GetAnimator());
        particle.lifetime = particle.duration;
    }
}

// ---- adding

void eParticleManager::StartAnimation(Particle& particle, eSprite* sprite)
{
    particle.flags |= Particle::FlagAnimationStarted;
    particle.seed = XRnd::Current().Step();
    particle.startTime = Now();
    const Sprite::eFXAnimator* animator = sprite ? sprite->GetAnimator() : nullptr;
    particle.duration = animator ? AnimatorDuration(*animator) : 0;
    if (particle.duration < 0)
        particle.duration = particle.lifetime;
}

void eParticleManager::SetOwner(Particle& particle, SoftLinkable* owner)
{
    if (!owner) {
        particle.ownerId = 0;
        return;
    }
    particle.ownerId = ActorId(*owner);
    if (particle.Has(Particle::FlagFogDependent) && !ActorSeen(*owner))
        particle.Set(Particle::FlagVisible, false);
    for (const std::unique_ptr<eOwnerLink>& link : m_owners)
        if (link->actor.Get() == owner)
            return;
    auto link = std::make_unique<eOwnerLink>();
    link->actor = owner;
    link->id = particle.ownerId;
    m_owners.push_back(std::move(link));
}

int32_t eParticleManager::Add(SoftLinkable* owner, const std::string& name, const Matrix34& placement, bool fog,
                              bool visible)
{
    const auto found = m_names.find(name);
    if (found == m_names.end()) {
        Core::LogWarning(__FILE__, __LINE__, Core::format("Entity \"%1%\" must be defined in fxmanager.set before add") % name);
        return int32_t(Particle::NoBatch);
    }
    eEffectGroup* group = &m_groups[size_t(found->second.group)];
    const eEffectEntry& entry = *m_entries[size_t(found->second.entry)];
    const bool grouped = group->timeLimit != 0 || group->countLimit != 0;
    const int32_t groupLifetime = group->timeLimit != 0 ? group->timeLimit : Particle::kForever;

    eTag tag;
    if (Services().terrainTag)
        Services().terrainTag(placement.T, tag);
    const eEffectVariant& variant = entry.FindVariant(tag);

    Particle& particle = AllocParticle();
    // InitEffect
    particle.position = placement.T;
    if (entry.ground) {
        particle.flags |= Particle::FlagOnGround;
        particle.position.z = TerrainHeight(particle.position.x, particle.position.y);
        WaterSurface(particle.position);
    }
    particle.Set(Particle::FlagFogDependent, fog && FogActive());
    particle.angle = std::atan2(placement.X.y, placement.X.x);
    particle.velocity = Vector3::Zero;
    particle.flags |= Particle::FlagStatic | Particle::KindEffect;
    particle.SetBatch(Particle::NoBatch);
    if (grouped) {
        particle.lifetime = groupLifetime;
        particle.flags |= Particle::FlagGrouped;
    } else {
        particle.lifetime = Particle::kForever;
    }
    particle.edgeFade = EdgeFade(particle.position);
    particle.sprite = variant.sprite;
    particle.sprite->AddRef();
    StartAnimation(particle, particle.sprite);

    particle.Set(Particle::FlagVisible, visible);
    SetOwner(particle, owner);
    particle.spriteIndex = found->second.entry;

    if (grouped) {
        particle.group = group;
        if (group->newest)
            group->newest->nextInGroup = &particle;
        else
            group->oldest = &particle;
        group->newest = &particle;
        ++group->count;
        if (group->countLimit != 0 && group->countLimit < group->count)
            ReleaseOldest(*group);
    }

    eBatchKey key = BatchKeyOf(particle.sprite);
    key.layer = entry.layer;
    const int32_t batch = FindOrCreateBatch(key);
    particle.SetBatch(uint32_t(batch));
    return batch;
}

void eParticleManager::AddParticle(SoftLinkable* actor, const eEmitterParts& parts, int32_t lifetime,
                                   const Vector3& position, const Vector3& velocity, float angle, bool fog,
                                   bool visible)
{
    Particle& particle = AllocParticle();
    particle.lifetime = lifetime;
    particle.position = position;
    particle.velocity = velocity;
    particle.angle = angle;
    particle.Set(Particle::FlagFogDependent, fog && FogActive());
    if ((particle.mover = parts.mover))
        particle.mover->AddRef();
    if ((particle.generator = parts.generator))
        particle.generator->AddRef();
    if ((particle.visualizer = parts.visualizer)) {
        particle.visualizer->AddRef();
        particle.flags |= Particle::KindSprite;
        particle.SetBatch(Particle::NoBatch);
    } else {
        particle.SetBatch(0);
    }
    particle.flags |= Particle::FlagVisible;
    particle.edgeFade = EdgeFade(position);
    particle.Set(Particle::FlagVisible, visible);
    SetOwner(particle, actor);
}

// ---- the quant

void eParticleManager::RunViews()
{
    if (Services().runViews)
        Services().runViews();
}

void eParticleManager::Update()
{
    for (size_t i = m_owners.size(); i-- > 0;)
        if (!m_owners[i]->actor.Get())
            m_owners.erase(m_owners.begin() + std::ptrdiff_t(i));
    RunViews();

    const eMover::eQuant quant = eMover::eQuant::Now();
    const int32_t dt = quant.dt;
    for (Particle* particle = m_head; particle;) {
        Particle* next = particle->next;
        if (!particle->Has(Particle::FlagStatic)) {
            if (particle->Has(Particle::FlagUpdated)) {
                if (particle->mover)
                    particle->mover->Move(*particle, quant);
            } else {
                particle->flags |= Particle::FlagUpdated;
            }
        }
        particle->lifetime -= dt;
        if (particle->lifetime < 1) {
            particle->SetStage(Particle::StageDying);
            particle->flags |= Particle::FlagStageChanged;
        }
        if (particle->Has(Particle::FlagStageChanged)) {
            particle->Set(Particle::FlagStageChanged, false);
            if (particle->Kind() == Particle::KindSprite && particle->visualizer)
                particle->visualizer->OnStage(*particle);
        }
        if (particle->lifetime < 1) {
            if (particle->Has(Particle::FlagGrouped))
                ++particle->group->pendingReleases;
            else
                FreeParticle(*particle);
        }
        particle = next;
    }
    for (eEffectGroup& group : m_groups) {
        for (; group.pendingReleases > 0; --group.pendingReleases)
            ReleaseOldest(group);
        group.pendingReleases = 0;
    }
}

// ---- batches

int32_t eParticleManager::FindOrCreateBatch(const eBatchKey& key)
{
    for (size_t i = 0; i < m_batches.size(); ++i)
        if (m_batches[i]->Matches(key))
            return int32_t(i);
    if (int32_t(m_batches.size()) >= kMaxBatches) {
        if (!m_warnedBatches)
            Core::LogWarning(__FILE__, __LINE__,
                             Core::format("Too many particle batches (%1%): further particles are not drawn") %
                                 kMaxBatches);
        m_warnedBatches = true;
        return int32_t(Particle::NoBatch);
    }
    m_batches.push_back(std::make_unique<eParticleBatch>(key, false));
    return int32_t(m_batches.size() - 1);
}

// ---- saving and loading

void eParticleManager::SaveEffects(eSDLWriter& writer) const
{
    writer.PushKeywords(g_saveKeywords);
    for (const Particle* particle = m_head; particle; particle = particle->next) {
        if (particle->Kind() != Particle::KindEffect)
            continue;
        writer.OpenBlock(KW_Entity);
        writer.WriteString(m_entries[size_t(particle->spriteIndex)]->name);
        if (particle->ownerId != 0) {
            writer.OpenBlock(KW_Owner);
            writer.WriteInteger(particle->ownerId);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        // Exact: a ground effect is laid again at the read point, and a
        // rounded one lands at another height, so a loaded game saved
        // again would differ.
        writer.OpenBlock(KW_Position);
        writer.WriteFloatExact(particle->position.x);
        writer.WriteFloatExact(particle->position.y);
        writer.WriteFloatExact(particle->position.z);
        writer.Apply(eSDLWriter::BlockEnd);
        if (std::fabs(particle->angle) >= 0.00001f) {
            writer.OpenBlock(KW_Angle);
            writer.WriteFloatExact(particle->angle);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        if (particle->Has(Particle::FlagFogDependent)) {
            writer.OpenBlock(KW_Fogable);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        if (!particle->Has(Particle::FlagVisible)) {
            writer.OpenBlock(KW_Invisible);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

void eParticleManager::LoadEffects(eSDLReader& reader)
{
    reader.PushKeywords(g_saveKeywords);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword, KW_Entity))
            reader.RaiseError("eParticleManager", __LINE__, "unexpected token");
        reader.ReadKeyword();
        ReadPendingEffect(reader);
        reader.ReadBlockEnd();
    }
    reader.PopKeywords();
}

void eParticleManager::ReadPendingEffect(eSDLReader& reader)
{
    ePendingEffect effect;
    effect.name = reader.ReadString();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword))
            reader.RaiseError("eParticleManager", __LINE__, "unexpected token");
        switch (reader.ReadKeyword()) {
        case KW_Owner: {
            // Actor ids are 16 bits: a larger number is an error, not wrapped
            // (nor a hexadecimal one past 32 bits taken for its low bits).
            int64_t owner = 0;
            if (!reader.ReadIntegerIn(0, 65535, owner))
                reader.RaiseError("eParticleManager", __LINE__,
                                  (Core::format("Integer out of range: %1% (from 0 to 65535)") % owner).str());
            effect.owner = RemapActorId(uint16_t(owner));
            break;
        }
        case KW_Position:
            effect.position.x = reader.ReadFloat();
            effect.position.y = reader.ReadFloat();
            effect.position.z = reader.ReadFloat();
            break;
        case KW_Angle:
            effect.angle = reader.ReadFloat();
            break;
        case KW_Fogable:
            effect.fog = true;
            break;
        case KW_Invisible:
            effect.visible = false;
            break;
        default:
            reader.RaiseError("eParticleManager", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    m_pending.push_back(effect);
}

void eParticleManager::PlaceLoadedEffects()
{
    std::vector<ePendingEffect> pending;
    pending.swap(m_pending);
    // Saved newest first: placing the oldest first gives the list, and each
    // group's order of age, back as they were saved.
    for (auto record = pending.rbegin(); record != pending.rend(); ++record) {
        const ePendingEffect& effect = *record;
        Matrix34 placement = Matrix34::Identity;
        Matrix34::SetRotationZ(placement, effect.angle);
        placement.T = effect.position;
        Add(effect.owner ? FindActorById(effect.owner) : nullptr, effect.name, placement, effect.fog, effect.visible);
    }
}

void eParticleManager::HideEffectsInArea(const eBoundingObject& area)
{
    for (Particle* particle = m_head; particle; particle = particle->next)
        if (particle->Kind() == Particle::KindEffect && particle->Has(Particle::FlagVisible) &&
            area.ContainsPoint(particle->position))
            particle->Set(Particle::FlagVisible, false);
}

// ---- registration

void RegisterParticleVariables()
{
    r_lightBlendStripe.Register();
    RegisterGeneratorVariables();
}

const eSDLKeyword* ManagerKeywords()
{
    return g_managerKeywords;
}

const eSDLKeyword* SavedParticleKeywords()
{
    return g_saveKeywords;
}

void RegisterManagerKeywords()
{
    for (int i = 0; i < 4; ++i)
        eSDLKeyword::Register(g_managerNodes[i], g_managerKeywords, kManagerNames[i], eParticleManager::KW_Group + i);
    for (int i = 0; i < 7; ++i)
        eSDLKeyword::Register(g_saveNodes[i], g_saveKeywords, kSaveNames[i], eParticleManager::KW_Particle + i);
}

void ReleaseManagerKeywords()
{
    eSDLKeyword::Release(g_managerKeywords);
    eSDLKeyword::Release(g_saveKeywords);
}

} // namespace ParticleSystem
