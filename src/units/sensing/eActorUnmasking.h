// Unmasking profiles: how fast an observer sees through a disguised unit it
// watches. A profile is a named list of rules; a rule holds a condition on
// the subject (its skin, the items it carries, its state's tags, an examine
// in progress, its speed, and "And", "Or", "Not" of those) and the times to
// unmask it from near and from far. While an observer sees the subject, each
// scan earns the sum of the holding rules' rates; at 100 the subject is
// unmasked.
//
// The profiles are read from "/set/unmasking.set" whenever a scene is made
// and freed with the scene: a sensor finds its profile again by name after
// each scene, never keeping a pointer across scenes. Main thread only.
#pragma once

#include "core/eTags.h"
#include "core/eVector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eActor;
class eSDLReader;

namespace Actor {
namespace Unmask {

// What the sensor's record of a watched unit hands the rules: the observed
// actor (null once it is gone) and where the sensor saw it.
struct eSubject
{
    const eActor* entity = nullptr;
    Vector3 position{0.0f, 0.0f, 0.0f};
};

class eTerm
{
public:
    virtual ~eTerm() = default;
    virtual bool Holds(const eActor& observer, const eSubject& subject) const = 0;
    bool Test(const eActor& observer, const eSubject& subject) const { return Holds(observer, subject) != negated; }

    bool negated = false;
};

class eTrueTerm : public eTerm
{
public:
    bool Holds(const eActor&, const eSubject&) const override { return true; }
};

class eMultiTerm : public eTerm
{
public:
    std::vector<std::unique_ptr<eTerm>> children;
};

class eAndTerm : public eMultiTerm
{
public:
    bool Holds(const eActor& observer, const eSubject& subject) const override;
};

class eOrTerm : public eMultiTerm
{
public:
    bool Holds(const eActor& observer, const eSubject& subject) const override;
};

class eSpeedTerm : public eTerm
{
public:
    bool Holds(const eActor& observer, const eSubject& subject) const override;
    // World units per millisecond.
    float threshold = 0.0f;
};

class eItemTerm : public eTerm
{
public:
    bool Holds(const eActor& observer, const eSubject& subject) const override;
    eTags tags;
};

class eSkinTerm : public eTerm
{
public:
    bool Holds(const eActor& observer, const eSubject& subject) const override;
    eTags tags;
};

class eExamineTerm : public eTerm
{
public:
    bool Holds(const eActor& observer, const eSubject& subject) const override;
    eTags tags;
};

class ePoseTerm : public eTerm
{
public:
    bool Holds(const eActor& observer, const eSubject& subject) const override;
    eTags tags;
};

struct eRule
{
    std::unique_ptr<eTerm> condition;
    float timeNear = 1000.0f;
    float timeFar = 5000.0f;
    float rangeNear = 20.0f;
    float rangeFar = 100.0f;
    float instant = 0.0f;

    // The percent of unmasking earned in the milliseconds.
    float GetRate(const eActor& observer, const eSubject& subject, int32_t elapsed) const;
};

class eProfile
{
public:
    float Evaluate(const eActor& observer, const eSubject& subject, int32_t elapsed) const;

    std::string name;
    std::vector<eRule> rules;
};

// Conditions nest at most this deep ("And" in "Or" in "Not"...).
constexpr int kMaxDepth = 32;

// Appends the profiles of "/set/unmasking.set"; the scene's creation.
void Load();
// Appends the profiles of an open reader (Load's body; tests).
void Read(eSDLReader& reader);
// Frees every profile; the scene's destruction.
void Release();
const eProfile* FindProfile(const std::string& name);
int GetProfileCount();
const eProfile* GetProfile(int index);

// The keyword list of the file.
void RegisterKeywords();
void ReleaseKeywords();

} // namespace Unmask
} // namespace Actor
