/*
 * Reads a custom action's own blocks from its data, decides which targets the action takes, and
 * sets it going. LoadBlock routes the target block to the rule that AcceptsTarget tests later, and
 * the two instruction blocks to lists filled by eInstructions::Load. From there control splits:
 * Start queues an order that carries the target and this action, while PerformInstant runs the
 * instant list at once, with no order and an empty target. Blocks with other words go on to
 * eActionSquad.
 */
#include "game_ui/control/eCustomActionOrder.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/eVolume.h"
#include "units/actor/eActor.h"

#include <cctype>
#include <memory>

namespace Interface::Action {

namespace {

constexpr const char* kSource = "eInterfaceActionCustom";

// LoadBlock tests these ids as one range, KwTarget to KwInstant, so they must stay consecutive.
enum eCustomKeyword : int32_t { KwTarget = 145, KwInstructions = 146, KwInstant = 147 };
eSDLKeyword* g_customKeywords = nullptr;
eSDLKeyword g_customNodes[3];

std::string Lower(std::string text)
{
    // The cast matters: tolower is undefined for negative values other than EOF, and a plain char
    // above 127 can be negative.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Starts from a fresh rule, so a second target block replaces the first. Words combine: ground
// with entity accepts either kind of target.
void ReadTargetRule(eCustom::eTargetRule& rule, eSDLReader& reader)
{
    rule = eCustom::eTargetRule();
    rule.entity = 0;
    rule.present = 1;
    while (reader.Peek(SDL::kIdentifier)) {
        const std::string word = Lower(reader.ReadIdentifier());
        if (word == "ground") {
            rule.ground = 1;
        } else if (word == "entity") {
            rule.entity = 1;
            if (reader.Peek(SDL::kString)) {
                rule.tags.Clear();
                rule.tags.Parse(reader.ReadString(), ' ');
            }
        } else if (word == "volume") {
            // Naming a volume implies entity, since volumes are reached through an entity target.
            // It has to come last: a word after it must be able, and each word after that is read
            // as an ability name.
            rule.entity = 1;
            rule.volume = eTag(reader.ReadString());
            if (!reader.Peek(SDL::kIdentifier))
                continue;
            if (Lower(reader.ReadIdentifier()) != "able")
                reader.RaiseError(kSource, __LINE__, "Unknown parameter for volume, may be \"able\" only");
            while (reader.Peek(SDL::kIdentifier)) {
                const std::string able = Lower(reader.ReadIdentifier());
                // The bit is the name's index in kAbleNames: names at 0 and 2 give the mask 1 | 4
                // = 5. An unknown name leaves -1, which must not reach the shift.
                int bit = -1;
                for (int i = 0; i < Entity::eVolume::AbleCount; ++i)
                    if (able == Entity::eVolume::kAbleNames[i])
                        bit = i;
                if (bit < 0)
                    reader.RaiseError(kSource, __LINE__, "invalid volume able");
                rule.abilities = uint16_t(rule.abilities | (1u << bit));
            }
        } else {
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
    }
}

} // namespace

const eSDLKeyword* CustomKeywords()
{
    if (!g_customKeywords) {
        eSDLKeyword::Register(g_customNodes[0], g_customKeywords, "target", KwTarget);
        eSDLKeyword::Register(g_customNodes[1], g_customKeywords, "instructions", KwInstructions);
        eSDLKeyword::Register(g_customNodes[2], g_customKeywords, "instant", KwInstant);
    }
    return g_customKeywords;
}

void eCustom::eInstructions::Clear()
{
    // The list owns its instructions through raw pointers.
    for (eInstruction* instruction : list)
        delete instruction;
    list.clear();
}

void eCustom::eInstructions::Load(eSDLReader& reader, bool withNoCheck)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadIdentifier(true);
        std::unique_ptr<eInstruction> instruction(FindInstruction(name));
        if (!instruction)
            reader.RaiseError(withNoCheck ? kSource : "eInterfaceActionInstruction", __LINE__,
                              "Unknown instruction \"" + name + "\"");
        // Only the first word after the name can be nocheck. Another word is the instruction's own
        // argument, so it is put back for its Load.
        if (withNoCheck && reader.Peek(SDL::kIdentifier)) {
            if (Lower(reader.ReadIdentifier()) == "nocheck")
                instruction->noCheck = 1;
            else
                reader.UngetToken();
        }
        // Must precede the order check: a compound kind can answer NeedsOrder only once its nested
        // blocks are read.
        instruction->Load(reader);
        // An order-bound kind in the instant list has no order to act on: a
        // data error caught while reading, not a fault in the quant.
        if (instant && instruction->NeedsOrder())
            reader.RaiseError(kSource, __LINE__, "Instruction \"" + name + "\" needs an order and cannot be instant");
        list.push_back(instruction.release());
        reader.ReadBlockEnd();
    }
}

void eCustom::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == 0) {
        const int32_t id = BlockWord(reader).id;
        if (id >= KwTarget && id <= KwInstant)
            TakeBlockWord();
        switch (id) {
        case KwTarget:
            ReadTargetRule(m_target, reader);
            return;
        case KwInstructions:
            m_instructions.Load(reader);
            return;
        case KwInstant:
            // Set before Load, which tests it for each instruction it reads.
            m_instant.instant = true;
            m_instant.Load(reader);
            return;
        default:
            break;
        }
    }
    eActionSquad::LoadBlock(phase, reader);
}

// An action without a target block accepts nothing. A ground match is enough by itself; an entity
// must pass the tags, then the volume tag, then the abilities, as far as each was given.
bool eCustom::AcceptsTarget(const eTarget& target) const
{
    if (!m_target.present)
        return false;
    if (m_target.ground && target.anchor.GetKind() == eAnchor::KindPoint)
        return true;
    eEntity* entity = target.anchor.GetKind() == eAnchor::KindEntity ? target.anchor.GetEntity() : nullptr;
    if (!m_target.entity || !entity)
        return false;
    if (!m_target.tags.IsEmpty()) {
        const eGameEntity* game = dynamic_cast<const eGameEntity*>(entity);
        if (!game || !game->HasGeneric() || !game->GetGeneric().props.ContainsAll(m_target.tags))
            return false;
    }
    if (m_target.volume.IsEmpty() && m_target.abilities == 0)
        return true;
    Entity::eVolume* volume = target.anchor.GetVolume();
    if (!volume)
        return false;
    if (!m_target.volume.IsEmpty()) {
        const Entity::eVolumeGeneric* description = volume->GetDescription();
        if (!description || !description->tags.Contains(m_target.volume))
            return false;
    }
    // All required bits must be set: mask 5 passes flags 7 (7 & 5 = 5) but not flags 4.
    return (volume->GetFlags() & m_target.abilities) == m_target.abilities;
}

bool eCustom::CanPerform(uint8_t player, eActor* unit, const eTarget& target) const
{
    (void)player;
    if (!IsAvailableFor(unit))
        return false;
    // A unit cannot be the target of its own action.
    if (unit && target.anchor.GetEntity() == static_cast<eEntity*>(unit))
        return false;
    return AcceptsTarget(target) && IsUsableBy(unit);
}

void eCustom::Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay)
{
    if (!unit)
        return;
    eActor::OrderMode placement;
    placement.flags = mode;
    placement.delay = delay;
    unit->AddOrder(Order::NewCustomActionOrder(target, this), placement);
}

void eCustom::PerformInstant(const std::vector<eActor*>& units)
{
    if (m_instant.list.empty())
        return;
    eActor* unit = SoleAbleUnit(units);
    if (!unit)
        return;
    for (eInstruction* instruction : m_instant.list) {
        const eTarget empty;
        // An instruction that answers true ends the forced action, but only if that is still this
        // one; the remaining instructions run either way.
        if (instruction->Execute(*this, nullptr, unit, empty))
            if (GameControl::eGameControl* control = GameControl::eGameControl::Instance())
                if (control->GetForcedAction() == this)
                    control->CancelForcedAction(this);
    }
}

// Null when the name belongs to an action of another type.
eCustom* FindCustomAction(const eTag& name)
{
    return dynamic_cast<eCustom*>(FindAction(name));
}

} // namespace Interface::Action
