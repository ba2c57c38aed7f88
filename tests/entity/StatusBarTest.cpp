// The status bar's fraction and colour rules, its shared sprite's count, and
// the vitality that shows it after a hit.
#include "entity/eStatusBar.h"

#include "GameEntityFixture.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eBurning.h"
#include "units/eVitalityExtender.h"
#include "io/eIOStreamMemory.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using GameEntityTest::eFixture;

// Follows the status bar from a raw health ratio to what is drawn. The first test feeds fractions
// through two pure functions, the visible length and then the colour of that length. The others
// run in the Vitality fixture, which builds soldiers from definition text, fetches their vitality
// extender and drives it by health, notifications and kills. The game clock set in SetUp decides
// the bar's deadline, and the sprite count is shared by all entities, so it is compared with its
// value at the start of the test. The last test passes a wounded or dead soldier through writer
// and reader.
TEST(StatusBar, FractionAndColour)
{
    struct Case
    {
        float fraction, visible;
        uint32_t colour;
    };
    // The rows sit on the edges of the rules: 0.01 is lifted to the visible minimum 0.07 while
    // 0.004 stays as it is, negative and NaN input become 0, and 3.0 is cut to 1. The colour
    // limits belong to the upper band, so exactly 0.3 is yellow and exactly 0.6 is green.
    const Case cases[] = {
        {0.01f, 0.07f, eStatusBar::kRed},    {0.004f, 0.004f, eStatusBar::kRed}, {-1.0f, 0.0f, eStatusBar::kRed},
        {std::nanf(""), 0.0f, eStatusBar::kRed}, {0.29f, 0.29f, eStatusBar::kRed}, {0.3f, 0.3f, eStatusBar::kYellow},
        {0.59f, 0.59f, eStatusBar::kYellow}, {0.6f, 0.6f, eStatusBar::kGreen},  {3.0f, 1.0f, eStatusBar::kGreen},
    };
    for (const Case& c : cases) {
        // The colour is taken from the visible fraction and not the raw one, so NaN reaches
        // ColourOf as 0 and gives red.
        const float visible = eStatusBar::VisibleFraction(c.fraction);
        EXPECT_FLOAT_EQ(visible, c.visible) << c.fraction;
        EXPECT_EQ(eStatusBar::ColourOf(visible), c.colour) << c.fraction;
    }
    // The literals pin the byte order as well as the shade: FF alpha on top, then D8 = 216 red, 0D
    // = 13 green and 0D = 13 blue.
    EXPECT_EQ(eStatusBar::kRed, 0xFFD80D0Du) << "216, 13, 13";
    EXPECT_EQ(eStatusBar::kYellow, 0xFFD8CF31u) << "216, 207, 49";
}

struct Vitality : eFixture
{
    void SetUp() override
    {
        eFixture::SetUp();
        Entity::RegisterBurning();
        Actor::RegisterVitality();
        // A known clock makes the deadline a fixed number: 5000 plus the bar's 1700 milliseconds
        // is 6700.
        eQuantControl::Instance().SetGameTime(5000);
    }
    void TearDown() override
    {
        // The services outlive a test, and one test installs a hook that reads its own local
        // variable. Putting the defaults back keeps that hook from being called after the variable
        // is gone.
        Actor::VitalityServices() = Actor::eVitalityServices();
        eFixture::TearDown();
    }
    // Reads a new prototype and returns an instance of it. The health text is pasted into the
    // definition unchanged, so a caller can also pass a block that must be refused, such as
    // "{Health 0}".
    eRefPtr<eGameEntity> Soldier(const char* health = "{Health 50}")
    {
        const eGameEntity* prototype = Define("soldier" + std::to_string(++soldiers),
                                              std::string("{game_entity\n {Extender \"vitality\" ") + health + "}\n}\n");
        return Make(*prototype);
    }
    // Raised before each definition so that every call in a test gets its own name: soldier1,
    // soldier2 and so on.
    int soldiers = 0;
};

TEST_F(Vitality, TheSpriteIsCountedByEveryGameEntity)
{
    const int before = eStatusBar::SpriteReferences();
    {
        // Each entity takes one reference when built and gives it back at the end of the scope.
        eGameEntity a, b;
        EXPECT_EQ(eStatusBar::SpriteReferences(), before + 2);
    }
    EXPECT_EQ(eStatusBar::SpriteReferences(), before);
    // Up to the 65534th reference; the 65535th is the overflow.
    std::vector<eSprite*> held;
    // Starting from the current count makes the total end at exactly 65534: with 3 references
    // already held, the loop takes 65531 more.
    for (int i = before; i < 65534; ++i)
        held.push_back(eStatusBar::AcquireSprite());
    EXPECT_FATAL(eStatusBar::AcquireSprite(), "Reference count overflow");
    // The refused acquire must not have changed the count, or the releases below would not return
    // to the starting value.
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
    // Only the upper side is clamped: -30 is stored as given, while 80 below is cut to the maximum
    // of 50.
    vitality->SetHealth(-30.0f);
    EXPECT_FLOAT_EQ(vitality->GetHealth(), -30.0f) << "an overkill is kept: later hits read how far";
    vitality->SetHealth(80.0f);
    EXPECT_FLOAT_EQ(vitality->GetHealth(), 50.0f);
    // SetMaxHealth lifts 0 to a tiny positive value, but a definition that says 0 is a fatal
    // error, as the last line shows.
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
    // The hook has no capture, so it reaches the local flag through a static pointer and sees its
    // later change to false.
    static bool* s_personage = nullptr;
    s_personage = &personage;
    Actor::VitalityServices().downedInstead = [](const eGameEntity&) { return *s_personage; };
    vitality->Kill();
    EXPECT_FALSE(vitality->IsDead()) << "a personage is downed";
    // The kill was turned into a downing: 0x2, the knocked-down bit cleared just above, is set
    // again together with 0x4, and the soldier is not dead.
    EXPECT_EQ(vitality->GetState(), 0x6u);
    personage = false;
    vitality->Kill();
    EXPECT_TRUE(vitality->IsDead());
}

} // namespace

namespace {

// A saved soldier keeps its wounds and its death: the health and the state
// are written where they differ and read back without a report; a soldier
// as its definition made it writes nothing.
TEST_F(Vitality, ASavedWoundAndDeathComeBackFromTheSave)
{
    const eGameEntity* prototype = Define("saved_soldier", "{game_entity\n {Extender \"vitality\" {Health 50}}\n}\n");
    const Entity::eExtender* reference = prototype->FindExtender(eTag("vitality"));
    // Returns the text one extender writes compared with a reference; a null reference makes it
    // write everything. The writer is closed before the bytes are taken from the stream.
    auto write = [&](Actor::eVitalityExtender& vitality, const Entity::eExtender* against) {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        vitality.Save(writer, against);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    eRefPtr<eGameEntity> fresh = Make(*prototype);
    EXPECT_EQ(write(*Actor::eVitalityExtender::OfEntity(fresh.Get()), reference), "");

    struct Row
    {
        float health;
        bool dead;
        bool knockedDown;
    };
    for (const Row& row : {Row{-30.0f, true, false}, Row{12.5f, false, true}, Row{-1.0e6f, true, true}}) {
        eRefPtr<eGameEntity> soldier = Make(*prototype);
        Actor::eVitalityExtender& vitality = *Actor::eVitalityExtender::OfEntity(soldier.Get());
        vitality.SetHealth(row.health);
        if (row.dead)
            vitality.Kill();
        // Set after Kill, so the row's value is the final one whatever the kill did to the
        // knocked-down state.
        vitality.SetKnockedDown(row.knockedDown);
        for (const Entity::eExtender* against : {reference, static_cast<const Entity::eExtender*>(nullptr)}) {
            const std::string saved = write(vitality, against);
            EXPECT_NE(saved.find("{current "), std::string::npos) << saved;
            EXPECT_NE(saved.find("{state "), std::string::npos) << saved;
            // The maximum equals the prototype's 50, so it is written only when there is no
            // reference to compare with.
            EXPECT_EQ(saved.find("Health") != std::string::npos, against == nullptr) << saved;
            // The reader's target starts as a plain instance, so when "Health" was left out its
            // maximum of 50 comes from the prototype.
            eRefPtr<eGameEntity> loaded = Make(*prototype);
            Actor::eVitalityExtender& back = *Actor::eVitalityExtender::OfEntity(loaded.Get());
            eSDLReader reader(eSDLSource{saved});
            back.Load(reader);
            EXPECT_FLOAT_EQ(back.GetMaxHealth(), 50.0f) << saved;
            EXPECT_FLOAT_EQ(back.GetHealth(), row.health) << saved;
            EXPECT_EQ(back.IsDead(), row.dead) << saved;
            EXPECT_EQ(back.IsKnockedDown(), row.knockedDown) << saved;
        }
    }
    eRefPtr<eGameEntity> broken = Make(*prototype);
    // The first block is a known one and is accepted; the unknown second one must stop the load.
    eSDLReader reader(eSDLSource{"{current 1} {courage 2}"});
    EXPECT_FATAL(Actor::eVitalityExtender::OfEntity(broken.Get())->Load(reader), "unexpected token");
}

} // namespace
