/*
 * Reads the vision files into shared profiles and works out how far a unit can be seen. Load fills
 * the settings record and the profile list behind State(), settings first, because rule names
 * resolve to indices into the custom terms. A profile body becomes a flat rule tree with
 * modifiers, from which UpdateRanges derives fixed distances. At run time GetRadius walks the same
 * tree, with TestTerm answering for the live subject, and scales the result at night. Traits only
 * humans have are reached through the function pointers in HumanServices.
 */
#include "units/sensing/eActorVision.h"

#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/environment/eEnvironmentThunder.h"
#include "units/inventory/eInventoryItem.h"
#include "render/eRenderEnvironment.h"
#include "render/eSceneLights.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"
#include "units/eActorParts.h"

#include <algorithm>
#include <cstring>

namespace Actor {

namespace Vision {

namespace {

constexpr const char* kSource = "eActorVision";
constexpr const char* kSettingsFile = "/set/vision/settings.set";
constexpr const char* kProfilesFile = "/set/vision/vision.set";
// Degrees to radians, as the files give angles.
constexpr float kDegree = 1.0f / 57.2957763671875f;
using Core::kMetre;
// Above this intensity a light shows a subject at night.
constexpr float kLitIntensity = 0.05f;
// A subject fired within this time (milliseconds) is "firing".
constexpr int32_t kFiringTime = 1000;

// The list holds one counted reference to each profile. Rule nodes, modifiers and range lists
// store term ids that index settings.terms, so that vector must keep its order while profiles are
// in use.
struct eState
{
    eSettings settings;
    std::vector<eVision*> profiles;
};

// Built on the first call, so it is ready whatever the order in which other static objects start.
eState& State()
{
    static eState state;
    return state;
}

// The line is the caller's __LINE__, not a position in the data file; that position comes from the
// reader. Since this never returns, PropertyFromName can end in it without a return value.
[[noreturn]] void Fail(const eSDLReader* reader, int line, const std::string& message)
{
    if (reader)
        reader->RaiseError(kSource, line, message);
    Core::RaiseFatalError(kSource, line, message.c_str());
}

// The index of a name is its term id, so the order must match eTerm: "crawl" at index 3 is
// TermCrawl.
const char* const kBuiltIn[kFirstCustom] = {"still",  "stand", "squat",   "crawl", "stealth",
                                             "firing", "cover", "visible", "actor", "breed"};

bool IsHuman(const eActor& actor)
{
    return (actor.GetKind() & eEntity::KindHuman) != 0;
}

// The never-fired marker is ruled out before it can enter the subtraction. The limit is exclusive:
// a shot 999 ms ago counts, one 1000 ms ago does not.
bool FiredRecently(const eActor& actor)
{
    const int32_t at = actor.GetWeaponry().lastFiringTime;
    return at != Weapon::eWeaponry::kNeverFired && ::GetGameTime() - at < kFiringTime;
}

// Narrows a built-in term by the tag. Only firing, actor and breed take one; a custom term built
// on another property never holds. The caller has already checked that the subject is not null.
bool TestCustom(const eContext& context, const eCustomTerm& term)
{
    const eActor& subject = *context.subject;
    switch (term.property) {
    case TermFiring: {
        if (!FiredRecently(subject))
            return false;
        const eWeapon* weapon = subject.GetWeaponry().GetCurrentWeapon();
        return weapon && weapon->GetItem() && Inventory::StuffHasTag(weapon->GetItem()->GetStuff(), term.tag.CStr());
    }
    case TermActor:
        return subject.HasGeneric() && subject.GetGeneric().props.Contains(term.tag);
    case TermBreed: {
        // The breed hook is asked only about humans and only once it has been installed; until
        // then breed terms are false.
        if (!IsHuman(subject) || !HumanServices().breedTags)
            return false;
        const eTags* tags = HumanServices().breedTags(subject);
        return tags && tags->Contains(term.tag);
    }
    default:
        return false;
    }
}

// Reads sibling rule blocks at the reader's position into the node array.
void ReadRuleTree(eSDLReader& reader, std::vector<eRule>& nodes, int depth)
{
    // The top level counts as depth 1, so 32 levels are read and the 33rd is refused before the
    // recursion goes further.
    if (depth > kMaxRuleDepth)
        Fail(&reader, __LINE__, "rules nested deeper than " + std::to_string(kMaxRuleDepth));
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string property = reader.ReadIdentifier(true);
        eRule node;
        node.term = PropertyFromName(property, &reader);
        node.value = reader.ReadFloat();
        // An index is kept instead of a reference because the nested call pushes into the same
        // vector and may move its elements.
        const size_t index = nodes.size();
        nodes.push_back(node);
        if (reader.Peek(SDL::kBlockStart)) {
            // Children are stored right after their parent, so Evaluate steps down by adding 1.
            nodes[index].leaf = false;
            ReadRuleTree(reader, nodes, depth + 1);
        }
        reader.ReadBlockEnd();
        // A block still waiting here is a sibling, and its node will be pushed next. For stand {
        // still } followed by crawl the array is stand, still, crawl: stand gets next 2, the
        // others keep -1. Reaching -1 ends the walk with the factor of the last node that matched,
        // or 1 if none did.
        if (reader.Peek(SDL::kBlockStart))
            nodes[index].next = int32_t(nodes.size());
    }
}

// Appends to the list, so repeated blocks for the same kind add up.
void ReadRangeList(eSDLReader& reader, std::vector<int32_t>& list)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        list.push_back(PropertyFromName(reader.ReadIdentifier(true), &reader));
        reader.ReadBlockEnd();
    }
}

} // namespace

const eSettings& Settings()
{
    return State().settings;
}

eHumanServices& HumanServices()
{
    static eHumanServices services;
    return services;
}

void eRules::Clear()
{
    radius = 0.0f;
    nodes.clear();
    modifiers.clear();
}

// An upper bound that ignores whether the terms can hold together. It starts at 1 because Evaluate
// uses 1 when no node matches. With radius 50, nodes 0.5 and 1.2 and modifiers 1.5 and 0.8 it
// gives 50 * 1.2 * 1.5 = 90.
float eRules::GetMaximum() const
{
    float a = 1.0f;
    for (const eRule& node : nodes)
        a = std::max(a, node.value);
    for (const eModifier& modifier : modifiers)
        if (modifier.factor > 1.0f)
            a *= modifier.factor;
    return radius * a;
}

// Built-in names are searched first. Custom ids follow the order of definition, so the third
// custom term is 12. A custom term can be named only after it has been read.
int32_t PropertyFromName(const std::string& text, const eSDLReader* reader)
{
    for (int32_t id = 0; id < kFirstCustom; ++id)
        if (text == kBuiltIn[id])
            return id;
    const std::vector<eCustomTerm>& terms = State().settings.terms;
    for (size_t i = 0; i < terms.size(); ++i)
        if (terms[i].name == text)
            return kFirstCustom + int32_t(i);
    Fail(reader, __LINE__, "incorrect property");
}

// A null subject satisfies no term, so Evaluate then returns the bare radius.
bool TestTerm(const eContext& context, int32_t term)
{
    if (!context.subject)
        return false;
    const eActor& subject = *context.subject;
    switch (term) {
    case TermStill:
        return subject.IsStatic();
    case TermStand:
        return subject.GetChassis().movementType == 0;
    case TermSquat:
        return subject.GetChassis().movementType == 2;
    case TermCrawl:
        return subject.GetChassis().movementType == 1 || subject.GetChassis().movementType == 3;
    case TermStealth:
        return IsHuman(subject) && HumanServices().stealth && HumanServices().stealth(subject);
    case TermFiring:
        return FiredRecently(subject);
    case TermCover:
        return subject.GetCover().HoldsPlace();
    case TermVisible:
        return context.visible != 0;
    // These two mean nothing without a tag; they hold only through a custom term.
    case TermActor:
    case TermBreed:
        return false;
    default: {
        const std::vector<eCustomTerm>& terms = State().settings.terms;
        // Ids outside the custom list, negative ones included, yield false instead of reading past
        // the vector.
        const int32_t index = term - kFirstCustom;
        return index >= 0 && size_t(index) < terms.size() && TestCustom(context, terms[size_t(index)]);
    }
    }
}

// Adds to the current settings without clearing them. Terms have to come before the ranges that
// name them, since names are resolved while reading.
void ReadSettings(eSDLReader& reader)
{
    eSettings& settings = State().settings;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.ReadIdentifier(true);
        if (word == "terms") {
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                eCustomTerm term;
                term.name = reader.ReadIdentifier(true);
                for (const eCustomTerm& other : settings.terms)
                    if (other.name == term.name)
                        Fail(&reader, __LINE__, " custom term \"" + term.name + "\" already defined");
                // The term joins the list only after this lookup, so it cannot be defined by its
                // own name.
                term.property = PropertyFromName(reader.ReadIdentifier(true), &reader);
                term.tag = eTag(reader.ReadString());
                reader.ReadBlockEnd();
                settings.terms.push_back(std::move(term));
            }
        } else if (word == "ranges") {
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                const std::string kind = reader.ReadIdentifier(true);
                if (kind == "human")
                    ReadRangeList(reader, settings.humanRange);
                else if (kind == "vehicle")
                    ReadRangeList(reader, settings.vehicleRange);
                else
                    Fail(&reader, __LINE__, "unexpected token");
                reader.ReadBlockEnd();
            }
        } else {
            Fail(&reader, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

// A name already listed is read into the existing object, so visors holding that profile see the
// new values through the same pointer.
void ReadProfiles(eSDLReader& reader)
{
    std::vector<eVision*>& profiles = State().profiles;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const eTag name(reader.ReadString());
        eVision* profile = FindVision(name);
        if (!profile) {
            profile = new eVision(name);
            // This is the list's own reference, given back in Release.
            profile->AddRef();
            profiles.push_back(profile);
        }
        profile->Read(reader);
        reader.ReadBlockEnd();
    }
}

// Profiles need the settings in place: their rules look up custom terms, and each body ends by
// evaluating the range lists.
void Load()
{
    Release();
    {
        // No signature: the file is a plain sequence of blocks.
        eSDLReader reader{std::string(kSettingsFile)};
        ReadSettings(reader);
    }
    eSDLReader reader(kProfilesFile, "visions");
    ReadProfiles(reader);
}

// Drops only the list's references. A profile that a visor still holds lives on, but FindVision no
// longer finds it.
void Release()
{
    eState& state = State();
    state.settings = eSettings();
    // The list is emptied before any profile is released, so a destructor run from here cannot
    // meet a half-released list.
    std::vector<eVision*> profiles;
    profiles.swap(state.profiles);
    for (eVision* profile : profiles)
        profile->Release();
}

eVision* FindVision(const eTag& name)
{
    for (eVision* profile : State().profiles)
        if (profile->name == name)
            return profile;
    return nullptr;
}

const std::vector<eVision*>& Profiles()
{
    return State().profiles;
}

} // namespace Vision

eVision::eVision(const eTag& name) : name(name) {}

void eVision::Read(eSDLReader& reader)
{
    using namespace Vision;
    // This zeroes the radius too, so a body read again must give its radius anew or every range
    // becomes 0.
    rules.Clear();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string key = reader.ReadIdentifier(true);
        if (key == "h_fov") {
            // Angles are kept in radians: 90 in the file becomes about 1.571.
            hFov = reader.ReadFloat() * kDegree;
        } else if (key == "v_fov") {
            vFov = reader.ReadFloat() * kDegree;
        } else if (key == "uncover") {
            uncover = reader.ReadFloat() * kMetre;
        } else if (key == "wide") {
            const float power = reader.ReadFloat();
            // Written as a negated range so that a NaN is refused as well. Exactly 1 is refused,
            // exactly 10 accepted.
            if (!(power > 1.0f && power <= 10.0f))
                Fail(&reader, __LINE__, "Curve power should be in range (1..10]");
            wide = true;
            curvePower = power;
        } else if (key == "radius") {
            rules.radius = reader.ReadFloat() * kMetre;
        } else if (key == "rules") {
            ReadRuleTree(reader, rules.nodes, 1);
        } else if (key == "mods") {
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                eModifier modifier;
                modifier.term = PropertyFromName(reader.ReadIdentifier(true), &reader);
                modifier.factor = reader.ReadFloat();
                reader.ReadBlockEnd();
                rules.modifiers.push_back(modifier);
            }
        } else {
            Fail(&reader, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    // Done after the whole body because the keys may come in any order.
    UpdateRanges();
}

// Must run again after any change to the rules or range lists. The two ranges treat the listed
// terms as true and all others as false: with radius 60, a rule stand 0.8 and stand in the human
// list, humanRange is 48. The night factor is not part of them.
void eVision::UpdateRanges()
{
    const Vision::eSettings& settings = Vision::Settings();
    maxRadius = rules.GetMaximum();
    humanRange = rules.Evaluate([&](int32_t term) {
        return std::find(settings.humanRange.begin(), settings.humanRange.end(), term) != settings.humanRange.end();
    });
    vehicleRange = rules.Evaluate([&](int32_t term) {
        return std::find(settings.vehicleRange.begin(), settings.vehicleRange.end(), term) !=
               settings.vehicleRange.end();
    });
}

float eVision::GetRadius(const Vision::eContext& context) const
{
    const float r = rules.Evaluate([&](int32_t term) { return Vision::TestTerm(context, term); });
    const Render::eEnvironmentGlobals& globals = Render::EnvironmentGlobals();
    // The missing subject is tested here because the light query below needs its position.
    if (globals.daylight || Scene::Environment::IsLightningFlash() || !context.subject)
        return r;
    if (Render::IsPointLit(context.subject->GetPlacement().T, Vision::kLitIntensity))
        return r;
    // With r at 100 and a night factor of 0.4, an unlit subject is seen at 40.
    return r * globals.nightVision;
}

} // namespace Actor
