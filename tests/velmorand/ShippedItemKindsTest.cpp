// The item kinds the game ships, read by the engine's game data load: every
// file a kind, the "from" kinds with what their pattern gives them, and a
// release and load again (a mod change) leaving the same kinds, not twice as
// many, with their serial numbers counted from 0 again.
#include "app/velmorand/eEngineStart.h"
#include "app/velmorand/eStartupTable.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "data/eSDLReader.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eStuffBullet.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eWeaponDamageCurve.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Joins name and serial with '#' in registry order, so comparing two of these lists catches a kind
// that was doubled, dropped, moved or numbered differently. The entries are strings, so a list
// stays usable after the kinds it was made from are released.
std::vector<std::string> KindNames()
{
    std::vector<std::string> names;
    for (const eStuff* kind : Stuff::Registered())
        names.push_back(kind->GetName() + "#" + std::to_string(kind->serial));
    return names;
}

eTags Words(const char* text)
{
    eTags words;
    words.Parse(text, ' ');
    return words;
}

// Searches by tags split at the spaces. The string overload of Stuff::FindStuff, also used below,
// is a separate way in, and the test checks that both reach the same kinds.
eStuff* Find(const char* text)
{
    eTags words;
    words.Parse(text, ' ');
    return Stuff::FindStuffMatching(words, true);
}

} // namespace

TEST(ShippedItemKinds, LoadWithTheGameDataAndAgainAfterARelease)
{
    Velmorand::RunStartupRegistrations();
    IO::Repository::Reset();
    const std::filesystem::path root = std::filesystem::path(TARRINE_SOURCE_DIR) / "data/resource";
    IO::MountFolder(root.string(), "resource/");

    // Set up before the load and kept to the end, so the checks below can read what the load, the
    // reload and the release write.
    TestSupport::LogCapture log;
    Velmorand::LoadGameData();
    const std::vector<std::string> first = KindNames();
    // Every file but ".presets" and the state records is one kind.
    size_t files = 0;
    // Each test adds 1 or 0 to the count. ".presets" has to be compared as a whole file name:
    // std::filesystem treats a name with only a leading dot as having no extension.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "set/stuff"))
        files += entry.is_regular_file() && entry.path().filename() != ".presets" && entry.path().extension() != ".fsm";
    EXPECT_EQ(first.size(), files);

    eStuff* frag = Find("frag grenade");
    ASSERT_NE(frag, nullptr);
    ASSERT_TRUE(frag->throwable);
    // 35 * 20 = 700 in the stored unit; the angle below is 45 degrees in radians, about 0.785.
    EXPECT_FLOAT_EQ(frag->throwable->range, 35.0f * 20.0f) << "its own range over the pattern's";
    EXPECT_FLOAT_EQ(frag->throwable->startAngle, 45.0f * 0.017453292f) << "the pattern's angle";
    ASSERT_TRUE(frag->special);
    EXPECT_EQ(frag->special->mode, Stuff::eSpecial::ModeDetonate);
    // An ASSERT, because the next line indexes the first element.
    ASSERT_EQ(frag->damages.size(), 1u);
    EXPECT_EQ(frag->damages[0]->Kind(), Damage::TypeBlastwave);
    EXPECT_FLOAT_EQ(frag->GetPossibleDamageRadius(), 160.0f);
    EXPECT_TRUE(frag->allTags.Contains(eTag("demo"))) << "the folder's presets";
    eStuff* incendiary = Find("incendiary");
    ASSERT_NE(incendiary, nullptr);
    ASSERT_EQ(incendiary->damages.size(), 1u);
    EXPECT_EQ(incendiary->damages[0]->Kind(), Damage::TypeFire);
    EXPECT_EQ(Stuff::FindStuff(std::string("grenade")), frag) << "the first kind holding the word, the pattern hidden";
    eStuff* canteen = Find("canteen");
    ASSERT_NE(canteen, nullptr);
    EXPECT_EQ(canteen->filling.Join(' '), "water");
    EXPECT_EQ(canteen->fillingAmount, 10);
    EXPECT_EQ(Find("rifle")->inventory.fsm->pick, eTag("pick-item"));
    EXPECT_NE(Find("dummy_checker"), nullptr);

    // The rifle fires the cartridges its filling names, with a set of its
    // own for armour-piercing rounds.
    const auto* rifle = eStuffWeaponBullet::FromStuff(Find("rifle"));
    ASSERT_NE(rifle, nullptr);
    EXPECT_TRUE(rifle->IsKind("weapon_bullet"));
    EXPECT_EQ(rifle->calibre, 9.0f) << "from the filling \"bullet9 ammo\"";
    // Parameter sets are told apart by address: the plain cartridge words give the default set
    // itself, and adding "ap" gives another one.
    const auto* plain = rifle->GetBulletParams(Words("bullet9 ammo"));
    const auto* ap = rifle->GetBulletParams(Words("bullet9 ammo ap"));
    EXPECT_EQ(plain, &rifle->GetDefaultParams());
    EXPECT_NE(ap, plain);
    EXPECT_FLOAT_EQ(plain->aimRange, 300.0f * 20.0f);
    // The armour-piercing set has its own aim range, 250 * 20 = 5000 against 6000, and its own
    // damage, but shares the maximum range of 16000.
    EXPECT_FLOAT_EQ(ap->aimRange, 250.0f * 20.0f);
    EXPECT_FLOAT_EQ(ap->maxRange, 800.0f * 20.0f) << "the default's value when the block began";
    EXPECT_FLOAT_EQ(plain->projectileDamage, 50.0f);
    EXPECT_FLOAT_EQ(ap->projectileDamage, 80.0f);
    // If the curve were missing, both sides could be null and still compare equal; the next check
    // rules that out.
    EXPECT_EQ(plain->curve, eWeaponDamageCurves::Find(eTag("rifle")));
    EXPECT_NE(plain->curve, nullptr);
    EXPECT_FALSE(plain->spreading.radiusTable.IsEmpty());
    EXPECT_EQ(rifle->fireSound, "weapon/shot/rifle");
    EXPECT_EQ(rifle->reloadSound, "weapon/reload/rifle");
    // The field holds a bare name, so the folder and extension are added here: "weapon/shot/rifle"
    // becomes "/sound/weapon/shot/rifle.wav".
    EXPECT_TRUE(eSDLReader::FileExists("/sound/" + rifle->fireSound + ".wav"));
    EXPECT_TRUE(eSDLReader::FileExists("/sound/" + rifle->reloadSound + ".wav"));
    EXPECT_NE(plain->GetCursor(), nullptr);
    EXPECT_EQ(ap->GetCursor(), plain->GetCursor());
    const auto* cartridges = eStuffBullet::FromStuff(Find("9mm ammo"));
    ASSERT_NE(cartridges, nullptr);
    EXPECT_EQ(Stuff::FindStuff(std::string("bullet9 ammo")), cartridges);
    EXPECT_NE(cartridges->GetTraceSprite(), nullptr);
    EXPECT_FLOAT_EQ(cartridges->traceLength, 60.0f);
    const auto* hand = eStuffWeapon::FromStuff(Find("thrower hand"));
    ASSERT_NE(hand, nullptr);
    EXPECT_TRUE(hand->IsKind("weapon_throwing"));
    // The range asked for depends on the item passed in: 700 for this grenade.
    EXPECT_EQ(hand->GetRange(frag), frag->throwable->range) << "a throw reaches as far as the grenade flies";
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        EXPECT_NE(line.channel, 2) << line.text;

    // Kind pointers taken above are not used from here on; the rifle is looked up afresh.
    Velmorand::ReloadGameData();
    EXPECT_EQ(KindNames(), first);
    EXPECT_EQ(Find("rifle")->inventory.fsm->pick, eTag("pick-item"));
    Velmorand::ReleaseGameData();
    EXPECT_TRUE(Stuff::Registered().empty());
    // Searches everything captured since the first load, including the lines of the reload and the
    // release.
    for (const char* text : {"(eStuff", "(eDamage", "not found"})
        EXPECT_FALSE(log.Contains(text)) << text;
    // The game data is already released at this point; the start-up table follows, and the
    // repository goes last.
    Velmorand::RunStartupReleases();
    IO::Repository::Reset();
}
