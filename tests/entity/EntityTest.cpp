// The entity base: placement by constrain over a generated big mesh, scale,
// life messages, the text form's round trips, debug names and the checksum
// feed.
#include "tests/visuals/BigMeshFixtures.h"

#include "core/eCRC32.h"
#include "data/eDDAPack.h"
#include "data/eDDAPackTypes.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEmitTo.h"
#include "entity/eEntity.h"
#include "entity/eEntityServices.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "tests/entity/TerrainFixture.h"
#include "io/eIOStreamMemory.h"
#include "render/eCamera.h"
#include "scene/eSceneState.h"
#include "tests/data/SDLTestFiles.h"

#include <zlib.h>

#include <cmath>
#include <map>

namespace {

// The ground: z = 0.25 x + 0.1 y + 5 over 256 x 256 units.
float Plane(float x, float y)
{
    return 0.2f * x + 0.1f * y + 5.0f;
}

bool Near(const Vector3& a, const Vector3& b, float epsilon)
{
    return std::fabs(a.x - b.x) <= epsilon && std::fabs(a.y - b.y) <= epsilon && std::fabs(a.z - b.z) <= epsilon;
}

class Entities : public MeshTest::eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        Bone::RegisterBoneKeywords();
        Entity::RegisterSkeletonKeywords();
        Entity::RegisterEntityKeywords();
    }
    void TearDown() override
    {
        Terrain::ReleaseTerritory();
        Entity::ReleaseEntityKeywords();
        Entity::ReleaseSkeletonKeywords();
        Bone::ReleaseBoneKeywords();
        Bone::ResetBoneState();
        Entity::ResetEntityServices();
        eMeshFixture::TearDown();
    }

    // A live entity read from the text of an "Entity" block's content.
    eRefPtr<eEntity> Read(const std::string& text)
    {
        files.files["/t/entity"] = text;
        eRefPtr<eEntity> prototype = eRefPtr<eEntity>::Adopt(new eEntity());
        eRefPtr<eEntity> entity = eRefPtr<eEntity>::Adopt(prototype->CreateInstance());
        entity->CopyFrom(*prototype, eResource::AcquireCopy);
        eSDLReader reader(std::string("/t/entity"));
        entity->Load(reader);
        return entity;
    }
    static std::string Written(eEntity& entity, uint32_t options)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        entity.WriteDescription(writer, nullptr, options);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }

    SDLTestFiles files;
};

class GameEntityStandIn : public eEntity
{
public:
    explicit GameEntityStandIn(uint8_t kind) { m_kind = kind; }
};

// Counts the messages it receives by type, then handles them as the base does.
class Recording : public eEntity
{
public:
    using eEntity::SetFlag;
    eEntity* CreateInstance() const override { return new Recording(); }
    void OnMessage(const eMessage& message) override
    {
        ++received[message.type];
        eEntity::OnMessage(message);
    }
    std::map<int32_t, int> received;
};

} // namespace

TEST_F(Entities, PlacementFollowsTheConstrainOverTheGround)
{
    TerrainTest::GroundFrom(27, 27, 0.0f, 0.0f, &Plane);
    Terrain::SetWaterLevel(12.5f);
    Vector3 normal(-0.2f, -0.1f, 1.0f);
    Vector3::Normalize(normal);

    const Vector3 p(100.0f, 70.0f, 33.0f);
    const Vector3 facing(0.0f, 1.0f, 0.0f);
    struct Case
    {
        int constrain;
        float z;
        Vector3 up;
    };
    const Case cases[] = {
        {eEntity::ConstrainNone, 33.0f, {0, 0, 1}},
        {eEntity::ConstrainGround, Plane(100, 70), {0, 0, 1}},
        {eEntity::ConstrainZero, 0.0f, {0, 0, 1}},
        {eEntity::ConstrainWater, 12.5f, {0, 0, 1}},
        {eEntity::ConstrainSurface, Plane(100, 70), normal},
    };
    for (const Case& c : cases) {
        eEntity entity;
        entity.SetConstrain(c.constrain);
        Matrix34 out;
        entity.ComputePlacement(out, &p, &facing);
        EXPECT_NEAR(out.T.z, c.z, 1e-3f) << c.constrain;
        EXPECT_TRUE(Near(out.Z, c.up, 1e-4f)) << c.constrain;
        // The first axis follows the facing in the plane across the up axis.
        EXPECT_NEAR(Vector3::Dot(out.X, c.up), 0.0f, 1e-4f) << c.constrain;
        EXPECT_GT(out.X.y, 0.9f) << c.constrain;
    }
    // "none" without a direction keeps the rotation as it was.
    eEntity tilted;
    tilted.SetConstrain(eEntity::ConstrainNone);
    tilted.Placement().X = Vector3(0, 0, 1);
    tilted.Placement().Z = Vector3(-1, 0, 0);
    Matrix34 kept;
    tilted.ComputePlacement(kept, &p, nullptr);
    EXPECT_TRUE(Vector3::Equals(kept.X, Vector3(0, 0, 1)));
    EXPECT_TRUE(Vector3::Equals(kept.Z, Vector3(-1, 0, 0)));

    // A segment meets the ground where the plane is; off the grid the edge continues flat.
    Vector3 hit;
    ASSERT_TRUE(Terrain::GetTerritory()->IntersectRay({100, 70, 500}, {100, 70, -500}, hit));
    EXPECT_NEAR(hit.z, Plane(100, 70), 1e-2f);
    ASSERT_TRUE(Terrain::GetTerritory()->IntersectRay({10, 10, 200}, {250, 200, -100}, hit));
    EXPECT_NEAR(hit.z, Plane(hit.x, hit.y), 1e-2f);
    ASSERT_TRUE(Terrain::GetTerritory()->IntersectRay({-50, -50, 100}, {-40, -60, -100}, hit));
    EXPECT_NEAR(hit.z, 5.0f, 1e-2f);
    EXPECT_EQ(Scene::GetTerrainHeight({-50, -50, 0}), 5.0f);
    float low = 0, high = 0;
    ASSERT_TRUE(Terrain::GetTerritory()->GetHeightRange(low, high));
    // The range starts at 0 and only widens; a merge leaves the grid's last
    // column and row as they were.
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, Plane(250, 250));
}

TEST_F(Entities, ScaleIsClampedAndSitsAboveEveryTopBone)
{
    eEntity alone;
    alone.EnsureSkeleton();
    alone.SetScale(3.0f);
    EXPECT_EQ(alone.GetScale(), 1.0f); // only a root: nothing to scale

    eEntity entity;
    eSkeleton* skeleton = entity.EnsureSkeleton();
    (new eBone())->SetParent(skeleton);
    (new eBone())->SetParent(skeleton);
    for (const auto& [asked, stored] : {std::pair{50.0f, 10.0f}, {0.01f, 0.1f}, {2.0f, 2.0f}}) {
        entity.SetScale(asked);
        EXPECT_FLOAT_EQ(entity.GetScale(), stored);
    }
    // Each SetScale found the one scale bone: the tree grew by one bone only.
    EXPECT_EQ(skeleton->GetChildren().size(), 2u);
    EXPECT_EQ(skeleton->GetChildren().front()->GetNameTag(), eTag(eSkeleton::kScaleBoneName));
}

TEST_F(Entities, LifeMessagesSetTheirBitsOnce)
{
    eEntity fresh;
    EXPECT_EQ(fresh.GetFlags(), 0x20A4u);
    EXPECT_EQ(fresh.GetSlotId(), -1);
    EXPECT_EQ(fresh.GetColor(), 0xFFFFFFFFu);
    EXPECT_EQ(fresh.GetOpacity(), 255);

    int sweeps = 0;
    static int* counter = nullptr;
    counter = &sweeps;
    Entity::EntityServices().setSweepFlag = [] { ++*counter; };
    fresh.Finalize(); // a raw prototype: no message 3
    EXPECT_TRUE(fresh.IsFinalized());
    EXPECT_EQ(sweeps, 0);

    eRefPtr<eEntity> live = Read("");
    live->Destroy(1);
    live->Destroy(2);
    EXPECT_TRUE(live->IsDead());
    EXPECT_FALSE(live->HasFlag(eEntity::FlagDestroyMode));
    EXPECT_EQ(sweeps, 2);
    live->Finalize();
    live->Finalize();
    EXPECT_EQ(sweeps, 2); // dead already: message 3 sets no sweep

    eRefPtr<eEntity> spawned = Read("{Position 3 4}");
    spawned->Spawn();
    spawned->Placement().T = Vector3(9, 9, 9);
    spawned->Spawn();
    EXPECT_TRUE(Vector3::Equals(spawned->GetPosition(), Vector3(9, 9, 9)));

    // Destroy(0) leaves the destroy-mode bit as it was.
    eRefPtr<eEntity> marked = Read("");
    marked->Destroy(1);
    marked->Destroy(0);
    EXPECT_TRUE(marked->HasFlag(eEntity::FlagDestroyMode));

    // Switching off an entity that wants quants clears the bit with one message 7.
    static int added = 0;
    added = 0;
    Entity::EntityServices().addActiveEntity = [](eEntity&) { ++added; };
    Recording busy;
    busy.SetFlag(eEntity::FlagForceQuantable, true);
    busy.UpdateQuantState();
    EXPECT_TRUE(busy.HasFlag(eEntity::FlagQuantWanted));
    EXPECT_EQ(busy.received[eEntity::MsgQuantWantedChanged], 1);
    EXPECT_EQ(added, 1);
    busy.UpdateQuantState(); // unchanged: nothing
    EXPECT_EQ(busy.received[eEntity::MsgQuantWantedChanged], 1);
    busy.SetInactive(true);
    EXPECT_FALSE(busy.HasFlag(eEntity::FlagQuantWanted));
    EXPECT_FALSE(busy.IsActive());
    EXPECT_EQ(busy.received[eEntity::MsgQuantWantedChanged], 2);
    EXPECT_EQ(added, 1); // the scene drops it from its list itself
    busy.SetInactive(true);
    EXPECT_EQ(busy.received[eEntity::MsgQuantWantedChanged], 2);
}

TEST_F(Entities, SavedTextRoundTrips)
{
    struct Case
    {
        const char* text;
        uint32_t options;
        const char* written; // a piece the save must hold
        const char* absent;  // a piece it must not hold (or null)
    };
    const Case cases[] = {
        {"{Constrain none} {Position 1 2 0.004}", 1, "{Position 1 2}", "0.004"},
        {"{Constrain none} {Position 1 2 0.006}", 1, "{Position 1 2 0.01}", nullptr},
        {"{Position 1.234 2 3}", 1, "{Position 1.23 2 3}", nullptr},
        {"{xform {zl -180}}", 1, "{zl 180}", "-180"},
        {"{Fogable never}", 0, "{Fogable never}", nullptr},
        {"{Fogable auto}", 0, "{TexMod}", "Fogable"},
        {"{Color 0xff102030}", 0, "{Color 0xff102030}", nullptr},
        {"{Color \"0x10\"}", 0, "{Color 0x10}", nullptr},
        // A decimal colour above 2^31 in a text keeps its value, as the plain number does.
        {"{Color \"4278255360\"}", 0, "{Color 0xff00ff00}", nullptr},
        {"{Color 4278255360}", 0, "{Color 0xff00ff00}", nullptr},
        // A position that rounds to zero from below is written as 0.
        {"{Position -0.004 0.004}", 1, "{Position 0 0}", "-0"},
        {"{Opacity 1.5}", 0, "{TexMod}", "Opacity"}, // held at 1: nothing to save
        {"{Opacity 0.5}", 0, "{Opacity 0.498", nullptr}, // saved and read back without losing a step
        {"{Manager 6}", 0x10, "{Manager 2}", nullptr},
        {"", 0, "{TexMod}", "{Position"},
    };
    for (const Case& c : cases) {
        eRefPtr<eEntity> entity = Read(c.text);
        const std::string text = Written(*entity, c.options);
        EXPECT_NE(text.find(c.written), std::string::npos) << c.text << " -> " << text;
        if (c.absent) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << c.text << " -> " << text;
        }
        // What was written reads back to the same text.
        eRefPtr<eEntity> again = Read(text);
        EXPECT_EQ(Written(*again, c.options), text) << c.text;
    }
    EXPECT_EQ(Read("{Opacity -2}")->GetOpacity(), 0);

    // {xform {scale 2}} replaces the rotation and scales the top bone.
    eRefPtr<eEntity> scaled = Read("{Turn 90} {Skeleton {Bone \"top\"}} {xform {scale 2}}");
    EXPECT_TRUE(Vector3::Equals(scaled->GetPlacement().X, Vector3(1, 0, 0)));
    EXPECT_FLOAT_EQ(scaled->GetScale(), 2.0f);
    EXPECT_NE(Written(*scaled, 1).find("{scale 2}"), std::string::npos);
}

// A turn read from angles has the bytes of the same turn made any other way
// (the checksum reads them): no negative zero from the sine of a zero angle.
TEST_F(Entities, ATurnReadFromAnglesHasNoNegativeZero)
{
    Matrix34 identity;
    Matrix34::SetIdentity(identity);
    for (const char* text : {"{Xform}", "{Xform {zl 0}}", "{Xform {y 0} {zw 0}}", "{Turn 0}"}) {
        eRefPtr<eEntity> entity = Read(text);
        EXPECT_EQ(std::memcmp(&entity->GetPlacement(), &identity, sizeof identity), 0) << text;
    }
    const Matrix34& turned = Read("{Xform {zl 90} {y 90}}")->GetPlacement();
    for (const Vector3* row : {&turned.X, &turned.Y, &turned.Z})
        for (float f : {row->x, row->y, row->z})
            EXPECT_FALSE(f == 0.0f && std::signbit(f));
}

// A saved game writes the placement to the bit, negative zeros too; a map
// or mission keeps hundredths and its angles.
TEST_F(Entities, ASavedGamesPlacementReadsBackBitForBit)
{
    eRefPtr<eEntity> entity = Read("{Position 1 2}");
    Matrix34& at = entity->Placement();
    Vector3 facing(0.6f, 0.7f, 0.3873f);
    Vector3::Normalize(facing);
    Math::RotationBetween(at, Vector3(1.0f, 0.0f, 0.0f), facing);
    at.Y.z = -0.0f;
    at.T = Vector3(1910.6498f, -0.0123456f, 33.333333f);
    const Matrix34 saved = at;
    struct eContent
    {
        explicit eContent(uint32_t mask) { Scene::SetSaveContentMask(mask); }
        ~eContent() { Scene::SetSaveContentMask(0); }
    };
    {
        const eContent game(Scene::SaveGameState);
        const std::string text = Written(*entity, eEntity::SavePlacement);
        EXPECT_NE(text.find("{Position 1910.6498 "), std::string::npos) << text;
        eRefPtr<eEntity> back = Read(text);
        EXPECT_EQ(std::memcmp(&back->GetPlacement(), &saved, sizeof saved), 0) << text;
    }
    const std::string map = Written(*entity, eEntity::SavePlacement);
    EXPECT_NE(map.find("{Position 1910.65 -0.01 33.33}"), std::string::npos) << map;
    EXPECT_EQ(map.find("{Orientation"), std::string::npos) << map;
}

TEST_F(Entities, BadKeywordsAreFatalAndAMissingBoneIsAWarning)
{
    const std::pair<const char*, const char*> fatal[] = {
        {"{Constrain {Position 1 2}}", "unknown constrain mode"},
        {"{Fogable sometimes}", "Unknown fogable mode"},
        {"{xform {Position 1 2}}", "unexpected token"},
    };
    for (const auto& [text, message] : fatal)
        EXPECT_FATAL(Read(text), message);
    // A prototype reads its blocks before it has a skeleton.
    files.files["/t/raw"] = "{Bone \"x\"}";
    eRefPtr<eEntity> raw = eRefPtr<eEntity>::Adopt(new eEntity());
    EXPECT_FATAL(
        {
            eSDLReader reader(std::string("/t/raw"));
            raw->Load(reader);
        },
        "Bone modifiers must be placed after skeleton load");
    TestSupport::LogCapture log;
    eRefPtr<eEntity> entity = Read("{Skeleton {Bone \"a\"}} {Bone \"b\" {Position 1 2 3}} {Saturation 0.5}");
    EXPECT_TRUE(log.Contains("Bone b not found in (0xffff)", 2));
    EXPECT_FLOAT_EQ(entity->GetSaturation(), 0.5f);
}

// A block that adds bones below a bone of the loaded skeleton counts the
// levels above it: a run of such blocks, each going on below the last, cannot
// build a tree deeper than one bone file may hold (the save's walks go a call
// per level). Within the bound, the bones are added.
TEST_F(Entities, BonesAddedBelowALoadedBoneAreBoundedInDepth)
{
    const auto chain = [](const std::string& prefix, int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "{Bone \"" + prefix + std::to_string(i) + "\" ";
        return text + std::string(size_t(depth), '}');
    };
    // The skeleton's top bone at level 1: 100 more below it, then 20 below
    // the last of those.
    const std::string skeleton = "{Skeleton " + chain("a", 100) + "}";
    eRefPtr<eEntity> fits = Read(skeleton + " {Bone \"a99\" " + chain("b", 20) + "}");
    eBone* deepest = fits->GetSkeleton()->FindBone(eTag("b19"));
    ASSERT_NE(deepest, nullptr);
    int depth = 0;
    for (const eBone* bone = deepest; bone->GetParent(); bone = bone->GetParent())
        ++depth;
    EXPECT_EQ(depth, 120);
    std::string blocks = skeleton;
    for (int i = 0; i < 3; ++i)
        blocks += " {Bone \"" + std::string(1, char('a' + i)) + "99\" " + chain(std::string(1, char('b' + i)), 100) + "}";
    EXPECT_FATAL(Read(blocks), "Bones nested deeper than 128 levels");
}

TEST_F(Entities, DebugNamesAndTheChecksumFeed)
{
    GameEntityStandIn game(eEntity::KindGameEntity);
    game.SetDefinitionName("crate");
    EXPECT_EQ(eEntity::GetDebugName(&game), "crate{raw}");
    eRefPtr<eEntity> live = eRefPtr<eEntity>::Adopt(new GameEntityStandIn(eEntity::KindGameEntity));
    live->CopyFrom(game, eResource::AcquireCopy);
    live->SetSlotId(31);
    EXPECT_EQ(eEntity::GetDebugName(live.Get()), "crate{0x1f}");
    // An actor shows its id, a human its name after it.
    Entity::EntityServices().actorIdText = [](const eEntity&) { return std::string("10004"); };
    Entity::EntityServices().humanName = [](const eEntity&) { return std::string("Kovac"); };
    for (const auto& [kind, name] : {std::pair{eEntity::KindGameEntity | eEntity::KindActor, "rifleman[10004]"},
                                     {eEntity::KindGameEntity | eEntity::KindActor | eEntity::KindHuman,
                                      "rifleman[10004:Kovac]"}}) {
        GameEntityStandIn prototype{uint8_t(kind)};
        prototype.SetDefinitionName("rifleman");
        eRefPtr<eEntity> unit = eRefPtr<eEntity>::Adopt(new GameEntityStandIn(uint8_t(kind)));
        unit->CopyFrom(prototype, eResource::AcquireCopy);
        EXPECT_EQ(eEntity::GetDebugName(unit.Get()), name);
    }
    eRefPtr<eEntity> plain = Read("");
    plain->SetDefinitionName("crate");
    EXPECT_EQ(eEntity::GetDebugName(plain.Get()), "crate(0xffff)");
    plain->SetSlotId(31);
    EXPECT_EQ(eEntity::GetDebugName(plain.Get()), "crate(0x1f)");
    EXPECT_EQ(eEntity::GetDebugName(nullptr), "NULL!");
    EXPECT_STREQ(eEntity::GetName(nullptr), "NULL!");

    plain->Placement().T = Vector3(1.5f, -2.0f, 7.0f);
    plain->SetInactive(true);
    eSyncer syncer;
    plain->SerializeState(syncer);
    const Matrix34& m = plain->GetPlacement();
    const float words[12] = {m.X.x, m.X.y, m.X.z, m.Y.x, m.Y.y, m.Y.z, m.Z.x, m.Z.y, m.Z.z, m.T.x, m.T.y, m.T.z};
    const uint32_t placement = ~uint32_t(crc32(0, reinterpret_cast<const Bytef*>(words), sizeof words));
    uint8_t bytes[10] = {31, 0};
    std::memcpy(bytes + 2, &placement, 4);
    const int32_t inactive = 1;
    std::memcpy(bytes + 6, &inactive, 4);
    EXPECT_EQ(syncer.GetCrc(), CRC32::Update(bytes, sizeof bytes, CRC32::Start));
    // With the trace on, one line a field.
    static std::string trace;
    trace.clear();
    eSyncer::SetTraceSink([](const std::string& line) { trace += line; });
    eSyncer traced;
    plain->SerializeState(traced);
    eSyncer::SetTraceSink(nullptr);
    EXPECT_EQ(trace, "eEntitySerialize(545) id = 31\r\neEntitySerialize(546) CalculateCRC(matrixWorld) = " +
                         std::to_string(placement) + "\r\neEntitySerialize(547) inactive = 1\r\n");
    EXPECT_EQ(traced.GetCrc(), syncer.GetCrc());

    IO::eMemoryStream stream;
    eEntity::WriteEntityRef(plain.Get(), stream);
    eEntity::WriteEntityRef(nullptr, stream);
    ASSERT_EQ(stream.GetLength(), 4u);
    EXPECT_EQ(stream.GetData()[0], 31);
    EXPECT_EQ(stream.GetData()[2], 0xFF);
}

TEST_F(Entities, TheFogTestIsTheSectorFogsAndDecidesTheFogState)
{
    // The sector fog: a box east of x = 50 lies in no active sector, in fog.
    Entity::EntityServices().isEntityVisible = [](const Box3& box) { return box.Center().x > 50.0f; };
    Entity::EntityServices().fogOfWarActive = [] { return true; };
    struct eStateBack
    {
        ~eStateBack() { Scene::SetLifeState(Scene::NoScene); }
    } back;
    auto spawned = [this](const char* text, int state) {
        Scene::SetLifeState(state);
        eRefPtr<eEntity> entity = Read(text);
        entity->Spawn();
        // The spawn's own Refresh tests the box before its first rebuild; this one its place.
        entity->Refresh();
        return entity;
    };
    struct Case
    {
        const char* text;
        int state;
        bool inFog;   // IsInFog once the scene runs
        bool marked;  // the fog mark Refresh left
        int fogState; // GetFogState once the scene runs
    };
    const Case cases[] = {
        {"{Position 100 0} {Fogable always}", Scene::Loaded, true, true, 0},
        {"{Position 0 0} {Fogable always}", Scene::Loaded, false, false, 1},
        // "auto": subject to fog once Refresh saw it in fog outside loading.
        {"{Position 100 0}", Scene::Loaded, true, true, 0},
        {"{Position 100 0}", Scene::Loading, true, false, 1},
        {"{Position 100 0} {Fogable never}", Scene::Loaded, true, true, 1},
    };
    for (const Case& c : cases) {
        eRefPtr<eEntity> entity = spawned(c.text, c.state);
        EXPECT_EQ(entity->GetFogMark(), c.marked) << c.text << " " << c.state;
        Scene::SetLifeState(Scene::Loaded);
        EXPECT_EQ(entity->IsInFog(), c.inFog) << c.text << " " << c.state;
        EXPECT_EQ(entity->GetFogState(), c.fogState) << c.text << " " << c.state;
    }
    // Outside a running scene nothing is in fog.
    eRefPtr<eEntity> far = spawned("{Position 100 0} {Fogable always}", Scene::Loaded);
    Scene::SetLifeState(Scene::Loading);
    EXPECT_FALSE(far->IsInFog());
    EXPECT_EQ(far->GetFogState(), 1);
}

TEST_F(Entities, TheEditorsPropertiesReadAndChangeTheEntity)
{
    DDA::ResetTypeRegistry();
    DDA::RegisterDataTypes();
    struct eTypesBack
    {
        ~eTypesBack() { DDA::ResetTypeRegistry(); }
    } typesBack;
    eRefPtr<eEntity> entity = Read("{Constrain none} {Position 1 2 3} {Skeleton {Bone \"top\"}} {Opacity 0.5}");
    entity->SetDefinitionName("crate");
    auto path = [](const char* text, bool trailing) {
        DDA::ePropertyPath property(text);
        property.SetTrailing(trailing);
        return property;
    };
    auto get = [&](const char* where, bool trailing = false) {
        DDA::eValue value;
        EXPECT_TRUE(DDA::GetProperty(*entity, path(where, trailing), value, nullptr)) << where;
        return std::string(DDA::ToString(value));
    };
    auto set = [&](const char* where, auto value, DDA::TypeDescriptor type, bool trailing = false) {
        DDA::eValue packed;
        DDA::Pack(value, packed);
        EXPECT_TRUE(DDA::SetProperty(*entity, path(where, trailing), packed, type)) << where;
    };
    EXPECT_EQ(get("name"), "crate");
    EXPECT_EQ(get("slot_id"), "-1");
    EXPECT_EQ(get("constrain"), "0");
    // The position section: the vector itself, then its three parts.
    EXPECT_EQ(get("position/", true), "1 2 3");
    EXPECT_EQ(get("position/y"), "2");
    set("position/", Vector3(4, 5, 6), DDA::TypeOf<Vector3>(), true);
    EXPECT_TRUE(Vector3::Equals(entity->GetPosition(), Vector3(4, 5, 6)));
    EXPECT_TRUE(Vector3::Equals(entity->GetSkeleton()->GetLocalMatrix().T, Vector3(4, 5, 6)));
    set("position/z", 7.0f, DDA::TypeOf<float>());
    EXPECT_EQ(entity->GetPosition().z, 7.0f);
    // A new constrain places the entity again.
    set("constrain", int(eEntity::ConstrainZero), DDA::TypeOf<int>());
    EXPECT_EQ(entity->GetConstrain(), eEntity::ConstrainZero);
    EXPECT_EQ(entity->GetPosition().z, 0.0f);
    // The rotation as Z-Y-Z angles in degrees, and the scale bone's scale.
    set("xform/zL", 90.0f, DDA::TypeOf<float>());
    EXPECT_TRUE(Near(entity->GetPlacement().X, Vector3(0, 1, 0), 1e-5f));
    EXPECT_EQ(get("xform/zL"), "90");
    set("xform/scale", 20.0f, DDA::TypeOf<float>());
    EXPECT_FLOAT_EQ(entity->GetScale(), 10.0f);
    // The view section: opacity held to 0..1 and truncated, colour, saturation.
    EXPECT_EQ(get("view/opacity"), "0.498");
    set("view/opacity", 1.5f, DDA::TypeOf<float>());
    EXPECT_EQ(entity->GetOpacity(), 255);
    set("view/opacity", 0.5f, DDA::TypeOf<float>());
    EXPECT_EQ(entity->GetOpacity(), 127);
    set("view/saturation", 0.25f, DDA::TypeOf<float>());
    EXPECT_FLOAT_EQ(entity->GetSaturation(), 0.25f);
    set("view/ignore_saturation", true, DDA::TypeOf<bool>());
    EXPECT_TRUE(entity->GetIgnoreSaturation());
    set("fogable", int(eEntity::FogNever), DDA::TypeOf<int>());
    EXPECT_EQ(entity->GetFogable(), eEntity::FogNever);
    set("storeable", false, DDA::TypeOf<bool>());
    EXPECT_FALSE(entity->IsStoreable());
}

TEST_F(Entities, SpawnPlacesByWhatTheTextGaveAndRelativePlacementsComeBack)
{
    // The ground: z = x / 10 everywhere the grid reaches.
    TerrainTest::GroundFrom(27, 27, 0.0f, 0.0f, [](float x, float) { return x / 10.0f; });
    struct Case
    {
        const char* text;
        Vector3 position;
        Vector3 facing;
        Vector3 up;
    };
    const float tilt = 0.70710678f;
    const Case cases[] = {
        // Ground below, facing kept from the turn.
        {"{Position 100 20} {Turn 90}", {100, 20, 10}, {0, 1, 0}, {0, 0, 1}},
        // A given height stays.
        {"{Position 100 20 55} {Turn 90}", {100, 20, 55}, {0, 1, 0}, {0, 0, 1}},
        // A given orientation stays; only the height comes from the ground.
        {"{Position 50 20} {Orientation 0 0 1 0 1 0 -1 0 0}", {50, 20, 5}, {0, 0, 1}, {-1, 0, 0}},
        {"{Position 50 20 7} {xform {y 45}}", {50, 20, 7}, {tilt, 0, -tilt}, {tilt, 0, tilt}},
        // On the surface the up axis is the ground's.
        {"{Position 100 20} {Constrain surface}", {100, 20, 10}, {0.99503719f, 0, 0.09950372f},
         {-0.09950372f, 0, 0.99503719f}},
    };
    for (const Case& c : cases) {
        eRefPtr<eEntity> entity = Read(c.text);
        entity->Spawn();
        const Matrix34& m = entity->GetPlacement();
        EXPECT_TRUE(Near(m.T, c.position, 1e-4f)) << c.text << ": " << m.T.x << " " << m.T.y << " " << m.T.z;
        EXPECT_TRUE(Near(m.X, c.facing, 1e-4f)) << c.text;
        EXPECT_TRUE(Near(m.Z, c.up, 1e-4f)) << c.text;
        // The skeleton's root carries the placement.
        EXPECT_TRUE(Near(entity->GetSkeleton()->GetLocalMatrix().T, c.position, 1e-4f)) << c.text;

        // Relative to the constrained frame at its place, and back at another place.
        Matrix34 relative;
        entity->GetRelativePlacement(relative);
        const Matrix34 before = entity->GetPlacement();
        entity->SetRelativePlacement(relative, before.T);
        EXPECT_TRUE(Near(entity->GetPlacement().X, before.X, 1e-5f) && Near(entity->GetPlacement().Z, before.Z, 1e-5f))
            << c.text;
        EXPECT_TRUE(Near(entity->GetPlacement().T, before.T, 1e-4f)) << c.text;
        // Moved 30 along x on a ground 3 higher there: the same height above it.
        const float above = before.T.z - Scene::GetTerrainHeight(before.T);
        entity->SetRelativePlacement(relative, before.T + Vector3(30, 0, 0));
        EXPECT_NEAR(entity->GetPlacement().T.z, Scene::GetTerrainHeight(entity->GetPosition()) + above, 1e-3f)
            << c.text;
        EXPECT_TRUE(Near(entity->GetSkeleton()->GetLocalMatrix().T, entity->GetPosition(), 1e-5f)) << c.text;
    }
}

TEST_F(Entities, TheNearClipFadeStepsByTheClockTowardItsBounds)
{
    static int64_t now = 0;
    Entity::SetFadeClock([] { return now; });
    struct eBack
    {
        eCamera saved = Render::PerspectiveCamera;
        ~eBack()
        {
            Render::PerspectiveCamera = saved;
            Entity::SetFadeClock(nullptr);
        }
    } back;
    eCamera& camera = Render::PerspectiveCamera;
    camera.SetViewportSize(64, 64);
    camera.SetFov(0.785398f);
    camera.SetNearOverride(10);
    camera.SetFarOverride(1000);
    camera.LookAt({0, -100, 0}, {0, 0, 0}, 0, true);
    eRefPtr<eEntity> entity = Read("{ZClipVisibility}");
    const Box3 far({-1, -1, -1}, {1, 1, 1});            // 100 ahead: clear of the near plane
    const Box3 close({-1, -95, -1}, {1, -93, 1});       // 5 to 7 ahead: inside it
    // r_zNearClipHideMs 1000: 255 levels a second; down to 0.25 x 255 = 63.
    struct Step
    {
        int64_t at;
        const Box3* box;
        int level;
    };
    const Step steps[] = {
        {1000, &close, 63},  // a whole second: all the way down, held at the floor
        {1100, &close, 63},  // no lower
        {1300, &far, 114},   // 200 ms: 51 levels up
        {1300, &far, 114},   // the clock stood still: no step
        {1301, &far, 115},   // less than one level's time: one level
        {3000, &far, 255},   // held at the top
        {3002, &close, 254}, // 2 ms: 0.51 levels, at least 1
    };
    for (const Step& s : steps) {
        now = s.at;
        EXPECT_FLOAT_EQ(entity->GetNearClipFade(s.box), float(s.level) / 255.0f) << s.at;
        EXPECT_EQ(entity->GetNearClipFadeLevel(), s.level) << s.at;
    }
    // Without the bit: always 1.
    eRefPtr<eEntity> plain = Read("");
    EXPECT_EQ(plain->GetNearClipFade(&close), 1.0f);
}

// A destination kind registered again stays where it is and keeps the kinds
// registered after it.
TEST(EmitToRegistry, RegisteringAKindAgainKeepsTheKindsBehindIt)
{
    struct eProbe : Order::eEmitTo
    {
        const char* GetClassName() const override { return "second"; }
        void SendOn(eGameEntity&) override {}
    };
    static Order::eEmitToRegistration a, b;
    Order::ResetEmitToRegistry();
    const auto make = []() -> Order::eEmitTo* { return new eProbe; };
    Order::RegisterEmitTo(a, "first", make);
    Order::RegisterEmitTo(b, "second", make);
    Order::RegisterEmitTo(a, "first", make);
    eRefPtr<Order::eEmitTo> made = eRefPtr<Order::eEmitTo>::Adopt(Order::CreateEmitTo("second"));
    EXPECT_TRUE(made);
    Order::ResetEmitToRegistry();
}
