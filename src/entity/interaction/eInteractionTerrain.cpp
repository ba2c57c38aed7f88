/*
 * Keeps the terrain effects parsed from a file and runs the action list that fits the ground under
 * an event. Loading fills the list and then the terrain types; a spawn goes from position to
 * terrain type, to fx number, to effect name, and finds the effect by a linear search. The list is
 * shared by the whole program and loading appends to it, so a reload needs ClearTerrainEffects
 * first, or the older effect of the same name is still the one found.
 */
#include "entity/interaction/eInteractionTerrain.h"

#include "core/eFormat.h"
#include "core/eErrors.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "io/eRepository.h"

#include <memory>

namespace Interaction {

namespace {

std::vector<std::unique_ptr<eTerrainEffect>> g_effects;

[[noreturn]] void Unexpected(const eSDLReader& reader)
{
    reader.RaiseError("eInteractionTerrain", __LINE__, "unexpected token");
}

} // namespace

void LoadTerrainEffects(const std::string& path)
{
    {
        // The inner block destroys the reader before the terrain types are loaded.
        eSDLReader reader(path, "effects");
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            auto effect = std::make_unique<eTerrainEffect>();
            effect->name = eTag(reader.ReadString());
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                if (reader.ReadIdentifier(true) != "on")
                    Unexpected(reader);
                const std::string word = reader.ReadIdentifier(true);
                // The -1 cannot reach the index below: a word outside the three raises an error
                // that does not return.
                int kind = -1;
                if (word == "bullet")
                    kind = EffectBullet;
                else if (word == "hit")
                    kind = EffectHit;
                else if (word == "detonate")
                    kind = EffectDetonate;
                else
                    Unexpected(reader);
                effect->lists[kind].Load(reader);
                reader.ReadBlockEnd();
            }
            g_effects.push_back(std::move(effect));
            reader.ReadBlockEnd();
        }
    }
    if (IO::Repository::Exists(Scene::kTerrainsFile))
        Scene::LoadTerrainTypes();
    else
        Scene::LoadBuiltInTerrainTypes();
}

void ClearTerrainEffects()
{
    g_effects.clear();
    Scene::ClearTerrainTypes();
}

const std::vector<std::unique_ptr<eTerrainEffect>>& TerrainEffects()
{
    return g_effects;
}

const eTerrainEffect* FindTerrainEffect(const eTag& name)
{
    for (const std::unique_ptr<eTerrainEffect>& effect : g_effects)
        if (effect->name == name)
            return effect.get();
    return nullptr;
}

void SpawnTerrainEffect(int kind, eInfo& info)
{
    // An event without a position takes that of its entity; with neither there is no ground to
    // look up.
    if (!info.Has(eInfo::BitPosition)) {
        if (!info.entity)
            return;
        info.SetPosition(info.entity->GetPosition());
    }
    // The fx number is the second byte of the terrain type: 0x0305 gives 3.
    const int fx = (Scene::GetObjectTerrainType(info.position) >> 8) & 0xFF;
    const eTag& name = Scene::GetFxEffect(fx);
    if (name.IsEmpty())
        return;
    const eTerrainEffect* effect = FindTerrainEffect(name);
    if (!effect)
        Core::RaiseFatalErrorFormat(__FILE__, __LINE__, Core::format("Unknown terrain effect : %1%") % name.Str());
    if (kind < EffectBullet || kind > EffectDetonate)
        return;
    const_cast<eTerrainEffect*>(effect)->lists[kind].Execute(info);
}

} // namespace Interaction
