// The controller's services to the rest of the game: the silhouette
// highlight an action points at (blinking while pinned) and the
// examination pairs of the item exchange, one per player.
#include "game_ui/control/eGameControl.h"

#include "core/eEventMessage.h"
#include "animation/eBone.h"
#include "animation/eView.h"
#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "data/eSDLText.h"
#include "entity/eSkeleton.h"
#include "game_ui/control/eManualCommand.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryLocation.h"

#include <cmath>

namespace GameControl {

namespace {

constexpr int32_t kEventExchangeBegins = 1021;
// A pinned highlight lasts half a second of game time.
constexpr int32_t kPinnedFor = 500;

const eEntity* HighlightedOf(int& value, std::string& name)
{
    // Without a controller, or with no entity to show, value and name keep whatever the caller put
    // in them, so they mean something only when the result is not null.
    eGameControl* control = eGameControl::Instance();
    if (!control)
        return nullptr;
    const eEntity* entity = control->GetHighlightedEntity();
    if (entity) {
        value = control->GetHighlightValue();
        name = control->GetHighlightName().Str();
    }
    return entity;
}

// Marks an entity as taking part in an examination: its marker renews.
void Renew(eEntity* entity)
{
    if (entity)
        entity->SendMessage(eActor::MsgRefreshMarker);
}

// The entity's view named by the part tag, when that name begins with
// "highlight", receives the render state "highlight" with the value.
void ApplyHighlightState(eEntity* entity, const eTag& part, int32_t value)
{
    static const eTag kHighlight("highlight");
    // The length test comes before the cut, so an empty tag ends here; this is what makes clearing
    // a highlight that was never set harmless.
    if (!entity || part.Str().size() < 9 || !SDL::EqualsNoCase(part.Str().substr(0, 9).c_str(), "highlight"))
        return;
    std::vector<eBone*> pending;
    if (eBone* root = entity->GetSkeleton())
        pending.push_back(root);
    // Walks the whole skeleton with an explicit stack instead of recursion. It does not stop at
    // the first match: views of that name on several bones all get the value.
    while (!pending.empty()) {
        eBone* bone = pending.back();
        pending.pop_back();
        for (const eBone::eViewEntry& entry : bone->GetViews())
            if (entry.view && SDL::EqualsNoCase(entry.view->GetName().CStr(), part.CStr()))
                entry.view->SetRenderState(kHighlight, value);
        for (eBone* child : bone->GetChildren())
            if (child)
                pending.push_back(child);
    }
}

} // namespace

void ConnectHighlight()
{
    Entity::GameEntityServices().highlightedEntity = &HighlightedOf;
}

void DisconnectHighlight()
{
    // The hook is taken back only while it is still this one; a different function installed since
    // then stays.
    if (Entity::GameEntityServices().highlightedEntity == &HighlightedOf)
        Entity::GameEntityServices().highlightedEntity = nullptr;
}

// ---- highlight

void eGameControl::SetHighlight(eEntity* entity, const eTag& part, const eTag& name, int32_t value, bool pinned)
{
    if (Instance() != this)
        return;
    // A pinned highlight holds off unpinned ones only while its entity lives; another pinned one
    // replaces it at once.
    if (m_highlight.pinned && !pinned && m_highlight.entity.Get())
        return;
    // Must run before the fields are overwritten, because it needs the old entity and part to set
    // the old view's state back to 0.
    ClearHighlight();
    m_highlight.entity = entity;
    m_highlight.value = value;
    m_highlight.part = part;
    m_highlight.name = name;
    m_highlight.pinned = pinned;
    // The start time is written for pinned highlights only, so since may be read only after pinned
    // has been checked.
    if (pinned)
        m_highlight.since = int32_t(eQuantControl::Instance().GetGameTime());
    ApplyHighlightState(entity, part, value);
}

void eGameControl::ClearHighlight()
{
    ApplyHighlightState(m_highlight.entity.Get(), m_highlight.part, 0);
    m_highlight.entity = nullptr;
    m_highlight.part = eTag();
    m_highlight.name = eTag();
    m_highlight.value = -1;
    m_highlight.pinned = false;
}

eEntity* eGameControl::GetHighlightedEntity() const
{
    eEntity* entity = m_highlight.entity.Get();
    if (!entity || !m_highlight.pinned)
        return entity;
    // Pinned, it blinks fifteen times a second: shown on the odd steps.
    const double t = double(int32_t(eQuantControl::Instance().GetGameTime()) - m_highlight.since) / 1000.0;
    // The step is the whole part of 15 * t: at 40 ms 0.6 gives step 0, hidden; at 100 ms 1.5 gives
    // step 1, shown; at 140 ms 2.1 gives step 2, hidden. Only this query blinks; the view's render
    // state stays set until ClearHighlight.
    return (int64_t(std::floor(15.0 * t)) & 1) ? entity : nullptr;
}

void eGameControl::UpdatePinnedHighlight()
{
    // The comparison is strict: at 500 ms the highlight still stands, at 501 ms it goes. Unpinned
    // highlights do not run out here.
    if (m_highlight.pinned &&
        int32_t(eQuantControl::Instance().GetGameTime()) - m_highlight.since > kPinnedFor)
        ClearHighlight();
}

// ---- examinations

void eGameControl::BeginExamination(eActor* examiner, eGameEntity* examined, bool useHolder)
{
    if (!examiner || !examined)
        return;
    // The player number indexes both per-player lists, so an examiner outside 0 to kPlayers - 1
    // starts nothing.
    const int player = examiner->GetPlayer();
    if (player < 0 || player >= kPlayers)
        return;
    if (m_examinations.size() < size_t(kPlayers))
        m_examinations.resize(size_t(kPlayers));
    // With useHolder, an actor in the examiner's right hand stands as the first side of the pair;
    // the holds and the examined mark below still go to the examiner.
    eActor* side = examiner;
    if (useHolder)
        if (eActor* held = eActor::Cast(Inventory::GetRightHandEntity(examiner)))
            side = held;
    // A second examination by the same player lets go of the first's holds.
    EndExamination(player);
    m_examinations[size_t(player)] = {side, examined};
    if (m_examinationHolds.size() < size_t(kPlayers))
        m_examinationHolds.resize(size_t(kPlayers));
    // Bound only after the resize above, which could move the lists and leave the reference
    // dangling.
    std::vector<SoftLink<eActor>>& holds = m_examinationHolds[size_t(player)];
    // Only actors with a brain are held, and each hold is recorded, so EndExamination can answer
    // every true with one false. An actor reached twice, such as an examined carrier of the
    // examiner, is entered twice and released twice.
    const auto hold = [&holds](eEntity* entity) {
        eActor* actor = eActor::Cast(entity);
        if (!actor)
            return;
        if (Actor::eBrain* brain = actor->GetBrain()) {
            brain->HoldForPlayer(true);
            holds.emplace_back(actor);
        }
    };
    hold(examiner);
    for (eGameEntity* carrier = examiner->GetCarrier(); carrier; carrier = carrier->GetCarrier())
        hold(carrier);
    hold(examined);
    if (Scene::IsStarted()) {
        examiner->SetExamined(true);
        examined->SetExamined(true);
    }
    Renew(examiner);
    Renew(examined);
    if (player == Scene::GetCurrentPlayer()) {
        // The manual unit's controls are released before the event goes out, and only for the
        // player at this machine.
        if (eActor* manual = GetManualUnit()) {
            Interface::eManual release(Interface::eManual::kReleaseAll, manual);
            if (const Interface::eCommandHandler* table = Interface::ManualHandlers())
                Interface::FindCommandHandler(table, release.code)(release);
        }
        eEventMessage event(kEventExchangeBegins);
        // The event carries plain pointers as integers: the first side, which may be the held
        // actor, in a and the examined entity in b.
        event.a = reinterpret_cast<intptr_t>(side);
        event.b = reinterpret_cast<intptr_t>(examined);
        event.Send();
    }
}

void eGameControl::EndExamination(int player)
{
    if (player < 0 || size_t(player) >= m_examinations.size())
        return;
    auto& pair = m_examinations[size_t(player)];
    // Both ends are read out before the pair is emptied, and renewed last, so a query made during
    // the renewal no longer finds them in this pair.
    eActor* first = pair.first.Get();
    eGameEntity* second = pair.second.Get();
    pair = {};
    if (size_t(player) < m_examinationHolds.size()) {
        // The list is moved out first, so the player's own list is already empty while the brains
        // are called. Actors destroyed meanwhile read as null and are skipped.
        std::vector<SoftLink<eActor>> holds = std::move(m_examinationHolds[size_t(player)]);
        m_examinationHolds[size_t(player)].clear();
        for (SoftLink<eActor>& held : holds)
            if (eActor* actor = held.Get())
                if (Actor::eBrain* brain = actor->GetBrain())
                    brain->HoldForPlayer(false);
    }
    Renew(first);
    Renew(second);
}

bool eGameControl::HasExamination(int player) const
{
    if (player < 0 || size_t(player) >= m_examinations.size())
        return false;
    const auto& pair = m_examinations[size_t(player)];
    // Both ends must still live; IsInExamination, by contrast, still answers true for the one that
    // survives.
    return pair.first.Get() && pair.second.Get();
}

bool eGameControl::IsInExamination(const eEntity* entity) const
{
    // Needed because an empty pair holds null links, which a null entity would otherwise match.
    if (!entity)
        return false;
    for (const auto& pair : m_examinations)
        if (pair.first.Get() == entity || pair.second.Get() == entity)
            return true;
    return false;
}

eEntity* eGameControl::GetExaminationPartner(const eEntity* entity) const
{
    if (!entity)
        return nullptr;
    // Pairs are searched in player order and the first match decides; the result is null when the
    // partner is gone.
    for (const auto& pair : m_examinations) {
        if (pair.first.Get() == entity)
            return pair.second.Get();
        if (pair.second.Get() == entity)
            return pair.first.Get();
    }
    return nullptr;
}

} // namespace GameControl
