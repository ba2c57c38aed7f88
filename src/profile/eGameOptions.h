// The game and multiplayer sections of the player's options ("game/...",
// "multiplayer/...").
//
// No game option acts on the engine when set: the game control, the scene
// and the mission pages read them by path when they need them. Difficulty,
// fog of war and the selection style are read-only for editors while a
// network game runs, the difficulty also while a battle is running.
// "game/aiming/auto_aim_vehicle" exists only while "game/aiming/auto_aiming"
// is on. Network play is inactive, but the multiplayer section is validated
// and saved: its names are cleaned and fall back to the current profile's
// name. Main thread only.
#pragma once

#include "core/eTag.h"
#include "profile/eOptionsServer.h"

#include <string>

namespace User {

class eGame : public eOptionsServer
{
public:
    const char* GetClassName() const override { return "User::eGame"; }
    void Describe() override;
    // The scroll speed back into its range, a difficulty or fog of war that
    // is not among the choices back to the default.
    void Validate() override;

    static constexpr float MinScrollSpeed = 0.03f;
    static constexpr float MaxScrollSpeed = 0.3f;

    eTag difficulty{"easy"};
    int fogOfWar = 0; // Scene::eFogType
    bool subtitles = true;
    bool invertMouseWheel = false;
    bool autoAiming = false;
    bool autoAimVehicle = false;
    float cameraScrollSpeed = 0.165f;
    bool rtsStyleSelection = false;
    bool hints = true;
    bool actionByLeftClick = false;
    bool threatMarkers = true;
};

class eMultiplayer : public eOptionsServer
{
public:
    static constexpr size_t MaxNameLength = 16;

    const char* GetClassName() const override { return "User::eMultiplayer"; }
    void Describe() override;
    // Cleans both names; one that is not valid becomes the current profile's
    // name ("Host" appended for the host); both are cut to 16 characters (a
    // UTF-8 sequence is one character and is never cut apart).
    void Validate() override;

    std::string userName;
    std::string hostName;
    std::string gameEnum;
};

// Keeps letters, digits and 28 punctuation characters, turns the first blank
// or control character after each run of kept ones into one space and drops
// the rest. A well-formed UTF-8 sequence counts as a letter and is kept
// whole. True when the cleaned name is longer than one character and holds
// a letter or a digit.
bool CleanName(std::string& name);

} // namespace User
