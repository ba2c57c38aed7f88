// World matrices, change counters, animation poses and IK solutions after
// seeded random edits, compared bit for bit with traces recorded once under
// tests/fixtures/pose_traces/. The out-of-sync checksum depends on these
// floats, so a faster bone walk, pose step or solve must give the same bits.
//
// Each trace line is a label and the 64-bit FNV-1a hash of the raw bytes
// read at that point, so a mismatch names the first edit or quant that went
// astray. With TARRINE_RECORD_TRACES=1 in the environment the test writes
// the traces instead of comparing (only when the recorded behaviour is meant
// to change).
#include "AnimationFixture.h"
#include "IkFixture.h"
#include "IkNanPairs.h"

#include "animation/eBoneStateAnimation.h"
#include "animation/eBoneArena.h"
#include "animation/eBoneTransform.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <sstream>

using namespace Bone;

namespace {

// xorshift64*: the same draws on every machine.
class Draws
{
public:
    explicit Draws(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 2685821657736338717ull;
    }
    float Unit() { return float(Next() >> 40) * (1.0f / 16777216.0f); }
    float Range(float low, float high) { return low + (high - low) * Unit(); }
    int Below(int n) { return int(Next() % uint64_t(n)); }
    bool Chance(float p) { return Unit() < p; }
    Vector3 Point(float scale) { return {Range(-scale, scale), Range(-scale, scale), Range(-scale, scale)}; }
    Matrix34 Transform(float reach)
    {
        Vector3 axis = Point(1.0f);
        if (axis.LengthSq() < 1e-4f)
            axis = Vector3::UnitZ;
        Matrix34 m;
        Quaternion::FromAxisAngle(Range(-3.0f, 3.0f), axis, true).ToMatrix(m);
        if (Chance(0.15f)) {
            // Now and then a scaled frame, so products are not all rotations.
            const float k = Range(0.5f, 2.0f);
            m.X = m.X * k;
            m.Y = m.Y * k;
            m.Z = m.Z * k;
        }
        m.T = Point(reach);
        return m;
    }

private:
    uint64_t m_state;
};

// The labelled hashes of one run.
class Trace
{
public:
    void Add(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            m_hash ^= bytes[i];
            m_hash *= 1099511628211ull;
        }
    }
    void Add(const Matrix34& m) { Add(m.Data(), sizeof(float) * 12); }
    template <class T> void AddValue(const T& value) { Add(&value, sizeof value); }
    void Line(const std::string& label)
    {
        char hex[24];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(m_hash));
        m_text += label + " " + hex + "\n";
        m_hash = kBasis;
    }
    const std::string& Text() const { return m_text; }

private:
    static constexpr uint64_t kBasis = 14695981039346656037ull;
    uint64_t m_hash = kBasis;
    std::string m_text;
};

void CompareWithRecord(const std::string& name, const Trace& trace)
{
    const std::filesystem::path path = std::filesystem::path(TARRINE_FIXTURES_DIR) / "pose_traces" / (name + ".txt");
    const char* record = std::getenv("TARRINE_RECORD_TRACES");
    if (record && std::string(record) == "1") {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << trace.Text();
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no recorded trace " << path;
    std::stringstream recorded;
    recorded << in.rdbuf();
    std::istringstream expected(recorded.str()), actual(trace.Text());
    std::string want, got;
    int line = 0;
    while (std::getline(expected, want)) {
        ++line;
        ASSERT_TRUE(std::getline(actual, got)) << name << ": the run ended before line " << line << " (" << want << ")";
        ASSERT_EQ(got, want) << name << ": first difference at line " << line;
    }
    EXPECT_FALSE(std::getline(actual, got)) << name << ": the run went on past the record: " << got;
    EXPECT_GT(line, 100) << name;
}

// The animation set-up with the IK classes registered.
class PoseTraces : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        Bone::RegisterIkBones();
    }
    void TearDown() override
    {
        Bone::ReleaseIkBones();
        AnimationTest::TearDown();
    }
};

bool IsBelow(eBone* bone, eBone* ancestor)
{
    for (eBone* up = bone; up; up = up->GetParent())
        if (up == ancestor)
            return true;
    return false;
}

// A joint's value drawn anew; a plain bone is left as it is.
void MoveJoint(eBone* bone, Draws& draw)
{
    if (eRevoluteBone* revolute = dynamic_cast<eRevoluteBone*>(bone))
        revolute->SetValue(draw.Range(-7.0f, 7.0f));
    else if (ePrizmaticBone* prizmatic = dynamic_cast<ePrizmaticBone*>(bone))
        prizmatic->SetValue(draw.Range(-3.0f, 3.0f));
    else if (eSocketBone* socket = dynamic_cast<eSocketBone*>(bone)) {
        Vector3 direction = draw.Point(1.0f);
        if (Vector3::Normalize(direction, 1.0f) > 1e-3f)
            socket->SetDirection(direction);
    }
}

} // namespace

// Moves, batches, world placements, joint values and re-parenting on a
// random tree of plain and IK bones, with reads in random order between.
TEST_F(PoseTraces, RandomEditsGiveTheRecordedWorldMatricesAndCounters)
{
    Trace trace;
    for (uint64_t seed : {0x1234567ull, 0xBADC0FFEEull, 0x5EED5ull}) {
        Draws draw(seed);
        eRefPtr<NotifiedRoot> root = eRefPtr<NotifiedRoot>::Adopt(new NotifiedRoot());
        std::vector<eBone*> bones{root.Get()};
        root->SetLocalMatrix(draw.Transform(50.0f));
        const int count = 40 + draw.Below(20);
        for (int i = 1; i < count; ++i) {
            eBone* bone = nullptr;
            switch (draw.Below(8)) {
            case 0: {
                eRevoluteBone* joint = new eRevoluteBone();
                if (draw.Chance(0.5f)) {
                    const float high = draw.Range(0.0f, 120.0f);
                    joint->SetLimits(draw.Range(-120.0f, 0.0f), high);
                }
                joint->SetValue(draw.Range(-4.0f, 4.0f));
                bone = joint;
                break;
            }
            case 1: {
                ePrizmaticBone* joint = new ePrizmaticBone();
                joint->SetValue(draw.Range(-5.0f, 5.0f));
                bone = joint;
                break;
            }
            case 2: {
                eSocketBone* joint = draw.Chance(0.5f) ? new eSocketBone() : new ePlanarSocketBone();
                Vector3 direction = draw.Point(1.0f) + Vector3(0.0f, 0.0f, 1.0f);
                Vector3::Normalize(direction, 1.0f);
                joint->SetDirection(direction);
                bone = joint;
                break;
            }
            default:
                bone = new eBone();
            }
            bone->SetLocalMatrix(draw.Transform(4.0f));
            // Mostly chains, as limbs hang, sometimes a branch from anywhere.
            eBone* parent = draw.Chance(0.7f) ? bones.back() : bones[size_t(draw.Below(int(bones.size())))];
            bone->SetParent(parent);
            bones.push_back(bone);
        }
        auto record = [&](const std::string& label) {
            for (eBone* bone : bones) {
                trace.AddValue(bone->GetChangeCounter());
                trace.AddValue(uint16_t(bone->GetFlags()));
            }
            trace.AddValue(root->changes);
            trace.Line(label + " counters");
        };
        auto readSome = [&](const std::string& label, int reads) {
            for (int r = 0; r < reads; ++r) {
                eBone* bone = bones[size_t(draw.Below(int(bones.size())))];
                trace.Add(bone->GetWorldMatrix());
            }
            trace.Line(label + " worlds");
        };
        record("s" + std::to_string(seed) + " built");
        for (int step = 0; step < 150; ++step) {
            const std::string label = "s" + std::to_string(seed) + " e" + std::to_string(step);
            eBone* bone = bones[size_t(draw.Below(int(bones.size())))];
            switch (draw.Below(8)) {
            case 0:
            case 1:
                bone->SetLocalMatrix(draw.Transform(bone == root.Get() ? 80.0f : 4.0f));
                break;
            case 2: {
                // A pose: bones in any order, some below others of the batch.
                std::vector<eBone*> batch;
                std::vector<Matrix34> matrices;
                for (eBone* candidate : bones)
                    if (candidate != root.Get() && draw.Chance(0.4f))
                        batch.push_back(candidate);
                for (size_t i = batch.size(); i > 1; --i)
                    std::swap(batch[i - 1], batch[size_t(draw.Below(int(i)))]);
                for (size_t i = 0; i < batch.size(); ++i)
                    matrices.push_back(draw.Transform(4.0f));
                eBone::SetLocalMatrices(batch.data(), matrices.data(), batch.size());
                break;
            }
            case 3:
                bone->SetWorldMatrix(draw.Transform(60.0f));
                break;
            case 4: {
                if (bone == root.Get())
                    break;
                eBone* parent = bones[size_t(draw.Below(int(bones.size())))];
                if (IsBelow(parent, bone))
                    break;
                bone->Detach();
                bone->SetParent(parent);
                break;
            }
            case 5:
                MoveJoint(bone, draw);
                break;
            case 6:
                root->SetNotifyFlag(false);
                break;
            default:
                readSome(label + " extra", 20);
            }
            record(label);
            readSome(label, draw.Below(12));
        }
        for (eBone* bone : bones)
            trace.Add(bone->GetWorldMatrix());
        trace.Line("s" + std::to_string(seed) + " all worlds");
        record("s" + std::to_string(seed) + " end");
    }
    CompareWithRecord("bone_edits", trace);
}

namespace {

constexpr int kLimbBones = 10;
constexpr int kWalkFrames = 25;

std::vector<std::string> WalkBoneNames()
{
    std::vector<std::string> names{"body", "pelvis"};
    for (int b = 0; b < kLimbBones; ++b)
        names.push_back("b" + std::to_string(b));
    names.push_back("placement");
    return names;
}

// Every bone swings about its own axis and drifts; the placement bone walks
// and turns, so movement carries the entity.
std::string WalkFile(uint64_t seed, int step)
{
    Draws draw(seed);
    const std::vector<std::string> names = WalkBoneNames();
    AnmBuilder file;
    file.Header(kWalkFrames, names);
    std::vector<Vector3> axes;
    for (size_t b = 0; b < names.size(); ++b)
        axes.push_back(draw.Point(1.0f) + Vector3(0.1f, 0.1f, 0.1f));
    for (int f = 0; f < kWalkFrames; f += step) {
        std::vector<AnmBuilder::Record> records;
        for (size_t b = 0; b < names.size(); ++b) {
            const bool placement = b + 1 == names.size();
            const float angle = placement ? 0.05f * float(f) : draw.Range(-2.5f, 2.5f);
            const Quaternion q = Quaternion::FromAxisAngle(angle, placement ? Vector3::UnitZ : axes[b], true);
            const Vector3 at = placement ? Vector3(3.0f * float(f), 0.5f * float(f), 0.0f) : draw.Point(2.0f);
            // Quaternions keep a positive w in the file: every third bone
            // flips its x, y, z sign now and then for the shorter-arc path.
            const float sign = (b % 3 == 0 && draw.Chance(0.3f)) ? -1.0f : 1.0f;
            records.push_back({uint8_t(b), 0x3, at, {sign * q.x, sign * q.y, sign * q.z}, {}});
        }
        file.Frame2(uint16_t(f), records);
    }
    return file.bytes;
}

std::string FigureText()
{
    std::string text = R"({bone "root" {Animation {smooth 0.25}
      {sequence "walk" {file "walk.anm"} {speed 0.8} {resume}}
      {sequence "smooth" {file "walk.anm"} {smooth 0.6} {store}}
      {sequence "march" {file "walk.anm"} {movement} {speed 1.3}}
      {sequence "pin" {file "walk.anm"} {pinback}}
      {sequence "pinbody" {file "walk.anm"} {pinback 2}}
      {sequence "dyn" {file "walk.anm"} {dynamicspeed {4 9 3} {14 20 0.5}}}
      {sequence "bent" {file "bent.anm"} {rotate "b3" 0 1 1 40}}
      {blend "toend" {pose "walk" end}}
      {blend "tostart" {pose "bent" begin}}}
      {Bone "body" {Bone "pelvis")";
    // Two limbs below the pelvis, one below the body.
    for (int b = 0; b < kLimbBones; ++b) {
        text += " {Bone \"b" + std::to_string(b) + "\" {Position 0 1 0}";
        if (b == 3 || b == 6)
            text += std::string(4, '}');
    }
    text += "}}}} {Bone \"placement\"}}";
    return text;
}

} // namespace

// Several figures under random commands: every bone's local and world
// matrix, each root's placement and each animator's position, quant by quant.
TEST_F(PoseTraces, RandomCommandsGiveTheRecordedPosesQuantByQuant)
{
    AddFile("/test/walk.anm", WalkFile(0xA11CEull, 4));
    AddFile("/test/bent.anm", WalkFile(0xBE27ull, 3));
    const char* const names[] = {"walk", "smooth", "march", "pin", "pinbody", "dyn", "bent", "toend", "tostart"};
    Trace trace;
    Draws draw(0xF16u);
    std::vector<eRefPtr<eBone>> figures;
    for (int i = 0; i < 4; ++i) {
        figures.push_back(Instance(FigureText(), "/test/figure" + std::to_string(i) + ".bone"));
        figures.back()->SetLocalMatrix(draw.Transform(30.0f));
    }
    std::vector<std::vector<eBone*>> bones(figures.size());
    for (size_t i = 0; i < figures.size(); ++i) {
        bones[i].push_back(figures[i].Get());
        for (const std::string& name : WalkBoneNames())
            bones[i].push_back(figures[i]->FindBone(eTag(name)));
    }
    for (int quant = 0; quant < 400; ++quant) {
        for (size_t i = 0; i < figures.size(); ++i) {
            eAnimationSystem* system = figures[i]->GetAnimationSystem();
            if (!draw.Chance(quant == 0 ? 1.0f : 0.06f))
                continue;
            const eTag name(names[draw.Below(int(std::size(names)))]);
            const bool blend = name == eTag("toend") || name == eTag("tostart");
            uint32_t flags = 0;
            float value = 0.0f;
            switch (draw.Below(7)) {
            case 0:
            case 1:
            case 2:
                flags = ANM_START;
                if (draw.Chance(0.6f))
                    flags |= ANM_LOOP;
                if (draw.Chance(0.25f))
                    flags |= ANM_NO_SMOOTH;
                if (draw.Chance(0.1f))
                    flags |= ANM_IN_PLACE;
                if (blend) {
                    value = draw.Range(20.0f, 600.0f);
                } else {
                    value = draw.Range(0.3f, 2.0f);
                    value *= draw.Chance(0.3f) ? -1.0f : 1.0f;
                }
                break;
            case 3:
                flags = ANM_RESUME | ANM_LOOP;
                value = blend ? draw.Range(20.0f, 600.0f) : draw.Range(0.3f, 2.0f);
                break;
            case 4:
                flags = ANM_SPEED;
                value = draw.Range(0.2f, 2.5f);
                value *= draw.Chance(0.4f) ? -1.0f : 1.0f;
                break;
            case 5:
                flags = ANM_POSITION;
                value = draw.Range(-2.0f, float(kWalkFrames + 2));
                break;
            default:
                flags = draw.Chance(0.5f) ? uint32_t(ANM_STOP) : uint32_t(ANM_TO_END);
                value = 1.0f;
            }
            system->Command(name, flags, value, uint32_t(1 + draw.Below(3)));
        }
        eAnimationSystem::RunQuantPass();
        for (size_t i = 0; i < figures.size(); ++i) {
            for (eBone* bone : bones[i]) {
                trace.Add(bone->GetLocalMatrix());
                trace.Add(bone->GetWorldMatrix());
                trace.AddValue(bone->GetChangeCounter());
                trace.AddValue(uint8_t(bone->IsVisible()));
            }
            for (const auto& animator : figures[i]->GetAnimationSystem()->GetAnimators()) {
                trace.AddValue(animator->GetPosition());
                trace.AddValue(animator->GetSpeed());
            }
        }
        trace.AddValue(uint32_t(Heard().size()));
        trace.Line("q" + std::to_string(quant));
    }
    CompareWithRecord("animation", trace);
}

namespace {

// A joint's values (current, solved, target, step target) and its flags.
void AddJoint(Trace& trace, eParametricBone& joint)
{
    if (eSingleParameterIkBone* single = dynamic_cast<eSingleParameterIkBone*>(&joint)) {
        trace.AddValue(single->GetValue());
        trace.AddValue(single->GetSolvedValue());
        trace.AddValue(single->GetTargetValue());
        trace.AddValue(single->GetStepTarget());
    } else if (eSocketBone* socket = dynamic_cast<eSocketBone*>(&joint)) {
        trace.AddValue(socket->GetValue());
        trace.AddValue(socket->GetSolvedValue());
        trace.AddValue(socket->GetTargetValue());
        trace.AddValue(socket->GetStepTarget());
    }
    trace.AddValue(joint.GetFlags());
}

// A chain of IK bones and a plain effector, made by the draws.
struct Chain
{
    eRefPtr<eBone> root;
    eBone* effector = nullptr;
    std::vector<eBone*> bones;
    std::vector<eParametricBone*> joints;

    void AddEffector(const Matrix34& local, eBone* parent)
    {
        effector = new eBone();
        effector->SetLocalMatrix(local);
        effector->SetParent(parent);
        bones.push_back(effector);
    }
};

Chain MakeChain(Draws& draw)
{
    Chain chain;
    chain.root = eRefPtr<eBone>::Adopt(new eBone());
    chain.root->SetLocalMatrix(draw.Transform(100.0f));
    eBone* parent = chain.root.Get();
    chain.bones.push_back(parent);
    const int length = 2 + draw.Below(4);
    for (int i = 0; i < length; ++i) {
        eParametricBone* joint = nullptr;
        switch (draw.Below(5)) {
        case 0:
        case 1: {
            eRevoluteBone* revolute = new eRevoluteBone();
            if (draw.Chance(0.5f)) {
                const float high = draw.Range(0.0f, 90.0f);
                revolute->SetLimits(draw.Range(-90.0f, 0.0f), high);
            }
            joint = revolute;
            break;
        }
        case 2: {
            ePrizmaticBone* prizmatic = new ePrizmaticBone();
            const float high = draw.Range(0.0f, 1.0f);
            prizmatic->SetLimits(draw.Range(-1.0f, 0.0f), high);
            joint = prizmatic;
            break;
        }
        case 3: {
            eSocketBone* socket = new eSocketBone();
            if (draw.Chance(0.5f))
                socket->SetLimits(draw.Range(10.0f, 80.0f), 0.0f);
            joint = socket;
            break;
        }
        default:
            joint = new ePlanarSocketBone();
        }
        joint->SetSpeed(draw.Range(5.0f, 90.0f));
        if (draw.Chance(0.2f))
            joint->SetIkLevel(draw.Below(3));
        Matrix34 local = draw.Transform(3.0f);
        if (draw.Chance(0.3f))
            local = Matrix34(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), draw.Point(2.0f));
        joint->SetLocalMatrix(local);
        if (i > 0 && draw.Chance(0.1f))
            joint->SetTerminator(true);
        joint->SetParent(parent);
        parent = joint;
        chain.bones.push_back(joint);
        chain.joints.push_back(joint);
    }
    Matrix34 muzzle;
    const float z = draw.Range(-0.5f, 0.5f);
    const float y = draw.Range(-0.5f, 0.5f);
    muzzle.T = Vector3(draw.Range(1.0f, 4.0f), y, z);
    chain.AddEffector(muzzle, parent);
    return chain;
}

} // namespace

// Chains of every joint kind aimed at wandering targets in every mode and
// apply mode, with levels, claims and terminators: each solve's answer, the
// joint values, times, aim errors and world matrices, quant by quant.
TEST_F(PoseTraces, RandomAimsGiveTheRecordedSolutionsQuantByQuant)
{
    Trace trace;
    Draws draw(0x1CEull);
    std::vector<Chain> chains;
    for (int i = 0; i < 24; ++i)
        chains.push_back(MakeChain(draw));
    std::vector<Vector3> targets;
    for (const Chain& chain : chains)
        targets.push_back(chain.root->GetLocalMatrix().T + draw.Point(40.0f));
    const int tokens[2] = {1, 2};
    auto controller = [&tokens](int i) { return reinterpret_cast<const Actor::Weapon::eAimer*>(&tokens[i]); };
    for (int quant = 0; quant < 150; ++quant) {
        for (size_t c = 0; c < chains.size(); ++c) {
            Chain& chain = chains[c];
            targets[c] = targets[c] + draw.Point(3.0f);
            if (draw.Chance(0.05f))
                chain.root->SetLocalMatrix(draw.Transform(100.0f));
            if (draw.Chance(0.05f)) {
                const uint32_t priority = uint32_t(draw.Below(10));
                IkChain::Acquire(chain.effector, controller(draw.Below(2)), priority);
            }
            if (draw.Chance(0.03f))
                IkChain::Release(chain.effector, controller(draw.Below(2)));
            if (draw.Chance(0.02f))
                IkChain::GoToRest(chain.effector, draw.Chance(0.5f));
            const int mode = draw.Below(3);
            Vector3 point = targets[c];
            if (mode == eIkRequest::ModeDirection)
                point = targets[c] - chain.root->GetLocalMatrix().T;
            const eIkRequest request{point, mode};
            const int level = draw.Chance(0.8f) ? 0 : draw.Below(4);
            const Actor::Weapon::eAimer* who = draw.Chance(0.7f) ? nullptr : controller(draw.Below(2));
            IkChain::SaveValues(chain.effector);
            const bool still = eBone::ApplyChainTransform(chain.effector, request, who, level);
            IkChain::RestoreValues(chain.effector);
            eBone::IK_ChainApply(chain.effector, draw.Below(3));
            trace.AddValue(uint8_t(still));
            for (eParametricBone* joint : chain.joints)
                AddJoint(trace, *joint);
            trace.AddValue(IkChain::TimeToStepTargets(chain.effector));
            trace.AddValue(IkChain::TimeToSaved(chain.effector));
            trace.AddValue(IkChain::AimError(chain.effector, request));
            for (eBone* bone : chain.bones) {
                trace.Add(bone->GetWorldMatrix());
                trace.AddValue(bone->GetChangeCounter());
            }
        }
        trace.Line("q" + std::to_string(quant));
    }
    CompareWithRecord("ik", trace);
}

// Poses blend four bones at a time; every bone must get the bits of the
// plain blend and matrix, with and without the arcs kept for the keys, for
// near and far keys (the angle weights), keys on opposite hemispheres,
// degenerate quaternions, mirrored bones, a second blend from a smoothing
// start, and counts that leave a remainder.
TEST(PoseMatrices, FourLanesGiveTheBitsOfThePlainBlend)
{
    Draws draw(0xB1E2Dull);
    auto key = [&draw]() {
        eTransform k;
        const int kind = draw.Below(10);
        if (kind == 0)
            k.rotation = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
        else if (kind == 1)
            k.rotation = Quaternion(NAN, 0.0f, 1.0f, 0.0f);
        else {
            const Vector3 axis = draw.Point(1.0f) + Vector3(0, 0, 0.01f);
            k.rotation = Quaternion::FromAxisAngle(draw.Range(-3.0f, 3.0f), axis, true);
        }
        if (draw.Chance(0.3f))
            k.rotation = Quaternion(-k.rotation.w, -k.rotation.x, -k.rotation.y, -k.rotation.z);
        k.position = draw.Point(5.0f);
        return k;
    };
    for (int trial = 0; trial < 300; ++trial) {
        const int slots = 1 + draw.Below(12);
        std::vector<eTransform> from, to, start;
        for (int i = 0; i < slots; ++i) {
            from.push_back(key());
            // Near keys take the linear weights, far ones the angle weights.
            eTransform next = draw.Chance(0.5f) ? from.back() : key();
            if (draw.Chance(0.5f))
                next.rotation = Quaternion::Slerp(from.back().rotation, key().rotation, 0.05f);
            to.push_back(next);
            start.push_back(key());
        }
        std::vector<ePoseSlot> pose;
        const size_t count = size_t(draw.Below(14));
        for (size_t i = 0; i < count; ++i)
            pose.push_back({int32_t(draw.Below(slots)), uint8_t(draw.Chance(0.3f) ? 1 : 0)});
        const float t = draw.Range(-0.2f, 1.2f);
        const float s = draw.Range(0.0f, 1.0f);
        const bool smoothing = draw.Chance(0.5f);
        // Every other trial takes the arcs a file keeps instead of working them out.
        std::vector<eArc> arcs;
        for (int i = 0; i < slots; ++i)
            arcs.push_back(ArcBetween(from[size_t(i)].rotation, to[size_t(i)].rotation));
        std::vector<Matrix34> out(count);
        PoseMatrices(pose.data(), count, from.data(), to.data(), trial % 2 ? arcs.data() : nullptr, t,
                     smoothing ? start.data() : nullptr, s, out.data());
        for (size_t i = 0; i < count; ++i) {
            const size_t slot = size_t(pose[i].slot);
            eTransform plain = eTransform::Interpolate(from[slot], to[slot], t);
            if (smoothing)
                plain = eTransform::Interpolate(start[slot], plain, s);
            Matrix34 expected;
            plain.ToMatrix(expected, pose[i].mirrored != 0);
            // A NaN stays a NaN; which of two NaNs an addition passes on
            // follows the compiler's order of the operands, so its sign is
            // not part of the bits kept.
            for (int e = 0; e < 12; ++e) {
                uint32_t got, want;
                std::memcpy(&got, out[i].Data() + e, 4);
                std::memcpy(&want, expected.Data() + e, 4);
                const bool bothNaN = std::isnan(out[i].Data()[e]) && std::isnan(expected.Data()[e]);
                EXPECT_TRUE(got == want || bothNaN)
                    << trial << " bone " << i << " element " << e << std::hex << ": " << got << " for " << want;
            }
        }
    }
}

namespace {

// A tank of the kind the aimers drive: a placed hull, a turret turning about
// its Z, a gun on it whose Z lies along the turret's -Y (so a turn raises the
// barrel) and a muzzle along the gun's X; now and then a socket or a slide
// in place of the gun, a terminator above the turret, or an extra bone.
Chain MakeTank(Draws& draw, int i)
{
    Chain tank;
    tank.root = eRefPtr<eBone>::Adopt(new eBone());
    Matrix34 placement;
    Matrix34::SetRotationZ(placement, 0.37f * float(i));
    placement.T = Vector3(float(i % 6) * 30.0f, float(i / 6) * 30.0f, float(i % 7));
    tank.root->SetLocalMatrix(placement);
    tank.bones.push_back(tank.root.Get());
    eBone* hull = tank.root.Get();
    if (draw.Chance(0.3f)) {
        hull = new eBone();
        hull->SetLocalMatrix(draw.Transform(1.0f));
        hull->SetParent(tank.root.Get());
        hull->SetTerminator(draw.Chance(0.5f));
        tank.bones.push_back(hull);
    }
    eRevoluteBone* turret = new eRevoluteBone();
    Matrix34 local;
    local.T = Vector3(0.0f, 0.0f, 2.0f);
    turret->SetLocalMatrix(local);
    turret->SetSpeed(draw.Range(20.0f, 60.0f));
    if (draw.Chance(0.3f)) {
        const float high = draw.Range(30.0f, 150.0f);
        turret->SetLimits(draw.Range(-150.0f, -30.0f), high);
    }
    turret->SetParent(hull);
    tank.bones.push_back(turret);
    tank.joints.push_back(turret);
    eParametricBone* gun = nullptr;
    const int kind = draw.Below(6);
    if (kind == 0) {
        eSocketBone* socket = draw.Chance(0.5f) ? new eSocketBone() : new ePlanarSocketBone();
        socket->SetLimits(draw.Range(10.0f, 60.0f), 0.0f);
        gun = socket;
    } else if (kind == 1) {
        ePrizmaticBone* slide = new ePrizmaticBone();
        slide->SetLimits(-0.5f, 0.5f);
        gun = slide;
    } else {
        eRevoluteBone* barrel = new eRevoluteBone();
        barrel->SetLimits(-10.0f, 40.0f);
        gun = barrel;
    }
    gun->SetLocalMatrix(Matrix34(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), Vector3(1.0f, 0.0f, 0.5f)));
    gun->SetSpeed(draw.Range(10.0f, 30.0f));
    gun->SetParent(turret);
    tank.bones.push_back(gun);
    tank.joints.push_back(gun);
    local.T = Vector3(3.0f, 0.0f, 0.0f);
    tank.AddEffector(local, gun);
    return tank;
}

} // namespace

// Tanks aiming as an aimer drives them, each quant in the controller's
// order, at targets circling them; the hulls now and then move, and bones
// are read the way the aimer and the draw read them.
TEST_F(PoseTraces, TankAimsGiveTheRecordedSolutionsQuantByQuant)
{
    Trace trace;
    Draws draw(0x7A2Cull);
    std::vector<Chain> tanks;
    for (int i = 0; i < 30; ++i)
        tanks.push_back(MakeTank(draw, i));
    std::vector<int> modes;
    for (size_t i = 0; i < tanks.size(); ++i)
        modes.push_back(draw.Below(3));
    for (int quant = 1; quant <= 240; ++quant) {
        for (size_t i = 0; i < tanks.size(); ++i) {
            Chain& tank = tanks[i];
            const float a = 0.02f * float(quant) + 0.7f * float(i);
            const Vector3 target = tank.root->GetLocalMatrix().T +
                                   Vector3(60.0f * std::cos(a), 60.0f * std::sin(a), 8.0f + 6.0f * std::sin(3.0f * a));
            if (draw.Chance(0.02f)) {
                Matrix34 moved = tank.root->GetLocalMatrix();
                moved.T = moved.T + draw.Point(2.0f);
                tank.root->SetLocalMatrix(moved);
            }
            const int requestMode = draw.Chance(0.85f) ? int(eIkRequest::ModeAimRay) : draw.Below(2);
            const eIkRequest request{requestMode == eIkRequest::ModeDirection ? target - tank.root->GetLocalMatrix().T
                                                                               : target,
                                     requestMode};
            IkChain::SaveValues(tank.effector);
            const bool still = eBone::ApplyChainTransform(tank.effector, request, nullptr, 0);
            IkChain::RestoreValues(tank.effector);
            eBone::IK_ChainApply(tank.effector, modes[i]);
            trace.AddValue(uint8_t(still));
            trace.Add(tank.effector->GetWorldMatrix());
            for (eParametricBone* joint : tank.joints)
                AddJoint(trace, *joint);
            if (quant % 3 == 0) {
                trace.AddValue(IkChain::TimeToStepTargets(tank.effector));
                trace.AddValue(IkChain::AimError(tank.effector, request));
            }
            for (eBone* bone : tank.bones) {
                trace.AddValue(bone->GetChangeCounter());
                trace.AddValue(bone->GetFlags());
            }
            if (quant % 7 == 0)
                for (eBone* bone : tank.bones)
                    trace.Add(bone->GetWorldMatrix());
        }
        trace.Line("q" + std::to_string(quant));
    }
    CompareWithRecord("ik_tanks", trace);
}

// Every pair of a turret-and-gun chain's float inputs as NaNs of their own,
// driven at once and by the separate walks (IkNanPairs.h).
TEST_F(PoseTraces, NaNPairsGiveTheRecordedSolutionsOfTheDriveAndTheWalks)
{
    eQuantControl::Instance().SetQuantPeriod(20);
    Trace trace;
    IkNanPairs::RunAll(trace);
    CompareWithRecord("ik_nan_pairs", trace);
}

// Trees walked the ways their users walk them: every bone brought up to date
// top-down after a move, poses set through a kept place list (valid, stale
// after a reshape, or for another list), copies of the tree edited beside
// their source, and subtrees detached and edited as trees of their own.
TEST_F(PoseTraces, WalksPosesAndCopiesGiveTheRecordedWorldMatrices)
{
    Trace trace;
    Draws draw(0xC0913ull);
    auto build = [&draw](std::vector<eBone*>& bones) {
        eRefPtr<NotifiedRoot> root = eRefPtr<NotifiedRoot>::Adopt(new NotifiedRoot());
        root->SetLocalMatrix(draw.Transform(40.0f));
        bones.push_back(root.Get());
        const int count = 30 + draw.Below(40);
        for (int i = 1; i < count; ++i) {
            eBone* bone = nullptr;
            if (draw.Chance(0.15f)) {
                eRevoluteBone* joint = new eRevoluteBone();
                joint->SetValue(draw.Range(-3.0f, 3.0f));
                bone = joint;
            } else if (draw.Chance(0.05f)) {
                eSocketBone* joint = new eSocketBone();
                joint->SetLimits(60.0f, 0.0f);
                Vector3 direction = draw.Point(1.0f) + Vector3(0.0f, 0.0f, 1.5f);
                Vector3::Normalize(direction, 1.0f);
                joint->SetDirection(direction);
                bone = joint;
            } else {
                bone = new eBone();
            }
            bone->SetLocalMatrix(draw.Transform(3.0f));
            eBone* parent = draw.Chance(0.6f) ? bones.back() : bones[size_t(draw.Below(int(bones.size())))];
            bone->SetParent(parent);
            bones.push_back(bone);
        }
        return root;
    };
    // The bones of a tree in pre-order, as a copy's are found.
    auto preOrder = [](eBone* root) {
        std::vector<eBone*> out{root};
        for (size_t k = 0; k < out.size(); ++k) {
            const std::vector<eBone*>& children = out[k]->GetChildren();
            out.insert(out.begin() + std::ptrdiff_t(k) + 1, children.begin(), children.end());
        }
        return out;
    };
    auto recordTree = [&trace](const std::vector<eBone*>& bones, bool worlds) {
        for (eBone* bone : bones) {
            trace.AddValue(bone->GetChangeCounter());
            trace.AddValue(bone->GetFlags());
            if (worlds)
                trace.Add(bone->GetWorldMatrix());
        }
    };
    for (int tree = 0; tree < 4; ++tree) {
        std::vector<eBone*> bones;
        eRefPtr<NotifiedRoot> root = build(bones);
        eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(root->CreateEmpty());
        copy->CopyFrom(*root, 0);
        std::vector<eBone*> copied = preOrder(copy.Get());
        std::vector<eBone*> source = preOrder(root.Get());
        eBone::ePoseOrder places;
        std::vector<eBone*> poseBones;
        for (eBone* bone : source)
            if (bone != root.Get() && draw.Chance(0.5f))
                poseBones.push_back(bone);
        const std::string name = "t" + std::to_string(tree);
        recordTree(copied, true);
        trace.Line(name + " copied");
        for (int step = 0; step < 120; ++step) {
            const std::string label = name + " e" + std::to_string(step);
            switch (draw.Below(7)) {
            case 0:
            case 1: {
                // A move of the root, then every bone brought up to date in order.
                root->SetLocalMatrix(draw.Transform(80.0f));
                for (eBone* bone : source)
                    bone->UpdateWorldMatrix();
                break;
            }
            case 2:
            case 3: {
                std::vector<Matrix34> matrices;
                for (size_t i = 0; i < poseBones.size(); ++i)
                    matrices.push_back(draw.Transform(3.0f));
                eBone::SetPose(root.Get(), poseBones.data(), matrices.data(), poseBones.size(), places);
                break;
            }
            case 4: {
                // Another list through the same place list: it is placed anew.
                if (draw.Chance(0.5f)) {
                    poseBones.clear();
                    for (eBone* bone : source)
                        if (bone != root.Get() && draw.Chance(0.3f))
                            poseBones.push_back(bone);
                } else if (source.size() > 3) {
                    // A reshape: a bone moves under another branch.
                    eBone* bone = source[1 + size_t(draw.Below(int(source.size()) - 1))];
                    eBone* parent = source[size_t(draw.Below(int(source.size())))];
                    if (!IsBelow(parent, bone)) {
                        bone->Detach();
                        bone->SetParent(parent, draw.Chance(0.3f));
                        source = preOrder(root.Get());
                    }
                }
                break;
            }
            case 5: {
                // The copy moves on its own, read in random order.
                copy->SetLocalMatrix(draw.Transform(30.0f));
                eBone* bone = copied[size_t(draw.Below(int(copied.size())))];
                bone->SetLocalMatrix(draw.Transform(3.0f));
                for (int r = 0; r < 10; ++r)
                    trace.Add(copied[size_t(draw.Below(int(copied.size())))]->GetWorldMatrix());
                break;
            }
            default: {
                // A branch leaves and is edited as a tree of its own, then comes back.
                if (source.size() < 3)
                    break;
                eBone* bone = source[1 + size_t(draw.Below(int(source.size()) - 1))];
                eBone* parent = bone->GetParent();
                bone->Detach();
                std::vector<eBone*> branch = preOrder(bone);
                bone->SetLocalMatrix(draw.Transform(10.0f));
                eBone* inner = branch[size_t(draw.Below(int(branch.size())))];
                inner->SetLocalMatrix(draw.Transform(3.0f));
                recordTree(branch, true);
                bone->SetParent(parent);
                source = preOrder(root.Get());
                break;
            }
            }
            recordTree(source, false);
            trace.AddValue(root->changes);
            for (int r = draw.Below(15); r > 0; --r)
                trace.Add(source[size_t(draw.Below(int(source.size())))]->GetWorldMatrix());
            trace.Line(label);
        }
        recordTree(source, true);
        recordTree(copied, true);
        trace.Line(name + " end");
    }
    CompareWithRecord("bone_walks", trace);
}

// Figures copied from one prototype, as a battle's soldiers are, each
// walking from its own point of the loop, some blending to a pose, quant by
// quant: every bone's local and world matrix and change counter.
TEST_F(PoseTraces, CopiedFiguresGiveTheRecordedPosesQuantByQuant)
{
    AddFile("/test/walk.anm", WalkFile(0x5A1Eull, 4));
    AddFile("/test/bent.anm", WalkFile(0xB0B5ull, 5));
    eRefPtr<eBone> prototype = Instance(FigureText(), "/test/prototype.bone");
    Trace trace;
    Draws draw(0xF1605ull);
    std::vector<eRefPtr<eBone>> figures;
    std::vector<std::vector<eBone*>> bones;
    for (int i = 0; i < 12; ++i) {
        eRefPtr<eBone> figure = eRefPtr<eBone>::Adopt(prototype->CreateEmpty());
        figure->CopyFrom(*prototype, 0);
        figure->SetLocalMatrix(draw.Transform(50.0f));
        eAnimationSystem* system = figure->GetAnimationSystem();
        system->Play(eTag(i % 3 == 0 ? "march" : "walk"), ANM_START | ANM_LOOP | (i % 2 ? ANM_NO_SMOOTH : 0u),
                     draw.Range(0.5f, 1.5f), 0);
        if (eAnimator* animator = system->FindActive(eTag(i % 3 == 0 ? "march" : "walk")))
            animator->Command(ANM_POSITION, draw.Range(0.0f, float(kWalkFrames - 1)));
        std::vector<eBone*> list{figure.Get()};
        for (const std::string& name : WalkBoneNames())
            list.push_back(figure->FindBone(eTag(name)));
        bones.push_back(list);
        figures.push_back(figure);
    }
    for (int quant = 0; quant < 300; ++quant) {
        for (size_t i = 0; i < figures.size(); ++i) {
            if (!draw.Chance(0.02f))
                continue;
            eAnimationSystem* system = figures[i]->GetAnimationSystem();
            if (draw.Chance(0.5f)) {
                const float speed = draw.Range(40.0f, 400.0f);
                system->Play(eTag(draw.Chance(0.5f) ? "toend" : "tostart"), ANM_START, speed, 1);
            } else
                system->Play(eTag("walk"), ANM_START | ANM_LOOP, draw.Range(0.5f, 1.5f), 0);
        }
        eAnimationSystem::RunQuantPass();
        for (size_t i = 0; i < figures.size(); ++i)
            for (eBone* bone : bones[i]) {
                trace.Add(bone->GetLocalMatrix());
                trace.AddValue(bone->GetChangeCounter());
                if (quant % 5 == 0 || i == 0)
                    trace.Add(bone->GetWorldMatrix());
            }
        trace.AddValue(uint32_t(Heard().size()));
        trace.Line("q" + std::to_string(quant));
    }
    CompareWithRecord("animation_copies", trace);
}

namespace {

// A float that now and then is no plain number: NaNs of payloads and signs
// of their own, infinities, zeros of both signs, a denormal, a huge value.
float OddFloat(Draws& draw, float plain)
{
    if (!draw.Chance(0.12f))
        return plain;
    if (draw.Chance(0.6f)) {
        const uint32_t bits = (draw.Chance(0.5f) ? 0xFF800000u : 0x7F800000u) | 1u | uint32_t(draw.Next() & 0x7FFFFF);
        float nan;
        std::memcpy(&nan, &bits, 4);
        return nan;
    }
    static const float odd[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                0.0f, -0.0f, 1e-40f, 3e38f};
    return odd[draw.Below(int(std::size(odd)))];
}

// The walk with odd floats among its keys' rotations and positions (the
// placement bone's left plain, so the figures stay where they are).
std::string OddWalkFile(uint64_t seed, int step)
{
    Draws draw(seed);
    const std::vector<std::string> names = WalkBoneNames();
    AnmBuilder file;
    file.Header(kWalkFrames, names);
    for (int f = 0; f < kWalkFrames; f += step) {
        std::vector<AnmBuilder::Record> records;
        for (size_t b = 0; b < names.size(); ++b) {
            const bool placement = b + 1 == names.size();
            // One draw a statement: the order of a call's arguments is the compiler's.
            const float angle = draw.Range(-2.5f, 2.5f);
            const Vector3 axis = draw.Point(1.0f) + Vector3(0.1f, 0.1f, 0.1f);
            const Quaternion q = Quaternion::FromAxisAngle(angle, axis, true);
            Vector3 at = draw.Point(2.0f);
            Vector3 rotation(q.x, q.y, q.z);
            if (!placement)
                for (Vector3* v : {&at, &rotation}) {
                    v->x = OddFloat(draw, v->x);
                    v->y = OddFloat(draw, v->y);
                    v->z = OddFloat(draw, v->z);
                }
            records.push_back({uint8_t(b), 0x3, at, rotation, {}});
        }
        file.Frame2(uint16_t(f), records);
    }
    return file.bytes;
}

} // namespace

// A pose given as keys is written into the bones as it is made: on
// keys, arcs and shares with odd floats (NaNs of every payload, infinities,
// zeros), with and without a start, its bones get the bits, counters and
// flags the list PoseMatrices makes gives them.
TEST_F(PoseTraces, APoseMadeIntoItsBonesGivesTheBitsOfThePoseMadeIntoAList)
{
    Draws draw(0x5E7B05Eull);
    const auto makeTree = [](std::vector<eBone*>& bones) {
        eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
        eBone* parent = root.Get();
        for (int b = 0; b < 13; ++b) {
            eBone* bone = new eBone();
            bone->SetParent(b % 4 == 0 ? root.Get() : parent);
            parent = bone;
            bones.push_back(bone);
        }
        return root;
    };
    std::vector<eBone*> listed, made;
    eRefPtr<eBone> listRoot = makeTree(listed), madeRoot = makeTree(made);
    eBone::ePoseOrder listOrder, madeOrder;
    const size_t counts[] = {13, 4, 7, 1, 12, 13};
    std::vector<ePoseSlot> slots;
    for (int b = 0; b < 13; ++b)
        slots.push_back({(b * 5) % 13, uint8_t(b % 3 == 0)});
    std::vector<eTransform> from(13), to(13), start(13);
    std::vector<eArc> arcs(13);
    std::vector<Matrix34> matrices(13);
    for (int round = 0; round < 6000; ++round) {
        const size_t count = counts[size_t(round / 1000)];
        for (size_t k = 0; k < 13; ++k) {
            for (eTransform* key : {&from[k], &to[k], &start[k]}) {
                const Vector3 axis = draw.Point(1.0f) + Vector3(0.1f, 0.1f, 0.1f);
                key->rotation = Quaternion::FromAxisAngle(draw.Range(-3.0f, 3.0f), axis, true);
                key->position = draw.Point(2.0f);
                for (float* f : {&key->rotation.w, &key->rotation.x, &key->rotation.y, &key->rotation.z,
                                 &key->position.x, &key->position.y, &key->position.z})
                    *f = OddFloat(draw, *f);
            }
            arcs[k] = ArcBetween(from[k].rotation, to[k].rotation);
            arcs[k].half = OddFloat(draw, arcs[k].half);
            arcs[k].sine = OddFloat(draw, arcs[k].sine);
        }
        const float t = OddFloat(draw, draw.Unit());
        const float s = OddFloat(draw, draw.Unit());
        const eArc* givenArcs = draw.Chance(0.5f) ? arcs.data() : nullptr;
        const eTransform* givenStart = draw.Chance(0.5f) ? start.data() : nullptr;
        PoseMatrices(slots.data(), count, from.data(), to.data(), givenArcs, t, givenStart, s, matrices.data());
        eBone::SetPose(listRoot.Get(), listed.data(), matrices.data(), count, listOrder);
        eBone::SetPose(madeRoot.Get(), made.data(),
                       {slots.data(), count, from.data(), to.data(), givenArcs, t, givenStart, s}, madeOrder);
        for (size_t b = 0; b < 13; ++b) {
            ASSERT_EQ(std::memcmp(listed[b]->GetLocalMatrix().Data(), made[b]->GetLocalMatrix().Data(), 48), 0)
                << "round " << round << " bone " << b;
            ASSERT_EQ(listed[b]->GetChangeCounter(), made[b]->GetChangeCounter()) << "round " << round;
            ASSERT_EQ(listed[b]->GetFlags(), made[b]->GetFlags()) << "round " << round;
        }
        if (round % 7 != 0)
            continue;
        for (size_t b = 0; b < 13; ++b)
            ASSERT_EQ(std::memcmp(listed[b]->GetWorldMatrix().Data(), made[b]->GetWorldMatrix().Data(), 48), 0)
                << "round " << round << " bone " << b;
    }
}

// Poses of keys holding NaNs of their own payloads and other odd floats,
// with and without smoothing starts: which NaN every local matrix holds is
// recorded too (the pose is written into the bones by code of its own,
// which must pick the NaN the key sampling picks), so the trace takes the
// raw bits of the local matrices.
TEST_F(PoseTraces, OddKeysGiveTheRecordedPosesBitForBit)
{
    AddFile("/test/walk.anm", OddWalkFile(0x0DD1ull, 4));
    AddFile("/test/bent.anm", OddWalkFile(0x0DD2ull, 3));
    const char* const names[] = {"walk", "smooth", "pin", "dyn", "bent", "toend", "tostart"};
    eRefPtr<eBone> prototype = Instance(FigureText(), "/test/prototype.bone");
    Trace trace;
    Draws draw(0x0DD5ull);
    std::vector<eRefPtr<eBone>> figures;
    std::vector<std::vector<eBone*>> bones;
    for (int i = 0; i < 8; ++i) {
        eRefPtr<eBone> figure = eRefPtr<eBone>::Adopt(prototype->CreateEmpty());
        figure->CopyFrom(*prototype, 0);
        std::vector<eBone*> list{figure.Get()};
        for (const std::string& name : WalkBoneNames())
            list.push_back(figure->FindBone(eTag(name)));
        bones.push_back(list);
        figures.push_back(figure);
    }
    for (int quant = 0; quant < 200; ++quant) {
        for (size_t i = 0; i < figures.size(); ++i) {
            if (!draw.Chance(quant == 0 ? 1.0f : 0.05f))
                continue;
            const eTag name(names[draw.Below(int(std::size(names)))]);
            const bool blend = name == eTag("toend") || name == eTag("tostart");
            uint32_t flags = ANM_START | (draw.Chance(0.7f) ? uint32_t(ANM_LOOP) : 0u);
            if (draw.Chance(0.3f))
                flags |= ANM_NO_SMOOTH;
            const float value = blend ? draw.Range(20.0f, 600.0f) : draw.Range(0.3f, 2.0f);
            figures[i]->GetAnimationSystem()->Command(name, flags, value, uint32_t(1 + draw.Below(3)));
        }
        eAnimationSystem::RunQuantPass();
        for (size_t i = 0; i < figures.size(); ++i)
            for (eBone* bone : bones[i]) {
                trace.Add(bone->GetLocalMatrix());
                trace.AddValue(bone->GetChangeCounter());
                trace.AddValue(uint8_t(bone->IsWorldDirty()));
            }
        trace.Line("q" + std::to_string(quant));
    }
    CompareWithRecord("animation_odd_keys", trace);
}

namespace {

// A matrix of the draw's, now and then with one of its floats a NaN, an
// infinity, a denormal, a negative zero or a huge value.
Matrix34 OddTransform(Draws& draw, float reach)
{
    Matrix34 m = draw.Transform(reach);
    if (draw.Chance(0.12f)) {
        static const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), 1e-40f, -1e-42f, -0.0f, 3e38f};
        for (int n = 1 + draw.Below(2); n > 0; --n)
            m.Data()[draw.Below(12)] = odd[draw.Below(int(std::size(odd)))];
    }
    return m;
}

// A root that hears of changes and, now and then, acts while told: it moves
// a bone, brings its tree up to date, reads a bone, or moves a bone under
// itself, each from a draw of its own.
class EditingRoot : public eBone
{
public:
    explicit EditingRoot(uint64_t seed) : draw(seed) { SetFlag(FlagNotifyRoot, true); }
    void OnTreeChanged() override
    {
        ++changes;
        if (busy || !pool || pool->empty())
            return;
        busy = true;
        eBone* bone = (*pool)[size_t(draw.Below(int(pool->size())))].Get();
        switch (draw.Below(8)) {
        case 0:
            SetNotifyFlag(false);
            bone->SetLocalMatrix(OddTransform(draw, 3.0f));
            break;
        case 1:
            UpdateSubtreeWorldMatrices();
            break;
        case 2:
            bone->UpdateSubtreeWorldMatrices();
            break;
        case 3:
            seen = bone->GetWorldMatrix().T.x;
            break;
        case 4:
            if (bone != this && !IsBelow(this, bone)) {
                bone->AddRef();
                if (bone->GetParent()) {
                    bone->Detach();
                    bone->Release();
                }
                bone->SetParent(this);
            }
            break;
        default:
            break;
        }
        busy = false;
    }
    Draws draw;
    std::vector<eRefPtr<eBone>>* pool = nullptr;
    int changes = 0;
    float seen = 0.0f;
    bool busy = false;
};

void ListTree(eBone* bone, std::vector<eBone*>& out)
{
    out.push_back(bone);
    for (eBone* child : bone->GetChildren())
        ListTree(child, out);
}

// A world matrix into the trace with every NaN as one: which of two NaNs a
// sum or product passes on is the compiler's choice of operand order, which
// differs between optimised and debugging builds of the same code.
void AddWorld(Trace& trace, const Matrix34& world)
{
    float floats[12];
    for (int i = 0; i < 12; ++i)
        floats[i] = std::isnan(world.Data()[i]) ? std::numeric_limits<float>::quiet_NaN() : world.Data()[i];
    trace.Add(floats, sizeof floats);
}

eBone* MakeTraceBone(Draws& draw)
{
    switch (draw.Below(6)) {
    case 0: {
        eRevoluteBone* joint = new eRevoluteBone();
        joint->SetValue(draw.Range(-4.0f, 4.0f));
        return joint;
    }
    case 1: {
        ePrizmaticBone* joint = new ePrizmaticBone();
        joint->SetValue(draw.Range(-5.0f, 5.0f));
        return joint;
    }
    default:
        return new eBone();
    }
}

} // namespace

// Every way of writing or bringing up to date a world matrix, on a forest of
// plain and jointed bones: moves, batches and poses (odd floats among them),
// world placements, bones added (some in a tree's block), cut away, let go
// with children that outlive them, copied, re-parented, eager updates of one
// bone and of a subtree, counted invalidations, and a root whose handler
// edits, reads or brings its tree up to date while it is being marked.
TEST_F(PoseTraces, RandomForestEditsGiveTheRecordedWorldMatricesAndCounters)
{
    Trace trace;
    for (uint64_t seed : {0x7011ull, 0xF0E57ull, 0xC0FFEE5ull, 0x1DEAull}) {
        Draws draw(seed);
        std::vector<eRefPtr<eBone>> pool;
        eRefPtr<EditingRoot> listening = eRefPtr<EditingRoot>::Adopt(new EditingRoot(seed ^ 0x5555));
        listening->pool = &pool;
        pool.push_back(eRefPtr<eBone>(listening.Get()));
        pool.push_back(eRefPtr<eBone>::Adopt(new eBone()));
        auto attach = [&](eBone* bone, eBone* parent) {
            bone->AddRef();
            bone->SetParent(parent, draw.Chance(0.2f));
        };
        auto addBone = [&](eBone* parent) {
            eBone* bone = MakeTraceBone(draw);
            bone->SetLocalMatrix(OddTransform(draw, 4.0f));
            pool.push_back(eRefPtr<eBone>::Adopt(bone));
            attach(bone, parent);
        };
        for (int i = 0; i < 50; ++i)
            addBone(pool[size_t(draw.Chance(0.6f) ? pool.size() - 1 : size_t(draw.Below(int(pool.size()))))].Get());
        std::vector<eBone::ePoseOrder> poseOrders(2);
        std::vector<std::vector<eBone*>> poseLists(2);
        auto record = [&](const std::string& label) {
            for (const eRefPtr<eBone>& bone : pool) {
                trace.AddValue(bone->GetChangeCounter());
                trace.AddValue(uint16_t(bone->GetFlags()));
            }
            trace.AddValue(listening->changes);
            trace.AddValue(pool.size());
            trace.Line(label + " counters");
        };
        auto readSome = [&](const std::string& label, int reads) {
            for (int r = 0; r < reads; ++r)
                AddWorld(trace, pool[size_t(draw.Below(int(pool.size())))]->GetWorldMatrix());
            trace.Line(label + " worlds");
        };
        record("s" + std::to_string(seed) + " built");
        for (int step = 0; step < 400; ++step) {
            const std::string label = "s" + std::to_string(seed) + " e" + std::to_string(step);
            eBone* bone = pool[size_t(draw.Below(int(pool.size())))].Get();
            switch (draw.Below(16)) {
            case 0:
            case 1:
                bone->SetLocalMatrix(OddTransform(draw, bone->GetParent() ? 4.0f : 80.0f));
                break;
            case 2: {
                std::vector<eBone*> batch;
                std::vector<Matrix34> matrices;
                std::vector<eBone*> tree;
                ListTree(bone->GetRoot(), tree);
                for (eBone* candidate : tree)
                    if (draw.Chance(0.4f))
                        batch.push_back(candidate);
                for (size_t i = batch.size(); i > 1; --i)
                    std::swap(batch[i - 1], batch[size_t(draw.Below(int(i)))]);
                for (size_t i = 0; i < batch.size(); ++i)
                    matrices.push_back(OddTransform(draw, 4.0f));
                eBone::SetLocalMatrices(batch.data(), matrices.data(), batch.size());
                break;
            }
            case 3: {
                // A pose of one of two lists kept between poses, as an animator keeps them.
                const size_t which = size_t(draw.Below(2));
                eBone* root = (which == 0 ? listening.Get() : pool[1].Get())->GetRoot();
                std::vector<eBone*>& list = poseLists[which];
                bool fits = !list.empty();
                for (eBone* member : list)
                    fits = fits && member->GetRoot() == root;
                if (!fits || draw.Chance(0.05f)) {
                    list.clear();
                    std::vector<eBone*> tree;
                    ListTree(root, tree);
                    for (eBone* candidate : tree)
                        if (draw.Chance(0.5f))
                            list.push_back(candidate);
                    poseOrders[which] = eBone::ePoseOrder();
                }
                std::vector<Matrix34> matrices;
                for (size_t i = 0; i < list.size(); ++i)
                    matrices.push_back(OddTransform(draw, 4.0f));
                if (!list.empty())
                    eBone::SetPose(root, list.data(), matrices.data(), list.size(), poseOrders[which]);
                break;
            }
            case 4:
                bone->SetWorldMatrix(OddTransform(draw, 60.0f));
                break;
            case 5: {
                eBone* parent = pool[size_t(draw.Below(int(pool.size())))].Get();
                if (IsBelow(parent, bone))
                    break;
                if (bone->GetParent()) {
                    bone->Detach();
                    bone->Release();
                }
                if (draw.Chance(0.85f))
                    attach(bone, parent);
                break;
            }
            case 6:
                if (pool.size() < 160) {
                    if (draw.Chance(0.3f)) {
                        Bone::eArenaScope block;
                        for (int n = 1 + draw.Below(4); n > 0; --n)
                            addBone(bone);
                    } else {
                        addBone(bone);
                    }
                }
                break;
            case 7: {
                // Cut away and let go: children that others hold outlive it.
                if (bone == listening.Get() || bone == pool[1].Get() || pool.size() < 20)
                    break;
                // A bone that goes may take others with it: the pose lists start again.
                for (size_t w = 0; w < 2; ++w) {
                    poseLists[w].clear();
                    poseOrders[w] = eBone::ePoseOrder();
                }
                if (bone->GetParent() && draw.Chance(0.6f)) {
                    bone->Detach();
                    bone->Release();
                }
                // Let go once out of the pool: the handler may read the pool meanwhile.
                eRefPtr<eBone> gone(bone);
                pool.erase(std::find_if(pool.begin(), pool.end(),
                                        [bone](const eRefPtr<eBone>& held) { return held.Get() == bone; }));
                gone = nullptr;
                break;
            }
            case 8: {
                if (pool.size() > 150)
                    break;
                eBone* copy = bone->CreateEmpty();
                copy->CopyFrom(*bone, eBone::CopyWithoutViews);
                std::vector<eBone*> tree;
                ListTree(copy, tree);
                pool.push_back(eRefPtr<eBone>::Adopt(copy));
                for (size_t i = 1; i < tree.size(); ++i)
                    pool.push_back(eRefPtr<eBone>(tree[i]));
                break;
            }
            case 9:
                readSome(label + " extra", 25);
                break;
            case 10:
                bone->UpdateWorldMatrix();
                break;
            case 11:
            case 12:
                (draw.Chance(0.5f) ? bone->GetRoot() : bone)->UpdateSubtreeWorldMatrices();
                break;
            case 13:
                bone->InvalidateWorldMatrix(uint16_t(draw.Below(3)));
                break;
            case 14:
                MoveJoint(bone, draw);
                break;
            default:
                listening->SetNotifyFlag(false);
            }
            record(label);
            readSome(label, draw.Below(10));
        }
        for (const eRefPtr<eBone>& bone : pool)
            AddWorld(trace, bone->GetWorldMatrix());
        trace.Line("s" + std::to_string(seed) + " all worlds");
        record("s" + std::to_string(seed) + " end");
        listening->pool = nullptr;
        // The pool's bones go with their trees, children first.
        for (eRefPtr<eBone>& held : pool)
            held->DetachChildren();
    }
    CompareWithRecord("forest_edits", trace);
}

// Turrets and guns whose local matrices, values and targets are now and then
// NaNs of their own payloads, infinities, zeros or denormals, driven at once
// or by the walks in every mode and request mode, every bone's world matrix
// read: the joints' turns keep the NaNs they kept (which operand of each
// product and sum comes first).
TEST_F(PoseTraces, OddJointTurnsGiveTheRecordedDrivesAndMatrices)
{
    eQuantControl::Instance().SetQuantPeriod(20);
    const uint32_t odd[] = {0x7FC01234u, 0xFFC0ABCDu, 0x7F800001u, 0x7FA00005u, 0x7F800000u, 0xFF800000u,
                            0x00000001u, 0x80000000u, 0x00000000u, 0x7FC00000u, 0xFFA00077u, 0x3F800000u};
    Draws draw(0x5143Dull);
    Trace trace;
    const auto pick = [&](float plain, int oddness) {
        return draw.Below(16) < oddness ? std::bit_cast<float>(odd[draw.Below(int(std::size(odd)))]) : plain;
    };
    const auto fill = [&](int oddness) {
        Matrix34 m;
        for (int i = 0; i < 12; ++i)
            m.Data()[i] = pick(draw.Range(-4.0f, 4.0f), oddness);
        return m;
    };
    for (int tank = 0; tank < 1500; ++tank) {
        const int oddness = tank % 5;
        eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
        root->SetLocalMatrix(fill(oddness > 2 ? 1 : 0));
        eRevoluteBone* turret = new eRevoluteBone();
        eRevoluteBone* gun = new eRevoluteBone();
        eBone* muzzle = new eBone();
        for (eRevoluteBone* joint : {turret, gun}) {
            joint->SetLocalMatrix(fill(oddness));
            joint->SetSpeed(float(10 + draw.Below(60)));
            if (draw.Chance(0.5f))
                joint->SetLimits(-float(draw.Below(90)), float(draw.Below(90)));
            joint->SetValue(pick(draw.Range(-4.0f, 4.0f), oddness));
        }
        muzzle->SetLocalMatrix(fill(oddness));
        turret->SetParent(root.Get());
        gun->SetParent(turret);
        muzzle->SetParent(gun);
        for (int quant = 0; quant < 12; ++quant) {
            eIkRequest request;
            request.point = Vector3(pick(draw.Range(-80.0f, 80.0f), oddness), pick(draw.Range(-80.0f, 80.0f), oddness),
                                    pick(draw.Range(-20.0f, 20.0f), oddness));
            request.mode = int32_t(draw.Below(3));
            const int applyMode = draw.Below(3);
            const bool answer = IkNanPairs::DriveOrWalk(muzzle, request, applyMode, draw.Chance(0.25f));
            if (draw.Chance(0.3f))
                gun->SetValue(pick(draw.Range(-4.0f, 4.0f), oddness));
            trace.AddValue(answer);
            for (eRevoluteBone* joint : {turret, gun}) {
                AddJoint(trace, *joint);
                trace.AddValue(joint->GetSavedValue());
                trace.AddValue(joint->GetChangeCounter());
            }
            trace.AddValue(muzzle->GetChangeCounter());
            // One read first, bringing up the bones above it as it goes.
            eBone* bones[3] = {muzzle, gun, turret};
            trace.Add(bones[draw.Below(3)]->GetWorldMatrix());
            for (eBone* bone : bones)
                trace.Add(bone->GetWorldMatrix());
        }
        if (tank % 10 == 9)
            trace.Line("t" + std::to_string(tank));
    }
    CompareWithRecord("ik_odd_turns", trace);
}

namespace {

// A key float that is often no plain number: NaNs of payloads and signs of
// their own, infinities, zeros of both signs, a denormal, a huge value, one.
float OddLaneFloat(Draws& draw, float plain, float rate)
{
    if (!draw.Chance(rate))
        return plain;
    if (draw.Chance(0.55f)) {
        const uint32_t bits = (draw.Chance(0.5f) ? 0xFF800000u : 0x7F800000u) | 1u | uint32_t(draw.Next() & 0x7FFFFF);
        float nan;
        std::memcpy(&nan, &bits, 4);
        return nan;
    }
    static const float odd[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                0.0f, -0.0f, 1e-40f, 3e38f, 1.0f, -1.0f};
    return odd[draw.Below(int(std::size(odd)))];
}

} // namespace

// The key sampling itself, on poses of 1 to 61 bones (whole groups of four
// and every tail) with and without arcs and starts, keys, arcs and shares
// holding odd floats at several rates: which NaN each matrix float keeps
// depends on the operand order of every add and multiply of the lanes, so
// the raw bits are held to a record of the build before the lanes were
// shared with the poses made into their bones (1311918a).
TEST_F(PoseTraces, KeySamplingOfOddKeysGivesTheRecordedBits)
{
    Draws draw(0x1A4E5ull);
    constexpr int kKeys = 64;
    std::vector<eTransform> from(kKeys), to(kKeys), start(kKeys);
    std::vector<eArc> arcs(kKeys);
    std::vector<ePoseSlot> slots(kKeys);
    std::vector<Matrix34> out(kKeys);
    Trace trace;
    for (int round = 0; round < 6000; ++round) {
        const size_t count = size_t(1 + draw.Below(61));
        const float rate = draw.Chance(0.2f) ? 0.0f : (draw.Chance(0.5f) ? 0.05f : 0.3f);
        for (int k = 0; k < kKeys; ++k) {
            for (eTransform* key : {&from[k], &to[k], &start[k]}) {
                const Vector3 axis = draw.Point(1.0f) + Vector3(0.1f, 0.1f, 0.1f);
                key->rotation = Quaternion::FromAxisAngle(draw.Range(-3.2f, 3.2f), axis, true);
                // Now and then keys close together, for the linear lanes.
                if (draw.Chance(0.2f))
                    key->rotation = to[size_t((k + 1) % kKeys)].rotation;
                key->position = draw.Point(2.0f);
                for (float* f : {&key->rotation.w, &key->rotation.x, &key->rotation.y, &key->rotation.z,
                                 &key->position.x, &key->position.y, &key->position.z})
                    *f = OddLaneFloat(draw, *f, rate);
            }
            arcs[size_t(k)] = ArcBetween(from[size_t(k)].rotation, to[size_t(k)].rotation);
            arcs[size_t(k)].half = OddLaneFloat(draw, arcs[size_t(k)].half, rate);
            arcs[size_t(k)].sine = OddLaneFloat(draw, arcs[size_t(k)].sine, rate);
        }
        for (size_t i = 0; i < count; ++i)
            slots[i] = {int32_t(draw.Below(kKeys)), uint8_t(draw.Chance(0.3f))};
        const float t = OddLaneFloat(draw, draw.Unit(), rate / 2.0f);
        const float s = OddLaneFloat(draw, draw.Unit(), rate / 2.0f);
        const eArc* givenArcs = draw.Chance(0.5f) ? arcs.data() : nullptr;
        const eTransform* givenStart = draw.Chance(0.5f) ? start.data() : nullptr;
        PoseMatrices(slots.data(), count, from.data(), to.data(), givenArcs, t, givenStart, s, out.data());
        trace.Add(out.data(), sizeof(Matrix34) * count);
        if (round % 30 == 29)
            trace.Line("r" + std::to_string(round));
    }
    // Rows the draws seldom give: a share of exactly 0 or 1 with arcs of a
    // zero sine makes one lane weight an infinity and the other 0/0, so a
    // product of a weight and a NaN of one key's rotation meets a plain
    // infinite one and the NaN the product picks is what the lane keeps.
    const float shares[] = {0.0f, -0.0f, 1.0f};
    const float sines[] = {0.0f, -0.0f};
    for (const float t : shares)
        for (const float sine : sines)
            for (const bool withStart : {false, true}) {
                for (int component = 0; component < 8; ++component) {
                    for (size_t i = 0; i < 11; ++i) {
                        const int k = int(i);
                        for (eTransform* key : {&from[i], &to[i], &start[i]}) {
                            const Vector3 axis = draw.Point(1.0f) + Vector3(0.1f, 0.1f, 0.1f);
                            key->rotation = Quaternion::FromAxisAngle(draw.Range(0.5f, 2.5f), axis, true);
                            key->position = draw.Point(2.0f);
                        }
                        arcs[i] = ArcBetween(from[i].rotation, to[i].rotation);
                        arcs[i].sine = sine;
                        Quaternion& q = component < 4 ? from[i].rotation : to[i].rotation;
                        float* const wxyz[] = {&q.w, &q.x, &q.y, &q.z};
                        const uint32_t bits = 0x7FC00000u | uint32_t(1 + k * 977 + component * 31);
                        std::memcpy(wxyz[component % 4], &bits, 4);
                        slots[i] = {k, uint8_t(k % 3 == 0)};
                    }
                    PoseMatrices(slots.data(), 11, from.data(), to.data(), arcs.data(), t, withStart ? start.data() : nullptr,
                                 0.5f, out.data());
                    trace.Add(out.data(), sizeof(Matrix34) * 11);
                }
                trace.Line("inf t=" + std::to_string(t) + (std::signbit(sine) ? " -0" : " +0") +
                           (withStart ? " start" : ""));
            }
    CompareWithRecord("key_sampling_odd_keys", trace);
}

// Short chains of every bone class under a root, as a turret, a gun and a
// muzzle hang (and with a bone between, deeper, with classes swapped), whose
// local matrices and joint values are now and then NaNs of their own
// payloads, infinities, zeros of both signs or denormals; after each edit
// one bone is read first, mostly the deepest (bringing up the stale bones
// above it in one walk), then every bone: raw bits and counters.
TEST_F(PoseTraces, OddChainsOfEveryClassGiveTheRecordedWorldMatricesAndCounters)
{
    // p plain, r revolute, z prismatic, s socket, l planar socket, root first.
    static const char* const shapes[] = {"prrp", "przp", "pzrp", "psrp", "prsp", "pprrp", "prprp", "prrrp",
                                         "plrzp", "pzzzp", "prrppp", "pssp", "prr", "pp", "prrrrrrp", "rrrp"};
    const uint32_t odd[] = {0x7FC01234u, 0xFFC0ABCDu, 0x7F800001u, 0x7FA00005u, 0x7F800000u, 0xFF800000u,
                            0x00000001u, 0x80000001u, 0x80000000u, 0x00000000u, 0x7F7FFFFFu, 0xFFA00077u};
    Draws draw(0x43C4A1Dull);
    Trace trace;
    int oddness = 0;
    const auto pick = [&](float plain) {
        return draw.Below(16) < oddness ? std::bit_cast<float>(odd[draw.Below(int(std::size(odd)))]) : plain;
    };
    const auto fill = [&](float reach) {
        Matrix34 m = draw.Transform(reach);
        for (int i = 0; i < 12; ++i)
            m.Data()[i] = pick(m.Data()[i]);
        return m;
    };
    const auto make = [&](char kind) -> eBone* {
        switch (kind) {
        case 'r': {
            eRevoluteBone* joint = new eRevoluteBone();
            joint->SetValue(pick(draw.Range(-4.0f, 4.0f)));
            return joint;
        }
        case 'z': {
            ePrizmaticBone* joint = new ePrizmaticBone();
            joint->SetValue(pick(draw.Range(-3.0f, 3.0f)));
            return joint;
        }
        case 's':
        case 'l': {
            eSocketBone* joint = kind == 's' ? new eSocketBone() : new ePlanarSocketBone();
            joint->SetDirection(Vector3(pick(draw.Range(-0.3f, 0.3f)), pick(draw.Range(-0.3f, 0.3f)), pick(1.0f)));
            return joint;
        }
        default:
            return new eBone();
        }
    };
    for (const char* shape : shapes) {
        for (int tree = 0; tree < 24; ++tree) {
            oddness = tree % 5;
            eRefPtr<NotifiedRoot> root = eRefPtr<NotifiedRoot>::Adopt(new NotifiedRoot());
            root->SetLocalMatrix(fill(50.0f));
            std::vector<eBone*> bones{root.Get()};
            // The root of the shape stands under the listening one.
            for (const char* kind = shape; *kind; ++kind) {
                eBone* bone = make(*kind);
                bone->SetLocalMatrix(fill(4.0f));
                bone->SetParent(bones.back());
                bones.push_back(bone);
            }
            eBone* const muzzle = bones.back();
            const auto moveJoint = [&](eBone* bone) {
                if (eRevoluteBone* revolute = dynamic_cast<eRevoluteBone*>(bone))
                    revolute->SetValue(pick(draw.Range(-7.0f, 7.0f)));
                else if (ePrizmaticBone* prizmatic = dynamic_cast<ePrizmaticBone*>(bone))
                    prizmatic->SetValue(pick(draw.Range(-3.0f, 3.0f)));
                else if (eSocketBone* socket = dynamic_cast<eSocketBone*>(bone))
                    socket->SetDirection(Vector3(pick(draw.Range(-0.5f, 0.5f)), pick(0.2f), pick(1.0f)));
            };
            for (int step = 0; step < 40; ++step) {
                eBone* bone = bones[size_t(draw.Below(int(bones.size())))];
                switch (draw.Below(9)) {
                case 0:
                case 1:
                    bone->SetLocalMatrix(fill(bone == root.Get() ? 80.0f : 4.0f));
                    break;
                case 2:
                case 3:
                    // Mostly the joints a turret and a gun turn, both at once.
                    moveJoint(bone);
                    if (draw.Chance(0.5f))
                        moveJoint(bones[size_t(draw.Below(int(bones.size())))]);
                    break;
                case 4: {
                    // A bone moved under another: its parent is not the one of the last read.
                    eBone* parent = bones[size_t(draw.Below(int(bones.size())))];
                    if (bone == root.Get() || IsBelow(parent, bone))
                        break;
                    bone->Detach();
                    bone->SetParent(parent);
                    break;
                }
                case 5:
                    // A plain bone put in between a bone and its parent.
                    if (eBone* parent = bone->GetParent(); parent && bones.size() < 14) {
                        eBone* between = new eBone();
                        between->SetLocalMatrix(fill(2.0f));
                        between->SetParent(parent);
                        bone->Detach();
                        bone->SetParent(between);
                        bones.push_back(between);
                    }
                    break;
                case 6:
                    bone->SetWorldMatrix(fill(60.0f));
                    break;
                case 7:
                    if (draw.Chance(0.5f))
                        bone->UpdateWorldMatrix();
                    else
                        bone->UpdateSubtreeWorldMatrices();
                    break;
                default:
                    root->SetNotifyFlag(draw.Chance(0.5f));
                }
                eBone* first = draw.Chance(0.6f) ? muzzle : bones[size_t(draw.Below(int(bones.size())))];
                trace.Add(first->GetWorldMatrix());
                for (eBone* each : bones) {
                    trace.AddValue(each->GetChangeCounter());
                    trace.AddValue(uint16_t(each->GetFlags()));
                    trace.Add(each->GetWorldMatrix());
                }
                trace.AddValue(root->changes);
            }
            trace.Line(std::string(shape) + " t" + std::to_string(tree));
        }
    }
    CompareWithRecord("odd_chains", trace);
}
