/*
 * Reads profiles of unmasking rules from a keyword-based settings file and works out how much
 * progress an observer makes towards seeing through a subject. A profile is a list of rules, and a
 * rule pairs a tree of conditions with distances and times. Evaluate tests the conditions and adds
 * up the progress of the rules that hold for the elapsed time. The profiles and the keyword list
 * are shared by the whole module, so the keywords must be registered before Load, and pointers to
 * profiles last only until Release.
 */
#include "units/sensing/eActorUnmasking.h"

#include "core/eErrors.h"
#include "core/eWorldScale.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/actor/eGameControlServices.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorVision.h"

#include <algorithm>
#include <cmath>

namespace Actor {
namespace Unmask {

namespace {

constexpr const char* kSource = "eActorUnmasking";
constexpr const char* kFile = "/set/unmasking.set";
using Core::kMetre;
// Kilometres per hour to world units per millisecond.
constexpr float kKmh = 1.0f / 180.0f;

// These ids are what ReadKeyword is compared with, so a new word needs an entry here, a row in
// kWords and a case in the parser.
enum : int32_t {
    KW_Profile = 235,
    KW_Rule = 236,
    KW_True = 238,
    KW_And = 239,
    KW_Or = 240,
    KW_Not = 241,
    KW_Skin = 242,
    KW_Item = 243,
    KW_Pose = 244,
    KW_Examine = 245,
    KW_Speed = 246,
    KW_Unmask = 248,
    KW_Instant = 249,
    KW_Range = 250,
    KW_Time = 251,
};

eSDLKeyword* g_keywords = nullptr;
// One node per word, in static storage because the keyword list goes on using them after
// registration. The size must match kWords and the loop in RegisterKeywords.
eSDLKeyword g_nodes[15];

// Owned through pointers: a profile found by a sensor stays where it is
// while the list grows.
std::vector<std::unique_ptr<eProfile>>& Profiles()
{
    static std::vector<std::unique_ptr<eProfile>> profiles;
    return profiles;
}

// Pops the keywords on leaving the scope, also when an exception passes through, so the reader's
// keyword stack stays balanced.
struct eKeywordScope
{
    eSDLReader& reader;
    eKeywordScope(eSDLReader& r, eSDLKeywordList list) : reader(r) { reader.PushKeywords(list); }
    ~eKeywordScope() { reader.PopKeywords(); }
};

void ReadTags(eSDLReader& reader, eTags& tags)
{
    tags.Parse(reader.ReadString(), ' ');
}

// A condition block, its opening brace already read; reads its closing one.
std::unique_ptr<eTerm> ReadCondition(eSDLReader& reader, int depth)
{
    // A rule's outermost condition has depth 1 and each nested And or Or adds one. The limit
    // bounds the recursion on badly nested data.
    if (depth > kMaxDepth)
        reader.RaiseError(kSource, __LINE__, "conditions nested deeper than " + std::to_string(kMaxDepth));
    int32_t keyword = reader.ReadKeyword();
    bool negated = false;
    // Not is a prefix inside the block and is kept as a flag on the term, not as a node of its
    // own. A second Not in a row reaches the default case and is an error.
    if (keyword == KW_Not) {
        negated = true;
        keyword = reader.ReadKeyword();
    }
    std::unique_ptr<eTerm> term;
    switch (keyword) {
    case KW_True:
        term = std::make_unique<eTrueTerm>();
        break;
    case KW_And:
    case KW_Or: {
        std::unique_ptr<eMultiTerm> multi;
        if (keyword == KW_And)
            multi = std::make_unique<eAndTerm>();
        else
            multi = std::make_unique<eOrTerm>();
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            // The recursive call also consumes the child's closing brace, so the next Peek sees
            // either another child or the end of this block.
            multi->children.push_back(ReadCondition(reader, depth + 1));
        }
        term = std::move(multi);
        break;
    }
    case KW_Skin: {
        auto skin = std::make_unique<eSkinTerm>();
        ReadTags(reader, skin->tags);
        term = std::move(skin);
        break;
    }
    case KW_Item: {
        auto item = std::make_unique<eItemTerm>();
        ReadTags(reader, item->tags);
        term = std::move(item);
        break;
    }
    case KW_Pose: {
        auto pose = std::make_unique<ePoseTerm>();
        ReadTags(reader, pose->tags);
        term = std::move(pose);
        break;
    }
    case KW_Examine: {
        auto examine = std::make_unique<eExamineTerm>();
        // The tags are optional here: without them the term accepts any partner.
        if (reader.Peek(SDL::kString))
            ReadTags(reader, examine->tags);
        term = std::move(examine);
        break;
    }
    case KW_Speed: {
        auto speed = std::make_unique<eSpeedTerm>();
        // Converted once while reading, so the test compares velocities directly: 18 km/h becomes
        // 0.1 units per millisecond.
        speed->threshold = reader.ReadFloat() * kKmh;
        term = std::move(speed);
        break;
    }
    default:
        // Must not return: term is still null here and is dereferenced just below.
        reader.RaiseError(kSource, __LINE__, "unexpected token");
    }
    term->negated = negated;
    reader.ReadBlockEnd();
    return term;
}

// The condition comes first and is required. The settings after it are optional and may come in
// any order; one left out keeps the value the rule was created with, and a repeated one overwrites
// the earlier.
void ReadRule(eSDLReader& reader, eRule& rule)
{
    reader.ReadBlockStart();
    rule.condition = ReadCondition(reader, 1);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        switch (reader.ReadKeyword()) {
        case KW_Instant:
            rule.instant = reader.ReadFloat() * kMetre;
            break;
        case KW_Range:
            rule.rangeNear = reader.ReadFloat() * kMetre;
            rule.rangeFar = reader.ReadFloat() * kMetre;
            break;
        case KW_Time: {
            // The negated comparisons below also refuse a NaN, which a test for zero or less would
            // let through.
            const float near = reader.ReadFloat();
            const float far = reader.ReadFloat();
            // The rates divide by the times: a time of 0 would earn an
            // infinite (or, between the ranges, NaN) progress.
            if (!(near > 0.0f) || !(far > 0.0f))
                reader.RaiseError(kSource, __LINE__, "Time must be above 0 seconds");
            // Kept in milliseconds, the unit in which GetRate takes the elapsed time: 2 seconds
            // become 2000.
            rule.timeNear = near * 1000.0f;
            rule.timeFar = far * 1000.0f;
            break;
        }
        default:
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

// Null when the subject has no entity; the terms that call this check for it and then do not hold.
const eActor* Subject(const eSubject& subject)
{
    return subject.entity;
}

} // namespace

// Stops at the first child that fails. Without children it holds.
bool eAndTerm::Holds(const eActor& observer, const eSubject& subject) const
{
    for (const std::unique_ptr<eTerm>& child : children)
        if (!child->Test(observer, subject))
            return false;
    return true;
}

// Stops at the first child that holds. Without children it does not hold.
bool eOrTerm::Holds(const eActor& observer, const eSubject& subject) const
{
    for (const std::unique_ptr<eTerm>& child : children)
        if (child->Test(observer, subject))
            return true;
    return false;
}

bool eSpeedTerm::Holds(const eActor&, const eSubject& subject) const
{
    const eActor* actor = Subject(subject);
    if (!actor)
        return false;
    return const_cast<eActor*>(actor)->GetVelocity().Length() > threshold;
}

// One single item must carry all the tags; they cannot be spread over two. Lying in the box is not
// enough: the item must have a holder or a world entity that is linked.
bool eItemTerm::Holds(const eActor&, const eSubject& subject) const
{
    const eActor* actor = Subject(subject);
    if (!actor || !Inventory::InventoryServices().box)
        return false;
    const Inventory::eBox* box = Inventory::InventoryServices().box(*actor);
    if (!box)
        return false;
    for (const Inventory::eItem* item : box->Items()) {
        const eStuff* stuff = item ? item->GetStuff() : nullptr;
        if (!stuff || !stuff->allTags.ContainsAll(tags))
            continue;
        if (item->GetHolder())
            return true;
        if (const eGameEntity* entity = item->GetWorldEntity(); entity && entity->IsLinked())
            return true;
    }
    return false;
}

bool eSkinTerm::Holds(const eActor&, const eSubject& subject) const
{
    const eActor* actor = Subject(subject);
    if (!actor || !(actor->GetKind() & eEntity::KindHuman) || !Vision::HumanServices().skin)
        return false;
    const std::string* skin = Vision::HumanServices().skin(*actor);
    if (!skin || skin->empty())
        return false;
    // The tags come from the definition the skin names, not from the actor itself. The kind is
    // checked before the cast, since the name could lead to another sort of entity.
    const eEntity* definition = Entity::FindRawEntity(*skin);
    if (!definition || !(definition->GetKind() & eEntity::KindGameEntity))
        return false;
    return static_cast<const eGameEntity*>(definition)->GetTags().ContainsAll(tags);
}

// The tags are matched against the partner the service reports for the subject, not against the
// subject.
bool eExamineTerm::Holds(const eActor&, const eSubject& subject) const
{
    const eActor* actor = Subject(subject);
    const auto partner = ControlServices().examinePartner;
    if (!actor || !partner)
        return false;
    const eActor* other = partner(*actor);
    if (!other)
        return false;
    return tags.IsEmpty() || other->GetTags().ContainsAll(tags);
}

// The state the subject is in now must carry every tag of the term; an empty list holds for
// whatever state that is.
bool ePoseTerm::Holds(const eActor&, const eSubject& subject) const
{
    const eActor* actor = Subject(subject);
    if (!actor)
        return false;
    const Fsm::eState* state = actor->GetFsm().GetCurrentState();
    if (!state)
        return false;
    for (const eTag& tag : tags)
        if (!state->Carries(tag))
            return false;
    return true;
}

// Returns the progress in percent earned during the elapsed milliseconds. With ranges of 10 and 30
// metres and times of 2 and 10 seconds, 100 ms earn 5 up close, 1 at the far range and 3 at 20
// metres. The distance includes height and runs to the position recorded in the subject.
float eRule::GetRate(const eActor& observer, const eSubject& subject, int32_t elapsed) const
{
    const Vector3 offset = observer.GetPlacement().T - subject.position;
    const float d = offset.Length();
    // Tested before the far range, so the full 100 is given within this distance even where it
    // exceeds the range, and whatever the elapsed time.
    if (d < instant)
        return 100.0f;
    if (d > rangeFar)
        return 0.0f;
    const float t = float(elapsed);
    const float a = t / timeNear * 100.0f;
    const float b = t / timeFar * 100.0f;
    if (d <= rangeNear)
        return a;
    if (d >= rangeFar)
        return b;
    // Reached only strictly between the two ranges, so the divisor is above 0 even when a rule
    // sets both ranges equal.
    return a + (d - rangeNear) * (b - a) / (rangeFar - rangeNear);
}

// Rules add up: two that hold and earn 5 and 3 give 8. The sum is not capped here, so an instant
// rule together with others can exceed 100.
float eProfile::Evaluate(const eActor& observer, const eSubject& subject, int32_t elapsed) const
{
    float sum = 0.0f;
    for (const eRule& rule : rules)
        if (rule.condition && rule.condition->Test(observer, subject))
            sum += rule.GetRate(observer, subject, elapsed);
    return sum;
}

void Read(eSDLReader& reader)
{
    eKeywordScope scope(reader, g_keywords);
    std::vector<std::unique_ptr<eProfile>>& profiles = Profiles();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (reader.ReadKeyword() != KW_Profile)
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        auto profile = std::make_unique<eProfile>();
        profile->name = reader.ReadString();
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            if (reader.ReadKeyword() != KW_Rule)
                reader.RaiseError(kSource, __LINE__, "unexpected token");
            // The rule is created in the list and filled in place; the reference stays good
            // because nothing is added to the list until ReadRule returns.
            ReadRule(reader, profile->rules.emplace_back());
            reader.ReadBlockEnd();
        }
        reader.ReadBlockEnd();
        // Added only once its closing brace has been read, so a profile cut short by an exception
        // never enters the list.
        profiles.push_back(std::move(profile));
    }
}

void Load()
{
    // A game tree without the file has no profiles, and no sensor unmasks.
    if (!eSDLReader::FileExists(kFile))
        return;
    eSDLReader reader(kFile, "unmasking");
    Read(reader);
}

// Destroys the profiles, so pointers obtained from FindProfile or GetProfile must be dropped
// first. Reading again without this call appends to the list instead of replacing it.
void Release()
{
    Profiles().clear();
}

// Searches in the order of reading, so the first of two profiles with the same name is the one
// found. An unknown name gives null.
const eProfile* FindProfile(const std::string& name)
{
    for (const std::unique_ptr<eProfile>& profile : Profiles())
        if (profile->name == name)
            return profile.get();
    return nullptr;
}

int GetProfileCount()
{
    return int(Profiles().size());
}

const eProfile* GetProfile(int index)
{
    // The negative test comes first, because the cast would turn -1 into a huge index.
    if (index < 0 || size_t(index) >= Profiles().size())
        return nullptr;
    return Profiles()[size_t(index)].get();
}

void RegisterKeywords()
{
    // A list that already has a head is left alone, so that the static nodes are not linked in
    // twice.
    if (g_keywords)
        return;
    static const struct
    {
        const char* name;
        int32_t id;
    } kWords[15] = {
        {"Profile", KW_Profile}, {"Rule", KW_Rule},       {"True", KW_True},       {"And", KW_And},
        {"Or", KW_Or},           {"Not", KW_Not},         {"Skin", KW_Skin},       {"Item", KW_Item},
        {"Pose", KW_Pose},       {"Examine", KW_Examine}, {"Speed", KW_Speed},     {"Unmask", KW_Unmask},
        {"Instant", KW_Instant}, {"Range", KW_Range},     {"Time", KW_Time},
    };
    for (size_t i = 0; i < 15; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kWords[i].name, kWords[i].id);
}

void ReleaseKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Unmask
} // namespace Actor
