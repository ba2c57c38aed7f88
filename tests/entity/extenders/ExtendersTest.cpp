// Extenders on game entities: the flags word and the list's OR, the cached
// slots, the shared empty list, shared against duplicated members, the
// registry with its automatic rules, an instance's unknown and fixed kinds,
// the reflected text form and sections; and event delivery.
#include "tests/entity/GameEntityFixture.h"

#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eDDABinders.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eDelivery.h"
#include "io/eIOStreamMemory.h"

#include <functional>

using namespace GameEntityTest;

namespace {

// A kind whose flags, slot and fixedness the registration chooses; it
// writes down its attaches and events and reflects one integer "value".
class eProbe : public Entity::eExtender
{
public:
    eProbe() = default;
    // Starts with an empty flags word, as the base's plain constructor does, so CreateEmpty hands
    // CopyFrom a probe with nothing of its own to mix in.
    explicit eProbe(ePlain plain) : eExtender(plain) {}
    // The base's default constructor has already set bit 4 (16) here, so the word is assigned
    // whole in the body, not OR-ed: the row "inline" ends as 8 and not as 24, which would give it
    // a section of its own.
    eProbe(uint32_t flags, int slot, bool fixed) : slot(slot), fixed(fixed) { m_flags = flags; }

    eResource* CreateEmpty() const override { return new eProbe(ePlain{}); }
    // The cast is unchecked, so the source has to be a probe. The attach count, the recorded
    // events and the handler are not taken over: a copy starts its own record, and a test can tell
    // what happened to the copy from what happened to its source.
    eResource* CopyFrom(const eResource& source, int mode) override
    {
        // Name and flags are copied by the base; the lines below add just the fields this class
        // declares.
        eExtender::CopyFrom(source, mode);
        const eProbe& from = static_cast<const eProbe&>(source);
        slot = from.slot;
        fixed = from.fixed;
        value = from.value;
        return this;
    }
    void OnAttach() override { ++attaches; }
    bool IsFixed() const override { return fixed; }
    int GetCacheSlot() const override { return slot; }
    void OnEvent(const Entity::eEntityEvent& event) override
    {
        // Recorded before the handler runs, so the event is on the list even while the handler
        // changes the entity.
        events.push_back(event.event);
        if (onEvent)
            onEvent(*this, event);
    }
    void Describe() override { DDA::PropertyInt("value", value); }
    // Without bit 5 the block holds the value as a number.
    void Load(eSDLReader& reader) override
    {
        // The flags word has to be set before the block is read, as it picks the syntax: with bit
        // 5 the block is {value 3}, without it a bare 3.
        if (HasFlag(FlagReflectedText))
            eExtender::Load(reader);
        else
            value = reader.ReadInteger();
    }

    int slot = SlotNone;
    bool fixed = false;
    int value = 0;
    int attaches = 0;
    std::vector<uint32_t> events;
    // Empty unless a test sets it, hence the check in OnEvent.
    std::function<void(eProbe&, const Entity::eEntityEvent&)> onEvent;
};

// One row of the table below; the initialisers there follow the order of these fields.
struct eKindRow
{
    const char* name;
    // One word serves two ends: a bit N lets event N through to the member, and some bits are also
    // options, such as 2 to 5 for saving, sections and reflected text, and 14 for one object
    // shared by all copies.
    uint32_t flags;
    // 0 to 2 name a cached slot of the list, -1 none. Two rows have slot 0 so that one can take it
    // from the other.
    int slot;
    // A fixed kind is not added by a placed entity's own block when the entity lacks it;
    // GetOrCreateExtender still makes one, as the test of the cached slots does with
    // "vitality_too".
    bool fixed;
};

// The kinds registered for every test; the creator of kind N makes a probe
// with the flags, slot and fixedness of row N.
constexpr eKindRow kKinds[] = {
    {"probe", (1u << 0) | (1u << 7), -1, true},
    {"loose", 1u << 10, -1, false},
    {"vitality", 0, 0, true},
    {"stuff", 0, 1, true},
    {"inventory", 0, 2, true},
    {"vitality_too", 0, 0, true},
    {"shared", (1u << 14) | (1u << 7), -1, true},
    {"light", 0, -1, true},
    {"sectioned", (1u << 3) | (1u << 4), -1, true},
    {"inline", 1u << 3, -1, true},
    {"reflected", (1u << 2) | (1u << 5), -1, true},
    {"quantal", 0, -1, false},
};
// Taken from the table, so a new row is given its record and its creator without a change
// elsewhere.
constexpr int kKindCount = int(sizeof kKinds / sizeof kKinds[0]);

// The creator takes no arguments, so the row number has to be part of the function itself:
// MakeKind<0> makes a probe with the flags 0x81, MakeKind<1> one with 0x400. The new object passes
// to the caller.
template <int N> Entity::eExtender* MakeKind()
{
    return new eProbe(kKinds[N].flags, kKinds[N].slot, kKinds[N].fixed);
}
// The fold runs from left to right, registering the kinds in table order. The array needs a record
// for each number of the sequence.
template <int... N> void RegisterKinds(Entity::eExtenderRegistration* records, std::integer_sequence<int, N...>)
{
    (Entity::RegisterExtender(records[N], kKinds[N].name, &MakeKind<N>), ...);
}

// At namespace scope, so the records outlast each fixture; every SetUp passes the same ones again.
Entity::eExtenderRegistration g_records[kKindCount];
Entity::eExtenderAutoRule g_ruleHeavy, g_ruleAlso;

// Finds a member and gives it as a probe. The unchecked cast holds because MakeKind is the creator
// of every kind registered here, and the name must be that of a member the entity has, since the
// result is dereferenced in any case.
eProbe& Probe(const eGameEntity& entity, const char* name)
{
    Entity::eExtender* found = entity.FindExtender(eTag(name));
    EXPECT_NE(found, nullptr) << name;
    return *static_cast<eProbe*>(found);
}

class Extenders : public eFixture
{
protected:
    void SetUp() override
    {
        eFixture::SetUp();
        RegisterKinds(g_records, std::make_integer_sequence<int, kKindCount>());
    }
    static std::string Def(const std::string& body) { return "{game_entity {Skeleton {Bone \"b\"}} " + body + "}"; }
    // Reads a text over an entity that exists already, as for a placed one. Each call writes a
    // file of its own.
    void ReadInto(eGameEntity& entity, const std::string& text)
    {
        Put("/t/block" + std::to_string(++blocks), text);
        eSDLReader reader("/t/block" + std::to_string(blocks));
        entity.LoadBlocks(reader);
    }
    // Counted up before use, and a fixture is new for each test, so the first text of a test is
    // /t/block1, the name the expected warnings carry.
    int blocks = 0;
};

} // namespace

// The list's word is the OR of its members' words and has to follow each change of one of them.
TEST_F(Extenders, TheFlagsWordAndTheListsOrAfterChangeFlags)
{
    eRefPtr<eGameEntity> entity = Make(*Define("flagged", Def(R"({Extender "probe" 1} {Extender "light" 2})")));
    const Entity::eExtenderList& list = entity->GetExtenders();
    EXPECT_EQ(list.GetFlags(), (1u << 0) | (1u << 7));
    eProbe& light = Probe(*entity, "light");
    struct Case
    {
        int bit;
        bool on;
        bool changed;
        uint32_t listFlags;
    };
    // The cases build on each other, so their order matters. "changed" speaks of the light's own
    // word, not the list's: setting bit 7 changes the light while the list stays 0x281. Clearing
    // bit 7 again leaves the list at 0x81, because the probe still has it; a list that just
    // cleared the bit would fail here.
    const Case cases[] = {
        {9, true, true, (1u << 0) | (1u << 7) | (1u << 9)},
        {9, true, false, (1u << 0) | (1u << 7) | (1u << 9)},
        {7, true, true, (1u << 0) | (1u << 7) | (1u << 9)}, // the other member has bit 7 too
        {9, false, true, (1u << 0) | (1u << 7)},
        {7, false, true, (1u << 0) | (1u << 7)},
        {32, true, false, (1u << 0) | (1u << 7)}, // no such bit
        {-1, true, false, (1u << 0) | (1u << 7)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(light.ChangeFlags(c.bit, c.on), c.changed) << c.bit << " " << c.on;
        EXPECT_EQ(list.GetFlags(), c.listFlags) << c.bit << " " << c.on;
    }
    // Unattached: the word changes, no list does.
    eProbe loose(0, -1, false);
    EXPECT_TRUE(loose.ChangeFlags(3, true));
    EXPECT_EQ(loose.GetFlags(), 8u);
    EXPECT_EQ(list.GetFlags(), (1u << 0) | (1u << 7));
    // The unattached probe must not have written to the list that entities without extenders
    // share.
    EXPECT_EQ(Entity::eExtenderList::SharedEmpty().GetFlags(), 0u);
}

TEST_F(Extenders, EventsReachTheMembersWhoseWordHasTheirBitAndNothingAbove31)
{
    eRefPtr<eGameEntity> entity =
        Make(*Define("eventful", Def(R"({Extender "probe" 1} {Extender "loose" 2} {Extender "shared" 3})")));
    eProbe& probe = Probe(*entity, "probe");
    eProbe& loose = Probe(*entity, "loose");
    Entity::eExtenderList& list = entity->GetExtenders();
    struct Case
    {
        uint32_t event;
        bool probeGets;
        bool looseGets;
    };
    // Probe has bits 0 and 7, loose has bit 10. The numbers above 31 are picked for what a wrapped
    // shift would make of them: 32 would become bit 0 and 39 bit 7, and both would reach the
    // probe.
    const Case cases[] = {
        {0, true, false}, {7, true, false}, {10, false, true}, {6, false, false}, {31, false, false},
        {32, false, false}, {39, false, false}, {0xFFFFFFFFu, false, false},
    };
    for (const Case& c : cases) {
        probe.events.clear();
        loose.events.clear();
        // Both ways of sending must agree, so a member that wants the event records it twice.
        list.Notify({c.event, 5});
        list.NotifyIfWanted({c.event, 5});
        EXPECT_EQ(probe.events.size(), c.probeGets ? 2u : 0u) << c.event;
        EXPECT_EQ(loose.events.size(), c.looseGets ? 2u : 0u) << c.event;
    }
    // A member bit 31 sets is still not reached by event 32 (which would wrap to bit 0).
    probe.ChangeFlags(31, true);
    probe.events.clear();
    list.Notify({32, 0});
    list.Notify({64, 0});
    EXPECT_TRUE(probe.events.empty());
    // 31 is the highest event that can be delivered, and bit 31 was set above.
    list.Notify({31, 0});
    EXPECT_EQ(probe.events, (std::vector<uint32_t>{31}));

    // A member's reaction that adds a member: the walk goes on, the newcomer waits.
    probe.events.clear();
    // The handler appends to the very list being walked, so the walk has to stand the list's
    // growth. The members go from three to four, and the single recorded 0 shows that the probe
    // was not visited again.
    probe.onEvent = [&](eProbe&, const Entity::eEntityEvent&) { entity->GetOrCreateExtender(eTag("quantal")); };
    list.Notify({0, 0});
    EXPECT_EQ(list.Members().size(), 4u);
    EXPECT_EQ(probe.events, (std::vector<uint32_t>{0}));
}

TEST_F(Extenders, TheCachedSlotsHoldTheLastMemberOfTheirKind)
{
    eRefPtr<eGameEntity> entity = Make(*Define("cached", Def(R"({Extender "probe" 1} {Extender "vitality" 2}
        {Extender "stuff" 3} {Extender "inventory" 4})")));
    const Entity::eExtenderList& list = entity->GetExtenders();
    struct Case
    {
        int slot;
        const char* kind;
    };
    for (const Case& c : {Case{0, "vitality"}, Case{1, "stuff"}, Case{2, "inventory"}})
        EXPECT_EQ(list.GetCached(c.slot), entity->FindExtender(eTag(c.kind))) << c.kind;
    // An index outside 0 to 2 gives null and reads nothing beyond the slots.
    EXPECT_EQ(list.GetCached(-1), nullptr);
    EXPECT_EQ(list.GetCached(3), nullptr);
    EXPECT_EQ(Entity::GetVitality(entity.Get()), entity->FindExtender(eTag("vitality")));
    EXPECT_EQ(Entity::GetVitality(nullptr), nullptr);
    // Also a slot 0 kind: as the later member it takes the slot from "vitality".
    entity->GetOrCreateExtender(eTag("vitality_too"));
    EXPECT_EQ(list.GetCached(0), entity->FindExtender(eTag("vitality_too")));
    // The copy's cache points to its own members.
    eRefPtr<eGameEntity> copy = Make(*entity);
    EXPECT_EQ(copy->GetExtenders().GetCached(1), copy->FindExtender(eTag("stuff")));
    // Had the pointers been copied as they were, the copy would reach into the first entity's
    // members.
    EXPECT_NE(copy->GetExtenders().GetCached(1), list.GetCached(1));
    // The state word comes from the kind's module once it is installed.
    EXPECT_FALSE(Entity::IsDead(entity.Get(), true));
    // Lets the probe's value stand in for the state word. Until this is set IsDead answers false,
    // as checked just above.
    Entity::GameEntityServices().vitalityState = [](const Entity::eExtender& vitality) {
        return uint32_t(static_cast<const eProbe&>(vitality).value);
    };
    // Written to "vitality_too", as that is the member now in slot 0. With 4 (bit 2) the entity
    // counts as dead just when the second argument is true; with 1 (bit 0) it does so even when it
    // is false.
    Probe(*entity, "vitality_too").value = 4;
    EXPECT_FALSE(Entity::IsDead(entity.Get(), false));
    EXPECT_TRUE(Entity::IsDead(entity.Get(), true));
    Probe(*entity, "vitality_too").value = 1;
    EXPECT_TRUE(Entity::IsDead(entity.Get(), false));
}

TEST_F(Extenders, AnEntityWithoutExtendersSharesTheEmptyListUntilItsFirst)
{
    eRefPtr<eGameEntity> bare = Make(*Define("bare", Def("")));
    EXPECT_TRUE(bare->GetExtenders().IsSharedEmpty());
    EXPECT_EQ(bare->FindExtender(eTag("probe")), nullptr);
    EXPECT_EQ(bare->GetExtenders().IndexOf(eTag("probe")), Entity::eExtenderList::kNoIndex);
    // Sending to the empty list must do nothing, and must not give the entity a list of its own.
    bare->NotifyExtenders(0);
    // The first member needs a list of the entity's own; added to the shared one it would appear
    // on every entity without extenders, which the checks below rule out.
    Entity::eExtender* first = bare->GetOrCreateExtender(eTag("probe"));
    EXPECT_FALSE(bare->GetExtenders().IsSharedEmpty());
    EXPECT_TRUE(Entity::eExtenderList::SharedEmpty().IsEmpty());
    EXPECT_EQ(Entity::eExtenderList::SharedEmpty().GetFlags(), 0u);
    // Asked again: the same object, attached once.
    EXPECT_EQ(bare->GetOrCreateExtender(eTag("PROBE")), first);
    EXPECT_EQ(static_cast<eProbe*>(first)->attaches, 1);
    EXPECT_EQ(first->GetOwner(), bare.Get());
    EXPECT_EQ(first->GetName(), eTag("probe"));
    // A kind asked in capitals is found and named as asked (one interned entry).
    EXPECT_EQ(bare->GetOrCreateExtender(eTag("Light"))->GetName(), eTag("light"));
    EXPECT_EQ(bare->GetExtenders().IndexOf(eTag("light")), 1);
    // Code that asks for an unregistered kind ends fatally, unlike a placed entity's block, where
    // it is skipped with a warning.
    EXPECT_FATAL(bare->GetOrCreateExtender(eTag("lantern")), "Extender not found");
    // A plain copy keeps the shared list as well.
    eRefPtr<eGameEntity> plain = Make(*Define("bare2", Def("")));
    EXPECT_TRUE(plain->GetExtenders().IsSharedEmpty());
}

TEST_F(Extenders, SharedMembersAreOneObjectAndTheOthersAreCopiesOfTheirOwn)
{
    eGameEntity* prototype = Define("sharer", Def(R"({Extender "shared" 7} {Extender "probe" 3})"));
    eProbe& shared = Probe(*prototype, "shared");
    eProbe& own = Probe(*prototype, "probe");
    // Taken before any copy is made, so the checks below count just what the copies add, however
    // many references the prototype's side holds.
    const uint16_t references = shared.GetRefCount();
    eRefPtr<eGameEntity> a = Make(*prototype);
    eRefPtr<eGameEntity> b = Make(*prototype);
    struct Case
    {
        const char* name;
        bool same;
    };
    for (const Case& c : {Case{"shared", true}, Case{"probe", false}}) {
        for (const eGameEntity* copy : {a.Get(), b.Get()}) {
            eProbe& theirs = Probe(*copy, c.name);
            eProbe& original = Probe(*prototype, c.name);
            EXPECT_EQ(&theirs == &original, c.same) << c.name;
            // A shared member keeps the prototype as its owner, so its owner is not the entity it
            // was found through.
            EXPECT_EQ(theirs.GetOwner(), c.same ? prototype : copy) << c.name;
            EXPECT_EQ(theirs.GetName(), original.GetName());
            EXPECT_EQ(theirs.GetFlags(), original.GetFlags());
            EXPECT_EQ(theirs.value, original.value);
        }
    }
    EXPECT_EQ(shared.GetRefCount(), references + 2);
    EXPECT_EQ(own.attaches, 1);
    EXPECT_EQ(Probe(*a, "probe").attaches, 1);
    a.Reset();
    EXPECT_EQ(shared.GetRefCount(), references + 1);

    // The count that would reach 65535 is fatal, never a wrap.
    for (int i = shared.GetRefCount(); i < 65534; ++i)
        shared.AddRef();
    // The loop stopped at 65534, so the reference this copy would take is the one that reaches
    // 65535. The releases afterwards stop at one above the start, which leaves the reference held
    // by b.
    EXPECT_FATAL(Make(*prototype), "Reference count overflow");
    // The test's own references go again: the shared member dies with its prototype.
    while (shared.GetRefCount() > references + 1)
        shared.Release();
}

TEST_F(Extenders, AutomaticRulesAtTheEndOfADescription)
{
    Entity::RegisterAutoExtender(g_ruleHeavy, "probe", [](const eGameEntity& entity) {
        return entity.HasGeneric() && entity.GetGeneric().props.Contains(eTag("heavy"));
    });
    // Depends on the rule before it: "heavy_one" gets its light because the first rule has already
    // made the probe when this one looks for it.
    Entity::RegisterAutoExtender(g_ruleAlso, "light", [](const eGameEntity& entity) {
        return entity.FindExtender(eTag("probe")) != nullptr;
    });
    struct Case
    {
        const char* name;
        const char* body;
        std::vector<std::string> members;
    };
    const Case cases[] = {
        {"plain_one", "", {}},
        {"heavy_one", R"({Props "heavy"})", {"probe", "light"}},
        // Declared already: read as declared, not made twice; the next rule sees it.
        {"declared_one", R"({Props "heavy"} {Extender "probe" 9})", {"probe", "light"}},
        {"light_one", R"({Extender "light" 1})", {"light"}},
    };
    for (const Case& c : cases) {
        // The prototype itself is examined, without a copy: the rules have done their work once
        // the description is read.
        eGameEntity* prototype = Define(c.name, Def(c.body));
        std::vector<std::string> members;
        for (const Entity::eExtender* member : prototype->GetExtenders().Members())
            members.push_back(member->GetName().Str());
        EXPECT_EQ(members, c.members) << c.name;
    }
    // A member made anew by the rule would have the value 0 and not the declared 9.
    EXPECT_EQ(Probe(*static_cast<eGameEntity*>(Entity::FindRawEntity("declared_one")), "probe").value, 9);
}

TEST_F(Extenders, APlacedEntitysUnknownAndFixedKindsAreWarnedAndSkipped)
{
    TestSupport::LogCapture log;
    eGameEntity* prototype = Define("crate_x", Def(R"({Extender "probe" 1})"));
    eRefPtr<eGameEntity> placed = Make(*prototype);
    // Set before the block is read, because the warnings name the entity with it, as
    // crate_x{0x12}.
    placed->SetSlotId(0x12);
    ReadInto(*placed, R"({Extender "probe" 5}
        {Extender "vitality" 6}
        {Extender "lantern" {Colour 1 2 3}}
        {Extender "loose" 8})");
    // One it has is read, even when fixed; a fixed kind it lacks is not made;
    // an unknown one is skipped with its content; a loose kind is added.
    EXPECT_EQ(Probe(*placed, "probe").value, 5);
    EXPECT_EQ(placed->FindExtender(eTag("vitality")), nullptr);
    EXPECT_EQ(Probe(*placed, "loose").value, 8);
    EXPECT_EQ(Probe(*placed, "loose").GetOwner(), placed.Get());
    EXPECT_EQ(placed->GetExtenders().Members().size(), 2u);
    EXPECT_TRUE(log.Contains("Fixed extender \"vitality\" missed in raw entity \"crate_x\", entity crate_x{0x12} "
                             "(/t/block1, 2)",
                             2));
    EXPECT_TRUE(log.Contains("Extender \"lantern\" not found in crate_x{0x12} (/t/block1, 3)", 2));
}

TEST_F(Extenders, ADefinitionNamingAnUnknownKindIsFatalAtItsLine)
{
    // A definition makes its extenders as they are named: a kind nothing
    // registers ends the load, naming the kind, the file and the line.
    Put("/entity/lamp_post.def", Def("\n{Extender \"probe\" 4}\n{Extender \"lantern\" 1}"));
    Entity::RegisterDefinition("/entity/lamp_post.def");
    EXPECT_FATAL(Entity::FindRawEntity("lamp_post"),
                 "Extender not found: \"lantern\" in lamp_post{raw}\nfile \"/entity/lamp_post.def\", line 3");
}

TEST_F(Extenders, ReflectedTextAndTheDescriptionsSections)
{
    DDA::ResetTypeRegistry();
    DDA::RegisterDataTypes();
    // Resets the types on every way out of the test, also when an ASSERT returns early.
    struct eTypesBack
    {
        ~eTypesBack() { DDA::ResetTypeRegistry(); }
    } typesBack;
    // Bit 5: the block's content is the reflected properties; bit 2 writes it back.
    eGameEntity* prototype = Define("panel", Def(R"({Extender "reflected" {value 3}}
        {Extender "sectioned" 4} {Extender "inline" 6} {Extender "probe" 8})"));
    EXPECT_EQ(Probe(*prototype, "reflected").value, 3);
    eRefPtr<eGameEntity> panel = Make(*prototype);
    // Made different from the prototype's 3, so that the text read back below can have its 11 from
    // nowhere but the written block.
    Probe(*panel, "reflected").value = 11;
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        writer.PushKeywords(eGameEntity::GameKeywords());
        panel->SaveGameEntityPart(writer, prototype);
        writer.PopKeywords();
        // Closed before the stream's bytes are taken as the finished text.
        ASSERT_TRUE(writer.Close());
    }
    const std::string written(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    const size_t block = written.find("{Extender \"reflected\"");
    ASSERT_NE(block, std::string::npos) << written;
    EXPECT_NE(written.find("{value 11}", block), std::string::npos) << written;
    EXPECT_EQ(written.find("sectioned"), std::string::npos) << written; // bit 2 clear
    eRefPtr<eGameEntity> back = Make(*prototype);
    ReadInto(*back, written);
    EXPECT_EQ(Probe(*back, "reflected").value, 11);

    // Looks a property up on the entity by its path. The text is emptied when nothing is found,
    // which is what the failing cases expect.
    auto get = [&](const char* where, std::string& text) {
        DDA::ePropertyPath path(where);
        path.SetTrailing(false);
        DDA::eValue value;
        const bool found = DDA::GetProperty(*panel, path, value, nullptr);
        text = found ? std::string(DDA::ToString(value)) : std::string();
        return found;
    };
    // The members hold 11, 4, 6 and 8, so the text tells which one answered: the plain "value"
    // gives 6, from "inline", and not the probe's 8.
    struct Case
    {
        const char* path;
        bool found;
        const char* text;
    };
    // Bits 3 and 4: a section named after it; bit 3 alone: among the entity's
    // own; neither: not described.
    const Case cases[] = {
        {"sectioned/value", true, "4"},
        {"value", true, "6"},
        {"inline/value", false, ""},
        {"probe/value", false, ""},
        {"reflected/value", false, ""},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(get(c.path, text), c.found) << c.path;
        EXPECT_EQ(text, c.text) << c.path;
    }
}

// The quant event is bit 11 of the member's word, and the entity's own flag has to go on and off
// with it.
TEST_F(Extenders, TheQuantEventTakesAnIdAndGivesItUp)
{
    eRefPtr<eGameEntity> entity = Spawn(*Define("ticker", Def(R"({Extender "quantal" 0})")), Vector3(50, 50, 0));
    eProbe& ticker = Probe(*entity, "quantal");
    EXPECT_FALSE(entity->HasFlag(eEntity::FlagQuantWanted));
    ticker.SetQuantEvent(true);
    EXPECT_TRUE(entity->HasFlag(eEntity::FlagQuantWanted));
    EXPECT_TRUE(entity->GetExtenders().Wants(11));
    // Asking twice does not count up: the single false below is enough to clear both the flag and
    // the bit.
    ticker.SetQuantEvent(true);
    EXPECT_TRUE(entity->HasFlag(eEntity::FlagQuantWanted));
    ticker.SetQuantEvent(false);
    EXPECT_FALSE(entity->HasFlag(eEntity::FlagQuantWanted));
    EXPECT_FALSE(entity->GetExtenders().Wants(11));
    // An unattached one only changes its word.
    eProbe loose(0, -1, false);
    loose.SetQuantEvent(true);
    EXPECT_EQ(loose.GetFlags(), 1u << 11);
}

TEST_F(Extenders, ACopyTakesNameFlagsAndFieldsButNotTheOwner)
{
    eRefPtr<eGameEntity> entity = Make(*Define("owner", Def(R"({Extender "probe" 2})")));
    eProbe& source = Probe(*entity, "probe");
    // Bit 12 is not in the kind's row, so the copy can have it just from the source object, not
    // from a newly made probe.
    source.ChangeFlags(12, true);
    // Adopt takes over the reference Acquire returns without adding another, hence the count of 1
    // below.
    eRefPtr<Entity::eExtender> copy = eRefPtr<Entity::eExtender>::Adopt(
        static_cast<Entity::eExtender*>(source.Acquire(eResource::AcquireCopy)));
    EXPECT_NE(copy.Get(), &source);
    EXPECT_EQ(copy->GetName(), eTag("probe"));
    EXPECT_EQ(copy->GetFlags(), source.GetFlags());
    // A copy belongs to no entity until it is attached to one.
    EXPECT_EQ(copy->GetOwner(), nullptr);
    EXPECT_EQ(static_cast<eProbe&>(*copy).value, 2);
    EXPECT_EQ(copy->GetRefCount(), 1);
    // The ordinary constructor gives its own section, the plain one nothing;
    // the base's copy is a plain base extender.
    EXPECT_EQ(Entity::eExtender().GetFlags(), 16u);
    EXPECT_EQ(Entity::eExtender(Entity::eExtender::ePlain{}).GetFlags(), 0u);
    Entity::eExtender base;
    base.SetName(eTag("base"));
    eRefPtr<Entity::eExtender> baseCopy = eRefPtr<Entity::eExtender>::Adopt(
        static_cast<Entity::eExtender*>(base.Acquire(eResource::AcquireCopy)));
    EXPECT_EQ(baseCopy->GetName(), eTag("base"));
    EXPECT_EQ(baseCopy->GetFlags(), 16u);
    // The base's answers for a class that overrides neither: fixed, and in no cached slot.
    EXPECT_TRUE(base.IsFixed());
    EXPECT_EQ(base.GetCacheSlot(), -1);
}
