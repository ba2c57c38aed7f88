// Skin bones: the mesh's names resolved to the bones of the owner's tree.
#include "visuals/eMultiMesh.h"

#include "animation/eBone.h"

void eMultiMesh::BindSkin(eBone* owner, eBone* secondRoot)
{
    if (!m_skinBones || !owner)
        return;
    eBone* start = owner->GetParent() ? owner->GetParent() : owner;
    std::vector<eSkinBone>& bones = m_skinBones->bones;
    m_boundBones.assign(bones.size(), nullptr);
    for (size_t i = bones.size(); i-- > 0;) {
        eBone* bone = start->FindBone(bones[i].name);
        if (!bone && secondRoot)
            bone = secondRoot->FindBone(bones[i].name);
        m_boundBones[i] = bone;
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
    eBone* top = start->GetRoot();
    const std::vector<eSkinBone>& bones = m_skinBones->bones;
    m_boundBones.assign(bones.size(), nullptr);
    for (size_t i = bones.size(); i-- > 0;) {
        eBone* bone = start->FindBone(bones[i].name);
        if (!bone && top)
            bone = top->FindBone(bones[i].name);
        m_boundBones[i] = bone;
    }
}
