// Cover marker figures over the pather fixture's small world: the pose each
// cover type is shown in, the fade-in, the ring of ten skeletons, and the
// spots and setups that draw nothing.
#include "tests/ai/paths/PatherFixture.h"
#include "tests/animation/AnimationFixture.h"
#include "tests/animation/FakeMeshView.h"

#include "ai/paths/eCoverMarkers.h"
#include "animation/eBinaryAnimation.h"
#include "animation/eBone.h"
#include "animation/eView.h"
#include "render/eCollectState.h"
#include "entity/eEntityRaw.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "units/actor/eCoverPlace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace PatherTest;

namespace {

class CoverMarkers : public ePatherFixture
{
protected:
    void SetUp() override
    {
        ePatherFixture::SetUp();
        // As the cover module's registration does.
        Entity::AddDefinitionsDroppedHook(&Cover::OnDefinitionsDropped);
        Cover::ReleaseIcons();
        Ground();
        // The slope cell at (12, 12) stops every walker.
        SetCell(12, 12, Scene::PPGround, 9);
    }
    void TearDown() override
    {
        Cover::ReleaseIcons();
        Entity::ClearDefinitions(true);
        Entity::RemoveDefinitionsDroppedHook(&Cover::OnDefinitionsDropped);
        ePatherFixture::TearDown();
    }
    void AddFigure()
    {
        Put("/entity/human_for_cover.def", R"({game_entity {Skeleton {Bone "root" {Bone "spine" {Bone "head"}} {Bone "legs"}}}})");
        Entity::RegisterDefinition("/entity/human_for_cover.def");
    }
    static Cover::eMarker At(float x, float y, int32_t type = 0)
    {
        Cover::eMarker marker;
        marker.type = type;
        marker.position = Vector3(x, y, 0.0f);
        return marker;
    }
};

} // namespace

TEST_F(CoverMarkers, EachTypeShowsItsPose)
{
    using namespace Cover;
    const int32_t expected[TypeCount] = {
        TemplateStand, TemplateLeanRight, TemplateLeanLeft, TemplateStand, TemplateSnipe, TemplateSquat, TemplateStand,
        TemplateSquat, TemplateLie, TemplateStand, TemplateSquat, TemplateLie, TemplateLie,
    };
    for (int32_t type = 0; type < TypeCount; ++type)
        EXPECT_EQ(TypeTemplate(type), expected[type]) << TypeName(type);
    EXPECT_EQ(TypeTemplate(-1), TemplateStand);
    EXPECT_EQ(TypeTemplate(TypeCount), TemplateStand);
}

TEST_F(CoverMarkers, OpacityFadesInOverThreeTenths)
{
    const struct { float seconds; int opacity; } rows[] = {
        {-1.0f, 0}, {0.0f, 0}, {0.15f, 127}, {0.3f, 255}, {5.0f, 255},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Cover::MarkerOpacity(row.seconds), row.opacity) << row.seconds;
}

TEST_F(CoverMarkers, WallFacingTypesTurnTheOtherWay)
{
    const float half = std::numbers::pi_v<float> / 2.0f;
    const Vector3 at(10.0f, 20.0f, 3.0f);
    for (int32_t type : {int32_t(Cover::TypeSnipeCover), int32_t(Cover::TypeSquatLie), int32_t(Cover::TypeOpenLie)}) {
        Matrix34 expected;
        Matrix34::SetIdentity(expected);
        Matrix34::SetRotationZ(expected, 0.5f + half);
        const Matrix34 root = Cover::MarkerRoot(type, at, 0.5f);
        EXPECT_NEAR(root.X.x, expected.X.x, 1e-5f) << type;
        EXPECT_NEAR(root.X.y, expected.X.y, 1e-5f) << type;
        EXPECT_EQ(root.T, at);
    }
    Matrix34 expected;
    Matrix34::SetIdentity(expected);
    Matrix34::SetRotationZ(expected, 0.5f - half);
    const Matrix34 root = Cover::MarkerRoot(Cover::TypeLookLeft, at, 0.5f);
    EXPECT_NEAR(root.X.x, expected.X.x, 1e-5f);
    EXPECT_NEAR(root.X.y, expected.X.y, 1e-5f);
}

TEST_F(CoverMarkers, WithoutTheDummyDefinitionNothingIsDrawnAndTheNextFigureTriesAgain)
{
    EXPECT_FALSE(At(50.0f, 50.0f).Draw(nullptr, 1.0f));
    EXPECT_FALSE(Cover::FiguresReady());
    AddFigure();
    EXPECT_TRUE(At(50.0f, 50.0f).Draw(nullptr, 1.0f));
    EXPECT_TRUE(Cover::FiguresReady());
}

TEST_F(CoverMarkers, TheEleventhFigureReusesTheFirstSkeleton)
{
    AddFigure();
    ASSERT_TRUE(At(50.0f, 50.0f).Draw(nullptr, 1.0f));
    eSkeleton* first = Cover::LastFigure();
    const int firstSlot = Cover::LastFigureSlot();
    for (int i = 1; i < 10; ++i) {
        ASSERT_TRUE(At(50.0f, 50.0f).Draw(nullptr, 1.0f));
        EXPECT_NE(Cover::LastFigure(), first) << i;
    }
    ASSERT_TRUE(At(50.0f, 50.0f).Draw(nullptr, 1.0f));
    EXPECT_EQ(Cover::LastFigure(), first);
    EXPECT_EQ(Cover::LastFigureSlot(), firstSlot);
    EXPECT_EQ(first->GetWorldMatrix().T, Vector3(50.0f, 50.0f, 0.0f));
}

TEST_F(CoverMarkers, BlockedSpotsAndAMissingPatherProfileDrawNothing)
{
    AddFigure();
    EXPECT_FALSE(At(125.0f, 125.0f).Draw(nullptr, 1.0f)) << "the impassable slope cell";
    EXPECT_TRUE(At(50.0f, 50.0f).Draw(nullptr, 1.0f));
    LoadTypes("{pathers}");
    ASSERT_EQ(Pather::GetProfileCount(), 0u);
    EXPECT_FALSE(At(50.0f, 50.0f).Draw(nullptr, 1.0f)) << "no pather type 0 to test the spot against";
}

TEST_F(CoverMarkers, APlaceWithoutAWallFacesAcrossItsLine)
{
    AddFigure();
    Cover::ePlace place;
    place.type = Cover::TypeOpenLie;
    place.position = Vector2(50.0f, 50.0f);
    place.has_wall = false;
    place.wall_begin = Vector2(0.0f, 0.0f);
    place.wall_end = Vector2(1.0f, 0.0f);
    ASSERT_TRUE(Cover::DrawPlaceMarker(nullptr, place, 3.0f, 0xFF00FF00u, 1.0f));
    // Angle pi/2 from the line, plus pi/2 for a wall-facing type: facing -X.
    const Matrix34& world = Cover::LastFigure()->GetWorldMatrix();
    EXPECT_NEAR(world.X.x, -1.0f, 1e-5f);
    EXPECT_NEAR(world.X.y, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(world.T.z, Terrain::GetTerritory()->GetHeight(50.0f, 50.0f)) << "stands on the ground";
}

// The ring's skeletons name the dummy's prototype as their owner: dropping
// the definitions (a data reload under a HUD that keeps its icons) drops
// the ring with them, and the next figure builds it from the new prototype.
TEST_F(CoverMarkers, DroppedDefinitionsTakeTheRingButNotTheIcons)
{
    AddFigure();
    ASSERT_TRUE(At(50.0f, 50.0f).Draw(nullptr, 1.0f));
    const eEntity* before = Entity::FindRawEntity(Cover::kFigureDefinition);
    ASSERT_EQ(Cover::LastFigure()->GetOwner(), before);

    const struct { const char* case_; bool all; } rows[] = {{"one definition released", false}, {"all cleared", true}};
    for (const auto& row : rows) {
        ASSERT_TRUE(At(50.0f, 50.0f).Draw(nullptr, 1.0f)) << row.case_;
        if (row.all)
            Entity::ClearDefinitions(false);
        else
            Entity::ReleaseDefinition(Cover::kFigureDefinition);
        EXPECT_FALSE(Cover::FiguresReady()) << row.case_;
        EXPECT_EQ(Cover::LastFigure(), nullptr) << row.case_;
        EXPECT_EQ(Cover::LastFigureSlot(), -1) << row.case_;
        // The prototype is parsed again on the next figure, which owns the ring.
        ASSERT_TRUE(At(50.0f, 50.0f).Draw(nullptr, 1.0f)) << row.case_;
        EXPECT_EQ(Cover::LastFigure()->GetOwner(), Entity::FindRawEntity(Cover::kFigureDefinition)) << row.case_;
    }
    // Another definition's release leaves the ring standing.
    Put("/entity/crate_for_cover.def", R"({game_entity {Skeleton {Bone "root"}}})");
    Entity::RegisterDefinition("/entity/crate_for_cover.def");
    ASSERT_NE(Entity::FindRawEntity("crate_for_cover"), nullptr);
    Entity::ReleaseDefinition("crate_for_cover");
    EXPECT_TRUE(Cover::FiguresReady());
}

// The figure draws as a copy in the main pass at its opacity; the draw
// state is as it was afterwards.
TEST_F(CoverMarkers, TheFigurePassLeavesTheDrawStateAsItWas)
{
    AddFigure();
    Render::CollectState().highlight = 200;
    Bone::DrawState().passFlags = 0x2;
    ASSERT_TRUE(At(50.0f, 50.0f).Draw(nullptr, 0.1f));
    EXPECT_EQ(Render::CollectState().highlight, 200);
    EXPECT_EQ(Bone::DrawState().passFlags, 0x2u);
    EXPECT_EQ(Views::GetDrawFlags(), 0u);
    Render::ResetCollectState();
    Bone::DrawState().passFlags = 0;
}

// The lean templates come from the bone file's own animations, which sit on
// the root under the skeleton; a clip with mesh data is still taken at its
// final pose. "look_left" shows the right lean (the spine ends 7 units to
// one side), "look_right" the left lean (7 units to the other), a stand
// place the rest pose.
TEST_F(CoverMarkers, LeanPlacesShowTheLeanClipsFinalPoses)
{
    RegisterResourceKinds();
    Animation::RegisterAnimationResources();
    auto spineAt = [](float y) {
        return std::vector<AnmBuilder::Record>{{0, 0x3, {0, y, 9}, {0, 0, 0}, {}}};
    };
    // The right lean's middle key frame carries mesh data, which sends a skip
    // to the end on through the next quant instead of at once.
    std::vector<AnmBuilder::Record> middle = spineAt(3.5f);
    middle[0].flags |= 0x20;
    middle[0].mesh = MeshData().Record(0, 1, 0, 16, 1.0f).End().bytes;
    Put("/anim/cover/lean_right.anm",
        AnmBuilder().Header(9, {"spine"}).Frame2(0, spineAt(0)).Frame2(4, middle).Frame2(8, spineAt(7)).bytes);
    Put("/anim/cover/lean_left.anm",
        AnmBuilder().Header(9, {"spine"}).Frame2(0, spineAt(0)).Frame2(8, spineAt(-7)).bytes);
    Put("/entity/human_for_cover.def", R"({game_entity {Skeleton {Bone "root"
      {Animation
        {sequence "llook_stealth_gun" {file "/anim/cover/lean_left.anm"}}
        {sequence "rlook_stealth_gun" {file "/anim/cover/lean_right.anm"}}}
      {Bone "spine" {Position 0 0 9} {Bone "head"}} {Bone "legs"}}}})");
    Entity::RegisterDefinition("/entity/human_for_cover.def");
    ASSERT_TRUE(Entity::FindRawEntity(Cover::kFigureDefinition));

    const struct
    {
        int32_t type;
        float spineY;
    } rows[] = {{Cover::TypeLookLeft, 7.0f}, {Cover::TypeLookRight, -7.0f}, {Cover::TypeHideStand, 0.0f}};
    for (const auto& row : rows) {
        ASSERT_TRUE(At(50.0f, 50.0f, row.type).Draw(nullptr, 1.0f)) << Cover::TypeName(row.type);
        const eBone* spine = Cover::LastFigure()->FindBone(eTag("spine"));
        ASSERT_NE(spine, nullptr);
        EXPECT_NEAR(spine->GetLocalMatrix().T.y, row.spineY, 1e-4f) << Cover::TypeName(row.type);
    }
    Cover::ReleaseIcons();
    Entity::ClearDefinitions(true);
    Bone::ResetAnimationState();
    Animation::ReleaseAnimationResources();
    ReleaseResourceKinds();
}
