/*
 * Looks one setting up in the registry afresh at each call, keeping nothing.
 */
#include "script/mission/eHelperViewKeys.h"

namespace Helper {

std::string ReadViewSetting(const char* key, const std::string& fallback)
{
    eRegistryKey setting(key);
    return setting.Exists() ? setting.GetValue() : fallback;
}

} // namespace Helper
