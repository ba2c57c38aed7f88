// The sensors' hot paths against their bounds, in one run.
//
// The scan: 400 units on a hilly map of 400 x 400 m, 200 blue ones with a
// 120-degree, 50 m eye and 200 red ones; one round is a scan of each blue
// sensor, 100 ms of game time apart. The bound tests every blue sensor
// against every other unit with the same distance test (the visor's radius
// for the subject) and the same sight test (the sight field over the
// visibility grid, each pair keeping its own sight cache as a subject
// record does): "ratio sensor_scan_200_vs_every_pair". The counts of units
// seen are printed first; the scan's is a little higher, since friends
// within the inform range count as seen without a sight test.
//
// The fog: 50 blue units spread over a map of 1 km (333 x 333 cells of
// 3 m); a full rebuild makes each unit's visor sector again and clears the
// cells of each sector's rectangle. The bound tests the centre of every
// cell against every sector with the same containment test: "ratio
// fog_rebuild_50_vs_every_cell". The share of cells on which both agree is
// printed first; they differ on sector edges only, where the rebuild's
// samples (stepped from the rectangle's corner) are not the cells' centres.
//
// The threat queries: one sensor knowing 20 threats and 20 friends; one
// round is the safest direction at 10 m and the force balance. The bound is
// a plain loop over the same subjects: the horizontal distance of each to
// each of the sixteen points, and of each threat to the owner and to each
// friend: "ratio threat_20_20_vs_plain_loop".
//
// The line of fire: 200 rifles on the hilly map, each on a muzzle bone of
// its own with a point target; one round updates the plain line of fire of
// each. The bound runs the trajectory probe alone over the same shots (the
// muzzle, the barrel's velocity, the same flags and a recorded path):
// "ratio line_of_fire_200_vs_probe".
//
// The threat queries come out at about 0.5 of the plain loop: per pair
// they divide the distance by the threat's range and take the time to
// destroy's two divisions (and the support's one) where the loop only takes
// the square root; each query also makes the owner's own record with its
// arms and hit points. The subjects' rates are scaled by their freshness
// once per query and the friends' places gathered once. The line of fire
// comes out at about 0.43 of the probe alone: besides the probe it walks
// the path for the point nearest the target, asks the shooter's spread
// radius at the smoothed point (the shooter's modifier refresh compares the
// loaded rounds' tags each time) and its zeroing step, and fills four
// smoothing windows.
//
// The scan comes out about 2.4 times the bound's speed: the storage query
// over the view box (the pyramid's visit, then the candidates' order by
// slot) is about 40% of its time and spares the 399 radius tests per
// sensor that are a third of the bound's; the sight tests, the same on
// both sides, are most of the rest; the subject records' upkeep is about
// 5%. The fog rebuild is about 30 times the bound's speed: it tests only
// the cells of each sector's rectangle; its own time is mostly the cone's
// angle test there, then refilling the grid and making the sectors.
#include "bench/RatioReporter.h"

#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eMaterials.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eHeightmapFile.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingObject.h"
#include "geometry/eMatrix.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "render/eFogOfWar.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneQuant.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eActorVisor.h"
#include "units/sensing/eSectorFog.h"
#include "units/sensing/eSightField.h"
#include "units/sensing/eVisibilityHeightmap.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eLineOfSight.h"
#include "units/weapons/eShooters.h"
#include "units/weapons/eTrajectoryProbe.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponDamageCurve.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float M = 20.0f;
constexpr int kSensors = 200;
constexpr int kUnits = 400;
constexpr int kFogUnits = 50;
constexpr float kScanMap = 400.0f * M;
constexpr float kFogMap = 1000.0f * M;

std::filesystem::path g_folder;
int g_files = 0;

void Put(const std::string& name, const std::string& text)
{
    const std::filesystem::path path = g_folder / std::to_string(++g_files);
    std::ofstream(path, std::ios::binary) << text;
    IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
}

// Hills of up to about 4 m and bumps, so that some lines are blocked.
void BuildTerrain(float size)
{
    const int samples = int(size / 10.0f) + 2;
    HeightmapFile::eWriter w;
    w.Header(10, 1, samples, samples, 0.0f, 0.0f);
    for (int j = 0; j < samples; ++j)
        for (int i = 0; i < samples; ++i) {
            const float x = float(i) * 10.0f, y = float(j) * 10.0f;
            const float h = 40.0f * std::sin(x * 0.0011f) * std::cos(y * 0.0013f) +
                            25.0f * std::sin((x + y) * 0.0071f) + 8.0f * std::sin(x * 0.031f) * std::sin(y * 0.029f);
            w.Cell(int16_t(h), 1, 1);
        }
    eRefPtr<Terrain::eHeightmap> tile = eRefPtr<Terrain::eHeightmap>::Adopt(new Terrain::eHeightmap());
    IO::eBufferStream stream(w.bytes.data(), uint32_t(w.bytes.size()), -1);
    tile->Read(stream);
    Terrain::CreateTerritory();
    Terrain::GetTerritory()->GetHeightmap().Merge(*tile, Vector3(), Matrix34::Identity, nullptr);
    eVisibilityHeightmap::Instance().Build();
}

struct eWorld
{
    std::vector<eRefPtr<eGameEntity>> units;
    std::vector<eActor*> blue;
    eGameEntity* prototype = nullptr;

    eWorld()
    {
        g_folder = std::filesystem::temp_directory_path() / ("sensor_bench." + std::to_string(getpid()));
        std::filesystem::create_directories(g_folder);
        IO::Repository::Reset();
        RegisterResourceKeywords();
        RegisterBoundingObjectKeywords();
        Bone::RegisterBoneKeywords();
        Entity::RegisterSkeletonKeywords();
        Entity::RegisterEntityModule();
        Entity::RegisterGameEntityModule();
        Put("/set/colliders.set", R"({colliders {"default" {ColliderId "object"} {CollideWith "object"}}})");
        Put("/set/material.set", "{materials {flesh}}");
        Entity::LoadColliderProfiles();
        Entity::LoadMaterials();
        Scene::RegisterQuant();
        for (int kind = 0; kind < 2; ++kind)
            Scene::GetSpatialStorage(kind)->Init(Box3({-1000, -1000, -2000}, {kFogMap + 1000, kFogMap + 1000, 2000}),
                                                 4000);
        eQuantControl::Instance().SetQuantPeriod(20);
        eQuantControl::Instance().SetGameTime(10000);
        Actor::RegisterFsmModule();
        Actor::RegisterActorModule();
        Actor::InstallVisorPlacement();
        Actor::RegisterSensorKeywords();
        Scene::ResetPlayers();
        Scene::SetPlayerCount(3);
        Scene::SetPlayerRelation(0, 1, Scene::RelationEnemy);
        Scene::SetPlayerRelation(1, 0, Scene::RelationEnemy);
        Scene::SetCurrentPlayer(0);
        Scene::SetFogMode(true);
        Scene::SetStarted(true);
        {
            eSDLReader settings(eSDLSource{std::string("")});
            Actor::Vision::ReadSettings(settings);
            eSDLReader profiles(eSDLSource{std::string(R"({"eye" {h_fov 120} {v_fov 90} {radius 50}})")});
            Actor::Vision::ReadProfiles(profiles);
        }
        Put("/mesh/t/man.bone", R"({bone "man" {Bone "head" {Position 0 0 30}}})");
        const std::string def = R"({actor {Skeleton "/mesh/t/man.bone"}
            {Volume "body" {Bone "head"} {Position 0 0 -15} {Box 10 10 30}}
            {Able "select"}
            {Sensor {visor "eye" {bone "head"} {vision "eye"}}}})";
        Put("/entity/watcher.def", def);
        Entity::RegisterDefinition("/entity/watcher.def");
        prototype = dynamic_cast<eGameEntity*>(Entity::FindRawEntity("watcher"));
        if (!prototype) {
            std::fprintf(stderr, "sensor_bench: the unit's definition did not load\n");
            std::exit(1);
        }
    }


    eActor& Spawn(int player, float x, float y, float heading)
    {
        eRefPtr<eGameEntity> entity =
            eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
        entity->CopyFrom(*prototype, eResource::AcquireCopy);
        eActor& actor = static_cast<eActor&>(*entity);
        const Terrain::eTerritory* territory = Terrain::GetTerritory();
        Matrix34::SetRotationZ(entity->Placement(), heading);
        entity->Placement().T = Vector3(x, y, territory ? territory->GetHeight(x, y) : 0.0f);
        actor.SetPlayer(uint8_t(player));
        entity->Spawn();
        entity->UpdatePlacement(3, 0);
        actor.GetSensor().operatableRequired = 0;
        actor.GetSensor().RebindVisors();
        const uint16_t id = uint16_t(units.size() + 1);
        actor.SetActorId(id);
        Scene::SetActorById(id, &actor);
        units.push_back(entity);
        return actor;
    }

    void Clear()
    {
        Scene::ClearIdMaps();
        units.clear();
        blue.clear();
    }
};

// Made once and taken down by main: the units go before the modules'
// own statics do.
eWorld* g_world = nullptr;
eWorld& World()
{
    if (!g_world)
        g_world = new eWorld();
    return *g_world;
}

// ---- the scan

struct eScanSetup
{
    // One sight cache for each pair, as the subject records keep them.
    std::vector<Visibility::eSightCache> caches;
    int32_t now = 10000;

    eScanSetup()
    {
        eWorld& world = World();
        world.Clear();
        BuildTerrain(kScanMap);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> where(0.05f * kScanMap, 0.95f * kScanMap), turn(-3.14159f, 3.14159f);
        for (int i = 0; i < kUnits; ++i) {
            eActor& actor = world.Spawn(i < kSensors ? 0 : 1, where(rng), where(rng), turn(rng));
            if (i < kSensors)
                world.blue.push_back(&actor);
        }
        caches.assign(size_t(kSensors) * size_t(kUnits), Visibility::eSightCache());
    }

    int Scan()
    {
        now += 100;
        eQuantControl::Instance().SetGameTime(now);
        int seen = 0;
        for (eActor* actor : World().blue) {
            Actor::eSensor& sensor = actor->GetSensor();
            sensor.Scan();
            for (int type = 0; type < Actor::eSensor::kTypes; ++type)
                for (const Actor::eSensorSubject* s : sensor.Subjects(type))
                    seen += s->actor && s->Has(Actor::eSensorSubject::SF_SEEN);
        }
        return seen;
    }

    int EveryPair()
    {
        eWorld& world = World();
        int seen = 0;
        for (size_t b = 0; b < world.blue.size(); ++b) {
            eActor& owner = *world.blue[b];
            const Actor::eSensor& sensor = owner.GetSensor();
            const Actor::eVisors& visors = sensor.Visors();
            std::vector<bool> found(world.units.size(), false);
            for (size_t v = 0; v < visors.Count(); ++v) {
                const Actor::eVisor& visor = visors.At(v);
                const Actor::eVision* vision = visor.GetVision();
                if (!visor.IsActive() || !vision)
                    continue;
                Visibility::eSightScope scope(visor, vision->maxRadius, owner.GetVisibilityPatch());
                Visibility::eSightField& field = scope.Field();
                for (size_t u = 0; u < world.units.size(); ++u) {
                    eGameEntity& unit = *world.units[u];
                    if (found[u] || &unit == &owner)
                        continue;
                    if (!sensor.InVisorRange(visor, static_cast<eActor*>(&unit), false))
                        continue;
                    if (field.CanSeeEntity(unit, caches[b * world.units.size() + u]))
                        found[u] = true;
                }
            }
            for (bool f : found)
                seen += f;
        }
        return seen;
    }
};

std::unique_ptr<eScanSetup> g_scan;
eScanSetup& Scan()
{
    if (!g_scan)
        g_scan = std::make_unique<eScanSetup>();
    return *g_scan;
}

void BM_ScanVsEveryPair(benchmark::State& state)
{
    eScanSetup& setup = Scan();
    int sink = 0;
    Bench::TimeInTurn(
        state, 1, 2, [&] { sink += setup.Scan(); }, [&] { sink += setup.EveryPair(); });
    benchmark::DoNotOptimize(sink);
}

// ---- the fog

float g_mapRect[4] = {0.0f, 0.0f, kFogMap, kFogMap};

struct eFogSetup
{
    std::vector<std::unique_ptr<Visibility::eSectorVisor>> sectors;
    std::vector<uint8_t> cells;

    eFogSetup()
    {
        eWorld& world = World();
        world.Clear();
        eVisibilityHeightmap::Instance().Clear();
        Terrain::CreateTerritory();
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> where(0.05f * kFogMap, 0.95f * kFogMap), turn(-3.14159f, 3.14159f);
        for (int i = 0; i < kFogUnits; ++i)
            world.blue.push_back(&world.Spawn(0, where(rng), where(rng), turn(rng)));
        Render::Fog::FogServices().mapRect = [](float rect[4]) {
            std::copy(g_mapRect, g_mapRect + 4, rect);
            return true;
        };
        Visibility::eSectorFog::InitGrid();
        Visibility::eSectorFog::ResetGrid();
        // The bound's own sectors, made as the rebuild makes them.
        for (eActor* actor : world.blue) {
            const Actor::eVisors& visors = actor->GetSensor().Visors();
            for (size_t v = 0; v < visors.Count(); ++v)
                if (visors.At(v).IsActive()) {
                    sectors.emplace_back(new Visibility::eSectorVisor());
                    sectors.back()->MakeFrom(visors.At(v), *actor, uint32_t(v));
                }
        }
        cells.assign(size_t(Visibility::eSectorFog::CellsX()) * size_t(Visibility::eSectorFog::CellsY()), 1);
    }

    int Rebuild()
    {
        Visibility::eSectorFog::RebuildGrid(true);
        return Visibility::eSectorFog::CellFogged(0, 0);
    }

    int EveryCell()
    {
        const int nx = Visibility::eSectorFog::CellsX(), ny = Visibility::eSectorFog::CellsY();
        const float w = (g_mapRect[2] - g_mapRect[0]) / float(nx), h = (g_mapRect[3] - g_mapRect[1]) / float(ny);
        for (int cy = 0; cy < ny; ++cy) {
            const float y = g_mapRect[1] + (float(cy) + 1.0f) * h;
            for (int cx = 0; cx < nx; ++cx) {
                const float x = g_mapRect[0] + (float(cx) + 1.0f) * w;
                uint8_t fogged = 1;
                for (const auto& sector : sectors)
                    if (sector->Contains(Vector3(x, y, sector->centre.z))) {
                        fogged = 0;
                        break;
                    }
                cells[size_t(cx) + size_t(nx) * size_t(cy)] = fogged;
            }
        }
        return cells[0];
    }

    // The share of cells on which both agree.
    double Agreement()
    {
        Rebuild();
        EveryCell();
        const int nx = Visibility::eSectorFog::CellsX(), ny = Visibility::eSectorFog::CellsY();
        size_t same = 0, clear = 0;
        for (int cy = 0; cy < ny; ++cy)
            for (int cx = 0; cx < nx; ++cx) {
                const bool ours = Visibility::eSectorFog::CellFogged(cx, cy);
                same += ours == (cells[size_t(cx) + size_t(nx) * size_t(cy)] != 0);
                clear += !ours;
            }
        std::printf("fog: %zu sectors, %d x %d cells, %zu clear, agreeing with every-cell test: %.4f\n",
                    Visibility::eSectorFog::Sectors().size(), nx, ny, clear, double(same) / double(nx * ny));
        return double(same) / double(nx * ny);
    }
};

std::unique_ptr<eFogSetup> g_fog;
eFogSetup& Fog()
{
    if (!g_fog)
        g_fog = std::make_unique<eFogSetup>();
    return *g_fog;
}

void BM_FogRebuildVsEveryCell(benchmark::State& state)
{
    eFogSetup& setup = Fog();
    static const double agreement = setup.Agreement();
    (void)agreement;
    int sink = 0;
    Bench::TimeInTurn(
        state, 1, 4, [&] { sink += setup.Rebuild(); }, [&] { sink += setup.EveryCell(); });
    benchmark::DoNotOptimize(sink);
}

// ---- the threat queries

struct eThreatSetup
{
    eRefPtr<eActor> owner;
    std::vector<Vector3> threats, friends;

    eThreatSetup()
    {
        World();
        owner = eRefPtr<eActor>::Adopt(new eActor());
        owner->SetSensor(new Actor::eSensor());
        owner->SetPlayer(0);
        // Off the map: the scan that files the records finds nobody else.
        owner->Placement().T = Vector3(-900.0f, -900.0f, 0.0f);
        Actor::eSensor& sensor = owner->GetSensor();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> around(-60.0f * M, 60.0f * M);
        // The friends first: a scan files them, then the threats, so no
        // list runs over what it keeps.
        for (int i = 0; i < 40; ++i) {
            if (i == 20)
                sensor.Scan();
            Actor::eSensorSubject* s = sensor.CreateSubject(nullptr);
            const Vector3 at(-900.0f + around(random), -900.0f + around(random), 0.0f);
            s->SetPosition(at);
            const bool enemy = i >= 20;
            s->relation = Actor::eSensorSubject::RF_CLASSIFIED |
                          (enemy ? Actor::eSensorSubject::RF_THREAT : Actor::eSensorSubject::RF_FRIEND);
            s->range = 40.0f * M;
            s->attackRates[0] = 0.4f;
            s->attackRates[1] = 0.1f;
            s->hitPoints[0] = 1.0f;
            (enemy ? threats : friends).push_back(at);
        }
        sensor.Scan();
        if (sensor.Subjects(Actor::eSensor::ST_THREAT).size() != 20 ||
            sensor.Subjects(Actor::eSensor::ST_FRIEND).size() != 20) {
            std::fprintf(stderr, "sensor_bench: the threat records were not filed (%zu threats, %zu friends)\n",
                         sensor.Subjects(Actor::eSensor::ST_THREAT).size(), sensor.Subjects(Actor::eSensor::ST_FRIEND).size());
            std::exit(1);
        }
        sensor.attackRates[0] = 0.4f;
    }
    float Ours()
    {
        Actor::eSensor& sensor = owner->GetSensor();
        const Vector2 p = sensor.FindSafestDirection(10.0f * M);
        const Actor::eSensor::eForceBalance balance = sensor.GetForceBalance();
        return p.x + p.y + balance.strength + balance.danger;
    }
    static float Horizontal(const Vector3& a, const Vector3& b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y;
        return std::sqrt(dx * dx + dy * dy);
    }
    float PlainLoop() const
    {
        const Vector3 origin = owner->GetPosition();
        float sum = 0.0f;
        for (int i = 0; i < 16; ++i) {
            const float a = float(i) * 6.2831855f / 16.0f;
            const Vector3 p(origin.x + 10.0f * M * std::cos(a), origin.y + 10.0f * M * std::sin(a), 0.0f);
            for (const Vector3& t : threats)
                sum += Horizontal(t, p);
            for (const Vector3& f : friends)
                sum += Horizontal(f, p);
        }
        for (const Vector3& t : threats) {
            sum += Horizontal(t, origin);
            for (const Vector3& f : friends)
                sum += Horizontal(t, f);
        }
        return sum;
    }
};

std::unique_ptr<eThreatSetup> g_threat;
eThreatSetup& Threats()
{
    if (!g_threat)
        g_threat = std::make_unique<eThreatSetup>();
    return *g_threat;
}

void BM_ThreatVsPlainLoop(benchmark::State& state)
{
    eThreatSetup& setup = Threats();
    float sink = 0.0f;
    Bench::TimeInTurn(
        state, 1, 50, [&] { sink += setup.Ours(); }, [&] { sink += setup.PlainLoop(); });
    benchmark::DoNotOptimize(sink);
}

// ---- the line of fire

eBone* g_muzzle[200] = {};
int g_nextMuzzle = 0;

// The barrel on a muzzle bone of its own, straight along its bone's axis.
class eMuzzleAimer : public Actor::Weapon::eWeaponAimer
{
public:
    explicit eMuzzleAimer(Actor::eWeapon& weapon) : eWeaponAimer(weapon) { SetAimBone(g_muzzle[g_nextMuzzle % 200]); }
    void Refresh() override {}
    float GetSpeed() const override { return 800.0f * M / 1000.0f; }
    float GetGravityFactor() const override { return 1.0f; }
};

struct eFireSetup
{
    eRefPtr<eBone> skeleton;
    std::vector<eRefPtr<eActor>> gunners;
    std::vector<Actor::eLineOfSight> lines;
    std::vector<Actor::Weapon::eTraceRecord> hits;
    std::vector<Vector3> path;

    eFireSetup()
    {
        World();
        Stuff::RegisterStuffModule();
        {
            eSDLReader reader(eSDLSource{std::string("{ballistics {curve \"rifle\" {0 1} {1 0.5} {2 0}}}")});
            reader.ReadBlockStart();
            reader.ReadIdentifier();
            eWeaponDamageCurves::LoadFrom(reader);
            reader.ReadBlockEnd();
        }
        Actor::Weapon::RegisterWeaponry();
        Actor::Weapon::RegisterShooters();
        Actor::Weapon::SetAimerFactory([](Actor::eWeapon& w) -> Actor::Weapon::eWeaponAimer* { return new eMuzzleAimer(w); });
        // The ground ends every arc: a chord whose end lies below the
        // terrain hits it there (the battle scene's own trace is above here).
        Actor::Weapon::TraceServices().trace = [](const Vector3&, const Vector3& end, uint32_t, eGameEntity*,
                                                  std::vector<Actor::Weapon::eTraceRecord>& found) {
            const float ground = Terrain::GetTerritory()->GetHeight(end.x, end.y);
            if (end.z > ground)
                return false;
            Actor::Weapon::eTraceRecord hit;
            hit.kind = Actor::Weapon::eTraceRecord::KindTerrain;
            hit.point = Vector3(end.x, end.y, ground);
            found.push_back(hit);
            return true;
        };
        Put("/set/stuff/b9.ammo", "{bullet {Trace {Length 3}}}");
        Put("/set/stuff/k.gun", "{weapon_bullet {Curve \"rifle\"} {Range 300 800} {Speed 800} {Filling \"b9\" 30}}");
        Stuff::LoadAll();
        eTags gunWords, ammoWords;
        gunWords.Parse("k", ' ');
        ammoWords.Parse("b9", ' ');
        eStuff* gun = Stuff::FindStuffMatching(gunWords, true);
        eStuff* ammo = Stuff::FindStuffMatching(ammoWords, true);
        if (!gun || !ammo) {
            std::fprintf(stderr, "sensor_bench: the rifle kinds did not load\n");
            std::exit(1);
        }
        std::string bones = "{bone \"root\"";
        std::mt19937 random(11);
        std::uniform_real_distribution<float> across(20.0f * M, 380.0f * M);
        for (int i = 0; i < 200; ++i) {
            const float x = across(random), y = across(random);
            const float z = Terrain::GetTerritory()->GetHeight(x, y) + 1.5f * M;
            bones += " {Bone \"m" + std::to_string(i) + "\" {Position " + std::to_string(x) + " " + std::to_string(y) +
                     " " + std::to_string(z) + "}}";
        }
        bones += "}";
        Put("/mesh/t/muzzles.bone", bones);
        skeleton = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/mesh/t/muzzles.bone"));
        for (int i = 0; i < 200; ++i)
            g_muzzle[i] = skeleton->FindBone(eTag(("m" + std::to_string(i)).c_str()));
        for (int i = 0; i < 200; ++i) {
            g_nextMuzzle = i;
            eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
            auto* weaponry = new Actor::Weapon::eWeaponry();
            eSDLReader places(eSDLSource{std::string("{Place \"gun\"}")});
            weaponry->Load(places);
            weaponry->GetPlaces()[0]->EnsureWeapon().SetItem(new Inventory::eItem(eStuffObject(gun, 1, ammo, 30)), true);
            actor->SetWeaponry(weaponry);
            Actor::eWeapon* weapon = weaponry->GetCurrentWeapon();
            const Vector3 at = g_muzzle[i]->GetWorldPosition();
            weapon->SetTarget(eTarget(Vector3(at.x + 200.0f * M, at.y, at.z)));
            gunners.push_back(actor);
            lines.emplace_back(false);
        }
    }
    ~eFireSetup()
    {
        lines.clear();
        gunners.clear();
        skeleton = nullptr;
        Actor::Weapon::SetAimerFactory(nullptr);
        Actor::Weapon::TraceServices().trace = nullptr;
        Actor::Weapon::ReleaseShooters();
        Actor::Weapon::ReleaseWeaponry();
        eWeaponDamageCurves::Clear();
        Stuff::ReleaseStuffModule();
    }
    int Lines()
    {
        int aimed = 0;
        for (size_t i = 0; i < gunners.size(); ++i)
            aimed += lines[i].Update(*gunners[i]) ? lines[i].rangeState : 0;
        return aimed;
    }
    int ProbeAlone()
    {
        int points = 0;
        for (size_t i = 0; i < gunners.size(); ++i) {
            Actor::Weapon::eWeaponAimer& aimer = gunners[i]->GetWeaponry().GetCurrentWeapon()->GetAimer();
            hits.clear();
            path.clear();
            Actor::Weapon::eTrajectoryProbe probe;
            probe.Init(gunners[i].Get(), hits, aimer.GetAimPoint(), aimer.GetAimDirection() * aimer.GetSpeed());
            probe.gravity = Actor::Weapon::eTrajectoryProbe::kGravity;
            probe.SetFlags(0);
            probe.recorder = &path;
            probe.Run();
            points += int(path.size());
        }
        return points;
    }
};

std::unique_ptr<eFireSetup> g_fire;
eFireSetup& Fire()
{
    if (!g_fire)
        g_fire = std::make_unique<eFireSetup>();
    return *g_fire;
}

void BM_LineOfFireVsProbe(benchmark::State& state)
{
    eFireSetup& setup = Fire();
    int sink = 0;
    Bench::TimeInTurn(
        state, 1, 1, [&] {
            eQuantControl::Instance().SetGameTime(GetGameTime() + 20);
            sink += setup.Lines();
        },
        [&] { sink += setup.ProbeAlone(); });
    benchmark::DoNotOptimize(sink);
}

BENCHMARK(BM_ScanVsEveryPair)->Iterations(60);
BENCHMARK(BM_FogRebuildVsEveryCell)->Iterations(60);
BENCHMARK(BM_ThreatVsPlainLoop)->Iterations(200);
BENCHMARK(BM_LineOfFireVsProbe)->Iterations(60);

} // namespace

int main(int argc, char** argv)
{
    World();
    {
        eScanSetup& scan = Scan();
        scan.Scan();
        const int ours = scan.Scan(), every = scan.EveryPair();
        std::printf("scan: %d units seen by the scans, %d pairs seen by the every-pair test\n", ours, every);
    }
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"sensor_scan_200_vs_every_pair", "BM_ScanVsEveryPair", "reference_over_ours"},
         {"fog_rebuild_50_vs_every_cell", "BM_FogRebuildVsEveryCell", "reference_over_ours"},
         {"threat_20_20_vs_plain_loop", "BM_ThreatVsPlainLoop", "reference_over_ours"},
         {"line_of_fire_200_vs_probe", "BM_LineOfFireVsProbe", "reference_over_ours"}});
    std::fflush(stdout);
    g_fog.reset();
    g_scan.reset();
    g_threat.reset();
    g_fire.reset();
    Visibility::eSectorFog::ClearSectors();
    for (eActor* actor : World().blue)
        actor->GetSensor().ClearSubjects();
    World().Clear();
    Scene::ReleaseQuant();
    std::filesystem::remove_all(g_folder);
    return result;
}
