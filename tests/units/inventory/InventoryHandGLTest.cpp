// The demo canteen on the real headless device: used by a soldier's right
// hand it is spawned from its shipped definition and linked at the
// soldier's "right_hand" bone, so the drawn soldier shows it at the hand;
// put back into the box its entity is destroyed and the picture is the
// soldier's alone again. The frames are written as screenshots.
#include "tests/visuals/MeshGLFixture.h"
#include "animation/eIkBone.h"

#include "InventoryTestSupport.h"
#include "core/eQuantControl.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eMaterials.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "geometry/eBoundingObject.h"
#include "io/resource/eResource.h"
#include "units/actor/eFsm.h"
#include "visuals/eViewFactory.h"

#include <filesystem>
#include <fstream>

using namespace MeshTest;
using InventoryTest::Managers;
using InventoryTest::Spawned;

namespace {

// Runs the demo soldier and a canteen through the inventory and the renderer, and compares frames
// pixel by pixel. SetUp registers the modules, loads the demo data and builds a soldier with a box
// and a right-hand holder. The inventory finds these through the Managers() map, and spawned
// entities collect in the Spawned() list. Draw renders the soldier and that list, so an entity
// stays in the picture until Sweep has taken it out. TearDown lets go of the objects first and of
// the modules they came from afterwards.
class HandGL : public eMeshGLFixture
{
protected:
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
        MountDemo();
        MountShippedFiles({"entity/stuff/canteen.def", "mesh/stuff/canteen.ply", "mesh/stuff/canteen.bone",
                           "texture/demo/item_canteen.tga", "set/stuff/canteen", "set/stuff/water",
                           "set/colliders.set", "set/material.set", "set/level_of_detail.set"});
        // The loads come after the mounts and the keyword and module registration, since they read
        // the mounted files through them.
        Entity::LoadColliderProfiles();
        Entity::LoadMaterials();
        Entity::LoadEntityData();
        Stuff::LoadAll();
        // The list keeps a counted reference to the entity, which therefore outlives its
        // destruction in the game until Sweep or TearDown drops it.
        Entity::EntityServices().registerEntity = [](eEntity& entity) {
            Spawned().emplace_back(&entity);
            return true;
        };
        // An entity without an entry in Managers() has no box, and the lookup answers null instead
        // of creating an entry as operator[] would.
        Inventory::InventoryServices().box = [](const eGameEntity& entity) -> Inventory::eBox* {
            auto it = Managers().find(&entity);
            return it == Managers().end() ? nullptr : it->second->box.Get();
        };
        Inventory::InventoryServices().holders = [](const eGameEntity& entity) -> const std::vector<Inventory::eHolder*>* {
            auto it = Managers().find(&entity);
            return it == Managers().end() ? nullptr : &it->second->holders;
        };
        const std::filesystem::path file = TestSupport::ScratchFolder("inventory_hand") / "carrier.def";
        // The definition is written to a scratch file and registered under a repository key, so
        // that it can then be found by its bare name, "carrier".
        std::ofstream(file, std::ios::binary) << R"({actor {Skeleton "/mesh/demo/soldier.bone"} {Props "human"}})";
        IO::Repository::RegisterFile(file.string(), IO::RepositoryKey("/entity/t/carrier.def"));
        Entity::RegisterDefinition("/entity/t/carrier.def");
        const eEntity* prototype = Entity::FindRawEntity("carrier");
        // A failure here leaves SetUp at once; gtest then skips the test body but still runs
        // TearDown, with the soldier still null.
        ASSERT_NE(prototype, nullptr);
        soldier = eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
        soldier->CopyFrom(*prototype, eResource::AcquireCopy);
        soldier->Placement().T = Vector3(0, 0, 0);
        soldier->Spawn();
        soldier->GetSkeleton()->NotifyViews();

        // The map is keyed by the soldier's address, the same key the two service lookups above
        // use.
        auto& manager = Managers()[soldier.Get()];
        manager = std::make_unique<InventoryTest::eFakeManager>();
        manager->owner = soldier.Get();
        manager->box = eRefPtr<Inventory::eBox>::Adopt(new Inventory::eBox());
        manager->box->SetSize(4, 4);
        manager->box->SetStackWeight(10);
        manager->box->SetOwner(soldier.Get());
        hand = Inventory::CreateHolder("hand_right");
        hand->name = eTag("hand_right");
        hand->SetOwner(soldier.Get());
        manager->holders.push_back(hand);
        hand->Refresh(); // the owner has loaded: its hand bone is there
    }
    void TearDown() override
    {
        // The managers go before the soldier because they keep plain pointers to him as owner.
        Managers().clear();
        Spawned().clear();
        soldier.Reset();
        Stuff::UnloadAll();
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
    // The scene's sweep: destroyed entities leave the world.
    static void Sweep()
    {
        for (auto it = Spawned().begin(); it != Spawned().end();)
            if ((*it)->IsDead()) {
                (*it)->Finalize();
                // erase already returns the next element, so the iterator advances by itself only
                // in the other branch.
                it = Spawned().erase(it);
            } else {
                ++it;
            }
    }
    std::vector<uint32_t> Draw(const char* screenshot)
    {
        // The camera is set the same way for every frame, which is what lets two frames be
        // compared by index. The eye is about 38 units from its target, well between the near and
        // far planes of 1 and 2000.
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(kSide, kSide);
        camera.SetFov(0.9f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(2000);
        camera.LookAt({22, -34, 26}, {0, -4, 20}, 0, true);
        Render::PrepareFramePipeline();
        // The soldier is drawn on his own because he is not expected in Spawned(): the test wants
        // that list empty while he still stands.
        soldier->GetSkeleton()->Draw(&Render::GetFramePipeline());
        for (const eRefPtr<eEntity>& entity : Spawned())
            if (entity->GetSkeleton()) {
                entity->GetSkeleton()->NotifyViews();
                entity->GetSkeleton()->Draw(&Render::GetFramePipeline());
            }
        Render::DrawFramePipeline();
        std::vector<uint32_t> pixels = ReadBack();
        WriteScreenshot(pixels, "inventory_hand_shots", screenshot);
        return pixels;
    }
    static bool IsCanteenBlue(uint32_t p)
    {
        // Red is in bits 16 to 23, green in 8 to 15 and blue in the low byte. 0x405078 gives 64,
        // 80, 120 and passes; the grey 0x787878 fails, as its blue does not exceed its red by 40.
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return b > 90 && b > r + 40 && b > g + 10;
    }

    eRefPtr<eGameEntity> soldier;
    Inventory::eHolder* hand = nullptr;
};

} // namespace

TEST_F(HandGL, ACanteenInTheRightHandIsDrawnAtTheHandAndGoesWhenPutBack)
{
    const std::vector<uint32_t> alone = Draw("alone.tga");
    // The first pixel, a corner of the frame, stands for the background, so the soldier must not
    // reach that corner.
    const uint32_t background = alone[0];
    int covered = 0, blueAlone = 0;
    for (uint32_t p : alone) {
        covered += p != background;
        // Counted before the canteen exists, so that blue found later can be put down to the
        // canteen and not to the soldier.
        blueAlone += IsCanteenBlue(p);
    }
    ASSERT_GT(covered, 100) << "the soldier is in view";

    Inventory::eItem* canteen = new Inventory::eItem(eStuffObject(Stuff::FindStuff(std::string("canteen")), 1));
    Managers()[soldier.Get()]->box->Append(canteen, {0, 0});
    canteen->SetHolder(hand);
    eGameEntity* entity = canteen->GetWorldEntity();
    // Fatal, unlike most checks here, because the lines below dereference the entity.
    ASSERT_NE(entity, nullptr) << "spawned from /entity/stuff/canteen";
    EXPECT_EQ(entity->GetDefinitionName(), "canteen");
    EXPECT_EQ(entity->GetCarrier(), soldier.Get());
    ASSERT_NE(entity->GetPlaceLink().GetBone(), nullptr);
    EXPECT_EQ(entity->GetPlaceLink().GetBone()->GetNameTag(), eTag("right_hand"));
    const Vector3 bone = soldier->GetSkeleton()->FindBone(eTag("right_hand"))->GetWorldPosition();
    // The entity sits at the bone's own world position, with no offset beyond 0.01 on each axis.
    EXPECT_NEAR(entity->GetPosition().x, bone.x, 0.01f);
    EXPECT_NEAR(entity->GetPosition().y, bone.y, 0.01f);
    EXPECT_NEAR(entity->GetPosition().z, bone.z, 0.01f);

    const std::vector<uint32_t> held = Draw("held.tga");
    int changed = 0, blue = 0;
    long sumX = 0, sumY = 0;
    for (size_t i = 0; i < held.size(); ++i)
        if (held[i] != alone[i]) {
            ++changed;
            if (IsCanteenBlue(held[i])) {
                ++blue;
                // Pixels are stored row by row: index 2 * kSide + 5 is column 5, row 2. The sums
                // give the mean position of the blue pixels.
                sumX += long(i % kSide);
                sumY += long(i / kSide);
            }
        }
    EXPECT_GT(blue, 6) << "the canteen's blue shows";
    EXPECT_EQ(blueAlone, 0);
    // Had the soldier moved or vanished as well, the changed pixels could reach the number he
    // covers.
    EXPECT_LT(changed, covered) << "only the canteen changed";
    // The hand is left of the view's centre and a little above it from this camera.
    if (blue > 0) {
        // The blue > 0 guard prevents a division by zero, as the failed EXPECT_GT above does not
        // end the test. With a side of 300 the mean may lie from 51 to 249.
        EXPECT_LT(std::abs(int(sumX / blue) - kSide / 2), kSide / 3);
        EXPECT_LT(std::abs(int(sumY / blue) - kSide / 2), kSide / 3);
    }

    canteen->ShowInBox();
    EXPECT_EQ(canteen->GetWorldEntity(), nullptr);
    EXPECT_EQ(hand->GetItem(), nullptr);
    // Must run before the last Draw, which would otherwise still find the dead entity in the list.
    Sweep();
    EXPECT_TRUE(Spawned().empty()) << "the canteen's entity was destroyed";
    EXPECT_EQ(Draw("put_back.tga"), alone) << "those pixels went";
}
