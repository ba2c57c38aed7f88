// The scene file's "Music" block: the saved game's music and narration.
//
// The scene writer opens the block (keyword 335 of the scene file's list)
// and the media manager writes one record per playing stream into it; the
// scene's block dispatch hands the opened block to the media manager, which
// reads the records up to the block's end. The devices lie above the scene,
// so the media manager installs its two handlers at start-up; without them
// the block is written empty and read past. Main thread.
#pragma once

#include "scene/eSceneKeywords.h"

#include <cstdint>

class eSDLReader;
class eSDLWriter;

namespace Scene {

constexpr int32_t kMusicBlock = BlockMusic;

struct eMusicBlockHandlers
{
    void (*save)(eSDLWriter& writer) = nullptr;
    void (*load)(eSDLReader& reader) = nullptr;
};
void SetMusicBlockHandlers(const eMusicBlockHandlers& handlers);

// Writes "{Music ...}" with the scene file's keywords on top of the writer.
void WriteMusicBlock(eSDLWriter& writer);
// Reads the records of an opened "Music" block; the caller reads its end.
void ReadMusicBlock(eSDLReader& reader);

} // namespace Scene
