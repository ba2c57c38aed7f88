/*
 * Logs each apply and each destruction into one shared event list, so that the order in which a
 * commit runs its updates and drops its references can be compared as plain text.
 */
#include "animation/eAnimationQueue.h"
#include "core/eDebugStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_events;

class Pose : public Animation::eAnimationUpdate
{
public:
    explicit Pose(std::string name) : m_name(std::move(name)) {}
    ~Pose() override { g_events.push_back("~" + m_name); }
    void ApplyAnimationUpdate() override
    {
        // Read while the update runs, so "@commit" shows that the call came from inside a debug
        // scope mentioning commit.anm.
        const std::string dump = Core::eDebugStack::Get()->Dump();
        g_events.push_back(m_name + (dump.find("commit.anm") != std::string::npos ? "@commit" : ""));
    }

private:
    std::string m_name;
};
} // namespace

TEST(AnimationQueue, AppliesInOrderThenReleasesItsReferences)
{
    g_events.clear();
    Pose kept("kept"); // not heap-made: never deleted by a release
    Pose* dropped = new Pose("dropped");
    Animation::QueueAnimationUpdate(dropped);
    Animation::QueueAnimationUpdate(&kept);
    // Queued a second time: it is applied twice, and destroyed only after the last apply.
    Animation::QueueAnimationUpdate(dropped);
    dropped->Release(); // the creator lets go; the queue still holds it
    EXPECT_TRUE(g_events.empty());
    Animation::CommitAnimationUpdates();
    EXPECT_EQ(g_events, (std::vector<std::string>{"dropped@commit", "kept@commit", "dropped@commit", "~dropped"}));
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 0);
    Animation::CommitAnimationUpdates();
    EXPECT_EQ(g_events.size(), 4u);
}
