// One quant of 1,000 tanks aiming their guns: each tank is a turret turning
// about its Z with a gun raising its barrel on it, and the controller's
// quant runs over the muzzle's chain (save, solve the aim ray through the
// target, restore, step every bone at its speed: IkChain::Drive, as the
// aimer calls it), then the muzzle's world matrix is read, as an aimer does.
//
// The outside reference (glm) does the engine's solve written plainly, with
// the same steps in the same order: the gun first, the target carried into
// its frame by the inverse of its base frame (glm::affineInverse of the
// turret's frame at its current heading, kept from the last quant as the
// engine keeps the turret's world matrix, times the gun's rest frame), the
// muzzle's aim ray met with the circle of the target's distance and turned
// onto the target; then the turret, the target in its kept inverse frame and
// the aim ray of the muzzle with the gun at its solved elevation, the same
// ray and circle; the gun's angle held to its limits at the nearer one round
// the circle, the turret's taken the short way; both stepped at their
// speeds, and the turret, gun and muzzle matrices multiplied out with
// glm::rotate (glm's 4x4 products, and a cosine and sine for every turn,
// where the engine multiplies 3x4 matrices and keeps each revolute joint's
// cosine and sine for its value). BM_ReferencesAgree runs the engine and the reference side by
// side and fails when an angle of any tank parts by more than 1e-4 radians
// in any quant (the two round their products in other orders; they part by
// about 4e-5 radians at most). Beyond the reference, the engine keeps a
// general chain: it keeps the chain's bones it found (their classes,
// levels, claims and flags checked), valid while the stamp of the tree's
// shape holds, which it compares every quant, saves the joint values and puts them back
// around the solve (values, saved, solved, target and step targets and the
// flags all end as the separate calls leave them), counts the moved bones'
// changes as those calls do (three on the turret, six on the gun and the
// muzzle each quant, written once per bone) and would tell a listening root,
// keeps the bones' lazy world matrices (the muzzle's read brings the three
// up to date), and works out both joints' base-frame inverses every quant
// (the reference knows the hull stands still and keeps the turret's inverse
// outright), reading and writing the bones where they lie in memory: about
// eight cache lines a tank, where the reference's tanks are packed in an
// array.
//
// A second reference, kept for comparison, takes the two angles apart in
// closed form: the heading of the target about the turret and its elevation
// from the gun's pivot, clamped, stepped at the same speeds. It is not the
// engine's math: the engine elevates the gun in the plane the barrel stands
// in now, before the turret has turned, so while the turret slews (it never
// catches the circling target here) its angles part from the engine's by
// up to 40 degrees; BM_ReferencesAgree reports how far. Its ratio is printed as a
// second line, "ratio ik_vs_independent_angles".
//
// A counting allocator replaces the global one: after warm-up a step must
// allocate nothing, or the benchmark reports an error. Printed last:
// "ratio ik_two_joint_chains_vs_glm <value>" and
// "ratio ik_vs_independent_angles <value>", each the reference's time over
// ours from both sides run in turn within each iteration. Both sides work
// out each tank's target inside their step (its placement's turn, a cosine,
// two sines), the same work on each side, which the ratio includes.
#include "animation/eIkBone.h"
#include "animation/eIkChain.h"
#include "bench/RatioReporter.h"
#include "core/eQuantControl.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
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

const Matrix34 kGunLocal(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), kGunAt);

struct IkTanks
{
    std::vector<eRefPtr<eBone>> roots;
    std::vector<eBone*> muzzles;
    std::vector<eRevoluteBone*> turrets, guns;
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
            gun->SetLocalMatrix(kGunLocal);
            gun->SetSpeed(kGunSpeed);
            gun->SetLimits(kGunMin, kGunMax);
            gun->SetParent(turret);
            eBone* muzzle = new eBone();
            local.T = kMuzzleAt;
            muzzle->SetLocalMatrix(local);
            muzzle->SetParent(gun);
            roots.push_back(eRefPtr<eBone>::Adopt(root));
            muzzles.push_back(muzzle);
            turrets.push_back(turret);
            guns.push_back(gun);
        }
    }

    float Step()
    {
        ++quant;
        float sum = 0.0f;
        for (int i = 0; i < kTanks; ++i) {
            eBone* muzzle = muzzles[size_t(i)];
            const eIkRequest request{Target(i, quant), eIkRequest::ModeAimRay};
            IkChain::Drive(muzzle, request, nullptr, 0, mode);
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

// The engine's solve written plainly: see the opening comment.
struct GlmSameAimTanks
{
    struct Tank
    {
        glm::mat4 turretBase;    // the hull's placement times the turret's rest frame
        glm::mat4 turretInverse; // kept: the hull stands still
        glm::mat4 turretWorld;   // kept from the last quant, as the engine keeps it
        float yaw = 0.0f, pitch = 0.0f;
    };
    std::vector<Tank> tanks;
    std::vector<glm::mat4> muzzles;
    glm::mat4 gunLocal, muzzleLocal;
    int quant = 0;

    GlmSameAimTanks()
    {
        gunLocal = ToGlm(kGunLocal);
        muzzleLocal = glm::translate(glm::mat4(1.0f), glm::vec3(kMuzzleAt.x, kMuzzleAt.y, kMuzzleAt.z));
        for (int i = 0; i < kTanks; ++i) {
            Tank t;
            t.turretBase = glm::translate(ToGlm(Placement(i)), glm::vec3(kTurretAt.x, kTurretAt.y, kTurretAt.z));
            t.turretInverse = glm::affineInverse(t.turretBase);
            t.turretWorld = glm::rotate(t.turretBase, t.yaw, glm::vec3(0.0f, 0.0f, 1.0f));
            tanks.push_back(t);
        }
        muzzles.resize(size_t(kTanks));
    }

    // The turn about the joint's Z that brings the aim ray (origin o along
    // a, in the joint's frame) through the target t: the ray's point at the
    // target's distance from the axis, turned onto the target; the current
    // angle when the ray misses that circle.
    static float RayAngle(const glm::vec4& t, const glm::vec4& o, const glm::vec4& a, float current)
    {
        const glm::vec2 d = glm::normalize(glm::vec2(a));
        const glm::vec2 origin(o);
        const float k = glm::dot(origin, d), m = glm::dot(d, d);
        const float disc = k * k - m * (glm::dot(origin, origin) - (t.x * t.x + t.y * t.y));
        if (!(m > 1e-10f) || disc < 0.0f)
            return current;
        const glm::vec2 p = origin + d * ((-k + std::sqrt(disc)) / m);
        return WrapAngle(std::atan2(t.y, t.x) - std::atan2(p.y, p.x));
    }

    // Outside the limits, the nearer one round the circle.
    static float Limit(float angle, float low, float high)
    {
        if (angle >= low && angle <= high)
            return angle;
        return std::fabs(WrapAngle(high - angle)) < std::fabs(WrapAngle(low - angle)) ? high : low;
    }

    float Step()
    {
        ++quant;
        const float period = float(eQuantControl::Instance().GetQuantPeriod());
        const float yawStep = period * kTurretSpeed * kDegree / 1000.0f;
        const float pitchStep = period * kGunSpeed * kDegree / 1000.0f;
        const glm::vec3 z(0.0f, 0.0f, 1.0f);
        float sum = 0.0f;
        for (int i = 0; i < kTanks; ++i) {
            Tank& t = tanks[size_t(i)];
            const Vector3 w = Target(i, quant);
            const glm::vec4 target(w.x, w.y, w.z, 1.0f);
            // The gun first, in its frame with the turret where it stands.
            const glm::mat4 gunBase = t.turretWorld * gunLocal;
            const glm::vec4 inGun = glm::affineInverse(gunBase) * target;
            const float pitch =
                Limit(RayAngle(inGun, muzzleLocal[3], muzzleLocal[0], t.pitch), kGunMin * kDegree, kGunMax * kDegree);
            // Then the turret, with the muzzle where the gun's solved elevation puts it.
            const glm::mat4 effector = glm::rotate(gunLocal, pitch, z) * muzzleLocal;
            const float yaw = RayAngle(t.turretInverse * target, effector[3], effector[0], t.yaw);
            t.yaw = WrapAngle(StepToward(t.yaw, t.yaw + WrapAngle(yaw - t.yaw), yawStep));
            t.pitch = StepToward(t.pitch, pitch, pitchStep);
            t.turretWorld = glm::rotate(t.turretBase, t.yaw, z);
            const glm::mat4 gun = glm::rotate(t.turretWorld * gunLocal, t.pitch, z);
            const glm::mat4 muzzle = gun * muzzleLocal;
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

void BM_GlmSameAimStep(benchmark::State& state)
{
    GlmSameAimTanks tanks;
    TimeSteps(state, tanks);
}
BENCHMARK(BM_GlmSameAimStep)->Unit(benchmark::kMicrosecond);

void BM_GlmTwoBoneStep(benchmark::State& state)
{
    GlmTanks tanks;
    TimeSteps(state, tanks);
}
BENCHMARK(BM_GlmTwoBoneStep)->Unit(benchmark::kMicrosecond);

// Both in turn within each iteration, so a change of the machine's load
// touches both alike.
template <class Reference> void TimeAgainst(benchmark::State& state)
{
    IkTanks ik;
    Reference reference;
    for (int i = 0; i < kWarmUp; ++i) {
        ik.Step();
        reference.Step();
    }
    float sink = 0.0f;
    Bench::TimeInterleaved(state, 1, [&] { sink += ik.Step(); }, [&] { sink += reference.Step(); });
    benchmark::DoNotOptimize(sink);
}

void BM_IkVersusGlm(benchmark::State& state)
{
    TimeAgainst<GlmSameAimTanks>(state);
}
BENCHMARK(BM_IkVersusGlm)->Unit(benchmark::kMicrosecond);

void BM_IkVersusIndependentAngles(benchmark::State& state)
{
    TimeAgainst<GlmTanks>(state);
}
BENCHMARK(BM_IkVersusIndependentAngles)->Unit(benchmark::kMicrosecond);

float AngleApart(float a, float b)
{
    return std::fabs(WrapAngle(a - b));
}

// The engine and both references from the same start for 600 quants: the
// largest difference of a turret or gun angle and of a muzzle position
// element over every tank and quant. The same-aim reference must stay within
// 1e-4 radians (float rounding of another order of products); the independent
// one is reported only.
void BM_ReferencesAgree(benchmark::State& state)
{
    float sameAngle = 0.0f, samePosition = 0.0f, independentAngle = 0.0f, independentPosition = 0.0f;
    for (auto _ : state) {
        IkTanks ik;
        GlmSameAimTanks same;
        GlmTanks independent;
        for (int quant = 0; quant < 600; ++quant) {
            ik.Step();
            same.Step();
            independent.Step();
            for (size_t i = 0; i < size_t(kTanks); ++i) {
                const float yaw = ik.turrets[i]->GetValue(), pitch = ik.guns[i]->GetValue();
                const Vector3& at = ik.muzzles[i]->GetWorldMatrix().T;
                sameAngle = std::max(
                    {sameAngle, AngleApart(yaw, same.tanks[i].yaw), AngleApart(pitch, same.tanks[i].pitch)});
                independentAngle = std::max({independentAngle, AngleApart(yaw, independent.tanks[i].yaw),
                                             AngleApart(pitch, independent.tanks[i].pitch)});
                const float xyz[3] = {at.x, at.y, at.z};
                for (int e = 0; e < 3; ++e) {
                    samePosition = std::max(samePosition, std::fabs(xyz[e] - same.muzzles[i][3][e]));
                    independentPosition =
                        std::max(independentPosition, std::fabs(xyz[e] - independent.muzzles[i][3][e]));
                }
            }
        }
    }
    state.counters["same_aim_angle"] = sameAngle;
    state.counters["same_aim_position"] = samePosition;
    state.counters["independent_angle"] = independentAngle;
    state.counters["independent_position"] = independentPosition;
    if (!(sameAngle <= 1e-4f))
        state.SkipWithError("the same-aim reference's angles part from the engine's");
}
BENCHMARK(BM_ReferencesAgree)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    eQuantControl::Instance().SetQuantPeriod(20);
    return Bench::RunWithRatios(argc, argv, {},
                                {{"ik_two_joint_chains_vs_glm", "BM_IkVersusGlm", "reference_over_ours"},
                                 {"ik_vs_independent_angles", "BM_IkVersusIndependentAngles", "reference_over_ours"}});
}
