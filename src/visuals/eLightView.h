// The light view: a light source hung on a bone; it has no box of its own.
//
// So far the kind is its type code and the common view keywords; its own
// keywords, drawing and state come with its module. Main thread.
#pragma once

#include "animation/eView.h"

class eLightView : public eView
{
public:
    eLightView() { m_flags &= ~uint32_t(FlagHasBox); }

    eResource* CreateEmpty() const override { return new eLightView(); }
    int GetType() const override { return TypeLight; }
};
