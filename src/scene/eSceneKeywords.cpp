/*
 * Maps block ids to their keyword text and builds the keyword list from the same table, so names
 * and ids cannot drift apart. The list is null until registration, which has to come before the
 * list is pushed on a reader or writer.
 */
#include "scene/eSceneKeywords.h"

namespace Scene {

namespace {

// The ids run from 315 to 357, which makes 43.
constexpr int kCount = kLastSceneBlock - kFirstSceneBlock + 1;
// An entry's position is its id less 315, so the order must match the enum: id 318 is entry 3,
// "Entity".
const char* const kNames[kCount] = {
    "Environment", "Azimuth",      "MapOrientation",  "Entity",           "Human",      "Clip",
    "Clips",       "ClipForAll",   "Helpers",         "Land",             "Covers",     "Players",
    "User",        "Link",         "LinkTrailer",     "Inventory",        "Slicer",     "Tags",
    "Bullets",     "ParticleManager", "Music",        "CurrentObjective", "Timer",      "Quant",
    "Brain",       "Sensor",       "GameProgress",    "Damages",          "Squads",     "Control",
    "Submission",  "Threads",      "Camera",          "Fog",              "To",         "EntityManager",
    "MessageHistory", "Statistics", "Fader",          "ObjectiveProgress",
    "Active",      "Marks",        "CoverCache"};

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kCount];

} // namespace

const char* SceneBlockName(int32_t id)
{
    return id >= kFirstSceneBlock && id <= kLastSceneBlock ? kNames[id - kFirstSceneBlock] : nullptr;
}

eSDLKeywordList SceneFileKeywords()
{
    return g_keywords;
}

void RegisterSceneFileKeywords()
{
    for (int i = 0; i < kCount; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], kFirstSceneBlock + i);
}

void ReleaseSceneFileKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Scene
