/*
 * Keeps what an actor perceives as pooled, reference-counted records, paces the sensor's periodic
 * work, and saves, loads and checksums that state. A quant first binds references left open by a
 * load and releases records whose entity was destroyed, then runs the inform pass, the scan and
 * the brain pulse as their times come. A record sits in one typed list and, while it has an
 * entity, in an index by entity, so the two must be changed together. The list holds one reference
 * and the external subject another; the last release returns the record to the pool. Passes can
 * call into brains that clear the sensor, so code after such a call must check before touching a
 * record again.
 */
#include "units/sensing/eActorSensor.h"

#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntity.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eActorVisor.h"
#include "units/sensing/eTimedMarks.h"
#include "units/weapons/eLineOfSight.h"

#include <algorithm>
#include <cstring>

namespace Actor {

namespace {

constexpr const char* kSource = "eActorSensor";
// A loaded record's mark id until it registers again.
constexpr int32_t kRestoreMark = -2;
// The same for a record whose mark was also stale, so that RestoreMark brings back the staleness
// too.
constexpr int32_t kRestoreStaleMark = -3;

enum : int32_t {
    // The ids count up from here, ending with 128 for KW_Pacing; a word inserted in the middle
    // renumbers those after it.
    KW_Visor = 118,
    KW_RememberTime,
    KW_RecognizeTime,
    KW_ThreatZone,
    KW_AttackZone,
    KW_InformRange,
    KW_OperatableRequired,
    KW_Subject,
    KW_External,
    KW_UnmaskProfile,
    // Saved games only: the pacing a loaded game goes on with.
    KW_Pacing,
};

// Head of the registered list. Null means not registered yet, which both Keywords() and
// RegisterSensorKeywords() test.
eSDLKeyword* g_keywords = nullptr;
struct eWord
{
    const char* name;
    int32_t id;
};
// The size 11 is repeated in g_nodes and in the registering loop; a new word has to raise all
// three.
const eWord kWords[11] = {
    {"visor", KW_Visor},
    {"RememberTime", KW_RememberTime},
    {"RecognizeTime", KW_RecognizeTime},
    {"ThreatZone", KW_ThreatZone},
    {"AttackZone", KW_AttackZone},
    {"InformRange", KW_InformRange},
    {"OperatableRequired", KW_OperatableRequired},
    {"Subject", KW_Subject},
    {"External", KW_External},
    {"UnmaskProfile", KW_UnmaskProfile},
    {"Pacing", KW_Pacing},
};
eSDLKeyword g_nodes[11];

// Pops the keywords on every way out of the scope, so the reader gets back the list it had before.
struct eKeywordScope
{
    eSDLReader& reader;
    eKeywordScope(eSDLReader& r, eSDLKeywordList list) : reader(r) { reader.PushKeywords(list); }
    ~eKeywordScope() { reader.PopKeywords(); }
};

// The list, registered on first use when the start-up table has not run
// (a tool or a test reading a unit).
eSDLKeywordList Keywords()
{
    if (!g_keywords)
        RegisterSensorKeywords();
    return g_keywords;
}

// ---- the pool

struct ePool
{
    // Each block is its own array, so growing this vector moves the owning pointers but not the
    // records, and raw record pointers stay valid.
    std::vector<std::unique_ptr<eSensorSubject[]>> blocks;
    size_t used = 0; // slots handed out of the last block
    // Pairs of block index and slot index, reused last in, first out.
    std::vector<std::pair<uint32_t, uint32_t>> freeList;
    // Changed by the counting forms of Allocate and Free alone, so it can differ from the number
    // of slots in use.
    int live = 0;
};

ePool& Pool()
{
    static ePool pool;
    return pool;
}

// The period base for the quant period: lo up to 20 ms, hi from 100 ms on.
float PeriodBase(float lo, float hi, int32_t quant)
{
    if (quant <= 20)
        return lo;
    if (quant >= 100)
        return hi;
    // The factor 0.0125 is 1/80, the width of the range from 20 to 100 ms. A 60 ms quant lies
    // halfway: with lo 0.1 and hi 0.5 the result is 0.1 + 0.4 * 40 * 0.0125 = 0.3 s.
    return lo + (hi - lo) * float(quant - 20) * 0.0125f;
}

float RandomFactor(const char* tag)
{
    // Starts at 0.8 and grows with the draw: a draw of 10,000,000 gives about 1.04. Multiplying
    // each new period by it lets sensors that started together drift apart.
    return 0.8f + float(XRnd::Draw(tag)) * 2.384186e-8f;
}

int32_t QuantPeriod()
{
    return eQuantControl::Instance().GetQuantPeriod();
}

uint16_t IdOf(const eEntity& entity)
{
    // Ids are saved in 16 bits, and 0xFFFF stands for no entity there.
    return uint16_t(entity.GetSlotId());
}

// Writes the lowest byte first and moves the pointer on by N, so the bytes do not depend on the
// machine's byte order. Put<2> of 0x1234 writes 0x34, then 0x12.
template <size_t N> void Put(uint8_t*& at, uint64_t value)
{
    for (size_t i = 0; i < N; ++i)
        *at++ = uint8_t(value >> (8 * i));
}

void AddText(eSyncer& syncer, const std::string& text)
{
    // The length counts the closing zero: "ab" goes out as 3 and three bytes, an empty text as 1
    // and one byte.
    const uint32_t length = uint32_t(text.size() + 1);
    syncer.Add(&length, sizeof length);
    syncer.Add(text.c_str(), length);
}

} // namespace

// ---- subjects

eSensorSubject::eSensorSubject() = default;

eActor* eSensorSubject::LiveActor() const
{
    return link.Get() ? actor : nullptr;
}

// The order of the tests decides: a friend stays a friend even with the threat flag set, and a
// record not yet classified counts as a threat. A classified, harmless record is an object if it
// has an entity that is no actor, and otherwise falls to ST_OTHER, as a bare position does.
int eSensorSubject::GetType() const
{
    if (relation & RF_FRIEND)
        return eSensor::ST_FRIEND;
    if (!(relation & RF_CLASSIFIED) || (relation & RF_THREAT))
        return eSensor::ST_THREAT;
    if (!actor && entity)
        return eSensor::ST_OBJECT;
    return eSensor::ST_OTHER;
}

void eSensorSubject::SetPosition(const Vector3& point)
{
    position = point;
    // This flag makes Save keep the record even when it has no entity.
    state |= SF_POSITION;
    positionTime = GetGameTime();
}

void eSensorSubject::AddRef()
{
    // The count fills the low byte. At 255 one more would carry into bit 8 and leave a count of 0,
    // so it stops here.
    if ((state & kRefsMask) == kRefsMask)
        Core::RaiseFatalError(kSource, __LINE__, "Reference count overflow");
    ++state;
}

bool eSensorSubject::Release(eSensorSubject* subject)
{
    // Null is accepted, and a record whose count is already 0 is refused, so it is not put on the
    // free list a second time.
    if (!subject || (subject->state & kRefsMask) == 0)
        return false;
    // The count is at least 1 here, so the decrement cannot borrow from the flag bits above it.
    --subject->state;
    if ((subject->state & kRefsMask) != 0)
        return false;
    eSensorSubjectPool::Free(subject);
    return true;
}

// Takes the slot freed last, else the next unused slot of the last block, else a new block. The
// record comes back with no references; the caller must AddRef before anything releases it.
eSensorSubject* eSensorSubjectPool::Allocate(bool counting)
{
    ePool& pool = Pool();
    eSensorSubject* record;
    if (!pool.freeList.empty()) {
        const auto [block, slot] = pool.freeList.back();
        pool.freeList.pop_back();
        record = &pool.blocks[block][slot];
    } else {
        // The used count refers to the last block alone, as earlier blocks are full. After 1024
        // slots a new block is added and counting starts again at 0.
        if (pool.blocks.empty() || pool.used == kBlock) {
            pool.blocks.emplace_back(new eSensorSubject[kBlock]);
            pool.used = 0;
        }
        record = &pool.blocks.back()[pool.used++];
    }
    // A reused slot still carries the values of its former record. All of it is reset, the flags
    // and the reference count included.
    record->link = nullptr;
    *record = eSensorSubject();
    if (counting)
        ++pool.live;
    return record;
}

// Release calls this when the count reaches zero. A record must be freed once: listing its slot
// twice would hand the same memory to two later owners.
void eSensorSubjectPool::Free(eSensorSubject* subject, bool counting)
{
    ePool& pool = Pool();
    subject->link = nullptr;
    subject->entity = nullptr;
    subject->actor = nullptr;
    for (uint32_t b = 0; b < pool.blocks.size(); ++b) {
        const eSensorSubject* first = pool.blocks[b].get();
        // The block is found by address range and the slot by the distance from its start: a
        // record 5 past the start of block 2 is listed as (2, 5).
        if (subject >= first && subject < first + kBlock) {
            pool.freeList.emplace_back(b, uint32_t(subject - first));
            break;
        }
    }
    if (counting)
        --pool.live;
}

int eSensorSubjectPool::GetLiveCount()
{
    return Pool().live;
}

size_t eSensorSubjectPool::GetBlockCount()
{
    return Pool().blocks.size();
}

// ---- the sensor

eSensor& eSensor::Inert()
{
    static eSensor inert;
    return inert;
}

// The visor set exists from the start and is used without null tests in the rest of the class.
eSensor::eSensor() : lastScan(GetGameTime()), m_visors(std::make_unique<eVisors>()) {}

eSensor::~eSensor()
{
    // The pool outlives the sensor, so the records must be given back here. Called from the
    // destructor, this reaches this class's own ClearSubjects, not an override.
    if (owner)
        ClearSubjects();
    m_visors->Clear();
}

bool eSensor::IsActive() const
{
    return owner && !disabled && (!operatableRequired || owner->IsOperatable());
}

eSensor* eSensor::Clone() const
{
    // The caller owns the new sensor. It has no owner and no subjects yet, so disabled is set
    // directly rather than through SetDisabled, which would clear records and call OnSwitched.
    eSensor* copy = new eSensor();
    copy->unmasking = unmasking;
    copy->disabled = disabled;
    copy->CopySettings(*this);
    return copy;
}

void eSensor::CopySettings(const eSensor& source)
{
    operatableRequired = source.operatableRequired;
    m_visors->Assign(*source.m_visors);
    attackZone = source.attackZone;
    threatZone = source.threatZone;
    nextInform = source.nextInform;
    informRange = source.informRange;
    recognizeTime = source.recognizeTime;
    // A copy gets a memory span of its own: 120 s with a factor of 0.9 becomes 108 s. Copying a
    // copy multiplies the factors, and a loaded pacing block replaces the result.
    rememberTime = source.rememberTime * RandomFactor("rnd:a.sensor.mil");
}

void eSensor::SetDisabled(uint8_t value)
{
    if (value == disabled)
        return;
    // Records are released before the word changes and before OnSwitched runs, so an override
    // finds the sensor already empty.
    ClearSubjects();
    disabled = value;
    OnSwitched();
}

void eSensor::SetCalm(bool toCalm)
{
    if (uint8_t(toCalm) != calm) {
        // Set before ScheduleSoon, which does nothing for a calm sensor. Turning alert therefore
        // brings the passes forward, while turning calm leaves their times alone.
        calm = uint8_t(toCalm);
        ScheduleSoon();
    }
    // An alert call restarts the three seconds even when the sensor was alert already; a calm call
    // cancels the countdown. Quant makes the sensor calm when the time is reached.
    calmAt = toCalm ? 0 : GameTimeAfter(3.0f);
}

void eSensor::ScheduleSoon()
{
    if (calm)
        return;
    // Both times are overwritten: at game time 5000 the next scan and the next inform pass are set
    // to 5100.
    const int32_t soon = GetGameTime() + 100;
    nextScan = soon;
    nextInform = soon;
}

void eSensor::Refresh()
{
    RebindVisors();
    // A loaded game goes on with the pacing it saved, as the unsaved one does.
    if (m_pacingLoaded) {
        // The flag works once; the next refresh starts the sensor alert again.
        m_pacingLoaded = false;
        return;
    }
    // SetCalm reschedules only when the state changes, so a sensor that was alert already needs
    // the explicit ScheduleSoon after it.
    SetCalm(false);
    ScheduleSoon();
}

void eSensor::RebindVisors()
{
    if (owner)
        m_visors->ResolveBones(*owner);
}

bool eSensor::RestoreMark(eSensorSubject* subject, bool registerAgain)
{
    if (subject->markId != kRestoreMark && subject->markId != kRestoreStaleMark)
        return false;
    // A game saved with its mark lists holds this record's registration
    // and vote already; an older one registers again.
    const eMarkList* list = MarkListsLoaded() ? GetPlayerMarkList(owner) : nullptr;
    const eMark* mark = list ? list->Find(subject->savedMarkId) : nullptr;
    const bool held = mark && mark->references > 0;
    if (!held && !registerAgain)
        return false;
    // Read before markId is overwritten, because the placeholder id is what carries the stale
    // state.
    const bool stale = subject->markId == kRestoreStaleMark;
    subject->markId = held ? subject->savedMarkId : -1;
    subject->savedMarkId = -1;
    // The loaded list already counts this registration, so the flags are set directly instead of
    // through SetMarked and VoteMarkStale.
    if (held) {
        subject->state |= eSensorSubject::SF_MARKED;
        if (stale)
            subject->state |= eSensorSubject::SF_MARK_STALE;
        return true;
    }
    SetMarked(subject, true);
    if (stale)
        VoteMarkStale(subject, true);
    return true;
}

// Works in three steps whose order matters: entities are bound to their records, then marks are
// restored, then the external subject is looked up through the index that the first step filled.
void eSensor::ResolvePending()
{
    if (!m_pending)
        return;
    // Cleared before the work: an id that finds no entity now is dropped and not tried again.
    m_pending = false;
    for (int type = 0; type < kTypes; ++type)
        for (eSensorSubject* subject : m_subjects[type]) {
            if (subject->pendingId == 0xFFFFu)
                continue;
            eEntity* entity = Scene::FindEntityById(subject->pendingId);
            subject->pendingId = 0xFFFF;
            // If another record already stands for the entity, that one keeps the index entry and
            // this one remains without an entity.
            if (!entity || subject->entity || FindSubject(entity))
                continue;
            subject->entity = entity;
            subject->link = entity;
            subject->actor = eActor::Cast(entity);
            m_index[entity] = subject;
            // The sighted flag was stripped on loading, so the sighting is reported again from the
            // saved SF_SEEN.
            if (subject->actor)
                SetSighted(subject, subject->Has(eSensorSubject::SF_SEEN));
        }
    for (int type = 0; type < kTypes; ++type)
        for (eSensorSubject* subject : m_subjects[type])
            RestoreMark(subject, true);
    if (m_pendingExternal != 0xFFFFu) {
        eSensorSubject* subject = FindSubject(Scene::FindEntityById(m_pendingExternal));
        m_pendingExternal = 0xFFFF;
        // An external subject set since the load takes precedence over the saved one.
        if (subject && !m_external) {
            subject->AddRef();
            m_external = subject;
        }
    }
}

bool eSensor::Quant()
{
    const int32_t now = GetGameTime();
    if (m_pending)
        ResolvePending();
    // Runs before the passes so that they do not meet records whose entity was destroyed, and
    // after ResolvePending so that loaded records are bound first.
    ReleaseGone();
    if (calmAt != 0 && now >= calmAt) {
        calmAt = 0;
        SetCalm(true);
    }
    // Refreshed once a second, ahead of the disabled test, so the rates stay current even for a
    // sensor that is switched off.
    if (attackRatesTimer.TickPeriodic(1.0f)) {
        const Weapon::eRates best = Weapon::GetBestAttackRates(owner);
        attackRates[0] = best.human;
        attackRates[1] = best.tank;
    }
    // Unlike IsActive, this lets a sensor without an owner through when operatableRequired is 0,
    // which is why the owner is tested again below.
    if (disabled || (operatableRequired && !(owner && owner->IsOperatable())))
        return false;
    if (owner)
        for (size_t i = 0; i < m_visors->Count(); ++i)
            if (eLineOfSight* line = m_visors->At(i).GetLineOfSight())
                line->Update(*owner);
    const int32_t q = QuantPeriod();
    if (now >= nextInform) {
        Inform();
        // The calm state is read after the pass, so an alarm raised during it already shortens the
        // next period. With a 60 ms quant the base is 3 s when calm and 0.5 s when alert.
        const float base = calm ? PeriodBase(2.0f, 4.0f, q) : PeriodBase(0.25f, 0.75f, q);
        nextInform = now + SecondsToMs(base * RandomFactor("rnd:a.sensor.q.ipf"));
    }
    if (now >= nextScan) {
        Scan();
        const float base = calm ? PeriodBase(1.0f, 3.0f, q) : PeriodBase(0.1f, 0.5f, q);
        // Counted from now rather than from the time that was due, so a long quant does not cause
        // a run of catch-up scans.
        nextScan = now + SecondsToMs(base * RandomFactor("rnd:a.sensor.pf"));
    }
    if (now < nextPulse)
        return false;
    // The pulse ignores calm. Its base is 0.1 s up to a 20 ms quant and 0.3 s from 100 ms on; at
    // 60 ms it is 0.1 + 40 * 0.0025 = 0.2 s.
    const float pulse = q <= 20 ? 0.1f : q >= 100 ? 0.3f : 0.1f + float(q - 20) * 0.0025f;
    nextPulse = now + SecondsToMs(pulse * RandomFactor("rnd:a.sensor.pfb"));
    return true;
}

eVisor* eSensor::FindVisor(const std::string& name) const
{
    if (!owner || name.empty())
        return nullptr;
    return m_visors->Find(eTag(name));
}

eSensorSubject* eSensor::FindSubject(const eEntity* entity) const
{
    const auto it = m_index.find(entity);
    return it == m_index.end() ? nullptr : it->second;
}

// The result may have no actor: CreateSubject detaches the record of an inactive unit at once.
eSensorSubject* eSensor::FindOrCreateSubject(eActor& actor)
{
    if (eSensorSubject* subject = FindSubject(&actor))
        return subject;
    return CreateSubject(&actor);
}

eSensorSubject* eSensor::CreateSubject(eEntity* entity)
{
    eSensorSubject* subject = eSensorSubjectPool::Allocate();
    // A new record has no relation flags, which GetType reads as a threat. The cached type and the
    // list must agree from the start.
    subject->StoreType(ST_THREAT);
    m_subjects[ST_THREAT].push_back(subject);
    if (entity) {
        m_index[entity] = subject;
        subject->entity = entity;
        subject->link = entity;
        subject->actor = eActor::Cast(entity);
    }
    subject->positionTime = GetGameTime();
    // This is the list's reference, given back by ReleaseSubject.
    subject->AddRef();
    subject->hitPoints[0] = 1.0f;
    // Comes last because detaching undoes the index entry and links made above. The record itself
    // stays in the threat list and is still returned.
    if (entity && entity->IsInactive())
        DetachEntity(subject);
    return subject;
}

// Turns the record into one without an entity but leaves it in its list, with its position and
// references. A record that has no entity already is left untouched.
void eSensor::DetachEntity(eSensorSubject* subject)
{
    if (!subject->entity)
        return;
    // The entity may be gone already (its soft link reads null): its
    // observation record went with it, so no sighting is uncounted there.
    if (subject->link.Get())
        SetSighted(subject, false);
    // Cleared here as well because SetSighted is skipped for a destroyed entity.
    subject->relation &= ~uint32_t(eSensorSubject::RF_SIGHTED);
    SetMarked(subject, false);
    subject->state &= ~uint32_t(eSensorSubject::SF_SEEN);
    const auto it = m_index.find(subject->entity);
    // The entry is erased only if it leads to this record, so another record of the same entity
    // stays findable. The pointer serves as a key and is not followed.
    if (it != m_index.end() && it->second == subject)
        m_index.erase(it);
    subject->entity = nullptr;
    subject->actor = nullptr;
    subject->link = nullptr;
}

// Gives up the list's reference. The caller must have taken the record out of its list, or the
// list could be left pointing at a freed slot.
void eSensor::ReleaseSubject(eSensorSubject* subject)
{
    // Needed although DetachEntity does the same, because that returns early for a record without
    // an entity and would leave its mark in place.
    SetMarked(subject, false);
    DetachEntity(subject);
    // Other holders may keep the record alive after this; the flag tells them that the sensor has
    // let go of it.
    subject->state |= eSensorSubject::SF_RELEASED;
    eSensorSubject::Release(subject);
}

void eSensor::RemoveFromList(eSensorSubject* subject)
{
    // The cached type names the list; a record is in exactly one.
    for (int type = 0; type < kTypes; ++type) {
        // The search does not rely on the cached type. Erasing keeps the order of the remaining
        // records, which is the order Save writes them in.
        std::vector<eSensorSubject*>& list = m_subjects[type];
        const auto it = std::find(list.begin(), list.end(), subject);
        if (it != list.end()) {
            list.erase(it);
            return;
        }
    }
}

void eSensor::ReleaseGone()
{
    for (int type = 0; type < kTypes; ++type) {
        std::vector<eSensorSubject*>& list = m_subjects[type];
        for (size_t i = 0; i < list.size();) {
            eSensorSubject* subject = list[i];
            // A record stays if it is not flagged as gone and either has no entity or has one
            // whose link still answers.
            if (!subject->gone && (!subject->entity || subject->link.Get())) {
                ++i;
                continue;
            }
            // Its entity was destroyed: the destroyed event.
            list.erase(list.begin() + long(i));
            subject->gone = false;
            // The entry is removed by address, and the pointers are cleared before ReleaseSubject,
            // so DetachEntity returns at once and does not follow a dangling pointer.
            if (subject->entity)
                m_index.erase(subject->entity);
            subject->entity = nullptr;
            subject->actor = nullptr;
            // The external reference goes first, while the list's reference still holds the
            // record: a count of 2 drops to 1 here and to 0 in ReleaseSubject.
            if (m_external == subject)
                DropExternal();
            ReleaseSubject(subject);
        }
    }
}

void eSensor::Receive(eEntity* sender, uint32_t mask)
{
    eSensorSubject* subject = FindSubject(sender);
    if (!subject)
        return;
    subject->state &= ~uint32_t(eSensorSubject::SF_MARKED | eSensorSubject::SF_MARK_STALE);
    subject->markId = -1;
    // The value 6 joins the hidden and destroyed bits. Either one ends the record, even if the
    // side bit is set too.
    if (mask & 6u) {
        if (m_external == subject)
            DropExternal();
        RemoveFromList(subject);
        ReleaseSubject(subject);
        return;
    }
    if (!(mask & 1u))
        return;
    // An external subject whose side or state changed is dropped without being classified again.
    // Its record stays in its list, held by the list's reference.
    if (m_external == subject) {
        DropExternal();
        return;
    }
    if (subject->HasRelation(eSensorSubject::RF_SAME_SIDE)) {
        subject->relation &= ~uint32_t(eSensorSubject::RF_SAME_SIDE);
        subject->state &= ~uint32_t(eSensorSubject::SF_SEEN);
    }
    // An unseen subject is not judged again, so the change goes unnoticed for now unless the brain
    // mode allows it. A former same-side record lost SF_SEEN just above, so for it only the brain
    // mode counts.
    if (subject->Has(eSensorSubject::SF_SEEN) || (owner && owner->IsBrainMode1()))
        Classify(subject);
}

void eSensor::SetExternal(eActor* actor)
{
    if (disabled || !actor)
        return;
    if (m_external && m_external->actor == actor)
        return;
    DropExternal();
    eSensorSubject* subject = FindOrCreateSubject(*actor);
    // Held before classifying: a brain told of a close friend may clear the subjects.
    subject->AddRef();
    m_external = subject;
    Classify(subject);
    // The order of the two tests matters. If m_external has changed, the reference taken above is
    // gone and the record may be freed, so its flags must not be read.
    if (m_external != subject || subject->Has(eSensorSubject::SF_RELEASED))
        return;
    subject->SetPosition(actor->GetPosition());
}

void eSensor::DropExternal()
{
    eSensorSubject* subject = m_external;
    // Cleared before the release, so m_external does not point at a freed record. Release accepts
    // null, so this may be called with no external subject set.
    m_external = nullptr;
    eSensorSubject::Release(subject);
}

void eSensor::ClearSubjects()
{
    ++m_clearCount;
    DropExternal();
    // Releasing may free records; the lists are taken first so that nothing
    // walks a list a release changes.
    std::vector<eSensorSubject*> lists[kTypes];
    for (int type = 0; type < kTypes; ++type)
        lists[type].swap(m_subjects[type]);
    for (int type = 0; type < kTypes; ++type)
        for (eSensorSubject* subject : lists[type])
            ReleaseSubject(subject);
    m_index.clear();
    // With both times at 0 the elapsed times count from the start of the game: at 90000 ms
    // GetElapsedTime gives 90 s.
    lastThreat = 0;
    lastInjury = 0;
}

float eSensor::GetElapsedTime() const
{
    return MsToSeconds(GetGameTime() - lastThreat);
}

float eSensor::GetTimeSinceInjury() const
{
    return MsToSeconds(GetGameTime() - lastInjury);
}

// ---- the checksum

void eSensor::WriteSyncState(eSyncer& syncer) const
{
    if (!owner)
        return;
    // Level 1 writes nothing and level 2 stops after the counts and times, while 0 and levels from
    // 3 on also write the visors and records.
    const int level = Entity::mp_syncLevel.value;
    if (level == 1)
        return;
    const bool tracing = eSyncer::IsTracing();
    // Seven values of four bytes: the visor count, four list sizes and two times. The size must
    // match the Put calls below.
    uint8_t* at = syncer.Reserve(28);
    Put<4>(at, uint32_t(m_visors->Count()));
    for (int type = 0; type < kTypes; ++type)
        Put<4>(at, uint32_t(m_subjects[type].size()));
    Put<4>(at, uint32_t(nextInform));
    Put<4>(at, uint32_t(nextScan));
    if (tracing) {
        eSyncer::Trace(kSource, __LINE__, "visors.size()", int64_t(m_visors->Count()));
        for (int type = 0; type < kTypes; ++type)
            eSyncer::Trace(kSource, __LINE__, "subjects[stype].size()", int64_t(m_subjects[type].size()));
        eSyncer::Trace(kSource, __LINE__, "bin(inform.period)", nextInform);
        eSyncer::Trace(kSource, __LINE__, "bin(period)", nextScan);
    }
    if (level != 0 && level < 3)
        return;
    for (size_t i = 0; i < m_visors->Count(); ++i) {
        const eVisor& visor = m_visors->At(i);
        // The count written above includes visors that are not ready, but their details are left
        // out.
        if (!visor.IsReady())
            continue;
        AddText(syncer, visor.name.Str());
        AddText(syncer, visor.GetVision() ? visor.GetVision()->name.Str() : std::string());
        const Vector3 pos = visor.GetEyePosition();
        const Vector3 dir = visor.GetEyeDirection();
        const float v[6] = {pos.x, pos.y, pos.z, dir.x, dir.y, dir.z};
        syncer.Add(v, sizeof v);
        const uint8_t active = visor.IsActive() ? 1 : 0;
        syncer.Add(&active, 1);
        if (tracing)
            eSyncer::TraceText(kSource, __LINE__, "visor", visor.name.Str());
    }
    for (int type = 0; type < kTypes; ++type)
        for (const eSensorSubject* subject : m_subjects[type]) {
            // Two bytes of actor id and four each for state and relation. The state holds the
            // reference count, so a differing number of holders changes the checksum as well.
            uint8_t* s = syncer.Reserve(10);
            // Through the link: a unit freed at the last quant's end is still
            // listed until this sensor's next pass.
            const eActor* unit = subject->LiveActor();
            Put<2>(s, unit ? unit->GetActorId() : 0);
            Put<4>(s, subject->state);
            Put<4>(s, subject->relation);
        }
}

// ---- reading and writing

void eSensor::Load(eSDLReader& reader)
{
    eKeywordScope scope(reader, Keywords());
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // A block that does not begin with a keyword gets 0, which no sensor word uses, and is
        // skipped by the default case.
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (keyword) {
        case KW_Visor:
            m_visors->Take(eTag(reader.ReadString())).Read(reader);
            break;
        case KW_RememberTime:
            rememberTime = reader.ReadFloat();
            break;
        case KW_RecognizeTime:
            recognizeTime = reader.ReadFloat();
            break;
        case KW_ThreatZone:
            // Ranges in the file are scaled by 20: a value of 15 becomes 300, the same as the
            // default threat zone.
            threatZone = reader.ReadFloat() * 20.0f;
            break;
        case KW_AttackZone:
            attackZone = reader.ReadFloat() * 20.0f;
            break;
        case KW_InformRange:
            informRange = reader.ReadFloat() * 20.0f;
            break;
        case KW_OperatableRequired:
            operatableRequired = reader.ReadOptionalBool() ? 1 : 0;
            break;
        case KW_Subject:
            ReadSubject(reader);
            break;
        case KW_External: {
            uint16_t id = Scene::ReadStoredId(reader, 0xFFFFu, "Sensor external");
            eSensorSubject* subject = nullptr;
            if (id != 0xFFFFu) {
                Scene::RemapEntityId(id);
                subject = FindSubject(Scene::FindEntityById(id));
                if (!subject) {
                    // Neither the entity nor its record can be found yet, so the remapped id waits
                    // for ResolvePending.
                    m_pendingExternal = id;
                    m_pending = true;
                }
            }
            // If the record found is the old external subject, its list's reference keeps it alive
            // until AddRef below.
            DropExternal();
            if (subject) {
                subject->AddRef();
                m_external = subject;
            }
            break;
        }
        case KW_UnmaskProfile:
            unmasking = reader.ReadString();
            break;
        case KW_Pacing:
            ReadPacing(reader);
            break;
        default:
            Entity::SkipUnreadBlock(reader, "Sensor");
            break;
        }
        reader.ReadBlockEnd();
    }
    // Done after the last block, when the visors have been read.
    if (owner)
        m_visors->ResolveBones(*owner);
}

// Reads the fields in the order Save writes them in its pacing block; a change to one needs the
// same change in the other.
void eSensor::ReadPacing(eSDLReader& reader)
{
    calm = reader.ReadInteger() ? 1 : 0;
    nextScan = reader.ReadInteger();
    nextInform = reader.ReadInteger();
    nextPulse = reader.ReadInteger();
    calmAt = reader.ReadInteger();
    attackRatesTimer.SetDeadline(reader.ReadInteger());
    lastScan = reader.ReadInteger();
    lastThreat = reader.ReadInteger();
    lastInjury = reader.ReadInteger();
    // Replaces the randomised value from CopySettings, so records are forgotten at the same time
    // as in the saved game.
    rememberTime = reader.ReadFloat();
    // Shorter saves end before this group or before the next one; the fields then keep the values
    // they had.
    if (reader.Peek(SDL::kNumber)) {
        for (float& threshold : forgetThreshold)
            threshold = reader.ReadFloat();
        // Older saves wrote the stamp itself: seldom 0, so their box is
        // worked out again as before.
        m_loadedViewStampOffset = reader.ReadInteger();
        m_viewStampLoaded = true;
        for (float& edge : m_viewBox)
            edge = reader.ReadFloat();
    }
    // The owner's own rates, which friends and the threat queries read
    // until the next one-second refresh.
    if (reader.Peek(SDL::kNumber)) {
        attackRates[0] = reader.ReadFloat();
        attackRates[1] = reader.ReadFloat();
    }
    // Makes the next Refresh leave these times alone.
    m_pacingLoaded = true;
}

void eSensor::ReadSubject(eSDLReader& reader)
{
    eSensorSubject* subject = eSensorSubjectPool::Allocate();
    const uint32_t savedState = reader.ReadUnsigned();
    // The former holders do not exist in the loaded game, so their count is dropped; the list's
    // own reference is added at the end. The mark flags come back through RestoreMark.
    subject->state = savedState &
                     ~uint32_t(eSensorSubject::SF_MARKED | eSensorSubject::SF_MARK_STALE | eSensorSubject::kRefsMask);
    // A marked record takes its saved mark back once the loaded game's
    // entities and mark lists exist (or registers and votes again).
    if (savedState & eSensorSubject::SF_MARKED) {
        subject->markId = (savedState & eSensorSubject::SF_MARK_STALE) ? kRestoreStaleMark : kRestoreMark;
        m_pending = true;
    }
    // SetSighted is to report the sighting anew, below or in ResolvePending, so the saved flag
    // must not claim it was done.
    subject->relation = reader.ReadUnsigned() & ~uint32_t(eSensorSubject::RF_SIGHTED);
    uint16_t actorId = Scene::ReadStoredId(reader, 0, "Sensor subject actor");
    Scene::RemapActorId(actorId);
    uint16_t entityId = Scene::ReadStoredId(reader, 0xFFFFu, "Sensor subject entity");
    bool gone = false;
    eEntity* entity = nullptr;
    if (entityId != 0xFFFFu) {
        Scene::RemapEntityId(entityId);
        entity = Scene::FindEntityById(entityId);
    }
    // An entity gone from the loaded game leaves a position record; one
    // already known here is not indexed twice. One the game makes later in
    // its file is found at the sensor's first quant.
    if (entity && FindSubject(entity))
        entity = nullptr;
    else if (!entity && entityId != 0xFFFFu) {
        subject->pendingId = entityId;
        m_pending = true;
    }
    subject->entity = entity;
    subject->link = entity;
    subject->actor = eActor::Cast(entity);
    subject->position.x = reader.ReadFloat();
    subject->position.y = reader.ReadFloat();
    subject->position.z = reader.ReadFloat();
    subject->uncertainty = reader.ReadFloat();
    subject->sightTime = reader.ReadInteger();
    subject->positionTime = reader.ReadInteger();
    subject->threatTime = reader.ReadInteger();
    subject->shotTime = reader.ReadInteger();
    const std::string weapon = reader.ReadString();
    if (!weapon.empty()) {
        eTags tags;
        tags.Parse(weapon, ' ');
        subject->weapon = Stuff::FindStuffMatching(tags, false);
    }
    // Stays -1 when the save has no such tail; the list is then chosen by GetType.
    int type = -1;
    if (reader.Peek(SDL::kInteger)) {
        type = reader.ReadInteger();
        // The type is used as an index into m_subjects, so it must lie within 0 to 3.
        if (type < 0 || type >= kTypes)
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        subject->volumeIndex = int16_t(reader.ReadInteger());
        subject->pointIndex = int16_t(reader.ReadInteger());
        subject->armsStamp = int16_t(reader.ReadInteger());
        subject->unmaskProgress = reader.ReadFloat();
        subject->range = reader.ReadFloat();
        subject->attackRates[0] = reader.ReadFloat();
        subject->attackRates[1] = reader.ReadFloat();
        subject->hitPoints[0] = reader.ReadFloat();
        subject->hitPoints[1] = reader.ReadFloat();
        // The two optional integers are told apart by place. WriteSubject gives a gone record -1
        // when it has no mark, so the first is the mark id and the second the gone flag.
        if (reader.Peek(SDL::kInteger))
            subject->savedMarkId = reader.ReadInteger();
        if (reader.Peek(SDL::kInteger))
            gone = reader.ReadInteger() != 0;
    }
    // A gone record keeps its list and place until that quant's release.
    subject->gone = gone && !entity;
    // A gone record is seen as the unsaved game's until its release: only a
    // position record with nothing to find loses its sight.
    if (!entity && subject->pendingId == 0xFFFFu && !subject->gone)
        subject->state &= ~uint32_t(eSensorSubject::SF_SEEN);
    if (entity)
        m_index[entity] = subject;
    if (subject->actor)
        SetSighted(subject, subject->Has(eSensorSubject::SF_SEEN));
    // The saved list is kept while the record has an entity, awaits one or is gone. A bare
    // position is sorted again by its flags.
    if (type < 0 || (!entity && subject->pendingId == 0xFFFFu && !subject->gone))
        type = subject->GetType();
    subject->StoreType(type);
    m_subjects[type].push_back(subject);
    subject->AddRef();
}

// The order of the fields is the format: ReadSubject reads them back by place, not by name.
void eSensor::WriteSubject(eSDLWriter& writer, const eSensorSubject& subject) const
{
    writer.OpenBlock(KW_Subject);
    // The reference count and mark bits go out with the rest; ReadSubject strips them after noting
    // the marks.
    writer.WriteInteger(int32_t(subject.state));
    writer.WriteInteger(int32_t(subject.relation));
    // An entity destroyed since the last quant is not read through its
    // dangling pointer: the record is written as gone, with no unit.
    const eActor* unit = subject.LiveActor();
    writer.WriteInteger(unit ? unit->GetActorId() : 0);
    const bool gone = subject.gone || (subject.entity && !subject.link.Get());
    // A record still waiting for its entity writes the waiting id, so saving before ResolvePending
    // has run does not lose the link. With nothing to wait for this is 0xFFFF.
    writer.WriteInteger(subject.entity && !gone ? IdOf(*subject.entity) : subject.pendingId);
    writer.WriteFloatExact(subject.position.x);
    writer.WriteFloatExact(subject.position.y);
    writer.WriteFloatExact(subject.position.z);
    writer.WriteFloatExact(subject.uncertainty);
    writer.WriteInteger(subject.sightTime);
    writer.WriteInteger(subject.positionTime);
    writer.WriteInteger(subject.threatTime);
    writer.WriteInteger(subject.shotTime);
    writer.WriteString(subject.weapon ? subject.weapon->nameTags.Join(' ') : std::string());
    // What the next scans read of the record beyond its saved form: its
    // list, the sight cache (which decides the sight test's draw), the
    // unmasking progress and the arms, so a loaded game scans as the unsaved one.
    writer.WriteInteger(subject.CachedType());
    writer.WriteInteger(subject.volumeIndex);
    writer.WriteInteger(subject.pointIndex);
    writer.WriteInteger(subject.armsStamp);
    writer.WriteFloatExact(subject.unmaskProgress);
    writer.WriteFloatExact(subject.range);
    writer.WriteFloatExact(subject.attackRates[0]);
    writer.WriteFloatExact(subject.attackRates[1]);
    writer.WriteFloatExact(subject.hitPoints[0]);
    writer.WriteFloatExact(subject.hitPoints[1]);
    // The entry of the player's mark list this record holds, saved with it.
    if (subject.Has(eSensorSubject::SF_MARKED) || gone)
        writer.WriteInteger(subject.Has(eSensorSubject::SF_MARKED) ? subject.markId : -1);
    if (gone)
        writer.WriteInteger(1);
    writer.Apply(eSDLWriter::BlockEndLine);
}

void eSensor::Save(eSDLWriter& writer) const
{
    writer.PushKeywords(Keywords());
    if (Scene::GetSaveContentMask() & Scene::SaveGameState) {
        // Every record a scan goes on with, in list order: writing only the
        // active threats left a loaded game scanning, drawing and informing
        // otherwise than the unsaved one.
        for (int type = 0; type < kTypes; ++type)
            for (const eSensorSubject* subject : m_subjects[type])
                if (subject->entity || subject->gone || subject->Has(eSensorSubject::SF_POSITION) ||
                    subject == m_external)
                    WriteSubject(writer, *subject);
        // Written after the records, so that Load can usually find the subject at once. An
        // external subject whose entity is gone gets no such block.
        if (m_external && m_external->entity && m_external->link.Get()) {
            writer.OpenBlock(KW_External);
            writer.WriteInteger(IdOf(*m_external->entity));
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        writer.OpenBlock(KW_Pacing);
        writer.WriteInteger(calm);
        writer.WriteInteger(nextScan);
        writer.WriteInteger(nextInform);
        writer.WriteInteger(nextPulse);
        writer.WriteInteger(calmAt);
        writer.WriteInteger(attackRatesTimer.GetDeadline());
        writer.WriteInteger(lastScan);
        writer.WriteInteger(lastThreat);
        writer.WriteInteger(lastInjury);
        writer.WriteFloatExact(rememberTime);
        for (float threshold : forgetThreshold)
            writer.WriteFloatExact(threshold);
        // If the stamp is 55 while the live one is 57, -2 is saved, and a current box gives 0. A
        // loaded offset not yet used is passed on unchanged.
        writer.WriteInteger(m_viewStampLoaded ? m_loadedViewStampOffset : m_viewStamp - LiveViewStamp());
        for (float edge : m_viewBox)
            writer.WriteFloatExact(edge);
        writer.WriteFloatExact(attackRates[0]);
        writer.WriteFloatExact(attackRates[1]);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // Outside the game state branch, so the profile name is written whatever the content mask
    // says.
    if (!unmasking.empty()) {
        writer.OpenBlock(KW_UnmaskProfile);
        writer.WriteString(unmasking);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

// ---- keywords

void RegisterSensorKeywords()
{
    // A repeated call does nothing, so the start-up table and the first use in Keywords() may come
    // in either order.
    if (g_keywords)
        return;
    for (size_t i = 0; i < 11; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kWords[i].name, kWords[i].id);
}

void ReleaseSensorKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

const eSDLKeyword* SensorKeywords()
{
    // Does not register on demand as Keywords() does, so it gives null before the first
    // registration.
    return g_keywords;
}

} // namespace Actor
