#include "script/mission/eHelperContainers.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"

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

void eReinforcements::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneDestroyed) {
        records.clear();
        scoreCurrent = scoreTotal = 0;
    }
}

bool eReinforcements::IsAvailable(const eReinforcement& record) const
{
    return record.state == 1 && record.count != 0 && scoreCurrent >= record.score;
}

bool eReinforcements::Call(int32_t index, const Vector3& point)
{
    if (index < 0 || size_t(index) >= records.size()) {
        Core::LogWarning(__FILE__, __LINE__, Core::format("reinforcement #%1% is not available") % index);
        return false;
    }
    eReinforcement& record = records[size_t(index)];
    if (!IsAvailable(record))
        return false;
    scoreCurrent -= record.score;
    // A negative count has no limit.
    if (record.count > 0)
        --record.count;
    record.started = eQuantControl::Instance().GetGameTime();
    record.point = point;
    return true;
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
