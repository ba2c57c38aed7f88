/*
 * Keeps the heat, fire and flames of one entity. AddHeat gathers a level until it passes the
 * ignition mark and then raises events, SetOnFire arms the deadline of the fire, and AddItem hangs
 * flames on the skeleton as bones with views. Quants move the flames, remove those whose time is
 * over and let heat fade that is not renewed; UpdateActive switches the quants on and off to
 * match. Copied or loaded flames hold no bones until a refresh or visual state event attaches
 * them. RegisterBurning must run before the extender is created by name, loaded or saved.
 */
#include "entity/extenders/eBurning.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eEntityFunctions.h"
#include "entity/eGameEntityServices.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "geometry/eSDLTypes.h"
#include "geometry/trace/eConvexQueries.h"
#include "geometry/trace/eTraceShapes.h"
#include "scene/eSceneState.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Entity {

namespace {

// RegisterBurning registers the extender under the same word, and OfEntity looks it up by this
// tag, so the two have to stay equal.
const eTag& BurningName()
{
    static const eTag name("burning");
    return name;
}

Core::eConsoleVarInt g_burnCount("g_burnCount", 15, "flames one burning entity keeps at most");

eExtenderRegistration g_burning;

enum eBurningKeyword : int32_t { KW_State = 534, KW_Item, KW_Heater, KW_Burned };
eSDLKeyword* g_burningKeywords = nullptr;
eSDLKeyword g_stateNode, g_itemNode, g_heaterNode, g_burnedNode;

// The heat of a quant may not ignite before this much has gathered.
constexpr float kIgnition = 1.0f;
// Lies below kIgnition, so heat that continues after an ignition has to gather more than another
// 0.8 before the events are raised again.
constexpr float kLevelAfterIgnition = 0.2f;
// Heat renewed within this time keeps the level from decaying.
constexpr int32_t kDecayDelay = 200;
constexpr uint32_t kEventMask = (1u << eGameEntity::EventRefresh) | (1u << eGameEntity::EventVisualState);
const eTag& FireViewName()
{
    static const eTag name("burn_fire");
    return name;
}

eExtender* CreateBurning()
{
    return new eBurning();
}

// Now plus the milliseconds, never past the latest time nor the unarmed 0.
int32_t DeadlineAfter(int64_t milliseconds)
{
    const int64_t at = int64_t(GetGameTime()) + std::max<int64_t>(milliseconds, 0);
    return int32_t(std::clamp<int64_t>(at, 1, INT32_MAX));
}

// Seconds as the saved state writes them, read back to the millisecond.
int32_t ReadMilliseconds(eSDLReader& reader)
{
    // Rounding undoes the float error: 0.7 is held as slightly less, gives about 699.99999 and
    // would be cut to 699. NaN, which is unequal to itself, reads as 0. The clamp comes before the
    // conversion because converting a value outside the integer's range is undefined.
    const double ms = std::round(double(reader.ReadFloat()) * 1000.0);
    if (!(ms == ms))
        return 0;
    return int32_t(std::clamp(ms, double(INT32_MIN), double(INT32_MAX)));
}

void WriteVector(eSDLWriter& writer, const Vector3& v)
{
    writer.WriteFloatExact(v.x);
    writer.WriteFloatExact(v.y);
    writer.WriteFloatExact(v.z);
}

// A new bone of that name on the parent (which holds it), placed by the
// local matrix.
eBone* NewBone(eBone& parent, const eTag& name, const Matrix34& local)
{
    eBone* bone = new eBone();
    bone->SetNameTag(name);
    bone->SetLocalMatrix(local);
    bone->SetParent(&parent);
    return bone;
}

// The views of the definition on the entity's bone, started.
void AddFireViews(eGameEntity& entity, const std::string& definition, const eTag& bone)
{
    AddView(&entity, definition, FireViewName(), bone);
    ProcessView(&entity, ViewStart, FireViewName(), bone);
}

// An item's name, also the name of its bone.
eTag ItemName(int32_t id)
{
    // Id 3 gives "#burn_item_3". Clear does not reset the counter behind the ids, so a later flame
    // does not pick up an earlier one's bone by name.
    return eTag((Core::format("#burn_item_%1%") % id).str());
}

Matrix34 PlacementFromDirection(const Vector3& position, const Vector3& direction)
{
    Matrix34 m;
    Vector3 d = direction;
    if (Vector3::Normalize(d, 1.0f) == 0.0f)
        d = Vector3(1.0f, 0.0f, 0.0f);
    // The hint must not be parallel to the direction, or the two would not fix a frame. Z serves
    // until the direction is nearly vertical, then X takes over.
    const Vector3 hint = std::fabs(d.z) > 0.99f ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f);
    Math::MatrixFromDirection(m, d, hint);
    m.T = position;
    return m;
}

} // namespace

// ---- items

void eBurning::eItem::Start(eGameEntity& entity, int32_t milliseconds)
{
    duration = milliseconds;
    start = GetGameTime();
    // The id must be set by now: the name comes from it, and Attach finds or makes the bone by
    // that name. A failed Attach is not reported here; the item stays in the list without a bone,
    // and DropDetachedItems tries again.
    name = ItemName(id);
    Attach(entity);
}

void eBurning::eItem::DropBone(eRefPtr<eBone>& held)
{
    // Detach hands the tree's reference back: it goes with the bone's place.
    if (eBone* bone = held.Get())
        if (bone->GetParent()) {
            bone->Detach();
            bone->Release();
        }
    held = nullptr;
}

void eBurning::eItem::Release()
{
    DropBone(bone);
}

void eBurning::eItem::LoadCommon(eSDLReader& reader)
{
    fire = eTag(reader.ReadString());
    start = reader.ReadInteger();
    duration = ReadMilliseconds(reader);
}

// Writes in the order LoadCommon reads. The duration goes out in seconds, 2500 as 2.5, while start
// stays a game time.
void eBurning::eItem::SaveCommon(eSDLWriter& writer) const
{
    writer.WriteString(fire.Str());
    writer.WriteInteger(start);
    writer.WriteFloatExact(float(duration) / 1000.0f);
}

void eBurning::eItem::Load(eSDLReader& reader)
{
    LoadCommon(reader);
}

void eBurning::eItem::Save(eSDLWriter& writer) const
{
    SaveCommon(writer);
}

eBurning::eItem* eBurning::eItemVolume::Clone() const
{
    eItemVolume* copy = new eItemVolume(*this);
    // The copy belongs to another entity: it finds its own bones and volume.
    copy->bone = nullptr;
    copy->lightBone = nullptr;
    copy->volume = nullptr;
    return copy;
}

void eBurning::eItemVolume::Release()
{
    DropBone(lightBone);
    eItem::Release();
}

// Serves to place a new flame and to check an old one after a refresh: bones are looked up by name
// first, and bones and views are made only when the flame's own bone is missing. False means that
// the skeleton or something the flame needs of its volume is absent.
bool eBurning::eItemVolume::Attach(eGameEntity& entity)
{
    eSkeleton* skeleton = entity.GetSkeleton();
    volume = entity.GetVolumes().FindByName(volumeName);
    if (!skeleton || !volume || !volume->GetBone() || !volume->GetShape() || !volume->GetDescription())
        return false;
    const eTag lightName((name.Str() + "_light").c_str());
    bone = skeleton->FindBone(name);
    lightBone = skeleton->FindBone(lightName);
    if (!bone) {
        eBone& parent = *volume->GetBone();
        bone = NewBone(parent, name, volume->GetDescription()->local);
        volume->Refresh();
        if (!lightBone) {
            lightBone = NewBone(parent, lightName, Matrix34::Identity);
            Matrix34 at;
            Matrix34::Translation(at, volume->GetWorldMatrix().T);
            // The light bone is placed here once, at the volume's origin. Update moves only the
            // flame's bone, so the light does not jump about with it.
            lightBone->SetWorldMatrix(at);
        }
        AddFireViews(entity, fire.Str(), name);
        AddFireViews(entity, fire.Str() + "_light", lightName);
    }
    const Box3& box = volume->GetShape()->GetBoundingBox();
    half = (box.max - box.min) * 0.5f;
    return true;
}

// A point in the volume's box, with t the elapsed share of the duration. With fullHeight the flame
// uses the whole height. Otherwise its range widens and rises until the middle and shrinks again:
// for half.z = 2, t = 0 gives a spread of 0 about -1, t = 0.25 a spread of 1 about -0.5, and t =
// 0.5 a spread of 2 about 0.
Vector3 eBurning::eItemVolume::FlamePoint(float t, float u1, float u2, float u3) const
{
    float spread = half.z, offset = 0.0f;
    if (!fullHeight) {
        spread = half.z * (1.0f - std::fabs(2.0f * t - 1.0f));
        offset = -half.z * std::fabs(t - 0.5f);
    }
    return Vector3(u3 * half.x, u2 * half.y, u1 * spread + offset);
}

void eBurning::eItemVolume::Update(eGameEntity& entity)
{
    (void)entity;
    const float t = duration > 0 ? float(GetGameTime() - start) / float(duration) : 1.0f;
    // The three numbers are drawn before the check below, so an update takes the same count from
    // the random sequence whether or not the flame has its bone.
    const float u1 = XRnd::Symmetric("rnd:e.burning.iv.q");
    const float u2 = XRnd::Symmetric("rnd:e.burning.iv.q");
    const float u3 = XRnd::Symmetric("rnd:e.burning.iv.q");
    if (!volume || !bone)
        return;
    volume->Refresh();
    Matrix34 at;
    Matrix34::Translation(at, volume->GetWorldMatrix().TransformPoint(FlamePoint(t, u1, u2, u3)));
    bone->SetWorldMatrix(at);
}

void eBurning::eItemVolume::Load(eSDLReader& reader)
{
    // The leading number is optional: when the text starts with the volume's name, fullHeight
    // keeps its default. Save writes the number each time.
    if (reader.Peek(SDL::kInteger) || reader.Peek(SDL::kReal))
        fullHeight = reader.ReadFloat() != 0.0f ? 1 : 0;
    volumeName = eTag(reader.ReadString());
    LoadCommon(reader);
}

void eBurning::eItemVolume::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(fullHeight);
    writer.WriteString(volumeName.Str());
    SaveCommon(writer);
}

// The bone hangs on the skeleton itself, and position and direction are used as its local
// placement, so the flame follows the entity without an update of its own. A bone already there
// under this name is kept as it is.
bool eBurning::eItemPoint::Attach(eGameEntity& entity)
{
    eSkeleton* skeleton = entity.GetSkeleton();
    if (!skeleton)
        return false;
    bone = skeleton->FindBone(name);
    if (bone)
        return true;
    bone = NewBone(*skeleton, name, PlacementFromDirection(position, direction));
    AddFireViews(entity, fire.Str(), name);
    return true;
}

void eBurning::eItemPoint::Load(eSDLReader& reader)
{
    position = SDL::ReadVector3(reader);
    direction = SDL::ReadVector3(reader);
    LoadCommon(reader);
}

void eBurning::eItemPoint::Save(eSDLWriter& writer) const
{
    WriteVector(writer, position);
    WriteVector(writer, direction);
    SaveCommon(writer);
}

// ---- the extender

eBurning::eBurning()
{
    m_flags |= kEventMask | FlagSaved;
}

eBurning::~eBurning()
{
    // The skeleton goes with the entity; a burning dropped before it takes
    // its flames off.
    for (std::unique_ptr<eItem>& item : m_items)
        item->Release();
}

// Replaces the flames with clones that hold no bones, since a bone belongs to one skeleton; Attach
// finds or makes them on the new owner. The counter is copied too, so that flames added later do
// not repeat the ids of the copied ones.
eResource* eBurning::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eBurning* from = dynamic_cast<const eBurning*>(&source)) {
        for (std::unique_ptr<eItem>& item : m_items)
            item->Release();
        m_items.clear();
        for (const std::unique_ptr<eItem>& item : from->m_items) {
            std::unique_ptr<eItem> copy(item->Clone());
            copy->bone = nullptr;
            m_items.push_back(std::move(copy));
        }
        m_level = from->m_level;
        m_lastHeating = from->m_lastHeating;
        m_deadline = from->m_deadline;
        m_burned = from->m_burned;
        m_itemCounter = from->m_itemCounter;
        heater = from->heater;
    }
    return this;
}

int BurnCount()
{
    return g_burnCount.value;
}

eBurning* eBurning::OfEntity(eGameEntity* entity, bool create)
{
    if (!entity)
        return nullptr;
    if (!create)
        return dynamic_cast<eBurning*>(entity->FindExtender(BurningName()));
    return dynamic_cast<eBurning*>(entity->GetOrCreateExtender(BurningName()));
}

float eBurning::Divisor() const
{
    const eGameEntity* owner = GetOwner();
    const Interaction::eEntityInfo* description = owner ? Interaction::DescriptionOf(*owner) : nullptr;
    return description ? description->InflammationTime() : kIgniteAtOnce;
}

void eBurning::AddHeat(float amount, const eBoundingSphere3& sphere, const Scene::Stats::eCause& cause)
{
    eGameEntity* owner = GetOwner();
    // No heat is taken while game flag 0x10000 is set and 0x8000 is clear, nor once the entity is
    // on fire. The level test lets exactly kIgnition through, since igniting takes more than that.
    if (!owner || (owner->GetGameFlags() & 0x18000u) == 0x10000u || IsOnFire() || m_level > kIgnition)
        return;
    m_lastHeating = GetGameTime();
    const bool atOnce = std::fabs(amount - kIgniteAtOnce) <= 0.00001f;
    if (!atOnce) {
        // A divisor of 0 or less (or none that is a number) gives no heat:
        // never inf or NaN in the level.
        const float divisor = Divisor();
        if (!(divisor > 0.0f))
            return;
        // With an amount of 1, a period of 100 and a divisor of 400 a call adds 0.25. Four calls
        // reach 1.0, which is not yet above kIgnition; the fifth makes 1.25 and ignites. The gain
        // assumes one call per quant for each source of heat.
        const float gain = amount * (float(eQuantControl::Instance().GetQuantPeriod()) / divisor);
        if (!std::isfinite(gain))
            return;
        m_level += gain;
        UpdateActive();
        if (!(m_level > kIgnition))
            return;
    }
    // The extender's own state is finished before the events are raised. Afterwards this object
    // may be gone, so the rest of the method uses only locals and parameters.
    heater = cause.party;
    m_level = kLevelAfterIgnition;
    UpdateActive();
    // The events may destroy the entity and this extender with it.
    SoftLink<eGameEntity> alive(owner);
    Interaction::eInfo info(owner);
    info.RaiseMappedEvent("burn");
    static const eTag burnVolume("burn_volume");
    TraceVolume::eSphere heat(sphere.radius);
    Matrix34 heatAt;
    Matrix34::Translation(heatAt, sphere.center);
    // The link is tested before owner is touched, and the size is read anew each round, because an
    // event may destroy the entity or change its volumes. Ignition at once skips the overlap test
    // and reports each volume.
    for (size_t i = 0; alive.Get() && i < owner->GetVolumes().Items().size(); ++i) {
        Entity::eVolume* volume = owner->GetVolumes().Items()[i].get();
        if (!atOnce) {
            if (!volume->GetShape())
                continue;
            volume->Refresh();
            if (!TraceVolume::Intersect(&heat, volume->GetShape(), heatAt, volume->GetWorldMatrix()))
                continue;
        }
        Interaction::eInfo hit(owner);
        hit.SetVolume(volume);
        hit.RaiseMappedEvent(burnVolume);
    }
}

void eBurning::SetOnFire(float seconds)
{
    const int32_t now = GetGameTime();
    // A fire is never shortened: with 5 seconds left, a call for 2 keeps the 5, and a call for 8
    // makes it 8. NaN counts as 0, and the upper bound keeps the milliseconds within 64 bits until
    // DeadlineAfter limits the sum.
    const int64_t left = IsOnFire() ? int64_t(m_deadline) - now : 0;
    const float wanted = std::isnan(seconds) ? 0.0f : std::clamp(seconds, 0.0f, 2.0e9f);
    m_deadline = DeadlineAfter(std::max<int64_t>(left, int64_t(double(wanted) * 1000.0)));
    m_level = 1.0f;
    m_burned = 1;
    UpdateActive();
    if (eGameEntity* owner = GetOwner(); owner && !owner->IsLinked()) {
        // The message may destroy the entity and this extender with it.
        SoftLink<eGameEntity> alive(owner);
        owner->SendMessage(kMsgBurning, kBurningStarted, 0);
        if (!alive.Get())
            return;
    }
    const Scene::Stats::eCause& current = Scene::Stats::CurrentCause();
    if (current.kind != Scene::Stats::DamageNone)
        heater = current.party;
}

// At the limit it returns false and the item is destroyed with its pointer. The raw pointer stays
// valid after the move, which passes on ownership but not the object. Without an owner the item
// gets its times and name only, and a later Attach gives it a bone.
bool eBurning::AddItem(std::unique_ptr<eItem> item, int32_t milliseconds)
{
    if (int(m_items.size()) >= g_burnCount.value)
        return false;
    item->id = ++m_itemCounter;
    eItem* added = item.get();
    m_items.push_back(std::move(item));
    if (eGameEntity* owner = GetOwner())
        added->Start(*owner, milliseconds);
    else {
        added->duration = milliseconds;
        added->start = GetGameTime();
        added->name = ItemName(added->id);
    }
    UpdateActive();
    return true;
}

bool eBurning::AddVolumeItem(const eTag& volume, const eTag& fire, int32_t milliseconds, bool fullHeight)
{
    auto item = std::make_unique<eItemVolume>();
    item->volumeName = volume;
    item->fire = fire;
    item->fullHeight = fullHeight ? 1 : 0;
    return AddItem(std::move(item), milliseconds);
}

bool eBurning::AddPointItem(const Vector3& worldPoint, const Vector3& worldDirection, const eTag& fire,
                            int32_t milliseconds)
{
    auto item = std::make_unique<eItemPoint>();
    item->fire = fire;
    item->position = worldPoint;
    item->direction = worldDirection;
    if (const eGameEntity* owner = GetOwner()) {
        Matrix34 inverse;
        // World values are turned into the entity's space, where Attach uses them. Without an
        // owner, or when the placement has no inverse, they are stored unchanged.
        if (Matrix34::Invert(inverse, owner->GetPlacement())) {
            item->position = inverse.TransformPoint(worldPoint);
            item->direction = inverse.RotateVector(worldDirection);
        }
    }
    return AddItem(std::move(item), milliseconds);
}

void eBurning::Clear()
{
    m_level = 0.0f;
    m_lastHeating = 0;
    m_deadline = 0;
    m_burned = 0;
    std::vector<std::unique_ptr<eItem>> items;
    // The list is emptied first, so m_items no longer shows flames whose bones are being taken
    // off. The heater and the item counter are left as they are, and the caller has to update the
    // quant state.
    items.swap(m_items);
    for (std::unique_ptr<eItem>& item : items)
        item->Release();
}

void eBurning::Reset(bool full)
{
    Clear();
    // A reset that is not full marks the entity as burned, even if it was not marked before.
    if (!full)
        m_burned = 1;
    UpdateActive();
}

void eBurning::UpdateActive()
{
    if (HasFlag(FlagQuant) != IsActive())
        SetQuantEvent(IsActive());
}

// Attach works here as the test: it finds the bones again, or makes them for copied and loaded
// flames, and a flame that fails is released. The others keep their order.
void eBurning::DropDetachedItems()
{
    eGameEntity* owner = GetOwner();
    if (!owner)
        return;
    std::vector<std::unique_ptr<eItem>> kept;
    kept.reserve(m_items.size());
    for (std::unique_ptr<eItem>& item : m_items) {
        if (item->Attach(*owner))
            kept.push_back(std::move(item));
        else
            item->Release();
    }
    m_items.swap(kept);
}

// Heat fades by 1 / divisor a quant, whatever the quant's length, once nothing has heated the
// entity for 200 ms. With a divisor of 500 that is 0.002, so a level of 0.2 is gone after about
// 100 quants.
void eBurning::Decay()
{
    if (!(m_level > 0.0f) || GetGameTime() - m_lastHeating < kDecayDelay)
        return;
    const float divisor = Divisor();
    // Without a divisor that is a number above 0 the heat is gone at once.
    m_level = divisor > 0.0f ? m_level - 1.0f / divisor : 0.0f;
    if (!(m_level > 0.0f)) {
        m_level = 0.0f;
        if (eGameEntity* owner = GetOwner())
            owner->UpdateQuantState();
    }
}

void eBurning::OnQuant()
{
    eGameEntity* owner = GetOwner();
    if (!owner)
        return;
    const size_t before = m_items.size();
    const int32_t now = GetGameTime();
    std::vector<std::unique_ptr<eItem>> kept;
    kept.reserve(m_items.size());
    // Flames whose time is over go before the updates, so no bone is moved just to be removed.
    for (std::unique_ptr<eItem>& item : m_items) {
        if (item->IsOver(now))
            item->Release();
        else
            kept.push_back(std::move(item));
    }
    m_items.swap(kept);
    for (std::unique_ptr<eItem>& item : m_items)
        item->Update(*owner);
    if (m_items.size() != before)
        UpdateActive();
    // While the entity is on fire the level stays put. The last UpdateActive follows the decay
    // because a level that has just reached 0 may end the need for quants.
    if (!IsOnFire())
        Decay();
    UpdateActive();
}

void eBurning::OnEvent(const eEntityEvent& event)
{
    switch (event.event) {
    // Copying and loading do not call UpdateActive themselves, so a refresh also brings the quant
    // event in line with the new state.
    case eGameEntity::EventRefresh:
        DropDetachedItems();
        UpdateActive();
        break;
    case eGameEntity::EventVisualState:
        DropDetachedItems();
        break;
    case eGameEntity::EventQuant:
        OnQuant();
        break;
    default:
        break;
    }
}

std::string eBurning::GetDebugText() const
{
    const float left = IsOnFire() ? float(m_deadline - GetGameTime()) / 1000.0f : 0.0f;
    return Core::format("<c(ff0000)>hC : %1%, tL : %2%, i : %3%") % m_level % left % int(m_items.size());
}

Vector3 eBurning::GetDebugPoint() const
{
    eGameEntity* owner = GetOwner();
    if (!owner)
        return Vector3();
    Vector3 at = owner->GetPosition();
    at.z += owner->GetSize();
    if (const eBoundingObject* shape = owner->GetBodyZone().GetWorldShape()) {
        // The radius of the sphere round the entity's box.
        eBoundingBox3 box;
        shape->GetBox3(box);
        // Half the box's diagonal: half sides of 3, 4 and 0 give 5 above the entity's position.
        // Without a shape the entity's size set above remains.
        at.z = owner->GetPosition().z + ((box.max - box.min) * 0.5f).Length();
    }
    return at;
}

void eBurning::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0)
        return;
    eSDLKeywordScope scope(reader, g_burningKeywords);
    if (!reader.Peek(SDL::kKeyword))
        reader.RaiseError("eBurning", __LINE__, "unexpected token");
    switch (reader.ReadKeyword()) {
    case KW_State: {
        const float level = reader.ReadFloat();
        // A level that is negative, infinite or not a number becomes 0, so later sums and
        // comparisons stay meaningful.
        m_level = std::isfinite(level) ? std::max(level, 0.0f) : 0.0f;
        const int32_t left = ReadMilliseconds(reader);
        // The state holds the time left, not the moment: 2.5 sets the deadline 2500 ms from now,
        // while a negative value means no fire.
        m_deadline = left < 0 ? 0 : DeadlineAfter(left);
        m_lastHeating = reader.ReadInteger();
        break;
    }
    case KW_Item: {
        std::unique_ptr<eItem> item;
        int kind = 0;
        if (reader.Peek(SDL::kInteger))
            kind = reader.ReadInteger();
        else {
            const std::string word = reader.ReadIdentifier(true);
            kind = word == "volume" ? eItem::KindVolume : word == "point" ? eItem::KindPoint : 0;
        }
        if (kind == eItem::KindVolume)
            item = std::make_unique<eItemVolume>();
        else if (kind == eItem::KindPoint)
            item = std::make_unique<eItemPoint>();
        else
            reader.RaiseError("eBurning", __LINE__, "unexpected token");
        item->Load(reader);
        item->id = ++m_itemCounter;
        item->name = ItemName(item->id);
        // An item beyond the limit is still read to its end, which leaves the reader at the next
        // block, and then dropped. A kept one has its name but no bone until Attach runs.
        if (int(m_items.size()) < g_burnCount.value)
            m_items.push_back(std::move(item));
        break;
    }
    case KW_Heater:
        heater.Read(reader);
        break;
    case KW_Burned:
        m_burned = 1;
        break;
    default:
        reader.RaiseError("eBurning", __LINE__, "unexpected token");
    }
}

void eBurning::Save(eSDLWriter& writer, const eExtender*)
{
    if (!(Scene::GetSaveContentMask() & Scene::SaveGameState) || !IsActive())
        return;
    // The blocks below are written with the burning's own keywords. The early return stands before
    // this push, so each push is matched by the pop at the end.
    writer.PushKeywords(g_burningKeywords);
    writer.OpenBlock(KW_State);
    writer.WriteFloatExact(m_level);
    // A deadline that has passed still holds the entity on fire: it is written
    // as 0 left, since a negative value reads back as not on fire.
    writer.WriteFloatExact(IsOnFire() ? float(std::max(m_deadline - GetGameTime(), 0)) / 1000.0f : -1.0f);
    writer.WriteInteger(m_lastHeating);
    writer.Apply(eSDLWriter::BlockEndLine);
    if (heater.player < 18) {
        writer.OpenBlock(KW_Heater);
        heater.Write(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (m_burned) {
        writer.OpenBlock(KW_Burned);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    for (const std::unique_ptr<eItem>& item : m_items) {
        writer.OpenBlock(KW_Item);
        writer.WriteWord(item->Kind() == eItem::KindVolume ? "volume" : "point");
        item->Save(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

const eSDLKeyword* BurningKeywords()
{
    return g_burningKeywords;
}

// The four calls fill g_burningKeywords, which is null until then and which LoadBlock and Save
// both use. Each keyword's id must be the one LoadBlock switches on.
void RegisterBurning()
{
    g_burnCount.Register();
    RegisterExtender(g_burning, "burning", &CreateBurning);
    eSDLKeyword::Register(g_stateNode, g_burningKeywords, "State", KW_State);
    eSDLKeyword::Register(g_itemNode, g_burningKeywords, "Item", KW_Item);
    eSDLKeyword::Register(g_heaterNode, g_burningKeywords, "Heater", KW_Heater);
    eSDLKeyword::Register(g_burnedNode, g_burningKeywords, "Burned", KW_Burned);
}

} // namespace Entity
