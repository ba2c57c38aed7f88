// World matrices of a 60-bone skeleton after its root moves. Three ways over
// the same tree and the same moves: the bones' lazy matrices read on demand
// (every bone read once after the move), the same bones recomputed eagerly
// top-down right after the move, and glm (the outside reference) multiplying
// the same products in the same order, as 4x4 matrices in flat arrays. The
// figures, printed last as "ratio <name> <value>", are the reference's time
// over ours: above 1 when the bones are faster. Each comes from ours and the
// reference run in turn in one benchmark, batches of steps after a few
// untimed ones, timed on the thread's processor clock, as the median of the
// rounds' own ratios: a shared machine's neighbours and clock changes hit
// both sides of a round alike, or one round only, where separate runs of
// each side (still printed, for their times) drift apart by a third. Both
// sides' data fit the first-level cache; each lies at fixed places whatever
// the heap held before: the bones in a block of their own as a read tree's
// do, glm's arrays in one page-aligned block laid out so that its stores
// never share low address bits with the loads that follow them.
//
// What the bones do that the reference does not: the move invalidates the
// tree (every bone marked dirty and its change counter counted, the root told
// of the change), each bone finds out whether it has a joint to apply, and
// the lazy read checks each bone's dirty flag; glm only multiplies. Every
// side sums the translations it reads in one small function of its own: in
// the timed loop, a read that may call out to bring a matrix up to date
// would keep the running sum in memory, and each step would time that. What
// the bones do that glm does not do for itself: the products are 3x4 (the
// last column of an affine matrix is known), glm's are full 4x4; each bone
// keeps its world matrix a second time as the rows a product works in, so a
// child's product reads its parent's without shuffling it first; and the
// eager side brings the tree up to date in one call that walks it in tree
// order, a product handing its rows to the child that follows it in
// registers.
#include "animation/eBone.h"
#include "animation/eBoneArena.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBones = 60;
constexpr int kMoves = 16;

// A soldier-like tree: spine, head, two arms with five three-bone fingers,
// two legs and a few carried props. Parents come before their children.
std::vector<int> Parents()
{
    std::vector<int> parent = {-1};
    auto chain = [&parent](int from, int length) {
        for (int i = 0; i < length; ++i) {
            parent.push_back(from);
            from = int(parent.size()) - 1;
        }
        return from;
    };
    const int chest = chain(0, 6);
    chain(chest, 2);
    for (int arm = 0; arm < 2; ++arm) {
        const int hand = chain(chest, 4);
        for (int finger = 0; finger < 5; ++finger)
            chain(hand, 3);
    }
    chain(0, 4);
    chain(0, 4);
    while (int(parent.size()) < kBones)
        parent.push_back(chest);
    return parent;
}

Matrix34 Local(int i)
{
    Matrix34 m;
    Matrix34::SetRotationZ(m, 0.05f * float(i % 7) - 0.15f);
    m.T = Vector3(0.1f * float(i % 3), 0.2f, 0.3f * float(i % 5));
    return m;
}

Matrix34 Move(int k)
{
    Matrix34 m;
    Matrix34::SetRotationZ(m, 0.3f * float(k));
    m.T = Vector3(float(k) * 3.0f, float(k % 4), 0.0f);
    return m;
}

glm::mat4 ToGlm(const Matrix34& m)
{
    // Row-vector rows become glm's columns.
    return glm::mat4(glm::vec4(m.X.x, m.X.y, m.X.z, 0.0f), glm::vec4(m.Y.x, m.Y.y, m.Y.z, 0.0f),
                     glm::vec4(m.Z.x, m.Z.y, m.Z.z, 0.0f), glm::vec4(m.T.x, m.T.y, m.T.z, 1.0f));
}

// The reads of a step, the same way on every side: a small function of its
// own, so that the sum stays in a register whatever the step around it holds.
[[gnu::noinline]] float SumOfReads(const std::vector<eBone*>& bones)
{
    float reads = 0.0f;
    for (eBone* bone : bones)
        reads += bone->GetWorldMatrix().T.x;
    return reads;
}

[[gnu::noinline]] float SumOfReads(const glm::mat4 (&world)[kBones])
{
    float reads = 0.0f;
    for (const glm::mat4& m : world)
        reads += m[3][0];
    return reads;
}

// Made as a tree read from a file is: the bones one after another in a
// block of their own kind, whatever the heap held before.
struct Skeleton
{
    eRefPtr<eBone> root;
    std::vector<eBone*> bones; // pre-order: parents first

    Skeleton()
    {
        const std::vector<int> parent = Parents();
        Bone::eArenaScope scope;
        root = eRefPtr<eBone>::Adopt(new eBone());
        bones.push_back(root.Get());
        root->SetLocalMatrix(Local(0));
        for (int i = 1; i < kBones; ++i) {
            eBone* bone = new eBone();
            bone->SetLocalMatrix(Local(i));
            bone->SetParent(bones[size_t(parent[size_t(i)])]);
            bones.push_back(bone);
        }
        for (eBone* bone : bones)
            bone->GetWorldMatrix();
    }
};

// One step of each side: the root moves, every world matrix is read.
struct LazySide
{
    Skeleton skeleton;
    int k = 0;
    float sum = 0.0f;

    void Step()
    {
        skeleton.root->SetLocalMatrix(Move(k++ % kMoves));
        sum += SumOfReads(skeleton.bones);
    }
};

struct EagerSide
{
    Skeleton skeleton;
    int k = 0;
    float sum = 0.0f;

    void Step()
    {
        skeleton.root->SetLocalMatrix(Move(k++ % kMoves));
        skeleton.root->UpdateSubtreeWorldMatrices();
        sum += SumOfReads(skeleton.bones);
    }
};

// The reference's arrays at fixed places of one page-aligned block, the
// world matrices half a page off the local ones: where the heap happens to
// put two vectors, a store to world[i] can share the low twelve address bits
// with the loads of the next products, and the processor then holds those
// loads back; that alone moved the reference's time by half from one build
// or benchmark order to another.
struct alignas(4096) GlmArrays
{
    glm::mat4 local[kBones];
    unsigned char gap[6144 - sizeof(glm::mat4) * kBones];
    glm::mat4 world[kBones];
    glm::mat4 moves[kMoves];
    int parent[kBones];
};
static_assert(offsetof(GlmArrays, world) == 6144);

struct GlmSide
{
    std::unique_ptr<GlmArrays> arrays = std::make_unique<GlmArrays>();
    int k = 0;
    float sum = 0.0f;

    GlmSide()
    {
        const std::vector<int> parent = Parents();
        for (int i = 0; i < kBones; ++i) {
            arrays->local[i] = ToGlm(Local(i));
            arrays->parent[i] = parent[size_t(i)];
        }
        for (int m = 0; m < kMoves; ++m)
            arrays->moves[m] = ToGlm(Move(m));
    }

    void Step()
    {
        GlmArrays& a = *arrays;
        a.world[0] = a.moves[k++ % kMoves];
        for (int i = 1; i < kBones; ++i)
            a.world[i] = a.world[a.parent[i]] * a.local[i];
        sum += SumOfReads(a.world);
        benchmark::ClobberMemory();
    }
};

template <class Side>
void BM_Steps(benchmark::State& state)
{
    Side side;
    for (auto _ : state)
        side.Step();
    benchmark::DoNotOptimize(side.sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
BENCHMARK(BM_Steps<LazySide>)->Name("BM_LazyWorldMatrices");
BENCHMARK(BM_Steps<EagerSide>)->Name("BM_EagerWorldMatrices");
BENCHMARK(BM_Steps<GlmSide>)->Name("BM_GlmWorldMatrices");

// Ours and the reference in turn, batches of steps after a few untimed ones:
// the ratio lines.
constexpr int kWarmSteps = 16;
constexpr int kTimedSteps = 256;

template <class Side>
void BM_VersusGlm(benchmark::State& state)
{
    Side ours;
    GlmSide reference;
    Bench::TimeInTurn(state, kWarmSteps, kTimedSteps, [&] { ours.Step(); }, [&] { reference.Step(); });
    benchmark::DoNotOptimize(ours.sum);
    benchmark::DoNotOptimize(reference.sum);
}
BENCHMARK(BM_VersusGlm<LazySide>)->Name("BM_LazyVersusGlm");
BENCHMARK(BM_VersusGlm<EagerSide>)->Name("BM_EagerVersusGlm");

// The three sides' world matrices after the same moves, element by element:
// a side that skipped its products, or the eager call that left a bone for
// the reads to bring up to date, would time less work than the others.
void BM_SidesAgree(benchmark::State& state)
{
    float apart = 0.0f;
    bool eagerLeftStale = false;
    for (auto _ : state) {
        LazySide lazy;
        EagerSide eager;
        GlmSide reference;
        for (int step = 0; step < 3 * kMoves; ++step) {
            lazy.Step();
            reference.Step();
            eager.skeleton.root->SetLocalMatrix(Move(eager.k++ % kMoves));
            eager.skeleton.root->UpdateSubtreeWorldMatrices();
            for (eBone* bone : eager.skeleton.bones)
                eagerLeftStale = eagerLeftStale || bone->IsWorldDirty();
            for (int i = 0; i < kBones; ++i) {
                const glm::mat4& m = reference.arrays->world[i];
                const float* lazyWorld = lazy.skeleton.bones[size_t(i)]->GetWorldMatrix().Data();
                const float* eagerWorld = eager.skeleton.bones[size_t(i)]->GetWorldMatrix().Data();
                for (int e = 0; e < 12; ++e) {
                    const float want = m[e / 3][e % 3];
                    apart = std::max({apart, std::fabs(lazyWorld[e] - want), std::fabs(eagerWorld[e] - want)});
                }
            }
        }
    }
    state.counters["apart"] = apart;
    if (eagerLeftStale)
        state.SkipWithError("the eager update left bones stale");
    else if (!(apart <= 1e-3f))
        state.SkipWithError("the bones' world matrices part from glm's");
}
BENCHMARK(BM_SidesAgree)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv, {{"eager_over_lazy", "BM_LazyWorldMatrices", "BM_EagerWorldMatrices"}},
                                {{"glm_over_lazy", "BM_LazyVersusGlm", "reference_over_ours"},
                                 {"glm_over_eager", "BM_EagerVersusGlm", "reference_over_ours"}});
}
