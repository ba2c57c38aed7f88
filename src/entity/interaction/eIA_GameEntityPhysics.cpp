// The physics game-entity actions: "impulse" pushes the entity (up, along
// the event, forward, in a random direction, plus a fixed part), "pillar_fall"
// topples it away from the hit, "pillar_up" stands it upright again,
// "fall_down" restarts a running simulation, "physics_work" allows or stops
// physics, "gravity" and "constrain_velocity" change the body, "explosive"
// and "bullet_detonate" set their bits, and "link_grenade_to_nearest_human"
// hands a grenade that hit a vehicle to the crew member nearest to it.
//
// Draws come from the current generator in the order the simulation has
// always made them, one step each; the call-site tags are recorded apart
// from the draws and only while the synchronised generator is current.
#include "entity/interaction/eInteraction.h"

#include "core/XRnd.h"
#include "core/eFloatSpread.h"
#include "data/eSDLReader.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/eEntityFunctions.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/ePlacement.h"
#include "entity/physics/eRigidBody.h"
#include "entity/eSkeleton.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/eMatrix.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Interaction {

namespace {

// Text units to world units a millisecond.
constexpr float kKmhToUnitsPerMs = 1.0f / 180.0f;
constexpr float kMs2ToUnitsPerMs2 = 0.00002f;
constexpr float kRevolutionsToRadiansPerMs = 2.0f * 3.14159265358979f / 1000.0f;

void RecordTag(const char* tag)
{
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(tag);
}

// One plain draw of the current generator, strictly inside (-1, 1).
float SymmetricDraw()
{
    const uint32_t r = XRnd::Current().Step();
    return (float(int32_t(r) - 8388608) + 0.5f) / 8388608.0f;
}

// Three plain draws: z first, then y, then x.
Vector3 RandomVector()
{
    Vector3 v;
    v.z = SymmetricDraw();
    v.y = SymmetricDraw();
    v.x = SymmetricDraw();
    return v;
}

void SetPhysicsAllowed(eGameEntity& entity, bool on)
{
    entity.SetSimulationAble(on);
}

class eAction_Impulse : public eAction
{
public:
    void Load(eSDLReader& reader) override
    {
        while (NextIsWord(reader)) {
            const std::string word = reader.ReadIdentifier(true);
            if (eFloatSpread* field = Field(word))
                field->Read(reader);
            else if (word == "no_position")
                m_usePosition = false;
            else if (word == "com")
                m_atCom = true;
            else
                reader.RaiseError("eIA_GameEntity", __LINE__, "invalid parameter");
        }
    }

    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        Vector3 point = m_usePosition && info.Has(eInfo::BitPosition) ? info.position : entity->GetPosition();
        if (m_atCom && entity->StartSimulation(false, "Interaction impulse use ComPosition"))
            if (Physics::eBodySimulator* simulator = entity->GetSimulator())
                point = simulator->GetBody().ComPosition();
        const float cz = m_cz.Draw();
        const float cy = m_cy.Draw();
        const float cx = m_cx.Draw();
        const float dir = m_dir.Draw();
        const float up = m_up.Draw();
        Vector3 random = RandomVector();
        const float rndDir = m_rndDir.Draw();
        const float forward = m_forward.Draw();
        const float fz = m_fz.Draw();
        const float fy = m_fy.Draw();
        const float fx = m_fx.Draw();

        point += Vector3(cx, cy, cz);
        const Vector3 d = info.Has(eInfo::BitDirection) ? info.direction : Vector3(0.0f, 0.0f, 1.0f);
        Vector3::Normalize(random, rndDir);
        const float m = entity->GetOwnMass() + entity->GetInventoryMass();
        const Vector3& f = entity->GetPlacement().X;
        Vector3 j;
        j.x = m * (forward * f.x + dir * d.x + random.x) + fx;
        j.y = m * (forward * f.y + dir * d.y + random.y) + fy;
        j.z = m * (forward * f.z + dir * d.z + up + random.z) + fz;
        Entity::ImpulsiveForce(entity, point, j);
        RecordTag("rnd:intr.aimp.do");
    }

private:
    eFloatSpread* Field(const std::string& word)
    {
        struct eWord
        {
            const char* name;
            eFloatSpread eAction_Impulse::*field;
        };
        static constexpr eWord kWords[] = {
            {"up", &eAction_Impulse::m_up},         {"dir", &eAction_Impulse::m_dir},
            {"cx", &eAction_Impulse::m_cx},         {"cy", &eAction_Impulse::m_cy},
            {"cz", &eAction_Impulse::m_cz},         {"fx", &eAction_Impulse::m_fx},
            {"fy", &eAction_Impulse::m_fy},         {"fz", &eAction_Impulse::m_fz},
            {"rnd_dir", &eAction_Impulse::m_rndDir}, {"forward", &eAction_Impulse::m_forward},
        };
        for (const eWord& w : kWords)
            if (word == w.name)
                return &(this->*w.field);
        return nullptr;
    }

    eFloatSpread m_up, m_dir, m_cx, m_cy, m_cz, m_fx, m_fy, m_fz, m_rndDir, m_forward;
    bool m_usePosition = true;
    bool m_atCom = false;
};

class eAction_Gravity : public eAction
{
public:
    void Load(eSDLReader& reader) override
    {
        // A pull that is no number would stop the body for good, and a game
        // saved with it could not be loaded.
        m_gravity = reader.ReadFloat() * kMs2ToUnitsPerMs2;
        if (!std::isfinite(m_gravity))
            reader.RaiseError("eIA_GameEntity", __LINE__, "Gravity out of range");
    }
    void Execute(eInfo& info) override
    {
        Physics::eBodySimulator* simulator = info.entity ? info.entity->GetSimulator() : nullptr;
        if (!simulator)
            return;
        Physics::eRigidBody& body = simulator->GetBody();
        // The mass properties stay; only the gravity vector changes.
        body.SetMassProperties(Vector3(0.0f, 0.0f, -m_gravity), body.GetInertia(), body.GetMass());
    }

private:
    float m_gravity = 0.0f;
};

// Sets the event's bullet to detonate through the weapons module.
class eAction_BulletDetonate : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (info.Has(eInfo::BitBullet) && info.bullet && InteractionServices().detonateBullet)
            InteractionServices().detonateBullet(info.bullet);
    }
};

class eAction_Explosive : public eAction
{
public:
    void Load(eSDLReader& reader) override { m_on = reader.ReadOptionalBool(); }
    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity || entity->HasGameFlag(eGameEntity::FlagExplosive) == m_on)
            return;
        entity->SetExplosive(m_on);
        // Explosive entities stay in the moving registry; one that no longer is leaves it.
        entity->LeaveMovingRegistry();
    }

private:
    bool m_on = true;
};

class eAction_PillarFall : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        Vector3 d;
        if (info.Has(eInfo::BitPosition)) {
            d = entity->GetPosition() - info.position;
        } else {
            Vector3::NormalizeFrom(d, RandomVector(), 1.0f);
            RecordTag("rnd:intr.apf.do.np");
        }
        SetPhysicsAllowed(*entity, true);
        if (!entity->StartSimulation(false, "FallDown"))
            return;
        RecordTag("rnd:intr.aimp.do.sim");
        const uint32_t r = XRnd::Current().Step();
        const float speed = (0.24f + float(r) * 0.2f / 16777216.0f) * kRevolutionsToRadiansPerMs;
        Vector2 h;
        // Hit from straight above or below: the degenerate direction would
        // come back unscaled, a spin of a radian a millisecond; it topples
        // along x at the drawn speed instead.
        if (Vector2::NormalizeFrom(h, Vector2(d.x, d.y), speed) == 0.0f)
            h = Vector2(speed, 0.0f);
        if (Physics::eBodySimulator* simulator = entity->GetSimulator())
            simulator->SetAngularVelocity(Vector3(-h.y, h.x, 0.0f));
    }
};

class eAction_PillarUp : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        SetPhysicsAllowed(*entity, false);
        entity->SetPlacedOnGround(false);
        entity->StopSimulation();
        Matrix34& m = entity->Placement();
        Matrix34::SetDirection(m, Vector3(0.0f, 0.0f, 1.0f), m.X);
        entity->UpdatePlacement(2, 0);
    }
};

class eAction_FallDown : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity || !entity->IsSimulating())
            return;
        entity->StopSimulation();
        entity->StartSimulation(false, "FallDown");
    }
};

class ePhysicsWork : public eAction
{
public:
    void Load(eSDLReader& reader) override { m_on = reader.ReadOptionalBool(); }
    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        SetPhysicsAllowed(*entity, m_on);
        if (!m_on)
            entity->StopSimulation();
    }

private:
    bool m_on = true;
};

class eAction_ConstrainVelocity : public eAction
{
public:
    // A negative cap holds the body still: scaled to a negative length its
    // velocity would turn round instead.
    void Load(eSDLReader& reader) override { m_maximum = std::max(0.0f, reader.ReadFloat() * kKmhToUnitsPerMs); }
    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity || !entity->IsSimulating() || !entity->GetSimulator())
            return;
        Physics::eBodySimulator& simulator = *entity->GetSimulator();
        Vector3 velocity = simulator.GetVelocity();
        if (velocity.Length() > m_maximum) {
            Vector3::Normalize(velocity, m_maximum);
            simulator.SetVelocity(velocity);
        }
    }
private:
    float m_maximum = 0.0f;
};

Vector3 BoxCentre(eGameEntity& entity)
{
    if (const eBoundingObject* world = entity.GetBodyZone().GetWorldShape()) {
        eBoundingBox3 box;
        world->GetBox3(box);
        return (box.min + box.max) * 0.5f;
    }
    return entity.GetPosition();
}

class eAction_LinkGrenadeToNearestHuman : public eAction
{
public:
    void Load(eSDLReader& reader) override
    {
        if (!NextIsWord(reader))
            return;
        if (reader.ReadIdentifier(true) != "teleport")
            reader.RaiseError("eIA_GameEntity", __LINE__, "unexpected token");
        m_teleport = true;
    }

    void Execute(eInfo& info) override
    {
        eGameEntity* grenade = info.entity;
        eGameEntity* carrier = info.Has(eInfo::BitEffector) ? info.effector : nullptr;
        if (!grenade || !carrier)
            return;
        const Vector3 at = grenade->GetPosition();
        const Entity::ePlacer::ePlace* nearest = nullptr;
        float best = 0.0f;
        for (const Entity::ePlacer::ePlace& place : carrier->GetPlacer().GetPlaces()) {
            eGameEntity* occupant = place.occupant.Get();
            if (!occupant || !(occupant->GetKind() & eEntity::KindHuman))
                continue;
            const float distance = Vector3::Distance(BoxCentre(*occupant), at);
            if (!nearest || distance < best) {
                nearest = &place;
                best = distance;
            }
        }
        if (!nearest)
            return;
        SetPhysicsAllowed(*grenade, false);
        grenade->StopSimulation();
        eBone* bone = nearest->linkBone;
        if (!bone)
            return;
        if (m_teleport) {
            grenade->Placement().T = bone->GetWorldMatrix().T;
            grenade->UpdatePlacement(1, 0);
        } else {
            Entity::eLinkRequest(1, grenade, bone).Execute();
        }
    }
private:
    bool m_teleport = false;
};

ActionRegistration g_rows[] = {
    {"impulse", &MakeAction<eAction_Impulse>},
    {"gravity", &MakeAction<eAction_Gravity>},
    {"bullet_detonate", &MakeAction<eAction_BulletDetonate>},
    {"explosive", &MakeAction<eAction_Explosive>},
    {"pillar_fall", &MakeAction<eAction_PillarFall>},
    {"pillar_up", &MakeAction<eAction_PillarUp>},
    {"fall_down", &MakeAction<eAction_FallDown>},
    {"constrain_velocity", &MakeAction<eAction_ConstrainVelocity>},
    {"physics_work", &MakeAction<ePhysicsWork>},
    {"link_grenade_to_nearest_human", &MakeAction<eAction_LinkGrenadeToNearestHuman>},
};

} // namespace

void RegisterGameEntityPhysicsActions()
{
    for (ActionRegistration& row : g_rows)
        RegisterAction(row);
}

} // namespace Interaction
