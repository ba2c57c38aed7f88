/*
 * Forwards the particle system's questions to the functions installed in the shared Services()
 * table and gives a fixed answer where none is installed. The table is read again at every call,
 * so an entry set or cleared later takes effect with the next question.
 */
#include "render/particles/eParticleServices.h"

namespace ParticleSystem {

float EdgeFade(const Vector3& point)
{
    return Services().edgeFade ? Services().edgeFade(point) : 1.0f;
}

SoftLinkable* FindActorById(uint16_t id)
{
    return Services().findActorById ? Services().findActorById(id) : nullptr;
}

uint16_t RemapActorId(uint16_t id)
{
    return Services().remapActorId ? Services().remapActorId(id) : id;
}

uint16_t ActorId(SoftLinkable& actor)
{
    return Services().actorId ? Services().actorId(actor) : 0;
}

bool ActorSeen(SoftLinkable& actor)
{
    return !Services().actorSeen || Services().actorSeen(actor);
}

bool FogActive()
{
    return Services().fogActive && Services().fogActive();
}

bool PointFogged(const Vector3& point)
{
    return Services().pointFogged && Services().pointFogged(point);
}

bool ObjectHeight(float x, float y, float& height)
{
    return Services().objectHeight && Services().objectHeight(x, y, height);
}

bool HasTerrain()
{
    return Services().hasTerrain && Services().hasTerrain();
}

Vector3 TerrainNormal(const Vector3& point)
{
    return Services().terrainNormal ? Services().terrainNormal(point) : Vector3::UnitZ;
}

Vector3 Wind()
{
    return Services().wind ? Services().wind() : Vector3::Zero;
}

bool EmitterOwner(eBone& bone, eEmitterOwner& owner)
{
    // Reset first, so without an installed function the caller reads defaults and not values left
    // over from an earlier call.
    owner = eEmitterOwner();
    return Services().emitterOwner && Services().emitterOwner(bone, owner);
}

} // namespace ParticleSystem
