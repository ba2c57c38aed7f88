/*
 * Switches a gun between firing, moving by its crew and being towed, and keeps crew places,
 * obstacle zones, barrel limits and crew animations in step with that state. A change comes from
 * an eCannonState order, a link event or loaded text, and all of them end in SetState, which
 * applies the state and moves the crew between roles. Quant follows speed and terrain, while
 * interaction events start the fire and aim animations. Fire and reload animations are counted in
 * m_pending and hold the aiming back; each queued marker order reports from its destructor, and a
 * generation number drops late reports.
 */
#include "ai/eCannonExtender.h"

#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eOrderClasses.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eIkBone.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAServer.h"
#include "data/eDDAAttributes.h"
#include "data/eDDAType.h"
#include "data/eSDLKeywordScope.h"
#include "entity/eEntityRaw.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/physics/eBoarder.h"
#include "entity/eGameEntityServices.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>

namespace Entity {

namespace {

using Core::kPi;
constexpr int32_t kSpeedCheckMs = 200;
constexpr float kTerrainPeriod = 0.5f;

eExtenderRegistration g_cannon;

// Built on the first call and shared after that by the searches for this extender.
const eTag& CannonName()
{
    static const eTag name("cannon");
    return name;
}

// The entry with the null name ends the table.
const DDA::eEnumName kStates[] = {{"fire", eCannonExtender::StateFire},
                                  {"move", eCannonExtender::StateMove},
                                  {"trailing", eCannonExtender::StateTrailing},
                                  {nullptr, 0}};

// A text save is running: the entries read only at loading are left out.
bool Saving()
{
    const DDA::eContext* context = DDA::CurrentContext();
    return context && context->Writer() != nullptr;
}

std::vector<eTag> ToTags(const std::vector<std::string>& texts)
{
    std::vector<eTag> tags;
    tags.reserve(texts.size());
    for (const std::string& text : texts)
        tags.emplace_back(text);
    return tags;
}

// A list of names, loaded only. A text load fills the copy without
// reporting it, so the copy is taken back whenever it changed.
void TagList(const char* name, std::vector<eTag>& list)
{
    if (Saving())
        return;
    std::vector<std::string> texts;
    for (const eTag& tag : list)
        texts.push_back(tag.Str());
    const std::vector<std::string> before = texts;
    if (DDA::PropertyTextList(name, texts).Assigned() || texts != before)
        list = ToTags(texts);
}

// The trailing role is read without an obstacle, because ApplyObstacles chooses between the move
// and attack ones alone.
void RoleSection(const char* name, eCannonExtender::eRole& role, bool withObstacle)
{
    if (Saving())
        return;
    DDA::eSectionScope section{name};
    if (!section)
        return;
    TagList("workers", role.workers);
    if (withObstacle)
        DDA::PropertyString("obstacle", role.obstacle);
}

// Names are parted by spaces, so "wheels legs" gives two tags.
eTags ObstacleTags(const std::string& text)
{
    eTags tags;
    tags.Parse(text, ' ');
    return tags;
}

// The "ik" entry: the IK limits of the gun's skeleton, by bone name.
struct eIkLimits
{
    // A property operation gets just one pointer, so the owner travels in this wrapper and the
    // skeleton is found from it.
    eGameEntity* owner = nullptr;
};

// Null for a missing bone as well as for one without IK, so callers need a single test.
eParametricBone* IkBone(eBone* bone)
{
    return bone && bone->IsIkBone() ? dynamic_cast<eParametricBone*>(bone) : nullptr;
}

// A sequence of {bone "name"} entries, each followed by an optional
// {limits low high} for it ({limits} alone switches them off).
void ReadIkLimits(void* variable, eSDLReader& reader, const DDA::eAttributes&)
{
    eGameEntity* owner = static_cast<eIkLimits*>(variable)->owner;
    eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
    const eSDLKeywordScope names(reader, nullptr);
    // Kept from a bone entry to the limits entry after it. A name the skeleton does not have
    // leaves it null: the numbers that follow are still read, to keep the reader in step, and then
    // dropped.
    eParametricBone* bone = nullptr;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.Peek(SDL::kIdentifier) ? reader.ReadIdentifier(true) : std::string();
        if (word == "bone") {
            const std::string name = reader.ReadString();
            bone = skeleton ? IkBone(skeleton->FindBone(eTag(name))) : nullptr;
        } else if (word == "limits") {
            // Only an empty entry means off: anything else must be the two numbers.
            if (!reader.Peek(SDL::kBlockEnd)) {
                const float low = reader.ReadFloat();
                const float high = reader.ReadFloat();
                if (bone) {
                    bone->SetLimits(low, high);
                    bone->SetLimitsOn(true);
                }
            } else if (bone) {
                bone->SetLimitsOn(false);
            }
        } else {
            reader.RaiseError("eCannonExtender", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

// Walks the bone and its children. An IK bone the definition lacks is left out, but its children
// are still visited. With -30 to 30 in the definition and -45 to 45 on the gun, a bone entry is
// written and then {limits -45 45}; with equal numbers the bone entry stands alone.
void WriteIkBones(eBone& bone, const eSkeleton& definition, eSDLWriter& writer)
{
    if (eParametricBone* ik = IkBone(&bone)) {
        if (eParametricBone* kept = IkBone(const_cast<eSkeleton&>(definition).FindBone(bone.GetNameTag()))) {
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord("bone");
            writer.WriteString(bone.GetNameTag().Str());
            writer.Apply(eSDLWriter::BlockEnd);
            float low = 0.0f, high = 0.0f, keptLow = 0.0f, keptHigh = 0.0f;
            ik->GetLimits(low, high);
            kept->GetLimits(keptLow, keptHigh);
            if (low != keptLow || high != keptHigh) {
                writer.Apply(eSDLWriter::BlockStart);
                writer.WriteWord("limits");
                // With the limits off the word stands alone, which ReadIkLimits takes as switching
                // them off.
                if (ik->HasLimits()) {
                    writer.WriteFloat(low);
                    writer.WriteFloat(high);
                }
                writer.Apply(eSDLWriter::BlockEnd);
            }
        }
    }
    for (eBone* child : bone.GetChildren())
        if (child)
            WriteIkBones(*child, definition, writer);
}

// The gun's skeleton is compared with that of the raw entity of the same definition name. If
// either is missing, nothing is written.
void WriteIkLimits(const void* variable, eSDLWriter& writer, const DDA::eAttributes&)
{
    eGameEntity* owner = static_cast<const eIkLimits*>(variable)->owner;
    eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
    const eEntity* raw = owner ? FindRawEntity(owner->GetDefinitionName()) : nullptr;
    const eSkeleton* definition = raw ? raw->GetSkeleton() : nullptr;
    if (skeleton && definition)
        WriteIkBones(*skeleton, *definition, writer);
}

// Just the text read and write do work here; the value and string operations are left empty.
const DDA::eBinderOps kIkLimitsOps = {
    [](const void*) { return DDA::TypeOf<eIkLimits>(); },
    [](const void*, DDA::eValue&) {},
    [](void*, const DDA::eValue&) {},
    &ReadIkLimits,
    &WriteIkLimits,
    [](const void*, DDA::eString&, const DDA::eAttributes&) {},
};

// A timer's deadline in game time, as an integer.
const DDA::eBinderOps kBeatOps = {
    [](const void*) { return DDA::TypeOf<eQuantTimer>(); },
    [](const void*, DDA::eValue&) {},
    [](void*, const DDA::eValue&) {},
    [](void* variable, eSDLReader& reader, const DDA::eAttributes&) {
        static_cast<eQuantTimer*>(variable)->SetDeadline(reader.ReadInteger());
    },
    [](const void* variable, eSDLWriter& writer, const DDA::eAttributes&) {
        writer.WriteInteger(static_cast<const eQuantTimer*>(variable)->GetDeadline());
    },
    [](const void*, DDA::eString&, const DDA::eAttributes&) {},
};

// The count of aims begun and not ended, never below 0. A save's count is
// at most kMaxSavedAims: far above the aims a gun has going at once, and far
// enough below the int limit that the starts after the load never overflow.
constexpr int32_t kMaxSavedAims = 0xFFFF;
const DDA::eBinderOps kAimCountOps = {
    [](const void*) { return DDA::TypeOf<int32_t>(); },
    [](const void*, DDA::eValue&) {},
    [](void*, const DDA::eValue&) {},
    [](void* variable, eSDLReader& reader, const DDA::eAttributes&) {
        const int32_t count = reader.ReadInteger();
        if (count < 0 || count > kMaxSavedAims)
            reader.RaiseError("eCannonExtender", __LINE__, (Core::format("Bad aim count %1%") % count).str());
        *static_cast<int32_t*>(variable) = count;
    },
    [](const void* variable, eSDLWriter& writer, const DDA::eAttributes&) {
        writer.WriteInteger(*static_cast<const int32_t*>(variable));
    },
    [](const void*, DDA::eString&, const DDA::eAttributes&) {},
};

// The variable is the whole extender and not its list, because reading must set m_pending together
// with the entries.
const DDA::eBinderOps kCrewAnimationOps = {
    [](const void*) { return DDA::TypeOf<eCannonExtender>(); },
    [](const void*, DDA::eValue&) {},
    [](void*, const DDA::eValue&) {},
    [](void* variable, eSDLReader& reader, const DDA::eAttributes&) {
        eCannonExtender::ReadCrewAnimations(variable, reader);
    },
    [](const void* variable, eSDLWriter& writer, const DDA::eAttributes&) {
        eCannonExtender::WriteCrewAnimations(variable, writer);
    },
    [](const void*, DDA::eString&, const DDA::eAttributes&) {},
};

// Also installed as a game entity service, so it takes any extender and answers null for one that
// is not a cannon, has no owner or whose owner has no skeleton.
eBone* CannonBone(const eExtender& extender)
{
    const auto* cannon = dynamic_cast<const eCannonExtender*>(&extender);
    if (!cannon || !cannon->GetOwner() || !cannon->GetOwner()->GetSkeleton())
        return nullptr;
    return cannon->GetOwner()->GetSkeleton()->FindBone(cannon->GetRotateBone());
}

bool CannonCanMove(const eExtender& extender)
{
    const auto* cannon = dynamic_cast<const eCannonExtender*>(&extender);
    return cannon && cannon->CanMove();
}

// An extender that is not a cannon counts as being in the fire state.
int CannonState(const eExtender& extender)
{
    const auto* cannon = dynamic_cast<const eCannonExtender*>(&extender);
    return cannon ? cannon->GetState() : int(eCannonExtender::StateFire);
}

} // namespace

// MoveCrew pairs roles by index, so the order of these names matters: gunner, driver1 and seat1
// are one man's places, commander, driver2 and seat2 the other's.
eCannonExtender::eCannonExtender()
{
    m_flags |= kEventBits | FlagSaved | FlagDescribed | FlagOwnSection | FlagReflectedText;
    m_attack.workers = {eTag("gunner"), eTag("commander")};
    m_move.workers = {eTag("driver1"), eTag("driver2")};
    m_trailing.workers = {eTag("seat1"), eTag("seat2")};
}

// The state is copied as a plain value, without SetState, so no crewman moves and no animation
// plays. Run data such as the aim count, pending animations and measured speeds is not taken over
// here.
eResource* eCannonExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eCannonExtender* from = dynamic_cast<const eCannonExtender*>(&source)) {
        m_state = from->m_state;
        m_attack = from->m_attack;
        m_move = from->m_move;
        m_trailing = from->m_trailing;
        m_moveAnimations = from->m_moveAnimations;
        m_fireAnimations = from->m_fireAnimations;
        m_aimAnimations = from->m_aimAnimations;
        m_reloadAnimations = from->m_reloadAnimations;
        m_switch = from->m_switch;
        m_rotateBone = from->m_rotateBone;
        m_disabled = from->m_disabled;
        m_rotateLimit = from->m_rotateLimit;
    }
    return this;
}

eCannonExtender* eCannonExtender::OfEntity(const eGameEntity* entity)
{
    return entity ? dynamic_cast<eCannonExtender*>(entity->FindExtender(CannonName())) : nullptr;
}

// Null when the owner is not an actor; callers must test it.
eActor* eCannonExtender::Gun() const
{
    return eActor::Cast(m_owner);
}

eGameEntity* eCannonExtender::Occupant(const eTag& place) const
{
    if (!m_owner)
        return nullptr;
    ePlacer::ePlace* found = m_owner->GetPlacer().FindPlace(place);
    return found ? found->occupant.Get() : nullptr;
}

eBone* eCannonExtender::RotateBone() const
{
    return CannonBone(*this);
}

// Both directions of the change play the same m_switch animation, so one lookup covers them.
// Without an animation system the answer is false, and a state order does not wait.
bool eCannonExtender::IsSwitching() const
{
    Bone::eAnimationSystem* system = Order::AnimationsOf(m_owner);
    if (!system)
        return false;
    const Bone::eAnimator* animator = system->FindActive(m_switch);
    return animator && animator->IsPlaying();
}

// A trailing gun refuses here, so a state order cannot take it off its tow; the link event does
// that by calling SetState directly.
bool eCannonExtender::CanMove() const
{
    const eActor* gun = Gun();
    return !m_disabled && m_state != StateTrailing && !m_move.workers.empty() &&
           !(gun && gun->IsFiringStationary());
}

// Queues the change as an order instead of making it now. Guns whose generic does not list the
// cannon property are passed over. Option bit 4 selects order mode 2, otherwise mode 1 is used.
void eCannonExtender::RequestState(eActor& actor, int options, int state)
{
    if (!actor.HasGeneric() || !actor.GetGeneric().props.Contains(CannonName()))
        return;
    eActor::OrderMode mode;
    mode.flags = (options & 4) ? 2 : 1;
    actor.AddOrder(Order::eCannonState::New(state), mode);
}

// ---- state

void eCannonExtender::SetPlacesClosed(const eRole& role, bool closed)
{
    // Touches just the kPlaceClosed bit and leaves the place's other flags alone. A worker name
    // without a place is skipped.
    for (const eTag& worker : role.workers)
        if (ePlacer::ePlace* place = m_owner->GetPlacer().FindPlace(worker))
            place->flags = closed ? (place->flags | kPlaceClosed) : (place->flags & ~kPlaceClosed);
}

void eCannonExtender::ApplyObstacles()
{
    // Both obstacles must be named. With one missing no zone is switched, so the gun cannot end up
    // with its single obstacle turned off.
    if (!m_owner || m_move.obstacle.empty() || m_attack.obstacle.empty())
        return;
    // Trailing counts as not firing and uses the move obstacle.
    const bool fire = m_state == StateFire;
    m_owner->SetZonesActiveByTags(ObstacleTags(m_move.obstacle), !fire);
    m_owner->SetZonesActiveByTags(ObstacleTags(m_attack.obstacle), fire);
}

void eCannonExtender::ApplyState()
{
    if (!m_owner)
        return;
    // The shared placer does not belong to this gun, so no place flags are changed on it.
    if (&m_owner->GetPlacer() != &ePlacer::Shared()) {
        SetPlacesClosed(m_attack, m_state != StateFire);
        SetPlacesClosed(m_move, m_state != StateMove);
        SetPlacesClosed(m_trailing, m_state != StateTrailing);
    }
    m_owner->SetCannonDeployed(m_state == StateFire);
    // While trailing the gun gets no quants, so Quant's speed, terrain and animation checks rest
    // until the state changes.
    SetQuantEvent(m_state != StateTrailing);
    ApplyObstacles();
}

// A number outside the three states is ignored. Before the gun is spawned the number is just
// stored, and Refresh applies it later. ApplyState comes before MoveCrew, so the new role's places
// are open when the crew is moved into them.
void eCannonExtender::SetState(int state)
{
    if (state < StateFire || state > StateTrailing)
        return;
    // Kept because the way into the move state differs when the gun comes from trailing.
    const int before = m_state;
    m_state = state;
    if (!m_owner || !m_owner->IsSpawned())
        return;
    eActor* gun = Gun();
    if (gun && gun->GetBrain())
        gun->GetBrain()->NoteActivity(GetGameTime());
    ApplyState();
    Bone::eAnimationSystem* system = Order::AnimationsOf(m_owner);
    const bool animated = system != nullptr;
    switch (state) {
    case StateFire:
        // Ends the move animations and starts a new generation, so markers still queued from
        // before no longer count.
        PlayMoveAnimations(false);
        // The switch animation runs backwards into fire and forwards into move, so one animation
        // serves both ways.
        if (animated)
            system->Play(m_switch, 1, -1.0f, 0);
        MoveCrew(m_move, m_attack);
        ApplyRotateLimit();
        break;
    case StateMove:
        // A towed gun is already folded for the road: the crew changes places, and neither the
        // switch animation nor the turn of the body is needed.
        if (before == StateTrailing) {
            MoveCrew(m_trailing, m_move);
            break;
        }
        if (animated)
            system->Play(m_switch, 1, 1.0f, 0);
        MoveCrew(m_attack, m_move);
        // The body turns to where the barrel pointed, and the barrel back to rest.
        if (auto* bone = dynamic_cast<eParametricBone*>(RotateBone())) {
            // The joint's turn must be read before GoToRest clears it. With the barrel 30 degrees
            // off the body, the body is turned by those 30 degrees and the bone goes back to rest,
            // so the barrel keeps its direction in the world.
            Matrix34 turn = Matrix34::Identity;
            static_cast<const eBone*>(bone)->ApplyJointTransform(turn);
            Matrix34 placed;
            Matrix34::Multiply(placed, turn, m_owner->GetPlacement());
            m_owner->Placement() = placed;
            bone->GoToRest(true);
            m_owner->UpdatePlacement(3, 0);
        }
        break;
    case StateTrailing:
        // No animation is played here; just the places change.
        MoveCrew(m_move, m_trailing);
        break;
    default:
        break;
    }
}

void eCannonExtender::MoveCrew(const eRole& from, const eRole& to)
{
    if (!m_owner)
        return;
    ePlacer& placer = m_owner->GetPlacer();
    // Pairs go up to the shorter list: with two workers in one role and one in the other, the
    // first man alone is moved.
    const size_t count = std::min(from.workers.size(), to.workers.size());
    for (size_t i = 0; i < count; ++i) {
        const int source = placer.FindPlaceIndex(from.workers[i]);
        // An unknown place or an empty one leaves its pair out, and the later pairs still move.
        if (source < 0 || !placer.GetPlaces()[size_t(source)].occupant.Get())
            continue;
        eBoarder::MovePlaceToPlace(*m_owner, source, *m_owner, placer.FindPlaceIndex(to.workers[i]));
    }
}

void eCannonExtender::ApplyRotateLimit()
{
    auto* bone = dynamic_cast<eParametricBone*>(RotateBone());
    if (!bone)
        return;
    // Stored in radians, while the bone takes degrees: 0.5236 becomes -30 to 30. A negative value
    // means no limit; 0 still is one and holds the bone at 0.
    if (m_rotateLimit >= 0.0f) {
        const float degrees = m_rotateLimit * 180.0f / kPi;
        bone->SetLimits(-degrees, degrees);
        bone->SetLimitsOn(true);
    } else {
        bone->SetLimitsOn(false);
    }
}

// ---- crew animations

void eCannonExtender::PlayCrewAnimations(const std::vector<eTag>& workers, const std::vector<eTag>& animations,
                                         bool reverse)
{
    // Must come before the loop: once m_pending has been raised, SetAimAnimations returns without
    // doing anything.
    SetAimAnimations(false);
    eActor* gun = Gun();
    const size_t count = std::min(workers.size(), animations.size());
    for (size_t i = 0; i < count; ++i) {
        eActor* crew = eActor::Cast(Occupant(workers[i]));
        if (animations[i].IsEmpty() || !crew)
            continue;
        if (m_pending == 0 && crew->GetBrain())
            crew->GetBrain()->Reset(3);
        eActor::OrderMode mode;
        mode.flags = 9;
        Order::ePlayAnimations::eDescriptor play;
        play.names = animations[i].Str();
        // Reversed playing is the same animation at speed -1.
        play.speed = reverse ? -1.0f : 1.0f;
        crew->AddOrder(Order::ePlayAnimations::Create(play), mode);
        // Counted before it is queued: a refused marker goes at once and counts itself done.
        ++m_pending;
        m_crewAnimations.push_back({workers[i], animations[i], false});
        crew->AddOrder(new Order::eAnimationCompleted(gun, m_generation, workers[i]), mode);
    }
}

void eCannonExtender::OnCrewAnimationDone(uint32_t generation, const eTag& worker)
{
    // PlayMoveAnimations raises the generation and sets the count to 0. A marker made in
    // generation 3 that goes away in generation 4 is dropped here and cannot lower the count of
    // the new series.
    if (generation != m_generation || m_pending <= 0)
        return;
    // m_pending equals the number of entries in m_crewAnimations, so each decrease goes with one
    // erased entry. Code that changes one must change the other.
    --m_pending;
    // The entry of the worker's marker; a marker without a worker takes the
    // first one that has a marker at all.
    auto marked = [](const eCrewAnimation& entry) { return !entry.watched; };
    auto found = std::find_if(m_crewAnimations.begin(), m_crewAnimations.end(),
                              [&](const eCrewAnimation& entry) { return marked(entry) && entry.worker == worker; });
    if (found == m_crewAnimations.end())
        found = std::find_if(m_crewAnimations.begin(), m_crewAnimations.end(), marked);
    // Only watched entries are left: one of them goes, to keep the list as long as the count.
    if (found == m_crewAnimations.end() && !m_crewAnimations.empty())
        found = m_crewAnimations.begin();
    if (found != m_crewAnimations.end())
        m_crewAnimations.erase(found);
}

void eCannonExtender::WatchCrewAnimations()
{
    // Entries read from a save have no marker, so their animators are polled instead. The index
    // moves on just when nothing was erased, since an erase brings the next entry to the same
    // place.
    for (size_t i = 0; i < m_crewAnimations.size();) {
        const eCrewAnimation& entry = m_crewAnimations[i];
        if (entry.watched) {
            const Bone::eAnimationSystem* system = Order::AnimationsOf(Occupant(entry.worker));
            const Bone::eAnimator* animator = system ? system->FindActive(entry.animation) : nullptr;
            if (!animator || !animator->IsPlaying()) {
                // The entry reference is no longer valid after this, hence the continue.
                m_crewAnimations.erase(m_crewAnimations.begin() + std::ptrdiff_t(i));
                if (m_pending > 0)
                    --m_pending;
                continue;
            }
        }
        ++i;
    }
}

void eCannonExtender::ReadCrewAnimations(void* extender, eSDLReader& reader)
{
    eCannonExtender& cannon = *static_cast<eCannonExtender*>(extender);
    std::vector<eCrewAnimation> read;
    while (!reader.Peek(SDL::kBlockEnd)) {
        eCrewAnimation entry;
        // Worker first, then animation, as WriteCrewAnimations puts them down.
        entry.worker = eTag(reader.ReadString());
        entry.animation = eTag(reader.ReadString());
        entry.watched = true;
        // Checked before the entry is added, so 65535 pairs pass and the next one raises the
        // error.
        if (read.size() == size_t(kMaxSavedAims))
            reader.RaiseError("eCannonExtender", __LINE__,
                              (Core::format("More than %1% crew animations") % kMaxSavedAims).str());
        read.push_back(entry);
    }
    // No marker of them came back with the crew: the gun watches them.
    cannon.m_crewAnimations = std::move(read);
    // Replaces the count together with the list, which keeps the two equal.
    cannon.m_pending = int32_t(cannon.m_crewAnimations.size());
}

void eCannonExtender::WriteCrewAnimations(const void* extender, eSDLWriter& writer)
{
    // The watched mark is not written, because reading sets it on each entry.
    for (const eCrewAnimation& entry : static_cast<const eCannonExtender*>(extender)->m_crewAnimations) {
        writer.WriteString(entry.worker.Str());
        writer.WriteString(entry.animation.Str());
    }
}

void eCannonExtender::SetAimAnimations(bool play)
{
    // What the crew still plays of before a load holds the aiming back as
    // its markers would have.
    WatchCrewAnimations();
    // A fire or reload animation still pending wins: the request is dropped, not queued.
    // ChangeAimCount has counted it all the same.
    if (m_pending != 0)
        return;
    const size_t count = std::min(m_attack.workers.size(), m_aimAnimations.size());
    for (size_t i = 0; i < count; ++i) {
        eActor* crew = eActor::Cast(Occupant(m_attack.workers[i]));
        if (!crew || m_aimAnimations[i].IsEmpty())
            continue;
        // Done for stopping as well as starting. With play false this reset is all that happens to
        // the crewman.
        if (crew->GetBrain())
            crew->GetBrain()->Reset(3);
        if (play) {
            eActor::OrderMode mode;
            mode.flags = 9;
            // 258 does not contain the 0x10000 bit, so the order plays the animation itself and
            // does not hand it to the crewman's state machine.
            crew->AddOrder(Order::ePlayAnimation::Create(m_aimAnimations[i].Str(), 1.0f, 258), mode);
        }
    }
}

void eCannonExtender::ChangeAimCount(bool up)
{
    // An end heard without its start (one from before a load) is ignored:
    // a count below 0 would start the aiming it ends.
    if (!up && m_aimCount <= 0)
        return;
    // The crew reacts to the first begin and the last end only. With two aims the count goes 0, 1,
    // 2, 1, 0: aiming starts at the first step and stops at the last, and nothing happens between.
    const bool before = m_aimCount != 0;
    m_aimCount += up ? 1 : -1;
    const bool after = m_aimCount != 0;
    if (before != after)
        SetAimAnimations(after);
}

void eCannonExtender::PlayMoveAnimations(bool moving)
{
    // Count, list and generation change together. Markers of the old series may still be queued on
    // the crew, and the new generation makes their reports harmless to the fresh count.
    m_pending = 0;
    m_crewAnimations.clear();
    ++m_generation;
    eActor* gun = Gun();
    if (!gun)
        return;
    const Vector3 velocity = gun->GetChassis().velocity;
    const Matrix34& frame = gun->GetPlacement();
    const size_t count = std::min(m_move.workers.size(), m_moveAnimations.size());
    for (size_t i = 0; i < count; ++i) {
        eActor* crew = eActor::Cast(Occupant(m_move.workers[i]));
        if (!crew)
            continue;
        if (crew->GetBrain())
            crew->GetBrain()->Reset(3);
        // The reset above has been done by now, so a call with moving false clears the crew and
        // starts nothing.
        if (!moving || m_moveAnimations[i].IsEmpty())
            continue;
        const Matrix34& own = crew->GetPlacement();
        // A crewman who faces against the motion plays his walk backwards. At zero velocity the
        // sign is positive.
        const float e = Vector3::Dot(velocity, own.X) >= 0.0f ? 1.0f : -1.0f;
        const Vector3 offset = own.T - frame.T;
        // The side of the gun he stands on: when it turns, one side walks forwards and the other
        // backwards.
        const float h = Vector3::Dot(offset, frame.Y) >= 0.0f ? 1.0f : -1.0f;
        // World units are a twentieth of a metre and speeds are per millisecond.
        const float metresPerSecond = m_linearSpeed * 1000.0f / 20.0f;
        const float turnPerSecond = m_turnSpeed * 1000.0f;
        const float distance = std::sqrt(Vector3::Dot(offset, offset)) / 20.0f;
        // Speed 0.05 gives 0.05 * 1000 / 20 = 2.5 metres per second. A turn of 0.0005 gives 0.5
        // per second, which 40 units (2 metres) from the centre adds 1.0. Facing forwards, the man
        // on the positive side walks at 3.5 and the one opposite at 1.5. When the gun turns on the
        // spot they get 1.0 and -1.0.
        const float speed = e * metresPerSecond + h * turnPerSecond * distance;
        eActor::OrderMode mode;
        mode.flags = 9;
        crew->AddOrder(Order::ePlayAnimation::Create(m_moveAnimations[i].Str(), speed, 258), mode);
    }
}

bool eCannonExtender::UpdateIfChanged(float& stored, float value)
{
    // Tiny values become exactly 0, so a gun that has come to rest reports one change and then
    // stays quiet.
    if (std::fabs(value) < 0.00001f)
        value = 0.0f;
    const float change = std::fabs(value - stored);
    if (change <= 0.00001f)
        return false;
    // Changes up to 2 percent are ignored, or the crew's animations would restart at each small
    // wobble. With 1.00 stored, 1.01 is refused and 1.05 taken. The stored value stays at the last
    // one taken, so slow drift adds up until it passes. A stop to 0 is exempt from this rule.
    if (value != 0.0f && change <= 0.02f * std::fabs(value))
        return false;
    stored = value;
    return true;
}

// ---- events

void eCannonExtender::BindEvents()
{
    // Set even when nothing gets bound below, because a reload may bring events this gun did not
    // have before.
    m_bound = true;
    // 255 stands for no event, here and in the aim pairs.
    m_gunEvent = m_machineGunEvent = 255;
    m_aimPairs.clear();
    const Interaction::eEntityInfo* type = Interaction::DescriptionOf(*m_owner);
    const uint8_t index = m_owner->GetExtenders().IndexOf(m_name);
    if (type) {
        m_gunEvent = type->FireEvent(eTag("gun"));
        m_machineGunEvent = type->FireEvent(eTag("mgun"));
        for (const Interaction::eEntityInfo::eIK& pair : type->IKEvents())
            m_aimPairs.emplace_back(pair.begin, pair.end);
    }
    if (index == eExtenderList::kNoIndex)
        return;
    // A refresh binds again: the old bindings go first, so that no event
    // reaches the gun twice.
    if (Interaction::eEntityHandler* bound = m_owner->GetInteraction())
        bound->UnbindExtender(index);
    const bool any = m_gunEvent != 255 || m_machineGunEvent != 255 || !m_aimPairs.empty();
    // Leaves before CreateInteractionHandler, so a gun without such events is given no handler for
    // them.
    if (!any)
        return;
    Interaction::eEntityHandler& handler = m_owner->CreateInteractionHandler();
    for (uint8_t id : {m_gunEvent, m_machineGunEvent})
        if (id != 255)
            handler.BindExtender(id, index);
    for (const auto& [begin, end] : m_aimPairs) {
        if (begin != 255)
            handler.BindExtender(begin, index);
        if (end != 255)
            handler.BindExtender(end, index);
    }
}

void eCannonExtender::OnInteractionsReloaded()
{
    // The reload dropped every binding, and the event numbers may have moved.
    if (m_owner && m_bound)
        BindEvents();
}

void eCannonExtender::Refresh()
{
    eActor* gun = Gun();
    BindEvents();
    // The weapons re-check their places with the limit on once; the bone
    // then keeps its own limit values, switched on.
    if (auto* bone = dynamic_cast<eParametricBone*>(RotateBone())) {
        // Read before ApplyRotateLimit overwrites them, so that they can be put back after the
        // weapons' check.
        float low = 0.0f, high = 0.0f;
        bone->GetLimits(low, high);
        ApplyRotateLimit();
        if (gun)
            gun->GetWeaponry().RecheckPlaces();
        bone->SetLimits(low, high);
        bone->SetLimitsOn(true);
    }
    ApplyState();
    // After the bone got its own limits back above, the fire state needs the rotate limit set
    // again.
    if (m_state == StateFire) {
        ApplyRotateLimit();
    } else {
        // SetState plays nothing before the gun is spawned, so a gun that starts in move or
        // trailing gets its switch animation here.
        if (Bone::eAnimationSystem* system = Order::AnimationsOf(m_owner))
            system->Play(m_switch, 4, 1.0f, 0);
    }
    if (gun && !m_move.workers.empty()) {
        eTags workers;
        for (const eTag& worker : m_move.workers)
            workers.Insert(worker);
        gun->GetChassis().AssignWorkers(workers, m_move.first, m_move.second);
    }
    // The first speed check comes more than 200 ms after the refresh.
    m_speedCheckTime = GetGameTime();
}

void eCannonExtender::Quant()
{
    eActor* gun = Gun();
    if (!gun)
        return;
    WatchCrewAnimations();
    const int32_t now = GetGameTime();
    if (now - m_speedCheckTime > kSpeedCheckMs) {
        m_speedCheckTime = now;
        const Actor::eChassis& chassis = gun->GetChassis();
        if (chassis.IsVehicle()) {
            const Vector3& v = chassis.velocity;
            // Both results are taken before they are combined. Written straight into the
            // condition, a changed linear speed would skip the turn speed and leave its stored
            // value old.
            const bool linear = UpdateIfChanged(m_linearSpeed, std::sqrt(Vector3::Dot(v, v)));
            const bool turn = UpdateIfChanged(m_turnSpeed, chassis.GetTurningSpeed());
            // A gun off its path, or with both speeds at 0, gets the call with moving false, which
            // ends the walk. Steady motion makes no call, so the running animations go on.
            if (linear || turn)
                PlayMoveAnimations(chassis.IsOnPath() &&
                                   !(std::fabs(m_linearSpeed) < 0.00001f && std::fabs(m_turnSpeed) < 0.00001f));
        }
    }
    // The timer is asked first and so keeps its beat while there is no front pivot.
    if (m_terrainTimer.TickPeriodic(kTerrainPeriod) && m_frontPivot) {
        const uint16_t pair = Scene::GetTerrainType(m_frontPivot->GetWorldPosition());
        // The areas are rebuilt just when the terrain under the front pivot differs from the last
        // one seen, and then for a deployed gun alone. The new terrain is remembered either way.
        if (pair != m_frontTerrain) {
            m_frontTerrain = pair;
            if (m_owner->HasGameFlag(FlagDeployed))
                m_owner->UpdateAreasAndSimulator();
        }
    }
    // The bones move during the switch, so the world matrices are marked stale in each quant while
    // it plays.
    if (IsSwitching())
        if (eSkeleton* skeleton = m_owner->GetSkeleton())
            skeleton->InvalidateWorldMatrix();
}

void eCannonExtender::OnEvent(const eEntityEvent& event)
{
    if (!m_owner)
        return;
    switch (event.event) {
    case eGameEntity::EventRefresh:
        Refresh();
        break;
    case eGameEntity::EventVisualState:
        // Looked up anew with each visual state, as the pointer belongs to the current skeleton.
        // It may be null, which Quant tests for.
        m_frontPivot = m_owner->GetSkeleton() ? m_owner->GetSkeleton()->FindBone(eTag("pivot_front")) : nullptr;
        break;
    case eGameEntity::EventQuant:
        Quant();
        break;
    case eGameEntity::EventActive:
        // Shown or woken inside another's place (towing aside), the gun
        // leaves its obstacles to the link and the place: a carried gun
        // must not stand in its carrier's way.
        if (!m_owner->HasFlag(eEntity::FlagInactive) &&
            (!m_owner->IsLinked() || m_owner->GetPlaceLink().GetKind() == ePlaceLink::KindTowed))
            ApplyObstacles();
        break;
    case 16:
        if (eActor* human = eActor::Cast(reinterpret_cast<eEntity*>(event.parameter)))
            if (human->GetBrain())
                human->GetBrain()->Reset(3);
        break;
    case eGameEntity::EventLinked: {
        // A gun let go of goes to the move state if it has movers, and a towed one to trailing.
        // Any other kind of link leaves the state as it is.
        const int mode = m_owner->GetPlaceLink().GetKind();
        if (mode == ePlaceLink::KindNone && !m_move.workers.empty())
            SetState(StateMove);
        else if (mode == ePlaceLink::KindTowed)
            SetState(StateTrailing);
        break;
    }
    case 18: {
        // Bit 2 of the place's weapon description reverses the reload animations.
        const auto* place = reinterpret_cast<const Actor::Weapon::ePlace*>(event.parameter);
        // Without a place, a weapon or a description the reload animations play forwards.
        const eStuffWeapon* description =
            place && place->GetWeapon() ? place->GetWeapon()->GetDescription() : nullptr;
        PlayCrewAnimations(m_attack.workers, m_reloadAnimations, description && description->HasFlag(4u));
        break;
    }
    case 19:
        if (!m_owner->HasGameFlag(eGameEntity::FlagSimulating))
            ApplyObstacles();
        break;
    default:
        break;
    }
}

void eCannonExtender::OnInteraction(uint8_t id, const Interaction::eInfo& info)
{
    (void)info;
    // Unset events are stored as 255, so without this test that id would match a gun that has no
    // fire event.
    if (id == 255)
        return;
    if (id == m_gunEvent || id == m_machineGunEvent) {
        PlayCrewAnimations(m_attack.workers, m_fireAnimations, false);
        return;
    }
    for (const auto& [begin, end] : m_aimPairs) {
        if (id == begin) {
            ChangeAimCount(true);
            return;
        }
        if (id == end) {
            ChangeAimCount(false);
            return;
        }
    }
}

// ---- reflection

void eCannonExtender::Describe()
{
    // A copy is offered to the property so that a new value goes through SetState. Written
    // straight into m_state it would leave places, zones and crew in the old state.
    int state = m_state;
    DDA::PropertyEnumTable("state", state, kStates);
    if (state != m_state && state >= 0)
        SetState(state);
    DDA::PropertyBool("disable", m_disabled);
    DDA::PropertyTag("rotate_bone", m_rotateBone);
    {
        DDA::eSectionScope section{"animation"};
        if (section) {
            DDA::PropertyTag("switch", m_switch);
            // Both keywords of each pair fill the same list, so either may be used in the text.
            for (const char* name : {"move", "drivers"})
                TagList(name, m_moveAnimations);
            for (const char* name : {"fire", "gunners"})
                TagList(name, m_fireAnimations);
            for (const char* name : {"aim", "aimers"})
                TagList(name, m_aimAnimations);
            TagList("reload", m_reloadAnimations);
        }
    }
    RoleSection("move", m_move, true);
    RoleSection("attack", m_attack, true);
    RoleSection("trailing", m_trailing, false);
    if (!Saving()) {
        // Text holds degrees and the field radians: 30 is stored as about 0.5236, and any negative
        // number as -1. The value is converted back only when it was assigned or differs from the
        // one shown, so rounding does not shift an untouched limit.
        const float shown = m_rotateLimit < 0.0f ? -1.0f : m_rotateLimit * 180.0f / kPi;
        float degrees = shown;
        if (DDA::PropertyFloat("rotate_ik_Limit", degrees).Assigned() || degrees != shown)
            m_rotateLimit = degrees < 0.0f ? -1.0f : degrees * kPi / 180.0f;
    }
    // Lives on the stack for the call below, which is enough because the operation just reads the
    // owner from it.
    eIkLimits limits{m_owner};
    DDA::eAttributes saved;
    saved.Set(DDA::eAttributes::Saved, true);
    DDA::PropertyOps("ik", &limits, kIkLimitsOps, saved);
    // The terrain check's next beat, written in a saved game only: armed
    // anew on the load it would draw its phase.
    DDA::eAttributes beat;
    beat.SetEditorKind(DDA::eAttributes::EditorHidden);
    beat.Set(DDA::eAttributes::Saved,
             m_terrainTimer.IsArmed() && (Scene::GetSaveContentMask() & Scene::SaveGameState));
    DDA::PropertyOps("terrain_beat", &m_terrainTimer, kBeatOps, beat);
    // The aims going on, in a saved game only while there are some: the end
    // heard after the load stops the crew's aiming, as it would have.
    DDA::eAttributes aims;
    aims.SetEditorKind(DDA::eAttributes::EditorHidden);
    aims.Set(DDA::eAttributes::Saved, m_aimCount > 0 && (Scene::GetSaveContentMask() & Scene::SaveGameState));
    DDA::PropertyOps("aim_count", &m_aimCount, kAimCountOps, aims);
    // The crew animations pending, in a saved game only while there are
    // some: after the load they hold the aiming back until they end.
    DDA::eAttributes crew;
    crew.SetEditorKind(DDA::eAttributes::EditorHidden);
    crew.Set(DDA::eAttributes::Saved,
             !m_crewAnimations.empty() && (Scene::GetSaveContentMask() & Scene::SaveGameState));
    DDA::PropertyOps("crew_animations", this, kCrewAnimationOps, crew);
}

void RegisterCannonExtender()
{
    RegisterExtender(g_cannon, "cannon", []() -> eExtender* { return new eCannonExtender(); });
    Order::RegisterOrderClasses();
    // These services answer for any extender, so callers need not know the cannon class.
    GameEntityServices().cannonBone = &CannonBone;
    GameEntityServices().cannonCanMove = &CannonCanMove;
    GameEntityServices().cannonState = &CannonState;
}

} // namespace Entity

namespace Order {

eCannonState* eCannonState::New(int state)
{
    eCannonState* order = new eCannonState();
    order->target = state;
    return order;
}

int eCannonState::Process(int phase)
{
    eActor* gun = dynamic_cast<eActor*>(GetOwner());
    Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(gun);
    // Tested on each call and not just at the start, so an order already running fails once the
    // gun is towed or disabled.
    if (!cannon || !cannon->CanMove())
        return Failed;
    if (phase != 0 && phase != 1)
        return Done;
    // Comes before the comparison of states: m_state already holds the new value while the switch
    // animation is still playing, and the order must last until that ends.
    if (cannon->IsSwitching())
        return Running;
    if (cannon->GetState() == target)
        return Done;
    cannon->SetState(target);
    // From fire to move, this call changes the state, the next ones wait for the animation, and
    // the one after finds the state equal to target and ends the order. Without an animation
    // system the next call ends it.
    return Running;
}

void eCannonState::Load(eSDLReader& reader)
{
    // Only the target is kept: a loaded order compares it with the gun's state and carries on from
    // there.
    target = reader.ReadInteger();
}

void eCannonState::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(target);
}

// Remembers the generation of the series it was queued in, by which the gun later tells a late
// report from a current one.
eAnimationCompleted::eAnimationCompleted(eActor* gun, uint32_t generation, const eTag& worker)
    : gun(gun), generation(generation), worker(worker)
{
}

// Reporting from the destructor covers each way the marker can go: carried out, dropped from the
// queue or refused on adding. OfEntity accepts null, so a gun that is gone is simply not told.
eAnimationCompleted::~eAnimationCompleted()
{
    if (Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(gun.Get()))
        cannon->OnCrewAnimationDone(generation, worker);
}

} // namespace Order
