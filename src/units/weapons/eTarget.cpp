/*
 * Keeps a target that is nothing, a point or a followed actor, optionally narrowed to one of his
 * volumes by name. A target with an actor is registered with him as a delivery receiver and clears
 * itself on his events, so the link and the registration must change together, which LinkActor
 * does. After letting go, the last position stays behind and is part of the saved and synchronised
 * state. While a scene loads, eLoadedTarget and eLoadedId hold actors by id and wait in a common
 * list until LinkAllLoaded resolves them.
 */
#include "units/weapons/eTarget.h"

#include "core/eCRC32.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eVolume.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kDeliveryMask = 1;
// The bit of the masks sent when an actor leaves play or is destroyed.
constexpr uint32_t kLeftPlayBit = 2;

std::string PointText(const Vector3& p)
{
    return (Core::format("%1% %2% %3%") % p.x % p.y % p.z).str();
}

// Bit for bit: a kept -0 is a point the sync state counts apart from 0.
bool AtOrigin(const Vector3& point)
{
    constexpr float kZero = 0.0f;
    return std::memcmp(&point.x, &kZero, sizeof kZero) == 0 && std::memcmp(&point.y, &kZero, sizeof kZero) == 0 &&
           std::memcmp(&point.z, &kZero, sizeof kZero) == 0;
}

} // namespace

// The copy needs a registration of its own with the actor; Assign makes one, where a copied
// pointer alone would go without.
eTarget::eTarget(const eTarget& other) : Entity::Delivery::eReceiver(other)
{
    Assign(other);
}

eTarget::eTarget(eActor* actor, const eTag& volumeName)
{
    SetActor(actor, volumeName);
}

eTarget::eTarget(const Vector3& point)
{
    SetPoint(point);
}

// Unregisters, or the actor would go on delivering to a destroyed receiver.
eTarget::~eTarget()
{
    Clear();
}

// Expects m_type still to describe the old link, so callers change the type afterwards. It also
// empties the volume name, which has to be set after this call.
void eTarget::LinkActor(eActor* actor)
{
    m_volumeName = eTag();
    if (m_actor) {
        m_actor->Remove(this);
        // Keeps where the actor was left: this is the point a cleared target still holds.
        m_position = GetPosition();
    }
    m_actor = actor;
    if (m_actor)
        m_actor->Add(kDeliveryMask, this);
}

void eTarget::Clear()
{
    // Before the type changes: with TypeNone already set, GetPosition would return the older
    // stored point instead of the actor's position.
    LinkActor(nullptr);
    m_type = TypeNone;
}

// A null actor clears the target. The name must not refer to this target's own m_volumeName, which
// LinkActor empties before the name is copied.
void eTarget::SetActor(eActor* actor, const eTag& volumeName)
{
    if (!actor) {
        Clear();
        return;
    }
    LinkActor(actor);
    m_volumeName = volumeName;
    m_type = TypeActor;
    m_position = actor->GetPosition();
}

void eTarget::SetActorVolume(eActor* actor, const Entity::eVolume* volume)
{
    SetActor(actor, volume ? volume->GetName() : eTag::Empty());
}

void eTarget::SetPoint(const Vector3& point)
{
    LinkActor(nullptr);
    m_type = TypePoint;
    // Written after LinkActor, which stores the old actor's position in the same field.
    m_position = point;
}

void eTarget::Assign(const eTarget& other)
{
    if (&other == this)
        return;
    switch (other.m_type) {
    case TypeActor:
        // A volume that can no longer be found comes through as null, and the copy then follows
        // the actor as a whole.
        SetActorVolume(other.m_actor, other.GetTrackedVolume());
        break;
    case TypePoint:
        SetPoint(other.GetPosition());
        break;
    default:
        Clear();
        break;
    }
    // The stored point, not the actor's position now.
    m_position = other.m_position;
}

Vector3 eTarget::GetPosition() const
{
    if (m_type == TypeActor && m_actor)
        return m_actor->GetPosition();
    return m_position;
}

// Looked up by name on each call, so no pointer to a volume is kept that a change of the actor's
// volumes could leave dangling.
Entity::eVolume* eTarget::GetTrackedVolume() const
{
    if (!m_actor || m_volumeName.IsEmpty())
        return nullptr;
    return m_actor->GetVolumes().FindByName(m_volumeName);
}

// The origin of the tracked volume in the world, or the actor's position when no volume is named
// or the named one is gone.
Vector3 eTarget::GetAimPoint() const
{
    if (m_type != TypeActor || !m_actor)
        return m_position;
    Entity::eVolume* volume = GetTrackedVolume();
    if (!volume)
        return m_actor->GetPosition();
    // A pose change moves the volume: its placement is recomputed once.
    volume->Refresh();
    const Matrix34& world = volume->GetWorldMatrix();
    return world.T;
}

// A point never goes out of action and no target always counts as out. An actor is out when he is
// not operatable, or when the component behind the tracked volume has a state other than 0, even
// if he himself still works.
bool eTarget::IsOutOfAction() const
{
    switch (m_type) {
    case TypePoint:
        return false;
    case TypeActor: {
        if (!m_actor || !m_actor->IsOperatable())
            return true;
        const Entity::eVolume* volume = GetTrackedVolume();
        if (!volume)
            return false;
        const auto* component = static_cast<const Actor::eComponent*>(volume->GetComponent());
        return component && component->state != 0;
    }
    default:
        return true;
    }
}

// No target writes nothing at all; Read recognises that by the missing number. The target must
// therefore not be followed directly by another number.
void eTarget::Write(eSDLWriter& writer) const
{
    switch (m_type) {
    case TypeActor:
        writer.WriteInteger(TypeActor);
        writer.WriteInteger(m_actor ? int32_t(m_actor->GetActorId()) : 0);
        writer.WriteString(m_actor ? std::string(m_volumeName.CStr()) : std::string());
        break;
    case TypePoint:
        writer.WriteInteger(TypePoint);
        // Exact: a loaded game aims where the saved one aimed, to the bit.
        writer.WriteFloatExact(m_position.x);
        writer.WriteFloatExact(m_position.y);
        writer.WriteFloatExact(m_position.z);
        break;
    default:
        break;
    }
}

// Adds the last point of an empty target: one cleared at 10 0 5 writes "0 10 0 5", and one at the
// origin writes nothing. The block's end marks where the optional numbers stop.
void eTarget::WriteInBlock(eSDLWriter& writer) const
{
    if (m_type != TypeNone || AtOrigin(m_position)) {
        Write(writer);
        return;
    }
    writer.WriteInteger(TypeNone);
    WriteLastPoint(writer);
}

void eTarget::ReadInBlock(eSDLReader& reader, uint16_t& missing, eTag& missingVolume)
{
    Read(reader, missing, missingVolume);
    // With an id reported missing the type is also none, but the text held an actor, which is
    // written without a last point.
    if (missing == 0xffff)
        ReadLastPoint(reader);
}

// Drops an actor that cannot be found; the target is then none.
void eTarget::ReadInBlock(eSDLReader& reader)
{
    uint16_t missing = 0xffff;
    eTag volume;
    ReadInBlock(reader, missing, volume);
}

void eTarget::WriteLastPoint(eSDLWriter& writer) const
{
    if (m_type != TypeNone || AtOrigin(m_position))
        return;
    writer.WriteFloatExact(m_position.x);
    writer.WriteFloatExact(m_position.y);
    writer.WriteFloatExact(m_position.z);
}

void eTarget::ReadLastPoint(eSDLReader& reader)
{
    if (m_type != TypeNone || !reader.Peek(SDL::kNumber))
        return;
    Vector3 point;
    point.x = reader.ReadFloat();
    point.y = reader.ReadFloat();
    point.z = reader.ReadFloat();
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
        reader.RaiseError("eTarget", __LINE__, "the last point of no target is not a number");
    m_position = point;
}

void eTarget::Read(eSDLReader& reader)
{
    uint16_t missing = 0xffff;
    eTag volume;
    Read(reader, missing, volume);
}

// Reports an actor that is not there in missing and missingVolume; 0xffff means there is none to
// wait for. Without a number in the stream the target keeps what it held.
void eTarget::Read(eSDLReader& reader, uint16_t& missing, eTag& missingVolume)
{
    missing = 0xffff;
    if (!reader.Peek(SDL::kNumber))
        return;
    const int32_t type = reader.ReadInteger();
    // Checked before the cast, so m_type never takes a value outside the enumeration.
    if (type < TypeNone || type > TypePoint)
        reader.RaiseError("eTarget", __LINE__, (Core::format("target kind %1% is not 0, 1 or 2") % type).str());
    m_type = eType(type);
    if (m_type == TypePoint) {
        m_position.x = reader.ReadFloat();
        m_position.y = reader.ReadFloat();
        m_position.z = reader.ReadFloat();
    } else if (m_type == TypeActor) {
        uint16_t id = Scene::ReadStoredId(reader, 0xffff, "target actor");
        // The id reported as missing is the remapped one, the same that FindActorById is asked for
        // later.
        Scene::RemapActorId(id);
        eActor* actor = id == 0xffff ? nullptr : Scene::FindActorById(id);
        LinkActor(actor);
        // Read even when the actor is absent, to keep the reader in step with what Write put out.
        const std::string name = reader.ReadString();
        if (actor) {
            m_volumeName = eTag(name);
        } else {
            // Nothing to follow: an actor target without its actor would
            // read as the point of no one.
            m_type = TypeNone;
            missing = id;
            missingVolume = eTag(name);
        }
    }
}

// An actor counts by type and id, without his position or the volume name. Otherwise the stored
// point counts, for no target as well, which is why saving keeps that point to the bit.
void eTarget::WriteSyncState(eSyncer& syncer) const
{
    const int32_t type = m_type;
    syncer.Add(&type, sizeof type);
    if (eSyncer::IsTracing())
        eSyncer::Trace("eTarget", __LINE__, "type", type);
    if (m_type == TypeActor && m_actor) {
        const uint16_t id = m_actor->GetActorId();
        syncer.Add(&id, sizeof id);
        if (eSyncer::IsTracing())
            eSyncer::Trace("eTarget", __LINE__, "actor->Uid()", id);
        return;
    }
    // Takes x, y and z as raw bytes and needs them to be the first three floats of Vector3,
    // without gaps.
    syncer.Add(&m_position, sizeof(float) * 3);
    if (eSyncer::IsTracing())
        eSyncer::TraceText("eTarget", __LINE__, "position", PointText(m_position));
}

void eTarget::OnDelivery(const Entity::Delivery::eEvent& event)
{
    (void)event;
    Clear();
}

void eOperationTarget::OnDelivery(const Entity::Delivery::eEvent& event)
{
    // Other events leave the target in place: a mask of 3 clears it, a mask of 1 does not.
    if (event.mask & kLeftPlayBit)
        Clear();
}

namespace {

// The references a scene load kept by id, in reading order.
std::vector<eLoadLink*>& Waiting()
{
    static std::vector<eLoadLink*> waiting;
    return waiting;
}

// The list the load's link walks, while it does.
std::vector<eLoadLink*>*& Linking()
{
    static std::vector<eLoadLink*>* linking = nullptr;
    return linking;
}

} // namespace

// False outside a scene load, and nothing is queued then. The list holds plain pointers, so a
// waiting link must call StopAwaiting before it is destroyed.
bool eLoadLink::AwaitLoad()
{
    StopAwaiting();
    if (Scene::GetLifeState() != Scene::Loading)
        return false;
    m_awaiting = true;
    Waiting().push_back(this);
    return true;
}

void eLoadLink::StopAwaiting()
{
    if (!m_awaiting)
        return;
    m_awaiting = false;
    std::erase(Waiting(), this);
    // Emptied and not erased, since LinkAllLoaded is walking this list by index.
    if (Linking())
        std::replace(Linking()->begin(), Linking()->end(), this, static_cast<eLoadLink*>(nullptr));
}

void eLoadLink::LinkAllLoaded()
{
    std::vector<eLoadLink*> waiting;
    // Whatever starts to wait during the walk lands in the fresh list and is not served in this
    // pass.
    waiting.swap(Waiting());
    // A link may let go of a holder still to come (a squad's new commander
    // dropping its loaded target): its place is emptied then.
    Linking() = &waiting;
    for (size_t i = 0; i < waiting.size(); ++i) {
        eLoadLink* kept = std::exchange(waiting[i], nullptr);
        if (!kept)
            continue;
        // Reset before the call, so that OnLoaded may stop or start waiting again without
        // disturbing the walk.
        kept->m_awaiting = false;
        kept->OnLoaded();
    }
    Linking() = nullptr;
}

// Replaces an earlier wait; 0xffff just cancels it. Outside a load the id is dropped at once and
// the function is not called.
void eLoadedId::Await(uint16_t missing, void* holder, eLinkFunction link)
{
    StopAwaiting();
    id = missing;
    m_holder = holder;
    m_link = link;
    if (id != 0xffff && !AwaitLoad())
        id = 0xffff;
}

void eLoadedId::OnLoaded()
{
    if (id == 0xffff || !m_link)
        return;
    // The id is reset before the function runs, which may therefore call Await on this object
    // again.
    m_link(m_holder, std::exchange(id, uint16_t(0xffff)));
}

// Copies whom to look for but not the waiting, which belongs to the other holder's target. The
// copy is resolved by Link or by an Await of its own.
eLoadedTarget& eLoadedTarget::operator=(const eLoadedTarget& other)
{
    StopWaiting();
    id = other.id;
    volume = other.volume;
    return *this;
}

eLoadedTarget::~eLoadedTarget()
{
    StopWaiting();
}

// The id and volume survive, so Write can still save the unresolved actor.
void eLoadedTarget::StopWaiting()
{
    m_waiting = nullptr;
    StopAwaiting();
}

void eLoadedTarget::Read(eSDLReader& reader, eTarget& target)
{
    target.ReadInBlock(reader, id, volume);
    Await(target);
}

void eLoadedTarget::Await(eTarget& target)
{
    StopWaiting();
    if (Scene::GetLifeState() != Scene::Loading)
        return;
    // An actor read already is kept by id as well: the load's spawning would
    // make a linked target let go of him.
    if (eActor* actor = target.GetType() == eTarget::TypeActor ? target.GetActor() : nullptr) {
        // Taken before Clear, which empties the actor and the volume name.
        id = actor->GetActorId();
        volume = target.GetVolumeName();
        target.Clear();
    }
    if (id == 0xffff)
        return;
    if (AwaitLoad())
        m_waiting = &target;
}

void eLoadedTarget::OnLoaded()
{
    eTarget* target = std::exchange(m_waiting, nullptr);
    if (!target || id == 0xffff)
        return;
    eActor* actor = Scene::FindActorById(id);
    // An actor still absent keeps his id here, so that a later save or Link can use it.
    if (!actor)
        return;
    id = 0xffff;
    // A target set in the meantime wins over the loaded one.
    if (target->IsNone())
        target->SetActor(actor, volume);
}

// True only when an id was held and its actor does not exist. The id is used up either way, so a
// second call returns false.
bool eLoadedTarget::Link(eTarget& target)
{
    StopWaiting();
    if (id == 0xffff)
        return false;
    eActor* actor = Scene::FindActorById(std::exchange(id, uint16_t(0xffff)));
    if (actor && target.IsNone())
        target.SetActor(actor, volume);
    return !actor;
}

// A target set since then is written as it is. Otherwise the unresolved actor is written in the
// form eTarget::Write gives a linked one: kind, id, volume name.
void eLoadedTarget::Write(eSDLWriter& writer, const eTarget& target) const
{
    if (id == 0xffff || !target.IsNone()) {
        target.WriteInBlock(writer);
        return;
    }
    writer.WriteInteger(eTarget::TypeActor);
    writer.WriteInteger(int32_t(id));
    writer.WriteString(volume.Str());
}

// Adds the same bytes as a target linked to that actor, so the state does not depend on whether
// the link has been made yet.
void eLoadedTarget::WriteSyncState(eSyncer& syncer, const eTarget& target) const
{
    if (id == 0xffff || !target.IsNone()) {
        target.WriteSyncState(syncer);
        return;
    }
    const int32_t type = eTarget::TypeActor;
    syncer.Add(&type, sizeof type);
    syncer.Add(&id, sizeof id);
}
