// The asset tool's demo animations, read from the shipped data tree.
#include "AnimationFixture.h"

#include "animation/eBoneBlendAnimation.h"
#include "animation/eBoneStateAnimation.h"

#include <cmath>

using namespace Bone;

namespace {

// These stand in the file's slot order: index 5 is leg_l, the slot whose swing is measured below,
// and right_hand is slot 7, which the key comparisons over slots 0 to 6 leave out.
const char* const kSoldierBones[] = {"pelvis", "spine", "head", "arm_l", "arm_r", "leg_l", "leg_r", "right_hand"};

class ShippedAnimations : public AnimationTest
{
protected:
    // The demo files are taken from the source tree and registered under the /anim/demo/ keys that
    // Get and the soldier's bone text ask for, so this must run before either is used.
    void SetUp() override
    {
        AnimationTest::SetUp();
        for (const char* name : {"soldier_walk.anm", "soldier_aim.anm"})
            IO::Repository::RegisterFile(TARRINE_SOURCE_DIR "/data/resource/anim/demo/" + std::string(name),
                                         IO::RepositoryKey("/anim/demo/" + std::string(name)));
    }

    // Assigning to the pointer takes a reference of its own, so the one that came from GetResource
    // is released at once. A resource of another type fails the cast and gives null, which the
    // callers assert against.
    eRefPtr<eBinaryAnimation> Get(const char* name)
    {
        eRefPtr<eBinaryAnimation> animation;
        animation = dynamic_cast<eBinaryAnimation*>(IO::Repository::GetResource(name));
        if (animation)
            animation->Release();
        return animation;
    }
};

// A quaternion and its negative are the same rotation, so the dot product's absolute value is
// compared with 1, not the components with each other.
void ExpectSameKey(const eBinaryAnimation::eKey& a, const eBinaryAnimation::eKey& b)
{
    EXPECT_NEAR(std::fabs(Quaternion::Dot(a.rotation, b.rotation)), 1.0f, 1e-5f);
    EXPECT_NEAR(a.position.x, b.position.x, 1e-5f);
    EXPECT_NEAR(a.position.y, b.position.y, 1e-5f);
    EXPECT_NEAR(a.position.z, b.position.z, 1e-5f);
}

} // namespace

TEST_F(ShippedAnimations, TheWalkLoopsOverTheSoldiersBones)
{
    eRefPtr<eBinaryAnimation> walk = Get("/anim/demo/soldier_walk.anm");
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->GetLastFrame(), 32);
    ASSERT_EQ(walk->GetFrames().size(), 9u);
    ASSERT_EQ(walk->GetBoneMap().size(), 8u);
    EXPECT_EQ(walk->GetSlotCount(), 8);
    for (int b = 0; b < 8; ++b) {
        EXPECT_EQ(walk->GetBoneMap()[size_t(b)].name, eTag(kSoldierBones[b]));
        EXPECT_EQ(walk->GetBoneMap()[size_t(b)].keySlot, b);
    }
    EXPECT_FALSE(walk->HasMeshData());
    EXPECT_TRUE(walk->GetActions().empty());
    // The last frame is the first again, so the loop has no seam; half way the legs swing the other way.
    const auto& frames = walk->GetFrames();
    for (int slot = 0; slot < 7; ++slot)
        ExpectSameKey(walk->GetKey(frames.front(), slot), walk->GetKey(frames.back(), slot));
    // Key frames 2 and 6 of nine lie a quarter and three quarters through the cycle. A y part
    // above 0.2 means a turn of more than about 23 degrees, so legs that barely move fail too.
    const Quaternion quarter = walk->GetKey(frames[2], 5).rotation;
    const Quaternion threeQuarters = walk->GetKey(frames[6], 5).rotation;
    EXPECT_NEAR(quarter.y, -threeQuarters.y, 1e-5f);
    EXPECT_GT(std::fabs(quarter.y), 0.2f);
    EXPECT_NEAR(walk->GetKey(frames[0], 3).position.y, 4.5f, 1e-6f);

    eRefPtr<eBinaryAnimation> aim = Get("/anim/demo/soldier_aim.anm");
    ASSERT_TRUE(aim);
    EXPECT_EQ(aim->GetLastFrame(), 1);
    ASSERT_EQ(aim->GetFrames().size(), 2u);
    // The aim begins in the walk's first pose, which is what lets the "rest" blend below hang the
    // arms as the walk does.
    for (int slot = 0; slot < 7; ++slot)
        ExpectSameKey(aim->GetKey(aim->GetFrames()[0], slot), walk->GetKey(frames[0], slot));
}

TEST_F(ShippedAnimations, TheSoldierWalksAndAims)
{
    // The soldier's bone tree as its bone file has it, with the shipped block;
    // the upper body hangs from the aim joints, here at rest as plain bones.
    eRefPtr<eBone> soldier = Instance(R"({bone "soldier"
      {Animation
        {sequence "walk" {file "/anim/demo/soldier_walk.anm"}}
        {blend "aim" {pose "/anim/demo/soldier_aim" end}}
        {blend "rest" {pose "/anim/demo/soldier_aim" begin}}}
      {Bone "pelvis" {Position 0 0 18}
        {Bone "ik_updown" {Position 0 0 11}
          {Bone "spine" {Position 0 0 -9} {Bone "head" {Position 0 0 10}} {Bone "arm_l" {Position 0 4.5 9}}
            {Bone "arm_r" {Position 0 -4.5 9}}}}
        {Bone "leg_l" {Position 0 2 0}} {Bone "leg_r" {Position 0 -2 0}}}})");
    eAnimationSystem* system = soldier->GetAnimationSystem();
    eBone* leg = soldier->FindBone(eTag("leg_l"));
    eBone* arm = soldier->FindBone(eTag("arm_r"));
    // The pelvis stands at height 18 and the leg has no height of its own, so 18 down the leg is
    // the ground.
    const Vector3 foot(0, 0, -18);
    system->Play(eTag("walk"), ANM_START | ANM_LOOP, 1.0f, 1);
    EXPECT_NEAR(leg->GetWorldMatrix().TransformPoint(foot).x, 0.0f, 1e-4f);
    RunQuants(8);
    // A quarter cycle on, the left foot is well forward.
    EXPECT_GT(std::fabs(leg->GetWorldMatrix().TransformPoint(foot).x), 5.0f);
    RunQuants(24);
    EXPECT_NEAR(leg->GetWorldMatrix().TransformPoint(foot).x, 0.0f, 1e-3f);
    // The 32 quants so far have posed the last frame; this one ends the pass, and only then does
    // the listener hear.
    RunQuants(1);
    ASSERT_EQ(Heard().size(), 1u);

    system->Stop(eTag("walk"));
    system->Play(eTag("aim"), ANM_START, 200.0f, 2);
    RunQuants(10);
    // The right hand points forward at shoulder height.
    const Vector3 hand = arm->GetWorldMatrix().TransformPoint(Vector3(0, 0, -12));
    EXPECT_GT(std::fabs(hand.x), 10.0f);
    EXPECT_NEAR(hand.z, 29.0f, 2.5f);
    system->Play(eTag("rest"), ANM_START, 100.0f, 3);
    RunQuants(5);
    EXPECT_NEAR(arm->GetWorldMatrix().TransformPoint(Vector3(0, 0, -12)).z, 17.0f, 1e-3f);
}
