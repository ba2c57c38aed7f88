/*
 * Turns a request gathered by chained setters into one live entity or one particle effect. The
 * setters store values and raise the flags that tell Spawn which of them to use. Spawn finds the
 * prototype, works out the placement, then either hands an effect to the particle manager or
 * copies, places, registers and starts an entity. The destructor goes through the same Spawn,
 * where FlagDone keeps a finished request from spawning again.
 */
#include "entity/eEntitySpawn.h"

#include "animation/eBone.h"
#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eRegistry.h"
#include "entity/eEntity.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "io/eResourceName.h"
#include "render/particles/eParticleManager.h"
#include "scene/eSceneState.h"

#include <exception>

namespace {

constexpr int32_t kEventEntitySpawned = 1000;

// Whether an effect started by the source is subject to the fog of war.
bool SourceFog(const eEntity* source)
{
    if (!source)
        return false;
    // The two fixed settings decide alone; for other values the entity's latch flag does.
    switch (source->GetFogable()) {
    case eEntity::FogAlways:
        return true;
    case eEntity::FogNever:
        return false;
    default:
        return source->HasFlag(eEntity::FlagFogMarkLatch);
    }
}

} // namespace

// Notes how many exceptions are already in flight, so a request built in cleanup code during
// unwinding still spawns: 1 here and 1 in the destructor means no new error, 0 here and 1 there
// means one.
eEntitySpawn::eEntitySpawn(const std::string& definition)
    : m_definition(definition), m_unwinding(std::uncaught_exceptions())
{
}

eEntitySpawn::~eEntitySpawn()
{
    // An error unwinding through the caller spawns nothing, and an error of
    // the spawn itself must not leave a destructor.
    if (std::uncaught_exceptions() > m_unwinding)
        return;
    try {
        Spawn();
    } catch (const std::exception& error) {
        Core::LogWarningString("eEntitySpawn", __LINE__, error.what());
    }
}

eEntitySpawn& eEntitySpawn::SetDefinition(const std::string& name)
{
    m_definition = name;
    return *this;
}

eEntitySpawn& eEntitySpawn::SetPrototype(eEntity* prototype)
{
    m_prototype = prototype;
    m_flags |= FlagPrototype;
    return *this;
}

eEntitySpawn& eEntitySpawn::SetPosition(const Vector3& position)
{
    m_position = position;
    m_flags |= FlagPosition | FlagPositionZ;
    return *this;
}

eEntitySpawn& eEntitySpawn::SetPosition2(float x, float y)
{
    m_position = Vector3(x, y, 0.0f);
    // Dropping the Z flag keeps an earlier SetPosition from making the zero height count as a
    // given one.
    m_flags = (m_flags | FlagPosition) & ~uint32_t(FlagPositionZ);
    return *this;
}

eEntitySpawn& eEntitySpawn::SetBone(eBone* bone, int32_t orient)
{
    m_bone = bone;
    m_flags |= FlagBone;
    if (orient != 0) {
        m_flags |= FlagOrientByBone;
        m_orient = orient;
    }
    return *this;
}

eEntitySpawn& eEntitySpawn::SetDirection(const Vector3& direction)
{
    m_direction = direction;
    m_flags |= FlagDirection;
    return *this;
}

eEntitySpawn& eEntitySpawn::SetScale(float scale)
{
    m_scale = scale;
    m_flags |= FlagScale;
    return *this;
}

eEntitySpawn& eEntitySpawn::SetManager(uint8_t manager)
{
    m_manager = manager;
    m_flags |= FlagManager;
    return *this;
}

eEntitySpawn& eEntitySpawn::SetDetached()
{
    m_flags |= FlagDetached;
    return *this;
}

eEntitySpawn& eEntitySpawn::SetFindFreePlace()
{
    m_flags |= FlagFreePlace;
    return *this;
}

eEntitySpawn& eEntitySpawn::SetSource(eEntity* source, bool takePosition)
{
    if (!source)
        return *this;
    m_flags |= FlagSource;
    m_source = source;
    // A position set earlier wins, and one set later overwrites the source's. The value is copied
    // now, so the source moving afterwards changes nothing.
    if (takePosition && !(m_flags & FlagPosition)) {
        m_position = source->GetPosition();
        m_flags |= FlagPosition;
    }
    return *this;
}

eEntitySpawn& eEntitySpawn::SetHumanModel(const eTag& model)
{
    m_flags |= FlagHumanModel;
    // The registry's definition replaces a name set earlier; Spawn applies the model only if the
    // result is a human.
    m_definition = eRegistryKey("editor/human_model").GetValue();
    IO::NormalizePath(m_definition);
    m_humanModel = model;
    return *this;
}

eEntity* eEntitySpawn::Spawn()
{
    if (m_flags & FlagDone)
        return nullptr;
    Core::eDebugFrame frame("entitySpawn");
    // A set prototype outranks the name, and there is no fallback to the name when it reads null.
    eEntity* prototype = (m_flags & FlagPrototype) ? m_prototype.Get() : Entity::FindRawEntity(m_definition);
    if (!prototype) {
        Core::LogWarning("eEntitySpawn", __LINE__, Core::format("can't spawn entity %1%") % m_definition);
        return nullptr;
    }
    // Raised before the work below, so a failed registration or a thrown error is not tried again
    // by the destructor.
    m_flags |= FlagDone;

    Vector3 position(0.0f, 0.0f, 0.0f), direction(1.0f, 0.0f, 0.0f);
    // Bit mask of what the request fixes: 1 position, 2 its height, 4 direction. SetDirection with
    // SetPosition2 gives 4 | 1 = 5, with SetPosition 4 | 3 = 7.
    int placed = 0;
    if (m_flags & FlagDirection) {
        direction = m_direction;
        placed = 4;
    }
    if (m_flags & FlagPosition) {
        position = m_position;
        placed |= (m_flags & FlagPositionZ) ? 3 : 1;
    }
    // The bone comes last because it outranks both values above: even a set direction gives way,
    // to (1, 0, 0) when the bone's orientation was not asked for. A null bone changes nothing.
    if ((m_flags & FlagBone) && m_bone) {
        const Matrix34& world = m_bone->GetWorldMatrix();
        position = world.T;
        direction = (m_flags & FlagOrientByBone) ? world.X : Vector3(1.0f, 0.0f, 0.0f);
        placed = 7;
    }
    eEntity* source = (m_flags & FlagSource) ? m_source.Get() : nullptr;

    if (prototype->GetManager() == 3) {
        Matrix34 transform = Matrix34::Identity;
        Matrix34::SetDirection(transform, Vector3(0.0f, 0.0f, 1.0f), direction);
        transform.T = position;
        if (ParticleSystem::eParticleManager* manager = ParticleSystem::eParticleManager::Current()) {
            // Only an actor is passed on as the effect's owner, but any source still decides the
            // fog.
            SoftLinkable* owner = (source && (source->GetKind() & eEntity::KindActor)) ? source : nullptr;
            manager->Add(owner, prototype->GetDefinitionName(), transform, SourceFog(source), true);
        }
        return nullptr;
    }

    // This reference keeps the copy alive for the rest of the call, so the early return below
    // needs no release of its own.
    eRefPtr<eEntity> entity =
        eRefPtr<eEntity>::Adopt(static_cast<eEntity*>(prototype->Acquire(eResource::AcquireCopy)));
    entity->SetManager((m_flags & FlagManager) ? m_manager : Entity::CurrentManagerValue());
    entity->SendMessage(eEntity::MsgSpawnedCopyPlaced, eEventMessage::FromPointer(source), 0);
    entity->SetSpawnPlacement(placed, position, direction);
    const bool detached = (m_flags & FlagDetached) != 0;
    if (!detached) {
        if (!Entity::RegisterSpawnedEntity(*entity))
            return nullptr;
        entity->Spawn();
        if (m_flags & FlagScale)
            entity->SetScale(m_scale);
        // The event is sent only before the scene has started, and never for a detached entity.
        if (!Scene::IsStarted()) {
            eEventMessage spawned(kEventEntitySpawned, eEventMessage::FromPointer(entity.Get()));
            spawned.Send();
        }
    }
    if ((m_flags & FlagHumanModel) && (entity->GetKind() & eEntity::KindHuman))
        Entity::SetHumanModel(*entity, m_humanModel, 14);
    if ((m_flags & FlagFreePlace) && !detached && (entity->GetKind() & eEntity::KindGameEntity)) {
        // Goes in as the requested position; the entity is moved only when the search reports
        // success.
        Vector3 free = position;
        if (Entity::FindFreePlace(*entity, free, 0.0f)) {
            entity->Placement().T = free;
            entity->UpdatePlacement(1, 0);
        }
    }
    // The scene holds the registered entity; a detached one is the caller's.
    if (detached)
        entity->AddRef();
    return entity.Get();
}

eEntity* eEntitySpawn::SpawnGameEntity()
{
    eEntity* entity = Spawn();
    return entity && (entity->GetKind() & eEntity::KindGameEntity) ? entity : nullptr;
}

eEntity* eEntitySpawn::SpawnActor()
{
    eEntity* entity = Spawn();
    return entity && (entity->GetKind() & eEntity::KindActor) ? entity : nullptr;
}

eEntity* eEntitySpawn::SpawnHuman()
{
    eEntity* entity = Spawn();
    return entity && (entity->GetKind() & eEntity::KindHuman) ? entity : nullptr;
}
