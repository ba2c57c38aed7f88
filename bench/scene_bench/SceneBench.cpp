// Loading the shipped demo mission through the scene manager: the map's
// mods mounted, the definitions read again, the map and mission files read
// block by block into a new scene, the land's big mesh, the soldiers and
// crates made, the load phases run, play begun; each load unloads the one
// before. Against reading the bytes of the files such a load draws from (the
// demo map's folder with its mesh, the definitions, the demo meshes and
// textures, the set files) out of the same repository: the I/O bound.
//
// Where the difference goes (perf: 27 to 43 ms a load against 1.6 ms for 6.3 MB of
// bytes, ratios 0.02 to 0.05): nearly all of the bytes are the land's 6 MB big
// mesh, and about four fifths of a load is the ground made from it. The
// territory files every triangle of that mesh into its cells again, with a
// plane and a bounding box each (two thirds of the time), and the mesh's own
// grid files its triangles and cell boxes as it is read (one sixth). The
// rest (definitions read again for the map's mod, the scene files, the
// soldiers, the load phases, the unload of the last scene) is 5 to 8 ms.
// The heightmap of the terrain module replaces the territory's pass over
// the mesh; until then the ratio cannot come near the bytes read.
//
// Spawning 10,000 crates through spawn requests into the traced field, and
// one scene quant with them in the scene, each against a plain loop over
// 10,000 structs doing the placement update and counters. Where the spawn's
// difference goes (perf: three quarters): the spatial storage's insertion
// of each new body zone walks its sorted projection axes from the nearest
// of the 5 x 5 anchors past the endpoints of every crate already filed
// between them (eProjectionAxis::Move), so filling a dense field grows with
// the square of the count. The walk is the warm start as designed and every
// endpoint passed may add or remove a pair in the table's order, so it is
// kept; the lists are laid out in list order again as they grow, which took
// a spawn of 10,000 from about 13 s to about 4.6 s. Registration, the
// constrain's ground height and the zones themselves are the rest. The
// crates rest, so the quant's active list holds none of them.
//
// Segment traces over 2,000 demo crates on a grid (their boxes, then their
// box volumes): the scene's TestSegment against Bullet's
// btCollisionWorld::rayTest over the same boxes in a dynamic AABB tree, both
// collecting every hit along 1,000 horizontal rays through the corridors;
// the sets of crates hit are checked equal before timing, and Bullet's pass
// runs beside ours in every iteration (the ratio), timed apart; the
// benchmark of Bullet alone gives its time.
//
// Scene signals: 1,000 signals of 10 m (200 units) at random points of a
// field of 10,000 listening entities on a 30-unit grid, each reaching its
// listeners through the scene's spatial storage and their signal handlers,
// against the brute-force reference: for every signal, a distance test of
// every entity. The entities each signal reaches are checked equal before
// timing. Where the difference goes (perf: ratio 0.7 to 0.9; about 186,000
// areas answered for 132,500 deliveries): the storage's walk of its cells
// and the entries in them (half of our time, mostly the loads of each
// area and its shape), then for each answer the entity's flags and hearing
// bias behind two more pointers and its signal handler (a virtual call and
// the extenders' event); the plain loop reads positions that stay in cache.
//
// The message history of a long mission (1,000, 4,000 and 20,000 messages)
// read back from its saved block through the reflection layer, against the
// structured-text reader reading the same tokens into plain records: the
// bound of any load of that text. A load is one request for each entry it
// reads, so the figure shows whether each request costs the same however
// many messages came before it (it fell with their number while every
// request walked them all).
#include "bench/BulletBoxes.h"
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/eVolume.h"
#include "data/eSDLWriter.h"
#include "io/eIOInit.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "data/eDDAService.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "scene/battle/eEntityManager.h"
#include "scene/battle/eMessageHistory.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eSceneSignal.h"
#include "scene/eSceneQuant.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "scene/eSceneState.h"
#include "core/eLogStream.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using BenchGame::Mount;

struct eGame
{
    eGame()
    {
        manager = BenchGame::MakeManager(20, false);
        for (const char* prefix : {"/map/demo/", "/map/single/", "/entity/", "/mesh/demo/", "/texture/demo/", "/set/"})
            for (IO::eFileFinder finder(prefix, ""); finder.IsFound(); finder.Next())
                files.push_back(finder.GetName());
    }
    Scene::eManager* manager = nullptr;
    std::vector<std::string> files;
};

bool g_made = false;

eGame& Game()
{
    static eGame game;
    g_made = true;
    return game;
}

void BM_LoadDemoMission(benchmark::State& state)
{
    eGame& game = Game();
    for (auto _ : state) {
        game.manager->Start("single/demo/demo", "demo", "", false);
        benchmark::DoNotOptimize(Scene::GetScene());
    }
    game.manager->Unload();
    state.counters["entities"] = 10;
}

void BM_ReadDemoFiles(benchmark::State& state)
{
    eGame& game = Game();
    std::vector<uint8_t> buffer;
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::string& name : game.files) {
            std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::STREAM_READ);
            if (!stream)
                continue;
            const size_t size = size_t(stream->Size());
            buffer.resize(size);
            stream->Read(buffer.data(), size);
            bytes += size;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["bytes"] = double(bytes);
}

// ---- traces

constexpr int kColumns = 50;
constexpr int kRows = 40;
constexpr int kRays = 1000;
constexpr float kSpacing = 100.0f;

struct eField
{
    struct eRay
    {
        Vector3 from, to;
    };

    eField()
    {
        eGame& game = Game();
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "scene_bench_field";
        std::filesystem::create_directories(folder);
        std::string map = "{map {Clips {\"[auto]\" {world 0 0 10240 10240} {camera 0 0 10240 10240}"
                          " {pather 0 0 10240 10240} {distance 200 850} {viewAngle 20 50}}}\n";
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x)
                map += "{Entity \"crate\" {Position " + std::to_string(50 + kSpacing * float(x)) + " " +
                       std::to_string(50 + kSpacing * float(y)) + "}}\n";
        map += "}";
        std::ofstream(folder / "map", std::ios::binary) << map;
        // The manager mounts the tree again before it reads the map.
        static std::string path;
        path = (folder / "map").string();
        Scene::ManagerServices().remountBase = [] {
            Mount();
            IO::Repository::RegisterFile(path, IO::RepositoryKey("/map/bench_field/map"));
        };
        IO::Repository::RegisterFile(path, IO::RepositoryKey("/map/bench_field/map"));
        game.manager->Start("bench_field", "", "", false);
        Scene::ManagerServices().remountBase = &Mount;
        std::filesystem::remove_all(folder);
        // Rays from the corridors' crossings, level with the crates' middles.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> column(0, kColumns), row(0, kRows);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        for (int i = 0; i < kRays; ++i) {
            const Vector3 from(kSpacing * float(column(random)), kSpacing * float(row(random)), 7.0f);
            const float a = angle(random);
            rays.push_back({from, from + Vector3(std::cos(a), std::sin(a), 0.0f) * 2000.0f});
        }
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            if (entity->GetDefinitionName() == "crate")
                crates.push_back(static_cast<eGameEntity*>(entity.Get()));
        // The crates stand on the land's heights: all set back on z 0, so
        // the rays run through their middles.
        for (eGameEntity* crate : crates) {
            crate->Placement().T.z = 0.0f;
            crate->UpdatePlacementAll();
            for (const auto& volume : crate->GetVolumes().Items())
                volume->Refresh();
        }
        BuildBullet();
    }
    void BuildBullet()
    {
        // The crate's volume: a 16 x 16 x 14 box 7 above its bone.
        box = std::make_unique<btBoxShape>(btVector3(8, 8, 7));
        // Exact boxes: Bullet's margin would widen them.
        box->setMargin(0.0f);
        for (eGameEntity* crate : crates) {
            const Matrix34& m = crate->GetVolumes().Items().front()->GetWorldMatrix();
            bullet.Add(box.get(), m, crate);
        }
        bullet.world->updateAabbs();
    }
    std::set<const void*> Ours(const eRay& ray, uint32_t flags)
    {
        hits.clear();
        Scene::TestSegment(ray.from, ray.to, flags, &hits, nullptr);
        // A box is met by the ray, so its hit may lie past the segment's end,
        // where Bullet's segment stops.
        const float length = (ray.to - ray.from).Length();
        std::set<const void*> out;
        for (const Scene::eTraceHit& hit : hits)
            if (hit.distance <= length)
                out.insert(hit.entity);
        return out;
    }
    std::set<const void*> Bullets(const eRay& ray)
    {
        const btVector3 from(ray.from.x, ray.from.y, ray.from.z), to(ray.to.x, ray.to.y, ray.to.z);
        btCollisionWorld::AllHitsRayResultCallback callback(from, to);
        bullet.world->rayTest(from, to, callback);
        std::set<const void*> out;
        for (int i = 0; i < callback.m_collisionObjects.size(); ++i)
            out.insert(callback.m_collisionObjects[i]->getUserPointer());
        return out;
    }

    std::vector<eRay> rays;
    std::vector<eGameEntity*> crates;
    std::vector<Scene::eTraceHit> hits;
    // Declared before the world, so it outlives it.
    std::unique_ptr<btBoxShape> box;
    BenchBullet::eBoxWorld bullet;
};

eField& Field()
{
    static eField field;
    return field;
}

constexpr uint32_t kBoxes = Scene::TraceTestEntities | Scene::TraceWithinLength;
constexpr uint32_t kVolumes = kBoxes | Scene::TraceTestVolumes;

// The segment meets the crate's box grown by a quarter unit but not the box shrunk by as much.
bool Grazes(const eField::eRay& ray, const eGameEntity& crate)
{
    const Vector3 c = crate.GetVolumes().Items().front()->GetWorldMatrix().T;
    auto meets = [&](float grow) {
        const Vector3 lo = c - Vector3(8 + grow, 8 + grow, 7 + grow), hi = c + Vector3(8 + grow, 8 + grow, 7 + grow);
        float t0 = 0.0f, t1 = 1.0f;
        const Vector3 d = ray.to - ray.from;
        for (int axis = 0; axis < 3; ++axis) {
            const float o = (&ray.from.x)[axis], v = (&d.x)[axis], a = (&lo.x)[axis], b = (&hi.x)[axis];
            if (std::fabs(v) < 1e-9f) {
                if (o < a || o > b)
                    return false;
                continue;
            }
            float ta = (a - o) / v, tb = (b - o) / v;
            if (ta > tb)
                std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        return t0 <= t1;
    };
    return meets(0.25f) && !meets(-0.25f);
}

bool SameHits(benchmark::State& state, uint32_t flags)
{
    eField& field = Field();
    size_t total = 0;
    size_t grazing = 0;
    for (const eField::eRay& ray : field.rays) {
        std::set<const void*> ours = field.Ours(ray, flags), theirs = field.Bullets(ray);
        // Bullet's convex cast decides rays within a hair of a box's edge
        // with its own tolerance: such crates count on neither side.
        for (std::set<const void*>* side : {&ours, &theirs})
            for (auto it = side->begin(); it != side->end();) {
                const void* crate = *it;
                if ((ours.count(crate) != theirs.count(crate)) && Grazes(ray, *static_cast<const eGameEntity*>(crate))) {
                    ++grazing;
                    ours.erase(crate);
                    theirs.erase(crate);
                    it = side->begin();
                } else {
                    ++it;
                }
            }
        if (ours != theirs) {
            state.SkipWithError("the trace and Bullet hit different crates");
            return false;
        }
        total += ours.size();
    }
    state.counters["hits"] = double(total);
    state.counters["grazing"] = double(grazing);
    return true;
}

void BulletPass(eField& field)
{
    for (const eField::eRay& ray : field.rays) {
        const btVector3 from(ray.from.x, ray.from.y, ray.from.z), to(ray.to.x, ray.to.y, ray.to.z);
        btCollisionWorld::AllHitsRayResultCallback callback(from, to);
        field.bullet.world->rayTest(from, to, callback);
        benchmark::DoNotOptimize(callback.m_collisionObjects.size());
    }
}

void TraceAll(benchmark::State& state, uint32_t flags)
{
    eField& field = Field();
    if (field.crates.size() != size_t(kColumns * kRows)) {
        state.SkipWithError("the field's crates were not made");
        return;
    }
    if (!SameHits(state, flags))
        return;
    // Bullet's pass over the same rays in each iteration, timed apart: the
    // machine's load changes hit both alike.
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            for (const eField::eRay& ray : field.rays) {
                field.hits.clear();
                benchmark::DoNotOptimize(Scene::TestSegment(ray.from, ray.to, flags, &field.hits, nullptr));
            }
        },
        [&] { BulletPass(field); });
}

void BM_TraceBoxes(benchmark::State& state)
{
    TraceAll(state, kBoxes);
}

void BM_TraceVolumes(benchmark::State& state)
{
    TraceAll(state, kVolumes);
}

void BM_BulletRayTest(benchmark::State& state)
{
    eField& field = Field();
    for (auto _ : state)
        BulletPass(field);
}

// ---- spawning

constexpr int kSpawned = 10000;

// What the plain loop keeps of an entity: its placement, state word and counters.
struct ePlain
{
    Matrix34 placement;
    uint32_t flags = 0;
    int32_t quants = 0;
};

void PlainPlace(std::vector<ePlain>& plain)
{
    for (int i = 0; i < kSpawned; ++i) {
        ePlain& p = plain[size_t(i)];
        p.placement = Matrix34::Identity;
        p.placement.T = Vector3(float(i % 100) * 30.0f, float(i / 100) * 30.0f, 0.0f);
        p.flags |= 0x400;
        ++p.quants;
    }
    benchmark::DoNotOptimize(plain.data());
}

void SweepSpawned(std::vector<eEntity*>& spawned)
{
    for (eEntity* entity : spawned)
        entity->Destroy(1);
    spawned.clear();
    Scene::GetScene()->RemoveDeadEntities();
}

// 10,000 crates through spawn requests (registered, placed by their
// constrain, spawned) against the plain loop placing 10,000 structs; the
// sweep of the crates after each pass is timed by neither.
void BM_SpawnCrates(benchmark::State& state)
{
    Field();
    std::vector<ePlain> plain(kSpawned);
    std::vector<eEntity*> spawned;
    spawned.reserve(kSpawned);
    using Clock = std::chrono::steady_clock;
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kSpawned; ++i)
            spawned.push_back(eEntitySpawn("crate").SetPosition2(float(i % 100) * 30.0f, float(i / 100) * 30.0f).Spawn());
        const auto t1 = Clock::now();
        PlainPlace(plain);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t2 - t1).count();
        state.PauseTiming();
        SweepSpawned(spawned);
        state.ResumeTiming();
    }
    state.counters["reference_over_ours"] = ours > 0 ? reference / ours : 0;
}

// One scene quant with 10,000 spawned crates in the scene against the plain
// loop's placement update and counters over 10,000 structs.
void BM_QuantSpawned(benchmark::State& state)
{
    Field();
    std::vector<eEntity*> spawned;
    for (int i = 0; i < kSpawned; ++i)
        spawned.push_back(eEntitySpawn("crate").SetPosition2(float(i % 100) * 30.0f, float(i / 100) * 30.0f).Spawn());
    std::vector<ePlain> plain(kSpawned);
    Bench::TimeInterleaved(
        state, 1, [] { Scene::GetScene()->Quant(); }, [&] { PlainPlace(plain); });
    state.counters["active"] = double(Scene::GetScene()->GetActiveList().size());
    SweepSpawned(spawned);
}

// One sorting step of the entity manager over the field's crates and 10,000
// spawned ones, against the step as bounded: the classification of the 50
// entities it takes, reached by their index in the list. What the step pays
// beyond: its place counts only the entities a save writes (effects, the
// destroyed awaiting the sweep and the land are in the running game's list
// alone); it goes on from where the last step stopped while nothing moved
// that place, and each entity it takes is looked for among its group's
// members and the removals before it is added. Where the difference goes
// (perf: 340 us a step before, ratio 0.03; 5.7 us now, ratio 0.6): the
// walk from the list's start, and above all the check of each entity
// against every member of its group, are gone; left are the two hashed
// look-ups of each entity taken (its group's members, the removals when any
// are under way), cache misses in tables of 12,000 rows, and the step past
// the entities no save writes. The classification is in both.
void BM_SortStep(benchmark::State& state)
{
    Field();
    std::vector<eEntity*> spawned;
    for (int i = 0; i < kSpawned; ++i)
        spawned.push_back(eEntitySpawn("crate").SetPosition2(float(i % 100) * 30.0f, float(i / 100) * 30.0f).Spawn());
    Entity::eManager& manager = *Entity::GetEntityManager();
    const std::vector<eRefPtr<eEntity>>& list = Scene::GetScene()->GetEntities();
    size_t at = 0;
    int classes = 0;
    Bench::TimeInterleaved(
        state, 1, [&] { manager.SortStep(); },
        [&] {
            for (int n = 0; n < 50; ++n, ++at) {
                if (at >= list.size())
                    at = 0;
                classes += manager.Classify(*list[at]);
            }
            benchmark::DoNotOptimize(classes);
        });
    state.counters["entities"] = double(list.size());
    SweepSpawned(spawned);
}
// ---- saving

constexpr size_t kSavedEntities = 5000;

// The three scene files of a save of the running game, written by the
// scene's writers into memory; their total size.
size_t WriteSaveFiles(std::vector<std::unique_ptr<IO::eMemoryStream>>& out)
{
    Scene::eScene& scene = *Scene::GetScene();
    const uint32_t mask = Scene::GetSaveContentMask();
    Scene::SetSaveContentMask(0x12F);
    size_t bytes = 0;
    out.clear();
    for (void (Scene::eScene::*write)(eSDLWriter&) :
         {&Scene::eScene::WriteMapFile, &Scene::eScene::WriteMissionFile, &Scene::eScene::WriteGameFile}) {
        out.push_back(std::make_unique<IO::eMemoryStream>(1u << 16));
        eSDLWriter writer(*out.back());
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("scene");
        (scene.*write)(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
        writer.Close();
        bytes += size_t(out.back()->GetLength());
    }
    Scene::SetSaveContentMask(mask);
    return bytes;
}

// The demo mission grown to 5,000 entities by spawned crates, its scene
// files written as a save writes them, against writing the same bytes into
// a memory stream (the I/O bound). What the save pays beyond the bytes:
// about three quarters go to the entities' own writers comparing each
// entity with its prototype (the first touch of each entity's skeleton, a
// cache miss per entity, is an eighth; number text a tenth; the bone states
// and the interaction handler most of the rest), a sixth to the records
// pass (links, tags) walking the written entities again, and the text
// layout (keywords, indentation, drop marks) the remainder.
void BM_SaveDemoGrown(benchmark::State& state)
{
    eGame& game = Game();
    game.manager->Start("single/demo/demo", "demo", "", true);
    for (size_t i = Scene::GetScene()->GetEntities().size(); i < kSavedEntities; ++i)
        eEntitySpawn("crate").SetPosition2(float(i % 70) * 40.0f + 200.0f, float(i / 70) * 40.0f + 200.0f).Spawn();
    std::vector<std::unique_ptr<IO::eMemoryStream>> files;
    const size_t bytes = WriteSaveFiles(files);
    std::vector<std::vector<uint8_t>> texts;
    for (const auto& file : files)
        texts.emplace_back(file->GetData(), file->GetData() + file->GetLength());
    Bench::TimeInterleaved(
        state, 1, [&] { benchmark::DoNotOptimize(WriteSaveFiles(files)); },
        [&] {
            for (const std::vector<uint8_t>& text : texts) {
                IO::eMemoryStream copy(1u << 16);
                copy.Write(text.data(), text.size());
                benchmark::DoNotOptimize(copy.GetData());
            }
        });
    state.counters["bytes"] = double(bytes);
    state.counters["entities"] = double(Scene::GetScene()->GetEntities().size());
    game.manager->Unload();
}

// ---- the message history

void BM_LoadMessageHistory(benchmark::State& state)
{
    Game();
    Scene::eMessageHistory& history = Scene::MessageHistory();
    history.Clear();
    const size_t count = size_t(state.range(0));
    for (size_t i = 0; i < count; ++i)
        history.Append({"Message number " + std::to_string(i) + " from the front", "<c(green)>rifleman",
                        "/interface/scene/portrait/skeleton"});
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        DDA::SaveAll(history, writer);
        writer.Close();
    }
    const auto text =
        std::make_shared<const std::string>(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    std::vector<Scene::eMessageInfo> plain;
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            history.Clear();
            eSDLReader reader(text);
            DDA::Load(history, reader);
        },
        [&] {
            plain.clear();
            eSDLReader reader(text);
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                reader.ReadIdentifier();
                Scene::eMessageInfo& message = plain.emplace_back();
                for (std::string* field : {&message.author, &message.portrait, &message.text}) {
                    reader.ReadBlockStart();
                    reader.ReadIdentifier();
                    *field = reader.ReadString();
                    reader.ReadBlockEnd();
                }
                reader.ReadBlockEnd();
            }
            benchmark::DoNotOptimize(plain.data());
        });
    if (history.Messages().size() != count || plain.size() != count)
        state.SkipWithError("the loads did not give every message back");
    state.counters["messages"] = double(count);
    history.Clear();
}

// ---- signals

constexpr int kListenerSide = 100;
constexpr int kSignals = 1000;
constexpr float kListenerSpacing = 30.0f;
constexpr float kSignalMetres = 10.0f;

struct eSignalField
{
    eSignalField()
    {
        eGame& game = Game();
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "scene_bench_signals";
        std::filesystem::create_directories(folder);
        std::string map = "{map {Clips {\"[auto]\" {world 0 0 3100 3100} {camera 0 0 3100 3100}"
                          " {pather 0 0 3100 3100} {distance 200 850} {viewAngle 20 50}}}\n";
        for (int y = 0; y < kListenerSide; ++y)
            for (int x = 0; x < kListenerSide; ++x)
                map += "{Entity \"bench_listener\" {Position " + std::to_string(20 + kListenerSpacing * float(x)) +
                       " " + std::to_string(20 + kListenerSpacing * float(y)) + "}}\n";
        map += "}";
        std::ofstream(folder / "map", std::ios::binary) << map;
        std::ofstream(folder / "listener.def", std::ios::binary)
            << "{game_entity {Constrain none} {HearingBias 1} {Body {Proper Body Sensible} {Sphere3 {Radius 5}}}}";
        static std::string mapPath, definitionPath;
        mapPath = (folder / "map").string();
        definitionPath = (folder / "listener.def").string();
        Scene::ManagerServices().remountBase = [] {
            Mount();
            IO::Repository::RegisterFile(mapPath, IO::RepositoryKey("/map/bench_signals/map"));
            IO::Repository::RegisterFile(definitionPath, IO::RepositoryKey("/entity/bench/bench_listener.def"));
        };
        Scene::ManagerServices().remountBase();
        game.manager->Start("bench_signals", "", "", false);
        Scene::ManagerServices().remountBase = &Mount;
        std::filesystem::remove_all(folder);
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            if (entity->GetDefinitionName() == "bench_listener") {
                auto* listener = static_cast<eGameEntity*>(entity.Get());
                listener->SetListening(true);
                listeners.push_back(listener);
            }
        signal.kind = 2;
        signal.strength = kSignalMetres * 20.0f;
        std::mt19937 random(11);
        std::uniform_real_distribution<float> coordinate(0.0f, kListenerSpacing * kListenerSide);
        for (int i = 0; i < kSignals; ++i)
            points.emplace_back(coordinate(random), coordinate(random), 0.0f);
    }
    // What the brute force finds for one signal: every listener within the
    // strength that hears better than it.
    void Reference(const Vector3& point, std::vector<eGameEntity*>& out) const
    {
        out.clear();
        const float reach = signal.strength;
        for (eGameEntity* listener : listeners) {
            const Vector3 d = listener->GetPosition() - point;
            if (d.x * d.x + d.y * d.y + d.z * d.z <= reach * reach && listener->IsListening() &&
                listener->GetGeneric().hearingBias < signal.strength)
                out.push_back(listener);
        }
    }

    std::vector<eGameEntity*> listeners;
    std::vector<Vector3> points;
    Scene::eSignal signal;
};

eSignalField& SignalField()
{
    static eSignalField field;
    return field;
}

// The debug log names each entity a signal reaches: the check's way of
// seeing what the scene delivered.
std::vector<std::string>* g_heard = nullptr;
void Heard(int, const std::string& line, void*)
{
    if (g_heard && line.find("Signal -> ") != std::string::npos)
        g_heard->push_back(line);
}

void BM_Signals(benchmark::State& state)
{
    eSignalField& field = SignalField();
    if (field.listeners.size() != size_t(kListenerSide * kListenerSide) || !Scene::IsStarted()) {
        state.SkipWithError("the field's listeners were not made or play has not begun");
        return;
    }
    std::vector<eGameEntity*> reached;
    {
        std::vector<std::string> heard;
        g_heard = &heard;
        Core::SetLogLineObserver(&Heard, nullptr);
        Entity::dbg_signal.value = 1;
        size_t expected = 0;
        for (const Vector3& point : field.points) {
            field.Reference(point, reached);
            expected += reached.size();
            field.signal.Emit(nullptr, point, nullptr);
        }
        Entity::dbg_signal.value = 0;
        Core::SetLogLineObserver(nullptr, nullptr);
        g_heard = nullptr;
        if (heard.size() != expected) {
            state.SkipWithError("the scene and the brute force reach different listeners");
            return;
        }
        state.counters["reached"] = double(expected);
        // What the storage answers before the distance decides.
        size_t candidates = 0;
        std::vector<eSpatialArea*> found;
        for (const Vector3& point : field.points) {
            found.clear();
            eBoundingSphere3 sphere(point, field.signal.strength);
            eSpatialArea probe(Scene::GetSpatialStorage(0), &sphere, 0, eGameEntity::KindSensible);
            probe.QueryIntersecting(found);
            candidates += found.size();
        }
        state.counters["candidates"] = double(candidates);
    }
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            for (const Vector3& point : field.points)
                field.signal.Emit(nullptr, point, nullptr);
        },
        [&] {
            for (const Vector3& point : field.points) {
                field.Reference(point, reached);
                benchmark::DoNotOptimize(reached.data());
            }
        });
}

BENCHMARK(BM_SpawnCrates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuantSpawned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TraceBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceVolumes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletRayTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDemoMission)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDemoFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDemoGrown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMessageHistory)->Arg(1000)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond);
// Last: its field replaces the scene the others share.
BENCHMARK(BM_Signals)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int result =
        Bench::RunWithRatios(argc, argv,
                             {{"scene_load_vs_file_bytes", "BM_LoadDemoMission", "BM_ReadDemoFiles"}},
                             {{"spawn_crates_vs_plain_loop", "BM_SpawnCrates", "reference_over_ours"},
                              {"scene_quant_vs_plain_loop", "BM_QuantSpawned", "reference_over_ours"},
                              {"trace_boxes_vs_bullet", "BM_TraceBoxes", "reference_over_ours"},
                              {"trace_volumes_vs_bullet", "BM_TraceVolumes", "reference_over_ours"},
                              {"scene_save_vs_memory_write", "BM_SaveDemoGrown", "reference_over_ours"},
                              {"message_history_load_1000_vs_plain_read", "BM_LoadMessageHistory/1000",
                               "reference_over_ours"},
                              {"message_history_load_20000_vs_plain_read", "BM_LoadMessageHistory/20000",
                               "reference_over_ours"},
                              {"signals_vs_brute_force", "BM_Signals", "reference_over_ours"},
                              {"entity_sort_step_vs_indexed_step", "BM_SortStep", "reference_over_ours"}});
    // The engine's globals go in the release order, before the statics;
    // a run that never reached a benchmark (a bad flag) made none.
    if (!g_made)
        return result;
    Scene::InstallManager(nullptr);
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    return result;
}
