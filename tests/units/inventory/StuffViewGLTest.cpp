// Entity previews and item pictures on the real headless device.
//
// The preview cases draw an actor definition through its "preview"
// extender (or the default view) into a target of their own and look at
// what reached the renderer while it drew: the preview camera's field of
// view, the light records and the ambient light, all read from inside the
// drawing through the actor-attachment hook, which runs once the lights are
// in place. The demo rifle's picture is its "stuff" preview drawn at twice
// the size and box-filtered: each sprite pixel is the rounded mean of a 2 x 2
// block of the target. The pictures are written as screenshots.
#include "tests/visuals/MeshGLFixture.h"
#include "animation/eIkBone.h"

#include "ConsoleLines.h"
#include "InventoryTestSupport.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eConsoleVar.h"
#include "io/eResourceName.h"
#include "units/weapons/eWeaponry.h"
#include "units/eUnitCommands.h"
#include "core/XRnd.h"
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eMaterials.h"
#include "entity/extenders/ePreviewExtender.h"
#include "entity/eSkeleton.h"
#include "geometry/eBoundingObject.h"
#include "io/resource/eResource.h"
#include "animation/eBone.h"
#include "render/eCollectState.h"
#include "render/images/eImage.h"
#include "render/eRenderEnvironment.h"
#include "render/eSceneLights.h"
#include "render/eShadows.h"
#include "render/ePipeline.h"
#include "render/sprites/eSprite.h"
#include "render/eTarget.h"
#include "units/eActorParts.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eStuffViews.h"
#include "units/weapons/eWeaponDamageCurve.h"
#include "visuals/eViewFactory.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace MeshTest;
using InventoryTest::Managers;

namespace {

// What the renderer held while a preview was being drawn.
struct eSeen
{
    // Stays false when the hook is never reached, which is how a test tells a preview that was not
    // drawn from one whose picture came out empty.
    bool drawn = false;
    float fov = 0.0f;
    // Copies, not pointers: the tests look at them after the drawing has ended and the renderer
    // has its own lights back.
    std::vector<Gfx::eLight> lights;
    Gfx::eColorValue ambient{};
    bool shadows = true;
    // The hook throws once it has looked (a drawing left by an exception).
    bool fail = false;
    // Attachments the hook adds to the actor's own.
    std::vector<Entity::ePreviewAttachment> extra;
};
// The hook is a plain function pointer and carries no context, so what it sees has to pass through
// this global. A test that draws several times resets it before each drawing, or the values of the
// last one would still stand.
eSeen g_seen;
// The hook that was in place before Watch, kept by SetUp and called from Watch so that the actor's
// own attachments still appear.
void (*g_realAttachments)(const eGameEntity&, std::vector<Entity::ePreviewAttachment>&) = nullptr;

// Replaces the actor-attachment hook. It first copies the renderer's state into g_seen, then may
// throw, and at last fills the list: the real hook's attachments, then the test's extras.
void Watch(const eGameEntity& actor, std::vector<Entity::ePreviewAttachment>& out)
{
    g_seen.drawn = true;
    // With no current camera the field of view reads 0, which no drawn case expects.
    g_seen.fov = Render::CurrentCamera ? Render::CurrentCamera->GetFov() : 0.0f;
    // Emptied first, so a hook that runs twice leaves the lights of its last run and not both
    // sets.
    g_seen.lights.clear();
    for (const Gfx::eLight* light : Render::ActiveLights())
        g_seen.lights.push_back(*light);
    // Slot 9 is the same record that the restoring test saves as the sun; during a preview its
    // ambient is the preview's.
    g_seen.ambient = Render::GetEnvironmentSlot(9).Ambient;
    g_seen.shadows = Render::ShadowsEnabled();
    // Thrown after the state has been copied, so a failing drawing can still be checked for the
    // light and shadows it had.
    if (g_seen.fail)
        throw std::runtime_error("attachments failed");
    if (g_realAttachments)
        g_realAttachments(actor, out);
    out.insert(out.end(), g_seen.extra.begin(), g_seen.extra.end());
}

// The rounded mean of each 2 x 2 block, channel by channel.
uint32_t Mean(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The shift binds tighter than the mask, so each term is one channel moved down to 0..255.
        // Four of them add up to at most 1020, far from overflowing.
        const uint32_t sum = (a >> shift & 0xFF) + (b >> shift & 0xFF) + (c >> shift & 0xFF) + (d >> shift & 0xFF);
        // Adding 2 before dividing by 4 rounds to the nearest, halves upwards: values 1, 2, 2, 2
        // sum to 7 and give 9 / 4 = 2, and a sum of 6 gives 2 as well. The largest result is 1022
        // / 4 = 255, so a channel cannot spill into the next.
        out |= ((sum + 2) / 4) << shift;
    }
    return out;
}

// Builds the whole chain a picture needs for each test: keywords and modules, a render target
// atlas, the demo files and the loaded kinds. The kinds are loaded anew every time, so a test may
// edit the rifle without the next one seeing it.
class StuffViewGL : public eMeshGLFixture
{
protected:
    // The order matters: keywords and modules are registered before a definition is read, the
    // files are mounted before the loaders ask for them, and the stuff kinds load after the
    // colliders, materials and entity data.
    void SetUp() override
    {
        eMeshGLFixture::SetUp();
        RegisterResourceKeywords();
        RegisterBoundingObjectKeywords();
        Bone::RegisterBoneKeywords();
        // The demo soldier's aiming bones are IK bones.
        Bone::RegisterIkBones();
        Visuals::RegisterViewFactory();
        Entity::RegisterSkeletonKeywords();
        Entity::RegisterEntityModule();
        Entity::RegisterGameEntityModule();
        Actor::RegisterFsmModule();
        Actor::RegisterActorModule();
        Stuff::RegisterStuffModule();
        Inventory::RegisterInventoryModule();
        Stuff::RegisterViewManager();
        // Fixes the cell at 32 x 32, from which the tests work out sizes: a rifle of 5 x 2 cells
        // has a cell picture of 160 x 64.
        Stuff::ViewServices().inventoryCellSize = [] { return Point2i{32, 32}; };
        // Read before Watch is installed: the other way round Watch would be its own predecessor
        // and call itself without end. It also comes after the registrations above, so a hook set
        // by one of them is the one that is kept.
        g_realAttachments = Entity::PreviewServices().actorAttachments;
        Entity::PreviewServices().actorAttachments = &Watch;
        g_seen = eSeen();

        Render::ResetRenderTargets();
        Render::TargetManager();
        // Tells the target manager that a device is there; the assertion below then stops the test
        // early if no atlas came of it, since the targets of most cases are cut from that atlas.
        eEventMessage(Render::eTargetManager::kEventDeviceRestored).Send();
        ASSERT_NE(Render::TargetManager().GetAtlas(), nullptr);

        MountDemo();
        MountShippedFiles({"entity/stuff/rifle.def", "mesh/stuff/rifle.ply", "mesh/stuff/rifle.bone",
                           "texture/demo/item_metal.tga", "set/stuff/rifle.weapon", "set/stuff/rifle.fsm",
                           "set/stuff/.presets", "set/colliders.set", "set/material.set", "set/level_of_detail.set",
                           "set/ballistics.set", "interface/cursor/default.tga", "interface/cursor/default.ebm",
                           "interface/cursor/busy.tga", "interface/cursor/busy.ebm"});
        // The rifle names a damage curve: the curves load first, as at start-up.
        eWeaponDamageCurves::Load();
        Entity::LoadColliderProfiles();
        Entity::LoadMaterials();
        Entity::LoadEntityData();
        Stuff::LoadAll();
        // Answers from the tests' fake managers. It looks up with find and not with the index
        // operator, so asking about an entity without a manager gives null and adds no entry.
        Inventory::InventoryServices().box = [](const eGameEntity& entity) -> Inventory::eBox* {
            auto it = Managers().find(&entity);
            return it == Managers().end() ? nullptr : it->second->box.Get();
        };
    }
    // Takes things down roughly against the order of SetUp. The fake managers go first, while the
    // kinds their items refer to are still loaded, and the view manager goes before the render
    // targets and the kinds.
    void TearDown() override
    {
        // Drops the boxes and the items in them before Stuff::UnloadAll below removes the kinds.
        Managers().clear();
        Stuff::ReleaseViewManager();
        Render::ResetRenderTargets();
        Stuff::UnloadAll();
        eWeaponDamageCurves::Clear();
        Inventory::ResetInventoryServices();
        Inventory::ReleaseInventoryModule();
        Stuff::ReleaseStuffModule();
        Stuff::ResetFsmStates();
        Entity::ReleaseEntityData();
        Entity::ClearMaterials();
        Entity::ClearColliderProfiles();
        Actor::ReleaseActorModule();
        Actor::ReleaseFsmModule();
        Entity::ResetGameEntityServices();
        Entity::ResetExtenderRegistry();
        Entity::ReleaseGameEntityModule();
        Entity::ReleaseEntityModule();
        Entity::ReleaseSkeletonKeywords();
        Visuals::ReleaseViewFactory();
        Bone::ReleaseIkBones();
        Bone::ReleaseBoneKeywords();
        ReleaseBoundingObjectKeywords();
        ReleaseResourceKeywords();
        Entity::ResetEntityServices();
        eMeshGLFixture::TearDown();
    }

    // A definition of the scratch tree, registered under /entity/t/.
    const eEntity* Define(const char* name, const std::string& text)
    {
        const std::filesystem::path file = TestSupport::ScratchFolder("stuff_views") / (std::string(name) + ".def");
        // The stream is a temporary and closes at the end of this statement, so the text is
        // complete on disk before the file is registered.
        std::ofstream(file, std::ios::binary) << text;
        const std::string key = std::string("/entity/t/") + name + ".def";
        // Ties the file on disk to its key in the repository; the definition is then registered by
        // that key, so this has to come first.
        IO::Repository::RegisterFile(file.string(), IO::RepositoryKey(key));
        Entity::RegisterDefinition(key);
        // Looked up by the bare name, without folder or ending. Callers check the result for null
        // before they draw.
        return Entity::FindRawEntity(name);
    }

    // The pixels of a rectangle of a surface, rows top first.
    static std::vector<uint32_t> Pixels(eSurface& surface, const eIntRect& rect)
    {
        // Converts to the plain kind so that the bytes can be read directly; the smart pointer
        // adopts the reference it is given and drops it on return.
        eRefPtr<eSurface> plain = eRefPtr<eSurface>::Adopt(surface.ConvertToKind(eSurface::KindPlain));
        std::vector<uint32_t> pixels;
        // A surface without data gives an empty list. Covered would count 0 for it, so tests that
        // compare pixel by pixel check the size first.
        if (!plain->GetData())
            return pixels;
        // The right and bottom edges are exclusive, and rows are stepped by the pitch, which may
        // be wider than width times 4. The rectangle is not clamped here: the caller keeps it
        // inside the surface.
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                pixels.push_back(*reinterpret_cast<const uint32_t*>(plain->GetData() + y * plain->GetPitch() + x * 4));
        return pixels;
    }
    // Counts the pixels with some colour in them. Alpha is masked off, so an opaque black pixel
    // counts as empty just like a cleared one.
    static int Covered(const std::vector<uint32_t>& pixels)
    {
        int count = 0;
        for (uint32_t p : pixels)
            count += (p & 0x00FFFFFFu) != 0;
        return count;
    }
};

// Radians in one degree, so 45 * kRad is about 0.7854.
constexpr float kRad = 1.0f / 57.2957763671875f;

// Two previews that differ in what they leave out. "stuff" names its light's angles and colours
// but no field of view; "bare" gives a field of view of 20 and leaves the angles and the diffuse
// colour to their defaults, so between them both the read values and the defaults are checked.
const char kSoldier[] = R"({actor {Skeleton "/mesh/demo/soldier.bone"} {Props "human"}
  {Extender "preview"
    {"stuff" {camera {origin 0 -90 40} {lookat 0 0 20}}
      {lights {"lamp" {type spot} {theta 30} {phi 60} {position 0 -60 60} {direction 0 1 -1}
                      {diffuse 0xffffffff} {ambient 0xff5e5e5e}}}}
    {"bare" {camera {origin 0 -90 40} {lookat 0 0 20} {fov 20}}
      {lights {"plain" {type spot} {ambient 0xff5f0000}}}}
  }})";

// Each case draws one preview by name and compares what Watch saw with values worked out by hand
// from kSoldier or from the default view.
TEST_F(StuffViewGL, PreviewsReachTheRendererInRadiansWithHalvedColours)
{
    const eEntity* soldier = Define("previewed", kSoldier);
    ASSERT_NE(soldier, nullptr);
    Render::eTargetRequest request({128, 128}, false);
    Render::eTarget* target = Render::TargetManager().GetTarget(request);
    ASSERT_NE(target, nullptr);
    const eIntRect area = target->GetRect();
    // The diffuse colour is halved as a whole number: 255 / 2 is 127, so the channel is 127 / 255
    // = 0.498 and not 0.5.
    const float half = 127.0f / 255.0f;

    struct Case
    {
        const char* name;
        // Passed to RenderPreview: whether the default view may stand in for a preview the entity
        // lacks.
        bool fallback;
        // The expected return value. It says whether the named preview exists, not whether
        // something was drawn: with a fallback it is false although the default view is in the
        // picture.
        bool found;
        bool drawn;
        const char* warning; // null: none
        float fov;
        uint32_t type;
        float theta, phi;
        Gfx::eColorValue diffuse;
        // Unlike the diffuse, the ambient is halved without rounding. The odd 95 of "bare" shows
        // it: the expected 95 / 255 / 2 is 47.5 / 255, where halving a whole number would leave 47
        // / 255.
        Gfx::eColorValue ambient;
    };
    const Case cases[] = {
        // No fallback: nothing is drawn for a preview the entity lacks.
        {"stuff_primary", false, false, false, nullptr, 0, 0, 0, 0, {}, {}},
        // Degrees to radians; white halves to 127 in every channel, grey 94 adds 94 / 255 / 2.
        {"stuff", false, true, true, nullptr, 45 * kRad, Gfx::LIGHT_SPOT, 30 * kRad, 60 * kRad,
         {half, half, half, half}, {94.0f / 255 / 2, 94.0f / 255 / 2, 94.0f / 255 / 2, 1}},
        // The defaults read as degrees too: 45 and 90; the diffuse's alpha of 0 stays 0.
        {"bare", false, true, true, nullptr, 20 * kRad, Gfx::LIGHT_SPOT, 45 * kRad, 90 * kRad,
         {half, half, half, 0}, {95.0f / 255 / 2, 0, 0, 1}},
        // "info" falls back to the default view without a word; its fov 55.54 is degrees.
        {"info", true, false, true, nullptr, 55.54f * kRad, Gfx::LIGHT_POINT, 0, 0, {half, half, half, 0},
         {94.0f / 255 / 2, 94.0f / 255 / 2, 94.0f / 255 / 2, 1}},
        {"stuff_primary", true, false, true,
         "Can't find entity preview \"stuff_primary\" for entity \"previewed\", rendering default view", 55.54f * kRad,
         Gfx::LIGHT_POINT, 0, 0, {half, half, half, 0}, {94.0f / 255 / 2, 94.0f / 255 / 2, 94.0f / 255 / 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.fallback ? " with fallback" : ""));
        // Without this reset the drawn flag and light of the previous case would pass for those of
        // a case that draws nothing.
        g_seen = eSeen();
        // Cleared to 0 so that each coloured pixel counted below comes from this drawing.
        target->Clear(0, 1.0f, 0);
        TestSupport::LogCapture log;
        EXPECT_EQ(Entity::RenderPreview(soldier, *target, area, eTag(c.name), c.fallback), c.found);
        EXPECT_EQ(g_seen.drawn, c.drawn);
        // Checked both ways: the warning must appear for the case that names one and must be
        // absent for the others, "info" with its silent fallback among them.
        EXPECT_EQ(log.Contains("Can't find entity preview"), c.warning != nullptr);
        if (c.warning) {
            EXPECT_TRUE(log.Contains(c.warning));
        }
        const int covered = Covered(Pixels(*target->GetSurface(), area));
        if (!c.drawn) {
            EXPECT_EQ(covered, 0) << "the target stays as cleared";
            // Nothing was drawn, so the hook saw no camera or light to compare.
            continue;
        }
        EXPECT_GT(covered, 50) << "the soldier is in the picture";
        EXPECT_NEAR(g_seen.fov, c.fov, 1e-6f);
        // An assertion and not an expectation, since the next line takes element 0.
        ASSERT_EQ(g_seen.lights.size(), 1u);
        const Gfx::eLight& light = g_seen.lights[0];
        EXPECT_EQ(light.Type, c.type);
        EXPECT_NEAR(light.Theta, c.theta, 1e-6f);
        EXPECT_NEAR(light.Phi, c.phi, 1e-6f);
        EXPECT_FLOAT_EQ(light.Attenuation0, 1.0f);
        EXPECT_FLOAT_EQ(light.Diffuse.r, c.diffuse.r);
        EXPECT_FLOAT_EQ(light.Diffuse.g, c.diffuse.g);
        EXPECT_FLOAT_EQ(light.Diffuse.b, c.diffuse.b);
        EXPECT_FLOAT_EQ(light.Diffuse.a, c.diffuse.a);
        EXPECT_FLOAT_EQ(g_seen.ambient.r, c.ambient.r);
        EXPECT_FLOAT_EQ(g_seen.ambient.g, c.ambient.g);
        EXPECT_FLOAT_EQ(g_seen.ambient.b, c.ambient.b);
        EXPECT_FLOAT_EQ(g_seen.ambient.a, c.ambient.a);
        if (c.type == Gfx::LIGHT_POINT) {
            // The default view's directional light: a point light far against its direction.
            EXPECT_FLOAT_EQ(light.Range, 200000.0f);
            // The light sits high above the entity, so the default view is lit from over it.
            EXPECT_GT(light.Position.z, 50000.0f);
        }
    }
    // Everything the drawing changed is back.
    EXPECT_EQ(Render::CurrentCamera, &Render::PerspectiveCamera);
    // This test registers no scene light, so the count has to come back to none.
    EXPECT_EQ(Render::ActiveLightCount(), 0);
    EXPECT_EQ(Bone::DrawState().passFlags, 0u);
}

// Draws the same soldier with a rifle in its box under different user names and compares each
// picture with a first one. The path runs from the item's user to the weapon place of that name
// and from there to the bone it links to.
TEST_F(StuffViewGL, AnItemInTheBoxIsShownAtItsWeaponPlaceAndTheDefinitionStaysAsItWas)
{
    const eEntity* soldier = Define("carrier", kSoldier);
    ASSERT_NE(soldier, nullptr);
    // Define hands out a const definition, but this test has to give it weaponry. The cast yields
    // null if the definition is not an actor.
    auto* actor = const_cast<eActor*>(dynamic_cast<const eActor*>(soldier));
    ASSERT_NE(actor, nullptr);
    auto* weaponry = new Actor::Weapon::eWeaponry();
    // The place is called "hand" and the bone "right_hand". An item is matched by the name of the
    // place, so its user has to be "hand".
    weaponry->AddPlace(eTag("hand")).linkBone = eTag("right_hand");
    actor->SetWeaponry(weaponry);
    // A reference to the map's slot, filled on the next line. The key is the actor's address,
    // which is what the box hook from SetUp looks up.
    auto& manager = Managers()[actor];
    manager = std::make_unique<InventoryTest::eFakeManager>();
    manager->box = eRefPtr<Inventory::eBox>::Adopt(new Inventory::eBox());
    // Large enough for the rifle's 5 x 2 cells at the corner {0, 0}.
    manager->box->SetSize(6, 6);
    manager->box->SetOwner(actor);
    auto* rifle = new Inventory::eItem(eStuffObject(Stuff::FindStuff(std::string("rifle")), 1));
    manager->box->Append(rifle, {0, 0});

    eBone* hand = soldier->GetSkeleton()->FindBone(eTag("right_hand"));
    ASSERT_NE(hand, nullptr);
    // Taken before the first drawing, so it can show a rifle left hanging on the definition's own
    // bone.
    const size_t children = hand->GetChildren().size();
    Render::eTargetRequest request({128, 128}, false);
    Render::eTarget* target = Render::TargetManager().GetTarget(request);
    ASSERT_NE(target, nullptr);
    const eIntRect area = target->GetRect();
    // Clears, draws and reads back, so that two pictures differ just by what the soldier shows.
    auto draw = [&] {
        target->Clear(0, 1.0f, 0);
        EXPECT_TRUE(Entity::RenderPreview(soldier, *target, area, eTag("stuff"), false));
        return Pixels(*target->GetSurface(), area);
    };

    struct Case
    {
        const char* user;
        bool shown;
    };
    // The picture to compare with, drawn before the item is given a user.
    const std::vector<uint32_t> alone = draw();
    for (const Case c : {Case{"", false}, Case{"belt", false}, Case{"hand", true}}) {
        SCOPED_TRACE(c.user);
        rifle->SetUser(eTag(c.user));
        const std::vector<uint32_t> pixels = draw();
        // Counts the pixels that differ from the first picture. The hidden cases expect exactly 0,
        // so this also relies on two drawings of the same scene coming out the same, pixel for
        // pixel.
        int changed = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            changed += pixels[i] != alone[i];
        if (c.shown) {
            EXPECT_GT(changed, 10) << "the rifle hangs at the right hand";
        } else {
            EXPECT_EQ(changed, 0) << "no weapon place of that name";
        }
        // Checked after every drawing: were the rifle hung on the definition itself, the count
        // would grow and later drawings would show it too.
        EXPECT_EQ(hand->GetChildren().size(), children) << "the definition's own skeleton is untouched";
    }
}

// Follows one picture from the doubled target to the sprite, then the cache: a second request,
// other picture types and the end of the scene.
TEST_F(StuffViewGL, TheRiflesPictureIsTheBoxMeanOfItsDoubleAndIsCachedUntilTheSceneEnds)
{
    eStuff* rifle = Stuff::FindStuff(std::string("rifle"));
    ASSERT_NE(rifle, nullptr);
    Stuff::eViewManager& views = *Stuff::ViewManager();
    // Drawing leaves the synchronised generator where it was and current again.
    XRnd::SetCurrent(&XRnd::synced);
    // The seed and the count of draws together give the generator's position, so both have to be
    // unchanged after the picture is drawn.
    const uint32_t seed = XRnd::synced.Seed(), count = XRnd::synced.Count();

    eSprite* picture = rifle->GetInventoryPicture(Stuff::kPictureCell);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    EXPECT_EQ(XRnd::synced.Seed(), seed);
    EXPECT_EQ(XRnd::synced.Count(), count);
    // From here on the test runs with the local generator current, which is also how the generator
    // test further down leaves it.
    XRnd::SetCurrent(&XRnd::local);
    EXPECT_EQ(views.Drawings(), 1);
    eSurface* surface = picture->GetSurface();
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->GetWidth(), 5 * 32);
    ASSERT_EQ(surface->GetHeight(), 2 * 32);

    // The target is read back before another picture is asked for, because all pictures are drawn
    // into this one target and the next would overwrite it.
    Render::eTarget* target = views.Target();
    ASSERT_NE(target, nullptr);
    const eIntRect place = target->GetRect();
    // The double of a 160 x 64 picture is 320 x 128 and lies at the target's own top left corner,
    // which need not be the corner of the surface.
    const std::vector<uint32_t> big = Pixels(*target->GetSurface(), {place.left, place.top, place.left + 320, place.top + 128});
    const std::vector<uint32_t> small = Pixels(*surface, {0, 0, 160, 64});
    ASSERT_EQ(big.size(), 320u * 128u);
    ASSERT_EQ(small.size(), 160u * 64u);
    EXPECT_GT(Covered(big), 2000) << "the rifle fills part of the picture";
    int mismatches = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 160; ++x) {
            // Index of the top left pixel of the block in the double, whose rows are 320 long. For
            // x = 3, y = 2 it is 4 * 320 + 6 = 1286, and the block is 1286, 1287 and, one row
            // down, 1606 and 1607.
            const size_t i = size_t(2 * y) * 320 + size_t(2 * x);
            mismatches += small[size_t(y) * 160 + size_t(x)] != Mean(big[i], big[i + 1], big[i + 320], big[i + 321]);
        }
    EXPECT_EQ(mismatches, 0);
    const std::filesystem::path shot = TestSupport::ScratchFolder("stuff_views_shots") / "rifle.png";
    std::unique_ptr<Bitmap::eImage> image = Bitmap::OpenImageFile(shot.string());
    // Locked only if the image file could be opened; the pixels are read between this lock and the
    // unlock below.
    ASSERT_TRUE(image && surface->Lock());
    image->Store(surface->GetPixels(), {0, 0, 160, 64}, nullptr);
    surface->Unlock();
    EXPECT_TRUE(image->Close());

    // Asked again: the same sprite, nothing drawn.
    EXPECT_EQ(rifle->GetInventoryPicture(Stuff::kPictureCell), picture);
    // The count of drawings is the proof that the cache answered; the same pointer alone would not
    // rule out a redraw into the same sprite.
    EXPECT_EQ(views.Drawings(), 1);
    // Other types are records of their own, with their own sizes.
    eSprite* primary = rifle->GetInventoryPicture(Stuff::kPicturePrimary);
    eSprite* secondary = rifle->GetInventoryPicture(Stuff::kPictureSecondary);
    ASSERT_TRUE(primary && secondary);
    EXPECT_EQ(primary->GetSurface()->GetWidth(), 115);
    EXPECT_EQ(primary->GetSurface()->GetHeight(), 43);
    EXPECT_EQ(secondary->GetSurface()->GetWidth(), 71);
    // One record for each of the three types asked for, and one drawing for each.
    EXPECT_EQ(views.Records().size(), 3u);
    EXPECT_EQ(views.Drawings(), 3);

    // The scene's end empties the cache; the next question draws again.
    eEventMessage(Stuff::kEventSceneDestroyed).Send();
    EXPECT_TRUE(views.Records().empty());
    ASSERT_NE(rifle->GetInventoryPicture(Stuff::kPictureCell), nullptr);
    // The count runs on over the emptied cache, so a fourth drawing shows that the picture was
    // made again.
    EXPECT_EQ(views.Drawings(), 4);
}

// Checks a target that has to grow, then a kind whose entity cannot be found.
TEST_F(StuffViewGL, ALargePictureGrowsTheTargetAndAMissingEntityLeavesACachedBlank)
{
    eStuff* rifle = Stuff::FindStuff(std::string("rifle"));
    ASSERT_NE(rifle, nullptr);
    Stuff::eViewManager& views = *Stuff::ViewManager();
    // 12 x 9 cells of 32: a double of 768 x 576 is taller than the first target.
    rifle->inventory.width = 12;
    // This edits the loaded kind itself and comes before the first request, since a cached cell
    // picture would keep the old size.
    rifle->inventory.height = 9;
    ASSERT_NE(rifle->GetInventoryPicture(Stuff::kPictureCell), nullptr);
    // 12 * 32 * 2 = 768 and 9 * 32 * 2 = 576. A first picture of ordinary size makes a target of
    // 768 x 512, so here the height alone had to grow.
    EXPECT_EQ(views.TargetSize(), (Point2i{768, 576}));
    ASSERT_NE(views.Target(), nullptr);
    EXPECT_GE(views.Target()->GetRect().Height(), 576);

    // The cell picture is cached by now, so the next request uses another type; that one has no
    // record and has to look the entity up.
    rifle->entityName = "no_such_entity";
    TestSupport::LogCapture log;
    eSprite* blank = rifle->GetInventoryPicture(Stuff::kPicturePrimary);
    ASSERT_NE(blank, nullptr);
    EXPECT_TRUE(log.Contains("Can't render entity preview \"no_such_entity\" (entity not found)"));
    // The sprite still has its full size of 115 x 43, but no colour in it.
    EXPECT_EQ(Covered(Pixels(*blank->GetSurface(), {0, 0, 115, 43})), 0);
    EXPECT_EQ(rifle->GetInventoryPicture(Stuff::kPicturePrimary), blank) << "still cached";
}

// With the switch on, one request writes the double and the result of each of the four filters;
// the second half makes every write fail.
TEST_F(StuffViewGL, TheDebugSwitchWritesEveryFilterToTheUserFolderAndSaysWhatItCouldNotWrite)
{
    eStuff* rifle = Stuff::FindStuff(std::string("rifle"));
    ASSERT_NE(rifle, nullptr);
    const std::filesystem::path folder = std::filesystem::path(IO::GetUserFolder()) / "screenshots";
    // Removes what an earlier run may have left, or old files would satisfy the checks below.
    std::filesystem::remove_all(folder);
    // The switch is global, so it is set back to 0 at the end of the test.
    Stuff::dbg_stuffView.value = 1;
    eSprite* picture = rifle->GetInventoryPicture(Stuff::kPicturePrimary);
    ASSERT_NE(picture, nullptr);
    for (const char* file : {"stuff_org.bmp", "stuff_filtered_1box.bmp", "stuff_filtered_2triangle.bmp",
                             "stuff_filtered_3linear.bmp", "stuff_filtered_4point.bmp"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / file)) << file;
    // The double of 115 x 43 is 230 x 86. At three bytes a pixel that is 59340 bytes, and the
    // file's header makes it larger still.
    EXPECT_GT(std::filesystem::file_size(folder / "stuff_org.bmp"), 230u * 86u * 3u) << "the whole double";

    // The sprite keeps the last filter's picture: the point samples of the double.
    Render::eTarget* target = Stuff::ViewManager()->Target();
    ASSERT_NE(target, nullptr);
    const eIntRect place = target->GetRect();
    const std::vector<uint32_t> big = Pixels(*target->GetSurface(), {place.left, place.top, place.left + 230, place.top + 86});
    const std::vector<uint32_t> small = Pixels(*picture->GetSurface(), {0, 0, 115, 43});
    ASSERT_EQ(small.size(), 115u * 43u);
    int mismatches = 0;
    for (int y = 0; y < 43; ++y)
        for (int x = 0; x < 115; ++x)
            mismatches += small[size_t(y) * 115 + size_t(x)] != big[size_t(2 * y) * 230 + size_t(2 * x)];
    // Point sampling takes the top left pixel of each block as it is, so the comparison is with
    // one pixel and not with Mean.
    EXPECT_EQ(mismatches, 0);

    // A file where the folder should be: each picture that was not written is named.
    std::filesystem::remove_all(folder);
    // A plain file now has the folder's name, so no picture can be created below it.
    std::ofstream(folder.string(), std::ios::binary) << "not a folder";
    TestSupport::LogCapture log;
    // Another type, since the primary picture is cached and would write nothing. The request still
    // has to return a picture: failing to store the debug files costs no more than a warning.
    ASSERT_NE(rifle->GetInventoryPicture(Stuff::kPictureSecondary), nullptr);
    EXPECT_TRUE(log.Contains("Can't store stuff view \"@/screenshots/stuff_org.bmp\""));
    EXPECT_TRUE(log.Contains("Can't store stuff view \"@/screenshots/stuff_filtered_4point.bmp\""));
    // Removes the file again, so that the folder can be created by whatever writes a screenshot
    // next.
    std::filesystem::remove(folder);
    Stuff::dbg_stuffView.value = 0;
}

TEST_F(StuffViewGL, TheConsoleCommandAndTheKindsUnloadEmptyTheCache)
{
    eStuff* rifle = Stuff::FindStuff(std::string("rifle"));
    ASSERT_NE(rifle, nullptr);
    // Starts from an empty command table, so the command run below is the one registered on the
    // next line.
    ActiveTemplate::ResetCommands();
    Actor::RegisterUnitCommands();
    ASSERT_NE(rifle->GetInventoryPicture(Stuff::kPictureCell), nullptr);
    ASSERT_EQ(Stuff::ViewManager()->Records().size(), 1u);
    TestSupport::ConsoleLines console;
    // An empty answer means the command ran and printed nothing.
    EXPECT_EQ(console.Run("ui_clearStuffViewManager"), "");
    EXPECT_TRUE(Stuff::ViewManager()->Records().empty());
    ActiveTemplate::ResetCommands();
    // Unloading the kinds empties it too: no record names a kind that is gone.
    ASSERT_NE(rifle->GetInventoryPicture(Stuff::kPictureCell), nullptr);
    // The rifle pointer must not be used after this, as the kinds are gone. TearDown unloads
    // again, on an empty set.
    Stuff::UnloadAll();
    EXPECT_TRUE(Stuff::ViewManager()->Records().empty());
}

// A scene lamp that always shines.
class eShiningLamp final : public Render::eSceneLightOwner
{
public:
    // The scene light keeps a pointer back to this object, so a lamp has to stay where it was
    // made. Registering comes last, when type and range are filled in.
    eShiningLamp()
    {
        scene.owner = this;
        scene.light.Type = Gfx::LIGHT_POINT;
        scene.light.Range = 70.0f;
        // The squared range is a field of its own and has to match the range: 70 * 70 = 4900.
        scene.rangeSq = 70.0f * 70.0f;
        scene.SetRegistered(true);
    }
    // Answering true keeps the lamp among the active lights when they are rebuilt.
    bool UpdateLight() override { return true; }
    Render::eSceneLight scene;
};

// Sets the renderer's state to values the preview does not use, draws, and compares the state
// before and after. It does so for a plain drawing, one left by an exception, and the default view
// left by an exception.
TEST_F(StuffViewGL, TheDrawingGivesBackEveryRendererValueItChangedAlsoWhenItThrows)
{
    const eEntity* soldier = Define("restoring", kSoldier);
    ASSERT_NE(soldier, nullptr);
    Render::eTargetRequest request({96, 96}, false);
    Render::eTarget* target = Render::TargetManager().GetTarget(request);
    ASSERT_NE(target, nullptr);

    // A scene in the middle of things: a lamp shining, a sun of its own, and
    // every value the drawing sets away from what it sets it to.
    eShiningLamp lamp;
    // Registering a light does not by itself put it among the active ones; the rebuild does, and
    // the count below relies on it.
    Render::RebuildActiveLights();
    ASSERT_EQ(Render::ActiveLightCount(), 1);
    Render::SetSunDirection(0.3f, -0.4f, -0.8f);
    Render::SetSunAmbient({0.2f, 0.3f, 0.4f, 1.0f});
    Render::SetSunDiffuse({0.9f, 0.8f, 0.7f, 1.0f});
    // Its address is what gets compared later, so it has to outlive the loop.
    const uint16_t sceneList[] = {1, 0};
    // A snapshot of the state a drawing touches. The light list, camera and scene light are held
    // as pointers, so the same objects must come back, while the sun record is copied whole.
    struct eValues
    {
        int level;
        uint32_t passFlags;
        uint8_t opacity, highlight;
        int shadowQuality;
        const uint16_t* lights;
        uint32_t lightHash;
        eCamera* camera;
        bool shadows;
        Gfx::eLight sun;
        const Render::eSceneLight* active;
    };
    auto now = [] {
        // Filled by position: the values have to stand in the order of the members above.
        return eValues{Bone::DrawState().level,       Bone::DrawState().passFlags,  Bone::DrawState().opacity,
                       Render::CollectState().highlight, Render::CollectState().shadowQuality,
                       Render::CollectState().lights, Render::CollectState().lightHash, Render::CurrentCamera,
                       Render::ShadowsEnabled(),      Render::GetEnvironmentSlot(9),
                       Render::GetActiveSceneLight(0)};
    };
    struct Case
    {
        const char* name;
        bool fallback;
        bool fail;
    };
    for (const Case c : {Case{"stuff", false, false}, Case{"stuff", false, true}, Case{"missing", true, true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.fail ? " failing" : ""));
        // Set again for every case, so that one case which fails to restore something does not
        // spoil the next.
        Bone::DrawState().level = 3;
        Bone::DrawState().passFlags = 0x8;
        Bone::DrawState().opacity = 100;
        Render::CollectState().highlight = 17;
        Render::CollectState().shadowQuality = 3;
        Render::CollectState().lights = sceneList;
        Render::CollectState().lightHash = 0x1234u;
        // The preview draws with a camera of its own, and at rest the perspective one is current;
        // the parallel camera therefore shows that the previous camera is restored and not a
        // default.
        Render::CurrentCamera = &Render::ParallelCamera;
        Render::EnableShadows(true);
        const eValues before = now();

        g_seen = eSeen();
        // Set after the reset, which would turn it off again.
        g_seen.fail = c.fail;
        if (c.fail) {
            // The exception has to reach the caller: a drawing that swallowed it would pass the
            // comparisons below but fail here.
            EXPECT_THROW(Entity::RenderPreview(soldier, *target, target->GetRect(), eTag(c.name), c.fallback),
                         std::runtime_error);
        } else {
            EXPECT_TRUE(Entity::RenderPreview(soldier, *target, target->GetRect(), eTag(c.name), c.fallback));
        }
        ASSERT_TRUE(g_seen.drawn);
        EXPECT_FALSE(g_seen.shadows) << "no shadow map while the preview draws";
        ASSERT_EQ(g_seen.lights.size(), 1u) << "the preview's light alone";
        // The named preview brings its spot light, the default view a point light, so the type
        // tells which of the two was drawn.
        EXPECT_EQ(g_seen.lights[0].Type, c.fallback ? uint32_t(Gfx::LIGHT_POINT) : uint32_t(Gfx::LIGHT_SPOT));

        const eValues after = now();
        EXPECT_EQ(after.level, before.level);
        EXPECT_EQ(after.passFlags, before.passFlags);
        EXPECT_EQ(after.opacity, before.opacity);
        EXPECT_EQ(after.highlight, before.highlight);
        EXPECT_EQ(after.shadowQuality, before.shadowQuality);
        EXPECT_EQ(after.lights, before.lights);
        EXPECT_EQ(after.lightHash, before.lightHash);
        EXPECT_EQ(after.camera, before.camera);
        EXPECT_TRUE(after.shadows);
        // Compared byte for byte, so even a float rebuilt with a small rounding error would show.
        EXPECT_EQ(std::memcmp(&after.sun, &before.sun, sizeof after.sun), 0) << "the sun record, ambient included";
        EXPECT_EQ(Render::ActiveLightCount(), 1);
        // The same object and not an equal copy, so the active list points at the test's own lamp
        // again.
        EXPECT_EQ(after.active, &lamp.scene) << "the scene's own lamp";
    }
    // A drawing with shadows already off leaves them off.
    Render::EnableShadows(false);
    // A fresh record also clears the fail flag left by the last case, so this drawing runs to its
    // end.
    g_seen = eSeen();
    EXPECT_TRUE(Entity::RenderPreview(soldier, *target, target->GetRect(), eTag("stuff"), false));
    EXPECT_FALSE(Render::ShadowsEnabled());
    Render::EnableShadows(true);
    // Puts the globals back for the tests that follow.
    Bone::DrawState() = Bone::eDrawState();
    Render::ResetCollectState();
    Render::CurrentCamera = &Render::PerspectiveCamera;
    // The lamp is a local. It is unregistered and the list rebuilt before it goes, or the active
    // lights would hold a pointer to an object that no longer exists.
    lamp.scene.SetRegistered(false);
    Render::RebuildActiveLights();
}

// Three targets share one surface, so a drawing that ignores its target's edges would show in the
// neighbours.
TEST_F(StuffViewGL, ARectangleReachingPastTheTargetIsDrawnOnlyInsideItAndABlindCameraDrawsNothing)
{
    const eEntity* soldier = Define("clipped", kSoldier);
    ASSERT_NE(soldier, nullptr);
    // Two neighbours in the atlas, filled with green, and the target between them.
    Render::eTargetRequest before({300, 300}, false);
    Render::eTargetRequest request({128, 128}, false);
    Render::eTargetRequest after({300, 300}, false);
    Render::eTarget* first = Render::TargetManager().GetTarget(before);
    Render::eTarget* target = Render::TargetManager().GetTarget(request);
    Render::eTarget* last = Render::TargetManager().GetTarget(after);
    ASSERT_TRUE(first && target && last);
    // Green in the neighbours and 0 in the target: a stray pixel shows in the first, the soldier
    // in the second.
    for (Render::eTarget* green : {first, last})
        green->Clear(0xFF00FF00u, 1.0f, 0);
    target->Clear(0, 1.0f, 0);
    // True when every pixel still has the fill value, alpha included; a single overwritten one
    // makes it false.
    auto green = [&](Render::eTarget& neighbour) {
        const std::vector<uint32_t> pixels = Pixels(*neighbour.GetSurface(), neighbour.GetRect());
        return std::count(pixels.begin(), pixels.end(), 0xFF00FF00u) == std::ptrdiff_t(pixels.size());
    };
    // The whole atlas asked for: only the target's own rectangle is drawn.
    EXPECT_TRUE(Entity::RenderPreview(soldier, *target, {0, 0, 1024, 1024}, eTag("stuff"), false));
    EXPECT_TRUE(green(*first));
    EXPECT_TRUE(green(*last));
    EXPECT_GT(Covered(Pixels(*target->GetSurface(), target->GetRect())), 50) << "the soldier in its target";
    // Nothing of the target in the rectangle: nothing drawn, still found.
    target->Clear(0, 1.0f, 0);
    // In the coordinates of the shared surface, which is also what RenderPreview takes its
    // rectangle in.
    const eIntRect own = target->GetRect();
    // The right and bottom edges are exclusive, so a rectangle starting at them shares no pixel
    // with the target.
    EXPECT_TRUE(Entity::RenderPreview(soldier, *target, {own.right, own.bottom, own.right + 64, own.bottom + 64},
                                      eTag("stuff"), false));
    EXPECT_EQ(Covered(Pixels(*target->GetSurface(), own)), 0);
    EXPECT_TRUE(green(*first));
    EXPECT_TRUE(green(*last));

    // A camera on the point it looks at has no direction: a warning, and the
    // picture stays as cleared (not the NaNs' fill).
    const eEntity* blind = Define("blind", R"({actor {Skeleton "/mesh/demo/soldier.bone"} {Props "human"}
      {Extender "preview" {"stuff" {camera {origin 0 0 20} {lookat 0 0 20}}}}})");
    ASSERT_NE(blind, nullptr);
    TestSupport::LogCapture log;
    // Still true: the preview exists, it just cannot be drawn.
    EXPECT_TRUE(Entity::RenderPreview(blind, *target, own, eTag("stuff"), false));
    EXPECT_TRUE(log.Contains("Entity preview \"stuff\" of \"blind\" looks at its own origin: not drawn"));
    const std::vector<uint32_t> pixels = Pixels(*target->GetSurface(), own);
    // Stricter than Covered: the alpha has to be 0 too, so an opaque black fill would fail here.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), std::ptrdiff_t(pixels.size()));
}

// Draws from a generator to a known position, asks for a picture, and expects the same generator
// at the same position, whichever way the request ends.
TEST_F(StuffViewGL, TheGeneratorThatWasCurrentGetsItsSeedAndCountBackOnEveryExit)
{
    eStuff* rifle = Stuff::FindStuff(std::string("rifle"));
    ASSERT_NE(rifle, nullptr);
    struct Case
    {
        const char* what;
        XRnd* current;
        // Takes the place of the cell size hook, which is asked while a picture is being made;
        // this lets a case end the request early by a zero size or by an exception.
        Point2i (*cell)();
        bool throws;
        bool picture;
    };
    // The order counts: "cached" finds the picture that "drawn" has just made, while the cases
    // without a picture start from an empty cache.
    const Case cases[] = {
        {"drawn", &XRnd::synced, [] { return Point2i{32, 32}; }, false, true},
        {"cached", &XRnd::synced, [] { return Point2i{32, 32}; }, false, true},
        {"no size", &XRnd::synced, [] { return Point2i{0, 0}; }, false, false},
        {"a throwing hook", &XRnd::synced, []() -> Point2i { throw std::runtime_error("no cell"); }, true, false},
        {"local current", &XRnd::local, []() -> Point2i { throw std::runtime_error("no cell"); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stuff::ViewServices().inventoryCellSize = c.cell;
        // With the earlier picture still cached, the request would be answered from it and never
        // fail.
        if (!c.picture)
            Stuff::ViewManager()->Clear();
        XRnd::SetCurrent(c.current);
        c.current->SetSeed(4242);
        // Five draws move the count away from its start, so setting the seed again without
        // restoring the count would be noticed.
        for (int i = 0; i < 5; ++i)
            XRnd::Draw("rnd:test.stuffviews");
        const uint32_t seed = c.current->Seed(), count = c.current->Count();
        if (c.throws) {
            EXPECT_THROW(rifle->GetInventoryPicture(Stuff::kPictureCell), std::runtime_error);
        } else {
            // A cell of 0 x 0 leaves no size to draw at, and the answer is null.
            EXPECT_EQ(rifle->GetInventoryPicture(Stuff::kPictureCell) != nullptr, c.picture);
        }
        // Compared by address: the same generator has to be current, not one with equal numbers.
        EXPECT_EQ(&XRnd::Current(), c.current);
        EXPECT_EQ(c.current->Seed(), seed);
        EXPECT_EQ(c.current->Count(), count);
    }
    XRnd::SetCurrent(&XRnd::local);
}

TEST_F(StuffViewGL, TheScreensPictureGetsATargetOfItsOwnAndNoNeighbourIsDrawnOver)
{
    eStuff* rifle = Stuff::FindStuff(std::string("rifle"));
    ASSERT_NE(rifle, nullptr);
    Stuff::eViewManager& views = *Stuff::ViewManager();
    // A neighbour in the atlas, filled with green.
    Render::eTargetRequest neighbour({200, 100}, false);
    Render::eTarget* green = Render::TargetManager().GetTarget(neighbour);
    ASSERT_NE(green, nullptr);
    green->Clear(0xFF00FF00u, 1.0f, 0);
    // True while the neighbour still holds its fill in every pixel; asked after each case, as each
    // may move or grow the target.
    auto untouched = [&] {
        const std::vector<uint32_t> pixels = Pixels(*green->GetSurface(), green->GetRect());
        return std::count(pixels.begin(), pixels.end(), 0xFF00FF00u) == std::ptrdiff_t(pixels.size());
    };

    // Any other type is the screen's size: 700 x 500 doubled is larger than the atlas.
    static eSurface* screen = nullptr;
    // Owned by this local pointer. The static above is there because the hook is a lambda without
    // captures, which can reach a static but not a local.
    eRefPtr<eSurface> back = eRefPtr<eSurface>::Adopt(new eSurface({700, 500}, eSurface::KindPlain | eSurface::KindForce32, 0));
    screen = back.Get();
    Render::PipelineServices().backBuffer = [] { return screen; };
    struct Case
    {
        int type;
        Point2i size;
        Point2i target;
        // Whether the target is expected on a surface of its own and not on the shared atlas.
        bool ownSurface;
    };
    // The cases build on each other. The first fits the atlas, the second needs 2 * 700 by 2 * 500
    // and moves the target to its own surface, and the third shows that a small picture does not
    // shrink it again.
    const Case cases[] = {
        {Stuff::kPicturePrimary, {115, 43}, {768, 512}, false},
        {7, {700, 500}, {1400, 1000}, true},
        {Stuff::kPictureCell, {160, 64}, {1400, 1000}, true}, // the grown target stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TestSupport::LogCapture log;
        eSprite* picture = rifle->GetInventoryPicture(c.type);
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(picture->GetSurface(), nullptr);
        EXPECT_EQ(picture->GetSurface()->GetWidth(), c.size.x);
        EXPECT_EQ(picture->GetSurface()->GetHeight(), c.size.y);
        EXPECT_EQ(views.TargetSize(), c.target);
        Render::eTarget* target = views.Target();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->GetSurface() != Render::TargetManager().GetAtlas()->GetSurface(), c.ownSurface);
        EXPECT_GE(target->GetRect().Width(), c.target.x);
        EXPECT_GE(target->GetRect().Height(), c.target.y);
        if (c.type == 7) {
            EXPECT_TRUE(log.Contains("Render target atlas has no room for 1400 x 1000"));
        }
        EXPECT_GT(Covered(Pixels(*picture->GetSurface(), {0, 0, c.size.x, c.size.y})), 20) << "the rifle is drawn";
        EXPECT_TRUE(untouched()) << "the neighbour in the atlas keeps its pixels";
    }
    // The hook is removed before the local pointer releases the back buffer, so nothing can ask
    // for a surface that is gone.
    Render::PipelineServices().backBuffer = nullptr;
    screen = nullptr;
}

TEST_F(StuffViewGL, APictureLargerThanAnySurfaceKeepsItsProportionsAtTheLargestSide)
{
    eStuff* rifle = Stuff::FindStuff(std::string("rifle"));
    ASSERT_NE(rifle, nullptr);
    // 127 x 2 cells of 32: 4064 x 64, wider than a texture can be.
    rifle->inventory.width = 127;
    rifle->inventory.height = 2;
    TestSupport::LogCapture log;
    eSprite* picture = rifle->GetInventoryPicture(Stuff::kPictureCell);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->GetSurface(), nullptr);
    // The width is cut to 2048 and the height follows in proportion: 64 * 2048 / 4064 = 32.25,
    // which becomes 32.
    EXPECT_EQ(picture->GetSurface()->GetWidth(), 2048);
    EXPECT_EQ(picture->GetSurface()->GetHeight(), 32);
    EXPECT_TRUE(log.Contains("Stuff view 4064 x 64 of \"rifle weapon\" is larger than a surface: made 2048 x 32"));
    // Drawn at its own size, the largest a target can be.
    EXPECT_EQ(Stuff::ViewManager()->TargetSize(), (Point2i{2048, 512}));
}

} // namespace

// A model hung at a bone of the preview's copy of the tree is shown while the
// tree keeps to 128 levels; one whose bones would take it past is left off
// with a warning naming the model and the bone.
TEST_F(StuffViewGL, APreviewLeavesOffAModelThatWouldNestItsTreePast128Levels)
{
    const eEntity* soldier = Define("carrier", kSoldier);
    ASSERT_NE(soldier, nullptr);
    const eBone* hand = soldier->GetSkeleton()->FindBone(eTag("right_hand"));
    ASSERT_NE(hand, nullptr);
    // Counts the hand and all its ancestors up to the root, so this is the hand's own level, the
    // root being 1.
    int levels = 0;
    for (const eBone* bone = hand; bone; bone = bone->GetParent())
        ++levels;
    Render::eTargetRequest request({64, 64}, false);
    Render::eTarget* target = Render::TargetManager().GetTarget(request);
    ASSERT_NE(target, nullptr);
    // The model's skeleton and its chain of bones below the hand: the last
    // lands at level 128, then at 129.
    for (int over : {0, 1}) {
        SCOPED_TRACE(over);
        // What is left below the hand, less 1 for the model's skeleton itself. Were the hand at
        // level 6, the chain would be 128 - 6 - 1 = 121 bones and end at 6 + 1 + 121 = 128; with
        // over = 1 it ends at 129.
        const int chain = Bone::kMaxBoneDepth - levels - 1 + over;
        std::string text = "{game_entity {Skeleton ";
        for (int i = 0; i < chain; ++i)
            text += "{Bone \"m" + std::to_string(i) + "\" ";
        // One brace for each bone of the chain, then one for the skeleton and one for the entity.
        text += std::string(size_t(chain), '}') + "}}";
        const std::string name = "deep" + std::to_string(over);
        ASSERT_NE(Define(name.c_str(), text), nullptr);
        // Replaces the list, so the second round hangs up its own model and not the first one as
        // well.
        g_seen.extra = {{name, eTag("right_hand")}};
        TestSupport::LogCapture log;
        // True in both rounds: a model that is left off does not keep the soldier from being
        // drawn.
        EXPECT_TRUE(Entity::RenderPreview(soldier, *target, target->GetRect(), eTag("stuff"), false));
        const std::string warning =
            "The bones of \"" + name + "\" at bone \"right_hand\" would nest deeper than 128 levels: not shown";
        // Also fails if the model that lands exactly on level 128 is refused.
        EXPECT_EQ(log.Contains(warning), over == 1);
    }
    EXPECT_EQ(hand->GetChildren().size(), 0u) << "the definition's tree is left as it was";
}
