// Path planning over a small world: the actor fixture's storages over an
// 8192-unit box (which is also the common clipper's world box), the
// built-in terrain types, pather types and obstacle kinds from text, a
// 16 x 16 heightmap of 10-unit cells at the origin whose cells' terrain and
// height classes a test sets, and obstacle areas entered by hand.
#pragma once

#include "tests/entity/TerrainFixture.h"
#include "tests/units/ActorTestSupport.h"

#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Types.h"
#include "core/XRnd.h"
#include "core/eRegistry.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneQuant.h"
#include "scene/eSceneState.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PatherTest {

// "walker" (id 0) and "tank" (id 1): terrain class 1 factor 1, class 7 (road)
// factor 0.5, class 6 (swamp) allowed only for the AI; height class 3 costs 1
// extra, height class 9 is impassable.
inline const char kPathers[] = R"({pathers
  {Profile "walker" {Human} {Radius 0.5}
    {Height 0 0 0 1 0 0 0 0 0 -1 0 0 0 0 0}
    {Terrain "ground" 1 "road" 0.5 "swamp" 1 0}}
  {Profile "tank" {BattleCrusher} {Radius 1}
    {Height 0 0 0 1 0 0 0 0 0 -1 0 0 0 0 0}
    {Terrain "ground" 1 "road" 0.5 "swamp" 1 0}}
})";

class ePatherFixture : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        eRegistry::Reset();
        Scene::LoadBuiltInTerrainTypes();
        Pather::RegisterTypesModule();
        Scene::Clippers().Reset();
        const eBoundingBox2 world(Vector2(-4096.0f, -4096.0f), Vector2(4096.0f, 4096.0f));
        Scene::Clippers().Common().world = world;
        Scene::Clippers().Common().pather = world;
        XRnd::ResetAll();
        LoadTypes(kPathers);
    }
    void TearDown() override
    {
        areas.clear();
        shapes.clear();
        Terrain::ReleaseTerritory();
        Pather::ReleaseTypesModule();
        Scene::Clippers().Reset();
        Scene::ClearTerrainTypes();
        eRegistry::Reset();
        eActorFixture::TearDown();
    }

    void LoadTypes(const std::string& text, const std::string& obstacles = "{obstacles}")
    {
        Put(Pather::kProfilesFile, text);
        Pather::LoadProfiles();
        Obstacles(obstacles);
    }
    // The registry's "obstacles" node from text, then the obstacle table.
    void Obstacles(const std::string& text)
    {
        eRegistry::Reset();
        Put("/set/registry.reg", "{registry " + text + "}");
        eRegistry::Load();
        Pather::LoadObstacles();
    }

    // Flat ground of class 1 (or the given class) over 160 x 160 units.
    void Ground(int terrainClass = 1)
    {
        GroundGrid(16, Flat, [terrainClass](int, int) { return eCellClasses{terrainClass, 0}; });
    }
    // A grid of side x side cells of 10 units from the origin: its heights
    // from the function, each cell's terrain and height classes from the
    // other (class 1, height class 0 without it).
    struct eCellClasses
    {
        int terrain = 1, height = 0;
    };
    using eClassesFn = std::function<eCellClasses(int x, int y)>;
    static float Flat(float, float) { return 0.0f; }
    void GroundGrid(int side, const TerrainTest::eHeightFn& ground, const eClassesFn& classes = nullptr)
    {
        TerrainTest::GroundFrom(side, side, 0.0f, 0.0f, ground);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const eCellClasses cell = classes ? classes(x, y) : eCellClasses{};
                SetCell(x, y, cell.terrain, cell.height);
            }
    }
    void SetCell(int x, int y, int terrainClass, int heightClass)
    {
        Terrain::eHeightmap::Cell& cell = Terrain::GetTerritory()->GetHeightmap().EditLevel(0).At(x, y);
        cell.word = uint16_t((cell.word & 0x07F0) | (terrainClass & 0xF) | (heightClass & 0xF) << 11);
    }

    // An obstacle area of the kind, optionally owned.
    eSpatialArea& AddArea(std::unique_ptr<eBoundingArea> shape, uint8_t kind, eGameEntity* owner = nullptr)
    {
        auto area = std::make_unique<eSpatialArea>();
        area->Init(Scene::GetSpatialStorage(1), shape.get(), 64, 0);
        area->m_level = kind;
        area->m_owner = owner;
        area->SetEnabled(true);
        area->Insert(-1);
        shapes.push_back(std::move(shape));
        areas.push_back(std::move(area));
        return *areas.back();
    }
    eSpatialArea& AddBox(const Vector2& lo, const Vector2& hi, uint8_t kind, eGameEntity* owner = nullptr)
    {
        return AddArea(std::make_unique<eBoundingBox2>(lo, hi), kind, owner);
    }

    static Pather::eAgent Agent(uint8_t type, uint32_t flags = 0)
    {
        Pather::eAgent agent;
        agent.SetType(type);
        agent.flags |= flags;
        return agent;
    }

    std::vector<std::unique_ptr<eBoundingArea>> shapes;
    std::vector<std::unique_ptr<eSpatialArea>> areas;
};

} // namespace PatherTest
