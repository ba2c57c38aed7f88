#include "animation/eBoneAnimationSystem.h"
#include "entity/eSkeleton.h"
#include "game_ui/eSceneView.h"

#include <gtest/gtest.h>

TEST(SceneViewFollow, AMovedEntityIsLetGoAndFollowedAgain)
{
    GameControl::ConnectAnimationCamera();
    // The camera only compares entities; any distinct address stands for one.
    int one = 0, two = 0;
    eGameEntity* followed = reinterpret_cast<eGameEntity*>(&one);
    eGameEntity* other = reinterpret_cast<eGameEntity*>(&two);
    eSkeleton skeleton;
    skeleton.SetEntity(followed);
    eSkeleton elsewhere;
    elsewhere.SetEntity(other);
    const Bone::eAnimationServices& services = Bone::AnimationServices();
    {
        eSceneView view;
        view.Follow(followed);
        EXPECT_TRUE(services.isCameraFollowing(skeleton));
        EXPECT_FALSE(services.isCameraFollowing(elsewhere));
        services.setCameraFollowing(skeleton, false);
        EXPECT_EQ(view.GetFollowed(), nullptr);
        services.setCameraFollowing(skeleton, true);
        EXPECT_EQ(view.GetFollowed(), followed);
        Matrix34 placement;
        placement.T = Vector3(3, 4, 0);
        Bone::MoveEntity(skeleton, placement);
        EXPECT_EQ(view.GetFollowed(), followed);
        EXPECT_EQ(skeleton.GetLocalMatrix().T, Vector3(3, 4, 0));
        // Moving an entity the camera does not follow leaves the camera alone.
        Bone::MoveEntity(elsewhere, placement);
        EXPECT_EQ(view.GetFollowed(), followed);
    }
    // Without a scene view nobody is followed.
    EXPECT_FALSE(services.isCameraFollowing(skeleton));
    GameControl::DisconnectAnimationCamera();
    EXPECT_EQ(Bone::AnimationServices().isCameraFollowing, nullptr);
}
