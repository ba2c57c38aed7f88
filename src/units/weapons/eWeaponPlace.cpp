/*
 * Runs one weapon mount of an actor: it owns the weapon, hangs the item's entity on a bone, asks
 * the actor's placer for gunners and chargers, and lowers accuracy while the mount moves or turns.
 * SetOwner has to come before Attach, since linking, messages and crew requests go through the
 * actor. An inserted item passes through OnWeaponInserted, which updates the owner's list, links
 * the item and refreshes the aimer; removal unlinks first and then drops the weapon. Save writes
 * what LoadBlock reads back, with times stored as ages or time left so that they fit another
 * clock.
 */
#include "units/weapons/eWeaponPlace.h"

#include "animation/eBone.h"
#include "entity/eSkeleton.h"
#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "animation/eBoneAnimationSystem.h"
#include "entity/interaction/eInteractionInfo.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Actor::Weapon {

namespace {

constexpr const char* kSource = "eWeaponPlace";
// At 20 units to the metre, 36 km/h is 10 metres or 200 units a second, which gives 0.2 units per
// ms.
constexpr float kKmhToUnitsPerMs = 0.0055555557f;
constexpr float kDegPerSecToRadPerMs = 0.000017453294f;
constexpr float kLinearRest = 0.00001f;
// One degree per second; slower turning counts as standing still.
constexpr float kAngularRest = 0.000017453294f;
constexpr float kUnchanged = 0.00001f;
constexpr int32_t kDirectionPeriod = 100;

enum eKeyword : int32_t {
    KW_Rotate = 78,
    KW_Foresight,
    KW_Shooter,
    KW_RestoreIKAfterAim,
    KW_SequentialAim,
    KW_Weapon,
    KW_Ammo,
    KW_LinkBone,
    KW_LinkAnimation,
    KW_Barrels,
    KW_Gunner,
    KW_Charger,
    KW_Basic,
    KW_Type,
    KW_StationaryFiring,
    KW_AccuracyByMotion,
    KW_GunnerHold,
    KW_Firing,
};
// Kept in the order of the enum, since registration derives each id from the index here.
const char* const kNames[] = {"Rotate",   "Foresight", "Shooter",      "RestoreIKAfterAim", "SequentialAim",
                              "Weapon",   "Ammo",      "LinkBone",     "LinkAnimation",     "Barrels",
                              "Gunner",   "Charger",   "Basic",        "Type",              "StationaryFiring",
                              "AccuracyByMotion", "GunnerHold", "Firing"};
static_assert(std::size(kNames) == KW_Firing - KW_Rotate + 1);

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[std::size(kNames)];

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

int32_t Period()
{
    return eQuantControl::Instance().GetQuantPeriod();
}

float AngleBetween(const Vector3& a, const Vector3& b)
{
    const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    const float lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    // A vector without length has no direction, so the angle is 0 instead of a division by zero.
    if (la <= 0.0f || lb <= 0.0f)
        return 0.0f;
    // Rounding can push the cosine of two equal directions just above 1, where acos gives NaN;
    // that would then spread through the speed average into the accuracy.
    const float c = std::clamp((a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb), -1.0f, 1.0f);
    return std::acos(c);
}

Entity::ePlacer::eCrewRequest RequestOf(const char* tag)
{
    Entity::ePlacer::eCrewRequest request;
    request.places.Add(tag);
    return request;
}

void WriteTags(eSDLWriter& writer, const char* key, const Vector3& v)
{
    // The counterpart of the point reader in eAccuracyByMotion::Load: the key, then x, y and z.
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(key);
    writer.WriteFloatExact(v.x);
    writer.WriteFloatExact(v.y);
    writer.WriteFloatExact(v.z);
    writer.Apply(eSDLWriter::BlockEnd);
}

} // namespace

void RegisterPlaceKeywords()
{
    for (size_t i = 0; i < std::size(kNames); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], KW_Rotate + int32_t(i));
}

void ReleasePlaceKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

const eSDLKeyword* PlaceKeywords()
{
    return g_keywords;
}

// ---- speed windows

void eSpeedWindow::Add(int32_t now, float value)
{
    // The average is worked out before old samples are dropped, so a sample that has just passed
    // the window's length still counts this once. Values 1, 3 and 3 at times 0, 100 and 200 give
    // areas of 200 and 300 over a span of 200, an average of 2.5.
    m_samples.push_back({now, value});
    // Trapezoids between neighbouring times; samples that share one time
    // stand as their mean, so a sample never drops out for having come in
    // the same millisecond as the one before (two such alone gave 0).
    float sum = 0.0f;
    bool started = false;
    int32_t prevTime = 0;
    float prevValue = 0.0f;
    // The inner loop moves the index over a run of equal times. Only neighbours are grouped, so
    // samples must arrive in order of time.
    for (size_t i = 0; i < m_samples.size();) {
        const int32_t time = m_samples[i].time;
        float total = 0.0f;
        size_t count = 0;
        for (; i < m_samples.size() && m_samples[i].time == time; ++i, ++count)
            total += m_samples[i].value;
        const float mean = total / float(count);
        if (started)
            sum += (prevValue + mean) * 0.5f * float(time - prevTime);
        else
            sum = 0.0f;
        started = true;
        prevTime = time;
        prevValue = mean;
    }
    const int32_t span = m_samples.back().time - m_samples.front().time;
    // When all samples share one time there is no span to divide by, and their mean stands as the
    // average.
    m_average = span > 0 ? sum / float(span) : prevValue;
    size_t old = 0;
    // The newest sample is never dropped, which keeps the list non-empty. With a length of 500, a
    // sample at 0 goes when one arrives at 600, while one at 400 stays.
    while (old + 1 < m_samples.size() && now - m_samples[old].time > m_length)
        ++old;
    m_samples.erase(m_samples.begin(), m_samples.begin() + std::ptrdiff_t(old));
}

void eSpeedWindow::Write(eSDLWriter& writer, int32_t now) const
{
    // The average is written as well as the samples because it may include some already dropped,
    // so it could not be worked out again from those left.
    writer.WriteFloatExact(m_average);
    for (const eSample& sample : m_samples) {
        writer.WriteInteger(now - sample.time);
        writer.WriteFloatExact(sample.value);
    }
}

void eSpeedWindow::Export(int32_t now, std::vector<float>& out) const
{
    // The layout Import expects: the average, the number of samples, then an age and a value for
    // each.
    out.push_back(m_average);
    out.push_back(float(m_samples.size()));
    for (const eSample& sample : m_samples) {
        out.push_back(float(now - sample.time));
        out.push_back(sample.value);
    }
}

void eSpeedWindow::Import(int32_t now, const float* values, size_t count)
{
    m_samples.clear();
    m_average = count > 0 ? values[0] : 0.0f;
    const size_t samples = count > 1 ? size_t(values[1]) : 0;
    // Stops at the last whole pair if the array is shorter than its stated number of samples: with
    // 5 numbers only the first pair, at places 2 and 3, is taken.
    for (size_t i = 0; i < samples && 3 + 2 * i < count; ++i)
        m_samples.push_back({now - int32_t(values[2 + 2 * i]), values[3 + 2 * i]});
}

void eSpeedWindow::Read(eSDLReader& reader, int32_t now)
{
    m_samples.clear();
    m_average = reader.ReadFloat();
    while (!reader.Peek(SDL::kBlockEnd)) {
        const int32_t age = reader.ReadInteger();
        // Ages must not be negative and must not grow from one sample to the next: 300, 200, 200
        // is accepted, a 250 after that is an error. Add relies on this order.
        if (age < 0 || (!m_samples.empty() && now - age < m_samples.back().time))
            reader.RaiseError(kSource, __LINE__, "speed samples out of order");
        m_samples.push_back({now - age, reader.ReadFloat()});
    }
}

// ---- accuracy by motion

void eAccuracyByMotion::Update(const Vector3& position, const Vector3& direction, int32_t now, int32_t quantPeriod)
{
    // A speed needs two positions, so the first call only notes where the mount is and starts at
    // full accuracy.
    if (!started) {
        prevPosition = position;
        prevDirection = direction;
        lastDirectionTime = now;
        value = 1.0f;
        started = true;
        return;
    }
    const Vector3 moved(position.x - prevPosition.x, position.y - prevPosition.y, position.z - prevPosition.z);
    const float distance = std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z);
    // 10 units covered in a quant of 50 ms give 0.2 units per ms. The lower bound of 1 keeps a
    // zero period from dividing.
    linear.Add(now, distance / float(std::max(1, quantPeriod)));
    prevPosition = position;
    // The direction is sampled at most once in 100 ms, and the angle is divided by the time really
    // passed. Only the net turn counts: a barrel that swings out and back between two samples adds
    // no speed.
    if (now - lastDirectionTime >= kDirectionPeriod) {
        angular.Add(now, AngleBetween(prevDirection, direction) / float(now - lastDirectionTime));
        prevDirection = direction;
        lastDirectionTime = now;
    }
    // Capping the speeds at their maxima keeps the ratios below from passing 1, so neither factor
    // falls below its configured value.
    float lin = std::min(linear.Average(), maxLinearSpeed);
    float ang = std::min(angular.Average(), maxAngularSpeed);
    if (lin < kLinearRest)
        lin = 0.0f;
    if (ang < kAngularRest)
        ang = 0.0f;
    // At rest and already at full accuracy there is nothing to move; otherwise the steps below go
    // on until the value is back at 1.
    if (lin == 0.0f && ang == 0.0f && std::fabs(value - 1.0f) <= kUnchanged)
        return;
    const float a = maxLinearSpeed > 0.0f ? lin / maxLinearSpeed : 0.0f;
    // Goes straight from 1 at rest to the configured factor at top speed: at half the top speed
    // with a factor of 0.6 it is 1 + 0.5 * (0.6 - 1) = 0.8. A maximum of 0 switches this part off,
    // as the ratio is then 0.
    const float tl = 1.0f + a * (byLinearSpeed - 1.0f);
    const float b = maxAngularSpeed > 0.0f ? ang / maxAngularSpeed : 0.0f;
    const float ta = 1.0f + b * (byAngularSpeed - 1.0f);
    // The worse of the two factors counts alone; they are not multiplied together.
    const float target = std::min(tl, ta);
    const float delta = target - value;
    const float w = std::min(byLinearSpeed, byAngularSpeed);
    if (delta <= 0.0f) {
        // The step is sized so that the whole way from 1 down to the lower factor takes
        // disorderTime. With a factor of 0.5, a time of 1000 ms and a quant of 50 ms it is -0.025.
        // Both numbers are negative here, so the larger one is the smaller move and the value
        // cannot overshoot the target.
        const float step = (w - 1.0f) / disorderTime * float(quantPeriod);
        value += delta < step ? step : delta;
    } else {
        // The same on the way up, paced by orderTime, so losing and regaining accuracy can run at
        // different speeds.
        const float step = (1.0f - w) / orderTime * float(quantPeriod);
        value += delta > step ? step : delta;
    }
}

void eAccuracyByMotion::Load(eSDLReader& reader)
{
    // Spreads are divided by these: a factor must lie in (0, 1] and a time
    // above 0, or a shot's spread would be infinite or negative.
    const auto factor = [&reader]() {
        const float v = reader.ReadFloat();
        if (v > 1.0f)
            reader.RaiseError(kSource, __LINE__, "Accuracy must be <= 1");
        // Written as a negated comparison so that NaN, which fails every comparison, is refused
        // too.
        if (!(v > 0.0f))
            reader.RaiseError(kSource, __LINE__, "Accuracy must be above 0");
        return v;
    };
    const auto time = [&reader]() {
        const float v = reader.ReadFloat();
        if (!(v > 0.0f))
            reader.RaiseError(kSource, __LINE__, "Accuracy time must be above 0");
        // Seconds in the data, milliseconds in the record, to match the quant period.
        return v * 1000.0f;
    };
    const auto point = [&reader]() {
        const float x = reader.ReadFloat();
        const float y = reader.ReadFloat();
        return Vector3(x, y, reader.ReadFloat());
    };
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string key = reader.ReadIdentifier(true);
        if (key == "maxlinearspeed")
            maxLinearSpeed = reader.ReadFloat() * kKmhToUnitsPerMs;
        else if (key == "bylinearspeed")
            byLinearSpeed = factor();
        else if (key == "maxangularspeed")
            maxAngularSpeed = reader.ReadFloat() * kDegPerSecToRadPerMs;
        else if (key == "byangularspeed")
            byAngularSpeed = factor();
        else if (key == "disordertime")
            disorderTime = time();
        else if (key == "ordertime")
            orderTime = time();
        else if (key == "value") {
            // The presence of this key marks a saved record as running, so the next Update takes a
            // normal step instead of a first one. It also sets the direction time to now, and a
            // "directiontime" block must therefore come after it, as Save writes them.
            value = reader.ReadFloat();
            started = true;
            lastDirectionTime = Now();
        } else if (key == "prevposition")
            prevPosition = point();
        else if (key == "prevdirection")
            prevDirection = point();
        else if (key == "directiontime") {
            const int32_t age = reader.ReadInteger();
            if (age < 0)
                reader.RaiseError(kSource, __LINE__, "directiontime: negative age");
            lastDirectionTime = Now() - age;
        } else if (key == "linearwindow")
            linear.Read(reader, Now());
        else if (key == "angularwindow")
            angular.Read(reader, Now());
        else
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        reader.ReadBlockEnd();
    }
}

void eAccuracyByMotion::Save(eSDLWriter& writer) const
{
    // Once the mount has moved, its last position and barrel axis and the
    // speed samples are state even at full accuracy: a record started anew
    // at the load took its first step as a fresh start, and a gun turning
    // just after the save lost its accuracy a quant later than the unsaved one.
    if (!started)
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("value");
    writer.WriteFloatExact(value);
    writer.Apply(eSDLWriter::BlockEnd);
    WriteTags(writer, "prevposition", prevPosition);
    WriteTags(writer, "prevdirection", prevDirection);
    // The step reads the speed windows and the time of the last direction
    // sample too: without them a loaded game's accuracy parts from the
    // saved one's while the unit moves.
    const int32_t now = Now();
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("directiontime");
    writer.WriteInteger(now - lastDirectionTime);
    writer.Apply(eSDLWriter::BlockEnd);
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("linearwindow");
    linear.Write(writer, now);
    writer.Apply(eSDLWriter::BlockEnd);
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("angularwindow");
    angular.Write(writer, now);
    writer.Apply(eSDLWriter::BlockEnd);
}

// ---- the place

ePlace::ePlace() : m_gunner(RequestOf("gunner")), m_charger(RequestOf("charger"))
{
    // The places named by the two tags are defaults that a "Gunner" or "Charger" block replaces.
    m_gunner.priority = kGunnerPriority;
    m_charger.priority = kChargerPriority;
}

ePlace::~ePlace()
{
    // Deletes directly, without offering the weapon to the owner for later deletion as DropWeapon
    // does.
    delete m_weapon;
    m_weapon = nullptr;
}

void ePlace::SetOwner(eActor* actor, eMountOwner* owner)
{
    m_actor = actor;
    m_owner = owner;
}

bool ePlace::PlacerUsable() const
{
    // Without an actor, or with a shared placer, no crew can be asked for. HoldGunners,
    // ReserveChargers and CanManGunnerPlaces then answer true, so such a mount does not wait for a
    // crew.
    return m_actor && !m_actor->GetPlacer().IsShared();
}

void ePlace::Attach()
{
    // A weapon read by LoadBlock has only been given its item; linking and announcing it happen
    // here, once the actor is known.
    if (m_weapon && m_weapon->GetItem())
        OnWeaponInserted(*m_weapon->GetItem());
    if (!PlacerUsable())
        return;
    Entity::ePlacer& placer = m_actor->GetPlacer();
    // The requests are set up before RestoreGunners, which gives up on a request whose id is still
    // negative.
    placer.InitCrewRequest(m_gunner, kGunnerPriority);
    placer.InitCrewRequest(m_charger, kChargerPriority);
    RestoreGunners();
}

void ePlace::RestoreGunners()
{
    // A saved game's reservation goes back into the placer as it was, held
    // until the first quant without a target.
    if (!m_restoreGunners || !PlacerUsable() || m_gunner.id < 0)
        return;
    // Both Attach and LoadBlock call this, whichever comes last does the work; clearing the flag
    // makes it happen once.
    m_restoreGunners = false;
    m_actor->GetPlacer().SetCrewRequest(m_gunner, false);
}

bool ePlace::IsGunnerRequestStored() const
{
    if (!PlacerUsable() || m_gunner.id < 0)
        return false;
    // Asks the placer's own list by id instead of the StateGunnersHeld bit, because a reservation
    // can still be stored after that bit has been cleared.
    for (const Entity::ePlacer::eCrewRequest& stored : m_actor->GetPlacer().GetCrewRequests())
        if (stored.id == m_gunner.id)
            return true;
    return false;
}

eWeapon& ePlace::EnsureWeapon()
{
    // Created at first need, so blocks such as "Ammo" can be read before there is an item. The
    // reference is good until DropWeapon.
    if (!m_weapon)
        m_weapon = new eWeapon(*this);
    return *m_weapon;
}

void ePlace::AttachItem(Inventory::eItem& item)
{
    eWeapon& weapon = EnsureWeapon();
    weapon.SetItem(&item, false);
    OnWeaponInserted(item);
    // A saved game's weapon loads as its save says (a loading under way comes
    // back with it): one started here would load an empty rifle the saved
    // game had not begun to load yet.
    if (weapon.GetAmmo().IsEmpty() && m_actor && m_actor->HasActorFlag(eActor::FlagOperatable) &&
        !m_actor->IsOperatableFromSave() && !Scene::IsSavedGameLoad())
        weapon.GetAmmo().AutoReload();
}

void ePlace::OnWeaponInserted(Inventory::eItem& item)
{
    if (!m_weapon)
        return;
    // The weapon must know its actor before RefreshAimer, since the aimer looks for its bone on
    // the actor's skeleton.
    m_weapon->SetActor(m_actor);
    if (m_owner)
        m_owner->RebuildWeapons();
    SetLinked(item, true);
    m_weapon->RefreshAimer();
    if (m_actor)
        m_actor->SendMessage(23);
}

void ePlace::OnWeaponRemoved(Inventory::eItem& item)
{
    // Unlinking comes before the drop because Unlink still needs the weapon to detach its aimer.
    // The owner's list is rebuilt only after the mount is empty, so the old weapon is not picked
    // up again.
    SetLinked(item, false);
    DropWeapon();
    if (m_owner)
        m_owner->RebuildWeapons();
    if (m_actor)
        m_actor->SendMessage(23);
}

void ePlace::DropWeapon()
{
    eWeapon* weapon = m_weapon;
    // The pointer is cleared before the reset, so code that comes back to this place meanwhile
    // finds an empty mount.
    m_weapon = nullptr;
    if (!weapon)
        return;
    weapon->Reset(1);
    // An owner that answers true takes over the deletion; deleting here as well would free the
    // weapon twice.
    if (m_owner && m_owner->DeferDelete(weapon))
        return;
    delete weapon;
}

void ePlace::ResetWeapon()
{
    if (m_weapon)
        m_weapon->Reset(1);
}

void ePlace::SetLinked(Inventory::eItem& item, bool linked)
{
    // Repeated calls with the same wish do nothing, so an item inserted by AttachItem and again by
    // Attach is not linked and announced twice.
    if (((m_state & StateLinked) != 0) == linked)
        return;
    m_state = linked ? uint8_t(m_state | StateLinked) : uint8_t(m_state & ~StateLinked);
    if (linked)
        Link(item);
    else
        Unlink(item);
}

bool ePlace::Link(Inventory::eItem& item)
{
    // A mount without a link bone still holds and uses its weapon; there is just no entity hung on
    // the skeleton.
    if (linkBone.IsEmpty() || !m_actor || !item.CanHaveEntity())
        return false;
    eBone* bone = m_actor->GetSkeleton() ? m_actor->GetSkeleton()->FindBone(linkBone) : nullptr;
    if (!bone)
        return false;
    eGameEntity* entity = item.GetEntity(m_actor);
    if (!entity)
        return false;
    // An item owned by the mounted weapon is kept from being stored while it hangs here; Unlink
    // lifts this again.
    if (m_weapon && m_weapon->HasFlag(eWeapon::FlagOwnsItem))
        entity->SetStoreable(false);
    // At its handle, as the inventory's hands link it: the two agree.
    Inventory::LinkItemEntity(*entity, *bone, eTag("handle"));
    m_actor->SendMessage(6);
    if (!linkAnimation.IsEmpty())
        if (Bone::eAnimationSystem* animations = m_actor->GetAnimationSystem())
            animations->Play(linkAnimation, 1, 1.0f, 0);
    Interaction::eInfo info;
    info.entity = m_actor;
    info.SetName(m_name);
    info.SetStuff(item.GetStuff());
    info.flags |= 0x8200000;
    info.RaiseMappedEvent("link_weapon");
    return true;
}

void ePlace::Unlink(Inventory::eItem& item)
{
    eBone* bone = (!linkBone.IsEmpty() && m_actor && m_actor->GetSkeleton())
                      ? m_actor->GetSkeleton()->FindBone(linkBone)
                      : nullptr;
    // The aimer is detached only when something actually hangs on the bone.
    if (bone && !bone->GetChildren().empty()) {
        if (m_weapon)
            m_weapon->GetAimer().Detach();
        m_actor->SendMessage(6);
    }
    // The entity is freed whether or not the bone was found, so an item also comes loose from an
    // actor that has lost its skeleton.
    if (eGameEntity* entity = item.GetWorldEntity()) {
        entity->SetStoreable(true);
        if (entity->IsLinked())
            entity->GetPlaceLink().Unlink();
    }
}

bool ePlace::Refresh()
{
    if (!m_weapon)
        return false;
    // The weapon is dropped only when a spawned, living actor has a skeleton and the link bone is
    // missing from it. A missing skeleton alone is no reason, and a mount without a link bone is
    // never dropped here. True means the weapon is gone.
    if (!linkBone.IsEmpty() && m_actor && m_actor->IsSpawned() && !Entity::IsDead(m_actor, false) &&
        m_actor->GetSkeleton() && !m_actor->GetSkeleton()->FindBone(linkBone)) {
        DropWeapon();
        m_actor->SendMessage(23);
        return true;
    }
    m_weapon->RefreshAimer();
    return false;
}

// ---- gunners and chargers

bool ePlace::HoldGunners()
{
    if (!PlacerUsable())
        return true;
    Entity::ePlacer& placer = m_actor->GetPlacer();
    // While a vacate deadline runs, no new request is made; the answer only tells whether the
    // place happens to be manned or needs nobody.
    if (m_vacateDeadline != 0 && m_vacateDeadline > Now())
        return m_gunner.places.IsEmpty() || placer.IsCrewRequestManned(m_gunner);
    m_state |= StateGunnersHeld;
    m_vacateDeadline = 0;
    if (m_gunner.id < 0)
        placer.InitCrewRequest(m_gunner, kGunnerPriority);
    // The request is stored before the test for an empty place list, so the order of the two
    // operands matters. A mount that names no gunner places counts as manned.
    return placer.SetCrewRequest(m_gunner, false) || m_gunner.places.IsEmpty();
}

void ePlace::ReleaseGunners()
{
    // Letting go takes two calls: the first after a hold only clears the bit, and the next one
    // without a hold between them removes the request. A single quant without a target thus does
    // not send the gunners away. A restored reservation has no bit set, so the first call removes
    // it.
    if ((m_state & StateGunnersHeld) == 0 && PlacerUsable() && m_gunner.id >= 0)
        m_actor->GetPlacer().RemoveCrewRequest(m_gunner);
    m_state &= uint8_t(~StateGunnersHeld);
}

void ePlace::VacateGunners(float seconds)
{
    // Skips the two-step release and removes the request at once.
    if (IsGunnerRequestStored()) {
        m_actor->GetPlacer().RemoveCrewRequest(m_gunner);
        m_state &= uint8_t(~StateGunnersHeld);
    } else if (PlacerUsable() && m_gunner.id >= 0) {
        m_state &= uint8_t(~StateGunnersHeld);
    }
    ResetWeapon();
    // 2.5 seconds block new requests for 2500 ms. With 0 a deadline already running is left as it
    // is.
    if (seconds != 0.0f)
        m_vacateDeadline = Now() + int32_t(seconds * 1000.0f);
}

bool ePlace::ReserveChargers()
{
    if (!PlacerUsable())
        return true;
    Entity::ePlacer& placer = m_actor->GetPlacer();
    if (m_charger.id < 0)
        placer.InitCrewRequest(m_charger, kChargerPriority);
    return placer.SetCrewRequest(m_charger, true) || m_charger.places.IsEmpty();
}

void ePlace::ReleaseChargers()
{
    // Takes effect at once, unlike the two-step release of the gunners.
    if (PlacerUsable() && m_charger.id >= 0)
        m_actor->GetPlacer().RemoveCrewRequest(m_charger);
}

bool ePlace::HasGunnerPlace() const
{
    if (!m_actor)
        return false;
    for (const eTag& tag : m_gunner.places) {
        const int index = m_actor->GetPlacer().FindPlaceIndex(tag);
        // A named place counts only when it has a link bone; the first such place is enough.
        if (index >= 0 && m_actor->GetPlacer().GetPlaces()[size_t(index)].linkBone)
            return true;
    }
    return false;
}

bool ePlace::CanManGunnerPlaces() const
{
    // The cast is needed because this method is const while the placer takes the request by
    // non-const reference.
    return !PlacerUsable() || m_actor->GetPlacer().CanManCrewRequest(const_cast<Entity::ePlacer::eCrewRequest&>(m_gunner));
}

// ---- accuracy

void ePlace::UpdateAccuracy(eBone* bone)
{
    if (!bone)
        return;
    const Matrix34& world = bone->GetWorldMatrix();
    // The bone's X axis serves as the barrel's direction.
    UpdateAccuracy(world.T, world.X);
}

void ePlace::UpdateAccuracy(const Vector3& position, const Vector3& direction)
{
    m_accuracy.Update(position, direction, Now(), Period());
}

// ---- reading, writing, copying

void ePlace::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    int32_t keyword = 0;
    {
        // The place's keywords are in force only while the leading word is read, so nested readers
        // such as the ammunition's do not see them. Anything that is no keyword becomes 0 and goes
        // to the base class.
        eSDLKeywordScope scope(reader, g_keywords);
        keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
    }
    switch (keyword) {
    case KW_Rotate:
        m_flags |= FlagRotate;
        break;
    case KW_Foresight:
        foresight = eTag(reader.ReadString());
        break;
    case KW_Shooter:
        shooter = eTag(reader.ReadString());
        break;
    case KW_RestoreIKAfterAim:
        m_flags |= FlagRestoreIK;
        break;
    case KW_SequentialAim:
        // Only the lowest bit counts, so 2 clears the flag and 3 sets it.
        SetFlag(FlagSequentialAim, (reader.ReadInteger() & 1) != 0);
        break;
    case KW_Weapon: {
        // The old weapon goes first, and the owner's list is rebuilt at once because the two early
        // exits below leave the mount empty. An empty block is how Save records that a weapon of
        // the prototype is gone.
        DropWeapon();
        if (m_owner)
            m_owner->RebuildWeapons();
        if (reader.Peek(SDL::kBlockEnd))
            break;
        eStuffObject description;
        description.Read(reader);
        if (!description.stuff)
            break;
        EnsureWeapon().SetItem(new Inventory::eItem(description), true);
        if (m_owner)
            m_owner->RebuildWeapons();
        break;
    }
    case KW_Ammo: {
        eTag kind;
        if (reader.Peek(SDL::kString))
            kind = eTag(reader.ReadString());
        // A "Weapon" block read after this one would drop this weapon together with its
        // ammunition, so "Weapon" has to come first, as Save writes it.
        eWeapon& weapon = EnsureWeapon();
        weapon.EnsureAmmo(kind);
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            weapon.GetAmmo().LoadBlock(reader);
            reader.ReadBlockEnd();
        }
        break;
    }
    case KW_LinkBone:
        linkBone = eTag(reader.ReadString());
        break;
    case KW_LinkAnimation:
        linkAnimation = eTag(reader.ReadString());
        break;
    case KW_Barrels:
        barrels = reader.ReadInteger();
        break;
    case KW_Gunner:
        // The default tag is cleared so that it does not stay beside the places the block names.
        m_gunner.places = eTags();
        m_gunner.Read(reader);
        break;
    case KW_Charger:
        m_charger.places = eTags();
        m_charger.Read(reader);
        break;
    case KW_Basic:
        SetFlag(FlagBasic, reader.ReadOptionalBool());
        break;
    case KW_Type:
        type = eTag(reader.ReadString());
        break;
    case KW_StationaryFiring:
        m_flags |= FlagStationaryFiring;
        break;
    case KW_AccuracyByMotion:
        m_accuracy.Load(reader);
        break;
    case KW_GunnerHold: {
        // A saved game's gunner reservation and the time left of its
        // vacate deadline (never longer than it was).
        m_restoreGunners = reader.ReadInteger() != 0;
        // The time may be left out, as Save does when no deadline is running.
        const int32_t left = reader.Peek(SDL::kBlockEnd) ? 0 : reader.ReadInteger();
        if (left < 0)
            reader.RaiseError(kSource, __LINE__, "GunnerHold: negative time left");
        // 0 is the mark for no deadline, so it is kept apart from a time on the clock.
        m_vacateDeadline = left > 0 ? Now() + left : 0;
        RestoreGunners(); // already attached: at once
        break;
    }
    case KW_Firing:
        // Only after the weapon's own blocks: a place without one skips it.
        if (m_weapon)
            m_weapon->LoadState(reader);
        else
            reader.SkipBlock(true);
        break;
    default:
        eResource::LoadBlock(phase, reader);
        break;
    }
}

void ePlace::Save(eSDLWriter& writer, const ePlace* prototype) const
{
    const eWeapon* templateWeapon = prototype ? prototype->m_weapon : nullptr;
    if (m_weapon && m_weapon->GetItem()) {
        Inventory::eItem* item = m_weapon->GetItem();
        // A weapon of the same kind as the prototype's needs no "Weapon" block, since a copy of
        // the prototype already brings it. Its ammunition, accuracy and firing state are written
        // all the same.
        const bool sameItem = templateWeapon && templateWeapon->GetItem() &&
                              templateWeapon->GetItem()->GetStuff() == item->GetStuff();
        if (m_weapon->HasFlag(eWeapon::FlagOwnsItem) && !sameItem) {
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord("Weapon");
            item->GetDescription().Write(writer);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("Ammo");
        if (const eStuffWeapon* description = m_weapon->GetDescription())
            writer.WriteString(description->typeWord.Str());
        m_weapon->GetAmmo().Save(writer);
        writer.Apply(eSDLWriter::BlockEnd);
        writer.Apply(eSDLWriter::BlockStart);
        // Written even for a record that has not started; the block is then empty and the reader's
        // loop ends at once.
        writer.WriteWord("AccuracyByMotion");
        m_accuracy.Save(writer);
        writer.Apply(eSDLWriter::BlockEnd);
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("Firing");
        m_weapon->SaveState(writer);
        writer.Apply(eSDLWriter::BlockEnd);
    } else if (!m_weapon && templateWeapon) {
        // Without this empty block a weapon lost in play would come back from the prototype at the
        // load.
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("Weapon");
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // The placer keeps no requests of its own in the save: the gunners held
    // (and a running vacate deadline) go with the place.
    // A loaded reservation not yet back in the placer is still held.
    const bool held = m_restoreGunners || IsGunnerRequestStored();
    const int32_t left = m_vacateDeadline > Now() ? m_vacateDeadline - Now() : 0;
    if (held || left > 0) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("GunnerHold");
        // The first number is written even when it is 0, because the reader takes the second as
        // the time left.
        writer.WriteInteger(held ? 1 : 0);
        if (left > 0)
            writer.WriteInteger(left);
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

eResource* ePlace::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    const ePlace* other = dynamic_cast<const ePlace*>(&source);
    if (!other)
        return this;
    // The actor, the owner and the link state are not taken over; they belong to this place and
    // come from SetOwner and the linking.
    m_name = other->m_name;
    type = other->type;
    foresight = other->foresight;
    shooter = other->shooter;
    linkBone = other->linkBone;
    linkAnimation = other->linkAnimation;
    m_flags = other->m_flags;
    barrels = other->barrels;
    m_gunner = other->m_gunner;
    m_charger = other->m_charger;
    m_vacateDeadline = other->m_vacateDeadline;
    m_accuracy = other->m_accuracy;
    // Only an item the other weapon owns is copied. If there is none, this place keeps the weapon
    // it has.
    if (other->m_weapon && other->m_weapon->HasFlag(eWeapon::FlagOwnsItem) && other->m_weapon->GetItem())
        EnsureWeapon().CopyItemFrom(*other->m_weapon);
    return this;
}

void ePlace::SetAccuracyScale(float scale)
{
    // The scale is stored first because RefreshAccuracy is not handed the new value.
    m_accuracyScale = scale;
    if (m_weapon)
        m_weapon->GetShooter().RefreshAccuracy();
}

} // namespace Actor::Weapon
