// The joint math of the IK bones: how each kind moves its local matrix,
// keeps its value in range, and solves for a request in closed form.
//
// A solve works in the bone's joint frame: the request is carried there by
// the inverse of the base frame (local matrix without the joint, times the
// parent's world matrix); the effector frame, built by the chain from the
// bones below, gives the aim axis (its X row) and the effector's origin (its
// translation row) in that same frame.
#include "animation/eIkBone.h"

#include "animation/eIkChain.h"
#include "animation/eIkKinds.h"
#include "animation/eIkSteps.h"
#include "animation/eIkTurretAndGun.h"

#include "core/eErrors.h"
#include "core/eWorldScale.h"
#include "geometry/eMatrix.h"

#include <cmath>
#include <typeinfo>
#include <emmintrin.h>

namespace {

using Core::kPi;
constexpr float kTwoPi = 6.28318531f;

// Into -pi..pi by one turn at most.
float Wrap(float angle)
{
    if (angle > kPi)
        return angle - kTwoPi;
    if (angle < -kPi)
        return angle + kTwoPi;
    return angle;
}

#if defined(TARRINE_HAVE_ATAN2F_CORE)
// libm's atan2f is a wrapper that returns this function's answer as it
// stands: it only sets errno when the answer underflows, and takes an error
// path of its own in an SVID mode no program built today can select. Called
// directly: the same bits without the wrapper's tests. The build checks
// that the symbol links (a static libm has none of these).
extern "C" float TarrineAtan2fCore(float y, float x);
__asm__(".symver TarrineAtan2fCore,__atan2f_finite@GLIBC_2.15");
#define TARRINE_ATAN2F(y, x) TarrineAtan2fCore(y, x)
#else
#define TARRINE_ATAN2F(y, x) std::atan2(y, x)
#endif

float Angle2(float x, float y)
{
    // A point on the positive x axis (an effector along the joint's own X, as
    // guns are) is at the angle atan2 gives it exactly: the zero of y's sign.
    if (y == 0.0f && x > 0.0f)
        return y;
    return TARRINE_ATAN2F(y, x);
}

// The square root of a number not below zero (or NaN), in one instruction:
// std::sqrt there became a call to the library, which keeps errno for
// negative numbers and gives the instruction's bits otherwise, with the
// caller's values saved around it.
float Root(float x)
{
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x)));
}

// The larger parameter s at which origin + s * direction lies at the radius:
// with k = o . d and m = d . d the discriminant is k^2 - m (o . o - r^2).
// False when the ray misses (or has no direction).
bool LargerRoot(float k, float m, float originSq, float radiusSq, float& s)
{
    if (!(m > 1e-10f))
        return false;
    const float disc = k * k - m * (originSq - radiusSq);
    if (disc < 0.0f)
        return false;
    s = disc == 0.0f ? -k / m : (-k + Root(disc)) / m;
    return true;
}

Vector3 Unit(const Vector3& v)
{
    Vector3 out;
    Vector3::NormalizeFrom(out, v, 1.0f);
    return out;
}

// Where the rotation that turns a onto b (both made unit) sends +Z.
Vector3 RotatedZ(const Vector3& a, const Vector3& b)
{
    Matrix34 rotation;
    Math::RotationBetween(rotation, Unit(a), Unit(b));
    return rotation.Z;
}

[[noreturn]] void UndefinedMode()
{
    Core::RaiseFatalError("eBoneIK", __LINE__, "undefined IK mode");
}

// The request in the joint frame: a direction for mode 0, a point otherwise.
Vector3 RequestInJointFrame(const Matrix34& inverseBase, const eIkRequest& request)
{
    return request.mode == eIkRequest::ModeDirection ? inverseBase.RotateVector(request.point)
                                                     : inverseBase.TransformPoint(request.point);
}

} // namespace

namespace Bone {

Vector3 YawPitchDirection(const Vector3& f, const Vector3& g)
{
    const float yawF = std::atan2(f.x, f.z);
    const float yawG = std::atan2(g.x, g.z);
    const float pitch = std::atan2(f.y, f.z * std::cos(yawF) + f.x * std::sin(yawF)) -
                        std::atan2(g.y, g.z * std::cos(yawG) + g.x * std::sin(yawG));
    const float yaw = yawG - yawF;
    return Vector3(std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch));
}

} // namespace Bone

// ---- prizmatic

void ePrizmaticBone::ApplyJointTransform(Matrix34& matrix) const
{
    Matrix34::TranslateLocal(matrix, Vector3(0.0f, 0.0f, m_value));
}

void ePrizmaticBone::Constrain(float& value) const
{
    value = value < m_limits.minimum ? m_limits.minimum : (value > m_limits.maximum ? m_limits.maximum : value);
}

void ePrizmaticBone::SolveValue(float& out, const Matrix34& inverseBase, const Matrix34& effector,
                                const eIkRequest& request) const
{
    // Only a point can be come level with; other requests leave the slide.
    if (request.mode != eIkRequest::ModePoint) {
        out = m_value;
        return;
    }
    out = RequestInJointFrame(inverseBase, request).z - effector.T.z;
}

// ---- revolute

void eRevoluteBone::ApplyJointTransform(Matrix34& matrix) const
{
    // Every world matrix below and every solve reads the joint: the turn is
    // worked out once per value.
    if (m_turnAngle != m_value) {
        m_turnCos = std::cos(m_value);
        m_turnSin = std::sin(m_value);
        m_turnAngle = m_value;
    }
    const float c = m_turnCos, s = m_turnSin;
    const Vector3 x = matrix.X, y = matrix.Y;
    matrix.X = x * c + y * s;
    matrix.Y = y * c - x * s;
}

void eRevoluteBone::Normalize(float& value) const
{
    // Within a turn and a half of zero, one exact subtraction does what the
    // remainder and the correction after it would.
    if (value >= -kPi && value <= kPi)
        return;
    if (value > -3.0f * kPi && value < 3.0f * kPi) {
        value += value > 0.0f ? -kTwoPi : kTwoPi;
        return;
    }
    value = std::fmod(value, kTwoPi);
    if (value > kPi)
        value -= kTwoPi;
    else if (value < -kPi)
        value += kTwoPi;
}

namespace {

// A revolute joint's limits on an angle in -pi..pi: the nearer limit round
// the circle (a tie goes to the minimum) unless the angle is within them.
[[gnu::always_inline]] inline void Limit(float& value, const eRangeLimits& limits)
{
    if (value >= limits.minimum && value <= limits.maximum)
        return;
    const float toMinimum = Wrap(limits.minimum - value);
    const float toMaximum = Wrap(limits.maximum - value);
    value = std::fabs(toMaximum) < std::fabs(toMinimum) ? limits.maximum : limits.minimum;
}

} // namespace

void eRevoluteBone::Constrain(float& value) const
{
    Normalize(value);
    if (!HasLimits()) {
        // The turn nearest the current angle, so that steps go the short way.
        value = m_value + Wrap(value - m_value);
        return;
    }
    Limit(value, m_limits);
}

float eRevoluteBone::Distance(float a, float b) const
{
    // Without limits a step target may be the current angle plus a turn;
    // after arriving the two differ by 2 pi and mean the same angle. Within
    // limits the bone steps the plain way, the long way round if need be.
    if (HasLimits())
        return std::fabs(a - b);
    return std::fabs(Wrap(a - b));
}

void eRevoluteBone::SolveValue(float& out, const Matrix34& inverseBase, const Matrix34& effector,
                               const eIkRequest& request) const
{
    const Vector3 t = RequestInJointFrame(inverseBase, request);
    const Vector3& a = effector.X;
    const Vector3& o = effector.T;
    switch (request.mode) {
    case eIkRequest::ModeDirection:
        out = Angle2(t.x, t.y) - Angle2(a.x, a.y);
        return;
    case eIkRequest::ModePoint:
        out = Angle2(t.x, t.y) - Angle2(o.x, o.y);
        return;
    case eIkRequest::ModeAimRay: {
        out = m_value;
        Vector2 d;
        Vector2::NormalizeFrom(d, Vector2(a.x, a.y), 1.0f);
        const Vector2 origin(o.x, o.y);
        float s = 0.0f;
        if (!LargerRoot(Vector2::Dot(origin, d), Vector2::Dot(d, d), origin.LengthSq(), t.x * t.x + t.y * t.y, s))
            return;
        const Vector2 p = origin + d * s;
        out = Wrap(Angle2(t.x, t.y) - Angle2(p.x, p.y));
        return;
    }
    default:
        UndefinedMode();
    }
}

// ---- socket

void eSocketBone::ApplyJointTransform(Matrix34& matrix) const
{
    const Vector3& v = m_value;
    const float yaw = std::atan2(v.x, v.z);
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float pitch = -std::atan2(v.y, v.x * sy + v.z * cy);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    // Rx(pitch) x Ry(yaw): turns +Z into the direction.
    const Matrix34 turn(Vector3(cy, 0.0f, -sy), Vector3(sp * sy, cp, sp * cy), Vector3(cp * sy, -sp, cp * cy),
                        Vector3::Zero);
    Matrix34::Multiply(matrix, turn, matrix);
}

void eSocketBone::Constrain(eSocketValue& value) const
{
    Vector3::Normalize(value, 1.0f);
    const float c = std::cos(m_limits);
    if (!(c > value.z))
        return;
    const float side = 1.0f - c * c > 0.0f ? 1.0f - c * c : 0.0f;
    const float across = value.x * value.x + value.y * value.y;
    if (across > 1e-12f) {
        const float k = std::sqrt(side / across);
        value.x *= k;
        value.y *= k;
    } else {
        // Straight down has no sideways part to scale: lean toward +X.
        value.x = std::sqrt(side);
        value.y = 0.0f;
    }
    value.z = c;
}

void eSocketBone::SolveValue(eSocketValue& out, const Matrix34& inverseBase, const Matrix34& effector,
                             const eIkRequest& request) const
{
    const Vector3 t = RequestInJointFrame(inverseBase, request);
    const Vector3& a = effector.X;
    const Vector3& o = effector.T;
    switch (request.mode) {
    case eIkRequest::ModeDirection:
        out = Bone::YawPitchDirection(a, t);
        return;
    case eIkRequest::ModePoint:
        out = RotatedZ(o, t);
        return;
    case eIkRequest::ModeAimRay: {
        float s = 0.0f;
        if (!LargerRoot(Vector3::Dot(o, a), Vector3::Dot(a, a), o.LengthSq(), t.LengthSq(), s)) {
            out = m_value;
            return;
        }
        out = Bone::YawPitchDirection(o + a * s, t);
        return;
    }
    default:
        UndefinedMode();
    }
}

// ---- planar socket

void ePlanarSocketBone::SolveValue(eSocketValue& out, const Matrix34& inverseBase, const Matrix34& effector,
                                   const eIkRequest& request) const
{
    if (request.mode == eIkRequest::ModeDirection) {
        out = RotatedZ(effector.X, RequestInJointFrame(inverseBase, request));
        return;
    }
    if (request.mode != eIkRequest::ModeAimRay) {
        eSocketBone::SolveValue(out, inverseBase, effector, request);
        return;
    }
    const Vector3 t = RequestInJointFrame(inverseBase, request);
    const Vector3& o = effector.T;
    Vector3 a = effector.X;
    // An aim axis along Z leaves no plane to solve in: lean it a little.
    if (std::fabs(a.x) <= 0.00001f && std::fabs(a.y) <= 0.00001f && std::fabs(a.z - 1.0f) <= 0.00001f)
        a = Unit(Vector3(1.0f, 0.0f, 100.0f));
    const Vector3 n = Unit(Vector3::Cross(a, Vector3::UnitZ));
    const Vector3 tIn = t - n * Vector3::Dot(t, n);
    const Vector3 oIn = o - n * Vector3::Dot(o, n);
    // Turned by -phi about Z the plane is the XZ plane: (horizontal, height).
    const float phi = std::atan2(a.y, a.x);
    const float c = std::cos(-phi), s = std::sin(-phi);
    auto horizontal = [c, s](const Vector3& v) { return v.x * c - v.y * s; };
    const Vector2 d2(horizontal(a), a.z);
    const Vector2 o2(horizontal(oIn), oIn.z);
    const Vector2 t2(horizontal(tIn), tIn.z);
    float along = 0.0f;
    if (!LargerRoot(Vector2::Dot(o2, d2), Vector2::Dot(d2, d2), o2.LengthSq(), t2.LengthSq(), along)) {
        out = m_value;
        return;
    }
    const Vector2 p2 = o2 + d2 * along;
    const float theta = Wrap(std::atan2(t2.y, t2.x) - std::atan2(p2.y, p2.x));
    const float ct = std::cos(theta), st = std::sin(theta);
    const float h = ct * o2.x - st * o2.y;
    const float z = ct * o2.y + st * o2.x;
    const Vector3 p(h * std::cos(phi), h * std::sin(phi), z);
    out = RotatedZ(o, p);
}

// ---- stepping

void ePrizmaticBone::StepToward(const float& value)
{
    StepTowardAs(*this, value);
}

void eRevoluteBone::StepToward(const float& value)
{
    StepTowardAs(*this, value);
}

// ---- the kinds the chain walks know

namespace Bone {

namespace {

enum class eKind : uint8_t { Other, Plain, Revolute, Prizmatic, Socket, PlanarSocket };

// Class records compared by address, as the bones' own update does: a copy
// of a record elsewhere would only send its bones the virtual way.
eKind KindOf(const eBone& bone)
{
    const std::type_info* type = &typeid(bone);
    if (type == &typeid(eBone))
        return eKind::Plain;
    if (type == &typeid(eRevoluteBone))
        return eKind::Revolute;
    if (type == &typeid(ePrizmaticBone))
        return eKind::Prizmatic;
    if (type == &typeid(eSocketBone))
        return eKind::Socket;
    if (type == &typeid(ePlanarSocketBone))
        return eKind::PlanarSocket;
    return eKind::Other;
}

using eSingle = eTemplateIkBone<float, eRangeLimits>;
using eDirection = eTemplateIkBone<eSocketValue, float>;

} // namespace

void eIkKinds::SaveValue(eParametricBone& bone)
{
    switch (KindOf(bone)) {
    case eKind::Revolute:
    case eKind::Prizmatic:
        static_cast<eSingle&>(bone).eSingle::SaveValue();
        return;
    case eKind::Socket:
    case eKind::PlanarSocket:
        static_cast<eDirection&>(bone).eDirection::SaveValue();
        return;
    default:
        bone.SaveValue();
    }
}

[[gnu::flatten]] void eIkKinds::RestoreValue(eParametricBone& bone)
{
    switch (KindOf(bone)) {
    case eKind::Revolute:
        eSingle::RestoreValueAs(static_cast<eRevoluteBone&>(bone));
        return;
    case eKind::Prizmatic:
        eSingle::RestoreValueAs(static_cast<ePrizmaticBone&>(bone));
        return;
    case eKind::Socket:
    case eKind::PlanarSocket:
        eDirection::RestoreValueAs(static_cast<eSocketBone&>(bone));
        return;
    default:
        bone.RestoreValue();
    }
}

[[gnu::flatten]] bool eIkKinds::Reach(eParametricBone& bone, const Matrix34& effector, const eIkRequest& request)
{
    switch (KindOf(bone)) {
    case eKind::Revolute:
        return eSingle::ReachAs(static_cast<eRevoluteBone&>(bone), effector, request);
    case eKind::Prizmatic:
        return eSingle::ReachAs(static_cast<ePrizmaticBone&>(bone), effector, request);
    case eKind::Socket:
        // Its solve stays virtual: the one operation a planar socket replaces.
        return eDirection::ReachAs(static_cast<eSocketBone&>(bone), effector, request);
    case eKind::PlanarSocket:
        return eDirection::ReachAs(static_cast<ePlanarSocketBone&>(bone), effector, request);
    default:
        return bone.Reach(effector, request);
    }
}

[[gnu::flatten]] void eIkKinds::ApplySolution(eParametricBone& bone, bool instantly)
{
    switch (KindOf(bone)) {
    case eKind::Revolute:
        eSingle::ApplySolutionAs(static_cast<eRevoluteBone&>(bone), instantly);
        return;
    case eKind::Prizmatic:
        eSingle::ApplySolutionAs(static_cast<ePrizmaticBone&>(bone), instantly);
        return;
    case eKind::Socket:
    case eKind::PlanarSocket:
        eDirection::ApplySolutionAs(static_cast<eSocketBone&>(bone), instantly);
        return;
    default:
        bone.ApplySolution(instantly);
    }
}

[[gnu::flatten]] void eIkKinds::JointLocal(const eBone& bone, Matrix34& out)
{
    out = bone.GetLocalMatrix();
    switch (KindOf(bone)) {
    case eKind::Plain:
        return;
    case eKind::Revolute:
        static_cast<const eRevoluteBone&>(bone).ApplyJointTransform(out);
        return;
    case eKind::Prizmatic:
        static_cast<const ePrizmaticBone&>(bone).ApplyJointTransform(out);
        return;
    default:
        bone.ApplyJointTransform(out);
    }
}

} // namespace Bone

// ---- the turret and the gun

namespace Bone {

namespace {

using IkChain::eTurretAndGun;
using IkChain::FindTurretAndGun;

// The invalidations of the drive: while the root hears nothing of them (told
// already, or not listening) they are counted and made at the end, once per
// bone; else each is made where the walks make it, the counted ones first,
// and the root's handler may run.
struct eInvalidations
{
    eTurretAndGun& chain;
    uint16_t gun = 0;    // made at the gun: its subtree
    uint16_t turret = 0; // at the turret: its subtree

    bool Quiet() const
    {
        return (chain.root->GetFlags() & (eBone::FlagNotifyRoot | eBone::FlagRootChanged)) != eBone::FlagNotifyRoot;
    }
    void Flush()
    {
        if (turret)
            chain.turret->InvalidateWorldMatrix(turret);
        if (gun)
            chain.gun->InvalidateWorldMatrix(gun);
        gun = turret = 0;
    }
    // True when the handler may have run.
    bool Make(eBone& bone, uint16_t& count)
    {
        if (Quiet()) {
            ++count;
            return false;
        }
        Flush();
        bone.InvalidateWorldMatrix();
        return true;
    }
};

// The effector's frame in the gun's joint frame: the identity times its local
// matrix. The product gives every float back as it is but a NaN, an infinity
// (times a zero), a denormal or a negative zero (plus a positive one): a
// matrix of none of these is copied.
void EffectorFrame(Matrix34& frame, const Matrix34& local)
{
    const auto block = [&local](int i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(local.Data() + 4 * i));
    };
    const __m128i a = block(0), b = block(1), c = block(2);
    const __m128i exponent = _mm_set1_epi32(0x7F800000), zero = _mm_setzero_si128();
    const auto odd = [&](__m128i v) {
        const __m128i e = _mm_and_si128(v, exponent);
        return _mm_andnot_si128(_mm_cmpeq_epi32(v, zero),
                                _mm_or_si128(_mm_cmpeq_epi32(e, zero), _mm_cmpeq_epi32(e, exponent)));
    };
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(odd(a), odd(b)), odd(c))) != 0) {
        const Matrix34 identity;
        Matrix34::Multiply(frame, identity, local);
        return;
    }
    float* out = frame.Data();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), c);
}

// References taken on bones for the length of a drive.
class eChainHold
{
public:
    eChainHold() = default;
    eChainHold(const eChainHold&) = delete;
    eChainHold& operator=(const eChainHold&) = delete;
    ~eChainHold()
    {
        for (int i = m_count; i-- > 0;)
            m_bones[i]->Release();
    }
    void Hold(eBone& bone)
    {
        if (bone.GetRefCount() == 0 || m_count == 3)
            return;
        bone.AddRef();
        m_bones[m_count++] = &bone;
    }

private:
    eBone* m_bones[3] = {};
    int m_count = 0;
};

// The bones' marking at the end of a drive whose invalidations were all
// counted: a subtree of the three bones alone is marked without the tree's
// order. Whether it is one comes with the chain: the children's lists of the
// three are a cache line each, read for nothing else.
void MarkDriven(eRevoluteBone& turret, eRevoluteBone& gun, eBone* effector, bool alone, uint16_t turretCount,
                uint16_t gunCount)
{
    if (alone) {
        const uint16_t below = uint16_t(turretCount + gunCount);
        if (turretCount)
            turret.MarkChangedQuietly(turretCount);
        if (below) {
            gun.MarkChangedQuietly(below);
            effector->MarkChangedQuietly(below);
        }
        return;
    }
    if (turretCount)
        turret.InvalidateWorldMatrix(turretCount);
    if (gunCount)
        gun.InvalidateWorldMatrix(gunCount);
}

// Of two NaNs mulss and addss keep the first operand's: written out, the
// drive's solve keeps the NaNs it has always kept, whatever the compiler
// makes of the code around it.
[[gnu::always_inline]] inline float MulFirst(float first, float second)
{
    asm("mulss %1, %0" : "+x"(first) : "xm"(second));
    return first;
}

[[gnu::always_inline]] inline float AddFirst(float first, float second)
{
    asm("addss %1, %0" : "+x"(first) : "xm"(second));
    return first;
}

// Not commutative, but pinned all the same: the compiler writes -b + a as
// a - b where it sees fit, and the two keep other NaNs.
[[gnu::always_inline]] inline float SubFirst(float first, float second)
{
    asm("subss %1, %0" : "+x"(first) : "xm"(second));
    return first;
}

// The request's x and y in the joint frame (all a turn about Z reads), as
// the drive's inlined RequestInJointFrame took them: on x Y's by y plus X's
// by x, plus Z's by z; a direction's y Y's by y plus x by X's, plus z by
// Z's; a point's y z by Z's plus the sum of y by Y's and x by X's; a point
// adds the translation last. The odd-turns trace tells the sums of x and
// both translations; the other orders are those the code was built with.
[[gnu::always_inline]] inline Vector2 DriveRequestInJointFrame(const Matrix34& m, const eIkRequest& request)
{
    const Vector3& p = request.point;
    const float x = AddFirst(AddFirst(MulFirst(m.Y.x, p.y), MulFirst(m.X.x, p.x)), MulFirst(m.Z.x, p.z));
    if (request.mode == eIkRequest::ModeDirection)
        return Vector2(x, AddFirst(AddFirst(MulFirst(m.Y.y, p.y), MulFirst(p.x, m.X.y)), MulFirst(p.z, m.Z.y)));
    const float y = AddFirst(MulFirst(p.z, m.Z.y), AddFirst(MulFirst(p.y, m.Y.y), MulFirst(p.x, m.X.y)));
    return Vector2(AddFirst(x, m.T.x), AddFirst(y, m.T.y));
}

// What of a joint's solve needs its frame alone, not the joints below it:
// the base frame's inverse, worked out afresh as InverseBaseFrame works it
// out (the same bits) without its kept copy (comparing and writing that copy
// touches three more cache lines a joint, more than the product and inverse
// cost, and the gun's is stale every quant its turret turns; the kept copy
// stays valid for what it names), the request in that frame and the angle
// of its point there, which every mode takes.
[[gnu::always_inline]] inline Matrix34::Rows DriveBaseRows(const eBone& joint)
{
    eBone* parent = joint.GetParent();
    return Matrix34::MultiplyRows(joint.GetLocalMatrix(),
                                  Matrix34::LoadRows(parent ? parent->GetWorldMatrix() : Matrix34::Identity));
}

[[gnu::always_inline]] inline Vector2 DriveRequestIn(const Matrix34::Rows& base, const eIkRequest& request)
{
    // Of the inverse only the x and y of its rows are read.
    Matrix34::Rows inverse;
    if (!IkSteps::InvertRowsXY(inverse, base)) {
        const __m128 zero = _mm_setzero_ps();
        inverse = {_mm_set_ss(1.0f), _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f), zero, zero};
    }
    const auto second = [](__m128 lanes) {
        return _mm_cvtss_f32(_mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(1, 1, 1, 1)));
    };
    Matrix34 m;
    m.X = Vector3(_mm_cvtss_f32(inverse.x), second(inverse.x), 0.0f);
    m.Y = Vector3(_mm_cvtss_f32(inverse.y), second(inverse.y), 0.0f);
    m.Z = Vector3(_mm_cvtss_f32(inverse.z), second(inverse.z), 0.0f);
    m.T = Vector3(_mm_cvtss_f32(inverse.t), second(inverse.t), 0.0f);
    return DriveRequestInJointFrame(m, request);
}

// eRevoluteBone::SolveValue with the request taken as the drive takes it,
// and the value normalised after it. An aim ray's value needs none: it is
// the joint's value (one normalised) or the wrapped difference of two
// atan2's, within -pi..pi or a quiet NaN, which normalising leaves as it is.
template <class Angle>
[[gnu::always_inline]] inline void DriveSolveValue(float& out, const eRevoluteBone& joint, const Vector2& t,
                                                   const Angle& angle, const Matrix34& effector,
                                                   const eIkRequest& request)
{
    const Vector3& a = effector.X;
    const Vector3& o = effector.T;
    switch (request.mode) {
    case eIkRequest::ModeDirection:
        out = angle() - Angle2(a.x, a.y);
        joint.Normalize(out);
        return;
    case eIkRequest::ModePoint:
        out = angle() - Angle2(o.x, o.y);
        joint.Normalize(out);
        return;
    case eIkRequest::ModeAimRay: {
        out = joint.GetValue();
        // Vector2::NormalizeFrom of the aim axis, inline: +X where too short
        // (or NaN), so its products never meet a NaN and have no order to
        // keep.
        Vector2 d = Vector2::UnitX;
        if (const float lengthSq = a.x * a.x + a.y * a.y; lengthSq > 0.00001f) {
            const float q = 1.0f / Root(lengthSq);
            d = Vector2(q * a.x, q * a.y);
        }
        // LargerRoot and the point on the ray. Two NaNs meet in k's sum (an
        // origin of two) and in the root less k (not -k plus the root, which
        // keeps another sign), pinned as the drive's code took them; the
        // other products and sums never see two NaNs of their own: d is
        // finite or m fails, a NaN square of the origin or target comes with
        // a NaN k or a NaN angle of the target that comes first, and a NaN
        // origin's payload is the one s carries.
        const float m = d.x * d.x + d.y * d.y;
        if (!(m > 1e-10f))
            return;
        const float k = AddFirst(o.x * d.x, o.y * d.y);
        const float disc = k * k - m * ((o.x * o.x + o.y * o.y) - (t.x * t.x + t.y * t.y));
        if (disc < 0.0f)
            return;
        const float s = disc == 0.0f ? -k / m : SubFirst(Root(disc), k) / m;
        const float px = o.x + d.x * s, py = o.y + d.y * s;
        out = Wrap(angle() - Angle2(px, py));
        return;
    }
    default:
        UndefinedMode();
    }
}

// SolveTargetAs's constrain on a normalised value, which its own normalising
// leaves as it is; the nearest turn with the wrapped difference first.
[[gnu::always_inline]] inline bool DriveConstrain(float& target, float solved, const eRevoluteBone& joint)
{
    target = solved;
    if (joint.HasLimits())
        Limit(target, joint.GetLimitValues());
    else
        target = AddFirst(Wrap(target - joint.GetValue()), joint.GetValue());
    return IkSteps::Same(joint.GetValue(), target);
}

} // namespace

[[gnu::always_inline]] inline bool eIkKinds::DriveSolveTarget(eRevoluteBone& joint, const Matrix34& effector,
                                                              const eIkRequest& request)
{
    const Vector2 t = DriveRequestIn(DriveBaseRows(joint), request);
    DriveSolveValue(joint.m_solved, joint, t, [&t] { return Angle2(t.x, t.y); }, effector, request);
    return DriveConstrain(joint.m_target, joint.m_solved, joint);
}

// The drive while the root hears nothing of it (told already, or not
// listening): no handler can run, so the chain keeps its shape throughout
// and the steps go straight through. The saved and pending flags the steps
// set and clear on the way are written once, as the steps leave them: saved
// clear, pending clear but on a gun that mode 2 left unmoved.
inline bool eIkKinds::DriveQuietly(eRevoluteBone& gun, eRevoluteBone& turret, eBone* effector,
                                   const eIkRequest& request, int applyMode)
{
    // A value saved already stays the saved one.
    if (!gun.IsValueSaved())
        gun.m_saved = gun.m_value;
    if (!turret.IsValueSaved())
        turret.m_saved = turret.m_value;

    // The turret's request in its frame and the angle of its point there
    // wait on none of the gun's solve: worked out beside the gun's, the two
    // joints' work overlaps. The world matrices are read in the order the
    // solves read them (the gun's parent first), as a lazy one brings its
    // parents up to date.
    const Matrix34::Rows gunBase = DriveBaseRows(gun);
    const Matrix34::Rows turretBase = DriveBaseRows(turret);
    const Vector2 gunT = DriveRequestIn(gunBase, request);
    const Vector2 turretT = DriveRequestIn(turretBase, request);
    float turretAngle = 0.0f;
    bool turretAngled = false;

    Matrix34 frame;
    EffectorFrame(frame, effector->GetLocalMatrix());
    // The turret's atan2 comes right after the gun's: ahead of the gun's ray
    // it would hold that back, and after the gun's turn its branches, which
    // the processor guesses wrong as often as not, would settle only late and
    // throw away the work behind them. Where the gun's ray misses, the
    // turret's solve takes it.
    const auto gunAngle = [&] {
        const float angle = Angle2(gunT.x, gunT.y);
        turretAngle = Angle2(turretT.x, turretT.y);
        turretAngled = true;
        return angle;
    };
    DriveSolveValue(gun.m_solved, gun, gunT, gunAngle, frame, request);
    const bool gunThere = DriveConstrain(gun.m_target, gun.m_solved, gun);
    gun.m_value = gun.m_target;
    gun.Normalize(gun.m_value);

    Matrix34::StoreRows(frame, Matrix34::MultiplyRows(frame, DriveTurnedRows(gun)));
    // The turret's turn for the value its step will most likely give it,
    // worked out while the solve runs: the world matrices read after a
    // drive turn the joint at its new value (UpdateTurn), which would
    // otherwise wait for the step at the very end of the drive, the cosine's
    // and sine's branches with it. The likely value is a step at the speed
    // the way the last step went. Called once the gun's turn is under way:
    // ahead of it the call's instructions would stand in the way of the
    // work the turret's solve waits for.
    float aheadCos, aheadSin;
    const float period = IkSteps::QuantPeriod();
    const float ahead = [&turret](float e) {
        const float v = turret.m_saved;
        return turret.m_stepTarget - v > 0.0f ? v + e : v - e;
    }(period * turret.m_speed);
#if defined(__GLIBC__)
    sincosf(ahead, &aheadSin, &aheadCos);
#else
    aheadCos = std::cos(ahead);
    aheadSin = std::sin(ahead);
#endif
    const auto keptAngle = [&] { return turretAngled ? turretAngle : Angle2(turretT.x, turretT.y); };
    DriveSolveValue(turret.m_solved, turret, turretT, keptAngle, frame, request);
    const bool turretThere = DriveConstrain(turret.m_target, turret.m_solved, turret);
    const bool result = turretThere && gunThere;

    // The reach's invalidation and the restore's: a saved value was a value
    // the joint held, normalised already.
    uint16_t gunCount = 2, turretCount = 2;
    gun.m_value = gun.m_saved;
    turret.m_value = turret.m_saved;
    const auto takeAt = [](eRevoluteBone& bone, uint16_t& count) {
        return [&bone, &count](float value) {
            ++count;
            bone.m_value = value;
            bone.Normalize(bone.m_value);
        };
    };
    const auto gunTake = takeAt(gun, gunCount);
    const auto turretTake = takeAt(turret, turretCount);
    const auto apply = [period](eRevoluteBone& bone, bool instantly, const auto& take) {
        if (instantly)
            take(bone.m_target);
        else
            eSingleParameterIkBone::StepTowardWith(bone, bone.m_target, take, period);
    };
    bool gunPending = false;
    if (applyMode == 2) {
        // From the top down: the gun moves once the turret has arrived.
        apply(turret, false, turretTake);
        gunPending = turret.eSingleParameterIkBone::TimeToStepTarget() >= 1;
        if (!gunPending)
            apply(gun, false, gunTake);
    } else {
        apply(gun, applyMode == 0, gunTake);
        apply(turret, applyMode == 0, turretTake);
    }
    gun.SetFlag(eBone::FlagIkSaved | eBone::FlagIkPending, false);
    if (gunPending)
        gun.SetFlag(eBone::FlagIkPending, true);
    turret.SetFlag(eBone::FlagIkSaved | eBone::FlagIkPending, false);
    // Kept where the step gave that value, and where an equal angle has the
    // same bits (neither this nor the kept angle a zero or a NaN): whoever
    // turns the joint next finds the turn it would have worked out itself.
    if (turret.m_value == ahead && std::fabs(ahead) > 0.0f && std::fabs(turret.m_turnAngle) > 0.0f &&
        turret.m_turnAngle != ahead) {
        turret.m_turnAngle = ahead;
        turret.m_turnCos = aheadCos;
        turret.m_turnSin = aheadSin;
    }
    // The chain the drive found is the one kept on the effector.
    MarkDriven(turret, gun, effector, effector->GetKeptChain().alone, turretCount, gunCount);
    return result;
}

[[gnu::flatten]] bool eIkKinds::DriveTurretAndGun(eBone* effector, const eIkRequest& request,
                                                  const Actor::Weapon::eAimer* controller, int level, int applyMode,
                                                  bool& answer)
{
    eTurretAndGun chain;
    if (applyMode < 0 || applyMode > 2 || !IkChain::KeptTurretAndGun(effector, controller, level, chain))
        return false;
    eRevoluteBone& gun = *chain.gun;
    eRevoluteBone& turret = *chain.turret;
    eInvalidations made{chain};
    if (made.Quiet()) {
        answer = DriveQuietly(gun, turret, effector, request, applyMode);
        return true;
    }
    // A root that hears the drive may let chain bones go in its handler: they
    // live until the drive is done (a quiet root stays quiet throughout).
    eChainHold held;
    if (!made.Quiet()) {
        held.Hold(*effector);
        held.Hold(gun);
        held.Hold(turret);
    }
    // A handler that ran may have changed the chain: the drive goes on only
    // while it still has its shape, else the walks finish from there.
    const auto stillFits = [&] {
        eTurretAndGun again;
        return FindTurretAndGun(effector, controller, level, again) && again.gun == chain.gun &&
               again.turret == chain.turret && again.root == chain.root;
    };
    const auto finish = [&](eRevoluteBone& reached, Matrix34& frame, bool result) {
        reached.m_value = reached.m_target;
        reached.Normalize(reached.m_value);
        if (!reached.IsTerminator())
            result = SolveChainFrom(reached.GetParent(), &reached, frame, request, controller, level, result);
        IkChain::RestoreValues(effector);
        eBone::IK_ChainApply(effector, applyMode);
        answer = result;
        return true;
    };

    eSingle::SaveValueAs(gun);
    eSingle::SaveValueAs(turret);

    Matrix34 frame;
    EffectorFrame(frame, effector->GetLocalMatrix());
    gun.SetFlag(eBone::FlagIkPending, true);
    const bool gunThere = DriveSolveTarget(gun, frame, request);
    if (made.Make(gun, made.gun) && !stillFits())
        return finish(gun, frame, gunThere);
    gun.m_value = gun.m_target;
    gun.Normalize(gun.m_value);

    Matrix34::StoreRows(frame, Matrix34::MultiplyRows(frame, DriveTurnedRows(gun)));
    turret.SetFlag(eBone::FlagIkPending, true);
    const bool turretThere = DriveSolveTarget(turret, frame, request);
    const bool result = turretThere && gunThere;
    // From here on the invalidations are counted: a root that may still
    // hear them leaves the rest to the walks.
    if (made.Make(turret, made.turret) && (!stillFits() || !made.Quiet()))
        return finish(turret, frame, result);
    turret.m_value = turret.m_target;
    turret.Normalize(turret.m_value);

    const auto takeAt = [](eRevoluteBone& bone, uint16_t& count) {
        return [&bone, &count](float value) {
            ++count;
            bone.m_value = value;
            bone.Normalize(bone.m_value);
        };
    };
    const auto gunTake = takeAt(gun, made.gun);
    const auto turretTake = takeAt(turret, made.turret);
    eSingle::RestoreValueWith(gun, gunTake);
    eSingle::RestoreValueWith(turret, turretTake);
    const float period = IkSteps::QuantPeriod();
    const auto apply = [period](eRevoluteBone& bone, bool instantly, const auto& take) {
        const auto step = [&bone, &take, period](float value) {
            eSingleParameterIkBone::StepTowardWith(bone, value, take, period);
        };
        eSingle::ApplySolutionWith(bone, instantly, take, step);
    };
    if (applyMode == 2) {
        // From the top down: the gun moves once the turret has arrived.
        apply(turret, false, turretTake);
        if (turret.eSingleParameterIkBone::TimeToStepTarget() < 1)
            apply(gun, false, gunTake);
    } else {
        apply(gun, applyMode == 0, gunTake);
        apply(turret, applyMode == 0, turretTake);
    }
    // A subtree of the three bones alone is marked without the tree's order.
    if (turret.GetChildren().size() == 1 && gun.GetChildren().size() == 1 && effector->GetChildren().empty()) {
        const uint16_t below = uint16_t(made.turret + made.gun);
        if (made.turret)
            turret.MarkChangedQuietly(made.turret);
        if (below) {
            gun.MarkChangedQuietly(below);
            effector->MarkChangedQuietly(below);
        }
    } else {
        made.Flush();
    }
    answer = result;
    return true;
}

} // namespace Bone

// The drive's entry with the turret-and-gun drive in it: one call a quant.
[[gnu::flatten]] bool IkChain::Drive(eBone* effector, const eIkRequest& request,
                                     const Actor::Weapon::eAimer* controller, int level, int applyMode)
{
    bool answer = true;
    // A request of no known mode is a fatal error in the first solve: the
    // four calls leave the bones as they stand there (values saved, a
    // solution pending), which the drive's straight path does not.
    if (uint32_t(request.mode) <= uint32_t(eIkRequest::ModeAimRay) &&
        Bone::eIkKinds::DriveTurretAndGun(effector, request, controller, level, applyMode, answer))
        return answer;
    return DriveByTheWalks(effector, request, controller, level, applyMode);
}
