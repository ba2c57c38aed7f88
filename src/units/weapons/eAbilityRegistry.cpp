/*
 * Resolves a two-level key, testing only the parent; the child's existence is not checked here.
 */
#include "units/weapons/eAbilityRegistry.h"

namespace Units {

eRegistryKey AbilityKey(const char* parameter, const char* unitKind)
{
    eRegistryKey key(parameter);
    if (!key.Exists())
        return eRegistryKey(false);
    return eRegistryKey(key, unitKind);
}

} // namespace Units
