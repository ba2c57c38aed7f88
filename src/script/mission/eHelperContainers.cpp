#include "script/mission/eHelperContainers.h"


namespace Helper {

eEmptyHelpers::eEmptyHelpers(const char* section, std::initializer_list<int32_t> events) : m_section(section)
{
    for (int32_t id : events)
        Subscribe(id);
}

void eEmptyHelpers::OnEvent(eEventMessage&)
{
    // Nothing is held yet, so nothing goes with the scene.
}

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
