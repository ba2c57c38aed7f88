#include "script/mission/eHelperContainers.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eUIDManager.h"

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

namespace {

// The number of a numeric name, or -1 when it lies beyond the pool (long
// digit strings included), which no waypoint may take.
int NumberOf(const std::string& name)
{
    long value = 0;
    for (char c : name) {
        value = value * 10 + (c - '0');
        if (value >= kWaypointIds)
            return -1;
    }
    return int(value);
}

[[noreturn]] void OutOfRange(const std::string& name)
{
    Core::RaiseFatalErrorFormat("eWaypoint", __LINE__,
                                Core::format("Waypoint id '%1%' is out of range 0..%2%") % name.c_str() %
                                    (kWaypointIds - 1));
}

} // namespace

eWaypoints::eWaypoints()
{
    Subscribe(kEventLoadPhasesDone);
    Subscribe(kEventSceneDestroyed);
}

eWaypoints::~eWaypoints()
{
    Clear();
}

void eWaypoints::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneDestroyed)
        Clear();
}

eWaypoint& eWaypoints::Create(const std::string& requested)
{
    eUIDManager& pool = WaypointIds();
    std::string name = requested;
    if (name.empty()) {
        int id = 0;
        if (!pool.Allocate(id))
            Core::RaiseFatalErrorFormat("eWaypoint", __LINE__,
                                        Core::format("No free waypoint id (%1% are in use)") % kWaypointIds);
        name = std::to_string(id);
    } else if (IsNumericName(name)) {
        const int id = NumberOf(name);
        if (id < 0)
            OutOfRange(name);
        if (!pool.MarkUsed(id))
            Core::RaiseFatalError("eWaypoint", __LINE__, "Can't use waypoint id, it already used");
    }
    const eRemapableId key(name);
    if (m_items.count(key)) {
        // A numeric name's number is taken in the pool already; only other names come here.
        Core::RaiseFatalError("eWaypoint", __LINE__, "waypoint ID must be unique");
    }
    return m_items.emplace(key, eWaypoint(key)).first->second;
}

bool eWaypoints::Destroy(const eRemapableId& name)
{
    const auto found = m_items.find(name);
    if (found == m_items.end())
        return false;
    if (IsNumericName(name.Str()))
        WaypointIds().Release(NumberOf(name.Str()), 0);
    m_items.erase(found);
    return true;
}

eWaypoint* eWaypoints::Find(const eRemapableId& name)
{
    const auto found = m_items.find(name);
    return found == m_items.end() ? nullptr : &found->second;
}

void eWaypoints::Clear()
{
    while (!m_items.empty())
        Destroy(m_items.begin()->first);
}

} // namespace Helper
