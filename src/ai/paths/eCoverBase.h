// The scene's stored covers: covers a designer placed (type, position,
// orientation) and automatic ones that take their geometry from a carrying
// entity's cover places, each with an optional name, a priority that makes
// its places more attractive and an off switch. One base, read from and
// written to the scene's "Covers" block, refreshed in the loading phase
// "loading/coverbase" and cleared when the scene is destroyed; places point
// at its entries, which do not move during play. Main thread.
#pragma once

#include "units/actor/eCoverPlace.h"

#include <vector>

class eSDLReader;
class eSDLWriter;

namespace Cover {

// An automatic entry whose entity is gone is not live (and not saved).
bool IsLive(const eStoredCover& cover);
bool UpdateFromPlaces(eStoredCover& cover, const std::vector<ePlace>& places);
// The index of the best place, -1 for none.
int FindBestPlace(const eStoredCover& cover, const std::vector<ePlace>& places);

class eCoverBase
{
public:
    static eCoverBase& Get();

    void Clear();
    // Replaces the content with the "Covers" block's (after its '{' and name).
    void Load(eSDLReader& reader);
    void Save(eSDLWriter& writer) const;
    void LinkEntities();
    void RefreshAutomatic();
    void MatchPlaces(std::vector<ePlace>& places) const;

    std::vector<eStoredCover> entries;
};

void RegisterCoverBaseKeywords();
void ReleaseCoverBaseKeywords();

} // namespace Cover
