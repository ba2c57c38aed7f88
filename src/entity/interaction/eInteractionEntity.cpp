/*
 * Runs the interaction state of a game entity: delayed events and action calls, extenders bound to
 * events, linked sounds, and begin and end events for moving bones. Setting or killing a timer
 * goes through ActiveChanged, which tells the entity when its handler starts or stops needing
 * updates. Update raises the due delays, resumes the due calls, restarts loaded loops and checks
 * the bones, in that order, and stops once an event or action leaves the entity dead. Save writes
 * times as the remainder from now and actions as positions in the list of all actions, so that
 * list must stand in the same order before Load.
 */
#include "entity/interaction/eInteractionEntity.h"

#include "animation/eIkBone.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eReferenced.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/extenders/eExtender.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "scene/eSceneState.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Interaction {

void RegisterInfoKeywords();

namespace {

// The values run on without a gap in the order of the name table in RegisterHandlerKeywords, which
// computes them as KW_Flags + i: "Info" at i = 3 becomes 316. None may be 0, which Load uses for a
// block without a keyword.
enum eHandlerKeyword : int32_t {
    KW_Flags = 313,
    KW_Effects = 314,
    KW_Calls = 315,
    KW_Info = 316,
    KW_Datas = 317,
    KW_Sounds = 318,
    KW_Moving = 319,
};
// Null until RegisterHandlerKeywords has run; eKeywordScope takes null as the sign that it must
// register first.
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[7];

// The handlers that exist now, entered by the constructor and taken out by the destructor. Being
// local to the function, the vector is built on first use, whatever the order in which other
// static objects are set up.
std::vector<eEntityHandler*>& Live()
{
    static std::vector<eEntityHandler*> handlers;
    return handlers;
}

// A due time, never the "not due" 0; a time past the clock's range (data or
// a save asking for ages) is the clock's end, not a wrap.
int32_t DueAt(int64_t time)
{
    // The lower bound is one above INT32_MIN and the upper one is the largest clock value: a time
    // of 3000000000 becomes 2147483647. A time of exactly 0 becomes 1, a millisecond late, because
    // 0 means that no time is set.
    const int32_t due = int32_t(std::clamp<int64_t>(time, INT32_MIN + 1, INT32_MAX));
    return due == 0 ? 1 : due;
}

int32_t DueIn(float seconds)
{
    return DueAt(::GameTimeAfter(seconds));
}

// A saved game's milliseconds from now, to the millisecond.
int32_t DueInMs(int64_t ms)
{
    // The sum is made in 64 bits, with the offset cut to 32 bits first, so it can't overflow
    // before DueAt clamps it: clock 2000000000 plus 1000000000 reaches DueAt as 3000000000.
    return DueAt(int64_t(::GetGameTime()) + std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
}

// The inverse of DueInMs for saving. At clock 4200 a due time of 5000 gives 800; at 5600 it gives
// -600, so an overdue timer stays overdue when it is read back. An unset time gives 0.
int64_t RemainingMs(int32_t due)
{
    return due == 0 ? 0 : int64_t(due) - int64_t(::GetGameTime());
}

bool IsDue(int32_t due)
{
    return due != 0 && due <= ::GetGameTime();
}

// Takes the due timers out; the others stay, marked waiting, where the
// actions run meanwhile can find them (kill_delay, a newer time).
template <class T> std::vector<T> TakeDue(std::vector<T>& timers)
{
    // The list is emptied before it is split, so actions run from the returned vector can add or
    // remove timers without disturbing the caller's loop. Both parts keep their order: with due
    // times 100, 900, 300 at clock 400, the result holds 100 and 300, and 900 goes back marked
    // waiting.
    std::vector<T> all, due;
    all.swap(timers);
    for (T& timer : all) {
        if (IsDue(timer.due)) {
            due.push_back(std::move(timer));
        } else {
            timer.waiting = true;
            timers.push_back(std::move(timer));
        }
    }
    return due;
}

// Timers set while the due ones ran stand before the ones that waited.
template <class T> void PutWaitingBehind(std::vector<T>& timers)
{
    // With A and B waiting and N added meanwhile, the list A, B, N becomes N, A, B. A waiting
    // timer that was given a new time has lost its mark and counts as new. The partition must be
    // stable to keep the order inside both groups.
    std::stable_partition(timers.begin(), timers.end(), [](const T& timer) { return !timer.waiting; });
    for (T& timer : timers)
        timer.waiting = false;
}

// Keeps the handler keywords pushed on a reader or writer for the length of a scope. The
// destructor pops them, so early returns need no code of their own.
template <class S> struct eKeywordScope
{
    S& stream;
    explicit eKeywordScope(S& s) : stream(s)
    {
        // Game entities save and load handlers also where the module's
        // registration did not run (tools, tests of other modules).
        if (!g_keywords)
            RegisterHandlerKeywords();
        stream.PushKeywords(g_keywords);
    }
    ~eKeywordScope() { stream.PopKeywords(); }
};

} // namespace

const eSDLKeyword* HandlerKeywords()
{
    return g_keywords;
}

void RegisterHandlerKeywords()
{
    static const char* const names[] = {"Flags", "Effects", "Calls", "Info", "Datas", "Sounds", "Moving"};
    // The order of the names must follow eHandlerKeyword, as the position alone decides the value.
    for (int i = 0; i < 7; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, names[i], KW_Flags + i);
    RegisterInfoKeywords();
}

void ForEachHandler(void (*visit)(eEntityHandler& handler))
{
    // A copy: a visit may make or drop handlers.
    const std::vector<eEntityHandler*> handlers = Live();
    // A handler dropped by an earlier visit is no longer in Live() and is skipped, so the copied
    // pointer is compared but not followed. The search makes the walk quadratic in the number of
    // handlers.
    for (eEntityHandler* handler : handlers)
        if (std::find(Live().begin(), Live().end(), handler) != Live().end())
            visit(*handler);
}

// The entity is kept by reference and has to outlive the handler. UpdateActive is called instead
// of ActiveChanged, so the entity gets no UpdateQuantState call from here.
eEntityHandler::eEntityHandler(eGameEntity& entity) : m_entity(entity)
{
    Live().push_back(this);
    RebuildBoneWatchers();
    UpdateActive();
}

eEntityHandler::~eEntityHandler()
{
    Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end());
}

// ---- timers

void eEntityHandler::AddCall(eAction* action, std::unique_ptr<eInfo> info, float seconds, const eTag& name)
{
    AddCallAt(action, std::move(info), DueIn(seconds), name);
}

// An action has at most one pending call in the list: adding it again replaces info and time but
// keeps the old name, and the name passed in is dropped. Clearing the waiting mark makes the
// replaced call count as set during the current update. A call that Update is just running has
// left the list, so an action that queues itself again from Resume gets a new entry.
void eEntityHandler::AddCallAt(eAction* action, std::unique_ptr<eInfo> info, int32_t due, const eTag& name)
{
    for (eCall& call : m_calls)
        if (call.action == action) {
            call.info = std::move(info);
            call.due = due;
            call.waiting = false;
            ActiveChanged();
            return;
        }
    m_calls.push_back({due, action, std::move(info), name});
    ActiveChanged();
}

void eEntityHandler::SetDelay(const eTag& name, float seconds)
{
    SetDelayAt(name, DueIn(seconds));
}

// Delays are keyed by name, so setting one again moves its time instead of raising the event
// twice.
void eEntityHandler::SetDelayAt(const eTag& name, int32_t due)
{
    for (eEffectDelay& delay : m_delays)
        if (delay.name == name) {
            delay.due = due;
            delay.waiting = false;
            ActiveChanged();
            return;
        }
    m_delays.push_back({due, name});
    ActiveChanged();
}

// Takes out at most one delay and one call. Delay names are unique through SetDelayAt, but calls
// are unique by action, so a second call of the same name stays. A timer that Update has already
// taken as due is not in these lists and can't be stopped here.
void eEntityHandler::KillDelay(const eTag& name)
{
    bool removed = false;
    for (auto it = m_delays.begin(); it != m_delays.end(); ++it)
        if (it->name == name) {
            m_delays.erase(it);
            removed = true;
            break;
        }
    for (auto it = m_calls.begin(); it != m_calls.end(); ++it)
        if (it->name == name) {
            m_calls.erase(it);
            removed = true;
            break;
        }
    if (removed)
        ActiveChanged();
}

// ---- extenders and sounds

void eEntityHandler::BindExtender(uint8_t event, uint8_t extender)
{
    // An event the description doesn't have is no error; the extender is just not bound to it.
    if (event == kNoEvent)
        return;
    // Extenders are bound by their position among the members, so they must be in the list before
    // they bind. With 3 members, positions 0 to 2 pass and 3 is fatal.
    const size_t count = m_entity.GetExtenders().Members().size();
    if (extender >= count)
        Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                    Core::format("%1%: extender %2% bound to interaction event %3% does not exist "
                                                 "(%4% extenders)") %
                                        eEntity::GetDebugName(&m_entity) % int(extender) % int(event) % count);
    m_bindings.push_back({event, extender});
}

// Drops the bindings of this position for whatever event. Bindings of other positions are not
// renumbered.
void eEntityHandler::UnbindExtender(uint8_t extender)
{
    std::erase_if(m_bindings, [extender](const eBinding& binding) { return binding.extender == extender; });
}

// Goes by index because an extender may bind or unbind while it handles the event, which would
// invalidate iterators. The entity is taken into a local reference first, so the test for death
// after the call doesn't read the handler's own members.
void eEntityHandler::OnEvent(uint8_t event, eInfo& info)
{
    eGameEntity& entity = m_entity;
    for (size_t i = 0; i < m_bindings.size(); ++i) {
        if (m_bindings[i].event != event)
            continue;
        const std::vector<Entity::eExtender*>& members = entity.GetExtenders().Members();
        // The position was checked when it was bound, but the member list may have become shorter
        // since; a binding past its end is passed over.
        const size_t index = m_bindings[i].extender;
        if (index < members.size())
            members[index]->OnInteraction(event, info);
        if (entity.IsDead())
            return;
    }
}

void eEntityHandler::UpdateSoundPositions()
{
    // A handle of -1 means that nothing is playing for this entry.
    for (const eLinkedSound& sound : m_sounds)
        if (sound.handle != -1)
            Device::Sound::SetPosition(sound.handle, m_entity.GetPosition());
}

// ---- the quant

void eEntityHandler::Update()
{
    eGameEntity& entity = m_entity;
    // Held: an action may destroy the entity; then nothing here is touched again.
    eRefPtr<eGameEntity> hold(&entity);
    {
        // Delays go before calls, so a call that a delay's event queues with a time already
        // reached still runs in this update. A delay set here waits for the next one, since the
        // due ones have been taken out.
        const std::vector<eEffectDelay> due = TakeDue(m_delays);
        for (const eEffectDelay& delay : due) {
            eInfo(&entity).RaiseMappedEvent(delay.name);
            if (entity.IsDead())
                return;
        }
        PutWaitingBehind(m_delays);
    }
    {
        std::vector<eCall> due = TakeDue(m_calls);
        for (eCall& call : due) {
            // A call with a stored info resumes with it, pointed at this entity again. One
            // without, such as a loaded call that had no Info block, gets a fresh info that names
            // just the entity.
            if (call.info) {
                call.info->Freeze(false);
                call.info->entity = &entity;
                call.info->Refresh(3);
                call.action->Resume(*call.info);
            } else {
                eInfo fresh(&entity);
                call.action->Resume(fresh);
            }
            if (entity.IsDead())
                return;
        }
        PutWaitingBehind(m_calls);
    }
    // A loop that sounded when the game was saved goes on, whether or not
    // an event of the loaded game asks for it again (an aircraft's engine
    // raises no "engine on" after a load).
    for (eLinkedSound& sound : m_sounds)
        if (sound.resumed && sound.handle == Device::Sound::NoSound) {
            // Cleared before the attempt, so a loop that fails to start is not tried again on the
            // next update and doesn't keep the handler active.
            sound.resumed = false;
            const int32_t now = eQuantControl::Instance().GetGameTime();
            // The stamp is kept from being 0: at clock 0 it is stored as 1.
            sound.resumedByLoadAt = now != 0 ? now : 1;
            sound.handle = Device::Sound::Resume3DLooped(sound.file, entity.GetPosition(), &entity, sound.signalAt);
        }
    // Worked out afresh by the loop below; UpdateActive reads it to keep the handler active while
    // a bone moves.
    m_boneMoved = false;
    // A loaded bone comes back with no step left to go: its driver, if it
    // drives it on, does so only after this update. The move the save cut
    // counts as going on for this one update, so it raises no second
    // "begin", and its "end" comes when the bone is found still.
    std::vector<eTag> resumed;
    // Swapped out so that the loaded marks count for this update and no further.
    resumed.swap(m_resumed);
    for (size_t i = 0; i < m_watchers.size(); ++i) {
        eBoneWatcher& watcher = m_watchers[i];
        // The cast needs no check of the type because RebuildBoneWatchers enters a bone just when
        // its dynamic_cast to eRevoluteBone succeeds.
        auto* bone = static_cast<eRevoluteBone*>(watcher.bone.Get());
        if (std::find(resumed.begin(), resumed.end(), bone->GetNameTag()) != resumed.end()) {
            watcher.moving = true;
            m_boneMoved = true;
            continue;
        }
        const bool moving = bone->TimeToStepTarget() >= 1;
        // Events come on a change, not on each update of a move: a bone seen as still, moving,
        // moving, still raises one begin and one end.
        if (moving != watcher.moving) {
            eInfo info(&entity);
            // The direction goes with the begin event alone and compares the present value with
            // the saved one: 0.5 against 0.2 is "forward", while 0.2 against 0.5, or two equal
            // values, is "reverse".
            if (moving)
                info.SetName(eTag(bone->GetValue() > bone->GetSavedValue() ? "forward" : "reverse"));
            // Stored before the event is raised, so that a rebuild of the watchers started by the
            // event sees the new state and ends a move that has just begun.
            watcher.moving = moving;
            info.RaiseEventIfAny(moving ? watcher.begin : watcher.end);
            if (entity.IsDead())
                return;
        }
        if (moving)
            m_boneMoved = true;
    }
    ActiveChanged();
}

// Recomputes whether the entity must keep updating this handler and returns true if that changed.
// Pending timers, a moving bone, loaded bone marks or a loop to resume decide it at once.
bool eEntityHandler::UpdateActive()
{
    bool active;
    const bool loopToResume = std::any_of(m_sounds.begin(), m_sounds.end(), [](const eLinkedSound& sound) {
        return sound.resumed && sound.handle == Device::Sound::NoSound;
    });
    if (!m_calls.empty() || !m_delays.empty() || m_boneMoved || !m_resumed.empty() || loopToResume)
        active = true;
    else if (m_watchers.empty())
        active = false;
    else
        active = !InteractionServices().nonOperatableActor || !InteractionServices().nonOperatableActor(m_entity);
    const bool changed = active != m_active;
    m_active = active;
    return changed;
}

void eEntityHandler::ActiveChanged()
{
    if (UpdateActive())
        m_entity.UpdateQuantState();
}

// ---- life

void eEntityHandler::RebuildBoneWatchers()
{
    // The old watchers are moved out first, so the end events below run with an empty list. The
    // later clear drops whatever those events may have added to it.
    std::vector<eBoneWatcher> watchers;
    watchers.swap(m_watchers);
    for (eBoneWatcher& watcher : watchers)
        if (watcher.moving) {
            watcher.moving = false;
            eInfo(&m_entity).RaiseEventIfAny(watcher.end);
        }
    m_watchers.clear();
    const eEntityInfo* description = DescriptionOf(m_entity);
    eSkeleton* skeleton = m_entity.GetSkeleton();
    if (!description || !skeleton)
        return;
    // Rows whose bone is missing or not a revolute one are left out. A watcher starts as not
    // moving, so a bone already under way raises its begin event at the next Update.
    for (const eEntityInfo::eIK& row : description->IKEvents())
        if (auto* bone = dynamic_cast<eRevoluteBone*>(skeleton->FindBone(row.bone)))
            m_watchers.push_back({bone, row.begin, row.end, false});
}

void eEntityHandler::Reinitialise()
{
    // Comes before the timers are cleared, because its end events may set new calls and delays,
    // and these have to go too.
    RebuildBoneWatchers();
    m_calls.clear();
    m_delays.clear();
    // The old numbers mean other events now: the extenders bind afresh.
    m_bindings.clear();
    for (Entity::eExtender* extender : m_entity.GetExtenders().Members())
        extender->OnInteractionsReloaded();
    ActiveChanged();
}

// Stops the sounds before their handles are lost. Bones under way raise no end event, and the
// entity is not told of the change, as UpdateActive is called without UpdateQuantState.
void eEntityHandler::Clear()
{
    for (const eLinkedSound& sound : m_sounds)
        if (sound.handle != -1)
            Device::Sound::Stop(sound.handle);
    m_sounds.clear();
    m_watchers.clear();
    m_resumed.clear();
    m_delays.clear();
    m_calls.clear();
    m_bindings.clear();
    DataStorage::eServer::Clear();
    m_boneMoved = false;
    UpdateActive();
}

// Calls and stored data hold plain pointers to actions, so this has to run before those actions
// are deleted. Watchers, sounds and bindings hold none and stay.
void eEntityHandler::ForgetActions()
{
    m_calls.clear();
    m_delays.clear();
    DataStorage::eServer::Clear();
    ActiveChanged();
}

// ---- saved state

void eEntityHandler::Save(eSDLWriter& writer) const
{
    eKeywordScope<eSDLWriter> scope(writer);
    writer.OpenBlock(KW_Flags);
    // Read without "clear" an empty set changes nothing: it may be left out.
    writer.MarkOptional();
    const std::vector<eTag>& names = eInteractionFlags::Names();
    // Flags are saved by name, so a save doesn't depend on which bit a name was given at
    // registration.
    for (size_t i = 0; i < names.size() && i < size_t(eInteractionFlags::kMaximum); ++i)
        if (flags.Test(int(i)))
            writer.WriteString(names[i].Str());
    writer.Apply(eSDLWriter::BlockEndLine);
    if (!m_calls.empty()) {
        writer.OpenBlock(KW_Calls);
        for (const eCall& call : m_calls) {
            writer.Apply(eSDLWriter::BlockStart);
            if (!call.name.IsEmpty())
                writer.WriteString(call.name.Str());
            // The position means the same action on loading just if the interaction data created
            // its actions in the same order.
            writer.WriteInteger(int32_t(IndexOfAction(call.action)));
            // Time is saved relative to now because the clock may differ on loading: a call due at
            // 65000, saved at 60000, leaves 5000 and is due at 5200 when loaded at 200.
            WriteSavedMs(writer, RemainingMs(call.due));
            // An info with no bits beyond these four is not written. Load then leaves the call
            // without one, and Update makes a fresh info for it.
            if (call.info && (call.info->Word() & ~uint32_t(eInfo::BitData | eInfo::BitBullet | eInfo::BitEffector |
                                                             eInfo::BitBone)) != 0) {
                writer.OpenBlock(KW_Info);
                call.info->Save(writer);
                writer.Apply(eSDLWriter::BlockEnd);
            }
            writer.Apply(eSDLWriter::BlockEnd);
        }
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (!m_delays.empty()) {
        writer.OpenBlock(KW_Effects);
        for (const eEffectDelay& delay : m_delays) {
            writer.WriteString(delay.name.Str());
            WriteSavedMs(writer, RemainingMs(delay.due));
        }
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // A loaded game raises no spawn event again: the sounds its description
    // linked then come back from here.
    if (!m_sounds.empty()) {
        writer.OpenBlock(KW_Sounds);
        for (const eLinkedSound& sound : m_sounds) {
            writer.WriteString(sound.name.Str());
            writer.WriteString(sound.file);
            // A looping sound: the time to its next signal (optional, so
            // older saves read as silent sounds).
            if (!(Scene::GetSaveContentMask() & Scene::SaveGameState))
                continue;
            // A loaded loop that no update has started yet has no playing sound to ask, so its
            // stored signal time is written again. Otherwise a save made right after a load would
            // lose the loop.
            if (sound.resumed && sound.handle == -1) {
                WriteSavedMs(writer, std::max<int64_t>(RemainingMs(sound.signalAt), 0));
            } else if (Device::Sound::IsLooping(sound.handle)) {
                const int32_t at = Device::Sound::NextSignalAt(sound.handle);
                WriteSavedMs(writer, std::max<int64_t>(RemainingMs(at), 0));
            }
        }
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // Written only while a watched bone moves, so other saves read as before.
    std::vector<eTag> moving = m_resumed;
    // Starts from the loaded marks not yet used by an update and adds the moving bones that aren't
    // among them, so a name is not written twice.
    for (const eBoneWatcher& watcher : m_watchers)
        if (watcher.moving && std::find(moving.begin(), moving.end(), watcher.bone->GetNameTag()) == moving.end())
            moving.push_back(watcher.bone->GetNameTag());
    if (!moving.empty()) {
        writer.OpenBlock(KW_Moving);
        for (const eTag& name : moving)
            writer.WriteString(name.Str());
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    bool anyData = false;
    // Items without a kind name couldn't be created again by Load. They are skipped, and the block
    // is left out if there are no others.
    for (const auto& [client, item] : GetItems())
        anyData = anyData || item->KindName() != nullptr;
    if (anyData) {
        writer.OpenBlock(KW_Datas);
        for (const auto& [client, item] : GetItems()) {
            if (!item->KindName())
                continue;
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteInteger(int32_t(IndexOfAction(static_cast<const eAction*>(client))));
            writer.WriteString(item->KindName());
            item->Save(writer);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

namespace {

// Valid positions run from 0 to ActionCount() - 1: with 12 actions loaded, 12 is an error. The
// block name is there for the message.
eAction* ReadActionIndex(eSDLReader& reader, const char* block)
{
    const int32_t index = reader.ReadInteger();
    eAction* action = FindActionByIndex(index);
    if (!action)
        reader.RaiseError("eInteractionEntity", __LINE__,
                          (Core::format("%1%: action index %2% is out of range (%3% actions loaded)") % block %
                           index % ActionCount())
                              .str());
    return action;
}

} // namespace

// Reads the blocks in whatever order they come and adds to what the handler already holds; nothing
// is cleared first. Timers for a known name or action replace the present ones.
void eEntityHandler::Load(eSDLReader& reader)
{
    eKeywordScope<eSDLReader> scope(reader);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (keyword) {
        case KW_Flags:
            flags.Read(reader);
            break;
        case KW_Effects:
            while (reader.Peek(SDL::kString)) {
                const eTag name(reader.ReadString());
                SetDelayAt(name, DueInMs(ReadSavedMs(reader)));
            }
            break;
        case KW_Calls:
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                eTag name;
                if (reader.Peek(SDL::kString))
                    name = eTag(reader.ReadString());
                eAction* action = ReadActionIndex(reader, "Calls");
                const int32_t due = DueInMs(ReadSavedMs(reader));
                std::unique_ptr<eInfo> info;
                if (reader.Peek(SDL::kBlockStart)) {
                    reader.OpenBlock(KW_Info);
                    info = std::make_unique<eInfo>(&m_entity);
                    info->Load(reader);
                    reader.ReadBlockEnd();
                }
                // Passing the empty name lets the loop below tell calls apart: AddCallAt leaves an
                // existing call's name alone, so an empty name afterwards means a call that is new
                // or had no name.
                AddCallAt(action, std::move(info), due, eTag::Empty());
                // A replaced call keeps its name; a new one takes the saved one.
                for (eCall& call : m_calls)
                    if (call.action == action && call.name.IsEmpty())
                        call.name = name;
                reader.ReadBlockEnd();
            }
            break;
        case KW_Sounds:
            while (reader.Peek(SDL::kString)) {
                const eTag name(reader.ReadString());
                std::string file = reader.ReadString();
                eLinkedSound* linked = nullptr;
                // The entity may have linked the same sound before the load; such an entry is used
                // again instead of being doubled.
                for (eLinkedSound& sound : m_sounds)
                    if (sound.name == name && sound.file == file)
                        linked = &sound;
                if (!linked) {
                    m_sounds.push_back({name, -1, std::move(file)});
                    linked = &m_sounds.back();
                }
                // The time is optional, so the next token decides: a string is the name of the
                // next sound and a block end closes the list. Anything else is read as the time to
                // the signal.
                if (!reader.Peek(SDL::kString) && !reader.Peek(SDL::kBlockEnd)) {
                    const int64_t left = ReadSavedMs(reader);
                    // Update restarts the loop just when the entry has no sound playing, so one
                    // that already sounds is not started a second time.
                    linked->resumed = true;
                    linked->signalAt = DueInMs(std::max<int64_t>(left, 0));
                }
            }
            // A loop to start again: the first update does it.
            ActiveChanged();
            break;
        case KW_Moving:
            while (reader.Peek(SDL::kString)) {
                const eTag name(reader.ReadString());
                if (std::find(m_resumed.begin(), m_resumed.end(), name) == m_resumed.end())
                    m_resumed.push_back(name);
            }
            // A pending bone mark counts as a reason to be active, so the update that uses it up
            // will come.
            ActiveChanged();
            break;
        case KW_Datas:
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                eAction* action = ReadActionIndex(reader, "Datas");
                const std::string kind = reader.ReadString();
                // Checked before CreateData so that an unknown kind ends in an error with its name
                // and place in the file.
                if (!DataStorage::FindDataKind(kind.c_str()))
                    reader.RaiseError("eInteractionEntity", __LINE__,
                                      (Core::format("unknown data \"%1%\"") % kind).str());
                DataStorage::eDataGeneric* item = DataStorage::CreateData(kind.c_str());
                Set(item, action);
                item->Load(reader);
                reader.ReadBlockEnd();
            }
            break;
        default:
            reader.RaiseError("eInteractionEntity", __LINE__, "unexpected token");
        }
        // The cases leave the closing brace of their block unread; it is taken here for all of
        // them.
        reader.ReadBlockEnd();
    }
}

} // namespace Interaction
