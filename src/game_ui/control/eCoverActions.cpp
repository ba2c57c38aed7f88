// "cover": soldiers go to cover near the point under the mouse. Its test
// runs on every mouse move over open ground (the picker prefers it to
// "move"), so it also makes the cover marks the controller shows: it asks
// the simulation, through the command stream, to bring the cover data
// around the mouse up to date at most twice a second, and hides the marks
// while the mouse is travelling. Carried out for a squad, the squad spreads
// over cover places about 1.5 m apart around the clicked one. Main thread.
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eActionKindSupport.h"

#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eOrderEmit.h"
#include "ai/paths/eCoverRequest.h"
#include "core/eClockTicks.h"
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "core/eMainLoop.h"
#include "core/eQuantControl.h"
#include "entity/terrain/eTerritory.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eSelectCommands.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/eOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Interface::Action {

namespace {

constexpr int32_t kEventCoverMarks = 1067;
constexpr uint32_t kPreviewTrace = 0x2600F, kExecutionTrace = 0x206003;
// Hits higher than 1.5 m above the ground (roofs, tree tops) give no cover.
constexpr float kMaxCoverHeight = 30.0f;
constexpr float kSpreadRadius = 140.0f;
constexpr float kMovedDistance = 40.0f;

struct eFoundPoint
{
    Vector2 point;
    eGameEntity* entity = nullptr;
};

double SecondsSince(int64_t ticks)
{
    return TicksToSeconds(ClockNow() - ticks);
}

class e_cover : public eGeneric
{
public:
    bool IsAvailableFor(eActor* unit) const override { return unit && HasTag(*unit, "human"); }

    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        return const_cast<e_cover*>(this)->Preview(active, target);
    }

    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers) override
    {
        if (units.empty() || !units.back())
            return;
        const int32_t mode = (modifiers & ModShift) ? 1 : 5;
        eActor* leader = units.back();
        Actor::eSquad* squad = nullptr;
        if (leader->GetBrain() && leader->GetBrain()->IsSquadLeader())
            squad = Actor::eSquad::OfActor(*leader);
        if (units.size() == 1 && leader->GetBrain() && leader->GetBrain()->HasOtherLeader())
            leader->GetBrain()->flags &= ~uint32_t(Actor::eBrain::FlagMayLeave);
        if (!squad && units.size() >= 2) {
            std::vector<eActor*> eligible;
            for (eActor* unit : units)
                if (Actor::eSquad::IsEligibleMember(unit))
                    eligible.push_back(unit);
            if (eligible.size() >= 2)
                squad = Actor::eSquad::Create(eligible, false, 2);
        }
        eFoundPoint found;
        Cover::ePlace place;
        if (!FindCoverPoint(target, leader, false, found) || !Cover::FindCover(place, leader, found.point, 0))
            return;
        if (!squad) {
            MoveToCover(*leader, place, mode, modifiers);
            return;
        }
        std::vector<eActor*> others;
        for (const Actor::eSquad::eMember& member : squad->members)
            if (member.actor != leader && eActor::IsFreeHuman(member.actor))
                others.push_back(member.actor);
        std::vector<Cover::ePlace> places;
        SpreadOverCover(*leader, *squad, place, places, false);
        if (places.empty())
            return;
        MoveToCover(*leader, place, mode, modifiers);
        places.erase(places.begin());
        // Greedy: the closest remaining (member, place) pair first.
        while (!others.empty() && !places.empty()) {
            size_t bestMember = 0, bestPlace = 0;
            float best = std::numeric_limits<float>::max();
            for (size_t m = 0; m < others.size(); ++m)
                for (size_t p = 0; p < places.size(); ++p) {
                    const Vector3 at = others[m]->GetPosition();
                    const float dx = at.x - places[p].position.x, dy = at.y - places[p].position.y;
                    const float d = dx * dx + dy * dy;
                    if (d < best) {
                        best = d;
                        bestMember = m;
                        bestPlace = p;
                    }
                }
            MoveToCover(*others[bestMember], places[bestPlace], mode, modifiers);
            others.erase(others.begin() + long(bestMember));
            places.erase(places.begin() + long(bestPlace));
        }
    }

    // The cover point under the mouse ray: the first hit, low enough, not on
    // a hostile unit (and only units flagged as cover give any).
    static bool FindCoverPoint(const eTarget& target, eActor* unit, bool preview, eFoundPoint& out)
    {
        const Vector3 d = target.rayEnd - target.rayStart;
        if (std::fabs(d.x) <= 0.00001f && std::fabs(d.y) <= 0.00001f && std::fabs(d.z) <= 0.00001f)
            return false;
        // Every mouse move traces: the list keeps its room between moves.
        static thread_local std::vector<Scene::eTraceHit> hits;
        hits.clear();
        Scene::eTrace trace(preview ? kPreviewTrace : kExecutionTrace, nullptr);
        trace.SetSegment(target.rayStart, target.rayEnd);
        if (!trace.Run(&hits) || hits.empty())
            return false;
        const Scene::eTraceHit& hit = hits.front();
        if (hit.point.z - Scene::GetTerrainHeight(hit.point) >= kMaxCoverHeight)
            return false;
        if (eActor* actor = eActor::Cast(hit.entity)) {
            const bool hostile = unit && Scene::GetPlayerRelation(unit->GetPlayer(), actor->GetPlayer()) ==
                                             Scene::RelationEnemy;
            if (hostile || !actor->HasGameFlag(eGameEntity::FlagStatic))
                return false;
        }
        out.point = Vector2(hit.point.x, hit.point.y);
        out.entity = hit.entity;
        return true;
    }

    // Up to one place per free soldier of the squad around the clicked one,
    // spaced as near the wanted spacing as the search allows.
    static void SpreadOverCover(eActor& unit, const Actor::eSquad& squad, const Cover::ePlace& place,
                                std::vector<Cover::ePlace>& out, bool preview)
    {
        Cover::eRequest request(&unit, place.position, kSpreadRadius);
        Cover::Validator::eDirection validator;
        Cover::eRequest::SetDirection(request, validator, place);
        request.purge_cache = !preview;
        request.ignore_own_reservation = true;
        // No scoring: the places keep the search's order around the click.
        std::fill(request.weights, request.weights + 8, 0.0f);
        request.reach_factor = 3.0f;
        if (!request.Search())
            return;
        size_t n = 0;
        for (const Actor::eSquad::eMember& member : squad.members)
            n += eActor::IsFreeHuman(member.actor) ? 1 : 0;
        std::vector<Cover::ePlace> candidates = std::move(request.results);
        for (size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i].position.x == place.position.x && candidates[i].position.y == place.position.y) {
                std::rotate(candidates.begin(), candidates.begin() + long(i), candidates.begin() + long(i) + 1);
                break;
            }
        const float base = Core::IsMultiplayerGame() ? 40.0f : 30.0f;
        std::vector<Cover::ePlace> taken;
        taken.reserve(std::min(n, candidates.size()) + 1);
        if (!candidates.empty()) {
            taken.push_back(candidates.front());
            candidates.erase(candidates.begin());
        }
        float wanted = base;
        // Each candidate's distance to the nearest taken place, brought up to
        // date with each place taken (the same minimum, in the same order).
        // The root is taken only of a new minimum: it keeps the order of the
        // squares, so the nearest is the same.
        std::vector<float> nearest(candidates.size(), std::numeric_limits<float>::max());
        std::vector<float> nearestSq(candidates.size(), std::numeric_limits<float>::infinity());
        const auto closer = [&](const Vector2& at) {
            for (size_t c = 0; c < candidates.size(); ++c) {
                const float dx = candidates[c].position.x - at.x, dy = candidates[c].position.y - at.y;
                const float squared = dx * dx + dy * dy;
                if (squared < nearestSq[c]) {
                    nearestSq[c] = squared;
                    nearest[c] = std::min(nearest[c], std::sqrt(squared));
                }
            }
        };
        if (!taken.empty())
            closer(taken.back().position);
        while (taken.size() < n && !candidates.empty()) {
            size_t best = 0;
            float bestError = std::numeric_limits<float>::max(), bestDistance = 0.0f;
            for (size_t c = 0; c < candidates.size(); ++c) {
                const float error = std::fabs(nearest[c] - wanted);
                if (error < bestError) {
                    bestError = error;
                    best = c;
                    bestDistance = nearest[c];
                }
            }
            wanted = base + (wanted - bestDistance);
            taken.push_back(candidates[best]);
            candidates.erase(candidates.begin() + long(best));
            nearest.erase(nearest.begin() + long(best));
            nearestSq.erase(nearestSq.begin() + long(best));
            closer(taken.back().position);
        }
        const size_t count = std::min(n, taken.size());
        out.insert(out.end(), taken.begin(), taken.begin() + long(count));
    }

    static void MoveToCover(eActor& unit, const Cover::ePlace& place, int32_t mode, uint8_t modifiers)
    {
        SetMovePace(unit, modifiers);
        GiveOrder(unit, Order::eLeave::Create(), mode, 0);
        eOrder* move = MoveOrAdvance(modifiers, Vector3(place.position.x, place.position.y, 0.0f));
        move->SetFlag(eOrder::FlagPlayerCommand, true);
        GiveOrder(unit, move, 1, 0);
        GiveOrder(unit, Order::eMoveToCover::Create(place), 1, 0);
        if (Actor::eBrain* brain = unit.GetBrain())
            brain->flags |= Actor::eBrain::FlagStayInCover;
    }

    // The places the marks show (cleared while the mouse travels).
    const std::vector<Cover::ePlace>& LastMarks() const { return m_marks; }

private:
    bool Preview(eActor* unit, const eTarget& target)
    {
        if (!unit || !HasTag(*unit, "human"))
            return false;
        eFoundPoint found;
        if (!FindCoverPoint(target, unit, true, found))
            return false;
        // Inside a quant the same test must not write commands: every
        // player's simulation prepares the same cover data.
        if (!eQuantControl::Instance().IsSyncMode() && SecondsSince(m_queryTicks) > 0.5) {
            m_queryTicks = ClockNow();
            Interface::eOperation query(Interface::eOperation::CoverQuery);
            query.SetPoint(Vector3(found.point.x, found.point.y, 0.0f));
            Interface::WriteCommand(query);
        }
        Cover::ePlace place;
        if (!Cover::FindCover(place, unit, found.point, 1))
            return false;
        m_marks.clear();
        Actor::eSquad* squad = unit->GetBrain() && unit->GetBrain()->IsSquadLeader() ? Actor::eSquad::OfActor(*unit)
                                                                                      : nullptr;
        if (squad)
            SpreadOverCover(*unit, *squad, place, m_marks, true);
        else
            m_marks.push_back(place);
        if ((found.point - m_lastPoint).Length() >= kMovedDistance) {
            m_movedTicks = ClockNow();
            m_lastPoint = found.point;
            m_moved = true;
        }
        if (SecondsSince(m_movedTicks) < 0.2)
            m_marks.clear();
        else if (m_moved) {
            m_moved = false;
            // The settle stopwatch is the controller's marker time stamp.
            if (GameControl::eGameControl* control = GameControl::eGameControl::Instance())
                control->RestartMarkerStamp();
        }
        eEventMessage marks(kEventCoverMarks, reinterpret_cast<intptr_t>(&m_marks));
        eEventDispatcher::Instance().Dispatch(marks);
        return true;
    }

    std::vector<Cover::ePlace> m_marks;
    int64_t m_queryTicks = std::numeric_limits<int64_t>::min() / 2;
    int64_t m_movedTicks = std::numeric_limits<int64_t>::min() / 2;
    Vector2 m_lastPoint{1e30f, 1e30f};
    bool m_moved = false;
};

} // namespace

eGeneric* CreateCoverAction(const char* name)
{
    return std::string_view(name) == "cover" ? new e_cover() : nullptr;
}

} // namespace Interface::Action
