// A root for tests whose change handler runs an action once, there, to change
// or let go the tree that told it.
#pragma once

#include "animation/eBone.h"

#include <functional>

class ActingRoot : public eBone
{
public:
    ActingRoot() { SetFlag(FlagNotifyRoot, true); }
    void OnTreeChanged() override
    {
        SetNotifyFlag(false);
        if (action) {
            std::function<void()> once = std::move(action);
            action = nullptr;
            once();
        }
    }
    std::function<void()> action;
};
