// Land extenders: the parts of game entities that change the landscape they
// stand on, applied to the scene's territory and removed from it as their
// entity spawns, moves, hides, shows and is destroyed.
//
// eLandExtender is the base: Apply adds it to the territory (which calls
// ApplyToTerrain to write the change), Revert removes it (the territory
// wipes its area and lets the others over it write again). "land"
// (eLandHeightmapExtender) carries a heightmap of its own, read from its
// "Heightmap" block, and merges it at its entity's placement; the map's
// terrain entity holds the base landscape this way. "grass"
// (eLandGrassExtender) owns the grass field of its "Grass" block and draws
// it when its entity is drawn.
//
// The entities standing in a changed area are collected before each change
// (unless update_entities is off or the scene is loading) and, after it,
// follow the new ground while the scene's layer code is 1, or fall down
// under any other code. The land patches (eLandPatchExtender.h) build on the
// same base. Main thread only.
#pragma once

#include "core/eConsoleVar.h"
#include "core/eEventable.h"
#include "entity/eEntityFunctions.h"
#include "entity/extenders/eExtender.h"
#include "entity/terrain/eHeightmap.h"
#include "geometry/eMatrix.h"

class eEntity;
struct Box2;

class eSDLKeyword;

namespace Scene::Grass {
class eManager;
}

namespace Entity {

// An oriented 2D box: centre, the first axis (unit) and the half sizes.
struct eLandArea
{
    Vector2 centre;
    Vector2 axis{1.0f, 0.0f};
    Vector2 half;

    // The axis-aligned box around it.
    Box2 Bounds() const;
};

// What land changes tell the subsystems above that keep data sampled from
// the ground. Each entry is installed by its owner; one not installed does
// nothing.
struct eLandServices
{
    // The path planner's area cost integrators take the changed box.
    void (*updateAreaCosts)(const Box2& box) = nullptr;
    // The visibility height grid rebuilds the box for the entity.
    void (*updateVisibilityArea)(eEntity& entity, const Box2& box) = nullptr;
    // The land editor runs (patches re-drape at every application and leave
    // the terrain mesh alone). False
    bool (*landEditorActive)() = nullptr;
};
eLandServices& LandServices();

// v_areaLand: while non-zero every land extender outlines its area in the
// scene's debug lines.
extern Core::eConsoleVarOf<int> v_areaLand;

class eLandExtender : public eExtender
{
public:
    // The entity's first extender named "land", "land_patch" or
    // "land_patch_height", in that order; null for anything that is not a
    // game entity.
    static eLandExtender* OfEntity(const eEntity* entity);

    eLandExtender();
    explicit eLandExtender(ePlain plain) : eExtender(plain) {}
    // Still applied: the territory forgets it, so it never calls a dead extender.
    ~eLandExtender() override;
    eResource* CreateEmpty() const override { return new eLandExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    void OnEvent(const eEntityEvent& event) override;
    // "on" (a change refreshes the land) and "update_entities".
    void Describe() override;
    // The base's properties, then "On" and "UpdateEntities" where they
    // differ from the definition's extender.
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;

    // Apply when on, else Revert.
    virtual void Refresh();
    // The area of the change at the applied placement; none for the base.
    virtual eLandArea GetArea() const { return eLandArea(); }
    // Writes the change into the territory, limited to the rectangle when
    // one is given; true when heights changed.
    virtual bool ApplyToTerrain(const Terrain::eAreaRect* rect);
    // Nothing while the entity is hidden or not yet placed (the map's land
    // entity is placed by being the land); the standing entities follow or fall.
    void Apply();
    // Only while applied: the area is wiped and the others over it write again.
    virtual void Revert();

    // The axis-aligned box of the area, one unit wider on every side.
    Terrain::eAreaRect GetAreaRect() const;

    bool IsOn() const { return m_on; }
    void SetOn(bool on) { m_on = on; }
    bool IsApplied() const { return m_applied; }
    bool UpdatesEntities() const { return m_updateEntities; }
    const Matrix34& GetAppliedPlacement() const { return m_appliedPlacement; }

    // The outline of the area in the scene's debug lines, on the ground.
    void DrawArea() const;

protected:
    // Who stands inside the area where it was applied.
    void CollectEntities();
    // Layer code 1 keeps them for the restore; any other lets them fall.
    void ReleaseEntities();
    // The path costs over the area, widened by 30, unless the scene is loading.
    void RefreshPathCosts() const;

    Matrix34 m_appliedPlacement = Matrix34::Identity;
    bool m_on = true;
    bool m_updateEntities = true;
    bool m_busy = false;
    bool m_applied = false;
    eStandingEntities m_standing;
};

class eLandHeightmapExtender : public eLandExtender
{
public:
    // The "land" extender of a game entity, or null.
    static eLandHeightmapExtender* OfEntity(const eEntity* entity);

    eLandHeightmapExtender();
    explicit eLandHeightmapExtender(ePlain plain) : eLandExtender(plain) {}
    ~eLandHeightmapExtender() override;
    eResource* CreateEmpty() const override { return new eLandHeightmapExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    void OnAttach() override;
    // A placed piece's destruction drops its definition's cached prototype.
    void OnEvent(const eEntityEvent& event) override;

    eLandArea GetArea() const override;
    bool ApplyToTerrain(const Terrain::eAreaRect* rect) override;

    Terrain::eHeightmap* GetHeightmap() const { return m_heightmap.Get(); }
    // Set by the land patches that changed the terrain's rendered mesh.
    bool IsMeshChanged() const { return m_meshChanged; }
    void SetMeshChanged() { m_meshChanged = true; }

private:
    eRefPtr<Terrain::eHeightmap> m_heightmap;
    bool m_meshChanged = false;
};

class eLandGrassExtender : public eExtender, public eEventable
{
public:
    // The "grass" extender of a game entity, or null.
    static eLandGrassExtender* OfEntity(const eEntity* entity);

    eLandGrassExtender();
    explicit eLandGrassExtender(ePlain plain);
    ~eLandGrassExtender() override;
    eResource* CreateEmpty() const override { return new eLandGrassExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    // The cells cleared while the game was played, which the field's file
    // does not hold.
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;
    // Saved games write the cleared cells from now on.
    void KeepRemovals() { ChangeFlags(BitSaved, true); }
    void OnEvent(const eEntityEvent& event) override;
    // The grass rebuild event while the game is played.
    void OnEvent(eEventMessage& message) override;

    Scene::Grass::eManager* GetGrass() const { return m_grass.Get(); }
    // Takes a manager (tests and the editor); the draw event follows it.
    void SetGrass(Scene::Grass::eManager* grass);

private:
    eRefPtr<Scene::Grass::eManager> m_grass;
};

// The "land", "grass", "land_patch" and "land_patch_height" kinds of the
// extender registry and their keywords.
void RegisterLandExtenders();
const eSDLKeyword* LandKeywords();
const eSDLKeyword* HeightmapKeywords();
const eSDLKeyword* GrassKeywords();
void ReleaseLandExtenders();

} // namespace Entity
