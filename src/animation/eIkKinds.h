// The IK bone operations the chain walks call once per bone and quant, with
// the bone's kind found once from its class record, so that the shared steps
// (reach, restore, apply, joint motion) run with every inner operation called
// directly. A bone of a class these kinds do not know takes its virtual
// operations, with the same results. Main thread only, as the chains.
#pragma once

#include <cstdint>

class eBone;
class eParametricBone;
struct eIkRequest;
struct Matrix34;

namespace Bone {

struct eIkKinds
{
    static void SaveValue(eParametricBone& bone);
    static void RestoreValue(eParametricBone& bone);
    static bool Reach(eParametricBone& bone, const Matrix34& effector, const eIkRequest& request);
    static void ApplySolution(eParametricBone& bone, bool instantly);
    // The local matrix with the joint motion applied (eBone::GetJointLocalMatrix).
    static void JointLocal(const eBone& bone, Matrix34& out);
};

} // namespace Bone
