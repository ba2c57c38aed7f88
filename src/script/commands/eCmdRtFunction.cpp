/*
 * Implements the script commands that act on game entities: calling a run-time function, deleting,
 * changing state, raising an effect, playing an animation and setting a mine's state. Describe
 * binds a command's fields to the property system, ExecuteForEntity then applies those fields to
 * one target at a time, and AppendSummary, where a command has one here, writes them in short
 * form. In several fields a sentinel, such as -1 or an empty tag, stands for "not set" and also
 * turns the Saved attribute off. RegisterEntityCommands makes the commands known through the
 * records at the end.
 */
#include "script/commands/eCmdRtFunction.h"

#include "data/eDDAAttributeBuilders.h"
#include "data/eDDAContext.h"
#include "data/eDDAFunction.h"
#include "data/eDDARequest.h"
#include "data/eDDAString.h"
#include "data/eDDAValue.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eTags.h"
#include "data/eDDABinders.h"
#include "entity/eEntityInactive.h"
#include "entity/eGameEntity.h"
#include "animation/eBoneAnimationSystem.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/extenders/eMineExtender.h"
#include "entity/physics/ePlacement.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelperSearch.h"

#include <cstdio>

namespace Helper {

// The command owns its function object. Release frees it earlier and nulls the pointer, so the
// delete here then does nothing.
eCmd_rt_function::~eCmd_rt_function()
{
    delete function;
}

void eCmd_rt_function::Describe()
{
    eGameEntityCommand::Describe();
    DDA::eAttributes attributes = DDA::FunctionBrowser();
    // Without a function there is nothing worth writing, so the Saved attribute follows the
    // pointer.
    attributes.Set(DDA::eAttributes::Saved, function != nullptr);
    // Property answers which operation is wanted on "call". The current context is dereferenced
    // only past the KindNone test, when there is an operation to carry out.
    const int kind = DDA::Property("call", DDA::TypeOf<DDA::eFunction*>(), attributes);
    if (kind == DDA::eContext::KindNone)
        return;
    DDA::eContext& context = *DDA::CurrentContext();
    DDA::eRequest* request = DDA::CurrentRequest();
    switch (kind) {
    case DDA::eContext::KindGet:
        if (context.value)
            DDA::FunctionObjectToValue(function, *context.value);
        // The caption is an extra to the value: it is written only when a request exists, asks for
        // text and the context has a place for it.
        if (request && request->IsWithText() && context.text)
            context.text->Assign(GetCaption().c_str());
        break;
    case DDA::eContext::KindSet:
        if (context.value) {
            // The function's own Describe runs inside: keep it off this request.
            DDA::eNestedFrame frame;
            DDA::FunctionObjectFromValue(function, *context.value);
        }
        // The nested frame has closed by now. A read-back converts the stored function into the
        // value again, so the sender gets what the command holds after the conversion, not what
        // was sent.
        if (request && request->IsReadBack() && context.value)
            DDA::FunctionObjectToValue(function, *context.value);
        break;
    case DDA::eContext::KindTextLoad:
        if (eSDLReader* reader = context.Reader()) {
            // The frame lasts just for the load, as in the set case, so whatever the function
            // describes while it is read stays apart from this property's own request.
            DDA::eNestedFrame frame;
            DDA::LoadFunctionObject(*reader, function);
        }
        break;
    case DDA::eContext::KindTextSave:
        if (eSDLWriter* writer = context.Writer()) {
            DDA::eNestedFrame frame;
            DDA::SaveFunctionObject(*writer, function);
        }
        break;
    default:
        break;
    }
}

void eCmd_rt_function::AppendSummary(EditorText& text) const
{
    eGameEntityCommand::AppendSummary(text);
    if (function)
        text.Append(GetCaption());
}

void eCmd_rt_function::ExecuteForEntity(eEntityTarget& target)
{
    if (target.entity)
        Run(*target.entity);
}

bool eCmd_rt_function::Run(DDA::eServer& entity) const
{
    // The answer is false without a function, and the short circuit keeps the null pointer from
    // being dereferenced. ExecuteForEntity ignores the result.
    return function && DDA::InvokeFunctionObject(entity, *function);
}

void eCmd_rt_function::Release()
{
    delete function;
    function = nullptr;
}

std::string eCmd_rt_function::GetCaption() const
{
    std::string text;
    DDA::FunctionSignatureText(function, text);
    return text;
}

// ---- delete

void eCmd_delete::ExecuteForEntity(eEntityTarget& target)
{
    if (target.entity)
        target.entity->Destroy(1);
}

// ---- entity_state

namespace {

const DDA::eEnumName kTriFlag[] = {{"-", -1}, {"off", 0}, {"on", 1}, {nullptr, 0}};
const DDA::eEnumName kImpregnability[] = {{"-", -1}, {"disabled", 0}, {"harmless", 1}, {"full", 2}, {nullptr, 0}};

// Binds a three-way field: -1 unset, 0 off, 1 on. Only a value other than -1 is marked Saved.
void TriFlag(const char* name, int& value)
{
    const DDA::eAttributes attributes(DDA::eAttributes::Saved, value != -1);
    DDA::PropertyEnumTable(name, value, kTriFlag, &attributes);
}

// Mark('I', 1) gives "I+" and Mark('I', 0) gives "I-". Callers must sort out -1 first, since any
// non-zero value reads as "+".
std::string Mark(char letter, int value)
{
    return std::string(1, letter) + (value ? "+" : "-");
}

} // namespace

void eCmd_entity_state::Describe()
{
    eGameEntityCommand::Describe();
    DDA::PropertyTagAttr("tag_add", tagAdd, DDA::eAttributes(DDA::eAttributes::Saved, !tagAdd.IsEmpty()));
    DDA::PropertyTagAttr("tag_remove", tagRemove, DDA::eAttributes(DDA::eAttributes::Saved, !tagRemove.IsEmpty()));
    TriFlag("inactive", inactive);
    const DDA::eAttributes saved(DDA::eAttributes::Saved, impregnability != -1);
    DDA::PropertyEnumTable("impregnability", impregnability, kImpregnability, &saved);
    TriFlag("examined", examined);
    TriFlag("discovered", discovered);
}

void eCmd_entity_state::AppendSummary(EditorText& text) const
{
    eGameEntityCommand::AppendSummary(text);
    if (!tagRemove.IsEmpty())
        text.Append("T-\"" + tagRemove.Str() + "\"");
    if (!tagAdd.IsEmpty())
        text.Append("T+\"" + tagAdd.Str() + "\"");
    if (inactive != -1)
        text.Append(Mark('I', inactive));
    static const char* const impregnable[] = {"M-", "M+", "M++"};
    // The value is the index into the marks, so 2 gives "M++"; the range test keeps the unset -1
    // out of the array.
    if (impregnability >= 0 && impregnability <= 2)
        text.Append(impregnable[impregnability]);
    if (examined != -1)
        text.Append(Mark('E', examined));
    if (discovered != -1)
        text.Append(Mark('D', discovered));
}

void eCmd_entity_state::VisitReferences(eSearch& search)
{
    eGameEntityCommand::VisitReferences(search);
    // Both tags are shown to the search, whether the command would add or remove them.
    search.VisitTag(tagAdd);
    search.VisitTag(tagRemove);
}

void eCmd_entity_state::ExecuteForEntity(eEntityTarget& target)
{
    eGameEntity* entity = target.entity;
    if (!entity)
        return;
    // The changes are made on a local copy and written back once. Removal comes before insertion,
    // so a tag named in both fields ends up on the entity.
    eTags tags = entity->GetTags();
    if (!tagRemove.IsEmpty())
        tags.Remove(tagRemove);
    if (!tagAdd.IsEmpty() && !tags.Contains(tagAdd))
        tags.Insert(tagAdd);
    entity->SetTags(tags);
    if (impregnability != -1)
        entity->SetImpregnability(impregnability);
    if (inactive != -1) {
        // An unlinked entity counts as KindNone. The inactive state changes only for that kind and
        // for KindAttached; any other link gives a warning and skips this one change, while the
        // examined and discovered fields below still apply.
        const int kind = entity->IsLinked() ? entity->GetPlaceLink().GetKind() : Entity::ePlaceLink::KindNone;
        if (kind != Entity::ePlaceLink::KindNone && kind != Entity::ePlaceLink::KindAttached)
            Core::LogWarning("eHelperCommandGameEntity", 337,
                             Core::format("Changing inactive state for linked entity \"%1%\"") %
                                 eEntity::GetDebugName(entity));
        else
            SetEntityInactive(entity, inactive == 1);
    }
    // Past the -1 test, 1 means on and any other value off.
    if (examined != -1)
        entity->SetExamined(examined == 1);
    if (discovered != -1)
        entity->SetDiscovered(discovered == 1);
}

// ---- effect

void eCmd_effect::Describe()
{
    eGameEntityCommand::Describe();
    DDA::PropertyTagAttr("effect", effect, DDA::eAttributes(DDA::eAttributes::Saved, !effect.IsEmpty()));
}

void eCmd_effect::AppendSummary(EditorText& text) const
{
    eGameEntityCommand::AppendSummary(text);
    text.Append("\"" + effect.Str() + "\"");
}

void eCmd_effect::ExecuteForEntity(eEntityTarget& target)
{
    eGameEntity* entity = target.entity;
    if (!entity)
        return;
    // An inactive entity gets a warning in place of the event. The return ends the work for this
    // target alone.
    if (entity->IsInactive()) {
        Core::LogWarning("eHelperCommandGameEntity", 231,
                         Core::format("Can't call effect \"%1%\" for inactive entity : %2%") % effect.Str() %
                             eEntity::GetDebugName(entity));
        return;
    }
    Interaction::eInfo info(entity);
    info.RaiseMappedEvent(effect);
}

// ---- animate

void eCmd_animate::Describe()
{
    eGameEntityCommand::Describe();
    // The animation tag is marked Saved only when set; speed, loop and resume are bound without
    // such a condition.
    DDA::PropertyTagAttr("animation", animation, DDA::eAttributes(DDA::eAttributes::Saved, !animation.IsEmpty()));
    DDA::PropertyFloat("speed", speed);
    DDA::PropertyBool("loop", loop);
    DDA::PropertyBool("resume", resume);
}

void eCmd_animate::AppendSummary(EditorText& text) const
{
    eGameEntityCommand::AppendSummary(text);
    // Speed 0 stands for a stop. Speed 1.5 with loop and resume on an animation "open" gives the
    // marks LR, then "open"1.5; speed 0 gives S, then "open", and leaves the two marks out.
    if (speed != 0.0f) {
        const std::string marks = std::string(loop ? "L" : "") + (resume ? "R" : "");
        if (!marks.empty())
            text.Append(marks).EndWord();
        char number[32];
        // The %g form drops trailing zeros, so a speed of 1 prints as 1 and not as 1.000000.
        std::snprintf(number, sizeof number, "%g", double(speed));
        text.Append("\"" + animation.Str() + "\"" + number);
    } else {
        text.Append("S").EndWord();
        text.Append("\"" + animation.Str() + "\"");
    }
}

uint32_t eCmd_animate::PlayFlags() const
{
    // The speed chooses between starting and stopping: exactly 0 asks for ANM_STOP, any other
    // value, a negative one too, for ANM_START. The loop and resume bits are added in both cases.
    uint32_t flags = speed != 0.0f ? Bone::ANM_START : Bone::ANM_STOP;
    if (loop)
        flags |= Bone::ANM_LOOP;
    if (resume)
        flags |= Bone::ANM_RESUME;
    return flags;
}

void eCmd_animate::ExecuteForEntity(eEntityTarget& target)
{
    eGameEntity* entity = target.entity;
    if (!entity)
        return;
    if (entity->IsInactive()) {
        Core::LogWarning("eHelperCommandGameEntity", 275,
                         Core::format("Can't run animation \"%1%\" for inactive entity : %2%") % animation.Str() %
                             eEntity::GetDebugName(entity));
        return;
    }
    // An entity without an animation system is passed over with no warning.
    if (Bone::eAnimationSystem* system = entity->GetAnimationSystem())
        system->Play(animation, PlayFlags(), speed, 0);
}

// ---- mine_state

void eCmd_mine_state::Describe()
{
    eGameEntityCommand::Describe();
    static const DDA::eEnumName actions[] = {{"arm", Arm}, {"detect", Detect}, {"disarm", Disarm}, {nullptr, 0}};
    DDA::PropertyEnumTable("action", action, actions);
    // The test comes after the binding of action, so a value just read into that field already
    // decides whether miner is bound at all.
    if (action == Arm) {
        // Here 255 plays the part of the unset value: any other miner is marked Saved.
        const DDA::eAttributes saved(DDA::eAttributes::Saved, miner != 255);
        DDA::PropertyIntAttr("miner", miner, saved);
    }
}

void eCmd_mine_state::ExecuteForEntity(eEntityTarget& target)
{
    // A target without a mine part has none of the three properties: it is
    // named and left alone, the others of the selection still change.
    Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(target.entity);
    if (!mine) {
        Core::LogWarning("eHelperCommandGameEntity", __LINE__,
                         Core::format("mine_state for %1% without a mine part is skipped") %
                             eEntity::GetDebugName(target.entity));
        return;
    }
    // Two flags together make the state: armed is mined and not defused, detected is defused and
    // not mined, disarmed is neither. Each case writes both, so the result does not depend on the
    // state before.
    switch (action) {
    case Arm:
        // The cast keeps the low eight bits: 3 stays 3 and 255 stays 255, but 256 would arrive as
        // 0.
        mine->SetMiner(uint8_t(miner));
        mine->SetMined(true);
        mine->SetDefused(false);
        break;
    case Detect:
        mine->SetMined(false);
        mine->SetDefused(true);
        break;
    case Disarm:
        mine->SetMined(false);
        mine->SetDefused(false);
        break;
    default: break;
    }
}

namespace {
// Each record pairs a command's script name with the function that makes it. They have static
// storage, so a record outlives the call that registers it.
eCommandRecord g_delete{"delete", &MakeCommand<eCmd_delete>};
eCommandRecord g_rtFunction{"rt_function", &MakeCommand<eCmd_rt_function>};
eCommandRecord g_entityState{"entity_state", &MakeCommand<eCmd_entity_state>};
eCommandRecord g_mineState{"mine_state", &MakeCommand<eCmd_mine_state>};
eCommandRecord g_effect{"effect", &MakeCommand<eCmd_effect>};
eCommandRecord g_animate{"animate", &MakeCommand<eCmd_animate>};
} // namespace

// A record defined above takes effect only when it is passed on here, so a new command needs both
// its record and a line in this function.
void RegisterEntityCommands()
{
    RegisterCommand(g_delete);
    RegisterCommand(g_rtFunction);
    RegisterCommand(g_entityState);
    RegisterCommand(g_mineState);
    RegisterCommand(g_effect);
    RegisterCommand(g_animate);
}

} // namespace Helper
