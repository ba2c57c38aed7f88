// The item kinds the game ships, read by the engine's game data load: every
// file a kind, the "from" kinds with what their pattern gives them, and a
// release and load again (a mod change) leaving the same kinds, not twice as
// many, with their serial numbers counted from 0 again.
#include "app/velmorand/eEngineStart.h"
#include "app/velmorand/eStartupTable.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "units/inventory/eStuff.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> KindNames()
{
    std::vector<std::string> names;
    for (const eStuff* kind : Stuff::Registered())
        names.push_back(kind->GetName() + "#" + std::to_string(kind->serial));
    return names;
}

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

    TestSupport::LogCapture log;
    Velmorand::LoadGameData();
    const std::vector<std::string> first = KindNames();
    // Every file but ".presets" and the state records is one kind.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "set/stuff"))
        files += entry.is_regular_file() && entry.path().filename() != ".presets" && entry.path().extension() != ".fsm";
    EXPECT_EQ(first.size(), files);

    eStuff* frag = Find("frag grenade");
    ASSERT_NE(frag, nullptr);
    ASSERT_TRUE(frag->throwable);
    EXPECT_FLOAT_EQ(frag->throwable->range, 35.0f * 20.0f) << "its own range over the pattern's";
    EXPECT_FLOAT_EQ(frag->throwable->startAngle, 45.0f * 0.017453292f) << "the pattern's angle";
    ASSERT_TRUE(frag->special);
    EXPECT_EQ(frag->special->mode, Stuff::eSpecial::ModeDetonate);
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

    Velmorand::ReloadGameData();
    EXPECT_EQ(KindNames(), first);
    EXPECT_EQ(Find("rifle")->inventory.fsm->pick, eTag("pick-item"));
    Velmorand::ReleaseGameData();
    EXPECT_TRUE(Stuff::Registered().empty());
    for (const char* text : {"(eStuff", "(eDamage", "not found"})
        EXPECT_FALSE(log.Contains(text)) << text;
    Velmorand::RunStartupReleases();
    IO::Repository::Reset();
}
