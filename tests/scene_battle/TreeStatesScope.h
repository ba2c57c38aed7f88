// Sets the soldiers' location states ("ai_tree") on or off for one scope and
// puts back the value found, so a case leaves the switch as it came.
#pragma once

#include "ai/humans/eHumanLocations.h"

namespace SceneTest {

class eTreeStatesScope
{
public:
    explicit eTreeStatesScope(bool on) : m_was(Human::TreeStatesOn()) { Human::SetTreeStatesOn(on); }
    ~eTreeStatesScope() { Human::SetTreeStatesOn(m_was); }
    eTreeStatesScope(const eTreeStatesScope&) = delete;
    eTreeStatesScope& operator=(const eTreeStatesScope&) = delete;

private:
    bool m_was;
};

} // namespace SceneTest
