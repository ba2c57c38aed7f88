// Views for the walk tests: each logs its name as a walk reaches it and may
// run an action once, there, to change the tree under the walk.
#pragma once

#include "BoneFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace ActingViews {

// The names of the views met, in the order the walks reached them.
inline std::vector<std::string>& Met()
{
    static std::vector<std::string> met;
    return met;
}

// A plain bone, new, last under the parent.
inline eBone* ChildOf(eBone* parent)
{
    eBone* bone = new eBone();
    bone->SetParent(parent);
    return bone;
}

class ActingView : public ProbeView
{
public:
    explicit ActingView(const std::string& name)
    {
        SetName(eTag(name.c_str()));
        type = TypePoly;
        SetFlag(FlagHasBox, true);
        boxAnswer = BoxWorld;
    }
    // With a box at x.
    ActingView(const std::string& name, float x) : ActingView(name)
    {
        box.min = Vector3(x, 0.0f, 0.0f);
        box.max = Vector3(x, 1.0f, 1.0f);
    }
    void Meet() const
    {
        Met().push_back(m_name.Str());
        if (action) {
            std::function<void()> once = std::move(action);
            action = nullptr;
            once();
        }
    }
    void Render(Render::ePipeline*, const Matrix34&) override { Meet(); }
    void Refresh() override { Meet(); }
    int GetBoundingBox(Box3& out, const Matrix34&) const override
    {
        Meet();
        out = box;
        return boxAnswer;
    }
    mutable std::function<void()> action;
};

// A decal collector that meets the view it is given.
inline void CollectInto(eView& view, eDecalTargets&, const Matrix34&)
{
    static_cast<ActingView&>(view).Meet();
}

// A decal projection over the tree with the acting collector.
inline void Project(eBone* root)
{
    Bone::Services().collectDecalTargets = &CollectInto;
    alignas(64) unsigned char storage[64] = {};
    root->ProjectOntoPolyViews(*reinterpret_cast<eDecalTargets*>(storage));
    Bone::Services().collectDecalTargets = nullptr;
}

inline void DrawTree(eBone* root) { root->Draw(nullptr); }
inline void RefreshTree(eBone* root) { root->ForEachViewRefresh(); }
inline void BoxTree(eBone* root)
{
    Box3 box;
    root->GetBoundingBox(box, false);
}

// Every walk that calls out to the views.
struct Walk
{
    const char* name;
    void (*run)(eBone*);
};

inline constexpr Walk kWalks[] = {
    {"draw", &DrawTree},
    {"refresh", &RefreshTree},
    {"boxes", &BoxTree},
    {"decals", &Project},
};

} // namespace ActingViews
