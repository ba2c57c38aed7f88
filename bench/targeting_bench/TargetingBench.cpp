// The target selection: a selector of one group whose select lists each
// hold one class term (5, 15 or 30 distinct terms) and whose sort is by
// distance, over 8, 64 or 255 sensed subjects of which about half match,
// against the bound of a plain filter over the same class tags (each
// subject taken by the first list it matches, in list order) followed by
// std::stable_sort on the same squared distances. Both sides start from the
// same subject list each call and must give the same order.
//
// What costs the difference (about 4x): each subject becomes a candidate;
// each list asks its term through two calls (the cached test, then the
// evaluation by the term's kind, through the subject's relation word and
// its actor), writing the known and result bits into the candidate so that
// the sort's lists can read them again; the pool closes up once per group;
// the distance is measured into each candidate's cache before the sort;
// the candidates the sort moves are half again the plain side's records;
// and each kept subject's score goes into its state word. The plain side
// knows there is one class term per list and compares two tag pointers.
//
// The fire control: 20 of the demo's truck guns, each with four rifle
// places, a gunner and rounds in its box, under the vehicle brain with the
// same 50 sensed subjects (infantry, vehicles and unclassified ones 30 to
// 50 m east of them), against the bound of the plain ammunition queries of
// the same vehicle, slot and subject pairs: each subject in order asks every
// slot not yet taken, the best answer takes its slot. Before timing both
// sides must assign the same subject to each slot (60 of the 80 slots take
// one, "slots_taken"; a slot at its turn limit takes none). The game time
// stands still, so the guns stay between bursts and each chosen slot aims.
//
// What costs the difference (about 125x): nearly all of it is the aim test
// (the weapon aimer's CheckAim, about 0.8 us, through the mount's turn and
// elevation) that ChooseGunSlot makes for every slot not yet taken and
// every subject, so that a gun at its limit gives way to another; the bound
// takes those answers as known, worked out once before timing. The
// ammunition queries themselves cost both sides alike; the engagement test
// over the slots for each subject and the aiming Attack of each chosen slot
// come to a few per cent.
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "ai/brains/eTargetSelector.h"
#include "ai/brains/eVehicleBrain.h"
#include "entity/eEntitySpawn.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"
#include "app/velmorand/eStartupTable.h"
#include "data/eSDLReader.h"
#include "units/actor/eActor.h"
#include "units/sensing/eActorSensor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Actor::eSensorSubject;

struct eSetup
{
    eRefPtr<eActor> shooter;
    std::vector<eRefPtr<eActor>> actors;
    std::vector<std::unique_ptr<eSensorSubject>> owned;
    std::vector<eSensorSubject*> subjects;
    std::vector<eTag> terms;

    eSetup(int count, int termCount)
    {
        std::string text = "{selector {group";
        for (int t = 0; t < termCount; ++t) {
            text += " {select {class \"c" + std::to_string(t) + "\"}}";
            terms.emplace_back(("c" + std::to_string(t)).c_str());
        }
        text += " {sort distance}}}";
        eTargetSelector::ClearAll();
        eSDLReader reader(eSDLSource{text});
        eTargetSelector::LoadList(reader);

        shooter = eRefPtr<eActor>::Adopt(new eActor());
        std::mt19937 random(7);
        std::uniform_real_distribution<float> where(-4000.0f, 4000.0f);
        for (int i = 0; i < count; ++i) {
            eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
            // Twice as many classes as terms: about half the subjects match.
            const int cls = int(random() % uint32_t(2 * termCount));
            eSDLReader load(eSDLSource{"{TargetClass \"c" + std::to_string(cls) + "\"}"});
            actor->Load(load);
            // A few share a distance, so that the stable order shows.
            const Vector3 at(i % 7 == 0 ? 100.0f : where(random), i % 7 == 0 ? 0.0f : where(random), 0.0f);
            actor->Placement().T = at;
            owned.emplace_back(new eSensorSubject());
            eSensorSubject& s = *owned.back();
            s.actor = actor.Get();
            s.entity = actor.Get();
            s.position = at;
            s.state = eSensorSubject::SF_POSITION | eSensorSubject::SF_SEEN;
            s.relation = eSensorSubject::RF_CLASSIFIED | eSensorSubject::RF_THREAT;
            subjects.push_back(&s);
            actors.push_back(actor);
        }
    }
    ~eSetup() { eTargetSelector::ClearAll(); }
};

struct ePlain
{
    eSensorSubject* subject;
    float distance;
};

// The bound: the same filter and order on plain fields.
void PlainSelect(const eSetup& setup, std::vector<eSensorSubject*>& out, std::vector<ePlain>& scratch,
                 std::vector<char>& taken)
{
    const Vector3& from = setup.shooter->GetPosition();
    scratch.clear();
    taken.assign(setup.subjects.size(), 0);
    for (const eTag& term : setup.terms)
        for (size_t i = 0; i < setup.subjects.size(); ++i) {
            eSensorSubject* s = setup.subjects[i];
            if (taken[i] || s->actor->GetTargetClass() != term)
                continue;
            taken[i] = 1;
            const Vector3 d = s->position - from;
            scratch.push_back({s, d.x * d.x + d.y * d.y + d.z * d.z});
        }
    std::stable_sort(scratch.begin(), scratch.end(),
                     [](const ePlain& a, const ePlain& b) { return a.distance < b.distance; });
    out.clear();
    for (const ePlain& p : scratch)
        out.push_back(p.subject);
}

void BM_SelectVersusStableSort(benchmark::State& state)
{
    eSetup setup(int(state.range(0)), int(state.range(1)));
    std::vector<eSensorSubject*> ours, plain;
    std::vector<ePlain> scratch;
    std::vector<char> taken;
    ours = setup.subjects;
    eTargetSelector::SelectTargets(ours, *setup.shooter);
    PlainSelect(setup, plain, scratch, taken);
    if (ours != plain || ours.empty()) {
        state.SkipWithError("the selection and the plain filter disagree");
        return;
    }
    Bench::TimeInterleaved(
        state, 64,
        [&] {
            ours = setup.subjects;
            eTargetSelector::SelectTargets(ours, *setup.shooter);
            benchmark::DoNotOptimize(ours.data());
        },
        [&] {
            PlainSelect(setup, plain, scratch, taken);
            benchmark::DoNotOptimize(plain.data());
        });
}

BENCHMARK(BM_SelectVersusStableSort)->ArgsProduct({{8, 64, 255}, {5, 15, 30}})->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

constexpr int kVehicles = 20;
constexpr int kSlots = 4;
constexpr int kSubjects = 50;
constexpr uint16_t kDemoGun = 0x8011;
constexpr uint16_t kDemoRifleman = 0x8001;

BenchGame::eLazyDemo g_demo(20);

// A subject and the slot it took.
struct eAssignment
{
    int slot;
    int subject;
    bool operator==(const eAssignment&) const = default;
};

struct eFireSetup
{
    std::vector<eRefPtr<eActor>> guns;
    std::vector<eRefPtr<eActor>> gunners;
    std::vector<Actor::eVehicleBrain*> brains;
    std::vector<eRefPtr<eActor>> actors;
    std::vector<std::unique_ptr<eSensorSubject>> owned;
    std::vector<eSensorSubject*> subjects;
    // By brain, slot and subject: the gun can turn onto the subject. The
    // brain asks it every time; the bound takes it as known.
    std::vector<std::vector<char>> aimable;
    std::string error;
    bool ok = false;

    bool Fail(const std::string& why)
    {
        error = why;
        return false;
    }

    static float Ground(float x, float y) { return Terrain::GetTerritory()->GetHeight(x, y); }

    bool Make()
    {
        g_demo.Manager();
        // The selection bench above left its own rules.
        eTargetSelector::LoadAll();
        const eActor* demoGun = eActor::Cast(Scene::FindEntityById(kDemoGun));
        const eActor* rifleman = eActor::Cast(Scene::FindEntityById(kDemoRifleman));
        if (!demoGun || !rifleman)
            return Fail("the demo has no truck gun or rifleman");
        if (!Scene::LinkServices().linkToPlace)
            return Fail("no link service");
        // An open field east of the village.
        const float left = 2600.0f, bottom = 2800.0f;
        for (int v = 0; v < kVehicles; ++v) {
            const float x = left + 60.0f * float(v % 5), y = bottom + 60.0f * float(v / 5);
            eEntity* spawned = eEntitySpawn(demoGun->GetDefinitionName()).SetPosition2(x, y).SpawnActor();
            eActor* gun = spawned ? static_cast<eActor*>(spawned) : nullptr;
            if (!gun)
                return Fail("the truck gun does not spawn");
            guns.emplace_back(gun);
            // Three more places beside the definition's, each with its rifle.
            std::string places;
            for (int p = 1; p < kSlots; ++p)
                places += "{Place \"mg" + std::to_string(p) +
                          "\" {Rotate} {LinkBone \"mg\"} {Gunner \"gunner\"} {Charger} {Barrels 2}}";
            eSDLReader weaponry(eSDLSource{places});
            gun->GetWeaponry().Load(weaponry);
            std::string inventory;
            for (int p = 1; p < kSlots; ++p)
                inventory += "{weapon \"mg" + std::to_string(p) + "\"}";
            inventory += "{box {size 24 8} {weight 400}";
            for (int p = 0; p < kSlots; ++p)
                inventory += " {item \"rifle weapon\" {cell " + std::to_string(6 * p) + " 0} {user \"" +
                             (p == 0 ? std::string("mg") : "mg" + std::to_string(p)) + "\"}}";
            for (int p = 0; p < kSlots; ++p)
                inventory += " {item \"bullet9 ammo\" 60 {cell " + std::to_string(6 * p) + " 4}}";
            inventory += "}";
            eSDLReader items(eSDLSource{inventory});
            Inventory::eManager* manager = Inventory::eManager::OfEntity(gun);
            if (!manager || manager == &Inventory::eManager::SharedEmpty())
                return Fail("the truck gun has no inventory");
            manager->Load(items);
            // The holders find their places and hand the rifles over.
            gun->NotifyExtenders(eGameEntity::EventRefresh);
            gun->GetWeaponry().RebuildWeapons();
            eEntity* man = eEntitySpawn(rifleman->GetDefinitionName()).SetPosition2(x + 20.0f, y).SpawnHuman();
            if (!man)
                return Fail("the rifleman does not spawn");
            gunners.emplace_back(static_cast<eActor*>(man));
            Scene::LinkServices().linkToPlace(*gunners.back(), *gun, 0);
            auto* brain = dynamic_cast<Actor::eVehicleBrain*>(Actor::eBrain::Create(eTag("vehicle")));
            if (!brain)
                return Fail("no vehicle brain");
            gun->SetBrain(brain);
            brain->Bind();
            brain->Start();
            brains.push_back(brain);
        }
        // The subjects east of the guns, a third of each class.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> east(600.0f, 1000.0f), north(-200.0f, 400.0f);
        const char* classes[] = {"infantry", "vehicle", "infantry"};
        for (int i = 0; i < kSubjects; ++i) {
            eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
            eSDLReader load(eSDLSource{std::string("{TargetClass \"") + classes[i % 3] + "\"}"});
            actor->Load(load);
            const float x = left + east(random), y = bottom + north(random);
            const Vector3 at(x, y, Ground(x, y) + 20.0f);
            actor->Placement().T = at;
            owned.emplace_back(new eSensorSubject());
            eSensorSubject& s = *owned.back();
            s.actor = actor.Get();
            s.entity = actor.Get();
            s.position = at;
            s.state = eSensorSubject::SF_POSITION | eSensorSubject::SF_SEEN;
            // Every fifth is not classified: it is asked as "unknown".
            s.relation = eSensorSubject::RF_THREAT | (i % 5 == 4 ? 0u : uint32_t(eSensorSubject::RF_CLASSIFIED));
            subjects.push_back(&s);
            actors.push_back(actor);
        }
        // A few seconds of the game: the gunners take their seats, the
        // rifles load.
        for (int q = 0; q < 100; ++q)
            eQuantControl::Instance().RunQuant();
        // Loaded from the box by hand: the brain lists only the rounds in the
        // rifle, not the box's.
        int found = 0;
        for (eRefPtr<eActor>& gun : guns)
            for (Actor::eWeapon* weapon : gun->GetWeaponry().GetWeapons()) {
                const eStuffWeapon* description = weapon->GetDescription();
                Inventory::eLocation from = Inventory::eLocation::AtBox(Inventory::GetBox(gun.Get()));
                if (description && from.NextMatchingItem(description->filling)) {
                    ++found;
                    weapon->GetAmmo().LoadFrom(from);
                }
            }
        for (int q = 0; q < 250; ++q)
            eQuantControl::Instance().RunQuant();
        if (found != kVehicles * kSlots)
            return Fail("the guns' boxes have no rounds for their rifles");
        for (Actor::eVehicleBrain* brain : brains) {
            brain->Update();
            brain->crewInDanger = false;
            brain->targets = subjects;
            if (brain->gunSlots.size() != size_t(kSlots))
                return Fail("a gun has " + std::to_string(brain->gunSlots.size()) + " weapon slots, not 4");
            for (const Actor::eVehicleBrain::eGunSlot& slot : brain->gunSlots)
                if (!slot.weapon->GetAmmo().GetSupplyItem() || !slot.ammoKinds[0].stuff)
                    return Fail("a gun's weapon is not loaded");
            std::vector<char>& can = aimable.emplace_back(size_t(kSlots * kSubjects), 0);
            for (int k = 0; k < kSlots; ++k)
                for (int i = 0; i < kSubjects; ++i) {
                    int32_t chain = 0;
                    can[size_t(k * kSubjects + i)] =
                        brain->gunSlots[size_t(k)].weapon->GetAimer().CheckAim(eTarget(subjects[size_t(i)]->position),
                                                                               chain, 0) !=
                        Actor::Weapon::eWeaponAimer::NotAimedAtLimit;
                }
        }
        return true;
    }

};

// Made once, on the demo's first start; the scene's unload takes the guns.
std::unique_ptr<eFireSetup> g_fire;

// The bound: the plain queries of the pairs FireControl asks, the best
// answer taking its slot.
int PlainAssign(const Actor::eVehicleBrain& brain, const std::vector<eSensorSubject*>& subjects,
                const std::vector<char>& aimable, std::vector<eAssignment>& out)
{
    out.clear();
    bool taken[kSlots] = {};
    int answered = 0;
    const eActor* owner = brain.owner;
    for (size_t i = 0; i < subjects.size(); ++i) {
        int best = -1, bestSlot = -1;
        for (int k = 0; k < kSlots; ++k) {
            if (taken[k] || !aimable[size_t(k) * subjects.size() + i])
                continue;
            const Actor::eVehicleBrain::eGunSlot& slot = brain.gunSlots[size_t(k)];
            for (const Actor::eVehicleBrain::eAmmoKind& kind : slot.ammoKinds) {
                if (!kind.stuff)
                    break;
                const eTargetSelectAmmoChoice* answer =
                    eTargetSelectAmmo::eQuery(slot.weapon, kind.stuff, owner, subjects[i]).Choose();
                if (answer && answer->priority >= 0 && answer->priority > best) {
                    best = answer->priority;
                    bestSlot = k;
                }
            }
        }
        if (bestSlot >= 0) {
            taken[bestSlot] = true;
            out.push_back({bestSlot, int(i)});
            ++answered;
        }
    }
    return answered;
}

// What FireControl assigned: each slot's weapon aims at one subject's spot.
void OursAssigned(const Actor::eVehicleBrain& brain, const std::vector<eSensorSubject*>& subjects,
                  std::vector<eAssignment>& out)
{
    out.clear();
    for (size_t i = 0; i < subjects.size(); ++i)
        for (int k = 0; k < kSlots; ++k) {
            const Actor::eWeapon& weapon = *brain.gunSlots[size_t(k)].weapon;
            const Vector3 at = weapon.GetTarget().GetPosition();
            const Vector3 d = at - subjects[i]->position;
            if (weapon.HasTarget() && d.x * d.x + d.y * d.y + d.z * d.z < 1e-4f)
                out.push_back({k, int(i)});
        }
}

void BM_FireControlVersusAmmoQueries(benchmark::State& state)
{
    if (!g_fire) {
        g_fire = std::make_unique<eFireSetup>();
        g_fire->ok = g_fire->Make();
    }
    eFireSetup& setup = *g_fire;
    if (!setup.ok) {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    std::vector<eAssignment> ours, plain;
    int assigned = 0;
    for (size_t b = 0; b < setup.brains.size(); ++b) {
        Actor::eVehicleBrain* brain = setup.brains[b];
        // Twice: the second call finds the guns as the first left them.
        brain->FireControl();
        brain->FireControl();
        OursAssigned(*brain, setup.subjects, ours);
        std::sort(ours.begin(), ours.end(),
                  [](const eAssignment& a, const eAssignment& b) { return a.subject < b.subject; });
        const int taken = PlainAssign(*brain, setup.subjects, setup.aimable[b], plain);
        assigned += taken;
        if (taken == 0 || ours != plain) {
            static std::string why;
            why = "gun " + std::to_string(b) + ": the fire control and the plain queries assign different pairs:";
            for (const eAssignment& a : ours)
                why += " " + std::to_string(a.slot) + ":" + std::to_string(a.subject);
            why += " against";
            for (const eAssignment& a : plain)
                why += " " + std::to_string(a.slot) + ":" + std::to_string(a.subject);
            state.SkipWithError(why.c_str());
            return;
        }
    }
    Bench::TimeInterleaved(
        state, 8,
        [&] {
            for (Actor::eVehicleBrain* brain : setup.brains)
                brain->FireControl();
        },
        [&] {
            for (size_t b = 0; b < setup.brains.size(); ++b) {
                PlainAssign(*setup.brains[b], setup.subjects, setup.aimable[b], plain);
                benchmark::DoNotOptimize(plain.data());
            }
        });
    state.counters["slots_taken"] = assigned;
}

BENCHMARK(BM_FireControlVersusAmmoQueries)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Velmorand::RunStartupRegistrations();
    std::vector<Bench::RatioCounter> counters;
    for (int n : {8, 64, 255})
        for (int t : {5, 15, 30})
            counters.push_back({"select_" + std::to_string(n) + "x" + std::to_string(t) + "_vs_stable_sort",
                                "BM_SelectVersusStableSort/" + std::to_string(n) + "/" + std::to_string(t),
                                "reference_over_ours"});
    counters.push_back(
        {"fire_control_20x4x50_vs_ammo_queries", "BM_FireControlVersusAmmoQueries", "reference_over_ours"});
    const int result = Bench::RunWithRatios(argc, argv, {}, counters);
    std::fflush(stdout);
    g_fire.reset();
    g_demo.Release();
    Velmorand::RunStartupReleases();
    return result;
}
