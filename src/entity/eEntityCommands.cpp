/*
 * Loads, clears and reloads the interaction data, and turns two console commands into link calls.
 * Each link command takes its pair from the selection and passes it on in selection order, the
 * first being the one that gets linked. The carrier link goes through a service that may be unset,
 * while the structure link goes straight to the structure extender. The two registration functions
 * bind the handlers to their command names, so the console knows those names only after they have
 * run.
 */
#include "entity/eEntityCommands.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "entity/extenders/eStructureExtenders.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "io/eRepository.h"

namespace Interaction {

void LoadTables()
{
    // Both files must exist. With only one of them the tables are cleared, so no half set of
    // reactions is ever loaded from here.
    if (IO::Repository::Exists(kEntityFile) && IO::Repository::Exists(kEffectsFile)) {
        LoadInteractions();
        return;
    }
    // A game tree without interaction data: entities react to nothing.
    ClearInteractions();
    Core::LogWarningString(__FILE__, __LINE__,
                           std::string(kEntityFile) + " or " + kEffectsFile + " is missing: entities have no reactions");
    // The terrain types have a file of their own and load even without interaction data; when that
    // file is absent too, it is passed over without a message.
    if (IO::Repository::Exists(Scene::kTerrainsFile))
        Scene::LoadTerrainTypes();
}

void ReleaseTables()
{
    ClearInteractions();
}

void ReloadInteractionsCommand(ActiveTemplate::eParser&)
{
    ReloadInteractions();
}

} // namespace Interaction

namespace Placement {

namespace {
// The two game entities of the selection, or a message on channel 3.
bool TwoSelected(eGameEntity*& first, eGameEntity*& second)
{
    std::vector<eEntity*> selected;
    Entity::Selection(selected);
    std::vector<eGameEntity*> games;
    // Other kinds are dropped before the count, so two game entities and a decoration still make a
    // pair, while one or three game entities do not. The outputs are written only on success.
    for (eEntity* entity : selected)
        if (entity && (entity->GetKind() & eEntity::KindGameEntity))
            games.push_back(static_cast<eGameEntity*>(entity));
    if (games.size() != 2) {
        Core::eLogStream(3) << "Selection must include 2 entities";
        return false;
    }
    first = games[0];
    second = games[1];
    return true;
}
} // namespace

void LinkCommand(ActiveTemplate::eParser&)
{
    eGameEntity* first = nullptr;
    eGameEntity* second = nullptr;
    if (TwoSelected(first, second))
        Entity::LinkToCarrier(*first, *second, -1);
}

void LinkToStructureCommand(ActiveTemplate::eParser&)
{
    eGameEntity* first = nullptr;
    eGameEntity* second = nullptr;
    if (TwoSelected(first, second))
        Entity::LinkToStructure(*first, *second);
}

} // namespace Placement

namespace Entity {

bool LinkToCarrier(eGameEntity& entity, eGameEntity& carrier, int place)
{
    if (PlacerServices().linkToPlace)
        return PlacerServices().linkToPlace(entity, carrier, place);
    // Without a scene there is no link operation: the link fails as one would.
    Core::LogWarning("eEntityCommands", __LINE__,
                     Core::format("Link failed: %s to %s") % eEntity::GetDebugName(&entity).c_str() %
                         eEntity::GetDebugName(&carrier).c_str());
    return false;
}

bool LinkToStructure(eGameEntity& entity, eGameEntity& owner)
{
    return eStructureRoot::LinkToStructure(entity, owner);
}

} // namespace Entity

namespace Entity {

void RegisterInteractionCommands()
{
    ActiveTemplate::RegisterCommand("ed_reloadInteractions", &Interaction::ReloadInteractionsCommand,
                                    "reload interactions");
}

void RegisterPlacementCommands()
{
    ActiveTemplate::RegisterCommand("g_link", &Placement::LinkCommand, "link - link two selected entities");
    ActiveTemplate::RegisterCommand("g_linkToStructure", &Placement::LinkToStructureCommand,
                                    "link first entity in selection to structure (second entity)");
}

} // namespace Entity
