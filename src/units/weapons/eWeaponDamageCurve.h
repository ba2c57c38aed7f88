// The damage curves of the weapons and the damping table, read once at
// engine start-up (and at every game-data reload) from kDataFile.
//
// A curve maps a bullet's relative flight distance (distance over the
// weapon's aiming range) to a damage factor. The built-in default curve
// (the empty name) comes first; a file's "curve" block of a name already
// held replaces that curve's points, a new name is appended, so a curve's
// place never moves while the data is loaded and parameter sets may keep
// pointers to it. Points are sorted by x after every block. A missing file,
// a wrong signature or a block word other than "curve" and "damping" is a
// fatal data error naming the file and line. Main thread.
#pragma once

#include "core/eTag.h"
#include "entity/interaction/eTableFunction.h"

#include <deque>

class eSDLReader;

struct eWeaponDamageCurve
{
    static constexpr const char* kDataFile = "/set/ballistics.set";

    eTag name;
    eTableFunction points;

    // eWeaponDamageCurves::Load, for the start-up and reload sequences.
    static void LoadData();
    static void ReleaseData();
    static bool IsDataLoaded();
};

class eWeaponDamageCurves
{
public:
    // Clear, the default curve, then the file.
    static void Load();
    // The same from an open reader (past its signature), for tests.
    static void LoadFrom(eSDLReader& reader);
    static void Clear();
    // The first curve of the name, or null; the empty name is the default.
    static const eWeaponDamageCurve* Find(const eTag& name);
    // The default curve: the loaded one, else the built-in points (a
    // parameter set made before any load still has its curve).
    static const eWeaponDamageCurve& Default();
    static const eTableFunction& Damping();
    static size_t Count();
};
