// The shield extender on a small definition: every volume named exactly
// "shield" follows the switch at refresh, through the property "on" and on
// "cut_parts"; no_blast keeps blasts passing; the saved form holds only a
// switch that differs from the definition's; bad words name the file.
#include "tests/entity/InteractionFixture.h"

#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "entity/extenders/eEntityExtenders.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/extenders/eShieldExtender.h"

namespace {

using V = Entity::eVolume;

// The tests share one interaction type, "shielded", whose "cut_parts" runs the probe "cut".
// Definition() makes entities that name this type in their Props; Shields(), BoneShown() and
// Mask() then turn the result of a switch into values to compare.
class ShieldExtender : public InteractionTest::eFixture
{
protected:
    void SetUp() override
    {
        // The base comes up first because Load() and Define() come from it. The extenders are
        // registered before a test defines an entity with an Extender "shield" block.
        InteractionTest::eFixture::SetUp();
        Entity::RegisterEntityExtenders();
        Load(R"({"shielded" {on "cut_parts" {probe "cut"}}})");
    }
    void TearDown() override
    {
        // The reverse of SetUp: the extenders go while the base fixture still stands.
        Entity::ReleaseEntityExtenders();
        InteractionTest::eFixture::TearDown();
    }
    // The words land inside the shield's block: "{on} {no_blast}" gives {Extender "shield" {on}
    // {no_blast}}, and the last brace closes game_entity. Empty words leave the extender at its
    // defaults, which spawn it off. "shield_plate" is there as a name that shares only the
    // beginning.
    static std::string Definition(const std::string& words)
    {
        return R"({game_entity {Skeleton {Bone "hull" {Bone "shield"} {Bone "shield_plate"}}} {Props "shielded"}
          {Volume "shield" {Bone "shield"} {Box 4 4 4} {able {overlap}}}
          {Volume "shield_plate" {Bone "shield_plate"} {Box 2 2 2}}
          {Extender "shield" )" +
               words + "}}";
    }
    // Compares whole names and returns every match, where FindByName hands back a single volume.
    // The pointers stay the entity's: use them only while it lives and its volume list is
    // unchanged.
    static std::vector<V*> Shields(eGameEntity& entity)
    {
        std::vector<V*> found;
        for (const auto& volume : entity.GetVolumes().Items())
            if (volume->GetName() == eTag("shield"))
                found.push_back(volume.get());
        return found;
    }
    // A missing bone reads as hidden, so only a true result also proves that the bone exists.
    static bool BoneShown(eGameEntity& entity, const char* name)
    {
        eBone* bone = entity.GetSkeleton()->FindBone(eTag(name));
        return bone && bone->IsVisible();
    }
    // The Able names are bit numbers, not masks, so each is shifted into place: Mask({0, 3}) is 1
    // | 8 = 9, and an empty list gives 0.
    static uint16_t Mask(std::initializer_list<int> bits)
    {
        uint16_t mask = 0;
        for (int bit : bits)
            mask = uint16_t(mask | (1u << bit));
        return mask;
    }
};

} // namespace

// Each step: what is done, then the able flags every "shield" volume has
// (within the bits the shield rules plus overlap and obstacle, which it
// never touches), and whether the bone shows.
TEST_F(ShieldExtender, EveryShieldVolumeFollowsTheSwitchAndOnlyTheBitsItOwns)
{
    struct Step
    {
        const char* what;
        bool noBlast;
        uint16_t first;
        bool shown;
    };
    const uint16_t kOn = Mask({V::AbleVisible, V::AbleBullet, V::AbleContact, V::AbleContactGround, V::AbleBlast});
    // Expected in each step, on or off. A switch that rewrote the whole flag word would fail here
    // even with its own five bits right.
    const uint16_t kKept = Mask({V::AbleOverlap, V::AbleObstacle});
    const uint16_t kOnNoBlast = uint16_t(kOn & ~Mask({V::AbleBlast}));
    // The order matters: a "spawned" row makes a new entity, and the rows after it act on the
    // state the row before them left. The first four rows share one entity, the last three the
    // other.
    const Step steps[] = {
        {"spawned off", false, kKept, false},
        {"property on", false, uint16_t(kOn | kKept), true},
        {"property off", false, kKept, false},
        {"switch on, cut_parts", false, uint16_t(kOn | kKept), true},
        {"spawned on with no_blast", true, uint16_t(kOnNoBlast | kKept), true},
        {"property off", true, kKept, false},
        {"property on", true, uint16_t(kOnNoBlast | kKept), true},
    };
    // Lives outside the loop so that the property and switch rows find the entity of the last
    // "spawned" row.
    eRefPtr<eGameEntity> entity;
    for (const Step& step : steps) {
        const std::string what = step.what;
        if (what == "spawned off")
            entity = Spawn(*Define("shielded", Definition("")), {0, 0, 0});
        else if (what == "spawned on with no_blast")
            entity = Spawn(*Define("shielded_nb", Definition("{on} {no_blast}")), {0, 0, 0});
        // Looked up again in each step, since a "spawned" row replaces the entity and its extender
        // with it.
        auto* shield = dynamic_cast<Entity::eShieldExtender*>(entity->FindExtender(eTag("shield")));
        ASSERT_NE(shield, nullptr) << what;
        // With the position 0, rfind can match only at the very start, which makes this a test for
        // the prefix.
        if (what.rfind("spawned", 0) == 0) {
            // A second volume of the name (as a torn piece collects them);
            // definitions merge blocks of one name into one volume.
            auto twin = std::make_unique<V>(*entity->GetVolumes().FindByName(eTag("shield")));
            twin->SetOwner(entity.Get());
            entity->GetVolumes().Append(std::move(twin));
            // The twin joins after the spawn, so the rules are applied once by hand. The later
            // rows must reach both volumes without this help.
            shield->Apply();
        }
        if (what.rfind("property", 0) == 0) {
            DDA::ePropertyPath path("shield/on");
            path.SetTrailing(false);
            DDA::eValue value;
            DDA::Pack(what == "property on", value);
            ASSERT_TRUE(DDA::SetProperty(*entity, path, value, nullptr)) << what;
        } else if (what == "switch on, cut_parts") {
            // The row before left the shield off, so being on at the end of this row is a real
            // change, and the event must not undo it.
            shield->SetOn(true);
            Interaction::eInfo(entity.Get()).RaiseMappedEvent("cut_parts");
            EXPECT_EQ(InteractionTest::Ran().back(), "cut") << "the data's own actions run too";
        }
        // Checked after switching too: turning the shield on or off must leave no_blast as the
        // definition set it.
        EXPECT_EQ(shield->IsNoBlast(), step.noBlast) << what;
        const std::vector<V*> volumes = Shields(*entity);
        ASSERT_EQ(volumes.size(), 2u);
        for (V* volume : volumes) {
            // Both sides are cut to the seven bits under test, so other flags can't fail the step.
            // The blast bit stays inside the mask: with no_blast it has to be seen clear, not
            // merely ignored.
            EXPECT_EQ(volume->GetFlags() & uint16_t(kOn | kKept), step.first & uint16_t(kOn | kKept)) << what;
            // The mark stays while the shield is off as well: the extender still rules the volume
            // then.
            EXPECT_TRUE(volume->GetState() & V::StateByExtender) << what;
        }
        EXPECT_EQ(BoneShown(*entity, "shield"), step.shown) << what;
        V* plate = entity->GetVolumes().FindByName(eTag("shield_plate"));
        ASSERT_NE(plate, nullptr);
        // Compared whole, without a mask, so that one changed bit of the plate is enough to fail.
        EXPECT_EQ(plate->GetFlags(), V::kInitialFlags) << what << ": a name that only begins so is left alone";
        EXPECT_FALSE(plate->GetState() & V::StateByExtender);
        EXPECT_TRUE(BoneShown(*entity, "shield_plate"));
    }
}

// Save() gets the definition's extender as its reference and writes the switch only where the two
// differ; Load() then has to bring the same state back on a new copy.
TEST_F(ShieldExtender, TheSavedFormHoldsOnlyASwitchThatDiffersFromTheDefinition)
{
    eGameEntity* prototype = Define("shielded", Definition("{on}"));
    eRefPtr<eGameEntity> entity = Spawn(*prototype, {0, 0, 0});
    auto* shield = dynamic_cast<Entity::eShieldExtender*>(entity->FindExtender(eTag("shield")));
    ASSERT_NE(shield, nullptr);
    const Entity::eExtender* reference = prototype->FindExtender(eTag("shield"));
    // Captures by reference, so setting the local reference to null further down changes what the
    // next call hands to Save().
    auto write = [&] {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        shield->Save(writer, reference);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    // The definition says {on} and the entity is on: no difference, so not even an empty block is
    // written.
    EXPECT_EQ(write(), "");
    shield->SetOn(false);
    EXPECT_EQ(write(), "{off}");
    reference = nullptr;
    EXPECT_EQ(write(), "{off}") << "without a reference the switch is written";

    // Read back on a copy of the definition, the switch is off there.
    Put("/save/shield.txt", "{off}");
    eRefPtr<eGameEntity> loaded = Make(*prototype);
    auto* copy = dynamic_cast<Entity::eShieldExtender*>(loaded->FindExtender(eTag("shield")));
    // The copy starts on, from the definition. Without this check the off state after Load() could
    // be mistaken for a default.
    ASSERT_TRUE(copy && copy->IsOn());
    eSDLReader reader(std::string("/save/shield.txt"));
    copy->Load(reader);
    EXPECT_FALSE(copy->IsOn());
}

// A type that gains "cut_parts" by a reload: the shield hears it at once,
// without waiting for its next refresh.
TEST_F(ShieldExtender, AShieldHearsCutPartsThatAReloadAddsToItsType)
{
    // Loads the type anew without "cut_parts", so that the reload below is what brings the event
    // in.
    Load(R"({"shielded" {on "hit" {probe "hit"}}})");
    eRefPtr<eGameEntity> entity = Spawn(*Define("shielded", Definition("")), {0, 0, 0});
    auto* shield = dynamic_cast<Entity::eShieldExtender*>(entity->FindExtender(eTag("shield")));
    ASSERT_NE(shield, nullptr);
    // The starting point of the test: if the event were known already, the check after the reload
    // would prove nothing.
    EXPECT_EQ(shield->GetCutPartsEvent(), Entity::eShieldExtender::kNoEvent);
    // The entity isn't made again: the extender that exists has to pick up its new event number
    // from the reload alone.
    Put(Interaction::kEntityFile, R"({entities {"shielded" {on "cut_parts" {probe "cut"}}}})");
    Interaction::ReloadInteractions();
    EXPECT_NE(shield->GetCutPartsEvent(), Entity::eShieldExtender::kNoEvent);
    shield->SetOn(true);
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("cut_parts");
    // back() on an empty vector is undefined, so the test stops here if no probe ran.
    ASSERT_FALSE(InteractionTest::Ran().empty());
    EXPECT_EQ(InteractionTest::Ran().back(), "cut");
    EXPECT_TRUE(BoneShown(*entity, "shield")) << "switched on by the event";
    for (V* volume : Shields(*entity))
        EXPECT_TRUE(volume->GetFlags() & (1u << V::AbleBullet));
}

TEST_F(ShieldExtender, AnUnknownWordIsUnexpectedAtItsFileAndLine)
{
    // A known word stands before the bad one, so the reader must get past {on} and then refuse
    // {glow}.
    EXPECT_FATAL(Define("shield_bad", "{game_entity {Skeleton {Bone \"b\"}}\n{Extender \"shield\" {on}\n {glow}}}"),
                 "unexpected token");
    try {
        Define("shield_bad2", "{game_entity {Skeleton {Bone \"b\"}}\n{Extender \"shield\"\n {on} {dim}}}");
        // Reached only when Define() returns normally; without it a missing error would let the
        // test pass.
        ADD_FAILURE() << "no error";
    } catch (const TestSupport::FatalError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("/entity/shield_bad2.def"), std::string::npos) << what;
        EXPECT_NE(what.find("3"), std::string::npos) << what;
    }
}
