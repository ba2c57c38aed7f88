// The terrain's two readers on any input: a heightmap block either reads
// into a heightmap that answers its queries or ends in a fatal data error;
// a grass map block likewise, its clusters then built over the map. Shared
// by the fuzz targets and the replay of their kept inputs.
#pragma once

#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eSceneGrass.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "io/eIOStreamMemory.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace TerrainFuzz {

inline void RunHeightmap(const uint8_t* data, size_t size)
{
    Scene::LoadBuiltInTerrainTypes();
    std::vector<uint8_t> bytes(data, data + size);
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    eRefPtr<Terrain::eHeightmap> map = eRefPtr<Terrain::eHeightmap>::Adopt(new Terrain::eHeightmap());
    map->name = "fuzz.hmp";
    try {
        map->Read(stream);
    } catch (const std::runtime_error&) {
        Scene::ClearTerrainTypes();
        return;
    }
    Vector3 hit;
    for (float x : {-50.0f, 0.0f, 33.3f, 1000.0f}) {
        map->GetHeight(Vector3(x, x * 0.5f, 0.0f), 0);
        map->GetNormal(Vector3(x, -x, 0.0f), 0);
        map->Intersect(Vector3(x, 0.0f, 500.0f), Vector3(-x, 90.0f, -500.0f), &hit, map->LastLevel());
    }
    int pp = 0, fx = 0;
    map->GetCellTypes({3, 4}, pp, fx);
    Scene::ClearTerrainTypes();
}

inline void RunGrassMap(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    eRefPtr<Scene::Grass::eManager> grass = eRefPtr<Scene::Grass::eManager>::Adopt(new Scene::Grass::eManager());
    try {
        grass->Read(stream, "fuzz.grs");
    } catch (const std::runtime_error&) {
        return;
    }
    grass->IsEmpty();
    grass->UpdateArea({grass->originX, grass->originY, grass->originX + grass->width, grass->originY + grass->height});
}

} // namespace TerrainFuzz
