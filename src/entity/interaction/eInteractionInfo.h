// The event info: what an interaction event carries to every action and
// condition, each item valid under its own flag bit.
//
// The raising code fills one on its stack and raises an event number read
// from the entity's description (RaiseEventIfAny, 255 raises nothing) or a
// named effect (RaiseMappedEvent). A delayed action stores a frozen copy,
// which keeps neither effector, bullet nor bone; thawing looks the volume
// and component up again by name. The saved form keeps only the bits it
// writes. Dispatch holds the entity and the effector across the run and
// stops when an action destroyed the entity (not another one the info was
// swapped to); the caller's info gets its level, event and description
// back. Main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"

#include <cstdint>
#include <string>
#include <vector>

class eBone;
class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eStuff;
namespace Actor {
struct eComponent;
}
namespace Entity {
class eVolume;
}

namespace Interaction {

class eEntityInfo;

class eInfo
{
public:
    enum eBit : uint32_t {
        BitFrozen = 1u << 16,
        BitData = 1u << 17,
        BitPosition = 1u << 18,
        BitDirection = 1u << 19,
        BitNormal = 1u << 20,
        BitStuff = 1u << 21,
        BitBullet = 1u << 22,
        BitEffector = 1u << 23,
        BitVolume = 1u << 24,
        BitComponent = 1u << 25,
        BitBone = 1u << 26,
        BitName = 1u << 27,
    };
    // What a saved info may hold: the level and event bytes and the bits it writes.
    static constexpr uint32_t kSavedMask = 0xFFFFu | BitFrozen | BitPosition | BitDirection | BitNormal | BitStuff |
                                           BitVolume | BitComponent | BitName;

    explicit eInfo(eGameEntity* entity = nullptr) : entity(entity) {}

    bool Has(uint32_t bit) const { return (flags & bit) != 0; }
    void Set(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

    void SetEffector(eGameEntity* other);
    void SetVolume(Entity::eVolume* hit);
    void SetComponent(Actor::eComponent* hit, const eTag& name);
    void SetBone(eBone* hit);
    void SetData(float value);
    void SetPosition(const Vector3& point);
    void SetDirection(const Vector3& value);
    void SetNormal(const Vector3& value);
    void SetName(const eTag& value);
    void SetStuff(const eStuff* kind);
    void SetBullet(const void* hit, const eStuff* kind);
    // Bit 0: the component again by name, bit 1: the volume.
    void Refresh(int mask);
    void Freeze(bool frozen);

    void RaiseEvent(uint8_t number);
    void RaiseEventIfAny(uint8_t number);
    void RaiseMappedEvent(const eTag& effect);
    void RaiseMappedEvent(const char* effect) { RaiseMappedEvent(eTag(effect)); }
    // The fixed event of the description (eFixedEvent).
    void RaiseFixedEvent(int fixed);
    void RunInherited();

    // Writes nothing for an info without a saved bit.
    void Save(eSDLWriter& writer) const;
    void Load(eSDLReader& reader);
    void Dump() const;
    uint32_t Word() const { return uint32_t(level) | uint32_t(event) << 8 | flags; }

    eGameEntity* entity = nullptr;
    eGameEntity* effector = nullptr;
    Entity::eVolume* volume = nullptr;
    eTag volumeName;
    Actor::eComponent* component = nullptr;
    eTag componentName;
    eBone* bone = nullptr;
    float data = 0.0f;
    Vector3 position;
    Vector3 direction;
    Vector3 normal;
    const eStuff* stuff = nullptr;
    const void* bullet = nullptr;
    eTag name;
    uint8_t level = 0;
    uint8_t event = 0;
    uint32_t flags = 0; // bits 16 to 27
    // The description whose list runs, set with level and event: "inherited"
    // runs its lower levels even where the list acts on another entity.
    // Saved by its props where it is not the entity's own; stored infos go
    // with the interaction data it belongs to.
    const eEntityInfo* description = nullptr;
};

// The description the entity's definition record holds, fetched again when
// the interaction data was reloaded since; null without one.
const eEntityInfo* DescriptionOf(const eGameEntity& entity);

// The entity whose events "dbg_interactionEvent" traces: the first selected
// unit, else the active entity, when it is a game entity.
eGameEntity* GetTracedEntity();

// What the interaction reaches of modules above it; each entry not
// installed gives the answer beside it.
struct eInteractionServices
{
    // An actor's component by name. None
    Actor::eComponent* (*findComponent)(eGameEntity& actor, const eTag& name) = nullptr;
    // The props of an item kind, and the kind of props. Empty, none
    void (*stuffProps)(const eStuff& kind, std::vector<std::string>& out) = nullptr;
    const eStuff* (*findStuff)(const std::vector<std::string>& props) = nullptr;
    // The entity a bullet was shot by. None
    eGameEntity* (*bulletShooter)(const void* bullet) = nullptr;
    // Sets a bullet's detonate bit. Nothing
    void (*detonateBullet)(const void* bullet) = nullptr;
    // An actor that is not operatable (its watched bones wait). False
    bool (*nonOperatableActor)(const eGameEntity& entity) = nullptr;
    // Takes an item's world form out of its holder before it is deleted. Nothing
    void (*extractItem)(eGameEntity& entity) = nullptr;
};
eInteractionServices& InteractionServices();
void ResetInteractionServices();

} // namespace Interaction
