/*
 * Calls the animation system's camera hooks against a real scene view. ConnectAnimationCamera
 * fills the hooks in; each call names a skeleton, and the view is asked about or changed for the
 * entity that owns it. Letting go empties the followed entity, following again restores it, and
 * MoveEntity must leave it as it was.
 */
#include "animation/eBoneAnimationSystem.h"
#include "entity/eEntity.h"
#include "entity/eSkeleton.h"
#include "game_ui/control/eSceneView.h"

#include <gtest/gtest.h>

TEST(SceneViewFollow, AMovedEntityIsLetGoAndFollowedAgain)
{
    GameControl::ConnectAnimationCamera();
    // The camera only compares entities.
    eEntity one, two;
    eEntity* followed = &one;
    eEntity* other = &two;
    eSkeleton skeleton;
    skeleton.SetOwner(followed);
    eSkeleton elsewhere;
    elsewhere.SetOwner(other);
    const Bone::eAnimationServices& services = Bone::AnimationServices();
    {
        // The inner scope destroys the view before the last hook call, which must then cope with
        // having none.
        eSceneView view;
        view.SetFollow(followed, eSceneView::FollowKeep);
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
