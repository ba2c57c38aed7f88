// The controller's services to the rest of the game: the silhouette
// highlight an action points at (blinking while pinned) and the
// examination pairs of the item exchange, one per player.
#include "game_ui/control/eGameControl.h"

#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "game_ui/control/eManualCommand.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryLocation.h"

#include <cmath>

namespace GameControl {

namespace {

constexpr int32_t kEventExchangeBegins = 1021;
// A pinned highlight lasts half a second of game time.
constexpr int32_t kPinnedFor = 500;

const eEntity* HighlightedOf(int& value, std::string& name)
{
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

} // namespace

void ConnectHighlight()
{
    Entity::GameEntityServices().highlightedEntity = &HighlightedOf;
}

void DisconnectHighlight()
{
    if (Entity::GameEntityServices().highlightedEntity == &HighlightedOf)
        Entity::GameEntityServices().highlightedEntity = nullptr;
}

// ---- highlight

void eGameControl::SetHighlight(eEntity* entity, const eTag& part, const eTag& name, int32_t value, bool pinned)
{
    if (Instance() != this)
        return;
    if (m_highlight.pinned && !pinned && m_highlight.entity.Get())
        return;
    ClearHighlight();
    m_highlight.entity = entity;
    m_highlight.value = value;
    m_highlight.part = part;
    m_highlight.name = name;
    m_highlight.pinned = pinned;
    if (pinned)
        m_highlight.since = int32_t(eQuantControl::Instance().GetGameTime());
}

void eGameControl::ClearHighlight()
{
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
    return (int64_t(std::floor(15.0 * t)) & 1) ? entity : nullptr;
}

void eGameControl::UpdatePinnedHighlight()
{
    if (m_highlight.pinned &&
        int32_t(eQuantControl::Instance().GetGameTime()) - m_highlight.since > kPinnedFor)
        ClearHighlight();
}

// ---- examinations

void eGameControl::BeginExamination(eActor* examiner, eActor* examined, bool useHolder)
{
    if (!examiner || !examined)
        return;
    const int player = examiner->GetPlayer();
    if (player < 0 || player >= kPlayers)
        return;
    if (m_examinations.size() < size_t(kPlayers))
        m_examinations.resize(size_t(kPlayers));
    eActor* side = examiner;
    if (useHolder)
        if (eActor* held = eActor::Cast(Inventory::GetRightHandEntity(examiner)))
            side = held;
    m_examinations[size_t(player)] = {side, examined};
    if (Scene::IsStarted()) {
        examiner->SetExamined(true);
        examined->SetExamined(true);
    }
    Renew(examiner);
    Renew(examined);
    if (player == Scene::GetCurrentPlayer()) {
        if (eActor* manual = GetManualUnit()) {
            Interface::eManual release(Interface::eManual::kReleaseAll, manual);
            if (const Interface::eCommandHandler* table = Interface::ManualHandlers())
                Interface::FindCommandHandler(table, release.code)(release);
        }
        eEventMessage event(kEventExchangeBegins);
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
    eActor* first = pair.first.Get();
    eActor* second = pair.second.Get();
    pair = {};
    Renew(first);
    Renew(second);
}

bool eGameControl::HasExamination(int player) const
{
    if (player < 0 || size_t(player) >= m_examinations.size())
        return false;
    const auto& pair = m_examinations[size_t(player)];
    return pair.first.Get() && pair.second.Get();
}

bool eGameControl::IsInExamination(const eEntity* entity) const
{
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
    for (const auto& pair : m_examinations) {
        if (pair.first.Get() == entity)
            return pair.second.Get();
        if (pair.second.Get() == entity)
            return pair.first.Get();
    }
    return nullptr;
}

} // namespace GameControl
