// The custom action instructions that act on the world: they spend the
// item in the unit's hand, place entities, pour, revive, and check whether
// a jump or a railway switch is possible. Random draws are synchronised.
#include "game_ui/control/eCustomInstructions.h"

#include "ai/orders/eAnimationOrders.h"
#include "ai/paths/ePP_Probe.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eWorldScale.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "animation/eBoneAnimationSystem.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "entity/eStatsCause.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "entity/interaction/eInteractionInfo.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "geometry/eMatrix.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/eActorParts.h"
#include "units/extenders/eRailway.h"
#include "units/extenders/eStuffExtender.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <cctype>
#include <cmath>
#include <algorithm>
#include <map>

namespace Interface::Action {

namespace {

constexpr const char* kSource = "eInterfaceActionInstruction";
constexpr float kWorldScale = 20.0f;
// 0.3 * 20 = 6 world units of height difference.
constexpr float kJumpTolerance = 0.3f * kWorldScale;
constexpr float kJumpCostLimit = 100000.0f;
// 20 * 20 = 400 world units around the planting point.
constexpr float kPlantRadius = 20.0f * kWorldScale;
constexpr int32_t kPourStep = 5;
constexpr float kDragThreshold = 0.00001f;
using Core::kPi;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

eGameEntity* TargetEntity(const eTarget& target)
{
    return target.anchor.GetKind() == eAnchor::KindEntity ? dynamic_cast<eGameEntity*>(target.anchor.GetEntity())
                                                          : nullptr;
}

// The item in the right hand as a world entity; the hands swap after it.
eGameEntity* TakeHeldItem(eActor* unit)
{
    if (!unit)
        return nullptr;
    Inventory::eHolder* holder = Inventory::GetRightHandHolder(unit);
    Inventory::eItem* item = holder ? Inventory::eLocation::AtHolder(holder).GetItem() : nullptr;
    if (!item)
        return nullptr;
    // The entity is taken out before the swap, while the item is still the one in the right hand.
    // The caller then has to deal with the entity, by destroying it or by placing it in the world.
    eGameEntity* entity = item->ExtractEntity(unit);
    Inventory::eOperationRequest request("SwapHands");
    request.actor = unit;
    int id = -1;
    request.Submit(id);
    return entity;
}

// Maps 24 random bits evenly onto the range from about -pi to pi. A draw of 0 gives -8388607.5 /
// 8388608 of pi; a draw of 8388608 gives 0.5 / 8388608 of pi. The half step keeps the range
// symmetric about zero.
float RandomAngle(const char* tag)
{
    const uint32_t r = XRnd::Draw(tag) & 0xFFFFFFu;
    return (float(int32_t(r) - 8388608) + 0.5f) * kPi / 8388608.0f;
}

// Turns a vector about the vertical axis and leaves z alone: with a quarter turn, c = 0 and s = 1,
// so (1, 0, z) becomes (0, 1, z).
Vector3 TurnRow(const Vector3& row, float c, float s)
{
    return Vector3(row.x * c - row.y * s, row.x * s + row.y * c, row.z);
}

// Turns the three axis rows but not T, so the entity spins in place and any tilt is kept. It
// announces nothing; callers follow it with PlaceLike, which does.
void Rotate(eEntity& entity, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix34& m = entity.Placement();
    m.X = TurnRow(m.X, c, s);
    m.Y = TurnRow(m.Y, c, s);
    m.Z = TurnRow(m.Z, c, s);
}

// Placement at the point with the unit's fog mark copied, then announced.
void PlaceLike(eEntity& entity, const Vector3& point, const eActor* unit)
{
    // Copied by value, because ComputePlacement writes into the same matrix the direction comes
    // from. The entity keeps its present heading, so a Rotate has to happen before this call.
    const Vector3 direction = entity.GetPlacement().X;
    entity.ComputePlacement(entity.Placement(), &point, &direction);
    if (unit)
        entity.SetFogMarkLatch(static_cast<const eEntity*>(unit)->HasFlag(eEntity::FlagFogMarkLatch));
    entity.UpdatePlacement(3, 0);
}

void RaiseEffect(eGameEntity* entity, const char* name)
{
    if (!entity)
        return;
    Interaction::eInfo info(entity);
    info.RaiseMappedEvent(name);
}

// Leaves out untouched on failure, so a caller can keep its own fallback position.
bool BonePosition(eEntity& entity, const char* name, Vector3& out)
{
    eSkeleton* skeleton = entity.GetSkeleton();
    eBone* bone = skeleton ? skeleton->FindBone(eTag(name)) : nullptr;
    if (!bone)
        return false;
    out = bone->GetWorldPosition();
    return true;
}


// Answers 0 when there is no territory.
float GroundHeight(const Vector3& point)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    return territory ? territory->GetHeight(point.x, point.y) : 0.0f;
}

// Where the named animation leaves the unit's root; false without one.
bool JumpEnd(eActor& unit, const eTag& name, Matrix34& out)
{
    Bone::eAnimationSystem* system = unit.GetAnimationSystem();
    Bone::eAnimation* animation = system ? system->FindAnimation(name) : nullptr;
    eSkeleton* skeleton = unit.GetSkeleton();
    return animation && skeleton && animation->GetFinalPlacement(out, skeleton);
}

// Cost of the straight line from where the unit stands to the point, seen from above: the heights
// of both ends are dropped.
float ProbeCost(eActor& unit, const Vector3& to)
{
    Pather::eAgent agent;
    agent.SetEntity(&unit);
    Pather::eLineProbe probe(agent, Vector2(unit.GetPosition().x, unit.GetPosition().y), Vector2(to.x, to.y));
    return probe.Cost();
}

// One piece of the first box item with every tag, spent.
bool SpendFromBox(eActor& unit, const eTags& tags)
{
    Inventory::eBox* box = Inventory::GetBox(&unit);
    if (!box)
        return false;
    for (Inventory::eItem* item : box->Items()) {
        const eStuff* stuff = item->GetStuff();
        if (!stuff || !stuff->nameTags.ContainsAll(tags))
            continue;
        // TakeAt hands over the single piece it removes, and deleting it is what spends it. The
        // return follows at once, so the loop does not go on over a box that has just changed.
        delete box->TakeAt(item->GetCell(), 1);
        return true;
    }
    return false;
}

// Chooses the pouring animation by what the unit holds and gives it to the order as a child.
class ePourAnimation : public eCustom::eInstruction
{
public:
    bool NeedsOrder() const override { return true; }
    void Load(eSDLReader& reader) override
    {
        base = reader.ReadString();
        delay = reader.ReadFloat();
    }
    bool Execute(eCustom&, Order::eCustomActionOrder* order, eActor* unit, const eTarget&) override
    {
        const eStuff* stuff = unit ? Inventory::GetRightHandStuff(unit) : nullptr;
        // Without an item there is nothing to choose by, so the step is logged and skipped, but
        // still answers true.
        if (!stuff) {
            Core::LogWarning(kSource, __LINE__, "No item in hands for pour animation");
            return true;
        }
        const std::string kind = stuff->allTags.Contains(eTag("itemin2hands")) ? "barrel" : "can";
        Order::ePlayAnimations::eDescriptor play;
        // The same animation is named twice, the second time with a minus in front: base "x_" and
        // a one-handed item give "x_can -x_can".
        play.names = base + kind + " -" + base + kind;
        play.delay.mean = delay;
        // The child is created only when there is an order to take it, so none is left without an
        // owner.
        if (order)
            order->SetChild(Order::ePlayAnimations::Create(play));
        return true;
    }
    std::string base;
    float delay = 0.0f;
};

// Moves the unit at once to the named bone of the target, standing upright on the ground below it.
class ePlaceOnBone : public eNamedInstruction
{
public:
    bool Execute(eCustom&, Order::eCustomActionOrder*, eActor* unit, const eTarget& target) override
    {
        eGameEntity* entity = TargetEntity(target);
        eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
        eBone* bone = skeleton ? skeleton->GetRoot()->FindBone(name) : nullptr;
        if (!bone || !unit)
            return true;
        const Matrix34& world = bone->GetWorldMatrix();
        // Only x and y come from the bone. The height is the terrain's, and the forward axis is
        // flattened below, so a raised or tilted bone neither lifts nor tips the unit.
        Vector3 position(world.T.x, world.T.y, GroundHeight(world.T));
        Vector3 forward(world.X.x, world.X.y, 0.0f);
        Matrix34& placement = unit->Placement();
        placement.Z = Vector3(0.0f, 0.0f, 1.0f);
        Matrix34::SetDirection(placement, forward, Vector3(0.0f, 0.0f, 1.0f));
        placement.T = position;
        unit->UpdatePlacement(3, 0);
        return true;
    }
};

// A test that moves nothing: it works out where the jump animation would leave the unit and
// answers whether that spot can be reached.
class eCheckJumpLocation : public eCustom::eInstruction
{
public:
    void Load(eSDLReader& reader) override { animation = eTag(reader.ReadString()); }
    bool Execute(eCustom&, Order::eCustomActionOrder*, eActor* unit, const eTarget& target) override
    {
        eGameEntity* entity = TargetEntity(target);
        if (!unit || !entity)
            return false;
        Matrix34 end;
        if (!JumpEnd(*unit, animation, end))
            return false;
        Matrix34 landing;
        // The end point starts at the unit's own height; ComputePlacement then writes the
        // resulting placement to a local matrix, not to the unit.
        const Vector3 point(end.T.x, end.T.y, unit->GetPosition().z);
        const Vector3 direction = end.X;
        unit->ComputePlacement(landing, &point, &direction);
        // With the unit at height 100, a landing at 105 passes and one at 107 fails. This cheap
        // test also spares the path probe for landings that are already ruled out.
        if (std::fabs(landing.T.z - unit->GetPosition().z) > kJumpTolerance)
            return false;
        return ProbeCost(*unit, landing.T) < kJumpCostLimit;
    }
    eTag animation;
};

class eRailCheckFree : public eCustom::eInstruction
{
public:
    // Answers false only for a game entity that is locked or has no railway part, and then the
    // unit says why. A target without a game entity counts as free.
    bool Execute(eCustom&, Order::eCustomActionOrder*, eActor* unit, const eTarget& target) override
    {
        eGameEntity* entity = TargetEntity(target);
        if (!entity)
            return true;
        const Entity::eRailway* railway = Entity::eRailway::OfEntity(entity);
        if (railway && !railway->IsLocked())
            return true;
        if (unit)
            Actor::SayPhrase(unit, "cant turn railway switch");
        return false;
    }
};

class ePourOver : public eCustom::eInstruction
{
public:
    bool Execute(eCustom&, Order::eCustomActionOrder*, eActor* unit, const eTarget& target) override
    {
        eGameEntity* entity = TargetEntity(target);
        eGameEntity* held = unit ? Inventory::GetRightHandEntity(unit) : nullptr;
        Entity::eStuffExtender* extender = held ? Entity::eStuffExtender::OfEntity(held) : nullptr;
        Inventory::eItem* item = extender ? extender->GetItem() : nullptr;
        const eStuff* filling = item ? item->GetFillingStuff() : nullptr;
        // A filling can only have been found through a unit and its held item, so past this check
        // item and unit are known to be set.
        if (!entity || !filling || item->GetFillingAmount() == 0)
            return true;
        // Takes one step and stops at zero: 12 leaves 7, and 3 leaves 0 instead of -2.
        const int32_t amount = std::max(item->GetFillingAmount() - kPourStep, 0);
        eEntitySpawn("spherewater_small").SetPosition(entity->GetPosition()).Spawn();
        Interaction::eInfo info(entity);
        // The event carries the filling's tags, joined by spaces, as its name, so it can tell one
        // liquid from another.
        info.SetName(eTag(filling->allTags.Join(' ')));
        info.Set(0x8000000, true);
        info.RaiseMappedEvent("pour_over");
        item->SetFilling(const_cast<eStuff*>(filling), amount);
        unit->SendMessage(17, 0, 0);
        return true;
    }
};

// Spends the held item and starts a fire where that item is, not at the target.
class eMatchboxFire : public eCustom::eInstruction
{
public:
    bool Execute(eCustom&, Order::eCustomActionOrder*, eActor* unit, const eTarget&) override
    {
        eGameEntity* taken = TakeHeldItem(unit);
        if (!taken)
            return true;
        // Copied, because the position is still needed for the match and the fire, and the item is
        // destroyed at the end.
        const Vector3 at = taken->GetPosition();
        if (eEntity* match = eEntitySpawn("match").SetPosition(at).Spawn())
            match->SetTransform(&at, nullptr);
        Damage::eEffectDescFire fire;
        // 0.6 * 20 = 12 world units; the time below is 15 seconds.
        fire.radius = 0.6f * kWorldScale;
        fire.heating = 1.0f;
        fire.timeMs = 15000;
        Scene::Stats::eCause cause;
        // Records the unit as the party behind the fire.
        cause.party.SetEntity(unit);
        fire.Apply(at, Vector3(0.0f, 0.0f, 1.0f), cause);
        taken->Destroy(0);
        return true;
    }
};

class eInjection : public eCustom::eInstruction
{
public:
    bool Execute(eCustom&, Order::eCustomActionOrder*, eActor* unit, const eTarget& target) override
    {
        eActor* patient = eActor::Cast(target.anchor.GetActor());
        Actor::eVitalityExtender* vitality = patient ? Actor::eVitalityExtender::OfEntity(patient) : nullptr;
        // Tested before the item is taken, so an injection is not used up on a target that is not
        // a dying actor.
        if (!vitality || (vitality->GetState() & Actor::eVitalityExtender::StateDying) == 0)
            return true;
        eGameEntity* taken = TakeHeldItem(unit);
        if (!taken)
            return true;
        taken->Destroy(0);
        vitality->SetSenseless(false, false);
        // The state is set to lying first, and getting up is then requested from there.
        patient->GetFsm().SetState(eTag("lie"));
        patient->GetFsm().Request(0, eTag("up"), 2, "none");
        return true;
    }
};

// Here the held item is not destroyed: the same entity is put down at the target point.
class eUndermine : public eCustom::eInstruction
{
public:
    bool Execute(eCustom&, Order::eCustomActionOrder*, eActor* unit, const eTarget& target) override
    {
        eGameEntity* taken = TakeHeldItem(unit);
        if (!taken)
            return true;
        const Vector3 at = target.anchor.GetPoint();
        PlaceLike(*taken, at, unit);
        RaiseEffect(taken, "undermine");
        if (Entity::eStuffExtender* extender = Entity::eStuffExtender::OfEntity(taken))
            if (extender->GetItem())
                extender->activator.SetEntity(unit);
        return true;
    }
};

class eInstall : public eCustom::eInstruction
{
public:
    void Load(eSDLReader& reader) override
    {
        definition = reader.ReadString();
        // Scaled once while reading, so Execute works in world units: 1.5 in the file becomes 30.
        distance = reader.ReadFloat() * kWorldScale;
        if (reader.Peek(SDL::kIdentifier))
            exact = Lower(reader.ReadIdentifier()) == "exact_placement" ? 1 : 0;
    }
    bool Execute(eCustom&, Order::eCustomActionOrder*, eActor* unit, const eTarget& target) override
    {
        if (!unit)
            return true;
        // The held item is spent if there is one; empty hands do not stop the installation.
        if (eGameEntity* taken = TakeHeldItem(unit))
            taken->Destroy(0);
        // The target may carry a second point, and the vector between the two gives the facing.
        // The threshold treats tiny differences as no drag, which also keeps a zero vector away
        // from Normalize.
        Vector3 drag = target.anchor.GetSecondPoint() - target.anchor.GetPoint();
        const bool dragged = std::fabs(drag.x) > kDragThreshold || std::fabs(drag.y) > kDragThreshold ||
                             std::fabs(drag.z) > kDragThreshold;
        Vector3 base = target.anchor.GetPoint();
        Vector3 hand;
        // By default the object starts from the unit's right hand. With exact_placement, or when
        // the hand bone is not found, it starts from the target point. Either way it is then moved
        // along the unit's forward axis by the distance.
        if (!exact && BonePosition(*unit, "right_hand", hand))
            base = hand;
        const Vector3 position = base + unit->GetPlacement().X * distance;
        Vector3 facing(1.0f, 0.0f, 0.0f);
        if (dragged) {
            // A drag of (0, 40, 0) becomes the facing (0, 1, 0).
            facing = drag;
            Vector3::Normalize(facing);
        }
        eEntity* spawned = eEntitySpawn(definition).SetPosition(position).SetDirection(facing).SpawnGameEntity();
        if (!spawned)
            return true;
        // Only an object without a drag gets a random heading. This comes before PlaceLike, which
        // builds the final placement from the heading it finds.
        if (!dragged)
            Rotate(*spawned, RandomAngle("rnd:intr.action.ci.install"));
        PlaceLike(*spawned, position, unit);
        return true;
    }
    std::string definition;
    float distance = 0.0f;
    uint8_t exact = 0;
};

// Grows a plant that suits its surroundings. A human plants by hand at the target and spends the
// held item; another unit plants where it stands and spends a piece from its box.
class ePlant : public eCustom::eInstruction
{
public:
    void Load(eSDLReader& reader) override
    {
        if (reader.Peek(SDL::kString))
            kind = eTag(reader.ReadString());
        // The optional words have a fixed order, so forward is accepted only after a default with
        // its name.
        if (reader.Peek(SDL::kIdentifier)) {
            if (Lower(reader.ReadIdentifier()) != "default")
                reader.RaiseError(kSource, __LINE__, "unexpected token");
            fallback = reader.ReadString();
        }
        if (reader.Peek(SDL::kIdentifier)) {
            if (Lower(reader.ReadIdentifier()) != "forward")
                reader.RaiseError(kSource, __LINE__, "unexpected token");
            forward = 1;
        }
    }
    bool Execute(eCustom& action, Order::eCustomActionOrder*, eActor* unit, const eTarget& target) override
    {
        if (!unit)
            return true;
        const bool human = unit->HasGeneric() && unit->GetGeneric().props.Contains(eTag("human"));
        Vector3 point = human ? target.anchor.GetPoint() : unit->GetPosition();

        // The neighbours decide what grows: the commonest plant around, with
        // the looks it wears there.
        static const eTag kNoPlant("no_plant");
        static const eTag kBurned("burned");
        std::map<std::string, std::pair<int, std::vector<eTag>>> seen;
        for (eGameEntity* neighbour : EntitiesInSphere(point, kPlantRadius)) {
            if (!neighbour->HasGeneric())
                continue;
            const eTags& props = neighbour->GetGeneric().props;
            if (!props.Contains(kind) || props.Contains(kNoPlant))
                continue;
            // Counted by lower-cased definition name, so spellings that differ only in case are
            // one plant.
            auto& entry = seen[Lower(neighbour->GetDefinitionName())];
            ++entry.first;
            const eTag texture = neighbour->GetSkeleton() ? neighbour->GetSkeleton()->GetTexMod() : eTag();
            // A burned plant still counts towards its kind, but its look is not passed on. Each
            // look is stored once, so one worn by five neighbours is as likely to be picked as one
            // worn by a single neighbour.
            if (texture != kBurned && std::find(entry.second.begin(), entry.second.end(), texture) == entry.second.end())
                entry.second.push_back(texture);
        }
        // Stays in place when no neighbour qualifies; the plant then keeps the looks it spawns
        // with.
        std::string chosen = fallback;
        std::vector<eTag> textures;
        int best = 0;
        // The map runs in name order and only a larger count replaces the choice, so a tie goes to
        // the earlier name: with two of bush3 and two of bush8, bush3 is chosen.
        for (const auto& [name, entry] : seen)
            if (entry.first > best) {
                best = entry.first;
                chosen = name;
                textures = entry.second;
            }

        // From here on the item is spent, and without one nothing grows. The point moves to the
        // hand only now, after the neighbours were searched around the target.
        if (human) {
            eGameEntity* taken = TakeHeldItem(unit);
            if (!taken)
                return true;
            taken->Destroy(0);
            Vector3 hand;
            if (BonePosition(*unit, "right_hand", hand))
                point = hand;
        } else if (!SpendFromBox(*unit, action.GetItems())) {
            return true;
        }

        eEntity* grown = eEntitySpawn(chosen).SetPosition(point).SpawnGameEntity();
        if (!grown)
            return true;
        RaiseEffect(static_cast<eGameEntity*>(grown), "plant");
        if (!textures.empty()) {
            // The modulo turns the draw into an index: 10 with three looks gives 1. The check for
            // an empty list prevents a modulo by zero.
            const uint32_t pick = (XRnd::Draw("rnd:intr.action.ci.plant.tx") & 0xFFFFFFu) % uint32_t(textures.size());
            if (eSkeleton* skeleton = grown->GetSkeleton())
                skeleton->ApplyTexMod(textures[pick], false);
        }
        // The unit's heading as an angle: a forward axis of (0, 1) gives pi / 2. Without forward
        // the heading is random.
        const float angle = forward ? std::atan2(unit->GetPlacement().X.y, unit->GetPlacement().X.x)
                                    : RandomAngle("rnd:intr.action.ci.plant.ntx");
        Rotate(*grown, angle);
        PlaceLike(*grown, point, unit);
        return true;
    }
    // These defaults apply when the block gives no arguments.
    eTag kind = eTag("bush");
    std::string fallback = "bush8";
    uint8_t forward = 0;
};

// Returns the new object as a base pointer, which the caller owns.
template <class Kind>
eCustom::eInstruction* Make()
{
    return new Kind();
}

} // namespace

namespace WorldInstructions {
// The classes above are local to this file, so these makers are how the table of kinds creates
// them.
eCustom::eInstruction* MakePourAnimation() { return Make<ePourAnimation>(); }
eCustom::eInstruction* MakePlaceOnBone() { return Make<ePlaceOnBone>(); }
eCustom::eInstruction* MakeCheckJumpLocation() { return Make<eCheckJumpLocation>(); }
eCustom::eInstruction* MakeRailCheckFree() { return Make<eRailCheckFree>(); }
eCustom::eInstruction* MakePourOver() { return Make<ePourOver>(); }
eCustom::eInstruction* MakeMatchboxFire() { return Make<eMatchboxFire>(); }
eCustom::eInstruction* MakeInjection() { return Make<eInjection>(); }
eCustom::eInstruction* MakeUndermine() { return Make<eUndermine>(); }
eCustom::eInstruction* MakePlant() { return Make<ePlant>(); }
eCustom::eInstruction* MakeInstall() { return Make<eInstall>(); }
} // namespace WorldInstructions

} // namespace Interface::Action
