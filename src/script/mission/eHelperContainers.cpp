/*
 * Accepts ASCII digits alone, so a sign, space or decimal point fails.
 */
#include "script/mission/eHelperContainers.h"


namespace Helper {

bool IsNumericName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace Helper
