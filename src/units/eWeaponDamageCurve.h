// The ballistics and damage curves of the weapons, as engine start-up and the
// game-data reload reach them.
//
// Loaded with the game data from kDataFile and released before a reload. The
// weapons module owns what the file holds and fills LoadData in; until then
// only the loaded state that the start-up and reload sequences rely on is
// kept. Main thread.
#pragma once

class eWeaponDamageCurve
{
public:
    static constexpr const char* kDataFile = "/set/ballistics.set";

    static void LoadData();
    static void ReleaseData();
    static bool IsDataLoaded();
};
