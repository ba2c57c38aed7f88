// Every reader of a soldier's abilities asks one query: the perks are
// walked in order to the first entry of the kind that applies. Here 1,000
// soldiers with ten perks each ask for the kind held by their last perk,
// against the bound of a plain loop over ten {kind, value} records.
#include "bench/RatioReporter.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanAbilities.h"
#include "ai/humans/eHumanBreeds.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eDDATypeRegistry.h"

#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(argc, argv, {{"ability_query_vs_plain_loop", "BM_AbilityQuery", "BM_PlainPerkLoop"}});
    std::fflush(stdout);
    Soldiers().clear();
    Human::ReleaseGameData();
    Human::ReleaseAbilityKinds();
    return result;
}
