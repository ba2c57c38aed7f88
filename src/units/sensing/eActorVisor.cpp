/*
 * Gives a unit its eyes: each visor joins a vision profile to a source of position and direction,
 * which is a bone, a weapon's line of sight or a fixed point. Read sets the names and the profile,
 * then ResolveBone must find the bone in the actual skeleton before a bone eye is ready. The
 * placer reaches visors through three installed functions that pass them as untyped pointers,
 * changing their counts and lending them profiles. IsActive brings together the profile, the eye,
 * the counts and the owner's sensor.
 */
#include "units/sensing/eActorVisor.h"

#include "animation/eBone.h"
#include "data/eSDLReader.h"
#include "entity/eSkeleton.h"
#include "entity/physics/ePlacement.h"
#include "units/actor/eActor.h"
#include "units/eActorParts.h"
#include "units/sensing/eActorVision.h"
#include "units/weapons/eLineOfSight.h"

#include <cmath>

namespace Actor {

namespace {

constexpr const char* kSource = "eActorVisor";

// Compares addresses, not names: a private profile is never in the list.
bool IsListed(const eVision* vision)
{
    for (const eVision* listed : Vision::Profiles())
        if (listed == vision)
            return true;
    return false;
}

// The kind bit must be tested before the cast, since other entities have no sensor.
eVisors* VisorsOf(eGameEntity& entity)
{
    if (!(entity.GetKind() & eEntity::KindActor))
        return nullptr;
    return static_cast<eActor&>(entity).GetSensor().GetVisors();
}

// The pointer leaves as void* and comes back to the two functions below, which cast it to eVisor;
// nothing else may be passed to them.
void* FindVisor(eGameEntity& actor, const eTag& name)
{
    eVisors* visors = VisorsOf(actor);
    return visors ? visors->Find(name) : nullptr;
}

// A which of 0 changes the occupants, any other value the places.
void CountVisor(void* visor, int which, int delta)
{
    eVisor& v = *static_cast<eVisor*>(visor);
    uint16_t& count = which == 0 ? v.occupantCount : v.placeCount;
    // A count never wraps below zero: an unmatched leave would make the
    // visor look manned forever.
    if (delta < 0 && count < uint16_t(-delta))
        count = 0;
    else
        count = uint16_t(int(count) + delta);
}

// Lends the profile of the occupant's first visor. Without an occupant, or with one that has no
// visors, the profile is dropped and the visor stops being ready.
void SetVisorVision(void* visor, eGameEntity* occupant)
{
    eVisor& v = *static_cast<eVisor*>(visor);
    eVision* vision = nullptr;
    if (occupant)
        if (eVisors* visors = VisorsOf(*occupant); visors && visors->Count() > 0)
            vision = visors->At(0).GetVision();
    v.SetVision(vision);
}

} // namespace

eVisor::eVisor() = default;

// The profile is held by a plain pointer, so its reference has to be given back by hand.
eVisor::~eVisor()
{
    SetVision(nullptr);
}

void eVisor::SetVision(eVision* vision, bool lineOfSight)
{
    // Setting the same profile keeps the present line-of-sight record, even when the flag asks for
    // a new one.
    if (vision == m_vision)
        return;
    eRefPtr<eVision>::Assign(m_vision, vision);
    m_lineOfSight.reset();
    if (lineOfSight)
        m_lineOfSight = std::make_unique<eLineOfSight>(false);
}

void eVisor::Read(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string key = reader.ReadIdentifier(true);
        if (key == "bone") {
            boneName = eTag(reader.ReadString());
        } else if (key == "vision") {
            // A quoted string names a shared profile; anything else is read as a private body.
            if (reader.Peek(SDL::kString)) {
                const std::string profile = reader.ReadString();
                eVision* found = Vision::FindVision(eTag(profile));
                if (!found)
                    reader.RaiseError(kSource, __LINE__, "Vision \"" + profile + "\" not found");
                SetVision(found);
            } else {
                // A listed profile is shared, so reading a body into it would change it for every
                // other holder. A private one may be read into again.
                if (m_vision && IsListed(m_vision))
                    reader.RaiseError(kSource, __LINE__, "Cannot overload predefined vision");
                if (!m_vision) {
                    // The visor holds the only reference to its own profile.
                    eVision* own = new eVision();
                    SetVision(own);
                }
                m_vision->Read(reader);
            }
        } else {
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

// The bone pointer belongs to the skeleton, so this must run again when the skeleton is replaced.
// Clearing it first leaves no stale bone when there is no skeleton or no bone name.
void eVisor::ResolveBone(const eActor& actor)
{
    m_eyeBone = nullptr;
    if (eSkeleton* skeleton = actor.GetSkeleton(); skeleton && !boneName.IsEmpty())
        m_eyeBone = skeleton->FindBone(boneName);
}

void eVisor::SetFixedEye(const Vector3& eye)
{
    m_fixedEye[0] = eye.x;
    m_fixedEye[1] = eye.y;
    m_fixedEye[2] = eye.z;
    m_hasFixedEye = true;
}

bool eVisor::IsReady() const
{
    if (!m_vision)
        return false;
    // Once a record exists it alone decides; a bone or fixed eye does not make up for a missing
    // aim.
    if (m_lineOfSight)
        return m_lineOfSight->HasAim();
    return m_eyeBone || m_hasFixedEye;
}

bool eVisor::IsActive() const
{
    if (!IsReady())
        return false;
    // A visor with two places and nobody in them is off, while one with no places needs no
    // occupant.
    if (placeCount != 0 && occupantCount == 0)
        return false;
    if (std::fabs(m_vision->hFov) < 0.00001f)
        return false;
    if (const eActor* owner = GetOwnerActor())
        return owner->GetSensor().disabled == 0;
    return true;
}

// Climbs to the topmost bone, which is the skeleton itself when the bone is attached to one. A
// fixed eye has no bone and so no owner, which lets IsActive skip the sensor check.
eActor* eVisor::GetOwnerActor() const
{
    if (!m_eyeBone)
        return nullptr;
    eBone* root = m_eyeBone;
    while (root->GetParent())
        root = root->GetParent();
    const eSkeleton* skeleton = dynamic_cast<const eSkeleton*>(root);
    eEntity* entity = skeleton ? skeleton->GetOwner() : nullptr;
    if (!entity || !(entity->GetKind() & eEntity::KindActor))
        return nullptr;
    return static_cast<eActor*>(entity);
}

// The fixed eye wins over the line of sight, and that over the bone; with none of them the result
// is the origin.
Vector3 eVisor::GetEyePosition() const
{
    if (m_hasFixedEye)
        return Vector3(m_fixedEye[0], m_fixedEye[1], m_fixedEye[2]);
    if (m_lineOfSight)
        return m_lineOfSight->GetAimPoint();
    if (!m_eyeBone)
        return Vector3(0.0f, 0.0f, 0.0f);
    return m_eyeBone->GetWorldPosition();
}

Vector3 eVisor::GetEyeDirection() const
{
    // A human looks along the body's X axis, so animation of the eye bone does not turn the view.
    if (const eActor* owner = GetOwnerActor(); owner && (owner->GetKind() & eEntity::KindHuman))
        return owner->GetPlacement().X;
    if (m_lineOfSight)
        return m_lineOfSight->aimBoneFrame.X;
    if (!m_eyeBone)
        return Vector3(1.0f, 0.0f, 0.0f);
    return m_eyeBone->GetWorldMatrix().X;
}

eVisor* eVisors::Find(const eTag& name) const
{
    if (name.IsEmpty())
        return nullptr;
    for (const std::unique_ptr<eVisor>& visor : m_visors)
        if (visor->name == name)
            return visor.get();
    return nullptr;
}

// An empty name is never found, so each call with one appends another visor. The reference stays
// valid as the list grows, because the visors are allocated separately.
eVisor& eVisors::Take(const eTag& name)
{
    if (eVisor* visor = Find(name))
        return *visor;
    m_visors.push_back(std::make_unique<eVisor>());
    m_visors.back()->name = name;
    return *m_visors.back();
}

void eVisors::Assign(const eVisors& other)
{
    // Without this test, Clear would empty the source before it is copied.
    if (&other == this)
        return;
    Clear();
    for (const std::unique_ptr<eVisor>& from : other.m_visors) {
        auto copy = std::make_unique<eVisor>();
        copy->name = from->name;
        copy->occupantCount = from->occupantCount;
        copy->placeCount = from->placeCount;
        copy->boneName = from->boneName;
        // The copy shares the profile by reference and starts without a line-of-sight record; a
        // fixed eye is not carried over either.
        copy->SetVision(from->GetVision());
        // This still points to the source's bone until ResolveBones runs for the new actor.
        copy->m_eyeBone = from->m_eyeBone;
        m_visors.push_back(std::move(copy));
    }
}

void eVisors::ResolveBones(const eActor& actor)
{
    for (const std::unique_ptr<eVisor>& visor : m_visors)
        visor->ResolveBone(actor);
}

void InstallVisorPlacement()
{
    Entity::ePlacerServices& services = Entity::PlacerServices();
    services.findVisor = &FindVisor;
    services.countVisor = &CountVisor;
    services.setVisorVision = &SetVisorVision;
}

// Clears the same three entries that InstallVisorPlacement fills.
void RemoveVisorPlacement()
{
    Entity::ePlacerServices& services = Entity::PlacerServices();
    services.findVisor = nullptr;
    services.countVisor = nullptr;
    services.setVisorVision = nullptr;
}

} // namespace Actor
