#include "animation/eBone.h"
#include "animation/eIkBone.h"
#include "animation/eView.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eDDAPack.h"
#include "data/eDDAPackTypes.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLWriter.h"
#include "entity/eEntity.h"
#include "entity/eEntityServices.h"
#include "entity/eLODControl.h"
#include "entity/eSelectionMods.h"
#include "entity/eSkeleton.h"
#include "geometry/spatial/eViewPyramid.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "visuals/eTexMod.h"
#include "TestSupport.h"
#include "tests/data/SDLTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A view with one texture that takes part in the modifier passes.
class TexturedView : public eView
{
public:
    explicit TexturedView(std::string name) : texture(std::move(name)) { SetFlag(FlagHasBox, true); }
    void ApplyTexMod(TexMod& mod) override
    {
        std::string renamed;
        if (mod.Resolve(texture.c_str(), renamed))
            texture = renamed;
    }
    int GetBoundingBox(Box3& box, const Matrix34&) const override
    {
        box = Box3({-1, -1, 0}, {1, 1, 2});
        return BoxLocal;
    }
    std::string texture;
};

// A live (not raw) entity without a definition.
eRefPtr<eEntity> LiveEntity()
{
    eRefPtr<eEntity> prototype = eRefPtr<eEntity>::Adopt(new eEntity());
    eRefPtr<eEntity> live = eRefPtr<eEntity>::Adopt(prototype->CreateInstance());
    live->CopyFrom(*prototype, eResource::AcquireCopy);
    return live;
}

class Skeletons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SpatialPyramid::ResetViewPyramid();
        SpatialPyramid::GetViewPyramid().Init(2, {0, 0, 0}, {100, 100, 0});
        Visuals::ResetTextureVariants();
        IO::Repository::Reset();
        eQuantControl::Instance().Reset();
    }
    void TearDown() override
    {
        SpatialPyramid::ResetViewPyramid();
        Visuals::ResetTextureVariants();
        IO::Repository::Reset();
        eQuantControl::Instance().Reset();
    }
    void AddFiles(const char* folderName, std::initializer_list<const char*> names)
    {
        const std::filesystem::path folder = TestSupport::ScratchFolder(folderName);
        int count = 0;
        for (const char* name : names) {
            const std::string disk = (folder / std::to_string(++count)).string();
            std::ofstream(disk) << "x";
            IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
        }
    }
};

} // namespace

TEST_F(Skeletons, BoundsSettleShiftWithTheOwnerAndRebuildOnTheDeadline)
{
    eRefPtr<eEntity> entity = LiveEntity();
    eSkeleton* skeleton = entity->GetSkeleton();
    eBone* arm = new eBone();
    arm->SetParent(skeleton);
    arm->AttachView(new TexturedView("/t/a"));
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    ASSERT_EQ(pyramid.GetPending().size(), 1u);

    // The first update is a full one: boxes from the views, settled, filed.
    pyramid.UpdateChanged(false);
    EXPECT_TRUE(pyramid.GetPending().empty());
    EXPECT_FALSE(skeleton->HasFlagBits(eSkeleton::FlagChanged | eSkeleton::FlagInChangedList));
    EXPECT_TRUE(skeleton->HasFlagBits(eSkeleton::FlagInPyramid));
    // No poly view: the mesh box is the owner's point, without extent.
    EXPECT_FALSE(skeleton->HasFlagBits(eSkeleton::FlagHasExtent));
    EXPECT_TRUE(Vector3::Equals(skeleton->GetViewBox().max, Vector3(1, 1, 2)));

    // A move before the deadline shifts the boxes by the owner's move and stays on the list.
    entity->Placement().T = Vector3(30, 40, 0);
    entity->UpdatePlacementAll();
    ASSERT_EQ(pyramid.GetPending().size(), 1u);
    EXPECT_FALSE(skeleton->UpdateBounds(false));
    EXPECT_TRUE(Vector3::Equals(skeleton->GetViewBox().min, Vector3(29, 39, 0)));
    EXPECT_TRUE(Vector3::Equals(skeleton->GetMeshBox().max, Vector3(30, 40, 0)));
    // Not moved and not due: nothing happens.
    EXPECT_FALSE(skeleton->UpdateBounds(false));
    EXPECT_TRUE(skeleton->HasFlagBits(eSkeleton::FlagChanged));

    // The deadline's period later the boxes are rebuilt and the skeleton settles.
    eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 400);
    pyramid.UpdateChanged(false);
    EXPECT_TRUE(pyramid.GetPending().empty());
    EXPECT_FALSE(skeleton->HasFlagBits(eSkeleton::FlagChanged));
    // A forced update of a settled skeleton rebuilds at once.
    EXPECT_TRUE(skeleton->UpdateBounds(true));
}

TEST_F(Skeletons, TheRefitDeadlinesPhaseDrawsFromNoGenerator)
{
    // The drawing pass refits moved skeletons; whichever generator is current
    // then (a test may draw inside a quant) keeps its sequence, and two
    // skeletons still get their deadlines apart.
    XRnd::ResetAll();
    for (XRnd* current : {&XRnd::synced, &XRnd::local}) {
        XRnd* previous = XRnd::SetCurrent(current);
        std::vector<eRefPtr<eEntity>> entities;
        for (int16_t slot : {3, 4}) {
            entities.push_back(LiveEntity());
            entities.back()->SetSlotId(slot);
            eBone* arm = new eBone();
            arm->SetParent(entities.back()->GetSkeleton());
            arm->AttachView(new TexturedView("/t/a"));
        }
        const uint32_t synced = XRnd::synced.Count(), local = XRnd::local.Count();
        SpatialPyramid::GetViewPyramid().UpdateChanged(false);
        EXPECT_EQ(XRnd::synced.Count(), synced);
        EXPECT_EQ(XRnd::local.Count(), local);
        for (eRefPtr<eEntity>& entity : entities) {
            entity->Placement().T = Vector3(30, 40, 0);
            entity->UpdatePlacementAll();
        }
        // Due at different times: one of them rebuilds before the other.
        int due[2] = {-1, -1};
        for (int ms = 0; ms < 400; ++ms) {
            eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 1);
            for (int k = 0; k < 2; ++k)
                if (due[k] < 0 && entities[size_t(k)]->GetSkeleton()->UpdateBounds(false))
                    due[k] = ms;
        }
        EXPECT_GE(due[0], 0);
        EXPECT_GE(due[1], 0);
        EXPECT_NE(due[0], due[1]);
        EXPECT_EQ(XRnd::synced.Count(), synced);
        XRnd::SetCurrent(previous);
    }
    XRnd::ResetAll();
}

// The refit phase comes from the owner's slot; owners without one (outside
// the scene's id map) each get a key of their own, never a slot's.
TEST_F(Skeletons, OwnersWithoutASlotTakeRefitKeysOfTheirOwn)
{
    std::vector<eRefPtr<eEntity>> entities;
    for (int16_t slot : {-1, -1, 0, 0x7fff}) {
        entities.push_back(LiveEntity());
        entities.back()->SetSlotId(slot);
    }
    const uint32_t a = entities[0]->GetSkeleton()->RefreshPhaseKey();
    const uint32_t b = entities[1]->GetSkeleton()->RefreshPhaseKey();
    EXPECT_NE(a, b) << "two owners without a slot";
    for (uint32_t key : {a, b})
        EXPECT_GT(key, 0xffffu) << "above every slot's key";
    EXPECT_EQ(entities[2]->GetSkeleton()->RefreshPhaseKey(), 0u);
    EXPECT_EQ(entities[3]->GetSkeleton()->RefreshPhaseKey(), 0x7fffu);
}

// Two runs that make the same owners without a slot in the same order refit
// them on the same quants, whatever else lives meanwhile (the first run's
// skeletons are kept, so no allocation repeats an address).
TEST_F(Skeletons, OwnersWithoutASlotRefitOnTheSameQuantsInTwoRuns)
{
    constexpr int kOwners = 6;
    std::vector<eRefPtr<eEntity>> kept;
    auto run = [&kept]() {
        eQuantControl::Instance().Reset();
        eSkeleton::ResetSerialCounter();
        std::vector<eRefPtr<eEntity>> entities;
        for (int k = 0; k < kOwners; ++k) {
            entities.push_back(LiveEntity());
            EXPECT_EQ(entities.back()->GetSlotId(), -1);
            eBone* arm = new eBone();
            arm->SetParent(entities.back()->GetSkeleton());
            arm->AttachView(new TexturedView("/t/a"));
        }
        SpatialPyramid::GetViewPyramid().UpdateChanged(false);
        for (eRefPtr<eEntity>& entity : entities) {
            entity->Placement().T = Vector3(30, 40, 0);
            entity->UpdatePlacementAll();
        }
        std::vector<int> due(kOwners, -1);
        for (int ms = 0; ms < 400; ++ms) {
            eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 1);
            for (int k = 0; k < kOwners; ++k)
                if (due[size_t(k)] < 0 && entities[size_t(k)]->GetSkeleton()->UpdateBounds(false))
                    due[size_t(k)] = ms;
        }
        kept.insert(kept.end(), entities.begin(), entities.end());
        return due;
    };
    const std::vector<int> first = run();
    std::vector<std::unique_ptr<char[]>> noise;
    for (int k = 0; k < 64; ++k)
        noise.push_back(std::make_unique<char[]>(size_t(48 + 16 * k)));
    const std::vector<int> second = run();
    EXPECT_EQ(first, second);
    for (int ms : first)
        EXPECT_GE(ms, 0) << "every owner refits within a period";
    EXPECT_GT(std::set<int>(first.begin(), first.end()).size(), 1u) << "the rebuilds spread over the period";
}

TEST_F(Skeletons, ViewVolumeFixesTheBoxesAndRawOwnersAreNeverTracked)
{
    SDLTestFiles files;
    RegisterResourceKeywords();
    Bone::RegisterBoneKeywords();
    Entity::RegisterSkeletonKeywords();
    files.files["/t/volume"] = "{ViewVolume {Extent 2 3 4}}";
    eRefPtr<eEntity> entity = LiveEntity();
    eSkeleton* skeleton = entity->GetSkeleton();
    {
        eSDLReader reader(std::string("/t/volume"));
        skeleton->Load(reader);
    }
    (new eBone())->SetParent(skeleton);
    entity->Placement().T = Vector3(10, 10, 0);
    EXPECT_TRUE(skeleton->UpdateBounds(true));
    EXPECT_TRUE(Vector3::Equals(skeleton->GetMeshBox().min, Vector3(8, 7, -4)));
    EXPECT_TRUE(Vector3::Equals(skeleton->GetViewBox().max, Vector3(12, 13, 4)));
    EXPECT_TRUE(skeleton->HasFlagBits(eSkeleton::FlagHasExtent));

    files.files["/t/bad"] = "{ViewVolume {TexMods}}";
    EXPECT_FATAL(
        {
            eSDLReader bad(std::string("/t/bad"));
            skeleton->Load(bad);
        },
        "unexpected token");

    // A prototype's skeleton never goes on the changed list.
    eRefPtr<eEntity> prototype = eRefPtr<eEntity>::Adopt(new eEntity());
    (new eBone())->SetParent(prototype->EnsureSkeleton());
    EXPECT_EQ(std::count(SpatialPyramid::GetViewPyramid().GetPending().begin(),
                         SpatialPyramid::GetViewPyramid().GetPending().end(),
                         static_cast<SpatialPyramid::eViewObject*>(prototype->GetSkeleton())),
              0);
    EXPECT_TRUE(prototype->GetSkeleton()->UpdateBounds(false));
    Entity::ReleaseSkeletonKeywords();
    Bone::ReleaseBoneKeywords();
    ReleaseResourceKeywords();
}

TEST_F(Skeletons, TexModsApplyPartlyByKindAndWithTwins)
{
    AddFiles("skeleton_texmod", {"/tank/hull#winter.dds", "/tank/gun#winter.dds", "/tank/gun#desert.dds",
                                 "/tank/gun_x#desert.dds"});
    eRefPtr<eEntity> entity = LiveEntity();
    eSkeleton* skeleton = entity->GetSkeleton();
    TexturedView* hull = new TexturedView("/tank/hull");
    TexturedView* gun = new TexturedView("/tank/gun");
    TexturedView* twin = new TexturedView("/tank/gun_x");
    TexturedView* plain = new TexturedView("/tank/plain");
    skeleton->AttachView(hull);
    skeleton->AttachView(plain);
    eBone* barrel = new eBone();
    barrel->SetParent(skeleton);
    barrel->AttachView(gun);
    barrel->AttachView(twin);
    skeleton->UpdateTexMods(0);
    ASSERT_EQ(skeleton->GetTextureList().size(), 3u);
    // A view without any variant sits out later passes.
    EXPECT_TRUE(plain->HasFlag(eSkeleton::kViewNoTextureVariants));
    EXPECT_FALSE(hull->HasFlag(eSkeleton::kViewNoTextureVariants));

    TestSupport::LogCapture log;
    skeleton->ApplyTexMod(eTag("winter"), false);
    EXPECT_EQ(hull->texture, "/tank/hull#winter");
    EXPECT_EQ(gun->texture, "/tank/gun#winter");
    EXPECT_TRUE(log.Contains("Texmod: invalid \"winter\" for texture \"/tank/gun_x\" (0xffff)", 2));
    EXPECT_EQ(skeleton->GetTexMod(), eTag("winter"));
    EXPECT_FALSE(skeleton->IsUniformTexMod()); // two of three textures took it

    // A kind-1 entry changes its own texture only.
    const TextureVariants* gunRecord = skeleton->GetTextureList()[1];
    ASSERT_EQ(gunRecord->base, "/tank/gun");
    skeleton->ApplyTexModEntry({1, eTag("desert"), const_cast<TextureVariants*>(gunRecord)}, false);
    EXPECT_EQ(gun->texture, "/tank/gun#desert");
    EXPECT_EQ(twin->texture, "/tank/gun_x");
    EXPECT_EQ(hull->texture, "/tank/hull#winter");

    // Twins: the "_x" texture of a kind-1 entry follows it.
    std::vector<eTexModEntry> entries = skeleton->GetAppliedTexMods();
    skeleton->AddTexModTwins(entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].variants->base, "/tank/gun_x");
    EXPECT_EQ(entries[2].tag, eTag("desert"));
    skeleton->ApplyTexModList(entries);
    EXPECT_EQ(twin->texture, "/tank/gun_x#desert");

    // An empty list takes every texture back to its base.
    skeleton->ApplyTexModList({});
    EXPECT_EQ(hull->texture, "/tank/hull");
    EXPECT_EQ(gun->texture, "/tank/gun");
    EXPECT_TRUE(skeleton->GetAppliedTexMods().empty());
    EXPECT_TRUE(skeleton->IsUniformTexMod());
}

TEST_F(Skeletons, TexModWriteBackReadsIntoTheConfiguredList)
{
    AddFiles("skeleton_writeback", {"/t/a#winter.dds", "/t/b#winter.dds", "/t/b#rust.dds"});
    SDLTestFiles files;
    eRefPtr<eEntity> entity = LiveEntity();
    eSkeleton* skeleton = entity->GetSkeleton();
    TexturedView* a = new TexturedView("/t/a");
    TexturedView* b = new TexturedView("/t/b");
    skeleton->AttachView(a);
    skeleton->AttachView(b);
    skeleton->UpdateTexMods(0);
    auto written = [&skeleton](const eSkeleton* reference) {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        skeleton->WriteTexMod(writer, reference);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    EXPECT_EQ(written(nullptr), "");
    skeleton->ApplyTexMod(eTag("winter"), false);
    EXPECT_EQ(written(nullptr), "\"winter\"");
    skeleton->ApplyTexModEntry({1, eTag("rust"), skeleton->GetTextureList()[1]}, false);
    const std::string mixed = written(nullptr);
    EXPECT_EQ(mixed, "{\"/t/a\" \"winter\"}{\"/t/b\" \"rust\"}");

    // Read back, the pairs become kind-1 entries that a refresh applies in order.
    eRefPtr<eEntity> restored = LiveEntity();
    eSkeleton* copy = restored->GetSkeleton();
    copy->AttachView(new TexturedView("/t/a"));
    copy->AttachView(new TexturedView("/t/b"));
    copy->UpdateTexMods(0);
    files.files["/t/texmod"] = mixed + " {\"/t/none\" \"winter\"}";
    TestSupport::LogCapture log;
    eSDLReader reader(std::string("/t/texmod"));
    copy->ReadTexMod(reader);
    EXPECT_TRUE(log.Contains("Texmod: texture \"/t/none\" not found in (0xffff)", 2));
    ASSERT_EQ(copy->GetConfiguredTexMods().size(), 2u);
    copy->UpdateTexMods(1);
    EXPECT_TRUE(eSkeleton::ArraysEqual(copy->GetAppliedTexMods(), skeleton->GetAppliedTexMods()));
}

TEST_F(Skeletons, AlternativesPickByTheSynchronisedDraw)
{
    SDLTestFiles files;
    files.files["/t/alt"] = "{\"snow\" \"winter\"} {\"snow\" \"arctic\"} {\"dust\" \"desert\"}";
    eSkeleton skeleton;
    eSDLReader reader(std::string("/t/alt"));
    skeleton.ReadTexModAlternatives(reader);
    XRnd::ResetAll();
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    XRnd::synced.SetSeed(12345);
    // One, none or the empty name: no draw.
    bool found = false;
    EXPECT_EQ(skeleton.PickTexModAlternative(eTag("DUST"), &found), eTag("desert"));
    EXPECT_TRUE(found);
    EXPECT_EQ(skeleton.PickTexModAlternative(eTag("mud"), &found), eTag("mud"));
    EXPECT_FALSE(found);
    EXPECT_EQ(skeleton.PickTexModAlternative(eTag(), &found), eTag());
    EXPECT_TRUE(found);
    EXPECT_EQ(XRnd::synced.Count(), 0u);
    // Two: one tagged draw of the current generator, modulo the count, in reading order.
    for (int pick = 0; pick < 8; ++pick) {
        XRnd expected = XRnd::synced;
        const eTag want = expected.Step() % 2 == 0 ? eTag("winter") : eTag("arctic");
        EXPECT_EQ(skeleton.PickTexModAlternative(eTag("snow"), &found), want) << pick;
        EXPECT_TRUE(found);
        EXPECT_EQ(XRnd::synced.Seed(), expected.Seed());
        EXPECT_STREQ(XRndTagRing::Entry((XRndTagRing::Position() + XRndTagRing::Size - 1) % XRndTagRing::Size),
                     "rnd:skeleton.txma");
    }
    EXPECT_EQ(XRnd::synced.Count(), 8u);
    XRnd::SetCurrent(previous);
    XRnd::ResetAll();
}

namespace {

// Skeletons over a prototype read from a bone file, with IK bones and the
// skeleton's saved-game keywords.
class SavedSkeletons : public Skeletons
{
protected:
    void SetUp() override
    {
        Skeletons::SetUp();
        RegisterResourceKeywords();
        Bone::RegisterBoneKeywords();
        Bone::RegisterIkBones();
        Entity::RegisterSkeletonKeywords();
        files.files["/test/tank.bone"] = R"({bone "root"
          {Bone "body" {Bone revolute "turret" {Bone "gun"}} {Bone "leg" {Visibility 0}}}})";
        prototype = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/test/tank.bone"));
    }
    void TearDown() override
    {
        prototype = nullptr;
        Entity::ReleaseSkeletonKeywords();
        Bone::ReleaseIkBones();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        Bone::ResetBoneState();
        Skeletons::TearDown();
    }

    eRefPtr<eSkeleton> Instance()
    {
        eRefPtr<eSkeleton> skeleton = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
        skeleton->CopyFrom(*prototype, 0);
        return skeleton;
    }

    std::string Written(eSkeleton& skeleton)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        skeleton.SaveState(writer, prototype.Get());
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }

    void Read(eSkeleton& skeleton, const std::string& text)
    {
        files.files["/save/game.scn"] = text;
        eSDLReader reader(std::string("/save/game.scn"));
        skeleton.Load(reader);
    }

    SDLTestFiles files;
    eRefPtr<eBone> prototype;
};

} // namespace

TEST_F(SavedSkeletons, BoneStatesComeBackByPathAndAMissingBoneIsSkipped)
{
    eRefPtr<eSkeleton> saved = Instance();
    static_cast<eRevoluteBone*>(saved->FindBone(eTag("turret")))->SetValue(0.5f);
    saved->FindBone(eTag("leg"))->SetVisibility(true);
    Matrix34 moved;
    moved.T = Vector3(1, 2, 3);
    saved->FindBone(eTag("body"))->SetLocalMatrix(moved);
    const std::string text = Written(*saved);
    // No block for the top bone without animators; one for every other bone.
    EXPECT_EQ(text.find("\"\""), std::string::npos) << text;
    EXPECT_NE(text.find("{BoneSave \"body turret gun\""), std::string::npos) << text;

    eRefPtr<eSkeleton> loaded = Instance();
    loaded->FindBone(eTag("gun"))->Detach();
    Read(*loaded, text);
    EXPECT_TRUE(loaded->HasSavedState());
    TestSupport::LogCapture log;
    loaded->RestoreSavedState(true);
    EXPECT_FALSE(loaded->HasSavedState());
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(static_cast<eRevoluteBone*>(loaded->FindBone(eTag("turret")))->GetValue(), 0.5f);
    EXPECT_TRUE(loaded->FindBone(eTag("leg"))->IsVisible());
    EXPECT_TRUE(Vector3::Equals(loaded->FindBone(eTag("body"))->GetWorldPosition(), Vector3(1, 2, 3)));
}

TEST_F(SavedSkeletons, ScaleBoneGoesFirstAndPathsStartBelowIt)
{
    eRefPtr<eSkeleton> skeleton = Instance();
    EXPECT_EQ(skeleton->GetScaleBone(false), nullptr);
    // A second top bone: the scale bone still becomes the first child, once.
    (new eBone())->SetParent(skeleton.Get());
    eBone* scale = skeleton->GetScaleBone(true);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(skeleton->GetChildren().front(), scale);
    EXPECT_EQ(skeleton->GetChildren().size(), 2u);
    EXPECT_EQ(skeleton->GetScaleBone(true), scale);
    EXPECT_EQ(scale->GetChildren().front()->GetNameTag(), eTag("body"));
    Read(*skeleton, "{BoneSave \"body turret\" {Value 0.25}}");
    skeleton->RestoreSavedState(false);
    EXPECT_EQ(static_cast<eRevoluteBone*>(skeleton->FindBone(eTag("turret")))->GetValue(), 0.25f);
}

TEST_F(Skeletons, ReplacingTheSkeletonKeepsScaleClassAndSavedStateAndSwitchingOffLeavesThePyramid)
{
    eRefPtr<eEntity> entity = LiveEntity();
    eSkeleton* old = entity->GetSkeleton();
    (new eBone())->SetParent(old);
    TexturedView* oldView = new TexturedView("/t/a");
    old->AttachView(oldView);
    oldView->SetShown(eView::RequestShow);
    entity->SetScale(2.5f);
    eLODClass prop;
    old->SetLODClassPointer(&prop);
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    pyramid.UpdateChanged(true);
    ASSERT_TRUE(old->HasFlagBits(eSkeleton::FlagInPyramid));

    eRefPtr<eSkeleton> held = old;
    eRefPtr<eSkeleton> made = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
    eSkeleton* replacement = made.Get();
    eBone* top = new eBone();
    top->SetParent(replacement);
    TexturedView* newView = new TexturedView("/t/b");
    top->AttachView(newView);
    newView->SetShown(eView::RequestShow);
    entity->ReplaceSkeleton(replacement, "Vehicles\\Tank_Hull");
    EXPECT_EQ(entity->GetSkeleton(), replacement);
    EXPECT_EQ(replacement->GetOwner(), entity.Get());
    EXPECT_EQ(entity->GetSkeletonSource(), "vehicles/tank_hull");
    EXPECT_FLOAT_EQ(entity->GetScale(), 2.5f);
    EXPECT_EQ(replacement->GetLODClass(), &prop);
    // The old tree left the scene: hidden, off the lists, its owner gone.
    EXPECT_FALSE(oldView->HasFlag(eView::FlagShown));
    EXPECT_FALSE(held->HasFlagBits(eSkeleton::FlagInPyramid | eSkeleton::FlagInChangedList));
    EXPECT_EQ(held->GetOwner(), nullptr);
    EXPECT_EQ(std::count(pyramid.GetPending().begin(), pyramid.GetPending().end(),
                         static_cast<SpatialPyramid::eViewObject*>(held.Get())),
              0);
    // The new one goes on the changed list and into the pyramid.
    EXPECT_TRUE(replacement->HasFlagBits(eSkeleton::FlagInChangedList));
    pyramid.UpdateChanged(false);
    EXPECT_TRUE(replacement->HasFlagBits(eSkeleton::FlagInPyramid));

    // Switched off: its shown views are hidden by the entity and it leaves both lists.
    entity->SetInactive(true);
    EXPECT_FALSE(newView->HasFlag(eView::FlagShown));
    EXPECT_TRUE(newView->HasFlag(eView::FlagHiddenBySkeleton));
    EXPECT_FALSE(replacement->HasFlagBits(eSkeleton::FlagInPyramid | eSkeleton::FlagInChangedList));
    EXPECT_TRUE(pyramid.GetPending().empty());
    // Back on: shown again and listed for its boxes.
    entity->SetInactive(false);
    EXPECT_TRUE(newView->HasFlag(eView::FlagShown));
    EXPECT_FALSE(newView->HasFlag(eView::FlagHiddenBySkeleton));
    EXPECT_TRUE(replacement->HasFlagBits(eSkeleton::FlagInChangedList | eSkeleton::FlagChanged));
    EXPECT_EQ(pyramid.GetPending().size(), 1u);
}

TEST_F(Skeletons, TheEditorsChoicesComeFromTheSelectionAndTheTexModProperties)
{
    AddFiles("skeleton_choices", {"/t/hull#winter.dds", "/t/hull#Desert.dds", "/t/gun#winter.dds",
                                  "/t/gun#rust$.dds", "/t/wheel#mud.dds"});
    // The old instance forgets its subscriptions as it goes; wiping the
    // dispatcher would drop the process-wide subscribers other tests rely on.
    eSelectionMods::Reset();
    auto make = [](std::initializer_list<const char*> textures) {
        eRefPtr<eEntity> entity = LiveEntity();
        for (const char* texture : textures)
            entity->GetSkeleton()->AttachView(new TexturedView(texture));
        entity->GetSkeleton()->UpdateTexMods(0);
        return entity;
    };
    eRefPtr<eEntity> tank = make({"/t/hull", "/t/gun"});
    eRefPtr<eEntity> truck = make({"/t/hull", "/t/wheel"});
    static std::vector<eEntity*> selected;
    static eEntity* active = nullptr;
    selected.clear();
    active = nullptr;
    Entity::EntityServices().selection = [](std::vector<eEntity*>& out) { out = selected; };
    Entity::EntityServices().activeEntity = [] { return active; };
    auto choices = [](const char* base) {
        std::vector<std::string> out;
        const std::string name = base ? base : "";
        eSkeleton::ListTexModChoicesFor(out, base ? &name : nullptr);
        return out;
    };
    using List = std::vector<std::string>;
    eSelectionMods& mods = eSelectionMods::Instance();
    // Nothing selected, nobody under control: no choices at all.
    EXPECT_EQ(choices(nullptr), List{});
    EXPECT_FALSE(mods.IsDirty());

    // A selection change alone marks the sets; the next use rebuilds them.
    selected = {tank.Get(), truck.Get()};
    EXPECT_EQ(choices(nullptr), List{});
    eEventMessage(eSelectionMods::kSelectionChanged).Send();
    EXPECT_TRUE(mods.IsDirty());
    // Both hulls merge under one key; "" holds every name, lower-cased order, the empty choice first.
    EXPECT_EQ(choices(nullptr), (List{"", "desert", "mud", "rust", "winter"}));
    EXPECT_EQ(choices("/t/hull"), (List{"", "desert", "winter"}));
    EXPECT_EQ(choices("/t/gun"), (List{"", "rust", "winter"}));
    EXPECT_EQ(choices("/t/tracks"), List{});

    // Without a selection, the unit under direct control.
    selected.clear();
    active = truck.Get();
    eEventMessage(eSelectionMods::kControlChanged).Send();
    EXPECT_EQ(choices(nullptr), (List{"", "desert", "mud", "winter"}));

    // The texmod properties: one for all textures, one per texture when there are two or more.
    DDA::ResetTypeRegistry();
    DDA::RegisterDataTypes();
    // A path ending in "/" names the section's unnamed property.
    auto path = [](const char* text) {
        DDA::ePropertyPath property(text);
        property.SetTrailing(text[std::strlen(text) - 1] == '/');
        return property;
    };
    auto get = [&](const char* where) {
        DDA::eValue value;
        EXPECT_TRUE(DDA::GetProperty(*tank, path(where), value, nullptr)) << where;
        return std::string(DDA::ToString(value));
    };
    auto set = [&](const char* where, const char* value) {
        DDA::eValue packed;
        DDA::Pack(eTag(value), packed);
        EXPECT_TRUE(DDA::SetProperty(*tank, path(where), packed, DDA::TypeOf<eTag>())) << where;
    };
    EXPECT_EQ(get("view/texmods/"), "");
    // Control passes to the tank unannounced: a set texmod property marks the sets too.
    active = tank.Get();
    set("view/texmods/", "winter");
    EXPECT_EQ(get("view/texmods/"), "winter");
    EXPECT_EQ(choices(nullptr), (List{"", "desert", "rust", "winter"}));
    set("view/texmods/gun", "rust");
    EXPECT_EQ(get("view/texmods/gun"), "rust");
    EXPECT_EQ(get("view/texmods/hull"), "winter");
    EXPECT_EQ(get("view/texmods/"), "???");
    // One texture: only the property for all.
    eRefPtr<eEntity> wheel = make({"/t/wheel"});
    DDA::eValue none;
    EXPECT_FALSE(DDA::GetProperty(*wheel, path("view/texmods/wheel"), none, nullptr));
    EXPECT_TRUE(DDA::GetProperty(*wheel, path("view/texmods/"), none, nullptr));
    DDA::ResetTypeRegistry();
    eSelectionMods::Reset();
    Entity::ResetEntityServices();
}
