// Item kinds: names from file names, lookups by word subsets, what "from"
// copies, the state records, specials and throws, and every data error with
// its file and line.
#include "tests/units/StuffTestSupport.h"

#include "entity/interaction/eDamageEffectDesc.h"
#include "render/sprites/eSprite.h"
#include "units/weapons/eStuffKinds.h"
#include "units/weapons/eStuffWeaponBullet.h"

#include <cmath>

using namespace StuffTest;

namespace {

// The trailing underscore keeps the fixture's name apart from the Stuff namespace, whose functions
// the tests below call by qualified name.
class Stuff_ : public eStuffFixture
{
};

// Keeps the order of the list it is given, so comparing its result with Stuff::Registered() checks
// registry order as well as content.
std::vector<std::string> Names(const std::vector<eStuff*>& kinds)
{
    std::vector<std::string> names;
    for (const eStuff* kind : kinds)
        names.push_back(kind->GetName());
    return names;
}

} // namespace

TEST_F(Stuff_, FileNamesGiveTheirWords)
{
    // Folders are dropped and each dot in the last path part separates two words. Words form a
    // set, so "x.x" gives a single "x".
    const struct
    {
        const char* path;
        const char* words;
    } cases[] = {
        {"/set/stuff/a.b.c", "a b c"},
        {"/set/stuff/x.x", "x"},
        {"/set/stuff/ammo/9mm.ammo", "9mm ammo"},
        {"/set/stuff/rifle.heavy.weapon", "rifle heavy weapon"},
        {"/set/stuff/water", "water"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Stuff::WordsOfFileName(c.path).Join(' '), c.words) << c.path;
}

TEST_F(Stuff_, LoadAllReadsEveryFileOnceAndAFileAKindAlreadyCoversIsNotRead)
{
    // A bare name lands in /set/stuff/, as the paths in the cycle test's messages show, while a
    // name that starts with a slash is a full path.
    Put("/set/stuff/ammo/9mm.ammo", "{item {Tag \"stackable\"}}");
    Put("rifle.heavy.weapon", "{weapon_bullet {Mass 9}}");
    // Its words lie inside the heavy rifle's: never opened, so its error never shows.
    Put("rifle.weapon", "{no_such_type}");
    Put("skin.soldier", "{skin}");
    Put("x.x", "{item}");
    Stuff::LoadAll();
    EXPECT_EQ(Names(Stuff::Registered()), (std::vector<std::string>{"9mm ammo", "rifle heavy weapon", "skin soldier", "x"}));
    EXPECT_NE(dynamic_cast<eStuffWeaponBullet*>(Find("rifle")), nullptr);
    EXPECT_NE(dynamic_cast<eStuffSkin*>(Find("skin")), nullptr);
    EXPECT_EQ(Find("rifle")->typeWord, eTag("weapon_bullet"));
    EXPECT_TRUE(Find("9mm")->IsStackable());
    // "9mm ammo" stands first in the registry and has serial 0. The same check after UnloadAll and
    // a second LoadAll fails if the count runs on from the first load.
    EXPECT_EQ(Find("9mm")->serial, 0);
    Stuff::UnloadAll();
    EXPECT_TRUE(Stuff::Registered().empty());
    Stuff::LoadAll();
    EXPECT_EQ(Find("9mm")->serial, 0) << "the counter starts again";
}

TEST_F(Stuff_, FindStuffTakesTheFirstInRegistryOrderHidesPatternsAndStandsInForAMissOnce)
{
    Put("7mm.ammo", "{item}");
    Put("9mm.ammo", "{item}");
    Put("base.pattern", "{item}");
    Put("dummy_checker", "{item {Mass 2} {Tag \"odd\"}}");
    Stuff::LoadAll();
    // Both ammo kinds contain the single word asked for, so registry order decides and 7mm wins.
    // The next query gives both words in the opposite order to the file name, and still finds 9mm.
    EXPECT_EQ(Stuff::FindStuff(Words("ammo"))->GetName(), "7mm ammo");
    EXPECT_EQ(Stuff::FindStuff(Words("ammo 9mm"))->GetName(), "9mm ammo");
    EXPECT_NE(Find("base"), nullptr) << "loading admits patterns";
    EXPECT_EQ(Stuff::FindStuffMatching(Words("base"), false), nullptr);

    TestSupport::LogCapture log;
    // Both calls name the same two words in a different order and in a different argument form.
    // The first miss registers a copy of dummy_checker under those words and the second call finds
    // that copy, hence the same pointer. The mass of 2 below shows where the copy came from.
    eStuff* first = Stuff::FindStuff(Words("rocket launcher"));
    eStuff* second = Stuff::FindStuff(std::string("launcher rocket"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetName(), "rocket launcher");
    EXPECT_EQ(first->allTags.Join(' '), "rocket launcher") << "the copied extra tags stay out";
    EXPECT_FLOAT_EQ(first->mass, 2.0f);
    // Each matching line adds one, because a bool converts to 0 or 1. Looking for the text with
    // Contains would not notice a second warning.
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text.find("Stuff 'rocket launcher' not found") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_NE(Stuff::FindStuff(Words("base")), Find("base")) << "a pattern is no answer";
}

TEST_F(Stuff_, WithoutDummyCheckerTheLoaderWarnsOnceAndAMissIsNoItem)
{
    Put("bandage", "{item}");
    TestSupport::LogCapture log;
    Stuff::LoadAll();
    EXPECT_TRUE(log.Contains("no \"dummy_checker\" item kind"));
    EXPECT_EQ(Stuff::FindStuff(Words("ghost")), nullptr);
    EXPECT_EQ(Stuff::FindStuff(Words("ghost")), nullptr);
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text.find("Stuff 'ghost' not found") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST_F(Stuff_, DescriptionKeysFollowTheKindName)
{
    // The key is "desc/", a kind word, then the name without that word: "sniper rifle weapon"
    // becomes weapon and "sniper rifle". A grenade goes under "stuff" but still loses its own
    // word. An explicit Desc is returned unchanged. The tracer is ammo through a tag copied from
    // its pattern; as that word is not part of its name, both name words stay in the key.
    Put("9mm.ammo", "{item}");
    Put("frag.grenade", "{item}");
    Put("sniper.rifle.weapon", "{item}");
    Put("note", "{item {Desc \"texts/note\"}}");
    Put("pin.pattern", "{item {Tag \"ammo\"}}");
    Put("tracer.round", "{from \"pin pattern\"}");
    Stuff::LoadAll();
    EXPECT_STREQ(Find("9mm")->GetDescription(), "desc/ammo/9mm");
    EXPECT_STREQ(Find("frag")->GetDescription(), "desc/stuff/frag");
    EXPECT_STREQ(Find("sniper")->GetDescription(), "desc/weapon/sniper rifle");
    EXPECT_STREQ(Find("note")->GetDescription(), "texts/note");
    EXPECT_STREQ(Find("tracer")->GetDescription(), "desc/ammo/tracer round") << "extra tags count";
    EXPECT_STREQ(Find("tracer")->GetKindName(), "ammo");
}

TEST_F(Stuff_, FromCopiesThePatternButNotItsNameNoViewOrDescAndDamageReplacesUnlessAdded)
{
    // The pattern sets a value for each thing the derived kinds are checked on, so a field that is
    // not copied shows up as a default. Lengths are written in data units and stored multiplied by
    // 20: the radius 2.5 becomes 50 and the throw range 10 becomes 200.
    Put("base.pattern", "{item {Mass 1.5} {Desc \"d\"} {Tag \"t\"} {Entity \"Entity/Demo/X.def\"} "
                        "{Filling \"9mm ammo\"} {FillingVisible \"bullet\"} {Preloaded} "
                        "{Inventory {Size 3 4} {NoView} {Weight 2} {Block 5}} {PossibleDamageRadius 2.5} "
                        "{Special {PrepareTime 3} {Mode Aim}} {Throw {Range 10}} "
                        "{Damage blastwave {energy 1} {area 1 2}}}");
    // Without Add, this block drops the blastwave taken from the pattern, which leaves one effect
    // with energy 7.
    Put("one.gun", "{from \"base pattern\" {Damage blastwave {energy 7} {area 1 3}}}");
    // "base" alone is enough to find the pattern, since "from" also matches by a subset of words.
    // Add keeps the inherited blastwave, and the plain fire block after it removes neither
    // blastwave, so the list ends as energy 1, energy 7, fire.
    Put("two.gun", "{from \"base\" {Damage Add blastwave {energy 7} {area 1 3}} {Damage fire {radius 1}}}");
    Stuff::LoadAll();
    const eStuff* base = Find("base");
    const eStuff* one = Find("one");
    const eStuff* two = Find("two");
    ASSERT_TRUE(base && one && two);
    EXPECT_EQ(one->nameTags.Join(' '), "one gun");
    // The pattern's extra tag "t" is inherited, but its name words "base" and "pattern" are not;
    // otherwise the derived kind would answer to its pattern's name.
    EXPECT_EQ(one->allTags.Join(' '), "one gun t");
    EXPECT_FLOAT_EQ(one->mass, 1.5f);
    EXPECT_EQ(one->entityName, "entity/demo/x.def");
    EXPECT_EQ(one->filling.Join(' '), "9mm ammo");
    EXPECT_EQ(one->fillingAmount, 1) << "no number gives 1";
    EXPECT_EQ(one->fillingBones, "bullet");
    EXPECT_EQ(one->preloaded, 1);
    EXPECT_EQ(one->inventory.width, 3);
    EXPECT_EQ(one->inventory.block, 5);
    EXPECT_EQ(base->inventory.noView, 1);
    EXPECT_EQ(one->inventory.noView, 0);
    EXPECT_TRUE(one->description.empty());
    EXPECT_FLOAT_EQ(one->possibleDamageRadius, 50.0f);
    ASSERT_TRUE(one->special && one->throwable);
    // The special is copied into an object of its own. If it were shared, a Special block in the
    // derived kind would change the pattern and the other kinds made from it.
    EXPECT_NE(one->special.Get(), base->special.Get());
    EXPECT_EQ(one->special->mode, Stuff::eSpecial::ModeAim);
    EXPECT_FLOAT_EQ(one->throwable->range, 200.0f);
    ASSERT_EQ(one->damages.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<const Damage::eEffectDescBlastwave&>(*one->damages[0]).energy, 7.0f);
    ASSERT_EQ(two->damages.size(), 3u);
    EXPECT_FLOAT_EQ(static_cast<const Damage::eEffectDescBlastwave&>(*two->damages[0]).energy, 1.0f);
    EXPECT_FLOAT_EQ(static_cast<const Damage::eEffectDescBlastwave&>(*two->damages[1]).energy, 7.0f);
    EXPECT_EQ(two->damages[2]->Kind(), Damage::TypeFire);
    // The pattern keeps its own effect after two kinds were derived from it: outer radius 2 times
    // 20 is 40, where the derived kinds' area would give 60.
    EXPECT_FLOAT_EQ(base->damages[0]->GetRadius(), 40.0f);
}

TEST_F(Stuff_, ThePossibleDamageRadiusFallsBackToTheWidestEffect)
{
    // No PossibleDamageRadius is given, so the effects decide: the blastwave reaches 2 x 20 = 40
    // and the fire 3 x 20 = 60, and the larger is returned. With no effects at all the answer is
    // 0.
    Put("a.grenade", "{item {Damage blastwave {area 1 2}} {Damage Add fire {radius 3}}}");
    Put("b.grenade", "{item}");
    Stuff::LoadAll();
    EXPECT_FLOAT_EQ(Find("a")->GetPossibleDamageRadius(), 60.0f);
    EXPECT_FLOAT_EQ(Find("b")->GetPossibleDamageRadius(), 0.0f);
}

TEST_F(Stuff_, APatternLoadsOnDemandAndIsRegisteredFirst)
{
    // The grenade's file needs "z pattern" before it can be finished, so the pattern is read in
    // the middle of that load and registered ahead of it. The pattern's own file must not register
    // it a second time.
    Put("a.grenade", "{from \"z pattern\"}");
    Put("z.pattern", "{item {Mass 4}}");
    Stuff::LoadAll();
    EXPECT_EQ(Names(Stuff::Registered()), (std::vector<std::string>{"z pattern", "a grenade"}));
    EXPECT_FLOAT_EQ(Find("a")->mass, 4.0f);
}

TEST_F(Stuff_, ACycleOfPatternsIsAFatalErrorNamingTheFiles)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        const char* chain;
    } cases[] = {
        {"itself", {{"a.pattern", "{from \"a pattern\"}"}}, "/set/stuff/a.pattern -> /set/stuff/a.pattern"},
        {"two files",
         {{"a.pattern", "{from \"b pattern\"}"}, {"b.pattern", "{from \"a pattern\"}"}},
         "/set/stuff/a.pattern -> /set/stuff/b.pattern -> /set/stuff/a.pattern"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh fixture, so that neither the files nor the state of the
        // previous aborted load can affect it.
        TearDown();
        SetUp();
        for (const auto& [name, text] : c.files)
            Put(name, text);
        // The chain lists the files in the order they were opened and ends with the one met again.
        // Loading a second time must run into the same cycle, which shows that the first failure
        // left nothing behind that would hide it.
        EXPECT_FATAL(Stuff::LoadAll(), c.chain);
        EXPECT_FATAL(Stuff::LoadAll(), "forms a cycle");
    }
}

TEST_F(Stuff_, DataErrorsNameTheFileAndLine)
{
    // Most rows break the line after "{item", which puts the faulty block on the second line of
    // the file. Sizes are accepted from 1 to 127, so 0 and 128 test the nearest values outside,
    // and weight 0 tests the excluded lower bound.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"{gadget}", "Unknown stuff type \"gadget\""},
        {"{from \"no such\"}", "pattern not found \"no such\""},
        {"{item\n{Inventory {Fsm \"nowhere\"}}}", "Unknown fsm state \"nowhere\""},
        {"{item\n{Damage boom}}", "Unknown damage effect type \"boom\""},
        {"{item\n{Damage health}}", "Unsupported damage effect \"health\""},
        {"{item\n{Inventory {Angles 1}}}", "unexpected token"},
        {"{item\n{Bogus 1}}", "unexpected token"},
        {"{item\n{Inventory {Size 0 2}}}", "inventory size 0 x 2 outside 1..127"},
        {"{item\n{Inventory {Size 2 128}}}", "inventory size 2 x 128 outside 1..127"},
        {"{item\n{Inventory {Weight 0}}}", "inventory weight 0 must be above 0"},
        {"{item\n{Inventory {Weight -1}}}", "inventory weight -1 must be above 0"},
        {"{item\n{Special {Mode Hover}}}", "unexpected token"},
        {"{item\n{Special {PrepareCursor \"../../secret.tga\"}}}", "leaves \"/interface/cursor/\""},
        {"{item\n{Damage cumulative {speed 1}}}", "unexpected token"},
        {"{item\n{Damage blastwave {area 2 1}}}", "[eBlaswaveDamage::Load] r1 must be >= r0"},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        Put("bad.thing", c.text);
        // The exception is caught by hand because one message has to contain two texts, the row's
        // own and the file position.
        try {
            Stuff::LoadAll();
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const TestSupport::FatalError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
            // The search text stops before the line number, since the number differs between
            // one-line and two-line rows.
            EXPECT_NE(what.find("file \"/set/stuff/bad.thing\", line "), std::string::npos) << what;
        }
    }
}

TEST_F(Stuff_, InventoryKeywordsStandingAloneDoNothing)
{
    // A keyword without a value leaves the default in place: width 2 and weight 1. Reading the
    // bare Weight as 0 would instead raise the error tested above. Angles with a single number is
    // also an error, while the bare word is accepted.
    Put("a.b", "{item {Size} {Weight} {Empty} {Standart} {Add} {Angles}}");
    Stuff::LoadAll();
    EXPECT_EQ(Find("a")->inventory.width, 2);
    EXPECT_FLOAT_EQ(Find("a")->inventory.weight, 1.0f);
}

TEST_F(Stuff_, PresetsAreReadBeforeEachFileOfTheirFolder)
{
    // The preset text applies to the kind before its own block, so "demo" comes ahead of "own" in
    // the tags, after the name words. It does not reach subfolders: the kind in sub keeps mass 0.
    Put(".presets", "{Mass 3} {Tag \"demo\"}");
    Put("a.item", "{item {Tag \"own\"}}");
    Put("/set/stuff/sub/b.item", "{item}");
    Stuff::LoadAll();
    EXPECT_FLOAT_EQ(Find("a")->mass, 3.0f);
    EXPECT_EQ(Find("a")->allTags.Join(' '), "a item demo own");
    EXPECT_FLOAT_EQ(Find("b")->mass, 0.0f) << "another folder";
}

TEST_F(Stuff_, StateRecordsAreReadFirstAndTwoFilesOfOneNameMakeOneRecord)
{
    // The two files merge block by block in reading order: pick comes from the first alone, mount
    // is overwritten by the second, and throw is added by it.
    Put("/set/stuff/a/hand-only.fsm", "{state {forpick \"pick\"} {formount \"mount\"}}");
    Put("/set/stuff/b/hand-only.fsm", "{state {formount \"mount2\"} {forthrow \"throw\"}}");
    Put("empty.fsm", "{state}");
    Put("a.knife", "{item {Inventory {Fsm \"hand-only\"}}}");
    Put("b.knife", "{item}");
    Stuff::LoadAll();
    const Stuff::eFsmState* record = Stuff::FindFsmState(eTag("hand-only"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pick, eTag("pick"));
    EXPECT_EQ(record->mount, eTag("mount2"));
    EXPECT_EQ(record->throwing, eTag("throw"));
    EXPECT_TRUE(record->IsHandOnly());
    EXPECT_EQ(Find("a")->inventory.fsm, record);
    // A kind that names no state points to the shared empty record, not to null.
    EXPECT_EQ(Find("b")->inventory.fsm, &Stuff::eFsmState::Empty());
    const Stuff::eFsmState* empty = Stuff::FindFsmState(eTag("empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->pick.IsEmpty() && empty->hold.IsEmpty() && empty->throwing.IsEmpty());
    EXPECT_FALSE(empty->IsHandOnly());
}

TEST_F(Stuff_, StateFileErrors)
{
    Put("x.fsm", "{stat}");
    EXPECT_FATAL(Stuff::LoadAll(), "signature");
    // The second half needs a clean fixture, because the load above was aborted by its error.
    TearDown();
    SetUp();
    Put("x.fsm", "{state\n{forjump \"j\"}}");
    EXPECT_FATAL(Stuff::LoadAll(), "unexpected token");
}

TEST_F(Stuff_, ThrowsClampTheirStartAngleAndConvertTheirUnits)
{
    const struct
    {
        // Angles are given in degrees, held between 10 and 80, and stored in radians: 5 becomes 10
        // degrees (0.1745), 95 becomes 80 (1.3963), and 30 stays as it is (0.5236).
        const char* angle;
        float radians;
    } cases[] = {{"5", 0.17453292f}, {"95", 1.3962634f}, {"30", 0.5235988f}};
    int n = 0;
    for (const auto& c : cases)
        Put("t" + std::to_string(n++) + ".throw",
            std::string("{item {Throw {StartAngle ") + c.angle + "} {Range 2} {ConstantSpeed 10} {Spreading 3}}}");
    // An empty Throw block still creates the object, with the default start angle of 45 degrees
    // (0.7854).
    Put("u.throw", "{item {Throw}}");
    Stuff::LoadAll();
    // Restarting the count rebuilds the names t0, t1 and t2 in the order in which they were
    // written, so each kind meets its own row.
    n = 0;
    for (const auto& c : cases) {
        const eStuff* kind = Find(("t" + std::to_string(n++)).c_str());
        ASSERT_TRUE(kind && kind->throwable);
        EXPECT_NEAR(kind->throwable->startAngle, c.radians, 1e-6f) << c.angle;
        // Range 2 and spreading 3 are multiplied by 20, giving 40 and 60, while the constant speed
        // is multiplied by 0.02, so 10 becomes 0.2.
        EXPECT_FLOAT_EQ(kind->throwable->range, 40.0f);
        EXPECT_FLOAT_EQ(kind->throwable->constantSpeed, 0.2f);
        EXPECT_FLOAT_EQ(kind->throwable->spread.spreadRadius, 60.0f);
    }
    EXPECT_FLOAT_EQ(Find("u")->throwable->startAngle, 0.7853982f);
}

TEST_F(Stuff_, ASpecialAndAThrowLoadIntoOneObjectAcrossBlocks)
{
    // If the second block of a type made a new object, the prepare time 3 and the range 1 x 20 =
    // 20 from the first block would be lost.
    Put("a.charge", "{item {Special {PrepareTime 3}} {Special {Mode Detonate}} {Throw {Range 1}} {Throw {StartAngle 20}}}");
    Stuff::LoadAll();
    const eStuff* kind = Find("a");
    EXPECT_FLOAT_EQ(kind->special->prepareTime, 3.0f);
    EXPECT_EQ(kind->special->mode, Stuff::eSpecial::ModeDetonate);
    EXPECT_FLOAT_EQ(kind->throwable->range, 20.0f);
    EXPECT_NEAR(kind->throwable->startAngle, 0.34906584f, 1e-6f);
}

TEST_F(Stuff_, AWeaponKindMakesItsOwnSpecial)
{
    // The kind, not the Special block, chooses the class of the object that the block is read
    // into.
    Put("a.gun", "{weapon_throwing {Special {Mode Aim}}}");
    Stuff::LoadAll();
    EXPECT_NE(dynamic_cast<Stuff::eSpecial_Weapon*>(Find("a")->special.Get()), nullptr);
}

TEST_F(Stuff_, ACursorLoadsUnderTheCursorFolderAndADerivedKindSharesIt)
{
    // Static storage lets the lambda reach the list without a capture. The list outlives the test
    // body, so it is cleared in case the test runs again in the same process.
    static std::vector<std::string> s_paths;
    s_paths.clear();
    Stuff::SetCursorLoader([](const std::string& path) {
        s_paths.push_back(path);
        auto* sprite = new eSprite();
        // Set here so that the flag check below proves that loading clears it.
        sprite->AddFlags(eSprite::FlagRealTime);
        return sprite;
    });
    Put("mine.pattern", "{item {Special {PrepareCursor \"Aim/Red.TGA\"} {Mode Aim}}}");
    Put("at.mine", "{from \"mine pattern\"}");
    Stuff::LoadAll();
    // Removed before the first assertion, because a failing ASSERT leaves the test at once and
    // would keep this loader installed for later tests.
    Stuff::SetCursorLoader(nullptr);
    // A single entry shows that the derived kind did not load the cursor again. The path is also
    // lower-cased and placed under the cursor folder.
    EXPECT_EQ(s_paths, (std::vector<std::string>{"/interface/cursor/aim/red.tga"}));
    eSprite* cursor = Find("mine pattern")->special->GetCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->GetFlags() & eSprite::FlagRealTime, 0u);
    EXPECT_EQ(Find("at")->special->GetCursor(), cursor);
    // The creator's reference is taken over by a special; if it were kept as well, the count would
    // be 3.
    EXPECT_EQ(cursor->GetRefCount(), 2) << "one reference for each special";
}

// The word index against a plain walk of the registry: random kinds (patterns
// and stand-in copies among them) and random queries, words absent from every
// kind included.
TEST_F(Stuff_, MatchingByTheWordIndexEqualsAWalkOfTheRegistry)
{
    // With just eight words, random kinds and queries overlap often, so matches, ties between
    // several kinds and misses all occur.
    const char* const vocabulary[] = {"a", "b", "c", "d", "e", "pattern", "ammo", "x"};
    // A fixed seed makes each run draw the same sequence, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after very short periods, the lowest one simply
        // alternating, so they are dropped before the remainder is taken.
        return seed >> 8;
    };
    auto randomWords = [&](uint32_t maxWords) {
        eTags words;
        // The count runs from 0 to maxWords, and a word drawn twice counts once. Kinds without a
        // name and empty queries are therefore part of the test.
        const uint32_t count = next() % (maxWords + 1);
        for (uint32_t i = 0; i < count; ++i)
            words.Insert(eTag(vocabulary[next() % std::size(vocabulary)]));
        return words;
    };
    auto walk = [](const eTags& query, bool patterns) -> eStuff* {
        // An empty set of words lies inside every name, so without this check the walk would
        // answer an empty query with the first kind.
        if (query.IsEmpty())
            return nullptr;
        for (eStuff* kind : Stuff::Registered())
            if (kind->nameTags.ContainsAll(query) && (patterns || !kind->IsPattern()))
                return kind;
        return nullptr;
    };
    Put("dummy_checker", "{item}");
    Stuff::LoadAll();
    for (int round = 0; round < 400; ++round) {
        if (next() % 3 == 0) {
            auto* kind = new eStuff();
            kind->nameTags = randomWords(4);
            kind->allTags = kind->nameTags;
            Stuff::Register(kind);
        }
        if (next() % 7 == 0) {
            TestSupport::LogCapture quiet;
            Stuff::FindStuff(randomWords(3));
        }
        if (next() % 5 == 0) {
            // A registered kind copied over keeps the name it is indexed by.
            const std::vector<eStuff*>& kinds = Stuff::Registered();
            // The remainder is well defined because dummy_checker was loaded before the loop, so
            // the list is not empty.
            kinds[next() % kinds.size()]->CopyFrom(*kinds[next() % kinds.size()], eResource::AcquireCopy);
        }
        for (int q = 0; q < 8; ++q) {
            // The same query is compared with patterns hidden and admitted, which makes 400 x 8 x
            // 2 = 6400 comparisons.
            const eTags query = randomWords(3);
            for (const bool patterns : {false, true})
                ASSERT_EQ(Stuff::FindStuffMatching(query, patterns), walk(query, patterns))
                    << "round " << round << " query '" << query.Join(' ') << "' patterns " << patterns;
        }
    }
}

// An empty name is no item: nothing stands in for it, so nothing is
// registered under it (a copy named by no word could never be found again).
TEST_F(Stuff_, AnEmptyNameIsNoItemAndRegistersNothing)
{
    // With dummy_checker present an ordinary miss would register a copy and log a warning. The
    // unchanged size and the silent log show that an empty name is turned away before that step. A
    // string of spaces holds no words and counts as empty too.
    Put("dummy_checker", "{item}");
    Stuff::LoadAll();
    const size_t before = Stuff::Registered().size();
    TestSupport::LogCapture log;
    EXPECT_EQ(Stuff::FindStuff(eTags()), nullptr);
    EXPECT_EQ(Stuff::FindStuff(std::string("")), nullptr);
    EXPECT_EQ(Stuff::FindStuff(std::string("  ")), nullptr);
    EXPECT_EQ(Stuff::Registered().size(), before);
    EXPECT_FALSE(log.Contains("not found"));
}

// The game data is released and read again on a mod change: a state file
// the new tree no longer holds, or holds with fewer blocks, leaves nothing of
// the old one behind.
TEST_F(Stuff_, StateRecordsAreReadAfreshWhenTheGameDataIsLoadedAgain)
{
    Put("hand-only.fsm", "{state {forpick \"modpick\"} {forhold \"modhold\"}}");
    Put("mod.fsm", "{state {forpick \"x\"}}");
    Put("knife", "{item {Inventory {Fsm \"hand-only\"}}}");
    Stuff::LoadAll();
    ASSERT_NE(Stuff::FindFsmState(eTag("mod")), nullptr);
    // The kinds and state records go first, then the file tree is replaced, and the next LoadAll
    // sees the new files alone.
    Stuff::UnloadAll();

    IO::Repository::Reset();
    Put("hand-only.fsm", "{state {forhold \"hold\"}}");
    Put("knife", "{item {Inventory {Fsm \"hand-only\"}}}");
    Stuff::LoadAll();
    const Stuff::eFsmState* record = Stuff::FindFsmState(eTag("hand-only"));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->pick.IsEmpty()) << record->pick.CStr();
    EXPECT_EQ(record->hold, eTag("hold"));
    EXPECT_EQ(Stuff::FindFsmState(eTag("mod")), nullptr);
    // The knife must be tied to the record from this load, not to the one it used before the
    // release.
    EXPECT_EQ(Find("knife")->inventory.fsm, record);
}

// A stand-in whose name holds "pattern" is still the answer the next time
// that name is asked for: one warning, one copy.
TEST_F(Stuff_, AnUnknownPatternNameStandsInOnce)
{
    Put("base.pattern", "{item}");
    Put("dummy_checker", "{item}");
    Stuff::LoadAll();
    const size_t before = Stuff::Registered().size();
    TestSupport::LogCapture log;
    eStuff* first = Stuff::FindStuff(Words("ghost pattern"));
    eStuff* second = Stuff::FindStuff(Words("pattern ghost"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Stuff::Registered().size(), before + 1);
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text.find("not found") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_NE(Stuff::FindStuff(Words("base pattern")), Find("base")) << "a real pattern is still no answer";
}
