// Collider profiles: how the volumes of one kind of game entity take part in
// physical contacts, read from "/set/colliders.set" (signature "colliders").
//
// One block per profile: its name, optionally the identifier "from" and the
// name of an earlier profile whose fields it takes, then sub-blocks that
// overwrite fields; kind lists ("CanPush", "CollideWith" ...) start from
// the inherited mask unless they begin with "clear", add names and remove
// names with a leading '-'. Every kind name met is registered with the
// physics' collider-id registry (32 at most). The first profile is the
// default. The list is filled when the game's data sets load and emptied
// when they are released, so holders keep an eColliderRef, which finds its
// profile again after a reload (a name gone from the new file gives the
// default). Main thread.
#pragma once

#include "core/eTag.h"
#include "entity/physics/ePhysics.h"

#include <cstdint>
#include <vector>

class eSDLReader;

class eSDLKeyword;

namespace Entity {

struct eColliderProfile
{
    eTag name;
    uint8_t byVolume = 1;
    uint8_t pointCollider = 0;
    uint8_t noCollideForStable = 0;
    uint8_t noContactsAtAll = 0;
    Physics::eColliderMask canPush;
    Physics::eColliderMask canPushBroken;
    Physics::eColliderMask useRamVolume;
    Physics::eColliderMask noContactWith;
    Physics::eColliderMask collideWith;
    uint8_t colliderId = 255;
    uint8_t blocking = 0;
    float speed = 0.0f;
    float penetration = 0.0f;
};

void ClearColliderProfiles();
void LoadColliderProfiles();
// The profile blocks that follow in the reader (the signature already read).
void ReadColliderProfiles(eSDLReader& reader);
// The first profile of the name, or null.
const eColliderProfile* FindColliderProfile(const eTag& name);
// The first profile; the fatal "no default collider profile" when there is none.
const eColliderProfile& GetDefaultColliderProfile();
// The registry index of a kind name, or 255.
uint8_t FindColliderId(const eTag& name);
const std::vector<eColliderProfile>& ColliderProfiles();
// Moves on with every load and clear.
uint32_t ColliderGeneration();

// The collider keyword list (ids 40 to 52).
void RegisterColliderKeywords();
const eSDLKeyword* ColliderKeywords();
void ReleaseColliderKeywords();

// A profile that survives reloads: the default, or one by name.
class eColliderRef
{
public:
    eColliderRef() = default;
    // The named profile, or null for the default.
    static eColliderRef To(const eColliderProfile* profile);

    bool IsDefault() const { return !m_named; }
    const eTag& GetName() const { return m_name; }
    const eColliderProfile& Get() const;

private:
    eTag m_name;
    bool m_named = false;
    mutable const eColliderProfile* m_cached = nullptr;
    mutable uint32_t m_generation = 0;
};

} // namespace Entity
