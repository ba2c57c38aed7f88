// What the particle system reads of the modules above it: the scene (edge
// fade, actors by id and the saved game's id remap), the entity module
// (effect prototypes, the entity that carries an emitter, spawning),
// terrain and wind, actors' visibility, the fog of war and the object
// height grid, and the particle views' own quant pass.
//
// Each entry is installed by its owner at start-up; one not installed gives
// the neutral answer written beside it, so particles without a scene fly
// over open, flat, dry ground in still air, every actor is seen and no fog
// hides anything. Main thread.
#pragma once

#include "core/eVector.h"

#include <cstdint>
#include <string>
#include <vector>

class eBone;
class eSprite;
class eTag;
class SoftLinkable;

namespace ParticleSystem {

// The entity that carries an emitter's bone, as the generators read it.
struct eEmitterOwner
{
    bool gameEntity = false;
    bool actor = false;
    // The entity's visibility follows what the local player sees.
    bool fogDependent = false;
    Vector3 velocity = Vector3::Zero;
    // The actor, when the owner is one; its particles keep it by id.
    SoftLinkable* actorObject = nullptr;
};

// An entity spawned by an entity generator: a handle the entity module
// understands, and whether it is a game entity with its total mass.
struct eSpawnedEntity
{
    void* entity = nullptr;
    bool gameEntity = false;
    float mass = 0.0f;
};

struct eParticleServices
{
    // ---- scene
    // Map-edge fade at a point. 1
    float (*edgeFade)(const Vector3& point) = nullptr;
    // The actor of a 16-bit id. Null
    SoftLinkable* (*findActorById)(uint16_t id) = nullptr;
    // A saved game's actor id as the recreated actor's. The id itself
    uint16_t (*remapActorId)(uint16_t id) = nullptr;

    // ---- actors
    // An actor's 16-bit id. 0
    uint16_t (*actorId)(SoftLinkable& actor) = nullptr;
    // The local player sees the actor (own, allied or detected). True
    bool (*actorSeen)(SoftLinkable& actor) = nullptr;

    // ---- fog of war and object heights
    // The scene's fog of war is active. False
    bool (*fogActive)() = nullptr;
    // The point is under the fog of war for the local player. False
    bool (*pointFogged)(const Vector3& point) = nullptr;
    // The object height grid's height of the cell over (x, y). False: no grid
    bool (*objectHeight)(float x, float y, float& height) = nullptr;

    // ---- terrain and environment
    // The scene has its terrain. False
    bool (*hasTerrain)() = nullptr;
    // Ground height at (x, y). 0
    float (*terrainHeight)(float x, float y) = nullptr;
    // Raises a point on water to the water surface; answers whether it lies on water. False
    bool (*waterSurface)(Vector3& point) = nullptr;
    // Terrain normal at a point. (0, 0, 1)
    Vector3 (*terrainNormal)(const Vector3& point) = nullptr;
    // The texture tag named after the terrain type at a point. The empty tag
    void (*terrainTag)(const Vector3& point, eTag& tag) = nullptr;
    // The current wind in world units per ms. Zero
    Vector3 (*wind)() = nullptr;

    // ---- entities
    // The skeleton of an effect's entity definition, its prototype marked as
    // the manager's (state bits 0 and 1). Null: no such definition
    eBone* (*effectSkeleton)(const std::string& name) = nullptr;
    // Every texture tag of every texture set of a skeleton. None
    void (*textureTags)(eBone& skeleton, std::vector<eTag>& tags) = nullptr;
    // Applies a skeleton's textures of one tag (the empty tag: the default). Nothing
    void (*applyTexMod)(eBone& skeleton, const eTag& tag) = nullptr;
    // The first sprite view in a bone tree, depth first, with its layer and
    // Ground flag. Null
    eSprite* (*firstSpriteView)(eBone& root, int& layer, bool& ground) = nullptr;
    // The entity that carries a bone. False: none
    bool (*emitterOwner)(eBone& bone, eEmitterOwner& owner) = nullptr;
    // Spawns a definition at a point for the owner of a bone (none: no owner).
    // Not installed: nothing is spawned
    bool (*spawnEntity)(const std::string& definition, eBone* owner, const Vector3& position,
                        eSpawnedEntity& spawned) = nullptr;
    // Damage done by the spawned entity is credited to the actor. Nothing
    void (*creditOwner)(void* entity, SoftLinkable& actor) = nullptr;
    // Hangs the views of a definition on the entity's bone "root" as "fx" and shows them. Nothing
    void (*attachEffect)(void* entity, const std::string& definition) = nullptr;
    // Posts the timed interaction event "delete" after the delay. Nothing
    void (*postDelete)(void* entity, float seconds) = nullptr;
    // An impulse at a world point on the entity's body. Nothing
    void (*applyImpulse)(void* entity, const Vector3& impulse, const Vector3& point) = nullptr;

    // ---- particle views
    // Every registered particle view's quant, in slot order. Nothing
    void (*runViews)() = nullptr;
    // Empties the views' registration tables. Nothing
    void (*clearViews)() = nullptr;
};
inline eParticleServices& Services()
{
    static eParticleServices services;
    return services;
}

float EdgeFade(const Vector3& point);
SoftLinkable* FindActorById(uint16_t id);
uint16_t RemapActorId(uint16_t id);
uint16_t ActorId(SoftLinkable& actor);
bool ActorSeen(SoftLinkable& actor);
bool FogActive();
bool PointFogged(const Vector3& point);
bool ObjectHeight(float x, float y, float& height);
bool HasTerrain();
// Asked for every moving particle that collides: one call, not two.
inline float TerrainHeight(float x, float y)
{
    const auto height = Services().terrainHeight;
    return height ? height(x, y) : 0.0f;
}
inline bool WaterSurface(Vector3& point)
{
    const auto surface = Services().waterSurface;
    return surface && surface(point);
}
Vector3 TerrainNormal(const Vector3& point);
Vector3 Wind();
bool EmitterOwner(eBone& bone, eEmitterOwner& owner);

} // namespace ParticleSystem
