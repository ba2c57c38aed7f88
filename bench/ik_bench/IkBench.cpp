// One quant of 1,000 tanks aiming their guns: each tank is a turret turning
// about its Z with a gun raising its barrel on it, and the controller's
// calling order runs over the muzzle's chain (save, solve the aim ray through
// the target, restore, step every bone at its speed), then the muzzle's world
// matrix is read, as an aimer does.
//
// The outside reference (glm) aims the same tanks at the same targets in
// closed form: the heading and elevation of the target seen from the gun's
// pivot, clamped, stepped at the same speeds, and the turret, gun and muzzle
// matrices multiplied out. The IK side solves a general chain in each joint's
// own frame, so it does more work per tank: it saves and restores the joint
// values around the solve, inverts the gun's base frame every quant as the
// turret under it turns (the turret's, on a hull that stands still, is kept,
// as the reference keeps the inverse of the tank's placement), solves the gun
// before the turret and the turret with the gun's solved elevation in its
// frame (the reference takes the two angles apart), finds the aim ray's point
// at the target's distance before taking each angle, invalidates the moved
// bones with their change counters at every value it takes, and keeps the
// bones' lazy world matrices.
//
// A counting allocator replaces the global one: after warm-up a step must
// allocate nothing, or the benchmark reports an error. Printed last:
// "ratio ik_two_joint_chains_vs_glm <value>", the reference's time over
// ours from both sides run in turn within each iteration.
#include "animation/eIkBone.h"
#include "animation/eIkChain.h"
#include "bench/RatioReporter.h"
#include "core/eQuantControl.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<long long> g_allocations{0};

void* CountedAlloc(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kTanks = 1000;
constexpr int kWarmUp = 50;
constexpr float kDegree = 3.14159265f / 180.0f;
constexpr float kTurretSpeed = 40.0f; // degrees per second
constexpr float kGunSpeed = 20.0f;
constexpr float kGunMin = -10.0f, kGunMax = 40.0f;
const Vector3 kTurretAt(0.0f, 0.0f, 2.0f);
const Vector3 kGunAt(1.0f, 0.0f, 0.5f);
const Vector3 kMuzzleAt(3.0f, 0.0f, 0.0f);

Matrix34 Placement(int i)
{
    Matrix34 m;
    Matrix34::SetRotationZ(m, 0.37f * float(i));
    m.T = Vector3(float(i % 40) * 30.0f, float(i / 40) * 30.0f, float(i % 7));
    return m;
}

// A target circling each tank, rising and falling.
Vector3 Target(int i, int quant)
{
    const float a = 0.02f * float(quant) + 0.7f * float(i);
    const Matrix34 at = Placement(i);
    return at.T + Vector3(60.0f * std::cos(a), 60.0f * std::sin(a), 8.0f + 6.0f * std::sin(3.0f * a));
}

struct IkTanks
{
    std::vector<eRefPtr<eBone>> roots;
    std::vector<eBone*> muzzles;
    int quant = 0;

    IkTanks()
    {
        for (int i = 0; i < kTanks; ++i) {
            eBone* root = new eBone();
            root->SetLocalMatrix(Placement(i));
            eRevoluteBone* turret = new eRevoluteBone();
            Matrix34 local;
            local.T = kTurretAt;
            turret->SetLocalMatrix(local);
            turret->SetSpeed(kTurretSpeed);
            turret->SetParent(root);
            eRevoluteBone* gun = new eRevoluteBone();
            // Its Z lies along -Y of the turret, so a turn raises the barrel.
            gun->SetLocalMatrix(Matrix34(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), kGunAt));
            gun->SetSpeed(kGunSpeed);
            gun->SetLimits(kGunMin, kGunMax);
            gun->SetParent(turret);
            eBone* muzzle = new eBone();
            local.T = kMuzzleAt;
            muzzle->SetLocalMatrix(local);
            muzzle->SetParent(gun);
            roots.push_back(eRefPtr<eBone>::Adopt(root));
            muzzles.push_back(muzzle);
        }
    }

    float Step()
    {
        ++quant;
        float sum = 0.0f;
        for (int i = 0; i < kTanks; ++i) {
            eBone* muzzle = muzzles[size_t(i)];
            const eIkRequest request{Target(i, quant), eIkRequest::ModeAimRay};
            IkChain::SaveValues(muzzle);
            eBone::ApplyChainTransform(muzzle, request, nullptr, 0);
            IkChain::RestoreValues(muzzle);
            eBone::IK_ChainApply(muzzle, mode);
            sum += muzzle->GetWorldMatrix().T.z;
        }
        return sum;
    }

    int mode = 1;
};

glm::mat4 ToGlm(const Matrix34& m)
{
    return glm::mat4(glm::vec4(m.X.x, m.X.y, m.X.z, 0.0f), glm::vec4(m.Y.x, m.Y.y, m.Y.z, 0.0f),
                     glm::vec4(m.Z.x, m.Z.y, m.Z.z, 0.0f), glm::vec4(m.T.x, m.T.y, m.T.z, 1.0f));
}

float StepToward(float value, float target, float step)
{
    const float d = target - value;
    return std::fabs(d) < step ? target : value + (d > 0.0f ? step : -step);
}

float WrapAngle(float a)
{
    return a > 3.14159265f ? a - 6.28318531f : (a < -3.14159265f ? a + 6.28318531f : a);
}

struct GlmTanks
{
    struct Tank
    {
        glm::mat4 placement, inverse;
        float yaw = 0.0f, pitch = 0.0f;
    };
    std::vector<Tank> tanks;
    std::vector<glm::mat4> muzzles;
    int quant = 0;

    GlmTanks()
    {
        for (int i = 0; i < kTanks; ++i) {
            Tank t;
            t.placement = ToGlm(Placement(i));
            t.inverse = glm::inverse(t.placement);
            tanks.push_back(t);
        }
        muzzles.resize(size_t(kTanks));
    }

    float Step()
    {
        ++quant;
        const float period = float(eQuantControl::Instance().GetQuantPeriod());
        const float yawStep = period * kTurretSpeed * kDegree / 1000.0f;
        const float pitchStep = period * kGunSpeed * kDegree / 1000.0f;
        const glm::vec3 turretAt(kTurretAt.x, kTurretAt.y, kTurretAt.z);
        const glm::vec3 gunAt(kGunAt.x, kGunAt.y, kGunAt.z);
        float sum = 0.0f;
        for (int i = 0; i < kTanks; ++i) {
            Tank& t = tanks[size_t(i)];
            const Vector3 w = Target(i, quant);
            const glm::vec3 local = glm::vec3(t.inverse * glm::vec4(w.x, w.y, w.z, 1.0f)) - turretAt;
            // Heading about the turret, elevation from the gun's pivot.
            const float yaw = std::atan2(local.y, local.x);
            const float across = std::sqrt(local.x * local.x + local.y * local.y) - gunAt.x;
            float pitch = std::atan2(local.z - gunAt.z, across);
            pitch = glm::clamp(pitch, kGunMin * kDegree, kGunMax * kDegree);
            t.yaw = WrapAngle(StepToward(t.yaw, t.yaw + WrapAngle(yaw - t.yaw), yawStep));
            t.pitch = StepToward(t.pitch, pitch, pitchStep);
            glm::mat4 turret = glm::translate(t.placement, turretAt);
            turret = glm::rotate(turret, t.yaw, glm::vec3(0, 0, 1));
            glm::mat4 gun = glm::translate(turret, gunAt);
            gun = glm::rotate(gun, -t.pitch, glm::vec3(0, 1, 0));
            const glm::mat4 muzzle = glm::translate(gun, glm::vec3(kMuzzleAt.x, kMuzzleAt.y, kMuzzleAt.z));
            muzzles[size_t(i)] = muzzle;
            sum += muzzle[3].z;
        }
        return sum;
    }
};

// Runs the step after warm-up, counting what it allocates; reports the
// solves per millisecond (one chain a solve) and fails on any allocation.
template <class Tanks> void TimeSteps(benchmark::State& state, Tanks& tanks)
{
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < kWarmUp; ++i)
        tanks.Step();
    long long allocations = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const long long before = g_allocations.load();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(tanks.Step());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        allocations += g_allocations.load() - before;
    }
    const double iterations = double(state.iterations());
    state.counters["solves_per_ms"] = seconds > 0 ? iterations * kTanks / (seconds * 1000.0) : 0.0;
    state.counters["allocations_per_step"] = iterations > 0 ? double(allocations) / iterations : 0.0;
    if (allocations != 0)
        state.SkipWithError("a step allocated memory after warm-up");
}

void BM_IkChainStep(benchmark::State& state)
{
    IkTanks tanks;
    tanks.mode = int(state.range(0));
    TimeSteps(state, tanks);
}
BENCHMARK(BM_IkChainStep)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_GlmTwoBoneStep(benchmark::State& state)
{
    GlmTanks tanks;
    TimeSteps(state, tanks);
}
BENCHMARK(BM_GlmTwoBoneStep)->Unit(benchmark::kMicrosecond);

// Both in turn within each iteration, so a change of the machine's load
// touches both alike.
void BM_IkVersusGlm(benchmark::State& state)
{
    IkTanks ik;
    GlmTanks reference;
    for (int i = 0; i < kWarmUp; ++i) {
        ik.Step();
        reference.Step();
    }
    float sink = 0.0f;
    Bench::TimeInterleaved(state, 1, [&] { sink += ik.Step(); }, [&] { sink += reference.Step(); });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_IkVersusGlm)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    eQuantControl::Instance().SetQuantPeriod(20);
    return Bench::RunWithRatios(argc, argv, {},
                                {{"ik_two_joint_chains_vs_glm", "BM_IkVersusGlm", "reference_over_ours"}});
}
