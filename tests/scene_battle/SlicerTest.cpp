// The slicer in a running scene: a tank's turret torn off into a piece that
// takes the subtree and its volumes, an antenna without volumes that gets a
// sphere, bones that are missing, hidden or already gone, a source scaled
// 1.5, an occupant of a place on the torn bone, and the cuts made again on
// the restored entities after a saved game is loaded.
#include "SceneFixture.h"

#include "animation/eBone.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "entity/extenders/eSlicer.h"
#include "entity/eTaggedFlags.h"
#include "geometry/trace/eTraceShapes.h"
#include "io/eIOStreamMemory.h"
#include "data/eSDLWriter.h"
#include "core/eQuantControl.h"
#include "scene/eSceneIds.h"

#include <cmath>

using namespace SceneTest;

namespace {

const char kTank[] = R"({game_entity {Skeleton {Bone "hull"
    {Bone "turret" {Position 0 0 20} {Bone "barrel" {Position 10 0 0}}}
    {Bone "antenna" {Position -10 0 20}}
    {Bone "hatch" {Position 5 5 20}}
    {Bone "mirror" {Position 8 -8 10}}}}
  {Props "armour"}
  {Placer {Place "roof" {LinkBone "turret"}}}
  {Volume "hull" {Bone "hull"} {Position 0 0 10} {Box 40 20 20}}
  {Volume "turret" {Bone "turret"} {Box 16 12 8}}
  {Volume "barrel" {Bone "barrel"} {Position 10 0 0} {Box 20 2 2}}})";
const char kPiece[] = R"({game_entity {Skeleton {Bone "piece" {Bone "basis"}}}})";
const char kBarePiece[] = R"({game_entity {Skeleton {Bone "piece"}}})";

class Slicer : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put(Interaction::kEntityFile, R"({entities {"armour" {on "slice_load" {set "restored"}}}})");
        Put(Interaction::kEffectsFile, "{effects}");
        Interaction::LoadInteractions();
        Put("/entity/t/tank.def", kTank);
        Put("/entity/t/tank_piece.def", kPiece);
        Put("/entity/t/bare_piece.def", kBarePiece);
        Put("/entity/t/carrier.def", R"({game_entity {Skeleton {Bone "deck" {Bone "bay" {Position 0 0 30}}}}
          {Placer {Place "bay" {LinkBone "bay"}}}})");
    }
    static eBone* Bone(eGameEntity& entity, const char* name) { return entity.GetSkeleton()->FindBone(eTag(name)); }
    static std::vector<std::string> VolumeNames(const eGameEntity& entity)
    {
        std::vector<std::string> names;
        for (const auto& volume : entity.GetVolumes().Items())
            names.push_back(volume->GetName().Str());
        return names;
    }
    eGameEntity* StartTank()
    {
        Start("{Entity \"tank\" 0x10 {Position 100 100}} {Entity \"crate\" 0x11 {Position 300 300}}"
              "{Entity \"carrier\" 0x12 {Position 500 100}}");
        manager->BeginPlay();
        return Scene::FindEntityById(0x10);
    }
};

using Names = std::vector<std::string>;

} // namespace

// One tank, cut after cut: what each cut returns, what the piece holds and
// what the tank keeps, with the warnings the skipped steps give.
TEST_F(Slicer, EachCutTakesItsSubtreeOnceAndSkipsWhatIsMissingOrHidden)
{
    eGameEntity* tank = StartTank();
    ASSERT_NE(tank, nullptr);
    Bone(*tank, "mirror")->SetVisibility(false);
    struct Row
    {
        const char* bone;
        const char* piece;
        bool made;
        Names pieceVolumes;
        Names tankVolumes;
        const char* warning;
    };
    const Row rows[] = {
        {"turret", "tank_piece", true, {"turret", "barrel"}, {"hull"}, ""},
        {"turret", "tank_piece", false, {}, {"hull"}, ""},
        {"barrel", "tank_piece", false, {}, {"hull"}, ""},
        {"ghost", "tank_piece", false, {}, {"hull"}, ""},
        {"mirror", "tank_piece", false, {}, {"hull"}, ""},
        {"antenna", "tank_piece", true, {"antenna"}, {"hull"}, ""},
        {"hatch", "bare_piece", true, {"hatch"}, {"hull"}, "bone \"basis\" not present in"},
    };
    size_t cuts = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bone);
        TestSupport::LogCapture log;
        const Vector3 at = Bone(*tank, row.bone) ? Bone(*tank, row.bone)->GetWorldPosition() : Vector3();
        eGameEntity* piece = Entity::eSlicer::SliceEntity(*tank, eTag(row.bone), row.piece, eTag());
        EXPECT_EQ(piece != nullptr, row.made);
        EXPECT_EQ(VolumeNames(*tank), row.tankVolumes);
        if (*row.warning) {
            EXPECT_TRUE(log.Contains(row.warning, 2));
        }
        const auto* slicer = Entity::eSlicer::OfEntity(tank);
        ASSERT_NE(slicer, nullptr);
        if (!piece) {
            EXPECT_EQ(slicer->Cuts().size(), cuts) << "nothing recorded";
            continue;
        }
        ++cuts;
        EXPECT_EQ(slicer->Cuts().size(), cuts);
        EXPECT_EQ(slicer->Cuts().back().piece.Get(), piece);
        EXPECT_EQ(Bone(*tank, row.bone), nullptr) << "the source lost the bone";
        EXPECT_EQ(VolumeNames(*piece), row.pieceVolumes);
        EXPECT_LT((piece->GetPosition() - at).Length(), 0.01f) << "spawned where the bone was";
        const auto* own = Entity::eSlicer::OfEntity(piece);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->GetSourceId(), 0x10);
        const bool hasBasis = Bone(*piece, "basis") != nullptr;
        EXPECT_EQ(hasBasis && Bone(*piece, row.bone) != nullptr, std::string(row.piece) == "tank_piece");
        if (hasBasis) {
            EXPECT_EQ(Bone(*piece, row.bone)->GetParent(), Bone(*piece, "basis"));
        }
        if (std::string(row.bone) == "turret") {
            ASSERT_NE(Bone(*piece, "barrel"), nullptr) << "the whole subtree came";
            EXPECT_EQ(Bone(*piece, "barrel")->GetParent(), Bone(*piece, "turret"));
            EXPECT_LT((Bone(*piece, "barrel")->GetWorldPosition() - (at + Vector3(10, 0, 0))).Length(), 0.01f)
                << "the piece's copy stands where the source's bone stood";
        }
        if (row.pieceVolumes == Names{row.bone}) {
            const Entity::eVolume& sphere = *piece->GetVolumes().Items().front();
            ASSERT_NE(sphere.GetShape(), nullptr);
            ASSERT_EQ(sphere.GetShape()->GetKind(), TraceVolume::KindSphere);
            EXPECT_GT(static_cast<const TraceVolume::eSphere*>(sphere.GetShape())->GetRadius(), 0.0f);
            EXPECT_EQ(sphere.GetBone(), hasBasis ? Bone(*piece, row.bone) : piece->GetSkeleton())
                << "on the torn bone, else the piece's root";
        }
    }
    // The place on the torn turret broke; the definition still has the bone: "already cutted".
    TestSupport::LogCapture log;
    Entity::eSlicer::RemoveBone(eTag("turret"), *tank);
    EXPECT_TRUE(log.Contains("bone \"turret\" already cutted from entity", 2));
    Entity::eSlicer::RemoveBone(eTag("ghost"), *tank);
    EXPECT_TRUE(log.Contains("bone \"ghost\" not found in entity", 2));
}

// An occupant on the torn bone falls off (the place breaks); a piece of a
// source scaled 1.5 is scaled 1.5; a source in a carrier's place is cut
// where it sits and stays seated.
TEST_F(Slicer, AnOccupantOfTheTornBoneIsLetGoAndThePieceTakesTheSourcesScale)
{
    eGameEntity* tank = StartTank();
    eGameEntity* crate = Scene::FindEntityById(0x11);
    ASSERT_TRUE(tank && crate);
    ASSERT_TRUE(tank->GetPlacer().LinkToPlace(crate, 0));
    ASSERT_EQ(crate->GetCarrier(), tank);
    tank->SetScale(1.5f);
    eGameEntity* piece = Entity::eSlicer::SliceEntity(*tank, eTag("turret"), "tank_piece", eTag());
    ASSERT_NE(piece, nullptr);
    EXPECT_FLOAT_EQ(piece->GetScale(), 1.5f);
    EXPECT_EQ(crate->GetCarrier(), nullptr) << "its carrier bone went with the turret";
    EXPECT_TRUE(tank->GetPlacer().GetPlaces()[0].flags & Entity::ePlacer::StateBroken);
    EXPECT_EQ(tank->GetPlacer().GetPlaces()[0].occupant.Get(), nullptr);

    // A source that sits in a place of a carrier keeps its seat; the piece is free.
    eGameEntity* carrier = Scene::FindEntityById(0x12);
    ASSERT_NE(carrier, nullptr);
    ASSERT_TRUE(carrier->GetPlacer().LinkToPlace(tank, 0));
    ASSERT_EQ(tank->GetCarrier(), carrier);
    eGameEntity* hatch = Entity::eSlicer::SliceEntity(*tank, eTag("hatch"), "tank_piece", eTag());
    ASSERT_NE(hatch, nullptr);
    EXPECT_EQ(tank->GetCarrier(), carrier);
    EXPECT_EQ(hatch->GetCarrier(), nullptr);
    EXPECT_LT((hatch->GetPosition() - tank->GetSkeleton()->GetWorldPosition()).Length(), 40.0f)
        << "torn from where the source sits now";
}

// A piece takes its torn bone's frame and is never placed mirrored: a proper
// bone's frame stands as it is, one left mirrored has its second row turned
// back; either way the piece's copy of the bone stands as the bone stood.
TEST_F(Slicer, APieceIsNeverPlacedMirroredAndItsCopyKeepsTheBonesFrame)
{
    struct eCase
    {
        const char* bone;
        float ySign;
    };
    for (const eCase& test : {eCase{"proper", 1.0f}, eCase{"mirrored", -1.0f}}) {
        SCOPED_TRACE(test.bone);
        eGameEntity* tank = StartTank();
        ASSERT_NE(tank, nullptr);
        // The turret turned a quarter round, its frame as the case says.
        Matrix34 frame;
        frame.X = Vector3(0, 1, 0);
        frame.Y = Vector3(-test.ySign, 0, 0);
        frame.Z = Vector3(0, 0, 1);
        frame.T = Vector3(0, 0, 20);
        Bone(*tank, "turret")->SetLocalMatrix(frame);
        const Matrix34 torn = Bone(*tank, "turret")->GetWorldMatrix();
        ASSERT_EQ(torn.Determinant() > 0.0f, test.ySign > 0.0f);
        eGameEntity* piece = Entity::eSlicer::SliceEntity(*tank, eTag("turret"), "tank_piece", eTag());
        ASSERT_NE(piece, nullptr);
        EXPECT_GT(piece->GetPlacement().Determinant(), 0.5f);
        EXPECT_NEAR(piece->GetPlacement().X.y, 1.0f, 0.001f) << "facing along the turret";
        EXPECT_NEAR(piece->GetPlacement().Y.x, -1.0f, 0.001f);
        const Matrix34& copy = Bone(*piece, "turret")->GetWorldMatrix();
        const Vector3 rows[][2] = {{copy.X, torn.X}, {copy.Y, torn.Y}, {copy.Z, torn.Z}, {copy.T, torn.T}};
        for (const auto& row : rows)
            EXPECT_LT((row[0] - row[1]).Length(), 0.001f);
        manager->Unload();
    }
}

// Saved with two cuts (one whose piece was removed before the save) and
// loaded: the turret is cut again into its piece, the removed antenna's
// bone is still gone, and "slice_load" runs with the cut's event.
TEST_F(Slicer, CutsAreMadeAgainOnTheEntitiesOfALoadedGame)
{
    eGameEntity* tank = StartTank();
    ASSERT_NE(tank, nullptr);
    eGameEntity* turret = Entity::eSlicer::SliceEntity(*tank, eTag("turret"), "tank_piece", eTag("torn"));
    eGameEntity* antenna = Entity::eSlicer::SliceEntity(*tank, eTag("antenna"), "tank_piece", eTag());
    ASSERT_TRUE(turret && antenna);
    const int16_t turretId = turret->GetSlotId();
    antenna->Destroy(1);
    eQuantControl::Instance().RunQuant();
    const std::string saves = "@/profiles/tester/save/slicer/";
    manager->SaveGame(saves);
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();

    TestSupport::LogCapture log;
    manager->LoadGame();
    manager->BeginPlay();
    tank = Scene::FindEntityById(0x10);
    ASSERT_NE(tank, nullptr);
    turret = Scene::FindEntityById(uint16_t(turretId));
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(Bone(*tank, "turret"), nullptr);
    EXPECT_EQ(Bone(*tank, "antenna"), nullptr) << "a cut whose piece is gone still removes the bone";
    EXPECT_NE(Bone(*tank, "hatch"), nullptr);
    ASSERT_NE(Bone(*turret, "turret"), nullptr);
    EXPECT_EQ(Bone(*turret, "turret")->GetParent(), Bone(*turret, "basis"));
    EXPECT_NE(Bone(*turret, "barrel"), nullptr);
    EXPECT_EQ(VolumeNames(*tank), Names{"hull"});
    EXPECT_EQ(Entity::eSlicer::OfEntity(turret)->GetSourceId(), 0x10);
    const auto& cuts = Entity::eSlicer::OfEntity(tank)->Cuts();
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].piece.Get(), turret);
    EXPECT_EQ(cuts[0].event, eTag("torn"));
    EXPECT_EQ(cuts[1].piece.Get(), nullptr);
    const int restored = eInteractionFlags::Find(eTag("restored"));
    ASSERT_GE(restored, 0);
    EXPECT_TRUE(tank->GetInteraction() && tank->GetInteraction()->flags.Test(restored));
    EXPECT_FALSE(log.Contains("already cutted")) << "each cut was made once";

    EXPECT_EQ(VolumeNames(*turret), (Names{"turret", "barrel"})) << "once each";

    // Saved again at once, the same cuts are written.
    manager->SaveGame("@/profiles/tester/save/slicer2/");
    ASSERT_TRUE(manager->SaveSucceeded());
    const std::string cutsText = "{Extender \"slicer\" {\"turret\" " + std::to_string(turretId) + " \"torn\"}{\"antenna\"}}";
    EXPECT_NE(SceneTest::ReadUserFile(saves + "map.scn").find(cutsText), std::string::npos) << cutsText;
    EXPECT_NE(SceneTest::ReadUserFile("@/profiles/tester/save/slicer2/map.scn").find(cutsText), std::string::npos);
}

// A restored cut whose piece goes: an entity that later holds the piece's id
// is not taken for it by the next refresh, nor written as its piece.
TEST_F(Slicer, AnEntityTakingTheIdOfARestoredCutsLostPieceIsNotItsPiece)
{
    eGameEntity* tank = StartTank();
    ASSERT_NE(tank, nullptr);
    eGameEntity* turret = Entity::eSlicer::SliceEntity(*tank, eTag("turret"), "tank_piece", eTag("torn"));
    ASSERT_NE(turret, nullptr);
    const uint16_t turretId = uint16_t(turret->GetSlotId());
    manager->SaveGame("@/profiles/tester/save/slicer4/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    manager->BeginPlay();
    tank = Scene::FindEntityById(0x10);
    turret = Scene::FindEntityById(turretId);
    ASSERT_TRUE(tank && turret);
    Entity::eSlicer* slicer = Entity::eSlicer::OfEntity(tank);
    ASSERT_TRUE(slicer && slicer->Cuts().size() == 1u);
    ASSERT_EQ(slicer->Cuts()[0].piece.Get(), turret);

    turret->Destroy(1);
    eQuantControl::Instance().RunQuant();
    ASSERT_EQ(Scene::FindEntityById(turretId), nullptr);
    // Much later another entity holds the id (its hold over).
    eGameEntity* crate = Scene::FindEntityById(0x11);
    ASSERT_NE(crate, nullptr);
    Scene::EraseEntityById(0x11);
    crate->SetSlotId(int16_t(turretId));
    Scene::SetEntityById(turretId, crate);
    tank->Refresh();
    EXPECT_EQ(slicer->Cuts()[0].piece.Get(), nullptr);
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        slicer->Save(writer, nullptr);
        ASSERT_TRUE(writer.Close());
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength())),
              "{\"turret\" \"torn\"}");
    Scene::EraseEntityById(turretId);
    crate->SetSlotId(0x11);
    Scene::SetEntityById(0x11, crate);
}

// A piece whose id comes before its source's is restored first: it puts its
// source into the world, whose cut then takes the bone into it once.
TEST_F(Slicer, APieceLoadedBeforeItsSourceIsCutOnce)
{
    Start("{Entity \"tank\" 0x9000 {Position 100 100}}");
    manager->BeginPlay();
    eGameEntity* tank = Scene::FindEntityById(0x9000);
    ASSERT_NE(tank, nullptr);
    eGameEntity* turret = Entity::eSlicer::SliceEntity(*tank, eTag("turret"), "tank_piece", eTag("torn"));
    ASSERT_NE(turret, nullptr);
    const uint16_t turretId = uint16_t(turret->GetSlotId());
    ASSERT_LT(turretId, 0x9000) << "the piece comes first";
    manager->SaveGame("@/profiles/tester/save/slicer3/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();

    TestSupport::LogCapture log;
    manager->LoadGame();
    manager->BeginPlay();
    tank = Scene::FindEntityById(0x9000);
    turret = Scene::FindEntityById(turretId);
    ASSERT_TRUE(tank && turret);
    EXPECT_EQ(Bone(*tank, "turret"), nullptr);
    ASSERT_NE(Bone(*turret, "turret"), nullptr);
    EXPECT_EQ(Bone(*turret, "turret")->GetParent(), Bone(*turret, "basis"));
    EXPECT_NE(Bone(*turret, "barrel"), nullptr);
    EXPECT_EQ(VolumeNames(*turret), (Names{"turret", "barrel"}));
    EXPECT_EQ(VolumeNames(*tank), Names{"hull"});
    EXPECT_FALSE(log.Contains("already cutted"));
    EXPECT_FALSE(log.Contains("not present"));
}

// Ids no entity holds (past 16 bits, or past 32 in hexadecimal) are warnings
// and no id, never the entity their low bits name.
TEST_F(Slicer, ASavedIdOutsideTheRangeNamesNoEntity)
{
    StartTank();
    TestSupport::LogCapture log;
    Entity::eSlicer slicer{Entity::eExtender::ePlain{}};
    eSDLReader reader(eSDLSource{"0x10010 {\"turret\" 0x100000011} {\"antenna\" 0x11}"});
    slicer.Load(reader);
    EXPECT_EQ(slicer.GetSourceId(), Entity::eSlicer::kNoSource);
    ASSERT_EQ(slicer.Cuts().size(), 2u);
    EXPECT_EQ(slicer.Cuts()[0].pieceId, -1);
    EXPECT_EQ(slicer.Cuts()[1].pieceId, 0x11);
    EXPECT_TRUE(log.Contains("Slicer source id 65552 lies outside every range"));
    EXPECT_TRUE(log.Contains("Slicer piece id 4294967313 lies outside every range"));
}

// A piece's basis may lie deep in its own tree: a cut whose subtree would
// take the piece past 128 levels there is not hung on it, with a warning
// naming the bone, the source and the basis; one that just reaches 128 is.
TEST_F(Slicer, ACutThatWouldNestThePiecePast128LevelsIsNotHungOnIt)
{
    // The piece's basis is its fifth level (skeleton, piece, p1, p2, basis).
    Put("/entity/t/deep_piece.def",
        R"({game_entity {Skeleton {Bone "piece" {Bone "p1" {Bone "p2" {Bone "basis"}}}}}})");
    std::string map;
    for (int height : {123, 124}) {
        // hull [turret [t1 [... t<height - 1>]]]
        std::string chain = "{Bone \"turret\" ";
        for (int i = 1; i < height; ++i)
            chain += "{Bone \"t" + std::to_string(i) + "\" ";
        chain += std::string(size_t(height), '}');
        const std::string kind = "deep_tank" + std::to_string(height);
        Put("/entity/t/" + kind + ".def", "{game_entity {Skeleton {Bone \"hull\" " + chain + "}}}");
        map += "{Entity \"" + kind + "\" " + std::to_string(height) + " {Position " + std::to_string(height * 2) +
               " 100}}";
    }
    Start(map);
    manager->BeginPlay();
    for (int height : {123, 124}) {
        SCOPED_TRACE(height);
        const std::string kind = "deep_tank" + std::to_string(height);
        eGameEntity* tank = Scene::FindEntityById(int16_t(height));
        ASSERT_NE(tank, nullptr);
        TestSupport::LogCapture log;
        eGameEntity* piece = Entity::eSlicer::SliceEntity(*tank, eTag("turret"), "deep_piece", eTag());
        ASSERT_NE(piece, nullptr);
        const bool fits = height == 123;
        EXPECT_EQ(log.Contains("bone \"turret\" of " + kind), !fits);
        EXPECT_TRUE(fits || log.Contains("below \"basis\" would nest deeper than 128 levels"));
        const eBone* deepest = Bone(*piece, ("t" + std::to_string(height - 1)).c_str());
        ASSERT_EQ(deepest != nullptr, fits);
        if (fits) {
            int levels = 1;
            for (const eBone* bone = deepest; bone->GetParent(); bone = bone->GetParent())
                ++levels;
            EXPECT_EQ(levels, 128);
        }
        EXPECT_EQ(Bone(*piece, "basis")->GetChildren().size(), fits ? 1u : 0u);
    }
}
