// The selector rules and the selection that runs them.
#include "ai/brains/eTargetSelector.h"

#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisManager.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>

namespace {

using Actor::eSensorSubject;

using Core::kMetre;
constexpr const char* kSelectFile = "/set/target/select.set";
constexpr const char* kAmmoFile = "/set/target/ammo.set";
// The score takes bits 8 to 15 of the subject's state; the other bits belong to the sensor flags
// and must survive a write.
constexpr uint32_t kScoreShift = 8;
constexpr uint32_t kScoreMask = 0xFFu << kScoreShift;

// The index of a name here is stored as the term's kind, so the order has to match the kind
// constants used in the switches below.
const char* const kTermNames[] = {"class",   "entity",       "weapon",      "attacking", "threating",
                                  "invisible", "out_of_range", "in_ik_range", "in_range"};
constexpr int kTermCount = int(sizeof kTermNames / sizeof kTermNames[0]);

std::vector<std::unique_ptr<eTargetSelector>> g_selectors;
bool g_loaded = false;
// Set only while SelectTargets runs a selector; range terms and sort keys measure from this actor.
eActor* g_selecting = nullptr;
// The distinct terms of the selector being read; their count gives the next
// cache index, and the reader that started the selector names its line.
std::vector<eTargetSelectTerm>* g_registry = nullptr;

// Scratch of the selection, kept so a call does not allocate once grown.
std::vector<eTargetCandidate> g_pool;
// The candidates the current group has taken, sorted here before they join the result.
std::vector<eTargetCandidate> g_output;
// The merge buffer of the sorts, kept: a selection allocates only when it
// must grow.
std::vector<eTargetCandidate> g_sortBuffer;

// A stable merge sort through g_sortBuffer: the order among equals decides
// the enemy, which the quant checksum sees.
template <class Less>
void StableSort(std::vector<eTargetCandidate>& items, Less less)
{
    const size_t n = items.size();
    if (n < 2)
        return;
    g_sortBuffer.resize(n);
    eTargetCandidate* from = items.data();
    eTargetCandidate* to = g_sortBuffer.data();
    for (size_t width = 1; width < n; width *= 2) {
        // Merges neighbouring runs of the current width. The ends are clamped to n: with 5 items
        // and width 4 the last pass merges items 0 to 3 with item 4 alone. On ties std::merge
        // takes from the left run, which is what makes the sort stable.
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, less);
        }
        std::swap(from, to);
    }
    // After an odd number of passes the sorted run lies in the buffer: 5 items take three passes
    // and are copied back, 4 items take two and are already in place.
    if (from != items.data())
        std::copy(from, from + n, items.data());
}
std::vector<eTargetCandidate> g_result;

// GetTargetClass hands out the address of this, so it has to be static rather than a local.
const eTags& UnknownExtra()
{
    static const eTags empty;
    return empty;
}

const eTags& DefinitionTags(const eActor& actor)
{
    static const eTags none;
    return actor.HasGeneric() ? actor.GetGeneric().props : none;
}

float DistanceSquared(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Gives the term its bit in a candidate's cache. Equal terms of one selector share a bit, so a
// condition repeated in several groups is evaluated once for each candidate.
void Register(eTargetSelectTerm& term, eSDLReader& reader)
{
    if (!g_registry) {
        // A term list read outside a selector (tests): one index of its own.
        term.cacheIndex = 2;
        return;
    }
    for (const eTargetSelectTerm& known : *g_registry)
        if (known.SameAs(term)) {
            term.cacheIndex = known.cacheIndex;
            return;
        }
    if (int(g_registry->size()) >= eTargetSelector::kMaxTerms)
        reader.RaiseError("eTargetSelector", 0, "Too many distinct terms in one selector (at most 30)");
    // Bits 0 and 1 are left to the sort values, which Cached marks in the same word. The first
    // distinct term gets 2, the next 3, and the thirtieth gets 31, the last bit of the word.
    term.cacheIndex = 2 + int(g_registry->size());
    g_registry->push_back(term);
}

// Reads block after block while one follows; each handler reads after the
// block's opening brace and must stop before its closing one.
template <class F>
void ForEachBlock(eSDLReader& reader, F&& each)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadIdentifier(true);
        each(name);
        reader.ReadBlockEnd();
    }
}

} // namespace

// ---- terms

void eTargetSelectTerm::Read(eSDLReader& reader)
{
    // Takes an optional "not", the term's name and then the operand its kind calls for.
    std::string name = reader.ReadIdentifier(true);
    if (name == "not") {
        negate = 1;
        name = reader.ReadIdentifier(true);
    }
    kind = KindNone;
    for (int i = 0; i < kTermCount; ++i)
        if (name == kTermNames[i])
            kind = i;
    if (kind == KindNone)
        reader.RaiseError("eTargetSelectTerm", 45, "Invalid term name");
    switch (kind) {
    case KindClass:
    case KindEntity:
        tag = eTag(reader.Peek(SDL::kString) ? reader.ReadString() : reader.ReadIdentifier(true));
        break;
    case KindWeapon:
        // The weapon tags are optional; without a string the tag list stays empty.
        if (reader.Peek(SDL::kString))
            tags.Parse(reader.ReadString(), ' ');
        break;
    case KindInRange:
        // Written in metres and stored in world units, ready to be compared with positions.
        range = reader.ReadFloat() * kMetre;
        break;
    default:
        break;
    }
    // Comes last because equal terms are found by comparing them, which needs the operands already
    // read.
    Register(*this, reader);
}

// Gives the plain answer of the term; negation and caching are left to Test.
bool eTargetSelectTerm::Evaluate(const eSensorSubject& subject) const
{
    switch (kind) {
    case KindClass: {
        // The class compared where it lies: a copy of the tag counts a
        // reference, and this runs for every subject and every term.
        static const eTag unknown("unknown");
        // A classified subject is judged by its live actor and fails without one. An unclassified
        // one with a known position matches the class "unknown" and no other.
        if (subject.HasRelation(eSensorSubject::RF_CLASSIFIED))
            return subject.LiveActor() && subject.LiveActor()->GetTargetClass() == tag;
        return subject.Has(eSensorSubject::SF_POSITION) && unknown == tag;
    }
    case KindEntity:
        return subject.HasRelation(eSensorSubject::RF_CLASSIFIED) && subject.LiveActor() &&
               subject.LiveActor()->GetDefinitionName() == tag.Str();
    case KindWeapon: {
        eTargetClass cls;
        // Three sources in order: the extra class tags, the stuff in the right hand, the weapon
        // noted on the subject. The first that applies decides alone, so a classified live unit
        // with empty hands fails and its noted weapon is not consulted. An unclassified subject
        // has empty extra tags and falls through to the noted weapon.
        if (eTargetSelector::GetTargetClass(subject, cls) && cls.extra && !cls.extra->IsEmpty())
            return cls.extra->ContainsAll(tags);
        if (subject.HasRelation(eSensorSubject::RF_CLASSIFIED) && subject.LiveActor()) {
            const eStuff* hand = Inventory::GetRightHandStuff(subject.LiveActor());
            return hand && hand->allTags.ContainsAll(tags);
        }
        return subject.weapon && subject.weapon->allTags.ContainsAll(tags);
    }
    case KindAttacking:
        return subject.HasRelation(eSensorSubject::RF_ATTACK_ZONE);
    case KindThreating:
        return subject.HasRelation(eSensorSubject::RF_THREAT_ZONE);
    case KindInvisible:
        return !subject.Has(eSensorSubject::SF_SEEN);
    case KindOutOfRange:
        return !subject.Has(eSensorSubject::SF_CANDIDATE);
    case KindInIkRange:
        // What range this was to measure is not settled: never.
        return false;
    case KindInRange: {
        const eActor* from = eTargetSelector::SelectingActor();
        // Measures to the position the subject is believed to be at, and outside a selection there
        // is no actor to measure from, so the term is false.
        return from && DistanceSquared(from->GetPosition(), subject.position) < range * range;
    }
    default:
        return false;
    }
}

bool eTargetSelectTerm::Test(const eTargetCandidate& candidate) const
{
    // One bit in known says the term was evaluated, the same bit in results holds the answer. The
    // cache lives in the candidate, which SelectTargets builds anew for each call, so nothing goes
    // stale between selections.
    const uint32_t bit = 1u << cacheIndex;
    if (candidate.known & bit)
        return (candidate.results & bit) != 0;
    // The comparison applies the negation: "not invisible" on a seen subject gives false != true,
    // hence true. The cached answer is the negated one, so a term and its "not" form must not
    // share a bit.
    const bool result = Evaluate(*candidate.subject) != (negate != 0);
    candidate.known |= bit;
    if (result)
        candidate.results |= bit;
    return result;
}

int32_t eTargetSelectValue::Read(eSDLReader& reader)
{
    const std::string& name = reader.ReadIdentifier(true);
    if (name == "time_to_aim")
        return KeyTimeToAim;
    if (name == "distance")
        return KeyDistance;
    reader.RaiseError("eTargetSelectTerm", 167, "Invalid term name");
}

// Smaller values sort first. Anything that cannot be measured gets 1e38 and ends up last.
float eTargetSelectValue::Evaluate(int32_t key, const eSensorSubject& subject)
{
    const eActor* from = eTargetSelector::SelectingActor();
    // The square is returned as it stands, since it orders subjects just as the distance would.
    // Outside a selection all subjects come out equal.
    if (key == KeyDistance)
        return from ? DistanceSquared(from->GetPosition(), subject.position) : 0.0f;
    if (key != KeyTimeToAim || !from || !from->GetBrain())
        return 1e38f;
    // The weapon is the one the brain would choose for this subject, which need not be the one in
    // hand.
    Actor::eWeapon* weapon = from->GetBrain()->ChooseWeapon(subject);
    if (!weapon)
        return 1e38f;
    // The aimer's quick check says whether it can get there at all; the
    // chain's own arrival time is the estimate.
    int32_t chain = 0;
    const eTarget point(subject.position);
    const int32_t check = weapon->GetAimer().CheckAim(point, chain, 0);
    // A target the aimer cannot get to gets the largest integer, about 2147484 s. That sorts
    // behind those with a shorter estimate, yet still ahead of a subject for which there is no
    // weapon at all.
    const int32_t ms = check == Actor::Weapon::eWeaponAimer::NotAimedAtLimit ? 2147483647
                                                                            : weapon->GetAimer().GetTimeToTarget();
    return float(ms) / 1000.0f;
}

float eTargetSelectValue::Cached(int32_t key, const eTargetCandidate& candidate)
{
    // The key serves both as the bit in the shared cache word and as the index into the values.
    const uint32_t bit = 1u << key;
    if (!(candidate.known & bit)) {
        candidate.values[key] = Evaluate(key, *candidate.subject);
        candidate.known |= bit;
    }
    return candidate.values[key];
}

// ---- blocks

void eTargetSelector::eTermList::Read(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eTargetSelectTerm term;
        term.Read(reader);
        terms.push_back(term);
        reader.ReadBlockEnd();
    }
}

// All terms must hold, and the first that fails ends the test, so cheap or rarely true terms are
// best written first. An empty list matches every candidate.
bool eTargetSelector::eTermList::Matches(const eTargetCandidate& candidate) const
{
    for (const eTargetSelectTerm& term : terms)
        if (!term.Test(candidate))
            return false;
    return true;
}

void eTargetSelector::eSort::Read(eSDLReader& reader)
{
    // The list swallows all consecutive blocks, so one sort block adds at most one list. A further
    // sort block in the same group adds a list of lower rank, and its key replaces the earlier
    // one.
    if (reader.Peek(SDL::kBlockStart)) {
        eTermList list;
        list.Read(reader);
        lists.push_back(std::move(list));
    }
    if (reader.Peek(SDL::kIdentifier))
        key = eTargetSelectValue::Read(reader);
}

// Tells whether a goes before b. The lists are asked in order, and the first that only one of the
// two matches puts that one ahead; the value key decides only when no list separates them.
bool eTargetSelector::eSort::Less(const eTargetCandidate& a, const eTargetCandidate& b) const
{
    for (const eTermList& list : lists) {
        const bool ma = list.Matches(a), mb = list.Matches(b);
        if (ma != mb)
            return ma;
    }
    // Without a key the two count as equal, and the stable sort leaves them in the order they
    // came.
    if (key < 0)
        return false;
    return eTargetSelectValue::Cached(key, a) < eTargetSelectValue::Cached(key, b);
}

// Each select or ignore block becomes a list of its own: the terms within a list must all hold,
// while matching any one list is enough.
void eTargetSelector::eGroup::Read(eSDLReader& reader)
{
    ForEachBlock(reader, [&](const std::string& name) {
        if (name == "select") {
            selects.emplace_back();
            selects.back().Read(reader);
        } else if (name == "ignore") {
            ignores.emplace_back();
            ignores.back().Read(reader);
        } else if (name == "sort") {
            sort.Read(reader);
        } else {
            reader.RaiseError("eTargetSelector", 40, "unexpected token");
        }
    });
}

void eTargetSelector::Read(eSDLReader& reader)
{
    ForEachBlock(reader, [&](const std::string& name) {
        if (name == "type") {
            type = eTag(reader.ReadString());
        } else if (name == "unit") {
            unitTags.Clear();
            unitTags.Parse(reader.ReadString(), ' ');
            if (reader.Peek(SDL::kString)) {
                weaponTags.Clear();
                weaponTags.Parse(reader.ReadString(), ' ');
            }
        } else if (name == "group") {
            groups.emplace_back();
            groups.back().Read(reader);
        } else {
            reader.RaiseError("eTargetSelector", 81, "unexpected token");
        }
    });
}

// Unit tags, when given, decide in place of the type name. Weapon tags are a further condition
// that looks at the current weapon, so an actor can move to another selector by changing weapons.
bool eTargetSelector::MatchesActor(const eActor& actor) const
{
    if (unitTags.IsEmpty())
        return type == actor.GetTargetSelector();
    if (!DefinitionTags(actor).ContainsAll(unitTags))
        return false;
    if (weaponTags.IsEmpty())
        return true;
    const Actor::eWeapon* weapon = actor.GetWeaponry().GetCurrentWeapon();
    return weapon && weapon->GetDescription() && weapon->GetDescription()->allTags.ContainsAll(weaponTags);
}

// ---- tables

void eTargetSelector::LoadList(eSDLReader& reader)
{
    ForEachBlock(reader, [&](const std::string& name) {
        if (name != "selector")
            reader.RaiseError("eTargetSelector", 125, "unexpected token");
        // The registry is local to one selector, so each one starts again at index 2 with its full
        // allowance of terms.
        std::vector<eTargetSelectTerm> registry;
        g_registry = &registry;
        auto selector = std::make_unique<eTargetSelector>();
        try {
            selector->Read(reader);
        } catch (...) {
            // The pointer leads to a local that goes when the exception leaves, so it has to be
            // reset on this path too. The half-read selector is dropped and never enters the
            // table.
            g_registry = nullptr;
            throw;
        }
        g_registry = nullptr;
        g_selectors.push_back(std::move(selector));
    });
}

void eTargetSelector::LoadAll()
{
    // Both loaders append, so the old tables have to go first. This also drops the loaded mark,
    // which stays down if a read throws.
    ClearAll();
    // A game tree without the files has no rules: no brain picks a target.
    if (eSDLReader::FileExists(kAmmoFile)) {
        eSDLReader reader(kAmmoFile, "select_ammo");
        eTargetSelectAmmo::Load(reader);
    }
    if (eSDLReader::FileExists(kSelectFile)) {
        eSDLReader reader(kSelectFile, "selectors");
        LoadList(reader);
    }
    g_loaded = true;
}

// Pointers from Find and from the ammunition rules' Choose dangle after this.
void eTargetSelector::ClearAll()
{
    g_selectors.clear();
    eTargetSelectAmmo::Clear();
    g_loaded = false;
}

bool eTargetSelector::IsLoaded()
{
    return g_loaded;
}

const std::vector<std::unique_ptr<eTargetSelector>>& eTargetSelector::Selectors()
{
    return g_selectors;
}

// The first match in file order wins, so a selector for special units or weapons has to stand
// before a more general one. The table keeps ownership; null means no rules apply.
const eTargetSelector* eTargetSelector::Find(const eActor& actor)
{
    for (const auto& selector : g_selectors)
        if (selector->MatchesActor(actor))
            return selector.get();
    return nullptr;
}

// ---- selection

eActor* eTargetSelector::SelectingActor()
{
    // Null outside SelectTargets, and the terms and values above have to cope with that.
    return g_selecting;
}

namespace {

void Compact(std::vector<eTargetCandidate>& pool)
{
    // Closes the gaps left by candidates whose subject was set to null and keeps the order of the
    // rest.
    pool.erase(std::remove_if(pool.begin(), pool.end(), [](const eTargetCandidate& c) { return !c.subject; }),
               pool.end());
}

// Runs the pool through the groups in order. Each group drops its ignored candidates, takes its
// selected ones, sorts them and appends them to the result. What no group takes never reaches the
// result.
void Apply(const eTargetSelector& selector)
{
    for (const eTargetSelector::eGroup& group : selector.groups) {
        g_output.clear();
        // An ignored candidate is gone from the pool for good, so the later groups do not see it
        // either.
        if (!group.ignores.empty()) {
            bool removed = false;
            for (const eTargetSelector::eTermList& list : group.ignores)
                for (eTargetCandidate& candidate : g_pool)
                    if (candidate.subject && list.Matches(candidate)) {
                        candidate.subject = nullptr;
                        removed = true;
                    }
            if (removed)
                Compact(g_pool);
        }
        // A group without select lists takes everything left, so the groups after it find an empty
        // pool.
        if (group.selects.empty()) {
            g_output.swap(g_pool);
            g_pool.clear();
        } else {
            // Taken candidates are skipped, not moved out: the pool closes up
            // once after the last list, in the same order.
            bool removed = false;
            // The order of the lists shows in the output: from a pool of A, B, C, where the first
            // list matches C and the second A, the output is C, A and the pool keeps B. Nulling
            // the subject stops a second list from taking the same candidate again.
            for (const eTargetSelector::eTermList& list : group.selects)
                for (eTargetCandidate& candidate : g_pool)
                    if (candidate.subject && list.Matches(candidate)) {
                        // The copy has to be made before the subject is cleared in the pool.
                        g_output.push_back(candidate);
                        candidate.subject = nullptr;
                        removed = true;
                    }
            if (removed)
                Compact(g_pool);
        }
        // Stable: the order among equals decides the enemy, which the quant
        // checksum sees.
        if (group.sort.lists.empty() && group.sort.key == eTargetSelectValue::KeyDistance) {
            // The distance alone: measured once for each, before the sort
            // (it reads nothing that the sort changes).
            const int32_t key = group.sort.key;
            for (const eTargetCandidate& candidate : g_output)
                eTargetSelectValue::Cached(key, candidate);
            // Reads the values without going through the cache check, which is right only because
            // the loop above has filled them all.
            StableSort(g_output, [key](const eTargetCandidate& a, const eTargetCandidate& b) {
                return a.values[key] < b.values[key];
            });
        } else if (!group.sort.IsEmpty()) {
            StableSort(g_output, [&](const eTargetCandidate& a, const eTargetCandidate& b) {
                return group.sort.Less(a, b);
            });
        }
        // Appending makes the group order outrank every sort: the last of one group still stands
        // before the first of the next.
        g_result.insert(g_result.end(), g_output.begin(), g_output.end());
    }
}

} // namespace

// Replaces the list with the subjects the actor's selector accepts, best first, and writes each
// one's score. The scratch lists are shared by all calls, so no call may start while another is
// running.
void eTargetSelector::SelectTargets(std::vector<eSensorSubject*>& subjects, eActor& actor)
{
    g_result.clear();
    g_pool.clear();
    // An actor without a brain gets a range so large that distance shuts nobody out.
    const float range = actor.GetBrain() ? actor.GetBrain()->weaponRange : 1e38f;
    const Vector3& from = actor.GetPosition();
    bool anyInside = false;
    // Subjects beyond weapon range are considered only when none is inside. With a range of 100,
    // distances of 80 and 150 leave the first alone, while 120 and 150 leave both.
    for (const eSensorSubject* subject : subjects)
        if (std::sqrt(DistanceSquared(from, subject->position)) < range) {
            anyInside = true;
            break;
        }
    for (eSensorSubject* subject : subjects)
        if (!anyInside || std::sqrt(DistanceSquared(from, subject->position)) < range) {
            eTargetCandidate candidate;
            candidate.subject = subject;
            g_pool.push_back(candidate);
        }
    // Has to be set before Apply, whose range terms and distance sort measure from it, and is
    // cleared again once the rules have run.
    g_selecting = &actor;
    if (const eTargetSelector* selector = Find(actor))
        Apply(*selector);
    g_selecting = nullptr;
    // Without a matching selector the result is empty, so the caller gets an empty list back.
    subjects.clear();
    const size_t count = g_result.size();
    for (size_t i = 0; i < count; ++i) {
        eSensorSubject* subject = g_result[i].subject;
        // Past 255 results the low scores saturate rather than wrap, so the
        // best is never scored below a worse one.
        const uint32_t score = uint32_t(std::min<size_t>(count - i, 255));
        // Three results score 3, 2 and 1; of 300 the first 46 all score 255. The other state bits
        // are kept, and a subject that was not chosen keeps the score it had.
        subject->state = (subject->state & ~kScoreMask) | (score << kScoreShift);
        subjects.push_back(subject);
    }
}

uint32_t eTargetSelector::GetScore(const eSensorSubject& subject)
{
    return (subject.state & kScoreMask) >> kScoreShift;
}

// Returns false, with out untouched, for a classified subject without a live actor and for one
// with neither classification nor position. The extra tags are borrowed from the unit, so out must
// not outlive it.
bool eTargetSelector::GetTargetClass(const eSensorSubject& subject, eTargetClass& out)
{
    if (subject.HasRelation(eSensorSubject::RF_CLASSIFIED)) {
        const eActor* unit = subject.LiveActor();
        if (!unit)
            return false;
        out.tag = unit->GetTargetClass();
        out.extra = &unit->GetTargetClasses();
        return true;
    }
    if (subject.Has(eSensorSubject::SF_POSITION)) {
        static const eTag unknown("unknown");
        out.tag = unknown;
        out.extra = &UnknownExtra();
        return true;
    }
    return false;
}

// Appends to the text rather than replacing it, for instance "tank (heavy tracked)", with the
// brackets only when there are extra tags. Without an actor the text stays as it was.
void eTargetSelector::FormatTargetClass(std::string& text, const eActor* actor)
{
    if (!actor)
        return;
    text += actor->GetTargetClass().Str();
    if (!actor->GetTargetClasses().IsEmpty())
        text += " (" + actor->GetTargetClasses().Join(' ') + ")";
}

// Only a live unit tagged airborne whose current chassis is the airborne one is no ground target.
// The same unit on another chassis counts as ground, and so does a subject without a live actor.
bool eTargetSelector::IsGroundTarget(const eSensorSubject& subject)
{
    eActor* unit = subject.LiveActor();
    if (!unit || !DefinitionTags(*unit).Contains(eTag("airborne")))
        return true;
    const Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(unit);
    const Actor::eChassis* current = manager ? manager->Current() : nullptr;
    return !(current && current->name == eTag("airborne"));
}
