/*
 * Finds, tests and orders entities for the advanced selection engine. Gatherers look up candidates
 * by id, tag, zone, squad or inventory and hand them to Offer; filter terms answer Test for one
 * entity at a time; the sort then rearranges the finished list in place. Describe passes a part's
 * values to the property functions, so entries that decide which others follow must come first.
 * Parts that hold a selector of their own run its engine into a scratch list, apart from the list
 * being filled. RegisterSelectionKinds ties the script keywords to these classes and has to run
 * before a keyword can create its object.
 */
#include "script/commands/eHelperSelectionTerms.h"

#include "core/eErrors.h"
#include "core/eRGBAColor.h"
#include "core/eTextHelpers.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAPlayerId.h"
#include "data/eDDAServer.h"
#include "data/eDDATags.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "io/eResourceName.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneQuant.h"
#include "scene/eSceneValues.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialShapes.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eScenePlayers.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperZones.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eSquad.h"
#include "units/eOrder.h"
#include "units/inventory/eInventoryBox.h"
#include "script/commands/eEditorText.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingObject.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace Helper::Selection {

namespace {

// Joins the ids with single spaces and none at the ends: ids 4, 7 and 12 give "4 7 12", an empty
// list gives an empty string.
std::string IdsText(const eMids& mids)
{
    std::string text;
    for (uint16_t id : mids)
        text += (text.empty() ? "" : " ") + std::to_string(id);
    return text;
}

// A text entry whose text stands for another value: the text is rebuilt
// from the value and the value from a changed text.
template <class ToText, class FromText>
void DescribeAsText(const char* name, bool saved, ToText toText, FromText fromText)
{
    // The property call may replace the text. Comparing it with a freshly built one afterwards
    // shows whether it did, so fromText runs only on a real change and a value that was merely
    // written out stays untouched. The comparison is by spelling: an id shown as "0x0012" and read
    // as "18" goes through fromText and ends up as the same 18.
    std::string text = toText();
    DDA::PropertyStringAttr(name, text, DDA::eAttributes(DDA::eAttributes::Saved, saved));
    if (text != toText())
        fromText(text);
}

// Either kind of occupant is enough: something linked to the entity's places, or a walker on its
// boarder.
bool HasInhabitants(eGameEntity& entity)
{
    return !entity.GetPlaceLink().GetLinked().empty() || !entity.GetBoarder().GetWalkers().empty();
}

std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The index is the stored relation value, so the order is fixed: eSF_Relation::Test and GetSummary
// count on 1, 2 and 3 meaning neutral, enemy and ally. The null ends the table.
const char* const kRelationNames[] = {"-", "neutral", "enemy", "ally", nullptr};

// Decimal digits with an optional sign, or "0x" and hexadecimal digits.
bool IsIntegerText(const std::string& text)
{
    size_t at = 0;
    bool hex = false;
    // A bare "0x" is too short for this branch and then fails as decimal at the x. A sign is taken
    // only before decimal digits, so "-12" passes while "-0x12" and "+12" do not.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        at = 2;
    } else if (text[0] == '-') {
        at = 1;
    }
    // Refuses a text without digits, such as an empty one or a lone "-".
    if (at >= text.size())
        return false;
    for (; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (!(hex ? std::isxdigit(c) : std::isdigit(c)))
            return false;
    }
    return true;
}

void WarnAtReader(const std::string& what)
{
    // The place in the script is added only while a reader is active. Without a context or reader
    // the warning is still logged, just without a location.
    std::string where;
    if (const DDA::eContext* context = DDA::CurrentContext())
        if (eSDLReader* reader = context->Reader())
            where = " (" + reader->CurrentLexer().Location() + ")";
    Core::LogWarningString(__FILE__, __LINE__, what + where);
}

} // namespace

// ---- terms --------------------------------------------------------------------

void eSF_Zone::Describe()
{
    DDA::PropertyTag("zone", zone);
}

bool eSF_Zone::Test(eGameEntity* entity)
{
    // The zone is looked up by its tag on each test, so no zone pointer is kept. An unknown zone
    // refuses every entity, which means that as an exclude term it holds nobody back.
    eZone* found = Zones().Find(zone);
    if (!found || !entity)
        return false;
    // Actors are tested as whole entities by the zone, other entities only by their position.
    if (eActor::Cast(entity))
        return found->ContainsEntity(*entity);
    return found->ContainsPoint(entity->GetPosition());
}

void eSF_Zone::VisitReferences(eSearch& search)
{
    search.VisitZone(zone);
}

void eSF_Mids::Describe()
{
    DescribeActorIds("mids", mids);
}

bool eSF_Mids::Test(eGameEntity* entity)
{
    // Only actors carry the id compared here, so an entity that is not an actor is refused even
    // when the list is long. An empty list refuses everyone.
    const eActor* actor = eActor::Cast(entity);
    return actor && std::find(mids.begin(), mids.end(), actor->GetActorId()) != mids.end();
}

void eSF_Mids::VisitReferences(eSearch& search)
{
    search.VisitMids(mids);
}

std::string eSF_Mids::GetSummary() const
{
    return IdsText(mids);
}

void eSF_Tag::Describe()
{
    DDA::PropertyTag("tag", tag);
}

bool eSF_Tag::Test(eGameEntity* entity)
{
    return entity && entity->GetTags().Contains(tag);
}

void eSF_Tag::VisitReferences(eSearch& search)
{
    search.VisitTag(tag);
}

void eSF_Player::Describe()
{
    DDA::PropertyPlayerId("player", player);
}

bool eSF_Player::Test(eGameEntity* entity)
{
    // A non-actor is refused whatever the player. Used as an exclude term, this therefore lets
    // objects without an owner through.
    const eActor* actor = eActor::Cast(entity);
    return actor && actor->GetPlayer() == player;
}

std::string eSF_Player::GetSummary() const
{
    const char* colour = ColorToText(eRGBAColor::FromWord(Scene::GetPlayerColor(player)));
    // The number is wrapped in a colour tag with the player's own colour, so player 3 shows as P3
    // in that colour.
    return std::string("<c(") + colour + ")>P" + std::to_string(player) + "</c>";
}

void eSF_Relation::Describe()
{
    DDA::eAttributes attributes = DDA::EnumValue(kRelationNames);
    // The default "-" is not marked for saving; the player below is described in either case.
    attributes.Set(DDA::eAttributes::Saved, relation != 0);
    DDA::PropertyIntAttr("relation", relation, attributes);
    DDA::PropertyPlayerId("player", player);
}

bool eSF_Relation::Test(eGameEntity* entity)
{
    const eActor* actor = eActor::Cast(entity);
    // The scene counts relations from 0 while the stored value keeps 0 for "-", hence the added
    // one: a scene result of 1 becomes 2 and matches "enemy". The relation is asked from the
    // term's player towards the actor.
    return actor && Scene::GetPlayerEntityRelation(player, actor, false) + 1 == relation;
}

std::string eSF_Relation::GetSummary() const
{
    switch (relation) {
    case 1:
        return "Neutral";
    case 2:
        return "Enemy";
    case 3:
        return "Ally";
    default:
        return std::string();
    }
}

void eSF_Prop::Describe()
{
    DDA::PropertyTag("prop", prop);
}

bool eSF_Prop::Test(eGameEntity* entity)
{
    // HasGeneric has to be asked before GetGeneric is used; an entity without generic data has no
    // props and is refused.
    return entity && entity->HasGeneric() && entity->GetGeneric().props.Contains(prop);
}

void eSF_Discovered::Describe()
{
    // The term has no value to describe, so its mere presence in the block is what counts.
    DDA::MarkPresence(true);
}

bool eSF_Discovered::Test(eGameEntity* entity)
{
    return entity && entity->IsDiscovered();
}

// The position of a name is its bit number in states, and the same names are used in the text
// form. A new state goes at the end together with its enumerator and Count; reordering would
// change what stored bits mean.
const char* const eSF_State::kNames[Count] = {"dead",   "operatable",   "moveable", "chassis_work", "inhabited",
                                              "inactive", "linked",      "user_control", "fallen",   "examined",
                                              "discovered", "in_squad",  "commander"};

// Names come out in bit order, not in the order they were typed: bits 0 and 2, value 5, give "dead
// moveable".
std::string eSF_State::ToText() const
{
    std::string text;
    for (int bit = 0; bit < Count; ++bit)
        if (states & (1u << bit))
            text += (text.empty() ? "" : " ") + std::string(kNames[bit]);
    return text;
}

void eSF_State::FromText(const std::string& text)
{
    // Starts from nothing, so the text replaces the old set instead of adding to it. Case is
    // ignored, a repeated word changes nothing and an unknown word is skipped: "Moveable dead foo"
    // gives 4 | 1 = 5.
    states = 0;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const std::string lower = Lower(word);
        for (int bit = 0; bit < Count; ++bit)
            if (lower == kNames[bit])
                states |= 1u << bit;
    }
}

void eSF_State::Describe()
{
    DescribeAsText("state", states != 0, [this] { return ToText(); }, [this](const std::string& t) { FromText(t); });
}

// Every state that is set must hold, so each check can only refuse. With no state set, any entity
// that is not null is accepted.
bool eSF_State::Test(eGameEntity* entity)
{
    if (!entity)
        return false;
    auto has = [this](int bit) { return (states & (1u << bit)) != 0; };
    if (has(Inhabited) && !HasInhabitants(*entity))
        return false;
    if (has(Inactive) && !(entity->GetFlags() & eEntity::FlagInactive))
        return false;
    if (has(Linked) && !entity->IsLinked())
        return false;
    if (has(Fallen) && !entity->HasGameFlag(eGameEntity::FlagPillarFallen))
        return false;
    if (has(Examined) && !entity->HasGameFlag(eGameEntity::FlagExamined))
        return false;
    if (has(Discovered) && !entity->IsDiscovered())
        return false;
    // The states only an actor can answer. A new actor state has to be listed here too, otherwise
    // a term with that state alone would return true below before its check is reached.
    constexpr uint32_t actorBits = (1u << Dead) | (1u << Operatable) | (1u << Moveable) | (1u << ChassisWork) |
                                   (1u << UserControl) | (1u << InSquad) | (1u << Commander);
    if (!(states & actorBits))
        return true;
    // From here at least one actor state is asked for, so an entity that is not an actor cannot
    // satisfy the term.
    eActor* actor = eActor::Cast(entity);
    if (!actor)
        return false;
    if (has(Dead) && !Entity::IsDead(actor, false))
        return false;
    if (has(Operatable) && !actor->IsOperatable())
        return false;
    if (has(Moveable) && !actor->GetChassis().IsOnPath())
        return false;
    if (has(ChassisWork) && actor->GetChassis().IsBroken())
        return false;
    if (has(UserControl) && !actor->IsBrainMode1())
        return false;
    // The brain may be null, in which case the actor counts neither as a squad member nor as a
    // commander.
    const Actor::eBrain* brain = actor->GetBrain();
    if (has(InSquad) && !(brain && brain->squad))
        return false;
    if (has(Commander) && !(brain && brain->IsSquadLeader()))
        return false;
    return true;
}

namespace {
// Indexed by the item type, from 0 to 2, both when the text is built and when it is read back.
const char* const kWithItemTypes[] = {"using", "existance", "amount"};
}

void eSF_WithItem::Describe()
{
    // The type comes first because it decides which entries follow. An unknown word resets it to
    // TypeNone, and then neither the item nor its extra value is described.
    DescribeAsText(
        "type", true, [this] { return type >= 0 && type <= 2 ? std::string(kWithItemTypes[type]) : std::string(); },
        [this](const std::string& text) {
            type = TypeNone;
            for (int i = 0; i < 3; ++i)
                if (text == kWithItemTypes[i])
                    type = i;
        });
    if (type == TypeNone)
        return;
    DDA::PropertyTags("item", item);
    if (type == TypeExistance)
        DDA::PropertyBool("filled", filled);
    else if (type == TypeAmount)
        DDA::PropertyInt("min", min);
}

bool eSF_WithItem::Test(eGameEntity* entity)
{
    if (!entity)
        return false;
    Inventory::eBox* box = Inventory::GetBox(entity);
    if (!box)
        return false;
    Inventory::eLocation at = Inventory::eLocation::AtBox(box);
    // Moves to the first cell that matches the item tags. That cell alone is judged below; later
    // matching cells are not looked at.
    if (!at.NextMatchingCell(item))
        return false;
    Inventory::eItem* found = at.GetItem();
    if (!found)
        return false;
    switch (type) {
    case TypeUsing:
        return found->IsUsed();
    case TypeExistance: {
        // Without "filled" a matching item is enough. With it, an item that still has some filling
        // passes at once, and only an empty one goes on to the search for a filler.
        if (!filled || found->GetFillingAmount() != 0)
            return true;
        // Something in the same box that can fill it counts too.
        const eStuff* stuff = found->GetStuff();
        if (!stuff || stuff->filling.IsEmpty())
            return false;
        // A fresh location starts again at the beginning of the box, since the first one already
        // stands on the found item and cells before it would be missed.
        Inventory::eLocation filler = Inventory::eLocation::AtBox(box);
        return filler.NextMatchingCell(stuff->filling);
    }
    case TypeAmount:
        // The limit is inclusive: with min 3 an amount of 3 passes and 2 does not.
        return at.AmountOrOne() >= min;
    default:
        return false;
    }
}

std::string eSF_WithItem::GetSummary() const
{
    const std::string name = type >= 0 && type <= 2 ? kWithItemTypes[type] : "";
    return name + ":" + item.Join(' ');
}

void eSF_Components::Describe()
{
    DDA::PropertyTextList("masks", masks);
}

bool eSF_Components::Test(eGameEntity* entity)
{
    const eActor* actor = eActor::Cast(entity);
    if (!actor)
        return false;
    // No masks means no condition on components: any actor passes, before its components are
    // looked at.
    if (masks.empty())
        return true;
    for (const Actor::eComponent* component : actor->Components()) {
        // Counts decides by the component's state whether it is considered at all, so the name
        // masks apply only to components in the wanted condition. One such component matching one
        // mask is enough.
        if (!component || !Counts(component->state))
            continue;
        const std::string& name = component->GetName().Str();
        for (const std::string& mask : masks)
            if (IO::MatchWildcard(name, mask))
                return true;
    }
    return false;
}

std::string eSF_Components::Joined() const
{
    std::string text;
    for (size_t i = 0; i < masks.size(); ++i)
        text += (i ? ";" : "") + masks[i];
    return text;
}

namespace {
// The last entry's null name ends the table for the loop in GetSummary, so new types go before it.
// "none" is -1 and is described like the others, but Test never accepts it.
const DDA::eEnumName kMovementTypes[] = {{"normal", 0}, {"crawl", 1}, {"squat", 2}, {"swim", 3}, {"none", -1}, {nullptr, 0}};
}

void eSF_MovementType::Describe()
{
    DDA::eAttributes attributes(DDA::eAttributes::Saved, true);
    DDA::PropertyEnumTable("type", type, kMovementTypes, &attributes);
}

bool eSF_MovementType::Test(eGameEntity* entity)
{
    const eActor* actor = eActor::Cast(entity);
    return actor && type != -1 && actor->GetChassis().movementType == type;
}

std::string eSF_MovementType::GetSummary() const
{
    for (const DDA::eEnumName* entry = kMovementTypes; entry->name; ++entry)
        if (entry->value == type)
            return std::string("Mt:") + entry->name;
    return "Mt:";
}

void eSF_EntityStuff::Describe()
{
    DDA::PropertyTags("id", id);
}

bool eSF_EntityStuff::Test(eGameEntity* entity)
{
    // The entity itself must be an item in the world. Its stuff then has to carry all the tags of
    // id, not just one of them.
    if (!entity || !Entity::HoldsItem(*entity))
        return false;
    Inventory::eLocation at = Inventory::eLocation::AtEntity(entity);
    const eStuff* stuff = at.GetStuff();
    return stuff && stuff->allTags.ContainsAll(id);
}

void eSF_Cover::Describe()
{
    DDA::PropertyTag("name", name);
}

bool eSF_Cover::Test(eGameEntity*)
{
    // No cover places exist yet: no actor occupies one.
    return false;
}

void eSF_Team::Describe()
{
    DDA::PropertyString("team", team);
}

void eSF_Order::Describe()
{
    DDA::PropertyString("", order);
}

bool eSF_Order::Test(eGameEntity* entity)
{
    const eActor* actor = eActor::Cast(entity);
    if (!actor)
        return false;
    eOrderQuery query;
    query.kind = eOrderQuery::KindName;
    // The query carries only a pointer to the characters of order, so it must be used up before
    // order changes or the term goes away. Here it lives no longer than this call.
    query.value = reinterpret_cast<intptr_t>(order.c_str());
    return actor->QueryOrder(query);
}

// ---- gatherers ------------------------------------------------------------------

void eSG_Mids::Describe()
{
    DescribeActorIds("mids", mids);
}

void eSG_Mids::Gather()
{
    // Actors are offered in the order the ids are written, which lets the script choose the order
    // of the result when no sort follows.
    for (uint16_t id : mids)
        Offer(Scene::FindActorById(id));
}

void eSG_Mids::VisitReferences(eSearch& search)
{
    search.VisitMids(mids);
}

std::string eSG_Mids::GetSummary() const
{
    return IdsText(mids);
}

void eSG_Tag::Describe()
{
    DDA::PropertyTag("tag", tag);
}

void eSG_Tag::Gather()
{
    if (tag.IsEmpty())
        return;
    // A copy: a nested query overwrites the index's answer.
    const std::vector<eGameEntity*> tagged = Scene::FindEntitiesByTag(tag);
    for (eGameEntity* entity : tagged)
        Offer(entity);
}

void eSG_Tag::VisitReferences(eSearch& search)
{
    search.VisitTag(tag);
}

void eSG_Zone::Describe()
{
    DDA::PropertyTag("zone", zone);
}

void eSG_Zone::Gather()
{
    eZone* found = Zones().Find(zone);
    if (!found)
        return;
    // The zone's entity list is brought up to date first; GetEntities alone would give the state
    // of the last refresh.
    found->RefreshEntities();
    // A copy of the links, so the loop does not depend on the zone's own list staying as it is
    // while entities are offered.
    const std::vector<SoftLink<eEntity>> entries = found->GetEntities();
    for (const SoftLink<eEntity>& link : entries) {
        eEntity* entity = link.Get();
        // A link whose entity is gone gives null. The kind check must come before the static_cast,
        // which checks nothing itself.
        if (entity && (entity->GetKind() & eEntity::KindGameEntity))
            Offer(static_cast<eGameEntity*>(entity));
    }
}

void eSG_Zone::VisitReferences(eSearch& search)
{
    search.VisitZone(zone);
}

// Unlike the plain zone gatherer, this one asks the spatial storage for overlapping areas and does
// not use the zone's entity list.
void eSG_ZoneEx::Gather()
{
    eZone* found = Zones().Find(zone);
    if (!found)
        return;
    eSpatialStorage* storage = Scene::GetSpatialStorage(0);
    if (!storage)
        return;
    // Every stored area record of any type that overlaps the zone's area.
    std::vector<eSpatialArea*> areas;
    eSpatialArea probe(storage, const_cast<eBoundingArea*>(&found->GetArea()), 0, 0xFFFFFFFFu);
    probe.QueryIntersecting(areas);
    eGameEntity* land = Scene::GetLandEntity();
    // The land entity is left out even where it overlaps the zone. An owner with several
    // overlapping records is offered once for each of them.
    for (const eSpatialArea* area : areas) {
        eGameEntity* owner = static_cast<eGameEntity*>(area->m_owner);
        // A body box is listed by its cell's spread: its own box decides.
        if (owner && owner != land && SpatialShapes::Meet(area->m_object, &found->GetArea()))
            Offer(owner);
    }
}

void eSG_Squad::Describe()
{
    DDA::PropertyTag("name", name);
}

void eSG_Squad::Gather()
{
    if (name.IsEmpty())
        return;
    Actor::eSquad* squad = Actor::eSquad::FindByName(name);
    if (!squad)
        return;
    // The members are copied so that a change to the squad during the loop cannot invalidate the
    // iteration. An unknown squad or an empty name gathers nothing.
    const std::vector<Actor::eSquad::eMember> members = squad->members;
    for (const Actor::eSquad::eMember& member : members)
        Offer(member.actor);
}

void eSG_Squad::VisitReferences(eSearch& search)
{
    search.VisitSquad(name);
}

void eSG_Id::Describe()
{
    DescribeAsText("id", true, [this] { return GetSummary(); },
                   [this](const std::string& text) {
                       // An empty text is the written form of kNone, so an unset id survives
                       // saving and reading.
                       if (text.empty()) {
                           id = kNone;
                       } else if (IsIntegerText(text)) {
                           // Decimal input is accepted but comes back as hexadecimal: "18" is kept
                           // as 18 and written as "0x0012".
                           id = uint16_t(Core::StringToInt(text.c_str()));
                       } else {
                           // A typo would otherwise read as entity 0 and act on it.
                           id = kNone;
                           WarnAtReader("Bad entity id \"" + text + "\": selects nothing");
                       }
                   });
}

void eSG_Id::Gather()
{
    if (id != kNone)
        Offer(Scene::FindEntityById(id));
}

std::string eSG_Id::GetSummary() const
{
    if (id == kNone)
        return std::string();
    // The longest result is "0xffff", seven characters with the end mark, so the buffer cannot cut
    // it off.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04x", unsigned(id));
    return text;
}

eSG_InventoryItems::eSG_InventoryItems()
{
    // Starts with fixed criteria and selects entities, so that owners need not be actors.
    selector.Init(eSelector::KindEntities, SourceStandart);
}

void eSG_InventoryItems::Describe()
{
    if (DDA::eSectionScope section{"from_entities"})
        selector.Describe();
}

void eSG_InventoryItems::Gather()
{
    // Only these two sources run an engine. The check also guards the call below, which uses
    // GetEngine without testing for null.
    if (selector.GetSource() != SourceStandart && selector.GetSource() != SourceAdvanced)
        return;
    // A run of its own into a scratch list: the outer run's state is put
    // back when the inner run ends.
    m_scratch.clear();
    selector.GetEngine()->Select(m_scratch, false);
    // The owners are moved to a local list and the member is emptied before the first item is
    // offered, so the loop does not rest on m_scratch and no entity pointers stay behind in it.
    const eEntityList owners = m_scratch;
    m_scratch.clear();
    for (eGameEntity* owner : owners) {
        Inventory::eBox* box = Inventory::GetBox(owner);
        if (!box)
            continue;
        Inventory::eLocation at = Inventory::eLocation::AtBox(box);
        // Each call moves on to the next cell and the loop ends when there is none. What gets
        // offered is the item's world entity, not the owner of the box.
        while (at.NextMatchingCell(eTags())) {
            if (Inventory::eItem* item = at.GetItem())
                Offer(item->GetWorldEntity());
        }
    }
}

std::string eSG_InventoryItems::GetSummary() const
{
    EditorText text;
    selector.AppendSummary(text);
    return text.Text();
}

// ---- sort -----------------------------------------------------------------------

namespace {
const DDA::eEnumName kSortTypes[] = {{"shuffle", 0}, {"waypoint", 1}, {"entity", 2}, {nullptr, 0}};
const DDA::eEnumName kSortModes[] = {{"nearest", 0}, {"farthest", 1}, {nullptr, 0}};
} // namespace

eSort::eSort()
{
    entity.Init(eSelector::KindEntities, SourceStandart);
}

void eSort::Describe()
{
    // The type is described first because the waypoint, entity and mode entries depend on it. An
    // unknown word gives TypeNone, which leaves the list in its gathered order.
    DescribeAsText(
        "type", true,
        [this] {
            for (const DDA::eEnumName* e = kSortTypes; e->name; ++e)
                if (e->value == type)
                    return std::string(e->name);
            return std::string();
        },
        [this](const std::string& text) {
            type = TypeNone;
            for (const DDA::eEnumName* e = kSortTypes; e->name; ++e)
                if (text == e->name)
                    type = e->value;
        });
    if (type == TypeWaypoint)
        DDA::PropertyTag("wpid", wpid);
    if (type == TypeEntity) {
        if (DDA::eSectionScope section{"entity"})
            entity.Describe();
    }
    if (type == TypeWaypoint || type == TypeEntity) {
        // Nearest is the default and is not marked for saving.
        DDA::eAttributes attributes(DDA::eAttributes::Saved, mode != Nearest);
        DDA::PropertyEnumTable("mode", mode, kSortModes, &attributes);
    }
}

void eSort::SortByDistance(eEntityList& list, const Vector3& point) const
{
    // A mode outside the two known ones leaves the list untouched.
    if (mode != Nearest && mode != Farthest)
        return;
    struct eKeyed
    {
        float key;
        eGameEntity* entity;
    };
    // Each distance is worked out once and kept beside its entity, so the comparisons need no
    // further position lookups. Entries must not be null.
    std::vector<eKeyed> keyed;
    keyed.reserve(list.size());
    for (eGameEntity* entity : list) {
        const Vector3 d = entity->GetPosition() - point;
        // The squared distance gives the same order without a square root: an offset of (3, 4, 0)
        // gives 25, which comes before (0, 0, 6) with 36 when sorting by nearest.
        keyed.push_back({d.x * d.x + d.y * d.y + d.z * d.z, entity});
    }
    // Stable: equal distances keep the gathered order, so every build
    // hands the simulation the same order.
    if (mode == Nearest)
        std::stable_sort(keyed.begin(), keyed.end(), [](const eKeyed& a, const eKeyed& b) { return a.key < b.key; });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [](const eKeyed& a, const eKeyed& b) { return a.key > b.key; });
    for (size_t i = 0; i < keyed.size(); ++i)
        list[i] = keyed[i].entity;
}

void eSort::Sort(eEntityList& list)
{
    switch (type) {
    case TypeShuffle:
        Shuffle(list);
        break;
    case TypeWaypoint:
        // No waypoint container is loaded yet: no waypoint is found.
        break;
    case TypeEntity: {
        // The reference entity can come only from a source that runs its own engine; with another
        // source the order stays as gathered.
        if (entity.GetSource() != SourceStandart && entity.GetSource() != SourceAdvanced)
            break;
        m_scratch.clear();
        entity.GetEngine()->Select(m_scratch, false);
        if (!m_scratch.empty()) {
            // The first selected entity gives the reference point, and its position is copied
            // before the scratch list is emptied. If nothing was selected, the list keeps its
            // order.
            const Vector3 point = m_scratch.front()->GetPosition();
            m_scratch.clear();
            SortByDistance(list, point);
        }
        m_scratch.clear();
        break;
    }
    default:
        break;
    }
}

void eSort::VisitReferences(eSearch& search)
{
    // Only the reference the current type uses is visited; a waypoint left over from an earlier
    // type is not reported.
    if (type == TypeWaypoint)
        search.VisitWaypoint(wpid);
    else if (type == TypeEntity)
        entity.VisitReferences(search);
}

} // namespace Helper::Selection

namespace Helper::Selection {

namespace {
// One plain function per class, so its address can serve as a creator. Base is named explicitly
// because the function's type must fit the table, and the return converts the pointer to that
// base. The caller receives a new object.
template <class Base, class T> Base* Make()
{
    return new T();
}
} // namespace

void RegisterSelectionKinds()
{
    // The order code passes the source first, while Init takes the kind first; both are int, so a
    // swap would compile unnoticed. The new selector is handed out as a raw pointer and nothing
    // here keeps it.
    Order::SelectorMaker() = [](int source, int kind) -> Order::eSelectorLink* {
        eSelector* selector = new eSelector();
        selector->Init(kind, source);
        return selector;
    };
    eKeywordKinds<eASE_Item>& items = eASE_Items::ItemKinds();
    items.SetCreator("group", Make<eASE_Item, eGroup>);
    items.SetCreator("sort", Make<eASE_Item, eSort>);
    items.SetCreator("amount", Make<eASE_Item, eASE_Amount>);

    // Terms and gatherers have separate tables, so "zone", "mids" and "tag" can appear in both and
    // create a different class depending on the block they stand in.
    eKeywordKinds<eFilterTerm>& terms = eFilterTerms::TermKinds();
    terms.SetCreator("zone", Make<eFilterTerm, eSF_Zone>);
    terms.SetCreator("mids", Make<eFilterTerm, eSF_Mids>);
    terms.SetCreator("tag", Make<eFilterTerm, eSF_Tag>);
    terms.SetCreator("player", Make<eFilterTerm, eSF_Player>);
    terms.SetCreator("relation", Make<eFilterTerm, eSF_Relation>);
    terms.SetCreator("prop", Make<eFilterTerm, eSF_Prop>);
    terms.SetCreator("discovered", Make<eFilterTerm, eSF_Discovered>);
    terms.SetCreator("state", Make<eFilterTerm, eSF_State>);
    terms.SetCreator("with_item", Make<eFilterTerm, eSF_WithItem>);
    terms.SetCreator("broken_components", Make<eFilterTerm, eSF_ComponentsBroken>);
    terms.SetCreator("destroyed_components", Make<eFilterTerm, eSF_ComponentsDestroyed>);
    terms.SetCreator("movement_type", Make<eFilterTerm, eSF_MovementType>);
    terms.SetCreator("entity_stuff", Make<eFilterTerm, eSF_EntityStuff>);
    terms.SetCreator("cover", Make<eFilterTerm, eSF_Cover>);
    terms.SetCreator("team", Make<eFilterTerm, eSF_Team>);
    terms.SetCreator("order", Make<eFilterTerm, eSF_Order>);

    eKeywordKinds<eGatherer>& gatherers = eGatherers::GathererKinds();
    gatherers.SetCreator("mids", Make<eGatherer, eSG_Mids>);
    gatherers.SetCreator("tag", Make<eGatherer, eSG_Tag>);
    gatherers.SetCreator("zone", Make<eGatherer, eSG_Zone>);
    gatherers.SetCreator("zone_ex", Make<eGatherer, eSG_ZoneEx>);
    gatherers.SetCreator("squad", Make<eGatherer, eSG_Squad>);
    gatherers.SetCreator("id", Make<eGatherer, eSG_Id>);
    gatherers.SetCreator("inventory_items", Make<eGatherer, eSG_InventoryItems>);
}

} // namespace Helper::Selection
