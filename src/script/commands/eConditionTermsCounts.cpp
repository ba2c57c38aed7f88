// The condition terms about counts, stores, arrivals and routes:
// "entities", "inventory", "arrival" and "waypoint_canmove"; and the
// registry of all twenty in the editor's order.
#include "script/commands/eConditionTermKinds.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAServer.h"
#include "data/eDDATags.h"
#include "entity/eGameEntity.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eScriptContext.h"
#include "script/commands/eTermCamera.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperVar.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/actor/eWaypointIterator.h"
#include "units/chassis/eChassisVehicle.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"

namespace Helper {

// Declared by hand here, so the signature has to be kept in step with its definition.
const char* TermCmpName(int op);

namespace {

// Used to keep mission text short: a property still at its default is described without the Saved
// flag, so it can be read but is not written.
DDA::eAttributes SavedWhen(bool saved)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, saved);
}

void AddWord(EditorText& text, const std::string& word)
{
    // An empty word must not reach EndWord, which would close a word that was never written.
    if (word.empty())
        return;
    text.Append(word);
    text.EndWord();
}

void Finish(std::string& out, const EditorText& text)
{
    if (text.Text().empty())
        return;
    // Each term appends to text that may already hold something, so the separating space is added
    // only then. A term with nothing to say leaves the string unchanged.
    if (!out.empty())
        out += ' ';
    out += text.Text();
}

} // namespace

// ---- entities -------------------------------------------------------------------

eTerm_entities::eTerm_entities()
{
    // The kind and source are set at construction, before Describe or Evaluate can use the
    // selector.
    selector.Init(eSelector::KindEntities, SourceStandart);
}

void eTerm_entities::Describe()
{
    eTerm::Describe();
    // Older missions wrote the selector's properties at the term's level.
    if (const DDA::eContext* context = DDA::CurrentContext(); context && context->Reader())
        selector.Describe();
    DDA::PropertyServerAttr("selector", selector, DDA::eAttributes());
    if (DDA::eSectionScope section{"count"}) {
        // Decided before the two properties are read, and shared by both: changing either one
        // writes both. The operator ">" with value "3" is therefore written out in full, though
        // ">" is the default.
        const bool changed = op != eVar::CmpGt || value != "0";
        // The position in this list is the number stored in op, which Compare receives unchanged.
        // The order must match the eVar comparison constants; ">" at position 4 is the default.
        static const char* const names[] = {"==", "!=", "<<", "<<=", ">", ">=", nullptr};
        DDA::eAttributes attributes = DDA::EnumValue(names);
        attributes.Set(DDA::eAttributes::Saved, changed);
        DDA::PropertyIntAttr("op", op, attributes);
        DDA::PropertyStringAttr("value", value, SavedWhen(changed));
    }
}

void eTerm_entities::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    selector.VisitReferences(search);
    // The value may name a script variable instead of a number, so it is reported as an operand
    // for searches to find that use.
    eVars::ReportOperand(value, search);
}

void eTerm_entities::AppendSummary(std::string& out) const
{
    EditorText text;
    EditorText own;
    selector.AppendSummary(own);
    AddWord(text, own.Text());
    AddWord(text, TermCmpName(op));
    AddWord(text, value);
    Finish(out, text);
}

bool eTerm_entities::Evaluate(eScriptContext& context)
{
    // The count is wrapped as a script integer so that it compares by the same rules as variables.
    // With three entities selected, ">" and value "2", the test is 3 > 2 and the term is true.
    const eVarInt count(int32_t(selector.SelectEntities(&context).size()));
    const eVarRef bound = Vars().Find(value);
    return bound && count.Compare(op, bound.Get());
}

// ---- inventory ------------------------------------------------------------------

eTerm_inventory::eTerm_inventory()
{
    selector.Init(eSelector::KindEntities, SourceStandart);
}

void eTerm_inventory::Describe()
{
    eTerm::Describe();
    DDA::PropertyServerAttr("selector", selector, DDA::eAttributes());
    static const char* const places[] = {"box", "right hand", "all holders", "filling", "fuel", nullptr};
    DDA::eAttributes whereAttributes = DDA::EnumValue(places);
    whereAttributes.Set(DDA::eAttributes::Saved, where != Box);
    DDA::PropertyIntAttr("where", where, whereAttributes);
    DDA::PropertyTags("item", item);
    static const char* const comparisons[] = {"greater", "equal", "less", nullptr};
    DDA::eAttributes compareAttributes = DDA::EnumValue(comparisons);
    compareAttributes.Set(DDA::eAttributes::Saved, compare != Greater);
    DDA::PropertyIntAttr("compare", compare, compareAttributes);
    DDA::PropertyIntAttr("amount", amount, SavedWhen(amount != 0));
}

void eTerm_inventory::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    selector.VisitReferences(search);
}

void eTerm_inventory::AppendSummary(std::string& out) const
{
    EditorText text;
    AddWord(text, item.Join(' '));
    EditorText own;
    selector.AppendSummary(own);
    AddWord(text, own.Text());
    Finish(out, text);
}

bool eTerm_inventory::Passes(int found) const
{
    // For 3 found and an amount of 3, Greater fails while Equal and Less both pass.
    switch (compare) {
    case Greater: return found > amount;
    case Equal: return found == amount;
    default: return found <= amount; // equal counts as less
    }
}

bool eTerm_inventory::Evaluate(eScriptContext& context)
{
    // The stuff must carry all tags of the term, not just one of them. An item without stuff never
    // matches, which is why callers test for an empty tag list separately.
    auto matches = [this](const Inventory::eItem* held) {
        const eStuff* stuff = held ? held->GetStuff() : nullptr;
        return stuff && stuff->allTags.ContainsAll(item);
    };
    // Adds up the matching items of the box before comparing. A negative amount counts as one
    // piece, so amounts of 5, -1 and 2 give 8. An existing box with no match still compares 0, so
    // "equal 0" passes there, whereas an entity without a box fails.
    auto boxTest = [&](const eGameEntity& entity) {
        const Inventory::eBox* box = Inventory::GetBox(&entity);
        if (!box)
            return false;
        int found = 0;
        for (const Inventory::eItem* held : box->Items())
            if (held && (item.IsEmpty() || matches(held)))
                found += held->GetAmount() < 0 ? 1 : held->GetAmount();
        return Passes(found);
    };
    // Judges a single holder. An empty or absent holder fails under every comparison, so "less"
    // cannot be used to ask whether a hand is empty. With tags given, an item whose amount is 0
    // fails too.
    auto holderTest = [&](const Inventory::eHolderGeneric* holder) {
        const Inventory::eItem* held = holder ? holder->GetItem() : nullptr;
        if (!held)
            return false;
        if (item.IsEmpty())
            return Passes(held->GetAmount());
        return held->GetAmount() != 0 && matches(held) && Passes(held->GetAmount());
    };
    for (eGameEntity* entity : selector.SelectEntities(&context)) {
        if (!entity)
            continue;
        bool passed = false;
        switch (where) {
        case Box: passed = boxTest(*entity); break;
        case RightHand: passed = holderTest(Inventory::GetRightHandHolder(entity)); break;
        // The box and each holder are tested on their own and the first that passes ends the
        // search; amounts are not summed. With 2 in the box and 2 in a holder, "greater than 3" is
        // false. The holders service may be unset or return no list, and then the box alone
        // decides.
        case AllHolders: {
            passed = boxTest(*entity);
            auto holders = Inventory::InventoryServices().holders;
            if (const std::vector<Inventory::eHolder*>* list = holders ? holders(*entity) : nullptr)
                for (size_t i = 0; !passed && i < list->size(); ++i)
                    passed = holderTest((*list)[i]);
            break;
        }
        // Looks at the item that stands for the entity itself, not at its box. The tags are
        // matched against the filling, not the container, and the amount compared is the
        // filling's.
        case Filling: {
            auto own = Inventory::InventoryServices().entityItem;
            const Inventory::eItem* held = own ? own(*entity) : nullptr;
            const eStuff* filling = held ? held->GetFillingStuff() : nullptr;
            passed = filling && filling->allTags.ContainsAll(item) && Passes(held->GetFillingAmount());
            break;
        }
        // The kind bit is checked first because the static_cast to eActor is valid only for
        // actors. Chassis that are not vehicles, and vehicles without a fuel bag, fail. The
        // conversion to int drops any fraction, so 7.9 left counts as 7 and is not greater than 7.
        case Fuel: {
            auto* actor = (entity->GetKind() & eEntity::KindActor) ? static_cast<eActor*>(entity) : nullptr;
            auto* vehicle = actor ? dynamic_cast<Actor::eChassisVehicle*>(&actor->GetChassis()) : nullptr;
            const Actor::eFuelBag* fuel = vehicle ? vehicle->GetFuelBag() : nullptr;
            passed = fuel && fuel->kinds.ContainsAll(item) && Passes(int(fuel->remain));
            break;
        }
        default: break;
        }
        if (passed)
            return true;
    }
    return false;
}

// ---- arrival --------------------------------------------------------------------

void eTerm_arrival::Describe()
{
    eTerm::Describe();
    // Described directly at the term's level, without a section of its own, so the filter's
    // properties sit beside "no" and "mode" in the text.
    filter.DescribeFilter();
}

void eTerm_arrival::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    filter.VisitReferences(search);
}

void eTerm_arrival::AppendSummary(std::string& out) const
{
    EditorText text;
    filter.AppendSummary(text);
    Finish(out, text);
}

bool eTerm_arrival::Evaluate(eScriptContext& context)
{
    // A trigger's condition has nobody arriving.
    return context.actor && filter.Test(context.actor);
}

// ---- waypoint_canmove -------------------------------------------------------------

eTerm_waypoint_canmove::eTerm_waypoint_canmove()
{
    who.entities.Init(eSelector::KindActors, SourceStandart);
    who.offerCurrent = false;
}

void eTerm_waypoint_canmove::Describe()
{
    eTerm::Describe();
    // Lends the selector to the property call as a server, so its properties land in a section of
    // their own. It keeps only a reference and lives on the stack, which is enough because it is
    // used just for the call below.
    struct eWho : DDA::eServer
    {
        explicit eWho(Waypoint::eSelector& owner) : who(owner) {}
        const char* GetClassName() const override { return "who"; }
        void Describe() override { who.Describe(); }
        Waypoint::eSelector& who;
    } whoSection(who);
    DDA::PropertyServerAttr("who", whoSection, DDA::eAttributes());
}

void eTerm_waypoint_canmove::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    // The actor selector and the squad are both reported, whichever of them who.type makes active.
    who.entities.VisitReferences(search);
    search.VisitSquad(who.squad);
}

void eTerm_waypoint_canmove::AppendSummary(std::string& out) const
{
    EditorText text;
    if (who.type == Waypoint::eSelector::TypeActor)
        who.entities.AppendSummary(text);
    else
        text.Append(who.squad.Str());
    Finish(out, text);
}

bool eTerm_waypoint_canmove::Evaluate(eScriptContext& context)
{
    if (who.type == Waypoint::eSelector::TypeSquad) {
        // An empty name skips the lookup but takes the same path as an unknown squad: a warning
        // and false.
        const Actor::eSquad* squad = who.squad.IsEmpty() ? nullptr : Actor::eSquad::FindByName(who.squad);
        if (!squad) {
            Core::LogWarning("eHelperWaypointSelector", 41, Core::format("Squad \"%1%\" not found") % who.squad.Str());
            return false;
        }
        // The squad needs a current waypoint and must not be on hold.
        return squad->waypoint.HasCurrent() && !squad->waypoint.hold;
    }
    for (eGameEntity* entity : who.entities.SelectActors(&context)) {
        // The selection yields game entities, so the cast is checked; a null entry stays null
        // through it. Actors without a brain are passed over, and the first walker that has a
        // current waypoint and is not suspended settles the answer.
        auto* actor = dynamic_cast<eActor*>(entity);
        const Actor::eBrain* brain = actor ? actor->GetBrain() : nullptr;
        if (brain && brain->Walker().current && !brain->Walker().suspended)
            return true;
    }
    return false;
}

// ---- the registry ---------------------------------------------------------------

namespace {

// The address of a constructor cannot be taken, so each term type gets this small function for its
// registry entry. The term is made with new and belongs to whoever asked for it.
template <class T> eTerm* Make()
{
    return new T;
}

// The order here is the order of registration and so of the name choices offered by the condition
// list. The entries are static because the registry links these very objects; they are not const
// because linking writes their next pointers.
eTermEntry g_entries[] = {
    {"camera", &Make<eTerm_camera>},
    {"entities", &Make<eTerm_entities>},
    {"near", &Make<eTerm_near>},
    {"crew", &Make<eTerm_crew>},
    {"linked", &Make<eTerm_linked>},
    {"see_enemy", &Make<eTerm_see_enemy>},
    {"see_actors", &Make<eTerm_see_actors>},
    {"arrival", &Make<eTerm_arrival>},
    {"inventory", &Make<eTerm_inventory>},
    {"event", &Make<eTerm_event>},
    {"trigger", &Make<eTerm_trigger>},
    {"rand", &Make<eTerm_rand>},
    {"signal", &Make<eTerm_signal>},
    {"task", &Make<eTerm_task>},
    {"difficulty", &Make<eTerm_difficulty>},
    {"cmp_i", &Make<eTerm_cmp_i>},
    {"mined", &Make<eTerm_mined>},
    {"waypoint_canmove", &Make<eTerm_waypoint_canmove>},
    {"side", &Make<eTerm_side>},
    {"mod", &Make<eTerm_mod>},
};

} // namespace

void RegisterConditionTerms()
{
    // Calling this twice does no harm to the list, since RegisterTerm ignores an entry that is
    // already linked.
    for (eTermEntry& entry : g_entries)
        RegisterTerm(entry);
    RegisterCameraTermSwitches();
}

void ReleaseConditionTerms()
{
    // The head is dropped first, then the links, so no entry keeps pointing into the old list.
    ResetTermRegistry();
    for (eTermEntry& entry : g_entries)
        entry.next = nullptr;
}

} // namespace Helper
