/*
 * Loads small bone descriptions from in-memory files and checks the views that the factory makes
 * from their blocks: the class chosen, the flags, layer, name and delay, and the fatal errors for
 * bad input. Each block is wrapped in a bone and read by the real bone loader, so keyword
 * registration has to come first. A view block may also name a view file, which is followed until
 * a concrete kind is reached. Further tests cover showing views by night and copying them along
 * with their bone.
 */
#include "animation/eBone.h"
#include "animation/eView.h"
#include "core/eConsoleVar.h"
#include "data/eSDLReader.h"
#include "device/eDeviceSoundBuffer.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "io/resource/eResourceMakers.h"
#include "io/eResourceName.h"
#include "visuals/eBigPolyView.h"
#include "visuals/eDecalView.h"
#include "visuals/eLightView.h"
#include "visuals/eParticleView.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"
#include "tests/visuals/MeshFixtures.h"
#include "visuals/eSpriteView.h"
#include "visuals/eViewFactory.h"
#include "tests/data/SDLTestFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>

namespace {

class ViewFactory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = TestSupport::ScratchFolder("view_factory_test");
        IO::Repository::Reset();
        // The keyword tables and makers are global. They must be in place before a bone is read,
        // and TearDown releases them again so that each test starts from the same state.
        RegisterResourceKeywords();
        Bone::RegisterBoneKeywords();
        Visuals::RegisterViewFactory();
        Visuals::RegisterPolyViewResources();
        Device::Sound::RegisterSoundResources();
    }
    void TearDown() override
    {
        Device::Sound::ReleaseSoundResources();
        Visuals::ReleasePolyViewResources();
        Visuals::ReleaseViewFactory();
        Bone::ResetBoneState();
        // Undoes console variables set by a test, such as r_ignoreNoGroupMesh in CommonKeywords.
        Core::eConsoleVar::ResetValues();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        IO::Repository::Reset();
    }

    void AddMesh(const std::string& name, const std::string& bytes)
    {
        const std::string disk = (m_folder / std::to_string(++m_count)).string();
        // The bytes go to a numbered scratch file, and the repository maps the mesh name to it.
        std::ofstream(disk, std::ios::binary) << bytes;
        IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
    }

    // The first view of a bone whose description holds the given view block.
    eRefPtr<eView> Make(const std::string& block)
    {
        // Every call rewrites the same file and then replaces m_bone, so the bone of the call
        // before is let go. A view from an earlier call lives on only if the test kept its
        // pointer.
        files.files["/views.bone"] = "{bone " + block + "}";
        m_bone = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/views.bone"));
        EXPECT_EQ(m_bone->GetViews().size(), 1u) << block;
        // Takes a reference of its own besides the bone's, hence the count of 2 that
        // EveryKeywordMakesItsKind expects.
        return eRefPtr<eView>(m_bone->GetViews().at(0).view);
    }

    SDLTestFiles files;
    std::filesystem::path m_folder;
    int m_count = 0;
    eRefPtr<eBone> m_bone;
};

} // namespace

TEST_F(ViewFactory, EveryKeywordMakesItsKind)
{
    AddMesh("/mesh/hull.ply", MeshTest::TinyMeshFile());
    // Both meshes are .ply files read by the same keyword. Their content decides between an
    // ePolyView and an eBigPolyView.
    AddMesh("/mesh/land.ply", MeshTest::TinyBigMeshFile());
    files.files["/views/lamp.view"] = "{view {LightView \"lamp\" {Layer alpha}}}";
    struct Case
    {
        const char* block;
        // A reference is enough, since typeid objects live until the program ends.
        const std::type_info& kind;
        int type;
        const char* name;
    };
    const Case cases[] = {
        {"{SpriteView \"s\"}", typeid(eSpriteView), eView::TypeSprite, "s"},
        {"{DecalView \"d\"}", typeid(eDecalView), eView::TypeSprite, "d"},
        {"{ParticleView \"p\"}", typeid(eParticleView), eView::TypeParticle, "p"},
        {"{VolumeView \"/Mesh/Hull.ply\" \"hull\"}", typeid(ePolyView), eView::TypePoly, "hull"},
        {"{VolumeView \"/mesh/land.ply\"}", typeid(eBigPolyView), eView::TypePoly, ""},
        // "View" reads the kind from the file: light views are reached only so.
        {"{View \"/views/lamp.view\"}", typeid(eLightView), eView::TypeLight, "lamp"},
    };
    for (const Case& c : cases) {
        eRefPtr<eView> view = Make(c.block);
        EXPECT_EQ(typeid(*view), c.kind) << c.block;
        EXPECT_EQ(view->GetType(), c.type) << c.block;
        EXPECT_EQ(view->GetName().Str(), c.name) << c.block;
        EXPECT_EQ(view->GetRefCount(), 2) << c.block;
    }
    // The layer comes from the block inside the view file: alpha is layer 12.
    EXPECT_EQ(Make("{View \"/views/lamp.view\"}")->GetLayer(), 12);
    // Sprite and poly views count for their bone's box, light views never.
    EXPECT_TRUE(Make("{SpriteView}")->HasFlag(eView::FlagHasBox));
    EXPECT_FALSE(Make("{View \"/views/lamp.view\"}")->HasFlag(eView::FlagHasBox));
    const uint32_t poly = Make("{VolumeView \"/mesh/hull.ply\"}")->GetFlags();
    // Compares the whole flag word, so a poly view without further keywords must have these three
    // flags and no others.
    EXPECT_EQ(poly, uint32_t(eView::FlagHasBox | eView::FlagCastsShadows | eView::FlagGetsShadows));
}

TEST_F(ViewFactory, UnknownKindsAndSelfNamingFilesAreFatal)
{
    // Registered like a mesh but holding sound data, so VolumeView finds the file and still has no
    // view to make from it.
    AddMesh("/sound/shot.wav", "RIFF");
    files.files["/views/a.view"] = "{view {View \"/views/b.view\"}}";
    // Keyword and path differ in case from the first file. The loop must be noticed all the same,
    // and the message gives the path in lower case.
    files.files["/views/b.view"] = "{view {view \"/Views/A.view\"}}";
    files.files["/views/self.view"] = "{view {View \"/views/self.view\"}}";
    files.files["/views/odd.view"] = "{view {MeshView}}";
    EXPECT_FATAL(Make("{View \"/views/a.view\"}"),
                 "View file names itself: \"/views/a.view\" -> \"/views/b.view\" -> \"/views/a.view\"");
    // The shortest loop, a file that names itself directly, lists its name twice.
    EXPECT_FATAL(Make("{View \"/views/self.view\"}"), "View file names itself: \"/views/self.view\" -> \"/views/self.view\"");
    EXPECT_FATAL(Make("{View \"/views/odd.view\"}"), "Unknown view - meshview");
    EXPECT_FATAL(Make("{VolumeView \"/sound/shot.wav\"}"), "Unknown view - volumeview");
    // A file chain that ends is fine; the chain is gone after the errors.
    files.files["/views/b.view"] = "{view {SpriteView \"end\"} {Trailing 1 2}}";
    // Reads a.view again after it took part in a failed chain. If its name were still on the
    // chain, this would be reported as a loop. The extra block after the view in b.view is
    // skipped.
    EXPECT_EQ(Make("{View \"/views/a.view\"}")->GetName().Str(), "end");
}

// A poly view that counts the ones alive, made for every poly view file.
class CountedPolyView : public ePolyView
{
public:
    explicit CountedPolyView(const std::string& name) : ePolyView(name) { ++Alive(); }
    ~CountedPolyView() override { --Alive(); }
    // The counter is a local static, shared by all instances and reached without a separate
    // definition.
    static int& Alive()
    {
        static int alive = 0;
        return alive;
    }
};

// A view file whose view is read but whose end is broken is an error that
// frees the view.
TEST_F(ViewFactory, AViewFileBrokenAfterItsViewKeepsNoView)
{
    AddMesh("/mesh/hull.ply", MeshTest::TinyMeshFile());
    // Replaces the maker for poly views so that each one made from here on is counted.
    IO::SetResourceMaker(IO::eResourceObject::PolyView,
                         [](const std::string& name, int) -> eResource* { return new CountedPolyView(name); });
    // The first text lacks its last brace, the second has one too many, and the third breaks off
    // after a further block. In each the view itself is complete, so it already exists when the
    // error comes.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"{view {VolumeView \"/mesh/hull.ply\"}", "Block terminator expected!"},
        {"{view {VolumeView \"/mesh/hull.ply\"}}}", "End of SDL file expected"},
        {"{view {VolumeView \"/mesh/hull.ply\"} {Trailing}", "Block terminator expected!"},
    };
    for (const auto& c : cases) {
        files.files["/views/cut.view"] = c.text;
        EXPECT_FATAL(Make("{View \"/views/cut.view\"}"), c.error);
        EXPECT_EQ(CountedPolyView::Alive(), 0) << c.text;
    }
    // An intact block shows that the counting maker is really in use. One view stays alive because
    // m_bone still holds it, so the zeros above mean that views were freed, not that none were
    // made.
    EXPECT_EQ(Make("{VolumeView \"/mesh/hull.ply\"}")->GetType(), eView::TypePoly);
    EXPECT_EQ(CountedPolyView::Alive(), 1);
    // Registers the usual poly view makers again in place of the counting one.
    Visuals::RegisterPolyViewResources();
}

TEST_F(ViewFactory, CommonKeywords)
{
    struct Case
    {
        const char* block;
        // Bits that must be on, followed by bits that must be off. A flag in neither mask isn't
        // checked.
        uint32_t set;
        uint32_t clear;
        int layer;
    };
    using V = eView;
    // Ground picks layer 3 only if no layer was given: after "Layer Alpha" the view stays on 12.
    // Fire brings NightOnly with it, but NightOnly doesn't bring Fire. A layer of -1 means that
    // none was chosen.
    const Case cases[] = {
        {"{SpriteView {Ground}}", V::FlagGround, 0, 3},
        {"{SpriteView {Layer Alpha} {Ground}}", V::FlagGround, 0, 12},
        {"{SpriteView {Fire}}", V::FlagFire | V::FlagNightOnly, 0, -1},
        {"{SpriteView {NightOnly} {NotifyOwner}}", V::FlagNightOnly | V::FlagNotifyOwner, V::FlagFire, -1},
        {"{SpriteView {Visible}}", 0, V::FlagHidden, -1},
        {"{SpriteView {Visible 0}}", V::FlagHidden, 0, -1},
        {"{SpriteView {DecalTarget} {DecalTargetDynamic}}", V::FlagDecalTarget | V::FlagDecalTargetDynamic, 0, -1},
        {"{VolumeView \"/m.ply\" {NoCastShadows}}", V::FlagGetsShadows, V::FlagCastsShadows, -1},
        {"{VolumeView \"/m.ply\" {NoGetShadows}}", V::FlagCastsShadows, V::FlagGetsShadows, -1},
        {"{SpriteView {NoGroupMesh} {Layer debug}}", V::FlagNoGroupMesh, 0, 18},
    };
    AddMesh("/m.ply", MeshTest::TinyMeshFile());
    for (const Case& c : cases) {
        eRefPtr<eView> view = Make(c.block);
        EXPECT_EQ(view->GetFlags() & c.set, c.set) << c.block;
        EXPECT_EQ(view->GetFlags() & c.clear, 0u) << c.block;
        EXPECT_EQ(view->GetLayer(), c.layer) << c.block;
    }
    eRefPtr<eView> named = Make("{SpriteView \"lamp\" {Name \"bulb\"} {Delay 1.25}}");
    // The Name block wins over the name given right after the keyword.
    EXPECT_EQ(named->GetName().Str(), "bulb");
    // Delay is written in seconds and kept in milliseconds: 1.25 becomes 1250.
    EXPECT_EQ(named->GetDelay(), 1250);
    // A bare number is taken as the name, as text.
    EXPECT_EQ(Make("{SpriteView 42}")->GetName().Str(), "42");

    *Core::eConsoleVar::Find<bool>("r_ignoreNoGroupMesh") = true;
    EXPECT_FALSE(Make("{SpriteView {NoGroupMesh}}")->HasFlag(V::FlagNoGroupMesh));
}

TEST_F(ViewFactory, LayersByName)
{
    EXPECT_EQ(GetLayerId("Entity_Opaque"), 1);
    // Some layers have negative ids, so only -1 itself means an unknown name, not every value
    // below zero.
    EXPECT_EQ(GetLayerId("water_reflection"), -6);
    EXPECT_EQ(GetLayerId("dialog"), 20);
    EXPECT_EQ(GetLayerId("nowhere"), -1);
    // Known to the lookup, refused by "Layer".
    EXPECT_FATAL(Make("{SpriteView {Layer shadowcaster}}"), "Unknown layer");
    EXPECT_FATAL(Make("{SpriteView {Layer nowhere}}"), "Unknown layer");
}

TEST_F(ViewFactory, NightOnlyViewsShowOnlyAtNight)
{
    // Static so that the lambda below can read it without a capture.
    static bool night = false;
    Views::SetNightQuery([] { return night; });
    eRefPtr<eView> fire = Make("{SpriteView {Fire}}");
    eRefPtr<eView> plain = Make("{SpriteView}");
    fire->SetShown(eView::RequestShow);
    plain->SetShown(eView::RequestShow);
    EXPECT_FALSE(fire->HasFlag(eView::FlagShown));
    EXPECT_TRUE(plain->HasFlag(eView::FlagShown));
    // Nightfall alone changes no view. The flag follows when showing is requested again.
    night = true;
    fire->SetShown(eView::RequestShow);
    EXPECT_TRUE(fire->HasFlag(eView::FlagShown));
    // Hiding runs after showing.
    plain->SetShown(eView::RequestShow | eView::RequestHide);
    EXPECT_FALSE(plain->HasFlag(eView::FlagShown));
}

TEST_F(ViewFactory, CopiesKeepTheKindAndTheFields)
{
    AddMesh("/m.ply", MeshTest::TinyMeshFile());
    // The align parameter on the bone gives its views copy mode 6. The sprite view sets layer,
    // delay and flags away from their defaults, so a field that the copy missed would show up.
    files.files["/c.bone"] = R"({bone {Parameters "align=x"}
      {SpriteView "s" {Layer alpha} {Delay 2} {Fire}} {VolumeView "/m.ply" "mesh"}})";
    eRefPtr<eBone> prototype = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/c.bone"));
    // A copy is made in two steps: an empty bone first, then CopyFrom fills it and copies the
    // views.
    eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(prototype->CreateEmpty());
    copy->CopyFrom(*prototype, 0);
    ASSERT_EQ(copy->GetViews().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const eView* from = prototype->GetViews()[i].view;
        const eView* to = copy->GetViews()[i].view;
        // The views must be separate objects of the same class, not shared pointers to the
        // prototype's views.
        EXPECT_NE(from, to);
        EXPECT_EQ(typeid(*from), typeid(*to));
        EXPECT_EQ(to->GetName(), from->GetName());
        EXPECT_EQ(to->GetLayer(), from->GetLayer());
        EXPECT_EQ(to->GetDelay(), from->GetDelay());
        EXPECT_EQ(to->GetFlags(), from->GetFlags());
        EXPECT_EQ(to->GetCopyMode(), 6); // "align" on the bone
    }
    // Copy mode 6 clones the mesh: the copy has one of its own.
    const eMultiMesh* from = static_cast<const ePolyView*>(prototype->GetViews()[1].view)->GetMesh();
    const eMultiMesh* to = static_cast<const ePolyView*>(copy->GetViews()[1].view)->GetMesh();
    ASSERT_NE(to, nullptr);
    EXPECT_NE(to, from);
    EXPECT_EQ(to->GetSubMeshes().size(), 1u);
    // The mesh object is new, but its submesh must carry the same info as the one it was cloned
    // from.
    EXPECT_EQ(to->GetSubMeshes()[0].info, from->GetSubMeshes()[0].info);
}
