// Soft links against a plain model: targets and links made, re-aimed,
// copied, moved and destroyed in random orders (links destroyed first, last
// and in the middle of a target's list; targets destroyed under live links;
// copies of targets, which keep no links), every link reading its model
// target after each step; and a link destroyed by the destructor of the
// object it points at.
#include "core/eSoftLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

struct eTarget : SoftLinkable
{
    int id = 0;
};

TEST(SoftLinks, RandomLifetimesMatchAModel)
{
    std::mt19937 random(68);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::unique_ptr<eTarget>> targets;
        std::vector<std::unique_ptr<SoftLink<eTarget>>> links;
        std::vector<eTarget*> expected;
        int nextId = 0;
        auto check = [&] {
            for (size_t i = 0; i < links.size(); ++i)
                ASSERT_EQ(links[i]->Get(), expected[i]) << "round " << round << " link " << i;
        };
        auto pick = [&](size_t n) { return size_t(random() % n); };
        for (int step = 0; step < 120; ++step) {
            switch (random() % 7) {
            case 0: { // a new target
                auto target = std::make_unique<eTarget>();
                target->id = nextId++;
                targets.push_back(std::move(target));
                break;
            }
            case 1: { // a new link, to a target or to nothing
                eTarget* target = targets.empty() || random() % 4 == 0 ? nullptr : targets[pick(targets.size())].get();
                links.push_back(std::make_unique<SoftLink<eTarget>>(target));
                expected.push_back(target);
                break;
            }
            case 2: // a link re-aimed
                if (!links.empty()) {
                    const size_t i = pick(links.size());
                    eTarget* target = targets.empty() ? nullptr : targets[pick(targets.size())].get();
                    *links[i] = target;
                    expected[i] = target;
                }
                break;
            case 3: // a link destroyed, anywhere in its target's list
                if (!links.empty()) {
                    const size_t i = pick(links.size());
                    links.erase(links.begin() + long(i));
                    expected.erase(expected.begin() + long(i));
                }
                break;
            case 4: // a target destroyed under its links
                if (!targets.empty()) {
                    const size_t i = pick(targets.size());
                    eTarget* gone = targets[i].get();
                    targets.erase(targets.begin() + long(i));
                    for (eTarget*& e : expected)
                        if (e == gone)
                            e = nullptr;
                }
                break;
            case 5: // a link copied and assigned from another
                if (!links.empty()) {
                    const size_t i = pick(links.size()), j = pick(links.size());
                    links.push_back(std::make_unique<SoftLink<eTarget>>(*links[i]));
                    expected.push_back(expected[i]);
                    *links[j] = *links[i];
                    expected[j] = expected[i];
                }
                break;
            case 6: // a target copied and moved: the copies keep no links
                if (!targets.empty()) {
                    const size_t i = pick(targets.size());
                    auto copy = std::make_unique<eTarget>(*targets[i]);
                    eTarget moved(std::move(*copy));
                    *copy = moved;
                    targets.push_back(std::move(copy));
                }
                break;
            }
            check();
            if (HasFatalFailure())
                return;
        }
        // Whatever is left goes in a random order of the two kinds.
        while (!targets.empty() || !links.empty()) {
            if (!links.empty() && (targets.empty() || random() % 2)) {
                links.pop_back();
                expected.pop_back();
            } else {
                eTarget* gone = targets.back().get();
                targets.pop_back();
                for (eTarget*& e : expected)
                    if (e == gone)
                        e = nullptr;
            }
            check();
            if (HasFatalFailure())
                return;
        }
    }
}

// An object that owns a link to itself and one to its neighbour: its own
// destructor drops them while its list is still whole.
struct eSelfLinked : SoftLinkable
{
    ~eSelfLinked() override
    {
        self.reset();
        other.reset();
    }
    std::unique_ptr<SoftLink<eSelfLinked>> self, other;
};

TEST(SoftLinks, LinksDestroyedByTheirTargetsDestructorLeaveTheOthersIntact)
{
    auto a = std::make_unique<eSelfLinked>();
    auto b = std::make_unique<eSelfLinked>();
    SoftLink<eSelfLinked> before(a.get());
    a->self = std::make_unique<SoftLink<eSelfLinked>>(a.get());
    b->other = std::make_unique<SoftLink<eSelfLinked>>(a.get());
    a->other = std::make_unique<SoftLink<eSelfLinked>>(b.get());
    SoftLink<eSelfLinked> after(a.get());
    b.reset(); // takes one link out of the middle of a's list
    EXPECT_EQ(before.Get(), a.get());
    EXPECT_EQ(after.Get(), a.get());
    EXPECT_EQ(a->other->Get(), nullptr);
    a.reset();
    EXPECT_EQ(before.Get(), nullptr);
    EXPECT_EQ(after.Get(), nullptr);
}

} // namespace
