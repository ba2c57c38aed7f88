/*
 * Keeps a mission's route graph: makes waypoints, chooses routes through them, draws them and
 * reads and writes them as text. Everything meets in one container, reached through g_waypoints,
 * so the container must exist before a waypoint is made. Loading makes and registers a waypoint,
 * then feeds its blocks to LoadBlock. Units come in through the free functions at the top, which
 * the container's constructor installs and its destructor takes away. Lookups of transition
 * targets are cached until a waypoint is made or goes. RegisterWaypointModule has to run before
 * loading or saving, since both use its keyword list.
 */
#include "script/mission/eHelperWaypoint.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eUIDManager.h"
#include "data/eDDABinders.h"
#include "data/eDDAService.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "data/eText.h"
#include "entity/eGameEntityServices.h"
#include "entity/eSkeleton.h"
#include "render/eLineMesh.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextRender.h"
#include "scene/battle/eScene.h"
#include "scene/eLoadingProgress.h"
#include "scene/eSceneDebugLines.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelperContainers.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperThreadExec.h"
#include "script/mission/eHelperViewKeys.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/actor/eWaypointIterator.h"
#include "visuals/eSpriteView.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Helper {

namespace {

constexpr const char* kOrigin = "eHelperWaypoint";
constexpr uint32_t kCommandsRed = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The order must follow the keyword enum: entry i is registered as KeywordRadius + i, so "radius"
// gets 234 and "weight", at index 8, gets 242. A word inserted here alone would shift the meaning
// of those after it.
constexpr const char* kWaypointNames[] = {"radius", "offsetz",  "transition", "filter", "tag",
                                          "mids",   "inverse", "commands",   "weight"};
eSDLKeyword* g_waypointKeywords = nullptr;
eSDLKeyword g_waypointNodes[std::size(kWaypointNames)];

eWaypoints* g_waypoints = nullptr;

// The labels' layer and alignment, as the zones draw theirs.
constexpr int kLayerLabels = 19;
constexpr int kLabelAlignment = 33;

[[noreturn]] void Fatal(eSDLReader* reader, int line, const std::string& message)
{
    if (reader)
        reader->RaiseError(kOrigin, line, message);
    Core::RaiseFatalError(kOrigin, line, message.c_str());
}

// ---- the units' services

eWaypoint* FindService(const eTag& id)
{
    return g_waypoints ? g_waypoints->Find(eRemapableId(id)) : nullptr;
}

eTag SelectNextService(const eWaypoint& waypoint, const eActor* actor, const eTag& previous)
{
    return waypoint.SelectNext(actor, eRemapableId(previous));
}

eTag GetPreviousService(const eWaypoint& waypoint, const eTag& first)
{
    return waypoint.GetPrevious(eRemapableId(first));
}

Vector3 PositionService(const eWaypoint& waypoint)
{
    return waypoint.GetPosition();
}

bool HasTransitionsService(const eWaypoint& waypoint)
{
    return !waypoint.transitions.empty();
}

float RadiusService(const eWaypoint& waypoint)
{
    return waypoint.radius;
}

void StartActorScript(eWaypoint& waypoint, eActor& actor)
{
    if (waypoint.Commands().Size() == 0)
        return;
    eScriptContext request;
    request.waypoint = &waypoint;
    request.actor = &actor;
    request.code = &waypoint.Commands();
    Thread::Spawn(request);
}

void StartSquadScript(eWaypoint& waypoint, Actor::eSquad& squad)
{
    if (waypoint.Commands().Size() == 0)
        return;
    eScriptContext request;
    request.waypoint = &waypoint;
    request.squad = &squad;
    // The commander serves as the actor, so statements run for a squad can refer to an actor as
    // well.
    request.actor = squad.commander;
    request.code = &waypoint.Commands();
    Thread::Spawn(request);
}

// The bone rotator's watcher follows waypoint chains by id.
bool EntityWaypointPosition(const eTag& id, Vector3& position)
{
    const eWaypoint* waypoint = FindService(id);
    if (waypoint)
        position = waypoint->GetPosition();
    return waypoint != nullptr;
}

eTag EntityNextWaypoint(const eTag& id)
{
    const eWaypoint* waypoint = FindService(id);
    // A null actor passes the filters and there is no previous id, so the weights alone decide.
    // The choice can draw a random number, so two calls may answer differently.
    return waypoint ? eTag(waypoint->SelectNext(nullptr, eRemapableId())) : eTag();
}

} // namespace

int WaypointNumber(const std::string& id)
{
    if (!IsNumericName(id))
        return -1;
    long value = 0;
    for (char c : id) {
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long run of digits ends here and value can't overflow.
        // "8191" gives 8191 and "8192" gives -1; leading zeros drop out, so "007" gives 7 just as
        // "7" does.
        if (value >= kWaypointIds)
            return -1;
    }
    return int(value);
}

// ---- filter

bool eTransitionFilter::Accepts(const eActor* actor) const
{
    if (!actor)
        return true;
    if (!tag.IsEmpty())
        return actor->GetTags().Contains(tag) != inverse;
    const bool listed = std::find(mids.begin(), mids.end(), actor->GetActorId()) != mids.end();
    // inverse turns the list of admitted actors into a list of refused ones: with mids {5} and
    // inverse set, actor 5 is refused and actor 6 passes.
    return listed != inverse;
}

// ---- waypoint

eWaypoint::eWaypoint(const eRemapableId& id, eSDLReader* reader)
    : m_commands(std::make_unique<Thread::eBlock>("commands")), m_id(id)
{
    if (!g_waypoints)
        Fatal(reader, __LINE__, "The mission helpers are not registered");
    m_commands->SetMode(Thread::ModeWaypoint);
    // A number beyond the pool takes no slot: no allocated id can be the same.
    const int number = WaypointNumber(id.Str());
    if (number >= 0) {
        // The number is claimed before the map is checked, so "7" and "007" clash here although
        // they are different texts.
        if (!WaypointIds().MarkUsed(number))
            Fatal(reader, __LINE__, "Can't use waypoint id, it already used");
        m_number = number;
    }
    if (g_waypoints->m_map.count(m_id)) {
        // If Fatal leaves by an exception, the destructor does not run for a half-built object, so
        // the slot has to go back by hand.
        if (m_number >= 0)
            WaypointIds().Release(m_number, 0);
        m_number = -1;
        Fatal(reader, __LINE__, "waypoint ID must be unique");
    }
    g_waypoints->m_map.emplace(m_id, this);
    // Transitions that looked for this id earlier and found nothing must look again.
    ++g_waypoints->m_generation;
    AddRef();
    // Set only while a section is being loaded; a waypoint made through Create at other times
    // lands in the unnamed group.
    m_group = g_waypoints->m_currentGroup;
    SetView(g_waypoints->Views().Instance());
    m_flags |= FlagShown;
}

eWaypoint::~eWaypoint()
{
    if (g_waypoints) {
        const auto found = g_waypoints->m_map.find(m_id);
        if (found != g_waypoints->m_map.end() && found->second == this)
            g_waypoints->m_map.erase(found);
        // 0 is skipped on wrap because a fresh transition has resolvedAt 0 and a null pointer: a
        // match would pass for a finished lookup.
        if (++g_waypoints->m_generation == 0)
            g_waypoints->m_generation = 1;
        if (m_number >= 0)
            WaypointIds().Release(m_number, 0);
    }
}

void eWaypoint::Describe()
{
    ePointed::Describe();
    // The property gets a copy, so the id that keys the map can't be changed through it.
    eTag uid = m_id;
    DDA::PropertyTag("uid", uid);
    DDA::PropertyFloat("radius", radius);
    DDA::PropertyFloat("offset", offset);
}

// Draws by weight among the transitions that let the actor through, setting aside the one back to
// previous, which is the last resort when no candidate is picked. With weights 1 and 3 the sum is
// 4: a remainder of 0 takes the first, 1 to 3 take the second. The order of the list therefore
// decides which remainders fall to which target.
eRemapableId eWaypoint::SelectNext(const eActor* actor, const eRemapableId& previous) const
{
    // One list for the whole program, emptied at each call.
    static std::vector<const eTransition*> candidates;
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record("rnd:helper.wayp.gtf");
    if (transitions.empty())
        return eRemapableId();
    candidates.clear();
    bool wayBack = false;
    int32_t sum = 0;
    for (const eTransition& transition : transitions) {
        // Compared before the filter, so the way back stays open even to an actor its filter would
        // refuse.
        if (transition.target == previous) {
            wayBack = true;
            continue;
        }
        // The IsSet test is needed: with no tag, no mids and no inverse, Accepts would refuse
        // every actor.
        if (!transition.IsSet() || transition.Accepts(actor)) {
            candidates.push_back(&transition);
            sum = int32_t(uint32_t(sum) + uint32_t(transition.weight));
        }
    }
    // No number is drawn when the sum is 0, which also keeps the modulo from dividing by zero.
    // Filters and weights thus decide whether the random sequence moves on, and an extra draw here
    // would shift the later ones.
    const uint32_t r = sum != 0 ? XRnd::Current().Step() % uint32_t(sum) : 0;
    int32_t running = 0;
    for (const eTransition* candidate : candidates) {
        running = int32_t(uint32_t(running) + uint32_t(candidate->weight));
        if (int32_t(r) < running)
            return candidate->target;
    }
    // Reached without candidates, or when their weights are all 0, since 0 < 0 fails for each.
    return wayBack ? previous : eRemapableId();
}

eWaypoint* eWaypoint::TargetOf(const eTransition& transition)
{
    if (!g_waypoints)
        return nullptr;
    // The cached pointer holds while the generation stands still: looked up at 5, it serves until
    // a waypoint made or gone moves the count to 6. A missing target is cached as null in the same
    // way.
    if (transition.resolvedAt != g_waypoints->m_generation) {
        transition.resolved = g_waypoints->Find(transition.target);
        transition.resolvedAt = g_waypoints->m_generation;
    }
    return transition.resolved;
}

// With A leading to B and C, and C to D, a search from A for D goes into B, finds no way on,
// returns to A, goes into C and meets D there: the answer is C.
eRemapableId eWaypoint::FindPredecessor(const eRemapableId& target) const
{
    // Depth first in transition order, without recursion: each waypoint is
    // searched once (a cycle that misses the target ends), and a transition
    // to a missing waypoint leads nowhere.
    struct eFrame
    {
        const eWaypoint* waypoint;
        size_t next;
    };
    // Numbering the searches saves clearing the marks before each one: a waypoint has been seen
    // when its mark equals the current number.
    static uint32_t searches = 0;
    if (++searches == 0) {
        // The marks start over once the count wraps.
        for (const auto& entry : g_waypoints->m_map)
            entry.second->m_visited = 0;
        searches = 1;
    }
    const uint32_t mark = searches;
    static std::vector<eFrame> stack;
    stack.clear();
    stack.push_back({this, 0});
    m_visited = mark;
    while (!stack.empty()) {
        eFrame& frame = stack.back();
        if (frame.next >= frame.waypoint->transitions.size()) {
            stack.pop_back();
            continue;
        }
        const eTransition& transition = frame.waypoint->transitions[frame.next++];
        // Tested before the visited mark, so a cycle back to the start still has an answer: with A
        // to B to A, a search from A for A gives B.
        if (transition.target == target)
            return frame.waypoint->m_id;
        const eWaypoint* to = TargetOf(transition);
        if (to && to->m_visited != mark) {
            to->m_visited = mark;
            // The push may move the frames in memory, so frame must not be used after it.
            stack.push_back({to, 0});
        }
    }
    return eRemapableId();
}

eRemapableId eWaypoint::GetPrevious(const eRemapableId& first) const
{
    const eWaypoint* start = g_waypoints ? g_waypoints->Find(first) : nullptr;
    return start ? start->FindPredecessor(m_id) : eRemapableId();
}

void eWaypoint::VisitReferences(eSearch& search)
{
    const eSearchScope scope(search, eSearch::ScopeCommands);
    m_commands->VisitReferences(search);
}

void eWaypoint::Draw(Render::ePipeline* context)
{
    // A waypoint with statements shows red for this draw; its sprites are
    // white again afterwards, however the draw ends.
    struct eTint
    {
        eSkeleton* view = nullptr;
        void Set(uint32_t argb) const
        {
            view->ForEachView(eView::TypeSprite, [argb](eView& sprite) {
                if (auto* shown = dynamic_cast<eSpriteView*>(&sprite))
                    if (eSprite* quad = shown->GetSprite()) {
                        // Stale vertices would be rebuilt at the fill and lose the tint.
                        quad->RebuildVertices();
                        quad->SetColor(argb);
                    }
            });
        }
        // White is put back, not the colour found before, so another tint on these sprites is lost
        // with the draw.
        ~eTint()
        {
            if (view)
                Set(kWhite);
        }
    } tint;
    if (GetView() && m_commands->Size() > 0) {
        tint.view = GetView();
        tint.Set(kCommandsRed);
    }
    ePointed::Draw(context);
    if (context) {
        TextRender::Select(this, 0);
        TextRender::SetText((Core::format("<e(shadow)c(00ffff)>%1%") % m_id.Str()).str());
        TextRender::DrawAt(context, m_position + Vector3(0.0f, 0.0f, 30.0f), kLayerLabels, kLabelAlignment, 1.0f,
                           1.0f);
    }
    // Heights within half a unit count as none, as in Save. The line runs up in red or down in
    // blue.
    if (std::fabs(offset) > 0.5f) {
        if (eLineMesh* lines = Scene::GetDebugLines())
            lines->AddLine(m_position, m_position + Vector3(0.0f, 0.0f, offset),
                           offset > 0.0f ? 0xFFFF0000u : 0xFF0000F0u);
    }
}

void eWaypoint::Save(eSDLWriter& writer, int mode)
{
    ePointed::Save(writer, mode);
    writer.PushKeywords(g_waypointKeywords);
    const auto end = [&] { writer.Apply(eSDLWriter::BlockEnd); };
    // Defaults are left out and come back from the field initialisers: radius 200, offset 0,
    // weight 1. An offset of 0.4 is dropped too and reads back as 0.
    if (radius != kDefaultRadius) {
        writer.OpenBlock(KeywordRadius);
        writer.WriteFloatExact(radius);
        end();
    }
    if (std::fabs(offset) > 0.5f) {
        writer.OpenBlock(KeywordOffset);
        writer.WriteFloatExact(offset);
        end();
    }
    for (const eTransition& transition : transitions) {
        writer.OpenBlock(KeywordTransition);
        WriteName(transition.target, writer);
        if (transition.weight != 1) {
            writer.OpenBlock(KeywordWeight);
            writer.WriteInteger(transition.weight);
            end();
        }
        if (transition.IsSet()) {
            writer.OpenBlock(KeywordFilter);
            if (!transition.mids.empty()) {
                writer.OpenBlock(KeywordMids);
                WriteActorIds(writer, transition.mids);
                end();
            }
            if (!transition.tag.IsEmpty()) {
                writer.OpenBlock(KeywordTag);
                writer.WriteString(transition.tag.Str());
                end();
            }
            if (transition.inverse) {
                writer.OpenBlock(KeywordInverse);
                end();
            }
            end();
        }
        end();
    }
    writer.OpenBlock(KeywordCommands);
    DDA::SaveAll(*m_commands, writer);
    end();
    writer.PopKeywords();
}

void eWaypoint::ReadFilter(eSDLReader& reader, eTransitionFilter& filter)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // A block that doesn't open with a keyword gives 0, which no case takes, so it ends in the
        // fatal error.
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (id) {
        case KeywordMids: ReadActorIds(reader, filter.mids); break;
        case KeywordTag: filter.tag = eTag(reader.ReadString()); break;
        case KeywordInverse: filter.inverse = true; break;
        default: Fatal(&reader, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eWaypoint::ReadTransition(eSDLReader& reader)
{
    eTransition transition;
    ReadName(transition.target, reader);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (id) {
        case KeywordWeight: transition.weight = reader.ReadInteger(); break;
        case KeywordFilter: ReadFilter(reader, transition); break;
        default: Fatal(&reader, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    // Stored only once it is fully read, and at the tail: SelectNext and FindPredecessor both
    // depend on the order of the file.
    transitions.push_back(std::move(transition));
}

void eWaypoint::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == 0) {
        int32_t id = 0;
        {
            const eSDLKeywordScope scope(reader, g_waypointKeywords);
            if (reader.Peek(SDL::kKeyword)) {
                // Only these four may open a block at this level. The word is peeked at before it
                // is taken, so a foreign one stays in the reader for ePointed::LoadBlock.
                for (int32_t mine : {int32_t(KeywordRadius), int32_t(KeywordOffset), int32_t(KeywordTransition),
                                     int32_t(KeywordCommands)})
                    if (reader.Peek(SDL::kKeyword, mine))
                        id = mine;
                if (id)
                    reader.ReadKeyword();
            }
            switch (id) {
            case KeywordRadius: {
                const float value = reader.ReadFloat();
                if (value == 0.0f)
                    Fatal(&reader, __LINE__, "radius is zero!");
                radius = value;
                break;
            }
            case KeywordOffset: offset = reader.ReadFloat(); break;
            case KeywordTransition: ReadTransition(reader); break;
            default: break;
            }
        }
        // The statements read outside the waypoint's keywords: their
        // properties may share a word with them ("tag").
        if (id == KeywordCommands)
            DDA::Load(*m_commands, reader);
        if (id)
            return;
    }
    ePointed::LoadBlock(phase, reader);
}

// ---- container

eWaypoints::eWaypoints() : m_views(kWaypointViewKey)
{
    g_waypoints = this;
    Subscribe(kEventLoadPhasesDone);
    Subscribe(kEventSceneDestroyed);
    eWaypointServices& services = WaypointServices();
    services.find = &FindService;
    services.selectNext = &SelectNextService;
    services.getPrevious = &GetPreviousService;
    services.position = &PositionService;
    services.hasTransitions = &HasTransitionsService;
    services.radius = &RadiusService;
    services.startActorScript = &StartActorScript;
    services.startSquadScript = &StartSquadScript;
    Entity::GameEntityServices().waypointPosition = &EntityWaypointPosition;
    Entity::GameEntityServices().nextWaypoint = &EntityNextWaypoint;
}

eWaypoints::~eWaypoints()
{
    // Must run while g_waypoints is still set: the waypoints' destructors leave the map and return
    // their numbers only then.
    Clear();
    WaypointServices() = eWaypointServices();
    Entity::GameEntityServices().waypointPosition = nullptr;
    Entity::GameEntityServices().nextWaypoint = nullptr;
    g_waypoints = nullptr;
}

void eWaypoints::OnEvent(eEventMessage& message)
{
    if (message.id == kEventLoadPhasesDone) {
        for (const auto& entry : m_map)
            entry.second->OnMoved();
    } else if (message.id == kEventSceneDestroyed) {
        Clear();
    }
}

void eWaypoints::Clear()
{
    // Whatever references remain: the waypoint goes, leaving the map.
    while (!m_map.empty()) {
        // A copy, since the key goes with the map entry and Destroy still uses the id after that.
        const eRemapableId id = m_map.begin()->first;
        Destroy(id);
    }
    m_groups.clear();
    m_views.Forget();
}

eWaypoint* eWaypoints::Find(const eRemapableId& id) const
{
    const auto found = m_map.find(id);
    return found == m_map.end() ? nullptr : found->second;
}

eWaypoint& eWaypoints::Create(const std::string& id)
{
    if (!id.empty())
        return *new eWaypoint(eRemapableId(id));
    int number = 0;
    if (!WaypointIds().Allocate(number))
        Core::RaiseFatalErrorFormat(kOrigin, __LINE__,
                                    Core::format("No free waypoint id (%1% are in use)") % kWaypointIds);
    // The number is the waypoint's own from here: it marks it again.
    WaypointIds().Release(number, 0);
    // With 12 allocated the id becomes "12", which WaypointNumber turns back into 12 for the
    // constructor to mark. The constructor also enters the object in the map, so the bare new is
    // not lost.
    return *new eWaypoint(eRemapableId(std::to_string(number)));
}

bool eWaypoints::Destroy(const eRemapableId& id)
{
    eWaypoint* waypoint = Find(id);
    if (!waypoint)
        return false;
    for (;;) {
        // Read before Release, which may delete the waypoint with the last reference. Pointers
        // held elsewhere are dead after this loop, even those that were counted.
        const bool last = waypoint->GetRefCount() <= 1;
        waypoint->Release();
        if (last)
            break;
    }
    // When the destructor has already taken the entry away, this erase finds nothing and the
    // generation is not moved on a second time.
    if (m_map.erase(id) && ++m_generation == 0)
        m_generation = 1;
    return true;
}

void eWaypoints::Load(eSDLReader& reader)
{
    m_currentGroup = eTag();
    if (reader.Peek(SDL::kString)) {
        m_currentGroup = eTag(reader.ReadString());
        // Several sections may carry the same group: its name is kept once, at its first place,
        // and Save writes them back as one section.
        if (std::find(m_groups.begin(), m_groups.end(), m_currentGroup) == m_groups.end())
            m_groups.push_back(m_currentGroup);
    }
    // The group ends with the section however the reading ends.
    struct eGroupScope
    {
        eTag& group;
        ~eGroupScope() { group = eTag(); }
    } scope{m_currentGroup};
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eRemapableId id;
        ReadName(id, reader);
        // Registered first: a fatal error in its blocks leaves it to the
        // container, which frees it with the rest.
        eWaypoint* waypoint = new eWaypoint(id, &reader);
        waypoint->Load(reader);
        reader.ReadBlockEnd();
    }
}

void eWaypoints::Save(eSDLWriter& writer)
{
    // A mission without waypoints or groups writes nothing: it reads back the same.
    if (m_map.empty() && m_groups.empty())
        return;
    // The unnamed group gets a section even when no waypoint is in it. A named group reaches a
    // waypoint only through Load, which lists it in m_groups, so each waypoint is written in
    // exactly one section.
    std::vector<eTag> groups{eTag()};
    groups.insert(groups.end(), m_groups.begin(), m_groups.end());
    for (const eTag& group : groups) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("waypoints");
        if (!group.IsEmpty())
            writer.WriteString(group.Str());
        writer.Apply(eSDLWriter::EndLine);
        for (const auto& entry : m_map) {
            eWaypoint& waypoint = *entry.second;
            if (waypoint.GetGroup() != group)
                continue;
            writer.Apply(eSDLWriter::BlockStart);
            WriteName(waypoint.GetId(), writer);
            writer.Apply(eSDLWriter::EndLine);
            waypoint.Save(writer, 0);
            writer.Apply(eSDLWriter::BlockEndLine);
            if (Scene::LoadingProgress().mode != Scene::eLoadingProgress::Idle)
                Scene::LoadingProgress().Step(Lang::GetText("storing/waypoints"), 0.5f);
        }
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

void DrawWaypoints(Render::ePipeline* context)
{
    if (!Scene::ed_missionDesign.value || !g_waypoints)
        return;
    for (const auto& entry : g_waypoints->Map())
        entry.second->Draw(context);
}

void RegisterWaypointModule()
{
    if (g_waypointKeywords)
        return;
    for (size_t i = 0; i < std::size(kWaypointNames); ++i)
        eSDLKeyword::Register(g_waypointNodes[i], g_waypointKeywords, kWaypointNames[i],
                              eWaypoint::KeywordRadius + int32_t(i));
}

void ReleaseWaypointModule()
{
    // The container installs and clears the units' services itself, so only the keywords are
    // released here.
    eSDLKeyword::Release(g_waypointKeywords);
}

} // namespace Helper
