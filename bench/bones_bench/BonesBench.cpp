// World matrices of a 60-bone skeleton after its root moves. Three ways over
// the same tree and the same moves: the bones' lazy matrices read on demand
// (every bone read once after the move), the same bones recomputed eagerly
// top-down right after the move, and glm (the outside reference) multiplying
// the same products in the same order, as 4x4 matrices in flat arrays. The
// figures, printed last as "ratio <name> <value>", are the reference's time
// over ours: above 1 when the bones are faster.
//
// What the bones do that the reference does not: the move invalidates the
// tree (every bone marked dirty and its change counter counted, the root told
// of the change), each bone finds out whether it has a joint to apply, and
// the lazy read checks each bone's dirty flag; glm only multiplies. Every
// side sums the translations it reads in one small function of its own: in
// the timed loop, a read that may call out to bring a matrix up to date
// would keep the running sum in memory, and each step would time that.
#include "animation/eBone.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdio>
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

[[gnu::noinline]] float SumOfReads(const std::vector<glm::mat4>& world)
{
    float reads = 0.0f;
    for (const glm::mat4& m : world)
        reads += m[3][0];
    return reads;
}

struct Skeleton
{
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    std::vector<eBone*> bones; // pre-order: parents first

    Skeleton()
    {
        const std::vector<int> parent = Parents();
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

void BM_LazyWorldMatrices(benchmark::State& state)
{
    Skeleton skeleton;
    int k = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        skeleton.root->SetLocalMatrix(Move(k++ % kMoves));
        sum += SumOfReads(skeleton.bones);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
BENCHMARK(BM_LazyWorldMatrices);

void BM_EagerWorldMatrices(benchmark::State& state)
{
    Skeleton skeleton;
    int k = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        skeleton.root->SetLocalMatrix(Move(k++ % kMoves));
        for (eBone* bone : skeleton.bones)
            bone->UpdateWorldMatrix();
        sum += SumOfReads(skeleton.bones);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
BENCHMARK(BM_EagerWorldMatrices);

void BM_GlmWorldMatrices(benchmark::State& state)
{
    const std::vector<int> parent = Parents();
    std::vector<glm::mat4> local(kBones), world(kBones);
    for (int i = 0; i < kBones; ++i)
        local[size_t(i)] = ToGlm(Local(i));
    std::vector<glm::mat4> moves;
    for (int m = 0; m < kMoves; ++m)
        moves.push_back(ToGlm(Move(m)));
    int k = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        world[0] = moves[size_t(k++ % kMoves)];
        for (int i = 1; i < kBones; ++i)
            world[size_t(i)] = world[size_t(parent[size_t(i)])] * local[size_t(i)];
        sum += SumOfReads(world);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
BENCHMARK(BM_GlmWorldMatrices);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Medians of repeated runs (--benchmark_repetitions), not the last one.
    const double glmTime = reporter.MedianSeconds("BM_GlmWorldMatrices");
    const double lazy = reporter.MedianSeconds("BM_LazyWorldMatrices");
    const double eager = reporter.MedianSeconds("BM_EagerWorldMatrices");
    if (glmTime > 0 && lazy > 0 && eager > 0) {
        std::printf("ratio glm_over_lazy %.3f\n", glmTime / lazy);
        std::printf("ratio glm_over_eager %.3f\n", glmTime / eager);
        std::printf("ratio eager_over_lazy %.3f\n", eager / lazy);
    }
    return 0;
}
