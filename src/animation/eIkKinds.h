// The IK bone operations the chain walks call once per bone and quant, with
// the bone's kind found once from its class record, so that the shared steps
// (reach, restore, apply, joint motion) run with every inner operation called
// directly. A bone of a class these kinds do not know takes its virtual
// operations, with the same results. Main thread only, as the chains.
#pragma once

#include "animation/eIkBone.h"
#include "geometry/eMatrix.h"

#include <cmath>
#include <cstdint>
#include <typeinfo>

namespace Actor::Weapon {
class eAimer;
}

namespace Bone {

// A revolute joint's turn writes the matrix's second block of four floats in
// pieces (Y's last two alone), and a product read of the block as a whole
// would wait for the pieces to land. Written again as one store (hidden from
// the optimiser, which would drop it as writing back what is there), the
// read is served from that store. The floats stay as they are.
//
// The halves are read as eight bytes each through a type that may alias
// anything and needs no alignment: read as doubles, the compiler took the
// floats just written as unrelated to them and dropped or passed over those
// writes, and a matrix need not lie on eight bytes.
inline void RejoinSecondBlock(Matrix34& m)
{
    float* second = m.Data() + 4;
    __m128 whole = _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(second))),
                                 _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + 2))));
    asm("" : "+x"(whole));
    _mm_storeu_ps(second, whole);
}

struct eIkKinds
{
    static void SaveValue(eParametricBone& bone);
    static void RestoreValue(eParametricBone& bone);
    static bool Reach(eParametricBone& bone, const Matrix34& effector, const eIkRequest& request);
    static void ApplySolution(eParametricBone& bone, bool instantly);
    // The local matrix with the joint motion applied (eBone::GetJointLocalMatrix).
    static void JointLocal(const eBone& bone, Matrix34& out);
    // The same for a bone of exactly the revolute class, in the rows' form,
    // worked out in registers; false for any other bone.
    static bool TurnedLocalRows(const eBone& bone, Matrix34::Rows& out);
    // A revolute joint's cosine and sine brought up to date for its value
    // (nothing for any other bone): a chain of reads turns its joints first,
    // so that no product waits in memory across the calls.
    static void UpdateTurn(const eBone& bone);
    // That turn multiplied by the parent's world rows (Matrix34::MultiplyRows
    // of the two), the turned rows broadcast straight from the lanes the
    // turn leaves them in, the turn brought up to date first (UpdateTurn);
    // false for any other bone.
    static bool TurnedWorldRows(const eBone& bone, const Matrix34::Rows& parent, Matrix34::Rows& out);
    // The same turn as the drive takes it of its gun (see there).
    static Matrix34::Rows DriveTurnedRows(const eRevoluteBone& joint);
    // IkChain::Drive for the common chain, a plain effector on a gun on a
    // turret (two revolute bones of their exact class, both at level 0,
    // enabled and free for the controller, no other IK bone up to the
    // chain's end): false, with nothing done, for any other chain.
    static bool DriveTurretAndGun(eBone* effector, const eIkRequest& request, const Actor::Weapon::eAimer* controller,
                                  int level, int applyMode, bool& answer);

private:
    // A revolute joint's cosine and sine broadcast, brought up to date, and
    // its local matrix's rows (X, Y, Z and T in lanes 0 to 2).
    struct eTurnLanes
    {
        __m128 c, s, x, y, z, t;
    };
    static eTurnLanes TurnLanes(const eRevoluteBone& joint);
    // A joint's solve in the drive (eTemplateIkBone::SolveTargetAs), in the
    // operand orders the drive's code has always taken (see eIkSolve.cpp).
    static bool DriveSolveTarget(eRevoluteBone& joint, const Matrix34& effector, const eIkRequest& request);
    // Its common case: a root that hears nothing of the drive.
    static bool DriveQuietly(eRevoluteBone& gun, eRevoluteBone& turret, eBone* effector, const eIkRequest& request,
                             int applyMode);
};

// A world matrix's read turns a revolute joint without copying its local
// matrix, turning the copy in memory and reading it back: the turn's floats
// are those of eRevoluteBone::ApplyJointTransform, each lane taking its
// operands in the order that function's code takes them (of two NaNs a
// product or a sum keeps the first's): X's by c plus Y's by s, but on y
// Y's by s plus X's by c; on x Y's by c less X's by s, on y and z c by Y's
// less s by X's.
[[gnu::always_inline]] inline bool eIkKinds::TurnedLocalRows(const eBone& bone, Matrix34::Rows& out)
{
    using MatrixLanes::AddFirst;
    using MatrixLanes::MulFirst;
    if (&typeid(bone) != &typeid(eRevoluteBone))
        return false;
    const auto [c, s, x, y, z, t] = TurnLanes(static_cast<const eRevoluteBone&>(bone));
    // X's sums with y's lane first, where a move of one lane reaches it.
    const auto swapXY = [](__m128 v) {
        return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(3, 2, 0, 1)));
    };
    const __m128 xc = MulFirst(swapXY(x), c), ys = MulFirst(swapXY(y), s);
    const __m128 turnedX = swapXY(AddFirst(_mm_move_ss(xc, ys), _mm_move_ss(ys, xc)));
    const __m128 yc = MulFirst(_mm_move_ss(c, y), _mm_move_ss(y, c));
    const __m128 xs = MulFirst(_mm_move_ss(s, x), _mm_move_ss(x, s));
    out = {turnedX, _mm_sub_ps(yc, xs), z, t};
    return true;
}

[[gnu::always_inline]] inline void eIkKinds::UpdateTurn(const eBone& bone)
{
    if (&typeid(bone) != &typeid(eRevoluteBone))
        return;
    const eRevoluteBone& joint = static_cast<const eRevoluteBone&>(bone);
    if (joint.m_turnAngle != joint.m_value) {
        // The angle first: it need not be kept across the call.
        const float value = joint.m_value;
        joint.m_turnAngle = value;
#if defined(__GLIBC__)
        // The call the compiler makes of the two (the same bits), written
        // into the joint without a copy through the stack.
        sincosf(value, &joint.m_turnSin, &joint.m_turnCos);
#else
        joint.m_turnCos = std::cos(value);
        joint.m_turnSin = std::sin(value);
#endif
    }
}

// TurnedLocalRows's lanes and MultiplyRows's sums, with the turn's sums
// read where they fall. X's are taken both ways round, each lane broadcast
// from the sum in its order (no moves of lanes). Y's x lane takes c by Y's
// less s by X's, as its other lanes: the order tells only between two NaNs,
// and c and s are NaNs together (the turn of a NaN or an infinity), when Y's
// y lane, c's NaN, comes first in every sum of the turned Y's product.
[[gnu::always_inline]] inline bool eIkKinds::TurnedWorldRows(const eBone& bone, const Matrix34::Rows& b,
                                                             Matrix34::Rows& out)
{
    using MatrixLanes::AddFirst;
    using MatrixLanes::MulFirst;
    if (&typeid(bone) != &typeid(eRevoluteBone))
        return false;
    const eRevoluteBone& joint = static_cast<const eRevoluteBone&>(bone);
    const float* n = joint.m_local.Data();
    const __m128 c = _mm_set1_ps(joint.m_turnCos), s = _mm_set1_ps(joint.m_turnSin);
    const __m128 x = _mm_loadu_ps(n), y = _mm_loadu_ps(n + 3);
    const __m128 xc = MulFirst(x, c), ys = MulFirst(y, s);
    const __m128 xcFirst = AddFirst(xc, ys), ysFirst = AddFirst(ys, xc);
    const __m128 turnedY = _mm_sub_ps(MulFirst(c, y), MulFirst(s, x));
    const __m128 z = _mm_loadu_ps(n + 6);    // Z.x Z.y Z.z T.x
    const __m128 last = _mm_loadu_ps(n + 8); // Z.z T.x T.y T.z
    using MatrixLanes::Broadcast;
    using MatrixLanes::ProductAxis;
    const __m128 rx = ProductAxis(Broadcast<0>(xcFirst), Broadcast<1>(ysFirst), Broadcast<2>(xcFirst), b);
    const __m128 ry = ProductAxis(Broadcast<0>(turnedY), Broadcast<1>(turnedY), Broadcast<2>(turnedY), b);
    const __m128 rz = ProductAxis(Broadcast<0>(z), Broadcast<1>(z), Broadcast<2>(z), b);
    const __m128 rt = MatrixLanes::ProductTranslation(Broadcast<1>(last), Broadcast<2>(last), Broadcast<3>(last), b);
    out = {rx, ry, rz, rt};
    return true;
}

// The drive's gun took ApplyJointTransform's turn inlined, where the
// compiler chose other operand orders, kept here lane by lane: on x s by
// Y's plus c by X's, on y X's by c plus Y's by s, on z Y's by s plus X's by
// c; on x c by Y's less s by X's, on y and z c by Y's less X's by s.
// Of these only c by Y's can show in a result: a NaN in a lane of the
// turned X comes with one in that lane of the turned Y, which every product
// after takes first, and s is a NaN only with c, whose product comes first.
[[gnu::always_inline]] inline Matrix34::Rows eIkKinds::DriveTurnedRows(const eRevoluteBone& joint)
{
    using MatrixLanes::AddFirst;
    using MatrixLanes::MulFirst;
    const auto [c, s, x, y, z, t] = TurnLanes(joint);
    const __m128 sy = MulFirst(s, y), xc = MulFirst(x, c), ys = MulFirst(y, s), cx = MulFirst(c, x);
    const __m128 first = _mm_move_ss(_mm_shuffle_ps(xc, ys, _MM_SHUFFLE(3, 2, 1, 0)), sy);
    const __m128 second = _mm_move_ss(_mm_shuffle_ps(ys, xc, _MM_SHUFFLE(3, 2, 1, 0)), cx);
    const __m128 xs = MulFirst(_mm_move_ss(x, s), _mm_move_ss(s, x));
    return {AddFirst(first, second), _mm_sub_ps(MulFirst(c, y), xs), z, t};
}

[[gnu::always_inline]] inline eIkKinds::eTurnLanes eIkKinds::TurnLanes(const eRevoluteBone& joint)
{
    if (joint.m_turnAngle != joint.m_value) {
        joint.m_turnCos = std::cos(joint.m_value);
        joint.m_turnSin = std::sin(joint.m_value);
        joint.m_turnAngle = joint.m_value;
    }
    const float* n = joint.m_local.Data();
    const __m128 last = _mm_loadu_ps(n + 8); // Z.z T.x T.y T.z
    return {_mm_set1_ps(joint.m_turnCos),
            _mm_set1_ps(joint.m_turnSin),
            _mm_loadu_ps(n),
            _mm_loadu_ps(n + 3),
            _mm_loadu_ps(n + 6),
            _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(last), _MM_SHUFFLE(3, 3, 2, 1)))};
}

// The solve's walk (eBone::ApplyChainTransform) from a bone up, the effector
// frame holding the bones below carried: the answer so far and'ed with each
// reach's.
bool SolveChainFrom(eBone* bone, eBone* carried, Matrix34& frame, const eIkRequest& request,
                    const Actor::Weapon::eAimer* controller, int level, bool result);

} // namespace Bone
