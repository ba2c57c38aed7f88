// The scene file's keyword list: the content blocks of the map, mission and
// game files, ids 315 to 356 in this order, matched without case. The ids
// are the scene file's format; the owners of the blocks switch on them.
// Registered once at start-up. Main thread.
#pragma once

#include "data/eSDLKeyword.h"

#include <cstdint>

namespace Scene {

enum eSceneBlock : int32_t {
    BlockEnvironment = 315,
    BlockAzimuth,
    BlockMapOrientation,
    BlockEntity,
    BlockHuman,
    BlockClip,
    BlockClips,
    BlockClipForAll,
    BlockHelpers,
    BlockLand,
    BlockCovers,
    BlockPlayers,
    BlockUser,
    BlockLink,
    BlockLinkTrailer,
    BlockInventory,
    BlockSlicer,
    BlockTags,
    BlockBullets,
    BlockParticleManager,
    BlockMusic,
    BlockCurrentObjective,
    BlockTimer,
    BlockQuant,
    BlockBrain,
    BlockSensor,
    BlockGameProgress,
    BlockDamages,
    BlockSquads,
    BlockControl,
    BlockSubmission,
    BlockThreads,
    BlockCamera,
    BlockFog,
    BlockTo,
    BlockEntityManager,
    BlockMessageHistory,
    BlockStatistics,
    BlockFader,
    BlockObjectiveProgress,
    BlockActive,
    BlockMarks,
    // Read only: earlier saves kept the cover cache here, in the game file.
    BlockCoverCache,
};
constexpr int32_t kFirstSceneBlock = BlockEnvironment;
constexpr int32_t kLastSceneBlock = BlockCoverCache;

// The block's keyword text ("Entity"), null outside the range.
const char* SceneBlockName(int32_t id);

eSDLKeywordList SceneFileKeywords();
void RegisterSceneFileKeywords();
void ReleaseSceneFileKeywords();

} // namespace Scene
