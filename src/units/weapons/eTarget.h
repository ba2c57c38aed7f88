// What a unit aims at, attacks, looks at or works on: nothing, an actor
// (the whole actor or one of its volumes, by name) or a world point.
//
// A target is a value: orders, brains, weapons and squads copy it freely.
// An actor target follows its actor live and holds it by a raw pointer,
// kept valid by registering on the actor's delivery sender (mask 1): the
// actor tells the target when to let go, and the target unregisters before
// it links another actor and when it dies. eTarget lets go on every
// delivery (side or operability changed, made inactive, destroyed);
// eOperationTarget, held by long operations, only when the actor leaves
// play or is destroyed. Main thread, inside quants and scene loading.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"
#include "entity/eDelivery.h"

#include <cstdint>

class eActor;
class eSDLReader;
class eSDLWriter;
class eSyncer;
namespace Entity {
class eVolume;
}

class eTarget : public Entity::Delivery::eReceiver
{
public:
    enum eType : int32_t { TypeNone = 0, TypeActor = 1, TypePoint = 2 };

    eTarget() = default;
    eTarget(const eTarget& other);
    eTarget(eActor* actor, const eTag& volumeName);
    explicit eTarget(const Vector3& point);
    ~eTarget() override;
    eTarget& operator=(const eTarget& other)
    {
        Assign(other);
        return *this;
    }

    // Drops the actor; the position keeps its last point.
    void Clear();
    // A null actor clears the target.
    void SetActor(eActor* actor, const eTag& volumeName);
    void SetActorVolume(eActor* actor, const Entity::eVolume* volume);
    void SetPoint(const Vector3& point);
    void Assign(const eTarget& other);

    eType GetType() const { return m_type; }
    eActor* GetActor() const { return m_actor; }
    const eTag& GetVolumeName() const { return m_volumeName; }
    bool IsNone() const { return m_type == TypeNone; }
    // The actor's position for an actor target, else the stored point.
    Vector3 GetPosition() const;
    // The stored point, whatever the kind: an actor target's position when
    // it was linked or dropped.
    const Vector3& GetStoredPosition() const { return m_position; }
    Entity::eVolume* GetTrackedVolume() const;
    // The tracked volume's world position (refreshed when its bone moved),
    // else the actor's; the stored point for the other kinds.
    Vector3 GetAimPoint() const;
    bool IsOutOfAction() const;

    // The values of the current line (the caller wrote the keyword): none
    // for no target, 1 id "volume" for an actor, 2 x y z for a point.
    void Write(eSDLWriter& writer) const;
    // For a caller whose target is followed by a block or nothing: as Write,
    // and a no target away from the origin as "0 x y z" (its sync state
    // counts the point it kept). ReadInBlock takes either form.
    void WriteInBlock(eSDLWriter& writer) const;
    void ReadInBlock(eSDLReader& reader, uint16_t& missing, eTag& missingVolume);
    void ReadInBlock(eSDLReader& reader);
    // For a caller whose target is followed by numbers: the kept point of no
    // target as a trailing "x y z" (nothing at the origin), read back when
    // the next token is a number.
    void WriteLastPoint(eSDLWriter& writer) const;
    void ReadLastPoint(eSDLReader& reader);
    // Nothing when the next token is no number. An actor id that finds no
    // actor (after the load's renumbering) reads as no target keeping its
    // point; a kind other than 0 to 2 is a fatal data error.
    void Read(eSDLReader& reader);
    // As Read; an actor id that finds no actor yet (an actor the load reads
    // later) is kept in missing (0xffff otherwise) with its volume name.
    void Read(eSDLReader& reader, uint16_t& missing, eTag& missingVolume);
    void WriteSyncState(eSyncer& syncer) const;

    void OnDelivery(const Entity::Delivery::eEvent& event) override;

private:
    void LinkActor(eActor* actor);

    eType m_type = TypeNone;
    Vector3 m_position{0.0f, 0.0f, 0.0f};
    eActor* m_actor = nullptr;
    eTag m_volumeName;
};

class eOperationTarget : public eTarget
{
public:
    using eTarget::eTarget;
    eOperationTarget() = default;
    eOperationTarget(const eOperationTarget& other) : eTarget(other) {}
    eOperationTarget& operator=(const eTarget& other)
    {
        Assign(other);
        return *this;
    }
    eOperationTarget& operator=(const eOperationTarget& other)
    {
        Assign(other);
        return *this;
    }

    // Lets go only when the actor leaves play or is destroyed (bit 1).
    void OnDelivery(const Entity::Delivery::eEvent& event) override;
};

// A reference a scene load read by id (an actor target, an entity): linked
// once the load has made and spawned every entity, in reading order. A
// holder that stops waiting or dies first is forgotten.
class eLoadLink
{
public:
    eLoadLink() = default;
    // A copy waits for nothing: its holder links it at its own step.
    eLoadLink(const eLoadLink&) {}
    eLoadLink& operator=(const eLoadLink&)
    {
        StopAwaiting();
        return *this;
    }
    virtual ~eLoadLink() { StopAwaiting(); }

    // The scene load's link, once every entity is made.
    static void LinkAllLoaded();

protected:
    // Waits for the load's link while a scene load runs; false otherwise.
    bool AwaitLoad();
    void StopAwaiting();
    bool IsAwaiting() const { return m_awaiting; }
    virtual void OnLoaded() = 0;

private:
    bool m_awaiting = false;
};

// An id a scene load read before its entity or actor existed: the load's
// link hands it to its holder's link function, which finds the object.
class eLoadedId final : public eLoadLink
{
public:
    using eLinkFunction = void (*)(void* holder, uint16_t id);

    // Waits with the id (none: 0xffff waits for nothing) while a load runs.
    void Await(uint16_t missing, void* holder, eLinkFunction link);
    void Clear()
    {
        id = 0xffff;
        StopAwaiting();
    }

    uint16_t id = 0xffff;

private:
    void OnLoaded() override;

    void* m_holder = nullptr;
    eLinkFunction m_link = nullptr;
};

// The actor target of an order read before its actor was (a mission text or
// a save listing the unit first): kept by id, and linked at the holder's
// next step. Read during a scene load, every actor target is kept by id,
// whether its actor was read before or not, and linked once the load has
// made and spawned every actor: a target linked earlier would let go at the
// actor's spawning, and one linked at the next step would miss what befell
// the actor meanwhile (his death, his side, his removal). Until then the
// holder writes and counts it as the linked target would.
struct eLoadedTarget : eLoadLink
{
    uint16_t id = 0xffff;
    eTag volume;

    eLoadedTarget() = default;
    // A copy keeps the id for its holder's next step, not the load's link.
    eLoadedTarget(const eLoadedTarget& other) : eLoadLink(other), id(other.id), volume(other.volume) {}
    eLoadedTarget& operator=(const eLoadedTarget& other);
    ~eLoadedTarget();

    // The target's block form (eTarget::ReadInBlock).
    void Read(eSDLReader& reader, eTarget& target);
    // After the holder read target with this id kept: during a scene load,
    // keeps an actor target by id too and waits for the load's link.
    void Await(eTarget& target);
    // Links it when the target is still none; the id is used up either way.
    // True when the kept id named no actor: the actor the order was given
    // on never came, and the order ends as on an actor that left.
    bool Link(eTarget& target);
    void Write(eSDLWriter& writer, const eTarget& target) const;
    void WriteSyncState(eSyncer& syncer, const eTarget& target) const;

private:
    // The scene load's link: a waiting target whose actor exists is linked;
    // one whose actor never came keeps its id for its holder's step to tell.
    void OnLoaded() override;
    void StopWaiting();

    eTarget* m_waiting = nullptr;
};
