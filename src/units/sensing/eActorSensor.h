// What an actor perceives: its visors, one pooled record for each thing it
// knows of (sorted into four typed lists), and the pacing of its scans,
// inform passes and brain updates. Main thread, inside quants.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eSoftLink.h"
#include "core/eVector.h"
#include "units/weapons/eHitPoints.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class eActor;
class eEntity;
class eSDLReader;
class eSDLWriter;
class eSyncer;
class eSDLKeyword;

class eStuff;
class eSpatialStorage;
class eBoundingObject;

namespace Actor {

class eVisor;
class eVisors;

// One record a sensor keeps of a perceived unit, point or signal. Holders
// (the sensor's list, the external subject, brains, orders) count in the
// low byte of the state word; the last to let go frees it to the pool.
struct eSensorSubject
{
    enum eStateFlag : uint32_t {
        SF_RELEASED = 1u << 16,
        SF_NOTICED = 1u << 17,
        SF_CANDIDATE = 1u << 18,
        SF_MARK_ONLY = 1u << 19,
        SF_CLOSE = 1u << 20,
        SF_TYPE = 3u << 21,
        SF_FORGET = 1u << 23,
        SF_RECON = 1u << 24,
        SF_MARKED = 1u << 25,
        SF_MARK_STALE = 1u << 26,
        SF_HARMLESS = 1u << 27,
        SF_POSITION = 1u << 28,
        SF_SEEN = 1u << 29,
        SF_SEEN_BEFORE = 1u << 30,
        SF_CARRIER_CHECK = 1u << 31,
    };
    static constexpr uint32_t kRefsMask = 0xFFu;
    static constexpr int kTypeShift = 21;
    enum eRelationFlag : uint32_t {
        RF_CLASSIFIED = 1u << 0,
        RF_THREAT = 1u << 1,
        RF_FRIEND = 1u << 2,
        RF_SAME_SIDE = 1u << 3,
        RF_OUT_OF_ACTION = 1u << 4,
        RF_UNMASKED = 1u << 5,
        RF_SIGHTED = 1u << 6,
        RF_THREAT_ZONE = 1u << 7,
        RF_ATTACK_ZONE = 1u << 8,
        RF_INJURED = 1u << 9,
        RF_THREATENED = 1u << 10,
    };

    eSensorSubject();

    int GetType() const;
    int CachedType() const { return int((state & SF_TYPE) >> kTypeShift); }
    void StoreType(int type) { state = (state & ~uint32_t(SF_TYPE)) | (uint32_t(type) << kTypeShift); }
    void SetPosition(const Vector3& point);
    int Refs() const { return int(state & kRefsMask); }
    bool Has(uint32_t flag) const { return (state & flag) != 0; }
    bool HasRelation(uint32_t flag) const { return (relation & flag) != 0; }

    // A holder takes a reference: the 256th is fatal, never a wrap that a
    // later release would free under the other holders.
    void AddRef();
    // A holder lets go; the last frees the record. True when it was freed.
    static bool Release(eSensorSubject* subject);

    // Its attack rates at the point, scaled by nearness (2 at the subject,
    // 0 from twice its range on) and freshness (nothing after a minute).
    Weapon::eRates GetThreatAt(const Vector3& point) const;

    uint32_t state = 0;
    uint32_t relation = 0;
    eActor* actor = nullptr;
    eEntity* entity = nullptr;
    Vector3 position;
    float uncertainty = 0.0f;
    // How far a disguised subject is seen through, 0..100; brains read it
    // as how much the subject alarms its observer (0: nothing to fear).
    float unmaskProgress = 0.0f;
    const eStuff* weapon = nullptr;
    float attackRates[2] = {0.0f, 0.0f};
    float range = 1.0f;
    float hitPoints[2] = {1.0f, 0.0f};
    int32_t shotTime = 0;
    int32_t sightTime = 0;
    int32_t positionTime = 0;
    int32_t threatTime = 0;
    int16_t armsStamp = -1;
    int32_t markId = -1;
    // A loaded record's mark id as saved, until the sensor resolves it
    // against the loaded mark list (-1: none saved).
    int32_t savedMarkId = -1;
    int16_t volumeIndex = -1;
    int16_t pointIndex = -1;
    // The saved entity's id, remapped, while the loaded game has not made
    // that entity yet (0xFFFF: none pending).
    uint16_t pendingId = 0xFFFF;
    // Reads null once the entity is destroyed, so a gone entity is released
    // and never read through the dangling pointer.
    SoftLink<eEntity> link;
    // The subject's unit, null once it is destroyed. A destroyed entity's
    // record keeps its pointers until the sensor's next pass, and readers
    // outside that pass (a brain run from a command, mission conditions at
    // the start of a quant, a unit's states before its sensor) would follow
    // them into freed memory.
    eActor* LiveActor() const;
    // A loaded record whose entity was destroyed before the save: released
    // at the sensor's next quant, as the saved game was about to.
    bool gone = false;
};

// The records of every sensor, in blocks of 1024 that live until shutdown.
class eSensorSubjectPool
{
public:
    static constexpr size_t kBlock = 1024;
    // The counting forms change the live count.
    static eSensorSubject* Allocate(bool counting = true);
    static void Free(eSensorSubject* subject, bool counting = true);
    static int GetLiveCount();
    static size_t GetBlockCount();
};

// What the sensor tells brains (they install these; unset they do nothing).
struct eSensorBrainServices
{
    // A friendly unit came within 8 m of the owner.
    void (*friendClose)(eActor& owner, eActor& friendUnit) = nullptr;
    // The spotter has seen the unit.
    void (*spottedBy)(eActor& unit, eActor& spotter) = nullptr;
};
eSensorBrainServices& SensorBrainServices();

class eSensor
{
public:
    enum eSubjectType { ST_OTHER = 0, ST_THREAT = 1, ST_FRIEND = 2, ST_OBJECT = 3 };
    static constexpr int kTypes = 4;
    static constexpr int kMostKept[kTypes] = {10, 20, 20, 5};

    eSensor();
    virtual ~eSensor();
    eSensor(const eSensor&) = delete;
    eSensor& operator=(const eSensor&) = delete;

    // The shared sensor of every actor without one of its own; it never perceives.
    static eSensor& Inert();

    bool IsPresent() const { return owner != nullptr; }
    bool IsActive() const;

    // A new sensor with this one's settings (the unit made from a definition).
    virtual eSensor* Clone() const;
    void CopySettings(const eSensor& source);
    // One quant of pacing; true when the brain's update is due.
    virtual bool Quant();
    virtual void ClearSubjects();
    virtual void Refresh();
    // The visors find their eye bones in the owner's skeleton again.
    virtual void RebindVisors();
    // A scene signal the owner heard, or the owner's own injury (kind 4).
    virtual void OnSignal(int type, const Vector3& position, eEntity* source);
    virtual void WriteSyncState(eSyncer& syncer) const;
    virtual void Load(eSDLReader& reader);
    virtual void Save(eSDLWriter& writer) const;
    // The on/off switch (bit 0 of disabled) changed.
    virtual void OnSwitched() {}
    virtual eVisors* GetVisors() { return m_visors.get(); }
    const eVisors& Visors() const { return *m_visors; }

    // Placement's switch (bit 0) and the vitality's senseless bit: every
    // change of the disabled word first forgets what was perceived.
    void Switch(bool on)
    {
        const uint8_t off = on ? uint8_t(disabled & ~1u) : uint8_t(disabled | 1u);
        SetDisabled(off);
    }
    void SetDisabled(uint8_t value);
    bool IsOn() const { return (disabled & 1u) == 0; }
    static constexpr uint8_t kDisabledSenseless = 0x2;

    void SetCalm(bool calm);
    bool IsCalm() const { return calm != 0; }
    void ScheduleSoon();

    eVisor* FindVisor(const std::string& name) const;
    eSensorSubject* FindSubject(const eEntity* entity) const;
    eSensorSubject* FindOrCreateSubject(eActor& actor);
    eSensorSubject* CreateSubject(eEntity* entity);
    void ReleaseSubject(eSensorSubject* subject);
    void DetachEntity(eSensorSubject* subject);
    void SetExternal(eActor* actor);
    void DropExternal();
    eSensorSubject* GetExternal() const { return m_external; }
    // An entity event of a subject: mask bit 0 its side or state changed,
    // bit 1 hidden, bit 2 destroyed.
    void Receive(eEntity* sender, uint32_t mask);

    // A loaded game's subjects find the entities made after their sensor
    // (the scene's load phases; else the sensor's first quant).
    void ResolvePending();
    // A loaded record takes back the saved mark it holds, if the loaded
    // lists have it (else registers again when asked); true when it did.
    bool RestoreMark(eSensorSubject* subject, bool registerAgain);

    float GetElapsedTime() const;
    float GetTimeSinceInjury() const;

    // The perception scan and the inform pass the quant paces.
    virtual void Scan();
    virtual void Inform();

    // ---- perception (eActorSensorScan.cpp)
    bool IsSameSide(const eActor* actor) const;
    void Classify(eSensorSubject* subject);
    void UpdateSubjectArms(eSensorSubject* subject);
    void NotifySpotted(eSensorSubject* subject);
    void OnUnmasked(eSensorSubject* subject);
    void CheckCarrier(eSensorSubject* subject);
    bool InVisorRange(const eVisor& visor, const eActor* subject, bool visible) const;
    // Query box of the scan: the inform square and every passive visor's field.
    void ComputeViewBox(float box[4]) const;
    // The owner's placement and eye bone counters summed: the view box is
    // worked out again when it changes. The counters start afresh in a
    // loaded game, so a save keeps the box's stamp only as its distance
    // from this one (0 while the box is current).
    int32_t LiveViewStamp() const;
    void PlaceMark(const Vector3& point, float radius, bool recon);
    // What an informing friend passes on (the "ally_info" signal's list).
    void MergeInformed(const std::vector<eSensorSubject*>& informed);
    // The inform message from a friend's sensor.
    void OnInformed(eActor& source, const std::vector<eSensorSubject*>& informed);
    float GetForgetScore(const eSensorSubject& subject) const;
    // The owner player's mark list in step with the subject (nothing for a
    // player without a list).
    void SetMarked(eSensorSubject* subject, bool on);
    void VoteMarkStale(eSensorSubject* subject, bool stale);
    bool IsMarkNewer(const eSensorSubject& subject) const;

    // ---- threat assessment (eActorThreat.cpp)
    struct eForceBalance
    {
        float strength = 0.0f;
        float danger = 0.0f;
    };
    // A friendly record of the owner itself with its own arms.
    void MakeSelfSubject(eSensorSubject& record);
    // The summed threat of the friends (and the owner) or of the enemies.
    Weapon::eRates GetThreatAt(const Vector3& point, bool friends);
    eForceBalance GetForceBalance();
    // Head counts of the sides the owner knows of: itself and its supporting
    // friends, and the hostile threats in action (mark-only ones left out).
    void EstimateStrength(float& own, float& enemy) const;
    // The point at that distance, of sixteen around the owner, with the
    // least threat and the most friendly support.
    Vector2 FindSafestDirection(float distance);

    // ---- detection rules (eActorSensorDetect.cpp)
    // Reads "/set/detect.set" into the four reveal tables.
    static void LoadDetectRules();
    static void LoadDetectRulesFrom(eSDLReader& reader);
    static void ClearDetectRules();
    // Seconds a unit stays revealed; mode 0 visible, 1 attack; kind 0 vehicle, 1 human.
    static float GetRevealTime(int mode, int kind, float distance);
    float GetRevealTimeFor(int mode, const eEntity& observed) const;
    void RevealFor(eEntity* entity, float seconds) const;
    void RevealEntity(eEntity* entity, float seconds) const;
    void SetSighted(eSensorSubject* subject, bool seen) const;

    const std::vector<eSensorSubject*>& Subjects(int type) const { return m_subjects[type]; }
    size_t IndexSize() const { return m_index.size(); }

    eActor* owner = nullptr;
    // The unmasking profile by name: found again in each scene, since the
    // profiles live only as long as the scene that read them.
    std::string unmasking;
    uint8_t disabled = 0;
    uint8_t operatableRequired = 1;
    uint8_t calm = 0;
    int32_t nextScan = 0;
    int32_t nextPulse = 0;
    int32_t nextInform = 0;
    int32_t lastThreat = 0;
    int32_t lastInjury = 0;
    float viewRange = 0.0f;
    float recognizeTime = 2.0f;
    float rememberTime = 120.0f;
    float threatZone = 15.0f * 20.0f;
    float attackZone = 5.0f * 20.0f;
    float informRange = 20.0f * 20.0f;
    int32_t lastScan = 0;
    int32_t calmAt = 0;
    int maxMarks = 4;
    float forgetThreshold[kTypes] = {0.0f, 0.0f, 0.0f, 0.0f};
    eQuantTimer attackRatesTimer;
    float attackRates[2] = {0.0f, 0.0f};

private:
    void ReadSubject(eSDLReader& reader);
    void WriteSubject(eSDLWriter& writer, const eSensorSubject& subject) const;
    void ReadPacing(eSDLReader& reader);
    void RemoveFromList(eSensorSubject* subject);
    // Subjects whose entity went away since the last quant are released.
    void ReleaseGone();
    bool m_pending = false;
    uint16_t m_pendingExternal = 0xFFFF;

    // One pass of the scan over the list of a type.
    void ScanType(int type, int32_t now, float decay);
    void QueryCandidates(eSpatialStorage& storage, eBoundingObject& shape, const Vector3& centre, float radius);
    void ConsiderCandidate(eEntity* entity, bool near);
    const void* UnmaskProfile() const;

    std::unique_ptr<eVisors> m_visors;
    std::map<const eEntity*, eSensorSubject*> m_index;
    std::vector<eSensorSubject*> m_subjects[kTypes];
    eSensorSubject* m_external = nullptr;
    // The saved pacing was loaded: the refresh after the load keeps it.
    bool m_pacingLoaded = false;
    int32_t m_viewStamp = -1;
    // Read from a saved game: the stamp's distance from the live one, which
    // a save before the first scan writes again.
    int32_t m_loadedViewStampOffset = 0;
    bool m_viewStampLoaded = false;
    float m_viewBox[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Raised by every clearing, so a pass a brain call cleared stops.
    uint32_t m_clearCount = 0;
};

// The sensor's keyword list, for the start-up table.
void RegisterSensorKeywords();
void ReleaseSensorKeywords();
const eSDLKeyword* SensorKeywords();

} // namespace Actor
