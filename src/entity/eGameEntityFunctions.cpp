/*
 * Ties three script function names to factories and property describers, and carries filled-in
 * function objects out on a bone's animation system. RegisterGameEntityFunctions hands the static
 * entries to DDA; a factory makes an object for its entry, and a describer exposes that object's
 * fields under fixed property names. The Perform functions then read those fields.
 */
#include "entity/eGameEntityFunctions.h"

#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "data/eDDABinders.h"

namespace Entity {

namespace {
void DescribeAniPlay(DDA::eFunction& f)
{
    eFunctionAniPlay& play = static_cast<eFunctionAniPlay&>(f);
    DDA::PropertyString("name", play.name);
    DDA::PropertyFloat("speed", play.speed);
    DDA::PropertyTag("bone_name", play.boneName);
}

// The factory lambda names g_aniPlay within the entry's own initialiser; it needs no capture, as
// the entry has static storage.
DDA::eFunctionEntry g_aniPlay{"AniPlay", [] { return DDA::CreateFunctionObject<eFunctionAniPlay>(g_aniPlay); },
                              &DescribeAniPlay};
DDA::eFunctionEntry g_aniStop{"AniStop", [] { return DDA::CreateFunctionObject<eFunctionAniStop>(g_aniStop); },
                              [](DDA::eFunction& f) { DDA::PropertyString("name", static_cast<eFunctionAniStop&>(f).name); }};
DDA::eFunctionEntry g_clone{"Clone", [] { return DDA::CreateFunctionObject<eFunctionClone>(g_clone); },
                            [](DDA::eFunction&) {}};
} // namespace

void RegisterGameEntityFunctions()
{
    DDA::RegisterFunction(g_aniPlay);
    DDA::RegisterFunction(g_aniStop);
    DDA::RegisterFunction(g_clone);
}

void PerformAniPlay(const eFunctionAniPlay& function, eBone& skeleton)
{
    eBone* bone = function.boneName.IsEmpty() ? &skeleton : skeleton.FindBone(function.boneName);
    if (bone)
        bone->GetAnimationSystem()->Play(eTag(function.name), Bone::ANM_START, function.speed, 0);
}

void PerformAniStop(const eFunctionAniStop& function, eBone& skeleton)
{
    skeleton.GetAnimationSystem()->Stop(eTag(function.name));
}

} // namespace Entity
