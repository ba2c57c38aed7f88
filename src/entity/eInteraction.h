// What game entities use of the interaction module until its tables come:
// the type description of an entity type, the event context that raises an
// event on an entity, and the per-entity handler with its 128 flags.
//
// Every type description binds every event to 255 (none), so raising an
// event runs nothing; the handler holds its flags (they enter the
// synchronisation checksum) and has no pending work. An "Interaction" block
// is skipped with a warning naming the file. Main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "entity/eTaggedFlags.h"

#include <cstdint>
#include <vector>

class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace Interaction {

inline constexpr uint8_t kNoEvent = 255;

class eTypeDescription
{
public:
    uint8_t spawnEvent = kNoEvent;
    uint8_t groundedOn = kNoEvent;
    uint8_t groundedOff = kNoEvent;
    uint8_t overlapStart = kNoEvent;
    uint8_t overlapEnd = kNoEvent;
    // The fixed events of actors: state changes, motion and components.
    uint8_t operatableOn = kNoEvent;
    uint8_t operatableOff = kNoEvent;
    uint8_t repairEvent = kNoEvent;
    uint8_t breakEvent = kNoEvent;
    uint8_t moveOn = kNoEvent;
    uint8_t moveOff = kNoEvent;
    uint8_t turnOn = kNoEvent;
    uint8_t turnOff = kNoEvent;
    uint8_t brakeOn = kNoEvent;
    uint8_t brakeOff = kNoEvent;
    uint8_t accelerateOn = kNoEvent;
    uint8_t accelerateOff = kNoEvent;
    uint8_t engineOn = kNoEvent;
    uint8_t engineOff = kNoEvent;
    uint8_t swimOn = kNoEvent;
    uint8_t swimOff = kNoEvent;
    uint8_t movementModeChanged = kNoEvent;

    // Entering or leaving a terrain type: kind 0 terrain_pp, 1 terrain_fx.
    struct eTerrainEvent
    {
        uint16_t type = 0;
        uint8_t enter = 0;
        uint8_t event = kNoEvent;
    };
    std::vector<eTerrainEvent> terrainPP;
    std::vector<eTerrainEvent> terrainFX;

    // The event bound to the end of an animation, or to a key such as
    // "texmod_changed"; 255 when none.
    uint8_t AnimationEvent(const eTag& animation) const;
    uint8_t MappedEvent(const char* key) const;
    // The first row of the kind's table for the type and direction; 255 when none.
    uint8_t TerrainEvent(int kind, int type, bool enter) const;
};

// The description of the entity type named by the tags (the "Props" tags
// and the definition name).
const eTypeDescription* FindTypeDescription(const eTags& tags);

// The event context of an entity; a number, a name or a component it
// carries is valid while its flag is set.
class eInfo
{
public:
    enum eFlag : uint32_t { FlagData = 1u << 17, FlagComponent = 1u << 25, FlagName = 1u << 27 };

    explicit eInfo(eGameEntity* entity) : entity(entity) {}

    void SetData(float value)
    {
        data = value;
        flags |= FlagData;
    }
    void SetName(const eTag& value)
    {
        name = value;
        flags |= FlagName;
    }
    void SetComponent(const void* value, const eTag& valueName)
    {
        component = value;
        componentName = valueName;
        flags |= FlagComponent;
    }

    // Runs the event's actions; nothing for 255 or without an entity.
    void RaiseEventIfAny(uint8_t event);
    void RaiseEvent(uint8_t event);
    void RaiseMappedEvent(const char* key);

    eGameEntity* entity = nullptr;
    eGameEntity* other = nullptr;
    // The actor's breakable component (an Actor::eComponent) and its name.
    const void* component = nullptr;
    eTag componentName;
    float data = 0.0f;
    eTag name;
    uint32_t flags = 0;
};

class eEntityHandler
{
public:
    explicit eEntityHandler(eGameEntity& entity) : m_entity(entity) {}
    eEntityHandler(const eEntityHandler&) = delete;
    eEntityHandler& operator=(const eEntityHandler&) = delete;

    void SetInactive(bool inactive) { m_inactive = inactive; }
    // Whether the handler's need of a per-quant update changed: it holds no
    // calls, delays or bone watchers, so it never needs one.
    bool UpdateActive() { return false; }
    void OnMoved() {}
    bool HasPendingWork() const { return false; }
    void Quant() {}
    void OnDestroyed() {}
    void Reinitialise() {}
    // The block is skipped with a warning naming the file.
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer) const;

    eInteractionFlags flags;

private:
    eGameEntity& m_entity;
    bool m_inactive = false;
};

} // namespace Interaction
