// Five mission commands of mixed purpose. "music" starts and stops streamed
// music and narration; "sound" plays a sound at a waypoint or without a
// position; "extraspawn" hands selected actors to a listener of engine event
// 1121; "autoassign" gives them to the local player and a squad of their
// own; "mp_event" only carries two names for a multiplayer event. Music and
// sound names go through the repository's name check. Main thread only.
#pragma once

#include "core/eTag.h"
#include "script/commands/eHelperCommand.h"
#include "script/mission/eHelperPointed.h"

#include <cstdint>
#include <string>

class eActor;

namespace Helper {

class eCmd_music : public eCommand
{
public:
    enum eVolume : int { VolumeGame = 0, VolumeNarrator = 1, VolumeInterface = 2 };

    const char* GetName() const override { return "music"; }
    void Describe() override;
    // Stops everything, then the stop name, then starts the start name.
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;

    std::string start;
    std::string stop;
    float fade = 0.0f;
    int volume = VolumeGame;
    bool loop = false;
    bool stopAll = false;
};

class eCmd_sound : public eCommand
{
public:
    const char* GetName() const override { return "sound"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    std::string name;
    eRemapableId waypoint;
};

class eCmd_extraspawn : public eActorCommand
{
public:
    const char* GetName() const override { return "extraspawn"; }
    void ExecuteForActor(eEntityTarget& target) override;
};

class eCmd_autoassign : public eActorCommand
{
public:
    const char* GetName() const override { return "autoassign"; }
    void Describe() override;
    void ExecuteForActor(eEntityTarget& target) override;

    bool nearest = false;
};

class eCmd_mp_event : public eCommand
{
public:
    const char* GetName() const override { return "mp_event"; }
    void Describe() override;
    void Execute(eScriptContext&) override {}
    void AppendSummary(EditorText& text) const override;

    eTag team;
    eTag event;
};

constexpr int32_t kEventNetworkAutoassign = 1120;
constexpr int32_t kEventExtraSpawn = 1121;
// Members a squad takes before the next letter's squad is tried.
constexpr size_t kAutoSquadSize = 10;

// The actor joins the squad of its player, letter and the current game time
// with room, made when missing; "z" takes the rest.
void AutoAssignToSquad(eActor& actor);

void RegisterMediaCommands();

} // namespace Helper
