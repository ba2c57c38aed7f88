#include "entity/ePhysics.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "entity/eGameEntity.h"
#include "render/eSprite.h"

#include <algorithm>

namespace Physics {

uint8_t FindColliderId(const eTag& name)
{
    const int index = eColliderMask::Find(name);
    return index < 0 ? uint8_t(255) : uint8_t(index);
}

uint8_t RegisterColliderId(const eTag& name)
{
    return uint8_t(eColliderMask::Register(name));
}

eBodySimulator::~eBodySimulator()
{
    eRigidBody::RemoveContactsOf(&m_body);
}

void eBodySimulator::UpdateMass()
{
    if (m_entity.GetVolumes().Items().empty())
        Core::LogWarning("ePhysics", __LINE__,
                         Core::format("Simulating entity without volumes : %1%") % eEntity::GetDebugName(&m_entity));
    const float mass = m_entity.GetOwnMass() + m_entity.GetInventoryMass();
    m_body.SetMass(BoxInertia(mass, 1.0f, 1.0f, 1.0f), mass);
}

void eBodySimulator::TakePlacement(const Matrix34& placement)
{
    m_body.SetEntityTransform(placement);
    m_body.RefreshGuarded();
}

void eBodySimulator::Reinitialise()
{
    m_body.SetVelocity(Vector3());
    m_body.SetAngularVelocity(Vector3());
}

namespace {

class eGrenadeSimulator final : public eBodySimulator
{
public:
    using eBodySimulator::eBodySimulator;
    const char* GetName() const override { return "grenade"; }
};

class ePillarSimulator final : public eBodySimulator
{
public:
    using eBodySimulator::eBodySimulator;
    const char* GetName() const override { return "pillar"; }
};

eRefPtr<eSprite>& SharedSprite()
{
    static eRefPtr<eSprite> sprite;
    return sprite;
}
int g_spriteReferences = 0;

} // namespace

std::unique_ptr<eBodySimulator> CreateSimulator(const eTag& name, eGameEntity& entity)
{
    if (name == eTag("generic"))
        return std::make_unique<eBodySimulator>(entity);
    if (name == eTag("grenade"))
        return std::make_unique<eGrenadeSimulator>(entity);
    if (name == eTag("pillar"))
        return std::make_unique<ePillarSimulator>(entity);
    Core::RaiseFatalErrorFormat("ePhysics", __LINE__, Core::format("unknown simulator '%1%'") % name);
}

void HandleContactPair(eGameEntity&, eSpatialArea&)
{
}

eSprite* AcquireEntitySprite()
{
    if (g_spriteReferences++ == 0)
        SharedSprite() = eRefPtr<eSprite>::Adopt(new eSprite());
    return SharedSprite().Get();
}

void ReleaseEntitySprite()
{
    if (g_spriteReferences > 0 && --g_spriteReferences == 0)
        SharedSprite().Reset();
}

int EntitySpriteReferences()
{
    return g_spriteReferences;
}

} // namespace Physics
