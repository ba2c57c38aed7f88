// The instruction kinds of custom actions that steer their order, hand the
// unit a child order, test a condition or raise effects and speech. Each
// reads its arguments from its block in the action file; errors there are
// fatal while the file is read.
#include "game_ui/control/eCustomInstructions.h"

#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eBindOrders.h"
#include "ai/orders/eItemOrders.h"
#include "core/eErrors.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "units/actor/eActor.h"
#include "units/eActorParts.h"
#include "units/inventory/eInventoryLocation.h"

#include <cctype>
#include <memory>

namespace Interface::Action {

namespace {

constexpr const char* kSource = "eInterfaceActionInstruction";
// Distances in the action file are multiplied by this before they reach an order.
constexpr float kWorldScale = 20.0f;

// Makes keywords and instruction names case-insensitive; whatever they are compared with must
// therefore be written in lower case.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Null for a point target as well as for an entity that is not a game entity, so callers need only
// one check.
eGameEntity* TargetEntity(const eTarget& target)
{
    return target.anchor.GetKind() == eAnchor::KindEntity ? dynamic_cast<eGameEntity*>(target.anchor.GetEntity())
                                                          : nullptr;
}

// Hands the order its child; without an order nothing can wait for it.
void GiveChild(Order::eCustomActionOrder* order, eOrder* child)
{
    if (!order) {
        // The caller has given the child away, so it has to be freed here or it would leak.
        delete child;
        return;
    }
    order->SetChild(child);
}

// Accepts null so that callers can pass the unit or TargetEntity's result unchecked.
void RaiseEffect(eGameEntity* entity, const eTag& name)
{
    if (!entity)
        return;
    Interaction::eInfo info(entity);
    info.RaiseMappedEvent(name);
}

class eInstruction_reserve_hands : public eCustom::eInstruction
{
public:
    bool NeedsOrder() const override { return true; }
    bool Execute(eCustom&, Order::eCustomActionOrder* order, eActor*, const eTarget&) override
    {
        if (order)
            order->ReserveHands(true);
        return true;
    }
};

class eInstruction_unreserve_hands : public eCustom::eInstruction
{
public:
    bool NeedsOrder() const override { return true; }
    bool Execute(eCustom&, Order::eCustomActionOrder* order, eActor*, const eTarget&) override
    {
        if (order)
            order->ReserveHands(false);
        return true;
    }
};

class eInstruction_take_item : public eCustom::eInstruction
{
public:
    bool NeedsOrder() const override { return true; }
    bool Execute(eCustom& action, Order::eCustomActionOrder* order, eActor*, const eTarget&) override
    {
        GiveChild(order, Order::eTakeItem::Create(action.GetItems()));
        return true;
    }
};

class eInstruction_free_hands : public eCustom::eInstruction
{
public:
    bool NeedsOrder() const override { return true; }
    bool Execute(eCustom&, Order::eCustomActionOrder* order, eActor* unit, const eTarget&) override
    {
        // The result is kept in the order's pendingOperation, so without an order the hands are
        // not freed at all.
        if (order && unit)
            order->pendingOperation = Inventory::FreeHands(unit, false);
        return true;
    }
};

class eInstruction_disable_action_restart : public eCustom::eInstruction
{
public:
    bool NeedsOrder() const override { return true; }
    bool Execute(eCustom&, Order::eCustomActionOrder* order, eActor*, const eTarget&) override
    {
        if (order)
            order->noRestart = 1;
        return true;
    }
};

// Picks one of four bind orders from the words in its block and from the kind of target. The words
// may come in any order, and for a repeated value the last one counts.
class eInstruction_bind : public eCustom::eInstruction
{
public:
    bool NeedsOrder() const override { return true; }
    void Load(eSDLReader& reader) override
    {
        while (reader.Peek(SDL::kIdentifier)) {
            const std::string word = Lower(reader.ReadIdentifier());
            if (word == "bone")
                bone = eTag(reader.ReadString());
            else if (word == "volume") {
                // With a string, volume names a fixed volume; alone, it means the volume recorded
                // in the target when the instruction runs.
                if (reader.Peek(SDL::kString))
                    volume = eTag(reader.ReadString());
                else
                    volumeOfTarget = 1;
            } else if (word == "range")
                range = reader.ReadFloat();
            else if (word == "tolerance")
                tolerance = reader.ReadFloat();
            else if (word == "tries")
                tries = reader.ReadInteger();
            else if (word == "hand")
                hand = 1;
            else
                reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
    }
    // The first matching case wins: hand or no entity, then bone, then named volume, then the
    // target's volume, then a tight bind. So a bone given together with hand is ignored, and so is
    // a bone when the target is a point.
    bool Execute(eCustom&, Order::eCustomActionOrder* order, eActor*, const eTarget& target) override
    {
        eEntity* entity = target.anchor.GetKind() == eAnchor::KindEntity ? target.anchor.GetEntity() : nullptr;
        eOrder* child = nullptr;
        // Works from the target point alone, which is why it also serves targets without an
        // entity. It is the only case that uses tolerance: range 2 and tolerance 0.5 become 40 and
        // 10.
        if (!entity || hand)
            child = Order::eBindHand::Create(target.anchor.GetPoint(), range * kWorldScale, tolerance * kWorldScale);
        else if (!bone.IsEmpty())
            child = Order::eBindBone::Create(entity, bone);
        else if (!volume.IsEmpty())
            child = Order::eBindVolume::Create(entity, volume);
        else if (volumeOfTarget)
            child = Order::eBindVolume::Create(entity, target.anchor.GetVolumeName());
        else
            child = Order::eBindTight::Create(entity, 1, range * kWorldScale);
        // Zero, the default, leaves the order's own retry count as it is.
        if (child && tries > 0)
            child->SetRetryCount(tries);
        if (child)
            GiveChild(order, child);
        return true;
    }

    eTag bone;
    eTag volume;
    float range = 0.0f;
    float tolerance = 0.0f;
    uint8_t volumeOfTarget = 0;
    uint8_t hand = 0;
    int32_t tries = 0;
};

class eInstruction_fsm_request : public eNamedInstruction
{
public:
    bool NeedsOrder() const override { return true; }
    bool Execute(eCustom&, Order::eCustomActionOrder* order, eActor*, const eTarget&) override
    {
        GiveChild(order, Order::eFsmRequest::Create(name));
        return true;
    }
};

class eInstruction_animation : public eNamedInstruction
{
public:
    bool NeedsOrder() const override { return true; }
    void Load(eSDLReader& reader) override
    {
        // The name comes first in the block; the optional words follow it.
        eNamedInstruction::Load(reader);
        // Unknown words are skipped: older files carry words no longer read.
        while (reader.Peek(SDL::kIdentifier)) {
            const std::string word = Lower(reader.ReadIdentifier());
            if (word == "speed")
                speed = reader.ReadFloat();
            else if (word == "fsm")
                flags += 0x10000;
            else if (word == "loop")
                flags += 0x100;
        }
    }
    bool Execute(eCustom&, Order::eCustomActionOrder* order, eActor*, const eTarget&) override
    {
        GiveChild(order, Order::ePlayAnimation::Create(name.Str(), speed, flags));
        return true;
    }
    float speed = 1.0f;
    // Both words add to this starting value, so a block with fsm and loop passes 1 + 0x10000 +
    // 0x100 = 0x10101.
    int32_t flags = 1;
};

// Reads up to two numbers. With one, only the mean is set; with none, the delay goes back to its
// defaults, since the old value is discarded first.
void ReadSpread(eSDLReader& reader, Order::ePlayAnimations::eDelay& delay)
{
    delay = Order::ePlayAnimations::eDelay();
    if (reader.Peek(SDL::kNumber)) {
        delay.mean = reader.ReadFloat();
        if (reader.Peek(SDL::kNumber))
            delay.spread = reader.ReadFloat();
    }
}

// Unlike the single animation, this kind treats an unknown word as an error. Load fills one
// descriptor, and each Execute creates a new order from it, so the instruction can run again and
// again.
class eInstruction_animations : public eCustom::eInstruction
{
public:
    bool NeedsOrder() const override { return true; }
    void Load(eSDLReader& reader) override
    {
        play.names = reader.ReadString();
        while (reader.Peek(SDL::kIdentifier)) {
            const std::string word = Lower(reader.ReadIdentifier());
            if (word == "speed")
                play.speed = reader.ReadFloat();
            else if (word == "loop")
                play.flags += Order::ePlayAnimations::kLoop;
            else if (word == "random")
                play.flags += Order::ePlayAnimations::kRandom;
            else if (word == "totaltime")
                play.timeLimit = reader.ReadFloat();
            else if (word == "cicledelay")
                ReadSpread(reader, play.cycleDelay);
            else if (word == "delay")
                ReadSpread(reader, play.delay);
            else
                reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
    }
    bool Execute(eCustom&, Order::eCustomActionOrder* order, eActor*, const eTarget&) override
    {
        GiveChild(order, Order::ePlayAnimations::Create(play));
        return true;
    }
    Order::ePlayAnimations::eDescriptor play;
};

class eInstruction_effect : public eNamedInstruction
{
public:
    bool Execute(eCustom&, Order::eCustomActionOrder*, eActor* unit, const eTarget&) override
    {
        RaiseEffect(unit, name);
        return true;
    }
};

// Raises the event on the target, not on the unit. A target that is not a game entity is passed
// over, and the answer is still true.
class eInstruction_effect_object : public eNamedInstruction
{
public:
    bool Execute(eCustom&, Order::eCustomActionOrder*, eActor*, const eTarget& target) override
    {
        RaiseEffect(TargetEntity(target), name);
        return true;
    }
};

class eInstruction_talk : public eNamedInstruction
{
public:
    bool Execute(eCustom&, Order::eCustomActionOrder*, eActor* unit, const eTarget&) override
    {
        if (unit)
            Actor::SayPhrase(unit, name.Str());
        return true;
    }
};

class eConditionProps : public eCondition
{
public:
    void Load(eSDLReader& reader) override { prop = eTag(reader.ReadString()); }
    // A null unit or one without a generic fails the condition; HasGeneric has to be asked before
    // GetGeneric.
    bool Test(eActor* unit) const override
    {
        return unit && unit->HasGeneric() && unit->GetGeneric().props.Contains(prop);
    }
    eTag prop;
};

// Its block holds the word props, a tag, and then the nested instruction blocks that run when the
// unit has that tag.
class eInstruction_if : public eComplexInstruction
{
public:
    // Answers for the nested instructions, so an if that holds an animation is refused in an
    // instant list, while one that holds only talk depends on what talk answers.
    bool NeedsOrder() const override { return eComplexInstruction::NeedsOrder(); }
    void Load(eSDLReader& reader) override
    {
        if (!reader.Peek(SDL::kIdentifier) || Lower(reader.ReadIdentifier()) != "props")
            reader.RaiseError(kSource, __LINE__, "Unknown condition");
        condition = std::make_unique<eConditionProps>();
        condition->Load(reader);
        // The condition's tag has to be read first, because the nested loader expects the next
        // token to open a block.
        eComplexInstruction::Load(reader);
    }
    bool Execute(eCustom& action, Order::eCustomActionOrder* order, eActor* unit, const eTarget& target) override
    {
        // The answer reports the condition, not the nested results: false if it failed, true once
        // the nested list has run. In an instant list, a failed condition therefore does not end
        // the forced action.
        if (!condition || !condition->Test(unit))
            return false;
        eComplexInstruction::Execute(action, order, unit, target);
        return true;
    }
    std::unique_ptr<eCondition> condition;
};

// Ties a name from the action file to a plain function that creates a new instruction of that
// kind.
struct eKindRecord
{
    const char* name;
    eCustom::eInstruction* (*create)();
};

// Gives each class a function of the same signature, so that its address can stand in the table of
// kinds.
template <class Kind>
eCustom::eInstruction* Make()
{
    return new Kind();
}

} // namespace

void eNamedInstruction::Load(eSDLReader& reader)
{
    name = eTag(reader.ReadString());
}

// Passing false means nocheck is not recognised on nested blocks; there the word goes to the
// nested instruction's own Load. The instant flag is not handed down either, and the outer loader
// relies on NeedsOrder instead.
void eComplexInstruction::Load(eSDLReader& reader)
{
    nested.Load(reader, false);
}

bool eComplexInstruction::Execute(eCustom& action, Order::eCustomActionOrder* order, eActor* unit,
                                  const eTarget& target)
{
    for (eCustom::eInstruction* instruction : nested.list)
        (void)instruction->Execute(action, order, unit, target);
    return true;
}

// One order-bound instruction is enough, at whatever depth, since a nested compound asks its own
// list in the same way. An empty list needs no order.
bool eComplexInstruction::NeedsOrder() const
{
    for (const eCustom::eInstruction* instruction : nested.list)
        if (instruction->NeedsOrder())
            return true;
    return false;
}

namespace {

// The single table of kinds, used both to create instructions and to list their names. As a
// function-local static it is built on first use, so it is ready even for callers that run during
// static initialisation. Names must be in lower case, because FindInstruction lowers the requested
// name but not the entry.
const std::vector<eKindRecord>& Kinds()
{
    static const std::vector<eKindRecord> kinds = {
        {"reserve_hands", &Make<eInstruction_reserve_hands>},
        {"unreserve_hands", &Make<eInstruction_unreserve_hands>},
        {"take_item", &Make<eInstruction_take_item>},
        {"free_hands", &Make<eInstruction_free_hands>},
        {"disable_action_restart", &Make<eInstruction_disable_action_restart>},
        {"bind", &Make<eInstruction_bind>},
        {"place_on_bone", &WorldInstructions::MakePlaceOnBone},
        {"fsm_request", &Make<eInstruction_fsm_request>},
        {"animation", &Make<eInstruction_animation>},
        {"animations", &Make<eInstruction_animations>},
        {"pour_animation", &WorldInstructions::MakePourAnimation},
        {"effect", &Make<eInstruction_effect>},
        {"effect_object", &Make<eInstruction_effect_object>},
        {"rail_check_free", &WorldInstructions::MakeRailCheckFree},
        {"check_jump_location", &WorldInstructions::MakeCheckJumpLocation},
        {"talk", &Make<eInstruction_talk>},
        {"pour_over", &WorldInstructions::MakePourOver},
        {"matchbox_fire", &WorldInstructions::MakeMatchboxFire},
        {"injection", &WorldInstructions::MakeInjection},
        {"undermine", &WorldInstructions::MakeUndermine},
        {"plant", &WorldInstructions::MakePlant},
        {"install", &WorldInstructions::MakeInstall},
        {"if", &Make<eInstruction_if>},
    };
    return kinds;
}

} // namespace

// Returns a new instance on each call, and the caller owns it. Null means the name is unknown,
// which the loader turns into a read error.
eCustom::eInstruction* FindInstruction(const std::string& name)
{
    const std::string lower = Lower(name);
    for (const eKindRecord& kind : Kinds())
        if (lower == kind.name)
            return kind.create ? kind.create() : nullptr;
    return nullptr;
}

// Follows the order of the table. The list is copied once, on the first call, and the reference
// stays valid until the program ends.
const std::vector<std::string>& InstructionNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const eKindRecord& kind : Kinds())
            list.push_back(kind.name);
        return list;
    }();
    return names;
}

} // namespace Interface::Action
