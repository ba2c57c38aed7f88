// A bone tree's animation system, as far as the bones carry it.
//
// Every bone points to one system: the one shared, empty system of the whole
// program until its description holds an "Animation" block, which gives the
// bone an empty system of its own. The animation definitions, the animators
// and their stepping come with the animation module; until then a system
// holds no animation set, reads past the definitions of an "Animation" block,
// and copies of a tree keep the shared empty system. Main thread.
#pragma once

class eBone;
class eSDLReader;

namespace Bone {

class eAnimationSystem
{
public:
    explicit eAnimationSystem(eBone* owner = nullptr) : m_owner(owner) {}
    eAnimationSystem(const eAnimationSystem&) = delete;
    eAnimationSystem& operator=(const eAnimationSystem&) = delete;

    // The shared empty system; never stepped, never destroyed.
    static eAnimationSystem& Empty();

    bool IsEmptySystem() const { return this == &Empty(); }
    // Whether the system holds a set of animation definitions.
    bool HasAnimations() const { return false; }
    // A new system for a copied tree, playing this one's set on the owner.
    eAnimationSystem* CreateInstance(eBone* owner) const;
    // The tree below a bone carrying this system changed.
    void OnHierarchyChanged() {}
    // The entries of one "Animation" block.
    void ReadDefinitions(eSDLReader& reader);

    eBone* GetOwner() const { return m_owner; }

private:
    eBone* m_owner;
};

} // namespace Bone
