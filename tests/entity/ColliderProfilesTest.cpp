// Tagged flags, the collider profiles of "/set/colliders.set" and the
// material table: inheritance, kind lists, their errors, and references
// that survive a reload of either table.
#include "GameEntityFixture.h"

#include "data/eSDLReader.h"
#include "tests/data/SDLTestFiles.h"

using namespace GameEntityTest;

namespace {

// Tests that never call Load() work on the tables eFixture has already put in place. The others
// replace the whole collider table with text of their own.
class ColliderProfiles : public eFixture
{
protected:
    // Loading rebuilds the table, so profile pointers taken earlier must not be used afterwards;
    // look the profile up again or hold an eColliderRef.
    void Load(const std::string& text)
    {
        Put("/set/colliders.set", text);
        Entity::LoadColliderProfiles();
    }
    // Builds the expected mask from names, so the tests don't depend on the order in which kinds
    // were numbered. Numbers 0 and 2, for example, give 1 | 4 = 5. Each name must already be
    // registered with a number below 32, as a wider shift is undefined; call it after the load
    // that names the kinds.
    static uint32_t Mask(std::initializer_list<const char*> names)
    {
        uint32_t mask = 0;
        for (const char* name : names)
            mask |= 1u << Physics::FindColliderId(eTag(name));
        return mask;
    }
};

// An empty type that serves only as a template argument: it gives eSmall a name registry separate
// from those of other flag types.
struct eFamilyA
{
};
using eSmall = eTaggedFlags<32, eFamilyA>;

} // namespace

TEST(TaggedFlags, NamesGetNumbersOnceInTheirFamilyAndBitsLieByteWise)
{
    // The registries are static and shared by the whole process. Resetting them first makes the
    // numbers below start at 0, and resetting them last keeps these names out of later tests.
    eInteractionFlags::ResetFamily();
    eSmall::ResetFamily();
    // Numbers are handed out from 0 in order of registration. "OPEN" is the same tag as "Open", so
    // it gets the existing 0 and uses up no number.
    EXPECT_EQ(eInteractionFlags::Register(eTag("Open")), 0);
    EXPECT_EQ(eInteractionFlags::Register(eTag("OPEN")), 0);
    EXPECT_EQ(eInteractionFlags::Find(eTag("open")), 0);
    EXPECT_EQ(eInteractionFlags::Find(eTag("shut")), -1);
    // Another family keeps numbers of its own.
    EXPECT_EQ(eSmall::Register(eTag("shut")), 0);
    EXPECT_EQ(eInteractionFlags::Register(eTag("shut")), 1);

    eInteractionFlags flags;
    flags.Set(9);
    // Flag 9 is 8 + 1: byte 1, bit 1, hence 0x02.
    EXPECT_EQ(flags.Bytes()[1], 0x02);
    EXPECT_TRUE(flags.Test(9));
    flags.Assign(9, false);
    EXPECT_TRUE(flags.IsEmpty());

    // Two names exist by now, so the loop starts at 2 and each "flagN" receives exactly number N.
    // It ends with "flag127" at 127, which fills all 128 places.
    for (int i = int(eInteractionFlags::Names().size()); i < 128; ++i)
        eInteractionFlags::Register(eTag("flag" + std::to_string(i)));
    EXPECT_EQ(eInteractionFlags::Find(eTag("flag127")), 127);
    EXPECT_FATAL(eInteractionFlags::Register(eTag("one too many")),
                 "Number of tagged flags overflow (128 is maximum)");
    // A full registry still answers for a name it knows; only a new name is fatal.
    EXPECT_EQ(eInteractionFlags::Register(eTag("flag5")), 5);
    eInteractionFlags::ResetFamily();
    eSmall::ResetFamily();
}

TEST(TaggedFlags, ASetReadsClearNamesAndMinusNames)
{
    eSmall::ResetFamily();
    SDLTestFiles files;
    // Read in this order after the reset, a, b and c get numbers 0, 1 and 2, so the full set is
    // binary 111, or 0x7.
    files.files["/t"] = "\"a\" \"b\" \"c\"";
    files.files["/t2"] = "clear \"c\" \"-a\"";
    files.files["/t3"] = "\"-b\"";
    files.files["/bad"] = "reset \"a\"";
    eSmall set;
    {
        eSDLReader reader(std::string("/t"));
        set.Read(reader);
    }
    EXPECT_EQ(set.Word(), 0x7u);
    {
        // Reading goes on from what the set already holds: taking b (bit 1) out of 0x7 leaves 0x5.
        eSDLReader reader(std::string("/t3"));
        set.Read(reader);
    }
    EXPECT_EQ(set.Word(), 0x5u);
    {
        // "clear" empties the set first, then c sets bit 2, giving 0x4. The minus name finds its
        // bit already off and changes nothing.
        eSDLReader reader(std::string("/t2"));
        set.Read(reader);
    }
    EXPECT_EQ(set.Word(), 0x4u);
    EXPECT_FATAL(
        {
            eSDLReader bad(std::string("/bad"));
            set.Read(bad);
        },
        "unexpected token");
    eSmall::ResetFamily();
}

TEST_F(ColliderProfiles, ProfilesInheritFromEarlierOnesAndKindListsRefineTheMask)
{
    const std::vector<Entity::eColliderProfile>& profiles = Entity::ColliderProfiles();
    ASSERT_EQ(profiles.size(), 3u);
    const Entity::eColliderProfile& base = Entity::GetDefaultColliderProfile();
    const Entity::eColliderProfile* crate = Entity::FindColliderProfile(eTag("CRATE"));
    const Entity::eColliderProfile* debris = Entity::FindColliderProfile(eTag("debris"));
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(debris, nullptr);
    // The default is the profile that stands first in the file, compared by address: look-ups
    // return entries of the table itself, not copies.
    EXPECT_EQ(&base, &profiles[0]);
    EXPECT_EQ(Entity::FindColliderProfile(eTag("none")), nullptr);

    struct Row
    {
        const Entity::eColliderProfile* profile;
        const char* name;
        uint8_t id;
        uint32_t collideWith;
        uint32_t canPush;
        uint8_t byVolume;
        uint8_t blocking;
    };
    const uint8_t object = Physics::FindColliderId(eTag("object"));
    // Also the kind expected of "debris", which takes it over from "crate" together with the push
    // list.
    const uint8_t crateKind = Physics::FindColliderId(eTag("crate"));
    const Row rows[] = {
        {&base, "default", object, Mask({"object", "human"}), Mask({"item"}), 1, 0},
        // Inherits everything; adds "crate" to the inherited list; "clear" restarts its pushes.
        {crate, "crate", crateKind, Mask({"object", "human", "crate"}), Mask({"crate"}), 1, 0},
        // The minus name drops only "human"; an empty Blocking block blocks at speed 0.
        {debris, "debris", crateKind, Mask({"object", "crate"}), Mask({"crate"}), 0, 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.profile->name, eTag(row.name));
        EXPECT_EQ(row.profile->colliderId, row.id) << row.name;
        EXPECT_EQ(row.profile->collideWith.Word(), row.collideWith) << row.name;
        EXPECT_EQ(row.profile->canPush.Word(), row.canPush) << row.name;
        EXPECT_EQ(row.profile->byVolume, row.byVolume) << row.name;
        EXPECT_EQ(row.profile->blocking, row.blocking) << row.name;
        EXPECT_EQ(row.profile->speed, 0.0f);
    }
    // "item" appears in these rows only as something to push, yet being named in a list is enough
    // to get a number. A name no list has used gives 255.
    EXPECT_EQ(Entity::FindColliderId(eTag("item")), Physics::FindColliderId(eTag("item")));
    EXPECT_EQ(Entity::FindColliderId(eTag("never named")), 255);
}

TEST_F(ColliderProfiles, FieldsOfEveryKeywordAndAProfileWithoutItsOwnKind)
{
    Load(R"({colliders
      {"plain"}
      {"full" from "plain"
        {NoContactsAtAll} {PointCollider 0} {NoCollideForStable 1}
        {UseRamVolume "tank"} {NoContactWith "tank" "car"} {CanPushBroken "car"}
        {Blocking {Speed 5} {Penetration 0.5}}
      }
      {"self" from "self"}
    })");
    // "plain" states no kind and gets 255, the same value that an unknown name gives, while
    // byVolume starts out as 1.
    const Entity::eColliderProfile& plain = Entity::GetDefaultColliderProfile();
    EXPECT_EQ(plain.colliderId, 255);
    EXPECT_EQ(plain.byVolume, 1);
    const Entity::eColliderProfile& full = *Entity::FindColliderProfile(eTag("full"));
    // A switch written without a value counts as 1, and an explicit 0 or 1 is taken as written.
    EXPECT_EQ(full.noContactsAtAll, 1);
    EXPECT_EQ(full.pointCollider, 0);
    EXPECT_EQ(full.noCollideForStable, 1);
    EXPECT_EQ(full.useRamVolume.Word(), Mask({"tank"}));
    EXPECT_EQ(full.noContactWith.Word(), Mask({"tank", "car"}));
    EXPECT_EQ(full.canPushBroken.Word(), Mask({"car"}));
    EXPECT_EQ(full.blocking, 1);
    EXPECT_FLOAT_EQ(full.speed, 5.0f);
    EXPECT_FLOAT_EQ(full.penetration, 0.5f);
    // A profile may name itself: it starts from the defaults.
    EXPECT_EQ(Entity::FindColliderProfile(eTag("self"))->colliderId, 255);
}

TEST_F(ColliderProfiles, BadFilesAreFatalErrorsNamingFileAndLine)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{colliders {\"a\" from \"b\"}}", "parent collider b not found"},
        {"{colliders {\"a\" {Speed 5}}}", "unexpected token"},
        {"{colliders {\"a\" {Push \"x\"}}}", "unexpected token"},
        {"{colliders {\"a\" {Blocking {Mass 2}}}}", "unexpected token"},
        {"{colliders {\"a\" {CanPush again \"x\"}}}", "unexpected token"},
    };
    for (const Case& c : cases) {
        Put("/set/colliders.set", c.text);
        EXPECT_FATAL(Entity::LoadColliderProfiles(), c.message);
        // The file is loaded a second time to check the other half of the message. This also shows
        // that a failed load doesn't stop the next one from reporting the same error.
        EXPECT_FATAL(Entity::LoadColliderProfiles(), "line 1");
    }
    // The registry holds 32 kind names; the 33rd stops the file where it stands.
    std::string names;
    // Makes kind0 to kind32; the last is the one too many.
    for (int i = 0; i < 33; ++i)
        names += "\"kind" + std::to_string(i) + "\" ";
    // Kinds registered by earlier loads would take up places, and the overflow would then come
    // from an earlier name. After the reset all 32 places are free.
    Physics::eColliderMask::ResetFamily();
    Put("/set/colliders.set", "{colliders\n{\"a\"\n{CollideWith " + names + "}}}");
    // Caught by hand so that both parts of the message are checked on a single failure.
    try {
        Entity::LoadColliderProfiles();
        ADD_FAILURE() << "no overflow";
    } catch (const TestSupport::FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("Number of tagged flags overflow (32 is maximum)"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
    // An empty table loads without complaint; the error comes only when someone asks for the
    // default. Constructing an eGeneric asks for it too, so it fails the same way.
    Put("/set/colliders.set", "{colliders}");
    Entity::LoadColliderProfiles();
    EXPECT_FATAL(Entity::GetDefaultColliderProfile(), "no default collider profile");
    EXPECT_FATAL(eGameEntity::eGeneric(), "no default collider profile");
}

TEST_F(ColliderProfiles, ReferencesFindTheirProfileAgainAfterAReload)
{
    // One reference remembers a name, the other is default-constructed and names nothing. The
    // second follows whichever profile is first: after the reload below it gives "first".
    Entity::eColliderRef byName = Entity::eColliderRef::To(Entity::FindColliderProfile(eTag("crate")));
    Entity::eColliderRef byDefault;
    EXPECT_EQ(&byName.Get(), Entity::FindColliderProfile(eTag("crate")));
    // The profiles come back in another order and the old list is gone.
    Load(R"({colliders {"first"} {"crate" {ColliderId "boxes"}}})");
    EXPECT_EQ(byName.Get().name, eTag("crate"));
    EXPECT_EQ(byName.Get().colliderId, Physics::FindColliderId(eTag("boxes")));
    EXPECT_EQ(byDefault.Get().name, eTag("first"));
    // A name gone from the new file gives the default.
    Load(R"({colliders {"other"}})");
    // This file has no "crate", so the named reference ends at the only profile left, which is
    // also the default.
    EXPECT_EQ(byName.Get().name, eTag("other"));
}

TEST_F(ColliderProfiles, MaterialsAreNamedRecordsWithABuiltInDefault)
{
    ASSERT_EQ(Entity::eMaterials::All().size(), 3u);
    const Entity::eMaterial* steel = Entity::eMaterials::Find(eTag("Steel"));
    ASSERT_NE(steel, nullptr);
    EXPECT_EQ(steel->name, eTag("steel"));
    EXPECT_EQ(Entity::eMaterials::Find(eTag("glass")), nullptr);
    // Find reports an unknown name as null, whereas FindOrDefault always has the built-in material
    // to fall back on.
    EXPECT_EQ(Entity::eMaterials::FindOrDefault(eTag("glass")), Entity::eMaterials::GetDefault());
    // A reference re-resolves by name after a reload; a vanished name falls back to the default.
    const Entity::eMaterialRef ref = Entity::eMaterialRef::To(steel);
    const Entity::eMaterialRef wood = Entity::eMaterialRef::To(Entity::eMaterials::Find(eTag("wood")));
    Put("/set/material.set", "{materials {steel} {steel}}");
    Entity::LoadMaterials();
    // Records of the same name are both kept, and looking the name up gives the first of them. The
    // built-in default isn't part of this list, so two records in the file make a size of 2.
    ASSERT_EQ(Entity::eMaterials::All().size(), 2u);
    EXPECT_EQ(ref.Get(), Entity::eMaterials::All()[0].get());
    EXPECT_EQ(wood.Get(), Entity::eMaterials::GetDefault());
    Entity::ClearMaterials();
    // The default outlives ClearMaterials(), so a reference that once had a name still yields a
    // material. A reference that never had one yields null, and callers must tell the two apart.
    EXPECT_EQ(ref.Get(), Entity::eMaterials::GetDefault());
    EXPECT_EQ(Entity::eMaterialRef().Get(), nullptr);
}
