#include "ai/orders/eAnimationOrders.h"

#include "ai/humans/eHumanFsmHandler.h"
#include "ai/orders/eWaitOrder.h"
#include "animation/eBoneAnimationSystem.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eSkeleton.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace Order {

namespace {

eOrderRegistration g_fsmRequest;
eOrderRegistration g_playAnimation;
eOrderRegistration g_playAnimations;

} // namespace

eFsmRequest* eFsmRequest::Create(const eTag& request)
{
    auto* order = new eFsmRequest();
    order->m_request = request;
    return order;
}

void eFsmRequest::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eFsmRequest::Process(int phase)
{
    if (phase == 2 || !m_actor || !m_actor->HasFsm())
        return Done;
    // An empty name (a blank order) asks nothing.
    if (m_request.IsEmpty())
        return Done;
    return m_actor->GetFsm().Request(1, m_request, 2, "none") ? Done : Running;
}

void eFsmRequest::Load(eSDLReader& reader)
{
    m_request = eTag(reader.ReadString());
}

void eFsmRequest::Save(eSDLWriter& writer) const
{
    writer.WriteString(m_request.Str());
}

void eFsmRequest::DescribeDetails(std::string& text) const
{
    text += "\"" + std::string(m_request.Str()) + "\"";
}

ePlayAnimation* ePlayAnimation::Create(const std::string& name, float speed, int flags)
{
    auto* order = new ePlayAnimation();
    order->m_name = name;
    order->m_speed = speed;
    order->m_flags = flags;
    return order;
}

void ePlayAnimation::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
    // Loaded while it played: the animation is back before the next quant
    // steps it, as it was in the saved game.
    if (m_actor && m_started)
        ResumeAnimation();
}

void ePlayAnimation::ResumeAnimation()
{
    if (m_resumeAt < 0.0f || (m_flags & kByStateMachine))
        return;
    Bone::eAnimationSystem* system = AnimationsOf(m_actor);
    if (!system)
        return;
    // Where the skeleton did not bring it back, it goes on from the saved position.
    const float position = m_resumeAt;
    m_resumeAt = -1.0f;
    if (system->FindActive(eTag(m_name)))
        return;
    // Position 0 too: played backwards it would start again from its last frame.
    if (Bone::eAnimator* animator = system->Play(eTag(m_name), uint32_t(m_flags), m_speed, 0))
        animator->Command(Bone::ANM_POSITION, position);
}

int ePlayAnimation::Process(int phase)
{
    eActor* actor = m_actor;
    if (phase == 2) {
        // Stopped: what it started stops with it.
        if (m_started) {
            m_started = false;
            if (Bone::eAnimationSystem* system = actor ? AnimationsOf(actor) : nullptr)
                system->Stop(eTag(m_name));
        }
        return Done;
    }
    if (!actor)
        return Done;
    if (phase == 0 && m_resume) {
        // Loaded while it played: the animation goes on from the saved
        // skeleton; it is not played a second time.
        m_resume = false;
        SetFlag(FlagNeedsFinish, true);
    } else if (phase == 0) {
        m_started = false;
        SetFlag(FlagNeedsFinish, true);
        if (Human::eFsmHandler* handler = Human::eFsmHandler::OfEntity(*actor)) {
            const bool pending = (m_flags & kByStateMachine) != 0;
            handler->SetStandAnimation(!pending, eTag(m_name), m_speed);
        }
    }
    // The state machine lets animations run while its "animation" request
    // is active; a machine without states always does.
    const bool active = !actor->HasFsm() || actor->GetFsm().Request(2, eTag("animation"), 2, "none");
    if (!active)
        return m_started ? Done : Running;
    if (m_flags & kByStateMachine)
        return Done;
    Bone::eAnimationSystem* system = AnimationsOf(actor);
    if (m_started)
        ResumeAnimation();
    if (!m_started) {
        m_started = true;
        if (system)
            system->Play(eTag(m_name), uint32_t(m_flags), m_speed, 0);
    }
    const Bone::eAnimator* animator = system ? system->FindActive(eTag(m_name)) : nullptr;
    return animator && animator->IsPlaying() ? Running : Done;
}

void ePlayAnimation::Load(eSDLReader& reader)
{
    m_name = reader.ReadString();
    m_speed = reader.ReadFloat();
    m_flags = reader.ReadInteger();
    // Older saves end here: such an order starts over.
    m_started = false;
    m_resumeAt = -1.0f;
    if (reader.Peek(SDL::kNumber)) {
        m_started = reader.ReadInteger() != 0;
        m_resumeAt = reader.ReadFloat();
        // -1: started, and its animation no longer played when saved.
        if (!(m_resumeAt >= 0.0f) && m_resumeAt != kNotPlaying)
            reader.RaiseError("eAnimationOrders", __LINE__, "Animation order position is negative");
    }
    m_resume = m_started;
}

void ePlayAnimation::Save(eSDLWriter& writer) const
{
    writer.WriteString(m_name);
    // To the bit, as the animation states: the quant it ends in follows from it.
    writer.WriteFloatExact(m_speed);
    writer.WriteInteger(m_flags);
    // Started, and where the animation stands: a loaded order goes on
    // instead of playing it again.
    if (m_started) {
        writer.WriteInteger(1);
        const Bone::eAnimationSystem* system = m_actor ? AnimationsOf(m_actor) : nullptr;
        const Bone::eAnimator* animator = system ? system->FindActive(eTag(m_name)) : nullptr;
        // Played backwards, it stands before its first frame in the quant
        // between the last step and the stop: from there it only ends. An
        // animation that ended or that another one replaced (a reload's
        // arms) is not played again after the load: the order ends as it
        // would have.
        writer.WriteFloatExact(animator ? std::max(animator->GetPosition(), 0.0f)
                               : m_resumeAt >= 0.0f ? m_resumeAt
                                                    : kNotPlaying);
    }
}

namespace {

// A word made only of digits and dots is a pause of that many seconds.
bool IsPauseWord(const std::string& word)
{
    return !word.empty() && word.find_first_not_of("0123456789.") == std::string::npos;
}

// The identifier the text form puts before a group of numbers.
void ExpectWord(eSDLReader& reader, const char* word)
{
    if (!reader.Peek(SDL::kIdentifier) || reader.ReadIdentifier(true) != word)
        reader.RaiseError("eAnimationOrders", __LINE__, std::string("Animation list: \"") + word + "\" expected");
}

} // namespace

ePlayAnimations::~ePlayAnimations() noexcept(false)
{
    // A loaded list whose child never went on (the game unloaded first).
    if (GetChild())
        DropChild();
}

ePlayAnimations* ePlayAnimations::Create(const eDescriptor& descriptor)
{
    auto* order = new ePlayAnimations();
    order->m_play = descriptor;
    order->BuildEntries(true);
    return order;
}

void ePlayAnimations::BuildEntries(bool keyed)
{
    m_entries.clear();
    const std::string& text = m_play.names;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        eEntry entry;
        if (word[0] == '-') {
            entry.reversed = true;
            word.erase(0, 1);
        }
        if (IsPauseWord(word))
            entry.pause = std::max(0.0f, std::strtof(word.c_str(), nullptr));
        entry.name = word;
        entry.key = keyed ? XRnd::Fraction(nullptr) : 0.0f;
        m_entries.push_back(std::move(entry));
    }
}

bool ePlayAnimations::StartList()
{
    m_index = 0;
    if (m_entries.empty())
        return false;
    if (m_play.flags & kRandom) {
        for (eEntry& entry : m_entries)
            entry.key = XRnd::Fraction(nullptr);
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const eEntry& a, const eEntry& b) { return a.key < b.key; });
    }
    return true;
}

bool ePlayAnimations::AdvanceList()
{
    ++m_index;
    if (m_index < int32_t(m_entries.size()))
        return true;
    return (m_play.flags & kLoop) && StartList();
}

void ePlayAnimations::RunCurrentEntry()
{
    const eEntry& entry = m_entries[size_t(m_index)];
    if (entry.pause >= 0.0f)
        SetChild(eWait::Create(entry.pause));
    else
        SetChild(ePlayAnimation::Create(entry.name, m_play.speed * (entry.reversed ? -1.0f : 1.0f), 1));
}

void ePlayAnimations::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int ePlayAnimations::Process(int phase)
{
    if (phase != 0 && phase != 1)
        return Done;
    if (phase == 0 && m_resume) {
        // Loaded under way: it goes on with the saved entry and child.
        m_resume = false;
    } else if (phase == 0) {
        m_waiting = 0;
        m_elapsed = 0;
        if (!StartList())
            return Done;
        RunCurrentEntry();
    }
    if (m_actor && m_actor->HasFsm() && !m_actor->GetFsm().Request(2, eTag("animation"), 2, "none"))
        return Running;
    if (GetChild()) {
        const int child = GetChild()->Execute();
        if (child == Running) {
            m_elapsed += eQuantControl::Instance().GetQuantPeriod();
            return Running;
        }
        DropChild();
        if (child != Done && child != Failed)
            return Done;
    }
    if (m_waiting == 1) {
        m_waiting = 0;
        RunCurrentEntry();
        return Running;
    }
    if (m_waiting != 0)
        return Done;
    if (!AdvanceList())
        return Done;
    m_waiting = 1;
    if (m_play.timeLimit > 0.0f && float(m_elapsed) > m_play.timeLimit * 1000.0f)
        return Done;
    const eDelay& pause = m_index == 0 ? m_play.cycleDelay : m_play.delay;
    SetChild(eWait::Create(XRnd::Spread(pause.mean, pause.spread, nullptr)));
    return Running;
}

void ePlayAnimations::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[4] = {m_index, m_waiting, m_elapsed, int32_t(m_entries.size())};
    syncer.Add(words, sizeof words);
    for (const eEntry& entry : m_entries)
        syncer.Add(entry.name.data(), entry.name.size());
    if (GetChild())
        GetChild()->WriteSyncState(syncer);
}

void ePlayAnimations::Load(eSDLReader& reader)
{
    DropChild();
    m_play.names = reader.ReadString();
    m_play.speed = reader.ReadFloat();
    m_play.flags = reader.ReadInteger();
    m_play.timeLimit = reader.ReadFloat();
    ExpectWord(reader, "cycle_delay");
    m_play.cycleDelay.mean = reader.ReadFloat();
    m_play.cycleDelay.spread = reader.ReadFloat();
    ExpectWord(reader, "delay");
    m_play.delay.mean = reader.ReadFloat();
    m_play.delay.spread = reader.ReadFloat();
    ExpectWord(reader, "current");
    // Reading draws nothing: a load must leave the synchronised generator
    // as the saved game had it.
    BuildEntries(false);
    const int64_t last = std::max<int64_t>(int64_t(m_entries.size()) - 1, 0);
    int64_t index = 0;
    if (!reader.ReadIntegerIn(0, last, index))
        reader.RaiseError("eAnimationOrders", __LINE__,
                          "Animation list entry " + std::to_string(index) + " is outside 0.." + std::to_string(last));
    m_index = int32_t(index);
    m_elapsed = reader.ReadInteger();
    if (m_elapsed < 0)
        reader.RaiseError("eAnimationOrders", __LINE__, "Animation list playing time is negative");
    m_waiting = 0;
    m_resume = false;
    // Under way: the entries' order as shuffled, whether the pause before
    // the next entry runs, and the running child.
    if (!reader.Peek(SDL::kIdentifier))
        return;
    ExpectWord(reader, "order");
    if (m_entries.empty())
        reader.RaiseError("eAnimationOrders", __LINE__, "Animation list under way has no entries");
    std::vector<eEntry> ordered;
    std::vector<bool> taken(m_entries.size(), false);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        int64_t from = 0;
        if (!reader.ReadIntegerIn(0, last, from) || taken[size_t(from)])
            reader.RaiseError("eAnimationOrders", __LINE__,
                              "Animation list order is not a reordering of its " +
                                  std::to_string(m_entries.size()) + " entries");
        taken[size_t(from)] = true;
        ordered.push_back(m_entries[size_t(from)]);
    }
    m_entries = std::move(ordered);
    int64_t waiting = 0;
    if (!reader.ReadIntegerIn(0, 1, waiting))
        reader.RaiseError("eAnimationOrders", __LINE__, "Animation list waiting flag is neither 0 nor 1");
    m_waiting = int32_t(waiting);
    if (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadIdentifier(true);
        if (name != "eplayanimation" && name != "ewait")
            reader.RaiseError("eAnimationOrders", __LINE__, "Animation list child \"" + name + "\" is neither an animation nor a wait");
        std::unique_ptr<eOrder> child(eOrder::CreateByName(name));
        if (!child)
            reader.RaiseError("eAnimationOrders", __LINE__, "Animation list child \"" + name + "\" is not registered");
        child->Load(reader);
        reader.ReadBlockEnd();
        SetChild(child.release());
    }
    m_resume = true;
}

void ePlayAnimations::Save(eSDLWriter& writer) const
{
    writer.WriteString(m_play.names);
    writer.WriteFloatExact(m_play.speed);
    writer.WriteInteger(m_play.flags);
    writer.WriteFloatExact(m_play.timeLimit);
    writer.WriteWord("cycle_delay");
    writer.WriteFloatExact(m_play.cycleDelay.mean);
    writer.WriteFloatExact(m_play.cycleDelay.spread);
    writer.WriteWord("delay");
    writer.WriteFloatExact(m_play.delay.mean);
    writer.WriteFloatExact(m_play.delay.spread);
    writer.WriteWord("current");
    writer.WriteInteger(m_index);
    writer.WriteInteger(m_elapsed);
    if (!HasFlag(FlagStarted) && !m_resume)
        return;
    // Where each entry stands in the text: a shuffled order comes back.
    writer.WriteWord("order");
    std::vector<bool> used;
    ePlayAnimations plain;
    plain.m_play = m_play;
    plain.BuildEntries(false);
    used.assign(plain.m_entries.size(), false);
    for (const eEntry& entry : m_entries) {
        size_t from = 0;
        while (from < plain.m_entries.size() &&
               (used[from] || plain.m_entries[from].name != entry.name ||
                plain.m_entries[from].reversed != entry.reversed))
            ++from;
        if (from == plain.m_entries.size())
            from = 0;
        used[from] = true;
        writer.WriteInteger(int32_t(from));
    }
    writer.WriteInteger(m_waiting);
    if (const eOrder* child = GetChild(); child && child->IsRegistered()) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord(child->GetName());
        child->Save(writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

void ePlayAnimations::DescribeDetails(std::string& text) const
{
    text += "Current : " + std::to_string(m_index);
}

Bone::eAnimationSystem* AnimationsOf(const eEntity* entity)
{
    return AnimationsOf(entity ? entity->GetSkeleton() : nullptr);
}

Bone::eAnimationSystem* AnimationsOf(eSkeleton* skeleton)
{
    if (!skeleton)
        return nullptr;
    if (skeleton->GetAnimationSystem()->HasAnimations())
        return skeleton->GetAnimationSystem();
    for (eBone* child : skeleton->GetChildren())
        if (child->GetAnimationSystem()->HasAnimations())
            return child->GetAnimationSystem();
    return skeleton->GetAnimationSystem();
}

void RegisterAnimationOrders()
{
    eOrder::Register(g_fsmRequest, "eFsmRequest", []() -> eOrder* { return new eFsmRequest(); });
    eOrder::Register(g_playAnimation, "ePlayAnimation", []() -> eOrder* { return new ePlayAnimation(); });
    eOrder::Register(g_playAnimations, "ePlayAnimations", []() -> eOrder* { return new ePlayAnimations(); });
}

} // namespace Order
