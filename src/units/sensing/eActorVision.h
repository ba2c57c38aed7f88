// Vision profiles: how far an eye sees a unit in the unit's present state,
// and the shape of the field of view. A profile's core is a base radius and
// a flat preorder rule tree over yes-or-no terms of the subject (stands,
// crawls, is still, fires, sits in cover, custom tags...), whose deepest
// matching node gives a factor, then modifiers that multiply it; at night an
// unlit subject is seen at the night factor of that.
//
// Profiles come from "/set/vision/settings.set" (custom terms and the two
// range lists) and "/set/vision/vision.set" (the named profiles), loaded
// with the game data and shared by counted references; a visor may also
// carry a private profile written inline. Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"
#include "core/eTags.h"

#include <cstdint>
#include <string>
#include <vector>

class eActor;
class eSDLReader;

namespace Actor {

class eVision;

namespace Vision {

// The built-in terms; custom terms follow from kFirstCustom.
enum eTerm : int32_t {
    TermStill = 0,
    TermStand = 1,
    TermSquat = 2,
    TermCrawl = 3,
    TermStealth = 4,
    TermFiring = 5,
    TermCover = 6,
    TermVisible = 7,
    TermActor = 8,
    TermBreed = 9,
    kFirstCustom = 10,
};

// A refinement of a built-in term by a tag: the firing weapon's kind
// ("firing"), the subject's generic tags ("actor"), its breed ("breed").
struct eCustomTerm
{
    std::string name;
    int32_t property = 0;
    eTag tag;
};

struct eSettings
{
    std::vector<eCustomTerm> terms;
    std::vector<int32_t> humanRange;
    std::vector<int32_t> vehicleRange;
};
const eSettings& Settings();

// What a radius query asks about: the subject and whether it is seen already.
struct eContext
{
    const eActor* subject = nullptr;
    uint8_t visible = 0;
};

struct eRule
{
    int32_t term = 0;
    float value = 1.0f;
    int32_t next = -1;
    bool leaf = true;
};

struct eModifier
{
    int32_t term = 0;
    float factor = 1.0f;
};

// Rule trees nest at most this deep; a deeper file is refused.
constexpr int kMaxRuleDepth = 32;

struct eRules
{
    float radius = 0.0f;
    std::vector<eRule> nodes;
    std::vector<eModifier> modifiers;

    void Clear();
    // The base radius times the deepest factor on the first matching path,
    // times every modifier whose term holds.
    template <class Holds> float Evaluate(Holds&& holds) const
    {
        float x = 1.0f;
        const int32_t count = int32_t(nodes.size());
        int32_t at = count > 0 ? 0 : -1;
        while (at >= 0 && at < count) {
            const eRule& node = nodes[size_t(at)];
            if (holds(node.term)) {
                x = node.value;
                if (node.leaf)
                    break;
                at += 1;
            } else {
                at = node.next;
            }
        }
        for (const eModifier& modifier : modifiers)
            if (holds(modifier.term))
                x *= modifier.factor;
        return radius * x;
    }
    // The largest radius the rules can give (modifiers of 1 or less ignored).
    float GetMaximum() const;
};

// Releases, then reads settings.set and vision.set.
void Load();
void Release();
// The listed profile of that name, or null.
eVision* FindVision(const eTag& name);
// The profiles in list order (an editor's browser offers their names).
const std::vector<eVision*>& Profiles();

// The id of a term name: a built-in one, then a custom one; anything else
// is the fatal "incorrect property" at the reader's position.
int32_t PropertyFromName(const std::string& text, const eSDLReader* reader = nullptr);
bool TestTerm(const eContext& context, int32_t term);

// Reads a settings text and a profile list (Load's two halves; tests).
void ReadSettings(eSDLReader& reader);
void ReadProfiles(eSDLReader& reader);

// The subject's human traits, which live in the human module above: its
// stealth flag and its breed's tag set (null without a breed).
struct eHumanServices
{
    bool (*stealth)(const eActor& human) = nullptr;
    const eTags* (*breedTags)(const eActor& human) = nullptr;
    // The name of the entity definition the human is dressed in (empty none).
    const std::string* (*skin)(const eActor& human) = nullptr;
};
eHumanServices& HumanServices();

} // namespace Vision

class eVision : public eReferenced
{
public:
    explicit eVision(const eTag& name = eTag());

    // Reads a profile body: the rules start afresh, the other keys keep
    // what an earlier body gave them.
    void Read(eSDLReader& reader);
    void UpdateRanges();
    float GetRadius(const Vision::eContext& context) const;

    eTag name;
    float maxRadius = 0.0f;
    float humanRange = 0.0f;
    float vehicleRange = 0.0f;
    float uncover = 0.0f;
    float hFov = 0.0f;
    float vFov = 0.0f;
    Vision::eRules rules;
    bool wide = false;
    float curvePower = 1.0f;
};

} // namespace Actor
