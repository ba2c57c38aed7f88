// The "tear" action in a running scene: the cut happens on the handler's
// next update and runs its child list on the piece with the torn entity as
// effector; the bone of the hit volume; nothing without a volume or for a
// hidden bone; one cut for two events before it fell due.
#include "SceneFixture.h"

#include "entity/eGameEntity.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "entity/extenders/eSlicer.h"
#include "entity/eTaggedFlags.h"
#include "entity/eVolume.h"
#include "scene/eSceneIds.h"

using namespace SceneTest;

namespace {

// The volume "turret" rides on the bone of the same name, so a hit on that volume leads to the
// bone that can be cut. The hull has its own volume and bone, which stay with the tank.
const char kTank[] = R"({game_entity {Skeleton {Bone "hull"
    {Bone "turret" {Position 0 0 20} {Bone "barrel" {Position 10 0 0}}}
    {Bone "antenna" {Position -10 0 20}}}}
  {Props "armour"}
  {Volume "hull" {Bone "hull"} {Position 0 0 10} {Box 40 20 20}}
  {Volume "turret" {Bone "turret"} {Box 16 12 8}}})";
const char kPiece[] = R"({game_entity {Props "piece"} {Skeleton {Bone "piece" {Bone "basis"}}}})";

// The two flags tell the entities apart: "torn off" is set by the child list itself and lands on
// the piece, while "tore" sits inside with_effector and lands on the tank. "tear" names its bone
// outright and "hit" takes it from the volume of the event.
const char kEntities[] = R"({entities
  {"armour"
    {on "tear" {tear "tank_piece" bone "turret" id "turret" {set "torn off"} {with_effector {set "tore"}}}}
    {on "hit" {tear "tank_piece" bone from_volume {set "torn off"}}}
    {on "hide" {bone hide "turret"}}
  }
})";

class TearAction : public eSceneFixture
{
protected:
    // The interaction texts must be in place before LoadInteractions reads them. The two entity
    // definitions can follow, as they are needed only once a tank is started and a piece is cut
    // from it.
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put(Interaction::kEntityFile, kEntities);
        Put(Interaction::kEffectsFile, "{effects}");
        Interaction::LoadInteractions();
        Put("/entity/t/tank.def", kTank);
        Put("/entity/t/tank_piece.def", kPiece);
    }
    eGameEntity* StartTank()
    {
        Start("{Entity \"tank\" 0x10 {Position 100 100}}");
        manager->BeginPlay();
        return Scene::FindEntityById(0x10);
    }
    // An unknown flag name gives a negative index and an entity may have no interaction; both read
    // as a flag not set.
    static bool Flag(eGameEntity& entity, const char* name)
    {
        const int bit = eInteractionFlags::Find(eTag(name));
        return bit >= 0 && entity.GetInteraction() && entity.GetInteraction()->flags.Test(bit);
    }
    // Time moves on first, so that a cut put off to the next update is due when the handler runs.
    // Only this entity's handler is updated, and it must have one.
    static void Update(eGameEntity& entity)
    {
        eQuantControl::Instance().AdvanceTime();
        entity.GetInteraction()->Update();
    }
    static const Entity::eSlicer* Slicer(eGameEntity& entity) { return Entity::eSlicer::OfEntity(&entity); }
};

} // namespace

TEST_F(TearAction, TheCutWaitsForTheNextUpdateAndRunsItsListOnThePiece)
{
    eGameEntity* tank = StartTank();
    ASSERT_NE(tank, nullptr);
    Interaction::eInfo(tank).RaiseMappedEvent("tear");
    Interaction::eInfo(tank).RaiseMappedEvent("tear");
    EXPECT_NE(tank->GetSkeleton()->FindBone(eTag("turret")), nullptr) << "not within the event";
    // Two events have been raised, yet they share a single pending call, so only one cut follows.
    ASSERT_EQ(tank->GetInteraction()->Calls().size(), 1u) << "one pending cut for the action";
    Update(*tank);
    EXPECT_EQ(tank->GetSkeleton()->FindBone(eTag("turret")), nullptr);
    ASSERT_NE(Slicer(*tank), nullptr);
    ASSERT_EQ(Slicer(*tank)->Cuts().size(), 1u);
    EXPECT_EQ(Slicer(*tank)->Cuts()[0].event, eTag("turret"));
    eGameEntity* piece = Slicer(*tank)->Cuts()[0].piece.Get();
    ASSERT_NE(piece, nullptr);
    EXPECT_TRUE(Flag(*piece, "torn off"));
    EXPECT_FALSE(Flag(*tank, "torn off"));
    EXPECT_TRUE(Flag(*tank, "tore")) << "the effector is the entity it was torn from";
    EXPECT_TRUE(tank->GetInteraction()->Calls().empty());
}

TEST_F(TearAction, FromVolumeTearsTheHitVolumesBoneAndNothingWithoutOne)
{
    eGameEntity* tank = StartTank();
    ASSERT_NE(tank, nullptr);
    Interaction::eInfo(tank).RaiseMappedEvent("hit");
    Update(*tank);
    EXPECT_EQ(Slicer(*tank), nullptr) << "no volume: nothing torn";
    EXPECT_NE(tank->GetSkeleton()->FindBone(eTag("turret")), nullptr);

    // The first event tore nothing, so the same tank still has its turret and serves for the
    // second half, this time with a volume set.
    Interaction::eInfo hit(tank);
    hit.SetVolume(tank->GetVolumes().FindByName(eTag("turret")));
    hit.RaiseMappedEvent("hit");
    Update(*tank);
    EXPECT_EQ(tank->GetSkeleton()->FindBone(eTag("turret")), nullptr);
    ASSERT_NE(Slicer(*tank), nullptr);
    ASSERT_EQ(Slicer(*tank)->Cuts().size(), 1u);
    EXPECT_TRUE(Flag(*Slicer(*tank)->Cuts()[0].piece.Get(), "torn off"));
}

TEST_F(TearAction, AHiddenBoneTearsNothingAndRunsNoChildAction)
{
    eGameEntity* tank = StartTank();
    ASSERT_NE(tank, nullptr);
    Interaction::eInfo(tank).RaiseMappedEvent("hide");
    Interaction::eInfo(tank).RaiseMappedEvent("tear");
    Update(*tank);
    // Hiding leaves the bone in the skeleton, so finding it here shows that no cut was made.
    EXPECT_NE(tank->GetSkeleton()->FindBone(eTag("turret")), nullptr);
    EXPECT_FALSE(Flag(*tank, "tore"));
    // A tank from which nothing was torn may have no slicer at all or one with an empty list;
    // either will do.
    const Entity::eSlicer* slicer = Slicer(*tank);
    EXPECT_TRUE(!slicer || slicer->Cuts().empty());
}
