/*
 * Hands the command's name to the store client's achievement call.
 */
#include "script/commands/eCmdAchievement.h"

#include "profile/eStoreClient.h"

namespace Helper {

void eCmd_achievement::Run() const
{
    Steam::UnlockAchievement(name.c_str());
}

} // namespace Helper
