/*
 * Connects the battle scene to the modules below it. Small local functions answer questions those
 * modules ask through tables of function pointers, and RegisterBattleScene puts them there after
 * registering the variables, ids, types and conditions a scene file relies on. The answers hold no
 * state of their own: they look up the current scene, land, manager or clippers at the moment of
 * the call, and several give false, null or an empty value when there is none. ReleaseBattleScene
 * takes hooks out again and releases the human, squad and actor modules in the reverse of the
 * order they were registered.
 */
#include "scene/battle/eSceneHooks.h"

#include "ai/humans/eHuman.h"
#include "ai/interaction/eIA_Actor.h"
#include "ai/interaction/eIA_If.h"
#include "core/eConsoleVar.h"
#include "entity/extenders/eBurning.h"
#include "units/weapons/eBullet.h"
#include "units/extenders/eRailway.h"
#include "units/extenders/eVitalityExtender.h"
#include "ai/eCannonExtender.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerrainServices.h"
#include "io/eResourceName.h"
#include "render/eFogOfWar.h"
#include "units/sensing/eSectorFog.h"
#include "render/eHaze.h"
#include "render/particles/eParticleServices.h"
#include "render/eRenderOptions.h"
#include "render/eShadows.h"
#include "render/eWaterReflection.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/battle/eSceneDifficulty.h"
#include "scene/battle/eScenePreload.h"
#include "scene/battle/eSceneSignals.h"
#include "scene/battle/eSceneRegister.h"
#include "scene/battle/eSceneStats.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/actor/eActorComponent.h"
#include "units/inventory/eInventoryLocation.h"
#include "scene/battle/eEntityManager.h"
#include "scene/battle/eSceneManager.h"
#include "visuals/eMeshServices.h"

namespace Scene {

namespace {

void AddActive(eEntity& entity)
{
    AddActiveEntity(entity);
}

const eEntity* Land()
{
    return GetLandEntity();
}

eEntity* EntityById(uint16_t id)
{
    return FindEntityById(id);
}

bool OutsideMapLimits(const Box3& box)
{
    return IsOutsidePatherBox(box);
}

// A new entity of the definition, placed and spawned into the scene.
void SceneEntities(std::vector<eEntity*>& out)
{
    // Entities are appended and the vector is not cleared, so a caller reusing one must empty it
    // first. The pointers carry no reference: they last no longer than the entities themselves.
    if (const eScene* scene = GetScene())
        for (const eRefPtr<eEntity>& entity : scene->GetEntities())
            out.push_back(entity.Get());
}

// Spawns a copy of a named definition and hands back a plain pointer. The local reference ends on
// return, so the caller gets no reference of its own and must not release one. Null means no
// scene, no such definition, or a refused registration.
eEntity* SpawnByName(const std::string& definition, const Vector3& position, const Vector3& direction)
{
    std::string name = definition;
    IO::NormalizePath(name);
    eEntity* prototype = Entity::FindRawEntity(name);
    if (!GetScene() || !prototype)
        return nullptr;
    // Adopt takes over the reference that Acquire returned instead of adding another. The copy
    // keeps the shared prototype untouched by the placement set below.
    eRefPtr<eEntity> entity = eRefPtr<eEntity>::Adopt(static_cast<eEntity*>(prototype->Acquire(eResource::AcquireCopy)));
    Matrix34 placed = Matrix34::Identity;
    // The orientation turns the up axis (0, 0, 1) and the wanted direction into a matrix; the
    // position goes in afterwards, as the translation part.
    Matrix34::SetDirection(placed, Vector3(0.0f, 0.0f, 1.0f), direction);
    placed.T = position;
    entity->Placement() = placed;
    // The placement is complete before the entity is registered and spawned, so neither step sees
    // it at the prototype's position. If registration fails, Spawn is not run and the local
    // reference is dropped.
    entity->UpdatePlacementAll();
    if (!RegisterEntity(*entity, true))
        return nullptr;
    entity->Spawn();
    return entity.Get();
}

bool RegisterSpawned(eEntity& entity)
{
    return GetScene() && RegisterEntity(entity, true);
}

// The component's attached part records are not built: none is held.
int ComponentState(const eEntity& actor, const char* name, bool& partless)
{
    // The actor must really be an eActor, as the static cast does not check it. The const cast is
    // there for the lookup alone; the component's state is just read. A missing component gives
    // -1.
    Actor::eComponent* component = const_cast<eActor&>(static_cast<const eActor&>(actor)).FindComponent(eTag(name));
    partless = true;
    return component ? int(component->state) : -1;
}

void SetHumanModel(eEntity& human, const eTag& model, int options)
{
    // The request's model is the breed the new soldier is made from.
    eHuman& made = static_cast<eHuman&>(human);
    made.SetModel(model, options);
    made.SetBreed(model, uint32_t(options));
}

void SetWater(float level)
{
    Terrain::SetWaterLevel(level);
}

bool MinimumCameraDistance(float& distance)
{
    // Without a scene the result is false and the distance is left as the caller had it, so the
    // return value must be tested before the number is used.
    if (!GetScene())
        return false;
    distance = Clippers().ForCurrentPlayer().distance.min;
    return true;
}

bool HazeLimits(float (&rect)[4])
{
    if (!GetScene())
        return false;
    const eBoundingBox2& box = GetHazeBoundary();
    // The order is min x, min y, max x, max y, the same as MapRect uses. The haze boundary is a
    // different box from the clippers' common world.
    rect[0] = box.min.x;
    rect[1] = box.min.y;
    rect[2] = box.max.x;
    rect[3] = box.max.y;
    return true;
}

bool MapRect(float rect[4])
{
    if (!GetScene())
        return false;
    // Common() is what BuildCommon makes while the scene's clip blocks are read, so the rectangle
    // follows the clippers of the loaded map.
    const eBoundingBox2& world = Clippers().Common().world;
    rect[0] = world.min.x;
    rect[1] = world.min.y;
    rect[2] = world.max.x;
    rect[3] = world.max.y;
    return true;
}

// The skeleton of a named effect's definition, by its name or by the last
// part of a path naming it.
eBone* EffectSkeleton(const std::string& name)
{
    // The full name is tried first, so a definition registered under its whole path wins over one
    // that shares its last part.
    if (eSkeleton* skeleton = Entity::GetDefinitionData(name))
        return skeleton;
    const size_t slash = name.find_last_of('/');
    if (slash == std::string::npos)
        return nullptr;
    std::string last = name.substr(slash + 1);
    // Drops the suffix just when it ends the name. For "fx/smoke.def" the last part is
    // "smoke.def": the dot is at 5, 5 + 4 equals the length 9, and "smoke" is looked up.
    // "smoke.def.old" gives 9 against 13 and stays whole.
    if (const size_t dot = last.rfind(".def"); dot != std::string::npos && dot + 4 == last.size())
        last.resize(dot);
    return Entity::GetDefinitionData(last);
}

SpatialPyramid::eViewObject* WorldSkeleton()
{
    eGameEntity* land = GetLandEntity();
    return land ? land->GetSkeleton() : nullptr;
}

SoftLinkable* ActorById(uint16_t id)
{
    eActor* actor = FindActorById(id);
    // The conversion to the base is made here, where the actor's type is known, because the base
    // part may sit at another address. An unknown id gives null.
    return actor ? static_cast<SoftLinkable*>(actor) : nullptr;
}

uint16_t RemappedActorId(uint16_t id)
{
    // The remap changes the id in place; this wrapper turns that into the returned value the
    // particle hook wants.
    RemapActorId(id);
    return id;
}

uint16_t ActorIdOf(SoftLinkable& object)
{
    // The object may be something other than an actor, hence the checked cast. Such an object gets
    // id 0.
    const eActor* actor = dynamic_cast<const eActor*>(&object);
    return actor ? actor->GetActorId() : 0;
}

void ReRegisterActor(eActor& actor, bool add)
{
    RegisterActor(actor, add);
}

// The draw pass fades an actor by what the current player sees of it.
float RevealLevel(const eActor& actor)
{
    return const_cast<eActor&>(actor).GetRevealLevel();
}

bool InVisor(const eActor& actor)
{
    return actor.HasActorFlag(eActor::FlagInVisor);
}

// A new current player: the scene's entities see it from now on.
void CurrentPlayerChanged()
{
    eScene* scene = GetScene();
    if (!scene)
        return;
    // The reveal flags are refreshed before the loop, so the modifiers and fog marks below are
    // handled with the new player's flags already in place.
    RefreshRevealFlags();
    void (*applyModifiers)(eGameEntity&) = Entity::GameEntityServices().applyModifiers;
    for (const eRefPtr<eEntity>& entity : scene->GetEntities()) {
        // The modifier hook may be unset, and the kind flag must be tested before the unchecked
        // cast. Entities of other kinds still get their fog mark latched.
        if (applyModifiers && (entity->GetKind() & eEntity::KindGameEntity))
            applyModifiers(static_cast<eGameEntity&>(*entity));
        entity->LatchFogMark();
    }
}

// Every item kind the entity's box holds, cell by cell (x within y).
void ForEachCarried(const eGameEntity& entity, void (*visit)(const eStuff* stuff))
{
    Inventory::eLocation walk = Inventory::eLocation::AtBox(Inventory::GetBox(&entity));
    // NextMatchingCell both moves on and reports whether a cell was found, so it must run before
    // the first GetItem. Cells without an item are passed over. Two items of one kind lead to two
    // visits, so the visitor has to bear repeats.
    while (walk.NextMatchingCell(eTags::Empty()))
        if (const Inventory::eItem* item = walk.GetItem())
            visit(item->GetStuff());
}

// The difficulty the "difficulty" condition compares with.
eTag CurrentDifficulty()
{
    const eManager* manager = Manager();
    // Without a manager the condition compares with an empty tag.
    return manager ? manager->Difficulty() : eTag();
}

} // namespace

void RegisterBattleScene()
{
    pro_sleepQuant.Register();
    dbg_inventory.Register();
    ed_missionDesign.Register();
    g_enablePlaceEnteringInSP.Register();
    g_enablePlaceEnteringInMP.Register();
    RegisterClipperVariables();
    // The id registrators come before the actor, squad and human modules and are released after
    // them, so they are there for as long as those modules are.
    RegisterSceneIds();
    Actor::RegisterActorModule();
    Actor::RegisterSquadModule();
    Human::RegisterHumanModule();
    Interaction::RegisterActorActions();
    Interaction::RegisterConditions();
    Interaction::ConditionServices().difficulty = &CurrentDifficulty;
    Entity::RegisterLandExtenders();
    Entity::RegisterBurning();
    Actor::RegisterVitality();
    Entity::RegisterRailway();
    Entity::RegisterCannonExtender();
    Stats::InstallStatistics();
    RegisterPreload();
    PreloadServices().forEachCarried = &ForEachCarried;
    Difficulty::InstallActorFactors();
    InstallSignals();
    // A new texture quality applied while a battle runs reloads its bitmaps.
    Render::SetTextureQualityHandler(&ReloadSceneBitmaps);

    Entity::eEntityServices& entities = Entity::EntityServices();
    entities.addActiveEntity = &AddActive;
    entities.setSweepFlag = &SetDeadEntityFlag;
    entities.currentManagerValue = &GetCurrentManagerValue;
    entities.landEntity = &Land;
    entities.spawnEntity = &SpawnByName;
    entities.registerEntity = &RegisterSpawned;
    entities.setHumanModel = &SetHumanModel;
    entities.componentState = &ComponentState;
    entities.sceneEntities = &SceneEntities;
    entities.addDecalReceiver = &AddDecalReceiver;
    Entity::RegisterEntityManager();
    entities.findEntityById = &EntityById;
    // One function answers for both entities and meshes, so the two agree on what lies outside the
    // map.
    entities.outsideMapLimits = &OutsideMapLimits;
    Visuals::MeshServices().isOutsideMapArea = &OutsideMapLimits;
    ClipperServices().getWaterLevel = &Terrain::GetWaterLevel;
    ClipperServices().setWaterLevel = &SetWater;
    Render::HazeServices().minimumCameraDistance = &MinimumCameraDistance;
    Render::HazeServices().mapLimits = &HazeLimits;
    Render::Fog::FogServices().mapRect = &MapRect;
    Render::Shadow::ShadowServices().worldSkeleton = &WorldSkeleton;
    Render::WaterReflectionServices().worldSkeleton = &WorldSkeleton;
    ParticleSystem::eParticleServices& particles = ParticleSystem::Services();
    particles.edgeFade = &GetHazeFactor;
    particles.effectSkeleton = &EffectSkeleton;
    particles.findActorById = &ActorById;
    particles.remapActorId = &RemappedActorId;
    particles.actorId = &ActorIdOf;
    PlayerHooks().currentPlayerChanged = &CurrentPlayerChanged;
    Actor::ActorServices().registerActor = &ReRegisterActor;
    InstallSceneQueries();
    RegisterDrawPass();
    RegisterSaveScreenshot();
    DrawServices().revealLevel = &RevealLevel;
    DrawServices().revealExempt = &InVisor;
    DrawServices().sectorFog = &Visibility::eSectorFog::DrawSectors;
    DrawServices().bullets = &Actor::eBullet::DrawAll;
}

void ReleaseBattleScene()
{
    Entity::ReleaseRailway();
    // Cleared early in the release so that a later change of texture quality no longer calls the
    // scene's bitmap reload.
    Render::SetTextureQualityHandler(nullptr);
    // Assigning a fresh record resets the whole table at once, including the difficulty hook set
    // at registration.
    Interaction::ConditionServices() = Interaction::eConditionServices();
    RemoveSignals();
    Difficulty::RemoveActorFactors();
    Stats::RemoveStatistics();
    ReleaseSaveScreenshot();
    ReleaseDrawPass();
    RemoveSceneQueries();
    DrawServices().sectorFog = nullptr;
    DrawServices().bullets = nullptr;
    Actor::ActorServices().registerActor = nullptr;
    PlayerHooks().currentPlayerChanged = nullptr;
    ParticleSystem::eParticleServices& particles = ParticleSystem::Services();
    particles.edgeFade = nullptr;
    particles.effectSkeleton = nullptr;
    particles.findActorById = nullptr;
    particles.remapActorId = nullptr;
    particles.actorId = nullptr;
    Render::WaterReflectionServices().worldSkeleton = nullptr;
    Render::Shadow::ShadowServices().worldSkeleton = nullptr;
    Render::Fog::FogServices().mapRect = nullptr;
    Render::HazeServices().minimumCameraDistance = nullptr;
    Render::HazeServices().mapLimits = nullptr;
    ClipperServices().getWaterLevel = nullptr;
    ClipperServices().setWaterLevel = nullptr;
    Visuals::MeshServices().isOutsideMapArea = nullptr;
    Entity::eEntityServices& entities = Entity::EntityServices();
    entities.addActiveEntity = nullptr;
    entities.setSweepFlag = nullptr;
    entities.currentManagerValue = nullptr;
    entities.landEntity = nullptr;
    entities.findEntityById = nullptr;
    entities.spawnEntity = nullptr;
    entities.registerEntity = nullptr;
    entities.setHumanModel = nullptr;
    entities.componentState = nullptr;
    entities.sceneEntities = nullptr;
    entities.addDecalReceiver = nullptr;
    Entity::ReleaseEntityManager();
    entities.outsideMapLimits = nullptr;
    // Human, squad and actor go in the reverse of their registration, so a module is released
    // before the ones registered ahead of it.
    Human::ReleaseHumanModule();
    Actor::ReleaseSquadModule();
    Actor::ReleaseActorModule();
    ReleaseSceneIds();
}

} // namespace Scene
