/*
 * Keeps a list of named lamps, each with an on and a broken flag, and makes the owner's bones,
 * views and volumes follow them. The owner's refresh event leads to Setup, which checks the glass
 * bones, binds interaction numbers and, the first time only, attaches the views. Interactions and
 * property edits then change the flags, and Refresh derives everything visible from them anew.
 * Night and the owner's operatable state are not stored but asked for at each refresh, so events
 * about them need only call Refresh.
 */
#include "entity/extenders/eLightExtender.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntitySpawn.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "data/eSDLText.h"

#include <algorithm>
#include <iterator>

namespace Entity {

namespace {

constexpr const char* kSource = "eEntityLightExtender";

// The lamp's name is a plain suffix: lamp "2" uses the bones lamp_light_point2, lamp_light_spot2
// and lamp_glass2 and the volume lamp2. Model, volumes and text have to agree on it.
std::string PointBone(const std::string& lamp) { return "lamp_light_point" + lamp; }
std::string SpotBone(const std::string& lamp) { return "lamp_light_spot" + lamp; }
std::string GlassBone(const std::string& lamp) { return "lamp_glass" + lamp; }
std::string VolumeName(const std::string& lamp) { return "lamp" + lamp; }

// Definition names are looked up normalised: lower case, forward slashes.
std::string DefinitionName(const std::string& name)
{
    return SDL::NormalisePath(name);
}

// Accepts a keyword token as well as an identifier, so a word the lexer has registered as a
// keyword can still be used here.
void ReadWord(eSDLReader& reader, std::string& word)
{
    if (!reader.Peek(SDL::kIdentifier) && !reader.Peek(SDL::kKeyword))
        reader.RaiseError(kSource, __LINE__, "unexpected token");
    word = reader.ReadIdentifier();
}

void WriteBlock(eSDLWriter& writer, const char* keyword, const std::string& text)
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(keyword);
    writer.WriteString(text);
    writer.Apply(eSDLWriter::BlockEnd);
}

} // namespace

eLightExtender::eLightExtender()
{
    m_flags |= (1u << 0) | FlagSaved | FlagDescribed;
}

eLightExtender::eLightExtender(ePlain plain)
    : eExtender(plain)
{
}

eLightExtender::~eLightExtender() = default;

eResource* eLightExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eLightExtender* from = dynamic_cast<const eLightExtender*>(&source)) {
        // Only what the text defines is copied. m_setUp and m_events stay the target's own, since
        // bindings and attached views belong to one owner.
        m_lamps = from->m_lamps;
        m_lightEffect = from->m_lightEffect;
        m_breakEffect = from->m_breakEffect;
        m_checkOperatable = from->m_checkOperatable;
    }
    return this;
}

// The pointer goes into m_lamps, so adding a lamp invalidates it. Null when no lamp has the name.
eLightExtender::eLamp* eLightExtender::FindLamp(const std::string& name)
{
    for (eLamp& lamp : m_lamps)
        if (lamp.name == name)
            return &lamp;
    return nullptr;
}

// ---- text

void eLightExtender::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0)
        return;
    std::string keyword;
    ReadWord(reader, keyword);
    if (keyword == "lamp") {
        const std::string name = reader.ReadString();
        // A repeated name changes the lamp already there instead of adding a second one. For
        // example, a block "1" with off followed by a block "1" with broken leaves one lamp that
        // is both off and broken.
        eLamp* lamp = FindLamp(name);
        if (!lamp) {
            m_lamps.push_back(eLamp());
            lamp = &m_lamps.back();
            lamp->name = name;
        }
        std::string word;
        // Words may come in any order and the last of a pair wins. A block with only a name is
        // valid and keeps the lamp's current flags.
        while (!reader.Peek(SDL::kBlockEnd)) {
            ReadWord(reader, word);
            if (word == "on" || word == "off")
                lamp->on = word == "on";
            else if (word == "work" || word == "broken")
                lamp->broken = word == "broken";
            else
                reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
    } else if (keyword == "lightfx") {
        m_lightEffect = reader.ReadString();
    } else if (keyword == "breakfx") {
        m_breakEffect = reader.ReadString();
    } else if (keyword == "check_operatable") {
        m_checkOperatable = true;
    } else {
        reader.RaiseError(kSource, __LINE__, "unexpected token");
    }
}

void eLightExtender::Save(eSDLWriter& writer, const eExtender* reference)
{
    // A null reference, or one of another type, gives null here, and the light effect is then
    // written even when empty.
    const eLightExtender* from = dynamic_cast<const eLightExtender*>(reference);
    if (!from || from->m_lightEffect != m_lightEffect)
        WriteBlock(writer, "lightfx", m_lightEffect);
    // Paired by position with the reference's lamps; a lamp it lacks
    // compares with a new lamp (on, intact).
    for (size_t i = 0; i < m_lamps.size(); ++i) {
        const eLamp& lamp = m_lamps[i];
        const eLamp base = from && i < from->m_lamps.size() ? from->m_lamps[i] : eLamp();
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("lamp");
        // The name is written even when neither flag differs. With a reference lamp that is off
        // and intact, a lamp that is off and broken is saved as its name and "broken" alone.
        writer.WriteString(lamp.name);
        if (lamp.on != base.on)
            writer.WriteWord(lamp.on ? "on" : "off");
        if (lamp.broken != base.broken)
            writer.WriteWord(lamp.broken ? "broken" : "work");
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

void eLightExtender::Describe()
{
    DDA::PropertyString("light_fx", m_lightEffect);
    bool changed = false;
    for (eLamp& lamp : m_lamps) {
        DDA::eSectionScope section{VolumeName(lamp.name).c_str()};
        if (!section)
            continue;
        // The call stands left of the || on purpose: the other way round, an earlier change would
        // short-circuit it and this property would not be described at all.
        changed = DDA::PropertyBool("on", lamp.on).Assigned() || changed;
        changed = DDA::PropertyBool("broken", lamp.broken).Assigned() || changed;
    }
    // An edit sets the flags directly, without BreakLamp, so marking a lamp broken here spawns no
    // break effect and leaves its on flag as it was.
    if (changed && m_owner)
        Refresh();
}

// ---- events

void eLightExtender::OnEvent(const eEntityEvent& event)
{
    if (event.event == eGameEntity::EventRefresh)
        Setup();
}

void eLightExtender::OnEvent(eEventMessage& message)
{
    // Night may have begun or ended with the new environment, which changes the result of IsLit
    // without any lamp flag changing.
    if (message.id == Scene::Environment::kEventEnvironmentApplied && m_owner)
        Refresh();
}

void eLightExtender::OnInteraction(uint8_t id, const Interaction::eInfo& info)
{
    // Unbound slots hold kNoEvent too. Without this test such an id would match the first unbound
    // slot and could break or switch lamps.
    if (id == kNoEvent)
        return;
    if (id == m_events[SlotBulletHit]) {
        // The name carried in the info stands in when there is no volume. A hit on "lamp2" breaks
        // lamp "2" if it is still intact.
        const eTag hit = info.volume ? info.volume->GetName() : info.volumeName;
        for (eLamp& lamp : m_lamps) {
            if (!lamp.broken && !hit.IsEmpty() && VolumeName(lamp.name) == hit.Str()) {
                BreakLamp(lamp);
                break;
            }
        }
    } else if (id == m_events[SlotBreak]) {
        BreakAll();
    } else if (id == m_events[SlotOn]) {
        SwitchAll(true);
    } else if (id == m_events[SlotOff]) {
        SwitchAll(false);
    } else if (id == m_events[SlotOperatableOn] || id == m_events[SlotOperatableOff]) {
        // Without the check_operatable option the owner's state has no part in IsLit, so there is
        // nothing to update.
        if (m_checkOperatable)
            Refresh();
    }
}

// ---- setup and refresh

void eLightExtender::Setup()
{
    if (!m_owner)
        return;
    eGameEntity& owner = *m_owner;
    eSkeleton* skeleton = owner.GetSkeleton();
    // A lamp that could never break is broken data: said now, not at the
    // first bullet in play.
    for (const eLamp& lamp : m_lamps)
        if (!skeleton || !skeleton->FindBone(eTag(GlassBone(lamp.name))))
            Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                        Core::format("Light extender : %1% bone not found in entity : %2%") %
                                            GlassBone(lamp.name) % owner.GetDefinitionName());
    // Numbers are derived and bound at every refresh: the description may
    // have arrived or moved on since the last one.
    BindEvents();
    // The refresh event can come again; repeating this part would attach the views and subscribe
    // once more each time.
    if (!m_setUp) {
        m_setUp = true;
        for (const eLamp& lamp : m_lamps) {
            if (eVolume* volume = owner.GetVolumes().FindByName(eTag(VolumeName(lamp.name)))) {
                volume->SetState(uint16_t(volume->GetState() | eVolume::StateByExtender));
                volume->SetFlags(uint16_t(1u << eVolume::AbleBullet));
            }
        }
        // Must come before the Refresh below, which starts or stops these views by name.
        AttachViews();
        Subscribe(Scene::Environment::kEventEnvironmentApplied);
    }
    Refresh();
}

void eLightExtender::BindEvents()
{
    if (!m_owner)
        return;
    eGameEntity& owner = *m_owner;
    // Cleared first, so an owner without a description ends with no events rather than with
    // numbers from an earlier one.
    std::fill(std::begin(m_events), std::end(m_events), kNoEvent);
    if (const Interaction::eEntityInfo* type = Interaction::DescriptionOf(owner)) {
        m_events[SlotBulletHit] = type->Fixed(Interaction::FixedBulletHit);
        m_events[SlotBreak] = type->EffectEvent(eTag("light_break"));
        m_events[SlotOn] = type->EffectEvent(eTag("light_on"));
        m_events[SlotOff] = type->EffectEvent(eTag("light_off"));
        m_events[SlotOperatableOn] = type->Fixed(Interaction::FixedOperatableOn);
        m_events[SlotOperatableOff] = type->Fixed(Interaction::FixedOperatableOff);
    }
    const uint8_t index = owner.GetExtenders().IndexOf(m_name);
    if (index == eExtenderList::kNoIndex)
        return;
    // Old bindings go before the early return below, so they disappear even when the new
    // description yields no events.
    if (owner.GetInteraction())
        owner.GetInteraction()->UnbindExtender(index);
    bool any = false;
    for (uint8_t id : m_events)
        any = any || id != kNoEvent;
    if (!any)
        return;
    // Reached only with at least one event to bind, so an owner without any gets no handler from
    // here.
    Interaction::eEntityHandler& handler = owner.EnsureInteractionHandler();
    for (uint8_t id : m_events)
        if (id != kNoEvent)
            handler.BindExtender(id, index);
}

void eLightExtender::OnInteractionsReloaded()
{
    // Before the first Setup there is nothing to renew, as Setup binds for itself.
    if (m_setUp)
        BindEvents();
}

// With the effect "fx/street" and a lamp "1", the shared views are fx/street_point and
// fx/street_spot under "light_view", and the lamp's own are fx/street_plafond and fx/street_dir
// under "light1". The separate names let Refresh switch one lamp without touching the others.
void eLightExtender::AttachViews()
{
    if (m_lightEffect.empty())
        return;
    const std::string& base = m_lightEffect;
    AddView(m_owner, DefinitionName(base + "_point"), eTag("light_view"), eTag("light_point"));
    AddView(m_owner, DefinitionName(base + "_spot"), eTag("light_view"), eTag("light_spot"));
    for (const eLamp& lamp : m_lamps) {
        const eTag view("light" + lamp.name);
        AddView(m_owner, DefinitionName(base + "_plafond"), view, eTag(PointBone(lamp.name)));
        AddView(m_owner, DefinitionName(base + "_dir"), view, eTag(SpotBone(lamp.name)));
    }
}

bool eLightExtender::OwnerOperatable() const
{
    if (!m_owner || !(m_owner->GetKind() & eEntity::KindActor))
        return true;
    // The service is an optional function pointer; while it is unset, actors count as operatable,
    // as owners of other kinds do.
    bool (*nonOperatable)(const eGameEntity&) = Interaction::InteractionServices().nonOperatableActor;
    return !nonOperatable || !nonOperatable(*m_owner);
}

bool eLightExtender::IsLit(const eLamp& lamp) const
{
    // The on flag is a wish, not the visible result: a lamp left on stays dark by day and lights
    // again at the next refresh by night.
    return Scene::Environment::IsNight() && (!m_checkOperatable || OwnerOperatable()) && lamp.on && !lamp.broken;
}

void eLightExtender::Refresh()
{
    if (!m_owner)
        return;
    eSkeleton* skeleton = m_owner->GetSkeleton();
    for (const eLamp& lamp : m_lamps) {
        const bool lit = IsLit(lamp);
        SetBoneVisible(m_owner, eTag(PointBone(lamp.name)), lit);
        SetBoneVisible(m_owner, eTag(SpotBone(lamp.name)), lit);
        // Glass depends on broken alone, so a lamp that is merely off, or dark by day, still shows
        // it.
        SetBoneVisible(m_owner, eTag(GlassBone(lamp.name)), !lamp.broken);
        if (skeleton)
            ProcessView(m_owner, lit ? ViewStart : ViewStopRestart, eTag("light" + lamp.name), eTag());
        // A broken lamp's volume stops taking bullets; an intact one takes them whether lit or
        // not.
        if (eVolume* volume = m_owner->GetVolumes().FindByName(eTag(VolumeName(lamp.name))))
            volume->SetFlag(eVolume::AbleBullet, !lamp.broken);
    }
    RefreshSharedViews();
}

void eLightExtender::RefreshSharedViews()
{
    if (!m_owner || !m_owner->GetSkeleton())
        return;
    bool any = false;
    // One lit lamp is enough: with three lamps and two broken, the shared views keep running until
    // the third goes dark.
    for (const eLamp& lamp : m_lamps)
        any = any || IsLit(lamp);
    ProcessView(m_owner, any ? ViewStart : ViewStopRestart, eTag("light_view"), eTag());
    // Runs opposite to the light: the "shadow" view shows only while no lamp is lit.
    ProcessView(m_owner, any ? ViewHide : ViewShow, eTag("shadow"), eTag());
}

bool eLightExtender::BreakLamp(eLamp& lamp)
{
    if (lamp.broken || !m_owner)
        return false;
    // The flags change before the glass is looked up, so a missing bone costs only the break
    // effect and the lamp still goes dark. Once broken is set, a second call returns false and
    // spawns nothing.
    lamp.broken = true;
    lamp.on = false;
    eSkeleton* skeleton = m_owner->GetSkeleton();
    eBone* glass = skeleton ? skeleton->FindBone(eTag(GlassBone(lamp.name))) : nullptr;
    if (!glass) {
        // Setup refused this definition; only a skeleton replaced since gets here.
        Core::LogWarning(kSource, __LINE__,
                         Core::format("Light extender : %1% bone not found in entity : %2%") % GlassBone(lamp.name) %
                             eEntity::GetDebugName(m_owner));
    } else if (!m_breakEffect.empty()) {
        eEntitySpawn(DefinitionName(m_breakEffect)).SetBone(glass, 0).Spawn();
    }
    Refresh();
    return true;
}

void eLightExtender::BreakAll()
{
    for (eLamp& lamp : m_lamps)
        BreakLamp(lamp);
    RefreshSharedViews();
}

void eLightExtender::SwitchAll(bool on)
{
    // Broken lamps take the flag as well, but IsLit keeps them dark.
    for (eLamp& lamp : m_lamps)
        lamp.on = on;
    Refresh();
}

} // namespace Entity
