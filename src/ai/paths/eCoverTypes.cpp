/*
 * Translates between cover type codes and their names through one table indexed by code, and hands
 * the name lookup to the placer as a function pointer that RemoveCoverTypes clears again.
 */
#include "ai/paths/eCoverTypes.h"

#include "entity/physics/ePlacement.h"

#include "core/eAnsiCase.h"

namespace Cover {

namespace {
// Must keep the order of eCoverType, since the index is the code; a name missing at the end would
// leave a null entry for the lookup to read.
const char* const kNames[TypeCount] = {"none",       "look_left",  "look_right", "look_2way", "snipe_cover",
                                       "squat_lie",  "hide_stand", "hide_squat", "open_lie",  "bush_stand",
                                       "bush_squat", "bush_lie",   "terrain_lie"};
} // namespace

int FindCoverType(const std::string& name)
{
    for (int type = 0; type < TypeCount; ++type)
        if (Core::AsciiEqualNoCase(name.c_str(), kNames[type]))
            return type;
    return TypeNone;
}

const char* CoverTypeName(int type)
{
    return type >= 0 && type < TypeCount ? kNames[type] : "???";
}

void InstallCoverTypes()
{
    Entity::PlacerServices().coverType = &FindCoverType;
}

void RemoveCoverTypes()
{
    Entity::PlacerServices().coverType = nullptr;
}

} // namespace Cover
