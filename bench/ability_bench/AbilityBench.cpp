// Every reader of a soldier's abilities asks one query: the perks are
// walked in order to the first entry of the kind that applies. Here 1,000
// soldiers with ten perks each ask for the kind held by their last perk,
// against the bound of a plain loop over ten {kind, value} records; and
// the weapon choice of one soldier over a 24-item box against the bound of
// asking the ammunition rules directly for each weapon's rounds.
//
// What costs the difference in the choice: each candidate's skill walks the
// breed's perks, an emptied weapon looks for a magazine in the box, and the
// items that are neither weapons nor throwables are tested and passed over.
#include "bench/RatioReporter.h"

#include "ai/brains/eTargetSelector.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eWeaponChoice.h"
#include "ai/humans/eHumanAbilities.h"
#include "ai/humans/eHumanBreeds.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eDDATypeRegistry.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/sensing/eActorSensor.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSoldiers = 1000;
constexpr int kPerks = 10;

const char kAbilities[] = "{avoidance {level \"a\" {fire 0.5}}} {melee {level \"a\" {agility 1}}}"
                          " {health {level \"a\" 1.1}} {stamina {level \"a\" 1}}"
                          " {weapon {item \"rifle\"} {level \"a\" {default {accuracy 1}}}}"
                          " {tough from \"health\" {level \"a\" 1.2}} {strong from \"power\" {level \"a\" 1.3}}";
const char kPerksText[] = "{perks {avoidance \"a\"} {melee \"a\"} {health \"a\"} {stamina \"a\"} {weapon \"a\"}"
                          " {speed 1.1} {stealth} {vision \"x\"} {tough \"a\"} {strong \"a\"}}";

std::vector<eRefPtr<eHuman>>& Soldiers()
{
    static std::vector<eRefPtr<eHuman>> soldiers = [] {
        DDA::RegisterDataTypes();
        Human::RegisterAbilityKinds();
        Human::LoadAbilities();
        eSDLReader abilities(eSDLSource{kAbilities});
        Human::LoadAbilityBlocks(abilities);
        auto* breed = new Human::eBreed();
        breed->name = eTag("bench");
        Human::Breeds().Append(breed);
        eSDLReader perks(eSDLSource{kPerksText});
        DDA::Load(*breed, perks);
        Human::NoteBreedsChanged();
        std::vector<eRefPtr<eHuman>> made;
        for (int i = 0; i < kSoldiers; ++i) {
            made.push_back(eRefPtr<eHuman>::Adopt(new eHuman()));
            made.back()->AssignBreedName(eTag("bench"));
        }
        return made;
    }();
    return soldiers;
}

void BM_AbilityQuery(benchmark::State& state)
{
    std::vector<eRefPtr<eHuman>>& soldiers = Soldiers();
    if (soldiers.front()->GetAbilities().Size() != size_t(kPerks)) {
        state.SkipWithError("the perks did not load");
        return;
    }
    // The last perk is a Power one: every query walks all ten.
    float sum = 0.0f;
    for (auto _ : state) {
        for (const eRefPtr<eHuman>& soldier : soldiers) {
            Human::eParams_Power power;
            soldier->GetAbilities().Query(Human::eAbilities::KindPower, *soldier, power);
            sum += power.value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSoldiers);
}
BENCHMARK(BM_AbilityQuery);

struct ePlainPerk
{
    int kind;
    float value;
};

void BM_PlainPerkLoop(benchmark::State& state)
{
    std::vector<std::vector<ePlainPerk>> perks(kSoldiers);
    for (std::vector<ePlainPerk>& list : perks)
        for (int i = 0; i < kPerks; ++i)
            list.push_back({i == kPerks - 1 ? int(Human::eAbilities::KindPower) : i % 4, 1.0f + 0.1f * float(i)});
    float sum = 0.0f;
    for (auto _ : state) {
        for (const std::vector<ePlainPerk>& list : perks) {
            float value = 1.0f;
            for (const ePlainPerk& perk : list)
                if (perk.kind == Human::eAbilities::KindPower) {
                    value = perk.value;
                    break;
                }
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSoldiers);
}
BENCHMARK(BM_PlainPerkLoop);

// ---- the weapon choice over a box

constexpr int kBoxItems = 24;
constexpr int kRoundKinds = 6;

struct eChoiceSetup
{
    eRefPtr<Inventory::eBox> box;
    std::vector<eStuff*> rounds;
    Actor::eSensorSubject subject;

    eChoiceSetup()
    {
        for (int k = 0; k < kRoundKinds; ++k) {
            auto* kind = new eStuff();
            kind->nameTags.Parse("b" + std::to_string(k) + " ammo", ' ');
            kind->allTags = kind->nameTags;
            rounds.push_back(Stuff::Register(kind));
        }
        // A subject only located: the "unknown" rule scores its rounds, the
        // later kinds higher.
        std::string rules = "{unknown";
        for (int k = kRoundKinds - 1; k >= 0; --k)
            rules += " {\"b" + std::to_string(k) + "\"}";
        rules += "}";
        eSDLReader reader(eSDLSource{rules});
        eTargetSelectAmmo::Load(reader);
        subject.state = Actor::eSensorSubject::SF_POSITION;
        box = eRefPtr<Inventory::eBox>::Adopt(new Inventory::eBox());
        box->SetSize(6, 4);
        // Twelve weapons, every third one emptied, then twelve magazines.
        for (int i = 0; i < kBoxItems; ++i) {
            auto* kind = new eStuff();
            const bool weapon = i < kBoxItems / 2;
            kind->nameTags.Parse((weapon ? "gun" : "mag") + std::to_string(i) + (weapon ? " rifle weapon" : " ammo"), ' ');
            kind->allTags = kind->nameTags;
            eStuff* round = rounds[size_t(i % kRoundKinds)];
            kind->filling = round->nameTags;
            Stuff::Register(kind);
            const int loaded = weapon && i % 3 != 0 ? 30 : 0;
            box->Append(new Inventory::eItem(eStuffObject(weapon ? kind : round, weapon ? 1 : 30, weapon ? round : nullptr, loaded)),
                        {int8_t(i % 6), int8_t(i / 6)});
        }
        Inventory::InventoryServices().box = [](const eGameEntity&) { return Choice().box.Get(); };
    }
    static eChoiceSetup& Choice()
    {
        static eChoiceSetup setup;
        return setup;
    }
};

void BM_ChooseForBrain(benchmark::State& state)
{
    eChoiceSetup& setup = eChoiceSetup::Choice();
    eHuman& soldier = *Soldiers().front();
    int chosen = 0;
    for (auto _ : state) {
        Human::eWeaponChoice choice;
        choice.Init(soldier, setup.subject);
        choice.ChooseForBrain();
        chosen += choice.best ? 1 : 0;
        benchmark::DoNotOptimize(chosen);
    }
    if (chosen == 0)
        state.SkipWithError("nothing was chosen");
    state.SetItemsProcessed(state.iterations() * kBoxItems);
}
BENCHMARK(BM_ChooseForBrain);

void BM_DirectAmmoQueries(benchmark::State& state)
{
    eChoiceSetup& setup = eChoiceSetup::Choice();
    eHuman& soldier = *Soldiers().front();
    int best = -1;
    for (auto _ : state) {
        best = -1;
        for (const Inventory::eItem* item : setup.box->Items()) {
            const eStuff* ammo = item->GetFillingStuff();
            if (!ammo)
                continue;
            const eTargetSelectAmmo::eQuery query(nullptr, ammo, &soldier, &setup.subject);
            if (const eTargetSelectAmmo::eChoice* choice = query.Choose())
                best = std::max(best, int(choice->priority));
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations() * kBoxItems);
}
BENCHMARK(BM_DirectAmmoQueries);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(argc, argv, {{"ability_query_vs_plain_loop", "BM_AbilityQuery", "BM_PlainPerkLoop"},
                                            {"choose_for_brain_vs_direct_ammo", "BM_ChooseForBrain", "BM_DirectAmmoQueries"}});
    std::fflush(stdout);
    Soldiers().clear();
    eChoiceSetup::Choice().box = nullptr;
    Inventory::InventoryServices().box = nullptr;
    eTargetSelector::ClearAll();
    Stuff::UnloadAll();
    Human::ReleaseGameData();
    Human::ReleaseAbilityKinds();
    return result;
}
