// The scene's life state, as the message pump and the render task need it.
//
// 0 no scene, 2 between the scene's creation and the end of its loading
// phases, 1 loaded, 3 being destroyed. While it is 2 the pump polls instead of
// waiting, so loading goes on in an inactive window. The scene's creation and
// destruction also put frame skipping back to every frame and start game time
// again from 0, so a waiting dialog or a mission left behind never carries
// into the next scene; a destruction also switches the haze off. The scene's
// debug line mesh lives from its creation to the end of its destruction.
// Main thread.
#pragma once

#include <cstdint>
#include <string>

namespace Scene {

enum eLifeState { NoScene = 0, Loaded = 1, Loading = 2, Destroying = 3 };

int GetLifeState();
void SetLifeState(int state);

// The steps of the scene's own life: creation (state 2), the end of its
// loading phases (1), the start (3) and the end (0) of its destruction; the
// end of a destruction drops the particle manager and gives the map's
// common textures back.
void BeginSceneInit();
void EndLoadPhases();
void BeginSceneDestroy();
void EndSceneDestroy();
// The loading phase "loading/textures": the common texture set the texture
// map names for the map (its name as the map is called), then the scene's
// particle manager.
void LoadMapTextures(const std::string& mapName);

// Counts the scene's draw passes from 0 at each scene creation; meshes stamp
// their last change with it.
int32_t GetFrameCounter();
void AdvanceFrameCounter();

// True once the loaded scene has begun play; a new scene and the start of a
// destruction clear it.
bool IsStarted();
void SetStarted(bool started);

// What the scene file being written holds: 0x20 the saved game's run-time
// state (the writers set it around a save; 0 outside one).
enum eSaveContent : uint32_t { SaveGameState = 0x20 };
uint32_t GetSaveContentMask();
void SetSaveContentMask(uint32_t mask);

// How the scene runs: 1 the game (the default), 2 another mode (tools, and
// tests that leave the path planner out).
enum eRunMode : int { RunGame = 1, RunOther = 2 };
int GetRunMode();
void SetRunMode(int mode);

// True while the game control object exists (it sets this as it is made and
// goes).
bool HasGameControl();
void SetGameControlExists(bool exists);

// The entity kind that selections keep (0 every kind, else the kind of the
// two low state bits, 1 or 2); the game control sets 0 as it becomes current.
int GetEntityKindFilter();
void SetEntityKindFilter(int kind);

} // namespace Scene
