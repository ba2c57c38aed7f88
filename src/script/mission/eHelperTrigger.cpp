/*
 * Runs the triggers of a mission and holds its script functions. The quant hook passes control to
 * the container, which updates the triggers in list order; one whose timer is due evaluates its
 * condition and hands the result to SetOn, where a rising state becomes a thread of its actions.
 * Functions reach the same Thread::Spawn through Run, without a condition. Both containers empty
 * themselves when the scene is destroyed, and the trigger container also prepares entities and
 * condition terms when play begins. Flags and check deadlines go into the sync state, so they must
 * change identically on every synchronised machine.
 */
#include "script/mission/eHelperTrigger.h"

#include "core/eCRC32.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eTags.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "entity/eGameEntity.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperThreadExec.h"

namespace Helper {

namespace {

constexpr float kCheckPeriod = 0.25f;

bool MissionLost()
{
    return Scene::MissionResult().result == 2;
}

} // namespace

// ---- one trigger -------------------------------------------------------------------

eTrigger::eTrigger()
{
    actions.SetMode(Thread::ModeTrigger);
}

// The three states are copied out before any entry is handled, because the flags share one byte
// and SetFlag changes just the bit it is given. With flags 5 (on and autoreset), reading "on" as
// false leaves 4.
void eTrigger::Describe()
{
    // The flags are bits: each entry reads into its bit.
    const bool disabled = IsDisabled(), on = IsOn(), autoreset = flags & FlagAutoreset;
    const DDA::eAttributes disabledAttributes = DDA::BoolAttributes(disabled);
    if (DDA::CustomPropertyBool("disabled", disabled, &disabledAttributes))
        SetFlag(FlagDisabled, DDA::ReadBool());
    const DDA::eAttributes onAttributes = DDA::BoolAttributes(on);
    if (DDA::CustomPropertyBool("on", on, &onAttributes))
        SetFlag(FlagOn, DDA::ReadBool());
    const DDA::eAttributes autoresetAttributes = DDA::BoolAttributes(autoreset);
    if (DDA::CustomPropertyBool("autoreset", autoreset, &autoresetAttributes))
        SetFlag(FlagAutoreset, DDA::ReadBool());
    DDA::PropertyServerAttr("condition", condition, DDA::eAttributes());
    DDA::PropertyServerAttr("actions", actions, DDA::eAttributes());
    // A saved game keeps the phase of the checks, so a loaded game checks in
    // the quants the unsaved one does and draws nothing new.
    if (VarValueMode == 2)
        Thread::DescribeTimer("check", checkTimer, checkTimer.IsArmed());
}

// The timer ticks before the disabled test, so a disabled trigger keeps its place in the period
// and resumes on the same rhythm when enabled again.
void eTrigger::Update()
{
    // The first check draws its phase; the saved timer keeps it from then on.
    if (!checkTimer.TickPeriodic(kCheckPeriod))
        return;
    if (IsDisabled())
        return;
    // An autoreset trigger evaluates its condition at each due check and may go either way; the
    // other kind stops evaluating once it is on. For results true, true, false, true at four
    // checks, the first kind spawns at the first and fourth, the second kind at the first only.
    if (flags & FlagAutoreset)
        SetOn(condition.Evaluate());
    else if (!IsOn() && condition.Evaluate())
        SetOn(true);
}

void eTrigger::SetOn(bool on)
{
    if (IsDisabled() || MissionLost())
        return;
    // Asking for the present state ends here. This makes spawning depend on the change, not on the
    // level: without it an autoreset trigger would start another thread at each check while its
    // condition holds.
    if (IsOn() == on)
        return;
    // The flag is set before the spawn, so whatever the new thread does already finds the trigger
    // on.
    SetFlag(FlagOn, on);
    if (on) {
        eScriptContext request;
        request.trigger = this;
        request.code = &actions;
        Thread::Spawn(request);
    }
    // Reached only on a change from on to off, so the terms begin afresh for the next activation.
    if (!IsOn())
        condition.ResetTerms();
}

void eTrigger::VisitReferences(eSearch& search)
{
    // The scope lives until the function returns, so the condition and the actions are both
    // visited inside it.
    const eSearchScope scope(search, eSearch::ScopeCommands);
    condition.VisitReferences(search);
    actions.VisitReferences(search);
}

// ---- the container -------------------------------------------------------------------

eTriggers::eTriggers()
{
    options = DDA::eGenericVector::DescribeItems | DDA::eGenericVector::NamedItems;
    Subscribe(kEventSceneDestroyed);
    Subscribe(kEventPlayBegins);
}

void eTriggers::OnEvent(eEventMessage& message)
{
    // The saved-game mark is dropped along with the triggers; left set, it would keep the next
    // scene from hiding its entities.
    if (message.id == kEventSceneDestroyed) {
        Clear();
        m_savedGame = false;
    } else if (message.id == kEventPlayBegins && message.b != 0)
        StartPlay();
}

eTrigger* eTriggers::Find(const eTag& name) const
{
    for (size_t i = 0; i < Size(); ++i)
        if (Item(i)->name == name)
            return Item(i);
    return nullptr;
}

void eTriggers::Update()
{
    // Leaving here also keeps the check timers from ticking, so no phase is drawn before the scene
    // has started.
    if (!Scene::IsStarted())
        return;
    // A trigger's actions may add none and remove none: the list is the mission's.
    for (size_t i = 0; i < Size(); ++i)
        Item(i)->Update();
}

void eTriggers::AfterRead()
{
    for (size_t i = 0; i < Size(); ++i)
        Item(i)->condition.RebuildExpression();
}

void eTriggers::StartPlay()
{
    const eSyncModeScope synced(true);
    static const eTag hidden("hidden");
    // A script may have shown a "hidden" entity before the save (its tag is
    // the mission's, not always dropped): hiding it again would lose that.
    const bool savedGame = m_savedGame;
    // The mark serves one start of play and is cleared as it is used.
    m_savedGame = false;
    if (Scene::eScene* scene = savedGame ? nullptr : Scene::GetScene()) {
        for (const eRefPtr<eEntity>& entity : scene->GetEntities()) {
            // The cast gives null both for an empty reference and for an entity of another kind,
            // so the next test skips either.
            eGameEntity* game = dynamic_cast<eGameEntity*>(entity.Get());
            if (game && !game->IsInactive() && game->GetTags().Contains(hidden))
                game->SetInactive(true);
        }
    }
    // Terms are started for saved games too, and for disabled triggers, which may be enabled
    // later.
    for (size_t i = 0; i < Size(); ++i)
        Item(i)->condition.StartTerms();
}

void eTriggers::WriteSyncState(eSyncer& syncer) const
{
    // The count is narrowed to a fixed 32 bits so the bytes added don't depend on the width of
    // size_t. List order matters as well, since the entries are added one after another.
    const uint32_t count = uint32_t(Size());
    syncer.Add(&count, sizeof count);
    for (size_t i = 0; i < Size(); ++i) {
        const eTrigger& trigger = *Item(i);
        const int32_t check = trigger.checkTimer.GetDeadline();
        syncer.Add(&trigger.flags, sizeof trigger.flags);
        syncer.Add(&check, sizeof check);
        trigger.condition.WriteSyncState(syncer);
    }
}

void UpdateTriggers()
{
    Triggers().Update();
}

// ---- script functions -------------------------------------------------------------------

const char* C_Function::eCode::GetClassName() const
{
    // The text is kept in a member because the caller gets a bare pointer into it; the next call
    // on the same object rebuilds it and may invalidate that pointer. A name of "start" gives
    // "function start()".
    m_className = (Core::format("function %s()") % name.Str()).str();
    return m_className.c_str();
}

void C_Function::Run(eScriptContext request)
{
    // The request came by value, so replacing its code leaves the caller's copy alone while the
    // rest of its context carries over.
    request.code = &code;
    Thread::Spawn(request);
}

void C_Function::VisitReferences(eSearch& search)
{
    const eSearchScope scope(search, eSearch::ScopeCommands);
    code.VisitReferences(search);
}

C_Functions::C_Functions()
{
    options = DDA::eGenericVector::DescribeItems | DDA::eGenericVector::NamedItems;
    Subscribe(kEventSceneDestroyed);
}

void C_Functions::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneDestroyed)
        Clear();
}

C_Function* C_Functions::Find(const eTag& name) const
{
    for (size_t i = 0; i < Size(); ++i)
        if (Item(i)->name == name)
            return Item(i);
    return nullptr;
}

} // namespace Helper
