// A spawn request: the one way code makes a live entity from a definition at
// run time (dropped items, wrecks, projectiles, script units, effects).
//
// The caller fills the request on its stack with chained setters and calls
// Spawn; a request never asked spawns as it goes out of scope (but not while
// an error unwinds: that spawns nothing). A request spawns at most once once
// a prototype was found; one whose definition is missing stays pending and
// warns again at its end. Definitions with manager value 3 are effects: they
// go to the particle manager and no entity results. Registration with the
// scene comes through Entity::EntityServices. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eVector.h"

#include <cstdint>
#include <string>

class eBone;
class eEntity;

class eEntitySpawn
{
public:
    enum eFlag : uint32_t {
        FlagDone = 0x1,
        FlagPosition = 0x2,
        FlagPositionZ = 0x4,
        FlagBone = 0x8,
        FlagDirection = 0x10,
        FlagOrientByBone = 0x20,
        FlagScale = 0x40,
        FlagManager = 0x80,
        FlagDetached = 0x100,
        FlagPrototype = 0x200,
        FlagHumanModel = 0x400,
        FlagSource = 0x800,
        FlagFreePlace = 0x1000,
    };

    explicit eEntitySpawn(const std::string& definition = std::string());
    ~eEntitySpawn();
    eEntitySpawn(const eEntitySpawn&) = delete;
    eEntitySpawn& operator=(const eEntitySpawn&) = delete;

    eEntitySpawn& SetDefinition(const std::string& name);
    eEntitySpawn& SetPrototype(eEntity* prototype);
    eEntitySpawn& SetPosition(const Vector3& position);
    eEntitySpawn& SetPosition2(float x, float y);
    eEntitySpawn& SetBone(eBone* bone, int32_t orient);
    eEntitySpawn& SetDirection(const Vector3& direction);
    eEntitySpawn& SetScale(float scale);
    eEntitySpawn& SetManager(uint8_t manager);
    eEntitySpawn& SetDetached();
    eEntitySpawn& SetFindFreePlace();
    eEntitySpawn& SetSource(eEntity* source, bool takePosition);
    eEntitySpawn& SetHumanModel(const eTag& model);

    // The new entity, or null (done already, unknown definition, an effect).
    eEntity* Spawn();
    eEntity* Spawn2() { return Spawn(); }
    // Spawn, and the result only when it is of that kind (it stays spawned otherwise).
    eEntity* SpawnGameEntity();
    eEntity* SpawnActor();
    eEntity* SpawnHuman();

    uint32_t GetFlags() const { return m_flags; }
    const std::string& GetDefinition() const { return m_definition; }
    const Vector3& GetPosition() const { return m_position; }

private:
    uint32_t m_flags = 0;
    std::string m_definition;
    // Followed softly: an entity destroyed and swept while the request waits
    // reads null (no source; no prototype, so nothing is spawned).
    SoftLink<eEntity> m_source;
    SoftLink<eEntity> m_prototype;
    Vector3 m_position;
    eBone* m_bone = nullptr;
    Vector3 m_direction;
    int32_t m_orient = 0;
    float m_scale = 1.0f;
    uint8_t m_manager = 0;
    eTag m_humanModel;
    int m_unwinding = 0;
};
