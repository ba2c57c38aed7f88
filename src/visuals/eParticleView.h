// The particle view: an emitter of particles hung on a bone.
//
// So far the kind is its type code and the common view keywords; its own
// keywords, drawing and state come with its module. Main thread.
#pragma once

#include "animation/eView.h"

class eParticleView : public eView
{
public:
    eParticleView() = default;

    eResource* CreateEmpty() const override { return new eParticleView(); }
    int GetType() const override { return TypeParticle; }
};
