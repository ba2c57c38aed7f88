/*
 * Finds the entities a mission command works on. A selector holds at most one engine, chosen by
 * its source, and Collect either lets that engine append to the list or takes the entities from
 * the script context. The standard engine picks candidates by one criterion and tests them against
 * the others; the advanced engine opens a run state into which the gatherers of its groups offer
 * entities, each offer passing the current group's filter. SelectActors and SelectEntities answer
 * with references to two shared lists, so a result lasts only until the next selection of its
 * kind.
 */
#include "script/commands/eHelperSelectionEngineStd.h"

#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eRGBAColor.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAFloatSpread.h"
#include "data/eDDAPlayerId.h"
#include "data/eDDARequest.h"
#include "data/eDDAServer.h"
#include "data/eDDAService.h"
#include "data/eDDAString.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperZones.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Helper {

namespace {

constexpr uint32_t kHiddenFlag = eEntity::FlagInactive;     // 0x40
constexpr uint32_t kDestroyedFlag = eEntity::FlagFinalized; // 0x4000

// Guards the entries of older layouts, so that they take part in reading a text and in no other
// request. Without a current request the answer is false.
bool IsTextLoad()
{
    const DDA::eRequest* request = DDA::CurrentRequest();
    return request && (request->code & DDA::Code::KindMask) == DDA::Code::TextLoad;
}

// "source": "local" is a second name of 1, read and never written (the
// table's first name of a value is the one written).
const DDA::eEnumName kSourceNames[] = {
    {"standart", SourceStandart}, {"advanced", SourceAdvanced}, {"waypoint", SourceWaypoint},
    {"current", SourceCurrent},   {"local", SourceStandart},    {nullptr, 0},
};

// An int with a name table, read by name or number, saved when not 0.
void DescribeNamedInt(const char* name, int& value, const char* const* names)
{
    DDA::eAttributes attributes = DDA::EnumValue(names);
    attributes.Set(DDA::eAttributes::Saved, value != 0);
    DDA::PropertyIntAttr(name, value, attributes);
}

// Either is enough: something linked to the entity's place, or a walker in its boarder.
bool Inhabited(eGameEntity& entity)
{
    return !entity.GetPlaceLink().GetLinked().empty() || !entity.GetBoarder().GetWalkers().empty();
}

// Player 2 with the letter E gives "E2" inside the tags of that player's colour.
std::string PlayerText(int player, char letter)
{
    const char* colour = ColorToText(eRGBAColor::FromWord(Scene::GetPlayerColor(player)));
    char text[96];
    std::snprintf(text, sizeof(text), "<c(%s)>%c%d</c>", colour, letter, player);
    return text;
}

} // namespace

namespace Selection {

// ---- results, amount, shuffle ---------------------------------------------

eEntityList& ActorResults()
{
    // One list for all callers: a caller that starts another actor selection while walking this
    // one has to copy it first.
    static eEntityList list;
    return list;
}

eEntityList& EntityResults()
{
    // Apart from the actors' list, so that selecting entities leaves an actor result untouched.
    static eEntityList list;
    return list;
}

void eAmount::Cut(eEntityList& list) const
{
    float v = count.centre;
    // Without a spread no random step is taken, so the generator's sequence stays as it was.
    if (count.spread != 0.0f) {
        const uint32_t r = XRnd::Current().Step();
        // Maps a 24-bit step to a factor between -1 and 1. Centre 3 and spread 1 with a step of
        // 4194304 give about 3 - 0.5 = 2.5, which is cut to 2 below.
        v = count.centre + count.spread * (float(int32_t(r) - 8388608) + 0.5f) * (1.0f / 8388608.0f);
    }
    const int n = int(v);
    // An amount below 1 means no limit, not an empty list, and a list that is already short enough
    // stays whole.
    if (n >= 1 && list.size() > size_t(n))
        list.resize(size_t(n));
}

void eAmount::AppendSummary(EditorText& text) const
{
    if (IsZero())
        return;
    text.Append("(").AppendInWord(count.ToText()).AppendInWord(")").EndWord();
}

void eAmount::DescribeAmount()
{
    DDA::PropertyFloatSpreadAttr("", count, DDA::eAttributes(DDA::eAttributes::Saved, !IsZero()));
    // "count" is a second name for the nameless value above, read from texts and never written.
    if (IsTextLoad())
        DDA::PropertyFloatSpreadAttr("count", count, DDA::eAttributes(DDA::eAttributes::Saved, false));
}

void Shuffle(eEntityList& list)
{
    // Each entry changes places with one at or before it, itself included. A step is taken even
    // when the entry stays, so a list of 5 uses 4 steps, and a list of 0 or 1 uses none.
    for (size_t i = 1; i < list.size(); ++i) {
        const uint32_t r = XRnd::Current().Step();
        const size_t j = size_t(r % uint32_t(i + 1));
        if (j != i)
            std::swap(list[i], list[j]);
    }
}

// ---- run state, offer, filter ---------------------------------------------

namespace {
// The innermost run. Runs form a stack through m_outer, so a selection started inside another one
// gets its own state.
eRunState* s_run = nullptr;
}

eRunState::eRunState(eEntityList& runList, bool onlyActors)
    : list(runList), actorsOnly(onlyActors), m_outer(s_run), m_listed(runList.begin(), runList.end())
{
    // Runs have to end in the reverse order of their start, as local objects do, because the
    // destructor puts the outer run back. What the list already held goes into m_listed, so it
    // counts as listed from the beginning.
    s_run = this;
}

void eRunState::Add(eGameEntity* entity)
{
    // The list and the set have to grow together; an entity added to the list alone would not be
    // known as listed.
    list.push_back(entity);
    m_listed.insert(entity);
}

eRunState::~eRunState()
{
    s_run = m_outer;
}

eRunState* eRunState::Current()
{
    return s_run;
}

// One matching exclude term rejects, and then all include terms have to match. A filter without
// terms accepts everything.
bool eFilter::Test(eGameEntity* entity) const
{
    for (size_t i = 0; i < exclude.Size(); ++i)
        if (static_cast<eFilterTerm*>(exclude.At(i))->Test(entity))
            return false;
    for (size_t i = 0; i < include.Size(); ++i)
        if (!static_cast<eFilterTerm*>(include.At(i))->Test(entity))
            return false;
    return true;
}

void eFilter::VisitReferences(eSearch& search)
{
    for (size_t i = 0; i < include.Size(); ++i)
        static_cast<eFilterTerm*>(include.At(i))->VisitReferences(search);
    for (size_t i = 0; i < exclude.Size(); ++i)
        static_cast<eFilterTerm*>(exclude.At(i))->VisitReferences(search);
}

void eFilter::AppendSummary(EditorText& text) const
{
    for (size_t i = 0; i < include.Size(); ++i)
        text.Append("+").AppendInWord(static_cast<eFilterTerm*>(include.At(i))->GetSummary()).EndWord();
    for (size_t i = 0; i < exclude.Size(); ++i)
        text.Append("-").AppendInWord(static_cast<eFilterTerm*>(exclude.At(i))->GetSummary()).EndWord();
}

void eFilter::DescribeFilter()
{
    if (DDA::eSectionScope section{"include"}) {
        DDA::MarkPresence(true);
        include.Describe();
    }
    if (DDA::eSectionScope section{"exclude"}) {
        DDA::MarkPresence(true);
        exclude.Describe();
    }
}

} // namespace Selection

// ---- gatherer base: "all" and the offer -------------------------------------

void Selection::eGatherer::Offer(eGameEntity* entity)
{
    // Outside a run there is no list to fill, and the offer is dropped.
    eRunState* run = eRunState::Current();
    if (!run || !entity)
        return;
    if (run->actorsOnly && !(entity->GetKind() & eEntity::KindActor))
        return;
    if (run->Holds(entity))
        return;
    // A refused entity is not remembered, so a later group with another filter can still take it.
    if (run->filter && !run->filter->Test(entity))
        return;
    run->Add(entity);
}

void Selection::eGatherer::Gather()
{
    // Hidden actors are left out only while they ride inside another entity.
    for (const auto& [id, actor] : Scene::ActorsById()) {
        (void)id;
        if (!actor)
            continue;
        // A hidden actor that is not linked is still offered, unlike in the standard engine's scan
        // of all actors.
        if ((actor->GetFlags() & kHiddenFlag) && actor->IsLinked())
            continue;
        Offer(actor);
    }
}

namespace Selection {

// ---- group -----------------------------------------------------------------

void eGroup::Describe()
{
    if (DDA::eSectionScope section{"select"}) {
        DDA::MarkPresence(true);
        gatherers.Describe();
    }
    DescribeFilter();
}

void eGroup::AppendSummary(EditorText& text) const
{
    for (size_t i = 0; i < gatherers.Size(); ++i)
        text.Append("*").AppendInWord(static_cast<eGatherer*>(gatherers.At(i))->GetSummary()).EndWord();
    eFilter::AppendSummary(text);
}

void eGroup::VisitReferences(eSearch& search)
{
    for (size_t i = 0; i < gatherers.Size(); ++i)
        static_cast<eGatherer*>(gatherers.At(i))->VisitReferences(search);
    eFilter::VisitReferences(search);
}

void eGroup::Gather()
{
    // A group without gatherers starts from all actors through the base class, so a group that has
    // only a filter narrows the whole set.
    if (gatherers.Size() == 0) {
        eGatherer all;
        all.Gather();
        return;
    }
    for (size_t i = 0; i < gatherers.Size(); ++i)
        static_cast<eGatherer*>(gatherers.At(i))->Gather();
}

// ---- the advanced engine ---------------------------------------------------

void eASE_Custom::Select(eEntityList& list, bool actorsOnly)
{
    // All groups fill one list, and an entity enters it once, with the first group that accepts
    // it. If the first group takes A and B and the second is offered B and C, the list is A, B, C.
    eRunState run(list, actorsOnly);
    for (size_t i = 0; i < items.Size(); ++i) {
        eASE_Item* item = static_cast<eASE_Item*>(items.At(i));
        // Sort and amount are fetched on their own below, so their place among the groups makes no
        // difference.
        if (!item->IsGroup())
            continue;
        eGroup* group = static_cast<eGroup*>(item);
        // Set before the group gathers, because Offer reads the filter from the run.
        run.filter = group;
        group->Gather();
    }
    // The last group's filter ends with the gathering and has no say in the sorting.
    run.filter = nullptr;
    eSortItem* sort = static_cast<eSortItem*>(items.GetSort());
    if (sort)
        sort->Sort(list);
    // The cut comes last: after a sort it keeps the first entries in that order, and without one
    // the shuffle makes it a random pick. With a zero amount the order of gathering stays.
    if (eASE_Amount* amount = static_cast<eASE_Amount*>(items.GetAmount())) {
        if (!sort && !amount->IsZero())
            Shuffle(list);
        amount->Cut(list);
    }
}

void eASE_Custom::AppendSummary(EditorText& text) const
{
    if (items.Size() == 0) {
        text.Append("Adv").EndWord();
        return;
    }
    for (size_t i = 0; i < items.Size(); ++i) {
        if (i > 0)
            text.Append(",").EndWord();
        eASE_Item* item = static_cast<eASE_Item*>(items.At(i));
        if (item->IsGroup())
            static_cast<eGroup*>(item)->AppendSummary(text);
    }
    if (items.GetSort())
        text.Append("sort").EndWord();
    if (eASE_Item* amount = items.GetAmount())
        static_cast<eASE_Amount*>(amount)->AppendSummary(text);
}

void eASE_Custom::Describe()
{
    items.Describe();
}

void eASE_Custom::VisitReferences(eSearch& search)
{
    for (size_t i = 0; i < items.Size(); ++i) {
        eASE_Item* item = static_cast<eASE_Item*>(items.At(i));
        if (item->IsGroup())
            static_cast<eGroup*>(item)->VisitReferences(search);
    }
    // The sort item lives outside the groups, so its references need a visit of their own.
    if (eASE_Item* sort = items.GetSort())
        static_cast<eSortItem*>(sort)->VisitReferences(search);
}

// ---- the standard engine ---------------------------------------------------

namespace {

// In these three tables the position of a name is its value, so their order has to match the
// constants that Test compares with. Entry 0 stands for a criterion that is not set, and the null
// pointer ends the table.
const char* const kTypeNames[] = {"-", "human", "auto", "tank", "vehicle", nullptr};
const char* const kStateNames[] = {"-",        "dead",       "not dead",  "operatable",    "not operatable",
                                   "moveable", "not moveable", "inhabited", "not inhabited", nullptr};
const char* const kRelationNames[] = {"-", "neutral", "enemy", "ally", nullptr};

} // namespace

// One bit for each criterion that is set. A player counts only below kPlayers, and the relation
// bit has an effect in Test only together with the player bit.
uint32_t eASE_Standart::CriteriaMask() const
{
    uint32_t mask = 0;
    if (!zone.IsEmpty())
        mask |= MaskZone;
    if (!tag.IsEmpty())
        mask |= MaskTag;
    if (!mids.empty())
        mask |= MaskMids;
    if (player < kPlayers)
        mask |= MaskPlayer;
    if (relation != 0)
        mask |= MaskRelation;
    if (type != 0)
        mask |= MaskType;
    if (state != 0)
        mask |= MaskState;
    return mask;
}

// Checks only the criteria whose bits are in the mask, so Select can leave out the one its
// candidates already meet. A null entity fails, which covers ids without an actor.
bool eASE_Standart::Test(eGameEntity* entity, uint32_t mask) const
{
    if (!entity || (entity->GetFlags() & kDestroyedFlag))
        return false;
    if ((mask & MaskTag) && !entity->GetTags().Contains(tag))
        return false;
    eActor* actor = eActor::Cast(entity);
    if ((mask & MaskActorsOnly) && !actor)
        return false;
    // Ids belong to actors, so any other entity fails here.
    if (mask & MaskMids) {
        if (!actor || std::find(mids.begin(), mids.end(), actor->GetActorId()) == mids.end())
            return false;
    }
    if (mask & MaskZone) {
        eZone* found = Zones().Find(zone);
        if (!found || !found->ContainsEntity(*entity))
            return false;
    }
    if (mask & MaskType) {
        // Without a generic there are no properties to look in, and the entity fails the auto,
        // tank and vehicle types. The human type doesn't use them.
        const eTags* props = entity->HasGeneric() ? &entity->GetGeneric().props : nullptr;
        switch (type) {
        case TypeHuman:
            if (!eEntity::AsHuman(entity))
                return false;
            break;
        case TypeAuto:
            if (!props || !props->Contains(eTag("car")))
                return false;
            break;
        case TypeTank:
            if (!props || !props->Contains(eTag("tank")))
                return false;
            break;
        case TypeVehicle:
            if (!props || !props->Contains(eTag("vehicle")))
                return false;
            break;
        default:
            break;
        }
    }
    if (mask & MaskPlayer) {
        if (!actor)
            return false;
        // Without a relation the player has to own the actor. With one, the relation between that
        // player and the actor decides: the scene's values are one lower than those of the names,
        // so "enemy", 2 here, matches an answer of 1.
        if (!(mask & MaskRelation)) {
            if (actor->GetPlayer() != player)
                return false;
        } else if (Scene::GetPlayerEntityRelation(player, actor, false) + 1 != relation) {
            return false;
        }
    }
    if (mask & MaskState) {
        if (!actor)
            return false;
        // Each pair of opposite states shares one comparison. For StateNotDead the right side is
        // false, so an actor passes when IsDead is false too.
        switch (state) {
        case StateDead:
        case StateNotDead:
            if (Entity::IsDead(actor, false) != (state == StateDead))
                return false;
            break;
        case StateOperatable:
        case StateNotOperatable:
            if (actor->IsOperatable() != (state == StateOperatable))
                return false;
            break;
        case StateMoveable:
        case StateNotMoveable:
            if (actor->GetChassis().IsOnPath() != (state == StateMoveable))
                return false;
            break;
        case StateInhabited:
        case StateNotInhabited:
            if (Inhabited(*actor) != (state == StateInhabited))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

void eASE_Standart::Select(eEntityList& list, bool actorsOnly)
{
    uint32_t mask = CriteriaMask();
    // Without a criterion nothing is selected, even when an amount is set. This differs from a
    // group of the advanced engine, which starts from all actors when it has no gatherers.
    if (!mask)
        return;
    if (actorsOnly)
        mask |= MaskActorsOnly;
    const size_t first = list.size();
    // The candidates come from the first criterion present in the order ids, tag, zone, and
    // otherwise from all actors. The bit of that criterion is cleared, as its candidates meet it
    // already.
    if (mask & MaskMids) {
        mask &= ~MaskMids;
        // The result follows the order of the ids, and an id listed twice adds its actor twice.
        for (uint16_t id : mids) {
            eGameEntity* actor = Scene::FindActorById(id);
            if (Test(actor, mask))
                list.push_back(actor);
        }
    } else if (mask & MaskTag) {
        mask &= ~MaskTag;
        // A copy: the index's answer is overwritten by the next query.
        const std::vector<eGameEntity*> tagged = Scene::FindEntitiesByTag(tag);
        for (eGameEntity* entity : tagged)
            if (Test(entity, mask))
                list.push_back(entity);
    } else if (mask & MaskZone) {
        mask &= ~MaskZone;
        eZone* found = Zones().Find(zone);
        if (!found)
            return;
        // Has to come before the entities are read, so that the list walked is the refreshed one.
        found->RefreshEntities();
        for (const SoftLink<eEntity>& link : found->GetEntities()) {
            eEntity* entity = link.Get();
            // The link may have lost its entity, and the kind has to be checked before the cast
            // because a zone can list other entities too.
            if (entity && (entity->GetKind() & eEntity::KindGameEntity)) {
                eGameEntity* game = static_cast<eGameEntity*>(entity);
                if (Test(game, mask))
                    list.push_back(game);
            }
        }
    } else {
        for (const auto& [id, actor] : Scene::ActorsById()) {
            (void)id;
            // Hidden actors are left out of this full scan only; by id, tag or zone they can still
            // be selected.
            if (!actor || (actor->GetFlags() & kHiddenFlag))
                continue;
            if (Test(actor, mask))
                list.push_back(actor);
        }
    }
    // With 2 entries in the list before, 5 found here and an amount of 3, the result has 5 entries
    // and the first 2 stay untouched.
    if (!amount.IsZero()) {
        // Only this engine's part of the list is drawn and cut.
        eEntityList mine(list.begin() + std::ptrdiff_t(first), list.end());
        Shuffle(mine);
        amount.Cut(mine);
        list.resize(first);
        list.insert(list.end(), mine.begin(), mine.end());
    }
}

bool eASE_Standart::IsDefault() const
{
    return zone.IsEmpty() && mids.empty() && tag.IsEmpty() && player >= kPlayers && relation == 0 && type == 0 &&
           state == 0 && amount.IsZero();
}

void eASE_Standart::AppendSummary(EditorText& text) const
{
    if (!zone.IsEmpty())
        text.Append(zone.Str()).EndWord();
    if (player < kPlayers) {
        // Player 3 with the enemy relation is shown as E3, and without a relation as P3. Type and
        // state don't appear in the summary.
        const char letter = relation == 1 ? 'N' : relation == 2 ? 'E' : relation == 3 ? 'A' : 'P';
        text.Append(PlayerText(player, letter)).EndWord();
    }
    if (!mids.empty()) {
        std::string ids;
        for (uint16_t id : mids)
            ids += (ids.empty() ? "" : " ") + std::to_string(id);
        text.Append(ids).EndWord();
    }
    if (!tag.IsEmpty())
        text.Append("\"" + tag.Str() + "\"").EndWord();
    amount.AppendSummary(text);
}

void eASE_Standart::DescribeOwn()
{
    if (DDA::eSectionScope section{"amount"})
        amount.DescribeAmount();
    // The older layout holds the same entries one section deeper, so the function calls itself
    // inside that section. The calls end at the level that has no "entities" section.
    if (IsTextLoad()) {
        if (DDA::eSectionScope section{"entities"}) {
            // Once per selector, naming the mission file and line, so the
            // modder knows which file to resave.
            if (!m_warnedObsolete) {
                // Set before the inner call below, so a further nested section doesn't warn again.
                m_warnedObsolete = true;
                std::string where;
                if (eSDLReader* reader = DDA::CurrentContext()->Reader()) {
                    const eSDLLexer& lexer = reader->CurrentLexer();
                    if (!lexer.Name().empty())
                        where = lexer.Name() + "(" + std::to_string(lexer.Line()) + "): ";
                }
                Core::LogWarningString(__FILE__, __LINE__, where + "Obsolete standart selector format. Resave mission");
            }
            DescribeOwn();
        }
    }
    DescribeActorIds("mids", mids);
    DDA::PropertyTag("tag", tag);
    DDA::PropertyTag("zone", zone);
    DDA::PropertyPlayerId("player", player);
    // The player has to be described first: the relation entry exists only once a valid player is
    // known.
    if (player < kPlayers)
        DescribeNamedInt("relation", relation, kRelationNames);
    DescribeNamedInt("type", type, kTypeNames);
    DescribeNamedInt("state", state, kStateNames);
}

void eASE_Standart::Describe()
{
    DescribeOwn();
}

void eASE_Standart::VisitReferences(eSearch& search)
{
    search.VisitZone(zone);
    search.VisitMids(mids);
    search.VisitTag(tag);
}

// ---- creators of the engine items ----------------------------------------

void ReleaseSelectionKinds()
{
    eASE_Items::ItemKinds().ResetCreators();
    eFilterTerms::TermKinds().ResetCreators();
    eGatherers::GathererKinds().ResetCreators();
    // SelectorMaker returns a reference to the stored maker, so the assignment clears it.
    Order::SelectorMaker() = nullptr;
}

} // namespace Selection

// ---- the selector ------------------------------------------------------------

eSelector::~eSelector() = default;

void eSelector::Init(int kind, int source)
{
    m_kind = kind;
    m_defaultSource = source;
    SetSource(source);
}

void eSelector::TakeDefaultsFrom(int commandKind, int contextMode)
{
    // Any other command kind leaves the selector's kind as it was.
    if (commandKind == KindEntities || commandKind == KindActors)
        m_kind = commandKind;
    if (contextMode == ModeWaypoint) {
        m_defaultSource = SourceWaypoint;
        // Added to the set already offered; the other modes leave that set unchanged.
        offeredSources |= 1u << 3;
    } else if (contextMode == ModeFunction) {
        m_defaultSource = SourceCurrent;
    } else {
        m_defaultSource = SourceStandart;
    }
    // Belongs before the selector's own entries are read, because a change of source drops the
    // engine with all its criteria.
    SetSource(m_defaultSource);
}

void eSelector::SetSource(int source)
{
    // The same source keeps the engine and its settings, so describing an unchanged source loses
    // nothing.
    if (source == m_source)
        return;
    // Waypoint and current get no engine in its place, which is why the other methods test
    // m_engine before they use it.
    m_engine.reset();
    m_source = source;
    if (source == SourceStandart)
        m_engine = std::make_unique<Selection::eASE_Standart>();
    else if (source == SourceAdvanced)
        m_engine = std::make_unique<Selection::eASE_Custom>();
}

const eEntityList& eSelector::SelectActors(eScriptContext* context)
{
    eEntityList& list = Selection::ActorResults();
    // Cleared here and not in Collect, which only appends and may call the Collect of a
    // handed-down selector on the same list.
    list.clear();
    Collect(context, list, true);
    return list;
}

const eEntityList& eSelector::SelectEntities(eScriptContext* context)
{
    eEntityList& list = Selection::EntityResults();
    list.clear();
    Collect(context, list, false);
    return list;
}

void eSelector::Collect(eScriptContext* context, eEntityList& list, bool actorsOnly)
{
    switch (m_source) {
    case SourceStandart:
    case SourceAdvanced:
        if (m_engine)
            m_engine->Select(list, actorsOnly);
        break;
    case SourceWaypoint:
        // Outside a waypoint this source selects nothing.
        if (!context || !context->waypoint)
            break;
        // A single actor takes precedence over the squad, whose members are listed only when the
        // context has no actor. Both ways add actors alone, so actorsOnly needs no check.
        if (context->actor) {
            list.push_back(context->actor);
        } else if (context->squad) {
            for (const Actor::eSquad::eMember& member : context->squad->members)
                if (member.actor)
                    list.push_back(member.actor);
        }
        break;
    case SourceCurrent:
        // One level: a handed-down "current" selector has nothing further
        // to defer to (following it would lead back to itself).
        if (context && context->selector && context->selector->m_source != SourceCurrent)
            context->selector->Collect(context, list, actorsOnly);
        break;
    default:
        break;
    }
}

bool eSelector::IsDefault() const
{
    // Another source than the default one is a setting in itself, whatever its engine holds.
    if (m_source != m_defaultSource)
        return false;
    return !m_engine || m_engine->IsDefault();
}

eSelector* eSelector::Clone() const
{
    eSelector* copy = new eSelector();
    // Kind and default source are not among the described entries, so they are handed over before
    // the copy. The caller owns the new selector.
    copy->Init(m_kind, m_defaultSource);
    DDA::Copy(*copy, const_cast<eSelector&>(*this));
    return copy;
}

void eSelector::AppendSummary(EditorText& text) const
{
    switch (m_source) {
    case SourceStandart:
    case SourceAdvanced: {
        // The engine writes into a text of its own, so that the brackets can be joined to the
        // whole of it.
        EditorText inner;
        if (m_engine)
            m_engine->AppendSummary(inner);
        text.Append("[").AppendInWord(inner.Text()).AppendInWord("]").EndWord();
        break;
    }
    case SourceWaypoint:
        text.Append("[W]").EndWord();
        break;
    case SourceCurrent:
        text.Append("[C]").EndWord();
        break;
    default:
        break;
    }
}

void eSelector::VisitReferences(eSearch& search)
{
    if (m_engine)
        m_engine->VisitReferences(search);
}

void eSelector::Describe()
{
    // Read into a local, because SetSource compares with m_source: if the entry changed the member
    // directly, SetSource would see no difference and keep the old engine.
    int source = m_source;
    DDA::eAttributes sourceAttributes(DDA::eAttributes::Saved, m_source != m_defaultSource);
    // A new source takes effect at once, so the engine entries that follow
    // are read into the new engine.
    DDA::PropertyEnumTable("source", source, kSourceNames, &sourceAttributes);
    SetSource(source);
    // Written only when switched off.
    DDA::PropertyBoolAttr("ignore_captured_by_user", ignoreCapturedByUser,
                          DDA::eAttributes(DDA::eAttributes::Saved, !ignoreCapturedByUser));
    // The engine's entries stand beside "source" with no section of their own, so they can only be
    // read once the engine is the right one.
    if (m_engine && (m_source == SourceStandart || m_source == SourceAdvanced))
        m_engine->Describe();
}

void eSelector::GetText(DDA::eString& text) const
{
    EditorText summary;
    // Built by the same method as the editor's summary, so that both show the same words.
    AppendSummary(summary);
    text.Assign(summary.Text().c_str());
}

void eSelector::ReadLink(eSDLReader& reader)
{
    DDA::Load(*this, reader);
}

void eSelector::WriteLink(eSDLWriter& writer)
{
    DDA::SaveAll(*this, writer);
}

} // namespace Helper
