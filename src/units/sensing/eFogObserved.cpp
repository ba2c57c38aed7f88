/*
 * Keeps a single soft link in a function static, built on first use, which both accessors below
 * read and write.
 */
#include "units/sensing/eFogObserved.h"

#include "core/eSoftLink.h"
#include "units/actor/eActor.h"

namespace Visibility {

namespace {
SoftLink<eActor>& Observed()
{
    static SoftLink<eActor> observed;
    return observed;
}
} // namespace

eActor* GetObservedActor()
{
    return Observed().Get();
}

void SetObservedActor(eActor* actor)
{
    Observed() = actor;
}

} // namespace Visibility
