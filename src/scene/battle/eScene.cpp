/*
 * Runs a battle scene from creation through loading and the per-quant simulation to its teardown.
 * Init builds the tables and the territory and subscribes to the quant event, which OnEvent passes
 * to Quant. RunLoadPhases then spawns, links and restores the entities in m_entities before it
 * builds the path networks and cover data that depend on them. m_entities holds counted
 * references, while m_active and the shared work list hold plain pointers, so an entity that goes
 * away has to leave both through RemoveActive. Destroy takes everything down in phases, users
 * before what they use.
 */
#include "scene/battle/eScene.h"
#include "ai/humans/eHumanNames.h"
#include "units/actor/eCoverReservations.h"
#include "ai/brains/eTargetSelector.h"
#include "ai/paths/eCoverBase.h"
#include "ai/paths/eCoverCache.h"
#include "ai/paths/ePP_Network.h"
#include "ai/paths/ePP_Types.h"
#include "units/weapons/eBullet.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/sensing/eActorUnmasking.h"
#include "units/sensing/eTimedMarks.h"
#include "units/weapons/eHitPoints.h"
#include "units/sensing/eSectorFog.h"
#include "units/sensing/eVisibilityHeightmap.h"

#include "animation/eBoneAnimationSystem.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "device/eDeviceSoundManager.h"
#include "core/eConsoleVar.h"
#include "core/eDebugStack.h"
#include "core/eEventMessage.h"
#include "core/eMainLoop.h"
#include "core/eQuantControl.h"
#include "core/eQuantable.h"
#include "core/eRegistry.h"
#include "core/eTag.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/eEntity.h"
#include "entity/eEntityCommands.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "io/eRepository.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "entity/physics/eRigidBody.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBox.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "geometry/spatial/eViewPyramid.h"
#include "io/eIOSystem.h"
#include "io/eResourceName.h"
#include "platform/system/eClock.h"
#include "profile/eOptions.h"
#include "render/eCamera.h"
#include "render/eCollectState.h"
#include "scene/battle/eSceneManager.h"
#include "scene/battle/eSceneOverlays.h"
#include "scene/battle/eSceneRegister.h"
#include "scene/eLoadingProgress.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneFader.h"
#include "scene/eSceneInterface.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneParticles.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneQuant.h"
#include "units/extenders/eRailway.h"
#include "units/actor/eSquad.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "units/damage/eDamageEffects.h"
#include "visuals/eGroupMesh.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace Scene {

Core::eConsoleVarInt pro_sleepQuant("pro_sleepQuant", 0, "seconds every quant waits (profiling)");
Core::eConsoleVarInt dbg_inventory("dbg_inventory", 0, "every quant checks the entities' inventories");
// A value other than 0 also keeps target tables that are already loaded, and makes Destroy leave
// the interaction tables in memory for the next scene.
Core::eConsoleVarInt ed_missionDesign("ed_missionDesign", 0, "not 0: scene loads keep the interaction tables");
Core::eConsoleVarInt g_enablePlaceEnteringInSP("g_enablePlaceEnteringInSP", 0,
                                               "single player: places without a door route stay enterable");
Core::eConsoleVarInt g_enablePlaceEnteringInMP("g_enablePlaceEnteringInMP", 1,
                                               "multiplayer: places without a door route stay enterable");

namespace {

constexpr int32_t kEventDeviceLost = 103;
constexpr int32_t kEventDeviceReset = 104;
constexpr float kFogRefreshPeriod = 0.25f;
constexpr float kStorageSetting = 2000.0f;
constexpr int kPyramidLevels = 7;

// A plain pointer without ownership: SetScene replaces it and deletes nothing, and GetScene
// returns null until a scene is set.
eScene* g_scene = nullptr;

// The work lists of the quant and of the sweep, reused from quant to quant.
std::vector<eEntity*>& WorkList()
{
    // One list for the whole process, because RemoveActive has to reach the entries of a pass that
    // is still running in Quant.
    static std::vector<eEntity*> list;
    return list;
}

// The weights given here pair with the totals given to AddTotal. An entity takes 1.0 for spawning,
// 0.2 for textures and 0.1 for mesh groups, 1.3 in all, so a changed weight needs the matching
// total changed too.
void Step(const char* key, float weight)
{
    LoadingProgress().Step(Lang::GetText(key), weight);
}

// The player's fog-of-war option of the engine's current user options.
int ReadFogOption()
{
    return User::LiveOptions().game.fogOfWar;
}

} // namespace

eScene* GetScene()
{
    return g_scene;
}

void SetScene(eScene* scene)
{
    g_scene = scene;
}

eScene::eScene() = default;

eScene::~eScene() = default;

// ---- creation

void eScene::Init()
{
    Core::eDebugFrame frame("scene:create");
    ResetSceneValues();
    Human::eNameGenerator::Instance().Load();
    SetFogMode(true);
    SetFogOption(ReadFogOption());
    BeginSceneInit();
    Clippers().Reset();
    eSkeleton::ResetSerialCounter();
    Terrain::ReleaseTerritory();
    Terrain::CreateTerritory();
    // The sight grid of a former territory goes with it.
    eVisibilityHeightmap::Instance().Clear();
    Damage::GetEffectList().Reserve();
    // The interaction data with the terrain types, so files mounted for the
    // scene take part; a mission designer keeps the ones loaded.
    if (ed_missionDesign.value == 0 || !Interaction::AreInteractionsLoaded())
        Interaction::LoadTables();
    // After the terrain types, which name the profiles' terrain classes;
    // obstacle kinds hold a cost per profile, so they come second.
    Pather::LoadProfiles();
    Pather::LoadObstacles();
    // The unmasking profiles belong to the scene: files mounted for it count.
    Actor::Unmask::Release();
    Actor::Unmask::Load();
    // The rate tables and the mark rings are the scene's as well.
    Actor::Weapon::LoadHitPointsTable();
    Actor::Weapon::LoadAttackRateTable();
    Actor::InitMarkRings();
    // The target tables, so files mounted for the scene take part; a mission
    // designer keeps the ones loaded.
    if (ed_missionDesign.value == 0 || !eTargetSelector::IsLoaded())
        eTargetSelector::LoadAll();
    // Sent once the territory and the tables are in place, so that receivers can use them. The
    // quant subscription comes after it, which keeps Quant from running on tables that are only
    // partly loaded.
    eEventMessage(kEventSceneCreated).Send();
    Scene::NotifyDialogsSceneCreated();
    Subscribe(kEventQuant);
    SetSceneRunsQuant(true);
    // The first clipper starts as a square of 256 by 256 units around the origin for all three
    // extents. BuildCommon has to follow every change to a clipper, because the load phases read
    // their bounds from Common().
    eClipper* first = Clippers().First();
    const eBoundingBox2 square(Vector2(-128.0f, -128.0f), Vector2(128.0f, 128.0f));
    first->pather = first->camera = first->world = square;
    Clippers().BuildCommon();
    Render::ReloadPerspectiveSettings();
    ResetPlayers();
    Fader::Reset();
    Subscribe(kEventDeviceLost);
    Subscribe(kEventDeviceReset);
}

void eScene::SpawnNow(eEntity* entity)
{
    entity->Spawn();
}

void eScene::RunLoadPhases()
{
    Core::eDebugFrame frame("scene:init");
    ClearPendingCommands();
    eSyncModeScope sync(true);
    // Once more, now that the scene's objects exist.
    Environment::Presets().ApplyPreset(Environment::Presets().current);
    // A scene whose data set no land gets the default one, together with its own camera position
    // and view ranges. This block has to run before the bounds are read below, since it rebuilds
    // the common clipper.
    if (!GetLandEntity()) {
        // No file counted it: its spawning, textures and mesh groups steps.
        LoadingProgress().AddTotal(1.0f + 0.2f + 0.1f);
        CreateLand(true);
        if (eGameEntity* land = GetLandEntity()) {
            land->SetManager(1);
            RegisterEntity(*land, true);
        }
        if (eCamera* camera = Render::CurrentCamera)
            camera->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
        eClipper* first = Clippers().First();
        first->viewAngle = {20.0f, 50.0f};
        first->distance = {200.0f, 850.0f};
        Clippers().BuildCommon();
        Environment::Presets().ApplyPreset(eTag());
    }
    // The clipper boxes are flat, so the bounds handed to the storages and the view pyramid have
    // height 0 at both corners.
    const eBoundingBox2& world = Clippers().Common().world;
    const Box3 bounds(Vector3(world.min.x, world.min.y, 0.0f), Vector3(world.max.x, world.max.y, 0.0f));
    for (int kind = 0; kind < 2; ++kind)
        if (eSpatialStorage* storage = GetSpatialStorage(kind))
            storage->Init(bounds, int32_t(kStorageSetting));
    SpatialPyramid::GetViewPyramid().Init(kPyramidLevels, bounds.min, bounds.max);
    Device::Sound::GetManager().SetListenerCamera(Render::CurrentCamera);

    Step("loading/spawning", 0.0f);
    // Reservations cover the map's extent, the common pather box.
    Cover::BuildReservations(Clippers().Common().pather.min, Clippers().Common().pather.max);
    if (eGameEntity* land = GetLandEntity()) {
        SpawnNow(land);
    }
    // The pointers are copied first, because a spawn can append to m_entities and so invalidate an
    // iterator into it.
    std::vector<eEntity*> list;
    for (const eRefPtr<eEntity>& entity : m_entities)
        list.push_back(entity.Get());
    // Entities with a land extender spawn right after the land itself, ahead of the camera fit,
    // which reads the terrain's heights, and ahead of the remaining entities.
    for (eEntity* entity : list)
        if (entity != GetLandEntity() && Entity::eLandExtender::OfEntity(entity))
            SpawnNow(entity);
    FitCameraHeights();
    if (IsStarted())
        ApplyPlaceEnteringRule();
    ParticleManager();

    // Tags are applied in two rounds, told apart by the argument: this one before the bulk of the
    // entities spawn, the other after links, boarders and saved bodies are back.
    ApplyPendingTags(false);
    list.clear();
    for (const eRefPtr<eEntity>& entity : m_entities)
        list.push_back(entity.Get());
    // The list holds the land entities spawned above as well, so Spawn is called on them a second
    // time and has to accept that. If 10 entities go in and 12 exist afterwards, the total below
    // grows by 2 * 0.3 = 0.6.
    SpawnEntities(list);
    // Occupants their places spawned meanwhile (a structure's parts) count
    // in the steps below, though no file counted them.
    if (m_entities.size() > list.size())
        LoadingProgress().AddTotal(float(m_entities.size() - list.size()) * (0.2f + 0.1f));
    ApplyPendingLinks();
    // Gathered again, because spawning may have added entities that RestoreBoarders has to see
    // too.
    list.clear();
    for (const eRefPtr<eEntity>& entity : m_entities)
        list.push_back(entity.Get());
    RestoreBoarders(list);
    Actor::eWeapon::LinkLoadedTargets();
    eLoadedTarget::LinkAllLoaded();
    // The spawn measured the bodies afresh from their poses; the saved
    // game's boxes are those its last checks measured.
    for (const eRefPtr<eEntity>& entity : m_entities)
        if (entity->GetKind() & eEntity::KindGameEntity)
            static_cast<eGameEntity&>(*entity).RestoreLoadedBody();
    ApplyPendingTags(true);

    // The hook is optional. It runs after the second round of tags, so modifiers can depend on
    // every tag an entity was loaded with.
    if (Entity::GameEntityServices().applyModifiers)
        for (const eRefPtr<eEntity>& entity : m_entities)
            if (entity->GetKind() & eEntity::KindGameEntity)
                Entity::GameEntityServices().applyModifiers(static_cast<eGameEntity&>(*entity));
    PlaceLoadedParticleEffects();

    Step("loading/textures", 1.0f);
    for (const eRefPtr<eEntity>& entity : m_entities) {
        if (eSkeleton* skeleton = entity->GetSkeleton())
            skeleton->ForEachViewRefresh();
        Step("loading/textures", 0.2f);
    }
    Step("loading/meshgroups", 1.0f);
    Render::eCollectState& collect = Render::CollectState();
    for (const eRefPtr<eEntity>& entity : m_entities) {
        if (!entity->HasFlag(eEntity::FlagNoGroupMesh) && entity->GetSkeleton()) {
            // An entity that ignores saturation pools its meshes with scale 0, the others with
            // their own saturation.
            collect.scale = entity->GetIgnoreSaturation() ? 0.0f : entity->GetSaturation();
            eGroupMesh::PoolBoneMeshes(*entity->GetSkeleton(), 0);
        }
        // The collect state is shared, so the scale returns to 1 before anything else collects
        // with it.
        collect.scale = 1.0f;
        Step("loading/meshgroups", 0.1f);
    }
    Step("loading/resources_to_vidmem", 1.0f);
    for (const eRefPtr<eEntity>& entity : m_entities)
        if (eSkeleton* skeleton = entity->GetSkeleton())
            skeleton->RefreshViews();
    // The saved counters come back only after SpawnEntities has placed the linked entities from
    // their final bones and the views are refreshed. Restored earlier, they would mark links as
    // current that still hold the old pose.
    for (const eRefPtr<eEntity>& entity : m_entities)
        if (entity->GetKind() & eEntity::KindGameEntity)
            static_cast<eGameEntity&>(*entity).RestoreSavedCounters();
    // Every entity exists now: the saved sensor subjects find theirs.
    for (const eRefPtr<eEntity>& entity : m_entities)
        if (eActor* actor = eActor::Cast(entity.Get()))
            actor->GetSensor().ResolvePending();
    eGameEntity::ClearRestoredVelocities();
    // Has to follow the spawns, because spawning is what fills m_active.
    RestoreSavedActiveOrder();
    {
        // The sight grid of the loaded terrain, with every entity's patch.
        std::vector<eGameEntity*> patched;
        for (const eRefPtr<eEntity>& entity : m_entities)
            if (entity->GetKind() & eEntity::KindGameEntity)
                patched.push_back(static_cast<eGameEntity*>(entity.Get()));
        Visibility::eSectorFog::OnSceneLoaded(patched);
    }
    Step("loading/pathernetwork", 1.0f);
    // The networks are built once the entities stand in their loaded places; damage effects and
    // resting obstacles enter them only after this.
    Pather::CreateNetworks();
    // Restored fires enter the networks now, not after the first quant's units.
    Damage::GetEffectList().EnterLoaded();
    Step("loading/coverbase", 1.0f);
    Cover::eCoverBase::Get().LinkEntities();
    Cover::eCache::Get().Resize();
    Step("loading/tagcache", 1.0f);
    eTag::PurgeUnused();
    eEventMessage(kEventLoadPhasesDone).Send();
    // Ended by hand instead of at the closing brace, so that EndLoadPhases, the resting obstacles
    // and the ready event run outside the sync scope.
    sync.End();
    EndLoadPhases();
    if (IsSavedGameLoad())
        EnterRestingObstacles();
    eEventMessage(kEventSceneReady).Send();
    Stats::eEvent ready;
    ready.type = Stats::EventSceneReady;
    ready.time = GetGameTime();
    Stats::GetCollector().Notify(ready);
    // The flag keeps a second run of the load phases on this scene from subscribing to the same
    // event twice.
    if (!m_subscribedStart) {
        Subscribe(kEventPlayBegins);
        m_subscribedStart = true;
    }
}

// Builds the land from its definition file and makes it the scene's land in place of a former one.
// With folderSet false it also replaces the current resource folder; RunLoadPhases passes true and
// leaves the folder alone.
void eScene::CreateLand(bool folderSet)
{
    eSDLReader reader(kLandDefinition, "land");
    if (!folderSet) {
        // Replaces the top of the folder stack with the folder beneath it. The depth stays the
        // same, so a later pop by the caller still matches. The pop has to come first, because
        // CurrentFolder() is read after it.
        IO::PopFolder();
        IO::PushFolder(IO::CurrentFolder());
    }
    eRefPtr<eGameEntity> land = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    // A raw game entity like a prototype: it makes its shared record first.
    land->SendMessage(eEntity::MsgPrototypeCreated);
    // The same message brackets the load, with 0 before it and 1 after it.
    land->SendMessage(eEntity::MsgVisualStateRebuilt, 0, 0);
    land->Load(reader);
    land->SendMessage(eEntity::MsgVisualStateRebuilt, 1, 0);
    if (eGameEntity* old = GetLandEntity())
        old->Release();
    // The local pointer gives up its reference on return, so the land slot takes one of its own.
    // That one is released when the next CreateLand replaces the land, or in Destroy.
    land->AddRef();
    SetLandEntity(land.Get());
    // RestoreSavedActiveOrder depends on this too: an entity that is not storeable keeps its place
    // in m_active although the saved order does not name it.
    land->SetStoreable(false);
    if (eSkeleton* skeleton = land->GetSkeleton())
        skeleton->SetDecalReceiver(true);
    land->SetPositionGiven(true);
    std::string name = Manager() ? Manager()->GetLocation().map : std::string();
    land->SetDebugLabel("land: " + IO::SplitPath(name, IO::SPLIT_BASE_NAME));
}

// Walks the list twice. Railway entities spawn in the first pass, so the others find them in
// place; the second pass spawns the rest and restores the saved skeleton state of both groups.
void eScene::SpawnEntities(const std::vector<eEntity*>& list)
{
    for (eEntity* entity : list)
        if (Entity::eRailway::OfEntity(entity)) {
            Step("loading/spawning", 1.0f);
            entity->Spawn();
        }
    for (eEntity* entity : list) {
        // The segments came first and were counted then.
        if (!Entity::eRailway::OfEntity(entity)) {
            Step("loading/spawning", 1.0f);
            entity->Spawn();
        }
        if (eSkeleton* skeleton = entity->GetSkeleton()) {
            // Has to follow Spawn, which would otherwise overwrite the saved pose with its own.
            skeleton->RestoreSavedState(true);
            // What its spawn linked to its bones (its kit) was placed from
            // the pose before the saved one came back: placed again from
            // the bones as they now stand, before the saved counters mark
            // the links up to date.
            if ((entity->GetKind() & eEntity::KindGameEntity) &&
                !static_cast<eGameEntity*>(entity)->GetPlaceLink().IsShared())
                static_cast<eGameEntity*>(entity)->GetPlaceLink().UpdateLinkedTransforms();
        }
    }
}

// Widens the camera's height limits to take in the terrain and never narrows them. The minimum
// goes down to 5 below the lowest ground, the maximum up to the highest. With limits 10 and 100
// and ground from 2 to 140 the camera ends with -3 and 140. Without a territory, a camera or a
// known height range nothing changes.
void eScene::FitCameraHeights()
{
    Terrain::eTerritory* territory = Terrain::GetTerritory();
    eCamera* camera = Render::CurrentCamera;
    float low = 0.0f, high = 0.0f;
    if (!territory || !camera || !territory->HasHeightmap() || !territory->GetHeightRange(low, high))
        return;
    camera->SetMinHeight(std::min(camera->GetMinHeight(), low - 5.0f));
    camera->Update();
    camera->SetMaxHeight(std::max(camera->GetMaxHeight(), high));
    camera->Update();
}

void eScene::ApplyPlaceEnteringRule()
{
    const int enabled = Core::IsMultiplayerGame() ? g_enablePlaceEnteringInMP.value : g_enablePlaceEnteringInSP.value;
    if (enabled != 0)
        return;
    for (const eRefPtr<eEntity>& entity : m_entities) {
        if (!(entity->GetKind() & eEntity::KindGameEntity))
            continue;
        eGameEntity* game = static_cast<eGameEntity*>(entity.Get());
        if (game->GetBoarder().IsShared() || game->GetPlacer().GetPlaces().empty())
            continue;
        eGameEntity* top = game;
        while (eGameEntity* carrier = top->GetCarrier())
            top = carrier;
        if (top->GetTags().Contains(eTag("keep_places_without_door")))
            continue;
        // The boarder finds no route yet: nothing is cleared until it does.
    }
}

// ---- the quant

void eScene::StepActiveEntity(int pass, eEntity* entity)
{
    // Pass 0 collides and pass 1 runs the entity's own quant.
    if (pass == 0)
        entity->Collide();
    else
        entity->Quant();
    // An entity stays active by being appended again: Quant empties m_active before each pass, so
    // this builds the list of the next one. When it no longer wants a quant or is finalized, the
    // queued bit is cleared with it, so that the bit keeps telling whether the entity is on the
    // list. An entity dropped in pass 0 gets no Quant in pass 1 unless something queues it again.
    if (entity->HasFlag(eEntity::FlagQuantWanted) && !entity->IsFinalized())
        m_active.push_back(entity);
    else
        entity->SetQueuedBit(false);
}

void eScene::Quant()
{
    // One simulation step, whose order is part of its result: fog bits and triggers, animations
    // and collisions, the two passes over the active entities, then squads, particles and the
    // fade. The checksum is taken after all of these and before dead entities leave the list.
    Core::eDebugFrame frame("scene:quant");
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(">>>>>s:scene:quant");
    // An end time of 0 means that no timer runs.
    if (GetTimerEnd() != 0 && ::GetGameTime() >= GetTimerEnd())
        ClearTimer();
    // A busy wait that holds the main thread. For a value of 2 it ends at 2,000,000,000 ns, which
    // makes 20000 units and so 2.0 seconds.
    if (pro_sleepQuant.value > 0) {
        const int64_t start = Platform::MonotonicNanoseconds();
        // Elapsed in units of 0.1 ms, scaled to seconds.
        while (float((Platform::MonotonicNanoseconds() - start) / 100000) * 0.0001f < float(pro_sleepQuant.value)) {
        }
    }
    // This visits every entity, so it runs periodically only, and the stored bit may lag behind
    // GetFogState by up to one period.
    if (m_fogRefresh.TickPeriodic(kFogRefreshPeriod)) {
        Core::eDebugFrame fog("scene:quant.upvbu");
        for (const eRefPtr<eEntity>& entity : m_entities)
            entity->SetFogStateBit(entity->GetFogState() != 0);
    }
    if (HelperSections().quantTriggers) {
        Core::eDebugFrame triggers("scene:quant.trig");
        HelperSections().quantTriggers();
    }
    Visibility::eSectorFog::RefreshGrid();
    Actor::eTimedMarks::Expire();
    QuantAnimations();
    QuantCollisions();
    std::vector<eEntity*>& work = WorkList();
    // Each pass works on the list the one before left. An entity queued during pass 0 is still
    // stepped in pass 1 of the same quant; one queued during pass 1 waits for the next quant.
    for (int pass = 0; pass < 2; ++pass) {
        work.clear();
        // The swap leaves m_active empty, so steps can append to it while the work list is being
        // walked.
        work.swap(m_active);
        Core::eDebugFrame entities(pass == 0 ? "scene:quant.ebf" : "scene:quant:entity_1");
        // An entry unregistered by another's call is null by now.
        for (size_t i = 0; i < work.size(); ++i)
            if (eEntity* entity = work[i])
                StepActiveEntity(pass, entity);
        // Contacts are solved between the passes, so that every Quant of pass 1 sees bodies the
        // solver has already corrected. The marks are recorded first, from the contacts as they
        // were found.
        if (pass == 0 && !Physics::eRigidBody::Contacts().empty()) {
            Core::eDebugFrame contacts("scene:quant.contacts");
            RecordContactMarks();
            Physics::eRigidBody::SolveContacts(float(eQuantControl::Instance().GetQuantPeriod()));
        }
        // Bullets go before the damage list, so an effect that a bullet adds is updated in the
        // same quant.
        if (pass == 0) {
            {
                Core::eDebugFrame bullets("scene:quant.bullets");
                Actor::eBullet::QuantAll();
            }
            Core::eDebugFrame damages("scene:quant.dmg");
            Damage::GetEffectList().Update();
        }
    }
    // Leaves no entity pointers in the static list between quants.
    work.clear();
    Actor::eSquad::QuantAll();
    {
        Core::eDebugFrame particles("scene:quant.particles");
        UpdateParticles();
    }
    if (Fader::IsActive())
        Fader::Quant();
    {
        Core::eDebugFrame sync("scene:quant.sync");
        m_quantChecksum = ComputeActorChecksum();
    }
    // Dying only marks an entity. The removal waits until here, where no pass is walking the
    // lists, and is skipped when nothing died.
    if (TakeDeadEntityFlag()) {
        Core::eDebugFrame sweep("scene:quant.ecl");
        RemoveDeadEntities();
    }
    // Ids a load kept for objects its save left out go where theirs would have.
    ReleaseDueKeptIds();
}

// Folds the simulation state into one CRC: live actors, bullets, squads, the optional helper
// section, the cover cache and the marks. The value depends on the order of writing, so games that
// compare it must write the same sections in the same order.
uint32_t eScene::ComputeActorChecksum() const
{
    eSyncer syncer;
    for (const auto& [id, actor] : ActorsById())
        if (actor && !actor->IsFinalized())
            actor->SerializeState(syncer);
    Actor::eBullet::WriteSyncStateAll(syncer);
    Actor::eSquad::WriteSyncStateAll(syncer);
    if (HelperSections().sync)
        HelperSections().sync(syncer);
    Cover::eCache::Get().WriteSyncState(syncer);
    Actor::WriteMarksSyncState(syncer);
    return syncer.GetCrc();
}

// Takes the dead entities out of m_entities first and finalizes them afterwards, so that whatever
// Finalize calls meets a list without them and may change it without breaking a loop here.
void eScene::RemoveDeadEntities()
{
    std::vector<eRefPtr<eEntity>> removed;
    // The sort place is an index into m_entities, so it moves down by the number of dead entities
    // in front of it: place 10 with 3 dead before it becomes 7. It has to be counted before the
    // partition moves the entries.
    if (m_sortPlace != kNoPlace) {
        const size_t end = std::min(m_sortPlace, m_entities.size());
        m_sortPlace = end - size_t(std::count_if(m_entities.begin(), m_entities.begin() + std::ptrdiff_t(end),
                                                 [](const eRefPtr<eEntity>& entity) { return entity->IsDead(); }));
    }
    // Stable, so that the survivors keep their order, which the adjusted sort place and the loops
    // over the list build on.
    auto alive = std::stable_partition(m_entities.begin(), m_entities.end(),
                                       [](const eRefPtr<eEntity>& entity) { return !entity->IsDead(); });
    std::move(alive, m_entities.end(), std::back_inserter(removed));
    m_entities.erase(alive, m_entities.end());
    // The reference in the removed list keeps each entity alive through Finalize and its
    // unregistering, and is dropped only then.
    for (eRefPtr<eEntity>& entity : removed) {
        entity->Finalize();
        RegisterEntity(*entity, false);
        entity.Reset();
    }
}

void eScene::AppendEntity(eEntity* entity)
{
    entity->MarkListed();
    m_entities.emplace_back(entity);
}

// Gives live game entities back the path obstacles their save recorded. It runs for saved games
// only, after the networks exist. The land is handled by itself and left out of the loop, so it is
// entered once whether or not the list holds it.
void eScene::EnterRestingObstacles()
{
    const auto enter = [](eGameEntity& game) {
        if (!game.IsFinalized() && game.HasSavedPathObstacles())
            game.SetPathObstacles(game.SavedPathObstaclesIn());
    };
    if (eGameEntity* land = GetLandEntity())
        enter(*land);
    for (const eRefPtr<eEntity>& entity : m_entities)
        if (entity->GetKind() & eEntity::KindGameEntity && entity.Get() != GetLandEntity())
            enter(static_cast<eGameEntity&>(*entity));
}

// Puts m_active into the order the save recorded, so that the first quants step entities in the
// sequence of the saved game. Named entities come first, the others follow in their present order.
// With 1, 2, 3 active and 3, 1 saved, the result is 3, 1, 2, provided that 2 wants a quant.
void eScene::RestoreSavedActiveOrder()
{
    const std::vector<uint16_t> saved = std::move(m_savedActiveOrder);
    m_savedActiveOrder.clear();
    // Without a saved order the list stays as spawning left it, and nothing is dropped.
    if (saved.empty())
        return;
    // Slot ids that name one entity of the list only.
    std::map<uint16_t, size_t> at;
    // Ids are compared as 16 bits. Where two active entities give the same one, the saved id
    // cannot tell them apart, so both keep their present order behind the named ones and neither
    // is dropped.
    std::set<uint16_t> shared;
    for (size_t i = 0; i < m_active.size(); ++i)
        if (m_active[i] && !at.emplace(uint16_t(m_active[i]->GetSlotId()), i).second)
            shared.insert(uint16_t(m_active[i]->GetSlotId()));
    std::vector<eEntity*> ordered;
    std::vector<bool> taken(m_active.size(), false);
    for (const uint16_t id : saved) {
        const auto found = at.find(id);
        // Passes over an id without an active entity, an ambiguous id, and one the saved order
        // names twice.
        if (found == at.end() || shared.count(id) || taken[found->second])
            continue;
        taken[found->second] = true;
        ordered.push_back(m_active[found->second]);
    }
    for (size_t i = 0; i < m_active.size(); ++i) {
        if (taken[i])
            continue;
        // Spawning put it in the list, but it wants no quant and the saved
        // game had let it go: its next step would drop it, after a quant the
        // saved game never ran.
        eEntity* entity = m_active[i];
        if (entity && entity->IsStoreable() && !entity->HasFlag(eEntity::FlagQuantWanted) &&
            !shared.count(uint16_t(entity->GetSlotId()))) {
            // The bit goes together with the entry; left set, it would claim that the entity is
            // queued while it is on no list.
            entity->SetQueuedBit(false);
            continue;
        }
        ordered.push_back(entity);
    }
    m_active.swap(ordered);
}

// Erases the entity from m_active but only nulls it in the work list, because Quant may be walking
// that list by index and its size and positions have to hold. Call it before the entity is freed,
// or a running pass steps a dangling pointer.
void eScene::RemoveActive(const eEntity* entity)
{
    m_active.erase(std::remove(m_active.begin(), m_active.end(), entity), m_active.end());
    std::vector<eEntity*>& work = WorkList();
    // An entity unregistered by another's call leaves the pass's list too.
    std::replace(work.begin(), work.end(), const_cast<eEntity*>(entity), static_cast<eEntity*>(nullptr));
}

// ---- destruction

void eScene::Destroy()
{
    Core::eDebugFrame frame("scene:destroy");
    Human::eNameGenerator::Instance().Clear();
    {
        Core::eDebugFrame phase("scene:destroy:occlusion");
    }
    {
        Core::eDebugFrame phase("scene:destroy:2");
        // The networks point at the entities' obstacle copies: they go first.
        Pather::DestroyNetworks();
        Fader::Release();
        // Statistics and listeners hear of the ending while the land and the entities still exist,
        // so they can read final values from them.
        Stats::eEvent ending;
        ending.type = Stats::EventSceneEnding;
        ending.time = GetGameTime();
        Stats::GetCollector().Notify(ending);
        eEventMessage(kEventSceneEnding).Send();
    }
    {
        Core::eDebugFrame phase("scene:destroy:3");
        BeginSceneDestroy();
        // Effects, bullets and contacts may refer to entities, so they are cleared before the
        // entities go.
        Damage::GetEffectList().Clear();
        Actor::eBullet::DestroyAll();
        Physics::eRigidBody::ClearContacts();
        eRegistryKey("scene").Clear();
    }
    {
        Core::eDebugFrame phase("scene:destroy:4");
        if (eGameEntity* land = GetLandEntity()) {
            // The slot is emptied before the release, so code that runs during the land's
            // destruction finds no land instead of one half gone.
            SetLandEntity(nullptr);
            land->Release();
        }
    }
    {
        Core::eDebugFrame phase("scene:destroy:5");
        // The list is swapped into a local one, so that calls made by Finalize or the
        // unregistering find m_entities empty and cannot disturb this loop.
        std::vector<eRefPtr<eEntity>> all;
        all.swap(m_entities);
        m_sortPlace = kNoPlace;
        for (eRefPtr<eEntity>& entity : all) {
            entity->ClearDeadBit();
            entity->Finalize();
            RegisterEntity(*entity, false);
            entity.Reset();
        }
        m_active.clear();
        m_pendingLinks.clear();
        m_pendingTags.clear();
    }
    {
        Core::eDebugFrame phase("scene:destroy:6");
        // The storages, squads, sight data, territory and cover data may still be used while an
        // entity is finalized, so they follow the entities.
        for (int kind = 0; kind < 2; ++kind)
            if (eSpatialStorage* storage = GetSpatialStorage(kind))
                storage->Clear();
        Actor::eSquad::DestroyAll();
        Actor::Unmask::Release();
        Actor::ReleaseMarkLists();
        Actor::eTimedMarks::Clear();
        Visibility::eSectorFog::OnSceneDestroyed();
        Terrain::ReleaseTerritory();
        Cover::DestroyReservations();
        Cover::eCoverBase::Get().Clear();
        Cover::eCache::Get().Clear();
        if (ed_missionDesign.value == 0)
            Interaction::ReleaseTables();
    }
    {
        Core::eDebugFrame phase("scene:destroy:7");
        {
            Core::eDebugFrame vp("scene:destroy:7:vp");
            SpatialPyramid::GetViewPyramid().Destroy();
        }
        EndSceneDestroy();
    }
    {
        Core::eDebugFrame phase("scene:destroy:8");
        eQuantable<Bone::eAnimationSystem>::ResetRegistry();
        SetFogMode(true);
        SetSceneRunsQuant(false);
        // Ends the subscription made in Init, so that no further quant reaches the destroyed
        // scene.
        Subscribe(kEventQuant, false);
        ClearIdMaps();
        // Sent after the id maps are cleared: a receiver can no longer look up the scene's
        // entities.
        eEventMessage(kEventSceneDestroyed).Send();
    }
    {
        Core::eDebugFrame phase("scene:destroy:9");
        // The game time is reset only now, because the ending statistics above are stamped with
        // it.
        eQuantControl::Instance().ResetGameTime();
        ClearPendingCommands();
    }
}

// ---- events

void eScene::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case kEventQuant:
        Quant();
        break;
    case kEventPlayBegins:
        if (message.b != 0)
            ApplyPlaceEnteringRule();
        break;
    case kEventDeviceLost:
    case kEventDeviceReset:
        // Both device events take this path, particles first. A lost device makes each skeleton
        // release its view resources, a reset one makes it restore them.
        OnParticleDeviceEvent(message.id);
        for (const eRefPtr<eEntity>& entity : m_entities)
            if (eSkeleton* skeleton = entity->GetSkeleton()) {
                if (message.id == kEventDeviceLost)
                    skeleton->ReleaseViewResources();
                else
                    skeleton->RestoreViewResources();
            }
        break;
    default:
        break;
    }
}

} // namespace Scene
