/*
 * Keeps one shared flag that loading sets and releasing clears.
 */
#include "units/eWeaponDamageCurve.h"

namespace {
bool g_loaded = false;
} // namespace

void eWeaponDamageCurve::LoadData() { g_loaded = true; }
// Loads are not counted, so one release undoes several.
void eWeaponDamageCurve::ReleaseData() { g_loaded = false; }
bool eWeaponDamageCurve::IsDataLoaded() { return g_loaded; }
