/*
 * Decides when a unit speaks and which phrase it uses. Situation files become one list per talker,
 * each entry holding a tree of conditions; Update tests them and marks the ready ones, and
 * SaySituation says the first that qualifies. Game events come in through OnEvent and map to fixed
 * phrases. Both ways respect a shared quiet time and a deadline per entry, and both end in
 * SayPhrase. The lists are shared by the scanners, which hold pointers into them and compare a
 * generation counter to notice a reload. Init must run first: before it a scanner has no owner and
 * no event deadlines.
 */
#include "units/actor/eTalkScanner.h"

#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "entity/eEntityFunctions.h"
#include "entity/eGameEntity.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eTalkExtender.h"
#include "units/eBrain.h"
#include "units/eBrainState.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/sensing/eActorSensor.h"

#include <algorithm>
#include <iterator>

namespace Actor {

namespace {

// The phrase an event says, and the base and spread in seconds of the pause before the same event
// may speak again.
struct eEventRow
{
    const char* phrase;
    float base;
    float spread;
};

// Indexed by event id; id 0 is "say a ready situation".
const eEventRow kEvents[kTalkEventCount] = {
    {nullptr, 0.0f, 0.0f},
    {"throwing_grenade", 5.0f, 0.0f},
    {"executing_order", 5.0f, 0.0f},
    {"selection", 5.0f, 0.0f},
    {"aimed_shot", 5.0f, 0.0f},
    {"bazooka_shot", 5.0f, 0.0f},
    {"ill_take_it", 7.5f, 2.5f},
    {"ill_take_ammo", 7.5f, 2.5f},
    {"ill_take_grenades", 7.5f, 2.5f},
    {"burning", 7.5f, 2.5f},
    {"leave", 7.5f, 2.5f},
    {"ally die", 5.0f, 0.0f},
    {"explosion", 5.0f, 0.0f},
    {"attack", 5.0f, 0.0f},
    {"board to vehicle", 5.0f, 0.0f},
    {"repair begin", 5.0f, 0.0f},
    {"repair end", 5.0f, 0.0f},
    {"cannot do this", 5.0f, 0.0f},
    {"cannot attack", 5.0f, 0.0f},
    {"cannot move", 5.0f, 0.0f},
    {"cover", 5.0f, 0.0f},
    {"too heavy item(s)", 5.0f, 0.0f},
    {"inventory full", 0.0f, 0.0f},
    {"kill enemy", 5.0f, 0.0f},
    {"break enemy", 5.0f, 0.0f},
    {"bullet missed", 10.0f, 5.0f},
    {"i am rambo", 5.0f, 0.0f},
};

enum eSituationKeyword : int32_t { KW_Immediate = 385, KW_Priority, KW_Timeout, KW_Condition };
// Same order as the enum: "Timeout" at index 2 is registered as 385 + 2 = 387, which is
// KW_Timeout.
const char* const kSituationKeywordNames[] = {"Immediate", "Priority", "Timeout", "Condition"};
eSDLKeyword* g_situationKeywords = nullptr;
eSDLKeyword g_situationNodes[std::size(kSituationKeywordNames)];

} // namespace

const eSDLKeyword* TalkSituationKeywords()
{
    if (!g_situationKeywords)
        for (size_t i = 0; i < std::size(kSituationKeywordNames); ++i)
            eSDLKeyword::Register(g_situationNodes[i], g_situationKeywords, kSituationKeywordNames[i],
                                  KW_Immediate + int32_t(i));
    return g_situationKeywords;
}

namespace {

eSituationMap& Map()
{
    static eSituationMap map;
    return map;
}

// Starts at 1 because Init sets a scanner's own number to 0 to force a mismatch.
uint32_t g_generation = 1;

// A result of 0 is moved to 1, so that 0 is not handed out as a running deadline.
int32_t DeadlineAfter(float seconds)
{
    const int32_t deadline = GameTimeAfter(seconds);
    return deadline == 0 ? 1 : deadline;
}

float Interval(float base, float spread, const char* tag)
{
    return XRnd::Spread(base, spread, tag);
}

// An unarmed timer is not reached here, so a stopped deadline blocks its entry until it is set
// again.
bool Reached(const eQuantTimer& timer)
{
    return timer.IsArmed() && uint32_t(GetGameTime()) >= uint32_t(timer.GetDeadline());
}

void LoadSituationFile(const std::string& path)
{
    const std::string folder = IO::SplitPath(path, IO::SPLIT_FOLDER);
    // The prefix is 10 characters long: "/set/talk/scout/" leaves "scout/", and the slash is then
    // cut. A file directly in "/set/talk/" gets an empty talker name.
    std::string talker = folder.size() > 10 ? folder.substr(10) : std::string(); // past "/set/talk/"
    if (!talker.empty() && talker.back() == '/')
        talker.pop_back();
    auto situation = std::make_unique<eTalkSituation>();
    // The file's base name is the phrase that SaySituation passes on, so the phrase table needs an
    // entry of that name.
    situation->name = IO::SplitPath(path, IO::SPLIT_BASE_NAME);
    situation->file = path;
    eSDLReader reader(path, "talk");
    eSDLKeywordScope scope(reader, TalkSituationKeywords());
    while (reader.Peek(SDL::kBlockStart)) {
        const int32_t id = reader.OpenBlock();
        switch (id) {
        case KW_Immediate:
            // The block carries no value; its presence is the setting.
            situation->immediate = 1;
            break;
        case KW_Priority:
            situation->priority = reader.ReadInteger();
            break;
        case KW_Timeout:
            // Both numbers are optional and may be integers: a Timeout with just 10 gives a base
            // of 10 and a spread of 0.
            situation->timeout[0] = reader.Peek(SDL::kReal) || reader.Peek(SDL::kInteger) ? reader.ReadFloat() : 0.0f;
            situation->timeout[1] = reader.Peek(SDL::kReal) || reader.Peek(SDL::kInteger) ? reader.ReadFloat() : 0.0f;
            break;
        case KW_Condition:
            if (situation->condition)
                reader.RaiseError("eActorTalkScanner", 404, "Condition already defined");
            situation->condition = std::make_unique<eCondition>();
            situation->condition->Load(reader);
            break;
        default:
            reader.RaiseError("eActorTalkScanner", 0, "Invalid block identifier!");
        }
        reader.ReadBlockEnd();
    }
    // Situations and Update dereference the condition without a test, so each situation in the map
    // must have one.
    if (!situation->condition)
        reader.RaiseError("eActorTalkScanner", 411, "Condition must be defined");
    // Passing the folder name through eTag gives the key the same form that FindTalkSituations
    // looks up.
    Map()[eTag(talker).Str()].push_back(std::move(situation));
}

// Returns false so that a CanRunOn can log and refuse in one expression.
bool Warn(const eActor& actor, const std::string& file, const char* what)
{
    Core::LogWarning("eActorTalkScanner", 0,
               Core::format("%1%: %2% (unit \"%3%\"); the condition answers false") % file % what %
                   actor.GetDefinitionName());
    return false;
}

} // namespace

const char* TalkEventPhrase(int id)
{
    // Id 0 has no phrase of its own, and ids outside the table give null as well.
    return id > 0 && id < kTalkEventCount ? kEvents[id].phrase : nullptr;
}

// ---- conditions

bool eCondition::Check(eActor&) const
{
    // The plain node passes, so it serves as a mere group. The root of each situation is one: it
    // holds when one of the conditions listed under it does.
    return true;
}

// Reads the nested conditions, recursing through each child's Load. Derived classes read their own
// values first and then call this, so in the file the values stand before the nested blocks.
void eCondition::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadIdentifier(true);
        std::unique_ptr<eCondition> child = CreateTalkCondition(name);
        if (!child)
            reader.RaiseError("eActorTalkScanner", 456, "unknown talk situation condition");
        child->Load(reader);
        children.push_back(std::move(child));
        reader.ReadBlockEnd();
    }
}

bool eCondition::CanRunOn(const eActor&, const std::string&) const
{
    return true;
}

// Nesting means "and", siblings mean "or". A "seen" holding "health_level" and "broken" is true
// when the units are seen and either the health is low or the component is broken.
bool eCondition::Evaluate(eActor& actor) const
{
    if (!Check(actor))
        return false;
    // A leaf is decided by its own check; without this line the empty loop would make it false.
    if (children.empty())
        return true;
    for (const auto& child : children)
        if (child->Evaluate(actor))
            return true;
    return false;
}

// Stricter than Evaluate: one child that cannot run refuses the whole tree, even if a sibling
// could have made it true. Situations stores the answer, so the warning is not logged again at
// each scan.
bool eCondition::CanTreeRunOn(const eActor& actor, const std::string& file) const
{
    if (!CanRunOn(actor, file))
        return false;
    for (const auto& child : children)
        if (!child->CanTreeRunOn(actor, file))
            return false;
    return true;
}

bool eConditionHealth::Check(eActor& actor) const
{
    const auto* vitality = static_cast<const eVitalityExtender*>(Entity::GetVitality(&actor));
    if (!vitality)
        return false;
    // Compares a fraction, not points: 30 of 120 is 0.25 and passes a threshold of 0.3. The lower
    // bound on the maximum avoids a division by zero.
    return vitality->GetHealth() / std::max(vitality->GetMaxHealth(), 0.00001f) < threshold;
}

void eConditionHealth::Load(eSDLReader& reader)
{
    threshold = reader.ReadFloat();
    eCondition::Load(reader);
}

bool eConditionHealth::CanRunOn(const eActor& actor, const std::string& file) const
{
    return Entity::GetVitality(&actor) ? true
                                       : Warn(actor, file, "Health level can be checked only for vitality entities");
}

bool eConditionSeenUnits::Check(eActor& actor) const
{
    return CountSeenUnits(actor, filter) >= count;
}

// The side words replace the filter while the type words add to it, so the side has to come first:
// "enemy tank car" keeps all three, "tank enemy" loses the tank.
void eConditionSeenUnits::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kIdentifier)) {
        const std::string word = reader.ReadIdentifier(true);
        if (word == "enemy")
            filter = FilterEnemy;
        else if (word == "ally")
            filter = FilterAlly;
        else if (word == "tank")
            filter |= FilterTank;
        else if (word == "car")
            filter |= FilterCar;
        else if (word == "cannon")
            filter |= FilterCannon;
        else if (word == "airborne")
            filter |= FilterAirborne;
        else if (word == "human")
            filter |= FilterHuman;
        else if (word == "vehicle")
            filter |= FilterVehicle;
        else if (word == "any")
            filter |= FilterAny;
        else
            reader.RaiseError("eActorTalkScanner", 145, "unexpected token");
    }
    // The number is optional; without it the member's default count stands.
    if (reader.Peek(SDL::kInteger))
        count = reader.ReadInteger();
    eCondition::Load(reader);
}

bool eConditionSeenUnits::CanRunOn(const eActor& actor, const std::string& file) const
{
    return actor.GetSensor().owner == &actor
               ? true
               : Warn(actor, file, "Seen units can be checked if sensor is not dummy");
}

bool eConditionEnemyRatio::Check(eActor& actor) const
{
    const float enemies = float(CountSeenUnits(actor, FilterEnemy | FilterAny));
    const float allies = float(CountSeenUnits(actor, FilterAlly | FilterAny));
    // The 1 added keeps the division valid when no ally is seen. 6 enemies and 2 allies give 6 / 3
    // = 2, which passes a ratio of 1.5 but not one of 2.
    return enemies / (allies + 1.0f) > ratio;
}

void eConditionEnemyRatio::Load(eSDLReader& reader)
{
    ratio = reader.ReadFloat();
    eCondition::Load(reader);
}

bool eConditionBroken::Check(eActor& actor) const
{
    // One matching component in a state other than StateWork is enough. The loop variable hides
    // the member of the same name, hence the this pointer.
    for (const eComponent* component : actor.Components())
        if (component && component->description && component->description->names.Contains(this->component) &&
            component->state != eComponentGeneric::StateWork)
            return true;
    return false;
}

void eConditionBroken::Load(eSDLReader& reader)
{
    component = eTag(reader.ReadString());
    eCondition::Load(reader);
}

// A human is in action when the leaf tags of its root brain state contain "battle". A vehicle is
// answered by the installed hook, and without a hook the answer is false, as it is for other kinds
// and for an actor without a brain.
bool eConditionInAction::Check(eActor& actor) const
{
    eBrain* brain = actor.GetBrain();
    if (!brain)
        return false;
    static const eTag kHuman("human"), kVehicle("vehicle"), kBattle("battle");
    if (Entity::HasKindTag(&actor, kHuman)) {
        const eBrainState* root = brain->GetRootState();
        return root && root->LeafTags().Contains(kBattle);
    }
    if (Entity::HasKindTag(&actor, kVehicle))
        return TalkServices().vehicleHasTarget && TalkServices().vehicleHasTarget(actor);
    return false;
}

// The names usable in situation files. Null for an unknown name, which eCondition::Load reports as
// an error; a new condition class has to be added here to be loadable.
std::unique_ptr<eCondition> CreateTalkCondition(const std::string& name)
{
    const eTag kind(name);
    if (kind == eTag("health_level"))
        return std::make_unique<eConditionHealth>();
    if (kind == eTag("seen"))
        return std::make_unique<eConditionSeenUnits>();
    if (kind == eTag("enemy_ratio"))
        return std::make_unique<eConditionEnemyRatio>();
    if (kind == eTag("broken"))
        return std::make_unique<eConditionBroken>();
    if (kind == eTag("in_action"))
        return std::make_unique<eConditionInAction>();
    return nullptr;
}

// Counts the sensor's subjects that match the side and at least one type in the filter. A filter
// without a side flag takes both sides; one without a type flag counts nothing.
int CountSeenUnits(const eActor& actor, int filter)
{
    const eSensor& sensor = actor.GetSensor();
    // The same test as in eConditionSeenUnits::CanRunOn: a sensor that belongs to someone else, or
    // to nobody, counts as seeing nothing.
    if (sensor.owner != &actor)
        return 0;
    static const eTag kHuman("human"), kAirborne("airborne"), kCannon("cannon"), kCar("car"), kTank("tank"),
        kVehicle("vehicle");
    int counted = 0;
    for (int type = 0; type < eSensor::kTypes; ++type)
        for (const eSensorSubject* subject : sensor.Subjects(type)) {
            // Skips subjects that are not classified or whose link is gone, before their entity
            // pointer is dereferenced below.
            if (!subject || !subject->HasRelation(eSensorSubject::RF_CLASSIFIED) || !subject->link.Get())
                continue;
            const bool hostile = subject->HasRelation(eSensorSubject::RF_THREAT);
            if ((filter & eConditionSeenUnits::FilterEnemy) && !hostile)
                continue;
            // An ally is simply a subject that is not marked as a threat.
            if ((filter & eConditionSeenUnits::FilterAlly) && hostile)
                continue;
            const eGameEntity* entity = (subject->entity->GetKind() & eEntity::KindGameEntity)
                                            ? static_cast<const eGameEntity*>(subject->entity)
                                            : nullptr;
            if (!entity)
                continue;
            const auto is = [entity](const eTag& kind) { return Entity::HasKindTag(entity, kind); };
            const bool human = is(kHuman), vehicle = is(kVehicle);
            // The types are joined by "or" in one test, so a unit that fits several is still
            // counted once. FilterAny means human or vehicle, so an entity that is neither needs
            // its own type flag.
            if (((filter & eConditionSeenUnits::FilterHuman) && human) ||
                ((filter & eConditionSeenUnits::FilterAirborne) && is(kAirborne)) ||
                ((filter & eConditionSeenUnits::FilterCannon) && is(kCannon)) ||
                ((filter & eConditionSeenUnits::FilterCar) && is(kCar)) ||
                ((filter & eConditionSeenUnits::FilterTank) && is(kTank)) ||
                ((filter & eConditionSeenUnits::FilterVehicle) && vehicle) ||
                ((filter & eConditionSeenUnits::FilterAny) && (human || vehicle)))
                ++counted;
        }
    return counted;
}

// ---- the situation files

const eSituationMap& TalkSituations()
{
    return Map();
}

void LoadTalkSituations()
{
    // This destroys the lists that scanners point to. The new generation makes Situations fetch
    // them again before use, so the two lines belong together.
    Map().clear();
    ++g_generation;
    std::vector<std::string> files;
    for (IO::eFileFinder finder("/set/talk/", ".set"); finder.IsFound(); finder.Next())
        files.push_back(finder.GetName());
    // Sorting by path makes the load order independent of the order in which the finder returns
    // files.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        LoadSituationFile(file);
    // SaySituation takes the first match, so the order decides what is said. The stable sort keeps
    // path order among equals: priorities 1, 5, 5 become 5, 5, 1 with the two fives as they were.
    for (auto& [talker, list] : Map())
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a->priority > b->priority; });
}

void ReleaseTalkSituations()
{
    Map().clear();
    ++g_generation;
    eSDLKeyword::Release(g_situationKeywords);
}

uint32_t TalkSituationsGeneration()
{
    return g_generation;
}

// Null when the talker has no situations. The pointer holds until the lists are next loaded or
// released.
const eSituationList* FindTalkSituations(const eTag& talker)
{
    const auto it = Map().find(talker.Str());
    return it == Map().end() ? nullptr : &it->second;
}

// ---- the scanner

const eSituationList* eTalkScanner::Situations()
{
    if (m_generation != g_generation) {
        // The lists were read again: the talker's new list, its deadlines due.
        m_generation = g_generation;
        // The deadlines and refusals run parallel to this list by index, so they are rebuilt
        // together with it. Each situation first waits one second.
        m_situations = FindTalkSituations(m_talker);
        const size_t size = m_situations ? m_situations->size() : 0;
        m_situationDeadlines.assign(size, eQuantTimer(DeadlineAfter(1.0f)));
        m_refused.assign(size, 0);
        for (size_t i = 0; m_owner && i < size; ++i) {
            const eTalkSituation& situation = *(*m_situations)[i];
            m_refused[i] = situation.condition->CanTreeRunOn(*m_owner, situation.file) ? 0 : 1;
        }
        // The old bits stood for positions in the previous list.
        m_ready = 0;
    }
    return m_situations;
}

void eTalkScanner::Init(eActor& owner, const eTag& talker)
{
    m_owner = &owner;
    m_talker = talker;
    // The counter starts at 1 and goes up, so 0 forces Situations to rebuild even without a
    // reload. Owner and talker must be set before that call, since it uses both.
    m_generation = 0;
    ResetKillCountdown();
    Situations();
    m_eventDeadlines.assign(kTalkEventCount, eQuantTimer(DeadlineAfter(1.0f)));
    for (eQuantTimer& deadline : m_situationDeadlines)
        deadline.SetDeadline(DeadlineAfter(1.0f));
    m_quiet.SetDeadline(DeadlineAfter(Interval(5.0f, 2.0f, "rnd:txt.tlk.sc.quiet")));
}

void eTalkScanner::ResetKillCountdown()
{
    // The draw is scaled and cut to a whole number: 0 gives 4, 0.5 gives int(5.25) = 5. OnEvent
    // acts when the count drops below zero, so a countdown of 4 fires on the fifth kill.
    m_killCountdown = int(4.5f + 1.5f * XRnd::Symmetric("rnd:txt.tlk.sc.kill"));
}

void eTalkScanner::CopyFrom(const eTalkScanner& other)
{
    // The owner stays this scanner's own: a copy taken from a live unit
    // would otherwise speak through that unit, and outlive it.
    m_talker = other.m_talker;
    m_situations = other.m_situations;
    // Goes with the list pointer: with both copied, a later reload is still noticed. The refusals
    // were judged for the other unit and are judged anew in Init.
    m_generation = other.m_generation;
    m_ready = other.m_ready;
    m_situationDeadlines = other.m_situationDeadlines;
    m_refused = other.m_refused;
    m_eventDeadlines = other.m_eventDeadlines;
    m_quiet = other.m_quiet;
    m_killCountdown = other.m_killCountdown;
}

bool eTalkScanner::IsQuiet() const
{
    // An unarmed timer means quiet here, so a scanner whose quiet time was never set does not
    // speak.
    return !m_quiet.IsArmed() || uint32_t(GetGameTime()) < uint32_t(m_quiet.GetDeadline());
}

void eTalkScanner::StartQuiet()
{
    m_quiet.SetDeadline(DeadlineAfter(Interval(4.0f, 1.0f, "rnd:txt.tlk.sc.quiet")));
}

void eTalkScanner::Update()
{
    // Cleared before the quiet test, so a scan during quiet time leaves nothing for event 0 to say
    // from an earlier one.
    m_ready = 0;
    if (IsQuiet() || !m_owner)
        return;
    const eSituationList* list = Situations();
    if (!list)
        return;
    // The readiness mask has 64 bits, so entries past the 64th are not considered; with the list
    // sorted, those are the lowest in priority. The cheap tests stand before the condition tree.
    for (size_t i = 0; i < list->size() && i < 64; ++i)
        if (!m_refused[i] && Reached(m_situationDeadlines[i]) && (*list)[i]->condition->Evaluate(*m_owner))
            m_ready |= uint64_t(1) << i;
    // Says an immediate situation if one is ready. The other marked ones wait for event 0.
    SaySituation(false);
}

void eTalkScanner::SaySituation(bool all)
{
    const eSituationList* list = Situations();
    if (!list || list->empty() || !m_owner)
        return;
    for (size_t i = 0; i < list->size() && i < 64; ++i) {
        const eTalkSituation& situation = *(*list)[i];
        // The bits may date from an earlier Update, so the deadline is tested again.
        if ((all || situation.immediate) && (m_ready >> i & 1u) && Reached(m_situationDeadlines[i])) {
            // The pause and the quiet time are spent even if SayPhrase stays silent, for example
            // because the frequency roll failed.
            m_situationDeadlines[i].SetDeadline(
                DeadlineAfter(Interval(situation.timeout[0], situation.timeout[1], "rnd:txt.tlk.sc.sit")));
            SayPhrase(m_owner, situation.name);
            StartQuiet();
            return;
        }
    }
}

void eTalkScanner::OnEvent(int id, int parameter)
{
    (void)parameter;
    if (id < 0 || id >= kTalkEventCount)
        Core::RaiseFatalError("eActorTalkScanner", 351, "Unknown talk event id");
    // Keeps the id as raised, before a kill may be turned into event 26.
    m_lastEvent = id;
    // Kills and broken enemies (23 and 24) run the countdown even during quiet time. When it runs
    // out, the event becomes 26, "i am rambo", which must still pass the quiet test and its own
    // deadline.
    if (id == 23 || id == 24) {
        if (--m_killCountdown < 0) {
            ResetKillCountdown();
            id = 26;
        }
        else if (IsQuiet())
            return;
    }
    if (IsQuiet())
        return;
    if (id == 0) {
        // Id 0 has no row and no pause of its own; the situation that gets said sets its own
        // deadline.
        SaySituation(true);
        return;
    }
    // The size differs until Init has filled the deadlines, and the test keeps the index in
    // bounds.
    if (m_eventDeadlines.size() != size_t(kTalkEventCount) || !Reached(m_eventDeadlines[size_t(id)]))
        return;
    // Stopped until the new deadline is set below, so this id counts as not reached while its
    // phrase is being said.
    m_eventDeadlines[size_t(id)].Stop();
    SayPhrase(m_owner, kEvents[id].phrase);
    StartQuiet();
    // With a base and spread of 0, as for "inventory full", the quiet time is what limits repeats.
    m_eventDeadlines[size_t(id)].SetDeadline(
        DeadlineAfter(Interval(kEvents[id].base, kEvents[id].spread, "rnd:txt.tlk.sc.ev")));
}

} // namespace Actor
