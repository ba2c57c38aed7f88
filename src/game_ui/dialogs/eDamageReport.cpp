/*
 * Collects short-lived reports of damaged unit components and paints them as labels floating above
 * the units. Rules read when a scene is created turn the tags of the damage source and the unit
 * into a text key. Install hooks the reporting functions into the actor services; each report
 * prunes, updates and sorts the shared entry list. At paint time BuildLabels groups neighbouring
 * entries of a unit, relying on that sorting, and the dialog draws one label per group. Remove
 * takes back the hooks and empties both lists.
 */
#include "game_ui/dialogs/eDamageReport.h"

#include "core/eConsoleVar.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "entity/eGameEntity.h"
#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingVolumes.h"
#include "gui/eDialogFactory.h"
#include "gui/ePaintContext.h"
#include "render/eCamera.h"
#include "render/text/eTextRender.h"
#include "scene/eSceneInterface.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eGameControlServices.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace DamageReport {

Core::eConsoleVarOf<float> g_damageReportTime("g_damageReportTime", 5.0f, "seconds a damage report stays");

namespace {

constexpr const char* kSource = "ui_damage_report";
// Reports of one component within this long share an entry; labels of one
// unit whose expiries lie further apart are drawn apart.
constexpr int32_t kMergeWindow = 1000;

// The order must match the names array in Keywords, which numbers the words as WordSource + i:
// "broken" at index 5 gets 6, WordBroken.
enum : int32_t { WordSource = 1, WordTarget, WordComponent, WordDefault, WordInjured, WordBroken };

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_words[6];

const eSDLKeyword* Keywords()
{
    if (!g_keywords) {
        const char* names[] = {"source", "target", "component", "default", "injured", "broken"};
        for (int i = 0; i < 6; ++i)
            eSDLKeyword::Register(g_words[i], g_keywords, names[i], WordSource + i);
    }
    return g_keywords;
}

std::vector<eEntry> g_entries;
std::vector<eRule> g_rules;

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

// Milliseconds, so 5.0 gives 5000. Infinite, NaN, zero or negative settings give 0, and a report
// then expires the moment it is made. The cap at 2.0e9 keeps the conversion within int32_t.
int32_t Lifetime()
{
    const float seconds = g_damageReportTime.value;
    if (!std::isfinite(seconds) || seconds <= 0.0f)
        return 0;
    return int32_t(std::min(double(seconds) * 1000.0, 2.0e9));
}

// Adds in 64 bits and stops at INT32_MAX, so a late game time cannot wrap into a negative expiry
// that Prune would drop at once.
int32_t ExpiryFrom(int32_t now)
{
    return int32_t(std::min<int64_t>(int64_t(now) + Lifetime(), INT32_MAX));
}

// Brings the entries of one unit together in order of expiry, which BuildLabels needs to form its
// groups in one pass. std::less is used because a plain < on unrelated pointers has no guaranteed
// order.
void Sort()
{
    std::stable_sort(g_entries.begin(), g_entries.end(), [](const eEntry& a, const eEntry& b) {
        const eGameEntity* ua = a.unit.Get();
        const eGameEntity* ub = b.unit.Get();
        if (ua != ub)
            return std::less<const eGameEntity*>()(ua, ub);
        return a.expiry < b.expiry;
    });
}

// The entry of the unit's component made within the last second, or a new one.
eEntry& FindOrAdd(eGameEntity& unit, const eTag& component, int32_t now)
{
    // The window runs from the creation and is not renewed: an entry made at 4000 still takes a
    // report at 5000, but one at 5001 starts a new entry. An entry created later than now, as
    // after the clock went back, is not reused.
    for (eEntry& entry : g_entries)
        if (entry.unit.Get() == &unit && entry.component == component && now >= entry.created &&
            now - entry.created <= kMergeWindow)
            return entry;
    eEntry& added = g_entries.emplace_back();
    added.unit = &unit;
    added.component = component;
    added.created = now;
    return added;
}

// Keeps the text as looked up for comparing entries, and beside it the finished line with the
// component's name filled in.
void SetText(eEntry& entry, const char* key)
{
    entry.text = std::string(Lang::GetText(key));
    entry.line = (Core::format(*entry.text) % entry.component.Str()).str();
    entry.line += '\n';
}

void ReadStrings(eSDLReader& reader, eTags& names)
{
    while (reader.Peek(SDL::kString))
        names.Insert(eTag(reader.ReadString()));
}

void ReadText(eSDLReader& reader, eComponentText& text)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t word = reader.ReadKeyword();
        if (word == WordInjured)
            text.injured = reader.ReadString();
        else if (word == WordBroken)
            text.broken = reader.ReadString();
        else
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        reader.ReadBlockEnd();
    }
}

// Starts after the source keyword has been read. A second target block replaces the first, while
// component and default blocks add up in file order. A default block has no names and fits any
// component, so one placed before a component block hides it from ChooseKey.
void ReadRule(eSDLReader& reader)
{
    eRule& rule = g_rules.emplace_back();
    rule.source.Parse(reader.ReadString(), ' ');
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t word = reader.ReadKeyword();
        if (word == WordTarget) {
            rule.target.Clear();
            rule.target.Parse(reader.ReadString(), ' ');
        } else if (word == WordComponent) {
            eComponentText& text = rule.components.emplace_back();
            text.names.Insert(eTag(reader.ReadString()));
            ReadStrings(reader, text.names);
            ReadText(reader, text);
        } else if (word == WordDefault) {
            ReadText(reader, rule.components.emplace_back());
        } else {
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void ComponentHook(const eTags& source, Actor::eComponent& component, bool broken)
{
    ReportComponent(source, component, broken);
}

void MessageHook(eActor& actor, const eTag& component, const std::string& key)
{
    ReportMessage(actor, component, key);
}

eDialog* MakeDialog()
{
    auto* dialog = new GameControl::eDamageReportDialog();
    dialog->SetName("damage_report");
    return dialog;
}
GUI::eDialogRecord g_record{"damage_report", &MakeDialog};

} // namespace

void ReadRules()
{
    // Runs again for each new scene, so the old rules have to go first or they would pile up.
    g_rules.clear();
    eSDLReader reader(kRulesFile, "damage_reports");
    reader.PushKeywords(Keywords());
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (reader.ReadKeyword() != WordSource)
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        ReadRule(reader);
        reader.ReadBlockEnd();
    }
    reader.PopKeywords();
}

const std::vector<eRule>& Rules()
{
    return g_rules;
}

// The pointer leads into g_rules and holds only until the rules are read again or removed. A rule
// without target tags fits any unit.
const std::string* ChooseKey(const eTags& source, const eTags& unitTags, const eTag& component, bool broken)
{
    for (const eRule& rule : g_rules) {
        if (!source.ContainsAll(rule.source) || (!rule.target.IsEmpty() && !unitTags.ContainsAll(rule.target)))
            continue;
        // The first rule that matches decides, even when it covers no such component.
        for (const eComponentText& text : rule.components)
            if (text.names.IsEmpty() || text.names.Contains(component))
                return broken ? &text.broken : &text.injured;
        return nullptr;
    }
    return nullptr;
}

void ReportComponent(const eTags& source, Actor::eComponent& component, bool broken)
{
    if (component.owner)
        ReportUnit(source, *component.owner, component.GetName(), broken);
}

void ReportUnit(const eTags& source, eGameEntity& unit, const eTag& component, bool broken)
{
    Prune();
    const int32_t now = Now();
    eEntry& entry = FindOrAdd(unit, component, now);
    // An entry fixed by ReportMessage keeps both its text and its expiry. Otherwise a repeat
    // within the window renews the expiry and picks the text anew; if no rule fits, the entry
    // stays without text and BuildLabels passes over it.
    if (!entry.fixed) {
        entry.expiry = ExpiryFrom(now);
        entry.text.reset();
        entry.line.clear();
        static const eTags none;
        const eTags& tags = unit.HasGeneric() ? unit.GetGeneric().props : none;
        if (const std::string* key = ChooseKey(source, tags, component, broken))
            SetText(entry, key->c_str());
    }
    // Must come last: sorting moves the entries, so the reference held above would then point at
    // another one.
    Sort();
}

void ReportMessage(eGameEntity& unit, const eTag& component, const std::string& key)
{
    Prune();
    const int32_t now = Now();
    eEntry& entry = FindOrAdd(unit, component, now);
    entry.expiry = ExpiryFrom(now);
    SetText(entry, key.c_str());
    // Protects the message from being overwritten by a ReportUnit for the same component that
    // lands in this entry. A further ReportMessage may still replace it.
    entry.fixed = true;
    Sort();
}

void Prune()
{
    const int32_t now = Now();
    std::erase_if(g_entries, [now](const eEntry& entry) { return !entry.unit.Get() || entry.expiry <= now; });
}

const std::vector<eEntry>& Entries()
{
    return g_entries;
}

void Clear()
{
    g_entries.clear();
}

// Without a shown function all units count as visible.
void BuildLabels(bool (*shown)(const eGameEntity&), std::vector<eLabel>& labels)
{
    Prune();
    if (g_entries.empty()) {
        labels.clear();
        return;
    }
    const char* head = Lang::GetText("component/format");
    // The group under construction is labels[used]; the labels of the last
    // paint are written over, so a steady paint allocates nothing.
    size_t used = 0;
    int lines = 0;
    auto open = [&](const eEntry& entry, const eGameEntity* unit) {
        if (used == labels.size())
            labels.emplace_back();
        eLabel& group = labels[used];
        group.unit = unit;
        group.expiry = entry.expiry;
        group.created = entry.created;
        group.text.assign(head);
        lines = 0;
    };
    // A group without a line of its own draws nothing: the first entry that
    // seeds it may be a hidden unit's, whose place a label would give away.
    auto close = [&] {
        if (labels[used].unit && lines > 0)
            ++used;
    };
    open(g_entries[0], g_entries[0].unit.Get());
    size_t first = 0;
    for (size_t i = 0; i < g_entries.size(); ++i) {
        const eEntry& entry = g_entries[i];
        const eGameEntity* unit = entry.unit.Get();
        if (!entry.text || !unit || (shown && !shown(*unit)))
            continue;
        // The gap is measured from the group's latest expiry, which grows as entries join: 5000,
        // 5900 and 6800 share a label, while 7900 then opens a new one. The 64-bit difference
        // cannot overflow.
        if (unit != labels[used].unit || int64_t(entry.expiry) - labels[used].expiry > kMergeWindow) {
            close();
            open(entry, unit);
            first = i;
        }
        eLabel& group = labels[used];
        group.expiry = std::max(group.expiry, entry.expiry);
        bool repeated = false;
        // Looks back only to the group's first entry, so the same text may appear again in another
        // label of the unit.
        for (size_t j = first; j < i && !repeated; ++j)
            repeated = g_entries[j].text && *g_entries[j].text == *entry.text;
        if (repeated)
            continue;
        group.text += entry.line;
        ++lines;
    }
    close();
    // Cuts off labels left from a longer last paint, and a last group that had no lines.
    labels.resize(used);
}

std::vector<eLabel> BuildLabels(bool (*shown)(const eGameEntity&))
{
    std::vector<eLabel> labels;
    BuildLabels(shown, labels);
    return labels;
}

// Full strength until a quarter of the lifetime is left, then a linear fade. With 5 seconds the
// quarter is 1.25, so 625 milliseconds before expiry the result is 0.5.
float LabelAlpha(int32_t expiry, int32_t now)
{
    const float quarter = float(Lifetime()) / 4000.0f;
    if (quarter <= 0.0f)
        return 0.0f;
    return std::clamp(float(int64_t(expiry) - now) / 1000.0f / quarter, 0.0f, 1.0f);
}

float LabelScale(float distance)
{
    if (distance <= 200.0f)
        return 1.8f;
    if (distance >= 2000.0f)
        return 0.8f;
    // Falls evenly from 1.8 at 200 to 0.8 at 2000, so both ends join without a jump; at 1100 it is
    // 1.3.
    return 1.8f - (distance - 200.0f) / 1800.0f;
}

void Install()
{
    g_damageReportTime.Register();
    Actor::ControlServices().addDamageReport = &ComponentHook;
    Actor::ControlServices().postDamageReport = &MessageHook;
    GUI::RegisterDialog(g_record);
    Scene::DialogHooks().sceneCreated = &ReadRules;
}

void Remove()
{
    // A hook is taken back only if it is still the one set by Install, so another function put
    // there since stays in place.
    if (Actor::ControlServices().addDamageReport == &ComponentHook)
        Actor::ControlServices().addDamageReport = nullptr;
    if (Actor::ControlServices().postDamageReport == &MessageHook)
        Actor::ControlServices().postDamageReport = nullptr;
    GUI::UnregisterDialog(g_record);
    if (Scene::DialogHooks().sceneCreated == &ReadRules)
        Scene::DialogHooks().sceneCreated = nullptr;
    Clear();
    g_rules.clear();
    eSDLKeyword::Release(g_keywords);
}

} // namespace DamageReport

namespace GameControl {

namespace {

bool ShownToPlayer(const eGameEntity& unit)
{
    // The scene keeps this flag for the local player (the fog of war).
    return unit.HasFlag(eEntity::FlagFogState);
}

// The label's anchor over the unit: the top of its body, or 10 units up.
float UnitHeight(const eGameEntity& unit)
{
    if (const eBoundingObject* shape = const_cast<eGameEntity&>(unit).GetBodyZone().GetWorldShape()) {
        eBoundingBox3 box;
        shape->GetBox3(box);
        // A body whose top lies below the unit's position gives 0, never a negative height.
        return std::max(box.max.z - unit.GetPosition().z, 0.0f);
    }
    return 10.0f;
}

} // namespace

eDamageReportDialog::~eDamageReportDialog()
{
    DamageReport::Clear();
    // The cached labels are kept under this dialog's address, so they are given up before the
    // address becomes invalid.
    TextRender::Forget(this);
}

void eDamageReportDialog::OnCreate()
{
    eDialog::OnCreate();
    SetSize(10, 10);
    // The dialog is only the means to paint in the scene, so it takes no part in hit tests and
    // cannot get the focus.
    SetInputFlag(InputHitTest, false);
    SetInputFlag(InputFocusable, false);
    Subscribe(kEventSceneGone);
}

void eDamageReportDialog::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneGone)
        DamageReport::Clear();
    eDialog::OnEvent(message);
}

void eDamageReportDialog::OnPaint(GUI::ePaintContext& context)
{
    // Cleared before the early return, so without a pipeline the list does not keep the labels of
    // an earlier paint.
    m_drawn.clear();
    Render::ePipeline* pipeline = context.GetRenderContext();
    if (!pipeline)
        return;
    // The labels hold plain unit pointers, so they are rebuilt for each paint and used only within
    // it.
    DamageReport::BuildLabels(&ShownToPlayer, m_labels);
    const std::vector<DamageReport::eLabel>& labels = m_labels;
    const int32_t now = eQuantControl::Instance().GetGameTime();
    const Vector3 eye = Render::CurrentCamera ? Render::CurrentCamera->GetEye() : Vector3();
    int index = 0;
    for (const DamageReport::eLabel& label : labels) {
        Vector3 at = label.unit->GetPosition();
        // The label climbs 5 units per second from its group's creation: after 2000 milliseconds
        // it stands 10 units higher.
        at.z += UnitHeight(*label.unit) + 5.0f * float(now - label.created) / 1000.0f;
        const float alpha = DamageReport::LabelAlpha(label.expiry, now);
        const float scale = DamageReport::LabelScale((at - eye).Length());
        // One cached label per group: labels of one frame are drawn after
        // the paint, so a shared one would show the last group's text only.
        TextRender::Select(this, index++);
        TextRender::SetText(label.text);
        TextRender::DrawAt(pipeline, at, kLayerInfo, kAlignment, alpha, scale);
        m_drawn.push_back({label.text, alpha, scale, at.z});
    }
}

} // namespace GameControl
