/*
 * Keeps the scene's list of stored covers and moves it between the scene file, the entities that
 * carry covers and the places a search returns. Load fills the entries, but an automatic one then
 * knows only its entity and local position. LinkEntities spawns those entities and calls
 * RefreshAutomatic, which searches each entity's places and copies their type, position and
 * orientation into the entry. MatchPlaces then ties search results to the entries by pointer. The
 * keywords have to be registered before Load or Save, since both work with the shared g_keywords
 * list.
 */
#include "ai/paths/eCoverBase.h"

#include "ai/paths/eCoverRequest.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneIds.h"

#include <algorithm>
#include <cmath>

namespace Cover {

namespace {

constexpr const char* kSource = "eCoverBase";

// Registration numbers the names as KwSector + i, so kNames must keep this order: "Type" is at
// index 4 and gets 26, which is KwType. A new keyword also needs the node array and the loop bound
// of 8 raised.
enum eKeyword : int32_t { KwSector = 22, KwName, KwAutomatic, KwOff, KwType, KwPosition, KwOrientation, KwPriority };
const char* const kNames[] = {"Sector", "Name", "Automatic", "Off", "Type", "Position", "Orientation", "Priority"};
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[8];

// Reads the blocks inside one sector in whatever order they come. A block that starts without a
// keyword gets id -1 and ends in the same error as an unknown one.
void ReadSector(eSDLReader& reader, eStoredCover& cover)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : -1;
        switch (id) {
        case KwName: cover.name = eTag(reader.ReadString()); break;
        case KwAutomatic: {
            cover.flags |= eStoredCover::FlagAutomatic;
            uint16_t entity = uint16_t(reader.ReadInteger());
            Scene::RemapEntityId(entity);
            // The slot holds the id as a signed number, so 0x8001 is kept as -32767; lookups cast
            // it back to uint16_t.
            cover.slot.entity = int16_t(entity);
            cover.slot.local.x = reader.ReadFloat();
            cover.slot.local.y = reader.ReadFloat();
            break;
        }
        case KwOff: cover.flags |= eStoredCover::FlagOff; break;
        case KwType: cover.SetType(TypeFromName(reader.ReadString().c_str())); break;
        case KwPosition:
            cover.position.x = reader.ReadFloat();
            cover.position.y = reader.ReadFloat();
            break;
        case KwOrientation: cover.orientation = reader.ReadFloat(); break;
        case KwPriority: cover.priority = int16_t(reader.ReadInteger()); break;
        default: reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

} // namespace

void RegisterCoverBaseKeywords()
{
    if (g_keywords)
        return;
    for (int i = 0; i < 8; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], KwSector + i);
}

void ReleaseCoverBaseKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

bool IsLive(const eStoredCover& cover)
{
    return !cover.IsAutomatic() || Scene::FindEntityById(uint16_t(cover.slot.entity)) != nullptr;
}

bool UpdateFromPlaces(eStoredCover& cover, const std::vector<ePlace>& places)
{
    // The first place with the same slot wins. Without one the cover keeps the geometry it had.
    for (const ePlace& place : places)
        if (place.slot.SameAs(cover.slot)) {
            cover.SetType(place.type);
            cover.position = place.position;
            cover.orientation = place.GetOrientation();
            return true;
        }
    return false;
}

int FindBestPlace(const eStoredCover& cover, const std::vector<ePlace>& places)
{
    int best = -1;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < places.size(); ++i) {
        const ePlace& place = places[i];
        // A place that already has a stored cover is passed over, so two entries never claim the
        // same place.
        if (place.cover_class == ClassBush || place.stored || !place.slot.SameAs(cover.slot))
            continue;
        const float d = Vector2::Subtract(place.position, cover.position).LengthSq();
        if (best < 0 || d < bestDistance) {
            best = int(i);
            bestDistance = d;
            // As good as an exact hit: no later place could be meaningfully nearer.
            if (d < 0.00001f)
                break;
        }
    }
    // The bound is the squared distance itself, 6 world units squared.
    return best >= 0 && bestDistance <= 6.0f ? best : -1;
}

eCoverBase& eCoverBase::Get()
{
    static eCoverBase base;
    return base;
}

void eCoverBase::Clear()
{
    entries.clear();
}

void eCoverBase::Load(eSDLReader& reader)
{
    // Old entries go first, so pointers that places hold to them end here.
    Clear();
    const eSDLKeywordScope scope(reader, g_keywords);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword) || reader.ReadKeyword() != KwSector)
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        eStoredCover cover;
        ReadSector(reader, cover);
        entries.push_back(cover);
        reader.ReadBlockEnd();
    }
}

void eCoverBase::Save(eSDLWriter& writer) const
{
    writer.PushKeywords(g_keywords);
    for (const eStoredCover& cover : entries) {
        if (!IsLive(cover))
            continue;
        writer.OpenBlock(KwSector);
        if (cover.IsAutomatic()) {
            writer.OpenBlock(KwAutomatic);
            writer.Apply(eSDLWriter::Hex);
            // Without the cast through uint16_t an id such as 0x8001 would be widened to a
            // negative number and written with its upper bits set.
            writer.WriteInteger(int32_t(uint16_t(cover.slot.entity)));
            writer.WriteFloat(cover.slot.local.x);
            writer.WriteFloat(cover.slot.local.y);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        if (!cover.name.Str().empty()) {
            writer.OpenBlock(KwName);
            writer.WriteString(cover.name.Str());
            writer.Apply(eSDLWriter::BlockEnd);
        }
        if (cover.IsOff()) {
            writer.OpenBlock(KwOff);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        if (cover.priority != 0) {
            writer.OpenBlock(KwPriority);
            writer.WriteInteger(cover.priority);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        // An automatic cover leaves these out because RefreshAutomatic takes them from the entity
        // again after a load.
        if (!cover.IsAutomatic()) {
            writer.OpenBlock(KwType);
            writer.WriteString(TypeName(cover.Type()));
            writer.Apply(eSDLWriter::BlockEnd);
            writer.OpenBlock(KwPosition);
            writer.WriteFloat(cover.position.x);
            writer.WriteFloat(cover.position.y);
            writer.Apply(eSDLWriter::BlockEnd);
            writer.OpenBlock(KwOrientation);
            writer.WriteFloat(cover.orientation);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

void eCoverBase::LinkEntities()
{
    for (const eStoredCover& cover : entries) {
        if (!cover.IsAutomatic())
            continue;
        // Every entity found is spawned in this loop, before the refresh below starts its first
        // search. A lost cover stays in the list and is only reported; Save drops it.
        if (eGameEntity* entity = Scene::FindEntityById(uint16_t(cover.slot.entity))) {
            if (!entity->IsSpawned())
                entity->Spawn();
        } else {
            Core::LogWarning(kSource, __LINE__,
                             Core::format("cover \"%s\" lost due to link 0x%x") % cover.name.Str() %
                                 uint32_t(uint16_t(cover.slot.entity)));
        }
    }
    RefreshAutomatic();
}

void eCoverBase::RefreshAutomatic()
{
    std::vector<eGameEntity*> searched;
    std::vector<ePlace> pool;
    for (eStoredCover& cover : entries) {
        if (!cover.IsAutomatic())
            continue;
        eGameEntity* entity = Scene::FindEntityById(uint16_t(cover.slot.entity));
        if (!entity)
            continue;
        // Several covers can sit on one entity, which is searched once: later covers take their
        // geometry from the pool. With three covers on one entity, the first runs the request and
        // the other two only look up their slots. An entity whose request failed is not noted, so
        // its next cover tries again.
        if (std::find(searched.begin(), searched.end(), entity) != searched.end()) {
            UpdateFromPlaces(cover, pool);
            continue;
        }
        eRequest request = eRequest::MakeForEntity(nullptr, entity);
        if (request.GenerateForEntity()) {
            UpdateFromPlaces(cover, request.results);
            pool.insert(pool.end(), request.results.begin(), request.results.end());
            searched.push_back(entity);
        }
    }
}

void eCoverBase::MatchPlaces(std::vector<ePlace>& places) const
{
    // Entries are served in list order, and an earlier one takes its nearest place before a later
    // one can. The places keep pointers into the vector, so adding or removing entries while such
    // places are in use would leave them dangling.
    for (const eStoredCover& cover : entries) {
        const int best = FindBestPlace(cover, places);
        if (best >= 0)
            places[size_t(best)].stored = &cover;
    }
}

} // namespace Cover
