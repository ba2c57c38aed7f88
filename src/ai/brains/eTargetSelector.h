// Whom a brain fights and how it aims: the selector rules of
// "/set/target/select.set" rank the subjects a sensor knows, the ammunition
// rules of "/set/target/ammo.set" say how an ammunition wants to be aimed,
// and the aim-point choice turns a subject into a target for one weapon.
//
// The rules are read at start-up and at each scene initialisation and never
// change in between; a selection keeps nothing between calls except its
// scratch arrays. Main thread, inside quants.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "core/eVector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eActor;
class eSDLReader;
class eStuff;
class eTarget;

namespace Actor {
struct eSensorSubject;
class eWeapon;
} // namespace Actor

// A subject's target class: its actor's class tag with the extra tags, or
// the fixed "unknown" record for a located subject not yet identified.
struct eTargetClass
{
    eTag tag;
    const eTags* extra = nullptr;
};

class eTargetSelector;

// One candidate of a selection: the results of the boolean terms by cache
// index (bits 2-31) and the two numeric keys (known-bits 0 and 1).
struct eTargetCandidate
{
    Actor::eSensorSubject* subject = nullptr;
    // Caches: filled while the rules compare, copies included.
    mutable uint32_t results = 0;
    mutable uint32_t known = 0;
    mutable float values[2] = {0.0f, 0.0f};
};

class eTargetSelectTerm
{
public:
    enum eKind : int32_t {
        KindNone = -1,
        KindClass = 0,
        KindEntity,
        KindWeapon,
        KindAttacking,
        KindThreating,
        KindInvisible,
        KindOutOfRange,
        KindInIkRange,
        KindInRange,
    };
    // A term block's contents after its opening brace.
    void Read(eSDLReader& reader);
    bool Evaluate(const Actor::eSensorSubject& subject) const;
    bool Test(const eTargetCandidate& candidate) const;
    bool SameAs(const eTargetSelectTerm& other) const
    {
        return kind == other.kind && negate == other.negate && tag == other.tag && tags == other.tags &&
               range == other.range;
    }

    int32_t kind = KindNone;
    uint8_t negate = 0;
    eTag tag;
    eTags tags;
    float range = 0.0f;
    int32_t cacheIndex = 0;
};

// The numeric sort keys.
struct eTargetSelectValue
{
    enum eKey : int32_t { KeyNone = -1, KeyTimeToAim = 0, KeyDistance = 1 };
    // The key named by the next identifier ("Invalid term name" for another).
    static int32_t Read(eSDLReader& reader);
    static float Evaluate(int32_t key, const Actor::eSensorSubject& subject);
    static float Cached(int32_t key, const eTargetCandidate& candidate);
};

class eTargetSelector
{
public:
    // At most this many distinct terms in one selector: a candidate keeps
    // their results in bits 2-31 of one word.
    static constexpr int kMaxTerms = 30;

    class eTermList
    {
    public:
        void Read(eSDLReader& reader);
        bool Matches(const eTargetCandidate& candidate) const;
        std::vector<eTargetSelectTerm> terms;
    };
    class eSort
    {
    public:
        void Read(eSDLReader& reader);
        bool IsEmpty() const { return lists.empty() && key < 0; }
        bool Less(const eTargetCandidate& a, const eTargetCandidate& b) const;
        std::vector<eTermList> lists;
        int32_t key = eTargetSelectValue::KeyNone;
    };
    class eGroup
    {
    public:
        void Read(eSDLReader& reader);
        std::vector<eTermList> selects;
        std::vector<eTermList> ignores;
        eSort sort;
    };

    // One "selector" block's contents after its name.
    void Read(eSDLReader& reader);
    bool MatchesActor(const eActor& actor) const;

    eTag type;
    eTags unitTags;
    eTags weaponTags;
    std::vector<eGroup> groups;

    // ---- the tables
    // Clears, then reads the ammunition rules and the selectors.
    static void LoadAll();
    static void ClearAll();
    static bool IsLoaded();
    // The selector blocks of a reader standing after the file's signature.
    static void LoadList(eSDLReader& reader);
    static const std::vector<std::unique_ptr<eTargetSelector>>& Selectors();
    static const eTargetSelector* Find(const eActor& actor);

    // ---- selection
    // Filters and orders the subjects for the actor, best first, and writes
    // each kept subject's score into bits 8-15 of its state word.
    static void SelectTargets(std::vector<Actor::eSensorSubject*>& subjects, eActor& actor);
    // The actor measuring distances during a selection (null outside one).
    static eActor* SelectingActor();
    static bool GetTargetClass(const Actor::eSensorSubject& subject, eTargetClass& out);
    static void FormatTargetClass(std::string& text, const eActor* actor);
    // False only for an aircraft in flight.
    static bool IsGroundTarget(const Actor::eSensorSubject& subject);
    static uint32_t GetScore(const Actor::eSensorSubject& subject);

    // ---- aim points
    static bool IsInReach(const Actor::eWeapon& weapon, const Vector3& point, const eActor* entity);
    static void ChooseAimPoint(eTarget& target, bool accept, Actor::eWeapon& weapon,
                               const Actor::eSensorSubject& subject, const struct eTargetSelectAmmoChoice* choice);
    static void PickRandomPart(eTarget& target, bool accept, Actor::eWeapon& weapon, eActor& actor,
                               const eTag& partTag);
    static void PickRandomPoint(eTarget& target, bool accept, Actor::eWeapon& weapon, eActor* actor,
                                const Vector3& centre, float spread, float radius);
};

// One choice of an ammunition rule.
struct eTargetSelectAmmoChoice
{
    enum eFlag : uint8_t {
        FlagGround = 0x01,
        FlagVolume = 0x02,
        FlagEnableForAi = 0x04,
        FlagEnableForUser = 0x08,
        FlagEnableForHumanUser = 0x10,
        FlagCheckGrenade = 0x20,
        FlagReadyForShot = 0x40,
        FlagCharging = 0x80,
    };
    eTags ammo;
    eTag part;
    int32_t priority = -1;
    uint8_t flags = FlagEnableForAi | FlagEnableForUser | FlagEnableForHumanUser;
    bool Has(uint8_t flag) const { return (flags & flag) != 0; }
};

class eTargetSelectAmmo
{
public:
    enum eCover : int32_t { CoverNone = 0, CoverInBush = 1, CoverInCover = 2 };
    using eChoice = eTargetSelectAmmoChoice;

    // One question: may this ammunition be used on the subject, and how.
    class eQuery
    {
    public:
        eQuery(const Actor::eWeapon* weapon, const eStuff* ammo, const eActor* actor,
               const Actor::eSensorSubject* subject);
        const eChoice* Choose() const;

        const eStuff* ammo;
        const eActor* actor;
        const Actor::eSensorSubject* subject;
        uint8_t ready = 0;
        uint8_t loading = 0;
    };

    // The rules of a reader standing after the file's signature, appended.
    static void Load(eSDLReader& reader);
    static void Clear();
    static const std::vector<eTargetSelectAmmo>& Rules();

    eTag classTag;
    int32_t cover = CoverNone;
    std::vector<eChoice> choices;
};
