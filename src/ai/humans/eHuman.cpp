/*
 * Carries a soldier from load to removal: it reads and writes his saved state, steps him quant by
 * quant and reacts to messages after the actor base has handled them. Blocks may be read before
 * the state machine, skeleton or aim bones are ready, so their values are parked in members and
 * Refresh applies them in a fixed order. The right hand links much of the rest: when its item
 * changes, the handler, the weapon values and the vision are refreshed together. The last part
 * puts free functions into the service tables of other modules, and ReleaseHumanModule takes them
 * out again.
 */
#include "ai/humans/eHuman.h"

#include "ai/humans/eHumanFight.h"

#include "units/sensing/eActorVision.h"
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eOrderClasses.h"
#include "ai/eFsmHandlers.h"
#include "ai/humans/eHumanBoarding.h"
#include "ai/humans/eHumanBreeds.h"
#include "ai/orders/eItemOrders.h"
#include "ai/orders/eOrderEmit.h"
#include "ai/humans/eHumanBrain.h"
#include "core/XRnd.h"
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
#include "render/eCollectState.h"
#include "units/damage/eFireEffect.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassisFoot.h"
#include "units/chassis/eFootServices.h"
#include "units/inventory/eInventoryServices.h"

#include "ai/humans/eHumanDyingQueues.h"
#include "ai/humans/eHumanFsmHandler.h"
#include "ai/humans/eHumanSimulator.h"
#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Types.h"
#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eIkBone.h"
#include "animation/eBoneState.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eLogStream.h"
#include "core/eSharedObject.h"
#include "core/eTags.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "entity/extenders/eMineExtender.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/terrain/eTerritory.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eGameControlServices.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffParts.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

Entity::eEntityType g_humanType;

// The values run in step with kHumanKeywordNames: RegisterHumanModule gives the name at index i
// the value KwCover + i, so index 3, "LastItem", gets 99, which is KwLastItem. A new keyword needs
// the same position in both lists, and KwLastHumanKeyword has to stay the highest value, because
// LoadBlock hands anything above it to the actor base.
enum eHumanKeyword : int32_t {
    KwCover = 96,
    KwFsmState,
    KwRunningSpeed,
    KwLastItem,
    KwLastThrowItem,
    KwArmor,
    KwAttack,
    KwPhysics,
    KwNameId,
    KwSkin,
    KwKnockdown,
    KwLastDyingAnimation,
    KwStandFromLieBack,
    // Saved games only: the animation handler's run-time state.
    KwFsmHandler,
    // Saved games only: the skeleton's pose.
    KwPose,
    // Saved games only: when the emptied weapon goes.
    KwEmptyWeaponDrop,
    // Saved games only: the breed steps waiting for the right hand to empty.
    KwPendingBreed,
    // Saved games only: the weapon he dropped and what carries it.
    KwDroppedWeapon,
    // Saved games only: the aim mode the aim bones were given.
    KwAimMode,
    // Saved games only: the body's aim heading and the notification not yet delivered.
    KwBodyDirection,
    KwLastHumanKeyword = KwBodyDirection,
};
const char* const kHumanKeywordNames[] = {"Cover", "FsmState", "RunningSpeed", "LastItem", "LastThrowItem",
                                          "Armor", "Attack",   "Physics",      "NameId",   "Skin",
                                          "Knockdown", "LastDyingAnimation", "StandFromLieBack", "FsmHandler",
                                          "Pose", "EmptyWeaponDrop", "PendingBreed", "DroppedWeapon", "AimMode",
                                          "BodyDirection"};
// Head of the list built from g_keywordNodes. Null means not registered yet; RegisterHumanModule
// tests this so that a second call does not link the same static nodes again.
eSDLKeyword* g_humanKeywords = nullptr;
eSDLKeyword g_keywordNodes[std::size(kHumanKeywordNames)];

Core::eConsoleVarBool r_highlightHumans("r_highlightHumans", true, "outline humans by side");
Core::eConsoleVarFloat dbg_handsReserved("dbg_handsReserved", 20.0f, "seconds a hand may stay reserved");

} // namespace

// Makes the cover part on first use and hands it to SetCover. Later calls return the part that is
// there, so callers can use the reference without testing whether it is present.
Actor::eCover& eHuman::EnsureCover()
{
    if (!GetCover().IsPresent())
        SetCover(new Actor::eCover(this));
    return GetCover();
}

// Finishes the soldier once his data is read. The handler is attached and reset before its saved
// state is restored; the saved pose follows the restored clips, so that it has the last word over
// their first frames; the aim bones are looked up before RestoreAimMode sets them. A raw entity,
// the definition itself, gets no cover part and stops after the base refresh.
void eHuman::Refresh()
{
    if (!IsRaw())
        EnsureCover();
    // Humans fly as bodies of their own unless their definition names another.
    if (HasGeneric() && GetGeneric().simulatorId == eTag("generic"))
        GetGeneric().simulatorId = eTag("human");
    eActor::Refresh();
    if (IsRaw())
        return;
    // A slide is not resumed: a human loaded sliding lies down at once.
    if (flight.mode == Human::eThrowFlight::ModeSliding) {
        Land(0.0f, true);
        EndThrowOff();
    }
    if (Human::eFsmHandler* handler = GetFsmHandler()) {
        handler->OnAttach();
        handler->RefreshHands(GetHeldItemTags());
        handler->Reset();
        // A loaded game's handler state returns before the first animation
        // step, or every clip it brought would run a quant behind.
        if (m_savedHandler) {
            handler->Restore(*m_savedHandler);
            m_savedHandler.reset();
            m_handsRelink = true;
            // Saved without a pose he stood as his definition has him; the
            // clips the restore started again posed their first frames.
            if (!m_hasSavedPose)
                TakeRestPose();
        }
    }
    ApplySavedPose();
    // A posture name that was read before the machine was loaded has waited here with its file
    // position. It can be looked up now, and is cleared so that another refresh does not apply it
    // again.
    if (!m_pendingFsmState.empty()) {
        ApplyFsmStateName(m_pendingFsmState, m_pendingFsmStateWhere);
        m_pendingFsmState.clear();
    }
    FindAimBones();
    RestoreAimMode();
    // BreedInventory is left out here, unlike in Describe: a refresh repeats the breed's skin and
    // senses but does not ask for its inventory a second time.
    if (!m_breedName.IsEmpty())
        SetBreed(m_breedName, BreedRefresh | BreedSkin | BreedSenses);
    ApplyWeaponParams();
    // A knock-down still armed goes on for the seconds that remain.
    if (m_knockDownArmed && HasFsm()) {
        static const eTag keep("keep-knock-down");
        if (GetFsm().GetRequestStatus(keep) != 0)
            GetFsm().Request(Actor::Fsm::KindJob, keep, Actor::Fsm::ChainInside, Actor::Fsm::kNoChain);
    }
}

// Tries the human keywords first and passes the rest to the actor base. The keyword scope covers
// the peek and the read of one token, so the block's content is parsed after it has ended. A
// keyword outside 96 to 115 is pushed back for the base to read again. A negative phase goes
// straight to the base.
void eHuman::LoadBlock(int phase, eSDLReader& reader)
{
    // Humans fly as bodies of their own unless their definition names another.
    if (HasGeneric() && GetGeneric().simulatorId == eTag("generic"))
        GetGeneric().simulatorId = eTag("human");
    if (phase >= 0) {
        int32_t keyword = -1;
        {
            const eSDLKeywordScope scope(reader, g_humanKeywords);
            if (reader.Peek(SDL::kKeyword)) {
                keyword = reader.ReadKeyword();
                if (keyword < KwCover || keyword > KwLastHumanKeyword) {
                    reader.UngetToken();
                    keyword = -1;
                }
            }
        }
        if (keyword >= 0) {
            LoadHumanKeyword(keyword, reader);
            return;
        }
    }
    eActor::LoadBlock(phase, reader);
}

// Reads the content of one block whose keyword LoadBlock has already consumed. Values are found by
// position and not by name, so the order of the reads must match the order of the writes in Save.
// What needs the refreshed handler, skeleton or aim bones is stored for Refresh.
void eHuman::LoadHumanKeyword(int32_t keyword, eSDLReader& reader)
{
    switch (keyword) {
    case KwCover:
        EnsureCover().Load(reader);
        break;
    case KwFsmState: {
        // The actor's saved machine state shares the word: a name alone is
        // the posture a mission file starts the soldier in, a name with the
        // machine's run-time values is the actor's.
        const std::string name = reader.ReadString();
        // More content after the name means the machine's run-time values. They go to the machine
        // when one is loaded; otherwise the block is skipped, which keeps the reader in step with
        // the file.
        if (!reader.Peek(SDL::kBlockEnd)) {
            if (HasFsm() && GetFsm().IsLoaded())
                GetFsm().LoadState(reader, name);
            else
                reader.SkipBlock(true);
            break;
        }
        // File name and line are taken now, because the warning about an unknown name may come as
        // late as Refresh, when the reader has moved on.
        const std::string where = reader.CurrentLexer().Name() + ":" + std::to_string(reader.CurrentLexer().Line());
        if (!HasFsm() || !GetFsm().IsLoaded()) {
            m_pendingFsmState = name;
            m_pendingFsmStateWhere = where;
        } else {
            ApplyFsmStateName(name, where);
        }
        break;
    }
    case KwRunningSpeed:
        m_runningSpeed = reader.ReadFloat();
        break;
    case KwLastItem:
    case KwLastThrowItem: {
        const std::string text = reader.ReadString();
        // The text is split at spaces into tags and the item is found by matching them. Both
        // keywords share this code; the one that was read picks the field to set.
        eTags filter;
        filter.Parse(text, ' ');
        eStuff* stuff = Stuff::FindStuffMatching(filter, false);
        (keyword == KwLastItem ? rememberedHandStuff : m_lastThrowItem) = stuff;
        break;
    }
    case KwAttack:
        m_lastCause.Read(reader);
        break;
    case KwSkin:
        m_skin = reader.ReadString();
        break;
    case KwNameId:
        ReadNameId(reader);
        break;
    // A block whose timer is not armed changes nothing. Otherwise he counts as lying already, so
    // QuantOwn does not report the lying to the handler a second time and he waits for the
    // deadline, which is kept in game time.
    case KwKnockdown: {
        eQuantTimer timer;
        timer.Read(reader);
        if (timer.IsArmed()) {
            m_knockDownArmed = true;
            m_getUpTime = timer.GetDeadline();
            m_humanFlags |= FlagLyingKnockedDown;
        }
        break;
    }
    case KwLastDyingAnimation:
        m_lastDyingAnimation = eTag(reader.ReadString());
        break;
    case KwStandFromLieBack:
        m_humanFlags |= FlagStandFromLieBack;
        break;
    // The values are collected in an object of their own and not in the live handler, which
    // Refresh still has to attach and reset. Refresh hands them over; a save that comes earlier
    // writes them back as they were read.
    case KwFsmHandler: {
        auto saved = std::make_unique<Human::eFsmHandler::eSaved>();
        saved->flags = uint32_t(reader.ReadInteger());
        saved->variant = reader.ReadInteger();
        saved->stance = reader.ReadInteger();
        saved->idlePicks = reader.ReadInteger();
        saved->smokeCount = reader.ReadInteger();
        saved->pending = reader.ReadInteger();
        saved->wait = reader.ReadInteger();
        saved->idleDeadline = reader.ReadInteger();
        saved->repairDeadline = reader.ReadInteger();
        saved->restartDeadline = reader.ReadInteger();
        saved->idleAnimation = reader.ReadString();
        saved->repairAnimation = reader.ReadString();
        // The clips carry no count. Each begins with its name, so a string token starts another
        // clip and any other token ends the list.
        while (reader.Peek(SDL::kString)) {
            Human::eFsmHandler::eSaved::eClip clip;
            clip.name = reader.ReadString();
            clip.position = reader.ReadFloat();
            clip.speed = reader.ReadFloat();
            clip.listener = uint32_t(reader.ReadInteger());
            clip.loop = reader.ReadInteger() != 0;
            clip.blend.Read(reader);
            saved->clips.push_back(clip);
        }
        // Older saves end here.
        if (reader.Peek(SDL::kBlockStart)) {
            // The channels have no count either: the file holds one block for each element of
            // saved->channels, empty ones included, so another number of channels would change the
            // format.
            for (std::vector<std::string>& channel : saved->channels) {
                reader.ReadBlockStart();
                while (reader.Peek(SDL::kString))
                    channel.push_back(reader.ReadString());
                reader.ReadBlockEnd();
            }
            reader.ReadBlockStart();
            saved->gait.poseOnly = reader.ReadInteger() != 0;
            saved->gait.single = reader.ReadInteger() != 0;
            saved->gait.upper = eTag(reader.ReadString());
            saved->gait.lower = eTag(reader.ReadString());
            reader.ReadBlockEnd();
            reader.ReadBlockStart();
            saved->standAnimation = reader.ReadString();
            saved->standSpeed = reader.ReadFloat();
            saved->speedFactor = reader.ReadFloat();
            reader.ReadBlockEnd();
            // The pose block may be missing. hasPoses remembers whether it came, and Save writes
            // the block again on that condition.
            if (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                for (std::string& pose : saved->poses)
                    pose = reader.ReadString();
                reader.ReadBlockEnd();
                saved->hasPoses = true;
            }
        }
        m_savedHandler = std::move(saved);
        break;
    }
    case KwPose:
        ReadPose(reader);
        break;
    case KwEmptyWeaponDrop:
        m_emptyWeaponDrop.Read(reader);
        break;
    case KwPendingBreed:
        m_pendingBreedFlags = uint32_t(reader.ReadInteger());
        break;
    // The entity id has 16 bits and 0xFFFF stands for none, so that value is kept out of the
    // remapping. An id is kept only if the weapon's stuff was found, since without it nothing
    // could be said about what lies there.
    case KwDroppedWeapon: {
        droppedWeaponStuff = Stuff::FindStuff(reader.ReadString());
        uint16_t id = uint16_t(reader.ReadUnsigned() & 0xFFFFu);
        if (id != 0xFFFF)
            Scene::RemapEntityId(id);
        droppedWeaponId = droppedWeaponStuff ? id : uint16_t(0xFFFF);
        break;
    }
    case KwPhysics:
        Human::ReadPhysicsBlock(*this, reader);
        break;
    // A mode of -1 means that none was applied before saving, a foresight of -1 that its limits
    // were never set. The values wait until Refresh has found the aim bones. Mode 2 with foresight
    // 1, for example, brings back the basis limits of -10 to 10 and the foresight limits of -5 to
    // 5.
    case KwAimMode: {
        const int32_t mode = reader.ReadInteger();
        const int32_t foresight = reader.ReadInteger();
        if (mode < -1 || mode > 3 || foresight < -1 || foresight > 1)
            reader.RaiseError("eHuman", __LINE__, "aim mode out of range");
        m_loadedAimMode = mode;
        m_aimForesightSet = foresight >= 0;
        m_aimForesightNarrow = foresight == 1;
        break;
    }
    // The heading is checked here because OnNotification later passes it to the chassis as it
    // stands. A code of 0 means that no notification was waiting, and then just the heading is
    // restored.
    case KwBodyDirection: {
        const float angle = reader.ReadFloat();
        const int32_t code = reader.ReadInteger();
        const int32_t argument = reader.ReadInteger();
        if (!std::isfinite(angle) || std::fabs(angle) > 7.0f)
            reader.RaiseError("eHuman", __LINE__, "body direction out of range");
        if (code != 0 && code != NotifyBodyTurn)
            reader.RaiseError("eHuman", __LINE__, "unknown pending notification");
        m_bodyDirection = angle;
        m_notification = code;
        m_notificationArgument = argument;
        break;
    }
    default:
        // "Armor" and the blocks of modules not here are skipped.
        reader.SkipBlock(true);
        break;
    }
}

// Writes the actor's blocks first and then the human ones, with the human keyword list pushed
// until the end. A block is left out when there is nothing to tell, so a missing block has to mean
// the default when loading. Blocks that depend on SaveGameState go into saved games and not into
// mission files.
void eHuman::Save(eSDLWriter& writer, int mode)
{
    eActor::Save(writer, mode);
    writer.PushKeywords(g_humanKeywords);
    if (rememberedHandStuff) {
        writer.OpenBlock(KwLastItem);
        writer.WriteString(rememberedHandStuff->GetName());
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (flight.mode != Human::eThrowFlight::ModeNone) {
        writer.OpenBlock(KwPhysics);
        Human::WritePhysicsBlock(*this, writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (m_lastThrowItem) {
        writer.OpenBlock(KwLastThrowItem);
        writer.WriteString(m_lastThrowItem->GetName());
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // A soldier without a cover class writes no block, even if EnsureCover has given him the part.
    if (GetCover().IsPresent() && GetCover().place.cover_class != 0) {
        writer.OpenBlock(KwCover);
        GetCover().Save(writer, mode);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (m_humanFlags & FlagLyingKnockedDown) {
        writer.OpenBlock(KwKnockdown);
        eQuantTimer(m_getUpTime).Write(writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (!m_lastDyingAnimation.IsEmpty()) {
        writer.OpenBlock(KwLastDyingAnimation);
        writer.WriteString(m_lastDyingAnimation.Str());
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (m_humanFlags & FlagStandFromLieBack) {
        writer.OpenBlock(KwStandFromLieBack);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // A saved game carries the machine's exact state in the actor's block;
    // a posture name read after it would put the machine back at a start.
    if (!(Scene::GetSaveContentMask() & Scene::SaveGameState)) {
        const std::string posture = SavedFsmState();
        if (!posture.empty()) {
            writer.OpenBlock(KwFsmState);
            writer.WriteString(posture);
            writer.Apply(eSDLWriter::BlockEnd);
        }
    }
    // A game saved again before its refresh writes what its load brought.
    const bool gameState = (Scene::GetSaveContentMask() & Scene::SaveGameState) && GetFsmHandler();
    // There are three sources: empty values when no game state is saved, the values a load brought
    // while Refresh has not used them yet, and otherwise the live handler. Asking the live handler
    // before the refresh would replace the loaded state with the one it has before restoring.
    const Human::eFsmHandler::eSaved saved = !gameState        ? Human::eFsmHandler::eSaved()
                                             : m_savedHandler ? *m_savedHandler
                                                              : GetFsmHandler()->Save();
    // A handler without run state and without clips gets no block; on load there is then nothing
    // to restore, and it stays as Refresh has reset it.
    if (gameState && (m_savedHandler || GetFsmHandler()->HasRunState() || !saved.clips.empty())) {
        writer.OpenBlock(KwFsmHandler);
        writer.WriteInteger(int32_t(saved.flags));
        writer.WriteInteger(saved.variant);
        writer.WriteInteger(saved.stance);
        writer.WriteInteger(saved.idlePicks);
        writer.WriteInteger(saved.smokeCount);
        writer.WriteInteger(saved.pending);
        writer.WriteInteger(saved.wait);
        writer.WriteInteger(saved.idleDeadline);
        writer.WriteInteger(saved.repairDeadline);
        writer.WriteInteger(saved.restartDeadline);
        writer.WriteString(saved.idleAnimation);
        writer.WriteString(saved.repairAnimation);
        for (const Human::eFsmHandler::eSaved::eClip& clip : saved.clips) {
            writer.WriteString(clip.name);
            // Position and speed are written exactly and not rounded, so a clip goes on from the
            // value it had when the game was saved.
            writer.WriteFloatExact(clip.position);
            writer.WriteFloatExact(clip.speed);
            writer.WriteInteger(int32_t(clip.listener));
            writer.WriteInteger(clip.loop ? 1 : 0);
            clip.blend.Write(writer);
        }
        for (const std::vector<std::string>& channel : saved.channels) {
            writer.Apply(eSDLWriter::BlockStart);
            for (const std::string& name : channel)
                writer.WriteString(name);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteInteger(saved.gait.poseOnly ? 1 : 0);
        writer.WriteInteger(saved.gait.single ? 1 : 0);
        writer.WriteString(saved.gait.upper.Str());
        writer.WriteString(saved.gait.lower.Str());
        writer.Apply(eSDLWriter::BlockEnd);
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteString(saved.standAnimation);
        writer.WriteFloatExact(saved.standSpeed);
        writer.WriteFloatExact(saved.speedFactor);
        writer.Apply(eSDLWriter::BlockEnd);
        if (saved.hasPoses) {
            writer.Apply(eSDLWriter::BlockStart);
            for (const std::string& pose : saved.poses)
                writer.WriteString(pose);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (gameState)
        SavePose(writer);
    if ((Scene::GetSaveContentMask() & Scene::SaveGameState) && m_emptyWeaponDrop.IsArmed()) {
        writer.OpenBlock(KwEmptyWeaponDrop);
        m_emptyWeaponDrop.Write(writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if ((Scene::GetSaveContentMask() & Scene::SaveGameState) && (m_aimModeApplied || m_aimForesightSet)) {
        writer.OpenBlock(KwAimMode);
        writer.WriteInteger(m_aimModeApplied ? m_aimMode : -1);
        writer.WriteInteger(!m_aimForesightSet ? -1 : m_aimForesightNarrow ? 1 : 0);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if ((Scene::GetSaveContentMask() & Scene::SaveGameState) &&
        (m_bodyDirection != 0.0f || m_notification != 0)) {
        writer.OpenBlock(KwBodyDirection);
        writer.WriteFloatExact(m_bodyDirection);
        writer.WriteInteger(m_notification);
        writer.WriteInteger(m_notificationArgument);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if ((Scene::GetSaveContentMask() & Scene::SaveGameState) && m_pendingBreedFlags) {
        writer.OpenBlock(KwPendingBreed);
        writer.WriteInteger(int32_t(m_pendingBreedFlags));
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if ((Scene::GetSaveContentMask() & Scene::SaveGameState) && droppedWeaponStuff) {
        writer.OpenBlock(KwDroppedWeapon);
        writer.WriteString(droppedWeaponStuff->GetName());
        writer.Apply(&eSDLWriter::Hex);
        writer.WriteInteger(int32_t(droppedWeaponId));
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (m_nameId.IsValid() && GetActorId() != 0) {
        writer.OpenBlock(KwNameId);
        WriteNameId(writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // A skin other than the breed's (one put on, or the mission's) is kept.
    if (!m_skin.empty() && (!m_breed || m_skin != m_breed->GetSkin())) {
        writer.OpenBlock(KwSkin);
        writer.WriteString(m_skin);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.PopKeywords();
}

// Makes the named state the machine's start state. It returns false and changes nothing when no
// machine is loaded or the machine does not know the name; in the second case the warning quotes
// the file position in where. "throwoff" is also passed as the second argument, while any other
// name goes with "none".
bool eHuman::ApplyFsmStateName(const std::string& name, const std::string& where)
{
    if (!HasFsm() || !GetFsm().IsLoaded())
        return false;
    const eTag state(name);
    // A name the machine lacks is data of another version: the start state stays.
    if (GetFsm().FindState(state) < 0) {
        Core::LogWarning(__FILE__, __LINE__,
                         Core::format("%1%: unknown FsmState \"%2%\" (state machine %3%), start state kept") % where %
                             name % GetFsm().GetSource());
        return false;
    }
    GetFsm().SetStartState(state, name == "throwoff" ? "throwoff" : "none");
    return true;
}

// Chooses the state name that a mission file stores as the posture. It collects tags, beginning
// with "stored", and asks the machine for a state that has them: a squatting man with a weapon
// asks for "stored", "squat" and the hold tag of that weapon. With no matching state the result is
// empty and Save writes no posture.
std::string eHuman::SavedFsmState() const
{
    if (!HasFsm() || !GetFsm().HasState())
        return std::string();
    const Actor::eFsm& fsm = GetFsm();
    Actor::Fsm::eTagList tags{eTag("stored")};
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(const_cast<eHuman*>(this));
    if (vitality && (vitality->IsDead() || vitality->IsSenseless())) {
        // Lying knocked down is tested first, because KnockDown makes a man senseless too although
        // he will get up again. Of the others, a body linked to a place counts as "corpse" and a
        // loose one as "dead".
        tags.push_back(eTag((m_humanFlags & FlagLyingKnockedDown) ? "keep-knock-down" : IsLinked() ? "corpse" : "dead"));
    } else {
        static const eTag kBoard("board"), kSwim("swim"), kThrowoff("throwoff");
        // Boarding gives no name: the state "board" is entered when the soldier is linked to his
        // place, as OnMessage does, and not from a posture in the file.
        if (fsm.CurrentStateHas(kBoard))
            return std::string();
        if (fsm.CurrentStateHas(kSwim) || fsm.CurrentStateHas(kThrowoff)) {
            tags.push_back(fsm.CurrentStateHas(kSwim) ? kSwim : kThrowoff);
        } else {
            // The first tag that fits is taken and the search ends, so the order of this list
            // decides for a state that carries more than one of them.
            for (const char* posture : {"down", "up", "squat", "snipe"})
                if (fsm.CurrentStateHas(eTag(posture))) {
                    tags.push_back(eTag(posture));
                    break;
                }
            // The hold tag narrows the search to a state that suits the item in his right hand.
            // Empty hands, and items without a hold, leave the posture tag alone.
            if (const eStuff* stuff = Inventory::GetRightHandStuff(this))
                if (stuff->inventory.fsm && !stuff->inventory.fsm->hold.IsEmpty())
                    tags.push_back(stuff->inventory.fsm->hold);
        }
    }
    const int32_t index = fsm.FindStateWithTags(tags);
    return index >= 0 ? fsm.GetStateName(index).Str() : std::string();
}

// ---- the saved pose

namespace {

// Visits the parent before its children, and the children in their stored order. A saved pose
// holds no bone names; the place in this walk is what ties a record to its bone. Saving, applying
// and comparing poses must therefore keep to the same walk, and a changed order would put old
// records on the wrong bones.
template <typename Visit>
void VisitBonesDepthFirst(eBone& bone, const Visit& visit)
{
    visit(bone);
    for (eBone* child : bone.GetChildren())
        VisitBonesDepthFirst(*child, visit);
}

} // namespace

namespace {

// Beside a bone's value mark in a saved pose: an aim joint's state follows.
constexpr int32_t kJointFollows = 0x100;
// The joint's two flags in its saved state.
constexpr uint8_t kJointValueKept = 1;
constexpr uint8_t kJointSolutionPending = 2;

using eJointState = eSingleParameterIkBone::eJointState;

// The human flags saved with the pose.
constexpr uint32_t kPoseHolds = eHuman::FlagAimHeld | eHuman::FlagAnimationHeld;

// Flattens a joint's state into five floats and a byte of flags. The order value, saved, solved,
// target, stepTarget is also the order in the file and the one ApplySavedPose unpacks, so the
// three have to change together. With both flags set the byte is 3.
void TakeJoint(const eJointState& state, float (&out)[5], uint8_t& flags)
{
    out[0] = state.value;
    out[1] = state.saved;
    out[2] = state.solved;
    out[3] = state.target;
    out[4] = state.stepTarget;
    flags = uint8_t((state.valueSaved ? kJointValueKept : 0) | (state.solutionPending ? kJointSolutionPending : 0));
}

} // namespace

// Writes a record for each bone in walk order, followed by the hold flags if there are any.
// Nothing is written without bones, or when the live skeleton still equals the definition's and
// nothing is held. A pose that a load brought and that is not applied yet is written back as it
// came, without that comparison.
void eHuman::SavePose(eSDLWriter& writer)
{
    std::vector<eSavedBone> pose;
    // The hold flags and the bones have to come from the same source, either both from the load or
    // both from the live soldier; otherwise a soldier could be saved as held in a pose that is not
    // his.
    const uint32_t holds = m_hasSavedPose ? m_savedHolds : m_humanFlags & kPoseHolds;
    if (m_hasSavedPose) {
        // Saved again before its refresh: what the load brought.
        pose = m_savedPose;
    } else if (eSkeleton* skeleton = GetSkeleton()) {
        VisitBonesDepthFirst(*skeleton, [&pose](eBone& bone) {
            BoneState state;
            bone.SaveState(state, nullptr);
            eSavedBone saved{};
            std::memcpy(saved.local, bone.GetLocalMatrix().Data(), sizeof saved.local);
            // Of the marks only the one for the value is kept. Orientation and position are in the
            // local matrix in any case, and ApplySavedPose sets their two marks itself.
            saved.marks = state.marks & BoneState::MarkValue;
            saved.value = state.value;
            saved.secondValue = state.secondValue;
            if (const auto* joint = dynamic_cast<const eSingleParameterIkBone*>(&bone)) {
                saved.hasJoint = true;
                TakeJoint(joint->GetJointState(), saved.joint, saved.jointFlags);
            }
            pose.push_back(saved);
        });
    }
    if (pose.empty())
        return;
    // A soldier standing as his definition has him (a game saved before its
    // first quant) needs no record: his clips give him that pose anyway.
    if (!m_hasSavedPose) {
        const eEntity* raw = IsRaw() ? nullptr : Entity::FindRawEntity(GetDefinitionName());
        std::vector<eBone*> rest;
        if (raw && raw->GetSkeleton())
            VisitBonesDepthFirst(*raw->GetSkeleton(), [&rest](eBone& bone) { rest.push_back(&bone); });
        // An aim joint whose state left the definition's.
        const auto jointMoved = [](const eSavedBone& saved, const eBone& bone) {
            // A joint on one side and none on the other counts as moved. The five floats are
            // compared bit by bit, because the record may be dropped only when loading without it
            // gives the very same state.
            const auto* joint = dynamic_cast<const eSingleParameterIkBone*>(&bone);
            if (!saved.hasJoint || !joint)
                return saved.hasJoint != (joint != nullptr);
            eSavedBone kept{};
            TakeJoint(joint->GetJointState(), kept.joint, kept.jointFlags);
            return kept.jointFlags != saved.jointFlags || std::memcmp(kept.joint, saved.joint, sizeof kept.joint) != 0;
        };
        // The sizes are compared first. If they differ, or something is held, the loop does not
        // run at all, and this is what makes rest[i] valid for each i it uses.
        bool differs = rest.size() != pose.size() || holds != 0;
        // The root carries the placement, which the entity saves itself.
        for (size_t i = 1; i < pose.size() && !differs; ++i)
            differs = pose[i].marks != 0 || jointMoved(pose[i], *rest[i]) ||
                      std::memcmp(pose[i].local, rest[i]->GetLocalMatrix().Data(), sizeof pose[i].local) != 0;
        if (!differs)
            return;
    }
    writer.OpenBlock(KwPose);
    writer.WriteInteger(int32_t(pose.size()));
    for (const eSavedBone& bone : pose) {
        writer.Apply(eSDLWriter::EndLine);
        // The low byte holds the bone's mark and 0x100 announces joint data. A record is therefore
        // the marks, the local matrix, two values if the mark is set, and five floats with a flag
        // number if the bone is an aim joint. ReadPose relies on these bits to know how much to
        // read.
        writer.WriteInteger(int32_t(bone.marks) | (bone.hasJoint ? kJointFollows : 0));
        for (float f : bone.local)
            writer.WriteFloatExact(f);
        if (bone.marks) {
            writer.WriteFloatExact(bone.value);
            writer.WriteFloatExact(bone.secondValue);
        }
        if (bone.hasJoint) {
            for (float f : bone.joint)
                writer.WriteFloatExact(f);
            writer.WriteInteger(bone.jointFlags);
        }
    }
    if (holds) {
        // The holds follow the last bone as a single number, and ReadPose looks ahead for it.
        // Leaving it out is the same as holds of 0.
        writer.Apply(eSDLWriter::EndLine);
        writer.WriteInteger(int32_t(holds));
    }
    writer.Apply(eSDLWriter::BlockEndLine);
}

// Reads what SavePose wrote and keeps it in m_savedPose; ApplySavedPose puts it on the skeleton
// during Refresh. The bone count is checked before it is used to size the vector, so a damaged
// number does not ask for a huge block of memory.
void eHuman::ReadPose(eSDLReader& reader)
{
    const int32_t count = reader.ReadInteger();
    if (count < 0 || count > 4096)
        reader.RaiseError("eHuman", __LINE__, "bad bone count in Pose");
    std::vector<eSavedBone> pose(static_cast<size_t>(count));
    for (eSavedBone& bone : pose) {
        const int32_t marks = reader.ReadInteger();
        // The largest value accepted is 0x1FF. Higher bits are refused, and negative numbers with
        // them, since those have the top bits set.
        if ((marks & ~(kJointFollows | 0xFF)) != 0)
            reader.RaiseError("eHuman", __LINE__, "bad bone marks in Pose");
        // Any nonzero low byte becomes MarkValue, so the file cannot bring in marks for
        // orientation or position.
        bone.marks = uint8_t((marks & 0xFF) != 0 ? BoneState::MarkValue : 0);
        bone.hasJoint = (marks & kJointFollows) != 0;
        for (float& f : bone.local)
            f = reader.ReadFloat();
        bone.value = bone.secondValue = 0.0f;
        if (bone.marks) {
            bone.value = reader.ReadFloat();
            bone.secondValue = reader.ReadFloat();
        }
        bone.jointFlags = 0;
        if (bone.hasJoint) {
            for (float& f : bone.joint)
                f = reader.ReadFloat();
            const int32_t flags = reader.ReadInteger();
            if (flags < 0 || flags > (kJointValueKept | kJointSolutionPending))
                reader.RaiseError("eHuman", __LINE__, "bad joint flags in Pose");
            bone.jointFlags = uint8_t(flags);
        }
    }
    // Older saves end with the bones.
    m_savedHolds = 0;
    // The number goes into m_humanFlags later, so bits other than the two hold flags are refused;
    // they would change unrelated flags of the soldier.
    if (reader.Peek(SDL::kNumber)) {
        const int32_t holds = reader.ReadInteger();
        if ((uint32_t(holds) & ~kPoseHolds) != 0)
            reader.RaiseError("eHuman", __LINE__, "bad holds in Pose");
        m_savedHolds = uint32_t(holds);
    }
    m_savedPose = std::move(pose);
    m_hasSavedPose = true;
}

// Puts the loaded pose on the skeleton once. The record is taken out of the members before the
// early returns, so a later save looks at the live bones and not at the old record. The hold flags
// are taken over even when there is no skeleton or the bone counts differ.
void eHuman::ApplySavedPose()
{
    if (!m_hasSavedPose)
        return;
    std::vector<eSavedBone> pose = std::move(m_savedPose);
    m_savedPose.clear();
    m_hasSavedPose = false;
    m_humanFlags = (m_humanFlags & ~kPoseHolds) | m_savedHolds;
    m_savedHolds = 0;
    eSkeleton* skeleton = GetSkeleton();
    if (!skeleton)
        return;
    std::vector<eBone*> bones;
    VisitBonesDepthFirst(*skeleton, [&bones](eBone& bone) { bones.push_back(&bone); });
    // A skeleton that lost or gained bones since keeps the pose its clips give.
    if (bones.size() != pose.size()) {
        Core::LogWarning(__FILE__, __LINE__,
                         Core::format("the saved pose of %1% has %2% bones, its skeleton %3%: not applied") %
                             GetDebugName(this) % pose.size() % bones.size());
        return;
    }
    for (size_t i = 0; i < bones.size(); ++i) {
        BoneState state;
        std::memcpy(state.orientation, pose[i].local, sizeof state.orientation);
        // Elements 9 to 11 of the local matrix are its translation; the orientation is copied from
        // the floats at its start.
        state.position = Vector3(pose[i].local[9], pose[i].local[10], pose[i].local[11]);
        state.marks = BoneState::MarkOrientation | BoneState::MarkPosition | pose[i].marks;
        state.value = pose[i].value;
        state.secondValue = pose[i].secondValue;
        bones[i]->LoadState(state, false);
        // After the plain load, which takes the value and resets the step.
        if (auto* joint = pose[i].hasJoint ? dynamic_cast<eSingleParameterIkBone*>(bones[i]) : nullptr) {
            const float* j = pose[i].joint;
            joint->SetJointState({j[0], j[1], j[2], j[3], j[4], (pose[i].jointFlags & kJointValueKept) != 0,
                                  (pose[i].jointFlags & kJointSolutionPending) != 0});
        }
    }
}

// Gives each bone except the root the local placement it has in the definition's skeleton, and
// each aim joint its state there. Bones are matched by their place in the walk, so differing
// counts, like a missing skeleton, end the call without a change. It is the counterpart to
// SavePose leaving out a pose that equals the definition's.
void eHuman::TakeRestPose()
{
    eSkeleton* skeleton = GetSkeleton();
    const eEntity* raw = IsRaw() ? nullptr : Entity::FindRawEntity(GetDefinitionName());
    if (!skeleton || !raw || !raw->GetSkeleton())
        return;
    std::vector<eBone*> bones;
    std::vector<eBone*> rest;
    VisitBonesDepthFirst(*skeleton, [&bones](eBone& bone) { bones.push_back(&bone); });
    VisitBonesDepthFirst(*raw->GetSkeleton(), [&rest](eBone& bone) { rest.push_back(&bone); });
    if (bones.size() != rest.size())
        return;
    // The root carries the placement, which the entity loaded itself.
    for (size_t i = 1; i < bones.size(); ++i) {
        BoneState state;
        const float* local = rest[i]->GetLocalMatrix().Data();
        std::memcpy(state.orientation, local, sizeof state.orientation);
        state.position = Vector3(local[9], local[10], local[11]);
        state.marks = BoneState::MarkOrientation | BoneState::MarkPosition;
        bones[i]->LoadState(state, false);
        if (auto* joint = dynamic_cast<eSingleParameterIkBone*>(bones[i]))
            if (const auto* from = dynamic_cast<const eSingleParameterIkBone*>(rest[i]))
                joint->SetJointState(from->GetJointState());
    }
}

eHuman::eHuman()
{
    m_kind |= KindHuman;
}

eEntity* eHuman::Create()
{
    return new eHuman();
}

// Copies what the definition fixes, such as breed, model, skin and throw animation, and the flight
// as well. Knock-down, loaded pose, timers and remembered items are not copied here, so the human
// part of a copy keeps its own values for them. A source that is not a human gives its actor part
// only.
eResource* eHuman::CopyFrom(const eResource& source, int flags)
{
    eActor::CopyFrom(source, flags);
    if (const eHuman* from = dynamic_cast<const eHuman*>(&source)) {
        m_breedName = from->m_breedName;
        m_breed = from->m_breed;
        m_breedGeneration = from->m_breedGeneration;
        m_model = from->m_model;
        m_modelOptions = from->m_modelOptions;
        m_skin = from->m_skin;
        m_stealth = from->m_stealth;
        m_throwAnimation = from->m_throwAnimation;
        m_throwAnimationFactor = from->m_throwAnimationFactor;
        throwDies = from->throwDies;
        flight = from->flight;
    }
    return this;
}

// Reads the definition's properties over the values already there. The breed comes before the
// skin, so that a skin named in the definition has the last word over the one of the breed. The
// old skin is cleared first, because it belonged to the breed being replaced.
void eHuman::Describe()
{
    eActor::Describe();
    eTag breed = m_breedName;
    if (DDA::PropertyTag("breed", breed)) {
        m_skin.clear();
        SetBreed(breed, BreedInventory | BreedSkin | BreedSenses);
    }
    std::string skin = m_skin;
    if (DDA::PropertyString("skin", skin))
        ApplySkin(skin);
    DescribeName();
    DDA::PropertyBool("stealth", m_stealth);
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
    if (Human::eFsmHandler* handler = GetFsmHandler())
        handler->SetFlags(Human::eFsmHandler::FlagPoseRefresh);
    SetTransform(nullptr, nullptr);
}

// Starts the wait until getUpTime, a game time in milliseconds. The lying flag is cleared because
// he is still on his way down; QuantOwn sets it once "keep-knock-down" is active. The quant state
// is updated last, since WantsQuant depends on the armed flag.
void eHuman::ArmKnockDown(const Vector3& position, int32_t getUpTime)
{
    m_knockPosition = position;
    m_getUpTime = getUpTime;
    m_knockDownArmed = true;
    m_humanFlags &= ~uint32_t(FlagLyingKnockedDown);
    UpdateQuantState();
}

// Ends a knock-down. The timer and flags are cleared in any case, so that QuantOwn does not stand
// him up again in the next quant. A dying man is then left lying unless force is set. For the
// others senselessness is lifted, the chassis goes to movement type 0, and a brain with a root
// state is told.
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
    if (GetChassis().IsPresent())
        GetChassis().OnMovementTypeReached(0);
    if (Actor::eBrain* brain = GetBrain())
        if (brain->GetRootState())
            brain->Broadcast(Actor::eBrainEvent{kBrainStoodUp, 0, 0});
}

// Brings him round at once. An armed knock-down is ended with force, so the check for a dying man
// does not apply; without one there is no timer to clear and lifting the senselessness is enough.
void eHuman::Recover()
{
    if (m_knockDownArmed) {
        StandUp(true);
        return;
    }
    if (Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(this))
        vitality->SetSenseless(false, false);
}

// Returns null when there is no state machine or when its handler is of another class, so the
// result has to be tested before use.
Human::eFsmHandler* eHuman::GetFsmHandler() const
{
    return HasFsm() ? dynamic_cast<Human::eFsmHandler*>(&GetFsm().GetHandler()) : nullptr;
}

// An empty right hand gives a static empty set, so callers can look for a tag without a null test.
// The reference points into the item's stuff and is best used at once.
const eTags& eHuman::GetHeldItemTags() const
{
    static const eTags kNone;
    const eStuff* stuff = Inventory::GetRightHandStuff(this);
    return stuff ? stuff->allTags : kNone;
}

// Submits the drop of what one hand holds and remembers a weapon twice, as the last item in hand
// and as the one on the ground. The stuff and a carried soldier are fetched before the request,
// because the item's world entity can be another one afterwards. An empty hand ends the call.
void eHuman::DropHeldItem(Inventory::eHolder& holder)
{
    Inventory::eItem* item = holder.GetItem();
    if (!item)
        return;
    eStuff* stuff = item->GetStuff();
    eHuman* carried = dynamic_cast<eHuman*>(item->GetWorldEntity());
    int id = -1;
    Inventory::eOperationRequest request("DropToGround");
    request.actor = this;
    request.from = Inventory::eLocation::AtHolder(&holder);
    request.Submit(id);
    static const eTag kWeapon("weapon");
    if (stuff && stuff->allTags.Contains(kWeapon)) {
        rememberedHandStuff = stuff;
        droppedWeaponStuff = stuff;
        // A drop held up by an action leaves nothing on the ground yet.
        const eGameEntity* ground = item->GetWorldEntity();
        droppedWeaponId = ground && ground != this ? uint16_t(ground->GetSlotId()) : uint16_t(0xFFFF);
    }
    if (carried && carried->HasFsm())
        carried->GetFsm().SetRequestValue(eTag("dead"), 0);
}

// With no animation recorded it names a fixed one, so the caller gets a usable tag in either case.
const eTag& eHuman::GetLastDyingAnimation() const
{
    static const eTag kDefault("stand_die_back_2");
    return m_lastDyingAnimation.IsEmpty() ? kDefault : m_lastDyingAnimation;
}

// Works out where the animation would leave its owner and lets IsPathFree judge the way there.
// Whatever cannot be worked out, such as a missing animation or placement, counts as allowed, so
// false means that the way was probed and found blocked or too steep.
bool eHuman::CanMoveByAnimation(const eTag& name, float* heightDifference)
{
    Bone::eAnimationSystem* system = Order::AnimationsOf(this);
    Bone::eAnimation* animation = system ? system->FindAnimation(name) : nullptr;
    if (!animation || !system->GetOwner())
        return true;
    Matrix34 placement;
    if (!animation->GetFinalPlacement(placement, system->GetOwner()))
        return true;
    return IsPathFree(GetPosition(), placement.T, heightDifference);
}

// Probes the straight line as a flying body. With heightDifference the rise is reported and left
// to the caller to judge; without it a rise above 6 is refused at once, while a fall of any depth
// goes on to the probe: from z 10 to 17 fails here, from 17 to 10 does not.
bool eHuman::IsPathFree(const Vector3& start, const Vector3& end, float* heightDifference)
{
    const float difference = end.z - start.z;
    if (heightDifference) {
        *heightDifference = difference;
    } else if (difference > 6.0f) {
        return false;
    }
    static const std::string kFlying("human_flying");
    const uint8_t flying = Pather::FindProfile(kFlying);
    if (flying == Pather::kNoType) {
        // Without the flying type only the terrain's rise is judged: the
        // walking type would refuse a body crossing water or a fence.
        const float startGround = Scene::GetTerrainHeight(start), endGround = Scene::GetTerrainHeight(end);
        return endGround - startGround <= 6.0f;
    }
    Pather::eAgent agent;
    agent.SetEntity(this);
    // Asked before the type is switched, so it tells whether the start is blocked for the agent as
    // the soldier himself set it up, and not for the flying type.
    const bool blockedStart = Pather::IsBlocked(agent, start.XY());
    // Switching the type forgets the entity; the flying body is still this
    // soldier, so his own area and the vehicle he sits in do not hold it.
    agent.SetType(flying);
    agent.entity = this;
    Pather::eBlocker blocker;
    float cost = Pather::eLineProbe(agent, start.XY(), end.XY()).Cost(&blocker);
    // A body lying inside an obstacle (a fence it fell against) is not held
    // by that obstacle: it is probed again without it.
    if (cost >= Pather::kImpassable && blockedStart && blocker.kind == Pather::eBlocker::Obstacle && blocker.entity) {
        // Only the areas switched on now are switched off and back: one
        // switched off on purpose (a broken part) stays off.
        std::vector<eSpatialArea*> switched;
        for (eGameEntity::eZone* zone : blocker.entity->GetZones())
            if (zone->IsObstacle() && zone->registration.IsEnabled()) {
                zone->registration.SetEnabled(false);
                switched.push_back(&zone->registration);
            }
        // Only the first blocker is forgiven: another obstacle further along the line still makes
        // the cost impassable. The areas go back on right after this probe; a return in between
        // would leave the obstacle open for everyone.
        cost = Pather::eLineProbe(agent, start.XY(), end.XY()).Cost();
        for (eSpatialArea* area : switched)
            area->SetEnabled(true);
    }
    return cost < Pather::kImpassable;
}

void eHuman::SetOnTerrain()
{
    Vector3 position = GetPosition();
    position.z = Scene::GetTerrainHeight(position);
    SetTransform(&position, nullptr);
}

// Fills m_aimBones by fixed positions that the other aim methods rely on: 0 for the basis, 1 for
// left and right, 2 for up and down, 3 for the foresight. A bone that is missing or is no IK bone
// becomes null. The pointers lead into the skeleton, so they have to be looked up again after it
// is exchanged.
void eHuman::FindAimBones()
{
    static const eTag kNames[] = {eTag("basis"), eTag("ik_leftright"), eTag("ik_updown"), eTag("foresight2rot")};
    eSkeleton* skeleton = GetSkeleton();
    for (int i = 0; i < 4; ++i) {
        eBone* bone = skeleton ? skeleton->FindBone(kNames[i]) : nullptr;
        m_aimBones[i] = bone && bone->IsIkBone() ? bone : nullptr;
    }
}

namespace {

// A null bone is skipped, so callers need not test for it. Without limited, low and high are
// ignored and the bone keeps the limits it had.
void SetIk(eBone* bone, int level, bool limited, float low, float high)
{
    if (!bone)
        return;
    bone->SetIkLevel(level);
    if (limited)
        if (auto* ik = dynamic_cast<eParametricBone*>(bone))
            ik->SetLimits(low, high);
}

} // namespace

// Sets a mode only if it differs from the current one and all three bones of the chain exist. The
// foresight is judged anew at each call, because the item in hand or the cover can change while
// the mode stays the same.
void eHuman::SetAimMode(int mode)
{
    eBone* basis = m_aimBones[0];
    eBone* leftRight = m_aimBones[1];
    eBone* upDown = m_aimBones[2];
    // Mode 4 (an animation takes the arms) leaves the bones as they are.
    if (mode != m_aimMode && mode >= 0 && mode <= 3 && basis && leftRight && upDown) {
        m_aimMode = mode;
        m_aimModeApplied = true;
        ApplyAimMode(mode);
    }
    if (m_aimBones[3]) {
        static const eTag kThrowable("throwable");
        const Human::eFsmHandler* handler = GetFsmHandler();
        // The narrow limits are for a throwable held as a small item, in mode 0 and outside cover.
        // As soon as one of these conditions fails, the wide limits come back.
        const bool narrow = mode == 0 && handler && handler->HandKind() == Human::HandSmallItem &&
                            GetCover().place.cover_class == 0 && GetHeldItemTags().Contains(kThrowable);
        ApplyAimForesight(narrow);
    }
}

// Goes to ApplyAimMode directly, because SetAimMode would skip a mode equal to m_aimMode and leave
// the bones of the loaded skeleton unset. A value of -2 means that there is nothing to restore, -1
// that no mode had been applied. The value is used up, so a later refresh does not turn the bones
// back to an old mode.
void eHuman::RestoreAimMode()
{
    const int mode = m_loadedAimMode;
    m_loadedAimMode = -2;
    if (mode == -2)
        return;
    if (mode >= 0 && m_aimBones[0] && m_aimBones[1] && m_aimBones[2]) {
        m_aimMode = mode;
        m_aimModeApplied = true;
        ApplyAimMode(mode);
    }
    if (m_aimForesightSet)
        ApplyAimForesight(m_aimForesightNarrow);
}

// The choice is remembered even when the bone is missing, so Save can write it and a load can
// bring it back.
void eHuman::ApplyAimForesight(bool narrow)
{
    m_aimForesightSet = true;
    m_aimForesightNarrow = narrow;
    if (auto* foresight = dynamic_cast<eParametricBone*>(m_aimBones[3]))
        foresight->SetLimits(narrow ? -5.0f : -20.0f, narrow ? 5.0f : 20.0f);
}

// Sets the IK levels of the chain and the limits of the basis. Modes 1, 2 and 3 narrow the basis
// from 30 either way to 10 and then to 0, while mode 0 leaves its limits alone. The default branch
// is mode 3: SetAimMode and the check on loading let no higher mode through.
void eHuman::ApplyAimMode(int mode)
{
    eBone* basis = m_aimBones[0];
    eBone* leftRight = m_aimBones[1];
    eBone* upDown = m_aimBones[2];
    {
        switch (mode) {
        case 0:
            SetIk(basis, 0, false, 0, 0);
            SetIk(leftRight, 0, false, 0, 0);
            SetIk(upDown, 0, false, 0, 0);
            break;
        case 1:
            SetIk(basis, 0, true, -30, 30);
            SetIk(leftRight, 0, false, 0, 0);
            SetIk(upDown, 0, false, 0, 0);
            break;
        case 2:
            SetIk(basis, 0, true, -10, 10);
            SetIk(leftRight, 2, false, 0, 0);
            SetIk(upDown, 0, false, 0, 0);
            break;
        default:
            SetIk(basis, 0, true, 0, 0);
            SetIk(leftRight, 2, false, 0, 0);
            SetIk(upDown, 2, false, 0, 0);
            break;
        }
    }
}

// Defuses the mines of the player's enemies around a point. Squared distances are compared, and a
// mine exactly at the radius is left: with radius 100 an offset of (60, 80, 0) gives 10000, which
// is not below 10000. The height counts too, so a mine far below the centre may be out of reach.
void eHuman::DefuseMines(const Vector3& centre, float radius, uint8_t player)
{
    static const eTag kMine("mine");
    // In id order, so the defusing order repeats.
    for (const auto& [id, entity] : Scene::EntitiesById()) {
        (void)id;
        // The definition's props say what it is ("Props \"mine\""), not the mission's tags.
        if (!entity || !entity->HasGeneric() || !entity->GetGeneric().props.Contains(kMine))
            continue;
        const Vector3 d = entity->GetPosition() - centre;
        if (d.x * d.x + d.y * d.y + d.z * d.z >= radius * radius)
            continue;
        Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(entity);
        if (!mine || !mine->IsMined())
            continue;
        // The miner's number is tested against the player limit before it is used to look up the
        // relation, so a mine whose miner is no player is passed over.
        if (mine->GetMiner() >= Scene::kMaxPlayers ||
            Scene::GetPlayerRelation(player, mine->GetMiner()) != Scene::RelationEnemy)
            continue;
        mine->SetMined(false);
        mine->SetDefused(true);
    }
}

// Adds two reasons to those of the actor base: breed steps that wait for the hand to empty, and an
// armed knock-down. Without the second a resting soldier would get no step in which QuantOwn could
// see that his time to get up has come.
bool eHuman::WantsQuant()
{
    if (eActor::WantsQuant())
        return true;
    // A dead human does not get up.
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(this);
    if (m_pendingBreedFlags)
        return true;
    return m_knockDownArmed && !IsFinalized() && !(vitality && vitality->IsDead());
}

// Raises "die" for a soldier linked to a simulating carrier once the centre of one of his volumes
// is below the terrain. Volumes without a description and those tagged "no_target" do not count.
// One volume is enough, and m_buriedDie keeps the event from being raised again.
void eHuman::QuantBuried()
{
    if (!IsLinked() || m_buriedDie)
        return;
    eGameEntity* carrier = GetCarrier();
    if (!carrier || !carrier->IsSimulating())
        return;
    static const eTag kNoTarget("no_target");
    for (const std::unique_ptr<Entity::eVolume>& volume : GetVolumes().Items()) {
        if (!volume || volume->GetDescription() == nullptr)
            continue;
        if (volume->GetDescription()->tags.Contains(kNoTarget))
            continue;
        // The volume is brought up to date first, because the carrier moves the soldier and the
        // centre is read from the volume's world matrix.
        volume->Refresh();
        const Vector3& centre = volume->GetWorldMatrix().T;
        if (centre.z < Scene::GetTerrainHeight(centre)) {
            // Once: a body that stays under ground is dead already.
            m_buriedDie = true;
            Interaction::eInfo info(this);
            info.RaiseMappedEvent("die");
            return;
        }
    }
}

// Frees a right hand whose oldest reservation has lasted longer than dbg_handsReserved allows.
// With the default of 20 seconds an age of 20000 ms is still accepted and 20001 ms is not.
// Inventory operations, reservations and state machine requests are all ended together, so that
// none of them goes on waiting for another.
void eHuman::QuantHandReservation()
{
    Inventory::eHolder* hand = Inventory::GetRightHandHolder(this);
    if (!hand)
        return;
    const eSharedObject::Reservation* oldest = hand->GetOldestReservation();
    if (!oldest)
        return;
    const int32_t now = eQuantControl::Instance().GetGameTime();
    if (float(now - oldest->time) <= dbg_handsReserved.value * 1000.0f)
        return;
    // The reserver may be gone: only its recorded class is read.
    Core::eLogStream(3) << (Core::format("Flashing hand bug detected in %1% (reserver \"%2%\")!") %
                            GetDebugName(this) % TypeDisplayName(oldest->ownerType))
                               .str();
    if (Inventory::eManager* manager = Inventory::eManager::OfEntity(this))
        manager->RemoveAll();
    // The list is copied, because SetReserved changes the hand's own list while the loop runs.
    const std::vector<eSharedObject::Reservation> records = hand->GetReservations();
    for (const eSharedObject::Reservation& record : records)
        hand->SetReserved({record.owner, record.ownerType}, false);
    if (HasFsm())
        GetFsm().StopAllRequests();
}

// Sends the aim chain back to rest while one of the hold flags is set and the weapon place neither
// aims nor has aimed. For a held animation all four bones go at once. For a held aim the basis
// starts and the left-right bone follows when the basis has no time left to go, so the two return
// one after the other. The flags themselves stay set here.
void eHuman::QuantAimRelease()
{
    if (!(m_humanFlags & (FlagAimHeld | FlagAnimationHeld)))
        return;
    // A chain on its way to a target is the aimer's: turned back to rest
    // here by the step the aimer took, it would never arrive, and a soldier
    // who had played an idle animation could not aim again.
    if (GetWeaponry().IsCurrentPlaceAimed() || GetWeaponry().IsCurrentPlaceAiming())
        return;
    if (m_humanFlags & FlagAnimationHeld)
        for (eBone* bone : m_aimBones)
            if (auto* ik = dynamic_cast<eParametricBone*>(bone))
                ik->GoToRest(false);
    if (m_humanFlags & FlagAimHeld)
        if (auto* basis = dynamic_cast<eParametricBone*>(m_aimBones[0])) {
            basis->GoToRest(false);
            if (auto* leftRight = dynamic_cast<eParametricBone*>(m_aimBones[1]))
                if (basis->TimeToSaved() == 0)
                    leftRight->GoToRest(false);
        }
}

// There is room for one notification: posting another before QuantNotification has delivered the
// first replaces it.
void eHuman::PostNotification(int32_t code, int32_t argument)
{
    m_notification = code;
    m_notificationArgument = argument;
}

// The slot is emptied before the delivery, so a notification posted while this one is handled
// stays for the next quant instead of being wiped.
void eHuman::QuantNotification()
{
    const int32_t code = m_notification;
    const int32_t argument = m_notificationArgument;
    m_notification = 0;
    m_notificationArgument = 0;
    if (code != 0)
        OnNotification(code, argument);
}

void eHuman::OnNotification(int32_t code, int32_t argument)
{
    (void)argument;
    if (code != NotifyBodyTurn)
        return;
    // Only while the aim still asks for the turn: a turn the order gave up
    // on in the meantime is not made.
    if (!(m_humanFlags & FlagAimHeld))
        return;
    // The turn needs a foot chassis; with any other the notification has no effect.
    if (auto* foot = dynamic_cast<Actor::eChassisFoot*>(&GetChassis()))
        foot->TurnTowardHeading(m_bodyDirection);
}

// The hand is checked before the timer, so the timer advances only while a one-handed item is
// held. DefuseMines goes through all entities of the scene, which is why it waits for the timer's
// tick and does not run each quant.
void eHuman::QuantMineDetector()
{
    const Human::eFsmHandler* handler = GetFsmHandler();
    if (!handler || handler->HandKind() != Human::HandItemIn1Hand)
        return;
    if (!m_mineDetector.TickPeriodic(0.5f))
        return;
    static const eTag kDetector("mine_detector");
    if (GetHeldItemTags().Contains(kDetector))
        DefuseMines(GetPosition(), 100.0f, GetPlayer());
}

void eHuman::Quant()
{
    // A loaded game links the held items after the refresh: the hands are
    // classified once they are there, before the machine steps.
    if (m_handsRelink) {
        m_handsRelink = false;
        if (Human::eFsmHandler* handler = GetFsmHandler())
            handler->RelinkHands(GetHeldItemTags());
    }
    eActor::Quant();
}

// Does the human's own work for one quant. The check for being buried leads, because a linked body
// that has died that way does nothing more. What was put off earlier, the breed and the
// notification, comes next. The knock-down is settled before the handler's step, so the handler
// already sees whether he lies or has stood up.
void eHuman::QuantOwn()
{
    Core::eDebugFrame frame("scene:quant:human");
    QuantBuried();
    if (m_buriedDie && IsLinked())
        return;
    QuantHandReservation();
    QuantPendingBreed();
    QuantNotification();
    QuantAimRelease();
    // The weapon is tested again after the wait, because it may have been exchanged or have got
    // ammunition since the timer was started. A reserved hand is left to whoever reserved it.
    if (m_emptyWeaponDrop.IsArmed() && m_emptyWeaponDrop.IsReached()) {
        Inventory::eHolder* hand = Inventory::GetRightHandHolder(this);
        if (hand && !hand->IsReserved() && IsHeldWeaponEmpty()) {
            int id = -1;
            Inventory::eOperationRequest request("DropToGround");
            request.actor = this;
            request.from = Inventory::eLocation::AtHolder(hand);
            request.Submit(id);
        }
    }
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(this);
    if (m_knockDownArmed && !(vitality && vitality->IsDead())) {
        if (HasFsm()) {
            static const eTag keep("keep-knock-down");
            Actor::eFsm& fsm = GetFsm();
            // The status is read before the request is stopped, since stopping would change it. A
            // status of 2 or more counts as active. The lying flag makes the report to the handler
            // happen once for each knock-down.
            const bool active = fsm.GetRequestStatus(keep) >= 2;
            fsm.StopRequest(keep);
            if (active && !(m_humanFlags & FlagLyingKnockedDown)) {
                m_humanFlags |= FlagLyingKnockedDown;
                if (Human::eFsmHandler* handler = GetFsmHandler())
                    handler->OnLyingKnockedDown();
            }
        }
        // Stands him up without force, so a man who began to die while he was lying stays down,
        // although his timer is cleared.
        if (eQuantControl::Instance().GetGameTime() >= m_getUpTime)
            StandUp(false);
    }
    QuantMineDetector();
    if (Human::eFsmHandler* handler = GetFsmHandler()) {
        handler->Quant();
    }
    // After the poses of this quant: a barrel against a wall is pulled back
    // and brought forward again once clear.
    if (Actor::eWeapon* weapon = GetWeaponry().GetCurrentWeapon())
        weapon->GetAimer().UpdateHoldBack();
}

// Looks at the weapon of the first place only. No weapon, or one without the ammo lock flag, gives
// false. A locked weapon is empty when it has no supply item or when the amount has come down to
// 0.
bool eHuman::IsHeldWeaponEmpty() const
{
    // Only a weapon that cannot be loaded again (a one-shot launcher) is
    // thrown away empty; a rifle is reloaded.
    const std::vector<Actor::Weapon::ePlace*>& places = GetWeaponry().GetPlaces();
    const Actor::eWeapon* weapon = places.empty() ? nullptr : places.front()->GetWeapon();
    if (!weapon || !weapon->GetDescription() || !weapon->GetDescription()->HasFlag(eStuffWeapon::FlagAmmoLocked))
        return false;
    return !weapon->GetAmmo().GetSupplyItem() || weapon->GetAmmo().GetAmount() == 0;
}

// Lets the actor base act first and then adds the human's part. Messages about the held item lead
// to the same few refreshes, because the hand's class, the weapon values and the breed's vision
// all follow from that item. The handler may be null, so it is tested in each branch that uses it.
void eHuman::OnMessage(const eMessage& message)
{
    eActor::OnMessage(message);
    Human::eFsmHandler* handler = GetFsmHandler();
    switch (message.type) {
    case 0:
        SetAbleFlag(Actor::AbleRepair, true);
        SetAbleFlag(Actor::AbleTalk, true);
        // The "human" tag comes with the entity type's props; the abilities
        // above are the actor's own flags.
        break;
    case 6:
        FindAimBones();
        break;
    case eEntity::MsgFinalRemoval:
        // The pair goes back to the nationality's lists for the next soldier.
        ReleaseName();
        break;
    case 11:
    case 16:
    case 31:
        if (handler)
            handler->OnMessage(message);
        break;
    case 13:
        UpdateStealth();
        // Out of every place without the place's leaving message (thrown
        // off a gun, a bare unlink): the boarded subset would keep "walk"
        // off for good (he swam on dry land); he takes his hands' subset, as
        // a game loaded with him off the gun does.
        if (!IsLinked() && handler && HasFsm() && GetFsm().IsLoaded())
            if (const Actor::Fsm::eSubset* subset = GetFsm().GetCurrentSubset();
                subset && subset->name == eTag("on_board"))
                handler->SelectSubset();
        break;
    case 15:
    case 30:
        ApplyWeaponParams();
        break;
    case 35:
        ApplyBreedVision();
        break;
    case 17:
        SendMessage(23);
        // The message carries the holder's address as a number. A change in any holder sends
        // message 23, but the refreshes are made for the right hand alone, since that is where the
        // held item is read from.
        if (reinterpret_cast<Inventory::eHolder*>(message.a) == Inventory::GetRightHandHolder(this)) {
            if (handler)
                handler->RefreshHands(GetHeldItemTags());
            ApplyWeaponParams();
            ApplyBreedVision();
        }
        break;
    case 20:
        if (handler)
            handler->RefreshStrap();
        break;
    case 22:
        if (message.a == 7 && handler)
            handler->RefreshSpeed();
        if (message.a == 6)
            ApplyWeaponParams();
        break;
    case 25:
        if (handler)
            handler->RefreshHands(GetHeldItemTags());
        ApplyWeaponParams();
        break;
    case MsgCarriedChanged:
        // A shot's rounds leave the carried mass too: the emptied one-shot
        // weapon goes a moment later.
        if (IsHeldWeaponEmpty())
            m_emptyWeaponDrop.Start(600);
        break;
    case 34:
        OnThrownOff(int32_t(message.a));
        break;
    case 27:
    case 32:
        // Taking a place in cover links the soldier too. Message 32 with a held cover place is
        // therefore no boarding, and the brain and the machine's subset are left alone.
        if (message.type == 32 && GetCover().IsPresent() && GetCover().HoldsPlace())
            break;
        if (Actor::eBrain* brain = GetBrain())
            brain->SetBoarded(true);
        if (HasFsm() && GetFsm().IsLoaded()) {
            GetFsm().SetSubset(eTag("on_board"));
            // A loaded game links its crews again: the saved machine state
            // stands (a gunner held for a target is not boarding anew).
            if (GetFsm().FindState(eTag("board")) >= 0 && Scene::GetLifeState() != Scene::Loading)
                GetFsm().SetState(eTag("board"));
        }
        if (handler && message.type == 32)
            handler->OnMessage(message);
        break;
    case 28:
    case 33:
        if (Actor::eBrain* brain = GetBrain())
            brain->SetBoarded(false);
        if (handler && message.type == 28)
            handler->OnMessage(message);
        // Mirrors the test for message 32 above: after 28 he goes to "boarding" regardless of
        // cover, after 33 only if no cover place is held. A machine without that state is left
        // where it is.
        if ((message.type == 28 || !(GetCover().IsPresent() && GetCover().HoldsPlace())) && HasFsm() &&
            GetFsm().IsLoaded() && GetFsm().FindState(eTag("boarding")) >= 0)
            GetFsm().SetState(eTag("boarding"));
        break;
    case 36: {
        // Records the cover and the kind of place as they are at this moment, for later questions
        // about them. Without a held cover place an unfilled snapshot replaces the previous one,
        // so nothing of an earlier cover remains.
        eCoverSnapshot snapshot;
        if (GetCover().IsPresent() && GetCover().HoldsPlace()) {
            snapshot.type = GetCover().place.type;
            snapshot.canFire = GetCover().place.fire_pose != 0 ? 1 : 0;
            // The slot keeps the providing entity's id in 16 bits, -1 for none.
            snapshot.provider = uint16_t(GetCover().place.slot.entity);
        }
        m_coverSnapshot = snapshot;
        m_placeKind = IsLinked() ? GetPlaceLink().GetKind() : 0;
        if (Inventory::eManager* manager = Inventory::eManager::OfEntity(this))
            manager->RemoveAll();
        // The magazine going in is in: a dead man's rifle is not left half loaded.
        if (Actor::eWeapon* weapon = GetWeaponry().GetCurrentWeapon())
            weapon->GetAmmo().FinishNow();
        break;
    }
    default:
        break;
    }
}

// Decides whether he loses what he holds and then unlinks him in any case. Weapons and throwables
// can fall. A rocket launcher stays with him for the parameters 0, 1 and 3, and can fall for
// negative ones, for 2 and for 4 and above.
void eHuman::OnThrownOff(int32_t parameter)
{
    static const eTag kWeapon("weapon"), kThrowable("throwable"), kRocketLauncher("rocketlauncher");
    const eStuff* stuff = Inventory::GetRightHandStuff(this);
    bool drops = false;
    if (stuff && (stuff->allTags.Contains(kWeapon) || stuff->allTags.Contains(kThrowable))) {
        const bool launcherFalls = parameter < 0 || parameter == 2 || parameter > 3;
        drops = launcherFalls || !stuff->allTags.Contains(kRocketLauncher);
    }
    if (drops) {
        Human::eParams_Avoidance avoidance;
        GetAbilities().Query(Human::eAbilities::KindAvoidance, *this, avoidance);
        // The draw must exceed the avoidance value for the item to fall: with dropWeapon at 0.25 a
        // draw of 0.3 loses it and one of 0.2 keeps it. A number is drawn only if something could
        // fall, so moving the checks around would shift the random sequence.
        if (XRnd::Fraction("rnd:eH.shake.nd") > avoidance.dropWeapon) {
            XRndTagRing::Record("rnd:eH.shake.d");
            // Waiting inventory operations go first, so that none of them acts on hands that are
            // about to be emptied. Both hands are then dropped, although the right one alone
            // decided.
            if (Inventory::eManager* manager = Inventory::eManager::OfEntity(this))
                manager->RemoveAll();
            for (Inventory::eHolder* hand : {Inventory::GetRightHandHolder(this), Inventory::GetLeftHandHolder(this)})
                if (hand)
                    DropHeldItem(*hand);
        }
    }
    if (IsLinked())
        GetPlaceLink().Unlink();
}

// A result of 0 stands for no outline. A linked soldier gets the actor's colour unless his place
// is of kind 5. A soldier of the player's side is outlined only while he can be ordered but is not
// selected and his leader is not controlled directly. An enemy needs a reveal level other than 0.
uint32_t eHuman::GetHighlightColor()
{
    if (!r_highlightHumans.value)
        return 0;
    GameControl::eControl* control = Actor::GetGameControl();
    if (!control)
        return 0;
    if (IsLinked() && GetPlaceLink().GetKind() != 5)
        return eActor::GetHighlightColor();
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(this);
    if (vitality && vitality->IsDead())
        return 0;
    if (IsPlayerSide(this)) {
        const Actor::eBrain* brain = GetBrain();
        if (IsControllableByPlayer(this) && !HasActorFlag(FlagSelected) &&
            !(brain && brain->IsLeaderDirectlyControlled()))
            return 0xff0000ffu;
        return 0;
    }
    if (IsHostileToPlayer(this) && GetRevealLevel() != 0.0f)
        return 0xffff0000u;
    return 0;
}

// Gives 3 for the current player's own soldiers, 5 for those of an enemy and 4 for the rest; -1
// means no highlighting.
int eHuman::GetHighlightMode()
{
    if (!r_highlightHumans.value)
        return -1;
    const int current = Scene::GetCurrentPlayer();
    if (GetPlayer() == current)
        return 3;
    return Scene::GetPlayerRelation(GetPlayer(), current) == Scene::RelationEnemy ? 5 : 4;
}

// HighlightMode is shared by whatever is drawn, so it is put back to -1 afterwards. Left set, it
// would still hold this soldier's mode when the next entity is drawn.
void eHuman::Render(Render::ePipeline* pipeline)
{
    Render::HighlightMode = GetHighlightMode();
    eActor::Render(pipeline);
    Render::HighlightMode = -1;
}

namespace Human {

namespace {

// Multiplies the value by the factor of an ability, so 100 with a factor of 1.2 gives 120. The
// kind bit is tested before the static cast, which holds for humans only. Other actors, and humans
// whose query fails, get the value back unchanged.
template <class Params> float ApplyFactorAbility(int kind, const eActor& actor, float value)
{
    const eHuman* human = actor.GetKind() & eEntity::KindHuman ? static_cast<const eHuman*>(&actor) : nullptr;
    Params params;
    if (human && human->GetAbilities().Query(kind, *human, params))
        value *= params.value;
    return value;
}

} // namespace

// Starts from 1, so the result is the factor itself, and 1 for an actor without the ability.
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

// The name must match exactly, including case. An unknown name gives 0, which adds no bit when the
// results are combined into a mask.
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

// Throws a man down for some seconds; one who is dead or senseless already is left alone, so a
// running knock-down is not extended. With 0, negative or non-finite seconds he gets a "kick" and
// a stop instead and stays conscious. ArmKnockDown is called in both cases, which sets the time to
// get up.
void KnockDown(eHuman& human, float seconds)
{
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&human);
    if (vitality && (vitality->IsDead() || vitality->IsSenseless()))
        return;
    if (!std::isfinite(seconds) || seconds < 0.0f)
        seconds = 0.0f;
    // Milliseconds, held short of the clock's end.
    const double until = double(eQuantControl::Instance().GetGameTime()) + std::min(double(seconds) * 1000.0, 2.0e9);
    // The sum is formed in double and cut to the largest int32, so a long duration cannot wrap
    // into the past. At time 500000 five seconds give 505000; at 1000000000 the longest duration
    // would give 3000000000 and is cut to 2147483647.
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

// Hands out the address of the field, so the inventory can read and replace the remembered item
// through it. An entity that is not a human gives null.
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
    if (human)
        human->GetAbilities().Query(Human::eAbilities::KindAvoidance, *human, avoidance);
    return avoidance.fire;
}

// What the eyes of others read of a soldier.
bool StealthOf(const eActor& actor)
{
    const eHuman* human = dynamic_cast<const eHuman*>(&actor);
    return human && human->IsStealthMode();
}
// The pointer leads into the soldier's own string, so it must not be kept beyond his life or a
// change of skin.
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

// Null until RegisterHumanModule has built the list.
const eSDLKeyword* HumanKeywords()
{
    return g_humanKeywords;
}

// Connects the human with the rest of the engine: the entity type, the keywords, the console
// variables and the functions in the service tables, through which other modules ask about humans
// without knowing the class. It has to run before human data is loaded, because LoadBlock needs
// the keyword list.
void RegisterHumanModule()
{
    Entity::RegisterEntityType(g_humanType, "human", &eHuman::Create);
    Human::RegisterHumanSimulator();
    if (!g_humanKeywords)
        for (size_t i = 0; i < std::size(kHumanKeywordNames); ++i)
            eSDLKeyword::Register(g_keywordNodes[i], g_humanKeywords, kHumanKeywordNames[i], KwCover + int32_t(i));
    r_highlightHumans.Register();
    dbg_handsReserved.Register();
    RegisterFightVariables();
    RegisterDyingVariables();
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
    Actor::TalkServices().humanLanguage = [](const eActor& human) {
        return static_cast<const eHuman&>(human).GetVoice();
    };
}

// Takes the functions back out of the service tables, so that nobody calls them after the release.
// Some entries are set to null and some tables are replaced by fresh ones, which clears whatever
// else was put into them. A service added in RegisterHumanModule needs its counterpart here.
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
    Actor::TalkServices().humanLanguage = nullptr;
}

} // namespace Human
