/*
 * Moves locomotives and the cars coupled to them along rail trajectories. A locomotive's Quant
 * settles gear and blocking, then TrainStep moves it and goes on from car to car through the
 * links, closing the gap between couplers; cars without a locomotive roll out from one end.
 * FitToGround places a car by its two bogies, for which AttachToRails finds the rails. A coupling
 * is a pair of records, one in each chassis, made and released together. SetupWheels has to find
 * pivots and couplers before Bind can restore links. The counter s_walk marks visited cars, so
 * that rings end.
 */
#include "units/chassis/eChassisRailway.h"

#include "animation/eBone.h"
#include "animation/eIkBone.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eTextHelpers.h"
#include "core/XRnd.h"
#include "core/eWorldScale.h"
#include "data/eDDABinders.h"
#include "data/eDDAFunction.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "entity/interaction/eInteractionInfo.h"
#include "geometry/eMatrix.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisFunctions.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eChassisMath.h"
#include "units/chassis/eLocomotionPath.h"
#include "units/chassis/eTrajectory.h"
#include "units/eActorParts.h"
#include "units/extenders/eRailway.h"
#include "geometry/eSignedZeros.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <strings.h>

namespace Actor {

namespace {

// The order must match kKeywordNames, as registration adds the array index to KW_Locomotive.
// LoadBlock also relies on the first and last value to tell its own keywords from foreign ones.
enum : int32_t { KW_Locomotive = 1078, KW_Links, KW_Gear, KW_Warmingup };
constexpr const char* kKeywordNames[] = {"Locomotive", "Links", "Gear", "Warmingup"};
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[std::size(kKeywordNames)];
eChassisRegistration g_railwayKind;

using Core::kMetre;
// The scene writer's mask bit that leaves links between entities out.
constexpr uint32_t kSaveNoLinks = 0x80;
constexpr float kLinkReach = 1.0f * kMetre;

float Dt()
{
    return float(eQuantControl::Instance().GetQuantPeriod());
}

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

bool NearZero(float x)
{
    return std::fabs(x) < 0.00001f;
}

// Sign with a dead zone: -0.2 gives -1, 0.000005 gives 0. Gear and speed are compared through it,
// so a speed that is mere rounding counts as standing.
int DeadSign(float x)
{
    return x < -0.00001f ? -1 : (x > 0.00001f ? 1 : 0);
}

Vector2 Flat(const Vector3& v)
{
    return Vector2(v.x, v.y);
}

Vector2 Unit2(const Vector2& v, const Vector2& fallback)
{
    const float sq = v.x * v.x + v.y * v.y;
    if (sq <= 0.00001f * 0.00001f)
        return fallback;
    const float length = std::sqrt(sq);
    return Vector2(v.x / length, v.y / length);
}

// An upright frame facing the horizontal heading.
void UprightFrame(Matrix34& out, const Vector2& heading, const Vector3& at)
{
    const Vector2 h = Unit2(heading, Vector2(1.0f, 0.0f));
    // Y is X turned a quarter to the left: the heading (0, 1) gives Y = (-1, 0, 0).
    out.X = Vector3(h.x, h.y, 0.0f);
    out.Y = Vector3(-h.y, h.x, 0.0f);
    out.Z = Vector3(0.0f, 0.0f, 1.0f);
    out.T = at;
    // A heading of (1, 0) makes -h.y a negative zero, which this turns into a plain one.
    ClearNegativeZeros(out);
}

eChassisRailway* RailwayOf(eGameEntity* entity)
{
    return RailwayChassisOf(entity);
}

} // namespace

// The number of the latest walk over coupled cars, shared by all railway chassis. A car whose
// m_walk equals it has been visited in that walk.
uint32_t eChassisRailway::s_walk = 0;

bool eChassisRailway::eBogie::OnRails() const
{
    return railway.Get() != nullptr;
}

// Null for a missing entity, for one that is not an actor, and for an actor with no chassis or one
// of another kind. The other methods use it to tell whether a partner can be coupled at all.
eChassisRailway* RailwayChassisOf(const eGameEntity* entity)
{
    if (!entity || !(entity->GetKind() & eEntity::KindActor))
        return nullptr;
    eChassis& chassis = static_cast<const eActor*>(entity)->GetChassis();
    return chassis.IsPresent() ? dynamic_cast<eChassisRailway*>(&chassis) : nullptr;
}

eChassisRailway::eChassisRailway() = default;

eChassisRailway::~eChassisRailway()
{
    // The partners hold pointers to this car's coupler bones, so their records must be cleared
    // before the car goes. Each bogie then gives back the lock that AttachToRails took on its
    // rail.
    ReleaseAllLinks();
    for (eBogie* bogie : {&front, &back})
        if (Entity::eRailway* rail = bogie->railway.Get())
            rail->Lock(false);
}

eChassis* eChassisRailway::CopyFrom(const eChassis& prototype, int mode)
{
    eChassisVehicle::CopyFrom(prototype, mode);
    if (const eChassisRailway* from = dynamic_cast<const eChassisRailway*>(&prototype)) {
        // Only the two configured bits and the gear are taken over. Blocked and placing describe
        // the running state of one car, and links belong to particular neighbours, so none of
        // these are copied.
        railFlags = uint8_t((railFlags & ~(RailLocomotive | RailWarmingUp)) |
                            (from->railFlags & (RailLocomotive | RailWarmingUp)));
        railGear = from->railGear;
    }
    return this;
}

// ---- text

bool eChassisRailway::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0)
        return eChassisVehicle::LoadBlock(phase, reader);
    int32_t keyword = 0;
    {
        // The scope is closed before the base class reads, so that the railway keywords do not
        // hide its own. A keyword outside this range is put back for it.
        eSDLKeywordScope scope(reader, g_keywords);
        if (reader.Peek(SDL::kKeyword)) {
            keyword = reader.ReadKeyword();
            if (keyword < KW_Locomotive || keyword > KW_Warmingup) {
                reader.UngetToken();
                keyword = 0;
            }
        }
    }
    switch (keyword) {
    case KW_Locomotive:
        railFlags = reader.ReadInteger() != 0 ? (railFlags | RailLocomotive) : (railFlags & ~RailLocomotive);
        return true;
    case KW_Warmingup:
        railFlags = reader.ReadInteger() != 0 ? (railFlags | RailWarmingUp) : (railFlags & ~RailWarmingUp);
        return true;
    case KW_Gear:
        // Any integer is accepted and reduced to a direction: 5 becomes 1, -3 becomes -1.
        railGear = std::clamp<int32_t>(reader.ReadInteger(), -1, 1);
        return true;
    case KW_Links:
        // Only ids are stored here. The partners may not exist yet, so Bind looks them up; until
        // then a record has an id but no partner.
        links.clear();
        while (reader.Peek(SDL::kNumber)) {
            eLink link;
            link.id = uint16_t(reader.ReadInteger());
            links.push_back(link);
        }
        return true;
    default:
        break;
    }
    const bool handled = eChassisVehicle::LoadBlock(phase, reader);
    // A body saved moving is placed by its train step: the narrow rail search
    // and the kept speed hold until its first move.
    if (std::fabs(speed) >= 0.00001f)
        railFlags |= RailPlacing;
    return handled;
}

void eChassisRailway::CheckLocomotion(const eSDLReader& reader, const eLocomotionParams& raw) const
{
    // Equal times are refused as well: 3000 for both raises the error, with the values shown as 3
    // s.
    if (raw.brakeTime >= raw.stopTime)
        reader.RaiseError("eChassisRailway", __LINE__,
                          (Core::format("BrakeTime (%1% s) must be below StopTime (%2% s): the train would never brake") %
                           (raw.brakeTime / 1000.0f) % (raw.stopTime / 1000.0f))
                              .str());
}

void eChassisRailway::Save(eSDLWriter& writer, const eChassis* reference) const
{
    eChassisVehicle::Save(writer, reference);
    writer.PushKeywords(g_keywords);
    const auto value = [&](int32_t keyword, int32_t number) {
        writer.OpenBlock(keyword);
        writer.WriteInteger(number);
        writer.Apply(eSDLWriter::BlockEndLine);
    };
    if (railFlags & RailLocomotive)
        value(KW_Locomotive, 1);
    if (railFlags & RailWarmingUp)
        value(KW_Warmingup, 1);
    if (railGear != 0)
        value(KW_Gear, railGear);
    if (!(Scene::GetSaveContentMask() & kSaveNoLinks)) {
        // The ids are gathered first so that a car without living partners writes no empty block.
        // Coupler bones are not saved; LinkWith finds them again by distance.
        std::vector<uint16_t> ids;
        for (const eLink& link : links)
            if (eGameEntity* partner = link.partner.Get())
                ids.push_back(uint16_t(partner->GetSlotId()));
        if (!ids.empty()) {
            writer.OpenBlock(KW_Links);
            writer.Apply(eSDLWriter::Hex);
            for (uint16_t id : ids)
                writer.WriteInteger(int32_t(id));
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    }
    writer.PopKeywords();
}

// The order of the values below is a format of its own: SetDriveState reads them back by position,
// so both methods have to change together.
void eChassisRailway::GetDriveState(eDriveState& state) const
{
    eChassisVehicle::GetDriveState(state);
    // The placing bit is not kept: a load sets it again from the saved speed.
    state.counters.push_back(int32_t(railFlags & RailBlocked));
    state.counters.push_back(int32_t(trainSignals));
    state.counters.push_back(brakeArmed ? 1 : 0);
    state.counters.push_back(brakeDeadline);
    state.values.push_back(moveTarget.x);
    state.values.push_back(moveTarget.y);
    for (const eBogie* bogie : {&front, &back}) {
        state.values.push_back(bogie->parameter);
        state.values.push_back(bogie->change);
    }
}

void eChassisRailway::SetDriveState(const eDriveState& state)
{
    eChassisVehicle::SetDriveState(state);
    // These are the numbers of counters and values the base class must have stored before the
    // railway's part. The blocked bit is then counters[11], the move target values[8] and
    // values[9], the bogies values[10] to values[13].
    const size_t c = 11, v = 8;
    // A state too short for the railway part leaves the present fields untouched; counters and
    // values are tested separately.
    if (state.counters.size() >= c + 4) {
        railFlags = uint8_t((railFlags & ~RailBlocked) | (state.counters[c] & RailBlocked));
        trainSignals = uint32_t(state.counters[c + 1]);
        brakeArmed = state.counters[c + 2] != 0;
        brakeDeadline = state.counters[c + 3];
    }
    if (state.values.size() >= v + 6) {
        moveTarget = Vector2(state.values[v], state.values[v + 1]);
        front.parameter = state.values[v + 2];
        front.change = state.values[v + 3];
        back.parameter = state.values[v + 4];
        back.change = state.values[v + 5];
    }
}

// ---- reflection

void eChassisRailway::DescribeProperties()
{
    eChassisVehicle::DescribeProperties();
    bool locomotive = IsLocomotive();
    if (DDA::PropertyBool("locomotive", locomotive))
        railFlags = locomotive ? (railFlags | RailLocomotive) : (railFlags & ~RailLocomotive);
    bool warming = (railFlags & RailWarmingUp) != 0;
    // The signal goes out only on a real change, and the bit is set first because SendWarmSignal
    // reads it to choose between on and off.
    if (DDA::PropertyBool("warmingup", warming) && warming != ((railFlags & RailWarmingUp) != 0)) {
        railFlags = warming ? (railFlags | RailWarmingUp) : (railFlags & ~RailWarmingUp);
        SendWarmSignal();
    }
    // A direct call binds its arguments to locals and acts once the call is complete. An invoked
    // function object brings stored arguments instead; both ways end in PerformGear. LinkState
    // below follows the same pattern.
    switch (DDA::Function("Gear", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        int mode = 0;
        float speedKmh = 0.0f;
        DDA::PropertyInt("mode", mode);
        DDA::PropertyFloat("speed", speedKmh);
        if (DDA::IsCallDone())
            PerformGear(mode, speedKmh);
        break;
    }
    case DDA::FunctionInvoke:
        if (const eFunctionGear* object = dynamic_cast<const eFunctionGear*>(DDA::InvokedObject()))
            PerformGear(object->mode, object->speed);
        break;
    default:
        break;
    }
    switch (DDA::Function("LinkState", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        eTag linkName;
        bool brake = false;
        DDA::PropertyTag("linkName", linkName);
        DDA::PropertyBool("brake", brake);
        if (DDA::IsCallDone())
            PerformLinkState(linkName, brake);
        break;
    }
    case DDA::FunctionInvoke:
        if (const eFunctionLinkState* object = dynamic_cast<const eFunctionLinkState*>(DDA::InvokedObject()))
            PerformLinkState(object->linkName, object->brake);
        break;
    default:
        break;
    }
}

void eChassisRailway::PerformGear(int mode, float speedKmh)
{
    if (mode == 1)
        railGear = 1;
    else if (mode == 2)
        railGear = -1;
    // Converts km/h to world units per millisecond with 20 units to the metre: 36 km/h is 10 m/s,
    // which gives 0.2.
    if (std::fabs(speedKmh) >= 0.00001f)
        SetMovementSpeed(speedKmh / 180.0f);
}

void eChassisRailway::PerformLinkState(const eTag& linkName, bool brake)
{
    eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
    eBone* bone = skeleton ? skeleton->FindBone(linkName) : nullptr;
    // Only bones that SetupWheels collected as couplers are accepted; another bone of the skeleton
    // is ignored even if the name fits it.
    if (!bone || std::find(linkBones.begin(), linkBones.end(), bone) == linkBones.end())
        return;
    if (brake) {
        for (eLink& link : links)
            if (link.ownBone == bone)
                ReleaseLink(link);
        // The coupler is free at once: a middle car left driven by the train
        // would otherwise count it linked until a train step of its own.
        RemoveEmptyLinks();
        // Must follow the release, because ReleaseLink arms the volumes of both couplers again.
        // Hiding the bones then keeps LinkWith from using this coupler, since it skips its own
        // invisible ones.
        SetCouplerVolume(bone, false);
        WalkBones(bone, [](eBone& b) { b.SetVisibility(false); });
    } else {
        SetCouplerVolume(bone, true);
        WalkBones(bone, [](eBone& b) { b.SetVisibility(true); });
    }
}

void eChassisRailway::SendWarmSignal()
{
    if (!owner)
        return;
    Interaction::eInfo info(owner);
    info.SetName(eTag((railFlags & RailWarmingUp) ? "on" : "off"));
    info.RaiseMappedEvent("warm");
}

// ---- links

void eChassisRailway::SetCouplerVolume(eBone* bone, bool armed) const
{
    if (!owner || !bone)
        return;
    // The volume is found by the coupler bone's name; a coupler without such a volume is left
    // alone.
    if (Entity::eVolume* volume = owner->GetVolumes().FindByName(bone->GetNameTag()))
        volume->SetFlag(2, armed);
}

eChassisRailway* eChassisRailway::PartnerChassis(const eLink& link) const
{
    return RailwayOf(link.partner.Get());
}

// A record is identified by partner and own coupler together, so the same neighbour on another
// coupler counts as a different link.
eChassisRailway::eLink* eChassisRailway::FindLinkTo(const eGameEntity& other, eBone* ownBone)
{
    for (eLink& link : links)
        if (link.partner.Get() == &other && link.ownBone == ownBone)
            return &link;
    return nullptr;
}

// Clears both halves of a coupling and arms both couplers again. The own record is only blanked,
// not erased, because callers run through the list while calling this; they remove the empty
// records afterwards.
void eChassisRailway::ReleaseLink(eLink& link)
{
    eGameEntity* partner = link.partner.Get();
    if (partner && link.ownBone) {
        SetCouplerVolume(link.ownBone, true);
        if (eChassisRailway* other = RailwayOf(partner)) {
            other->SetCouplerVolume(link.partnerBone, true);
            // The partner's half is the record that points back at this owner through the coupler
            // named in this link. Left in place, it would keep pointers to bones of a car no
            // longer attached.
            for (eLink& back : other->links)
                if (back.partner.Get() == owner && back.ownBone == link.partnerBone) {
                    back.partner = nullptr;
                    back.partnerBone = back.ownBone = nullptr;
                    back.id = 0;
                }
            other->RemoveEmptyLinks();
        }
    }
    link.partner = nullptr;
    link.partnerBone = link.ownBone = nullptr;
    link.id = 0;
}

void eChassisRailway::ReleaseAllLinks()
{
    for (eLink& link : links)
        ReleaseLink(link);
    links.clear();
}

void eChassisRailway::RemoveEmptyLinks()
{
    // A record with an id but no partner is not empty: it comes from a load and still waits for
    // Bind.
    links.erase(std::remove_if(links.begin(), links.end(),
                               [](const eLink& link) { return !link.partner.Get() && link.id == 0; }),
                links.end());
}

// Couples at the first pair of couplers close enough and makes one pair per call. This car is the
// one that moves; the other stays where it is.
bool eChassisRailway::LinkWith(eGameEntity& other)
{
    eChassisRailway* partner = RailwayOf(&other);
    if (!owner || !partner || partner == this)
        return false;
    for (eBone* s : linkBones) {
        if (!s->IsVisible())
            continue;
        for (eBone* o : partner->linkBones) {
            const Vector3& sp = s->GetWorldPosition();
            const Vector3& op = o->GetWorldPosition();
            const float dx = op.x - sp.x, dy = op.y - sp.y;
            // Measured on the ground only, height is ignored. A gap of exactly one metre does not
            // couple.
            if (dx * dx + dy * dy >= kLinkReach * kLinkReach)
                continue;
            // The car is shifted by the gap between the couplers, then fitted to the rails. With
            // its own coupler at x = 100 and the other at x = 108 it moves by 8.
            const Vector3 shifted(owner->GetPosition().x + dx, owner->GetPosition().y + dy, owner->GetPosition().z);
            const Vector3 forward = owner->GetPlacement().X;
            FitToGround(owner->Placement(), &shifted, &forward);
            // Each half is looked up before it is added, so coupling the same two again creates no
            // duplicates and completes a missing half.
            if (!FindLinkTo(other, s)) {
                eLink link;
                link.partner = &other;
                link.partnerBone = o;
                link.ownBone = s;
                links.push_back(link);
            }
            if (!partner->FindLinkTo(*owner, o)) {
                eLink link;
                link.partner = owner;
                link.partnerBone = s;
                link.ownBone = o;
                partner->links.push_back(link);
            }
            // Coupled couplers are disarmed on both cars; ReleaseLink arms them again.
            SetCouplerVolume(s, false);
            partner->SetCouplerVolume(o, false);
            owner->UpdatePlacement(3, 1);
            return true;
        }
    }
    return false;
}

void eChassisRailway::OnMessage(int type, intptr_t a, intptr_t b)
{
    eChassisVehicle::OnMessage(type, a, b);
}

// ---- walks

bool eChassisRailway::BeginVisit(uint32_t walk)
{
    // True on the first visit in the given walk. Walk numbers are raised before use, so the first
    // walk is number 1.
    if (m_walk == walk)
        return false;
    m_walk = walk;
    return true;
}

// Searches depth first over the links and stops at the first locomotive. Along the way endCar
// receives the last visited car with a free coupler; from the middle car of A-B-C it would be A
// and then C. It stays as passed in when no such car is met.
eChassisRailway* eChassisRailway::FindLocomotive(const eChassisRailway* from, eChassisRailway*& endCar)
{
    // One walk mark for the whole search: a ring of cars ends at the car it
    // started from.
    const uint32_t walk = ++s_walk;
    struct eStep
    {
        static eChassisRailway* Visit(eChassisRailway& car, const eChassisRailway* from, eChassisRailway*& end,
                                      uint32_t walk)
        {
            if (!car.BeginVisit(walk))
                return nullptr;
            // Tested before the free coupler, so a locomotive is returned and not noted as an end.
            if (car.IsLocomotive())
                return &car;
            if (car.links.size() != car.linkBones.size())
                end = &car;
            for (const eLink& link : car.links) {
                eGameEntity* partner = link.partner.Get();
                if (!partner || (from && partner == from->owner))
                    continue;
                if (eChassisRailway* next = RailwayOf(partner))
                    if (eChassisRailway* found = Visit(*next, &car, end, walk))
                        return found;
            }
            return nullptr;
        }
    };
    return eStep::Visit(*this, from, endCar, walk);
}

// Tells whether another car's TrainStep is to move this one. It decides who drives a set of cars
// that has no locomotive, so that not all of them start a step.
bool eChassisRailway::IsDrivenByTrain()
{
    // A car with all couplers in use sits in the middle and leaves driving to the others.
    if (links.size() == linkBones.size())
        return true;
    eChassisRailway* end = nullptr;
    if (FindLocomotive(nullptr, end))
        return true;
    // Of two ends without a locomotive, the one with the higher actor id drives. With ends 5 and
    // 9, car 5 finds 9 and waits, while car 9 finds 5 last and moves the train. A single car finds
    // itself and is not driven.
    return end && end->owner && owner && end->owner->GetActorId() > owner->GetActorId();
}

// Returns the outermost bogie of the train on the side of the given one: the front bogie gives the
// train's end ahead, the back bogie the end behind.
eChassisRailway::eBogie* eChassisRailway::FindTrainEnd(eBogie& reference)
{
    if (!reference.pivot)
        return &reference;
    const Vector3 r = reference.pivot->GetWorldPosition();
    const auto distance = [&](eBone* bone) {
        const Vector3& p = bone->GetWorldPosition();
        return Vector3(p.x - r.x, p.y - r.y, p.z - r.z).Length();
    };
    eBone* s = nullptr;
    float best = -1.0f;
    // The coupler farthest from the reference bogie is on the wrong side. With the bogie at 3 and
    // couplers at 5 and -5 the distances are 2 and 8, so the walk leaves through the one at 5.
    for (eBone* bone : linkBones) {
        const float d = distance(bone);
        if (d > best) {
            best = d;
            s = bone;
        }
    }
    const uint32_t walk = ++s_walk;
    BeginVisit(walk);
    eChassisRailway* car = this;
    for (;;) {
        const eLink* next = nullptr;
        for (const eLink& link : car->links)
            if (link.partner.Get() && link.ownBone != s) {
                next = &link;
                break;
            }
        if (!next)
            break;
        eChassisRailway* partner = RailwayOf(next->partner.Get());
        if (!partner || !partner->BeginVisit(walk))
            break;
        // The coupler entered by is excluded next, which keeps the walk going outwards. It ends at
        // a car with no further partner or at one already visited.
        s = next->partnerBone;
        car = partner;
    }
    if (car == this)
        return &reference;
    const auto far = [&](const eBogie& bogie) { return bogie.pivot ? distance(bogie.pivot) : -1.0f; };
    // The last car may be coupled either way round, so its outer bogie is chosen by distance
    // rather than by name.
    return far(car->front) > far(car->back) ? &car->front : &car->back;
}

// ---- rails

Entity::eRailway* eChassisRailway::FindRailway(const Vector2& point, Vector2& closest, float radius)
{
    return Entity::eRailway::FindNearest(point, radius, closest);
}

// Finds the nearest rail for each bogie from the pivot's present world position and stores the
// track parameter there. A bogie that finds none is left without a rail, which CheckSlopeFall
// takes as having left the track.
void eChassisRailway::AttachToRails()
{
    if (!owner)
        return;
    if (!owner->IsSpawned())
        OnIdentityChanged();
    for (eBogie* bogie : {&front, &back}) {
        const Trajectory::Basic* previous = nullptr;
        // The old track has to be noted before the rail is dropped, since the parameter change
        // below depends on it. Unlocking here pairs with the lock taken when the rail was stored.
        if (Entity::eRailway* rail = bogie->railway.Get()) {
            previous = rail->GetActiveTrajectory();
            rail->Lock(false);
        }
        bogie->railway = nullptr;
        if (!bogie->pivot) {
            flags |= FlagBroken;
            continue;
        }
        // A locomotive being placed by its own step has to find the rail within a quarter of a
        // metre; other cases may reach a full metre.
        const float radius = ((railFlags & (RailPlacing | RailLocomotive)) == (RailPlacing | RailLocomotive))
                                 ? 0.25f * kMetre
                                 : 1.0f * kMetre;
        Vector2 closest;
        Entity::eRailway* rail = FindRailway(Flat(bogie->pivot->GetWorldPosition()), closest, radius);
        if (!rail)
            continue;
        bogie->railway = rail;
        rail->Lock(true);
        const Trajectory::Basic* track = rail->GetActiveTrajectory();
        const float t = track->GetParameter(closest);
        // The advance on the same track: from 0.40 to 0.42 is 0.02, and its sign tells which way
        // the bogie runs. After a change of track the old parameter means nothing, so the change
        // is 0 and LookAhead waits for another step.
        bogie->change = track == previous ? t - bogie->parameter : 0.0f;
        bogie->parameter = t;
    }
}

// Computes the placement of the car from the points of its two bogies on the rails. It also
// changes the chassis, as it attaches the bogies and turns them.
bool eChassisRailway::FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction)
{
    if (!owner)
        return false;
    if (IsBroken())
        return eChassisVehicle::FitToGround(out, position, direction);
    const Vector3 p = position ? *position : owner->GetPosition();
    const Vector2 h = direction ? Unit2(Flat(*direction), facing) : facing;
    eSkeleton* skeleton = owner->GetSkeleton();
    const Matrix34 saved = skeleton ? skeleton->GetLocalMatrix() : Matrix34();
    // The skeleton is put at the wanted place for a moment, because AttachToRails reads world
    // positions of the pivots. Otherwise the rails would be sought under the old place. The matrix
    // is restored once the points are known.
    if (skeleton) {
        Matrix34 temporary;
        UprightFrame(temporary, h, p);
        skeleton->SetLocalMatrix(temporary);
    }
    AttachToRails();
    Vector3 points[2];
    int i = 0;
    for (eBogie* bogie : {&front, &back}) {
        // A bogie takes its point from the track, without a rail from its pivot, and without a
        // pivot from the wanted position.
        Vector2 at(p.x, p.y);
        if (Entity::eRailway* rail = bogie->railway.Get())
            rail->GetActiveTrajectory()->GetPoint(bogie->parameter, at);
        else if (bogie->pivot)
            at = Flat(bogie->pivot->GetWorldPosition());
        points[i++] = Vector3(at.x, at.y, GroundHeight(at.x, at.y));
    }
    if (skeleton)
        skeleton->SetLocalMatrix(saved);
    // The body points from the back bogie to the front one. If both points coincide, the wanted
    // heading is kept.
    const Vector2 f = Unit2(Vector2(points[0].x - points[1].x, points[0].y - points[1].y), h);
    UprightFrame(out, f, Vector3(0.0f, 0.0f, 0.0f));
    // Turns the offset measured in SetupWheels into world directions. With pivots at 60 and -40
    // along the body the offset is -10, so the origin is put 10 behind the middle of the bogies.
    const Vector3 offset(out.X.x * pivotOffset.x + out.Y.x * pivotOffset.y + out.Z.x * pivotOffset.z,
                        out.X.y * pivotOffset.x + out.Y.y * pivotOffset.y + out.Z.y * pivotOffset.z, 0.0f);
    const float x = (points[0].x + points[1].x) * 0.5f + offset.x;
    const float y = (points[0].y + points[1].y) * 0.5f + offset.y;
    out.T = Vector3(x, y, GroundHeight(x, y));
    for (eBogie* bogie : {&front, &back}) {
        Entity::eRailway* rail = bogie->railway.Get();
        if (!rail || !bogie->turning)
            continue;
        // A track may run against the car. Turning its direction around keeps the bogie within a
        // quarter turn of the body.
        Vector2 d = rail->GetActiveTrajectory()->Direction(bogie->parameter);
        if (f.x * d.x + f.y * d.y < 0.0f)
            d = Vector2(-d.x, -d.y);
        // Rounding can push the product slightly past 1, for which acos would give NaN.
        const float c = std::clamp(f.x * d.x + f.y * d.y, -1.0f, 1.0f);
        // The sign comes from the side the track bends to: body (1, 0) and track (0.8, 0.6) give
        // about -0.64 radians.
        bogie->turning->SetValue(float(DeadSign(f.y * d.x - f.x * d.y)) * std::acos(c));
    }
    return true;
}

void eChassisRailway::SetupWheels()
{
    eChassisVehicle::SetupWheels();
    eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
    // The bones belong to the old skeleton and are dropped, while rail, parameter and change are
    // kept: the rail is still locked for the bogie and AttachToRails has to release it.
    front = eBogie{nullptr, nullptr, front.parameter, front.change, front.railway};
    back = eBogie{nullptr, nullptr, back.parameter, back.change, back.railway};
    sideRods.clear();
    linkBones.clear();
    if (!skeleton)
        return;
    front.pivot = skeleton->FindBone(eTag("pivot_front"));
    back.pivot = skeleton->FindBone(eTag("pivot_back"));
    front.turning = dynamic_cast<eRevoluteBone*>(front.pivot);
    back.turning = dynamic_cast<eRevoluteBone*>(back.pivot);
    if (front.pivot && back.pivot) {
        Matrix34 inverse;
        // The pivots are measured in the skeleton's own space, so the offset does not depend on
        // where the car stands. If the matrix cannot be inverted, the former offset remains.
        if (Matrix34::Invert(inverse, skeleton->GetWorldMatrix())) {
            const Vector3 a = inverse.TransformPoint(front.pivot->GetWorldPosition());
            const Vector3 b = inverse.TransformPoint(back.pivot->GetWorldPosition());
            pivotOffset = Vector3(-(a.x + b.x) * 0.5f, -(a.y + b.y) * 0.5f, 0.0f);
        }
    }
    // A side rod needs both a point bone below the wheel and a guide bone in the skeleton, named
    // after the wheel; wheels lacking either get none.
    for (const WheelBone& wheel : wheels) {
        const std::string name = wheel.bone->GetNameTag().Str();
        eBone* point = wheel.bone->FindBone(eTag(("point_" + name).c_str()));
        eBone* guide = skeleton->FindBone(eTag(("guide_" + name).c_str()));
        if (point && guide)
            sideRods.push_back({point, guide});
    }
    // Every bone whose name starts with "link", in any case, is a coupler. The number found
    // matters elsewhere: a car with as many links as couplers counts as a middle car.
    WalkBones(skeleton, [&](eBone& bone) {
        if (strncasecmp(bone.GetNameTag().CStr(), "link", 4) == 0)
            linkBones.push_back(&bone);
    });
    // Records whose couplers are gone with the old skeleton.
    for (eLink& link : links)
        if (link.ownBone && std::find(linkBones.begin(), linkBones.end(), link.ownBone) == linkBones.end())
            ReleaseLink(link);
    RemoveEmptyLinks();
}

void eChassisRailway::RotateWheels(float distance)
{
    eChassisVehicle::RotateWheels(distance);
    (void)sideRods;
}

void eChassisRailway::Bind()
{
    eChassisVehicle::Bind();
    if (!owner)
        return;
    if (!front.pivot || !back.pivot)
        flags |= FlagBroken;
    // A saved game's body and bogies come back as saved: re-linking would
    // shift a car by the rounding between its couplers and change the
    // bogies' last parameter change, which the next look-ahead reads.
    const bool loaded = driveStateLoaded;
    // Taken before any linking, as LinkWith moves the car and every attach rewrites the parameters
    // of the bogies.
    const Matrix34 savedPlacement = owner->GetPlacement();
    const float savedBogies[4] = {front.parameter, front.change, back.parameter, back.change};
    AttachToRails();
    for (eLink& link : links) {
        if (link.id == 0 || link.partner.Get())
            continue;
        const uint16_t id = link.id;
        eGameEntity* other = Scene::FindEntityById(id);
        // An id is tried once. Cleared here, the record counts as empty and is dropped, while
        // LinkWith adds complete records for a partner that was found.
        link.id = 0;
        if (!other) {
            Core::LogWarning("eChassisRailway", __LINE__,
                             Core::format("ChassisRailway: can't find entity to link to (0x%x)") % int(id));
            continue;
        }
        // The partner may still hold the id of this car. It is cleared because LinkWith creates
        // both halves, and the partner's own Bind has nothing left to resolve.
        if (eChassisRailway* partner = RailwayOf(other)) {
            for (eLink& back : partner->links)
                if (back.id == uint16_t(owner->GetSlotId()))
                    back.id = 0;
            partner->RemoveEmptyLinks();
        }
        // LinkWith compares world positions of couplers, so the partner's placement is brought up
        // to date first.
        other->UpdatePlacement(3, 1);
        LinkWith(*other);
    }
    RemoveEmptyLinks();
    const Vector3& x = owner->GetPlacement().X;
    // The heading is taken from the body unless one was loaded, and not from a body standing so
    // steeply that its axis has no direction on the ground.
    if (!driveStateLoaded && x.x * x.x + x.y * x.y > 0.00001f)
        facing = Unit2(Vector2(x.x, x.y), facing);
    if (loaded) {
        owner->Placement() = savedPlacement;
    } else {
        FitToGround(owner->Placement(), nullptr, nullptr);
    }
    owner->UpdatePlacement(3, 1);
    if (loaded) {
        // The bogies need their rails at the restored place, but attaching computes parameter and
        // change anew; the saved numbers are therefore written back after it.
        AttachToRails();
        front.parameter = savedBogies[0];
        front.change = savedBogies[1];
        back.parameter = savedBogies[2];
        back.change = savedBogies[3];
    }
    SendWarmSignal();
}

void eChassisRailway::TakeHeadingFromEntity(int placementFlags, intptr_t second)
{
    eChassisVehicle::TakeHeadingFromEntity(placementFlags, second);
    // A car put somewhere from outside comes to a stop there. With the placing bit set the motion
    // survives, as for a car loaded while moving.
    if (!(railFlags & RailPlacing)) {
        speed = 0.0f;
        velocity = Vector3(0.0f, 0.0f, 0.0f);
    }
}

void eChassisRailway::StopMotion()
{
    eChassisVehicle::StopMotion();
    if (flags & FlagCollisionTrack)
        RemoveCollisionTrack();
}

// Called when physics takes the car over and when it gives it back. At the start the couplings are
// let go; at the end the car is either put back on the rails or marked as derailed.
void eChassisRailway::OnSimulationChanged(bool started)
{
    if (started) {
        ReleaseAllLinks();
        signals = SignalBrake;
        if (flags & FlagCollisionTrack)
            RemoveCollisionTrack();
        return;
    }
    eChassisVehicle::OnSimulationChanged(started);
    if (!owner)
        return;
    // Only a car that has come to rest within 5 degrees of upright is tried on the rails.
    if (owner->GetPlacement().Z.z >= std::cos(0.08726646f)) {
        const uint8_t saved = railFlags;
        // Without the locomotive bit AttachToRails searches the full metre for a locomotive too,
        // and the placing bit keeps TakeHeadingFromEntity from clearing the motion.
        railFlags = uint8_t((railFlags & ~RailLocomotive) | RailPlacing);
        if (!(saved & RailLocomotive)) {
            ReleaseAllLinks();
            // A car that is not a locomotive tries the entities in turn and stops at the first it
            // can couple with.
            for (const auto& [id, entity] : Scene::EntitiesById())
                if (entity != owner && LinkWith(*entity))
                    break;
        }
        AttachToRails();
        const Vector3& x = owner->GetPlacement().X;
        SetPlacement(Flat(owner->GetPosition()), Vector2(x.x, x.y));
        // Puts the locomotive bit back as it was and clears placing; the remaining bits keep what
        // happened to them in between.
        railFlags = uint8_t((saved & RailLocomotive) | (railFlags & ~(RailLocomotive | RailPlacing)));
        if (front.OnRails() && back.OnRails())
            return;
    }
    eTags tags = owner->GetTags();
    // The tag is added just to an entity that already has tags, and not a second time.
    if (tags.Size() > 0 && !tags.Contains(eTag("derailed"))) {
        tags.Insert(eTag("derailed"));
        owner->SetTags(tags);
    }
    ReleaseAllLinks();
}

bool eChassisRailway::CheckSlopeFall()
{
    if (!owner)
        return true;
    // With both bogies on rails the base class decides. Otherwise the car has run off: a standing
    // one just stays put, a moving one is handed to physics. A true result tells Quant and
    // DriveQuant to do nothing more.
    if (front.OnRails() && back.OnRails() && !IsBroken())
        return eChassisVehicle::CheckSlopeFall();
    if (velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f)
        return true;
    return owner->StartSimulation(true, "StartPhysicsOnRailEnd");
}

// ---- driving

void eChassisRailway::DriveQuant()
{
    if (CheckSlopeFall() || !owner || owner->IsSimulating())
        return;
    const bool forward = (manualBits & ManualForward) != 0, backward = (manualBits & ManualBackward) != 0;
    // Both keys together count like neither and put the gear to 0, which lets TrainStep brake.
    if (forward != backward) {
        railGear = forward ? 1 : -1;
        if (IsManual())
            railFlags &= ~RailBlocked;
    } else {
        railGear = 0;
    }
}

bool eChassisRailway::BrakeTimerFires()
{
    const int32_t now = Now();
    // The first call fires at once and sets the deadline one period plus a random part ahead, so
    // that locomotives started together do not all look ahead in the same quant.
    if (!brakeArmed) {
        brakeArmed = true;
        const float shift = XRnd::Fraction("rnd:ttg.shift");
        brakeDeadline = now + int32_t(shift * float(kLookAheadPeriod)) + kLookAheadPeriod;
        return true;
    }
    if (now < brakeDeadline)
        return false;
    // Counted from the old deadline, not from now, so a late call does not shift the rhythm.
    brakeDeadline += kLookAheadPeriod;
    return true;
}

void eChassisRailway::MakeBrakeTimerDue()
{
    const int32_t now = Now();
    // Pulls the deadline to the present, so that the next quant looks ahead again. A timer not yet
    // armed needs no help, since its first call fires anyway.
    if (brakeArmed && brakeDeadline - now >= 1)
        brakeDeadline = now;
}

void eChassisRailway::Quant()
{
    driveStateLoaded = false;
    if (!owner || CheckSlopeFall())
        return;
    // Gear and blocked bit have to be settled before TrainStep, which reads both.
    if (IsLocomotive()) {
        if (manualBits != 0) {
            DriveQuant();
            CheckLimitAhead();
        } else if (BrakeTimerFires() && railGear != 0) {
            LookAhead();
        }
        if (!owner->IsOperatable())
            railGear = 0;
        TrainStep(nullptr, nullptr, &signals);
        return;
    }
    // A standing car has nothing to do by itself. It starts when the step of a neighbour reaches
    // it and gives it a velocity.
    if (std::fabs(velocity.x) <= 0.00001f && std::fabs(velocity.y) <= 0.00001f && std::fabs(velocity.z) <= 0.00001f)
        return;
    if (IsDrivenByTrain()) {
        // The step of the train left the signals in trainSignals; the car takes them over in its
        // own quant.
        signals = trainSignals;
        return;
    }
    TrainStep(nullptr, nullptr, &signals);
}

// Moves this car and then its partners, so that each follows a neighbour already in its new place.
// A null puller marks the car that starts the step.
void eChassisRailway::TrainStep(eChassisRailway* puller, const eLink* link, const uint32_t* pullerSignals)
{
    if (!owner)
        return;
    // The starting car opens a walk; every car moves once in it.
    if (!puller)
        ++s_walk;
    // The counter is read afresh in each car, so nothing called from here may open another walk:
    // cars already moved would not be recognised and would move again.
    if (!BeginVisit(s_walk))
        return;
    const float dt = Dt();
    float v = 0.0f, d = 0.0f;
    // A locomotive goes by its own gear and speed even when another car pulls it. Speeding up is
    // limited to the movement speed in both directions.
    if (IsLocomotive()) {
        if (railGear != 0 && !IsBlocked()) {
            speed = std::clamp(speed + float(railGear) * acceleration * dt, -movementSpeed, movementSpeed);
        } else if (!NearZero(speed)) {
            const float step = brakeDeceleration * dt;
            // Limited at zero so that braking ends in a stop: at 0.003 with a step of 0.005 the
            // speed becomes 0, not -0.002.
            speed = speed > 0.0f ? std::max(speed - step, 0.0f) : std::min(speed + step, 0.0f);
        }
        v = speed;
        d = speed * dt;
    } else if (puller && link) {
        // The length of a velocity has no sign, so the direction has to come from the gap between
        // the couplers below.
        const float s = puller->velocity.Length();
        speed = s;
        if (s < 0.00001f) {
            speed = 0.0f;
            v = s;
        } else if (link->partnerBone && link->ownBone) {
            // The record is the puller's: its own bone is the puller's coupler.
            const Vector3& pb = link->ownBone->GetWorldPosition();
            const Vector3& cb = link->partnerBone->GetWorldPosition();
            const Vector3& f = owner->GetPlacement().X;
            // The gap along this car's own heading is the distance to travel, so errors do not add
            // up over time. With the puller's coupler at 105 and its own at 100 a car heading
            // along +x moves 5; one facing the other way moves -5 and runs backwards.
            const float t = (pb.x - cb.x) * f.x + (pb.y - cb.y) * f.y + (pb.z - cb.z) * f.z;
            d = std::fabs(t) < 0.00001f ? 0.0f : t;
            v = d < 0.0f ? -s : s;
        }
    } else {
        if (!NearZero(speed)) {
            // A car on its own has no gear and rolls out with the weaker-named stop rate instead
            // of the brake rate.
            const float step = stopDeceleration * dt;
            speed = speed > 0.0f ? std::max(speed - step, 0.0f) : std::min(speed + step, 0.0f);
            v = speed;
            d = speed * dt;
        }
    }
    if (NearZero(speed)) {
        speed = 0.0f;
    } else {
        railFlags |= RailPlacing;
        const Vector3& x = owner->GetPlacement().X;
        // FitToGround gets no direction below and falls back on this heading, so it must be set
        // first.
        facing = Unit2(Vector2(x.x, x.y), facing);
        const Vector3 at(owner->GetPosition().x + x.x * d, owner->GetPosition().y + x.y * d,
                         owner->GetPosition().z + x.z * d);
        FitToGround(owner->Placement(), &at, nullptr);
        railFlags &= ~RailPlacing;
        RotateWheels(d);
        owner->UpdatePlacement(3, 1);
    }
    if (puller) {
        // A pulled car passes on its own signals field to the next one, and that holds what its
        // last Quant copied. Signals therefore travel down the train with some delay.
        trainSignals = pullerSignals ? *pullerSignals : 0;
    } else {
        const bool moving = std::fabs(v) >= 0.00001f;
        uint32_t bits = signals & ~uint32_t(SignalAccelerate | SignalBrake | SignalMoving | SignalBackward);
        if (moving)
            bits |= SignalMoving;
        if (moving && v < 0.0f)
            bits |= SignalBackward;
        // Accelerating means moving below the top speed in the direction of the gear.
        if (moving && std::fabs(v) < movementSpeed && DeadSign(float(railGear)) == DeadSign(v))
            bits |= SignalAccelerate;
        // Any mismatch of gear and motion shows the brake: gear 0 at speed 0.1 does, gear 0 at
        // standstill does not.
        if (DeadSign(float(railGear)) != DeadSign(v))
            bits |= SignalBrake;
        signals = bits;
    }
    const Vector3& x = owner->GetPlacement().X;
    // Has to be set before the partners are stepped, since they take their speed from it. It
    // follows the heading after the move.
    velocity = Vector3(x.x * v, x.y * v, x.z * v);
    PredictAlongRails(false);
    for (size_t i = 0; i < links.size(); ++i) {
        eGameEntity* partner = links[i].partner.Get();
        if (!partner || partner->IsSimulating() || (puller && partner == puller->owner))
            continue;
        if (eChassisRailway* next = RailwayOf(partner))
            next->TrainStep(this, &links[i], &signals);
    }
    // Empty records are removed only after the loop, as the partners were handed addresses of
    // entries in this list.
    RemoveEmptyLinks();
}

void eChassisRailway::CheckLimitAhead()
{
    if (railGear == 0 || manualBits == 0 || !owner)
        return;
    // The bit is worked out anew on each call, so the train is free again as soon as the limit no
    // longer stands in its way.
    railFlags &= ~RailBlocked;
    eBogie* end = FindTrainEnd(railGear > 0 ? front : back);
    if (!end || !end->pivot)
        return;
    const Vector3& x = owner->GetPlacement().X;
    const Vector3& at = end->pivot->GetWorldPosition();
    const float sign = railGear > 0 ? 1.0f : -1.0f;
    // The point tested lies one unit beyond the leading pivot of the whole train, not of the
    // locomotive.
    Vector2 p(at.x + sign * x.x, at.y + sign * x.y);
    const Vector2 q = Flat(owner->GetPosition());
    const uint32_t saved = flags;
    // The flag is cleared for the test so that the map limits apply, then restored without undoing
    // other flags changed meanwhile.
    flags &= ~uint32_t(FlagIgnorePatherBounds);
    KeepInsideMapLimits(p, q);
    flags = (flags & ~uint32_t(FlagIgnorePatherBounds)) | (saved & FlagIgnorePatherBounds);
    // If the point comes back as the locomotive's own position, there is no way on and TrainStep
    // will brake.
    if (std::fabs(p.x - q.x) <= 0.00001f && std::fabs(p.y - q.y) <= 0.00001f)
        railFlags |= RailBlocked;
}

// Follows the tracks ahead of the train's leading bogie and sets the blocked bit if the line ends
// or costs too much within stopping distance. TrainStep brakes while the bit is set.
void eChassisRailway::LookAhead()
{
    if (!owner)
        return;
    eBogie* end = FindTrainEnd(railGear > 0 ? front : back);
    if (!end)
        return;
    // Without a change of parameter the direction on the track is unknown. The timer is made due
    // so that the question is asked again after the next step.
    if (end->change == 0.0f) {
        MakeBrakeTimerDue();
        return;
    }
    Entity::eRailway* rail = end->railway.Get();
    const Trajectory::Basic* track = rail ? rail->GetActiveTrajectory() : nullptr;
    if (!track) {
        railFlags |= RailBlocked;
        return;
    }
    railFlags &= ~RailBlocked;
    const float q = float(kLookAheadPeriod);
    const float maxSpeed = GetMaxSpeed();
    // The stopping distance, plus the way covered until the next look while accelerating, plus a
    // margin from 15 at rest to 40 at full speed, so 27.5 at half speed.
    float length = speed * speed / (2.0f * brakeDeceleration) + q * (std::fabs(speed) + 0.5f * acceleration * q) +
                   15.0f + (maxSpeed > 0.0f ? (40.0f - 15.0f) * std::fabs(speed) / maxSpeed : 0.0f);
    float x = end->parameter;
    float k = end->change;
    // A line of segments joined in a ring ends after as many tracks as there are.
    for (size_t hops = 0; hops <= Entity::eRailway::List().size(); ++hops) {
        const float e = k > 0.0f ? 1.0f : 0.0f;
        const float trackLength = track->GetLength();
        // What remains of the distance after the end of this track; negative if the search ends on
        // it.
        const float left = length - std::fabs(e - x) * trackLength;
        float stop = e;
        if (left < 0.0f && trackLength > 0.0f)
            stop = k > 0.0f ? e + left / trackLength : -left / trackLength;
        const float cost = Pather::PieceCost(*owner, *track, std::min(x, stop), std::max(x, stop));
        if (cost >= 100000.0f) {
            railFlags |= RailBlocked;
            return;
        }
        if (left <= 0.0f)
            return;
        // The last thousandth of the track gives its direction at the end. The next rail is sought
        // 2 units further on, which favours the continuation over the track just left.
        const Vector2 a = track->Point(k > 0.0f ? 0.999f : 0.001f);
        const Vector2 endPoint = track->Point(k > 0.0f ? 1.0f : 0.0f);
        const Vector2 u = Unit2(Vector2(endPoint.x - a.x, endPoint.y - a.y), Vector2(1.0f, 0.0f));
        Vector2 closest;
        Entity::eRailway* next =
            FindRailway(Vector2(endPoint.x + 2.0f * u.x, endPoint.y + 2.0f * u.y), closest, 4.0f);
        if (!next || next == rail || !next->GetActiveTrajectory()) {
            railFlags |= RailBlocked;
            return;
        }
        rail = next;
        track = next->GetActiveTrajectory();
        x = track->GetParameter(closest);
        // Entering near parameter 1 means the next track is run backwards: a closest point at 0.98
        // gives -1.
        k = x > 0.5f ? -1.0f : 1.0f;
        length = left;
    }
    // Reached when the hops are used up before the distance is, which is treated like the end of
    // the line.
    railFlags |= RailBlocked;
}

// Registers where the car will be over the next moments, taken from the shape of the rails, so
// that others can avoid it. Without force this is done at most once per 300 of game time.
void eChassisRailway::PredictAlongRails(bool force)
{
    if (!owner)
        return;
    if (!force) {
        if (trackThrottle != 0 && Now() < trackThrottle)
            return;
        trackThrottle = Now() + 300;
    }
    if (std::fabs(velocity.x) <= 0.00001f && std::fabs(velocity.y) <= 0.00001f && std::fabs(velocity.z) <= 0.00001f)
        return;
    std::vector<Vector2> points;
    Vector3 r = owner->GetPosition();
    // The second pass continues on the track that follows, starting one step of velocity beyond
    // the last point. No rail there ends the prediction.
    for (int pass = 0; pass < 2; ++pass) {
        Vector2 c;
        Entity::eRailway* rail = FindRailway(Flat(r), c, 1.0f * kMetre);
        const Trajectory::Basic* track = rail ? rail->GetActiveTrajectory() : nullptr;
        if (!track)
            break;
        float t = track->GetParameter(c);
        // The change of parameter per unit of time, found by projecting a point one velocity ahead
        // onto the same track. It is negative when the car runs towards parameter 0.
        const float g = track->GetParameter(Vector2(c.x + velocity.x, c.y + velocity.y)) - t;
        for (int i = 0; i < 10 && t > 0.0f && t < 1.0f; ++i) {
            // With g at 0.0005 a step covers 0.15: from 0.4 the points lie at 0.55, 0.70, 0.85 and
            // 1.0, where the loop ends.
            t = std::clamp(t + 300.0f * g, 0.0f, 1.0f);
            const Vector2 p = track->Point(t);
            points.push_back(p);
            r.x = p.x;
            r.y = p.y;
        }
        r = Vector3(r.x + velocity.x, r.y + velocity.y, r.z + velocity.z);
    }
    if (!points.empty())
        RegisterCollisionTrack(300, points, owner->GetSize(), velocity.Length());
}

void eChassisRailway::InsertCollisionTrack(const Locomotion::PathCursor& cursor)
{
    (void)cursor;
    // The cursor is not needed because the rails alone decide where the car goes. Force skips the
    // waiting time.
    PredictAlongRails(true);
}

void eChassisRailway::CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag)
{
    (void)flag;
    const size_t n = route.size();
    // The route is stored from the goal back to the start, so it is read in reverse: A, B, C
    // becomes the pieces C to B and B to A. Fewer than two points leave the path empty.
    for (size_t i = 0; i + 1 < n; ++i)
        path.AppendLineIfDistinct(int(i), route[n - 1 - i], route[n - 2 - i]);
}

int eChassisRailway::ExecuteMove(eMoveTask& order, int phase)
{
    // Only a working locomotive takes move orders; cars follow it through their links.
    if (!IsLocomotive() || !owner || !owner->IsOperatable() || IsBroken())
        return StatusRefused;
    const Vector3& x = owner->GetPlacement().X;
    facing = Unit2(Vector2(x.x, x.y), facing);
    const Vector2 p = Flat(owner->GetPosition());
    switch (phase) {
    case PhaseBegin: {
        // The path built from a route ends at the route's first point.
        const Locomotion::Task* last = order.path && !order.path->empty()
                                           ? order.path->At(int(order.path->size()) - 1)
                                           : nullptr;
        // Without a path the target is the present position, so the next PhaseContinue finds the
        // distance 0 and reports done.
        moveTarget = last && last->piece ? last->piece->Point(1.0f) : p;
        // There is no steering: the order comes down to running forwards or backwards, depending
        // on which side of the locomotive the target lies.
        railGear = (moveTarget.x - p.x) * facing.x + (moveTarget.y - p.y) * facing.y > 0.0f ? 1 : -1;
        return StatusRunning;
    }
    case PhaseEnd:
        railGear = 0;
        return StatusDone;
    case PhaseContinue: {
        if (order.cursor && order.path) {
            Locomotion::PathCursor& cursor = *order.cursor;
            const Locomotion::Task* task = cursor.CurrentTask();
            if (task && task->piece && order.path->size() > 1) {
                const Vector2 e = task->piece->Point(1.0f);
                const float along = (e.x - p.x) * facing.x + (e.y - p.y) * facing.y;
                // The index stays on the path's last task.
                if (std::fabs(along) <= std::fabs(Dt() * speed) && cursor.index + 1 < int32_t(order.path->size()))
                    ++cursor.index;
            }
        }
        const float dx = moveTarget.x - p.x, dy = moveTarget.y - p.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        // The gear is dropped when the braking distance reaches the target: at speed 0.2 and a
        // deceleration of 0.0002 that is 100 units before it. TrainStep then brakes at the same
        // rate.
        if (speed * speed / (2.0f * brakeDeceleration) >= distance)
            railGear = 0;
        // Done is reported within one body size of the target, measured in a straight line and
        // possibly while still rolling.
        return distance < owner->GetSize() ? StatusDone : StatusRunning;
    }
    default:
        return StatusRunning;
    }
}

void RegisterRailwayChassis()
{
    for (size_t i = 0; i < std::size(kKeywordNames); ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kKeywordNames[i], KW_Locomotive + int32_t(i));
    RegisterChassis(g_railwayKind, "railway", []() -> eChassis* { return new eChassisRailway(); });
}

void ReleaseRailwayChassis()
{
    // Releases the keywords alone; the kind's record is unlinked by ResetChassisRegistry.
    eSDLKeyword::Release(g_keywords);
}

} // namespace Actor
