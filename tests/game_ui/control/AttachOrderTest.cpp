// The hitch order through the controller's towing: a tractor told to hitch
// a trailer within 12 m tows it, and a trailer told to hitch itself to a
// tractor is towed the same way round; a target the player may not use, one
// that is no trailer, or one out of reach for a unit that cannot drive, fails
// the order.
#include "ai/orders/eAttachOrder.h"
#include "game_ui/control/eControlCommand.h"
#include "scene/eSceneIds.h"
#include "tests/units/ActorTestSupport.h"
#include "units/actor/eGameControlServices.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class AttachOrder : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Scene::RegisterSceneIds();
        Interface::InstallHitching();
        select = eActor::RegisterAbleFlag(eTag("select"));
        // The hitch stands 2 m behind the tractor, the eye 1.5 m before the trailer.
        tractorKind = Define("attach_tractor", R"({actor {Props "tractor" "vehicle"}
          {Skeleton {Bone "b" {Bone "link2" {Position -40 0 0}}}} {Volume "v" {Bone "b"} {Position 0 0 6} {Box 40 20 12}}})");
        trailerKind = Define("attach_trailer", R"({actor {Props "trailer"}
          {Skeleton {Bone "b" {Bone "link1" {Position 30 0 0}}}} {Volume "v" {Bone "b"} {Position 0 0 6} {Box 20 20 12}}})");
        // A trailer's eye but no "trailer" tag: nothing tows it.
        cartKind = Define("attach_cart", R"({actor {Props "vehicle"}
          {Skeleton {Bone "b" {Bone "link1" {Position 30 0 0}}}} {Volume "v" {Bone "b"} {Position 0 0 6} {Box 20 20 12}}})");
    }
    void TearDown() override
    {
        order.reset();
        held.clear();
        Interface::RemoveHitching();
        Scene::ReleaseSceneIds();
        eActorFixture::TearDown();
    }
    eActor* Make(const eGameEntity& kind, float x, bool selectable)
    {
        held.emplace_back(eActor::Cast(Spawn(kind, Vector3(x, 0.0f, 0.0f)).Get()));
        eActor* actor = held.back().Get();
        actor->SetOperatable(true);
        actor->SetAbleFlag(select, selectable);
        return actor;
    }

    int select = -1;
    const eGameEntity* tractorKind = nullptr;
    const eGameEntity* trailerKind = nullptr;
    const eGameEntity* cartKind = nullptr;
    std::vector<eRefPtr<eActor>> held;
    std::unique_ptr<eOrder> order;
};

} // namespace

TEST_F(AttachOrder, EitherSideGivenTheOrderEndsWithTheTrailerTowed)
{
    ASSERT_TRUE(tractorKind && trailerKind && cartKind);
    struct eCase
    {
        const char* what;
        bool trailerOrdered;
        float metres; // from the hitch to the trailer's eye
        bool selectable;
        int report;
        bool cart = false; // the towed side is no trailer
    };
    const eCase cases[] = {
        {"the tractor hitches", false, 5.0f, true, eOrder::Done},
        {"the trailer hitches backwards", true, 5.0f, true, eOrder::Done},
        {"a target the player may not use", false, 5.0f, false, eOrder::Failed},
        {"out of reach and no way to drive", false, 14.0f, true, eOrder::Failed},
        {"a target that is no trailer, within reach", false, 5.0f, true, eOrder::Failed, true},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        eActor* tractor = Make(*tractorKind, 0.0f, c.selectable);
        eActor* trailer = Make(c.cart ? *cartKind : *trailerKind, -40.0f - c.metres * 20.0f - 30.0f, c.selectable);
        eActor* unit = c.trailerOrdered ? trailer : tractor;
        order.reset(Order::eAttach::Create(c.trailerOrdered ? tractor : trailer));
        order->SetOwner(unit);
        const int report = order->Execute();
        EXPECT_EQ(report, c.report);
        const auto& attach = static_cast<const Order::eAttach&>(*order);
        EXPECT_EQ(attach.GetHitching(), tractor) << "the tractor tows whoever was told";
        EXPECT_EQ(attach.GetHitched(), trailer);
        EXPECT_EQ(trailer->GetCarrier(), c.report == eOrder::Done ? tractor : nullptr);
        order->Stop();
        order.reset();
        if (trailer->GetCarrier())
            Interface::Unhook(*tractor);
        held.clear();
    }
}
