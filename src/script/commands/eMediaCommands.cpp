/*
 * Implements five script commands, each binding its fields in Describe and acting when executed.
 * Music and sound pass their names to the device layer, while extraspawn and autoassign work on
 * one actor at a time. Autoassign has two paths: in a network game it only sends an event,
 * otherwise it changes the owner of the actor and its riders and then puts the actor into a squad
 * through AutoAssignToSquad. The commands can be registered once RegisterMediaCommands passes
 * their static records on.
 */
#include "script/commands/eMediaCommands.h"

#include "core/eEventMessage.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "device/eDeviceMedia.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "scene/battle/eCarryOver.h"
#include "scene/eScenePlayers.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperWaypoint.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"

#include <cstdio>
#include <vector>

namespace Helper {

namespace {

// Indexed by eCmd_music::eVolume, so the order must match: entry 1, "narrator", is VolumeNarrator.
// The null ends the list.
const char* const kVolumeNames[] = {"game", "narrator", "interface", nullptr};

DDA::eAttributes MediaFile(bool saved)
{
    DDA::eAttributes attributes;
    DDA::FileBrowser(attributes, "file_browser", ".wav .mp3");
    attributes.Set(DDA::eAttributes::Saved, saved);
    return attributes;
}

void LogLine(const std::string& text)
{
    Core::eLogStream line(1);
    line << text;
    line.EndLine();
}

// A new command needs a record here and a matching call in RegisterMediaCommands; the record alone
// registers nothing.
eCommandRecord g_music{"music", &MakeCommand<eCmd_music>};
eCommandRecord g_sound{"sound", &MakeCommand<eCmd_sound>};
eCommandRecord g_autoassign{"autoassign", &MakeCommand<eCmd_autoassign>};
eCommandRecord g_extraspawn{"extraspawn", &MakeCommand<eCmd_extraspawn>};
eCommandRecord g_mpEvent{"mp_event", &MakeCommand<eCmd_mp_event>};

} // namespace

// ---- music --------------------------------------------------------------------

void eCmd_music::Describe()
{
    DDA::PropertyStringAttr("start", start, MediaFile(!start.empty()));
    DDA::PropertyStringAttr("stop", stop, MediaFile(!stop.empty()));
    DDA::PropertyBool("stop_all", stopAll);
    DDA::eAttributes volumes = DDA::EnumValue(kVolumeNames);
    volumes.Set(DDA::eAttributes::Saved, volume != VolumeGame);
    DDA::PropertyIntAttr("volume", volume, volumes);
    DDA::PropertyFloatAttr("fade", fade, DDA::eAttributes(DDA::eAttributes::Saved, fade > 0.0f));
    DDA::PropertyBool("loop", loop);
}

void eCmd_music::Execute(eScriptContext&)
{
    if (stopAll)
        Device::Media::Stop(std::string(), fade);
    if (!stop.empty())
        Device::Media::Stop(stop, fade);
    // Starting comes last so that a stop in the same command cannot silence the new track. The
    // same fade goes to the stops and the start: with fade 2, the old track is stopped and the new
    // one played with 2.
    if (!start.empty())
        Device::Media::Play(start, volume, fade, loop);
}

void eCmd_music::AppendSummary(EditorText& text) const
{
    // The start name is shown first although Execute handles it last. Volume and loop are not
    // shown.
    if (!start.empty())
        text.Append("start " + start).EndWord();
    if (!stop.empty())
        text.Append("stop " + stop).EndWord();
    if (stopAll)
        text.Append("stop_all").EndWord();
    if (fade > 0.0f) {
        char number[32];
        // %g drops trailing zeros, so 2.0 shows as "2" and 1.5 as "1.5".
        std::snprintf(number, sizeof number, "%g", double(fade));
        text.Append(number).EndWord();
    }
}

// ---- sound --------------------------------------------------------------------

void eCmd_sound::Describe()
{
    DDA::eAttributes attributes = DDA::Browser("sound_browser");
    attributes.Set(DDA::eAttributes::Saved, !name.empty());
    DDA::PropertyStringAttr("name", name, attributes);
    DDA::PropertyTagAttr("waypoint", waypoint, DDA::eAttributes(DDA::eAttributes::Saved, !waypoint.IsEmpty()));
}

void eCmd_sound::Execute(eScriptContext&)
{
    if (name.empty())
        return;
    // An empty id is never looked up. Both an empty and an unknown waypoint give null here and
    // fall through to Play2D, so the sound is still played, just without a position.
    if (const eWaypoint* at = waypoint.IsEmpty() ? nullptr : Waypoints().Find(waypoint)) {
        const Vector3& p = at->GetPosition();
        // The waypoint's offset raises the source: z 10 with offset 2 plays at 12.
        Device::Sound::Play3D(name, Vector3(p.x, p.y, p.z + at->offset));
        return;
    }
    Device::Sound::Play2D(name);
}

void eCmd_sound::AppendSummary(EditorText& text) const
{
    if (!name.empty())
        text.Append(name).EndWord();
}

void eCmd_sound::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    search.VisitWaypoint(waypoint);
}

// ---- extraspawn and autoassign ---------------------------------------------------

void eCmd_extraspawn::ExecuteForActor(eEntityTarget& target)
{
    LogLine(">extraspawn " + eEntity::GetDebugName(target.actor));
    eEventMessage(kEventExtraSpawn, eEventMessage::FromPointer(target.actor)).Send();
}

void eCmd_autoassign::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyBool("nearest", nearest);
}

void eCmd_autoassign::ExecuteForActor(eEntityTarget& target)
{
    eActor* actor = target.actor;
    if (!actor)
        return;
    LogLine(">autoassign " + eEntity::GetDebugName(actor) + (nearest ? " .nearest" : ""));
    // In a network game nothing is changed here. The actor and the nearest flag, as 1 or 0, go out
    // in the event, and owner and squad are left to its receiver.
    if (Scene::IsNetworkGame()) {
        eEventMessage(kEventNetworkAutoassign, eEventMessage::FromPointer(actor), nearest ? 1 : 0).Send();
        return;
    }
    const uint8_t player = Scene::GetCurrentPlayer();
    actor->SetPlayerIfDifferent(player);
    // Its crew and passengers come along.
    std::vector<eActor*> riders;
    // Riders are collected before any owner changes, so the loop over the places cannot be
    // disturbed by what SetPlayerIfDifferent does. Empty places and occupants that are not actors
    // are skipped.
    for (const Entity::ePlacer::ePlace& place : actor->GetPlacer().GetPlaces())
        if (eGameEntity* occupant = place.occupant.Get())
            if (eActor* rider = eActor::Cast(occupant))
                riders.push_back(rider);
    for (eActor* rider : riders)
        rider->SetPlayerIfDifferent(player);
    // Must follow the change of owner, because the squad name begins with the actor's player. The
    // riders change owner but are not put into the squad.
    AutoAssignToSquad(*actor);
}

void AutoAssignToSquad(eActor& actor)
{
    if (!Actor::eSquad::IsEligibleMember(&actor))
        return;
    actor.SetAbleFlag(Actor::AbleRecruit, false);
    if (Actor::eBrain* brain = actor.GetBrain())
        brain->SetMoveMode(1);
    Actor::eSquad* chosen = nullptr;
    const int32_t now = eQuantControl::Instance().GetGameTime();
    // Player 2 at game time 5000 tries "2a5000", then "2b5000" and so on. The first ten actors
    // fill "a"; the eleventh finds it full and creates "b". The time in the name lets actors
    // assigned at the same moment share squads, while a later command starts new ones. At "z" the
    // squad is either created or accepted at any size, so chosen is never null after the loop.
    for (char letter = 'a'; letter <= 'z' && !chosen; ++letter) {
        char text[48];
        std::snprintf(text, sizeof text, "%d%c%d", int(actor.GetPlayer()), letter, int(now));
        const eTag name(text);
        Actor::eSquad* squad = Actor::eSquad::FindByName(name);
        if (!squad) {
            squad = Actor::eSquad::CreateRegistered();
            squad->name = name;
            chosen = squad;
        } else if (squad->members.size() < kAutoSquadSize || letter == 'z') {
            chosen = squad;
        }
    }
    chosen->AddMember(actor);
    // The first member of a new squad takes command; later ones leave an existing commander in
    // place.
    if (!chosen->commander)
        chosen->SetCommander(&actor);
    LogLine(eEntity::GetDebugName(&actor) + " is joined to " + chosen->name.Str() + " squad");
}

// ---- mp_event ---------------------------------------------------------------------

void eCmd_mp_event::Describe()
{
    DDA::PropertyTagAttr("event", event, DDA::eAttributes(DDA::eAttributes::Saved, !event.IsEmpty()));
    DDA::PropertyTagAttr("team", team, DDA::eAttributes(DDA::eAttributes::Saved, !team.IsEmpty()));
}

void eCmd_mp_event::AppendSummary(EditorText& text) const
{
    // The team decides whether anything is shown; an event name without a team gives an empty
    // summary.
    if (!team.IsEmpty())
        text.Append(team.Str() + " \"" + event.Str() + "\"").EndWord();
}

void RegisterMediaCommands()
{
    RegisterCommand(g_music);
    RegisterCommand(g_sound);
    RegisterCommand(g_autoassign);
    RegisterCommand(g_extraspawn);
    RegisterCommand(g_mpEvent);
}

} // namespace Helper
