// The decal view: a sprite laid onto the ground and the meshes under it.
//
// So far the kind is its type code and the common view keywords; its own
// keywords, drawing and state come with its module. Main thread.
#pragma once

#include "animation/eView.h"

class eDecalView : public eView
{
public:
    eDecalView() = default;

    eResource* CreateEmpty() const override { return new eDecalView(); }
    int GetType() const override { return TypeSprite; }
};
