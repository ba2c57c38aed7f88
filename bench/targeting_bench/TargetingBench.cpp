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
// the sort's lists can read them again; the pool is compacted after every
// list that took something; the sort reads the distance through the
// candidate's cache; and each kept subject's score goes into its state
// word. The plain side knows there is one class term per list and compares
// two tag pointers.
//
// The vehicle brain's fire control over 20 vehicles is not measured here
// yet: it needs vehicles with crews, four weapon slots and sensed subjects
// of the running game.
#include "bench/RatioReporter.h"

#include "ai/brains/eTargetSelector.h"
#include "app/velmorand/eStartupTable.h"
#include "data/eSDLReader.h"
#include "units/actor/eActor.h"
#include "units/sensing/eActorSensor.h"

#include <algorithm>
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

int main(int argc, char** argv)
{
    Velmorand::RunStartupRegistrations();
    std::vector<Bench::RatioCounter> counters;
    for (int n : {8, 64, 255})
        for (int t : {5, 15, 30})
            counters.push_back({"select_" + std::to_string(n) + "x" + std::to_string(t) + "_vs_stable_sort",
                                "BM_SelectVersusStableSort/" + std::to_string(n) + "/" + std::to_string(t),
                                "reference_over_ours"});
    const int result = Bench::RunWithRatios(argc, argv, {}, counters);
    std::fflush(stdout);
    Velmorand::RunStartupReleases();
    return result;
}
