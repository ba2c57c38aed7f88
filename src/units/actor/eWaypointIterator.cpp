#include "units/actor/eWaypointIterator.h"

#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include <iterator>

namespace Helper {

namespace {

// The Walker block's keywords, in id order.
constexpr const char* kWalkerNames[] = {"First", "From", "To", "Next", "Stopped", "Suspended", "Direction", "Actor"};
constexpr int32_t kWalkerFirst = 140;
enum : int32_t { KwFirst = 140, KwFrom, KwTo, KwNext, KwStopped, KwSuspended, KwDirection, KwActor };
eSDLKeyword* g_walkerKeywords = nullptr;
eSDLKeyword g_walkerNodes[std::size(kWalkerNames)];

bool Exists(const std::string& name)
{
    const eWaypointServices& services = WaypointServices();
    return !name.empty() && services.exists && services.exists(name);
}

} // namespace

eWaypointServices& WaypointServices()
{
    static eWaypointServices services;
    return services;
}

void eWaypointIterator::Reset()
{
    *this = eWaypointIterator();
}

void eWaypointIterator::Start(const std::string& name, const std::string& actor)
{
    Reset();
    m_first = name;
    m_actor = actor;
    PointAt(name);
}

void eWaypointIterator::PointAt(const std::string& name)
{
    m_current = Exists(name) ? name : std::string();
    m_next.clear();
}

std::string eWaypointIterator::Following(const std::string& from, int32_t way) const
{
    const eWaypointServices& services = WaypointServices();
    if (!Exists(from))
        return std::string();
    if (way == Backward)
        return services.previous ? services.previous(from) : std::string();
    return services.next ? services.next(from) : std::string();
}

void eWaypointIterator::Next()
{
    if (!HasCurrent()) {
        PointAt(std::string());
        return;
    }
    // The next one may have been drawn already for the approach points.
    const std::string next = !m_next.empty() ? m_next : Following(m_current, direction);
    m_previous = m_current;
    PointAt(next);
}

void eWaypointIterator::SetDirection(int32_t way)
{
    if (way == direction)
        return;
    direction = way;
    // A next drawn for the old direction (a loaded walker's) leads the wrong way.
    m_next.clear();
    if (way == Backward && !m_previous.empty()) {
        const std::string back = m_previous;
        m_previous = m_current;
        PointAt(back);
    } else {
        Next();
    }
}

int eWaypointIterator::ApproachPoints(Vector2 points[3]) const
{
    if (!HasCurrent())
        return 0;
    const eWaypointServices& services = WaypointServices();
    int count = 0;
    std::string at = m_current;
    while (count < 3 && Exists(at)) {
        points[count++] = services.position ? services.position(at) : Vector2(0.0f, 0.0f);
        at = Following(at, direction);
        // A loop of one or two waypoints gives no extra point.
        if (at == m_current)
            break;
    }
    return count;
}

bool eWaypointIterator::HasCurrent() const
{
    return Exists(m_current);
}

Vector2 eWaypointIterator::Position() const
{
    const eWaypointServices& services = WaypointServices();
    return HasCurrent() && services.position ? services.position(m_current) : Vector2(0.0f, 0.0f);
}

float eWaypointIterator::Radius() const
{
    const eWaypointServices& services = WaypointServices();
    return HasCurrent() && services.radius ? services.radius(m_current) * 20.0f : 0.0f;
}

bool eWaypointIterator::HasNext() const
{
    const eWaypointServices& services = WaypointServices();
    return HasCurrent() && services.hasNext && services.hasNext(m_current);
}

void eWaypointIterator::StartScript(Actor::eSquad& squad) const
{
    const eWaypointServices& services = WaypointServices();
    if (HasCurrent() && services.startScript)
        services.startScript(m_current, squad);
}

void eWaypointIterator::StartScript(eActor& actor) const
{
    const eWaypointServices& services = WaypointServices();
    if (HasCurrent() && services.startActorScript)
        services.startActorScript(m_current, actor);
}

void eWaypointIterator::Read(eSDLReader& reader)
{
    const std::string name = reader.ReadString();
    hold = reader.Peek(SDL::kNumber) ? uint8_t(reader.ReadInteger() != 0) : 0;
    PointAt(name);
}

void eWaypointIterator::Write(eSDLWriter& writer) const
{
    writer.WriteString(m_current);
    if (hold)
        writer.WriteInteger(1);
}

void eWaypointIterator::ReadWalker(eSDLReader& reader)
{
    Reset();
    const eSDLKeywordScope names(reader, g_walkerKeywords);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (id) {
        case KwFirst: m_first = reader.ReadString(); break;
        case KwFrom: m_previous = reader.ReadString(); break;
        // Kept by name: Resolve finds it once the mission's waypoints exist.
        case KwTo: m_current = reader.ReadString(); break;
        case KwNext: m_next = reader.ReadString(); break;
        case KwStopped: hold = uint8_t(reader.ReadInteger() != 0); break;
        case KwSuspended: suspended = reader.ReadInteger() != 0; break;
        case KwDirection: direction = reader.ReadInteger() == Backward ? Backward : Forward; break;
        case KwActor: m_actor = reader.ReadString(); break;
        default:
            reader.RaiseError(__FILE__, __LINE__, "unexpected token in the Walker block");
        }
        reader.ReadBlockEnd();
    }
}

void eWaypointIterator::WriteWalker(eSDLWriter& writer) const
{
    writer.PushKeywords(g_walkerKeywords);
    const auto text = [&](int32_t id, const std::string& value) {
        if (value.empty())
            return;
        writer.OpenBlock(id);
        writer.WriteString(value);
        writer.Apply(eSDLWriter::BlockEnd);
    };
    const auto number = [&](int32_t id, int32_t value) {
        if (!value)
            return;
        writer.OpenBlock(id);
        writer.WriteInteger(value);
        writer.Apply(eSDLWriter::BlockEnd);
    };
    text(KwFirst, m_first);
    text(KwFrom, m_previous);
    text(KwTo, m_current);
    text(KwNext, m_next);
    number(KwStopped, hold);
    number(KwSuspended, suspended ? 1 : 0);
    number(KwDirection, direction);
    text(KwActor, m_actor);
    writer.PopKeywords();
}

void RegisterWalkerKeywords()
{
    for (size_t i = 0; i < std::size(kWalkerNames); ++i)
        eSDLKeyword::Register(g_walkerNodes[i], g_walkerKeywords, kWalkerNames[i], kWalkerFirst + int32_t(i));
}

void ReleaseWalkerKeywords()
{
    eSDLKeyword::Release(g_walkerKeywords);
}

} // namespace Helper
