// Events per second through a description of three stacked levels, each
// inheriting: level 0 tests a flag and sets another ("if"), level 1 takes a
// random branch ("if" over a drawn condition), level 2 starts a delay that
// replaces its pending call; against a flat table of three std::function
// calls doing the same flag tests, draw and call replacement on plain
// state. What the description pays beyond the table: the dispatch (the
// description looked up through the definition record, the entity held,
// the trace test, the depth guard), the walk down the levels' cells, the
// action objects' virtual calls and their lists, the interned flag bits in
// the handler, and the handler's hand-over at the end.
//
// entity.set parsing and assembly: 500 type blocks (each with its own prop
// and three entries) read into type blocks and 500 descriptions assembled,
// against the structured text reader only tokenising the same text. The
// difference is the building: the blocks, entries and actions allocated,
// the events interned and the props split into tags, and each description's
// assembly (the blocks filed under its tags tested against the key, the
// event table and the name lists built).
//
// Pierce hits per second through the shipped soldier description (the
// demo's entity.set, its "human" block's health_damage_pierce with seven
// effect keys) on a soldier with a vitality, against the same damage
// computed inline over the same damage curve and outcome rules. What the
// description pays: the event dispatch down the soldier's levels, the
// typed action's kind test, the cause, the hit chance test, the difficulty
// hooks, the hit notice to the sensors and extenders (the status bar's
// timer), the vitality's health report and the effect raised by name.
//
// Blast events on 1,000 shipped crates (definition and entity.set from the
// data tree) as a blast wave raises them, through the crate's description
// (an "impulse" with its spreads, then "call" of "smash", which kills and
// queues its named "crumble" delay), against the same impulses applied
// straight to the crates' bodies. The difference: the dispatch, the event
// info, the impulse's eleven spread draws and three random-vector draws,
// its mass and direction arithmetic and the entity interface's checks, and
// the "smash" call with its handler bookkeeping.
//
// Condition evaluations per second through five "if" actions (terrain_fx,
// altitude, hit_side, rand and a flag) on a crate on a heightmap slope,
// against the same terrain, height, side, draw and flag queries called
// directly. What the "if" pays beyond the queries: the action list's loop
// with its destroyed-entity test after each action, each "if"'s walk of its
// branches (the negation, an empty action list run), a virtual Evaluate per
// condition, the info's field bits and entity tested, the territory's
// heightmap test, and the flag condition's test for a handler to make.
#include "bench/RatioReporter.h"

#include "ai/humans/eHuman.h"
#include "ai/interaction/eIA_If.h"
#include "app/velmorand/eStartupTable.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/physics/eBodySimulator.h"
#include "units/extenders/eVitalityExtender.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/eMaterials.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eHeightmapFile.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "io/eIOStreamMemory.h"
#include "geometry/eBoundingObject.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "io/resource/eResource.h"
#include "scene/eSceneQuant.h"
#include "units/weapons/eBullet.h"
#include "units/weapons/eWeaponDamageCurve.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The same draw on both sides: a linear congruential step, top bit.
struct eDraw
{
    uint32_t seed = 12345;
    bool Next()
    {
        seed = seed * 2147001325u + 715136305u;
        return (seed >> 31) != 0;
    }
};
eDraw g_draw;

class eCondition_Rand : public Interaction::eCondition
{
public:
    bool Evaluate(const Interaction::eInfo&) const override { return g_draw.Next(); }
};
Interaction::ConditionRegistration g_rand{"bench_rand", &Interaction::MakeCondition<eCondition_Rand>};

std::string g_entities;
std::string g_effects = "{effects}";
// The crates' physical material, without the renderer's material types.
const char kMaterials[] = "{materials {wood}}";

// A file of the shipped data tree, empty when there is none.
std::string ShippedText(const std::string& path)
{
    std::ifstream file(std::string(TARRINE_SOURCE_DIR) + "/data/resource" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The shipped crate with its bone written inline: its mesh's views need
// the renderer, and the body is the same without them.
const char kBenchCrate[] = "/entity/bench/crate.def";
std::string BenchCrate()
{
    std::string text = ShippedText("/entity/demo/crate.def");
    const std::string skeleton = "{Skeleton \"/mesh/demo/crate.bone\"}";
    const size_t at = text.find(skeleton);
    if (at != std::string::npos)
        text.replace(at, skeleton.size(), "{Skeleton {Bone \"crate\"}}");
    return text;
}

void UseTexts()
{
    eSDLReader::SetFileSource([](const std::string& path, std::string& text) {
        if (path == Interaction::kEntityFile)
            text = g_entities;
        else if (path == Interaction::kEffectsFile)
            text = g_effects;
        else if (path == "/set/material.set")
            text = kMaterials;
        else if (path == kBenchCrate)
            text = BenchCrate();
        else
            text = ShippedText(path);
        return !text.empty();
    });
}

const char kThreeLevels[] = R"({entities
  {"generic" {on "hit" {if "lit" {set "seen"}}}}
  {"wood" {on "hit" {if bench_rand {set "left"} else {set "right"}}}}
  {"crate" {on "hit" {delay 1 "settle" {set "settled"}}}}
})";

struct eWorld
{
    eRefPtr<eGameEntity> crate;
    uint8_t hit = Interaction::kNoEvent;

    eWorld()
    {
        Interaction::RegisterInteractionModule();
        Interaction::RegisterCondition(g_rand);
        const char profiles[] = "{\"default\"}";
        eSDLReader reader(eSDLSource{profiles});
        Entity::ReadColliderProfiles(reader);
        g_entities = kThreeLevels;
        UseTexts();
        Interaction::LoadInteractions();
        crate = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
        crate->SetDefinitionName("crate");
        crate->SendMessage(eEntity::MsgPrototypeCreated);
        crate->GetGeneric().props.Parse("wood crate", ' ');
        const Interaction::eEntityInfo* description = Interaction::DescriptionOf(*crate);
        hit = description ? description->EffectEvent(eTag("hit")) : Interaction::kNoEvent;
        if (hit == Interaction::kNoEvent || description->LevelCount() != 3) {
            std::fprintf(stderr, "the three-level description did not assemble\n");
            std::exit(1);
        }
        crate->CreateInteractionHandler().flags.Set(eInteractionFlags::Register(eTag("lit")));
    }
};

eWorld& World()
{
    static eWorld world;
    return world;
}

void BM_DescriptionEvents(benchmark::State& state)
{
    eWorld& world = World();
    for (auto _ : state) {
        Interaction::eInfo info(world.crate.Get());
        info.RaiseEvent(world.hit);
    }
    if (world.crate->GetInteraction()->Calls().size() != 1)
        state.SkipWithError("the delay did not replace its call");
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DescriptionEvents);

// The same work on plain state.
struct ePlain
{
    uint8_t flags[16] = {};
    struct eCall
    {
        const void* action;
        int32_t due;
    };
    std::vector<eCall> calls;
    std::vector<std::function<void()>> table;

    ePlain()
    {
        flags[0] = 1;
        table.push_back([this] {
            if (flags[0] & 1)
                flags[0] |= 2;
        });
        table.push_back([this] { flags[0] |= g_draw.Next() ? 4 : 8; });
        table.push_back([this] {
            const int32_t due = GetGameTime() + 1000;
            for (eCall& call : calls)
                if (call.action == this) {
                    call.due = due;
                    return;
                }
            calls.push_back({this, due});
        });
    }
};

void BM_FunctionTable(benchmark::State& state)
{
    ePlain plain;
    for (auto _ : state) {
        for (const std::function<void()>& step : plain.table)
            step();
        benchmark::DoNotOptimize(plain.flags);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FunctionTable);

constexpr int kBlocks = 500;

const std::string& ManyBlocks()
{
    static const std::string text = [] {
        std::string t = "{entities\n";
        for (int i = 0; i < kBlocks; ++i) {
            const std::string n = std::to_string(i);
            t += "  {\"wood t" + n + "\"\n    {on \"hit" + n + "\" {if \"lit\" {set \"seen\"} else {delay 1.5 0.5 {con \"x\"}}}}\n" +
                 "    {on spawn {spawn \"debris\" no_normal offset 0 0 4}}\n    {on grounded off overload {call \"hit" + n +
                 "\"}}\n  }\n";
        }
        return t + "}\n";
    }();
    return text;
}

void BM_ParseAndAssemble(benchmark::State& state)
{
    World();
    g_entities = ManyBlocks();
    UseTexts();
    std::vector<eTags> keys(kBlocks);
    for (int i = 0; i < kBlocks; ++i)
        keys[size_t(i)].Parse("wood t" + std::to_string(i) + " d" + std::to_string(i), ' ');
    for (auto _ : state) {
        Interaction::LoadInteractions();
        for (const eTags& key : keys)
            benchmark::DoNotOptimize(Interaction::GetDescription(key));
    }
    if (Interaction::CachedDescriptionCount() != size_t(kBlocks))
        state.SkipWithError("not every definition got its description");
    g_entities = kThreeLevels;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ManyBlocks().size()));
}
BENCHMARK(BM_ParseAndAssemble);

void BM_Tokenise(benchmark::State& state)
{
    const std::string& text = ManyBlocks();
    for (auto _ : state) {
        eSDLReader reader(eSDLSource{text});
        int tokens = 0;
        while (!reader.Peek(SDL::kEnd)) {
            reader.ReadToken(0);
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Tokenise);

// The soldier of the shipped description, with so much health that a hit is
// no wound (nothing is written to the console), given back now and then,
// and a rifle bullet at a quarter of its aiming range.
constexpr float kSoldierHealth = 1.0e7f;
constexpr float kRefill = 5.0e6f;
struct eSoldierWorld
{
    eRefPtr<eHuman> soldier;
    Actor::eVitalityExtender* vitality = nullptr;
    eStuffWeaponBullet::eStuffWeaponBulletParams params;
    Actor::eBullet bullet;
    uint8_t bulletHit = Interaction::kNoEvent;

    eSoldierWorld()
    {
        Velmorand::RunStartupRegistrations();
        const char profiles[] = "{\"default\"}";
        eSDLReader reader(eSDLSource{profiles});
        Entity::ReadColliderProfiles(reader);
        std::ifstream file(std::string(TARRINE_SOURCE_DIR) + "/data/resource" + Interaction::kEntityFile);
        std::stringstream text;
        text << file.rdbuf();
        g_entities = text.str();
        UseTexts();
        Interaction::LoadInteractions();
        soldier = eRefPtr<eHuman>::Adopt(new eHuman());
        soldier->SetDefinitionName("soldier");
        soldier->SendMessage(eEntity::MsgPrototypeCreated);
        soldier->GetGeneric().props.Parse("human", ' ');
        vitality = static_cast<Actor::eVitalityExtender*>(soldier->GetOrCreateExtender(eTag("vitality")));
        vitality->SetMaxHealth(kSoldierHealth);
        vitality->SetHealth(kSoldierHealth);
        params.aimRange = 800.0f;
        params.healthDamage = 30.0f;
        params.projectileDamage = 1.0f;
        bullet.params = &params;
        bullet.flown = 200.0f;
        bullet.start = Vector3(200.0f, 0.0f, 20.0f);
        const Interaction::eEntityInfo* description = Interaction::DescriptionOf(*soldier);
        bulletHit = description ? description->Fixed(Interaction::FixedBulletHit) : Interaction::kNoEvent;
        if (bulletHit == Interaction::kNoEvent || !vitality) {
            std::fprintf(stderr, "the shipped soldier description has no bullet_hit\n");
            std::exit(1);
        }
    }
};

eSoldierWorld& Soldier()
{
    static eSoldierWorld world;
    return world;
}

void BM_PierceHits(benchmark::State& state)
{
    eSoldierWorld& world = Soldier();
    int64_t hits = 0;
    float taken = 0.0f;
    for (auto _ : state) {
        Interaction::eInfo info(world.soldier.Get());
        info.SetBullet(&world.bullet, nullptr);
        info.SetDirection(Vector3(-1.0f, 0.0f, 0.0f));
        const float before = world.vitality->GetHealth();
        info.RaiseEvent(world.bulletHit);
        taken += before - world.vitality->GetHealth();
        ++hits;
        if (world.vitality->GetHealth() < kRefill)
            world.vitality->SetHealth(kSoldierHealth);
    }
    // 31.5 a hit, as the float of a health near 1e7 holds it.
    if (hits > 0 && !(taken / float(hits) > 30.0f && taken / float(hits) < 33.0f))
        state.SkipWithError(("the hits did not take 31.5 health each: " + std::to_string(taken / float(hits))).c_str());
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PierceHits);

// The same damage on plain state: the curve at the flown share of the
// aiming range, the health taken, the outcome position chosen.
void BM_PierceInline(benchmark::State& state)
{
    eSoldierWorld& world = Soldier();
    const eTableFunction& curve = eWeaponDamageCurves::Default().points;
    float health = kSoldierHealth;
    const float maximum = kSoldierHealth;
    int outcomes[7] = {};
    for (auto _ : state) {
        const Actor::eBullet& b = world.bullet;
        const float damage = b.params->healthDamage * b.damageScale * curve.GetLinear(b.flown / b.params->aimRange);
        health -= damage;
        const float ratio = damage / maximum;
        int outcome = 0;
        if (ratio > 0.2f)
            outcome = 2;
        else if (ratio > 0.00001f)
            outcome = 1;
        if (health < 0.0f)
            outcome = 3;
        ++outcomes[outcome];
        if (health < kRefill)
            health = kSoldierHealth;
        benchmark::DoNotOptimize(health);
        benchmark::DoNotOptimize(outcomes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PierceInline);
//
constexpr int kCrates = 1000;

// 1,000 shipped crates standing apart, simulating, with the blast each
// takes: the hit point, the direction from the blast, the energy.
struct eCrates
{
    struct eBlast
    {
        Vector3 point;
        Vector3 direction;
        float energy;
        Vector3 impulse; // what the description gives on average, for the reference
    };
    std::vector<eRefPtr<eGameEntity>> crates;
    std::vector<eBlast> blasts;
    uint8_t event = Interaction::kNoEvent;

    eCrates()
    {
        World();
        RegisterResourceKeywords();
        RegisterBoundingObjectKeywords();
        Bone::RegisterBoneKeywords();
        Entity::RegisterSkeletonKeywords();
        Entity::RegisterEntityModule();
        Entity::RegisterGameEntityModule();
        Scene::RegisterQuant();
        for (int kind = 0; kind < 2; ++kind)
            Scene::GetSpatialStorage(kind)->Init(Box3({-4096, -4096, -1000}, {4096, 4096, 1000}), 2000);
        Entity::LoadColliderProfiles();
        Entity::LoadMaterials();
        Entity::RegisterDefinition(kBenchCrate);
        const auto* prototype = dynamic_cast<const eGameEntity*>(Entity::FindRawEntity("crate"));
        if (!prototype) {
            std::fprintf(stderr, "the shipped crate definition did not load (is data/ built?)\n");
            std::exit(1);
        }
        for (int i = 0; i < kCrates; ++i) {
            eRefPtr<eGameEntity> crate =
                eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
            crate->CopyFrom(*prototype, eResource::AcquireCopy);
            crate->Placement().T = Vector3(float(i % 40) * 50.0f, float(i / 40) * 50.0f, 0.0f);
            crate->Spawn();
            crate->StartSimulation(false, "bench");
            const float a = float(i) * 0.7f;
            const Vector3 d(std::cos(a), std::sin(a), 0.2f);
            const Vector3 point = crate->GetPosition() + Vector3(-d.x * 8.0f, -d.y * 8.0f, 7.0f);
            // up 5, dir 3 (m/s) on 40 kg, as kg m/s x 0.02.
            const float m = crate->GetOwnMass() + crate->GetInventoryMass();
            const Vector3 impulse(m * 3.0f * d.x * 0.02f, m * 3.0f * d.y * 0.02f, m * (3.0f * d.z + 5.0f) * 0.02f);
            blasts.push_back({point, d, 0.5f, impulse});
            crates.push_back(crate);
        }
        Shipped();
        const Interaction::eEntityInfo* description = Interaction::DescriptionOf(*crates.front());
        event = description ? description->Fixed(Interaction::FixedBlast) : Interaction::kNoEvent;
        if (event == Interaction::kNoEvent || !crates.front()->GetSimulator()) {
            std::fprintf(stderr, "the shipped crate has no blast entry or no body\n");
            std::exit(1);
        }
        Restore();
    }
    // The shipped descriptions in place of the three levels, and back.
    static void Shipped()
    {
        g_entities = ShippedText(Interaction::kEntityFile);
        g_effects = ShippedText(Interaction::kEffectsFile);
        Interaction::LoadInteractions();
    }
    static void Restore()
    {
        g_entities = kThreeLevels;
        g_effects = "{effects}";
        Interaction::LoadInteractions();
    }
};

// Kept to the end of the process: the crates' parts outlive the module
// tables that static destruction would tear down first. The definitions go
// before main returns, while the scene's tag index they leave still stands.
eCrates* g_crates = nullptr;
eCrates& Crates()
{
    if (!g_crates)
        g_crates = new eCrates();
    return *g_crates;
}

void BM_BlastEvents(benchmark::State& state)
{
    eCrates& world = Crates();
    eCrates::Shipped();
    // Event numbers are handed out afresh by every load: the blast's as this
    // load names it.
    const Interaction::eEntityInfo* description = Interaction::DescriptionOf(*world.crates.front());
    world.event = description ? description->Fixed(Interaction::FixedBlast) : Interaction::kNoEvent;
    if (world.event == Interaction::kNoEvent) {
        state.SkipWithError("the shipped crate has no blast entry");
        return;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < world.crates.size(); ++i) {
            const eCrates::eBlast& blast = world.blasts[i];
            Interaction::eInfo info(world.crates[i].Get());
            info.SetPosition(blast.point);
            info.SetDirection(blast.direction);
            info.SetNormal(Vector3(-blast.direction.x, -blast.direction.y, -blast.direction.z));
            info.SetVolume(world.crates[i]->GetVolumes().Items().front().get());
            info.SetData(blast.energy);
            info.RaiseEvent(world.event);
        }
    }
    if (!world.crates.back()->GetInteraction() || world.crates.back()->GetInteraction()->Calls().size() != 1)
        state.SkipWithError("the smash did not queue its one crumble");
    eCrates::Restore();
    state.SetItemsProcessed(int64_t(state.iterations()) * kCrates);
}
BENCHMARK(BM_BlastEvents);

void BM_DirectImpulses(benchmark::State& state)
{
    eCrates& world = Crates();
    for (auto _ : state) {
        for (size_t i = 0; i < world.crates.size(); ++i) {
            const eCrates::eBlast& blast = world.blasts[i];
            world.crates[i]->GetSimulator()->ApplyImpulse(blast.point, blast.impulse);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCrates);
}
BENCHMARK(BM_DirectImpulses);

// ---- conditions through "if" against the same queries called directly

// A crate on a slope of 40 x 40 cells, a hit in front of it, a flag set.
struct eConditionWorld
{
    eRefPtr<eGameEntity> crate;
    Interaction::eComplexAction list;
    Interaction::eInfo info;
    int lit = -1;
    eTag grass;

    eConditionWorld()
    {
        World();
        Interaction::RegisterConditions();
        Scene::LoadBuiltInTerrainTypes();
        Terrain::CreateTerritory();
        HeightmapFile::eWriter writer;
        writer.Header(10, 1, 40, 40, 0.0f, 0.0f);
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < 40; ++i)
                writer.Cell(int16_t(i + j), 1, 1);
        eRefPtr<Terrain::eHeightmap> piece = eRefPtr<Terrain::eHeightmap>::Adopt(new Terrain::eHeightmap());
        piece->name = "/bench/slope.hmp";
        IO::eBufferStream stream(writer.bytes.data(), uint32_t(writer.bytes.size()), -1);
        piece->Read(stream);
        Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(0, 0, 0), Matrix34::Identity, nullptr);
        crate = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
        crate->Placement().T = Vector3(200.0f, 150.0f, 400.0f);
        grass = Scene::GetFxName(Scene::GetTerrainType(crate->GetPosition()) >> 8);
        if (grass.IsEmpty()) {
            std::fprintf(stderr, "the slope has no terrain type\n");
            std::exit(1);
        }
        const std::string text = "{if terrain_fx \"" + grass.Str() +
                                 "\"} {if altitude 1} {if hit_side front} {if rand 0.5} {if \"lit\"}";
        eSDLReader reader(eSDLSource{text});
        list.Load(reader);
        lit = eInteractionFlags::Register(eTag("lit"));
        crate->CreateInteractionHandler().flags.Set(lit);
        info = Interaction::eInfo(crate.Get());
        info.SetPosition(Vector3(210.0f, 150.0f, 400.0f));
    }
};

eConditionWorld& ConditionWorld()
{
    static eConditionWorld world;
    return world;
}

void BM_ConditionsThroughIf(benchmark::State& state)
{
    eConditionWorld& world = ConditionWorld();
    for (auto _ : state)
        world.list.Execute(world.info);
    state.SetItemsProcessed(int64_t(state.iterations()) * 5);
}
BENCHMARK(BM_ConditionsThroughIf);

void BM_ConditionsDirect(benchmark::State& state)
{
    eConditionWorld& world = ConditionWorld();
    eGameEntity& crate = *world.crate;
    const Interaction::eInfo& info = world.info;
    for (auto _ : state) {
        int held = 0;
        const Vector3& at = crate.GetPosition();
        held += Scene::GetFxName(Scene::GetTerrainType(at) >> 8) == world.grass;
        const Terrain::eTerritory* territory = Terrain::GetTerritory();
        float ground = territory->GetHeight(at.x, at.y);
        if (Scene::IsWaterPP(Scene::GetTerrainType(at) & 0xFF) && territory->waterLevel > ground)
            ground = territory->waterLevel;
        held += 20.0f + ground < at.z;
        Matrix34 inverse;
        Matrix34::Invert(inverse, crate.GetPlacement());
        held += inverse.TransformPoint(info.position).x > 0.0f;
        held += float(XRnd::Current().Step()) / 16777216.0f < 0.5f;
        held += crate.GetInteraction()->flags.Test(world.lit);
        benchmark::DoNotOptimize(held);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 5);
}
BENCHMARK(BM_ConditionsDirect);

} // namespace

int main(int argc, char** argv)
{
    const int result =
        Bench::RunWithRatios(argc, argv,
                             {{"interaction_events", "BM_DescriptionEvents", "BM_FunctionTable"},
                              {"interaction_entity_set", "BM_ParseAndAssemble", "BM_Tokenise"},
                              {"interaction_blast_events", "BM_BlastEvents", "BM_DirectImpulses"},
                              {"interaction_pierce_hits", "BM_PierceHits", "BM_PierceInline"},
                              {"interaction_conditions", "BM_ConditionsThroughIf", "BM_ConditionsDirect"}});
    if (g_crates) {
        Entity::ClearDefinitions(true);
        World().crate.Reset();
        Scene::ReleaseQuant();
    }
    return result;
}
