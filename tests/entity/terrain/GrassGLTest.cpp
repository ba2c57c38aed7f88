// The demo map's shipped grass on the real headless device: the ground drawn
// from above a stretch of the road, then the ground and the grass; the
// pixels that changed lie over grass cells and never over the road, and
// after a circle of grass is removed its pixels are the bare ground's again.
#include "tests/visuals/MeshGLFixture.h"
#include "tests/entity/EntityDrawSetup.h"

#include "eMapMesh.h"
#include "core/eConsoleVar.h"
#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/terrain/eSceneGrass.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingAreas.h"
#include "io/eIOStream.h"
#include "io/resource/eResource.h"
#include "render/images/eBitmapManager.h"
#include "render/eRenderOptions.h"
#include "scene/eSceneState.h"
#include "render/eMaterial.h"
#include "visuals/eBigPolyView.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"
#include "visuals/eViewFactory.h"

#include <cmath>
#include <filesystem>

using namespace MeshTest;
namespace Grass = Scene::Grass;

namespace {

// Passed to RoadY both when the camera is aimed and when pixels are judged, so both work from the
// same road.
constexpr float kMapSide = 10240.0f;

// Loads the demo map's ground and grass and aims a fixed camera at the road. Tests call Draw to
// get a picture, GroundAt to turn a pixel into a ground point and GrassNear to ask the grass map
// about that point.
class GrassGL : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        eMeshGLFixture::SetUp();
        TestSupport::RegisterEntityDrawing();
        MountDemo();
        const std::filesystem::path root = std::filesystem::path(TARRINE_SOURCE_DIR) / "data/resource";
        MountShippedFiles({"entity/demo/grass_tuft.def", "entity/demo/grass_tall.def", "set/grass.set",
                           "texture/texturemap", "texture/common.etf", "set/level_of_detail.set",
                           "set/colliders.set", "set/material.set"});
        for (const auto& entry : std::filesystem::directory_iterator(root / "texture/particles"))
            IO::Repository::RegisterFile(entry.path().string(),
                                         IO::RepositoryKey("/texture/particles/" + entry.path().filename().string()));
        // Patterns look up their models among the entity definitions, so the definitions have to
        // be loaded before LoadPatterns.
        Entity::LoadEntityData();
        Grass::LoadPatterns();
        BitmapManager::LoadTextureMap();
        BitmapManager::LoadCommonTextures("demo");
        Render::SetGrass(true);

        // The ground: the map's heightmap for the queries, its big mesh for the picture.
        Terrain::CreateTerritory();
        // Merged with no offset and the identity matrix, so heights and ray hits come out in the
        // map's own coordinates, the same ones the mesh below is drawn in.
        eRefPtr<Terrain::eHeightmap> piece = eRefPtr<Terrain::eHeightmap>::Adopt(new Terrain::eHeightmap());
        piece->Load("/map/demo/land.hmp");
        Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(), Matrix34::Identity, nullptr);
        made = eRefPtr<eResource>::Adopt(eResource::Create("/map/demo/land.ply"));
        // Only a borrowed pointer: made owns the mesh, and ground is valid as long as made holds
        // it.
        ground = dynamic_cast<eBigPolyView*>(made.Get());
        ASSERT_NE(ground, nullptr);
        ground->SetFlag(eView::FlagGround, true);

        // Seen from this high on a 64-pixel picture the tufts fall on the
        // transparent small mip levels; here every level keeps its texels.
        Grass::r_grassTransparentMIP.value = 99;
        // InitMaterial applies the transparent mip setting to the texture, so the setting has to
        // be in place before the grass is read and gets its material.
        grass = eRefPtr<Grass::eManager>::Adopt(new Grass::eManager());
        std::unique_ptr<IO::eStream> stream = IO::Repository::Open("/map/demo/land.grs", IO::STREAM_READ);
        ASSERT_TRUE(stream);
        grass->Read(*stream, "/map/demo/land.grs");
        ASSERT_TRUE(grass->HasMaterial());
        ASSERT_FALSE(grass->IsEmpty());

        // Down on the road at x = 2000 from the south at 45 degrees, so the
        // blades show their faces.
        centre = Vector2(2000.0f, AssetTool::RoadY(2000.0f, kMapSide));
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(kSide, kSide);
        camera.SetFov(0.6f);
        camera.SetNearOverride(10);
        camera.SetFarOverride(4000);
        // The target height comes from the heightmap, so the merge above must have happened. The
        // eye is 450 south and 450 up, about 636 units from the target, well between the near
        // plane at 10 and the far plane at 4000.
        const float z = Terrain::GetTerritory()->GetHeight(centre.x, centre.y);
        camera.LookAt(Vector3(centre.x, centre.y - 450.0f, z + 450.0f), Vector3(centre.x, centre.y, z), 0, true);
    }
    void TearDown() override
    {
        // The grass goes first because it works with the patterns and the common textures released
        // further down.
        grass.Reset();
        // This setting is global and outlives the fixture, so the 99 from SetUp must not leak into
        // other tests.
        Grass::r_grassTransparentMIP.value = 3;
        // From here ground dangles; nothing below may use it.
        made.Reset();
        Terrain::ReleaseTerritory();
        Grass::ClearPatterns();
        BitmapManager::ReleaseCommonTextures();
        Render::SetGrass(false);
        Entity::ReleaseEntityData();
        Entity::ReleaseEntityModule();
        Entity::ReleaseSkeletonKeywords();
        Visuals::ReleaseViewFactory();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        Entity::ResetEntityServices();
        eMeshGLFixture::TearDown();
    }
    // Renders one frame and returns its pixels. The camera and the ground are the same either way,
    // so two pictures can differ only where grass was drawn.
    std::vector<uint32_t> Draw(bool withGrass)
    {
        Render::PrepareFramePipeline();
        ground->Render(&Render::GetFramePipeline(), Matrix34::Identity);
        if (withGrass)
            grass->Draw(&Render::GetFramePipeline(), &Render::PerspectiveCamera);
        Render::DrawFramePipeline();
        return ReadBack();
    }
    // The ground point a pixel shows.
    static bool GroundAt(int px, int py, Vector3& hit)
    {
        // Sends a ray through the centre of the pixel. On a 64-pixel side, pixel (0, 0) becomes
        // (-0.984, 0.984): y is flipped because picture rows run downwards. The result is false
        // when the ray misses the ground, and callers then skip the pixel.
        const eCamera& camera = Render::PerspectiveCamera;
        const Vector2 ndc((float(px) + 0.5f) / kSide * 2.0f - 1.0f, 1.0f - (float(py) + 0.5f) / kSide * 2.0f);
        const Vector3 eye = camera.GetEye();
        const Vector3 far = camera.ScreenToWorld(ndc, -200.0f);
        return Terrain::GetTerritory()->IntersectRay(eye, far, hit);
    }
    // Whether a grass cell lies within the reach of a point.
    bool GrassNear(const Vector3& p, float reach)
    {
        // Floor rather than a plain cast, so that negative coordinates land in the right cell:
        // with 20-unit cells, x = -5 and reach 30 give columns -2 to 1, where a cast would start
        // at -1. The search covers a square, so near its corners it accepts cells somewhat further
        // off than reach.
        const int x0 = int(std::floor((p.x - reach) / grass->cellSize)), x1 = int(std::floor((p.x + reach) / grass->cellSize));
        const int y0 = int(std::floor((p.y - reach) / grass->cellSize)), y1 = int(std::floor((p.y + reach) / grass->cellSize));
        // The bounds are tested before At is called, so a point near or beyond the map's edge
        // never asks for a cell outside it.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (x >= grass->originX && y >= grass->originY && x < grass->originX + grass->width &&
                    y < grass->originY + grass->height && grass->At(x, y).HasGrass())
                    return true;
        return false;
    }

    // Owns the mesh that ground points into.
    eRefPtr<eResource> made;
    eBigPolyView* ground = nullptr;
    eRefPtr<Grass::eManager> grass;
    Vector2 centre;
};

} // namespace

TEST_F(GrassGL, GrassStandsOverGrassCellsNeverOnTheRoadAndARemovedCircleIsBareGround)
{
    // The bare picture is the reference for both halves of the test; it stays valid because
    // neither the camera nor the ground changes afterwards.
    const std::vector<uint32_t> bare = Draw(false);
    const std::vector<uint32_t> grassy = Draw(true);
    // Without these two checks an empty draw would go unnoticed until the pixel counts at the end.
    EXPECT_GT(grass->VisibleClusters(), 0);
    EXPECT_GT(grass->DrawnTriangles(), 0);

    int changed = 0, onRoad = 0, roadPixels = 0;
    for (int py = 0; py < kSide; ++py)
        for (int px = 0; px < kSide; ++px) {
            Vector3 hit;
            if (!GroundAt(px, py, hit))
                continue;
            const size_t i = size_t(py) * kSide + size_t(px);
            // Measured along y only, not square to the road, which is what RoadY offers: the
            // road's y for a given x.
            const float off = std::fabs(hit.y - AssetTool::RoadY(hit.x, kMapSide));
            // The camera looks down at about 45 degrees, so a blade 18 high can hide some 18 units
            // of ground behind it. That much is taken off each side of the road, because grass
            // standing at the verge may rightly cover it.
            if (off < AssetTool::kRoadHalfWidth - 18.0f) {
                ++roadPixels;
                onRoad += grassy[i] != bare[i];
            }
            if (grassy[i] == bare[i])
                continue;
            ++changed;
            // A tuft is 14 units wide and at most 18 high: it covers the ground near its cell.
            EXPECT_TRUE(GrassNear(hit, 30.0f)) << px << " " << py << ": " << hit.x << " " << hit.y;
        }
    // Guards the next check: with hardly any road in the picture, finding no grass on it would
    // prove nothing.
    EXPECT_GT(roadPixels, 100);
    EXPECT_EQ(onRoad, 0) << "no grass on the road";
    // For a 64-pixel side this asks for more than 409 changed pixels.
    EXPECT_GT(changed, kSide * kSide / 10) << "grass beside the road";

    // A circle of grass goes: its pixels are the bare ground's again.
    const Vector2 middle(centre.x + 60.0f, centre.y + AssetTool::kRoadHalfWidth + 120.0f);
    // The centre lies 120 beyond the road's edge and the radius is 110, so the circle is cut from
    // the grass beside the road.
    grass->RemoveGrass(eBoundingCircle2(middle, 110.0f));
    // The square of reach 60 stays inside the circle: with 20-unit cells the centres it touches
    // are at most 70 away on each axis, about 99 along the diagonal, which is less than 110.
    EXPECT_FALSE(GrassNear(Vector3(middle.x, middle.y, 0.0f), 60.0f));
    const std::vector<uint32_t> cut = Draw(true);
    int inside = 0;
    for (int py = 0; py < kSide; ++py)
        for (int px = 0; px < kSide; ++px) {
            Vector3 hit;
            if (!GroundAt(px, py, hit))
                continue;
            const float dx = hit.x - middle.x, dy = hit.y - middle.y;
            // Only the inner 70 units are compared. Tufts left standing outside the 110 circle can
            // still lean over or hide ground near its rim, and the 40 units between keep them out
            // of the comparison.
            if (dx * dx + dy * dy > 70.0f * 70.0f)
                continue;
            const size_t i = size_t(py) * kSide + size_t(px);
            ++inside;
            EXPECT_EQ(cut[i], bare[i]) << px << " " << py;
        }
    // Makes sure the loop compared a fair number of pixels and did not skip them all.
    EXPECT_GT(inside, 20);
}

TEST_F(GrassGL, AModelsTextureCoordinatesFollowItsMaterialsScaleAndOffset)
{
    Grass::Model& model = Grass::Patterns()[0].models[0];
    model.Build();
    ASSERT_FALSE(model.vertices.empty());
    // A copy, because the second Build replaces the model's vertices.
    const std::vector<Grass::eGrassVertex> plain = model.vertices;
    // Every material of the model's meshes placed in a quarter of its texture.
    std::vector<Render::eMaterial*> materials;
    ASSERT_NE(model.GetSkeleton(), nullptr);
    // The cast to ePolyView relies on the TypePoly filter. A material used by several submeshes is
    // listed more than once, which does no harm since setting or clearing its matrix twice gives
    // the same result.
    model.GetSkeleton()->ForEachView(eView::TypePoly, [&materials](eView& view) {
        if (eMultiMesh* mesh = static_cast<ePolyView&>(view).GetMesh())
            for (const eMultiMesh::eSubMesh& sub : mesh->GetSubMeshes())
                if (sub.material)
                    materials.push_back(sub.material);
    });
    ASSERT_FALSE(materials.empty());
    // The scale sits on the diagonal and the offset in the third row, as for row vectors: u' =
    // 0.5u + 0.25 and v' = 0.5v + 0.5, so (1, 1) goes to (0.75, 1).
    const float quarter[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.25f, 0.5f, 1, 0, 0, 0, 0, 1};
    for (Render::eMaterial* material : materials)
        material->SetTextureMatrix(quarter);
    // A model marked as built keeps the vertices it has, so the mark must be cleared before Build
    // reads the materials again.
    model.built = false;
    model.Build();
    // Cleared before the assertion below, which leaves the test when it fails and would otherwise
    // leave the materials scaled.
    for (Render::eMaterial* material : materials)
        material->ClearTextureMatrix();
    ASSERT_EQ(model.vertices.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_FLOAT_EQ(model.vertices[i].uv[0], plain[i].uv[0] * 0.5f + 0.25f) << i;
        EXPECT_FLOAT_EQ(model.vertices[i].uv[1], plain[i].uv[1] * 0.5f + 0.5f) << i;
    }
    // Rebuilt once more so the model ends with its plain coordinates.
    model.built = false;
    model.Build();
}

TEST_F(GrassGL, TheDrawingDistanceBoundsTheInstancesAndNoneReachesPastANegativeOne)
{
    struct Reach
    {
        float distance;
        bool any;
    };
    // 1200 has to come first: its triangle count is what the 700 entry is compared with. Zero,
    // negative and NaN distances must all draw nothing.
    const Reach reaches[] = {{1200.0f, true}, {700.0f, true}, {0.0f, false}, {-1200.0f, false}, {NAN, false}};
    int full = 0;
    for (const Reach& r : reaches) {
        Grass::r_grassDistance.value = r.distance;
        // Each distance is drawn as a frame of its own, so its counts do not rest on the frame
        // before.
        Scene::AdvanceFrameCounter();
        Draw(true);
        // Comparing floats exactly is fine here, as the value comes unchanged from the table.
        if (r.distance == 1200.0f)
            full = grass->DrawnTriangles();
        EXPECT_EQ(grass->DrawnTriangles() > 0, r.any) << r.distance;
        EXPECT_EQ(grass->VisibleClusters() > 0, r.any) << r.distance;
        if (r.distance == 700.0f) {
            EXPECT_LT(grass->DrawnTriangles(), full) << "a shorter reach draws fewer instances";
        }
    }
    // The distance is a global setting, so it is put back for later tests.
    Grass::r_grassDistance.value = 1200.0f;
}

TEST_F(GrassGL, TheSmallestMipLevelsFromTheTransparentOneOnLoseTheirAlpha)
{
    const BitmapManager::eCommonTexture* common = BitmapManager::FindCommonTexture(eTag("grass"));
    ASSERT_TRUE(common && common->texture && common->texture->GetDXTexture());
    // The static_cast below is valid only for a plain texture, hence the type check first.
    ASSERT_EQ(common->texture->GetDXTexture()->GetType(), Gfx::RTYPE_TEXTURE);
    Gfx::eTexture& texture = static_cast<Gfx::eTexture&>(*common->texture->GetDXTexture());
    const int levels = int(texture.GetLevelCount());
    // With three levels or fewer there would be no level from 3 on to lose its alpha.
    ASSERT_GT(levels, 3);
    // Whether any texel of a level keeps some alpha.
    auto opaque = [&texture](int level) {
        Gfx::eSurfaceDesc desc{};
        Gfx::eLockedRect locked{};
        EXPECT_EQ(texture.GetLevelDesc(uint32_t(level), &desc), Gfx::RESULT_OK);
        EXPECT_EQ(texture.LockRect(uint32_t(level), &locked, nullptr, Gfx::LOCK_READONLY), Gfx::RESULT_OK);
        const uint8_t* bits = static_cast<const uint8_t*>(locked.pBits);
        bool any = false;
        // Four bytes a texel, with alpha in the last one in memory. Rows are stepped by Pitch,
        // which may be larger than the width times four.
        if (desc.Format == Gfx::FMT_A8R8G8B8) {
            for (uint32_t y = 0; y < desc.Height; ++y)
                for (uint32_t x = 0; x < desc.Width; ++x)
                    any |= bits[size_t(y) * size_t(locked.Pitch) + x * 4 + 3] != 0;
        } else {
            EXPECT_EQ(desc.Format, Gfx::FMT_DXT5) << "a format this test reads";
            // Blocks cover 4 by 4 texels and the count is rounded up, so a 1 by 1 level still has
            // (1 + 3) / 4 = 1 block to read.
            for (uint32_t by = 0; by < (desc.Height + 3) / 4; ++by)
                for (uint32_t bx = 0; bx < (desc.Width + 3) / 4; ++bx) {
                    // A block takes 16 bytes and begins with its two alpha end values.
                    const uint8_t* block = bits + size_t(by) * size_t(locked.Pitch) + bx * 16;
                    any |= block[0] != 0 || block[1] != 0;
                }
        }
        // The level is unlocked before returning, as the same levels are locked again by later
        // calls and InitMaterial has to rewrite some of them.
        texture.UnlockRect(uint32_t(level));
        return any;
    };
    // At 99 (the fixture's) every level kept its texels.
    for (int level = 0; level < levels; ++level)
        EXPECT_TRUE(opaque(level)) << level;
    // The setting names the first transparent level. Levels count from 0, so a value equal to the
    // count lies just past the last one. Changing it has no effect on the texture until
    // InitMaterial runs.
    Grass::r_grassTransparentMIP.value = levels;
    grass->InitMaterial();
    EXPECT_TRUE(opaque(levels - 1)) << "at the mip count no level is made transparent";
    Grass::r_grassTransparentMIP.value = 3;
    grass->InitMaterial();
    for (int level = 0; level < levels; ++level)
        EXPECT_EQ(opaque(level), level < 3) << level;
}
