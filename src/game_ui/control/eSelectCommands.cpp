/*
 * Builds, serialises and carries out two kinds of player command. For an operation, each setter
 * stores a field and raises its mask bit, and Write and Read then handle only the fields whose bit
 * is up. A select command has no such mask: its code alone decides which ids and lists are in the
 * stream. Write and Read must therefore stay mirror images, field for field. Execute acts on soft
 * links that may have emptied since the command was made, so it tests them before use.
 */
#include "game_ui/control/eSelectCommands.h"

#include "ai/paths/eCoverCache.h"
#include "core/eEventMessage.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/control/eSquadForming.h"
#include "io/eIOStream.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperReinforcement.h"
#include "units/actor/eActor.h"

namespace Interface {

namespace {

// Show or hide the cut-scene controls (third parameter: hide).
constexpr int32_t kEventCutSceneControls = 117;

// Decides which codes the list constructor fills. A new code that carries a list has to be added
// here and to the switches of Write, Read and Execute.
bool TakesList(uint8_t code)
{
    return code == eSelect::FormSquad || code == eSelect::AddToSquad || code == eSelect::Unlock;
}

} // namespace

// ---- the operation command

void eOperation::Write(IO::eStream& stream) const
{
    eCommand::Write(stream);
    // The order is point, player, value, number, which is not the order of the mask bits. A mask
    // of 0x05, for example, gives the point followed by the player byte and nothing more.
    if (mask & HasPoint)
        WritePoint(stream, point);
    if (mask & HasPlayer)
        stream.WriteU8(player);
    if (mask & HasValue)
        stream.WriteU32(uint32_t(value));
    if (mask & HasNumber)
        stream.WriteU32(uint32_t(number));
}

void eOperation::Read(IO::eStream& stream)
{
    // The mask has to be right once the base part is read, because every test below relies on it.
    // A field whose bit is clear keeps what it held, so the defaults hold only in a fresh object.
    eCommand::Read(stream);
    if (mask & HasPoint)
        point = ReadPoint(stream);
    if (mask & HasPlayer)
        player = stream.ReadU8();
    // The cast back restores negative numbers: -1 is written as 0xFFFFFFFF and becomes -1 again.
    if (mask & HasValue)
        value = int32_t(stream.ReadU32());
    if (mask & HasNumber)
        number = int32_t(stream.ReadU32());
}

void eOperation::SetPoint(const Vector3& to)
{
    point = to;
    // The bit is only ever raised. Going back to the origin after another point leaves it up, and
    // the zeros are then written out, which gives the reader the same point.
    if (to.x != 0.0f || to.y != 0.0f || to.z != 0.0f)
        mask |= HasPoint;
}

void eOperation::SetValue(int32_t to)
{
    value = to;
    if (to != 0)
        mask |= HasValue;
}

void eOperation::SetPlayer(uint8_t to)
{
    player = to;
    // Player 0 is a real player and raises the bit; only 255 counts as absent.
    if (to != kNoPlayer)
        mask |= HasPlayer;
}

void eOperation::SetNumber(int32_t to)
{
    number = to;
    if (to != 0)
        mask |= HasNumber;
}

void eOperation::Execute()
{
    switch (code) {
    case ShowCutSceneControls:
    case HideCutSceneControls:
        eEventMessage(kEventCutSceneControls, 0, code == HideCutSceneControls ? 1 : 0).Send();
        break;
    case EndExamination:
        if (GameControl::eGameControl* control = GameControl::eGameControl::Instance())
            control->EndExamination(player);
        break;
    case CoverQuery: {
        // Only the rebuild of the changed cells matters; the places go.
        std::vector<Cover::eCache::eSector> places;
        // The query is flat: the point's height is dropped, and the one circle serves as both
        // areas.
        const eBoundingCircle2 circle(Vector2(point.x, point.y), kCoverRadius);
        Cover::eCache::Get().Collect(places, circle, circle, true);
        break;
    }
    case CallReinforcement:
        if (Helper::MissionHelpersRegistered())
            Helper::Reinforcements().CallByIndex(number, point);
        break;
    default:
        break;
    }
}

// ---- the select command

eSelect::eSelect(uint8_t code, eActor* entity, bool on, eActor* squadEntity)
    : eCommand(code), flags(on ? kOnFlag : 0), entity(entity), squadEntity(squadEntity)
{
}

// A null list and an empty one differ: null takes the selection as it is now, not as it is at
// Execute, while an empty list stays empty. Null actors in a given list are skipped.
eSelect::eSelect(uint8_t code, const std::vector<eActor*>* given, eActor* squadEntity)
    : eCommand(code), squadEntity(squadEntity)
{
    if (!TakesList(code))
        return;
    if (given) {
        for (eActor* actor : *given)
            if (actor)
                list.emplace_back(actor);
        return;
    }
    if (GameControl::eGameControl* control = GameControl::eGameControl::Instance())
        for (eActor* actor : control->Selection().GetSelectedActors())
            list.emplace_back(actor);
}

void eSelect::Write(IO::eStream& stream) const
{
    eCommand::Write(stream);
    switch (code) {
    case MakeCommander:
    case DismissSquad:
    case Lock:
        WriteActorId(stream, entity);
        break;
    case FormSquad:
    case Unlock:
        WriteActorList(stream, list);
        break;
    case AddToSquad:
        WriteActorId(stream, squadEntity);
        WriteActorList(stream, list);
        break;
    // The squad's entity goes before the one that moves, the reverse of the argument order in
    // Execute.
    case MoveToSquad:
        WriteActorId(stream, squadEntity);
        WriteActorId(stream, entity);
        break;
    default:
        break;
    }
}

void eSelect::Read(IO::eStream& stream)
{
    eCommand::Read(stream);
    switch (code) {
    case MakeCommander:
    case DismissSquad:
    case Lock:
        ReadActorId(stream, entity);
        break;
    case FormSquad:
    case Unlock:
        ReadActorList(stream, list);
        break;
    case AddToSquad:
        ReadActorId(stream, squadEntity);
        ReadActorList(stream, list);
        break;
    case MoveToSquad:
        ReadActorId(stream, squadEntity);
        ReadActorId(stream, entity);
        break;
    default:
        break;
    }
}

void eSelect::Execute()
{
    switch (code) {
    case MakeCommander:
        if (entity)
            GameControl::MakeCommander(*entity);
        break;
    case DismissSquad:
        if (entity)
            GameControl::DismissSquad(*entity);
        break;
    case FormSquad:
        GameControl::FormSquad(LiveActors(list));
        break;
    case AddToSquad:
        if (squadEntity)
            GameControl::AddToSquad(*squadEntity, LiveActors(list));
        break;
    case MoveToSquad:
        if (entity && squadEntity)
            GameControl::MoveToSquad(*entity, *squadEntity);
        break;
    case Lock:
        // This code works both ways: with the on flag clear it releases the one actor. Unlock can
        // only release.
        if (entity)
            entity->SetManualControlLock((flags & kOnFlag) != 0);
        break;
    case Unlock:
        // The actors are used without a test, so LiveActors must return no null.
        for (eActor* actor : LiveActors(list))
            actor->SetManualControlLock(false);
        break;
    default:
        break;
    }
}

} // namespace Interface
