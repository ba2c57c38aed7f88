// Mouse picking of the player controller on the shipped demo mission.
//
// PickTarget for 10,000 pixels spread over a 1024 x 768 view looking down
// on the demo map, against Bullet's btCollisionWorld::rayTest (closest hit)
// on a btBvhTriangleMeshShape of the same ground: two triangles for every
// cell of the map's height grid. Before timing, every ray whose anchor is a
// ground point is checked against Bullet's hit point (the grid blends its
// heights bilinearly, Bullet's triangles are flat, so a point may differ by
// the blend's bend inside a cell; where the map's water covers the ground
// the pick stops on its surface, above Bullet's hit on the bed); the share
// that agrees is printed.
//
// Where the time goes (perf: ratio about 0.95-1.0 on a loaded machine, from
// 0.28 before the walk skipped its blends): a pick is three traces (the
// anchor's, with the ground; the thick one for a unit near the ray; the
// ground under the pixel is taken from the first trace's hits). Half of
// ours is the height grid's walk: the demo's ground has level 0 alone (the
// coarse levels come only with a whole rebuild in a started scene), so the
// walk takes every cell-long step from the camera to the ground, blending
// only where a sample is under the highest height of its 8 x 8 block; its
// cost is now the chain of float additions that places each sample (kept,
// so every answer is bit for bit the plain walk's) and the meeting point's
// halving. The other half is the two entity traces: the area pyramid's walk
// under the ray's long box and each candidate's segment test.
//
// Box selection: the controller's selection collecting the entities inside a
// drag box over 5,000 crates spread on the map, against glm::project of the
// same points (each crate's volume points, then its position, stopping at
// the first inside the box), the bound of any box selection.
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "app/velmorand/eStartupTable.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/eVolume.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eTerritory.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eUnitSelection.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneState.h"

#include <btBulletCollisionCommon.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kRays = 10000;
constexpr int kCrates = 5000;

bool g_made = false;

struct eDemo
{
    eDemo()
    {
        BenchGame::StartMission(20, "single/demo/demo", "demo");
        g_made = true;
        if (!Scene::GetScene() || !Terrain::GetTerritory() || !Terrain::GetTerritory()->HasHeightmap()) {
            std::fprintf(stderr, "the demo mission did not load its ground\n");
            std::exit(1);
        }
        Render::ConfigureCameras();
        Render::ParallelCamera.SetViewportSize(float(kWidth), float(kHeight));
        Render::CurrentCamera->SetViewportSize(float(kWidth), float(kHeight));
        control = static_cast<GameControl::eGameControl*>(eSceneControl::Get(eTag("game_manager")));
        const Terrain::eHeightmap& map = Terrain::GetTerritory()->GetHeightmap();
        const Terrain::eHeightmap::Level& level = map.GetLevel(0);
        // Over the map's middle, from the side, so that the rays fan out
        // across the ground and up to its far edge.
        centre = Vector3(float(level.width * level.cellSize) * 0.5f - map.offsetX,
                         float(level.height * level.cellSize) * 0.5f - map.offsetY, 0.0f);
        centre.z = map.GetHeight(centre, 0);
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(0.9f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(20000);
        camera.LookAt(centre + Vector3(0, -900, 700), centre, 0, true);
        std::mt19937 random(11);
        std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1);
        for (int i = 0; i < kRays; ++i)
            pixels.push_back(Point2i{x(random), y(random)});
        for (const Point2i& pixel : pixels) {
            const Vector3 screen = eSceneControl::PixelToScreen(pixel);
            Vector3 from, to;
            SceneEditor::ScreenRay(screen.x, screen.y, from, to);
            rays.push_back({btVector3(from.x, from.y, from.z), btVector3(to.x, to.y, to.z)});
        }
        BuildBullet(map);
    }
    void BuildBullet(const Terrain::eHeightmap& map)
    {
        const Terrain::eHeightmap::Level& level = map.GetLevel(0);
        const float cell = float(level.cellSize);
        for (int j = 0; j < level.height; ++j)
            for (int i = 0; i < level.width; ++i)
                vertices.push_back(btVector3(float(i) * cell - map.offsetX, float(j) * cell - map.offsetY,
                                             float(level.At(i, j).height)));
        for (int j = 0; j + 1 < level.height; ++j)
            for (int i = 0; i + 1 < level.width; ++i) {
                const int a = j * level.width + i, b = a + 1, c = a + level.width, d = c + 1;
                for (int index : {a, b, d, a, d, c})
                    indices.push_back(index);
            }
        mesh = std::make_unique<btTriangleIndexVertexArray>(int(indices.size() / 3), indices.data(), 3 * int(sizeof(int)),
                                                            int(vertices.size()), &vertices[0][0],
                                                            int(sizeof(btVector3)));
        shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
        object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape.get());
        configuration = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        world = std::make_unique<btCollisionWorld>(dispatcher.get(), broadphase.get(), configuration.get());
        world->addCollisionObject(object.get());
        world->updateAabbs();
    }
    ~eDemo()
    {
        if (world)
            world->removeCollisionObject(object.get());
    }
    bool BulletHit(size_t i, btVector3& point) const
    {
        btCollisionWorld::ClosestRayResultCallback callback(rays[i].first, rays[i].second);
        world->rayTest(rays[i].first, rays[i].second, callback);
        point = callback.m_hitPointWorld;
        return callback.hasHit();
    }

    GameControl::eGameControl* control = nullptr;
    Vector3 centre;
    std::vector<Point2i> pixels;
    std::vector<std::pair<btVector3, btVector3>> rays;
    std::vector<btVector3> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::unique_ptr<btCollisionObject> object;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btCollisionWorld> world;
};

eDemo& Demo()
{
    static eDemo demo;
    return demo;
}

// The share of ground anchors within a unit of Bullet's hit, horizontally
// and in height (a cell's bilinear bend is at most a few units).
bool CheckPicks(benchmark::State& state)
{
    eDemo& demo = Demo();
    Interface::Action::eTarget target;
    int ground = 0, agree = 0, entities = 0;
    const float waterLevel = Terrain::GetTerritory()->waterLevel;
    for (size_t i = 0; i < demo.pixels.size(); ++i) {
        demo.control->PickTarget(demo.pixels[i], target, nullptr, nullptr);
        if (target.anchor.GetEntity()) {
            ++entities;
            continue;
        }
        btVector3 hit;
        if (!demo.BulletHit(i, hit))
            continue;
        ++ground;
        const Vector3 p = target.anchor.GetPoint();
        const float dx = p.x - hit.x(), dy = p.y - hit.y(), dz = p.z - hit.z();
        // Water lies over part of the ground: the pick stops on its surface,
        // above where Bullet meets the bed.
        const bool water = std::fabs(p.z - waterLevel) < 0.01f && hit.z() < waterLevel;
        const bool same = water || (std::sqrt(dx * dx + dy * dy) < 8.0f && std::fabs(dz) < 4.0f);
        agree += same;
        if (!same && getenv("PICK_DEBUG"))
            std::fprintf(stderr, "%g %g %g vs %g %g %g\n", p.x, p.y, p.z, hit.x(), hit.y(), hit.z());
    }
    state.counters["ground"] = ground;
    state.counters["entities"] = entities;
    state.counters["agree"] = ground ? double(agree) / double(ground) : 0.0;
    if (ground < kRays / 2 || agree * 100 < ground * 95) {
        std::fprintf(stderr, "ground anchors %d (entities %d), agreeing with Bullet %d\n", ground, entities, agree);
        state.SkipWithError("the picks and Bullet's hits differ");
        return false;
    }
    return true;
}

void BM_PickTarget(benchmark::State& state)
{
    eDemo& demo = Demo();
    if (!CheckPicks(state))
        return;
    Interface::Action::eTarget target;
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            for (const Point2i& pixel : demo.pixels)
                benchmark::DoNotOptimize(demo.control->PickTarget(pixel, target, nullptr, nullptr));
        },
        [&] {
            btVector3 hit;
            for (size_t i = 0; i < demo.rays.size(); ++i)
                benchmark::DoNotOptimize(demo.BulletHit(i, hit));
        });
}

// ---- box selection

struct eCrates
{
    eCrates()
    {
        eDemo& demo = Demo();
        std::mt19937 random(3);
        std::uniform_real_distribution<float> along(-700.0f, 700.0f);
        for (int i = 0; i < kCrates; ++i)
            crates.push_back(eEntitySpawn("crate")
                                 .SetPosition2(demo.centre.x + along(random), demo.centre.y + along(random))
                                 .Spawn());
        // The drag box over the middle of the view.
        const Vector3 a = eSceneControl::PixelToScreen(Point2i{kWidth / 4, kHeight / 4});
        const Vector3 b = eSceneControl::PixelToScreen(Point2i{3 * kWidth / 4, 3 * kHeight / 4});
        box.min = Vector3(std::min(a.x, b.x), std::min(a.y, b.y), 0.0f);
        box.max = Vector3(std::max(a.x, b.x), std::max(a.y, b.y), 1.0f);
        std::vector<Vector3> volume;
        for (eEntity* crate : crates) {
            auto* game = static_cast<eGameEntity*>(crate);
            volume.clear();
            game->GetVolumes().CollectPoints(-1, volume);
            volume.push_back(crate->GetPosition());
            first.push_back(uint32_t(points.size()));
            for (const Vector3& p : volume)
                points.push_back(glm::vec3(p.x, p.y, p.z));
        }
        first.push_back(uint32_t(points.size()));
        // The scene camera as glm matrices: row vectors here, columns there,
        // so the same array is glm's view-projection transposed back.
        const Matrix44& vp = Render::CurrentCamera->GetViewProjection();
        glm::mat4 m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = vp.m[r * 4 + c];
        projection = m;
    }
    // glm::project maps to a viewport; the unit viewport (-1, -1, 2, 2)
    // gives normalised coordinates, depth 0..1 as the box's.
    size_t Bound() const
    {
        const glm::mat4 identity(1.0f);
        const glm::vec4 viewport(-1.0f, -1.0f, 2.0f, 2.0f);
        size_t inside = 0;
        for (size_t i = 0; i + 1 < first.size(); ++i)
            for (uint32_t k = first[i]; k < first[i + 1]; ++k) {
                const glm::vec3 s = glm::projectZO(points[k], identity, projection, viewport);
                if (s.x > box.min.x && s.x < box.max.x && s.y > box.min.y && s.y < box.max.y && s.z > 0.0f &&
                    s.z < 1.0f) {
                    ++inside;
                    break;
                }
            }
        return inside;
    }
    std::vector<eEntity*> crates;
    std::vector<glm::vec3> points;
    std::vector<uint32_t> first;
    glm::mat4 projection{1.0f};
    SceneEditor::eScreenBox box;
};

eCrates& Crates()
{
    static eCrates crates;
    return crates;
}

constexpr uint32_t kBoxFlags = SceneEditor::SelectAnyGameEntity | SceneEditor::SelectKind0Fog |
                               SceneEditor::SelectKind1 | SceneEditor::SelectKind2;

void BM_BoxSelection(benchmark::State& state)
{
    eDemo& demo = Demo();
    eCrates& crates = Crates();
    std::vector<eEntity*> found;
    demo.control->Selection().CollectInBox(found, crates.box, kBoxFlags);
    size_t ours = 0;
    for (eEntity* entity : found)
        ours += entity->GetDefinitionName() == "crate";
    const size_t bound = crates.Bound();
    state.counters["inside"] = double(ours);
    if (ours != bound || ours == 0) {
        std::fprintf(stderr, "box selection found %zu crates, the projection %zu\n", ours, bound);
        state.SkipWithError("the box selection and the projection differ");
        return;
    }
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            found.clear();
            demo.control->Selection().CollectInBox(found, crates.box, kBoxFlags);
            benchmark::DoNotOptimize(found.data());
        },
        [&] { benchmark::DoNotOptimize(crates.Bound()); });
}

BENCHMARK(BM_PickTarget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxSelection)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(argc, argv, {},
                                            {{"pick_target_vs_bullet", "BM_PickTarget", "reference_over_ours"},
                                             {"box_selection_vs_glm_project", "BM_BoxSelection", "reference_over_ours"}});
    if (!g_made)
        return result;
    Scene::InstallManager(nullptr);
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    return result;
}
