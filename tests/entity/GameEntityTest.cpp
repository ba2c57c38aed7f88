// The game entity: its construction, zone blocks, obstacle and body zones in
// the two storages, motionless detection, simulation starts, extenders,
// obstacles by name, tags with their index, the keyword blocks and the
// writer, and its part of the synchronisation checksum.
#include "GameEntityFixture.h"

#include "core/eCRC32.h"
#include "entity/eArmor.h"
#include "core/eConsoleVar.h"
#include "data/eDDAFunction.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDARequest.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "entity/physics/eStatusBar.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"
#include "io/eIOStreamMemory.h"
#include "render/eCollectState.h"
#include "scene/eSceneSignal.h"

#include <cmath>
#include <functional>
#include <cstring>

using namespace GameEntityTest;
using Zone = eGameEntity::eZone;

namespace {

// An extender that writes down the events it gets and what it reads.
class eRecorder : public Entity::eExtender
{
public:
    explicit eRecorder(uint32_t flags = 0) { m_flags = flags; }
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    eResource* CreateEmpty() const override { return new eRecorder(); }
    eResource* CopyFrom(const eResource& source, int mode) override
    {
        eExtender::CopyFrom(source, mode);
        fixed = static_cast<const eRecorder&>(source).fixed;
        return this;
    }
    void OnAttach() override { Log().push_back("attach"); }
    bool IsFixed() const override { return fixed; }
    void OnEvent(const Entity::eEntityEvent& event) override
    {
        Log().push_back(std::to_string(event.event) + ":" + std::to_string(event.parameter));
    }
    void Load(eSDLReader& reader) override { Log().push_back("read " + std::to_string(reader.ReadInteger())); }

    bool fixed = false;
};

Entity::eExtenderRegistration g_recorder, g_fixed, g_automatic;
Entity::eExtenderAutoRule g_automaticRule;

class GameEntities : public eFixture
{
protected:
    void SetUp() override
    {
        eFixture::SetUp();
        eRecorder::Log().clear();
        // Every event but 11 (the quant): a recorder wants no per-quant calls,
        // and each copy has its own (bit 14 clear).
        Entity::RegisterExtender(g_recorder, "recorder", [] {
            return static_cast<Entity::eExtender*>(new eRecorder(~((1u << 11) | (1u << 14))));
        });
        Entity::RegisterExtender(g_fixed, "fixed", [] {
            auto* e = new eRecorder(1u << 7);
            e->fixed = true;
            return static_cast<Entity::eExtender*>(e);
        });
        Entity::RegisterExtender(g_automatic, "automatic",
                                 [] { return static_cast<Entity::eExtender*>(new eRecorder()); });
        Entity::RegisterAutoExtender(g_automaticRule, "automatic",
                                     [](const eGameEntity& entity) { return entity.GetTags().Contains(eTag("auto")); });
        Entity::GameEntityServices().addPathObstacle = [](const eBoundingObject&, eGameEntity*, uint8_t id) {
            PathIds().push_back(id);
            return int32_t(PathIds().size());
        };
        Entity::GameEntityServices().removePathObstacle = [](int32_t id) { Removed().push_back(id); };
        Entity::GameEntityServices().obstacleClassId = [](const eTag& name) {
            return name == eTag("crate") ? uint8_t(0) : name == eTag("wall") ? uint8_t(1) : uint8_t(255);
        };
        PathIds().clear();
        Removed().clear();
    }
    static std::vector<uint8_t>& PathIds()
    {
        static std::vector<uint8_t> ids;
        return ids;
    }
    static std::vector<int32_t>& Removed()
    {
        static std::vector<int32_t> ids;
        return ids;
    }
    static std::string Def(const std::string& body)
    {
        return "{game_entity {Skeleton {Bone \"b\"}} " + body + "}";
    }
    static std::vector<eSpatialArea*> Query(eSpatialStorage& storage, const eBoundingObject& shape, uint32_t mask)
    {
        eSpatialArea probe(&storage, const_cast<eBoundingObject*>(&shape), 0, mask);
        std::vector<eSpatialArea*> found;
        storage.QueryIntersecting(found, &probe);
        return found;
    }
    static void Quants(eGameEntity& entity, int count)
    {
        for (int i = 0; i < count; ++i) {
            eQuantControl::Instance().RunQuant();
            entity.Quant();
        }
    }
    static std::string Written(eGameEntity& entity, const eGameEntity* prototype)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        writer.PushKeywords(eGameEntity::GameKeywords());
        entity.SaveGameEntityPart(writer, prototype);
        writer.PopKeywords();
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    // Reads blocks of an "Entity" block's content into the entity.
    void ReadInto(eGameEntity& entity, const std::string& text)
    {
        Put("/t/block", text);
        eSDLReader reader(std::string("/t/block"));
        entity.LoadBlocks(reader);
    }
};

// A box volume and its bone: the crate's shape.
const char kCrateVolume[] = "{Volume \"box\" {Bone \"b\"} {Position 0 0 7} {Box 16 16 14}}";

} // namespace

TEST_F(GameEntities, ANewGameEntityAndItsSharedRecord)
{
    eGameEntity entity;
    EXPECT_EQ(entity.GetGameFlags(), 0x40002u);
    EXPECT_EQ(entity.GetKind() & 1, 1);
    EXPECT_EQ(entity.GetObstacleId(), 255);
    EXPECT_FLOAT_EQ(entity.GetOwnMass(), 1.0f);
    EXPECT_TRUE(entity.GetZones().empty());
    EXPECT_TRUE(entity.GetPlaceLink().IsShared());
    EXPECT_TRUE(entity.GetPlacer().IsShared());
    EXPECT_TRUE(entity.GetBoarder().IsShared());
    EXPECT_TRUE(entity.GetExtenders().IsSharedEmpty());
    EXPECT_GE(Entity::eStatusBar::SpriteReferences(), 1);
    const Zone& body = entity.GetBodyZone();
    EXPECT_EQ(body.GetStorageKind(), 1);
    EXPECT_EQ(body.GetMode(), Zone::ModeRotate);
    EXPECT_TRUE(body.IsActive());
    EXPECT_EQ(body.registration.m_typeMask, 1u);
    EXPECT_EQ(body.registration.m_filterMask, 1u) << "bodies find bodies";
    EXPECT_EQ(body.registration.m_flags & 0x2Fu, 37u);
    EXPECT_EQ(body.registration.m_owner, &entity);

    EXPECT_FALSE(entity.HasGeneric());
    entity.SendMessage(eEntity::MsgPrototypeCreated);
    ASSERT_TRUE(entity.HasGeneric());
    const eGameEntity::eGeneric& generic = entity.GetGeneric();
    EXPECT_EQ(generic.simulatorId, eTag("generic"));
    EXPECT_FLOAT_EQ(generic.size, -1.0f);
    EXPECT_FLOAT_EQ(generic.hearingBias, 0.0f);
    EXPECT_TRUE(generic.obstacles.empty());
    EXPECT_EQ(&generic.collider.Get(), &Entity::GetDefaultColliderProfile());
}

TEST_F(GameEntities, ZoneBlocksTheirMasksNamesAndModes)
{
    eGameEntity* prototype = Define("zones", Def(R"(
        {Body {Proper Body Sensible} {Permit Body}}
        {Area "interior_1" {Tag "inside lit"} {Static} {Circle2 {Center 0 0} {Radius 5}}}
        {Area "Interior" {Rotate} {Sphere3 {Center 0 0 1} {Radius 2}}}
        {Obstacle {Circle2 {Radius 3}}}
        {Obstacle "hedge" {Permit} {Tags "green" "-x"} {Obb2 {Extent 4 1}}}
    )"));
    const std::vector<Zone*>& zones = prototype->GetZones();
    ASSERT_EQ(zones.size(), 4u);
    // The body zone took only the masks; it waits inactive for its box.
    const Zone& body = prototype->GetBodyZone();
    EXPECT_EQ(body.registration.m_typeMask, 3u);
    EXPECT_EQ(body.registration.m_filterMask, 1u);
    EXPECT_FALSE(body.IsActive());
    EXPECT_EQ(body.GetLocalShape(), nullptr);

    const Zone& interior = *zones[0];
    EXPECT_TRUE(interior.flags & Zone::FlagInterior);
    EXPECT_EQ(interior.registration.m_typeMask, 0u);
    EXPECT_EQ(interior.registration.m_filterMask, 2u);
    EXPECT_EQ(interior.name, eTag("interior_1"));
    EXPECT_TRUE(interior.tags.Contains(eTag("interior_1")) && interior.tags.Contains(eTag("lit")));
    EXPECT_EQ(interior.GetStorageKind(), 1);
    // A static zone keeps one shape for local and world use.
    EXPECT_EQ(interior.GetWorldShape(), interior.GetLocalShape());
    const Zone& capital = *zones[1];
    EXPECT_FALSE(capital.flags & Zone::FlagInterior);
    EXPECT_EQ(capital.registration.m_filterMask, 0u);
    EXPECT_NE(capital.GetWorldShape(), capital.GetLocalShape());
    EXPECT_EQ(capital.GetWorldShape()->GetType(), BoundingType::Sphere3);
    const Zone& plain = *zones[2];
    EXPECT_EQ(plain.registration.m_typeMask, 0x40u);
    EXPECT_EQ(plain.GetStorageKind(), 2);
    EXPECT_EQ(plain.GetMode(), Zone::ModeMove);
    EXPECT_EQ(plain.registration.m_flags & 0x2Fu, 0u);
    EXPECT_EQ(zones[3]->registration.m_filterMask, 0u);
    EXPECT_TRUE(zones[3]->tags.Contains(eTag("green")));

    struct Case
    {
        const char* zone;
        const char* message;
    };
    const Case cases[] = {
        {"{Obstacle {Proper Body} {Circle2 {Radius 1}}}", "This area mask is not enabled"},
        {"{Area {Permit Obstacle} {Circle2 {Radius 1}}}", "This area mask is not enabled"},
        {"{Body {Proper Glass}}", "unexpected token"},
        {"{Body {Permit Mass}}", "unexpected token"},
        {"{Obstacle \"bare\" {Static}}", "null volume for area"},
        {"{Area}", "null volume for area"},
        {"{Obstacle {Sphere3 {Radius 1}}}", "Expected bounding area"},
        {"{Area {Mass 2}}", "Expected bounding object"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "badzone" + std::to_string(n++);
        Put("/entity/" + name + ".def", Def(std::string("\n") + c.zone));
        Entity::RegisterDefinition("/entity/" + name + ".def");
        EXPECT_FATAL(Entity::FindRawEntity(name), c.message);
        EXPECT_FATAL(Entity::FindRawEntity(name), "line 2");
    }
}

TEST_F(GameEntities, ZonesFollowThePlacementInTheirStorages)
{
    TestSupport::LogCapture log;
    eGameEntity* prototype = Define("crate", Def(std::string(kCrateVolume) + R"(
        {ObstacleId "crate"}
        {Area "yard" {Circle2 {Radius 30}}}
        {Extender "recorder" 0}
    )"));
    eRefPtr<eGameEntity> crate = Make(*prototype);
    eRecorder::Log().clear();
    // Never placed and standing at the origin: only the counter moves.
    crate->Spawn();
    EXPECT_FALSE(crate->HasFlag(eEntity::FlagPositionGiven));
    EXPECT_FALSE(crate->GetBodyZone().IsInStorage());
    EXPECT_EQ(std::count(eRecorder::Log().begin(), eRecorder::Log().end(), "7:3"), 0);
    const int16_t counter = crate->GetPlacementCounter();
    crate->UpdatePlacement(3, 0);
    EXPECT_EQ(crate->GetPlacementCounter(), counter + 1);

    crate->Placement().T = Vector3(200, 100, 0);
    crate->UpdatePlacement(3, 0);
    EXPECT_TRUE(crate->HasFlag(eEntity::FlagPositionGiven));
    EXPECT_EQ(std::count(eRecorder::Log().begin(), eRecorder::Log().end(), "7:3"), 1);
    // The body zone's box measured around the volume, entity-local, placed as a box.
    const Zone& body = crate->GetBodyZone();
    ASSERT_TRUE(body.IsInStorage());
    const auto& box = static_cast<const eBoundingBox3&>(*body.GetWorldShape());
    EXPECT_EQ(body.GetWorldShape()->GetType(), 0x50);
    EXPECT_NEAR(box.min.x, 192, 1e-3f);
    EXPECT_NEAR(box.max.y, 108, 1e-3f);
    EXPECT_NEAR(box.max.z, 14, 1e-3f);
    EXPECT_EQ(crate->GetZones()[0], &body);
    // The measured obstacle outline is in the obstacles' storage at the entity, with its id.
    const Zone* obstacle = crate->FindObstacleZone();
    ASSERT_NE(obstacle, nullptr);
    EXPECT_EQ(obstacle->registration.m_storage, &Obstacles());
    EXPECT_EQ(obstacle->registration.m_level, 0);
    const eBoundingCircle2 here(Vector2(200, 100), 1.0f), there(Vector2(-300, 0), 1.0f);
    EXPECT_EQ(Query(Obstacles(), here, 0x40).size(), 1u);
    EXPECT_TRUE(Query(Obstacles(), there, 0x40).empty());
    const auto found = Query(Main(), here, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->m_owner, crate.Get());

    // Refreshing again without a move leaves every world shape as it was.
    crate->RefreshZones();
    EXPECT_NEAR(box.min.x, 192, 1e-3f);
    // Turned a quarter and moved: the world shapes follow from the local ones.
    Matrix34::SetRotationZ(crate->Placement(), 1.5707964f);
    crate->Placement().T = Vector3(-100, 40, 0);
    crate->UpdatePlacement(2, 0);
    EXPECT_TRUE(Query(Obstacles(), here, 0x40).empty());
    EXPECT_EQ(Query(Obstacles(), eBoundingCircle2(Vector2(-100, 40), 1.0f), 0x40).size(), 1u);
    EXPECT_NEAR(box.min.x, -108, 1e-3f);

    // Switched off by tags, then all zones off: they leave their storages.
    crate->SetZonesActiveByTags(eTags(), false);
    EXPECT_FALSE(body.IsInStorage());
    EXPECT_TRUE(Query(Main(), eBoundingCircle2(Vector2(-100, 40), 1.0f), 1).empty());
    crate->SetZonesActive(true);
    EXPECT_TRUE(body.IsInStorage());
    crate->Finalize();
    EXPECT_FALSE(body.IsInStorage());
    EXPECT_TRUE(Query(Obstacles(), eBoundingCircle2(Vector2(-100, 40), 1.0f), 0x40).empty());
    EXPECT_FALSE(log.Contains("No obstacle ID"));
}

// A hidden entity (an occupant seated inside) stays out of the main storage
// whatever rebuilds its body zone: a loaded game rebuilds it after the seat,
// and signals and sensors query that storage.
TEST_F(GameEntities, AHiddenEntitysRebuiltBodyZoneStaysOutOfTheStorage)
{
    eGameEntity* prototype = Define("crate", Def(kCrateVolume));
    eRefPtr<eGameEntity> crate = Make(*prototype);
    crate->Spawn();
    crate->Placement().T = Vector3(200, 100, 0);
    crate->UpdatePlacement(3, 0);
    const Zone& body = crate->GetBodyZone();
    ASSERT_TRUE(body.IsInStorage());
    const eBoundingCircle2 here(Vector2(200, 100), 1.0f);

    crate->SetInactive(true);
    EXPECT_FALSE(body.IsInStorage());
    crate->RebuildAreas();
    crate->RefreshBodyZone();
    crate->Placement().T = Vector3(210, 100, 0);
    crate->UpdatePlacement(3, 0);
    EXPECT_FALSE(body.IsInStorage());
    EXPECT_TRUE(Query(Main(), eBoundingCircle2(Vector2(210, 100), 1.0f), 1).empty());

    // Shown again, it is back where it stands.
    crate->SetInactive(false);
    EXPECT_TRUE(body.IsInStorage());
    EXPECT_EQ(Query(Main(), eBoundingCircle2(Vector2(210, 100), 1.0f), 1).size(), 1u);
    EXPECT_TRUE(Query(Main(), here, 1).empty());
    crate->Finalize();
}

TEST_F(GameEntities, ObstacleOutlinesByShapeAndHeight)
{
    struct Case
    {
        const char* name;
        const char* body;
        int type; // 0: no obstacle zone
    };
    const Case cases[] = {
        // A long beam: the oriented box is smaller than the circle.
        {"beam", "{Volume \"v\" {Bone \"b\"} {Position 0 0 6} {Box 80 8 12}}", BoundingType::Obb2},
        // A compact cluster: the circle wins.
        {"drum", "{Volume \"v\" {Bone \"b\"} {Position 0 0 6} {Cylinder 6 12}}", BoundingType::Circle2},
        // Wholly below 8 or above 24 units over the ground.
        {"low", "{Volume \"v\" {Bone \"b\"} {Position 0 0 3} {Box 10 10 6}}", 0},
        {"high", "{Volume \"v\" {Bone \"b\"} {Position 0 0 30} {Box 10 10 8}}", 0},
        {"low_ignored", "{Props \"obstacle_ignore_height\"} {Volume \"v\" {Bone \"b\"} {Position 0 0 3} {Box 10 10 6}}",
         BoundingType::Obb2},
        // Reaching from 7 to 25: inside the band at both ends.
        {"tall", "{Volume \"v\" {Bone \"b\"} {Position 0 0 16} {Box 10 10 18}}", BoundingType::Obb2},
        {"none", "{Volume \"v\" {Bone \"b\"} {Position 0 0 6} {Box 10 10 12} {able {obstacle 0}}}", 0},
    };
    for (const Case& c : cases) {
        eRefPtr<eGameEntity> entity = Spawn(*Define(c.name, Def(c.body)), Vector3(50, 50, 0));
        const Zone* zone = entity->FindObstacleZone();
        EXPECT_TRUE(entity->HasGameFlag(eGameEntity::FlagObstacleFromVolumes)) << c.name;
        if (!c.type) {
            EXPECT_EQ(zone, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(zone, nullptr) << c.name;
        EXPECT_EQ(zone->GetLocalShape()->GetType(), c.type) << c.name;
        EXPECT_EQ(zone->GetMode(), Zone::ModeRotate) << c.name;
        EXPECT_TRUE(zone->IsInStorage()) << c.name;
        if (std::string(c.name) == "beam") {
            // The box spans the beam's length along the entity's axis, around the entity.
            const auto& box = static_cast<const eBoundingObb2&>(*zone->GetWorldShape());
            EXPECT_NEAR(std::fabs(box.axis.x), 1.0f, 1e-4f);
            EXPECT_NEAR(box.halfLength, 40.0f, 1e-3f);
            EXPECT_NEAR(box.halfWidth, 4.0f, 1e-3f);
            EXPECT_NEAR(box.center.x, 50.0f, 1e-3f);
            EXPECT_NEAR(box.center.y, 50.0f, 1e-3f);
        }
    }
}

TEST_F(GameEntities, TheSizeIsMeasuredFromTheSeenVolumesElseFromTheContactOnes)
{
    // The size is the farthest point from the entity's upright axis, in its
    // own frame; a far volume of the other kind shows which ones were read.
    const std::string farContact = "{Volume \"far\" {Bone \"b\"} {Position 60 0 0} {Box 4 4 4} {able clear {contact}}}";
    const std::string farBullet = "{Volume \"far\" {Bone \"b\"} {Position 60 0 0} {Box 4 4 4} {able clear {bullet}}}";
    struct Case
    {
        const char* name;
        std::string body;
        float size;
    };
    const Case cases[] = {
        {"seen_first", "{Volume \"v\" {Bone \"b\"} {Position 0 0 5} {Box 10 6 10} {able clear {visible}}}" + farContact,
         std::sqrt(25.0f + 9.0f)},
        {"height_not_counted", "{Volume \"v\" {Bone \"b\"} {Position 0 0 50} {Box 2 2 100} {able clear {visible}}}",
         std::sqrt(2.0f)},
        {"contact_else", "{Volume \"v\" {Bone \"b\"} {Position 20 0 0} {Box 4 4 4} {able clear {contact}}}" + farBullet,
         std::sqrt(22.0f * 22.0f + 4.0f)},
        {"neither", farBullet, 10.0f},
    };
    for (const Case& c : cases) {
        eGameEntity* prototype = Define(c.name, Def(c.body));
        eRefPtr<eGameEntity> entity = Spawn(*prototype, Vector3(50, 70, 0));
        EXPECT_NEAR(entity->GetSize(), c.size, 1e-4f) << c.name;
        // Turned and moved, a second of the kind keeps the measure.
        eRefPtr<eGameEntity> turned = Make(*prototype);
        Matrix34::SetRotationZ(turned->Placement(), 1.0f);
        turned->Placement().T = Vector3(-300, 40, 0);
        turned->Spawn();
        EXPECT_NEAR(turned->GetSize(), c.size, 1e-4f) << c.name;
    }
}

TEST_F(GameEntities, SixMotionlessQuantsMakeAnEntityStaticAndItsObstaclesEnterThePathNetwork)
{
    eGameEntity* prototype = Define("still", Def(std::string(kCrateVolume) + "{ObstacleId \"wall\"} {ForceQuantable}"));
    eRefPtr<eGameEntity> entity = Spawn(*prototype, Vector3(10, 10, 0));
    ASSERT_TRUE(entity->HasFlag(eEntity::FlagQuantWanted));
    EXPECT_FALSE(entity->IsStatic());
    EXPECT_TRUE(PathIds().empty());
    Quants(*entity, 1); // takes the counter
    Quants(*entity, 5);
    EXPECT_EQ(entity->GetMotionlessTime(), 100);
    EXPECT_FALSE(entity->IsStatic());
    Quants(*entity, 1);
    EXPECT_EQ(entity->GetMotionlessTime(), 120);
    EXPECT_TRUE(entity->IsStatic());
    ASSERT_EQ(PathIds().size(), 1u);
    EXPECT_EQ(PathIds()[0], 1); // the class "wall"
    EXPECT_TRUE(entity->HasGameFlag(eGameEntity::FlagPathObstaclesIn));
    // Moving again: an entity that wants per-quant calls is no longer static.
    entity->Placement().T.x += 5;
    entity->UpdatePlacement(1, 0);
    EXPECT_FALSE(entity->IsStatic());
    EXPECT_EQ(Removed().size(), 1u);
    Quants(*entity, 1);
    EXPECT_EQ(entity->GetMotionlessTime(), 0);

    // One that wants no calls became static at its refresh and stays so.
    eRefPtr<eGameEntity> idle = Spawn(*Define("idle", Def(kCrateVolume)), Vector3(-40, 10, 0));
    EXPECT_FALSE(idle->HasFlag(eEntity::FlagQuantWanted));
    EXPECT_TRUE(idle->IsStatic());
    const size_t entered = PathIds().size();
    idle->Placement().T.x += 5;
    idle->UpdatePlacement(1, 0);
    EXPECT_TRUE(idle->IsStatic());
    EXPECT_EQ(PathIds().size(), entered + 1);
}

TEST_F(GameEntities, SimulationStartsWithTheSimulatorByNameAndStopsOnTheGround)
{
    TestSupport::LogCapture log;
    eGameEntity* prototype = Define("loose", Def(std::string(kCrateVolume) + "{Simulation {Able}} {SimulatorId \"GRENADE\"} {Mass 3}"));
    eRefPtr<eGameEntity> entity = Spawn(*prototype, Vector3(10, 10, 0));
    EXPECT_EQ(entity->GetSimulator(), nullptr);
    ASSERT_TRUE(entity->StartSimulation(true, "test"));
    EXPECT_TRUE(entity->HasGameFlag(eGameEntity::FlagSimulating | eGameEntity::FlagStartedOnRequest));
    EXPECT_FALSE(entity->IsGrounded());
    ASSERT_NE(entity->GetSimulator(), nullptr);
    EXPECT_STREQ(entity->GetSimulator()->GetName(), "grenade");
    EXPECT_FLOAT_EQ(entity->GetSimulator()->GetMass(), 3.0f);
    // The centre of mass is the crate volume's middle, 7 units up.
    EXPECT_NEAR(Vector3::Distance(entity->GetSimulator()->GetComPosition(), Vector3(10, 10, 7)), 0.0f, 1e-5f);
    EXPECT_EQ(entity->GetVelocity(), Vector3());
    EXPECT_TRUE(entity->HasFlag(eEntity::FlagQuantWanted));
    // Sunk into the ground, it stops and settles the middle of its ground
    // contact points onto the terrain.
    entity->Placement().T.z = -30;
    entity->UpdatePlacement(1, 1);
    entity->StopSimulation();
    EXPECT_FALSE(entity->IsSimulating());
    EXPECT_NEAR(entity->GetPosition().z, -7, 1e-3f);

    eGameEntity* bare = Define("bare", Def("{Simulation {Able}}"));
    eRefPtr<eGameEntity> empty = Spawn(*bare, Vector3(1, 1, 0));
    empty->StartSimulation(false, "test");
    EXPECT_TRUE(log.Contains("Simulating entity without volumes : bare{", 2));
    // A definition that may not simulate does not start.
    eRefPtr<eGameEntity> fixedInPlace = Spawn(*Define("fixed_in_place", Def(kCrateVolume)), Vector3(2, 2, 0));
    EXPECT_FALSE(fixedInPlace->StartSimulation(false, "test"));
    // An unknown simulator is an error of the definition that names it.
    Put("/entity/odd.def", Def("{SimulatorId \"rocket\"} {Simulation {Able}}"));
    Entity::RegisterDefinition("/entity/odd.def");
    EXPECT_FATAL(Entity::FindRawEntity("odd"), "unknown simulator 'rocket'\nfile \"/entity/odd.def\"");
}

TEST_F(GameEntities, ChecksumPartHas42BytesAnd78WhileSimulating)
{
    eGameEntity* prototype = Define("sync", Def(std::string(kCrateVolume) + "{Simulation {Able}}"));
    eRefPtr<eGameEntity> entity = Spawn(*prototype, Vector3(10, 20, 0));
    entity->SetSlotId(7);
    // What the part must hold, byte for byte.
    auto expected = [&](bool withName) {
        eSyncer syncer;
        size_t total = 0;
        auto add = [&](const void* p, size_t n) {
            syncer.Add(p, n);
            total += n;
        };
        if (withName) {
            const uint32_t n = 5;
            add(&n, 4);
            add("sync", 5);
        }
        const int16_t counter = entity->GetPlacementCounter();
        add(&counter, 2);
        entity->eEntity::SerializeState(syncer);
        total += 10;
        const int16_t still = entity->GetMotionlessCounter();
        const int32_t time = entity->GetMotionlessTime();
        const int32_t simulation = (entity->IsSimulating() ? 1 : 0) | 2;
        const int32_t stationary = entity->IsStatic() ? 1 : 0;
        add(&still, 2);
        add(&time, 4);
        add(&simulation, 4);
        add(&stationary, 4);
        add(entity->GetInteraction()->flags.Bytes(), 16);
        if (entity->IsSimulating()) {
            for (const Vector3& v : {entity->GetSimulator()->GetVelocity(), entity->GetSimulator()->GetAngularVelocity(),
                                     entity->GetSimulator()->GetComPosition()}) {
                const float f[3] = {v.x, v.y, v.z};
                add(f, 12);
            }
        }
        return std::make_pair(syncer.GetCrc(), total);
    };
    // The handler is made by the first checksum.
    EXPECT_EQ(entity->GetInteraction(), nullptr);
    eSyncer first;
    entity->SerializeState(first);
    ASSERT_NE(entity->GetInteraction(), nullptr);
    EXPECT_EQ(first.GetCrc(), expected(false).first);
    EXPECT_EQ(expected(false).second, 42u);

    for (int level : {0, 1, 2, 3}) {
        Entity::mp_syncLevel.value = level;
        eSyncer syncer;
        entity->SerializeState(syncer);
        EXPECT_EQ(syncer.GetCrc(), expected(level == 0 || level >= 3).first) << level;
    }
    Entity::mp_syncLevel.value = 1;

    ASSERT_TRUE(entity->StartSimulation(false, "test"));
    entity->GetSimulator()->SetVelocity(Vector3(1.5f, 0, -2));
    eSyncer moving;
    entity->SerializeState(moving);
    EXPECT_EQ(moving.GetCrc(), expected(false).first);
    EXPECT_EQ(expected(false).second, 78u);

    static std::vector<std::string> lines;
    lines.clear();
    eSyncer::SetTraceSink([](const std::string& line) { lines.push_back(line); });
    Entity::mp_syncLevel.value = 3;
    eSyncer traced;
    entity->SerializeState(traced);
    eSyncer::SetTraceSink(nullptr);
    Entity::mp_syncLevel.value = 1;
    ASSERT_EQ(lines.size(), 2u + 3u + 5u + 3u);
    EXPECT_EQ(lines[0], "eGameEntitySerialize(704) ResourceID().c_str() = sync\r\n");
    char counter[16];
    const int16_t c = entity->GetPlacementCounter();
    std::snprintf(counter, sizeof counter, "<%02X%02X>", unsigned(uint8_t(c)), unsigned(uint8_t(uint16_t(c) >> 8)));
    EXPECT_EQ(lines[1], std::string("eGameEntitySerialize(706) bin(placementFrame) = ") + counter + "\r\n");
    EXPECT_EQ(lines[2], "eEntitySerialize(545) id = 7\r\n");
    const int16_t still = entity->GetMotionlessCounter();
    EXPECT_EQ(lines[5], "eGameEntitySerialize(709) bin(motionless.frame) = " + eSyncer::BinaryText(&still, 2) + "\r\n");
    EXPECT_EQ(lines[7], "eGameEntitySerialize(711) simulation = 3\r\n");
    EXPECT_EQ(lines[8], std::string("eGameEntitySerialize(712) stationary = ") + (entity->IsStatic() ? "1" : "0") + "\r\n");
    EXPECT_EQ(lines[9], "eGameEntitySerialize(713) bin(Interaction().flags) = <00000000000000000000000000000000>\r\n");
    EXPECT_EQ(lines[10], "eGameEntitySerialize(717) sbody->Velocity() = 1.5 0 -2\r\n");
    EXPECT_EQ(lines[12], "eGameEntitySerialize(719) sbody->ComPosition() = 10 20 7\r\n");
}

TEST_F(GameEntities, TagsKeepTheSceneIndexInOrder)
{
    eGameEntity* prototype = Define("tagged", Def("{Tag \"supply crate\"}"));
    eGameEntity* plain = Define("plain", Def(""));
    static int modifiers = 0;
    modifiers = 0;
    Entity::GameEntityServices().applyModifiers = [](eGameEntity&) { ++modifiers; };
    eRefPtr<eGameEntity> a = Spawn(*prototype, Vector3(1, 1, 0));
    eRefPtr<eGameEntity> b = Spawn(*plain, Vector3(2, 2, 0));
    eRefPtr<eGameEntity> c = Spawn(*prototype, Vector3(3, 3, 0));
    EXPECT_EQ(Scene::TaggedEntities(), (std::vector<eGameEntity*>{a.Get(), c.Get()}));
    eTags supply;
    supply.Parse("supply", ' ');
    b->SetTags(supply);
    EXPECT_EQ(modifiers, 1);
    EXPECT_EQ(Scene::FindEntitiesByTags(eTags()), (std::vector<eGameEntity*>{a.Get(), c.Get(), b.Get()}));
    eTags both;
    both.Parse("crate supply", ' ');
    EXPECT_EQ(Scene::FindEntitiesByTags(both), (std::vector<eGameEntity*>{a.Get(), c.Get()}));
    EXPECT_EQ(Scene::FindEntitiesByTag(eTag("supply")).size(), 3u);
    // The same tags in the same order change nothing; another order replaces
    // the set and runs the modifiers, the index order stays.
    eTags same = a->GetTags();
    a->SetTags(same);
    EXPECT_EQ(modifiers, 1);
    eTags reordered;
    reordered.Parse("crate supply", ' ');
    a->SetTags(reordered);
    EXPECT_EQ(modifiers, 2);
    EXPECT_EQ(a->GetTags()[0], eTag("crate"));
    EXPECT_EQ(Scene::TaggedEntities()[0], a.Get());
    // Emptied: gone from every later result.
    a->SetTags(eTags());
    EXPECT_EQ(Scene::FindEntitiesByTags(eTags()), (std::vector<eGameEntity*>{c.Get(), b.Get()}));
    eTags all;
    Scene::CollectEntityTags(all);
    EXPECT_EQ(all.Join(' '), "supply crate");
    c.Reset();
    EXPECT_EQ(Scene::TaggedEntities(), (std::vector<eGameEntity*>{b.Get()}));
}

// Every write that empties the tags without SetTags (the editor's "tags",
// a "Tags" block with "clear", a copy from an untagged entity) takes the
// entity out of the index, and a destroyed entity is never left in it.
TEST_F(GameEntities, AnEntityWhoseTagsWereEmptiedOtherwiseLeavesTheIndex)
{
    DDA::ResetTypeRegistry();
    DDA::RegisterDataTypes();
    struct eTypesBack
    {
        ~eTypesBack() { DDA::ResetTypeRegistry(); }
    } typesBack;
    eGameEntity* prototype = Define("tagged", Def("{Tag \"supply crate\"}"));
    eGameEntity* plain = Define("plain", Def(""));
    const std::vector<std::pair<const char*, std::function<void(eGameEntity&)>>> ways = {
        {"the editor's property",
         [](eGameEntity& entity) {
             DDA::ePropertyPath property("tags");
             property.SetTrailing(false);
             DDA::eValue packed;
             DDA::Pack(std::string(), packed);
             DDA::SetProperty(entity, property, packed, DDA::TypeOf<std::string>());
         }},
        {"a Tags block", [this](eGameEntity& entity) { ReadInto(entity, "{Tags clear}"); }},
        {"a copy", [plain](eGameEntity& entity) { entity.CopyFrom(*plain, eResource::AcquireCopy); }},
    };
    for (const auto& [way, empty] : ways) {
        eRefPtr<eGameEntity> entity = Spawn(*prototype, Vector3(1, 1, 0));
        ASSERT_EQ(Scene::TaggedEntities(), (std::vector<eGameEntity*>{entity.Get()})) << way;
        empty(*entity);
        EXPECT_TRUE(entity->GetTags().IsEmpty()) << way;
        EXPECT_TRUE(Scene::TaggedEntities().empty()) << way;
        entity.Reset();
        EXPECT_TRUE(Scene::TaggedEntities().empty()) << way;
    }
}

TEST_F(GameEntities, ObstaclesByNameFromTheDefinitionsTable)
{
    TestSupport::LogCapture log;
    eGameEntity* prototype = Define("gate", Def(std::string(kCrateVolume) + R"(
        {ObstacleId "wall"} {ObstacleId "crate" "open"} {ObstacleId "unknown" "broken"} {ObstacleId "wall" "open"}
    )"));
    const std::vector<eGameEntity::eObstacleEntry>& table = prototype->GetGeneric().obstacles;
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].name, eTag::Empty());
    EXPECT_EQ(table[0].id, 1);
    EXPECT_EQ(table[1].name, eTag("open"));
    EXPECT_EQ(table[1].id, 1); // the later entry of that name set its id
    eRefPtr<eGameEntity> gate = Spawn(*prototype, Vector3(5, 5, 0));
    EXPECT_EQ(gate->GetObstacleId(), 1);
    EXPECT_EQ(gate->FindObstacleZone()->registration.m_level, 1);
    gate->SetObstacle(eTag("broken"));
    gate->SetObstacle(eTag("broken"));
    EXPECT_EQ(gate->GetObstacleId(), 1);
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text.find("Obstacle \"broken\" not defined in gate{0xffff}") != std::string::npos;
    EXPECT_EQ(warnings, 2);
    const size_t before = log.Lines().size();
    gate->SetObstacle(eTag::Empty());
    EXPECT_EQ(log.Lines().size(), before);

    // An obstacle zone without an id is reported once it enters play.
    Spawn(*Define("anonymous", Def(kCrateVolume)), Vector3(9, 9, 0));
    EXPECT_TRUE(log.Contains("No obstacle ID in anonymous{0xffff}", 2));
}

TEST_F(GameEntities, ExtendersByNameWithTheirEventsAndBlocks)
{
    TestSupport::LogCapture log;
    eGameEntity* prototype = Define("gadget", Def(R"({Extender "recorder" 5} {Extender "fixed" 6} {Tag "auto"})"));
    // The automatic kind was asked at the end of the description.
    ASSERT_EQ(prototype->GetExtenders().Members().size(), 3u);
    EXPECT_NE(prototype->FindExtender(eTag("automatic")), nullptr);
    EXPECT_FATAL(prototype->GetOrCreateExtender(eTag("missing")), "Extender not found");
    eRecorder::Log().clear();
    eRefPtr<eGameEntity> gadget = Make(*prototype);
    EXPECT_EQ(gadget->FindExtender(eTag("recorder"))->GetOwner(), gadget.Get());
    EXPECT_NE(gadget->FindExtender(eTag("recorder")), prototype->FindExtender(eTag("recorder")));
    // An instance's block: an extender it has is read as it is, even fixed; an
    // unknown or a fixed one it lacks is skipped with a warning.
    ReadInto(*gadget, R"({Extender "recorder" 7} {Extender "fixed" 8} {Extender "nothing" 9})");
    EXPECT_TRUE(log.Contains("Extender \"nothing\" not found", 2));
    eRefPtr<eGameEntity> plain = Make(*Define("plainer", Def("")));
    ReadInto(*plain, R"({Extender "fixed" 3} {Extender "recorder" 4})");
    EXPECT_TRUE(log.Contains("Fixed extender \"fixed\" missed in raw entity \"plainer\"", 2));
    ASSERT_EQ(plain->GetExtenders().Members().size(), 1u);
    const std::vector<std::string> reads(eRecorder::Log().begin(), eRecorder::Log().end());
    EXPECT_NE(std::find(reads.begin(), reads.end(), "read 7"), reads.end());
    EXPECT_NE(std::find(reads.begin(), reads.end(), "read 8"), reads.end());
    EXPECT_NE(std::find(reads.begin(), reads.end(), "read 4"), reads.end());
    EXPECT_EQ(std::find(reads.begin(), reads.end(), "read 3"), reads.end());

    // Events reach only the extenders whose mask has their bit; nothing wants the quant.
    eRecorder::Log().clear();
    gadget->Placement().T = Vector3(30, 30, 0);
    gadget->Spawn();
    gadget->Quant();
    EXPECT_FALSE(gadget->WantsQuant());
    const std::vector<std::string>& events = eRecorder::Log();
    EXPECT_NE(std::find(events.begin(), events.end(), "0:0"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "7:3"), events.end());
    EXPECT_EQ(std::find(events.begin(), events.end(), "11:0"), events.end());
    // The fixed extender wants only event 7: two recorders and it had it.
    EXPECT_EQ(std::count(events.begin(), events.end(), "7:3"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "0:0"), 1);
}

TEST_F(GameEntities, KeywordBlocksOfDefinitionsAndSceneBlocks)
{
    TestSupport::LogCapture log;
    eGameEntity* prototype = Define("kinds", Def(R"(
        {Props "heavy" "steel"} {HearingBias -2.5} {Collider "debris"} {Mass 12.5}
        {Explosive} {Impregnability HARMLESS} {PillarFallen} {Discovered 0} {Examined}
        {DisableObstacles}
        {Armor {Setting "hull" {Thickness 3}}} {Placer {Place "seat"}} {Boarder {Node "hull"}} {Interaction {Flags "x"}}
    )"));
    const eGameEntity::eGeneric& generic = prototype->GetGeneric();
    EXPECT_TRUE(generic.props.Contains(eTag("heavy")));
    EXPECT_TRUE(generic.props.Contains(eTag("kinds"))); // the definition name joins the Props
    EXPECT_FLOAT_EQ(generic.hearingBias, 50.0f);
    EXPECT_EQ(generic.collider.Get().name, eTag("debris"));
    EXPECT_FLOAT_EQ(prototype->GetOwnMass(), 12.5f);
    EXPECT_TRUE(prototype->HasGameFlag(eGameEntity::FlagExplosive));
    EXPECT_EQ(prototype->GetImpregnability(), 1);
    EXPECT_TRUE(prototype->HasGameFlag(eGameEntity::FlagPillarFallen));
    EXPECT_FALSE(prototype->HasGameFlag(eGameEntity::FlagDiscovered));
    EXPECT_TRUE(prototype->HasGameFlag(eGameEntity::FlagExamined));
    EXPECT_TRUE(prototype->HasGameFlag(eGameEntity::FlagObstaclesOff));
    // The placer is read; its places stand in the prototype.
    ASSERT_EQ(prototype->GetPlacer().GetPlaces().size(), 1u);
    EXPECT_EQ(prototype->GetPlacer().GetPlaces()[0].name, eTag("seat"));
    EXPECT_FALSE(log.Contains("Placer block skipped"));
    // The interaction block is the handler's state.
    ASSERT_NE(prototype->GetInteraction(), nullptr);
    EXPECT_TRUE(prototype->GetInteraction()->flags.Test(eInteractionFlags::Find(eTag("x"))));
    // The armour is read: one setting, every side 3.
    ASSERT_NE(prototype->GetOwnArmor(), nullptr);
    ASSERT_EQ(prototype->GetOwnArmor()->settings.size(), 1u);
    EXPECT_FLOAT_EQ(prototype->GetOwnArmor()->settings[0].thickness[3], 3.0f);
    EXPECT_FALSE(log.Contains("Armor block skipped"));
    // The boarder's graph is read.
    ASSERT_EQ(prototype->GetBoarder().GetNodes().size(), 1u);
    EXPECT_EQ(prototype->GetBoarder().GetNodes()[0].name, eTag("hull"));

    Define("lost", Def("{Collider \"bouncy\"}"));
    EXPECT_TRUE(log.Contains("collider profile 'bouncy' not found", 2));
    EXPECT_EQ(static_cast<eGameEntity*>(Entity::FindRawEntity("lost"))->GetGeneric().collider.Get().name,
              eTag("default"));

    struct Case
    {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"{Impregnability total}", "Unknown impregnability"},
        {"{Simulation {Speed 3}}", "unexpected token"},
        {"{Simulation {Mass 3}}", "unexpected token"},
        {"{Proper Body}", "unexpected token"},
        {"{DefaultMaterial \"steel\"}", "unexpected token"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "badkey" + std::to_string(n++);
        Put("/entity/" + name + ".def", Def(std::string("\n") + c.body));
        Entity::RegisterDefinition("/entity/" + name + ".def");
        EXPECT_FATAL(Entity::FindRawEntity(name), c.message);
        EXPECT_FATAL(Entity::FindRawEntity(name), "line 2");
    }
}

TEST_F(GameEntities, ASimulatingEntityIsSavedAndRestartsWithItsVelocities)
{
    eGameEntity* prototype = Define("mover", Def(std::string(kCrateVolume) + "{Area \"hatch\" {Circle2 {Radius 4}}}"));
    eRefPtr<eGameEntity> entity = Spawn(*prototype, Vector3(40, 40, 0));
    entity->SetSlotId(12);
    entity->SetImpregnability(2);
    entity->SetDiscovered(false);
    entity->SetZonesActiveByTags([] {
        eTags t;
        t.Insert(eTag("hatch"));
        return t;
    }(),
                                 false);
    // Outside a saved game nothing of the run-time state is written.
    const std::string written = Written(*entity, prototype);
    EXPECT_NE(written.find("{Volume \"box\" {able}}"), std::string::npos) << written;
    EXPECT_NE(written.find("{Impregnability full}"), std::string::npos) << written;
    EXPECT_NE(written.find("{Discovered 0}"), std::string::npos) << written;
    EXPECT_NE(written.find("{AreaDisable \"hatch\"}"), std::string::npos) << written;
    EXPECT_EQ(written.find("Simulation"), std::string::npos) << written;
    EXPECT_EQ(written.find("Interaction"), std::string::npos) << written;

    // In a saved game a simulating entity writes its state and velocities.
    eRefPtr<eGameEntity> loose = Spawn(*Define("loose_mover", Def(std::string(kCrateVolume) + "{Simulation {Able}}")),
                                       Vector3(60, 40, 0));
    loose->SetSlotId(13);
    ASSERT_TRUE(loose->StartSimulation(false, "test"));
    loose->GetSimulator()->SetVelocity(Vector3(1, 2, 3));
    loose->GetSimulator()->SetAngularVelocity(Vector3(0, 0, 0.5f));
    // Half-way to its next rest check, armed, and a little off the rounded
    // position: a save keeps all of it exactly.
    Matrix34 previous;
    Matrix34::Translation(previous, {59.5f, 40.25f, 1.0f});
    loose->GetSimulator()->GetBody().SetRestPhase(312.5f, true, previous);
    loose->Placement().T = Vector3(60.0031f, 39.9987f, 0.0f);
    loose->UpdatePlacement(1, 0);
    const Physics::CRigidBody::State before = loose->GetSimulator()->GetBody().GetState();
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string saved = Written(*loose, static_cast<eGameEntity*>(Entity::FindRawEntity("loose_mover")));
    Scene::SetSaveContentMask(0);
    EXPECT_NE(saved.find("{Simulation {State 1}{Velocity 1 2 3 0 0 0.5}{Body "), std::string::npos) << saved;
    // Then the entity's placement as it stands, to the bit.
    EXPECT_NE(saved.find("{Rest 312.5 1 1 0 0 0 1 0 0 0 1 59.5 40.25 1 0}{Placed 1 0 0 0 1 0 0 0 1 60.0031 39.9987 0}}"),
              std::string::npos)
        << saved;
    // The empty interaction block leaves nothing behind.
    EXPECT_EQ(saved.find("Interaction"), std::string::npos) << saved;

    // Read back into a fresh copy with the same id: it restarts moving with them.
    eRefPtr<eGameEntity> restored = Make(*static_cast<eGameEntity*>(Entity::FindRawEntity("loose_mover")));
    restored->SetSlotId(13);
    ReadInto(*restored, saved);
    EXPECT_EQ(eGameEntity::RestoredVelocityCount(), 1u);
    // The saved Position, rounded to hundredths.
    restored->Placement().T = Vector3(60, 40, 0);
    restored->Spawn();
    ASSERT_TRUE(restored->IsSimulating());
    EXPECT_EQ(restored->GetSimulator()->GetVelocity(), Vector3(1, 2, 3));
    EXPECT_EQ(restored->GetSimulator()->GetAngularVelocity(), Vector3(0, 0, 0.5f));
    // The body goes on from where it was, not from the rounded position.
    const Physics::eRigidBody& body = restored->GetSimulator()->GetBody();
    EXPECT_EQ(body.GetState().com, before.com);
    EXPECT_EQ(body.GetState().orientation.w, before.orientation.w);
    EXPECT_EQ(restored->GetPosition(), Vector3(60.0031f, 39.9987f, 0.0f));
    EXPECT_FLOAT_EQ(body.GetRestTimer(), 312.5f);
    EXPECT_TRUE(body.IsRestCheckArmed());
    EXPECT_EQ(body.GetRestPlacement().T, previous.T);
    // A Position edited in the file stands: the unrounded one is not taken.
    eRefPtr<eGameEntity> moved = Make(*static_cast<eGameEntity*>(Entity::FindRawEntity("loose_mover")));
    moved->SetSlotId(13);
    ReadInto(*moved, saved);
    moved->Placement().T = Vector3(90, 40, 0);
    moved->Spawn();
    ASSERT_TRUE(moved->IsSimulating());
    EXPECT_NEAR(moved->GetPosition().x, 90.0f, 1e-4f);
    eGameEntity::ClearRestoredVelocities();

    // Only {State 1}: it restarts with the carrier's velocity and no spin.
    eRefPtr<eGameEntity> bare = Make(*static_cast<eGameEntity*>(Entity::FindRawEntity("loose_mover")));
    ReadInto(*bare, "{Simulation {State 1}}");
    bare->Placement().T = Vector3(80, 40, 0);
    bare->Spawn();
    ASSERT_TRUE(bare->IsSimulating());
    EXPECT_EQ(bare->GetSimulator()->GetVelocity(), Vector3());

    // Read back, the first entity's written part gives the same flags.
    eRefPtr<eGameEntity> copy = Make(*prototype);
    ReadInto(*copy, written);
    EXPECT_EQ(copy->GetImpregnability(), 2);
    EXPECT_FALSE(copy->HasGameFlag(eGameEntity::FlagDiscovered));
    EXPECT_FALSE(copy->FindZone(eTag("hatch"))->IsActive());
}

TEST_F(GameEntities, RenderPublishesNothingAtZeroOpacityAndResetsTheContext)
{
    eGameEntity* prototype = Define("shown", Def("{Extender \"recorder\" 0}"));
    eRefPtr<eGameEntity> entity = Make(*prototype);
    eRecorder::Log().clear();
    entity->SetOpacity(0);
    entity->Render(nullptr);
    EXPECT_TRUE(eRecorder::Log().empty());
    static const eEntity* highlighted = nullptr;
    highlighted = entity.Get();
    Entity::GameEntityServices().highlightedEntity = [](int& value, std::string& name) {
        value = 3;
        name = "crate";
        return highlighted;
    };
    struct eWatcher : Entity::eExtender
    {
        eWatcher() { m_flags = 1u << 12; }
        void OnEvent(const Entity::eEntityEvent& event) override
        {
            if (event.event == 12)
                seen = Entity::DrawContext();
        }
        Entity::eDrawContext seen;
    };
    auto* watcher = new eWatcher();
    watcher->SetName(eTag("watcher"));
    entity->GetOrCreateExtender(eTag("recorder"));
    entity->GetExtenders().Add(watcher, true);
    entity->SetOpacity(255);
    entity->Render(nullptr);
    EXPECT_EQ(watcher->seen.highlightValue, 3);
    EXPECT_EQ(watcher->seen.highlightName, "crate");
    EXPECT_EQ(std::count(eRecorder::Log().begin(), eRecorder::Log().end(), "12:0"), 1);
    EXPECT_EQ(Entity::DrawContext().highlightValue, -1);
    EXPECT_TRUE(Entity::DrawContext().highlightName.empty());
    EXPECT_EQ(Render::CollectState().highlightColour, 0u);
}

TEST_F(GameEntities, OverlapsRaiseTheirCheckUntilAQuantWithoutReport)
{
    eGameEntity* prototype = Define("touchy", Def("{Volume \"skin\" {Bone \"b\"} {Sphere 3} {able {overlap}}}"));
    eRefPtr<eGameEntity> entity = Spawn(*prototype, Vector3(5, 5, 0));
    EXPECT_FALSE(entity->WantsQuant());
    Entity::eVolume& skin = *entity->GetVolumes().Items()[0];
    skin.Overlap(nullptr);
    EXPECT_EQ(skin.GetState() & 3, 3);
    EXPECT_TRUE(entity->WantsQuant());
    EXPECT_TRUE(entity->HasFlag(eEntity::FlagQuantWanted));
    entity->Quant(); // reported this quant: still overlapping
    EXPECT_EQ(skin.GetState() & 3, 1);
    EXPECT_TRUE(entity->WantsQuant());
    entity->Quant(); // no report: the overlap ends
    EXPECT_EQ(skin.GetState() & 3, 0);
    EXPECT_FALSE(entity->WantsQuant());
    EXPECT_FALSE(entity->HasFlag(eEntity::FlagQuantWanted));
}

TEST_F(GameEntities, TheFinalRemovalDeliversAndLeavesTheMovingRegistryEvenWhenExplosive)
{
    static int registry = 0;
    registry = 0;
    Entity::GameEntityServices().leaveMovingRegistry = [](eGameEntity&) { ++registry; };
    eRefPtr<eGameEntity> bomb = Spawn(*Define("bomb", Def("{Explosive}")), Vector3(3, 3, 0));
    bomb->LeaveMovingRegistry();
    EXPECT_EQ(registry, 0);
    struct eCounter : Entity::Delivery::eReceiver
    {
        void OnDelivery(const Entity::Delivery::eEvent& event) override { masks.push_back(event.mask); }
        std::vector<uint32_t> masks;
    } counter;
    bomb->Add(4, &counter);
    bomb->SetInactive(true);
    bomb->Finalize();
    EXPECT_EQ(registry, 1);
    EXPECT_EQ(counter.masks, (std::vector<uint32_t>{7}));
    bomb->Remove(&counter);
    // A plain one leaves when asked.
    eRefPtr<eGameEntity> crate = Spawn(*Define("crate2", Def("")), Vector3(4, 4, 0));
    crate->LeaveMovingRegistry();
    EXPECT_EQ(registry, 2);
}

TEST_F(GameEntities, DeliveriesGoNewestFirstAndSurviveReceiversLeaving)
{
    Entity::Delivery::eSender sender;
    std::vector<std::string> calls;
    struct eNamed : Entity::Delivery::eReceiver
    {
        eNamed(std::vector<std::string>& calls, const char* name) : calls(calls), name(name) {}
        void OnDelivery(const Entity::Delivery::eEvent& event) override
        {
            calls.push_back(name + std::to_string(event.mask));
            if (leave)
                event.sender->Remove(leave);
        }
        std::vector<std::string>& calls;
        std::string name;
        Entity::Delivery::eReceiver* leave = nullptr;
    };
    eNamed a(calls, "a"), b(calls, "b"), c(calls, "c"), d(calls, "d");
    sender.Add(7, &a);
    sender.Add(4, &d);
    sender.Add(7, &b);
    sender.Add(7, &c);
    c.leave = &c; // leaves itself
    b.leave = &a; // removes an older one before the walk reaches it
    sender.Deliver(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"c3", "b3"}));
    EXPECT_EQ(sender.ReceiverCount(), 2u);
    calls.clear();
    b.leave = nullptr;
    sender.Deliver(7);
    EXPECT_EQ(calls, (std::vector<std::string>{"b7", "d7"}));
}

TEST_F(GameEntities, TheEditorsPropertiesAndFunctions)
{
    DDA::ResetTypeRegistry();
    DDA::RegisterDataTypes();
    struct eTypesBack
    {
        ~eTypesBack() { DDA::ResetTypeRegistry(); }
    } typesBack;
    eRefPtr<eGameEntity> entity = Make(*Define("edited", Def("{Mass 4}")));
    auto path = [](const char* text) {
        DDA::ePropertyPath property(text);
        property.SetTrailing(false);
        return property;
    };
    auto set = [&](const char* where, auto value, DDA::TypeDescriptor type) {
        DDA::eValue packed;
        DDA::Pack(value, packed);
        return DDA::SetProperty(*entity, path(where), packed, type);
    };
    auto get = [&](const char* where) {
        DDA::eValue value;
        EXPECT_TRUE(DDA::GetProperty(*entity, path(where), value, nullptr)) << where;
        return std::string(DDA::ToString(value));
    };
    // The mass shown is own plus inventory; what the editor writes is not stored.
    EXPECT_EQ(get("mass"), "4");
    set("mass", 9.0f, DDA::TypeOf<float>());
    EXPECT_FLOAT_EQ(entity->GetOwnMass(), 4.0f);
    set("impregnability", 2, DDA::TypeOf<int>());
    EXPECT_EQ(entity->GetImpregnability(), 2);
    set("discovered", false, DDA::TypeOf<bool>());
    EXPECT_FALSE(entity->HasGameFlag(eGameEntity::FlagDiscovered));
    set("simulation_able", true, DDA::TypeOf<bool>());
    EXPECT_TRUE(entity->HasGameFlag(eGameEntity::FlagSimulationAble));
    set("tags", std::string("red barrel"), DDA::TypeOf<std::string>());
    EXPECT_EQ(entity->GetTags().Join(' '), "red barrel");
    EXPECT_TRUE(Scene::TaggedEntities().empty()); // replaced in place, not through SetTags
    // The interaction section shows the set flags by name, once there is a handler.
    DDA::eValue none;
    EXPECT_FALSE(DDA::GetProperty(*entity, path("interaction/open"), none, nullptr));
    entity->CreateInteractionHandler().flags.Set(eInteractionFlags::Register(eTag("open")));
    EXPECT_EQ(get("interaction/open"), "1");

    std::vector<DDA::ePropertyRecord> arguments;
    ASSERT_TRUE(DDA::FindFunction(*entity, path("AniPlay"), arguments));
    ASSERT_EQ(arguments.size(), 3u);
    EXPECT_EQ(arguments[0].path.ToText(), "name");
    EXPECT_EQ(arguments[1].path.ToText(), "speed");
    EXPECT_STREQ(arguments[1].text.c_str(), "1");
    EXPECT_EQ(arguments[2].path.ToText(), "bone_name");
    arguments.clear();
    EXPECT_TRUE(DDA::FindFunction(*entity, path("AniStop"), arguments));
    EXPECT_EQ(arguments.size(), 1u);
    // Without a scene the copy has nowhere to go: the call runs and spawns nothing.
    EXPECT_TRUE(DDA::CallWithValues(*entity, path("Clone"), nullptr, nullptr, DDA::TypeOf<void>()));
}

TEST_F(GameEntities, ObstacleDistancesAndObstaclesSwitchedWhileTheSceneIsMade)
{
    eGameEntity* posts = Define("post", Def("{Obstacle {Circle2 {Radius 2}}}"));
    eRefPtr<eGameEntity> a = Spawn(*posts, Vector3(10, 0, 0));
    eRefPtr<eGameEntity> b = Spawn(*posts, Vector3(20, 0, 0));
    eRefPtr<eGameEntity> bare = Spawn(*Define("bare_post", Def("")), Vector3(30, 0, 0));
    EXPECT_NEAR(eGameEntity::ObstacleDistance(a->GetZones(), *b), 6.0f, 1e-3f);
    EXPECT_EQ(eGameEntity::ObstacleDistance(a->GetZones(), *bare), 1e38f);
    EXPECT_EQ(eGameEntity::ObstacleDistance(bare->GetZones(), *a), 1e38f);
    ASSERT_TRUE(a->HasGameFlag(eGameEntity::FlagPathObstaclesIn));
    const size_t removed = Removed().size();
    // While the scene is being made the path network is left alone; the switch is kept.
    Scene::SetLifeState(Scene::Loading);
    a->SetObstaclesActive(false);
    EXPECT_TRUE(a->HasGameFlag(eGameEntity::FlagObstaclesOff));
    EXPECT_TRUE(a->HasGameFlag(eGameEntity::FlagPathObstaclesIn));
    EXPECT_EQ(Removed().size(), removed);
    EXPECT_EQ(eGameEntity::ObstacleDistance(a->GetZones(), *b), 1e38f);
    Scene::SetLifeState(Scene::NoScene);
    a->SetObstaclesActive(true);
    EXPECT_FALSE(a->HasGameFlag(eGameEntity::FlagObstaclesOff));
    EXPECT_EQ(Removed().size(), removed + 1);
}

// A body at rest whose entity was moved off it afterwards (a soldier who got
// up after a fall and walked away) is judged where its rest check last saw
// it: the loaded one takes up the saved body and rest state and saves the
// same Simulation block again. A save without the rest check's placement
// (older) still takes up a body lying where its entity stands.
TEST_F(GameEntities, ABodyRestingAwayFromItsEntityIsTakenUpAgainByItsRestPlacement)
{
    eGameEntity* prototype = Define("faller", Def(std::string(kCrateVolume) + "{Simulation {Able}}"));
    eRefPtr<eGameEntity> entity = Spawn(*prototype, Vector3(60, 40, 0));
    entity->SetSlotId(14);
    ASSERT_TRUE(entity->StartSimulation(false, "test"));
    entity->StopSimulation();
    ASSERT_FALSE(entity->IsSimulating());
    ASSERT_NE(entity->GetSimulator(), nullptr);
    Physics::eRigidBody& body = entity->GetSimulator()->GetBody();
    body.SetRestPhase(212.5f, true, body.GetEntityTransform());
    const Physics::CRigidBody::State lying = body.GetState();
    // 3 m off where the body lies.
    entity->Placement().T += Vector3(60, 0, 0);
    entity->UpdatePlacement(1, 0);
    ASSERT_GT(Vector3::Distance(body.GetEntityTransform().T, entity->GetPosition()), 50.0f);

    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string saved = Written(*entity, prototype);
    ASSERT_NE(saved.find("{Resting 1 0 0 0 1 0 0 0 1 120 40 0}"), std::string::npos) << saved;
    ASSERT_NE(saved.find("{Rest 212.5 1 "), std::string::npos) << saved;

    eRefPtr<eGameEntity> loaded = Make(*prototype);
    loaded->SetSlotId(14);
    ReadInto(*loaded, saved);
    loaded->Placement().T = entity->GetPosition();
    loaded->Spawn();
    ASSERT_NE(loaded->GetSimulator(), nullptr) << "the resting body is set up again";
    const Physics::eRigidBody& taken = loaded->GetSimulator()->GetBody();
    EXPECT_EQ(taken.GetState().com, lying.com);
    EXPECT_FLOAT_EQ(taken.GetRestTimer(), 212.5f);
    EXPECT_TRUE(taken.IsRestCheckArmed());
    const auto simulationBlock = [](const std::string& text) {
        const size_t at = text.find("{Simulation ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_EQ(simulationBlock(Written(*loaded, prototype)), simulationBlock(saved));
    eGameEntity::ClearRestoredVelocities();

    // An older save, without the rest check's block, of a body lying under
    // its entity: taken up as before.
    eRefPtr<eGameEntity> under = Spawn(*prototype, Vector3(100, 40, 0));
    under->SetSlotId(15);
    ASSERT_TRUE(under->StartSimulation(false, "test"));
    under->StopSimulation();
    ASSERT_NE(under->GetSimulator(), nullptr);
    const Physics::CRigidBody::State still = under->GetSimulator()->GetBody().GetState();
    std::string old = Written(*under, prototype);
    const size_t rest = old.find("{Rest ");
    ASSERT_NE(rest, std::string::npos) << old;
    old.erase(rest, old.find('}', rest) + 1 - rest);
    eRefPtr<eGameEntity> oldLoaded = Make(*prototype);
    oldLoaded->SetSlotId(15);
    ReadInto(*oldLoaded, old);
    oldLoaded->Placement().T = under->GetPosition();
    oldLoaded->Spawn();
    ASSERT_NE(oldLoaded->GetSimulator(), nullptr) << old;
    EXPECT_EQ(oldLoaded->GetSimulator()->GetBody().GetState().com, still.com) << old;
    eGameEntity::ClearRestoredVelocities();

    // Stopped under its entity with the rest check's last look a little
    // before (half a unit off): taken up where it lies, with that rest state.
    Matrix34 before = under->GetSimulator()->GetBody().GetEntityTransform();
    before.T.x -= 0.5f;
    under->GetSimulator()->GetBody().SetRestPhase(40.0f, false, before);
    const std::string stale = Written(*under, prototype);
    eRefPtr<eGameEntity> staleLoaded = Make(*prototype);
    staleLoaded->SetSlotId(15);
    ReadInto(*staleLoaded, stale);
    staleLoaded->Placement().T = under->GetPosition();
    staleLoaded->Spawn();
    ASSERT_NE(staleLoaded->GetSimulator(), nullptr) << stale;
    EXPECT_EQ(staleLoaded->GetSimulator()->GetBody().GetState().com, still.com) << stale;
    EXPECT_FLOAT_EQ(staleLoaded->GetSimulator()->GetBody().GetRestTimer(), 40.0f) << stale;
    eGameEntity::ClearRestoredVelocities();
    Scene::SetSaveContentMask(0);
}

// A body stopped after a run keeps its simulator; once its mass changed (a
// soldier's kit) it is saved without its body, but where its rest and water
// checks stood is kept to the bit: the loaded entity has a simulator with
// both (its body set up at the next start, as the kept one would be) and
// saves the same block again. A save from before keeps nothing, as then.
TEST_F(GameEntities, AStoppedBodySavedWithoutItsBodyKeepsItsRestAndWaterChecks)
{
    eGameEntity* prototype = Define("kicked", Def(std::string(kCrateVolume) + "{Simulation {Able}}"));
    eRefPtr<eGameEntity> entity = Spawn(*prototype, Vector3(60, 40, 0));
    entity->SetSlotId(16);
    ASSERT_TRUE(entity->StartSimulation(false, "test"));
    entity->StopSimulation();
    ASSERT_NE(entity->GetSimulator(), nullptr);
    entity->SetMass(entity->GetOwnMass() + 7.0f);
    Matrix34 previous = entity->GetSimulator()->GetBody().GetEntityTransform();
    previous.T += Vector3(0.1f, -0.3f, 1.0f / 3.0f);
    entity->GetSimulator()->GetBody().SetRestPhase(487.3f, true, previous);
    entity->GetSimulator()->SetWaterCheck(eQuantTimer(123457));

    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string saved = Written(*entity, prototype);
    EXPECT_EQ(saved.find("{Body "), std::string::npos) << saved;
    // Its placement to the bit, which its next start sets the body up from.
    EXPECT_NE(saved.find("{Resting "), std::string::npos) << saved;
    ASSERT_NE(saved.find("{Rest 487.3 1 "), std::string::npos) << saved;
    EXPECT_NE(saved.find(" 123457}}"), std::string::npos) << saved;

    eRefPtr<eGameEntity> loaded = Make(*prototype);
    loaded->SetSlotId(16);
    ReadInto(*loaded, saved);
    loaded->Placement().T = entity->GetPosition();
    loaded->Spawn();
    ASSERT_FALSE(loaded->IsSimulating());
    ASSERT_NE(loaded->GetSimulator(), nullptr) << saved;
    const Physics::eRigidBody& body = loaded->GetSimulator()->GetBody();
    EXPECT_EQ(body.GetRestTimer(), 487.3f);
    EXPECT_TRUE(body.IsRestCheckArmed());
    const Matrix34& at = body.GetRestPlacement();
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(std::memcmp(&(&at.X)[row], &(&previous.X)[row], sizeof(Vector3)), 0) << row;
    EXPECT_EQ(loaded->GetSimulator()->GetWaterCheck().GetDeadline(), 123457);
    EXPECT_TRUE(loaded->HasGameFlag(eGameEntity::FlagMassChanged)) << "set up at its next start";
    const auto simulationBlock = [](const std::string& text) {
        const size_t at = text.find("{Simulation ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_EQ(simulationBlock(Written(*loaded, prototype)), simulationBlock(saved));
    eGameEntity::ClearRestoredVelocities();

    // The same block without the water check, as written before it was kept.
    std::string old = saved;
    old.erase(old.find(" 123457}}"), 7);
    eRefPtr<eGameEntity> oldLoaded = Make(*prototype);
    oldLoaded->SetSlotId(16);
    ReadInto(*oldLoaded, old);
    oldLoaded->Placement().T = entity->GetPosition();
    oldLoaded->Spawn();
    EXPECT_EQ(oldLoaded->GetSimulator(), nullptr) << old;
    eGameEntity::ClearRestoredVelocities();
    Scene::SetSaveContentMask(0);
}

// A rest timer far outside a check period (or one the float cannot hold)
// would keep a loaded body from ever coming to rest: the file is refused,
// by name, for a stopped body's block as for a running one's.
TEST_F(GameEntities, ARestTimerOutOfRangeIsRefusedNamingTheFile)
{
    eGameEntity* prototype = Define("kicked", Def(std::string(kCrateVolume) + "{Simulation {Able}}"));
    const char* const rows = " 1 1 0 0 0 1 0 0 0 1 0 0 0 1";
    for (const char* timer : {"-1e30", "1e30", "1e39", "-6001", "6001"}) {
        for (const char* tail : {" 5}}", "}}"}) {
            eRefPtr<eGameEntity> entity = Make(*prototype);
            entity->SetSlotId(17);
            EXPECT_FATAL(ReadInto(*entity, std::string("{Simulation {Rest ") + timer + rows + tail),
                         "Rest timer out of range");
            EXPECT_FATAL(ReadInto(*entity, std::string("{Simulation {Rest ") + timer + rows + tail), "/t/block");
            eGameEntity::ClearRestoredVelocities();
        }
    }
    // Timers a check leaves (one step past a period, or below 0 after an
    // armed check) load.
    for (const char* timer : {"-599.5", "0", "620"}) {
        eRefPtr<eGameEntity> entity = Make(*prototype);
        entity->SetSlotId(17);
        ReadInto(*entity, std::string("{Simulation {Rest ") + timer + rows + " 5}}");
        entity->Spawn();
        ASSERT_NE(entity->GetSimulator(), nullptr) << timer;
        EXPECT_EQ(entity->GetSimulator()->GetBody().GetRestTimer(), std::stof(timer));
        eGameEntity::ClearRestoredVelocities();
    }
}
