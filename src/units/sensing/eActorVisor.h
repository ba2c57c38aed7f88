// A visor: one eye of a unit's sensor, an eye bone of the unit's skeleton
// tied to a vision profile. The sensor owns a list of them and asks each
// whether it can see, where it is and where it looks; the placer counts the
// places bound to a visor and their occupants, and an eyes-lending place
// lends the host's visor its occupant's profile. A visor made for a point
// rather than a unit (the cover search's threat point) has a fixed eye and
// no bone. Main thread only.
#pragma once

#include "core/eTag.h"

#include <cstdint>
#include <memory>
#include <vector>

class eActor;
class eBone;
class eGameEntity;
class eSDLReader;
struct Vector3;

namespace Actor {

class eVision;
class eLineOfSight;

class eVisor
{
public:
    eVisor();
    ~eVisor();
    eVisor(const eVisor&) = delete;
    eVisor& operator=(const eVisor&) = delete;

    // Reads "bone" and "vision" keys (a quoted profile name, or a profile
    // body of its own).
    void Read(eSDLReader& reader);
    // Takes a reference to the profile (null drops it); nothing at all when
    // it is the current one. A new profile drops the line-of-sight record,
    // and with lineOfSight a new one in plain mode comes with it.
    void SetVision(eVision* vision, bool lineOfSight = false);
    // The record through which the visor looks along its weapon's aim, or null.
    eLineOfSight* GetLineOfSight() const { return m_lineOfSight.get(); }
    eVision* GetVision() const { return m_vision; }

    void ResolveBone(const eActor& actor);
    eBone* GetEyeBone() const { return m_eyeBone; }
    // An eye at the point with no bone, looking along +x, owned by no actor.
    void SetFixedEye(const Vector3& eye);
    // A profile and an eye (a bone or a fixed one).
    bool IsReady() const;
    // Ready, manned when it has bound places, a field of view, and the
    // owner's sensor on.
    bool IsActive() const;
    // The actor whose skeleton the eye bone belongs to, or null.
    eActor* GetOwnerActor() const;
    Vector3 GetEyePosition() const;
    Vector3 GetEyeDirection() const;

    eTag name;
    uint16_t occupantCount = 0;
    uint16_t placeCount = 0;
    eTag boneName;

private:
    friend class eVisors;
    eVision* m_vision = nullptr;
    std::unique_ptr<eLineOfSight> m_lineOfSight;
    eBone* m_eyeBone = nullptr;
    float m_fixedEye[3] = {0.0f, 0.0f, 0.0f};
    bool m_hasFixedEye = false;
};

class eVisors
{
public:
    eVisor* Find(const eTag& name) const;
    // The visor of that name, made and appended when missing.
    eVisor& Take(const eTag& name);
    void Clear() { m_visors.clear(); }
    // Copies names, counts, profiles and bones of a description's visors.
    void Assign(const eVisors& other);
    void ResolveBones(const eActor& actor);
    size_t Count() const { return m_visors.size(); }
    eVisor& At(size_t index) const { return *m_visors[index]; }

private:
    std::vector<std::unique_ptr<eVisor>> m_visors;
};

// Fills the placer's visor entries (find by name through the sensor's
// visors, count places and occupants, lend an occupant's eyes).
void InstallVisorPlacement();
void RemoveVisorPlacement();

} // namespace Actor
