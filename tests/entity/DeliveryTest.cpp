// Event delivery as one table: the order of calls, the masks, receivers
// that leave, remove others, join or deliver again from inside their call,
// and what the list holds afterwards.
#include "entity/eDelivery.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Entity::Delivery::eEvent;
using Entity::Delivery::eReceiver;
using Entity::Delivery::eSender;

struct eReaction
{
    enum eKind { None, Remove, Add, Deliver } kind = None;
    char target = 0;
    uint32_t mask = 0;
};

struct eWorld;

struct eNamed : eReceiver
{
    void OnDelivery(const eEvent& event) override;
    eWorld* world = nullptr;
    char name = 0;
    eReaction reaction;
};

struct eWorld
{
    eSender sender;
    std::map<char, eNamed> receivers;
    std::string calls;

    eNamed& Get(char name)
    {
        eNamed& receiver = receivers[name];
        receiver.world = this;
        receiver.name = name;
        return receiver;
    }
};

void eNamed::OnDelivery(const eEvent& event)
{
    EXPECT_EQ(event.sender, &world->sender);
    world->calls += std::string(1, name) + std::to_string(event.mask) + " ";
    // Each reaction happens on the receiver's first call only.
    const eReaction now = reaction;
    reaction = eReaction();
    switch (now.kind) {
    case eReaction::Remove:
        world->sender.Remove(&world->Get(now.target));
        break;
    case eReaction::Add:
        world->sender.Add(now.mask, &world->Get(now.target));
        break;
    case eReaction::Deliver:
        world->sender.Deliver(now.mask);
        break;
    case eReaction::None:
        break;
    }
}

struct Case
{
    const char* what;
    std::vector<std::pair<char, uint32_t>> registered;
    std::map<char, eReaction> reactions;
    // Removed from outside before the deliveries.
    std::vector<char> removed;
    std::vector<uint32_t> deliveries;
    const char* calls;
    size_t remaining;
};

} // namespace

TEST(Delivery, TheCasesOfTheDesign)
{
    const uint32_t all = 7;
    const Case cases[] = {
        {"newest first", {{'a', all}, {'b', all}, {'c', all}}, {}, {}, {1}, "c1 b1 a1 ", 3},
        {"a mask shares a bit or not", {{'a', 4}}, {}, {}, {3, 7}, "a7 ", 1},
        {"leaving inside its call: the walk goes on, the others keep their order",
         {{'a', all}, {'b', all}, {'c', all}},
         {{'b', {eReaction::Remove, 'b'}}},
         {},
         {1, 1},
         "c1 b1 a1 c1 a1 ",
         2},
        {"removed by another before the walk reaches it",
         {{'a', all}, {'b', all}, {'c', all}},
         {{'c', {eReaction::Remove, 'a'}}},
         {},
         {1},
         "c1 b1 ",
         2},
        {"joining inside a call: called by the next delivery",
         {{'a', all}, {'b', all}},
         {{'b', {eReaction::Add, 'c', all}}},
         {},
         {1, 2},
         "b1 a1 c2 b2 a2 ",
         3},
        {"registered twice: two calls, one removal each", {{'a', all}, {'a', all}, {'b', all}}, {}, {'a'}, {1},
         "b1 a1 ", 2},
        {"nothing to call", {}, {}, {'z'}, {7}, "", 0},
        {"a mask nobody wants", {{'a', 1}, {'b', 2}}, {}, {}, {4}, "", 2},
        // A delivery inside a call walks the whole list again; the entry the
        // inner walk removes is dropped only after the outer walk, which
        // still reaches every older receiver.
        {"delivered again from inside a call",
         {{'a', all}, {'b', all}, {'c', all}},
         {{'b', {eReaction::Deliver, 0, 2}}, {'a', {eReaction::Remove, 'c'}}},
         {},
         {1},
         "c1 b1 c2 b2 a2 a1 ",
         2},
        {"nested twice",
         {{'a', all}, {'b', all}},
         {{'b', {eReaction::Deliver, 0, 2}}, {'a', {eReaction::Deliver, 0, 4}}},
         {},
         {1, 1},
         "b1 b2 a2 b4 a4 a1 b1 a1 ",
         2},
    };
    for (const Case& c : cases) {
        eWorld world;
        for (const auto& [name, mask] : c.registered)
            world.sender.Add(mask, &world.Get(name));
        for (const auto& [name, reaction] : c.reactions)
            world.Get(name).reaction = reaction;
        for (char name : c.removed)
            world.sender.Remove(&world.Get(name));
        for (uint32_t mask : c.deliveries)
            world.sender.Deliver(mask);
        EXPECT_EQ(world.calls, c.calls) << c.what;
        EXPECT_EQ(world.sender.ReceiverCount(), c.remaining) << c.what;
    }
}

TEST(Delivery, AReceiverRemovedInsideANestedWalkIsGoneOnlyAfterTheOutermost)
{
    eWorld world;
    eNamed& a = world.Get('a');
    eNamed& b = world.Get('b');
    eNamed& c = world.Get('c');
    world.sender.Add(7, &a);
    world.sender.Add(7, &b);
    world.sender.Add(7, &c);
    // c delivers again; inside that walk b removes itself.
    b.reaction = {eReaction::Remove, 'b'};
    c.reaction = {eReaction::Deliver, 0, 2};
    world.sender.Deliver(1);
    // Outer: c1, (inner: c2 b2 a2), then the outer walk skips b and reaches a.
    EXPECT_EQ(world.calls, "c1 c2 b2 a2 a1 ");
    EXPECT_EQ(world.sender.ReceiverCount(), 2u);
    world.calls.clear();
    world.sender.Deliver(4);
    EXPECT_EQ(world.calls, "c4 a4 ");
}
