// The names of the cover types, as data writes them: codes 0 ("none") to 12,
// compared without case. A name that is no cover type reads as 0, and codes
// above 12 print as "???". The placer reads a place's cover type through
// InstallCoverTypes. Main thread.
#pragma once

#include <string>

namespace Cover {

enum eCoverType : int {
    TypeNone = 0,
    TypeLookLeft,
    TypeLookRight,
    TypeLook2Way,
    TypeSnipeCover,
    TypeSquatLie,
    TypeHideStand,
    TypeHideSquat,
    TypeOpenLie,
    TypeBushStand,
    TypeBushSquat,
    TypeBushLie,
    TypeTerrainLie,
    TypeCount,
};

int FindCoverType(const std::string& name);
const char* CoverTypeName(int type);

// The placer's cover type names, and taking them out again.
void InstallCoverTypes();
void RemoveCoverTypes();

} // namespace Cover
