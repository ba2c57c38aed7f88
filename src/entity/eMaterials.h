// Surface materials: the named records of "/set/material.set" (signature
// "materials"), one block per material opening with its name, in one global
// table, plus a built-in default that is never in the table.
//
// A material says how projectiles glance off it (ricochet curves, read by
// the projectiles), how bodies bounce and slide on it, how strong it is
// against projectiles and blasts, how thick it counts against steel, and
// which decals mark its wound marks (damage stages) and its bullet holes
// (wound entries by calibre). Sprites are loaded when the file is read; a
// sprite whose texture is missing leaves its stage without a decal. The
// table is emptied and read again whenever the game's data sets load, so nothing keeps a pointer into it across a load: holders
// keep an eMaterialRef, which finds its material again after every reload
// (a name gone from the new table falls back to the default). Main thread.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class eSDLKeyword;
class eSDLReader;
class eSprite;

namespace Entity {

// (x, y) points sorted by x, read piecewise-linearly: the first value below
// the first point, nothing beyond the last.
using eCurve = std::vector<std::pair<float, float>>;
// False beyond the last point or for an empty curve.
bool CurveAt(const eCurve& curve, float x, float& y);

// The special members live with the full sprite type, so this header stays
// light and usable on its own.
struct eDamageStage
{
    eDamageStage();
    eDamageStage(const eDamageStage& other);
    eDamageStage& operator=(const eDamageStage& other);
    ~eDamageStage();

    eRefPtr<eSprite> sprite; // null: no decal
    float level = 0.0f;
};

struct eWoundStage
{
    eWoundStage();
    eWoundStage(const eWoundStage& other);
    eWoundStage& operator=(const eWoundStage& other);
    ~eWoundStage();

    eRefPtr<eSprite> sprites[2];
    float level = 0.0f;
};

// One "Wound" block: hole decals for calibres in (low, high].
class eMaterialWound
{
public:
    // The stage with the greatest level at most the damage (the earliest of
    // equal levels); null for none.
    const eWoundStage* GetStage(float damage) const;
    bool Serves(float calibre) const { return low < calibre && calibre <= high; }
    // The decal size of a hole of the calibre.
    float HoleSize(float holeCalibre) const { return calibre != 0.0f ? scale / calibre * holeCalibre : scale; }

    float low = 0.0f;
    float high = 0.0f;
    std::vector<eWoundStage> stages;
    float scale = 1.0f;
    float calibre = 0.0f; // reference calibre; 0: the size is the scale
};

class eMaterial
{
public:
    // The stage with the greatest level at most the damage (earliest of equals), or null.
    const eDamageStage* GetDamageStage(float damage) const;
    // The first wound entry whose range holds the calibre, or null.
    const eMaterialWound* FindWoundEntry(float calibre) const;

    eTag name;
    eCurve ricochetChance;  // radians -> chance
    eCurve ricochetAngle;   // incoming -> outgoing grazing angle, radians
    float gravityScale = 1.1f;
    float velocityDamping = 1.2f;
    // The "Physics" block: contact parameters.
    float friction = 1.0f;
    float restitution = 0.3f;
    float damageScale = 1.0f;
    float damageRadius = 1.0f; // world units
    std::vector<eDamageStage> damageStages;
    std::vector<eMaterialWound> wounds;
    float pierceDurability = 1.0f;
    float blastDurability = 1.0f;
    float steelEquivalent = 1.0f;
};

class eMaterials
{
public:
    // One material per block, also for a repeated name.
    static void Load(eSDLReader& reader);
    // The body of one material block after its name.
    static void LoadMaterial(eMaterial& material, eSDLReader& reader);
    // The first material of the name, or null.
    static const eMaterial* Find(const eTag& name);
    static const eMaterial* FindOrDefault(const eTag& name);
    static const eMaterial* GetDefault();
    // Deletes every material; the default stays.
    static void Clear();
    static const std::vector<std::unique_ptr<eMaterial>>& All();
    // Moves on with every load and clear: references re-resolve when it differs.
    static uint32_t Generation();
};

// Empties the table and reads "/set/material.set" into it; empties it.
void LoadMaterials();
void ClearMaterials();
// The file's keyword list; part of the entity registrations.
void RegisterDamageMaterialKeywords();
void ReleaseDamageMaterialKeywords();
const eSDLKeyword* DamageMaterialKeywords();

// A reference to a material that survives reloads of the table: none, the
// built-in default, or a named material (looked up again after a reload).
class eMaterialRef
{
public:
    eMaterialRef() = default;
    static eMaterialRef Default();
    // Null: none. The default makes a default reference.
    static eMaterialRef To(const eMaterial* material);

    bool IsSet() const { return m_kind != KindNone; }
    bool IsDefault() const { return m_kind == KindDefault; }
    const eTag& GetName() const { return m_name; }
    // Null when none.
    const eMaterial* Get() const;
    bool operator==(const eMaterialRef& other) const { return m_kind == other.m_kind && m_name == other.m_name; }

private:
    enum eKind : uint8_t { KindNone, KindDefault, KindNamed };
    eKind m_kind = KindNone;
    eTag m_name;
    mutable const eMaterial* m_cached = nullptr;
    mutable uint32_t m_generation = 0;
};

} // namespace Entity
