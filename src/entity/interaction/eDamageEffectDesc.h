// Damage effect descriptions: the data-side recipe of an area effect (how
// strong a blast wave is and how far it reaches, how large, hot and long a
// fire is), held by item kinds and damage-dealing actions and copied by Clone.
//
// Applying a description that makes an effect creates the live effect
// through the effect services (the damage module installs them), sets its
// cause and position, starts it and hands it to the scene's effect list. The
// live effect classes of each type are registered with that module; a type
// with none registered creates nothing, and applying it does nothing.
// Lengths are held in world units (20 to the metre) and written in metres.
// Main thread only.
#pragma once

#include "core/eSoftLink.h"
#include "core/eVector.h"

#include <cstdint>
#include <string>

class eSDLReader;
class eSDLWriter;
class eGameEntity;

namespace Scene::Stats {
class eCause;
}

namespace Damage {

class eEffect;

// Type codes and their names (matched ignoring case).
enum eEffectType : int32_t {
    TypeNone = -1,
    TypeProjective = 0,
    TypeHealth = 1,
    TypeBlastwave = 2,
    TypeFire = 3,
    TypeCumulative = 4,
};
// Null for a code outside the table.
const char* TypeName(int32_t code);
// -1 for a name outside the table.
int32_t TypeFromName(const char* name);

class eEffectDesc
{
public:
    eEffectDesc() = default;
    eEffectDesc(const eEffectDesc&) = default;
    eEffectDesc& operator=(const eEffectDesc&) = default;
    virtual ~eEffectDesc() = default;

    virtual int32_t Kind() const { return TypeNone; }
    virtual void Apply(const Vector3& point, const Vector3& direction, const Scene::Stats::eCause& cause);
    // A new, unstarted effect carrying a copy of this description (count 1),
    // or null.
    virtual eEffect* CreateEffect() const { return nullptr; }
    virtual eEffectDesc* Clone() const { return nullptr; }
    virtual float GetRadius() const { return 0.0f; }
    virtual std::string Describe() const { return std::string(); }
    // The block form: '{' word values '}' while a block follows.
    virtual void Load(eSDLReader& reader) { (void)reader; }
    virtual void Save(eSDLWriter& writer) const { (void)writer; }

    // The type name, a blank and the Describe text in square brackets.
    std::string GetText() const;
};

class eEffectDescBlastwave : public eEffectDesc
{
public:
    int32_t Kind() const override { return TypeBlastwave; }
    eEffect* CreateEffect() const override;
    eEffectDesc* Clone() const override { return new eEffectDescBlastwave(*this); }
    float GetRadius() const override { return r1; }
    std::string Describe() const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    float energy = 0.0f;
    uint32_t reserved = 0;
    float r0 = 0.0f;
    float r1 = 0.0f;
};

class eEffectDescFire : public eEffectDesc
{
public:
    int32_t Kind() const override { return TypeFire; }
    eEffect* CreateEffect() const override;
    eEffectDesc* Clone() const override { return new eEffectDescFire(*this); }
    float GetRadius() const override { return radius; }
    std::string Describe() const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    float radius = 0.0f;
    float heating = 1.0f;
    int32_t timeMs = 0;
    SoftLink<eGameEntity> follow;
};

// The nearest active effect of a type for a visual effect to show: its
// description's radius and its visual flag (set once a view is bound to it);
// a null flag when there is none.
struct eNearestEffect
{
    float radius = 0.0f;
    uint8_t* visual = nullptr;
};

// What the damage module gives the descriptions and the entities.
struct eEffectServices
{
    eNearestEffect (*findNearest)(const Vector3& point, int32_t type) = nullptr;
    // The live effect of a description's type; null when none is registered.
    eEffect* (*createEffect)(const eEffectDesc& desc) = nullptr;
    // Sets cause and position, starts the effect and adds it to the list,
    // which takes over the creator's reference.
    void (*startEffect)(eEffect* effect, const Vector3& point, const Scene::Stats::eCause& cause) = nullptr;
};
eEffectServices& EffectServices();
eNearestEffect FindNearestEffect(const Vector3& point, int32_t type);
void ResetEffectServices();

} // namespace Damage
