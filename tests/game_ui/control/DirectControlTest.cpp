// Direct control, the highlight, the examination pairs and the unit keys of
// the player controller on the running demo: manual records run at the next
// quant on the unit they name, and key presses write the records their
// bindings stand for.
#include "PendingRecords.h"
#include "tests/scene_battle/SceneFixture.h"

#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/control/eDirectControl.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eManualCommand.h"
#include "game_ui/control/ePlayerActions.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "render/sprites/eSprite.h"
#include "render/sprites/eSpriteTimer.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/control/eUnitSelection.h"
#include "ai/humans/eHuman.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "units/weapons/eBullet.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "ai/orders/eExamineOrders.h"
#include "ai/orders/eFireSupportOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eWeaponOrders.h"
#include "units/actor/eActorCover.h"
#include "animation/eView.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "device/eKeyNames.h"
#include "entity/eEntityServices.h"
#include "entity/eSkeleton.h"
#include "gui/eGUI.h"
#include "io/eIOStreamMemory.h"
#include "profile/eKeys.h"
#include "profile/eOptionSections.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisAirborne.h"
#include "units/chassis/eChassisFoot.h"
#include "units/chassis/eChassisManager.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/weapons/eAimer.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/eOrderSingle.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eWeaponry.h"

#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eScriptContext.h"
#include "game_ui/control/eInventoryCommand.h"
#include "core/eEventMessage.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneState.h"
#include "scene/eScenePlayers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using TestSupport::PendingOf;

namespace {

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001;

class DirectControl : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        // The shipped default bindings, read by the controller when it is made.
        ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, "/interface/profiles/default/", true));
        StartDemo();
        RunQuants(1);
        control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr);
        Interface::ResetCommands();
    }
    static eActor* Actor(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // The red squad sent aside (its fight would lay the rifleman down where
    // no state aims), then the rifleman out of the start's loading.
    void WaitTillTheRiflemanCanAim()
    {
        eActor* rifleman = Actor(kRifleman);
        ASSERT_NE(rifleman, nullptr);
        SetRedSquadAside();
        Actor::eFsm& machine = rifleman->GetFsm();
        for (int q = 0; q < 400 && !machine.CurrentStateHas(eTag("can-aim")); ++q)
            RunQuants(1);
        ASSERT_TRUE(machine.CurrentStateHas(eTag("can-aim"))) << "out of the start's loading";
    }
    // The weapon-aiming order among the unit's orders, or null.
    static Order::eWeaponAiming* AimingOrderOf(eActor& unit)
    {
        const auto& orders = unit.GetBrain()->GetOrders();
        for (size_t i = 0; i < orders.Count(); ++i)
            if (auto* order = dynamic_cast<Order::eWeaponAiming*>(orders.At(i)))
                return order;
        return nullptr;
    }
    // The unit selected alone and switched to direct control, which holds from
    // the next quant.
    void TakeUnderDirectControl(eActor* unit)
    {
        control->SelectAlone(unit);
        control->ManualSet(true, false);
        RunQuants(1);
        ASSERT_EQ(control->GetManualUnit(), unit);
    }
    static void Manual(uint8_t code, eActor* unit, bool on)
    {
        Interface::eManual command(code, unit);
        command.SetFlag(Interface::eManual::FlagOn, on);
        Interface::WriteCommand(command);
    }

    // A cover place of the type at the unit's feet, its wall a metre long
    // along x, 0.35 m in front of him toward +y.
    static Cover::ePlace PlaceWithWallAhead(const eActor& unit, int32_t type)
    {
        const Vector3 at = unit.GetPosition();
        const Vector2 p(at.x, at.y), wall(1.0f, 0.0f), front = Vector2::PerpendicularLeft(wall);
        Cover::ePlace place;
        place.MakeAt(p, type);
        const Vector2 centre = Vector2::Add(p, Vector2::Scale(front, 0.35f * Cover::LengthUnit));
        place.has_wall = true;
        place.wall_begin = Vector2::Subtract(centre, Vector2::Scale(wall, 0.5f * Cover::LengthUnit));
        place.wall_end = Vector2::Add(centre, Vector2::Scale(wall, 0.5f * Cover::LengthUnit));
        return place;
    }
    // The mouse's aim 3 m along the way from the point, on the ground, and
    // the unit's rifle aimed there with no turn of the aim's under way.
    void AimThrough(eActor& unit, const Vector2& from, const Vector2& way)
    {
        const Vector2 target = Vector2::Add(from, Vector2::Scale(way, 300.0f));
        const Vector3 point(target.x, target.y, unit.GetPosition().z);
        Render::CurrentCamera->LookAt(point + Vector3(0.0f, 0.0f, 600.0f) + Vector3(way.x, way.y, 0.0f), point, 0.0f,
                                      true);
        Actor::eWeapon* rifle = unit.GetWeaponry().GetCurrentWeapon();
        ASSERT_NE(rifle, nullptr);
        const auto settled = [&] {
            const Vector3 aim = rifle->GetTarget().GetAimPoint();
            const Order::eWeaponAiming* aiming = AimingOrderOf(unit);
            return std::hypot(aim.x - target.x, aim.y - target.y) < 3.0f && aiming && !aiming->GetChild();
        };
        for (int q = 0; q < 60 && !settled(); ++q)
            RunQuants(1);
        ASSERT_TRUE(settled());
    }
    // Squatting in the parapet's hiding look with his rifle held ready (the
    // hold his rifle's readiness asks for): the hold keeps him from every way
    // up, as the demo's rise from a squat leaves the states that carry it.
    static void SquatBehindTheParapet(eActor& unit, std::function<void()> run)
    {
        Actor::eCover& cover = unit.GetCover();
        Actor::eFsm& machine = unit.GetFsm();
        cover.place = PlaceWithWallAhead(unit, Cover::TypeSnipeCover);
        cover.look = 0;
        machine.Request(Actor::Fsm::KindSwitch, eTag("squat-cover"), Actor::Fsm::ChainInside, Actor::Fsm::kNoChain);
        machine.Request(Actor::Fsm::KindState, eTag("hold-rifle"), Actor::Fsm::ChainInside, Actor::Fsm::kNoChain);
        for (int q = 0; q < 60 && !(machine.CurrentStateHas(eTag("squat")) && cover.look == 9 &&
                                    machine.GetRequestStatus(eTag("hold-rifle")) == 3 && !machine.IsMoving());
             ++q)
            run();
        ASSERT_TRUE(machine.CurrentStateHas(eTag("squat")));
        ASSERT_EQ(cover.look, 9) << "the parapet's squatting look";
        ASSERT_EQ(machine.GetRequestStatus(eTag("hold-rifle")), 3) << "the rifle's hold runs";
    }

    GameControl::eGameControl* control = nullptr;
};

} // namespace

TEST_F(DirectControl, SwitchingOnTwiceCountsOnceAndAUnitThatCannotActStaysUntouched)
{
    eActor* rifleman = Actor(kRifleman);
    Actor::eBrain* brain = rifleman->GetBrain();
    ASSERT_NE(brain, nullptr);
    const int before = brain->DirectControlCount();
    const int holds = brain->ManualCount();
    // The weapon-aiming orders in his brain's queue: the one direct control
    // queues turns him toward an aim his weapon cannot reach.
    const auto aimingOrders = [&] {
        int n = 0;
        for (size_t i = 0; i < brain->GetOrders().Count(); ++i)
            n += std::string(brain->GetOrders().At(i)->GetName()) == "eWeaponAiming";
        return n;
    };

    // Not operatable: nothing of his changes, and no direct control.
    rifleman->SetOperatable(false);
    control->SelectAlone(rifleman);
    Manual(Interface::eManual::kDirectControl, rifleman, true);
    RunQuants(1);
    EXPECT_EQ(brain->DirectControlCount(), before);
    EXPECT_FALSE(rifleman->GetWeaponry().IsManual());
    EXPECT_EQ(control->GetManualUnit(), nullptr);
    EXPECT_EQ(aimingOrders(), 0);

    rifleman->SetOperatable(true);
    control->SelectAlone(rifleman);
    Manual(Interface::eManual::kDirectControl, rifleman, true);
    Manual(Interface::eManual::kDirectControl, rifleman, true);
    RunQuants(1);
    EXPECT_EQ(brain->DirectControlCount(), before + 1) << "the second is no second count";
    EXPECT_EQ(brain->ManualCount(), holds) << "direct control is no player hold";
    EXPECT_TRUE(rifleman->GetWeaponry().IsManual());
    EXPECT_EQ(control->GetManualUnit(), rifleman);
    EXPECT_EQ(aimingOrders(), 1) << "the second queues no second";
    RunQuants(5);
    EXPECT_EQ(aimingOrders(), 1) << "it never ends by itself";

    Manual(Interface::eManual::kDirectControl, rifleman, false);
    RunQuants(1);
    EXPECT_EQ(brain->DirectControlCount(), before);
    EXPECT_FALSE(rifleman->GetWeaponry().IsManual());
    EXPECT_EQ(control->GetManualUnit(), nullptr);
    EXPECT_EQ(control->GetActiveEntity(), rifleman) << "selected alone again";
    EXPECT_EQ(aimingOrders(), 0) << "let go, the order goes with the brain's reset";
}

// Each way a unit leaves direct control besides the switch-off takes the
// aiming order with it: left in his brain's queue it would never end, and
// his brain would run it in place of his own behaviour.
TEST_F(DirectControl, EveryWayOutOfDirectControlEndsTheAimingOrder)
{
    const struct
    {
        const char* name;
        void (*release)(eActor&);
    } ways[] = {
        {"made unselectable", [](eActor& unit) {
             unit.SetAbleFlag(int(Actor::AbleSelect), false);
             unit.ApplySelectable();
         }},
        {"released with his brain", [](eActor& unit) { unit.ReleaseManual(); }},
        {"released without his brain", [](eActor& unit) { unit.ReleaseManualControl(); }},
    };
    eActor* rifleman = Actor(kRifleman);
    Actor::eBrain* brain = rifleman->GetBrain();
    ASSERT_NE(brain, nullptr);
    const int before = brain->DirectControlCount();
    const auto aimingOrders = [&] {
        int n = 0;
        for (size_t i = 0; i < brain->GetOrders().Count(); ++i)
            n += std::string(brain->GetOrders().At(i)->GetName()) == "eWeaponAiming";
        return n;
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        rifleman->SetAbleFlag(int(Actor::AbleSelect), true);
        rifleman->ApplySelectable();
        control->SelectAlone(rifleman);
        Manual(Interface::eManual::kDirectControl, rifleman, true);
        RunQuants(1);
        ASSERT_EQ(control->GetManualUnit(), rifleman);
        ASSERT_EQ(aimingOrders(), 1);
        way.release(*rifleman);
        RunQuants(1);
        EXPECT_EQ(control->GetManualUnit(), nullptr);
        EXPECT_FALSE(rifleman->GetWeaponry().IsManual());
        EXPECT_FALSE(rifleman->GetChassis().IsManual());
        EXPECT_EQ(brain->DirectControlCount(), before);
        EXPECT_EQ(aimingOrders(), 0);
    }
}

// The demo's sniper can be taken under direct control as the rifleman can
// (Q on him): his weapons go to manual fire mode at the next quant.
TEST_F(DirectControl, TheDemosSniperCanBeTakenUnderDirectControl)
{
    eActor* sniper = Actor(0x8002);
    ASSERT_NE(sniper, nullptr);
    EXPECT_TRUE(sniper->IsOperatable());
    control->SelectAlone(sniper);
    control->ManualSet(true, false);
    RunQuants(1);
    EXPECT_EQ(control->GetManualUnit(), sniper);
    EXPECT_TRUE(sniper->GetWeaponry().IsManual());
    control->ManualSet(false, false);
    RunQuants(1);
    EXPECT_EQ(control->GetManualUnit(), nullptr);
}

// Direct control empties the selection, so the unit under it is held by
// the controller on its own account: the scene's removal keeps it.
TEST_F(DirectControl, TheUnitUnderDirectControlIsHeldWithoutSelectionOrGroup)
{
    eActor* sniper = Actor(0x8002);
    ASSERT_NE(sniper, nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(sniper));
    ASSERT_EQ(control->Selection().GetCount(), 0u);
    ASSERT_EQ(control->GetGroupOf(sniper), -1);
    EXPECT_TRUE(Entity::HeldByGameControl(*sniper));
    EXPECT_FALSE(Entity::HeldByGameControl(*Actor(kSecond))) << "neither selected nor controlled";
    control->ManualSet(false, false);
    RunQuants(1);
    control->Selection().Clear();
    EXPECT_FALSE(Entity::HeldByGameControl(*sniper)) << "let go with direct control";
}

// The attack cursor follows the active unit's weapon: the rifle's aim
// cursor when it is ready, its reload cursor while it loads (played over
// the loading, as far as it went), the action's own cursor for any other
// action or with no unit active.
TEST_F(DirectControl, TheAttackCursorIsTheWeaponsAimOrReloadCursor)
{
    const bool loaded = Interface::Action::FindAction("attack") != nullptr;
    if (!loaded)
        Interface::Action::LoadActions();
    Interface::Action::eGeneric* attack = Interface::Action::FindAction("attack");
    Interface::Action::eGeneric* select = Interface::Action::FindAction("select");
    ASSERT_NE(attack, nullptr);
    ASSERT_NE(select, nullptr);
    eActor* rifleman = Actor(kRifleman);
    Actor::eWeapon* rifle = rifleman->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    // The start's loading over first.
    for (int quant = 0; quant < 400 && !rifle->IsReady(); ++quant)
        RunQuants(1);
    ASSERT_TRUE(rifle->IsReady());
    eSprite* aim = rifle->GetParams().GetCursor();
    eSprite* reload = rifle->GetParams().GetCursorReloading();
    ASSERT_NE(aim, nullptr) << "the demo rifle's aim cursor";
    ASSERT_NE(reload, nullptr) << "and its reload cursor";

    control->Selection().Clear();
    EXPECT_EQ(control->GetAttackCursor(attack), attack->GetCursor()) << "no unit active";
    control->SelectAlone(rifleman);
    EXPECT_EQ(control->GetAttackCursor(attack), aim) << "ready";
    EXPECT_EQ(control->GetAttackCursor(select), select->GetCursor());

    ASSERT_TRUE(rifle->GetAmmo().Unload());
    RunQuants(1);
    for (int i = 0; i < 400 && !rifle->GetAmmo().IsBusyOrTimed(); ++i)
        RunQuants(1);
    ASSERT_TRUE(rifle->GetAmmo().IsBusyOrTimed()) << "unloading";
    RunQuants(10);
    const int32_t total = rifle->GetAmmo().GetTimerDuration(), remaining = rifle->GetAmmo().GetRemainingTime();
    ASSERT_GT(total, 0);
    EXPECT_EQ(control->GetAttackCursor(attack), reload);
    EXPECT_EQ(reload->GetMaterial()->Diffuse().GetTiming().duration, std::max(total, remaining))
        << "played over the loading";
    // Restarted at the call (the clock's pause), its start moved back by
    // the part already gone.
    const Sprite::eTimer& clock = reload->GetFrameClock();
    EXPECT_EQ(clock.pause - clock.start, std::max(total, remaining) - remaining) << "as far as it went";
    for (int i = 0; i < 2000 && rifle->GetAmmo().IsBusyOrTimed(); ++i)
        RunQuants(1);
    EXPECT_EQ(control->GetAttackCursor(attack), aim) << "loaded again";
    if (!loaded)
        Interface::Action::ReleaseActions();
}

// Units without a weaponry or a chassis of their own share the inert ones:
// switching one of them on must leave those shared parts alone.
TEST_F(DirectControl, SwitchingOnAUnitWithoutPartsLeavesTheSharedInertPartsAlone)
{
    eActor* bare = nullptr;
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor && !actor->GetWeaponry().IsPresent()) {
            bare = actor;
            break;
        }
    ASSERT_NE(bare, nullptr) << "the demo has a unit without weapons";
    const uint32_t weaponry = Actor::Weapon::eWeaponry::Inert().flags;
    const uint32_t chassis = Actor::eChassis::Inert().manualBits;
    bare->SetOperatable(true);
    Manual(Interface::eManual::kDirectControl, bare, true);
    RunQuants(1);
    EXPECT_EQ(Actor::Weapon::eWeaponry::Inert().flags, weaponry);
    EXPECT_EQ(Actor::eChassis::Inert().manualBits, chassis);
}

TEST_F(DirectControl, TargetUpdatesAreSentOnceUnlessForcedOrChanged)
{
    eActor* rifleman = Actor(kRifleman);
    Interface::eManualUpdateTarget::ResetSent();
    const Vector3 point(1500, 1500, 20);
    Interface::eManualUpdateTarget(rifleman, point, false).Send();
    Interface::eManualUpdateTarget(rifleman, point, false).Send();
    EXPECT_EQ(PendingOf(Interface::KindManual, Interface::eManual::kUpdateTarget), 1);
    Interface::eManualUpdateTarget(rifleman, point, true).Send();
    EXPECT_EQ(PendingOf(Interface::KindManual, Interface::eManual::kUpdateTarget), 2) << "forced";
    Interface::eManualUpdateTarget(rifleman, Vector3(1510, 1500, 20), false).Send();
    Interface::eManualUpdateTarget(Actor(kSecond), Vector3(1510, 1500, 20), false).Send();
    EXPECT_EQ(PendingOf(Interface::KindManual, Interface::eManual::kUpdateTarget), 4);
    Interface::eManualUpdateTarget(nullptr, point, true).Send();
    EXPECT_EQ(PendingOf(Interface::KindManual, Interface::eManual::kUpdateTarget), 4) << "no unit, no record";
}

// Actor ids come again in the next battle of the same process: the aim
// last sent in a battle torn down must not stop the same unit's first aim
// at the same point in the next one (his weapon would never aim there).
TEST_F(DirectControl, ANewBattleSendsTheFirstAimEvenAtThePointLastSentInTheOldOne)
{
    const Vector3 point(1500, 1500, 20);
    Interface::eManualUpdateTarget(Actor(kRifleman), point, false).Send();
    ASSERT_EQ(PendingOf(Interface::KindManual, Interface::eManual::kUpdateTarget), 1);
    Scene::Manager()->Unload();
    Interface::ResetCommands();
    StartDemo();
    RunQuants(1);
    ASSERT_NE(GameControl::eGameControl::Instance(), nullptr);
    Interface::ResetCommands();
    eActor* again = Actor(kRifleman);
    ASSERT_NE(again, nullptr);
    Interface::eManualUpdateTarget(again, point, false).Send();
    EXPECT_EQ(PendingOf(Interface::KindManual, Interface::eManual::kUpdateTarget), 1);
}

TEST_F(DirectControl, ManualSetWritesNothingWhileLocked)
{
    eActor* rifleman = Actor(kRifleman);
    control->SelectAlone(rifleman);
    control->SetManualLocked(true);
    control->ManualSet(true, false);
    EXPECT_EQ(PendingOf(Interface::KindManual, Interface::eManual::kDirectControl), 0);
    control->SetManualLocked(false);
    control->ManualSet(true, false);
    EXPECT_EQ(PendingOf(Interface::KindManual, Interface::eManual::kDirectControl), 1);
}

// Pinned, the highlight blinks at 15 steps a second and goes after half a
// second; an unpinned one does not replace it meanwhile.
TEST_F(DirectControl, APinnedHighlightBlinksAndGoesAfterHalfASecond)
{
    eActor* rifleman = Actor(kRifleman);
    eActor* second = Actor(kSecond);
    control->SetHighlight(rifleman, eTag(), eTag("highlight_body"), 7, true);
    EXPECT_EQ(control->GetHighlightedEntity(), nullptr) << "step 0 is dark";
    RunQuants(4); // 80 ms: step 1
    EXPECT_EQ(control->GetHighlightedEntity(), rifleman);
    control->SetHighlight(second, eTag(), eTag(), 1, false);
    EXPECT_EQ(control->GetHighlightedEntity(), rifleman) << "the pinned one stays";
    RunQuants(3); // 140 ms: step 2
    EXPECT_EQ(control->GetHighlightedEntity(), nullptr);
    EXPECT_EQ(control->GetHighlightValue(), 7);
    RunQuants(20); // past 500 ms
    EXPECT_EQ(control->GetHighlightedEntity(), nullptr);
    EXPECT_EQ(control->GetHighlightValue(), -1) << "cleared";
    control->SetHighlight(second, eTag(), eTag(), 1, false);
    EXPECT_EQ(control->GetHighlightedEntity(), second) << "unpinned, no blinking";
}

// The highlight reaches the entity's view named by the part tag only when
// that name begins with "highlight"; clearing sets the state back to 0.
TEST_F(DirectControl, TheHighlightRenderStateGoesToTheHighlightViewOnly)
{
    static const eTag kState("highlight");
    eActor* rifleman = Actor(kRifleman);
    eActor* second = Actor(kSecond);
    ASSERT_NE(rifleman->GetSkeleton(), nullptr);
    eView* marked = new eView();
    marked->SetName(eTag("HighLight_Hatch"));
    eView* plain = new eView();
    plain->SetName(eTag("hatch"));
    rifleman->GetSkeleton()->AttachView(marked);
    rifleman->GetSkeleton()->AttachView(plain);

    control->SetHighlight(rifleman, eTag("highlight_hatch"), eTag("open"), 5, false);
    EXPECT_EQ(marked->GetRenderState(kState), 5) << "names match without case";
    control->SetHighlight(rifleman, eTag("hatch"), eTag("open"), 6, false);
    EXPECT_EQ(marked->GetRenderState(kState), 0) << "the old highlight is cleared first";
    EXPECT_EQ(plain->GetRenderState(kState), 0) << "not a highlight view";
    control->SetHighlight(rifleman, eTag("highlight_hatch"), eTag("open"), 9, false);
    control->SetHighlight(second, eTag(), eTag(), 1, false);
    EXPECT_EQ(marked->GetRenderState(kState), 0) << "another entity's highlight clears it";
}

TEST_F(DirectControl, ExaminationPairsAndTheOperationThatEndsThem)
{
    eActor* rifleman = Actor(kRifleman);
    eActor* second = Actor(kSecond);
    EXPECT_FALSE(control->IsInExamination(nullptr));
    EXPECT_FALSE(control->IsInExamination(rifleman));
    EXPECT_FALSE(control->HasExamination(18));
    control->BeginExamination(rifleman, second, false);
    EXPECT_TRUE(control->HasExamination(0));
    EXPECT_TRUE(control->IsInExamination(second));
    EXPECT_TRUE(control->IsSelected(second)) << "actors see the examination";
    EXPECT_EQ(control->GetExaminationPartner(rifleman), second);
    EXPECT_EQ(control->GetExaminationPartner(second), rifleman);
    Interface::eOperation end(Interface::eOperation::EndExamination);
    end.SetPlayer(0);
    Interface::WriteCommand(end);
    EXPECT_TRUE(control->HasExamination(0)) << "at the next quant";
    RunQuants(1);
    EXPECT_FALSE(control->HasExamination(0));
    EXPECT_FALSE(control->IsInExamination(second));
}

// An examination holds both brains; leaving direct control meanwhile lowers
// only the direct-control count, and the examination's end lets go of
// exactly the holds it took, even when it was begun twice.
TEST_F(DirectControl, ExaminationHoldsOutliveDirectControlAndEndExactlyOnce)
{
    eActor* rifleman = Actor(kRifleman);
    eActor* second = Actor(kSecond);
    Actor::eBrain* mine = rifleman->GetBrain();
    Actor::eBrain* theirs = second->GetBrain();
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    const int holds = mine->ManualCount(), otherHolds = theirs->ManualCount();

    control->SelectAlone(rifleman);
    Manual(Interface::eManual::kDirectControl, rifleman, true);
    RunQuants(1);
    ASSERT_EQ(mine->DirectControlCount(), 1);
    control->BeginExamination(rifleman, second, false);
    control->BeginExamination(rifleman, second, false);
    EXPECT_EQ(mine->ManualCount(), holds + 1) << "a second begin is no second hold";
    EXPECT_EQ(theirs->ManualCount(), otherHolds + 1);
    // The unit leaves direct control by itself (an interaction's release).
    rifleman->ReleaseManual();
    RunQuants(1);
    EXPECT_EQ(control->GetManualUnit(), nullptr);
    EXPECT_EQ(mine->DirectControlCount(), 0);
    EXPECT_EQ(mine->ManualCount(), holds + 1) << "the examination still holds him";
    EXPECT_TRUE(mine->IsSuspended());

    control->EndExamination(0);
    control->EndExamination(0);
    EXPECT_EQ(mine->ManualCount(), holds);
    EXPECT_EQ(theirs->ManualCount(), otherHolds);
}

// The examine order opens its examination through the controller: a crate,
// no actor, is the examined side, only the examiner's brain is held, and the
// end lets it go.
TEST_F(DirectControl, AnExamineOrderOnACrateOpensTheControllersPairAndItsEndLetsGo)
{
    // The red squad's fight, heard now, reaches the examiner: set aside as
    // in the other shipped tests whose subject it disturbs.
    SetRedSquadAside();
    constexpr uint16_t kCrate = 0x80c0;
    eActor* second = Actor(kSecond);
    auto* crate = static_cast<eGameEntity*>(Scene::FindEntityById(kCrate));
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(eActor::Cast(crate), nullptr);
    Actor::eBrain* brain = second->GetBrain();
    ASSERT_NE(brain, nullptr);
    const int holds = brain->ManualCount();
    eActor::OrderMode mode;
    mode.flags = 4 | 1;
    ASSERT_NE(second->AddOrder(Order::eExamine::Create(crate), mode), nullptr);
    for (int q = 0; q < 3000 && !control->HasExamination(second->GetPlayer()); ++q)
        RunQuants(1);
    ASSERT_TRUE(control->HasExamination(second->GetPlayer()));
    EXPECT_EQ(control->GetExamination(second->GetPlayer()).first.Get(), second);
    EXPECT_EQ(control->GetExaminationPartner(crate), second);
    EXPECT_TRUE(control->IsInExamination(crate));
    EXPECT_TRUE(crate->HasGameFlag(eGameEntity::FlagExamined));
    EXPECT_EQ(brain->ManualCount(), holds + 1);
    control->EndExamination(second->GetPlayer());
    EXPECT_FALSE(control->IsInExamination(crate));
    EXPECT_EQ(brain->ManualCount(), holds);
}

// Unit keys as the default bindings give them, on the selection's summary.
TEST_F(DirectControl, UnitKeysWriteTheRecordsOfTheirBindings)
{
    constexpr int32_t kKeyF = 33, kKeyR = 19, kUp = 200;
    eActor* rifleman = Actor(kRifleman);
    eActor* second = Actor(kSecond);
    control->Selection().Clear();
    control->SelectEntity(rifleman, true);
    control->SelectEntity(second, true);
    rifleman->GetBrain()->SetFireMode(1);
    second->GetBrain()->SetFireMode(1);
    control->Selection().UpdateState();
    Interface::ResetCommands();
    ASSERT_TRUE(control->OnMouseDown(kKeyF));
    const uint8_t* data = Interface::PendingData();
    ASSERT_GE(Interface::PendingBytes(), 3u);
    ASSERT_EQ(data[1], Interface::KindControl);
    ASSERT_EQ(data[2], Interface::eControl::FireMode);
    std::vector<uint8_t> record(data + 2, data + Interface::PendingBytes());
    IO::eBufferStream in(record.data(), uint32_t(record.size()), int64_t(record.size()));
    Interface::eControl sent;
    sent.Read(in);
    EXPECT_EQ(sent.value, 2) << "all in mode 1: mode 2 next";

    Interface::ResetCommands();
    ASSERT_TRUE(control->OnMouseDown(kKeyR));
    EXPECT_EQ(PendingOf(Interface::KindControl, Interface::eControl::WeaponAmmo), 1);

    // Ctrl+C: the selected ids, for a bug report.
    ASSERT_TRUE(control->OnMouseDown(Input::kCtrl | 46));
    EXPECT_EQ(GUI::PasteFromClipboard(), "32768 32769");

    // Camera keys: held bits, the press of a scroll key is used.
    EXPECT_TRUE(control->OnMouseDown(kUp));
    EXPECT_EQ(control->GetCameraKeys(), 0x01u);
    EXPECT_TRUE(control->OnMouseUp(kUp));
    EXPECT_EQ(control->GetCameraKeys(), 0u);
}

// With RTS-style selection a group of units from more than one squad is
// formed into one squad by a select record instead of being selected.
TEST_F(DirectControl, AnRtsGroupOfSeveralSquadsFormsOneSquad)
{
    constexpr uint16_t kOther = 0x8013, kTruck = 0x8007;
    GameControl::ControlSettings().rtsStyleSelection = true;
    control->Selection().Clear();
    for (uint16_t id : {kRifleman, kOther, kTruck})
        control->SelectEntity(Actor(id), true);
    control->AssignGroup(0);
    GameControl::ControlSettings() = GameControl::eControlSettings();
    GameControl::ControlSettings().rtsStyleSelection = true;
    control->Selection().Clear();
    Interface::ResetCommands();
    control->SelectGroup(0);
    EXPECT_EQ(PendingOf(Interface::KindSelect, Interface::eSelect::FormSquad), 1);
    EXPECT_EQ(control->Selection().GetCount(), 0u) << "nothing until the squad is made";
    GameControl::ControlSettings() = GameControl::eControlSettings();
}

// The weapon and flight codes at the next quant: hold fire on the selected
// place's shooter, the target altitude of the aircraft's flight chassis, and
// the weapon step, which outside manual fire mode leaves the place alone.
TEST_F(DirectControl, HoldFireTargetAltitudeAndTheWeaponStepReachTheirParts)
{
    eActor* rifleman = Actor(kRifleman);
    eActor* plane = Actor(0x80F0);
    ASSERT_NE(plane, nullptr);
    Actor::Weapon::ePlace* place = rifleman->GetWeaponry().GetSelectedPlace();
    ASSERT_NE(place, nullptr);
    ASSERT_NE(place->GetWeapon(), nullptr);
    for (bool on : {true, false}) {
        Manual(Interface::eManual::kHoldFire, rifleman, on);
        RunQuants(1);
        EXPECT_EQ(place->GetWeapon()->GetShooter().holdFire, on);
    }

    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(plane);
    ASSERT_NE(manager, nullptr);
    auto* flight = dynamic_cast<Actor::eChassisAirborne*>(manager->Find(eTag("airborne")));
    ASSERT_NE(flight, nullptr);
    Interface::eManual altitude(Interface::eManual::kTargetAltitude, plane);
    altitude.SetValue(37.0f);
    Interface::WriteCommand(altitude);
    RunQuants(1);
    EXPECT_FLOAT_EQ(flight->altitude, 37.0f);

    Actor::Weapon::eWeaponry& weaponry = plane->GetWeaponry();
    ASSERT_TRUE(weaponry.IsPresent());
    ASSERT_FALSE(weaponry.IsManual());
    weaponry.SelectPlace(0);
    Manual(Interface::eManual::kNextWeapon, plane, false);
    RunQuants(1);
    EXPECT_EQ(weaponry.GetSelectedIndex(), 0) << "outside manual fire mode";
    Manual(Interface::eManual::kFireMode, plane, false);
    Manual(Interface::eManual::kNextWeapon, plane, false);
    RunQuants(1);
    ASSERT_TRUE(weaponry.IsManual());
    EXPECT_EQ(weaponry.GetSelectedIndex(), weaponry.GetPlaces().size() > 1 ? 1 : 0);
}

// In flight the aircraft's backward key moves no chassis: held it marks a
// climb, and its release sets the target a metre above the aircraft.
TEST_F(DirectControl, AnAirborneTapOfBackwardLiftsTheTargetAMetreAboveTheUnit)
{
    eActor* plane = Actor(0x80F0);
    ASSERT_NE(plane, nullptr);
    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(plane);
    ASSERT_NE(manager, nullptr);
    auto* flight = dynamic_cast<Actor::eChassisAirborne*>(manager->Find(eTag("airborne")));
    ASSERT_NE(flight, nullptr);
    manager->airborneCurrent = 1;
    GameControl::eManualControl& control = GameControl::DirectControls().For(*plane);
    ASSERT_NE(dynamic_cast<GameControl::eAirborneManualControl*>(&control), nullptr);
    control.LoadBindings();
    const int32_t backward = User::GetKeyBindingCode("control_manual/backward");
    ASSERT_NE(backward, 0);
    control.Attach(plane, false);
    EXPECT_TRUE(control.HandleKey(backward, true));
    EXPECT_EQ(PendingOf(Interface::KindManual, Interface::eManual::kBackward), 0) << "no move in flight";
    const float height = plane->GetPosition().z / Core::kMetre;
    EXPECT_TRUE(control.HandleKey(backward, false));
    EXPECT_EQ(PendingOf(Interface::KindManual, Interface::eManual::kTargetAltitude), 1);
    RunQuants(1);
    EXPECT_FLOAT_EQ(flight->altitude, height + 1.0f);
    control.Attach(nullptr, false);
}

// A target update aims the selected place's weapon at the point, in manual
// fire mode only; while attached, the controller's aim point reaches the
// weapon by itself each quant.
TEST_F(DirectControl, TargetUpdatesAimTheSelectedWeaponOnlyInManualFireMode)
{
    eActor* rifleman = Actor(kRifleman);
    Actor::Weapon::ePlace* place = rifleman->GetWeaponry().GetSelectedPlace();
    ASSERT_NE(place, nullptr);
    Actor::eWeapon* weapon = place->GetWeapon();
    ASSERT_NE(weapon, nullptr);
    ASSERT_TRUE(weapon->CanAim());
    const Vector3 point = rifleman->GetPosition() + Vector3{400.0f, 100.0f, 20.0f};
    const auto aimedAt = [&](const Vector3& at) {
        const eTarget& target = weapon->GetTarget();
        return target.GetType() == eTarget::TypePoint && target.GetStoredPosition() == at;
    };

    Interface::eManualUpdateTarget(rifleman, point, true).Send();
    RunQuants(1);
    EXPECT_FALSE(aimedAt(point)) << "outside manual fire mode";

    control->SelectAlone(rifleman);
    Manual(Interface::eManual::kDirectControl, rifleman, true);
    RunQuants(1);
    ASSERT_TRUE(rifleman->GetWeaponry().IsManual());
    ASSERT_EQ(control->GetManualUnit(), rifleman);
    Interface::eManualUpdateTarget(rifleman, point, true).Send();
    RunQuants(1);
    EXPECT_TRUE(aimedAt(point));

    // The attached control sends the controller's own aim point.
    RunQuants(3);
    EXPECT_TRUE(aimedAt(control->GetAimPoint()));

    Manual(Interface::eManual::kDirectControl, rifleman, false);
    RunQuants(1);
}

// The chassis switch picks the wheels with the on flag and the flight
// without it; a switch to the chassis in use changes nothing.
TEST_F(DirectControl, TheChassisSwitchPicksWheelsOrFlightAndLeavesTheCurrentAlone)
{
    eActor* plane = Actor(0x80F0);
    ASSERT_NE(plane, nullptr);
    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(plane);
    ASSERT_NE(manager, nullptr);
    const Actor::eChassis* wheels = manager->Find(eTag("wheel"));
    const Actor::eChassis* flight = manager->Find(eTag("airborne"));
    ASSERT_NE(wheels, nullptr);
    ASSERT_NE(flight, nullptr);
    struct Step
    {
        bool on;
        const Actor::eChassis* current;
        uint8_t airborne;
    };
    for (const Step& step : {Step{true, wheels, 0}, Step{true, wheels, 0}, Step{false, flight, 1},
                             Step{false, flight, 1}, Step{true, wheels, 0}}) {
        Manual(Interface::eManual::kChassisSwitch, plane, step.on);
        RunQuants(1);
        EXPECT_EQ(manager->Current(), step.current) << step.on;
        EXPECT_EQ(manager->airborneCurrent != 0, step.airborne != 0) << step.on;
    }
}

// A soldier's short fire press with a throwing weapon pulls the trigger at
// the release and lets go of it on the third quant after; a press held past
// the long-press time asks for the aim mode of the item in his right hand,
// which the rifle there lacks, so its release pulls nothing. With a rifle
// the press is the plain trigger.
TEST_F(DirectControl, AShortThrowPressPullsAndReleasesTheTriggerThreeQuantsLater)
{
    eActor* rifleman = Actor(kRifleman);
    Actor::Weapon::ePlace* place = rifleman->GetWeaponry().GetSelectedPlace();
    ASSERT_NE(place, nullptr);
    Actor::eWeapon* weapon = place->GetWeapon();
    ASSERT_NE(weapon, nullptr);
    // The start's loading over first: a loading weapon is not ready.
    for (int quant = 0; quant < 400 && !weapon->IsReady(); ++quant)
        RunQuants(1);
    ASSERT_TRUE(weapon->IsReady());
    Interface::ResetCommands();
    eTags handTags;
    handTags.Add("thrower");
    handTags.Add("hand");
    eStuff* hand = Stuff::FindStuff(handTags);
    eTags throwable;
    throwable.Add("throwable");
    eStuff* grenade = Stuff::FindStuff(throwable);
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(grenade, nullptr);
    auto* control = dynamic_cast<GameControl::eHumanManualControl*>(&GameControl::DirectControls().For(*rifleman));
    ASSERT_NE(control, nullptr);
    control->LoadBindings();
    const int32_t fire = User::GetKeyBindingCode("control_manual/fire");
    ASSERT_NE(fire, 0);
    const auto triggers = [] { return PendingOf(Interface::KindManual, Interface::eManual::kTrigger); };

    control->Attach(rifleman, false);
    EXPECT_TRUE(control->OnKeyDown(fire));
    EXPECT_FALSE(control->LongPressArmed()) << "a rifle";
    EXPECT_EQ(triggers(), 1) << "a rifle's press is the trigger";
    EXPECT_TRUE(control->OnKeyUp(fire));
    EXPECT_EQ(triggers(), 2);
    control->Attach(nullptr, false);
    Interface::ResetCommands();

    Inventory::eItem* rifle = weapon->GetItem();
    const bool owned = weapon->HasFlag(Actor::eWeapon::FlagOwnsItem);
    weapon->SetItem(new Inventory::eItem(eStuffObject(hand, 1, grenade, 1)), true);
    ASSERT_TRUE(weapon->IsThrowing());
    ASSERT_TRUE(weapon->IsReady());
    control->Attach(rifleman, false);
    EXPECT_TRUE(control->OnKeyDown(fire));
    EXPECT_TRUE(control->LongPressArmed());
    EXPECT_EQ(triggers(), 0) << "nothing at the press";
    EXPECT_TRUE(control->OnKeyUp(fire));
    EXPECT_EQ(triggers(), 1) << "pulled at the release";
    for (int quant = 1; quant <= 3; ++quant) {
        control->Update();
        EXPECT_EQ(triggers(), quant < 3 ? 1 : 2) << "quant " << quant;
    }
    control->Update();
    EXPECT_EQ(triggers(), 2) << "released once";

    Interface::ResetCommands();
    EXPECT_TRUE(control->OnKeyDown(fire));
    RunQuants(GameControl::eHumanManualControl::kLongPress / int(eQuantControl::Instance().GetQuantPeriod()) + 2);
    control->Update();
    EXPECT_FALSE(control->LongPressArmed()) << "held past the long press";
    EXPECT_FALSE(control->InAimMode()) << "the rifle in his hand has no aim mode";
    Interface::ResetCommands();
    control->OnKeyUp(fire);
    EXPECT_EQ(triggers(), 1) << "the base release only, no pull";
    control->Attach(nullptr, false);

    Inventory::eItem* thrower = weapon->GetItem();
    weapon->SetItem(rifle, owned);
    delete thrower;
}

// A soldier's weapon step goes through his hands, in manual fire mode only:
// the next weapon of another kind in his box (a grenade after his rifle)
// comes into his right hand; with an item in his left hand the right hand
// only puts its item away.
TEST_F(DirectControl, ASoldiersWeaponStepTakesTheNextWeaponOfHisBoxIntoHisHand)
{
    eActor* rifleman = Actor(kRifleman);
    Inventory::eBox* box = Inventory::GetBox(rifleman);
    ASSERT_NE(box, nullptr);
    eStuff* rifle = Inventory::GetRightHandStuff(rifleman);
    ASSERT_NE(rifle, nullptr);
    eStuff* frag = Stuff::FindStuff(std::string("frag grenade"));
    ASSERT_NE(frag, nullptr);
    auto* grenade = new Inventory::eItem(eStuffObject(frag, 1));
    Inventory::eCell cell;
    ASSERT_GT(box->FindPlace(*grenade, &cell, false), 0);
    ASSERT_EQ(box->PutAt(grenade, cell, 1), nullptr) << "all of it in the box";
    Inventory::eItem* placed = grenade;
    EXPECT_EQ(GameControl::ChooseNextHandItem(*rifleman), placed) << "the canteen and the ammunition are no weapons";

    const auto inHand = [&] { return Inventory::GetRightHandStuff(rifleman); };
    Manual(Interface::eManual::kNextWeapon, rifleman, true);
    RunQuants(1);
    EXPECT_FALSE(Inventory::RightHandHasPending(rifleman)) << "outside manual fire mode";
    EXPECT_EQ(inHand(), rifle);

    Manual(Interface::eManual::kFireMode, rifleman, false);
    Manual(Interface::eManual::kNextWeapon, rifleman, true);
    RunQuants(1);
    ASSERT_TRUE(rifleman->GetWeaponry().IsManual());
    for (int quant = 0; quant < 500 && inHand() != frag; ++quant)
        RunQuants(1);
    EXPECT_EQ(inHand(), frag) << "the grenade taken into his right hand";
    for (int quant = 0; quant < 200 && Inventory::RightHandHasPending(rifleman); ++quant)
        RunQuants(1);
    EXPECT_EQ(GameControl::ChooseNextHandItem(*rifleman)->GetStuff(), rifle) << "and the rifle after it";

    // Something in the left hand: the step only empties the right one.
    Inventory::eHolder* left = Inventory::GetLeftHandHolder(rifleman);
    ASSERT_NE(left, nullptr);
    Inventory::eItem* canteen = nullptr;
    for (Inventory::eItem* item : box->Items())
        if (item->GetStuff() && item->GetStuff()->GetName() == "canteen")
            canteen = item;
    ASSERT_NE(canteen, nullptr);
    left->Attach(canteen, true);
    ASSERT_EQ(left->GetItem(), canteen);
    Manual(Interface::eManual::kNextWeapon, rifleman, true);
    for (int quant = 0; quant < 500 && inHand(); ++quant)
        RunQuants(1);
    EXPECT_EQ(inHand(), nullptr) << "the grenade put away, nothing taken";
    left->Attach(nullptr, true);
}

// With the frag grenade in his right hand a fire press held past the long
// press enters the grenade's aim mode: code 13 switches its use extender on
// at the next quant and the grenade's aim cursor shows, as the controller's
// cursor too; the release fires from the aim (code 13 with the user flag)
// and the cursor goes.
TEST_F(DirectControl, ALongPressWithAGrenadeInHandShowsItsAimCursorAndTheReleaseThrows)
{
    eActor* rifleman = Actor(kRifleman);
    Inventory::eBox* box = Inventory::GetBox(rifleman);
    ASSERT_NE(box, nullptr);
    eStuff* frag = Stuff::FindStuff(std::string("frag grenade"));
    ASSERT_NE(frag, nullptr);
    ASSERT_NE(frag->special.Get(), nullptr);
    ASSERT_NE(frag->special->GetCursor(), nullptr) << "the demo's grenade names its aim cursor";
    auto* grenade = new Inventory::eItem(eStuffObject(frag, 1));
    Inventory::eCell cell;
    ASSERT_GT(box->FindPlace(*grenade, &cell, false), 0);
    ASSERT_EQ(box->PutAt(grenade, cell, 1), nullptr);
    EXPECT_TRUE(grenade->GetUseExtender().IsActive());
    EXPECT_FALSE(grenade->GetUseExtender().AllowsFire()) << "a grenade is thrown, not fired through";
    Manual(Interface::eManual::kFireMode, rifleman, false);
    Manual(Interface::eManual::kNextWeapon, rifleman, true);
    for (int quant = 0; quant < 600 && (Inventory::GetRightHandStuff(rifleman) != frag ||
                                        Inventory::RightHandHasPending(rifleman));
         ++quant)
        RunQuants(1);
    ASSERT_EQ(Inventory::GetRightHandStuff(rifleman), frag);
    Interface::ResetCommands();

    auto* manual = dynamic_cast<GameControl::eHumanManualControl*>(&GameControl::DirectControls().For(*rifleman));
    ASSERT_NE(manual, nullptr);
    manual->LoadBindings();
    const int32_t fire = User::GetKeyBindingCode("control_manual/fire");
    const auto codes13 = [] { return PendingOf(Interface::KindManual, Interface::eManual::kSoldierFire); };
    manual->Attach(rifleman, false);
    ASSERT_TRUE(manual->OnKeyDown(fire));
    ASSERT_TRUE(manual->LongPressArmed()) << "a grenade ready to throw";
    RunQuants(GameControl::eHumanManualControl::kLongPress / int(eQuantControl::Instance().GetQuantPeriod()) + 2);
    manual->Update();
    ASSERT_TRUE(manual->InAimMode());
    EXPECT_TRUE(manual->IsAimCursorShown()) << "its aim lasts the grenade's 3 s";
    EXPECT_EQ(manual->GetCursor(), frag->special->GetCursor());
    EXPECT_EQ(codes13(), 1) << "the extender on, once";
    RunQuants(1);
    EXPECT_TRUE(grenade->GetUseExtender().IsOn());

    Interface::ResetCommands();
    EXPECT_TRUE(manual->OnKeyUp(fire));
    EXPECT_FALSE(manual->InAimMode());
    EXPECT_NE(manual->GetCursor(), frag->special->GetCursor()) << "the aim cursor goes";
    EXPECT_EQ(manual->GetCursor(), control->GetAttackCursor(Interface::Action::FindAction("attack")))
        << "the attack cursor, as outside the aim";
    EXPECT_EQ(codes13(), 1) << "the throw from the aim";
    RunQuants(1);
    Actor::eWeapon* thrower = GameControl::SelectedWeapon(*rifleman);
    ASSERT_NE(thrower, nullptr);
    EXPECT_TRUE(thrower->IsThrowing()) << "the hand that throws fires, not the rifle put away";
    manual->Attach(nullptr, false);
}

// Code 13 at execution: the on flag alone asks the selected place to fire;
// with the alternative flag it switches the use extender of the item in the
// right hand, the user flag naming the unit its user; an item whose kind
// has no aim mode never switches on.
TEST_F(DirectControl, SoldierFireSwitchesTheUseOfTheItemInHandOrFiresThePlace)
{
    eActor* rifleman = Actor(kRifleman);
    Inventory::eHolder* right = Inventory::GetRightHandHolder(rifleman);
    ASSERT_NE(right, nullptr);
    Inventory::eItem* rifle = right->GetItem();
    ASSERT_NE(rifle, nullptr);
    const auto soldierFire = [&](bool on, bool alternative, bool user) {
        Interface::eManual command(Interface::eManual::kSoldierFire, rifleman);
        command.SetFlag(Interface::eManual::FlagOn, on);
        command.SetFlag(Interface::eManual::FlagAlternative, alternative);
        command.SetFlag(Interface::eManual::FlagUser, user);
        Interface::WriteCommand(command);
        RunQuants(1);
    };
    soldierFire(true, true, true);
    EXPECT_FALSE(rifle->GetUseExtender().IsOn()) << "the rifle's kind defines no aim mode";
    EXPECT_EQ(rifle->GetUseExtender().GetUser(), nullptr);

    Actor::Weapon::ePlace* place = rifleman->GetWeaponry().GetSelectedPlace();
    ASSERT_NE(place, nullptr);
    place->SetFlag(Actor::Weapon::ePlace::FlagSequentialAim, true);
    soldierFire(true, false, false);
    EXPECT_FALSE(place->HasFlag(Actor::Weapon::ePlace::FlagSequentialAim)) << "the place fires";

    eStuff* frag = Stuff::FindStuff(std::string("frag grenade"));
    ASSERT_NE(frag, nullptr);
    Inventory::eItem grenade{eStuffObject(frag, 1)};
    Inventory::ItemUseExtender& use = grenade.GetUseExtender();
    use.Switch(true);
    EXPECT_TRUE(use.IsOn());
    use.SetUser(rifleman);
    EXPECT_EQ(use.GetUser(), rifleman);
    use.Switch(false);
    EXPECT_FALSE(use.IsOn());
    Inventory::ItemUseExtender::eAimMode mode;
    ASSERT_TRUE(use.GetAimMode(mode));
    EXPECT_EQ(mode.type, 2) << "the grenade's special mode";
    EXPECT_FLOAT_EQ(mode.duration, 3.0f);
}

// A unit that dies or is deleted while the aim solver holds his line of
// fire: direct control lets go of him (deleted) or keeps a dead man's
// solver quiet, and the control's frame update and overlay touch nothing of
// his afterwards.
TEST_F(DirectControl, AUnitKilledOrDeletedUnderDirectControlLeavesTheSolverSafe)
{
    struct eCase
    {
        const char* what;
        uint16_t id;
        bool remove;
    };
    for (const eCase& c : {eCase{"killed", kRifleman, false}, eCase{"deleted", kSecond, true}}) {
        SCOPED_TRACE(c.what);
        eActor* unit = Actor(c.id);
        ASSERT_NE(unit, nullptr);
        unit->SetOperatable(true);
        control->SelectAlone(unit);
        Manual(Interface::eManual::kDirectControl, unit, true);
        RunQuants(1);
        ASSERT_EQ(control->GetManualUnit(), unit);
        GameControl::eManualControl* manual = GameControl::DirectControls().Current();
        ASSERT_NE(manual, nullptr);
        Actor::eWeapon* weapon = unit->GetWeaponry().GetCurrentWeapon();
        ASSERT_NE(weapon, nullptr);
        Vector3 ahead = weapon->GetAimer().GetAimDirection();
        ahead.z = 0.0f;
        ASSERT_GT(Vector3::Normalize(ahead), 0.0f);
        const Vector3 point = unit->GetPosition() + ahead * 200.0f;
        for (int quant = 0; quant < 60 && !manual->GetAimSolver().HasSolution(); ++quant) {
            Interface::eManualUpdateTarget(unit, point, true).Send();
            RunQuants(1);
        }
        ASSERT_TRUE(manual->GetAimSolver().HasSolution()) << "his weapon aims at the point";
        if (c.remove) {
            unit->Destroy(1);
        } else {
            Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(unit);
            ASSERT_NE(vitality, nullptr);
            vitality->SetHealth(0.0f);
        }
        RunQuants(10);
        manual->Update();
        EXPECT_EQ(manual->Draw(nullptr), 0);
        if (c.remove) {
            EXPECT_EQ(Actor(c.id), nullptr);
            EXPECT_EQ(control->GetManualUnit(), nullptr) << "direct control let go of the deleted unit";
        } else if (control->GetManualUnit()) {
            Manual(Interface::eManual::kDirectControl, unit, false);
            RunQuants(1);
        }
        EXPECT_EQ(control->GetManualUnit(), nullptr);
    }
}

// Direct control's 0.1 s aim step falls on the quants that reach a new
// 0.1 s step of the game time, whatever ran before: a game loaded from a
// save takes it on the same quants as the one saved (a countdown the save
// does not carry would restart at the load and shift it).
TEST(DirectControlAimStep, FallsOnTheQuantsReachingANewTenthOfASecond)
{
    struct eCase
    {
        int32_t time, quant;
        bool step;
    };
    const eCase cases[] = {
        {0, 30, true},     // the first quant of a game
        {30, 30, false},   {90, 30, false}, {120, 30, true}, {210, 30, true}, {240, 30, false},
        {100, 20, true},   {120, 20, false}, {180, 20, false}, {200, 20, true},
        {99, 1, false},    {100, 1, true},   {101, 1, false},
        {150, 0, false},   // a zero period counts as one millisecond
        {250, 250, true},  // a quant longer than the step takes it every time
    };
    for (const eCase& c : cases)
        EXPECT_EQ(GameControl::eGameControl::AimStepAt(c.time, c.quant), c.step)
            << "at " << c.time << " ms, quants of " << c.quant << " ms";
    // Over a run of 30 ms quants: one step per 0.1 s of game time.
    int steps = 0;
    for (int32_t time = 30; time <= 3000; time += 30)
        steps += GameControl::eGameControl::AimStepAt(time, 30) ? 1 : 0;
    EXPECT_EQ(steps, 30);
}

// A soldier who walked under direct control and let go of the keys stands
// to aim again (no walking state is one his rifle aims from, and the brain
// direct control holds off would never stand him up), and he aims each
// time he is taken again, however the take before ended. Taking another
// unit lets the first go whole: his brain and weapons back to their own.
TEST_F(DirectControl, ASoldierAimsAfterAWalkAndEachTimeHeIsTakenAgain)
{
    eActor* rifleman = Actor(kRifleman);
    eActor* second = Actor(kSecond);
    ASSERT_TRUE(rifleman && second);
    // The red squad's fight by the start would send him, free again, to
    // ground (no lying state is one his rifle aims from).
    SetRedSquadAside();
    Actor::eFsm& machine = rifleman->GetFsm();
    const eTag canAim("can-aim"), walk("walk");
    for (int q = 0; q < 400 && !machine.CurrentStateHas(canAim); ++q)
        RunQuants(1);
    ASSERT_TRUE(machine.CurrentStateHas(canAim)) << "out of the start's loading";
    const int count = rifleman->GetBrain()->DirectControlCount();
    Actor::eWeapon* rifle = rifleman->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    const auto take = [&] {
        control->SelectAlone(rifleman);
        control->ManualSet(true, false);
        RunQuants(1);
    };
    // Quants with the aim on a point 15 m before him (the walk may have
    // turned him) until the rifle is aimed.
    const auto aims = [&](int quants) {
        Vector3 ahead = rifleman->GetPlacement().X;
        ahead.z = 0.0f;
        if (!(Vector3::Normalize(ahead) > 0.0f))
            return false;
        for (int q = 0; q < quants; ++q) {
            Interface::eManualUpdateTarget(rifleman, rifleman->GetPosition() + ahead * 300.0f, true).Send();
            RunQuants(1);
            const int32_t state = rifle->GetAimer().state;
            if (machine.CurrentStateHas(canAim) && (state == 3 || state == 4))
                return true;
        }
        return false;
    };
    struct eCase
    {
        const char* ending;
        bool other;
    };
    for (const eCase& c : {eCase{"let go", false}, eCase{"another unit taken", true}}) {
        SCOPED_TRACE(c.ending);
        take();
        ASSERT_EQ(control->GetManualUnit(), rifleman);
        ASSERT_TRUE(aims(60));
        Manual(Interface::eManual::kForward, rifleman, true);
        RunQuants(30);
        ASSERT_TRUE(machine.CurrentStateHas(walk)) << "he walks while the key is held";
        Manual(Interface::eManual::kForward, rifleman, false);
        EXPECT_TRUE(aims(60)) << "the walk over, he stands and aims";
        if (c.other) {
            ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(second));
            EXPECT_FALSE(rifleman->GetWeaponry().IsManual());
            EXPECT_FALSE(rifleman->GetChassis().IsManual());
            EXPECT_EQ(rifleman->GetBrain()->DirectControlCount(), count) << "his brain is his own again";
            EXPECT_TRUE(second->GetWeaponry().IsManual());
            control->ManualSet(false, false);
        } else {
            Manual(Interface::eManual::kForward, rifleman, true);
            RunQuants(30);
            control->ManualSet(false, false);
            Manual(Interface::eManual::kForward, rifleman, false);
        }
        RunQuants(100);
        ASSERT_EQ(control->GetManualUnit(), nullptr);
        take();
        ASSERT_EQ(control->GetManualUnit(), rifleman);
        EXPECT_TRUE(aims(60)) << "taken again, he aims";
        control->ManualSet(false, false);
        RunQuants(100);
    }
}

// The mission's lock takes the unit it names at once, though the selection
// it clears leaves no active unit, and lets the unit under direct control
// before it go whole; while locked the player cannot let go, and the lock
// off lets the unit go.
TEST_F(DirectControl, TheMissionsLockTakesItsUnitAndLetsTheOneBeforeGoWhole)
{
    eActor* rifleman = Actor(kRifleman);
    eActor* second = Actor(kSecond);
    ASSERT_TRUE(rifleman && second);
    const int riflemanCount = rifleman->GetBrain()->DirectControlCount();
    const int secondCount = second->GetBrain()->DirectControlCount();
    ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(rifleman));

    const auto lock = [&](const char* on) {
        std::unique_ptr<Helper::eCommand> command(Helper::CreateCommand("manual_lock", 0));
        ASSERT_NE(command, nullptr);
        eSDLReader reader(eSDLSource{"{selector {mids " + std::to_string(second->GetActorId()) + "}} {lock " + on + "}"});
        DDA::Load(*command, reader);
        Helper::eScriptContext context;
        command->Execute(context);
    };
    lock("on");
    EXPECT_EQ(control->GetManualUnit(), second) << "taken at once";
    EXPECT_TRUE(control->IsManualControlLocked());
    EXPECT_TRUE(second->GetWeaponry().IsManual());
    EXPECT_EQ(second->GetBrain()->DirectControlCount(), secondCount + 1);
    EXPECT_FALSE(rifleman->GetWeaponry().IsManual());
    EXPECT_FALSE(rifleman->GetChassis().IsManual());
    EXPECT_EQ(rifleman->GetBrain()->DirectControlCount(), riflemanCount) << "his brain is his own again";

    control->ManualSet(false, false);
    RunQuants(2);
    EXPECT_EQ(control->GetManualUnit(), second) << "locked: the player cannot let go";
    // The direct switch off for a unit not under direct control leaves the
    // one that is alone.
    control->SetManualLocked(false);
    control->G_ManualSet(*rifleman, false);
    EXPECT_EQ(control->GetManualUnit(), second);
    EXPECT_TRUE(second->GetWeaponry().IsManual());
    control->SetManualLocked(true);

    lock("off");
    EXPECT_FALSE(control->IsManualControlLocked());
    EXPECT_EQ(control->GetManualUnit(), nullptr);
    EXPECT_FALSE(second->GetWeaponry().IsManual());
    EXPECT_EQ(second->GetBrain()->DirectControlCount(), secondCount);
}

// With no aim sent, his rifle holds its ready state, and the way from
// walking to standing passes a state without it: letting go of the key
// still stands him to aim, at once.
TEST_F(DirectControl, ASoldierWhoseRifleHoldsItsReadyStateStandsWhenTheKeyIsLetGo)
{
    eActor* rifleman = Actor(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    Actor::eFsm& machine = rifleman->GetFsm();
    const eTag canAim("can-aim"), walk("walk");
    ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(rifleman));
    for (int q = 0; q < 400 && !machine.CurrentStateHas(canAim); ++q)
        RunQuants(1);
    ASSERT_TRUE(machine.CurrentStateHas(canAim));
    Manual(Interface::eManual::kForward, rifleman, true);
    RunQuants(30);
    ASSERT_TRUE(machine.CurrentStateHas(walk));
    Manual(Interface::eManual::kForward, rifleman, false);
    int quants = 0;
    while (quants < 20 && !machine.CurrentStateHas(canAim)) {
        RunQuants(1);
        ++quants;
    }
    EXPECT_TRUE(machine.CurrentStateHas(canAim)) << "still in " << machine.GetStateName(machine.GetCurrentIndex()).CStr();
    EXPECT_LE(quants, 5);
    EXPECT_EQ(machine.GetRequestStatus(eTag("hold-rifle")), 3) << "the rifle holds its ready state again";
}

// The camera turned round to the ground behind a soldier under direct
// control: the controller's aim lies there, beyond his rifle's reach from
// where he faces (the chain at its limit: his skeleton has no turret whose
// turn the aimer could ask for), and the aiming order turns him toward it,
// on the spot as his keys would, until his rifle aims.
TEST_F(DirectControl, AnAimBehindASoldierUnderDirectControlTurnsHim)
{
    ASSERT_NO_FATAL_FAILURE(WaitTillTheRiflemanCanAim());
    eActor* rifleman = Actor(kRifleman);
    ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(rifleman));
    Vector3 back = rifleman->GetPlacement().X * -1.0f;
    back.z = 0.0f;
    ASSERT_GT(Vector3::Normalize(back), 0.0f);
    const Vector3 at = rifleman->GetPosition();
    const Vector3 point = at + back * 300.0f;
    Render::CurrentCamera->LookAt(point + Vector3(0.0f, 0.0f, 600.0f) + back * 1.0f, point, 0.0f, true);
    Actor::eWeapon* rifle = rifleman->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    bool aimed = false;
    for (int q = 0; q < 150 && !aimed; ++q) {
        RunQuants(1);
        aimed = rifle->GetAimer().state == 3 || rifle->GetAimer().state == 4;
    }
    Vector3 facing = rifleman->GetPlacement().X;
    facing.z = 0.0f;
    ASSERT_GT(Vector3::Normalize(facing), 0.0f);
    Vector3 toAim = control->GetAimPoint() - rifleman->GetPosition();
    toAim.z = 0.0f;
    ASSERT_GT(Vector3::Normalize(toAim), 0.0f);
    EXPECT_GT(toAim.x * back.x + toAim.y * back.y, 0.99f) << "the aim lies behind where he stood facing";
    EXPECT_TRUE(aimed) << "his rifle aims";
    EXPECT_GT(facing.x * toAim.x + facing.y * toAim.y, 0.0f) << "he turned more than a quarter round toward it";
}

// An aim straight ahead of him but below his rifle's reach (the ground at
// his feet) leaves the chain at its limit too: there is nothing to turn
// toward, and he keeps facing where he faced.
TEST_F(DirectControl, AnAimAheadBelowTheRiflesReachLeavesHimFacingAsHeWas)
{
    ASSERT_NO_FATAL_FAILURE(WaitTillTheRiflemanCanAim());
    eActor* rifleman = Actor(kRifleman);
    Vector3 ahead = rifleman->GetPlacement().X;
    ahead.z = 0.0f;
    ASSERT_GT(Vector3::Normalize(ahead), 0.0f);
    const Vector3 point = rifleman->GetPosition() + ahead * 10.0f;
    Render::CurrentCamera->LookAt(point + Vector3(0.0f, 0.0f, 600.0f) + ahead * 1.0f, point, 0.0f, true);
    ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(rifleman));
    Actor::eWeapon* rifle = rifleman->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    int atLimit = 0;
    float least = 1.0f;
    for (int q = 0; q < 40; ++q) {
        RunQuants(1);
        atLimit += rifle->GetAimer().state == Actor::Weapon::eWeaponAimer::NotAimedAtLimit;
        Vector3 facing = rifleman->GetPlacement().X;
        facing.z = 0.0f;
        Vector3::Normalize(facing);
        least = std::min(least, facing.x * ahead.x + facing.y * ahead.y);
    }
    EXPECT_GT(atLimit, 30) << "the rifle's chain stays at its limit";
    EXPECT_GT(least, 0.9998f) << "he never turned away from the aim";
}

// Direct control clears the selection, and the unit under it is the one the
// player acts through: the unit keys command him.
TEST_F(DirectControl, UnderDirectControlTheUnitKeysCommandTheControlledUnit)
{
    eActor* rifleman = Actor(kRifleman);
    ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(rifleman));
    ASSERT_EQ(control->Selection().GetCount(), 0u);
    EXPECT_EQ(control->GetActiveEntity(), rifleman);
    struct eCase
    {
        const char* binding;
        uint8_t code;
    } const cases[] = {
        {"common/weapon_reload", Interface::eControl::WeaponAmmo},
        {"common/toggle_attack", Interface::eControl::FireMode},
        {"common/toggle_position", Interface::eControl::MoveMode},
        {"control_human/stay_lie", Interface::eControl::Movement},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.binding);
        const int32_t key = User::GetKeyBindingCode(c.binding);
        ASSERT_NE(key, 0);
        Interface::ResetCommands();
        EXPECT_TRUE(control->OnMouseDown(key));
        const uint8_t* data = Interface::PendingData();
        ASSERT_GE(Interface::PendingBytes(), 3u);
        ASSERT_EQ(data[1], Interface::KindControl);
        EXPECT_EQ(data[2], c.code);
        std::vector<uint8_t> record(data + 2, data + Interface::PendingBytes());
        IO::eBufferStream in(record.data(), uint32_t(record.size()), int64_t(record.size()));
        Interface::eControl sent;
        sent.Read(in);
        EXPECT_EQ(sent.units, std::vector<uint16_t>{rifleman->GetActorId()});
    }
    control->ManualSet(false, false);
    RunQuants(1);
    EXPECT_EQ(control->GetActiveEntity(), rifleman) << "selected alone again";
}

// A cut-scene lets direct control go and takes it again after; one only
// held by the modify key stays off.
TEST_F(DirectControl, ACutSceneEndsDirectControlAndItComesBackAfter)
{
    eActor* rifleman = Actor(kRifleman);
    const auto cutScene = [](bool on) {
        eEventMessage message(116);
        message.a = on ? 1 : 0;
        message.Send();
        RunQuants(1);
    };
    for (bool modify : {false, true}) {
        SCOPED_TRACE(modify ? "modify" : "toggle");
        control->SelectAlone(rifleman);
        control->ManualSet(true, modify);
        RunQuants(1);
        ASSERT_EQ(control->GetManualUnit(), rifleman);
        cutScene(true);
        EXPECT_EQ(control->GetManualUnit(), nullptr) << "off for the cut-scene";
        EXPECT_FALSE(rifleman->GetWeaponry().IsManual());
        cutScene(false);
        if (modify) {
            EXPECT_EQ(control->GetManualUnit(), nullptr) << "the modify key is no longer held";
        } else {
            EXPECT_EQ(control->GetManualUnit(), rifleman) << "back after it";
            EXPECT_TRUE(rifleman->GetWeaponry().IsManual());
            control->ManualSet(false, false);
            RunQuants(1);
        }
    }
}

// The aim goes at most once per point; rebuilt weapons have no target, so
// the next aim step sends the same point again.
TEST_F(DirectControl, RebuiltWeaponsGetTheAimAgainAtTheSamePoint)
{
    eActor* rifleman = Actor(kRifleman);
    control->SelectAlone(rifleman);
    control->ManualSet(true, false);
    RunQuants(10);
    ASSERT_EQ(control->GetManualUnit(), rifleman);
    // Over two aim steps; what a quant writes runs at the start of the next.
    const auto updates = [] {
        int sent = 0;
        for (int q = 0; q < 10; ++q) {
            RunQuants(1);
            sent += PendingOf(Interface::KindManual, Interface::eManual::kUpdateTarget);
        }
        return sent;
    };
    EXPECT_EQ(updates(), 0) << "the mouse is still";
    rifleman->GetWeaponry().RebuildWeapons();
    EXPECT_EQ(updates(), 1) << "forced once";
    EXPECT_EQ(updates(), 0);
    control->ManualSet(false, false);
    RunQuants(1);
}

// The hand's drop key drops what the active unit holds, once: with the
// drop under way, or the hand empty, the key is no drop.
TEST_F(DirectControl, TheDropKeyDropsTheItemInTheActiveUnitsHand)
{
    eActor* rifleman = Actor(kRifleman);
    Inventory::eHolder* right = Inventory::GetRightHandHolder(rifleman);
    ASSERT_NE(right, nullptr);
    Inventory::eItem* rifle = right->GetItem();
    ASSERT_NE(rifle, nullptr) << "the demo's rifleman holds his rifle";
    const int32_t key = User::GetKeyBindingCode("control_human/drop_from_hands");
    ASSERT_NE(key, 0);
    control->SelectAlone(rifleman);
    Interface::ResetCommands();
    EXPECT_TRUE(control->OnMouseDown(key));
    ASSERT_EQ(PendingOf(Interface::KindInventory, Interface::eInventory::Drop), 1);
    const uint8_t* data = Interface::PendingData();
    std::vector<uint8_t> bytes(data + 2, data + Interface::PendingBytes());
    IO::eBufferStream in(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    Interface::eInventory sent;
    sent.Read(in);
    ASSERT_FALSE(sent.malformed);
    EXPECT_TRUE(sent.source.IsRightHand());
    EXPECT_EQ(sent.source.GetItem(), rifle);

    RunQuants(1);
    const auto pressAgain = [&] {
        Interface::ResetCommands();
        control->OnMouseDown(key);
        return PendingOf(Interface::KindInventory, Interface::eInventory::Drop);
    };
    ASSERT_TRUE(Inventory::RightHandHasPending(rifleman)) << "the drop takes its time";
    EXPECT_EQ(pressAgain(), 0) << "the drop under way";
    for (int q = 0; q < 500 && right->GetItem(); ++q)
        RunQuants(1);
    ASSERT_EQ(right->GetItem(), nullptr) << "dropped";
    EXPECT_EQ(pressAgain(), 0) << "nothing in hand";
}

// A hover clears a highlight an action set without pinning it; the action
// under the mouse sets it again while it lasts. A pinned one stays.
TEST_F(DirectControl, AHoverClearsAnUnpinnedHighlightOnly)
{
    eActor* rifleman = Actor(kRifleman);
    for (bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "unpinned");
        control->SetHighlight(rifleman, eTag(), eTag(), 3, pinned);
        control->UpdateHover();
        EXPECT_EQ(control->GetHighlightValue(), pinned ? 3 : -1);
    }
}

// The next and previous unit keys stop at the player's units in the game:
// a gun hooked to a truck and a towed trailer are taken, passengers hidden
// in their seats, the crews in their places and the dead are passed over,
// a downed soldier is taken.
TEST_F(DirectControl, CyclingStopsAtTheUnitsThePlayerMayTake)
{
    struct eCase
    {
        const char* what;
        uint16_t from;
        bool forward;
        uint16_t to;
        int fate = 0; // of the subject: 0 none, 1 downed, 2 dead
        uint16_t subject = 0;
    } const cases[] = {
        {"the gun hooked to the truck", 0x8007, true, 0x8011, 0},
        {"hidden passengers passed", 0x8011, true, 0x8042, 0},
        {"backwards", 0x8042, false, 0x8011, 0},
        {"the crews in their places passed, round to the first", 0x80e9, true, 0x8000, 0},
        {"a towed trailer", 0x8080, true, 0x8081, 0},
        {"the hidden load after it passed", 0x8081, true, 0x80b0, 0},
        {"a downed soldier is taken", 0x8000, true, 0x8001, 1, kSecond},
        {"a dead one is not", 0x80c5, true, 0x8060, 2, 0x80c6},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fate != 0) {
            Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(Actor(c.subject));
            ASSERT_NE(vitality, nullptr);
            if (c.fate == 1) {
                vitality->SetSenseless(true, false);
            } else {
                vitality->Kill();
                for (int q = 0; q < 200 && !vitality->IsDead(); ++q)
                    RunQuants(1);
                ASSERT_TRUE(vitality->IsDead()) << vitality->GetState();
            }
        }
        control->SelectAlone(Actor(c.from));
        ASSERT_EQ(control->GetActiveEntity(), Actor(c.from));
        control->CycleUnit(c.forward);
        EXPECT_EQ(control->GetActiveEntity(), Actor(c.to));
    }
}

// The switch runs a quant after the key: a unit selected in between does
// not leave the one asked for held by direct control with no handler.
TEST_F(DirectControl, AUnitSelectedBeforeTheSwitchRunsLeavesTheOneAskedForControlled)
{
    eActor* rifleman = Actor(kRifleman);
    eActor* second = Actor(kSecond);
    const int count = rifleman->GetBrain()->DirectControlCount();
    control->SelectAlone(rifleman);
    control->ManualSet(true, false);
    control->SelectAlone(second);
    RunQuants(1);
    EXPECT_EQ(control->GetManualUnit(), rifleman);
    EXPECT_EQ(control->GetActiveEntity(), rifleman);
    EXPECT_TRUE(rifleman->GetWeaponry().IsManual());
    EXPECT_FALSE(second->GetWeaponry().IsManual());

    control->ManualSet(false, false);
    RunQuants(1);
    EXPECT_EQ(control->GetManualUnit(), nullptr);
    EXPECT_FALSE(rifleman->GetWeaponry().IsManual());
    EXPECT_EQ(rifleman->GetBrain()->DirectControlCount(), count) << "his brain is his own again";
}

// Each movement key writes its record only when the unit's chassis offers
// that control; a key not offered is not taken, so the controller's own
// handling goes on with it. On the ground the aircraft has no reverse.
TEST_F(DirectControl, AMovementKeyTheChassisDoesNotOfferIsNotTaken)
{
    eActor* plane = Actor(0x80F0);
    ASSERT_NE(plane, nullptr);
    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(plane);
    ASSERT_NE(manager, nullptr);
    manager->airborneCurrent = 0;
    const char* names[] = {"control_manual/forward", "control_manual/backward", "control_manual/left",
                           "control_manual/right"};
    const struct
    {
        uint16_t unit;
        bool taken[4];
    } cases[] = {
        {kRifleman, {true, true, true, true}},
        {0x8080, {true, true, true, true}},
        {0x80F0, {true, false, true, true}},
    };
    for (const auto& c : cases) {
        eActor* unit = Actor(c.unit);
        ASSERT_NE(unit, nullptr);
        GameControl::eManualControl& handler = GameControl::DirectControls().For(*unit);
        handler.LoadBindings();
        handler.Attach(unit, false);
        for (int i = 0; i < 4; ++i) {
            const int32_t key = User::GetKeyBindingCode(names[i]);
            const uint8_t code = uint8_t(Interface::eManual::kForward + i);
            Interface::ResetCommands();
            EXPECT_EQ(handler.OnKeyDown(key), c.taken[i]) << std::hex << c.unit << " " << names[i];
            EXPECT_EQ(handler.OnKeyUp(key), c.taken[i]) << std::hex << c.unit << " " << names[i];
            EXPECT_EQ(PendingOf(Interface::KindManual, code), c.taken[i] ? 2 : 0) << std::hex << c.unit << " " << names[i];
        }
        handler.Attach(nullptr, false);
    }
    Interface::ResetCommands();
}

// The aim under direct control turns a soldier by his body while the rifle
// in his hands moves with him: the aiming order gives him the heading
// toward the aim with the aim-turn bit and a notification, which his own
// step turns him by (one turn-rate step a quant), with no turn order. An
// aim his rifle reaches as he stands turns nothing; one it cannot reach
// however he faces (the ground at his feet) names the way he faces. A rifle
// at rest in his hands (stationary, as a still soldier's is) leaves the
// turn to a turn order, the bit set all the same.
TEST_F(DirectControl, TheAimTurnsASoldiersBodyByItsDirectionBitAndNotification)
{
    ASSERT_NO_FATAL_FAILURE(WaitTillTheRiflemanCanAim());
    auto* rifleman = dynamic_cast<eHuman*>(Actor(kRifleman));
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(rifleman));
    auto* foot = dynamic_cast<Actor::eChassisFoot*>(&rifleman->GetChassis());
    ASSERT_NE(foot, nullptr);
    Actor::eWeapon* rifle = rifleman->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    eGameEntity* held = Inventory::GetRightHandEntity(rifleman);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(rifle->GetItem()->GetWorldEntity(), held);
    const auto aiming = [&]() -> eSingleOrder* {
        const auto& orders = rifleman->GetBrain()->GetOrders();
        for (size_t i = 0; i < orders.Count(); ++i)
            if (std::string(orders.At(i)->GetName()) == "eWeaponAiming")
                return dynamic_cast<eSingleOrder*>(orders.At(i));
        return nullptr;
    };
    ASSERT_NE(aiming(), nullptr);
    // The aim settled ahead of him first.
    {
        const Vector3 x = rifleman->GetPlacement().X;
        const Vector3 ahead = Vector3(x.x, x.y, 0.0f) * (1.0f / std::hypot(x.x, x.y));
        const Vector3 point = rifleman->GetPosition() + ahead * 300.0f;
        Render::CurrentCamera->LookAt(point + Vector3(0.0f, 0.0f, 600.0f) + ahead * 1.0f, point, 0.0f, true);
        for (int q = 0; q < 200; ++q) {
            RunQuants(1);
            if (!rifleman->HasHumanFlag(eHuman::FlagAimHeld) && (rifle->GetAimer().state == 3 || rifle->GetAimer().state == 4))
                break;
        }
        ASSERT_FALSE(rifleman->HasHumanFlag(eHuman::FlagAimHeld));
    }
    const auto heading = [&] {
        const Vector3 x = rifleman->GetPlacement().X;
        return std::atan2(x.y, x.x);
    };
    const auto wrap = [](float a) { return std::remainder(a, 6.2831855f); };
    const float step = foot->turnRate * 20.0f;
    const struct
    {
        const char* name;
        float angle;      // from where he faces when the case starts
        float distance;   // world units
        bool moving;      // the rifle in his hands is not at rest
        bool turns;
    } cases[] = {
        {"ahead", 0.0f, 300.0f, true, false},
        {"beside", 1.5707964f, 300.0f, true, true},
        {"behind", 3.1415927f, 300.0f, true, true},
        {"below reach at his feet", 0.0f, 10.0f, true, false},
        {"straight below him", 0.0f, 0.0f, true, false},
        {"behind, the rifle at rest", 3.1415927f, 300.0f, false, true},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        const float start = heading();
        const Vector3 at = rifleman->GetPosition();
        const Vector3 way(std::cos(start + one.angle), std::sin(start + one.angle), 0.0f);
        const Vector3 point = at + way * one.distance;
        Render::CurrentCamera->LookAt(point + Vector3(0.0f, 0.0f, 600.0f) + way * 1.0f, point, 0.0f, true);
        int bodyTurns = 0, orderTurns = 0;
        for (int q = 0; q < 120; ++q) {
            held->SetStatic(!one.moving);
            const float before = heading();
            const Vector3 aimBefore = rifle->GetTarget().GetAimPoint();
            // No heading: the order's body turn gives him one.
            constexpr float kUnset = 100.0f;
            rifleman->SetBodyDirection(kUnset);
            RunQuants(1);
            const float after = heading();
            EXPECT_EQ(rifleman->GetPendingNotification(), 0) << "delivered by his step, quant " << q;
            if (!rifleman->HasHumanFlag(eHuman::FlagAimHeld))
                continue;
            ASSERT_NE(aiming(), nullptr);
            if (rifleman->GetBodyDirection() == kUnset) {
                orderTurns += aiming()->GetChild() != nullptr;
                continue;
            }
            EXPECT_EQ(aiming()->GetChild(), nullptr) << "no turn order beside the body's turn";
            ++bodyTurns;
            // The heading the order gave: toward the point his rifle aims at
            // (on the quants the aim holds still through).
            const Vector3 aim = rifle->GetTarget().GetAimPoint();
            if (aim.x != aimBefore.x || aim.y != aimBefore.y)
                continue;
            const Vector3 p = rifleman->GetPosition();
            EXPECT_NEAR(wrap(rifleman->GetBodyDirection() - std::atan2(aim.y - p.y, aim.x - p.x)), 0.0f, 1e-4f)
                << "quant " << q;
            // One step toward it, or onto it, the same quant.
            const float left = std::fabs(wrap(rifleman->GetBodyDirection() - before));
            EXPECT_NEAR(std::fabs(wrap(after - before)), std::min(left, step), 1e-3f) << "quant " << q;
        }
        const float turned = std::fabs(wrap(heading() - start));
        if (one.turns) {
            EXPECT_GT(one.moving ? bodyTurns : orderTurns, 2) << "several quants of turning";
            // A rifle that moved with him is no longer at rest: the quant
            // after a turn order's step may turn his body.
            if (one.moving)
                EXPECT_EQ(orderTurns, 0) << "no turn order";
            // Far enough for his rifle's chain to reach the rest of the way.
            EXPECT_GT(turned, 0.3f) << "he turned toward the aim";
            EXPECT_LE(turned, std::fabs(one.angle) + 0.001f) << "never past it";
            EXPECT_FALSE(rifleman->HasHumanFlag(eHuman::FlagAimHeld)) << "aimed, the turn is over";
            EXPECT_TRUE(rifle->GetAimer().state == 3 || rifle->GetAimer().state == 4) << "his rifle aims";
        } else {
            EXPECT_EQ(orderTurns, 0);
            EXPECT_LT(turned, 0.0002f) << "he keeps facing as he did";
        }
    }
    control->ManualSet(false, false);
    RunQuants(2);
    EXPECT_EQ(aiming(), nullptr);
}

// The aiming order's turn of a soldier whose rifle is at rest holds his
// chassis for the rifle's place, and lets go when the turn is over, when
// the player turns him by hand, and when direct control ends.
TEST_F(DirectControl, TheAimsTurnHoldsTheChassisUntilItEndsOrIsGivenUp)
{
    ASSERT_NO_FATAL_FAILURE(WaitTillTheRiflemanCanAim());
    auto* rifleman = dynamic_cast<eHuman*>(Actor(kRifleman));
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(rifleman));
    Actor::eChassis& chassis = rifleman->GetChassis();
    Actor::eWeapon* rifle = rifleman->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    eGameEntity* held = Inventory::GetRightHandEntity(rifleman);
    ASSERT_NE(held, nullptr);
    const auto aiming = [&] { return AimingOrderOf(*rifleman); };
    ASSERT_NE(aiming(), nullptr);
    const auto aimAt = [&](float angle) {
        const Vector3 x = rifleman->GetPlacement().X;
        const float heading = std::atan2(x.y, x.x) + angle;
        const Vector3 way(std::cos(heading), std::sin(heading), 0.0f);
        const Vector3 point = rifleman->GetPosition() + way * 300.0f;
        Render::CurrentCamera->LookAt(point + Vector3(0.0f, 0.0f, 600.0f) + way * 1.0f, point, 0.0f, true);
    };
    const auto turning = [&] { return aiming() && dynamic_cast<const Order::eRotate*>(aiming()->GetChild()); };
    // Aim behind him until the order's turn is under way: the chassis is
    // held for the rifle while it lasts.
    const auto startATurn = [&] {
        aimAt(3.1415927f);
        for (int q = 0; q < 60 && !turning(); ++q) {
            held->SetStatic(true);
            RunQuants(1);
        }
        ASSERT_TRUE(turning());
        EXPECT_TRUE(aiming()->chassisHeld);
        EXPECT_EQ(chassis.aimingPlace, &rifle->GetPlace());
    };

    ASSERT_NO_FATAL_FAILURE(startATurn());
    int heldQuants = 0;
    for (int q = 0; q < 200 && turning(); ++q) {
        held->SetStatic(true);
        RunQuants(1);
        if (turning()) {
            ++heldQuants;
            EXPECT_TRUE(aiming()->chassisHeld) << "quant " << q;
            EXPECT_EQ(chassis.aimingPlace, &rifle->GetPlace()) << "quant " << q;
        }
    }
    EXPECT_GT(heldQuants, 2) << "several quants of turning";
    for (int q = 0; q < 5; ++q) {
        held->SetStatic(true);
        RunQuants(1);
    }
    ASSERT_FALSE(turning()) << "the turn is over";
    EXPECT_FALSE(aiming()->chassisHeld);
    EXPECT_EQ(chassis.aimingPlace, nullptr);

    // A turn key drops the order's turn; the next quant the hold goes too.
    ASSERT_NO_FATAL_FAILURE(startATurn());
    chassis.ManualCommand(2, true);
    RunQuants(2);
    EXPECT_FALSE(turning());
    EXPECT_FALSE(aiming()->chassisHeld);
    EXPECT_EQ(chassis.aimingPlace, nullptr);
    EXPECT_NE(chassis.manualBits & Actor::eChassis::ManualKeys, 0u) << "the key's own claim stays";
    chassis.ManualCommand(2, false);
    RunQuants(1);

    // Direct control ends while he turns: the stop releases the hold.
    ASSERT_NO_FATAL_FAILURE(startATurn());
    control->ManualSet(false, false);
    RunQuants(2);
    EXPECT_EQ(aiming(), nullptr);
    EXPECT_EQ(chassis.aimingPlace, nullptr);
}

// In a wall or parapet cover the aim first asks for the look mode that faces
// the target when the one he is in does not; the order notes whether that
// mode puts him out of the cover.
TEST_F(DirectControl, TheAimInCoverMovesToTheLookModeFacingTheTarget)
{
    ASSERT_NO_FATAL_FAILURE(WaitTillTheRiflemanCanAim());
    auto* rifleman = dynamic_cast<eHuman*>(Actor(kRifleman));
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(rifleman));
    Actor::eCover& cover = rifleman->GetCover();
    ASSERT_TRUE(cover.IsPresent());
    const auto aiming = [&] { return AimingOrderOf(*rifleman); };
    ASSERT_NE(aiming(), nullptr);
    // The wall runs along x through his place, in front of him toward +y
    // (the side on the wall's left).
    const Vector2 wall(1.0f, 0.0f);
    const Vector2 front = Vector2::PerpendicularLeft(wall);
    const auto turned = [](const Vector2& v, float degrees) {
        const float a = degrees * 3.1415927f / 180.0f;
        return Vector2(v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a));
    };
    const Vector2 back(-wall.x, -wall.y);
    const struct
    {
        const char* name;
        int32_t type;       // 0: no cover place
        int look;           // the look mode he is in
        Vector2 way;        // from his place toward the target
        Vector2 from;       // where the way starts, in metres along the wall and toward the front
        int wanted;         // the look mode asked for, 0 none
        bool exposed;
    } cases[] = {
        {"over the parapet", Cover::TypeSnipeCover, 9, front, {0.0f, 0.0f}, 8, true},
        {"over the parapet, already over it", Cover::TypeSnipeCover, 8, front, {0.0f, 0.0f}, 0, false},
        {"beside the parapet, watched", Cover::TypeSnipeCover, 9, turned(front, 95.0f), {0.0f, 0.0f}, 0, false},
        {"behind him, rising over the parapet", Cover::TypeSnipeCover, 8, Vector2(-front.x, -front.y), {0.0f, 0.0f}, 9, false},
        {"past the wall's left end", Cover::TypeLookLeft, 1, turned(back, -50.0f), {-0.5f, 0.35f}, 3, true},
        {"behind him at the wall", Cover::TypeLookLeft, 1, Vector2(-front.x, -front.y), {0.0f, 0.0f}, 0, false},
        {"no cover place", 0, 0, front, {0.0f, 0.0f}, 0, false},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        const Vector3 at = rifleman->GetPosition();
        const Vector2 p(at.x, at.y);
        Cover::ePlace place;
        if (one.type != 0) {
            place.MakeAt(p, one.type);
            const Vector2 centre = Vector2::Add(p, Vector2::Scale(front, 0.35f * Cover::LengthUnit));
            place.has_wall = true;
            place.wall_begin = Vector2::Subtract(centre, Vector2::Scale(wall, 0.5f * Cover::LengthUnit));
            place.wall_end = Vector2::Add(centre, Vector2::Scale(wall, 0.5f * Cover::LengthUnit));
        }
        const Vector2 start = Vector2::Add(p, Vector2::Add(Vector2::Scale(wall, one.from.x * Cover::LengthUnit),
                                                           Vector2::Scale(front, one.from.y * Cover::LengthUnit)));
        const Vector2 target = Vector2::Add(start, Vector2::Scale(one.way, 300.0f));
        const Vector3 point(target.x, target.y, at.z);
        const Vector3 way(one.way.x, one.way.y, 0.0f);
        Render::CurrentCamera->LookAt(point + Vector3(0.0f, 0.0f, 600.0f) + way * 1.0f, point, 0.0f, true);
        // His rifle aims there before the case's cover is given him.
        Actor::eWeapon* rifle = rifleman->GetWeaponry().GetCurrentWeapon();
        ASSERT_NE(rifle, nullptr);
        const auto settled = [&] {
            const Vector3 aim = rifle->GetTarget().GetAimPoint();
            return std::hypot(aim.x - target.x, aim.y - target.y) < 3.0f && aiming() &&
                   !dynamic_cast<const Order::eCoverMove*>(aiming()->GetChild());
        };
        for (int q = 0; q < 60 && !settled(); ++q)
            RunQuants(1);
        ASSERT_TRUE(settled()) << rifle->GetTarget().GetAimPoint().x - target.x << " "
                               << rifle->GetTarget().GetAimPoint().y - target.y << " child "
                               << (aiming() && aiming()->GetChild() ? aiming()->GetChild()->GetName() : "none");
        int asked = 0;
        bool exposed = false;
        for (int q = 0; q < 40 && asked == 0; ++q) {
            // The place and look stand as the case has them: the states the
            // look's requests reach do not change them under the case.
            cover.place = place;
            cover.look = one.look;
            RunQuants(1);
            if (auto* move = aiming() ? dynamic_cast<const Order::eCoverMove*>(aiming()->GetChild()) : nullptr) {
                asked = move->lookMode;
                exposed = aiming()->lookChanged;
            }
        }
        EXPECT_EQ(asked, one.wanted);
        EXPECT_EQ(exposed, one.exposed);
        // Out of the cover again for the next case: a look his state
        // machine has not taken (he stands in no wall's states) is given up.
        cover.place.Reset();
        cover.look = cover.requested_look = 0;
        if (aiming() && dynamic_cast<const Order::eCoverMove*>(aiming()->GetChild()))
            aiming()->DropChild();
    }
    control->ManualSet(false, false);
    RunQuants(2);
    EXPECT_EQ(aiming(), nullptr);
}

// A scene view made while direct control runs follows the controlled unit,
// whatever the selection holds meanwhile; one made without direct control
// follows nobody, though a single unit is selected.
TEST_F(DirectControl, ANewSceneViewFollowsTheControlledUnitWhateverIsSelected)
{
    eActor* rifleman = Actor(kRifleman);
    ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(rifleman));
    control->SelectEntity(Actor(kSecond), true);
    ASSERT_EQ(control->Selection().GetCount(), 1u) << "a unit selected under direct control";
    // Drop deletes the view.
    eSceneView* view = new eSceneView();
    view->OnCreate();
    EXPECT_EQ(view->GetFollowed(), rifleman);
    EXPECT_EQ(view->GetFollowMode(), eSceneView::FollowKeep);
    view->Drop();
    control->ManualSet(false, false);
    RunQuants(1);
    ASSERT_EQ(control->GetManualUnit(), nullptr);
    control->SelectAlone(rifleman);
    view = new eSceneView();
    view->OnCreate();
    EXPECT_EQ(view->GetFollowed(), nullptr);
    view->Drop();
}

// A soldier killed under direct control: direct control ends (no handler,
// his parts out of manual mode), his brain's hold is let go, and he is not
// left selected as a corpse, from the quant he dies on; the selection goes
// to a living unit of his side, if to anyone. So too when he dies with the
// player's switch-off on its way (its record runs after his death).
TEST_F(DirectControl, ASoldierKilledUnderDirectControlLeavesItAndIsNotLeftSelected)
{
    const struct
    {
        const char* name;
        uint16_t id;
        bool switchedOff;
    } cases[] = {
        {"killed", kRifleman, false},
        {"killed with the switch-off on its way", kSecond, true},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        eActor* unit = Actor(one.id);
        ASSERT_NE(unit, nullptr);
        unit->SetOperatable(true);
        const int free = unit->GetBrain()->DirectControlCount();
        ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(unit));
        ASSERT_EQ(unit->GetBrain()->DirectControlCount(), free + 1);
        Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(unit);
        ASSERT_NE(vitality, nullptr);
        if (one.switchedOff)
            control->ManualSet(false, false);
        vitality->Kill();
        for (int quants : {1, 49}) {
            SCOPED_TRACE(quants);
            RunQuants(quants);
            ASSERT_EQ(Actor(one.id), unit) << "his body stays";
            ASSERT_TRUE(vitality->IsDead());
            EXPECT_EQ(control->GetManualUnit(), nullptr);
            EXPECT_EQ(GameControl::DirectControls().Current(), nullptr);
            EXPECT_FALSE(unit->GetChassis().IsManual());
            EXPECT_FALSE(unit->GetWeaponry().IsManual());
            EXPECT_EQ(unit->GetBrain()->DirectControlCount(), free) << "the hold let go";
            EXPECT_FALSE(unit->HasActorFlag(eActor::FlagSelected));
            EXPECT_FALSE(control->Selection().Contains(unit)) << "no corpse in the selection";
            for (size_t i = 0; i < control->Selection().GetCount(); ++i) {
                const eActor* other = control->Selection().GetActor(i);
                ASSERT_NE(other, nullptr);
                const auto* life = Actor::eVitalityExtender::OfEntity(other);
                EXPECT_TRUE(life && !life->IsDead()) << "a living unit";
                EXPECT_EQ(other->GetPlayer(), unit->GetPlayer());
            }
        }
    }
}

// The same through the damage path: bullets that kill him, a blast that
// finds him badly wounded, and a fall into the dying state (alive, down,
// waiting to die or be revived). Each ends direct control from the quant it
// strikes on, with the brain's hold let go and no handler left on him. A
// knock-down he gets up from does not: he is still the player's after it.
TEST_F(DirectControl, DamageThatKillsOrDownsASoldierUnderDirectControlEndsIt)
{
    enum eCause { Bullets, Blast, Dying, KnockedDown };
    const struct
    {
        const char* name;
        eCause cause;
        uint16_t id;
        bool dies;
        bool ends;
    } cases[] = {
        {"bullets", Bullets, kRifleman, true, true},
        {"a blast", Blast, kSecond, true, true},
        {"dying", Dying, 0x8002, false, true},
        {"knocked down", KnockedDown, 0x8013, false, false},
    };
    eStuffWeaponBullet::eStuffWeaponBulletParams params;
    params.aimRange = 800.0f;
    params.healthDamage = 60.0f;
    params.projectileDamage = 1.0f;
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        const uint16_t uid = one.id;
        auto* unit = dynamic_cast<eHuman*>(Actor(uid));
        ASSERT_NE(unit, nullptr);
        eRefPtr<eGameEntity> hold(unit);
        unit->SetOperatable(true);
        const int free = unit->GetBrain()->DirectControlCount();
        ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(unit));
        Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(unit);
        ASSERT_NE(vitality, nullptr);
        switch (one.cause) {
        case Bullets: {
            Actor::eBullet bullet;
            bullet.params = &params;
            bullet.flown = 200.0f;
            bullet.start = unit->GetPosition() + Vector3(200.0f, 0.0f, 20.0f);
            for (int hit = 0; hit < 10 && !vitality->IsDead(); ++hit) {
                Interaction::eInfo info(unit);
                info.SetBullet(&bullet, nullptr);
                info.SetDirection(Vector3(-1.0f, 0.0f, 0.0f));
                info.SetPosition(unit->GetPosition() + Vector3(0.0f, 0.0f, 20.0f));
                info.RaiseFixedEvent(Interaction::FixedBulletHit);
            }
            break;
        }
        case Blast: {
            vitality->SetHealth(1.0f);
            Interaction::eInfo info(unit);
            info.SetData(40.0f);
            info.SetDirection(Vector3(0.0f, 1.0f, 0.0f));
            info.SetPosition(unit->GetPosition());
            info.RaiseFixedEvent(Interaction::FixedBlastHit);
            ASSERT_LT(vitality->GetHealth(), 0.0f) << "a killing blast";
            ASSERT_TRUE(unit->IsSimulating()) << "thrown";
            break;
        }
        case Dying:
            vitality->SetSenseless(true, true);
            break;
        case KnockedDown:
            Human::KnockDown(*unit, 1.0f);
            ASSERT_TRUE(vitality->IsSenseless());
            break;
        }
        for (int quants : {1, 199}) {
            SCOPED_TRACE(quants);
            RunQuants(quants);
            ASSERT_EQ(Actor(uid), unit) << "his body stays";
            // Thrown, he dies where he comes to lie.
            if (one.cause == Blast && quants == 1)
                continue;
            EXPECT_EQ(vitality->IsDead(), one.dies);
            EXPECT_EQ(control->GetManualUnit(), one.ends ? nullptr : unit);
            EXPECT_EQ(GameControl::DirectControls().Current() != nullptr, !one.ends);
            EXPECT_EQ(unit->GetChassis().IsManual(), !one.ends);
            EXPECT_EQ(unit->GetWeaponry().IsManual(), !one.ends);
            EXPECT_EQ(unit->GetBrain()->DirectControlCount(), one.ends ? free : free + 1) << "the hold";
            if (one.dies)
                EXPECT_FALSE(control->Selection().Contains(unit)) << "no corpse in the selection";
        }
        if (one.cause == KnockedDown)
            EXPECT_FALSE(vitality->IsSenseless()) << "he got up";
        control->ManualSet(false, false);
        RunQuants(1);
    }
}

// A stop gives back the hiding look only when the aim changed his look to
// one that exposes him: his state stands for every look of a wall in the
// demo, so each look is his at once.
TEST_F(DirectControl, TheAimsStopTakesBackTheHidingLookOnlyWhenTheAimLeanedHimOut)
{
    ASSERT_NO_FATAL_FAILURE(WaitTillTheRiflemanCanAim());
    auto* rifleman = dynamic_cast<eHuman*>(Actor(kRifleman));
    ASSERT_NE(rifleman, nullptr);
    Actor::eCover& cover = rifleman->GetCover();
    const auto aiming = [&] { return AimingOrderOf(*rifleman); };
    const Vector2 wall(1.0f, 0.0f), front = Vector2::PerpendicularLeft(wall), back(-1.0f, 0.0f);
    const float a = -50.0f * 3.1415927f / 180.0f;
    const Vector2 pastTheLeftEnd(back.x * std::cos(a) - back.y * std::sin(a), back.x * std::sin(a) + back.y * std::cos(a));
    const struct
    {
        const char* name;
        int look;      // his look when the aim starts
        Vector2 way;   // toward the target
        Vector2 from;  // where the way starts, in metres along the wall and toward the front
        int aimed;     // his look once the aim is done with it
        bool changed;
        int stopped;   // his look after the stop
    } cases[] = {
        {"leaned out past the wall's end", 1, pastTheLeftEnd, {-0.5f, 0.35f}, 3, true, 1},
        {"already leaning out toward it", 3, pastTheLeftEnd, {-0.5f, 0.35f}, 3, false, 3},
        {"leaning out, the target behind him", 3, Vector2(-front.x, -front.y), {0.0f, 0.0f}, 1, false, 1},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(rifleman));
        const Vector3 at = rifleman->GetPosition();
        const Vector2 start = Vector2::Add(Vector2(at.x, at.y),
                                           Vector2::Add(Vector2::Scale(wall, one.from.x * Cover::LengthUnit),
                                                        Vector2::Scale(front, one.from.y * Cover::LengthUnit)));
        ASSERT_NO_FATAL_FAILURE(AimThrough(*rifleman, start, one.way));
        cover.place = PlaceWithWallAhead(*rifleman, Cover::TypeLookLeft);
        cover.look = cover.requested_look = one.look;
        RunQuants(4);
        ASSERT_NE(aiming(), nullptr);
        EXPECT_EQ(dynamic_cast<const Order::eCoverMove*>(aiming()->GetChild()), nullptr) << "the look is done with";
        EXPECT_EQ(cover.look, one.aimed);
        EXPECT_EQ(aiming()->lookChanged, one.changed);
        // His brain held as by an examination, so that nothing but the stop
        // moves his look.
        rifleman->GetBrain()->HoldForPlayer(true);
        control->ManualSet(false, false);
        RunQuants(1);
        EXPECT_EQ(aiming(), nullptr);
        EXPECT_EQ(cover.look, one.stopped);
        EXPECT_EQ(cover.requested_look, one.stopped);
        RunQuants(10);
        EXPECT_EQ(cover.look, one.stopped) << "and it stays";
        rifleman->GetBrain()->HoldForPlayer(false);
        cover.place.Reset();
        cover.look = cover.requested_look = 0;
    }
}

// A look his machine will never take: the cover move gives up at once,
// failed, and withdraws its request (else the machine would walk there
// later, unasked); one his state stands for is his at once.
TEST_F(DirectControl, ACoverMoveEndsFailedWhenHisMachineRefusesTheLookAndTakesOneHisStateStandsFor)
{
    ASSERT_NO_FATAL_FAILURE(WaitTillTheRiflemanCanAim());
    eActor* rifleman = Actor(kRifleman);
    Actor::eCover& cover = rifleman->GetCover();
    Actor::eFsm& machine = rifleman->GetFsm();
    // His brain held, so that only the case's move asks for looks.
    rifleman->GetBrain()->HoldForPlayer(true);
    const auto move = [&](int mode) {
        std::unique_ptr<Order::eCoverMove> order(Order::eCoverMove::Create(mode));
        order->SetOwner(rifleman);
        int result = order->Execute();
        for (int q = 0; q < 3 && result == eOrder::Running; ++q)
            result = order->Execute();
        if (result == eOrder::Running)
            order->Stop();
        return result;
    };

    // Standing at a wall: his state carries every look of it.
    cover.place = PlaceWithWallAhead(*rifleman, Cover::TypeLookLeft);
    cover.look = cover.requested_look = 1;
    EXPECT_EQ(move(3), eOrder::Done);
    EXPECT_EQ(cover.look, 3) << "leaning out past the wall's left end";
    EXPECT_EQ(machine.GetRequestStatus(eTag("look-left-in")), 1) << "the request taken and over";

    // Squatting behind a parapet with the rifle held: no way up keeps the
    // rifle's hold.
    ASSERT_NO_FATAL_FAILURE(SquatBehindTheParapet(*rifleman, [&] { RunQuants(1); }));
    EXPECT_TRUE(machine.Refuses(eTag("snipe")));
    EXPECT_FALSE(machine.Refuses(eTag("squat-hide"))) << "his state carries it";
    EXPECT_EQ(move(8), eOrder::Failed);
    EXPECT_EQ(machine.GetRequestStatus(eTag("snipe")), 1) << "withdrawn";
    EXPECT_EQ(cover.look, 9);
    EXPECT_EQ(cover.requested_look, 9);
    RunQuants(30);
    EXPECT_TRUE(machine.CurrentStateHas(eTag("squat"))) << "he was not sent up after all";
    machine.StopRequest(eTag("hold-rifle"));
    rifleman->GetBrain()->HoldForPlayer(false);
    cover.place.Reset();
    cover.look = cover.requested_look = 0;
}

// Under direct control, squatting behind a parapet with a target over it:
// the look over the parapet is one his machine refuses, so the aim does not
// ask for it (before, its cover move waited on the machine for good and
// the aim with it).
TEST_F(DirectControl, AnAimOverAParapetHisMachineWillNotRiseForAsksForNoLook)
{
    ASSERT_NO_FATAL_FAILURE(WaitTillTheRiflemanCanAim());
    eActor* rifleman = Actor(kRifleman);
    ASSERT_NO_FATAL_FAILURE(TakeUnderDirectControl(rifleman));
    Actor::eCover& cover = rifleman->GetCover();
    Actor::eFsm& machine = rifleman->GetFsm();
    const auto aiming = [&] { return AimingOrderOf(*rifleman); };
    const Vector3 at = rifleman->GetPosition();
    ASSERT_NO_FATAL_FAILURE(AimThrough(*rifleman, Vector2(at.x, at.y), Vector2(0.0f, 1.0f)));
    const Cover::ePlace place = PlaceWithWallAhead(*rifleman, Cover::TypeSnipeCover);
    ASSERT_NO_FATAL_FAILURE(SquatBehindTheParapet(*rifleman, [&] {
        cover.place = place;
        RunQuants(1);
    }));
    int moves = 0;
    for (int q = 0; q < 40; ++q) {
        cover.place = place;
        RunQuants(1);
        ASSERT_NE(aiming(), nullptr);
        moves += dynamic_cast<const Order::eCoverMove*>(aiming()->GetChild()) != nullptr;
    }
    EXPECT_EQ(moves, 0);
    EXPECT_FALSE(aiming()->lookChanged);
    EXPECT_LE(machine.GetRequestStatus(eTag("snipe")), 1) << "no look over the parapet is asked";
    EXPECT_EQ(cover.look, 9);
    control->ManualSet(false, false);
    RunQuants(1);
    EXPECT_EQ(aiming(), nullptr);
    cover.place.Reset();
    cover.look = cover.requested_look = 0;
}

// Leaning out past a wall's end while squatting with his rifle held ready:
// the hiding look at the wall is a standing one, which the rifle's hold keeps
// from him. His brain, left to run, does not ask for it each quant (each ask
// a cover move that fails at once) and asks the quant the hold is gone.
TEST_F(DirectControl, HisBrainAsksForNoHidingLookHisMachineRefusesAndHidesOnceTheRefusalLifts)
{
    ASSERT_NO_FATAL_FAILURE(WaitTillTheRiflemanCanAim());
    eActor* rifleman = Actor(kRifleman);
    Actor::eCover& cover = rifleman->GetCover();
    Actor::eFsm& machine = rifleman->GetFsm();
    Actor::eBrain* brain = rifleman->GetBrain();
    // The case's wall is none the scene's cover search knows: the brain's
    // periodic check would take the place from him.
    struct eKeepThePlace
    {
        decltype(Actor::CoverServices().check) check = Actor::CoverServices().check;
        eKeepThePlace()
        {
            Actor::CoverServices().check = [](eActor&, Cover::ePlace&) { return 0; };
        }
        ~eKeepThePlace() { Actor::CoverServices().check = check; }
    } keep;
    // Held only while he squats down; from then on his brain runs.
    brain->HoldForPlayer(true);
    ASSERT_NO_FATAL_FAILURE(SquatBehindTheParapet(*rifleman, [&] { RunQuants(1); }));
    brain->HoldForPlayer(false);
    cover.place = PlaceWithWallAhead(*rifleman, Cover::TypeLookLeft);
    const int hidden = cover.FindLookMode(Cover::LookHiding);
    const int exposed = 3;
    ASSERT_TRUE(Cover::LookModeExposed(exposed)) << "leaning out past the left end";
    ASSERT_NE(hidden, 0);
    cover.look = cover.requested_look = exposed;
    ASSERT_TRUE(machine.Refuses(Cover::LookModeTag(hidden))) << "no way up keeps the rifle's hold";

    // A move made would stand in his brain's order at the quant's end (it
    // asks in the quant after it is made) and set the requested look.
    bool atTheWall = false;
    for (int q = 0; q < 20; ++q) {
        RunQuants(1);
        EXPECT_EQ(dynamic_cast<const Order::eCoverMove*>(brain->GetBrainOrder()), nullptr) << "quant " << q;
        EXPECT_EQ(cover.requested_look, exposed) << "quant " << q;
        const Actor::eBrainState* at = brain->GetRootState();
        for (; at && at->GetActiveChild(); at = at->GetActiveChild())
            atTheWall |= at->Name() == "cover_vertical";
    }
    EXPECT_TRUE(atTheWall) << "his brain took up the wall";
    EXPECT_EQ(cover.look, exposed);
    EXPECT_TRUE(machine.CurrentStateHas(eTag("squat")));

    machine.StopRequest(eTag("hold-rifle"));
    RunQuants(2);
    EXPECT_NE(dynamic_cast<const Order::eCoverMove*>(brain->GetBrainOrder()), nullptr) << "asked once the hold is gone";
    EXPECT_EQ(cover.requested_look, hidden);
    for (int q = 0; q < 200 && cover.look != hidden; ++q)
        RunQuants(1);
    EXPECT_EQ(cover.look, hidden) << "back in hiding";
    EXPECT_TRUE(machine.CurrentStateHas(Cover::LookModeTag(hidden)));
    cover.place.Reset();
    cover.look = cover.requested_look = 0;
}
