#include "ai/humans/eHuman.h"

#include "units/sensing/eActorVision.h"
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eOrderClasses.h"
#include "ai/eFsmHandlers.h"
#include "ai/humans/eHumanBoarding.h"
#include "ai/humans/eHumanBreeds.h"
#include "ai/orders/eItemOrders.h"
#include "ai/orders/eOrderEmit.h"
#include "ai/humans/eUnitBrain.h"
#include "core/eDebugStack.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eDDAString.h"
#include "core/eQuantControl.h"
#include "units/extenders/eVitalityExtender.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "units/damage/eFireEffect.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eFootServices.h"
#include "units/inventory/eInventoryServices.h"

#include <cmath>

namespace {

Entity::eEntityType g_humanType;

constexpr int32_t KwCover = 347;
eSDLKeyword* g_humanKeywords = nullptr;
eSDLKeyword g_coverKeyword;

} // namespace

Actor::eCover& eHuman::EnsureCover()
{
    if (!GetCover().IsPresent())
        SetCover(new Actor::eCover(this));
    return GetCover();
}

void eHuman::Refresh()
{
    if (!IsRaw())
        EnsureCover();
    eActor::Refresh();
}

void eHuman::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase >= 0) {
        bool ours = false;
        {
            const eSDLKeywordScope scope(reader, g_humanKeywords);
            if (reader.Peek(SDL::kKeyword)) {
                if (reader.ReadKeyword() == KwCover)
                    ours = true;
                else
                    reader.UngetToken();
            }
        }
        if (ours) {
            EnsureCover().Load(reader);
            return;
        }
    }
    eActor::LoadBlock(phase, reader);
}

void eHuman::Save(eSDLWriter& writer, int mode)
{
    eActor::Save(writer, mode);
    if (!GetCover().IsPresent() || GetCover().place.cover_class == 0)
        return;
    writer.PushKeywords(g_humanKeywords);
    writer.OpenBlock(KwCover);
    GetCover().Save(writer, mode);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.PopKeywords();
}

eHuman::eHuman()
{
    m_kind |= KindHuman;
}

eEntity* eHuman::Create()
{
    return new eHuman();
}

eResource* eHuman::CopyFrom(const eResource& source, int flags)
{
    eActor::CopyFrom(source, flags);
    if (const eHuman* from = dynamic_cast<const eHuman*>(&source)) {
        m_breedName = from->m_breedName;
        m_breed = from->m_breed;
        m_model = from->m_model;
        m_modelOptions = from->m_modelOptions;
        m_abilities = from->m_abilities;
        m_skin = from->m_skin;
        m_stealth = from->m_stealth;
    }
    return this;
}

void eHuman::Describe()
{
    eActor::Describe();
    eTag breed = m_breedName;
    if (DDA::PropertyTag("breed", breed))
        AssignBreedName(breed);
    DDA::PropertyString("name", m_name);
    DDA::PropertyString("skin", m_skin);
    DDA::PropertyBool("stealth", m_stealth);
}

void eHuman::AssignBreedName(const eTag& name)
{
    m_breedName = name;
    m_breed = nullptr;
    if (name.IsEmpty())
        return;
    Human::eBreeds& breeds = Human::Breeds();
    DDA::eInlineString text;
    text.Assign(name.CStr());
    const int found = breeds.FindItem(text);
    if (found >= 0)
        m_breed = breeds.Item(size_t(found));
}

std::string eHuman::GetPortraitPath() const
{
    return Human::kDefaultPortrait;
}

void eHuman::SetModel(const eTag& model, int options)
{
    Core::eDebugStack::Get()->PushText((Core::format("human: %s") % model.CStr()).str());
    m_model = model;
    m_modelOptions = options;
    Core::eDebugStack::Get()->Pop();
}

void eHuman::ThrowOnGround()
{
    if (Human::eFsmHandler* handler = Human::eFsmHandler::OfEntity(*this))
        handler->SetFlag(Human::eFsmHandler::FlagOnGround);
    SetTransform(nullptr, nullptr);
}

void eHuman::ArmKnockDown(const Vector3& position, int32_t getUpTime)
{
    m_knockPosition = position;
    m_getUpTime = getUpTime;
    m_knockDownArmed = true;
    m_humanFlags &= ~uint32_t(FlagLyingKnockedDown);
    UpdateQuantState();
}

void eHuman::StandUp(bool force)
{
    m_humanFlags &= ~uint32_t(FlagLyingKnockedDown);
    m_knockDownArmed = false;
    m_getUpTime = 0;
    UpdateQuantState();
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(this);
    if (!force && vitality && vitality->IsDying())
        return;
    if (vitality)
        vitality->SetSenseless(false, false);
    if (Actor::eBrain* brain = GetBrain())
        if (brain->GetRootState())
            brain->Broadcast(Actor::eBrainEvent{kBrainStoodUp, 0, 0});
}

bool eHuman::WantsQuant()
{
    if (eActor::WantsQuant())
        return true;
    // A dead human does not get up.
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(this);
    return m_knockDownArmed && !IsFinalized() && !(vitality && vitality->IsDead());
}

void eHuman::QuantOwn()
{
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(this);
    if (!m_knockDownArmed || (vitality && vitality->IsDead()))
        return;
    if (HasFsm()) {
        static const eTag keep("keep-knock-down");
        Actor::eFsm& fsm = GetFsm();
        const bool active = fsm.GetRequestStatus(keep) >= 2;
        fsm.StopRequest(keep);
        if (active)
            m_humanFlags |= FlagLyingKnockedDown;
    }
    if (eQuantControl::Instance().GetGameTime() >= m_getUpTime)
        StandUp(false);
}

namespace Human {

bool eAbilities::Query(int kind, const eHuman& human, eParams_Avoidance& out) const
{
    (void)human;
    out = eParams_Avoidance();
    if (kind != KindAvoidance || !m_avoidance)
        return false;
    out = *m_avoidance;
    return true;
}

namespace {

// The factor of an ability with one factor, 1 when the human lacks it.
template <class Params>
bool QueryFactor(int kind, int wanted, const std::optional<float>& factor, Params& out)
{
    out.factor = 1.0f;
    if (kind != wanted || !factor)
        return false;
    out.factor = *factor;
    return true;
}

template <class Params> float ApplyFactorAbility(int kind, const eActor& actor, float value)
{
    const eHuman* human = actor.GetKind() & eEntity::KindHuman ? static_cast<const eHuman*>(&actor) : nullptr;
    Params params;
    if (human && human->GetAbilities().Query(kind, *human, params))
        value *= params.factor;
    return value;
}

} // namespace

bool eAbilities::Query(int kind, const eHuman& human, eParams_Health& out) const
{
    (void)human;
    return QueryFactor(kind, KindHealth, m_health, out);
}

bool eAbilities::Query(int kind, const eHuman& human, eParams_Power& out) const
{
    (void)human;
    return QueryFactor(kind, KindPower, m_power, out);
}

bool eAbilities::Query(int kind, const eHuman& human, eParams_Speed& out) const
{
    (void)human;
    return QueryFactor(kind, KindSpeed, m_speed, out);
}

float SpeedAbilityFactor(const eActor& actor)
{
    return ApplyFactorAbility<eParams_Speed>(eAbilities::KindSpeed, actor, 1.0f);
}

float ApplyHealthAbility(const eActor& actor, float value)
{
    return ApplyFactorAbility<eParams_Health>(eAbilities::KindHealth, actor, value);
}

float ApplyPowerAbility(const eActor& actor, float value)
{
    return ApplyFactorAbility<eParams_Power>(eAbilities::KindPower, actor, value);
}

uint32_t KillFlagByName(const std::string& name)
{
    static const struct
    {
        const char* name;
        uint32_t bit;
    } kNames[] = {{"pistol", KillPistol}, {"smg", KillSmg},     {"mgun", KillMgun},   {"rifle", KillRifle},
                  {"piercing", KillPiercing}, {"blast", KillBlast}, {"front", KillFront}, {"back", KillBack},
                  {"go", KillGo},         {"run", KillRun}};
    for (const auto& entry : kNames)
        if (name == entry.name)
            return entry.bit;
    return 0;
}

void KnockDown(eHuman& human, float seconds)
{
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&human);
    if (vitality && (vitality->IsDead() || vitality->IsSenseless()))
        return;
    if (!std::isfinite(seconds) || seconds < 0.0f)
        seconds = 0.0f;
    // Milliseconds, held short of the clock's end.
    const double until = double(eQuantControl::Instance().GetGameTime()) + std::min(double(seconds) * 1000.0, 2.0e9);
    human.ArmKnockDown(human.GetPosition(), int32_t(std::min(until, 2147483647.0)));
    Actor::eFsm& fsm = human.GetFsm();
    if (seconds > 0.0f) {
        fsm.Request(Actor::Fsm::KindJob, eTag("knock-down"), Actor::Fsm::ChainInside, "none");
        if (vitality)
            vitality->SetSenseless(true, false);
    } else {
        fsm.Request(Actor::Fsm::KindJob, eTag("kick"), Actor::Fsm::ChainInside, "none");
        fsm.Request(Actor::Fsm::KindJob, eTag("stop-move"), Actor::Fsm::ChainInside, "none");
    }
}

namespace {

eStuff** RememberedHandStuff(eGameEntity& entity)
{
    eHuman* human = dynamic_cast<eHuman*>(&entity);
    return human ? &human->rememberedHandStuff : nullptr;
}

// The "fire" value of the human's avoidance ability, 0 without one.
float FireAvoidance(const eGameEntity& entity)
{
    const eHuman* human = dynamic_cast<const eHuman*>(&entity);
    Human::eParams_Avoidance avoidance;
    if (!human || !human->GetAbilities().Query(Human::eAbilities::KindAvoidance, *human, avoidance))
        return 0.0f;
    return avoidance.fire;
}

// What the eyes of others read of a soldier.
bool StealthOf(const eActor& actor)
{
    const eHuman* human = dynamic_cast<const eHuman*>(&actor);
    return human && human->IsStealthMode();
}
const std::string* SkinOf(const eActor& actor)
{
    const eHuman* human = dynamic_cast<const eHuman*>(&actor);
    return human ? &human->GetSkin() : nullptr;
}

std::string HumanName(const eEntity& entity)
{
    const eHuman* human = dynamic_cast<const eHuman*>(&entity);
    return human ? human->GetName() : std::string();
}

} // namespace

void RegisterHumanModule()
{
    Entity::RegisterEntityType(g_humanType, "human", &eHuman::Create);
    if (!g_humanKeywords)
        eSDLKeyword::Register(g_coverKeyword, g_humanKeywords, "Cover", KwCover);
    Entity::EntityServices().humanName = &HumanName;
    Inventory::InventoryServices().rememberedHandStuff = &RememberedHandStuff;
    Inventory::InventoryServices().putOnOrder = &Order::ePutOn::Create;
    Damage::FireServices().fireAvoidance = &FireAvoidance;
    Actor::VitalityServices().healthAbility = &ApplyHealthAbility;
    Actor::VitalityServices().powerAbility = &ApplyPowerAbility;
    Actor::FootServices().speedFactor = &SpeedAbilityFactor;
    Actor::RegisterBrainKinds();
    Order::RegisterOrderClasses();
    InstallBoardingServices();
    Actor::Vision::HumanServices().stealth = &StealthOf;
    Actor::Vision::HumanServices().skin = &SkinOf;
}

void ReleaseHumanModule()
{
    eSDLKeyword::Release(g_humanKeywords);
    Entity::EntityServices().humanName = nullptr;
    Inventory::InventoryServices().rememberedHandStuff = nullptr;
    Inventory::InventoryServices().putOnOrder = nullptr;
    Damage::FireServices().fireAvoidance = nullptr;
    Actor::VitalityServices() = Actor::eVitalityServices();
    Actor::FootServices() = Actor::eFootServices();
    Actor::ReleaseBrainKinds();
    RemoveBoardingServices();
    Actor::Vision::HumanServices() = Actor::Vision::eHumanServices();
}

} // namespace Human
