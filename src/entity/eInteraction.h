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

    // The event bound to the end of an animation, or to a key such as
    // "texmod_changed"; 255 when none.
    uint8_t AnimationEvent(const eTag& animation) const;
    uint8_t MappedEvent(const char* key) const;
};

// The description of the entity type named by the tags (the "Props" tags
// and the definition name).
const eTypeDescription* FindTypeDescription(const eTags& tags);

// The event context of an entity: no bullet, no effector, no component.
class eInfo
{
public:
    explicit eInfo(eGameEntity* entity) : entity(entity) {}

    // Runs the event's actions; nothing for 255 or without an entity.
    void RaiseEventIfAny(uint8_t event);
    void RaiseEvent(uint8_t event);
    void RaiseMappedEvent(const char* key);

    eGameEntity* entity = nullptr;
    eGameEntity* other = nullptr;
    uint32_t flags = 0;
};

class eEntityHandler
{
public:
    explicit eEntityHandler(eGameEntity& entity) : m_entity(entity) {}
    eEntityHandler(const eEntityHandler&) = delete;
    eEntityHandler& operator=(const eEntityHandler&) = delete;

    void SetInactive(bool inactive) { m_inactive = inactive; }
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
