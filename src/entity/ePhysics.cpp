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

void eBodySimulator::UpdateMass()
{
    if (m_entity.GetVolumes().Items().empty())
        Core::LogWarning("ePhysics", __LINE__,
                         Core::format("Simulating entity without volumes : %1%") % eEntity::GetDebugName(&m_entity));
    m_mass = m_entity.GetOwnMass() + m_entity.GetInventoryMass();
}

void eBodySimulator::TakePlacement(const Matrix34& placement)
{
    m_com = placement.T;
}

void eBodySimulator::Reinitialise()
{
    m_velocity = m_angularVelocity = Vector3();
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

std::vector<eContactRecord> g_contacts;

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

std::vector<eContactRecord>& PendingContacts()
{
    return g_contacts;
}

bool IsSolverRunning()
{
    return false;
}

void RemoveContactsOf(const void* body)
{
    std::erase_if(g_contacts, [body](const eContactRecord& c) { return c.bodyA == body || c.bodyB == body; });
}

void ClearContacts()
{
    g_contacts.clear();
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
