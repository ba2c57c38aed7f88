// The cover search on the demo mission's sandbag line and low wall.
//
// - BM_CoverProbes: the outline walker's horizontal probes (seven heights at
//   points along both faces of each obstacle, 1.5 m across it) through the
//   cover probe, against Bullet's btCollisionWorld::rayTest over boxes of
//   the same volumes in a dynamic AABB tree, both sides in each iteration
//   and timed apart; both must give the same answers first.
// - BM_CoverSearchCached against BM_CoverSearchWalked: a soldier's search by
//   the sandbags served from the cover cache, and the same search walking
//   the outlines again (the work the cache saves).
// - BM_CoverPreview against BM_CoverPreviewBullet: the "cover" action's
//   test on one mouse move for a squad of ten by the demo's truck (the mouse
//   ray's trace, the place under it, the squad spread over places around
//   it), against the same ray by Bullet's rayTest over boxes of the scene's
//   volumes and a ground plane, plus a brute-force spread and assignment of
//   the ten over the same candidate places. The reference skips the cover
//   search around the click (validating each place's direction and
//   reach), which is what costs the difference: a bound, not a rival.
// - BM_DrawGhosts: the placement ghosts of one record of 500 points (the
//   demo's barricade ghost) drawn see-through in one pass, against drawing
//   the same bone tree at the same 500 placements by hand (the bound). The
//   difference is the pass's state (alpha and pass flags set and put back),
//   the map's prune of dead records and the cosine and sine of the angle.
// - BM_CoverFigures: the ten cover marker figures of a full ring, one of
//   each pose, posed from the captured templates and drawn, against posing
//   the same ten skeletons through their animation systems with the pose
//   clips each frame and drawing them (the bound: what the templates save).
// Figures on the development machine: probes about 5.0 times Bullet's speed
// (the probe keeps the two volumes of the area in a flat list, Bullet walks
// its tree and builds a callback per ray); the cached search about 3.8
// times the walked one; the preview about 0.96 to 1.0 of its reference (it
// allocates only for the search's own lists: the trace keeps its hit list
// and the spread takes the search's places over; a place its wall turns
// away skips the free-place test, and a wall's verdict serves its
// following sectors; the free-place tests of one gathering read a copy of
// the pyramid's leaves round all its places, walked once, instead of two
// walks a place; the spread takes a root only of a new nearest distance,
// and places left in order by unweighed scores skip the sort).
// What costs the rest, which the reference takes as already done: the
// free-place test of the places that face the click's way (the obstacle
// and unit lists from the copy, the terrain cell, the reservations), about
// a quarter of a move; FindCover's own search round the point (its places, evaluation and bush
// pass); the mouse ray's trace; the gathering from the cache (the sectors
// copied out, places made) and the evaluation with its stored-cover match;
// the spaced choice and the free-member count; the ghosts at
// 1.0 of the bone tree drawn by hand (the pass and the prune are lost in
// the 500 draws, each of which is the bone tree's own work); the figures
// about 1.04 of posing through the animation systems, a figure that says
// little yet: the ring's skeleton copies carry no animation set, so the
// reference's clips play nothing and both sides are the ten draws.
#include "bench/BulletBoxes.h"
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "ai/orders/eAnimationOrders.h"
#include "ai/paths/eCoverCache.h"
#include "ai/paths/eCoverMarkers.h"
#include "animation/eBoneAnimationSystem.h"
#include "ai/paths/eCoverRequest.h"
#include "app/velmorand/eStartupTable.h"
#include "core/eClockTicks.h"
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/eVolume.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/trace/eTraceVolume.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eGhosts.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "render/ePipeline.h"
#include "scene/battle/eScene.h"
#include "entity/eSkeleton.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eCoverProbe.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kU = Cover::LengthUnit;

using BenchGame::Mount;

bool g_made = false;

struct eSegment
{
    Vector3 from, to;
};

struct eField
{
    eField()
    {
        manager = BenchGame::MakeManager(20, false);
        manager->Start("single/demo/demo", "demo", "", true);
        g_made = true;
        // The entities take their places in the storages in the first quants.
        for (int q = 0; q < 3; ++q)
            eQuantControl::Instance().RunQuant();
        for (uint16_t id : {uint16_t(0x8014), uint16_t(0x8015)})
            if (eGameEntity* entity = dynamic_cast<eGameEntity*>(Scene::FindEntityById(id)))
                obstacles.push_back(entity);
        rifleman = dynamic_cast<eGameEntity*>(Scene::FindEntityById(0x8000));
        area = eBoundingBox2(Vector2(900, 1150), Vector2(1100, 1350));
        // Along both faces of each obstacle, 0.35 m off, every 0.1 m, with
        // the walker's seven heights, each probe 1.5 m across the face.
        for (eGameEntity* obstacle : obstacles) {
            const Vector3 at = obstacle->GetPlacement().T;
            for (float side : {-1.0f, 1.0f})
                // Off the grid of the volumes' faces: a segment lying in a
                // face is a tie that each side may call either way.
                for (float x = -2.2f * kU + 1.0f; x <= 2.2f * kU; x += 0.1f * kU)
                    for (float h : Cover::kProbeHeights) {
                        const float y0 = at.y + side * (0.35f * kU + 7.0f);
                        const float ground = Cover::ProbeServices().groundHeight(Vector2(at.x + x, y0));
                        segments.push_back({Vector3(at.x + x, y0, ground + h),
                                            Vector3(at.x + x, y0 - side * 1.5f * kU, ground + h)});
                    }
        }
        BuildBullet();
    }
    void BuildBullet()
    {
        // The volumes as the definitions give them: sandbags 80 x 14 x 20,
        // the low wall 60 x 10 x 10, each standing on its bone.
        const btVector3 halves[2] = {btVector3(40, 7, 10), btVector3(30, 5, 5)};
        for (size_t i = 0; i < obstacles.size(); ++i) {
            // Brought up to date as the probe's query does before reading it.
            Entity::eVolume& volume = *obstacles[i]->GetVolumes().Items().front();
            volume.UpdateWorldTransform();
            const Matrix34& m = volume.GetWorldMatrix();
            shapes.push_back(std::make_unique<btBoxShape>(halves[i]));
            shapes.back()->setMargin(0.0f);
            bullet.Add(shapes.back().get(), m);
        }
        bullet.world->updateAabbs();
    }
    bool BulletHits(const eSegment& s) const
    {
        const btVector3 from(s.from.x, s.from.y, s.from.z), to(s.to.x, s.to.y, s.to.z);
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        bullet.world->rayTest(from, to, callback);
        return callback.hasHit();
    }

    Scene::eManager* manager = nullptr;
    std::vector<eGameEntity*> obstacles;
    eGameEntity* rifleman = nullptr;
    eBoundingBox2 area;
    std::vector<eSegment> segments;
    // Declared before the world, so they outlive it.
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    BenchBullet::eBoxWorld bullet;
};

eField& Field()
{
    static eField field;
    return field;
}

void BM_CoverProbes(benchmark::State& state)
{
    eField& field = Field();
    if (field.obstacles.size() != 2) {
        state.SkipWithError("the demo's sandbags and low wall are missing");
        return;
    }
    const Cover::eProbe probe(Cover::eProbe::kFlags, field.area, nullptr);
    size_t hits = 0;
    for (const eSegment& s : field.segments) {
        const bool ours = probe.HitsSegment(s.from, s.to);
        if (ours != field.BulletHits(s)) {
            std::fprintf(stderr, "disagree at (%g %g %g)-(%g %g %g): ours %d\n", s.from.x, s.from.y, s.from.z, s.to.x,
                         s.to.y, s.to.z, int(ours));
            state.SkipWithError("the probe and Bullet disagree on a segment");
            return;
        }
        hits += ours ? 1 : 0;
    }
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            for (const eSegment& s : field.segments)
                benchmark::DoNotOptimize(probe.HitsSegment(s.from, s.to));
        },
        [&] {
            for (const eSegment& s : field.segments)
                benchmark::DoNotOptimize(field.BulletHits(s));
        });
    state.counters["segments"] = double(field.segments.size());
    state.counters["hits"] = double(hits);
}

void Search(eField& field, bool cached)
{
    Cover::eRequest request(field.rifleman, Vector2(1000, 1320), 3.0f * kU);
    request.use_cache = cached;
    request.evaluate = request.terrain_pass = request.bush_pass = false;
    request.Search();
    benchmark::DoNotOptimize(request.results.data());
}

void BM_CoverSearchCached(benchmark::State& state)
{
    eField& field = Field();
    Search(field, true); // fills the cells
    for (auto _ : state)
        Search(field, true);
}

void BM_CoverSearchWalked(benchmark::State& state)
{
    eField& field = Field();
    for (auto _ : state)
        Search(field, false);
}

// The preview's clock stands still, past the marks' pause, so a mouse held
// still asks the simulation nothing more and shows its marks.
int64_t g_now = 1'000'000'000'000;
int64_t StillClock()
{
    return g_now;
}

// The marks the preview sends, to check the squad's ten are shown.
class eMarksSeen : public eEventable
{
public:
    eMarksSeen() { Subscribe(1067); }
    void OnEvent(eEventMessage& message) override
    {
        count = reinterpret_cast<const std::vector<Cover::ePlace>*>(message.a)->size();
    }
    size_t count = 0;
};

struct eSquadField
{
    eSquadField()
    {
        Field(); // the demo running
        leader = eActor::Cast(Scene::FindEntityById(0x8000));
        truck = Scene::FindEntityById(0x8007);
        if (!leader || !truck || !leader->GetBrain())
            return;
        Interface::Action::LoadActions();
        cover = Interface::Action::FindAction("cover");
        const Vector3 at = truck->GetPosition();
        std::vector<eActor*> members{leader};
        for (int i = 0; i < 9; ++i) {
            eEntitySpawn spawn(leader->GetDefinitionName());
            spawn.SetPosition2(at.x - 160.0f + 40.0f * float(i), at.y - 220.0f);
            eActor* soldier = eActor::Cast(spawn.SpawnHuman());
            if (!soldier)
                continue;
            soldier->SetPlayerIfDifferent(leader->GetPlayer());
            if (!soldier->GetBrain())
                soldier->SetBrain(new Actor::eBrain());
            spawned.push_back(eRefPtr<eActor>(soldier));
            members.push_back(soldier);
        }
        squad = Actor::eSquad::CreateRegistered();
        for (eActor* m : members)
            squad->AddMember(*m);
        squad->SetCommander(leader);
        for (int q = 0; q < 3; ++q)
            eQuantControl::Instance().RunQuant();
        const Vector3 near = at + Vector3(-24, -72, 0);
        target.anchor.SetPoint(near);
        target.rayStart = Vector3(near.x - 150.0f, near.y - 300.0f, near.z + 400.0f);
        target.rayEnd = near + (near - target.rayStart) * 0.25f;
        // The first move asks for the cover data there.
        SetClockSource(&StillClock);
        if (cover)
            cover->CanPerform(0, leader, target);
        for (int q = 0; q < 3; ++q)
            eQuantControl::Instance().RunQuant();
        // The mouse arrives with the data there, then rests past the pause.
        if (cover)
            cover->CanPerform(0, leader, target);
        g_now += MsToTicks(1000.0f);
        // The reference's world: every volume of the scene's entities by
        // the truck, as boxes around their supports, and the ground.
        for (uint16_t id = 0x8000; id < 0x8100; ++id) {
            eGameEntity* entity = dynamic_cast<eGameEntity*>(Scene::FindEntityById(id));
            if (!entity || (entity->GetPosition() - at).Length() > 800.0f)
                continue;
            for (auto& volume : entity->GetVolumes().Items()) {
                if (!volume || !volume->GetShape())
                    continue;
                volume->UpdateWorldTransform();
                const TraceVolume::eConvex& shape = *volume->GetShape();
                const Vector3 hi(shape.Support(Vector3(1, 0, 0)).x, shape.Support(Vector3(0, 1, 0)).y,
                                 shape.Support(Vector3(0, 0, 1)).z);
                const Vector3 lo(shape.Support(Vector3(-1, 0, 0)).x, shape.Support(Vector3(0, -1, 0)).y,
                                 shape.Support(Vector3(0, 0, -1)).z);
                Matrix34 m = volume->GetWorldMatrix();
                const Vector3 mid = (hi + lo) * 0.5f;
                m.T = m.T + m.X * mid.x + m.Y * mid.y + m.Z * mid.z;
                const Vector3 half = (hi - lo) * 0.5f;
                shapes.push_back(std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z)));
                shapes.back()->setMargin(0.0f);
                bullet.Add(shapes.back().get(), m);
            }
        }
        const float ground = Cover::ProbeServices().groundHeight(Vector2(near.x, near.y));
        plane = std::make_unique<btStaticPlaneShape>(btVector3(0, 0, 1), ground);
        Matrix34 identity = Matrix34::Identity;
        bullet.Add(plane.get(), identity);
        bullet.world->updateAabbs();
        // The candidates the spread chooses among, found once.
        Cover::ePlace place;
        if (Cover::FindCover(place, leader, Vector2(near.x, near.y), 1)) {
            Cover::eRequest request(leader, place.position, 140.0f);
            request.ignore_own_reservation = true;
            request.reach_factor = 3.0f;
            if (request.Search())
                candidates = request.results;
        }
    }
    // The brute-force reference: the ray by Bullet, then ten places spaced
    // 30 apart chosen greedily and the closest (member, place) pairs first.
    size_t Reference()
    {
        const btVector3 from(target.rayStart.x, target.rayStart.y, target.rayStart.z),
            to(target.rayEnd.x, target.rayEnd.y, target.rayEnd.z);
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        bullet.world->rayTest(from, to, callback);
        if (!callback.hasHit() || candidates.empty())
            return 0;
        std::vector<Vector2> left, taken{candidates.front().position};
        for (size_t i = 1; i < candidates.size(); ++i)
            left.push_back(candidates[i].position);
        while (taken.size() < 10 && !left.empty()) {
            size_t best = 0;
            float bestError = std::numeric_limits<float>::max();
            for (size_t c = 0; c < left.size(); ++c) {
                float nearest = std::numeric_limits<float>::max();
                for (const Vector2& t : taken)
                    nearest = std::min(nearest, (left[c] - t).Length());
                if (std::fabs(nearest - 30.0f) < bestError) {
                    bestError = std::fabs(nearest - 30.0f);
                    best = c;
                }
            }
            taken.push_back(left[best]);
            left.erase(left.begin() + long(best));
        }
        std::vector<Vector2> at;
        for (const auto& s : spawned)
            at.push_back(Vector2(s->GetPosition().x, s->GetPosition().y));
        size_t assigned = 0;
        taken.erase(taken.begin());
        while (!at.empty() && !taken.empty()) {
            size_t bm = 0, bp = 0;
            float best = std::numeric_limits<float>::max();
            for (size_t m = 0; m < at.size(); ++m)
                for (size_t p = 0; p < taken.size(); ++p)
                    if (const float d = (at[m] - taken[p]).Length(); d < best) {
                        best = d;
                        bm = m;
                        bp = p;
                    }
            at.erase(at.begin() + long(bm));
            taken.erase(taken.begin() + long(bp));
            ++assigned;
        }
        return assigned;
    }

    eActor* leader = nullptr;
    eGameEntity* truck = nullptr;
    Interface::Action::eGeneric* cover = nullptr;
    Actor::eSquad* squad = nullptr;
    std::vector<eRefPtr<eActor>> spawned;
    Interface::Action::eTarget target;
    std::vector<Cover::ePlace> candidates;
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::unique_ptr<btStaticPlaneShape> plane;
    BenchBullet::eBoxWorld bullet;
};

eSquadField& SquadField()
{
    static eSquadField field;
    return field;
}

void BM_CoverPreview(benchmark::State& state)
{
    eSquadField& field = SquadField();
    {
        eMarksSeen seen;
        if (!field.cover || field.spawned.size() != 9 || !field.cover->CanPerform(0, field.leader, field.target) ||
            seen.count != 10) {
            std::fprintf(stderr, "marks: %zu\n", seen.count);
            state.SkipWithError("no cover preview of ten marks for the squad by the truck");
            return;
        }
    }
    const size_t assigned = field.Reference();
    if (assigned == 0) {
        state.SkipWithError("the reference finds no hit or no places");
        return;
    }
    Bench::TimeInterleaved(
        state, 1, [&] { benchmark::DoNotOptimize(field.cover->CanPerform(0, field.leader, field.target)); },
        [&] { benchmark::DoNotOptimize(field.Reference()); });
    state.counters["marks"] = 10;
    state.counters["candidates"] = double(field.candidates.size());
    state.counters["assigned"] = double(assigned);
}

void BM_DrawGhosts(benchmark::State& state)
{
    eField& field = Field();
    auto record = std::make_unique<Interface::Action::ePreview>();
    record->definition = Interface::Action::GhostName("barricade");
    record->angle = 0.3f;
    const Vector3 at = field.rifleman ? field.rifleman->GetPosition() : Vector3(1000, 1200, 0);
    for (int i = 0; i < 500; ++i)
        record->points.push_back(at + Vector3(float(i % 25) * 30.0f, float(i / 25) * 30.0f, 0.0f));
    Interface::Action::ePreview* ghost = record.get();
    static int key;
    Interface::Action::AttachGhost(&key, std::move(record));
    Render::ePipeline pipeline(true);
    Interface::Action::DrawGhosts(&pipeline);
    pipeline.ClearLayers();
    if (!Interface::Action::FindGhost(&key) || !ghost->model) {
        Interface::Action::DetachGhost(&key);
        state.SkipWithError("the barricade ghost has no model");
        return;
    }
    eSkeleton& model = *ghost->model;
    const std::vector<Vector3> points = ghost->points;
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            Interface::Action::DrawGhosts(&pipeline);
            pipeline.ClearLayers();
        },
        [&] {
            const float c = std::cos(0.3f), s = std::sin(0.3f);
            Matrix34 world = Matrix34::Identity;
            world.X = Vector3(c, s, 0.0f);
            world.Y = Vector3(-s, c, 0.0f);
            for (const Vector3& p : points) {
                world.T = p;
                model.SetLocalMatrix(world);
                model.Draw(&pipeline);
            }
            pipeline.ClearLayers();
        });
    Interface::Action::DetachGhost(&key);
    state.counters["points"] = 500;
}

// The ten figures: a type of each pose and then some, on open ground by the rifleman.
void BM_CoverFigures(benchmark::State& state)
{
    eField& field = Field();
    const Vector3 at = field.rifleman ? field.rifleman->GetPosition() + Vector3(0, 150, 0) : Vector3(1000, 1200, 0);
    const int32_t types[Cover::kFigureRing] = {
        Cover::TypeHideStand, Cover::TypeLookLeft, Cover::TypeLookRight, Cover::TypeSnipeCover, Cover::TypeSquatLie,
        Cover::TypeOpenLie,   Cover::TypeBushStand, Cover::TypeHideSquat, Cover::TypeBushLie,   Cover::TypeLook2Way,
    };
    std::vector<Cover::eMarker> markers;
    for (int i = 0; i < Cover::kFigureRing; ++i) {
        Cover::eMarker marker;
        marker.type = types[i];
        marker.position = at + Vector3(float(i % 5) * 30.0f, float(i / 5) * 30.0f, 0.0f);
        marker.angle = 0.3f * float(i);
        markers.push_back(marker);
    }
    Render::ePipeline pipeline(true);
    std::vector<eSkeleton*> skeletons;
    for (const Cover::eMarker& marker : markers) {
        if (!marker.Draw(&pipeline, 1.0f))
            break;
        skeletons.push_back(Cover::LastFigure());
    }
    pipeline.ClearLayers();
    if (skeletons.size() != markers.size()) {
        state.SkipWithError("the ring drew fewer than ten figures");
        return;
    }
    struct eClip { const char* name; bool lean; };
    auto clipOf = [](int32_t type) -> eClip {
        switch (Cover::TypeTemplate(type)) {
        case Cover::TemplateSquat: return {"pose_squat_assault-fire_rifle", false};
        case Cover::TemplateLie: return {"pose_lie_gun", false};
        case Cover::TemplateLeanLeft: return {"llook_stealth_gun", true};
        case Cover::TemplateLeanRight: return {"rlook_stealth_gun", true};
        case Cover::TemplateSnipe: return {"pose_snipe_gun", false};
        default: return {"pose_stand_assault-fire_rifle_down", false};
        }
    };
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            for (const Cover::eMarker& marker : markers)
                marker.Draw(&pipeline, 1.0f);
            pipeline.ClearLayers();
        },
        [&] {
            for (size_t i = 0; i < markers.size(); ++i) {
                eSkeleton& skeleton = *skeletons[i];
                const eClip clip = clipOf(markers[i].type);
                // The soldier's clips sit on the bone file's root under the skeleton.
                if (Bone::eAnimationSystem* animation = Order::AnimationsOf(&skeleton)) {
                    if (clip.lean)
                        animation->SkipToEnd(eTag(clip.name), 0x4400);
                    else
                        animation->Play(eTag(clip.name), 1, 1.0f, 0);
                }
                skeleton.SetWorldMatrix(Cover::MarkerRoot(markers[i].type, markers[i].position, markers[i].angle));
                skeleton.Draw(&pipeline);
            }
            pipeline.ClearLayers();
        });
    state.counters["figures"] = double(markers.size());
}

BENCHMARK(BM_CoverFigures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawGhosts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoverPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoverProbes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoverSearchCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoverSearchWalked)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(argc, argv, {{"cover_search_cache_vs_walk", "BM_CoverSearchCached", "BM_CoverSearchWalked"}},
                                            {{"cover_probes_vs_bullet", "BM_CoverProbes", "reference_over_ours"},
                                             {"cover_preview_vs_bullet", "BM_CoverPreview", "reference_over_ours"},
                                             {"draw_ghosts_vs_bone_tree", "BM_DrawGhosts", "reference_over_ours"},
                                             {"cover_figures_vs_animation_poses", "BM_CoverFigures", "reference_over_ours"}});
    if (!g_made)
        return result;
    SetClockSource(nullptr);
    Interface::Action::ReleaseActions();
    Scene::InstallManager(nullptr);
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    return result;
}
