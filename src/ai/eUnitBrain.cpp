/*
 * Makes the brains of type "human"; a clone takes type, settings and flags, but not the two flags
 * that belong to a running step.
 */
#include "ai/eUnitBrain.h"

namespace Actor {

namespace {
eBrainRegistration g_human;
} // namespace

eBrain* eUnitBrain::Clone() const
{
    eUnitBrain* copy = new eUnitBrain();
    copy->type = type;
    copy->settings = settings;
    copy->flags = flags & ~(FlagInStep | FlagUpdateRequested);
    return copy;
}

void RegisterBrainKinds()
{
    RegisterBrain(g_human, "human", []() -> eBrain* { return new eUnitBrain(); });
}

void ReleaseBrainKinds()
{
    ResetBrainRegistry();
}

} // namespace Actor
