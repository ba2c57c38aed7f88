/*
 * Runs a soldier's mind: on each update it picks an enemy, a suspect or a danger from what the
 * sensor has perceived, weighs both sides' strength and his own morale into a tactic, and then
 * lets the base brain run. The orders and states ask its other methods whether he may move, change
 * stance, shoot, reload or pick up a weapon. The choices are counted references to the sensor's
 * subjects, so they change through Hold and never by plain assignment. Waits are kept as game-time
 * deadlines, which are saved with the game and partly fed into the sync checksum. After a load,
 * Start must run before the next update, because the saved choices are only slot numbers until
 * then.
 */
#include "ai/humans/eHumanBrain.h"

#include "ai/brains/eTargetSelector.h"
#include "ai/brains/eVehicleBrain.h"
#include "ai/brains/eAttackPositionLocator.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanStates.h"
#include "ai/humans/eWeaponChoice.h"
#include "ai/humans/eHumanTreeSave.h"
#include "ai/orders/eExamineOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eUnitStateOrders.h"
#include "ai/orders/eWeaponOrders.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eMainLoop.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "core/eCRC32.h"
#include "core/eWorldScale.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneQuant.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"
#include "units/eActorParts.h"
#include "units/eOrderComplex.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuffParts.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eTimedMarks.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Actor {

namespace {

eBrainRegistration g_human;
// How far a soldier looks for a weapon on the ground: 10 m.
constexpr float kPickupRadius = 200.0f;
// These two ids tie registration, saving and loading together: RegisterBrainKinds gives them their
// words, SaveOwnBlocks opens blocks with them and LoadOwnBlock picks its branch by them.
constexpr int32_t kKwHumanMind = 670;
constexpr int32_t kKwHumanTree = 671;
eSDLKeyword g_kwHumanMind;
eSDLKeyword g_kwHumanTree;

using Core::kMetre;
// A loss of morale stops recovery for 10 s. After that it climbs one step per 500 ms, so the way
// from 0 to 100 takes 240 steps, or two minutes.
constexpr int32_t kMoraleLossMs = 10000;
constexpr int32_t kRecoveryStepMs = 500;
constexpr float kRecoveryStep = 0.41666666f;
// Both bonuses favour the choice already made, so that two nearly equal subjects don't make him
// switch back and forth on every update. The first is taken off a distance, the second is added to
// an unmasking value.
constexpr float kSuspectBonus = 10.0f * kMetre;
constexpr float kDangerBonus = 5.0f;
constexpr float kCoverFactor = 1.5f;

float Fraction(const char* tag)
{
    return XRnd::Fraction(tag);
}

// A timer armed at random in lo..hi seconds.
void StartRandom(eQuantTimer& timer, float lo, float hi, const char* tag)
{
    timer.SetDeadline(0);
    const float seconds = lo + (hi - lo) * Fraction(tag);
    // With lo 1, hi 2 and a fraction of 0.5 the timer runs 1500 ms. The floor of 1 ms keeps a tiny
    // span from being cut down to zero by the conversion to whole milliseconds.
    timer.Start(std::max<int32_t>(1, int32_t(seconds * 1000.0f)));
}

float Distance(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// An actor without a right hand holder counts as not reserved, so callers that need a hand must
// find that out elsewhere.
bool RightHandReserved(const eActor& actor)
{
    const Inventory::eHolder* hand = Inventory::GetRightHandHolder(&actor);
    return hand && hand->IsReserved();
}

const Inventory::eItem* LeftHandItem(const eActor& actor)
{
    const Inventory::eHolder* hand = Inventory::GetLeftHandHolder(&actor);
    return hand ? hand->GetItem() : nullptr;
}

const eStuff* RightHandStuff(const eActor& actor)
{
    return Inventory::GetRightHandStuff(&actor);
}

eTags TagsOf(const char* tag)
{
    eTags tags;
    tags.Insert(eTag(tag));
    return tags;
}

// Null stuff has no tags, so callers may pass the content of an empty hand straight in, as Arm and
// TryPickup do.
bool HasTag(const eStuff* stuff, const char* tag)
{
    return stuff && stuff->allTags.Contains(eTag(tag));
}

// Type 3 matters for lying down only: CanChangePose and IsFreeWeaponOnGround shut out just 4 and
// 5.
bool IsWaterTerrain(int type)
{
    return type == 3 || type == 4 || type == 5;
}

// Returns 0 when he has no cover. UpdateTactic gives classes 1 and 2 a bonus, and CanChangePose
// freezes the stance in class 4.
int CoverClass(const eActor& actor)
{
    const eCover& cover = actor.GetCover();
    return cover.IsPresent() ? int(cover.place.cover_class) : 0;
}

// Stance heights for the hold rule: standing highest, lying lowest.
int StanceHeight(int stance)
{
    // The result grows as the body gets lower: stance 0 gives 0, stance 2 gives 1 and lying,
    // stance 1, gives 2. A smaller result than the present one therefore means rising. An unknown
    // stance gives -1 and ranks under all of them.
    switch (stance) {
    case 0:
        return 0;
    case 2:
        return 1;
    case 1:
        return 2;
    default:
        return -1;
    }
}

// Gives 0 for no subject and for one whose unit is gone, so both look the same in the checksum.
uint16_t SubjectUid(const eSensorSubject* subject)
{
    const eActor* unit = subject ? subject->LiveActor() : nullptr;
    return unit ? unit->GetActorId() : uint16_t(0);
}

// Writes the lowest byte first whatever the machine's own byte order: 0x0102 in two bytes goes out
// as 02 01. Bits above count bytes are dropped.
void PutBytes(eSyncer& syncer, uint32_t value, int count)
{
    uint8_t* at = syncer.Reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        *at++ = uint8_t(value >> (8 * i));
}

void PutWord(eSyncer& syncer, int32_t value)
{
    PutBytes(syncer, uint32_t(value), 4);
}

void PutFloat(eSyncer& syncer, float value)
{
    // The bit pattern goes in rather than a rounded number, so even the smallest difference
    // between two floats shows in the checksum.
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    PutBytes(syncer, bits, 4);
}

// The sensor tells of an ally within 8 m and of a hostile perceiver.
void FriendClose(eActor& owner, eActor& friendUnit)
{
    if (eBrain* brain = owner.GetBrain())
        brain->ShareMorale(friendUnit);
}

void SpottedBy(eActor& unit, eActor& spotter)
{
    if (eBrain* brain = unit.GetBrain())
        brain->NoteSpotted(&spotter);
}

} // namespace

// Both are defined here, where eComplexOrder is a complete type, because destroying the plan's
// unique_ptr to it needs the full definition.
eHumanBrain::ePickupPlan::ePickupPlan() = default;
eHumanBrain::ePickupPlan::~ePickupPlan() = default;

// Null for no actor, for an actor without a brain and for a brain of another kind, so one test by
// the caller covers them all.
eHumanBrain* HumanBrainOf(const eActor* actor)
{
    return actor ? dynamic_cast<eHumanBrain*>(actor->GetBrain()) : nullptr;
}

eHumanBrain::eHumanBrain()
{
    stateName = "soldier";
}

// Each of the four slots owns a reference on its subject, and emptying them here gives those back.
eHumanBrain::~eHumanBrain()
{
    target.Clear();
    Hold(enemy, nullptr);
    Hold(suspect, nullptr);
    Hold(danger, nullptr);
    Hold(squadTarget, nullptr);
}

// The one way to change a counted slot. The new subject is referenced first, and the slot is
// rewritten before the old one is released, so the slot never points at a subject whose last
// reference has just gone. Null empties the slot.
void eHumanBrain::Hold(eSensorSubject*& slot, eSensorSubject* subject)
{
    if (slot == subject)
        return;
    if (subject)
        subject->AddRef();
    eSensorSubject* old = slot;
    slot = subject;
    eSensorSubject::Release(old);
}

// Only settings are taken over here; morale, tactic, timers and the chosen subjects stay the
// brain's own. A source of another brain kind gives just the base settings.
void eHumanBrain::CopySettings(const eBrain& source)
{
    eBrain::CopySettings(source);
    if (const auto* other = dynamic_cast<const eHumanBrain*>(&source)) {
        fixInventory = other->fixInventory;
        rules.noAdvance = other->rules.noAdvance;
        rules.noRetreat = other->rules.noRetreat;
        rules.advanceRatio = other->rules.advanceRatio;
        rules.retreatRatio = other->rules.retreatRatio;
    }
}

eSensorSubject* eHumanBrain::GetAttackAlert() const
{
    return owner ? owner->GetSensor().GetExternal() : nullptr;
}

// ---- the update

void eHumanBrain::Update()
{
    // A target read from a save is linked before anything else, so the rest of the update already
    // works with it.
    loadedTarget.Link(target);
    if (owner) {
        eSensorSubject* hadEnemy = enemy;
        const bool hadNone = enemy == nullptr;
        // The alarm lasts a single update and is raised only on going from no enemy to one. A
        // change from one enemy to another refreshes the mark but raises no alarm.
        enemyAlarm = false;
        Hold(enemy, ChooseEnemy());
        if (enemy != hadEnemy) {
            RefreshEnemyMark();
            enemyAlarm = hadNone && enemy;
        }
        // The order matters: a suspect is sought only without an enemy, and a danger only without
        // either, so each choice reads the ones made before it.
        ChooseSuspect();
        ChooseDanger();
        UpdateTactic();
        if (suspect || enemy || danger)
            owner->GetSensor().SetCalm(false);
        UpdateRetreatDistance();
    }
    // The base update comes after the choices, so whatever it reads from this brain belongs to the
    // same moment.
    eBrain::Update();
    RecoverMorale();
}

namespace {

// A subject whose unit has died. The sensor classifies a subject again only
// while it sees him, so one who died out of sight keeps its last verdict.
bool DiedAlready(const eSensorSubject& subject)
{
    // A subject without a live unit, or a unit without vitality, is not counted as dead here; he
    // stays in the running as far as this test goes.
    eActor* unit = subject.LiveActor();
    const eVitalityExtender* life = unit ? eVitalityExtender::OfEntity(unit) : nullptr;
    return life && life->IsDead();
}

} // namespace

eSensorSubject* eHumanBrain::ChooseEnemy()
{
    if (!owner || !Scene::IsStarted())
        return nullptr;
    const eSensor& sensor = owner->GetSensor();
    const eSensorSubject* alert = sensor.GetExternal();
    // Reused by every brain's choice (main thread, one at a time).
    static std::vector<eSensorSubject*> candidates;
    candidates.clear();
    for (eSensorSubject* subject : sensor.Subjects(eSensor::ST_THREAT)) {
        if (DiedAlready(*subject))
            continue;
        // Whoever the sensor reports as the attack alert wins at once, without passing
        // IsAcceptableEnemy, even when better candidates were gathered before him.
        if (subject == alert)
            return subject;
        if (IsAcceptableEnemy(*subject))
            candidates.push_back(subject);
    }
    // A living squad target goes before his own candidates, and it too skips the acceptance test.
    // It need not be on this soldier's threat list.
    if (squadTarget && !DiedAlready(*squadTarget))
        return squadTarget;
    if (candidates.empty())
        return nullptr;
    eTargetSelector::SelectTargets(candidates, *owner);
    // The selector may leave the list empty, so it is tested again before the first entry is taken
    // as the choice.
    return candidates.empty() ? nullptr : candidates.front();
}

// The mark becomes -1 when there is no enemy or he is unmarked. It must be called after enemy
// changes, as Update and Reset do.
void eHumanBrain::RefreshEnemyMark()
{
    // The sensor keeps the marks of what it sees; the brain only notes the
    // one on its enemy. A second registration of its own would count the
    // mark twice, and a loaded game (whose marks come back with their
    // counts) would count it again.
    enemyMark = enemy && enemy->Has(eSensorSubject::SF_MARKED) ? enemy->markId : -1;
}

void eHumanBrain::ChooseSuspect()
{
    // The extra reference keeps the former suspect alive while his slot is empty. Without it his
    // memory could be freed, and the comparison with him in the loop would mean nothing.
    eSensorSubject* previous = suspect;
    if (previous)
        previous->AddRef();
    Hold(suspect, nullptr);
    eMarkList* marks = owner ? GetPlayerMarkList(owner) : nullptr;
    eSensorSubject* best = nullptr;
    if (!enemy && Scene::IsStarted() && marks) {
        const Vector3 here = owner->GetPosition();
        float bestDistance = 0.0f;
        for (eSensorSubject* subject : owner->GetSensor().Subjects(eSensor::ST_THREAT)) {
            // A suspect needs a known position to go to and a mark to hold the state of the
            // search. Harmless ones, which include those searched to the end, are passed over.
            if (!subject->Has(eSensorSubject::SF_POSITION) || !subject->Has(eSensorSubject::SF_MARKED) ||
                subject->Has(eSensorSubject::SF_HARMLESS))
                continue;
            const int state = marks->GetSearchState(subject->markId, *owner);
            if (state == eMarkList::SearchDone) {
                // Searched to the end: it is dropped for good.
                subject->state |= eSensorSubject::SF_HARMLESS;
                continue;
            }
            if (state != eMarkList::SearchMay)
                continue;
            float d = Distance(here, subject->position);
            // The former suspect counts as 10 m nearer. At 18 m he is weighed as 8 m and keeps his
            // place against a new one at 10 m. The value can fall below zero, so the first find is
            // told by best and not by the distance.
            if (subject == previous)
                d -= kSuspectBonus;
            if (!best || d < bestDistance) {
                best = subject;
                bestDistance = d;
            }
        }
    }
    Hold(suspect, best);
    eSensorSubject::Release(previous);
}

void eHumanBrain::ChooseDanger()
{
    eSensorSubject* previous = danger;
    if (previous)
        previous->AddRef();
    Hold(danger, nullptr);
    eSensorSubject* best = nullptr;
    if (owner && !enemy && !suspect && Scene::IsStarted()) {
        float bestValue = 0.0f;
        for (eSensorSubject* subject : owner->GetSensor().Subjects(eSensor::ST_FRIEND)) {
            // The candidates are units that pass for friends without being on his own side; those
            // on his side and those without a live unit are left out.
            if (!subject->HasRelation(eSensorSubject::RF_FRIEND) || subject->HasRelation(eSensorSubject::RF_SAME_SIDE) ||
                !subject->LiveActor())
                continue;
            float value = subject->unmaskProgress;
            // This test comes before the bonus, so a former danger whose progress has fallen to
            // zero is dropped and not kept alive by the bonus alone.
            if (value <= 0.0f)
                continue;
            // A former danger at 12 is weighed as 17 and so holds against a new one at 16.
            if (subject == previous)
                value += kDangerBonus;
            if (!best || value > bestValue) {
                best = subject;
                bestValue = value;
            }
        }
    }
    Hold(danger, best);
    eSensorSubject::Release(previous);
}

void eHumanBrain::UpdateTactic()
{
    // The strengths are estimated anew only when the timer ticks; the updates in between weigh the
    // last numbers again.
    if (owner && strengthTimer.TickPeriodic(1.0f))
        owner->GetSensor().EstimateStrength(ownStrength, enemyStrength);
    const int coverClass = owner ? CoverClass(*owner) : 0;
    const float k = (coverClass == 1 || coverClass == 2) ? kCoverFactor : 1.0f;
    // Cover raises both thresholds, so a man behind it is slower to advance and slower to run.
    // With a ratio of 2, own strength 10 and enemy 25 he retreats in the open, as 20 is below 25,
    // but holds in cover of class 1 or 2, where the threshold is 30.
    const float advance = rules.advanceRatio * enemyStrength * k;
    const float retreat = rules.retreatRatio * ownStrength * k;
    if (tactic == TacticRetreat) {
        // The recovery weighs the plain numbers: a cover does not hold a
        // running man back.
        if (rules.retreatRatio * ownStrength >= enemyStrength) {
            // The rally gives 5 morale and ends this update on hold; the tests for advance and
            // retreat come again with the next one.
            ChangeMorale(5.0f);
            tactic = TacticHold;
        }
        return;
    }
    tactic = TacticHold;
    // Advancing needs morale above 70 as well as numbers. With a ratio of 2 and own strength 10,
    // an enemy of 4 gives 8 and a plain advance, since twice 8 is over 10; an enemy of 2 gives 4,
    // and twice that is still under 10, so he advances hard.
    if (morale > 70.0f && !rules.noAdvance && advance < ownStrength)
        tactic = 2.0f * advance < ownStrength ? TacticAdvanceHard : TacticAdvance;
    if (rules.noRetreat)
        return;
    // These tests come last and so override an advance. Too strong an enemy or morale under 30
    // means retreat, and morale from 30 up to 50 means falling back. The rule against retreat,
    // tested above, rules out both.
    if (retreat < enemyStrength)
        tactic = TacticRetreat;
    else if (morale < 50.0f)
        tactic = morale < 30.0f ? TacticRetreat : TacticFallBack;
}

void eHumanBrain::UpdateRetreatDistance()
{
    // The distance is tracked only while he gives ground from a cover. The comparison leans on the
    // order of the tactic values, as does the range check in LoadOwnBlock, so a new tactic must be
    // put in with care.
    if (!owner || CoverClass(*owner) == 0 || tactic >= TacticHold) {
        retreatDistanceKnown = false;
        return;
    }
    const Vector3 here = owner->GetPosition();
    // With no threat to measure, the start value stays and the distance comes out near 1e19, which
    // any comparison takes as very far.
    float best = 1e38f;
    for (const eSensorSubject* subject : owner->GetSensor().Subjects(eSensor::ST_THREAT)) {
        // A located subject not yet classified counts as a threat too; once classified, he counts
        // only if the verdict was threat.
        const bool located = subject->Has(eSensorSubject::SF_POSITION) && !subject->HasRelation(eSensorSubject::RF_CLASSIFIED);
        if (!located && !subject->HasRelation(eSensorSubject::RF_THREAT))
            continue;
        const float dx = subject->position.x - here.x, dy = subject->position.y - here.y,
                    dz = subject->position.z - here.z;
        best = std::min(best, dx * dx + dy * dy + dz * dz);
    }
    const float distance = std::sqrt(best);
    // The first measurement is kept as the starting distance, so later ones can be compared with
    // it. It is taken anew after he has left the cover or stopped giving ground.
    if (!retreatDistanceKnown) {
        retreatStartDistance = distance;
        retreatDistanceKnown = true;
    }
    retreatDistance = distance;
}

void eHumanBrain::RecoverMorale()
{
    const int32_t now = ::GetGameTime();
    // One deadline serves both the long pause after a loss and the 500 ms between steps; 0 means
    // no wait. However long the gap since the last update, a call adds one step at most.
    if (moraleRecoveryEnd != 0 && moraleRecoveryEnd <= now)
        moraleRecoveryEnd = 0;
    if (moraleRecoveryEnd > now)
        return;
    // Not through ChangeMorale's loss rule: a rise never pauses recovery.
    morale = std::clamp(morale + kRecoveryStep, 0.0f, 100.0f);
    moraleRecoveryEnd = now + kRecoveryStepMs;
}

// ---- morale

void eHumanBrain::ChangeMorale(float amount)
{
    // No number, no change: morale stays a value of 0..100.
    if (std::isnan(amount))
        return;
    morale = std::clamp(morale + amount, 0.0f, 100.0f);
    // Only a loss restarts the 10 s pause, even if morale is already 0. A gain leaves a running
    // pause as it is.
    if (amount < 0.0f)
        moraleRecoveryEnd = ::GetGameTime() + kMoraleLossMs;
}

void eHumanBrain::ShareMorale(eActor& other)
{
    eHumanBrain* brain = HumanBrainOf(&other);
    if (!brain || brain == this)
        return;
    // Each moves a quarter of the difference towards the other. With 40 here and 80 there the
    // share is 10, which leaves 50 and 70 and the same sum. The one who gives loses morale, so his
    // recovery pauses as after any other loss.
    const float share = (brain->morale - morale) * 0.25f;
    ChangeMorale(share);
    brain->ChangeMorale(-share);
}

// Morale may not exceed the health left in percent: at 30 of 120 health it is cut to 25. The cut
// goes through ChangeMorale and so pauses recovery too. Morale already below the limit is not
// touched.
void eHumanBrain::ClampMorale()
{
    const eVitalityExtender* vitality = owner ? eVitalityExtender::OfEntity(owner) : nullptr;
    if (!vitality || vitality->GetMaxHealth() <= 0.0f)
        return;
    // A dead body taking more hits is no morale at all.
    const float percent = std::max(0.0f, 100.0f * vitality->GetHealth() / vitality->GetMaxHealth());
    if (morale > percent)
        ChangeMorale(percent - morale);
}

// ---- the lifecycle

void eHumanBrain::Start()
{
    eBrain::Start();
    Human::FinishTreeLoad(*this);
    if (!owner)
        return;
    if (m_loadedSlots[0] >= 0 || m_loadedSlots[1] >= 0 || m_loadedSlots[2] >= 0) {
        // A loaded game's choices as the saved one had them: quants before
        // the next update read them (and the checksum does).
        Hold(enemy, SubjectAt(m_loadedSlots[0]));
        Hold(suspect, SubjectAt(m_loadedSlots[1]));
        Hold(danger, SubjectAt(m_loadedSlots[2]));
        // The slots are used up here, so a second Start doesn't bring back old choices and
        // SaveOwnBlocks writes -1 for an empty slot from now on.
        m_loadedSlots[0] = m_loadedSlots[1] = m_loadedSlots[2] = -1;
        return;
    }
    // Timers restored from a save keep their deadlines. This is the way taken by a loaded game
    // with no chosen subject, and it also leaves the loaded stoodAtStart alone.
    if (groundSearchTimer.IsArmed() || pickupTimer.IsArmed())
        return;
    // Random spans keep soldiers who start together from all searching at the same moment.
    StartRandom(groundSearchTimer, 1.0f, 2.0f, "rnd:qt.d");
    StartRandom(pickupTimer, 1.0f, 2.0f, "rnd:qt.d");
    stoodAtStart = owner->GetChassis().GetCurrentPose() == 0;
}

// Packs list and position into one number: the sixth subject of type 2 becomes 2005. SubjectAt
// undoes it, which holds only while a list has fewer than 1000 entries and comes back from the
// save in the same order. A subject in none of the lists gives -1.
int32_t eHumanBrain::SubjectSlot(const eSensorSubject* subject) const
{
    if (!subject || !owner)
        return -1;
    for (int type = 0; type < eSensor::kTypes; ++type) {
        const std::vector<eSensorSubject*>& list = owner->GetSensor().Subjects(type);
        const auto at = std::find(list.begin(), list.end(), subject);
        if (at != list.end())
            return int32_t(type * 1000 + (at - list.begin()));
    }
    return -1;
}

eSensorSubject* eHumanBrain::SubjectAt(int32_t slot) const
{
    if (slot < 0 || !owner)
        return nullptr;
    const int type = slot / 1000;
    const size_t index = size_t(slot % 1000);
    // A slot of an unknown type or past the end of its list yields null, so the choice is simply
    // empty after the load.
    if (type >= eSensor::kTypes)
        return nullptr;
    const std::vector<eSensorSubject*>& list = owner->GetSensor().Subjects(type);
    return index < list.size() ? list[index] : nullptr;
}

void eHumanBrain::Reset(uint32_t mask)
{
    // The mark is refreshed after the enemy is dropped and so becomes -1. The squad target is not
    // a choice of this brain and stays.
    if (mask & 0x40) {
        Hold(suspect, nullptr);
        Hold(enemy, nullptr);
        Hold(danger, nullptr);
        enemyAlarm = false;
        RefreshEnemyMark();
    }
    eBrain::Reset(mask);
}

// His worth is the longest range among the weapons and throwables he carries. A weapon for which
// no ammunition is found adds nothing, so the result is 0 for a man without a usable one.
float eHumanBrain::Evaluate()
{
    if (!owner)
        return 0.0f;
    float best = 0.0f;
    static const eTags kAnything;
    Inventory::eLocation items = Inventory::eLocation::AtEntity(owner);
    while (items.NextMatchingItem(kAnything)) {
        const eStuff* stuff = items.GetStuff();
        if (!stuff)
            continue;
        if (const auto* weapon = dynamic_cast<const eStuffWeapon*>(stuff); weapon && HasTag(stuff, "weapon")) {
            const eStuff* ammo = nullptr;
            // Ammunition is looked for in three steps: what is loaded in the weapon in hand, then
            // a fitting item he carries, and last, unless the control setting is 1, any known
            // stuff that fits, even if he has none.
            const eWeapon* current = owner->GetWeaponry().GetCurrentWeapon();
            if (current && current->GetDescription() == weapon && current->GetAmmo().GetAmount() != 0)
                ammo = current->GetAmmo().GetStuff();
            if (!ammo && !weapon->filling.IsEmpty()) {
                Inventory::eLocation search = Inventory::eLocation::AtEntity(owner);
                if (search.NextMatchingItem(weapon->filling))
                    ammo = search.GetStuff();
            }
            if (!ammo && ControlSetting() != 1 && !weapon->filling.IsEmpty())
                ammo = Stuff::FindStuff(weapon->filling);
            if (ammo)
                best = std::max(best, weapon->GetRange(ammo));
        } else if (HasTag(stuff, "missile")) {
            if (stuff->throwable)
                best = std::max(best, stuff->throwable->range);
        }
    }
    return best;
}

void eHumanBrain::SetWaypoint(const std::string& name, bool skip)
{
    // An empty name leaves him in his cover; only a real waypoint makes him give it up.
    if (owner && !name.empty())
        owner->GetCover().Release();
    eBrain::SetWaypoint(name, skip);
}

void eHumanBrain::GoTo(const Vector2& point)
{
    eBrain::GoTo(point);
    if (!owner)
        return;
    // The move takes the place of what the unit was doing; from inside a
    // running order (whose stack cuts itself down only when it ends) it
    // goes in front of it instead.
    if (GetOrders().IsExecuting()) {
        QueueOrder(Order::eMoveTask::Create(point), {2, 0});
        return;
    }
    GetOrders().Truncate(0);
    QueueOrder(Order::eMoveTask::Create(point), {1, 0});
}

// ---- services

bool eHumanBrain::IsAcceptableEnemy(const eSensorSubject& subject) const
{
    if (!IsTargetValid(subject))
        return false;
    // Under control setting 1 a valid target is not enough: there must be a live unit, and its
    // relation to the owner must be 1. Under the other settings a remembered subject without a
    // unit will do.
    if (ControlSetting() == 1) {
        eActor* unit = subject.LiveActor();
        return unit && Scene::GetEntityRelation(owner, unit, false) == 1;
    }
    return true;
}

bool eHumanBrain::IsAfraid() const
{
    // Fear is only for soldiers under control setting 0; the others never take a random step here.
    if (ControlSetting() != 0 || !owner)
        return false;
    const eVitalityExtender* vitality = eVitalityExtender::OfEntity(owner);
    if (!vitality || vitality->GetMaxHealth() <= 0.0f)
        return false;
    XRndTagRing::Record("rnd:a.hb.afraid");
    const float h = vitality->GetHealth() / vitality->GetMaxHealth();
    // Below a tenth of his health he is always afraid. From there to 0.2 a draw is held against
    // 0.7, and from there to 0.3 against 0.3. Each such call takes one random step, so two calls
    // in a row may differ, and an added call shifts the later draws.
    if (h < 0.1f)
        return true;
    if (h < 0.2f)
        return float(XRnd::Current().Step()) / 16777216.0f < 0.7f;
    if (h < 0.3f)
        return float(XRnd::Current().Step()) / 16777216.0f < 0.3f;
    return false;
}

bool eHumanBrain::CanChangePose() const
{
    if (!owner || IsPlayerDriven() || CoverClass(*owner) == 4 || RightHandReserved(*owner))
        return false;
    const int terrain = owner->GetTerrainType();
    return terrain != 4 && terrain != 5 && !(flags & FlagAway);
}

bool eHumanBrain::CanTakePose(int stance) const
{
    if (!CanChangePose())
        return false;
    // On hold he may keep his height or go lower, but not rise: from stance 2 he can lie down, yet
    // standing up is refused.
    if (IsHoldPosition() && StanceHeight(stance) < StanceHeight(owner->GetChassis().GetCurrentPose()))
        return false;
    if (stance == 1) {
        // Lying is barred in all three water types, type 3 included, and with a weapon that has no
        // description or is tagged against it.
        if (IsWaterTerrain(owner->GetTerrainType()))
            return false;
        if (const eWeapon* weapon = owner->GetWeaponry().GetCurrentWeapon())
            if (!weapon->GetDescription() || HasTag(weapon->GetDescription(), "cannot_lie"))
                return false;
    }
    return true;
}

namespace {
// Whether the weapon in hand hits the enemy from the chassis stance where
// the unit stands; the pose is put back when the test ends.
bool CanHitFrom(eActor& unit, const Actor::eSensorSubject& enemy, int chassisStance)
{
    eTarget target;
    // Inside this condition unit is the enemy's actor; the locator below gets the shooter again.
    // Without a live enemy the last known position is tested.
    if (eActor* unit = enemy.LiveActor())
        target.SetActor(unit, eTag());
    else
        target.SetPoint(enemy.position);
    Human::eAttackPositionLocator locator(unit, target);
    return locator.CanHitFrom(Human::eAttackPositionLocator::StanceOfChassis(chassisStance));
}
} // namespace

bool eHumanBrain::FindAttackPosition(int& stance)
{
    // The caller must make sure there is an enemy: without one this is a fatal error and not a
    // plain refusal.
    if (!enemy)
        Core::RaiseFatalError("eHumanBrain", 529, "no enemy available");
    stance = -1;
    if (!CanChangePose())
        return false;
    const float d = Distance(owner->GetPosition(), enemy->position) / kMetre;
    const bool moving = tactic == TacticAdvanceHard || tactic == TacticRetreat;
    int chosen = -1;
    // The farther the enemy, the lower the stance: lying beyond 25 m, stance 2 beyond 10 m,
    // standing under 7 m. The two lower ones must also be able to hit him from there. At 8 m no
    // branch applies and he stays as he is, and the gap keeps him from changing with every step.
    if (!moving && d > 25.0f && CanTakePose(1) && CanHitFrom(*owner, *enemy, 1))
        chosen = 1;
    else if (!(IsAfraid() || (flags & FlagAlarm16)) && d > 10.0f && CanTakePose(2) &&
             CanHitFrom(*owner, *enemy, 2))
        chosen = 2;
    else if (d < 7.0f && CanTakePose(0))
        chosen = 0;
    // When he already has the best stance the answer is false and stance stays -1, so the caller
    // has nothing to change.
    if (chosen < 0 || chosen == owner->GetChassis().GetCurrentPose())
        return false;
    stance = chosen;
    return true;
}

bool eHumanBrain::MayAdvance() const
{
    return MoveMode() == 0 && ControlSetting() == 0 && !(flags & FlagMoving) &&
           (tactic == TacticAdvance || tactic == TacticAdvanceHard) && !HasRoute();
}

bool eHumanBrain::MayFollowLeader() const
{
    return (flags & FlagAway) && HasOtherLeader() && (flags & FlagMayLeave) && !IsDirectlyControlled();
}

bool eHumanBrain::MayMove() const
{
    if (!owner || owner->IsLinked())
        return false;
    // Alerted means that his enemy is the very one the sensor names as attacker. That lifts both
    // the hold order and the wish to stay in cover.
    const bool alerted = enemy && enemy == GetAttackAlert();
    if (IsHoldPosition())
        return alerted || MayFollowLeader();
    if (ControlSetting() == 1 && !alerted && StaysInCover())
        return false;
    return true;
}

bool eHumanBrain::MayEngage() const
{
    return !IsHoldPosition() || (enemy && enemy == GetAttackAlert());
}

bool eHumanBrain::MayLookAround() const
{
    if (!MayOpenFire())
        return true;
    // He looks around only once the sensor's elapsed time has reached 6 and 5 s have passed since
    // PrepareAttack last succeeded.
    return owner && owner->GetSensor().GetElapsedTime() >= 6.0f && ::GetGameTime() - lastAttackTime >= 5000;
}

const eTargetSelectAmmoChoice* eHumanBrain::ChooseAmmunition(eWeapon& weapon, const eSensorSubject& subject) const
{
    // For an empty weapon the kind that fits it stands in, so a choice can be made before it is
    // loaded. Null is returned when neither is known.
    const eStuff* ammo = weapon.GetAmmo().GetSupplyItem() ? weapon.GetAmmo().GetStuff() : nullptr;
    if (!ammo && weapon.GetDescription() && !weapon.GetDescription()->filling.IsEmpty())
        ammo = Stuff::FindStuff(weapon.GetDescription()->filling);
    if (!ammo)
        return nullptr;
    const eTargetSelectAmmo::eQuery query(&weapon, ammo, owner, &subject);
    return query.Choose();
}

int eHumanBrain::PrepareAttack(const eSensorSubject& subject, eTarget& out)
{
    eWeapon* weapon = owner ? owner->GetWeaponry().GetCurrentWeapon() : nullptr;
    // The tests run in a fixed order: reach, pause, raising the weapon, ammunition, aim. The early
    // returns leave out untouched; after a failed aim it is empty.
    if (!weapon || !eTargetSelector::IsInReach(*weapon, subject.position, subject.LiveActor()))
        return PrepareOutOfReach;
    const int32_t now = ::GetGameTime();
    if (firePauseEnd > now)
        return PreparePaused;
    // The soldier's machine raises the weapon before the shot is aimed.
    const eStuffWeapon* description = weapon->GetDescription();
    const eTag& raise = description ? description->states[eStuffWeapon::StatePrepare] : eTag::Empty();
    // The raise is asked for before the ammunition is known, so the weapon may come up even when
    // the answer is that there is none.
    if (!raise.IsEmpty() && owner->HasFsm())
        owner->GetFsm().Request(Fsm::KindAction, raise, Fsm::ChainInside, Fsm::kNoChain);
    const eTargetSelectAmmoChoice* choice = ChooseAmmunition(*weapon, subject);
    if (!choice || choice->priority < 0)
        return PrepareNoAmmo;
    out.Clear();
    eTargetSelector::ChooseAimPoint(out, false, *weapon, subject, choice);
    if (out.IsNone())
        return PrepareNoAim;
    // Only a successful aim counts as an attack, so failed tries don't delay looking around. The
    // launcher flag is kept for StartFirePause, which adds the long pause by it.
    lastAttackTime = now;
    rocketLauncher = HasTag(weapon->GetDescription(), "rocketlauncher");
    target = out;
    // Clearing the loaded id keeps the link at the start of the next update from bringing a saved
    // target back over this one.
    loadedTarget.id = 0xffff;
    return PrepareReady;
}

void eHumanBrain::AimAtSubject(eTarget& out, eWeapon& weapon, const eSensorSubject& subject)
{
    const eTargetSelectAmmoChoice* choice =
        weapon.GetAmmo().GetSupplyItem() ? ChooseAmmunition(weapon, subject) : nullptr;
    // Unlike PrepareAttack this sets no attack time and tells the caller nothing: an aim that
    // comes to none is stored as the target too.
    out.Clear();
    eTargetSelector::ChooseAimPoint(out, true, weapon, subject, choice);
    target = out;
    loadedTarget.id = 0xffff;
}

void eHumanBrain::TopUpAmmo(int factor)
{
    eWeapon* weapon = owner ? owner->GetWeaponry().GetCurrentWeapon() : nullptr;
    if (!weapon || !weapon->GetAmmo().GetSupplyItem())
        return;
    // The weapon's ammunition knows its capacity: a reload it can make tops
    // the rounds up; a factor of 0 or less asks for none.
    if (factor > 0 && weapon->GetAmmo().CanReload())
        weapon->GetAmmo().AutoReload();
}

bool eHumanBrain::ReloadIfLow(int factor)
{
    eWeapon* weapon = owner ? owner->GetWeaponry().GetCurrentWeapon() : nullptr;
    if (!weapon || !weapon->GetDescription())
        return false;
    Weapon::eAmmo& ammo = weapon->GetAmmo();
    // Multiplying avoids a rounded division. With a factor of 3 and a filling of 30, reloading
    // starts at 9 rounds, while 10 are still enough. A reload already under way is not started
    // twice.
    if (factor * ammo.GetAmount() >= weapon->GetDescription()->fillingAmount || ammo.IsBusyOrTimed())
        return false;
    ammo.AutoReload();
    // True only if the reload has really begun, so a weapon that could not start one doesn't make
    // the caller wait.
    return ammo.IsBusyOrTimed();
}

bool eHumanBrain::IsEnemyUnseen(const eSensorSubject& subject) const
{
    if (ControlSetting() == 0 || Core::IsNetworkGame())
        return false;
    const eActor* unit = subject.LiveActor();
    return !unit || !unit->GetSelectionMarker();
}

void eHumanBrain::StartFirePause()
{
    const int32_t now = ::GetGameTime();
    const float scale = owner ? owner->DifficultyAdjusted(7, 1.0f) : 1.0f;
    // The pause lies between 0.3 and 1.1 s before the difficulty scales it; a fraction of 0.5
    // gives 700 ms. PrepareAttack refuses to fire until it is over.
    firePauseEnd = now + int32_t((0.3f + 0.8f * Fraction("rnd:a.hb.upst")) * scale * 1000.0f);
    // After a rocket launcher a second, separate deadline of 8 to 14 s is set. It takes another
    // random draw, which other weapons don't.
    if (rocketLauncher) {
        const float longScale = owner ? owner->DifficultyAdjusted(8, 1.0f) : 1.0f;
        longPauseEnd = now + int32_t((8.0f + 6.0f * Fraction("rnd:a.hb.upst.b")) * longScale * 1000.0f);
    }
}

void eHumanBrain::ArmAfter(float seconds)
{
    // The first call sets the deadline and later ones don't push it back. As 0 means none is set,
    // the result is kept at 1 or more.
    if (armDeadline == 0)
        armDeadline = std::max<int32_t>(1, ::GetGameTime() + int32_t(seconds * 1000.0f));
}

bool eHumanBrain::IsItemChangeLocked() const
{
    return handItemLock.IsArmed() && handItemLock.GetDeadline() > ::GetGameTime();
}

bool eHumanBrain::Arm(bool take)
{
    if (!owner || RightHandReserved(*owner) || IsItemChangeLocked())
        return false;
    const eStuff* held = RightHandStuff(*owner);
    if (take) {
        if (HasTag(held, "weapon") || HasTag(held, "missile"))
            return true;
        // Weapons are tried before missiles, and the first kind he carries ends the search, so at
        // most one request goes out.
        for (const char* kind : {"weapon", "missile"}) {
            Inventory::eLocation search = Inventory::eLocation::AtEntity(owner);
            if (!search.NextMatchingItem(TagsOf(kind)))
                continue;
            Inventory::eOperationRequest request("UseItem");
            request.actor = owner;
            request.from = search;
            int id = -1;
            request.Submit(id);
            break;
        }
        // True means only that nothing barred the attempt: it is also returned when he carries
        // nothing to take up, so callers must look at the hand itself.
        return true;
    }
    if (held)
        Inventory::FreeHands(owner, false);
    return true;
}

bool eHumanBrain::IsFreeWeaponOnGround(const eEntity* entity)
{
    // The cast turns null into null, so the result of an id lookup can be passed in without a
    // test.
    const eGameEntity* thing = dynamic_cast<const eGameEntity*>(entity);
    if (!thing || thing->GetTerrainType() == 4 || thing->GetTerrainType() == 5 || thing->IsLinked())
        return false;
    const auto entityItem = Inventory::InventoryServices().entityItem;
    const Inventory::eItem* item = entityItem ? entityItem(*thing) : nullptr;
    return item && !item->IsReserved() && item->GetStuff() && HasTag(item->GetStuff(), "weapon");
}

bool eHumanBrain::TryPickup(ePickupPlan& plan)
{
    if (!owner || RightHandReserved(*owner) || IsItemChangeLocked())
        return false;
    const int32_t now = ::GetGameTime();
    const eStuff* held = RightHandStuff(*owner);
    if (eHuman* human = (owner->GetKind() & eEntity::KindHuman) ? static_cast<eHuman*>(owner) : nullptr;
        human && human->droppedWeaponStuff) {
        // With something in hand again he gives up the dropped weapon altogether.
        if (held) {
            human->droppedWeaponStuff = nullptr;
            human->droppedWeaponId = 0xFFFF;
        } else if (plan.allowOld && human->droppedWeaponId != 0xFFFF) {
            eGameEntity* old = Scene::FindEntityById(human->droppedWeaponId);
            // If the weapon is gone or taken only its id is forgotten. The kind stays, so
            // TakeNewWeaponFromGround can still prefer one like it. A weapon that is merely too
            // far away keeps its id and is tried again.
            if (!IsFreeWeaponOnGround(old))
                human->droppedWeaponId = 0xFFFF;
            else if (Distance(old->GetPosition(), owner->GetPosition()) <= kPickupRadius) {
                plan.order = std::make_unique<eComplexOrder>();
                plan.order->Push(Order::eMovementChange::Create(0, 2, 1));
                plan.order->Push(Order::eCollect::Create(old));
                plan.name = "take_old_weapon_from_ground";
                return true;
            }
        }
    }
    if (HasTag(held, "missile")) {
        // A missile may stay in the hand for 3 s before it is put away, and 0 means the wait has
        // not begun. Under direct control it is not put away; the wait just starts over.
        if (missileHoldEnd == 0)
            missileHoldEnd = now + 3000;
        if (missileHoldEnd <= now) {
            missileHoldEnd = 0;
            if (!IsDirectlyControlled())
                Inventory::FreeHands(owner, false);
        }
        // This success comes without an order in the plan: the missile in hand is reason enough to
        // do nothing else, so callers must check plan.order.
        return true;
    }
    missileHoldEnd = 0;
    if (!pickupTimer.IsArmed() || pickupTimer.GetDeadline() > now)
        return false;
    // The timer is set again before the attempt, so a failed one is not repeated on every call. A
    // found weapon stretches the wait to 5 to 10 s, and being unarmed to 3 to 5 s.
    StartRandom(pickupTimer, 0.25f, 1.0f, "rnd:qt.d");
    if (MountWeapon(plan)) {
        StartRandom(pickupTimer, 5.0f, 10.0f, "rnd:qt.d");
        return true;
    }
    static const eTags kWeapon = TagsOf("weapon");
    Inventory::eLocation search = Inventory::eLocation::AtEntity(owner);
    const bool armed = owner->GetWeaponry().GetCurrentWeapon() || search.NextMatchingItem(kWeapon);
    if (armed)
        return false;
    StartRandom(pickupTimer, 3.0f, 5.0f, "rnd:qt.d");
    return plan.allowNew && TakeNewWeaponFromGround(plan);
}

bool eHumanBrain::MountWeapon(ePickupPlan& plan)
{
    if (!owner || RightHandReserved(*owner) || IsDirectlyControlled() || IsItemChangeLocked())
        return false;
    if (!enemy || !(owner->GetKind() & eEntity::KindHuman))
        return false;
    Human::eWeaponChoice choice;
    choice.Init(static_cast<eHuman&>(*owner), *enemy);
    choice.ChooseForBrain();
    // An order is made only if the best item differs from the one he holds; otherwise he would
    // take up the same weapon again and again.
    if (choice.best && choice.best != choice.held) {
        // Friends keep clear of where his grenade will fall.
        eTimedMarks::AddForItem(owner, enemy->position, choice.best->GetStuff());
        plan.order = std::make_unique<eComplexOrder>();
        plan.order->Push(Order::eWeaponTake::Create(Inventory::eLocation::AtItem(choice.best)));
        plan.name = "mount_weapon";
        return true;
    }
    // Bare-handed under attack with nothing to take up: he says so once.
    if (enemy == GetAttackAlert() && !RightHandStuff(*owner) && !LeftHandItem(*owner)) {
        RaiseTalkEvent(owner, 18, 0);
        // Dropping the alert is what keeps the call from repeating: with it gone, the condition
        // above fails until he is attacked again.
        owner->GetSensor().DropExternal();
    }
    return false;
}

bool eHumanBrain::TakeNewWeaponFromGround(ePickupPlan& plan)
{
    if (!owner || !groundSearchTimer.IsArmed() || groundSearchTimer.GetDeadline() > ::GetGameTime())
        return false;
    // The wait is renewed before the search, so one that finds nothing also costs 3 to 5 s until
    // the next.
    StartRandom(groundSearchTimer, 3.0f, 5.0f, "rnd:qt.d");
    eSpatialStorage* storage = Scene::GetSpatialStorage(0);
    const auto entityItem = Inventory::InventoryServices().entityItem;
    if (!storage || !entityItem)
        return false;
    struct eCandidate
    {
        float skill;
        float distance;
        eGameEntity* entity;
        const eStuff* stuff;
    };
    // Kept for the whole run: a search allocates only when a list must grow.
    static std::vector<eSpatialArea*> found;
    static std::vector<eCandidate> candidates;
    found.clear();
    candidates.clear();
    const Vector3 own = owner->GetPosition();
    eBoundingCircle2 circle;
    circle.center = Vector2(own.x, own.y);
    circle.radius = kPickupRadius;
    eSpatialArea query(storage, &circle, 0,
                       eGameEntity::KindBody | eGameEntity::KindSensible | eGameEntity::KindBodyBox);
    storage->QueryIntersecting(found, &query);
    for (eSpatialArea* area : found) {
        auto* entity = static_cast<eGameEntity*>(area ? area->m_owner : nullptr);
        if (!entity || entity == owner || !(entity->GetKind() & eEntity::KindGameEntity) || !IsFreeWeaponOnGround(entity))
            continue;
        const float d = Distance(entity->GetPosition(), own);
        // The storage is asked with a flat circle, while this distance includes height. A weapon 9
        // m away and 6 m up lies inside the circle but is nearly 11 m off, and is left out.
        if (d > kPickupRadius)
            continue;
        // An entity the storage lists under several areas counts once.
        if (std::any_of(candidates.begin(), candidates.end(), [&](const eCandidate& c) { return c.entity == entity; }))
            continue;
        const Inventory::eItem* item = entityItem(*entity);
        // The item can't be null here, because IsFreeWeaponOnGround has already looked it up in
        // the same way. A weapon he has no skill with is not worth the walk.
        const float skill = Human::GetItemSkill(*owner, *item);
        if (skill <= 0.0f)
            continue;
        candidates.push_back({skill, d, entity, item->GetStuff()});
    }
    if (candidates.empty())
        return false;
    const eStuff* dropped =
        (owner->GetKind() & eEntity::KindHuman) ? static_cast<const eHuman*>(owner)->droppedWeaponStuff : nullptr;
    // His own kind first, then the one he handles best, then the nearest; the
    // object id keeps ties in one order whatever the storage's layout.
    const auto before = [dropped](const eCandidate& a, const eCandidate& b) {
        // Without a dropped kind both sides are false and the skill decides.
        const bool ownA = dropped && a.stuff == dropped, ownB = dropped && b.stuff == dropped;
        if (ownA != ownB)
            return ownA;
        if (a.skill != b.skill)
            return a.skill > b.skill;
        if (a.distance != b.distance)
            return a.distance < b.distance;
        return uint16_t(a.entity->GetSlotId()) < uint16_t(b.entity->GetSlotId());
    };
    // min_element returns the entry that comes before all others. The reference points into the
    // static list, so it is good only until the next search.
    const eCandidate& best = *std::min_element(candidates.begin(), candidates.end(), before);
    plan.order = std::make_unique<eComplexOrder>();
    plan.order->Push(Order::eMovementChange::Create(0, 2, 1));
    plan.order->Push(Order::eCollect::Create(best.entity));
    plan.name = "take_new_weapon_from_ground";
    return true;
}

// ---- text and checksum

void eHumanBrain::WriteSyncState(eSyncer& syncer) const
{
    // Machines that compare checksums must write the same fields in the same order and width, so a
    // field added or moved here changes the sum for everyone.
    eBrain::WriteSyncState(syncer);
    const uint16_t enemyUid = SubjectUid(enemy);
    const uint16_t suspectUid = SubjectUid(suspect);
    PutBytes(syncer, enemyUid, 2);
    PutBytes(syncer, suspectUid, 2);
    PutBytes(syncer, enemyAlarm ? 1u : 0u, 1);
    if (eSyncer::IsTracing()) {
        eSyncer::Trace("eHumanBrain", 373, "enemyUid", enemyUid);
        eSyncer::Trace("eHumanBrain", 374, "suspectUid", suspectUid);
        eSyncer::Trace("eHumanBrain", 375, "enemy_alarm", enemyAlarm ? 1 : 0);
    }
    // What the next update and the states' quants read.
    PutFloat(syncer, morale);
    PutWord(syncer, tactic);
    PutWord(syncer, firePauseEnd);
    PutWord(syncer, moraleRecoveryEnd);
    PutWord(syncer, pickupTimer.GetDeadline());
    PutWord(syncer, strengthTimer.GetDeadline());
}

bool eHumanBrain::LoadOwnBlock(int32_t id, eSDLReader& reader)
{
    if (id == kKwHumanTree) {
        Human::LoadTree(*this, reader);
        return true;
    }
    // False tells the caller that the block is not one of this class's. For its own blocks the
    // closing mark is left unread.
    if (id != kKwHumanMind)
        return false;
    // The subjects may not be available yet, so only the numbers are kept and Start turns them
    // into references. From here on the reads must follow the order of SaveOwnBlocks exactly, as
    // the values carry no names.
    for (int32_t& slot : m_loadedSlots) {
        slot = reader.ReadInteger();
        if (slot < -1 || slot >= eSensor::kTypes * 1000)
            reader.RaiseError("eHumanBrain", __LINE__, "Wrong subject slot");
    }
    morale = reader.ReadFloat();
    // Written as a negation so that a value that is not a number fails too; every comparison with
    // one is false.
    if (!(morale >= 0.0f && morale <= 100.0f))
        reader.RaiseError("eHumanBrain", __LINE__, "Morale out of 0..100");
    tactic = reader.ReadInteger();
    if (tactic < TacticRetreat || tactic > TacticAdvanceHard)
        reader.RaiseError("eHumanBrain", __LINE__, "Wrong tactic");
    firePauseEnd = reader.ReadInteger();
    missileHoldEnd = reader.ReadInteger();
    longPauseEnd = reader.ReadInteger();
    armDeadline = reader.ReadInteger();
    moraleRecoveryEnd = reader.ReadInteger();
    pickupTimer.SetDeadline(reader.ReadInteger());
    groundSearchTimer.SetDeadline(reader.ReadInteger());
    strengthTimer.SetDeadline(reader.ReadInteger());
    // Four flags share one integer: 5, for example, means the alarm and the rocket launcher. The
    // bits must match those packed in SaveOwnBlocks.
    const int32_t bits = reader.ReadInteger();
    enemyAlarm = (bits & 1) != 0;
    stoodAtStart = (bits & 2) != 0;
    rocketLauncher = (bits & 4) != 0;
    retreatDistanceKnown = (bits & 8) != 0;
    ownStrength = reader.ReadFloat();
    enemyStrength = reader.ReadFloat();
    retreatStartDistance = reader.ReadFloat();
    retreatDistance = reader.ReadFloat();
    enemyMark = reader.ReadInteger();
    // Where he last aimed: his stance when hit weighs whether he could still
    // hit it. Older saves have none.
    target.Clear();
    loadedTarget.id = 0xffff;
    if (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        loadedTarget.Read(reader, target);
        reader.ReadBlockEnd();
    }
    return true;
}

void eHumanBrain::SaveOwnBlocks(eSDLWriter& writer, bool game) const
{
    // Outside a saved game nothing is written: this is state of the moment, not a setting.
    if (!game)
        return;
    writer.OpenBlock(kKwHumanMind);
    // Saved again before Start took them up: the loaded slots stand.
    const eSensorSubject* held[3] = {enemy, suspect, danger};
    for (int i = 0; i < 3; ++i)
        writer.WriteInteger(held[i] ? SubjectSlot(held[i]) : m_loadedSlots[i]);
    // Floats are written exactly, so the loaded brain takes the same decisions and gives the same
    // checksum as the saved one.
    writer.WriteFloatExact(morale);
    writer.WriteInteger(tactic);
    writer.WriteInteger(firePauseEnd);
    writer.WriteInteger(missileHoldEnd);
    writer.WriteInteger(longPauseEnd);
    writer.WriteInteger(armDeadline);
    writer.WriteInteger(moraleRecoveryEnd);
    writer.WriteInteger(pickupTimer.GetDeadline());
    writer.WriteInteger(groundSearchTimer.GetDeadline());
    writer.WriteInteger(strengthTimer.GetDeadline());
    writer.WriteInteger(int32_t((enemyAlarm ? 1 : 0) | (stoodAtStart ? 2 : 0) | (rocketLauncher ? 4 : 0) |
                                (retreatDistanceKnown ? 8 : 0)));
    writer.WriteFloatExact(ownStrength);
    writer.WriteFloatExact(enemyStrength);
    writer.WriteFloatExact(retreatStartDistance);
    writer.WriteFloatExact(retreatDistance);
    writer.WriteInteger(enemyMark);
    writer.Apply(eSDLWriter::BlockStart);
    loadedTarget.Write(writer, target);
    writer.Apply(eSDLWriter::BlockEnd);
    // This second end closes the outer block; the one before it closes the target's.
    writer.Apply(eSDLWriter::BlockEnd);
    // The state tree goes into a block of its own, and a brain without a root state writes none.
    if (GetRootState()) {
        writer.OpenBlock(kKwHumanTree);
        Human::SaveTree(*this, writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

void eHumanBrain::DescribeOwnProperties(const eBrain* prototype)
{
    const auto* base = dynamic_cast<const eHumanBrain*>(prototype);
    // Marks a property as saved together with whether it differs. The flags are compared with the
    // prototype's, or with false if there is none of this kind, and the ratios with 2.
    const auto changed = [](bool differs) { return DDA::eAttributes(DDA::eAttributes::Saved, differs); };
    DDA::PropertyBoolAttr("fix_inventory", fixInventory, changed(fixInventory != (base && base->fixInventory)));
    DDA::PropertyBoolAttr("no_advance", rules.noAdvance, changed(rules.noAdvance != (base && base->rules.noAdvance)));
    DDA::PropertyBoolAttr("no_retreat", rules.noRetreat, changed(rules.noRetreat != (base && base->rules.noRetreat)));
    DDA::PropertyFloatAttr("advance_ratio", rules.advanceRatio, changed(rules.advanceRatio != 2.0f));
    DDA::PropertyFloatAttr("retreat_ratio", rules.retreatRatio, changed(rules.retreatRatio != 2.0f));
}

void RegisterBrainKinds()
{
    RegisterBrain(g_human, "human", []() -> eBrain* { return new eHumanBrain(); });
    RegisterVehicleBrain();
    // After the vehicle's: the brain block's list stays in id order.
    RegisterBrainKeyword(g_kwHumanMind, "HumanMind", kKwHumanMind);
    RegisterBrainKeyword(g_kwHumanTree, "HumanTree", kKwHumanTree);
    Human::RegisterHumanStates();
    // These hooks let the sensor reach the brains through plain function pointers.
    // ReleaseBrainKinds sets them back to null before it empties the registry.
    SensorBrainServices().friendClose = &FriendClose;
    SensorBrainServices().spottedBy = &SpottedBy;
    // The brains' able names follow the actors' own in the shared table.
    for (const char* name : {"emit_on_attack", "emit_passangers_on_enemy", "emit_crew_on_injure", "emit_on_mandie",
                             "burning", "sinking"})
        eActor::RegisterAbleFlag(eTag(name));
}

void ReleaseBrainKinds()
{
    SensorBrainServices().friendClose = nullptr;
    SensorBrainServices().spottedBy = nullptr;
    ResetBrainRegistry();
}

} // namespace Actor
