/*
 * Looks up the event number a type binds to an occurrence and hands it to an entity's event
 * context, where 255 is stopped before anything is raised.
 */
#include "entity/eInteraction.h"

#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"

namespace Interaction {

uint8_t eTypeDescription::AnimationEvent(const eTag&) const
{
    return kNoEvent;
}

uint8_t eTypeDescription::MappedEvent(const char*) const
{
    return kNoEvent;
}

uint8_t eTypeDescription::TerrainEvent(int kind, int type, bool enter) const
{
    // Kind 0 searches terrainPP, any other value terrainFX; enter is stored as a byte, so it
    // becomes a bool before the comparison.
    for (const eTerrainEvent& row : kind == 0 ? terrainPP : terrainFX)
        if (row.type == type && (row.enter != 0) == enter)
            return row.event;
    return kNoEvent;
}

const eTypeDescription* FindTypeDescription(const eTags&)
{
    static const eTypeDescription none;
    // One static description serves every caller, so the pointer is never null and must not be
    // deleted.
    return &none;
}

void eInfo::RaiseEventIfAny(uint8_t event)
{
    if (event == kNoEvent || !entity)
        return;
    RaiseEvent(event);
}

void eInfo::RaiseEvent(uint8_t)
{
    // No type binds an event to actions yet.
}

void eInfo::RaiseMappedEvent(const char* key)
{
    if (!entity)
        return;
    const eTypeDescription* type = entity->GetGeneric().interactionType;
    if (type)
        RaiseEventIfAny(type->MappedEvent(key));
}

void eEntityHandler::Read(eSDLReader& reader)
{
    Entity::SkipUnreadBlock(reader, "Interaction");
}

void eEntityHandler::Write(eSDLWriter&) const
{
}

} // namespace Interaction
