// Gunfire is heard in the running demo: a rifle's shot sound carries the
// shot signal 100 m from the shooter, and a bullet striking a soldier
// raises the hit signal 30 m round him, so the sensors about keep a record
// of the shooter and of the struck one.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eShooters.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

constexpr float kShotRange = 100.0f * 20.0f;
constexpr float kHitRange = 30.0f * 20.0f;

class ShippedGunfireSignals : public SceneTest::eShippedFixture
{
protected:
    static float Planar(const eActor& a, const eActor& b)
    {
        return std::hypot(a.GetPosition().x - b.GetPosition().x, a.GetPosition().y - b.GetPosition().y);
    }
    static int Shots(const eActor& actor)
    {
        Actor::eWeapon* weapon = actor.GetWeaponry().GetCurrentWeapon();
        return weapon ? weapon->GetShooter().shotCount : 0;
    }
    // The sensors that took the source in at this quant's time, by the field
    // a signal sets (shots: the time of the shot; hits: the time of the threat).
    static int Heard(const eActor& source, float range, bool threat, int* beyond)
    {
        const int32_t now = GetGameTime();
        int heard = 0;
        for (const auto& [id, listener] : Scene::ActorsById()) {
            if (!listener || listener == &source)
                continue;
            const Actor::eSensorSubject* record = listener->GetSensor().FindSubject(&source);
            if (!record || (threat ? record->threatTime : record->shotTime) != now)
                continue;
            if (Planar(*listener, source) <= range + 40.0f)
                ++heard;
            else if (beyond)
                ++*beyond;
        }
        return heard;
    }
};

} // namespace

TEST_F(ShippedGunfireSignals, TheFirstShotOfTheBattleIsHeardByTheSoldiersWithinAHundredMetres)
{
    StartDemo();
    std::map<uint16_t, int> shots;
    for (const auto& [id, actor] : Scene::ActorsById())
        shots[id] = actor ? Shots(*actor) : 0;
    const eActor* shooter = nullptr;
    int quant = 0;
    for (; quant < 4000 && !shooter; ++quant) {
        RunQuants(1);
        for (const auto& [id, actor] : Scene::ActorsById())
            if (actor && Shots(*actor) > shots[id] && !shooter)
                shooter = actor;
    }
    ASSERT_NE(shooter, nullptr) << "nobody fired";
    int beyond = 0;
    EXPECT_GT(Heard(*shooter, kShotRange, false, &beyond), 0)
        << "no sensor heard shooter " << shooter->GetActorId() << " at quant " << quant;
    EXPECT_EQ(beyond, 0) << "heard farther than the shot carries";
    Scene::Manager()->Unload();
}

// The hit a bullet raises on a red rifleman set down 10 m from the blue
// squad: the blue soldiers within their threat zone take him for a threat
// at once.
TEST_F(ShippedGunfireSignals, ABulletStrikingASoldierIsHeardAsAHitByTheSoldiersAroundHim)
{
    StartDemo();
    RunQuants(5);
    eActor* red = eActor::Cast(Scene::FindEntityById(0x8003));
    eActor* blue = eActor::Cast(Scene::FindEntityById(0x8000));
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    const Vector3 beside = blue->GetPosition() + Vector3(200.0f, 0.0f, 0.0f);
    red->SetTransform(&beside, nullptr);
    RunQuants(1);
    Interaction::eInfo info(red);
    info.SetPosition(red->GetPosition() + Vector3(0.0f, 0.0f, 10.0f));
    info.RaiseFixedEvent(Interaction::FixedBulletHit);
    int beyond = 0;
    EXPECT_GT(Heard(*red, 20.0f * 20.0f, true, &beyond), 0) << "no blue soldier beside him took the hit in";
    EXPECT_EQ(beyond, 0) << "a threat beyond the soldiers' threat zones";
    Scene::Manager()->Unload();
}
