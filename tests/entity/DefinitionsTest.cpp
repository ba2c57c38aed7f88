// Entity definitions and level-of-detail classes.
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eLODControl.h"
#include "entity/eSkeleton.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "render/eRenderOptions.h"
#include "TestSupport.h"
#include "tests/data/SDLTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The least entity that can be created: its kind records which registered factory made it, so a
// test can tell how a definition's type word was resolved.
class Marked : public eEntity
{
public:
    explicit Marked(uint8_t kind) { m_kind = kind; }
    // Passes on the kind alone. The rest of the state comes from the CopyFrom() that callers make
    // next, and the caller takes over the new object's first reference with Adopt().
    eEntity* CreateInstance() const override { return new Marked(m_kind); }
};

Entity::eEntityType g_gameType, g_humanType;

// Registers the keyword tables from resources up to entities and releases them in the reverse
// order. The service hooks, detail classes and model quality are global as well, so TearDown
// resets them for the next test.
class Definitions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IO::Repository::Reset();
        RegisterResourceKeywords();
        Bone::RegisterBoneKeywords();
        Entity::RegisterSkeletonKeywords();
        Entity::RegisterEntityModule();
        // Kind 1 stands for "game_entity" and kind 7 for "human"; the prototype test reads these
        // numbers back.
        Entity::RegisterEntityType(g_gameType, "game_entity", [] { return static_cast<eEntity*>(new Marked(1)); });
        Entity::RegisterEntityType(g_humanType, "human", [] { return static_cast<eEntity*>(new Marked(7)); });
        folder = TestSupport::ScratchFolder("definitions");
    }
    void TearDown() override
    {
        Entity::ReleaseEntityModule();
        Entity::ReleaseSkeletonKeywords();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        Bone::ResetBoneState();
        Entity::ResetEntityServices();
        eLODControl::Clear();
        Render::SetModelQuality(0);
        IO::Repository::Reset();
    }
    // Puts text on disk and registers it under a repository name. The disk file is named by a
    // running number, so names with the same last part, such as the two crate.def files, don't
    // overwrite each other.
    void Add(const std::string& name, const std::string& text)
    {
        const std::string disk = (folder / std::to_string(++count)).string();
        // The stream is a temporary that closes at the end of this statement, so the text is fully
        // written before the file is registered.
        std::ofstream(disk) << text;
        IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
    }
    std::filesystem::path folder;
    int count = 0;
};

} // namespace

TEST_F(Definitions, NamesTypesAndPrototypes)
{
    Add("/entity/a/crate.def", "{entity {Saturation 0.5}}");
    Add("/entity/b/crate.def", "{entity {Saturation 0.25}}");
    Add("/entity/mixed.def", "{Game_Entity}");
    Add("/entity/two.def", "{entity human}");
    Add("/entity/odd.def", "{vehicle}");
    Add("/entity/readme.txt", "{entity}");
    // Must exist before the registration below, which is what logs the redefinition.
    TestSupport::LogCapture log;
    Entity::RegisterDefinitions();
    EXPECT_TRUE(log.Contains("Entity redefinition: crate", 2));
    // The second crate and the .txt file don't count, leaving crate, mixed, two and odd.
    EXPECT_EQ(Entity::DefinitionCount(), 4u);
    EXPECT_EQ(*Entity::FindDefinitionPath("crate"), "/entity/a/crate.def");

    eEntity* crate = Entity::FindRawEntity("crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(crate->IsRaw());
    EXPECT_FLOAT_EQ(crate->GetSaturation(), 0.5f);
    EXPECT_EQ(crate->GetDefinitionName(), "crate");
    // The prototype is parsed once and kept; a second look-up returns the same object.
    EXPECT_EQ(Entity::FindRawEntity("crate"), crate);
    // This definition opens with the type word itself, in other capitals, while "two" opens with
    // "entity" and names its type after it. Both forms reach the registered factory.
    EXPECT_EQ(Entity::FindRawEntity("mixed")->GetKind(), 1);
    EXPECT_EQ(Entity::FindRawEntity("two")->GetKind(), 7);
    EXPECT_EQ(Entity::FindRawEntity(""), nullptr);
    EXPECT_EQ(Entity::FindRawEntity("nothing"), nullptr);
    // Registration accepted this file, since only the look-up parses it. A bad type word therefore
    // surfaces at first use.
    EXPECT_FATAL(Entity::FindRawEntity("odd"), "unknown entity type");

    // A clone copies what the prototype holds and is not raw.
    eRefPtr<eEntity> clone = eRefPtr<eEntity>::Adopt(crate->CreateInstance());
    // AcquireCopy gives the clone a skeleton of its own, which is why the pointers compared below
    // differ.
    clone->CopyFrom(*crate, eResource::AcquireCopy);
    EXPECT_FALSE(clone->IsRaw());
    EXPECT_FLOAT_EQ(clone->GetSaturation(), 0.5f);
    EXPECT_NE(clone->GetSkeleton(), crate->GetSkeleton());
    EXPECT_EQ(eEntity::GetDebugName(crate), "crate(raw)");

    // After a scene unload the next look-up parses a new prototype.
    eRefPtr<eEntity> held = crate;
    // With false the names stay registered and only the prototypes go, so the next look-up can
    // parse the file again; with true the names go as well. The reference in held keeps the old
    // prototype alive, so its state can still be read and the new one can't land at the same
    // address.
    Entity::ClearDefinitions(false);
    EXPECT_TRUE(held->IsFinalized());
    eEntity* again = Entity::FindRawEntity("crate");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, held.Get());
    Entity::ClearDefinitions(true);
    EXPECT_EQ(Entity::DefinitionCount(), 0u);
}

TEST_F(Definitions, ASkeletonSourceChainBackToItselfIsAFatalErrorNamingTheFiles)
{
    Add("/entity/a.def", "{entity {SkeletonSrc \"b\"}}");
    Add("/entity/b.def", "{entity {SkeletonSrc \"a\"}}");
    Entity::RegisterDefinitions();
    // What the spawning module installs: the source definition's skeleton.
    Entity::EntityServices().setSkeleton = [](eEntity&, const std::string& source) {
        // Reads the source while the definition that named it is still being parsed. This nesting
        // is what turns a and b, each naming the other, into a loop.
        Entity::GetDefinitionData(source);
    };
    EXPECT_FATAL(Entity::FindRawEntity("a"),
                 "Entity definition uses itself: \"/entity/a.def\" -> \"/entity/b.def\" -> \"/entity/a.def\"");
    // Nothing was left half parsed: the same look-up fails the same way.
    EXPECT_FATAL(Entity::FindRawEntity("a"), "uses itself");
}

// Each definition's skeleton from the next one's: a chain as deep as the
// nesting limit reads, one step deeper is a fatal error naming the chain,
// never a stack overflow.
TEST_F(Definitions, ASkeletonSourceChainDeeperThanTheLimitIsAFatalErrorNamingTheChain)
{
    const int limit = Entity::kMaxDefinitionDepth;
    // Links d0 to d(limit + 40), each to the next, and the plain entity added below ends the chain
    // at d(limit + 41). With a limit of 64, for example, d42 to d105 are exactly 64 definitions,
    // and starting from d41 makes 65.
    for (int i = 0; i <= limit + 40; ++i)
        Add("/entity/d" + std::to_string(i) + ".def",
            "{entity {SkeletonSrc \"d" + std::to_string(i + 1) + "\"}}");
    // Where each chain ends.
    Add("/entity/d" + std::to_string(limit + 41) + ".def", "{entity}");
    Entity::RegisterDefinitions();
    Entity::EntityServices().setSkeleton = [](eEntity&, const std::string& source) {
        Entity::GetDefinitionData(source);
    };
    // From d42, limit definitions open at once, the last the chain's end; from d41 one more.
    EXPECT_NE(Entity::FindRawEntity("d42"), nullptr);
    // Drops what the first look-up parsed, so the one from d41 has to open the whole chain again
    // and can't stop early at a kept prototype.
    Entity::ClearDefinitions(false);
    // Caught by hand because both the beginning and the end of one long message are checked.
    try {
        Entity::FindRawEntity("d41");
        ADD_FAILURE() << "no fatal error";
    } catch (const TestSupport::FatalError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("Entity definitions nested more than " + std::to_string(limit) +
                            " deep: \"/entity/d41.def\" -> \"/entity/d42.def\" -> "),
                  std::string::npos)
            << text;
        // The definition that went over the limit is the last one named: counting from d41, number
        // limit + 1 is d(41 + limit).
        const std::string last = " -> \"/entity/d" + std::to_string(41 + limit) + ".def\"";
        // The position equals the length difference only if the message ends with this name.
        EXPECT_EQ(text.find(last), text.size() - last.size()) << text;
    }
    // Nothing was left half parsed: the chain's end on its own still reads,
    // and the deep chain fails the same way again.
    EXPECT_NE(Entity::FindRawEntity("d" + std::to_string(limit + 41)), nullptr);
    EXPECT_FATAL(Entity::FindRawEntity("d0"), "nested more than");
}

TEST_F(Definitions, LevelsAccumulateFlagsAndTheBiasMovesCoarser)
{
    SDLTestFiles files;
    // Keywords may be written in any case, as DISTANCE shows, but class names are compared
    // exactly: "Prop" finds nothing below.
    files.files["/set/level_of_detail.set"] = R"({levelofdetail
      {"prop" {distance 100} {DISTANCE 200 {NoCastShadow}} {distance 300 {off}}}
      {"prop" {distance 5}}
      {"tree" {distance 50 {nofog}}}})";
    eLODControl::Load();
    const eLODClass* prop = eLODControl::Find("prop");
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->levels.size(), 3u); // the first of two same-named classes
    EXPECT_EQ(eLODControl::Find("Prop"), nullptr);
    // The third level sets only Off itself and takes NoCastShadow over from the second. The low
    // bits hold the level's number, which is its index plus one, because number 0 means full
    // detail.
    EXPECT_EQ(prop->levels[2].flags, eLODLevel::Off | eLODLevel::NoCastShadow | 3u);
    struct Case
    {
        int bias;
        float distance;
        int number;
    };
    // A level begins exactly at its distance, so 100 already gives 1 while 299 still gives 2. The
    // bias is then added and the result held between 0 and 3: distance 150 with bias 1 gives 1 + 1
    // = 2, and bias 7 at distance 0 gives 3, not 7. With INT32_MAX a plain int sum would overflow
    // before it could be limited.
    const Case cases[] = {{0, 50, 0}, {0, 100, 1}, {0, 299, 2}, {0, 1000, 3}, {1, 0, 1},
                          {1, 150, 2}, {7, 0, 3},   {-1, 150, 0}, {-5, 1000, 0},
                          // Biases from a damaged options file stay within the levels.
                          {INT32_MAX, 1000, 3}, {INT32_MIN, 1000, 0}};
    for (const Case& c : cases) {
        Render::SetModelQuality(c.bias);
        EXPECT_EQ(prop->SelectLevel(c.distance)->Number(), c.number) << c.bias << " " << c.distance;
    }
    Render::SetModelQuality(0);
    // Nearer than the first distance, the answer is the one shared full-detail level, not an entry
    // of the class.
    EXPECT_EQ(prop->SelectLevel(10), &eLODControl::FullDetail());

    // Distances must strictly increase, starting from above 0. That is why a first distance of 0
    // fails in the same way as a repeated 2.
    const std::pair<const char*, const char*> bad[] = {
        {"{\"a\" {range 1}}", "unexpected token"},
        {"{\"a\" {distance 0}}", "Distance should be farther than previous one"},
        {"{\"a\" {distance 2} {distance 2}}", "Distance should be farther than previous one"},
        {"{\"a\" {distance 2 {shiny}}}", "unexpected token"},
        {"{\"empty\"}", "Empty LOD class 'empty'"},
    };
    for (const auto& [text, message] : bad) {
        files.files["/set/level_of_detail.set"] = std::string("{levelofdetail ") + text + "}";
        EXPECT_FATAL(eLODControl::Load(), message);
        // Loaded again because the message must name the file as well as the reason.
        EXPECT_FATAL(eLODControl::Load(), "/set/level_of_detail.set");
    }
}

TEST_F(Definitions, ALiveEntitySavesWhatDiffersFromItsPrototypeAndReadsBack)
{
    Add("/entity/tank.def", R"({entity
      {Skeleton {Bone "hull" {Color 0xff203040} {Bone "turret"}}}
      {StoreAble 0}
      {Constrain zero}
      {Saturation 0.5}
    })");
    Add("/entity/wreck.def", R"({entity {Skeleton {Bone "hull" {Bone "turret"}}}})");
    Entity::RegisterDefinitions();
    const eEntity* prototype = Entity::FindRawEntity("tank");
    ASSERT_NE(prototype, nullptr);
    // Each call makes a fresh, independent entity from the prototype, so changes to one don't leak
    // into the next.
    auto clone = [prototype] {
        eRefPtr<eEntity> entity = eRefPtr<eEntity>::Adopt(prototype->CreateInstance());
        entity->CopyFrom(*prototype, eResource::AcquireCopy);
        return entity;
    };
    // Returns exactly the text a save produces. The writer is closed before the stream is read,
    // and the length is passed along so that the string doesn't depend on a terminating zero.
    auto saved = [](eEntity& entity, int options) {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        entity.Save(writer, options);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    // What matches the prototype is not written, whatever the defaults are.
    eRefPtr<eEntity> same = clone();
    // Nothing but the {TexMod} block is left, although the definition sets four things. The two
    // checks that follow show that the clone does hold the prototype's values.
    EXPECT_EQ(saved(*same, 0), "{TexMod}\r\n");
    EXPECT_FLOAT_EQ(same->GetSaturation(), 0.5f);
    EXPECT_FALSE(same->IsStoreable());

    eRefPtr<eEntity> changed = clone();
    // Each setter moves a value away from the tank's: StoreAble from 0 to 1, Constrain from zero
    // to none, Saturation from 0.5 to 1. The comparison is with the prototype, so all of them have
    // to be written.
    changed->SetStoreable(true);
    changed->SetConstrain(eEntity::ConstrainNone);
    changed->SetSaturation(1.0f);
    changed->SetColor(0xff00ff00u);
    changed->GetSkeleton()->FindBone(eTag("turret"))->SetTintColor(0xff0000ffu);
    changed->Placement().T = Vector3(10, 20, 3);
    // SaveManager accounts for the {Manager 0} block, which was absent when saving with options 0.
    const std::string text = saved(*changed, eEntity::SavePlacement | eEntity::SaveManager);
    for (const char* piece : {"{Manager 0}", "{Position 10 20 3}", "{StoreAble 1}", "{Constrain none}",
                              "{Color 0xff00ff00}", "{Bone \"turret\" {Color 0xff0000ff}}", "{Saturation 1}"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
    // The hull keeps the colour of its data, which the prototype has too.
    EXPECT_EQ(text.find("\"hull\""), std::string::npos) << text;

    // The text holds only differences, so it must be read into a fresh clone of the same
    // prototype. The turret's colour then comes from the text and the hull's from the prototype,
    // and saving again must give the same text to the letter.
    Add("/t/saved", text);
    eRefPtr<eEntity> back = clone();
    {
        eSDLReader reader(std::string("/t/saved"));
        back->Load(reader);
    }
    EXPECT_EQ(saved(*back, eEntity::SavePlacement | eEntity::SaveManager), text);
    EXPECT_EQ(back->GetSkeleton()->FindBone(eTag("turret"))->GetTintColor(), 0xff0000ffu);
    EXPECT_EQ(back->GetSkeleton()->FindBone(eTag("hull"))->GetTintColor(), 0xff203040u);

    // With a skeleton source, the skeleton's state is saved against that definition's.
    static std::string sourced;
    // Static so that the lambda can reach it without a capture. It would keep its value if the
    // test ran again in the same process, hence the clearing.
    sourced.clear();
    // Only records the name and builds no skeleton, so the entity keeps the bones of the tank. The
    // name arrives in lower case: "Wreck" in the file becomes "wreck".
    Entity::EntityServices().setSkeleton = [](eEntity&, const std::string& source) { sourced = source; };
    Add("/t/source", "{SkeletonSrc \"Wreck\"}");
    eRefPtr<eEntity> wrecked = clone();
    {
        eSDLReader reader(std::string("/t/source"));
        wrecked->Load(reader);
    }
    EXPECT_EQ(sourced, "wreck");
    const std::string state = saved(*wrecked, eEntity::SaveSkeletonState);
    EXPECT_NE(state.find("{SkeletonSrc \"wreck\"}"), std::string::npos) << state;
    EXPECT_NE(state.find("{Skeleton {BoneSave \"hull\""), std::string::npos) << state;
    // A child bone is identified by its path from the root, with a space between the names.
    EXPECT_NE(state.find("{BoneSave \"hull turret\""), std::string::npos) << state;
}
