/*
 * Wraps the command's name in a tag and hands it to the presets.
 */
#include "script/commands/eCmdEnvironment.h"

#include "core/eTag.h"
#include "entity/environment/eEnvironmentPresets.h"

namespace Helper {

void eCmd_environment::Run() const
{
    Scene::Environment::Presets().ApplyPreset(eTag(name));
}

} // namespace Helper
