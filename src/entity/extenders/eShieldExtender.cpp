/*
 * Keeps one stored switch and pushes it onto the owner's volumes and bone named "shield". A
 * refresh first binds the extender to the "cut_parts" event in the owner's interaction handler and
 * then applies the switch; when that event arrives, it is applied again. Neither changes the
 * switch itself: that is done by the text, the property, SetOn or a copy.
 */
#include "entity/extenders/eShieldExtender.h"

#include "data/eDDABinders.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityFunctions.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eVolume.h"

#include <string>

namespace Entity {

namespace {

constexpr const char* kSource = "eShieldExtender";

const eTag& ShieldName()
{
    static const eTag name("shield");
    return name;
}

} // namespace

eShieldExtender::eShieldExtender()
{
    m_flags |= (1u << eGameEntity::EventRefresh) | FlagSaved | FlagDescribed;
}

eShieldExtender::~eShieldExtender() = default;

eResource* eShieldExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    // m_bound is not copied: a binding belongs to the handler of one owner, and a copy makes its
    // own at its first refresh.
    if (const eShieldExtender* from = dynamic_cast<const eShieldExtender*>(&source)) {
        m_cutPartsEvent = from->m_cutPartsEvent;
        m_on = from->m_on;
        m_noBlast = from->m_noBlast;
    }
    return this;
}

void eShieldExtender::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0)
        return;
    if (!reader.Peek(SDL::kIdentifier))
        reader.RaiseError(kSource, __LINE__, "unexpected token");
    // One word per call, so several blocks add up: the last "on" or "off" wins, and no word takes
    // "no_blast" back.
    const std::string word = reader.ReadIdentifier();
    if (word == "on")
        m_on = true;
    else if (word == "off")
        m_on = false;
    else if (word == "no_blast")
        m_noBlast = true;
    else
        reader.RaiseError(kSource, __LINE__, "unexpected token");
}

void eShieldExtender::Save(eSDLWriter& writer, const eExtender* reference)
{
    const eShieldExtender* from = dynamic_cast<const eShieldExtender*>(reference);
    // Without a reference of this type the switch is written in any case. A definition that is on
    // and a shield now off give {off}.
    if (from && from->m_on == m_on)
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(m_on ? "on" : "off");
    writer.Apply(eSDLWriter::BlockEnd);
}

void eShieldExtender::Describe()
{
    // Any assignment applies the switch, even one of the same value. Without an owner only the
    // value is kept.
    if (DDA::PropertyBool("on", m_on).Assigned() && m_owner)
        Apply();
}

void eShieldExtender::OnEvent(const eEntityEvent& event)
{
    if (event.event != uint32_t(eGameEntity::EventRefresh) || !m_owner)
        return;
    BindEvent();
    Apply();
}

void eShieldExtender::BindEvent()
{
    eGameEntity& owner = *m_owner;
    const Interaction::eEntityInfo* type = Interaction::DescriptionOf(owner);
    m_cutPartsEvent = type ? type->EffectEvent(eTag("cut_parts")) : kNoEvent;
    const uint8_t index = owner.GetExtenders().IndexOf(m_name);
    // An extender that is not in its owner's list has no index to bind, and m_bound keeps its
    // value.
    if (index == eExtenderList::kNoIndex)
        return;
    Interaction::eEntityHandler& handler = owner.EnsureInteractionHandler();
    // A refresh binds again; the old binding goes first.
    handler.UnbindExtender(index);
    handler.BindExtender(m_cutPartsEvent, index);
    m_bound = true;
}

void eShieldExtender::OnInteractionsReloaded()
{
    // Bound once by a refresh, whether or not the type had "cut_parts" then:
    // the reloaded type may have gained it, or lost it.
    if (m_owner && m_bound)
        BindEvent();
}

void eShieldExtender::OnInteraction(uint8_t id, const Interaction::eInfo&)
{
    // The first test matters when the type has no "cut_parts": m_cutPartsEvent is then 255, and an
    // id of 255 would match it.
    if (id != kNoEvent && id == m_cutPartsEvent)
        Apply();
}

void eShieldExtender::Apply()
{
    if (!m_owner)
        return;
    for (const std::unique_ptr<eVolume>& volume : m_owner->GetVolumes().Items())
        if (volume->GetName() == ShieldName())
            SetVolume(*volume, m_on);
}

void eShieldExtender::SetVolume(eVolume& volume, bool on)
{
    volume.SetState(uint16_t(volume.GetState() | eVolume::StateByExtender));
    // The bone is reached only through a volume, so an owner without a volume named "shield" keeps
    // its bone as it is.
    if (m_owner)
        SetBoneVisible(m_owner, volume.GetName(), on);
    if (on) {
        volume.SetFlag(eVolume::AbleBullet, true);
        volume.SetFlag(eVolume::AbleContact, true);
        volume.SetFlag(eVolume::AbleContactGround, true);
        // Both branches write the same five flags, so nothing of the earlier state remains after a
        // switch.
        volume.SetFlag(eVolume::AbleBlast, !m_noBlast);
        volume.SetFlag(eVolume::AbleVisible, true);
    } else {
        for (int bit : {eVolume::AbleVisible, eVolume::AbleBullet, eVolume::AbleContact, eVolume::AbleContactGround,
                        eVolume::AbleBlast})
            volume.SetFlag(bit, false);
    }
}

namespace {
eExtenderRegistration g_shieldKind;
} // namespace

void RegisterShieldExtender()
{
    RegisterExtender(g_shieldKind, "shield", []() -> eExtender* { return new eShieldExtender(); });
}

} // namespace Entity
