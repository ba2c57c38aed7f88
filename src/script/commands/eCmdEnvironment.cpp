#include "script/eCmdEnvironment.h"

#include "core/eTag.h"
#include "entity/eEnvironmentPresets.h"

namespace Helper {

void eCmd_environment::Run() const
{
    Scene::Environment::Presets().ApplyPreset(eTag(name));
}

} // namespace Helper
