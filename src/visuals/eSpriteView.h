// The sprite view: a sprite hung on a bone, also stamped by decal views.
//
// So far the kind is its type code and the common view keywords; its own
// keywords, drawing and state come with its module. Main thread.
#pragma once

#include "animation/eView.h"

class eSpriteView : public eView
{
public:
    eSpriteView() { m_flags = FlagHasBox; }

    eResource* CreateEmpty() const override { return new eSpriteView(); }
    int GetType() const override { return TypeSprite; }
};
