/*
 * Gives the selected actors orders to lay or clear mines in the mission zone named "mine". Console
 * commands lead to two functions that find the zone, build one field from its area and add an
 * order on that shared field to each commanded actor. The fields are reference counted, so they
 * live as long as an order or the caller holds them.
 */
#include "script/mission/eMineCommands.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eTag.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperZones.h"
#include "script/mission/eMineLayingField.h"
#include "script/mission/eMineScavengingField.h"
#include "units/actor/eActor.h"
#include "units/actor/eGameControlServices.h"

namespace Helper {

namespace {
void DefuseCommand(ActiveTemplate::eParser&) { OrderSelectedUnitsToDefuse(); }
void MineAntiPersonnelCommand(ActiveTemplate::eParser&) { OrderSelectedUnits(eMineOrder::LayAntiPersonnel); }
void MineAntiTankCommand(ActiveTemplate::eParser&) { OrderSelectedUnits(eMineOrder::LayAntiTank); }
} // namespace

// Entries of the selection that are not actors are skipped. The active entity counts only when
// that leaves nobody, and the list is empty without a game control.
std::vector<eActor*> CommandedActors()
{
    std::vector<eActor*> actors;
    GameControl::eControl* control = Actor::GetGameControl();
    if (!control)
        return actors;
    SceneEditor::eSelectionAbstract& selection = control->GetSelection();
    for (size_t i = 0; i < selection.GetCount(); ++i)
        if (eActor* actor = selection.GetActor(i))
            actors.push_back(actor);
    if (actors.empty())
        if (eActor* current = dynamic_cast<eActor*>(control->GetActiveEntity()))
            actors.push_back(current);
    return actors;
}

// Returns the number of actors that got an order, 0 also when the helpers are not registered or
// the zone is missing. The caller's pointer is set only once a field exists.
int OrderSelectedUnits(eMineOrder order, eRefPtr<Order::eMineCellPlan>* shared)
{
    // Clearing uses another kind of field, so it is passed on before a laying field is made.
    if (order == eMineOrder::Defuse)
        return OrderSelectedUnitsToDefuse();
    if (!MissionHelpersRegistered())
        return 0;
    eZone* zone = Zones().Find(eTag("mine"));
    if (!zone)
        return 0;
    // Made on the heap, the field starts with the command's own reference.
    auto* field = new Mining::eLayingField(1, int(order));
    field->SetArea(zone->GetArea(), "mine");
    int given = 0;
    for (eActor* actor : CommandedActors()) {
        eActor::OrderMode mode;
        mode.flags = 1;
        actor->AddOrder(Order::eMineSequence::Create(*field), mode);
        ++given;
    }
    // The caller's reference is taken before the command gives up its own; otherwise a field
    // without orders would be gone already.
    if (shared)
        *shared = field;
    // The orders keep the field alive.
    field->Release();
    return given;
}

int OrderSelectedUnitsToDefuse(eRefPtr<Order::eMineClearingPlan>* shared)
{
    if (!MissionHelpersRegistered())
        return 0;
    eZone* zone = Zones().Find(eTag("mine"));
    if (!zone)
        return 0;
    auto* field = new Defusing::eScavengingField(1);
    // The field is built once, before the first order, and all actors work from the same one.
    field->Build(zone->GetArea());
    int given = 0;
    for (eActor* actor : CommandedActors()) {
        eActor::OrderMode mode;
        mode.flags = 1;
        actor->AddOrder(Order::eDefuseSequence::Create(*field), mode);
        ++given;
    }
    if (shared)
        *shared = field;
    field->Release();
    return given;
}

void RegisterMineCommands()
{
    ActiveTemplate::RegisterCommand("g_defuse", &DefuseCommand, "");
    ActiveTemplate::RegisterCommand("g_mineP", &MineAntiPersonnelCommand, "");
    ActiveTemplate::RegisterCommand("g_mineT", &MineAntiTankCommand, "");
}

} // namespace Helper
