// Armour and wounds of a game entity: the settings of its "Armor" block
// (per-volume thickness overrides, thresholds, durabilities and flags) and
// the wound store, the marks and bullet holes hits have left.
//
// A wound mark is a spot on one volume whose damage grows from 0 to 1 with
// the hits near it (within its material's damage radius) and which shows
// the decal of its damage stage; the damage of the mark covering a point
// lowers the armour left there. A hole is a bullet hole with the decals of
// its calibre's wound entry; an entity keeps at most 17. Marks and holes
// sit in their volume's frame and are bound to the volume by name, so they
// survive a rebuild of the volumes and a save (decal ids are not saved:
// binding places the decals again). Decals go through the mesh-decal pool
// of the volume's bone, or of every bone whose "id" names the volume's
// component. Resolving a hit against the armour is the damage module's
// (eArmorHit); this holds the data. Main thread, inside quants and loading.
#pragma once

#include "core/eTag.h"
#include "geometry/eMatrix.h"

#include <cstdint>
#include <string>
#include <vector>

class eBone;
class eGameEntity;
class eSDLKeyword;
class eSDLReader;
class eSDLWriter;
class eSprite;
namespace TraceVolume {
class eLineSink;
}

namespace Entity {

class eMaterial;
class eVolume;

// The hit a caller hands the armour.
struct eVolumeHit
{
    Vector3 position;
    Vector3 normal{0.0f, 0.0f, 1.0f};
    Vector3 direction{0.0f, 0.0f, 1.0f};
    int32_t side = -1; // 0 front, 1 top, 2 left, 3 right, 4 rear, 5 bottom; -1 front
    eVolume* volume = nullptr;
    uint8_t flag = 0;
};

class eWoundMark
{
public:
    // Frames the mark at the hit on the volume: a new random angle (one
    // synchronised draw), damage 0, no decals.
    void InitFrame(eVolume& hitVolume, const Vector3& point, const Vector3& normal);
    Vector3 GetWorldPosition() const;
    // The damage raised (clamped to [0, 1]); the decal follows the stage.
    void AddDamage(float amount);
    void PlaceDecal(eSprite* sprite, float size, int32_t layer);
    void RemoveDecals();
    // The owner's volume of the mark's name; false (unbound) when none.
    bool Bind(eGameEntity& entity);
    const eMaterial* GetMaterial() const;
    bool NoDecals() const;

    eVolume* volume = nullptr;
    eTag volumeName;
    float angle = 0.0f;
    Matrix34 local = Matrix34::Identity;
    std::vector<uint32_t> decals;
    float damage = 0.0f;

private:
    // The bones a decal of this mark goes on.
    void DecalBones(std::vector<eBone*>& out) const;
};

class eWoundHole : public eWoundMark
{
public:
    void PlaceDecals();

    float calibre = 0.0f;
};

class eWounds
{
public:
    static constexpr size_t kKeptHoles = 16;

    void AddWound(const eVolumeHit& hit, float amount, float calibre, bool whole);
    eWoundMark* FindMark(const eVolumeHit& hit, bool whole);
    eWoundMark& FindOrCreateMark(const eVolumeHit& hit, bool whole);
    void AddHole(eWoundMark& mark, const eVolumeHit& hit, float calibre);
    bool IsEmpty() const { return marks.empty() && holes.empty(); }

    // The body of a "Wounds" block; the entries start unbound.
    void Load(eSDLReader& reader);
    // The "wounds" block, when there is anything to write.
    void Save(eSDLWriter& writer) const;
    void DrawDebug(TraceVolume::eLineSink& lines) const;

    std::vector<eWoundMark> marks;
    std::vector<eWoundHole> holes;
};

struct eArmorSetting
{
    enum eFlag : uint32_t { FlagNoDamage = 0x1, FlagWholeWound = 0x2, FlagRayCast = 0x4 };

    bool MatchesVolume(const eTag& volumeName) const;

    float pierceThresholdKoef = 0.0f;
    float pierceThresholdValue = 0.0f;
    float blastThresholdKoef = 0.0f;
    float blastThresholdValue = 0.0f;
    float pierceMinCalibre = 0.0f;
    float pierceDurabilityKoef = 0.0f;
    float pierceDurabilityValue = 0.0f;
    float blastDurabilityKoef = 0.0f;
    float blastDurabilityValue = 0.0f;
    eTag name;
    std::vector<std::string> volumes;
    float thickness[4] = {0, 0, 0, 0}; // front, sides, rear, top and bottom
    uint32_t flags = 0;
};

class eArmor
{
public:
    // The armour of every entity that declares none; never written.
    static eArmor& SharedEmpty();
    static const eArmorSetting& EmptySetting();

    // The body of an "Armor" block (definition or saved state).
    void Load(eSDLReader& reader);
    // The words of that body.
    static const eSDLKeyword* Keywords();
    const eArmorSetting& FindSetting(const eVolume* volume) const;
    // Factor and settings; the wounds stay empty.
    void CopyFrom(const eArmor& other);
    void SaveWounds(eSDLWriter& writer) const { wounds.Save(writer); }
    void OnVolumesRebuilt(eGameEntity& entity);
    void RefreshDecals(eGameEntity& entity);
    void DrawDebug(TraceVolume::eLineSink& lines) const { wounds.DrawDebug(lines); }
    bool IsSharedEmpty() const { return this == &SharedEmpty(); }

    float factor = 1.0f;
    std::vector<eArmorSetting> settings;
    eWounds wounds;

private:
    void LoadSetting(eArmorSetting& setting, eSDLReader& reader);
};

// The armour keyword list and ui_showArmorBar.
bool ShowArmorBar();
void RegisterArmorModule();
void ReleaseArmorModule();

} // namespace Entity
