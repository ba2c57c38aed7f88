/*
 * Steps a unit from waypoint to waypoint by id, in either direction, and saves and loads that
 * walk. Start and Advance set the ids and end in Update, which resolves "to" into current and
 * fills the one id the direction still lacks, through the installed services. GetPoints looks
 * further along the same way without changing the iterator's fields. After Load, current is still
 * to be found by Resolve.
 */
#include "units/actor/eWaypointIterator.h"

#include "core/eErrors.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"

#include <cstring>
#include <iterator>
#include <strings.h>

namespace Helper {

namespace {

constexpr const char* kWalkerNames[] = {"First", "From", "To", "Next", "Stopped", "Suspended", "Direction", "Actor"};
// In the order of kWalkerNames, since registration gives name i the id KwFirst + i: "To" at index
// 2 is 129.
enum : int32_t { KwFirst = 127, KwFrom, KwTo, KwNext, KwStopped, KwSuspended, KwDirection, KwActor };
eSDLKeyword* g_walkerKeywords = nullptr;
eSDLKeyword g_walkerNodes[std::size(kWalkerNames)];

struct eDirectionName
{
    const char* name;
    int32_t value;
};
constexpr eDirectionName kDirections[] = {{"forward", Waypoint::Forward}, {"backward", Waypoint::Backward}, {"", 0}};

eWaypoint* Lookup(const eTag& id)
{
    const eWaypointServices& services = WaypointServices();
    return !id.IsEmpty() && services.find ? services.find(id) : nullptr;
}

Vector3 PositionOf(const eWaypoint& waypoint)
{
    const eWaypointServices& services = WaypointServices();
    return services.position ? services.position(waypoint) : Vector3(0.0f, 0.0f, 0.0f);
}

eTag SelectNext(const eWaypoint& waypoint, const eActor* actor, const eTag& previous)
{
    const eWaypointServices& services = WaypointServices();
    return services.selectNext ? services.selectNext(waypoint, actor, previous) : eTag();
}

eTag GetPrevious(const eWaypoint& waypoint, const eTag& first)
{
    const eWaypointServices& services = WaypointServices();
    return services.getPrevious ? services.getPrevious(waypoint, first) : eTag();
}

} // namespace

eWaypointServices& WaypointServices()
{
    static eWaypointServices services;
    return services;
}

int32_t DirectionFromName(const char* name)
{
    if (!name)
        return -1;
    for (const eDirectionName& entry : kDirections)
        if (*entry.name && strcasecmp(entry.name, name) == 0)
            return entry.value;
    // A direction of -1 is neither way: Update then fills no neighbour, Advance stays on the same
    // waypoint and GetPoints gives one point.
    return -1;
}

const char* DirectionName(int32_t direction)
{
    for (const eDirectionName& entry : kDirections)
        if (*entry.name && entry.value == direction)
            return entry.name;
    return nullptr;
}

void eWaypointIterator::Reset()
{
    *this = eWaypointIterator();
}

// direction is kept, so a walk started backward looks for "from" at once, with start as both the
// waypoint and the route's first.
void eWaypointIterator::Start(const eTag& start, eActor* walker)
{
    actor = walker;
    first = start;
    from = eTag();
    to = start;
    next = eTag();
    suspended = false;
    Update();
}

void eWaypointIterator::Resolve()
{
    current = Lookup(to);
}

void eWaypointIterator::Update()
{
    current = Lookup(to);
    // When no waypoint is found, next and from keep their old ids.
    if (!current)
        return;
    if (direction == Waypoint::Forward)
        next = SelectNext(*current, actor, from);
    else if (direction == Waypoint::Backward)
        from = GetPrevious(*current, first);
}

void eWaypointIterator::Advance()
{
    // Forward with from A, to B, next C gives from B, to C, and Update then draws the new next
    // with B as the way come from.
    if (direction == Waypoint::Forward) {
        from = to;
        to = next;
    } else if (direction == Waypoint::Backward) {
        next = to;
        to = from;
    }
    Update();
}

void eWaypointIterator::SetDirection(int32_t value)
{
    // Setting the same direction again must not move the walk. Turning backward with from A, to B
    // makes next B and to A, so the unit heads back at once.
    if (value == direction)
        return;
    direction = value;
    Advance();
}

int eWaypointIterator::GetPoints(Vector3 points[3]) const
{
    if (!current)
        return 0;
    points[0] = PositionOf(*current);
    // An id naming no waypoint (a transition to a missing one) ends the
    // points there, as it ends the walk when the unit gets that far.
    if (direction == Waypoint::Forward) {
        // next was already drawn by Update, so the second point is the one the walk will take. The
        // third is drawn here and not stored, so the later draw may choose another.
        const eWaypoint* second = Lookup(next);
        if (!second)
            return 1;
        points[1] = PositionOf(*second);
        const eWaypoint* third = Lookup(SelectNext(*second, actor, to));
        if (!third)
            return 2;
        points[2] = PositionOf(*third);
        return 3;
    }
    if (direction == Waypoint::Backward) {
        const eWaypoint* second = Lookup(from);
        if (!second)
            return 1;
        points[1] = PositionOf(*second);
        const eWaypoint* third = Lookup(GetPrevious(*second, first));
        if (!third)
            return 2;
        points[2] = PositionOf(*third);
        return 3;
    }
    return 1;
}

void eWaypointIterator::Save(eSDLWriter& writer) const
{
    writer.PushKeywords(g_walkerKeywords);
    // An empty id gets no block, and Load leaves a field without a block as it was, so a load
    // needs a reset iterator to start from.
    const auto id = [&](int32_t keyword, const eTag& value) {
        if (value.IsEmpty())
            return;
        writer.OpenBlock(keyword);
        writer.WriteString(value.Str());
        writer.Apply(eSDLWriter::BlockEnd);
    };
    if (actor) {
        writer.OpenBlock(KwActor);
        writer.WriteInteger(int32_t(actor->GetActorId()));
        writer.Apply(eSDLWriter::BlockEnd);
    }
    id(KwFirst, first);
    id(KwFrom, from);
    id(KwTo, to);
    id(KwNext, next);
    if (suspended) {
        writer.OpenBlock(KwSuspended);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (direction != Waypoint::Forward) {
        writer.OpenBlock(KwDirection);
        // A value without a name is written as the number it is, which a
        // load reads back unchanged.
        if (const char* name = DirectionName(direction))
            writer.WriteString(name);
        else
            writer.WriteInteger(direction);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.PopKeywords();
}

void eWaypointIterator::Load(eSDLReader& reader)
{
    const eSDLKeywordScope names(reader, g_walkerKeywords);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        const auto readId = [&](eTag& value) {
            // An id may stand as a bare integer; the token's text becomes the tag, so 12 and "12"
            // name the same waypoint.
            value = reader.Peek(SDL::kInteger) ? eTag(reader.ReadNumberToken().Text().str())
                                               : eTag(reader.ReadString());
        };
        switch (id) {
        case KwFirst: readId(first); break;
        case KwFrom: readId(from); break;
        case KwTo: readId(to); break;
        case KwNext: readId(next); break;
        case KwSuspended: suspended = true; break;
        case KwDirection:
            direction = reader.Peek(SDL::kInteger) ? reader.ReadInteger()
                                                   : DirectionFromName(reader.ReadString().c_str());
            break;
        case KwActor: {
            reader.ReadInteger();
            // The number just read must fit 0 to 65535, or the cast would cut it down to another
            // actor's id.
            uint16_t actorId = uint16_t(reader.CheckedInteger(0, UINT16_MAX));
            // Remapped in place before the search, which must use the result and not the number in
            // the file.
            Scene::RemapActorId(actorId);
            actor = Scene::FindActorById(actorId);
            break;
        }
        default:
            // A block that does not begin with a keyword has id 0 and ends here too.
            reader.RaiseError("eHelperWaypointIterator", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void RegisterWalkerKeywords()
{
    for (size_t i = 0; i < std::size(kWalkerNames); ++i)
        eSDLKeyword::Register(g_walkerNodes[i], g_walkerKeywords, kWalkerNames[i], KwFirst + int32_t(i));
}

const eSDLKeyword* WalkerKeywords()
{
    return g_walkerKeywords;
}

void ReleaseWalkerKeywords()
{
    eSDLKeyword::Release(g_walkerKeywords);
}

} // namespace Helper
