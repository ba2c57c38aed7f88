// The actor actions whose whole effect is one change or call on a unit or
// one of its parts: killing, the chassis and weapon places, damage
// reports, the inventory, talk, the stored damage cause, able flags, lying
// down and knock-downs, manual control, kill flags, orders, movement,
// operatability, smoking, the player and the towed trailer.
#include "ai/interaction/eIA_Actor.h"

#include "ai/humans/eHumanFsmHandler.h"
#include "ai/humans/eHuman.h"
#include "ai/interaction/eIA_Crew.h"
#include "ai/interaction/eIA_HealthDamage.h"
#include "ai/interaction/eIA_ThrowHuman.h"
#include "core/eFloatSpread.h"
#include "core/eReferenced.h"
#include "data/eSDLReader.h"
#include "units/extenders/eVitalityExtender.h"
#include "ai/eCannonExtender.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "entity/eMovementMode.h"
#include "entity/physics/ePlacement.h"
#include "entity/eStatsCause.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"
#include "units/extenders/eStuffExtender.h"
#include "units/actor/eGameControlServices.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"

#include <string>
#include <vector>

namespace Interaction {

namespace {

// Passed with the line number to RaiseError, so a data error names the place that raised it.
constexpr const char* kSource = "eIA_Actor";

// ---- any entity

class eAction_DamageReport : public eAction
{
public:
    // The entity is cast here because this action takes any entity: one that is no actor, or an
    // unset report service, makes it do nothing.
    void Execute(eInfo& info) override
    {
        eActor* actor = eActor::Cast(info.entity);
        auto post = Actor::ControlServices().postDamageReport;
        if (actor && post)
            post(*actor, m_key, m_text);
    }
    void Load(eSDLReader& reader) override
    {
        // The key comes before the text in the data; the order of the two reads is the format.
        m_key = eTag(reader.ReadString());
        m_text = reader.ReadString();
    }

private:
    eTag m_key;
    std::string m_text;
};

// The item the entity stands for goes off: each damage effect of its kind,
// at the entity, along the event's direction (straight up without one), or
// along its flight while it is under simulation. The effects take a unit
// direction (a shaped charge fires at a fixed speed along it): the flight's
// velocity is normalised, and one at rest keeps the event's direction.
class eAction_StuffDetonate : public eAction
{
public:
    // The item's own detonation: once only, however many ask in one quant.
    void Execute(eInfo& info) override
    {
        Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(info.entity);
        if (!stuff || !stuff->GetItem())
            return;
        // A vector too short (or no number) to give a direction normalises to up.
        Vector3 direction(0.0f, 0.0f, 1.0f);
        // Without the direction bit the field is not read and the upward default stands.
        if (info.Has(eInfo::BitDirection))
            Vector3::NormalizeFrom(direction, info.direction);
        stuff->Detonate(direction);
    }
};

// ---- actors

class eAction_Die : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override
    {
        // With impregnability 2 the action has no effect; with any other value an actor that has a
        // vitality extender is killed.
        if (actor.GetImpregnability() == 2)
            return;
        if (Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&actor))
            vitality->Kill();
    }
};

// Sets the chassis broken or working. The data says whether it works and SetBroken wants the
// opposite, hence the negation; an actor without a chassis is passed over.
class eChassisWork : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override
    {
        Actor::eChassis& chassis = actor.GetChassis();
        if (chassis.IsPresent())
            chassis.SetBroken(!m_works);
    }
    void Load(eSDLReader& reader) override { m_works = reader.ReadOptionalBool(); }

private:
    bool m_works = false;
};

// Switches one weapon place on or off. The place is looked up by its tag at each execution,
// because the same action can meet actors with different places; an actor lacking the place is
// left as it is.
class eWeaponWork : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override
    {
        Actor::Weapon::eWeaponry& weaponry = actor.GetWeaponry();
        if (Actor::Weapon::ePlace* place = weaponry.FindWeaponPlace(m_place))
            weaponry.SetPlaceWorking(*place, m_works);
    }
    void Load(eSDLReader& reader) override
    {
        m_place = eTag(reader.ReadString());
        m_works = reader.ReadOptionalBool();
    }

private:
    eTag m_place;
    bool m_works = false;
};

// Empties the actor's box and its fuel bag. The two halves are independent: the fuel goes even
// when the box service is unset or the actor has no box.
class eClearInventory : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override
    {
        if (auto boxOf = Inventory::InventoryServices().box)
            if (Inventory::eBox* box = boxOf(actor)) {
                // Keep this ahead of ReleaseAll, so that the items are spread while the box still
                // holds them.
                box->SpreadItems();
                box->ReleaseAll();
            }
        // Consumes exactly what remains: a bag with 40 left is asked for 40.
        if (Actor::eFuelBag* fuel = actor.GetChassis().GetFuelBag())
            fuel->Consume(fuel->remain);
    }
};

// Makes the actor say a phrase; the phrase is kept as the text read from the data and handed over
// at execution.
class eTalk : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override { Actor::SayPhrase(&actor, m_phrase); }
    void Load(eSDLReader& reader) override { m_phrase = reader.ReadString(); }

private:
    std::string m_phrase;
};

// Sets a list of able flags. Names are turned into indices while loading, so execution only walks
// the list. Entries apply in reading order, and a flag listed twice is set twice, the later value
// last.
class eAble : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override
    {
        for (const eEntry& entry : m_entries)
            actor.SetAbleFlag(entry.index, entry.value);
    }
    void Load(eSDLReader& reader) override
    {
        // Names may be bare or quoted, each with its own optional bool. The list ends at the first
        // token that is neither, so an empty list is accepted and does nothing.
        while (reader.Peek(SDL::kIdentifier) || reader.Peek(SDL::kString)) {
            reader.ReadToken(0);
            // The flag must be registered before the data is read: "burning", for one, is known
            // only after RegisterBrainKinds has run.
            const int32_t index = eActor::FindAbleFlag(eTag(reader.CurrentLexer().Text()));
            if (index < 0)
                reader.RaiseError(kSource, __LINE__, "invalid ability");
            m_entries.push_back({index, reader.ReadOptionalBool()});
        }
    }

    struct eEntry
    {
        int32_t index;
        bool value;
    };
    const std::vector<eEntry>& Entries() const { return m_entries; }

private:
    std::vector<eEntry> m_entries;
};

// Ends manual control of the actor through its own release call; there is nothing to load.
class eAction_ResetManualControl : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override { actor.ReleaseManual(); }
};

// Resets the brain with the reset kind that unlink_trailer uses too; an actor without a brain is
// passed over.
class eAction_DropOrders : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override
    {
        if (Actor::eBrain* brain = actor.GetBrain())
            brain->Reset(Actor::eBrain::kResetForActions);
    }
};

// Limits the movement mode of the actor's chassis. The name is resolved while loading, so a wrong
// one is reported with its place in the data and not when the action runs.
class eAction_MovementLimit : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override
    {
        Actor::eChassis& chassis = actor.GetChassis();
        if (chassis.IsPresent())
            chassis.SetMovementModeLimit(m_mode);
    }
    void Load(eSDLReader& reader) override
    {
        m_mode = Actor::MovementModeByName(reader.ReadIdentifier(true));
        // MovementNone doubles as the lookup's answer for an unknown name, so the data cannot ask
        // for it.
        if (m_mode == Actor::MovementNone)
            reader.RaiseError(kSource, __LINE__, "Invalid movement mode");
    }

private:
    Actor::eMovementMode m_mode = Actor::MovementNone;
};

// Works like eAction_MovementLimit, but sets the movement type instead of a limit on the mode.
class eAction_MovementType : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override
    {
        Actor::eChassis& chassis = actor.GetChassis();
        if (chassis.IsPresent())
            chassis.SetMovementType(m_type);
    }
    void Load(eSDLReader& reader) override
    {
        m_type = Actor::MovementTypeByName(reader.ReadIdentifier(true));
        if (m_type == Actor::MovementTypeNone)
            reader.RaiseError(kSource, __LINE__, "Invalid movement type");
    }

private:
    Actor::eMovementType m_type = Actor::MovementTypeNone;
};

// Stores the loaded bool in the actor's auto-operatable setting.
class eAction_AutoOperatable : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override { actor.SetAutoOperatable(m_value); }
    void Load(eSDLReader& reader) override { m_value = reader.ReadOptionalBool(); }

private:
    bool m_value = false;
};

// Hands the actor to another player. The setter used acts only on a real difference, so repeating
// the action with the same player changes nothing.
class eAction_Player : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override { actor.SetPlayerIfDifferent(m_player); }
    // A number outside the players is taken as none, with the reader's warning.
    void Load(eSDLReader& reader) override { m_player = Scene::ReadPlayerNumber(reader); }

private:
    // Until Load has run, the action stands for no player.
    uint8_t m_player = eActor::kNoPlayer;
};

// The towed entity is let go where it stands and its gun set to fire; the
// actor's orders go in every case (its route took the trailer along).
class eAction_UnlinkTrailer : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo&, eActor& actor) override
    {
        // Holds a reference to the actor to the end of the method, since its brain is still used
        // after the unlinking.
        eRefPtr<eGameEntity> held(&actor);
        if (eGameEntity* found = actor.GetPlaceLink().FindLinkedByPlaceKind()) {
            // The link may have been what kept the trailer; this reference lets the calls after
            // Unlink use it.
            eRefPtr<eGameEntity> trailer(found);
            Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(found);
            found->GetPlaceLink().Unlink();
            found->SetTransform(nullptr, nullptr);
            // A gun already in the fire state is not set to it a second time.
            if (cannon && cannon->GetState() != Entity::eCannonExtender::StateFire)
                cannon->SetState(Entity::eCannonExtender::StateFire);
        }
        if (Actor::eBrain* brain = actor.GetBrain())
            brain->Reset(Actor::eBrain::kResetForActions);
    }
};

// ---- game entities

class eAttackSave : public eActionFor<eGameEntity>
{
public:
    // The entity's address serves as the key of the saved attack. It means something only while
    // this object lives, so it must not be written out or kept beyond that.
    void ExecuteFor(eInfo&, eGameEntity& entity) override
    {
        if (auto save = Scene::Stats::StatsServices().saveAttack)
            save(reinterpret_cast<uintptr_t>(&entity));
    }
};

// Counterpart of eAttackSave: it passes the address as the key in the same way, so it finds an
// attack only if both actions run on the same entity. An unset service makes either a no-op.
class eAttackLoad : public eActionFor<eGameEntity>
{
public:
    void ExecuteFor(eInfo&, eGameEntity& entity) override
    {
        if (auto load = Scene::Stats::StatsServices().loadAttack)
            load(reinterpret_cast<uintptr_t>(&entity));
    }
};

// ---- humans

class eAction_ThrowOnGround : public eActionFor<eHuman>
{
public:
    void ExecuteFor(eInfo&, eHuman& human) override { human.ThrowOnGround(); }
};

// Knocks a soldier down for a time drawn afresh from the loaded spread at each execution, so one
// action can give different durations.
class eKnockDown : public eActionFor<eHuman>
{
public:
    void ExecuteFor(eInfo&, eHuman& human) override
    {
        // Keeps the soldier alive across the message, whose handling could otherwise drop the last
        // reference before KnockDown uses him.
        eRefPtr<eGameEntity> held(&human);
        human.SendMessage(eHuman::MsgHitReaction, 3, 0);
        Human::KnockDown(human, m_duration.Draw());
    }
    void Load(eSDLReader& reader) override { m_duration.Read(reader); }

private:
    eFloatSpread m_duration;
};

// Changes the soldier's kill flags. A mask of 0, from an empty list or one ending in "reset",
// clears his flags; any other mask is added to those he has.
class eAction_KillFlags : public eActionFor<eHuman>
{
public:
    void ExecuteFor(eInfo&, eHuman& human) override
    {
        if (m_flags == 0)
            human.SetKillFlags(0);
        else
            human.AddKillFlags(m_flags);
    }
    void Load(eSDLReader& reader) override
    {
        while (reader.Peek(SDL::kIdentifier)) {
            const std::string& word = reader.ReadIdentifier(true);
            // Forgets the words read so far, not those that follow: two flags with "reset" between
            // them leave only the second one's bit.
            if (word == "reset") {
                m_flags = 0;
                continue;
            }
            // No bit means an unknown name, which is a data error and not an empty flag.
            const uint32_t bit = Human::KillFlagByName(word);
            if (!bit)
                reader.RaiseError(kSource, __LINE__, "Invalid human kill flags");
            m_flags |= bit;
        }
    }

private:
    uint32_t m_flags = 0;
};

// Makes the soldier smoke by way of his state handler: the action only arms the handler's idle for
// now and leaves the rest to it. A soldier without a handler is passed over.
class eAction_Smoke : public eActionFor<eHuman>
{
public:
    void ExecuteFor(eInfo&, eHuman& human) override
    {
        if (Human::eFsmHandler* handler = Human::eFsmHandler::OfEntity(human))
            handler->ArmIdleNow();
    }
};

// The rows in registration order.
ActionRegistration g_rows[] = {
    {"component", &MakeAction<eAction_CurrentComponent>},
    {"components", &MakeAction<eAction_Components>},
    {"damage_report", &MakeAction<eAction_DamageReport>},
    {"take_off", &MakeAction<eAction_TakeOff>},
    {"stuff_detonate", &MakeAction<eAction_StuffDetonate>},
    {"spawn_human", &MakeAction<eAction_SpawnHuman>},
    {"die", &MakeAction<eAction_Die>},
    {"health_damage_pierce", &MakeAction<eHealthDamagePierce>},
    {"health_damage_blast", &MakeAction<eHealthDamageBlast>},
    {"health_damage_count", &MakeAction<eHealthDamageCount>},
    {"health_damage_blow", &MakeAction<eHealthDamageBlow>},
    {"health_damage_crush", &MakeAction<eHealthDamageCrush>},
    {"chassis_work", &MakeAction<eChassisWork>},
    {"weapon_work", &MakeAction<eWeaponWork>},
    {"crew_enable", &MakeAction<eCrewEnable>},
    {"kill_crew", &MakeAction<eKillCrew>},
    {"clear_inventory", &MakeAction<eClearInventory>},
    {"talk", &MakeAction<eTalk>},
    {"attack_save", &MakeAction<eAttackSave>},
    {"attack_load", &MakeAction<eAttackLoad>},
    {"able", &MakeAction<eAble>},
    {"throw_off", &MakeAction<eAction_ThrowOff>},
    {"crew_throw_off", &MakeAction<eAction_CrewThrowOff>},
    {"throw_on_ground", &MakeAction<eAction_ThrowOnGround>},
    {"knockdown", &MakeAction<eKnockDown>},
    {"reset_manual_control", &MakeAction<eAction_ResetManualControl>},
    {"kill_flags", &MakeAction<eAction_KillFlags>},
    {"drop_orders", &MakeAction<eAction_DropOrders>},
    {"movement_limit", &MakeAction<eAction_MovementLimit>},
    {"movement_type", &MakeAction<eAction_MovementType>},
    {"animate_place", &MakeAction<eAction_AnimatePlace>},
    {"auto_operatable", &MakeAction<eAction_AutoOperatable>},
    {"smoke", &MakeAction<eAction_Smoke>},
    {"get_off", &MakeAction<eAction_GetOff>},
    {"crew_emit", &MakeAction<eAction_CrewEmit>},
    {"player", &MakeAction<eAction_Player>},
    {"unlink_trailer", &MakeAction<eAction_UnlinkTrailer>},
};

} // namespace

// Registers the health damage part first, then each row of the table in order. The rows are handed
// over by reference from a static array, so they stay in place after this call; a new action needs
// its row there to be found by name.
void RegisterActorActions()
{
    RegisterHealthDamage();
    for (ActionRegistration& row : g_rows)
        RegisterAction(row);
}

} // namespace Interaction
