// The fog of war on the shipped demo mission, in the real quant loop: the
// cells round the blue soldiers are clear, the red soldiers lie in fog; the
// red rifleman's saved move brings him into the blue soldiers' view, where
// their sensors see him and show him, and once out of sight he stays shown
// for detect.set's time.
#include "SceneFixture.h"

#include "ai/humans/eHumanBrain.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntityServices.h"
#include "units/sensing/eSightField.h"
#include "units/sensing/eVisibilityHeightmap.h"
#include "TestSupport.h"
#include "core/eQuantControl.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eScriptContext.h"
#include "entity/eGameEntity.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eSectorFog.h"
#include "units/sensing/eSensingData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr uint16_t kBlue[] = {0x8000, 0x8001, 0x8002};
constexpr uint16_t kRed[] = {0x8003, 0x8004};
constexpr uint16_t kWalker = 0x8012;

class ShippedFog : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        Actor::LoadSensorSettings();
    }
    void TearDown() override
    {
        Actor::ReleaseSensorSettings();
        eShippedFixture::TearDown();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // One quant with the walker put at a point first: his chassis walks him
    // back onto his order's line, into the sight of whoever stands there.
    void QuantHeldAt(eActor& walker, const Vector3& at)
    {
        walker.Placement().T = at;
        walker.UpdatePlacementAll();
        RunQuants(1);
    }
    // The blue sensors know the walker and see him now.
    static bool BlueSees(eActor& walker)
    {
        for (uint16_t id : kBlue)
            if (const Actor::eSensorSubject* s = Unit(id)->GetSensor().FindSubject(&walker))
                if (s->Has(Actor::eSensorSubject::SF_SEEN))
                    return true;
        return false;
    }
};

} // namespace

TEST_F(ShippedFog, TheBlueSectorsAreClearAndTheRedSoldiersFogged)
{
    StartDemo();
    Scene::SetFogOption(1);
    RunQuants(15);
    for (uint16_t id : kBlue) {
        eActor* blue = Unit(id);
        ASSERT_NE(blue, nullptr);
        EXPECT_FALSE(Visibility::eSectorFog::TestPoint(blue->GetPosition())) << id;
        EXPECT_FALSE(blue->IsInFog()) << id;
    }
    for (uint16_t id : kRed) {
        eActor* red = Unit(id);
        ASSERT_NE(red, nullptr);
        EXPECT_TRUE(Visibility::eSectorFog::TestPoint(red->GetPosition())) << id;
        EXPECT_TRUE(red->IsInFog()) << id;
        EXPECT_FALSE(red->Reveal().IsSeenBy(0)) << id;
    }
}

TEST_F(ShippedFog, TheWalkerIsSeenAndStaysShownForTheRevealTime)
{
    StartDemo();
    // Alone in the blue soldiers' sight: the red squad's fight is not his.
    SetRedSquadAside();
    // The manned truck gun's sight reaches him too and scans about once a
    // second, past the reveal time: the soldiers' eyes alone are to decide.
    if (eActor* gun = Unit(0x8011))
        gun->GetSensor().Switch(false);
    // The mission's strike flies over Red at the first wave and would see him.
    if (eGameEntity* aircraft = Scene::FindEntityById(0x80F0))
        aircraft->Destroy(0);
    // Moved by hand only once his rifle has loaded: a soldier's walk taken
    // up after the loading starts from where his chassis left him.
    ASSERT_TRUE(WaitOutTheStartReload());
    Scene::SetFogOption(1);
    eActor* walker = Unit(kWalker);
    ASSERT_NE(walker, nullptr);
    RunQuants(15);
    EXPECT_FALSE(BlueSees(*walker)) << "he starts just out of view";
    EXPECT_FALSE(walker->Reveal().IsSeenBy(0));
    // His saved move's line, walked a step a quant (1.5 m/s): the movement
    // orders do not drive the soldier's chassis yet.
    int quants = 0;
    const float z = walker->GetPosition().z;
    while (!BlueSees(*walker) && quants < 50 * 30) {
        Vector3& at = walker->Placement().T;
        at = Vector3(std::max(2100.0f, at.x - 1.5f), 1400.0f, z);
        walker->UpdatePlacementAll();
        RunQuants(1);
        ++quants;
    }
    ASSERT_TRUE(BlueSees(*walker)) << "into view, at " << walker->GetPosition().x << " after " << quants
                                   << " quants, game time " << GetGameTime();
    EXPECT_LT(walker->GetPosition().x, 2650.0f) << "not before he was within sight range";
    EXPECT_TRUE(walker->Reveal().IsSeenBy(0));
    EXPECT_GT(walker->Reveal().entries[0].observers, 0);

    // Out of sight at once: the last sensor to lose him sets the deadline.
    const Vector3 away(6000, 1400, walker->GetPosition().z);
    const int before = quants;
    while (quants == before || (BlueSees(*walker) && quants < 50 * 70)) {
        QuantHeldAt(*walker, away);
        ++quants;
    }
    ASSERT_FALSE(BlueSees(*walker));
    const int32_t until = walker->Reveal().entries[0].revealUntil;
    EXPECT_GT(until, GetGameTime()) << "the visible table keeps him shown";
    EXPECT_TRUE(walker->Reveal().IsSeenBy(0));
    while (GetGameTime() <= until + 100)
        QuantHeldAt(*walker, away);
    walker->Reveal().Update();
    EXPECT_EQ(walker->Reveal().entries[0].observers, 0) << "no sensor of his enemies sees him";
    EXPECT_FALSE(walker->Reveal().IsSeenBy(0));
}

// A blue soldier whose brain holds the walker as the one who attacked him
// (the enemy it keeps while he is out of sight) shows him no longer than
// the sensors' reveal time.
TEST_F(ShippedFog, AnEnemyHeldByABrainIsShownNoLongerThanTheRevealTime)
{
    StartDemo();
    // The mission's strike flies over Red at the first wave and would see him.
    if (eGameEntity* aircraft = Scene::FindEntityById(0x80F0))
        aircraft->Destroy(0);
    // The truck's passengers, out of the truck by then, stand where the
    // walker ends up: only the blue soldier holding him is to decide.
    for (uint16_t id : {0x80E6, 0x80E7})
        if (eActor* passenger = Unit(id))
            passenger->GetSensor().Switch(false);
    // Nor the manned truck gun's sight, which reaches him as well.
    if (eActor* gun = Unit(0x8011))
        gun->GetSensor().Switch(false);
    // Nor the red squad, in the blue soldiers' sight by then.
    SetRedSquadAside();
    ASSERT_TRUE(WaitOutTheStartReload());
    Scene::SetFogOption(1);
    eActor* walker = Unit(kWalker);
    ASSERT_NE(walker, nullptr);
    eActor* blue = Unit(kBlue[0]);
    ASSERT_NE(blue, nullptr);
    const float z = walker->GetPosition().z;
    walker->Placement().T = Vector3(1500, 1400, z);
    walker->UpdatePlacementAll();
    int quants = 0;
    while (!BlueSees(*walker) && quants < 50 * 10) {
        RunQuants(1);
        ++quants;
    }
    ASSERT_TRUE(BlueSees(*walker));
    blue->GetSensor().SetExternal(walker);
    // His brain takes it at its next update, run by his sensor's next pulse.
    const int32_t pulseAt = blue->GetSensor().nextPulse;
    for (int wait = 0; blue->GetSensor().nextPulse == pulseAt && wait < 50; ++wait)
        RunQuants(1);
    ASSERT_NE(blue->GetSensor().nextPulse, pulseAt) << "his sensor pulsed";
    ASSERT_NE(blue->GetSensor().GetExternal(), nullptr) << "the attack alert is held";
    const Actor::eHumanBrain* mind = Actor::HumanBrainOf(blue);
    ASSERT_NE(mind, nullptr);
    ASSERT_NE(mind->GetEnemy(), nullptr);
    ASSERT_EQ(mind->GetEnemy()->actor, walker) << "his brain's enemy";

    const Vector3 away(6000, 1400, z);
    const int before = quants;
    while (quants == before || (BlueSees(*walker) && quants < 50 * 30)) {
        QuantHeldAt(*walker, away);
        ++quants;
    }
    ASSERT_FALSE(BlueSees(*walker));
    const int32_t until = walker->Reveal().entries[0].revealUntil;
    EXPECT_GT(until, GetGameTime());
    while (GetGameTime() <= until + 100)
        QuantHeldAt(*walker, away);
    walker->Reveal().Update();
    EXPECT_EQ(walker->Reveal().entries[0].observers, 0);
    EXPECT_EQ(mind->GetEnemy() ? mind->GetEnemy()->actor : nullptr, walker) << "still held";
    EXPECT_FALSE(walker->Reveal().IsSeenBy(0)) << "held as enemy, yet out of sight past " << until;
}

// "fog_in_zone" off lifts the fog over the village as if a blue unit looked
// at it; on lets it fall back, and the next rebuilds keep either state.
TEST_F(ShippedFog, AZoneTheScriptRevealsShowsWhatStandsInIt)
{
    StartDemo();
    Scene::SetFogOption(1);
    eActor* red = Unit(kRed[0]);
    ASSERT_NE(red, nullptr);
    red->Placement().T = Vector3(1160, 1730, red->GetPosition().z);
    RunQuants(15);
    ASSERT_TRUE(red->IsInFog()) << "no blue unit sees the village";
    auto run = [](const char* enable) {
        std::unique_ptr<Helper::eCommand> command(Helper::CreateCommand("fog_in_zone", 0));
        eSDLReader reader(eSDLSource{std::string("{zone \"village\"} {enable \"") + enable + "\"}"});
        DDA::Load(*command, reader);
        Helper::eScriptContext context;
        command->Execute(context);
    };
    run("off");
    run("off");
    const auto areas = [] {
        return std::count_if(Visibility::eSectorFog::Sectors().begin(), Visibility::eSectorFog::Sectors().end(),
                             [](const Visibility::eSectorFog* s) { return s->GetKind() == Visibility::eSectorFog::KindArea; });
    };
    EXPECT_EQ(areas(), 1) << "twice off adds one area";
    RunQuants(15);
    EXPECT_FALSE(red->IsInFog());
    run("on");
    RunQuants(15);
    EXPECT_EQ(areas(), 0);
    EXPECT_TRUE(red->IsInFog());

    TestSupport::LogCapture log;
    std::unique_ptr<Helper::eCommand> unknown(Helper::CreateCommand("fog_in_zone", 0));
    eSDLReader reader(eSDLSource{"{zone \"nowhere\"} {enable \"off\"}"});
    DDA::Load(*unknown, reader);
    Helper::eScriptContext context;
    unknown->Execute(context);
    EXPECT_TRUE(log.Contains("Unknown zone nowhere"));
}

// The fog's look from a mounted gun's sector leaves the gun's carrier and crew
// out of the grid, as the gun's sensor does: a crate ringed by a wall stamped
// as the truck's shape is shown by the gun; as the house's shape the same
// ring hides it from every unit.
TEST_F(ShippedFog, AMountedGunsSectorShowsWhatOnlyItsCarrierHides)
{
    StartDemo();
    Scene::SetFogOption(1);
    RunQuants(15);
    eActor* gun = Unit(0x8011);
    ASSERT_NE(gun, nullptr);
    eGameEntity* carrier = gun->GetCarrier();
    ASSERT_NE(carrier, nullptr);
    Entity::eVisibilityPatch* patch = carrier->GetVisibilityPatch();
    ASSERT_TRUE(patch && patch->placed) << "the standing truck stamps its shape";
    const Visibility::eSectorVisor* sector = nullptr;
    for (const Visibility::eSectorFog* s : Visibility::eSectorFog::Sectors())
        if (s->GetKind() == Visibility::eSectorFog::KindVisor &&
            static_cast<const Visibility::eSectorVisor*>(s)->unit.Get() == gun)
            sector = static_cast<const Visibility::eSectorVisor*>(s);
    ASSERT_NE(sector, nullptr) << "the gun reveals the fog";
    // A crate in the gun's sector, 15 to 30 m off, in its sight once its
    // truck and crew are out of the grid (in it, the truck round the gun's
    // eye hid every such spot from the fog's look).
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    eGameEntity* crate = nullptr;
    eGridNode spot;
    for (int r = 22; r <= 42 && !crate; r += 4)
        for (int a = 0; a < 16 && !crate; ++a) {
            const float angle = float(a) * 0.3926991f;
            spot = map.NearestNode(Vector3(sector->centre.x + 7.0f * float(r) * std::cos(angle),
                                           sector->centre.y + 7.0f * float(r) * std::sin(angle), 0.0f));
            const float x = map.OriginX() + 7.0f * float(spot.cx), y = map.OriginY() + 7.0f * float(spot.cy);
            const Vector3 top(x, y, map.GroundHeight(spot.cx, spot.cy) + 10.0f);
            bool clear = false;
            {
                Visibility::eLiftScope mounts;
                mounts.LiftMounts(*gun, gun->GetVisibilityPatch());
                clear = Visibility::LineClear(sector->centre, top, sector->uncover);
            }
            if (!map.Contains(spot.cx, spot.cy) || !sector->Contains(top) || !clear)
                continue;
            crate = dynamic_cast<eGameEntity*>(eEntitySpawn("crate").SetPosition2(x, y).Spawn());
            if (crate && Visibility::eSectorFog::IsEntityHidden(*crate)) {
                crate->Destroy(0);
                crate = nullptr;
            }
        }
    ASSERT_NE(crate, nullptr) << "a spot the gun sees";
    // A ring of cells above every eye round it, as the shape of one entity.
    const auto ring = [&](Entity::eVisibilityPatch& into) {
        VisibilityPatch::Raise(into);
        into.cells.clear();
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx || dy) {
                    Entity::eVisibilityPatch::eCell cell;
                    cell.cx = spot.cx + dx;
                    cell.cy = spot.cy + dy;
                    cell.level = 255;
                    cell.kind = 1;
                    into.cells.push_back(cell);
                }
        into.x0 = spot.cx - 1;
        into.x1 = spot.cx + 1;
        into.y0 = spot.cy - 1;
        into.y1 = spot.cy + 1;
        VisibilityPatch::Lower(into);
    };
    ring(*patch);
    EXPECT_FALSE(Visibility::eSectorFog::IsEntityHidden(*crate)) << "the gun sees past its own truck";
    EXPECT_TRUE(patch->placed && !patch->lifted);
    // The same ring as the house's shape hides the crate from everyone.
    eGameEntity* house = Scene::FindEntityById(0x800a);
    ASSERT_NE(house, nullptr);
    Entity::eVisibilityPatch* other = house->GetVisibilityPatch();
    ASSERT_TRUE(other && other->placed);
    VisibilityPatch::Raise(*patch);
    patch->cells.clear();
    VisibilityPatch::Lower(*patch);
    ring(*other);
    EXPECT_TRUE(Visibility::eSectorFog::IsEntityHidden(*crate));
}
