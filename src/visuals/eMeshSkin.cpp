// Skin bones: the mesh's names resolved to the bones of the owner's tree.
#include "visuals/eMultiMesh.h"

#include "animation/eBone.h"

namespace {

// Each name under the first subtree, else under the second; last to first.
void Resolve(const std::vector<eMultiMesh::eSkinBone>& names, eBone* first, eBone* second,
             std::vector<eBone*>& bound)
{
    bound.assign(names.size(), nullptr);
    for (size_t i = names.size(); i-- > 0;) {
        eBone* bone = first->FindBone(names[i].name);
        if (!bone && second)
            bone = second->FindBone(names[i].name);
        bound[i] = bone;
    }
}

} // namespace

void eMultiMesh::BindSkin(eBone* owner, eBone* secondRoot)
{
    if (!m_skinBones || !owner)
        return;
    eBone* start = owner->GetParent() ? owner->GetParent() : owner;
    std::vector<eSkinBone>& bones = m_skinBones->bones;
    Resolve(bones, start, secondRoot, m_boundBones);
    for (size_t i = bones.size(); i-- > 0;) {
        eBone* bone = m_boundBones[i];
        if (!bone)
            continue; // keeps the bind matrix it had
        // Owner space at bind time into the bone's space: owner first.
        Matrix34 inverse;
        if (Matrix34::Invert(inverse, bone->GetWorldMatrix()))
            Matrix34::Multiply(bones[i].bind, owner->GetWorldMatrix(), inverse);
    }
}

void eMultiMesh::RebindSkin(eBone* owner)
{
    if (!m_skinBones || !owner)
        return;
    eBone* start = owner->GetParent() ? owner->GetParent() : owner;
    Resolve(m_skinBones->bones, start, start->GetRoot(), m_boundBones);
}
