// When a unit speaks by itself: talk events and the talker's situations.
//
// A scanner belongs to a talk extender. It is inert until Init (at the
// unit's spawn); after it, events and situations say their phrases through
// Actor::SayPhrase, each utterance followed by 3 to 5 s of quiet. Situations
// are read per talker from "/set/talk/<talker>/<name>.set" into one
// module-wide map; a scanner keeps its talker's tag and finds the list again
// whenever the map was reloaded, so it never reads a freed list. A condition
// that needs a part the unit lacks (vitality, a real sensor) is refused with
// a warning when the scanner starts and answers false. Everything runs on
// the main thread inside quants or the spawn step; everything but Init runs
// with the local generator current.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eTag.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class eActor;
class eSDLKeyword;
class eSDLReader;

namespace Actor {

class eCondition
{
public:
    virtual ~eCondition() = default;
    // The condition's own test; the base always holds.
    virtual bool Check(eActor& actor) const;
    // Reads the kind's parameters, then its children.
    virtual void Load(eSDLReader& reader);
    // Whether the test can run on the actor; false with a warning naming the
    // file and the unit's definition when it cannot.
    virtual bool CanRunOn(const eActor& actor, const std::string& file) const;
    // Own check passes and (no children or one child holds).
    bool Evaluate(eActor& actor) const;
    // Every condition of the tree can run on the actor.
    bool CanTreeRunOn(const eActor& actor, const std::string& file) const;

    std::vector<std::unique_ptr<eCondition>> children;
};

class eConditionHealth : public eCondition
{
public:
    bool Check(eActor& actor) const override;
    void Load(eSDLReader& reader) override;
    bool CanRunOn(const eActor& actor, const std::string& file) const override;
    float threshold = 0.0f;
};

class eConditionSeenUnits : public eCondition
{
public:
    enum : int {
        FilterAlly = 1,
        FilterEnemy = 2,
        FilterTank = 4,
        FilterCar = 8,
        FilterCannon = 16,
        FilterAirborne = 32,
        FilterHuman = 64,
        FilterVehicle = 128,
        FilterAny = 256,
    };
    bool Check(eActor& actor) const override;
    void Load(eSDLReader& reader) override;
    bool CanRunOn(const eActor& actor, const std::string& file) const override;
    int filter = FilterAny;
    int count = 1;
};

class eConditionEnemyRatio : public eConditionSeenUnits
{
public:
    bool Check(eActor& actor) const override;
    void Load(eSDLReader& reader) override;
    float ratio = 0.0f;
};

class eConditionBroken : public eCondition
{
public:
    bool Check(eActor& actor) const override;
    void Load(eSDLReader& reader) override;
    eTag component;
};

class eConditionInAction : public eCondition
{
public:
    bool Check(eActor& actor) const override;
};

// A new condition of the registered kind (case-insensitive); null when none.
std::unique_ptr<eCondition> CreateTalkCondition(const std::string& name);
// Subjects of the actor's sensor passing the filter; the sensor must be the
// actor's own (CanRunOn checks it first).
int CountSeenUnits(const eActor& actor, int filter);

struct eTalkSituation
{
    std::string name;
    uint8_t immediate = 0;
    int32_t priority = 0;
    float timeout[2] = {0.0f, 0.0f};
    std::unique_ptr<eCondition> condition;
    std::string file;
};

using eSituationList = std::vector<std::unique_ptr<eTalkSituation>>;
// By talker; the empty tag is the talker of units that name none.
using eSituationMap = std::map<std::string, eSituationList>;
const eSituationMap& TalkSituations();
// The keyword list of the situation files.
const eSDLKeyword* TalkSituationKeywords();
// Empties the map, then reads every "/set/talk/**.set" in name order.
void LoadTalkSituations();
void ReleaseTalkSituations();
// Moves on with every load and release: scanners compare it.
uint32_t TalkSituationsGeneration();
// The talker's list, or null.
const eSituationList* FindTalkSituations(const eTag& talker);

// The fixed talk events: phrase and repeat interval (base, spread seconds).
constexpr int kTalkEventCount = 27;
const char* TalkEventPhrase(int id);

class eTalkScanner
{
public:
    void Init(eActor& owner, const eTag& talker);
    void Update();
    void SaySituation(bool all);
    void OnEvent(int id, int parameter);
    void ResetKillCountdown();
    // The fields that copying an extender carries over.
    void CopyFrom(const eTalkScanner& other);

    bool IsInitialised() const { return m_quiet.IsArmed(); }
    int KillCountdown() const { return m_killCountdown; }
    uint64_t ReadyMask() const { return m_ready; }
    const eQuantTimer& QuietDeadline() const { return m_quiet; }
    // The id of the last event handed in (-1: none).
    int LastEvent() const { return m_lastEvent; }

private:
    // The talker's list as loaded now (looked up again after a reload).
    const eSituationList* Situations();
    bool IsQuiet() const;
    void StartQuiet();

    eActor* m_owner = nullptr;
    eTag m_talker;
    const eSituationList* m_situations = nullptr;
    uint32_t m_generation = 0;
    uint64_t m_ready = 0;
    std::vector<eQuantTimer> m_situationDeadlines;
    // Situations whose conditions cannot run on this unit.
    std::vector<uint8_t> m_refused;
    std::vector<eQuantTimer> m_eventDeadlines;
    eQuantTimer m_quiet;
    int m_killCountdown = 0;
    int m_lastEvent = -1;
};

} // namespace Actor
