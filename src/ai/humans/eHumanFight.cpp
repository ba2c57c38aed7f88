/*
 * Keeps the list of hand-to-hand blows and carries a blow from choice to effect. LoadBlows parses
 * the files into a list that owns them, and the pointers and indexes handed out stay good until
 * FreeBlows or the next LoadBlows. For a pair of actors ChooseBlow filters the list by body line,
 * stroke groups, held item, facing and opponent case, then draws one of what is left. Apply looks
 * the opponent case up again, since the pair may have moved since the choice, and turns it into a
 * knock-down and two interactions. Random numbers come from tagged draws, so the number and order
 * of draws is part of the behaviour.
 */
#include "ai/humans/eHumanFight.h"

#include "ai/humans/eHuman.h"
#include "core/XRnd.h"
#include "core/eAnsiCase.h"
#include "core/eConsoleVar.h"
#include "core/eWorldScale.h"
#include "geometry/eMatrix.h"
#include "data/eDDASDLBridge.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "entity/eStatsCause.h"
#include "entity/eVolume.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/chassis/eChassis.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eWeaponTrace.h"

#include <cmath>

namespace Human {

// While set, ChooseBlow skips the group and CanHit tests, though not the body line, and CanFight
// asks just for the presence of a "test" blow. Apply takes no notice of it and still needs a
// matching opponent case.
Core::eConsoleVarBool g_testFight("g_testFight", false, "blows ignore groups and reach and take the first \"test\" blow");


namespace {

// Owns the blows. The order is the order of loading and gives the index used by BlowIndex and
// BlowAt.
std::vector<eBlow*> g_blows;

// Indexed by eBlow::eDistance: near 17, medium 29, far 35.
constexpr float kDistances[3] = {17.0f, 29.0f, 35.0f};
// Whatever the blow's own class, a case reaches this far: Far plus 25.
constexpr float kCaseReach = 35.0f + 25.0f;
using Core::kPi;

// Identifiers and keyword tokens alike, lower-cased.
std::string ReadWord(eSDLReader& reader)
{
    // Any other token is put back and the empty string returned, so the caller can still read that
    // token as something else or report it.
    std::string word;
    const int kind = DDA::TextIO::ReadToken(reader, &word);
    if (kind != DDA::TextIO::TokenIdentifier && kind != DDA::TextIO::TokenKeyword) {
        DDA::TextIO::UngetToken(reader);
        return std::string();
    }
    Core::AnsiLowerInPlace(word);
    return word;
}

// Consumes nothing, which lets a list of words end at the first token that is not one.
bool PeekWord(eSDLReader& reader)
{
    const int kind = DDA::TextIO::PeekKind(reader);
    return kind == DDA::TextIO::TokenIdentifier || kind == DDA::TextIO::TokenKeyword;
}

[[noreturn]] void Unexpected(eSDLReader& reader, int line)
{
    reader.RaiseError("eHumanFight", line, "unexpected token");
}

const eHuman* AsHuman(const eGameEntity& entity)
{
    // The kind bit is tested before the static_cast, so an entity of another kind gives null and
    // is not cast wrongly.
    return (entity.GetKind() & eEntity::KindHuman) ? static_cast<const eHuman*>(&entity) : nullptr;
}

// Stands in for the tags of a held item, so a blow file can name bare hands in enable_items or
// disable_items like any item. Built once, at the first call.
const eTags& HandsEmpty()
{
    static const eTags tags = [] {
        eTags made;
        made.Add("hands_empty");
        return made;
    }();
    return tags;
}

float DistanceBetween(const Vector3& a, const Vector3& b)
{
    const Vector3 d = b - a;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

} // namespace

// ---- reading

void eBlow::Read(eSDLReader& reader)
{
    // Sub-blocks may come in any order and are all optional; what is absent keeps the default of
    // its field. Each branch must stop right before the closing bracket, which the end of the loop
    // reads.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = ReadWord(reader);
        if (word == "distance") {
            // Unlike the other keys, a missing or unknown word raises no error here and leaves the
            // class as it was, near for a new blow.
            const std::string which = PeekWord(reader) ? ReadWord(reader) : std::string();
            if (which == "near")
                distanceClass = DistanceNear;
            else if (which == "medium")
                distanceClass = DistanceMedium;
            else if (which == "far")
                distanceClass = DistanceFar;
        } else if (word == "self") {
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                const std::string key = ReadWord(reader);
                if (key == "animation")
                    animation = eTag(reader.ReadString());
                else if (key == "enable_items")
                    enableItems.Read(reader);
                else if (key == "disable_items")
                    disableItems.Read(reader);
                else if (key == "fatigue")
                    fatigue = reader.ReadFloat();
                else
                    Unexpected(reader, 118);
                reader.ReadBlockEnd();
            }
        } else if (word == "opponent") {
            // Each block adds a case, and their order in the file counts, because FindOpponentCase
            // takes the first that fits. The reference stays valid since nothing is appended while
            // the block is read.
            opponents.emplace_back();
            eOpponentCase& one = opponents.back();
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                const std::string key = ReadWord(reader);
                if (key == "orientation") {
                    const std::string side = ReadWord(reader);
                    if (side == "front")
                        one.orientation = OrientationFront;
                    else if (side == "back")
                        one.orientation = OrientationBack;
                    else
                        Unexpected(reader, 136);
                } else if (key == "movement") {
                    // The list replaces the earlier value: "stand squat" gives 1 | 4 = 5. A case
                    // without this block keeps 0 and fits no posture.
                    one.postures = 0;
                    while (PeekWord(reader)) {
                        const std::string posture = ReadWord(reader);
                        if (posture == "stand")
                            one.postures |= 1u;
                        else if (posture == "lie")
                            one.postures |= 2u;
                        else if (posture == "squat")
                            one.postures |= 4u;
                        else
                            Unexpected(reader, 156);
                    }
                } else if (key == "damage") {
                    // The hit time is an optional second number; without it the field stays 0.
                    one.damage = reader.ReadFloat();
                    if (reader.Peek(SDL::kNumber))
                        one.hitTime = reader.ReadFloat();
                } else if (key == "knock_down_time") {
                    one.knockDownTime.Read(reader);
                } else if (key == "knock_down_chance") {
                    one.knockDownChance = reader.ReadFloat();
                } else {
                    Unexpected(reader, 175);
                }
                reader.ReadBlockEnd();
            }
        } else if (word == "tags") {
            tags.Read(reader);
        } else {
            Unexpected(reader, 180);
        }
        reader.ReadBlockEnd();
    }
}

// ---- tests

bool eBlow::ItemAllows(const eGameEntity& entity) const
{
    // A disabling tag wins over an enabling one: an item that carries both kinds is refused.
    const eStuff* stuff = Inventory::GetRightHandStuff(&entity);
    const eTags& held = stuff ? stuff->allTags : HandsEmpty();
    return !held.ContainsAny(disableItems) && held.ContainsAny(enableItems);
}

const eBlow::eOpponentCase* eBlow::FindOpponentCase(const eActor& attacker, const eActor& target) const
{
    // The attacker's position is taken into the target's own frame, where X points forward. An
    // attacker at local x = -5 stands behind and needs a "back" case; x = 0 still counts as front.
    Matrix34 inverse;
    Matrix34::Invert(inverse, target.GetPlacement());
    const Vector3 local = inverse.TransformPoint(attacker.GetPosition());
    const int side = local.x < 0.0f ? OrientationBack : OrientationFront;
    if (DistanceBetween(attacker.GetPosition(), target.GetPosition()) > kCaseReach)
        return nullptr;
    const int posture = target.GetChassis().GetCurrentPose();
    // Posture 2 gives bit 4, the "squat" of the file. A posture outside 0 to 31 gives no bit, so
    // no case fits and the shift stays defined.
    const uint32_t bit = posture >= 0 && posture < 32 ? (1u << posture) : 0u;
    for (const eOpponentCase& one : opponents)
        if (one.orientation == side && (one.postures & bit))
            return &one;
    return nullptr;
}

bool eBlow::CanHit(const eActor& attacker, const eActor& target) const
{
    if (!ItemAllows(attacker))
        return false;
    const Matrix34& placement = attacker.GetPlacement();
    const Vector3 d = target.GetPosition() - attacker.GetPosition();
    // The angle on the ground between the attacker's heading and the direction to the target. The
    // difference of two atan2 results can leave the half-turn range, so it is wrapped: a direction
    // of 170 degrees and a heading of -170 give 340, which becomes -20 and passes the 45 degree
    // limit below.
    float angle = std::atan2(d.y, d.x) - std::atan2(placement.X.y, placement.X.x);
    while (angle > kPi)
        angle -= 2.0f * kPi;
    while (angle <= -kPi)
        angle += 2.0f * kPi;
    if (std::fabs(angle) > kPi / 4.0f)
        return false;
    return FindOpponentCase(attacker, target) != nullptr;
}

void eBlow::Apply(eActor& attacker, eActor& target) const
{
    // Without a case nothing at all happens: no message, no statistics, no damage. This is how a
    // blow misses a target that has left the reach or changed posture.
    const eOpponentCase* one = FindOpponentCase(attacker, target);
    if (!one)
        return;
    // An attacker who is not human keeps the default parameters.
    eParams_Melee melee;
    if (const eHuman* human = AsHuman(attacker))
        human->GetAbilities().Query(eAbilities::KindMelee, *human, melee);

    target.SendMessage(eHuman::MsgHitReaction, 2, 0);

    eStuff* means = Inventory::GetRightHandStuff(&attacker);
    // Reported before the knock-down and the damage. The means is null when the right hand holds
    // nothing.
    Scene::Stats::eEvent event;
    event.type = Scene::Stats::EventHit;
    event.kind = Scene::Stats::DamageBlow;
    event.entity = &target;
    event.means = means;
    event.party.SetEntity(&attacker);
    event.time = 0;
    Scene::Stats::Notify(event);

    // The attacker's bonus closes part of the gap to 1, then the defender's resistance scales the
    // result. With a chance of 0.4, a bonus of 0.5 and a resistance of 0.25: 0.4 + 0.6 * 0.5 =
    // 0.7, times 0.75 = 0.525.
    float h = one->knockDownChance;
    eHuman* defender = (target.GetKind() & eEntity::KindHuman) ? static_cast<eHuman*>(&target) : nullptr;
    float resistance = 0.0f;
    if (defender) {
        eParams_Avoidance avoidance;
        defender->GetAbilities().Query(eAbilities::KindAvoidance, *defender, avoidance);
        resistance = avoidance.knockdownMelee;
    }
    // A sure knock-down stays sure: neither bonus nor resistance.
    if (h < 0.99f)
        h = (h + (1.0f - h) * melee.knockdownBlow) * (1.0f - resistance);
    // Drawn for sure knock-downs and for targets that are not human too, so the count of draws
    // does not depend on either.
    const bool down = XRnd::Fraction("rnd:h.fgt.blow.apply") < h;

    if (defender) {
        defender->GetCover().Release();
        // One bit tells the side and one whether he goes down: from behind and down is 0x0F | 0x80
        // | 0x20 = 0xAF, from the front and still up 0x5F. They are set before the damage goes out
        // below.
        defender->SetKillFlags(0x0Fu | (one->orientation == OrientationBack ? 0x80u : 0x40u) | (down ? 0x20u : 0x10u));
        KnockDown(*defender, down ? one->knockDownTime.Draw() : 0.0f);
    }

    static const eTag kKnife("knife"), kHead("head");
    // A knife in the hand takes precedence over a "head" blow; with neither the interaction stays
    // unnamed.
    Interaction::eInfo info(&attacker);
    if (means && means->allTags.Contains(kKnife))
        info.SetName(kKnife);
    else if (tags.Contains(kHead))
        info.SetName(kHead);
    // One info serves both sides. The attacker's interaction goes first, with the target as
    // effector and before the damage is set; then the roles are swapped and the target's carries
    // the damage times the attacker's strength.
    info.SetEffector(&target);
    attacker.RaiseInteraction(attacker.GetInteractionType().Fixed(Interaction::FixedBlow), "blow", info);
    info.SetData(one->damage * melee.strength);
    info.entity = &target;
    info.SetEffector(&attacker);
    target.RaiseInteraction(target.GetInteractionType().Fixed(Interaction::FixedBlowOpponent), "blow opponent", info);
}

// ---- the list

eTags BlowGroupsOf(const eHuman& human)
{
    // The stroke flags are turned into their space-separated names and parsed as tags, so they
    // compare directly with the tags of a blow.
    eParams_Melee melee;
    human.GetAbilities().Query(eAbilities::KindMelee, human, melee);
    eTags groups;
    groups.Parse(eParams_Melee::StrokesText(melee.strokes), ' ');
    return groups;
}

const eBlow* LoadBlowFile(const std::string& path)
{
    eSDLReader reader(path);
    reader.ReadBlockStart();
    if (ReadWord(reader) != "blow")
        reader.RaiseError("eHumanFight", __LINE__, "Wrong file signature");
    // Put in the list before its body is read, so the list already owns it if the reading ends in
    // an error. The signature is checked earlier, when there is nothing to free.
    eBlow* blow = new eBlow();
    g_blows.push_back(blow);
    blow->name = eTag(IO::SplitPath(path, IO::SPLIT_BASE_NAME));
    blow->Read(reader);
    reader.ReadBlockEnd();
    return blow;
}

void LoadBlows()
{
    // A second load replaces the list and does not double it.
    FreeBlows();
    std::vector<std::string> files;
    // The names are gathered before the first file is opened. The finder's order becomes the order
    // of the list, so it decides the indexes and which "test" blow comes first.
    for (IO::eFileFinder finder("/set/blow/", ".set"); finder.IsFound(); finder.Next())
        files.push_back(finder.GetName());
    for (const std::string& file : files)
        LoadBlowFile(file);
}

void FreeBlows()
{
    // Pointers from Blows, ChooseBlow and BlowAt dangle after this.
    for (eBlow* blow : g_blows)
        delete blow;
    g_blows.clear();
}

const std::vector<eBlow*>& Blows()
{
    return g_blows;
}

const eBlow* ChooseBlow(eActor& attacker, eActor& target)
{
    const Vector3 from = attacker.GetPosition(), to = target.GetPosition();
    if (DistanceBetween(from, to) < 2.0f)
        return nullptr;
    static const eTag kBody("body");
    // Both need a "body" volume: the line between the two is what is traced.
    Entity::eVolume* own = attacker.GetVolumes().FindByName(kBody);
    Entity::eVolume* their = target.GetVolumes().FindByName(kBody);
    if (!own || !their)
        return nullptr;
    // The world matrices are read just below, so they are brought up to date first.
    own->UpdateWorldTransform();
    their->UpdateWorldTransform();
    // Kept between calls to reuse its memory, and cleared because it still holds the hits of the
    // last call.
    static std::vector<Actor::Weapon::eTraceRecord> hits;
    hits.clear();
    // The target itself must be the first thing on the line; a wall or another soldier between the
    // two rules out a blow.
    if (!Actor::Weapon::TraceSegment(own->GetWorldMatrix().T, their->GetWorldMatrix().T, 0x6003, &attacker, hits) ||
        hits.front().entity != &target)
        return nullptr;

    std::vector<const eBlow*> candidates;
    static const eTag kTest("test");
    if (g_testFight.value) {
        for (const eBlow* blow : g_blows)
            if (blow->tags.Contains(kTest)) {
                candidates.push_back(blow);
                break;
            }
    } else {
        // An attacker who is not human has no melee ability to ask and gets the "basic" group.
        const eHuman* human = AsHuman(attacker);
        eTags groups;
        if (human)
            groups = BlowGroupsOf(*human);
        else
            groups.Add("basic");
        for (const eBlow* blow : g_blows)
            if (blow->tags.ContainsAny(groups) && blow->CanHit(attacker, target))
                candidates.push_back(blow);
    }
    if (candidates.empty())
        return nullptr;
    // A single candidate is returned without a draw, so the random sequence does not move.
    if (candidates.size() == 1)
        return candidates.front();
    // The draw records its tag itself.
    return candidates[XRnd::Draw("rnd:h.fgt.apb.sbd") % uint32_t(candidates.size())];
}

bool CanMelee(const eActor* unit)
{
    // The null test comes first, as the later calls need a unit.
    return unit && !Entity::IsDead(unit, true) && CanFight(*unit);
}

bool CanFight(const eGameEntity& entity)
{
    const eHuman* human = AsHuman(entity);
    if (!human || !human->HasFlag(int(Actor::AbleFight)) || !human->IsActive() || human->IsLinked())
        return false;
    static const eTag kTest("test");
    if (g_testFight.value) {
        for (const eBlow* blow : g_blows)
            if (blow->tags.Contains(kTest))
                return true;
        return false;
    }
    // Looks at the soldier alone, with no opponent: true means some blow fits his hands and
    // strokes, while ChooseBlow may still find none for a given target.
    const eTags groups = BlowGroupsOf(*human);
    for (const eBlow* blow : g_blows)
        if (blow->ItemAllows(*human) && blow->tags.ContainsAny(groups))
            return true;
    return false;
}

void RegisterFightVariables()
{
    g_testFight.Register();
}

float GetBlowDistance(int distanceClass)
{
    // A class outside the table gets the far distance.
    return distanceClass >= 0 && distanceClass < 3 ? kDistances[distanceClass] : kDistances[2];
}

int BlowIndex(const eBlow* blow)
{
    // The list holds no null, so a null blow runs through to -1, and BlowAt turns -1 back into
    // null.
    for (size_t i = 0; i < g_blows.size(); ++i)
        if (g_blows[i] == blow)
            return int(i);
    return -1;
}

const eBlow* BlowAt(int index)
{
    return index >= 0 && size_t(index) < g_blows.size() ? g_blows[size_t(index)] : nullptr;
}

} // namespace Human
