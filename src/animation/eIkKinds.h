// The IK bone operations the chain walks call once per bone and quant, with
// the bone's kind found once from its class record, so that the shared steps
// (reach, restore, apply, joint motion) run with every inner operation called
// directly. A bone of a class these kinds do not know takes its virtual
// operations, with the same results. Main thread only, as the chains.
#pragma once

#include "geometry/eMatrix.h"

#include <cstdint>

class eBone;
class eParametricBone;
class eRevoluteBone;
struct eIkRequest;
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
    // IkChain::Drive for the common chain, a plain effector on a gun on a
    // turret (two revolute bones of their exact class, both at level 0,
    // enabled and free for the controller, no other IK bone up to the
    // chain's end): false, with nothing done, for any other chain.
    static bool DriveTurretAndGun(eBone* effector, const eIkRequest& request, const Actor::Weapon::eAimer* controller,
                                  int level, int applyMode, bool& answer);

private:
    // Its common case: a root that hears nothing of the drive.
    static bool DriveQuietly(eRevoluteBone& gun, eRevoluteBone& turret, eBone* effector, const eIkRequest& request,
                             int applyMode);
};

// The solve's walk (eBone::ApplyChainTransform) from a bone up, the effector
// frame holding the bones below carried: the answer so far and'ed with each
// reach's.
bool SolveChainFrom(eBone* bone, eBone* carried, Matrix34& frame, const eIkRequest& request,
                    const Actor::Weapon::eAimer* controller, int level, bool result);

} // namespace Bone
