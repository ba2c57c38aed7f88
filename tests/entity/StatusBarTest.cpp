// The status bar's fraction and colour rules, its shared sprite's count, and
// the vitality that shows it after a hit.
#include "entity/eStatusBar.h"

#include "GameEntityFixture.h"
#include "entity/eBurning.h"

#include <cmath>
#include <vector>

namespace {

using GameEntityTest::eFixture;

TEST(StatusBar, FractionAndColour)
{
    struct Case
    {
        float fraction, visible;
        uint32_t colour;
    };
    const Case cases[] = {
        {0.01f, 0.07f, eStatusBar::kRed},    {0.004f, 0.004f, eStatusBar::kRed}, {-1.0f, 0.0f, eStatusBar::kRed},
        {std::nanf(""), 0.0f, eStatusBar::kRed}, {0.29f, 0.29f, eStatusBar::kRed}, {0.3f, 0.3f, eStatusBar::kYellow},
        {0.59f, 0.59f, eStatusBar::kYellow}, {0.6f, 0.6f, eStatusBar::kGreen},  {3.0f, 1.0f, eStatusBar::kGreen},
    };
    for (const Case& c : cases) {
        const float visible = eStatusBar::VisibleFraction(c.fraction);
        EXPECT_FLOAT_EQ(visible, c.visible) << c.fraction;
        EXPECT_EQ(eStatusBar::ColourOf(visible), c.colour) << c.fraction;
    }
    EXPECT_EQ(eStatusBar::kRed, 0xFFD80D0Du) << "216, 13, 13";
    EXPECT_EQ(eStatusBar::kYellow, 0xFFD8CF31u) << "216, 207, 49";
}

struct Vitality : eFixture
{
    void SetUp() override
    {
        eFixture::SetUp();
        Entity::RegisterBurningAndVitality();
        eQuantControl::Instance().SetGameTime(5000);
    }
    void TearDown() override
    {
        Actor::VitalityServices() = Actor::eVitalityServices();
        eFixture::TearDown();
    }
    eRefPtr<eGameEntity> Soldier(const char* health = "{Health 50}")
    {
        const eGameEntity* prototype = Define("soldier" + std::to_string(++soldiers),
                                              std::string("{game_entity\n {Extender \"vitality\" ") + health + "}\n}\n");
        return Make(*prototype);
    }
    int soldiers = 0;
};

TEST_F(Vitality, TheSpriteIsCountedByEveryGameEntity)
{
    const int before = eStatusBar::SpriteReferences();
    {
        eGameEntity a, b;
        EXPECT_EQ(eStatusBar::SpriteReferences(), before + 2);
    }
    EXPECT_EQ(eStatusBar::SpriteReferences(), before);
    // Up to the 65534th reference; the 65535th is the overflow.
    std::vector<eSprite*> held;
    for (int i = before; i < 65534; ++i)
        held.push_back(eStatusBar::AcquireSprite());
    EXPECT_FATAL(eStatusBar::AcquireSprite(), "Reference count overflow");
    EXPECT_EQ(eStatusBar::SpriteReferences(), 65534);
    for (size_t i = 0; i < held.size(); ++i)
        eStatusBar::ReleaseSprite();
    EXPECT_EQ(eStatusBar::SpriteReferences(), before);
}

TEST_F(Vitality, HealthFallsBelowZeroButNeverRisesAboveTheMaximum)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(soldier.Get());
    ASSERT_NE(vitality, nullptr);
    EXPECT_FLOAT_EQ(vitality->GetMaxHealth(), 50.0f);
    EXPECT_FLOAT_EQ(vitality->GetHealth(), 50.0f);
    vitality->SetHealth(-30.0f);
    EXPECT_FLOAT_EQ(vitality->GetHealth(), -30.0f) << "an overkill is kept: later hits read how far";
    vitality->SetHealth(80.0f);
    EXPECT_FLOAT_EQ(vitality->GetHealth(), 50.0f);
    vitality->SetMaxHealth(0.0f);
    EXPECT_FLOAT_EQ(vitality->GetMaxHealth(), 0.00001f) << "a ratio never divides by 0";
    EXPECT_FATAL(Soldier("{Health 0}"), "Health must be above 0");
}

TEST_F(Vitality, AHitShowsTheBarForOnePointSevenSeconds)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(soldier.Get());
    EXPECT_FALSE(vitality->Wants(eGameEntity::EventRender)) << "no draw before a hit";
    soldier->NotifyExtenders(13);
    EXPECT_EQ(soldier->GetStatusBar().GetDeadline(), 6700);
    EXPECT_TRUE(vitality->Wants(eGameEntity::EventRender));
    EXPECT_TRUE(soldier->GetExtenders().Wants(eGameEntity::EventRender)) << "the list takes the change";
}

TEST_F(Vitality, KnockDownAndKillWithThePersonageRule)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(soldier.Get());
    vitality->SetKnockedDown(true);
    EXPECT_EQ(vitality->GetState(), 0x2u);
    vitality->SetKnockedDown(false);

    bool personage = true;
    static bool* s_personage = nullptr;
    s_personage = &personage;
    Actor::VitalityServices().downedInstead = [](const eGameEntity&) { return *s_personage; };
    vitality->Kill();
    EXPECT_FALSE(vitality->IsDead()) << "a personage is downed";
    EXPECT_EQ(vitality->GetState(), 0x6u);
    personage = false;
    vitality->Kill();
    EXPECT_TRUE(vitality->IsDead());
}

} // namespace
