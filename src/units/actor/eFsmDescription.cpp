// The state machine's text form: the handler's name, then blocks of states,
// the start, requests, subsets, the part split and switches; its copy into
// each actor; and the consistency checks of a description's end.
//
// A description read into a loaded machine extends it: states and switches
// are found by name, requests and subsets appended, and a second handler
// name is refused. Every error in the text is fatal and names the file and
// line; the end checks only warn, except a loaded machine without a start
// state, which is refused (attaching it would enter no state).
#include "units/actor/eFsm.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eTags.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"

#include <algorithm>

namespace Actor {

using namespace Fsm;

namespace {

// The values run without gaps because registration, the name table and the count all rely on that.
// A new keyword has to take the same position here and in kKeywordNames, and one added after
// KW_Condition also needs the count expression changed.
enum eKeyword : int32_t {
    KW_State = 145,
    KW_Priority,
    KW_Tag,
    KW_Transit,
    KW_To,
    KW_From,
    KW_FromTagged,
    KW_Exit,
    KW_Start,
    KW_Request,
    KW_Interrupt,
    KW_Duration,
    KW_Subset,
    KW_Disable,
    KW_Enable,
    KW_Split,
    KW_Switch,
    KW_Link,
    KW_Condition,
};
constexpr int32_t kFirstKeyword = KW_State;
constexpr int kKeywordCount = KW_Condition - KW_State + 1;
// Indexed by keyword value minus kFirstKeyword: KW_Tag is 147, so its text is entry 2, "tag".
// Swapping two names would silently make one word parse as the other.
const char* const kKeywordNames[kKeywordCount] = {
    "state", "priority", "tag",     "transit", "to",    "from",   "fromTagged", "exit",   "start",    "request",
    "interrupt", "duration", "subset", "disable", "enable", "split", "switch",     "link", "condition"};

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kKeywordCount];

// Puts this description's keywords in force for as long as the object lives. The destructor takes
// them off again on each way out of the scope, early returns included, so pushes and pops on the
// reader stay paired.
struct eKeywordScope
{
    eSDLReader& reader;
    explicit eKeywordScope(eSDLReader& r) : reader(r) { reader.PushKeywords(g_keywords); }
    ~eKeywordScope() { reader.PopKeywords(); }
    eKeywordScope(const eKeywordScope&) = delete;
    eKeywordScope& operator=(const eKeywordScope&) = delete;
};

// Each inner block of the one being read: its keyword to the reader of its content.
template <class Read> void ForEachInnerBlock(eSDLReader& reader, Read&& read)
{
    // The callback has to consume exactly the content of its block, since the closing mark is read
    // straight after it. A bare word such as interrupt therefore reads nothing, and content left
    // over would be met where the block end is expected.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        read(reader.ReadKeyword());
        reader.ReadBlockEnd();
    }
}

void PushUnique(eTagList& list, const eTag& tag)
{
    if (std::find(list.begin(), list.end(), tag) == list.end())
        list.push_back(tag);
}

} // namespace

eSDLKeywordList eFsm::Keywords()
{
    return g_keywords;
}

void RegisterFsmModule()
{
    for (int i = 0; i < kKeywordCount; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], kFirstKeyword + i);
}

void ReleaseFsmModule()
{
    eSDLKeyword::Release(g_keywords);
    Fsm::ResetHandlerRegistry();
    eFsm::SetRequestObserver(nullptr);
}

// ---- copies

eResource* eFsm::CreateEmpty() const
{
    return new eFsm();
}

// Takes over the description but not the walk: the current state, phase, path, chain and chosen
// subset stay as the target has them. In a machine fresh from CreateEmpty that means no state at
// all until an actor is attached.
eResource* eFsm::CopyFrom(const eResource& source, int mode)
{
    eResource::CopyFrom(source, mode);
    const eFsm* from = dynamic_cast<const eFsm*>(&source);
    // A source of another type, or the machine itself, gets no further than the base class copy.
    if (!from || from == this)
        return this;
    m_loaded = from->m_loaded;
    m_start = from->m_start;
    // Transitions, default next states and switch pairs are indices into this vector and not
    // pointers, so they hold in the copy without any fixing up.
    m_states = from->m_states;
    m_requests = from->m_requests;
    // Counted again from the flags just copied, so that the number agrees with m_requests whatever
    // the target held before; the walks over requests are skipped when it is 0.
    m_activeRequests = 0;
    for (const eRequest& request : m_requests)
        m_activeRequests += request.active ? 1 : 0;
    m_partCount = from->m_partCount;
    m_defaultParts = from->m_defaultParts;
    m_currentParts = from->m_currentParts;
    m_subsets = from->m_subsets;
    m_switches = from->m_switches;
    m_source = from->m_source;
    // Shares the flag itself and not its value, so a cycle warning given by one copy silences the
    // others.
    m_cycleWarned = from->m_cycleWarned;
    // Each machine owns its handler and deletes it when it is replaced, so the copy needs a clone;
    // sharing the pointer would delete the handler twice.
    SetHandler(from->m_handler->Clone());
    return this;
}

// ---- lookups of the description

int32_t eFsm::FindOrAddState(const eTag& name)
{
    // Makes forward references possible: a name met first in a transition, the start or a link
    // creates the state without FlagDeclared, and its own block later fills in the same entry. If
    // the block never comes, CheckDescription warns about it.
    const int32_t found = FindState(name);
    if (found >= 0)
        return found;
    eState state;
    // The index is the position the state is about to take, so the third state gets 2. Everything
    // that refers to states depends on index and position staying equal, so entries may not be
    // reordered or removed.
    state.index = int32_t(m_states.size());
    state.name = name;
    state.parts = m_defaultParts;
    m_states.push_back(std::move(state));
    return m_states.back().index;
}

int32_t eFsm::FindOrAddSwitch(const eTag& name)
{
    for (const eSwitch& sw : m_switches)
        if (sw.name == name)
            return sw.index;
    eSwitch sw;
    sw.name = name;
    sw.index = int32_t(m_switches.size());
    m_switches.push_back(std::move(sw));
    return m_switches.back().index;
}

int32_t eFsm::FindSubset(const eTag& name) const
{
    for (size_t i = 0; i < m_subsets.size(); ++i)
        if (m_subsets[i].name == name)
            return int32_t(i);
    return -1;
}

// ---- reading

void eFsm::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == PhaseStart) {
        // Only the first file is recorded; a later text that extends the machine leaves the name
        // as it is.
        if (m_source.empty())
            m_source = reader.CurrentLexer().Name();
        // The handler name is optional. Without one the machine keeps the handler it has.
        if (!reader.Peek(SDL::kString))
            return;
        const std::string name = reader.ReadString();
        const eHandlerRegistration* record = FindHandlerFactory(name.c_str());
        if (!record)
            reader.RaiseError(__FILE__, __LINE__, "Unknown Fsm handler");
        if (!m_handler->IsDoNothing())
            reader.RaiseError(__FILE__, __LINE__, "Fsm handler already declared");
        SetHandler(CreateHandler(*record));
        return;
    }
    if (phase == PhaseEnd) {
        CheckDescription(reader);
        return;
    }
    {
        // The inner braces end the scope before the base class is called, so eResource reads its
        // own content without these keywords in force.
        eKeywordScope scope(reader);
        if (reader.Peek(SDL::kKeyword)) {
            ParseBlock(reader.ReadKeyword(), reader);
            return;
        }
    }
    eResource::LoadBlock(phase, reader);
}

void eFsm::ParseBlock(int32_t keyword, eSDLReader& reader)
{
    switch (keyword) {
    case KW_State:
        ReadState(reader);
        break;
    case KW_Start:
        // The state may be declared further on. When several start blocks are read, the last one
        // counts.
        m_start = FindOrAddState(eTag(reader.ReadString()));
        break;
    case KW_Request:
        ReadRequest(reader);
        break;
    case KW_Subset:
        ReadSubset(reader);
        break;
    case KW_Split:
        ReadSplit(reader);
        break;
    case KW_Switch:
        ReadSwitch(reader);
        break;
    default:
        // The other keywords build nothing at the top level; their block is empty.
        break;
    }
}

void eFsm::ReadState(eSDLReader& reader)
{
    // Only a state block marks the machine as loaded. A text with just a handler name or a start
    // block leaves it unloaded, and the end checks then pass it over.
    m_loaded = true;
    // By index: naming another state may add one and move the vector.
    const int32_t self = FindOrAddState(eTag(reader.ReadString()));
    m_states[size_t(self)].flags |= eState::FlagDeclared;
    ForEachInnerBlock(reader, [&](int32_t id) {
        switch (id) {
        case KW_Tag:
            m_states[size_t(self)].tags.push_back(eTag(reader.ReadString()));
            break;
        case KW_Transit: {
            const int32_t target = FindOrAddState(eTag(reader.ReadString()));
            // With several transit blocks the last one becomes the default next state, while all
            // of them stay ordinary transitions. Their order matters too, because the path search
            // begins with the last declared transition.
            m_states[size_t(self)].defaultNext = target;
            m_states[size_t(self)].transitions.push_back(target);
            break;
        }
        case KW_To: {
            const int32_t target = FindOrAddState(eTag(reader.ReadString()));
            m_states[size_t(self)].transitions.push_back(target);
            break;
        }
        case KW_From: {
            const int32_t source = FindOrAddState(eTag(reader.ReadString()));
            // Appended to the other state's list, so the place of this block in the text also
            // decides how early the search tries the transition from there.
            m_states[size_t(source)].transitions.push_back(self);
            break;
        }
        case KW_FromTagged: {
            eTagList tags;
            while (reader.Peek(SDL::kString))
                PushUnique(tags, eTag(reader.ReadString()));
            // Only the states that exist at this point of the text.
            for (eState& state : m_states)
                if (state.CarriesAll(tags))
                    state.transitions.push_back(self);
            break;
        }
        case KW_Split: {
            // The number of names to read comes from the split block at the top level, so that
            // block has to stand before any state that lists its parts. After a split of 3,
            // exactly three strings are expected here.
            if (m_partCount < 1)
                reader.RaiseError(__FILE__, __LINE__, "SplitCount value is undefined");
            eTagList parts;
            for (int32_t part = 0; part < m_partCount; ++part)
                parts.push_back(eTag(reader.ReadString()));
            m_states[size_t(self)].parts = std::move(parts);
            break;
        }
        case KW_Condition:
            m_states[size_t(self)].conditions.push_back(eTag(reader.ReadString()));
            break;
        default:
            reader.RaiseError(__FILE__, __LINE__, "unexpected token");
        }
    });
}

void eFsm::ReadRequest(eSDLReader& reader)
{
    eRequest request;
    request.name = eTag(reader.ReadString());
    ForEachInnerBlock(reader, [&](int32_t id) {
        switch (id) {
        case KW_Priority:
            request.priority = reader.ReadInteger();
            break;
        case KW_Exit:
            request.exit = eTag(reader.ReadString());
            break;
        case KW_Interrupt:
            request.interrupt = true;
            break;
        case KW_Duration:
            request.duration = reader.ReadInteger();
            break;
        case KW_Switch: {
            request.switchIndex = FindOrAddSwitch(eTag(reader.ReadString()));
            // The number in the text is turned round: a nonzero value gives direction 0, which
            // maps the first state of a pair to the second, and 0 gives direction 1, the way back.
            request.switchDirection = reader.ReadInteger() != 0 ? 0 : 1;
            break;
        }
        default:
            reader.RaiseError(__FILE__, __LINE__, "unexpected token");
        }
    });
    m_requests.push_back(std::move(request));
}

void eFsm::ReadSubset(eSDLReader& reader)
{
    eSubset subset;
    subset.name = eTag(reader.ReadString());
    if (reader.Peek(SDL::kKeyword) || reader.Peek(SDL::kIdentifier)) {
        // Written exactly so: the one word of the language compared with its case.
        if (reader.ReadIdentifier(false) != "from")
            reader.RaiseError(__FILE__, __LINE__, "from keyword expected");
        const eTag base(reader.ReadString());
        const int32_t found = FindSubset(base);
        if (found < 0)
            reader.RaiseError(__FILE__, __LINE__, (Core::format("subset `%1%` is undefined") % base).str());
        // The base's rules are copied in front of the subset's own, and the last matching rule
        // decides. If the base disables a tag and this subset enables it, states with that tag end
        // up enabled. The base must already be read, and rules are not shared afterwards.
        subset.rules = m_subsets[size_t(found)].rules;
    }
    ForEachInnerBlock(reader, [&](int32_t id) {
        eSubsetRule rule;
        switch (id) {
        case KW_Disable: {
            eTags tags;
            tags.Read(reader);
            rule.enable = 0;
            rule.tags.assign(tags.begin(), tags.end());
            break;
        }
        case KW_Enable:
            rule.enable = 1;
            while (reader.Peek(SDL::kString))
                rule.tags.push_back(eTag(reader.ReadString()));
            break;
        default:
            reader.RaiseError(__FILE__, __LINE__, "unexpected token");
        }
        subset.rules.push_back(std::move(rule));
    });
    m_subsets.push_back(std::move(subset));
}

void eFsm::ReadSplit(eSDLReader& reader)
{
    const int32_t count = reader.ReadInteger();
    if (count < 1)
        reader.RaiseError(__FILE__, __LINE__, "SplitCount value is undefined");
    m_partCount = count;
    // States made before keep the parts they had.
    m_defaultParts.insert(m_defaultParts.end(), size_t(count), eTag("linked"));
    m_currentParts = m_defaultParts;
}

void eFsm::ReadSwitch(eSDLReader& reader)
{
    // A switch that a request named earlier already exists without pairs and is filled here; a
    // second block of the same name adds to the pairs.
    const int32_t index = FindOrAddSwitch(eTag(reader.ReadString()));
    ForEachInnerBlock(reader, [&](int32_t id) {
        switch (id) {
        case KW_Link: {
            const int32_t first = FindOrAddState(eTag(reader.ReadString()));
            const int32_t second = FindOrAddState(eTag(reader.ReadString()));
            m_switches[size_t(index)].pairs.emplace_back(first, second);
            break;
        }
        case KW_Split: {
            const int32_t part = reader.ReadInteger();
            const eTag first(reader.ReadString());
            const eTag second(reader.ReadString());
            if (part < 0 || part >= m_partCount)
                reader.RaiseError(__FILE__, __LINE__, "Wrong part number");
            // Pairs states that differ only in the given part. With two parts and part 0 going
            // from "a" to "b", the state (a, x) is paired with (b, x) but not with (b, y). Only
            // states known by now take part, with the parts they have at this point.
            for (const eState& a : m_states) {
                if (PartOf(a, part) != first)
                    continue;
                for (const eState& b : m_states) {
                    if (PartOf(b, part) != second)
                        continue;
                    bool same = true;
                    for (int32_t other = 0; other < m_partCount && same; ++other)
                        same = other == part || PartOf(a, other) == PartOf(b, other);
                    if (same)
                        m_switches[size_t(index)].pairs.emplace_back(a.index, b.index);
                }
            }
            break;
        }
        default:
            reader.RaiseError(__FILE__, __LINE__, "unexpected token");
        }
    });
}

// ---- the end of a description

void eFsm::CheckDescription(eSDLReader& reader)
{
    if (!m_loaded)
        return;
    if (m_start < 0)
        reader.RaiseError(__FILE__, __LINE__, "fsm: no start state (a {start \"name\"} block is needed)");
    const int32_t dead = FindState(eTag("dead"));
    const int32_t common = FindState(eTag("common"));
    const int32_t boarding = FindState(eTag("boarding"));
    const eTag dying("dying");
    for (const eState& state : m_states) {
        if (!state.IsDeclared()) {
            Core::LogWarning(__FILE__, __LINE__,
                             Core::format("fsm: state \"%1%\" not exist, but referenced") % state.name);
            continue;
        }
        // These two names are allowed to have no way out. Where the description has no such state
        // the lookup gives a negative index, which matches no state.
        if (state.index != dead && state.index != common) {
            if (state.transitions.empty()) {
                Core::LogWarning(__FILE__, __LINE__, Core::format("fsm: state \"%1%\" has no exit") % state.name);
            } else {
                int count = 0;
                // Counts transitions by the "dying" tag of their target, not by the name "dead"
                // that the warning prints. Exactly one is expected, so none, two different targets
                // or the same target listed twice are all reported.
                for (const int32_t target : state.transitions)
                    count += m_states[size_t(target)].Carries(dying) ? 1 : 0;
                if (count != 1)
                    Core::LogWarning(__FILE__, __LINE__,
                                     Core::format("fsm: state \"%1%\" - %2% transition(s) to \"dead\"") % state.name %
                                         count);
            }
        }
        // Looks at the bare graph, without subsets or conditions, so a state that passes may still
        // be out of reach during play.
        if (state.index != boarding && !PathExists(m_start, state.index))
            Core::LogWarning(__FILE__, __LINE__,
                             Core::format("fsm: state \"%1%\" - no path from \"start\"") % state.name);
    }
}

} // namespace Actor
