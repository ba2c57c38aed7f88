/*
 * Reads key-frame animation definitions and plays them on the bones found from one owner bone.
 * eStateAnimation parses the text and loads the binary file; eStateAnimator holds the position,
 * speed and cached bone pointers of one run. Command starts, seeks, turns or stops it, and Step
 * first applies the current position and then advances it. Applying runs the actions of key frames
 * passed, moves the entity, poses the bones and finally corrects the top bones, in that order,
 * since the correction worked out by the move has to be multiplied into freshly posed matrices.
 */
#include "animation/eBoneStateAnimation.h"

#include "animation/eBone.h"
#include "animation/eBoneStateAnimationAction.h"
#include "animation/eView.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "data/eSDLReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Bone {

namespace {

// The smallest speed factor Command accepts for a start or resume; Advance also uses it to decide
// the direction.
constexpr float kZeroSpeed = 0.00001f;
using Core::kPi;

// A local static is built on the first call, so the tag does not depend on the order in which
// global objects are initialised.
const eTag& PlacementName()
{
    static const eTag name("placement");
    return name;
}

const eTag& BodyName()
{
    static const eTag name("body");
    return name;
}

// A matrix that cannot be inverted yields the identity, so the products built on it simply leave
// that factor out.
Matrix34 Inverse(const Matrix34& m)
{
    Matrix34 out;
    if (!Matrix34::Invert(out, m))
        out = Matrix34::Identity;
    return out;
}

// Returned by value so that calls can nest. The chains below run from the inner space outwards:
// placement key, then first child, then owner.
Matrix34 Product(const Matrix34& a, const Matrix34& b)
{
    Matrix34 out;
    Matrix34::Multiply(out, a, b);
    return out;
}

// Turns the ground part counterclockwise and drops the height: (1, 0, 5) turned by a quarter turn
// becomes (0, 1, 0).
Vector3 TurnAboutVertical(const Vector3& v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c, 0.0f};
}

// Brings an angle into -pi to pi in whole turns: 1.5 pi becomes -0.5 pi. The caller passes the
// difference of two atan2 results, at most two pi either way, so one step is enough.
float WrapAngle(float angle)
{
    while (angle > kPi)
        angle -= 2.0f * kPi;
    while (angle < -kPi)
        angle += 2.0f * kPi;
    return angle;
}

// The placement operation applied to a matrix's ground position and x axis.
Matrix34 Replace(eBone& root, const Matrix34& m)
{
    Matrix34 out;
    PlaceEntity(root, Vector3(m.T.x, m.T.y, 0.0f), m.X, out);
    return out;
}

const eBinaryAnimation::eBoneEntry* FindEntry(const eBinaryAnimation& file, const eTag& name)
{
    for (const eBinaryAnimation::eBoneEntry& entry : file.GetBoneMap())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

} // namespace

// ---- definition

eStateAnimation::~eStateAnimation()
{
    if (m_animation)
        m_animation->Release();
}

// The outgoing file is put in m_givenUp before its reference here is dropped, because animators
// may still point into its arrays, as m_slots does. Setting the file already held adds nothing to
// that list.
void eStateAnimation::SetAnimation(eBinaryAnimation* animation)
{
    if (m_animation && animation != m_animation)
        m_givenUp.emplace_back(m_animation);
    eRefPtr<eBinaryAnimation>::Assign(m_animation, animation);
}

eAnimator* eStateAnimation::CreateAnimator(eBone* owner)
{
    return m_animation ? new eStateAnimator(this, owner) : nullptr;
}

float eStateAnimation::GetDuration(float factor) const
{
    if (!m_animation)
        return 0.0f;
    // Frames count from 0, so the length is the last frame plus one. With a last frame of 99, an
    // m_speed of 0.05 and a factor of 1 this gives 100 / 0.05 = 2000, in the unit of the quant
    // period; a factor of 2 halves it.
    return float(m_animation->GetLastFrame() + 1) / (m_speed * factor);
}

// Tells where the bone would stand after a forward run from its present local matrix, without
// playing anything. On false, out is left untouched.
bool eStateAnimation::GetFinalPlacement(Matrix34& out, eBone* bone) const
{
    if (!m_movement || !m_animation || !bone)
        return false;
    const eBinaryAnimation::eBoneEntry& placement = m_animation->GetPlacementBone();
    if (placement.keySlot < 0)
        return false;
    Matrix34 end;
    m_animation->GetKey(m_animation->GetFrames().back(), placement.keySlot).ToMatrix(end, placement.mirrored != 0);
    const Matrix34 child = bone->GetChildren().empty() ? Matrix34::Identity : bone->GetChildren()[0]->GetLocalMatrix();
    // The same chain MoveEntity builds for each position, here with the last key and the bone's
    // current matrix as the start placement.
    out = Product(Product(end, child), bone->GetLocalMatrix());
    return true;
}

void eStateAnimation::Read(eSDLReader& reader)
{
    enum class eLast { Speed, Frames };
    std::string file;
    if (reader.Peek(SDL::kString)) {
        const std::string name = reader.ReadString();
        m_name = eTag(name);
        // The leading string also gives the default file name. A "file" block replaces that, while
        // a "name" block changes the name alone.
        file = name + ".anm";
    }
    float speed = 1.0f;
    float frames = 0.0f;
    // Speed and duration in frames exclude each other, and whichever block comes last wins. The
    // choice is only settled after loading, because a duration in frames needs the file's length.
    eLast last = eLast::Speed;
    bool dynamic = false;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.ReadIdentifier(true);
        if (word == "name") {
            m_name = eTag(reader.ReadString());
        } else if (word == "file") {
            file = reader.ReadString();
        } else if (word == "movement") {
            m_movement = 1;
        } else if (word == "pinback") {
            // A bare "pinback" means 1. SetUpMovement pins by the placement bone's first key for 1
            // and by the body bone for 2.
            m_pinback = reader.Peek(SDL::kNumber) ? reader.ReadInteger() : 1;
        } else if (word == "resume") {
            SetFlag(FlagResume, true);
        } else if (word == "store") {
            SetFlag(FlagStore, true);
        } else if (word == "autostart") {
            SetFlag(FlagAutostart, true);
        } else if (word == "speed") {
            speed = reader.ReadFloat();
            last = eLast::Speed;
        } else if (word == "rotate") {
            m_rotationBone = eTag(reader.ReadString());
            m_rotationAxis = Vector3::Read(reader);
            // Degrees to radians: 90 becomes about 1.5708.
            m_rotationAngle = reader.ReadFloat() * 0.017453292f;
        } else if (word == "smooth") {
            // The share of the animation's length spent blending in from the old pose; 0 turns the
            // blend off.
            m_smooth = std::clamp(reader.ReadFloat(), 0.0f, 1.0f);
        } else if (word == "duration") {
            const std::string kind = reader.ReadIdentifier(true);
            if (kind == "frames") {
                frames = reader.ReadFloat();
                // Zero is refused because the value becomes a divisor once the file is loaded.
                if (frames == 0.0f)
                    reader.RaiseError("eBoneStateAnimation", __LINE__, "Invalid duration parameter (must be non-zero)");
                last = eLast::Frames;
            } else if (kind == "percent") {
                speed = reader.ReadFloat() * 0.01f;
                last = eLast::Speed;
            } else {
                reader.RaiseError("eBoneStateAnimation", __LINE__, "unexpected token");
            }
        } else if (word == "dynamicspeed") {
            // The first such block starts the list with a point below any position; later blocks
            // extend the same list. A speed of 0 stands for the base speed, which is not known yet
            // and is filled in at the end.
            if (!dynamic)
                m_dynamicSpeed.assign(1, {-kNoParameter, 0.0f});
            dynamic = true;
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                const float from = reader.ReadFloat(), to = reader.ReadFloat();
                // Scaled like m_speed below, so that both rates are in the same unit.
                const float rate = reader.ReadFloat() * 50.0f / 1000.0f;
                reader.ReadBlockEnd();
                // A range that begins where the previous one ended takes over its closing point,
                // as two points at one position would fail the order check. Ranges 10 to 20 at 2
                // and 20 to 30 at 1 give rate 0.1 from 10, 0.05 from 20 and the base speed from
                // 30.
                if (from == m_dynamicSpeed.back().position)
                    m_dynamicSpeed.back() = {from, rate};
                else
                    m_dynamicSpeed.push_back({from, rate});
                m_dynamicSpeed.push_back({to, 0.0f});
            }
        } else {
            reader.RaiseError("eBoneStateAnimation", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    // The new pointer is stored directly and not through SetAnimation, so the old file must be
    // given up first. Should loading raise an error, the definition is left with no file.
    SetAnimation(nullptr);
    m_animation = Animation::LoadAnimationFile(reader, file, "eBoneStateAnimation");
    // A last frame of 99 played over 50 frames gives 100 / 50 = 2, double speed.
    if (last == eLast::Frames)
        speed = float(m_animation->GetLastFrame() + 1) / frames;
    m_speed = speed * 50.0f / 1000.0f;
    // RotateBone changes the loaded keys themselves, so the mark is kept on the file object: a
    // further read that receives the same object must not turn the keys again.
    if (m_rotationAngle != 0.0f && !m_rotationBone.IsEmpty() && !m_animation->IsRotated()) {
        m_animation->RotateBone(m_rotationBone, m_rotationAxis, m_rotationAngle);
        m_animation->SetRotated();
    }
    if (dynamic) {
        // The closing point guarantees that Advance has a boundary beyond any position it can
        // reach.
        m_dynamicSpeed.push_back({kNoParameter, 0.0f});
        // Has to follow the computation of m_speed. It also gives a range written with a zero or
        // negative rate the base speed, so Advance can divide by a point's rate.
        for (eSpeedPoint& point : m_dynamicSpeed)
            if (point.speed <= 0.0f)
                point.speed = m_speed;
        // Advance searches the points in ascending order. The negated test rejects equal positions
        // and NaN too; ranges 10 to 20 and then 15 to 30 fail because 15 follows 20.
        for (size_t i = 1; i < m_dynamicSpeed.size(); ++i)
            if (!(m_dynamicSpeed[i].position > m_dynamicSpeed[i - 1].position))
                reader.RaiseError("eBoneStateAnimation", __LINE__,
                                  (Core::format("Bad dynamic speed sequence for animation %1%") % m_name.Str()).str());
    }
}

// ---- animator

eStateAnimator::eStateAnimator(eStateAnimation* definition, eBone* owner) : eAnimator(definition), m_owner(owner)
{
    FindBones();
}

// Rebuilds everything that depends on bone pointers. m_bones stays parallel to the file's bone
// map, with null for a bone this skeleton lacks, because actions refer to bones by map index.
void eStateAnimator::FindBones()
{
    const std::vector<eBinaryAnimation::eBoneEntry>& map = File().GetBoneMap();
    m_bones.assign(map.size(), nullptr);
    for (size_t i = map.size(); i-- > 0;)
        m_bones[i] = m_owner ? m_owner->FindBone(map[i].name) : nullptr;
    m_placementBone = m_owner ? m_owner->FindBone(PlacementName()) : nullptr;
    m_bodyBone = m_owner ? m_owner->FindBone(BodyName()) : nullptr;
    // The bones a pose sets, with their keys, in the map's order.
    m_poseBones.clear();
    m_poseSlots.clear();
    // The cached order describes the old bone list, so it is dropped along with that list.
    m_poseOrder = eBone::ePoseOrder();
    // Bones that are absent or have no keys are left out of both lists at once, so entry i of one
    // always belongs to entry i of the other.
    for (size_t i = 0; i < map.size(); ++i)
        if (m_bones[i] && map[i].keySlot >= 0) {
            m_poseBones.push_back(m_bones[i]);
            m_poseSlots.push_back({map[i].keySlot, map[i].mirrored});
        }
    const std::vector<ePoseSlot>& shared = File().GetPoseSlots();
    // If this skeleton has every keyed bone of the file, its slot list equals the file's own, and
    // m_slots uses that shared array instead of the private copy.
    const bool whole = shared.size() == m_poseSlots.size() &&
                       std::equal(shared.begin(), shared.end(), m_poseSlots.begin(),
                                  [](const ePoseSlot& a, const ePoseSlot& b) {
                                      return a.slot == b.slot && a.mirrored == b.mirrored;
                                  });
    // Taken only after the list is complete, since a push_back may move its storage.
    m_slots = whole ? shared.data() : m_poseSlots.data();
    // Top bones are keyed grandchildren of the owner. Their matrices carry the movement of the
    // whole figure, so PinTopBones corrects these and lets the bones below follow.
    m_topBones.clear();
    for (size_t i = 0; i < map.size(); ++i) {
        eBone* bone = m_bones[i];
        if (!bone || map[i].keySlot < 0 || !bone->GetParent() || bone->GetParent()->GetParent() != m_owner)
            continue;
        // The correction is multiplied into each listed bone, so a bone listed twice would receive
        // it twice.
        if (std::find(m_topBones.begin(), m_topBones.end(), bone) == m_topBones.end())
            m_topBones.push_back(bone);
    }
}

void eStateAnimator::OnHierarchyChanged()
{
    // The cached pointers may no longer match the tree, so they are all looked up again.
    FindBones();
}

namespace {

// Requests the array one 64-byte step at a time, the usual size of a cache line. A prefetch is
// only a hint, and an empty list requests nothing.
template <class T>
void PrefetchArray(const std::vector<T>& list)
{
    const char* at = reinterpret_cast<const char*>(list.data());
    for (size_t offset = 0; offset < list.size() * sizeof(T); offset += 64)
        __builtin_prefetch(at + offset);
}

} // namespace

void eStateAnimator::PrefetchStep(int round) const
{
    // The lines a pose writes of its bones are left to the processor's own
    // fetching, which follows them (a tree's bones lie a bone apart, in
    // order): asked for here, all at once or a few at a time, they took
    // the miss buffers the rest of the quant waited for, and the quant ran
    // slower, most of all when they came from memory.
    if (round == 0)
        return;
    // Fetches only what the next pose will read: the marking list is skipped when SetPose marks
    // from the bone list, and the slots when they are the file's shared array.
    if (!m_poseOrder.marksOwnList)
        PrefetchArray(m_poseOrder.marked);
    if (m_slots == m_poseSlots.data())
        PrefetchArray(m_poseSlots);
    PrefetchArray(m_poseBones);
    if (m_owner)
        eBone::PrefetchPoseRoot(m_owner);
}

void eStateAnimator::Describe(std::string& text) const
{
    eAnimator::Describe(text);
    char line[160];
    std::snprintf(line, sizeof line, " frame %.3g", double(m_position));
    text += line;
    // The definition's speed is in frames per unit of the quant period and m_speed is the factor
    // given to Command; their product is the rate Advance uses when there are no dynamic speed
    // points.
    if (m_speed != 0.0f) {
        const float scale = Definition().GetSpeed();
        std::snprintf(line, sizeof line, " inc %.2g = speed %.2g * scale %.2g", double(m_speed * scale),
                      double(m_speed), double(scale));
        text += line;
    }
    if (m_loop)
        text += " [loop]";
}

bool eStateAnimator::ShouldSave() const
{
    // A stopped animator is worth keeping only if its definition asks for it and it has left frame
    // 0.
    return IsPlaying() || (m_position != 0.0f && Definition().HasFlag(eAnimation::FlagStore));
}

eBlendState eStateAnimator::SaveBlend() const
{
    eBlendState blend;
    if (m_smoothing) {
        blend.span = m_smoothFrames;
        blend.from = m_smoothStart;
    }
    return blend;
}

// False means the animator is not playing. True does not promise a blend: one that does not fit is
// dropped and the animation goes on unblended.
bool eStateAnimator::TakeUpBlend(const eBlendState& blend)
{
    if (m_speed == 0.0f)
        return false;
    // A pose of another bone count is from another file: no blend then.
    const bool fits = !blend.IsEmpty() && blend.from.size() == size_t(File().GetSlotCount());
    m_smoothing = fits;
    if (fits) {
        m_smoothFrames = blend.span;
        m_smoothStart = blend.from;
    }
    return true;
}

// Narrows lo and hi until they are neighbours around the position, then returns the one already
// reached in the direction of motion. With keys at 0, 10, 20 and 30, position 15 gives key 10
// forwards and key 20 backwards. A position exactly on key 10 gives key 0 forwards; ApplyPosition
// then steps onto 10 and runs its actions.
int eStateAnimator::FindKeyFrame(float position, bool forwards) const
{
    const std::vector<eBinaryAnimation::eFrame>& frames = File().GetFrames();
    const int count = int(frames.size());
    if (count <= 2)
        return forwards ? 0 : count - 1;
    int lo = 0, hi = count - 1;
    while (hi - lo > 1) {
        const int middle = (lo + hi) / 2;
        if (float(frames[size_t(middle)].frame) < position)
            lo = middle;
        else
            hi = middle;
    }
    return forwards ? lo : hi;
}

void eStateAnimator::FollowPosition()
{
    // The pose blends from the key frame reached toward the next one in the
    // direction of motion. After a turn, or a position set behind it, the one
    // reached lies ahead of the position and the blend would run outside the
    // keys: take the key frames around the position instead, without running
    // the actions of one that was not passed.
    if (m_speed == 0.0f)
        return;
    const bool backwards = Backwards();
    const float reached = float(File().GetFrames()[size_t(m_current)].frame);
    if (backwards ? reached >= m_position : reached <= m_position)
        return;
    // Playing forwards at 15 with key 20 reached, this falls back to key 10. Recording it as the
    // last one acted on is what keeps RunActions from running it.
    m_current = FindKeyFrame(m_position, !backwards);
    m_lastActions = m_current;
}

// The definition has to ask for movement, the skeleton has to have the placement bone, and the
// file has to hold keys for it.
bool eStateAnimator::MovesEntity() const
{
    return Definition().HasMovement() && m_placementBone && File().GetPlacementBone().keySlot >= 0;
}

Matrix34 eStateAnimator::FirstChildMatrix() const
{
    if (!m_owner || m_owner->GetChildren().empty())
        return Matrix34::Identity;
    return m_owner->GetChildren()[0]->GetLocalMatrix();
}

// Passing the same frame twice with f = 0 gives that frame's key unblended, which is how the
// set-up code asks for the last one.
Matrix34 eStateAnimator::PlacementKey(const eBinaryAnimation::eFrame& a, const eBinaryAnimation::eFrame& b,
                                      float f) const
{
    const eBinaryAnimation& file = File();
    const eBinaryAnimation::eBoneEntry& entry = file.GetPlacementBone();
    Matrix34 out;
    if (entry.keySlot < 0)
        return out;
    eTransform::Interpolate(file.GetKey(a, entry.keySlot), file.GetKey(b, entry.keySlot), f)
        .ToMatrix(out, entry.mirrored != 0);
    return out;
}

// Flags are handled in a fixed order: options, to-end, speed, start or resume, position, stop. One
// call can therefore combine them, such as a start that is moved to a position. The result tells
// whether the animator is playing afterwards.
bool eStateAnimator::Command(uint32_t flags, float value)
{
    // The options are replaced on each call, so leaving a flag out switches that option off.
    m_noMeshAnimation = (flags & ANM_NO_MESH_ANIMATION) ? 1 : 0;
    m_noPose = (flags & ANM_NO_POSE) ? 1 : 0;
    m_inPlace = (flags & ANM_IN_PLACE) ? 1 : 0;
    if (flags & ANM_TO_END) {
        const bool reverse = (flags & ANM_REVERSE) != 0;
        if (File().HasMeshData()) {
            // Runs through every key frame, with its actions, within the next quant.
            flags = ANM_NO_SMOOTH | ANM_START;
            value = reverse ? -1000.0f : 1000.0f;
        } else {
            // A start at -1 places the position on the last frame and poses it through Step, and
            // the stop in the same call then freezes it there. Reverse uses +1 to land on frame 0
            // in the same way.
            flags = ANM_NO_SMOOTH | ANM_STOP | ANM_START;
            value = reverse ? 1.0f : -1.0f;
        }
    }
    if ((flags & ANM_SPEED) && m_speed != 0.0f) {
        // A NaN speed would never end the animation: refused as 0 is.
        if (value == 0.0f || std::isnan(value))
            RAISE_FATAL("Wrong animation speed!");
        // The sign of the speed is the direction. Turning round changes which key frame counts as
        // reached, so it has to be looked up again.
        const bool turned = (value < 0.0f) != (m_speed < 0.0f);
        m_speed = value;
        if (turned)
            FollowPosition();
    }
    if (flags & (ANM_START | ANM_RESUME)) {
        // Written as a negated comparison so that NaN is refused as well.
        if (!(std::fabs(value) >= kZeroSpeed)) {
            LOG_WARNING("Zero animation speed is invalid!");
            return false;
        }
        const eStateAnimation& definition = Definition();
        const bool forwards = value >= 0.0f;
        // Must come before the smoothing set-up, which reads m_startPlacement to re-express the
        // top bones.
        if ((flags & ANM_START) && (definition.HasMovement() || definition.GetPinback() != 0))
            SetUpMovement(forwards);
        // A plain resume keeps a blend that is still under way; a start always discards it.
        if (flags & (ANM_START | ANM_NO_SMOOTH))
            m_smoothing = false;
        if ((flags & ANM_START) && !(flags & ANM_NO_SMOOTH) && definition.GetPinback() == 0)
            SetUpSmoothing(forwards);
        m_speed = value;
        m_loop = (flags & ANM_LOOP) ? 1 : 0;
        const float last = float(File().GetLastFrame());
        // A resume goes on from the old position. A definition not marked as resumable only causes
        // a warning and is resumed all the same.
        if (flags & ANM_RESUME) {
            if (!definition.HasFlag(eAnimation::FlagResume)) {
                const std::string entity = m_owner ? EntityNameOf(*m_owner->GetRoot()) : std::string("NULL!");
                LOG_WARNING(Core::format("calling ANM_RESUME for unresumable animation \"%1%\" in %2%") %
                            definition.GetName().Str() % entity);
            }
            m_position = std::clamp(m_position, 0.0f, last);
            m_current = FindKeyFrame(m_position, forwards);
        } else {
            m_position = forwards ? 0.0f : last;
            m_current = forwards ? 0 : int(File().GetFrames().size()) - 1;
            // Poses the first frame within the call itself and already advances the position by
            // one quant.
            Step();
        }
    }
    if (flags & ANM_POSITION) {
        const float last = float(File().GetLastFrame());
        // A saved position may lie past the end, waiting for the next Step to finish the run. With
        // a last frame of 30, a saved 30.4 clamped to 30 would pass Step's end test and play one
        // step longer.
        m_position = (flags & ANM_SAVED_POSITION) && std::isfinite(value) ? value : std::clamp(value, 0.0f, last);
        FollowPosition();
    }
    // Comes last, so that a start in the same call still gets its pose before the speed is
    // cleared.
    if (flags & ANM_STOP)
        m_speed = 0.0f;
    return m_speed != 0.0f;
}

int eStateAnimator::Step()
{
    if (m_speed == 0.0f)
        return StepIdle;
    // The pose comes before the end test, so a position that has run past the end is still shown,
    // as the last key frame, before the animation stops. With a last frame of 30, a step to 30.4
    // is posed by the next call and only then finished.
    ApplyPosition();
    // The stop below clears the option bytes; a loop's restart keeps this one.
    const float speed = m_speed;
    const bool noMeshAnimation = m_noMeshAnimation != 0;
    if (m_position < 0.0f || m_position > float(File().GetLastFrame()))
        Command(ANM_STOP, 1.0f);
    else
        Advance();
    if (m_speed != 0.0f)
        return StepRunning;
    if (m_loop) {
        // The restart poses the first frame inside Command, so looping loses no quant between the
        // end and the beginning.
        Command(ANM_NO_SMOOTH | ANM_LOOP | ANM_START | (noMeshAnimation ? uint32_t(ANM_NO_MESH_ANIMATION) : 0u),
                speed);
        return StepLooped;
    }
    return StepFinished;
}

void eStateAnimator::Advance()
{
    const float period = float(eQuantControl::Instance().GetQuantPeriod());
    const eStateAnimation& definition = Definition();
    const std::vector<eStateAnimation::eSpeedPoint>& points = definition.GetDynamicSpeed();
    if (points.empty()) {
        // With a period of 100, a definition speed of 0.05 and a factor of 2 the position moves 10
        // frames.
        m_position += period * definition.GetSpeed() * m_speed;
        return;
    }
    // The budget is the time left to spend in this step, and each segment crossed uses up its
    // distance divided by its rate. At position 18 with a budget of 100, rate 0.1 up to 20 and
    // 0.05 after it, reaching 20 costs 20; the remaining 80 add 4 frames and the step ends at 24.
    float budget = std::fabs(period * m_speed);
    const float sign = m_speed > kZeroSpeed ? 1.0f : (m_speed < -kZeroSpeed ? -1.0f : 0.0f);
    const bool backwards = Backwards();
    // Each pass either stops or lands on the next point, so this many passes always suffice.
    for (size_t pass = 0; pass <= points.size() && budget > 0.0f; ++pass) {
        // Finds the segment ahead. A position exactly on a point belongs to the segment after it
        // forwards and to the one before it backwards; otherwise the boundary just reached would
        // be found again with no distance to cover.
        size_t i = 0;
        if (!backwards) {
            while (i + 2 < points.size() && points[i + 1].position <= m_position)
                ++i;
        } else {
            while (i + 2 < points.size() && points[i + 1].position < m_position)
                ++i;
        }
        const float rate = points[i].speed;
        const float boundary = backwards ? points[i].position : points[i + 1].position;
        const float distance = std::fabs(boundary - m_position);
        if (distance > rate * budget) {
            m_position += sign * rate * budget;
            break;
        }
        m_position = boundary;
        budget -= distance / rate;
    }
}

// Uses the first polygon view of the action's detail level and ignores the rest. The animation
// name and frame noted on the view are what SaveState stores and LoadState later replays.
void eStateAnimator::RunMeshAction(const eBinaryAnimation::eAction& action, eBone& bone, int keyFrame, bool atOnce)
{
    for (const eBone::eViewEntry& entry : bone.GetViews()) {
        eView* view = entry.view;
        if (!view || view->GetType() != eView::TypePoly || entry.level != action.level)
            continue;
        const eBinaryAnimation& file = File();
        const eTag& name = Definition().GetName();
        if (atOnce)
            ApplyMeshAnimation(name, *view, file.GetMeshData(action), size_t(action.meshSize));
        else
            QueueMeshAnimation(name, *view, *Definition().GetAnimation(), action);
        view->SetLastMeshAnimation(name, file.GetFrames()[size_t(keyFrame)].frame);
        return;
    }
}

void eStateAnimator::RunActions(int keyFrame)
{
    // m_lastActions keeps a key frame's actions from repeating while the position stays between
    // the same two keys. Without a pose, no actions run either.
    if (m_noPose || keyFrame == m_lastActions)
        return;
    m_lastActions = keyFrame;
    const eBinaryAnimation& file = File();
    const eBinaryAnimation::eFrame& frame = file.GetFrames()[size_t(keyFrame)];
    // Passing a middle key backwards undoes it, so a bone it shows is hidden and the reverse. Keys
    // at frame 0 and at the last frame keep their written sense in both directions.
    const bool inverted = Backwards() && frame.frame != 0 && frame.frame != file.GetLastFrame();
    for (int32_t i = 0; i < frame.actionCount; ++i) {
        const eBinaryAnimation::eAction& action = file.GetActions()[size_t(frame.firstAction + i)];
        // An action may name a bone this skeleton does not have; it is skipped.
        eBone* bone = action.bone < m_bones.size() ? m_bones[action.bone] : nullptr;
        if (!bone)
            continue;
        // 2 leaves the visibility alone, 1 shows and any other value hides. A negative mesh size
        // below means the action carries no mesh data.
        if (action.visibility != 2)
            bone->SetVisibility((action.visibility == 1) != inverted);
        if (action.meshSize >= 0 && !m_noMeshAnimation)
            RunMeshAction(action, *bone, keyFrame, false);
    }
}

// Repeats this one bone's mesh actions in order from the first key frame through the given one, at
// once instead of queued, leaving visibility alone. A frame number that matches no key frame runs
// through them all.
void eStateAnimator::ReplayMeshActions(eBone* bone, int32_t frameNumber)
{
    if (m_noPose || m_noMeshAnimation || !bone)
        return;
    const eBinaryAnimation& file = File();
    const std::vector<eBinaryAnimation::eFrame>& frames = file.GetFrames();
    for (size_t k = 0; k < frames.size(); ++k) {
        for (int32_t i = 0; i < frames[k].actionCount; ++i) {
            const eBinaryAnimation::eAction& action = file.GetActions()[size_t(frames[k].firstAction + i)];
            if (action.meshSize >= 0 && action.bone < m_bones.size() && m_bones[action.bone] == bone)
                RunMeshAction(action, *bone, int(k), true);
        }
        if (frames[k].frame == frameNumber)
            break;
    }
}

void eStateAnimator::ApplyPosition()
{
    const eBinaryAnimation& file = File();
    const std::vector<eBinaryAnimation::eFrame>& frames = file.GetFrames();
    const int count = int(frames.size());
    const bool backwards = Backwards();
    // Covers the key frame a start has just set. The loops below then visit each key frame passed
    // since the last step, so a fast animation skips no actions.
    RunActions(m_current);
    if (!backwards) {
        while (m_current + 1 < count && float(frames[size_t(m_current + 1)].frame) <= m_position)
            RunActions(++m_current);
    } else {
        while (m_current > 0 && float(frames[size_t(m_current - 1)].frame) >= m_position)
            RunActions(--m_current);
    }
    RunActions(m_current);
    if (m_noPose)
        return;
    // At either end the next key frame is the current one itself, which holds the pose there.
    const size_t next = size_t(backwards ? std::max(m_current - 1, 0) : std::min(m_current + 1, count - 1));
    const eBinaryAnimation::eFrame& a = frames[size_t(m_current)];
    const eBinaryAnimation::eFrame& b = frames[next];
    // The test avoids dividing by zero at the ends. It works in both directions: from key 20
    // towards key 10 at position 17, -3 / -10 gives 0.3.
    const float f = a.frame == b.frame ? 0.0f : (m_position - float(a.frame)) / float(b.frame - a.frame);
    MoveEntity(a, b, f);
    float s = 1.0f;
    if (m_smoothing) {
        const float last = float(file.GetLastFrame());
        // The weight of the animation against the captured pose grows with the frames played: with
        // a span of 10 it is 0.1 at position 0 and reaches 1 at position 9, after which no start
        // pose is passed on.
        s = (backwards ? last - m_position + 1.0f : m_position + 1.0f) / float(m_smoothFrames);
    }
    // A file that only shows and hides bones has no keys at all: its key
    // base is the end of an empty list, an offset and never an element.
    const eTransform* keysA = file.GetKeys().data() + a.keyBase;
    const eTransform* keysB = file.GetKeys().data() + b.keyBase;
    const bool smoothing = m_smoothing && s < 1.0f;
    if (!m_poseBones.empty())
        eBone::SetPose(m_owner->GetRoot(), m_poseBones.data(),
                       {m_slots, m_poseBones.size(), keysA, keysB, file.GetArcs(size_t(m_current), next), f,
                        smoothing ? m_smoothStart.data() : nullptr, s},
                       m_poseOrder);
    // SetPose has just overwritten the local matrices, so the correction has to be applied afresh
    // after each pose.
    PinTopBones();
}

void eStateAnimator::SetUpMovement(bool forwards)
{
    m_verticalShift = 0.0f;
    if (m_inPlace || !m_owner)
        return;
    const eStateAnimation& definition = Definition();
    const eBinaryAnimation& file = File();
    const eBinaryAnimation::eFrame& first = file.GetFrames().front();
    if (!definition.HasMovement()) {
        if (definition.GetPinback() == 1) {
            const eBinaryAnimation::eBoneEntry& entry = file.GetPlacementBone();
            if (entry.keySlot >= 0) {
                Matrix34 key;
                file.GetKey(first, entry.keySlot).ToMatrix(key, entry.mirrored != 0);
                // Cancels the placement bone's first key: at that frame key times inverse is the
                // identity, so the figure does not start off displaced.
                m_correction = Inverse(key);
            }
        } else if (definition.GetPinback() == 2) {
            const eBinaryAnimation::eBoneEntry* entry = FindEntry(file, BodyName());
            if (entry && entry->keySlot >= 0 && m_bodyBone) {
                Matrix34 key;
                file.GetKey(first, entry->keySlot).ToMatrix(key, entry->mirrored != 0);
                // Sends the body's first key to where the body stands now, since key times inverse
                // key times current matrix leaves the current one.
                m_correction = Product(Inverse(key), m_bodyBone->GetLocalMatrix());
            }
        }
        return;
    }
    eBone& root = *m_owner->GetRoot();
    const Matrix34& owner = m_owner->GetLocalMatrix();
    if (forwards) {
        m_startPlacement = owner;
    } else {
        // Chosen so that the animation ends where the owner stands now.
        const Matrix34 end = Product(PlacementKey(file.GetFrames().back(), file.GetFrames().back(), 0.0f),
                                     FirstChildMatrix());
        // The end is split into a turn a and an offset of some distance at bearing b, both seen
        // from the start. The start must then face the owner's heading turned back by a, and the
        // offset points along that heading turned by b - a. With a and b both a quarter turn,
        // distance 10 and the owner at (5, 5) facing +x, the start is (-5, 5) facing -y.
        const float a = std::atan2(end.X.y, end.X.x);
        const float tx = end.T.x, ty = end.T.y;
        const float distance = std::sqrt(tx * tx + ty * ty);
        const float b = std::atan2(ty, tx);
        Vector3 v(owner.X.x, owner.X.y, 0.0f);
        // An owner whose x axis points straight up or down has no heading on the ground, so +x is
        // taken.
        if (Vector3::Normalize(v, 1.0f) <= 0.00001f)
            v = Vector3::UnitX;
        const Vector3 direction = TurnAboutVertical(v, -a);
        const Vector3 w = TurnAboutVertical(v, WrapAngle(b - a));
        PlaceEntity(root, Vector3(owner.T.x - w.x * distance, owner.T.y - w.y * distance, 0.0f), direction,
                    m_startPlacement);
    }
    // MoveEntity replaces this with the real value as soon as the first position is applied.
    m_correction = Matrix34::Identity;
}

// Captures the current local transform of each keyed bone, stored by key slot, as the pose
// ApplyPosition blends away from. It must run before the new animation poses anything.
void eStateAnimator::SetUpSmoothing(bool forwards)
{
    const eStateAnimation& definition = Definition();
    if (!(definition.GetSmooth() > 0.0f))
        return;
    const eBinaryAnimation& file = File();
    m_smoothing = true;
    // Adding one keeps the span, a divisor in ApplyPosition, at 1 or more. A last frame of 20 with
    // smooth 0.5 gives 11.
    m_smoothFrames = int(float(file.GetLastFrame()) * definition.GetSmooth() + 1.0f);
    m_smoothStart.assign(size_t(file.GetSlotCount()), eTransform());
    Matrix34 reexpress;
    const bool moved = !forwards && MovesEntity() && m_owner && !m_inPlace;
    if (moved) {
        // The top bones are captured as seen from the placement the animation ends at.
        const Matrix34 child = FirstChildMatrix();
        const Matrix34 end = Replace(*m_owner->GetRoot(), Product(Product(PlacementKey(file.GetFrames().back(),
                                                                                       file.GetFrames().back(), 0.0f),
                                                                          child),
                                                                  m_startPlacement));
        // Has the form of the correction worked out in MoveEntity, with the end placement in the
        // owner's place. Storing the top bones times its inverse lets the correction PinTopBones
        // applies later cancel out, so the blend starts from the pose now on screen.
        const Matrix34 k = Product(Product(Product(child, m_startPlacement), Inverse(end)), Inverse(child));
        reexpress = Inverse(k);
    }
    const std::vector<eBinaryAnimation::eBoneEntry>& map = file.GetBoneMap();
    for (size_t i = 0; i < map.size(); ++i) {
        eBone* bone = m_bones[i];
        const int32_t slot = map[i].keySlot;
        if (!bone || slot < 0)
            continue;
        Matrix34 local = bone->GetLocalMatrix();
        if (moved && std::find(m_topBones.begin(), m_topBones.end(), bone) != m_topBones.end())
            local = Product(local, reexpress);
        m_smoothStart[size_t(slot)] = eTransform::FromMatrix(local, map[i].mirrored != 0);
    }
}

void eStateAnimator::MoveEntity(const eBinaryAnimation::eFrame& a, const eBinaryAnimation::eFrame& b, float f)
{
    if (m_inPlace || !MovesEntity())
        return;
    eBone& root = *m_owner->GetRoot();
    const Matrix34 child = FirstChildMatrix();
    // Key, first child and start placement chained together give where the entity stands at this
    // position, always measured from the start and not from the previous step, so rounding does
    // not pile up.
    const Matrix34 placement = Replace(root, Product(Product(PlacementKey(a, b, f), child), m_startPlacement));
    Bone::MoveEntity(root, placement);
    // Has to be computed after the move, from the owner's new matrix. The keys describe the figure
    // relative to the start placement, and the owner has already travelled; the correction is the
    // factor for which local * correction * child * owner equals local * child * start, so the
    // travel is not counted twice.
    m_correction =
        Product(Product(Product(child, m_startPlacement), Inverse(m_owner->GetLocalMatrix())), Inverse(child));
}

void eStateAnimator::PinTopBones()
{
    if (!m_owner)
        return;
    // In place, the top bones are set over the owner on the ground while their own height and
    // rotation stay, which removes travel but keeps steps and bobbing.
    if (m_inPlace) {
        const Vector3 at = m_owner->GetWorldPosition();
        for (eBone* bone : m_topBones) {
            Matrix34 world = bone->GetWorldMatrix();
            world.T.x = at.x;
            world.T.y = at.y;
            bone->SetWorldMatrix(world);
        }
        return;
    }
    const eStateAnimation& definition = Definition();
    if (!definition.HasMovement() && definition.GetPinback() == 0)
        return;
    const float rise = m_verticalShift * m_position / float(File().GetLastFrame() + 1);
    for (eBone* bone : m_topBones) {
        // Multiplies into the matrix just posed, so it may run only once per pose; a second run
        // would apply the correction again.
        Matrix34 local = Product(bone->GetLocalMatrix(), m_correction);
        if (m_verticalShift != 0.0f)
            local.T.z += rise;
        bone->SetLocalMatrix(local);
    }
}

} // namespace Bone
