// Bones x frames sampled per millisecond for 1,000 figures of 60 bones, each
// playing a looping walk of 32 frames with keys every fourth frame. Ours: one
// animation quant of every figure (the sequence animators interpolate the keys
// and build each local matrix straight into its bone), and the key sampling
// alone (interpolation and matrix of every bone, by PoseMatrices, whose steps
// the animators run inline: four bones at a time, one per SSE lane, each lane
// doing the plain code's float steps; glm's code does one bone at a time). The
// outside reference: the same engine quaternion blend (shorter arc, linear
// above a dot of 0.95, half-angle weights) and position blend written with
// glm, turned into matrices by glm.
//
// The ratios, glm's time over ours, come last, each from both sides run in
// turn in one benchmark and timed on the thread's processor clock, as the
// median of the rounds' own ratios (a shared machine's neighbours and clock
// changes hit a round's two sides alike, or one round only). The quant's
// and the sampling's run each side a warm-up step before their timed steps,
// so each finds the caches as its own last step left them; the quant's "in
// turn" figure alternates single steps, each finding them as the other left
// them (a battle's quant finds them so). The reference writes its matrices
// into memory placed as the bones are (2 MB slabs the system may back with
// huge pages), so neither side pays translation misses or run-to-run cache
// set placement the other does not.
//
// What the quant does that the reference does not: it runs the quant list of
// the animation systems and each one's animator (speed, key frame reached,
// frame actions, entity movement and smoothing checks), writes every pose into
// the figure's own bones (objects of their own, a figure's lying together in
// tree order as its copy made them, each pose's on lines of their own five
// lines apart) and invalidates them (dirty flags and change counters); the
// reference writes its matrices into one flat array. The lanes' adds and
// multiplies, the animators' and PoseMatrices' alike, keep a written operand
// order (so a NaN comes out as it always has), where the compiler schedules
// glm's as it likes. The quant
// list fetches each system's animator and its lists a few figures ahead, as
// they lie apart from one another; the bones' own lines, a bone apart in
// tree order, it leaves to the processor's fetching, as the reference leaves
// its array. What it does once that the reference does each time: a file
// keeps the blend's half angle and sine between the keys of neighbouring key
// frames (worked out by the same calls, so the bits are the same), so a
// quant's far keys need no acos and sine for the arc; the key sampling alone
// works them out as the reference does. Figures of one walk share the file's
// list of key slots. Every figure here has each bone of the walk, in the
// walk's order: each pose marks through its own bone list and reads the
// shared slots, the quant's best case. A tree without one of the walk's
// bones reads slots of its own; one in another order, or with unkeyed
// bones below keyed ones, reads a marking list.
//
// The in-turn figure is the one a busy machine moves most: with neighbours'
// work going through the shared cache, each side's lines come from memory
// by its next turn, and there the engine's (a line per bone written and
// marked, the animators' objects and lists on the heap) cost more than the
// reference's one array written in order.
#include "animation/eBinaryAnimation.h"
#include "animation/eBone.h"
#include "animation/eBoneStateAnimation.h"
#include "bench/HugePages.h"
#include "bench/RatioReporter.h"
#include "core/eQuantControl.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFigures = 1000;
constexpr int kBones = 60;
constexpr int kFrames = 32;
constexpr int kKeyStep = 4;

std::string BoneName(int i)
{
    return "bone" + std::to_string(i);
}

void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i)));
}

void PutFloat(std::string& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(out, bits);
}

Quaternion KeyRotation(int bone, int frame)
{
    const Vector3 axis(std::sin(float(bone)), std::cos(float(bone) * 1.3f), 0.4f);
    return Quaternion::FromAxisAngle(0.8f * std::sin(0.2f * float(frame + bone)), axis, true);
}

Vector3 KeyPosition(int bone, int frame)
{
    return {0.1f * float(bone % 5), 0.05f * float(frame % 7), 1.0f};
}

// The walk as an ".anm" file: "FRM2" chunks of every bone's rotation and position.
std::string WalkFile()
{
    std::string file = "EANM";
    Put32(file, 0x30000);
    file += "FRMS";
    Put32(file, kFrames);
    file += "BMAP";
    Put32(file, kBones);
    for (int b = 0; b < kBones; ++b) {
        const std::string name = BoneName(b);
        Put32(file, uint32_t(name.size()));
        file += name;
    }
    for (int f = 0; f < kFrames; f += kKeyStep) {
        file += "FRM2";
        file.push_back(char(f));
        file.push_back(0);
        file.push_back(char(kBones));
        for (int b = 0; b < kBones; ++b) {
            file.push_back(char(b));
            file.push_back(0x3);
            file.push_back(0);
            const Vector3 p = KeyPosition(b, f);
            PutFloat(file, p.x);
            PutFloat(file, p.y);
            PutFloat(file, p.z);
            const Quaternion q = KeyRotation(b, f);
            PutFloat(file, q.x);
            PutFloat(file, q.y);
            PutFloat(file, q.z);
        }
    }
    return file;
}

eBinaryAnimation* LoadWalk()
{
    static const std::string bytes = WalkFile();
    eBinaryAnimation* walk = new eBinaryAnimation("/bench/walk.anm");
    walk->Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return walk;
}

// Figure i stands at its own point of the loop.
float StartPosition(int figure)
{
    return float(figure % (kFrames - 1)) + 0.37f;
}

// A prototype chain of bones whose root carries the walk, copied per figure,
// every figure playing the walk from its own point of the loop.
struct Figures
{
    eRefPtr<eBinaryAnimation> walk = eRefPtr<eBinaryAnimation>::Adopt(LoadWalk());
    eRefPtr<eBone> prototype = eRefPtr<eBone>::Adopt(new eBone());
    std::unique_ptr<Bone::eAnimationSystem> definitions;
    std::vector<eRefPtr<eBone>> figures;

    Figures()
    {
        eQuantControl::Instance().SetQuantPeriod(20);
        eBone* parent = prototype.Get();
        for (int b = 0; b < kBones; ++b) {
            eBone* bone = new eBone();
            bone->SetNameTag(eTag(BoneName(b)));
            // Limbs: every fifth bone starts a new branch from the root.
            bone->SetParent(b % 5 == 0 ? prototype.Get() : parent);
            parent = bone;
        }
        definitions = std::make_unique<Bone::eAnimationSystem>(prototype.Get());
        auto walkDefinition = std::make_unique<Bone::eStateAnimation>();
        walkDefinition->SetName(eTag("walk"));
        walkDefinition->SetAnimation(walk.Get());
        definitions->AddDefinition(std::move(walkDefinition));
        prototype->SetAnimationSystem(*definitions);
        for (int i = 0; i < kFigures; ++i) {
            eRefPtr<eBone> figure = eRefPtr<eBone>::Adopt(prototype->CreateEmpty());
            figure->CopyFrom(*prototype, 0);
            Bone::eAnimationSystem* system = figure->GetAnimationSystem();
            system->Play(eTag("walk"), Bone::ANM_START | Bone::ANM_LOOP | Bone::ANM_NO_SMOOTH, 1.0f, 0);
            system->FindActive(eTag("walk"))->Command(Bone::ANM_POSITION, StartPosition(i));
            figures.push_back(figure);
        }
    }
    ~Figures()
    {
        figures.clear();
        eQuantable<Bone::eAnimationSystem>::ResetRegistry();
    }

    float Step()
    {
        Bone::eAnimationSystem::RunQuantPass();
        return figures[0]->GetChildren()[0]->GetLocalMatrix().X.x;
    }
};

void BM_AnimationQuant(benchmark::State& state)
{
    Figures figures;
    float sum = 0.0f;
    for (auto _ : state)
        sum += figures.Step();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFigures * kBones);
}
BENCHMARK(BM_AnimationQuant)->Unit(benchmark::kMillisecond);

// The two key frames around a position and the share between them.
struct Sample
{
    const eBinaryAnimation::eFrame* a;
    const eBinaryAnimation::eFrame* b;
    float f;
};

Sample SampleAt(const eBinaryAnimation& walk, float position)
{
    const auto& frames = walk.GetFrames();
    size_t k = 0;
    while (k + 1 < frames.size() && float(frames[k + 1].frame) <= position)
        ++k;
    const size_t next = k + 1 < frames.size() ? k + 1 : k;
    const float span = float(frames[next].frame - frames[k].frame);
    return {&frames[k], &frames[next], span > 0 ? (position - float(frames[k].frame)) / span : 0.0f};
}

// The engine's key sampling of every figure, as a sequence animator poses
// its bones (without the arcs the file keeps), into memory placed as the
// reference's.
struct KeySampling
{
    eRefPtr<eBinaryAnimation> walk = eRefPtr<eBinaryAnimation>::Adopt(LoadWalk());
    std::vector<Bone::ePoseSlot> slots;
    std::vector<Matrix34, Bench::HugePageAllocator<Matrix34>> out =
        std::vector<Matrix34, Bench::HugePageAllocator<Matrix34>>(size_t(kFigures) * kBones);
    int quant = 0;

    KeySampling()
    {
        for (int b = 0; b < kBones; ++b)
            slots.push_back({b, 0});
    }

    void Step()
    {
        ++quant;
        const Bone::eTransform* keys = walk->GetKeys().data();
        for (int i = 0; i < kFigures; ++i) {
            const Sample s = SampleAt(*walk, std::fmod(StartPosition(i) + float(quant), float(kFrames - 1)));
            Bone::PoseMatrices(slots.data(), slots.size(), keys + s.a->keyBase, keys + s.b->keyBase, nullptr, s.f,
                               nullptr, 0.0f, &out[size_t(i) * kBones]);
        }
        benchmark::ClobberMemory();
    }
};

void BM_KeySampling(benchmark::State& state)
{
    KeySampling sampling;
    for (auto _ : state)
        sampling.Step();
    benchmark::DoNotOptimize(sampling.out.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * kFigures * kBones);
}
BENCHMARK(BM_KeySampling)->Unit(benchmark::kMillisecond);

// The engine's quaternion blend with glm's types and functions.
// Inline, as in the reference's loop: the check below calls it too, and a
// second caller must not make the timed loop call out for every bone.
[[gnu::always_inline]] inline glm::quat GlmBlend(glm::quat a, const glm::quat& b, float t)
{
    float d = glm::dot(a, b);
    if (d < 0.0f) {
        a = -a;
        d = -d;
    }
    float k1, k2;
    if (d > 0.95f) {
        k2 = t;
        k1 = 1.0f - t;
    } else {
        const float h = std::acos(d) / 2.0f;
        const float s = std::sin(h);
        k2 = std::sin(t * h) / s;
        k1 = std::sin((1.0f - t) * h) / s;
    }
    return glm::normalize(a * k1 + b * k2);
}

// The same keys as glm values, in the same layout, sampled for every figure.
struct GlmSampling
{
    struct GlmKey
    {
        glm::quat rotation;
        glm::vec3 position;
    };
    eRefPtr<eBinaryAnimation> walk = eRefPtr<eBinaryAnimation>::Adopt(LoadWalk());
    std::vector<GlmKey> keys;
    std::vector<glm::mat4, Bench::HugePageAllocator<glm::mat4>> out =
        std::vector<glm::mat4, Bench::HugePageAllocator<glm::mat4>>(size_t(kFigures) * kBones);
    int quant = 0;

    GlmSampling()
    {
        for (const eBinaryAnimation::eKey& key : walk->GetKeys())
            keys.push_back({glm::quat(key.rotation.w, key.rotation.x, key.rotation.y, key.rotation.z),
                            glm::vec3(key.position.x, key.position.y, key.position.z)});
    }

    void Step()
    {
        ++quant;
        for (int i = 0; i < kFigures; ++i) {
            const Sample s = SampleAt(*walk, std::fmod(StartPosition(i) + float(quant), float(kFrames - 1)));
            const GlmKey* a = &keys[size_t(s.a->keyBase)];
            const GlmKey* b = &keys[size_t(s.b->keyBase)];
            glm::mat4* bones = &out[size_t(i) * kBones];
            for (int k = 0; k < kBones; ++k) {
                glm::mat4 m = glm::mat4_cast(GlmBlend(a[k].rotation, b[k].rotation, s.f));
                m[3] = glm::vec4(glm::mix(a[k].position, b[k].position, s.f), 1.0f);
                bones[k] = m;
            }
        }
        benchmark::ClobberMemory();
    }
};

void BM_GlmKeySampling(benchmark::State& state)
{
    GlmSampling glmSampling;
    for (auto _ : state)
        glmSampling.Step();
    benchmark::DoNotOptimize(glmSampling.out.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * kFigures * kBones);
}
BENCHMARK(BM_GlmKeySampling)->Unit(benchmark::kMillisecond);

// The quant and the reference in turn: each after a step of its own (the
// quant's ratio line), or single steps, each after the other's.
template <int Warm, int Batch>
void BM_QuantVersusGlm(benchmark::State& state)
{
    Figures figures;
    GlmSampling reference;
    float sink = 0.0f;
    Bench::TimeInTurn(state, Warm, Batch, [&] { sink += figures.Step(); }, [&] { reference.Step(); });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_QuantVersusGlm<1, 2>)->Name("BM_QuantVersusGlm")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuantVersusGlm<0, 1>)->Name("BM_QuantInTurnVersusGlm")->Unit(benchmark::kMillisecond);

void BM_KeySamplingVersusGlm(benchmark::State& state)
{
    KeySampling sampling;
    GlmSampling reference;
    Bench::TimeInTurn(state, 1, 2, [&] { sampling.Step(); }, [&] { reference.Step(); });
}
BENCHMARK(BM_KeySamplingVersusGlm)->Unit(benchmark::kMillisecond);

// glm's blend of the keys around a position into a matrix.
glm::mat4 GlmPose(const GlmSampling& glmSide, const Sample& s, int bone)
{
    const GlmSampling::GlmKey& a = glmSide.keys[size_t(s.a->keyBase + bone)];
    const GlmSampling::GlmKey& b = glmSide.keys[size_t(s.b->keyBase + bone)];
    glm::mat4 m = glm::mat4_cast(GlmBlend(a.rotation, b.rotation, s.f));
    m[3] = glm::vec4(glm::mix(a.position, b.position, s.f), 1.0f);
    return m;
}

// The largest gap between a bone matrix and glm's (a row of ours is a column of glm's).
float Apart(const Matrix34& ours, const glm::mat4& reference)
{
    float apart = 0.0f;
    for (int e = 0; e < 12; ++e)
        apart = std::max(apart, std::fabs(ours.Data()[e] - reference[e / 3][e % 3]));
    return apart;
}

// Each side's matrices against glm's after a few steps: the key sampling's
// for every figure, and the quant's local matrices of every bone at each
// figure's own position. A side that skipped its work would time less.
void BM_SidesAgree(benchmark::State& state)
{
    float samplingApart = 0.0f, quantApart = 0.0f;
    for (auto _ : state) {
        KeySampling sampling;
        GlmSampling reference;
        Figures figures;
        // A figure poses at the position it starts its quant at (a loop that
        // ran past its end poses its first frame).
        std::vector<float> positions(static_cast<size_t>(kFigures));
        for (int step = 0; step < 5; ++step) {
            sampling.Step();
            reference.Step();
            for (int i = 0; i < kFigures; ++i)
                positions[size_t(i)] =
                    figures.figures[size_t(i)]->GetAnimationSystem()->FindActive(eTag("walk"))->GetPosition();
            figures.Step();
        }
        for (int i = 0; i < kFigures; ++i) {
            for (int b = 0; b < kBones; ++b)
                samplingApart = std::max(samplingApart, Apart(sampling.out[size_t(i * kBones + b)],
                                                              reference.out[size_t(i * kBones + b)]));
            const float position = positions[size_t(i)];
            const Sample s = SampleAt(*figures.walk, position <= float(kFrames - 1) ? position : 0.0f);
            for (int b = 0; b < kBones; ++b) {
                const eBone* bone = figures.figures[size_t(i)]->FindBone(eTag(BoneName(b)));
                quantApart = std::max(quantApart, bone ? Apart(bone->GetLocalMatrix(), GlmPose(reference, s, b)) : 1e9f);
            }
        }
    }
    state.counters["sampling_apart"] = samplingApart;
    state.counters["quant_apart"] = quantApart;
    if (!(samplingApart <= 1e-4f))
        state.SkipWithError("the key sampling's matrices part from glm's");
    else if (!(quantApart <= 1e-4f))
        state.SkipWithError("the quant's poses part from glm's at the figures' positions");
}
BENCHMARK(BM_SidesAgree)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv, {},
                                {{"animation_quant_vs_glm", "BM_QuantVersusGlm", "reference_over_ours"},
                                 {"key_sampling_vs_glm", "BM_KeySamplingVersusGlm", "reference_over_ours"},
                                 {"animation_quant_in_turn_vs_glm", "BM_QuantInTurnVersusGlm", "reference_over_ours"}});
}
