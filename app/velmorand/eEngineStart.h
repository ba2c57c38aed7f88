// Engine start-up and shutdown, and the data sequences around a change of
// the mounted mods or a scene load.
//
// StartEngine brings the process from empty to the main loop: store client,
// splash, mods and the resource tree, configuration and command line, build
// text, language texts, "initialize.at", the main window and devices,
// "startup.at", the engine tasks. ShutdownEngine takes it down in reverse.
// The data sequences call only the modules that exist; each module joins its
// place in them when it is built. Main thread.
#pragma once

#include <cstdint>

namespace Velmorand {

void StartEngine();
void ShutdownEngine();

void ReleaseGameData();
void LoadGameData();
void ReloadGameData();
void ReleaseEngineData();
void ReloadEngineData();
void ReloadAfterModChange();

// The start-up console variables of this module.
void RegisterEngineStartVariables();

// How long the splash stays up at least, in seconds.
constexpr double kSplashSeconds = 5.0;

// Sleeps in 20 ms steps, measuring again after each, until kSplashSeconds
// have passed since t0 (clock in nanoseconds) or stop (when given) says the
// game is quitting; returns the number of sleeps.
using SplashClock = int64_t (*)();
using SplashSleep = void (*)(int64_t nanoseconds);
using SplashStop = bool (*)();
int HoldSplash(int64_t t0, SplashClock now, SplashSleep sleep, SplashStop stop = nullptr);

} // namespace Velmorand
