// The front end's media clips hear of a stop of every stream, once each, even
// when one of them leaves while they are told.
#include "game_ui/frontend/eMediaClips.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Clip : Media::eClip
{
    std::vector<bool> heard;
    Media::eClip* removeOnStop = nullptr;
    void OnAllStopped(bool atOnce) override
    {
        heard.push_back(atOnce);
        if (removeOnStop)
            Media::RemoveClip(removeOnStop);
    }
};

TEST(MediaClips, EveryRegisteredClipHearsOfAStopOnce)
{
    Clip first, second, third;
    Media::AddClip(&first);
    Media::AddClip(&first);
    Media::AddClip(&second);
    Media::AddClip(&third);
    first.removeOnStop = &second; // leaves before it is told
    Media::NotifyStopAll(true);
    EXPECT_EQ(first.heard, std::vector<bool>{true});
    EXPECT_TRUE(second.heard.empty());
    EXPECT_EQ(third.heard, std::vector<bool>{true});

    Media::RemoveClip(&first);
    Media::NotifyStopAll(false);
    EXPECT_EQ(first.heard, std::vector<bool>{true});
    EXPECT_EQ(third.heard, (std::vector<bool>{true, false}));
    Media::RemoveClip(&third);
}

} // namespace
