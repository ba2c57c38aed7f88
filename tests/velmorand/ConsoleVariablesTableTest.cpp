// The game's whole table of console variables, as the start-up registrations
// leave it: every name with its type and built-in default, found whatever the
// letter case, and nothing registered that the table does not hold. Rows
// marked waiting belong to modules not built yet; they are checked when they
// turn up and noted while they are absent, so the module that brings one
// only clears its mark. The eight first-use variables join the list only
// when their reading code first runs.
#include "app/velmorand/eStartupTable.h"
#include "core/eConsoleVar.h"
#include "geometry/spatial/eViewPyramid.h"
#include "render/eBloom.h"
#include "render/eFogOfWar.h"
#include "render/eOcclusionQuery.h"
#include "render/ePrimitive.h"
#include "render/eShadowMaterial.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The values serve as indices, 0 to 3, into kTypeNames and into the per-type counters of the table
// test. Reordering these or adding a kind means changing both of those, as well as TypeOf and
// Mismatch.
enum eKind { kInt, kFloat, kBool, kString };

// One expected variable. The tests compare the rows with the registered records in both
// directions: each row is looked up among the records, and each record is looked up among the
// rows.
struct eRow
{
    // Spelled exactly as the module registers it. Lookups ignore letter case, but Mismatch
    // compares this spelling character by character.
    const char* name;
    eKind kind;
    // Kept as text for all kinds and converted by Mismatch according to the kind: a decimal
    // integer, a float, the word "true" for a set switch, or the string itself.
    const char* defaultText;
    // The module still to bring the variable, or null when it exists now.
    const char* waitingFor;
};

// Row order carries no meaning, because FindRow scans from the top and names are unique whatever
// their case. Adding, removing or retyping a row also means changing the totals in
// HoldsEveryNameOnceWithTheTypesCounted. A row for a variable that registers itself on first use
// needs its name in kFirstUse and its record in the last test too.
const eRow kVariables[] = {
    {"ai_tree", kInt, "1", nullptr},
    {"v_aiAccess", kInt, "0", nullptr},
    {"v_aiAttackers", kBool, "false", nullptr},
    {"v_aiAttackRate", kInt, "0", nullptr},
    {"v_aimGrenade", kBool, "false", nullptr},
    {"v_aiMorale", kInt, "0", nullptr},
    {"v_aimPoint", kInt, "0", nullptr},
    {"v_aimTarget", kInt, "0", nullptr},
    {"v_aimTraces", kInt, "0", nullptr},
    {"v_aimZ", kInt, "0", nullptr},
    {"v_airAttack", kInt, "0", nullptr},
    {"v_aiRecon", kInt, "-1", nullptr},
    {"v_aiRetreat", kInt, "0", nullptr},
    {"v_aiSearchPoints", kInt, "0", "humans"},
    {"v_areaLand", kInt, "0", nullptr},
    {"v_areaSpecial", kBool, "false", nullptr},
    {"v_areaTerritory", kInt, "0", nullptr},
    {"v_armor", kBool, "false", nullptr},
    {"v_axisEntity", kInt, "0", nullptr},
    {"v_axisWorld", kInt, "0", nullptr},
    {"v_bigMesh", kInt, "0", nullptr},
    {"v_bigmeshColorWireframe", kBool, "false", nullptr},
    {"v_bigmeshFaces", kBool, "false", nullptr},
    {"v_boarder", kInt, "0", nullptr},
    {"v_bodyCom", kInt, "0", nullptr},
    {"v_bodyContacts", kInt, "0", nullptr},
    {"v_bodyParticles", kInt, "0", nullptr},
    {"v_bones", kInt, "0", nullptr},
    {"v_bonesIk", kInt, "0", nullptr},
    {"v_boxEntity", kInt, "0", nullptr},
    {"v_boxMesh", kInt, "0", nullptr},
    {"v_boxView", kInt, "0", nullptr},
    {"v_boxWorld", kBool, "false", nullptr},
    {"v_bulletPath", kBool, "false", nullptr},
    {"v_burning", kBool, "false", nullptr},
    {"v_camAutoLiftingVolume", kInt, "0", nullptr},
    {"v_capturePoints", kInt, "0", nullptr},
    {"v_colliderId", kInt, "0", nullptr},
    {"v_components", kBool, "false", nullptr},
    {"v_coverCache", kInt, "0", nullptr},
    {"v_coverRanges", kInt, "0", nullptr},
    {"v_coverScores", kInt, "0", nullptr},
    {"v_coverWall", kInt, "0", nullptr},
    {"v_damage", kInt, "0", nullptr},
    {"v_dialogs", kInt, "0", nullptr},
    {"v_dyingAnimation", kInt, "0", nullptr},
    {"v_entityNames", kInt, "0", nullptr},
    {"v_entitySelection", kInt, "1", nullptr},
    {"v_fogVisor", kInt, "0", nullptr},
    {"v_forth", kInt, "0", nullptr},
    {"v_gjkPenetration", kBool, "false", nullptr},
    {"v_grenadeMap", kBool, "false", nullptr},
    {"v_gridArea", kBool, "false", nullptr},
    {"v_gridAreaNames", kBool, "false", nullptr},
    {"v_gridEntity", kInt, "0", nullptr},
    {"v_gridShadow", kBool, "false", nullptr},
    {"v_gridView", kInt, "0", nullptr},
    {"v_headAltitude", kBool, "false", nullptr},
    {"v_hmapEx", kInt, "0", nullptr},
    {"v_hmapLand", kInt, "0", nullptr},
    {"v_hmapLevel", kInt, "1", nullptr},
    {"v_hmapLod", kInt, "0", nullptr},
    {"v_hmapMode", kInt, "0", nullptr},
    {"v_holdback", kInt, "0", nullptr},
    {"v_interior", kInt, "1", nullptr},
    {"v_lights", kInt, "0", nullptr},
    {"v_locatorPoint", kInt, "0", nullptr},
    {"v_locatorZone", kInt, "0", nullptr},
    {"v_lookAtPoint", kBool, "false", nullptr},
    {"v_mapPoints", kInt, "0", nullptr},
    {"v_MIDs", kBool, "false", nullptr},
    {"v_mineFields", kInt, "0", nullptr},
    {"v_moveMode", kInt, "0", nullptr},
    {"v_oldResources", kInt, "1", nullptr},
    {"v_path", kBool, "false", nullptr},
    {"v_pathCollision", kInt, "0", nullptr},
    {"v_patherId", kInt, "0", nullptr},
    {"v_pathGrid", kInt, "0", nullptr},
    {"v_pathGridSize", kInt, "10", nullptr},
    {"v_pathInsideGrid", kInt, "0", nullptr},
    {"v_pathOffset", kBool, "false", nullptr},
    {"v_pnet", kInt, "0", nullptr},
    {"v_props", kBool, "false", nullptr},
    {"v_rails", kInt, "0", nullptr},
    {"v_returnPoint", kInt, "0", nullptr},
    {"v_sensorBasic", kBool, "false", nullptr},
    {"v_sensorCategory", kBool, "false", nullptr},
    {"v_sensorSuspect", kInt, "0", nullptr},
    {"v_shadowCasters", kInt, "0", nullptr},
    {"v_showControlledUnits", kBool, "false", nullptr},
    {"v_showSooterSpreading", kBool, "false", nullptr},
    {"v_squad", kBool, "false", nullptr},
    {"v_squadNames", kBool, "false", nullptr},
    {"v_supportPoints", kInt, "0", nullptr},
    {"v_tags", kBool, "false", nullptr},
    {"v_talks", kInt, "0", nullptr},
    {"v_targetClass", kInt, "0", nullptr},
    {"v_targetSelector", kInt, "0", nullptr},
    {"v_thickRay", kBool, "false", nullptr},
    {"v_throwTrajectories", kInt, "0", nullptr},
    {"v_userBoxWorld", kBool, "false", nullptr},
    {"v_velocity", kInt, "0", nullptr},
    {"v_visor", kInt, "0", nullptr},
    {"v_visorInfo", kInt, "0", nullptr},
    {"v_volumeDetails", kInt, "0", nullptr},
    {"v_volumeMode", kInt, "0", nullptr},
    {"v_volumeNames", kBool, "false", nullptr},
    {"v_volumes", kBool, "false", nullptr},
    {"v_volumeSides", kInt, "0", nullptr},
    {"v_watcher", kBool, "false", nullptr},
    {"v_weather", kInt, "0", nullptr},
    {"v_zones", kInt, "0", nullptr},
    {"r_aimingSectorCentralDistance", kFloat, "35", nullptr},
    {"r_aimingSectorFarDistance", kFloat, "32", nullptr},
    {"r_aimingSectorNearDistance", kFloat, "3", nullptr},
    {"r_allowMultipleLights", kBool, "true", nullptr},
    {"r_allowMultipleLightsGround", kBool, "true", nullptr},
    {"r_allowNVShadows", kInt, "1", nullptr},
    {"r_alwaysSortByMaterial", kBool, "false", nullptr},
    {"r_backBufferCount", kInt, "1", nullptr},
    {"r_bigMeshCellSize", kInt, "256", nullptr},
    {"r_bloomGlow", kFloat, "0", nullptr},
    {"r_bloomSaveMini", kInt, "0", nullptr},
    {"r_bloomScale", kFloat, "4", nullptr},
    {"r_bloomSecondBlur", kInt, "1", nullptr},
    {"r_cacheGeneratedShaders", kBool, "true", nullptr},
    {"r_compressCommonTexture", kInt, "1", nullptr},
    {"r_compressNormals", kBool, "false", nullptr},
    {"r_disablePreload", kInt, "0", nullptr},
    {"r_fogAmount", kFloat, "0.65", nullptr},
    {"r_fogBrightness", kFloat, "0.65", nullptr},
    {"r_fogFullRangeOpacity", kInt, "96", nullptr},
    {"r_fogmapSize", kInt, "2048", nullptr},
    {"r_grassBlend", kInt, "0", nullptr},
    {"r_grassCull", kInt, "1", nullptr},
    {"r_grassDistance", kFloat, "1200", nullptr},
    {"r_grassShowClusters", kInt, "0", nullptr},
    {"r_grassTransparentMIP", kInt, "3", nullptr},
    {"r_groundMIPBias", kFloat, "0", nullptr},
    {"r_haloScaleSpeed", kFloat, "0.3", nullptr},
    {"r_hazeBoundaryDistance", kInt, "500", nullptr},
    {"r_hazeForScreenshots", kBool, "false", nullptr},
    {"r_hideZNearClip", kBool, "true", nullptr},
    {"r_highlightAmount", kFloat, "2", nullptr},
    {"r_highlightHumans", kBool, "true", nullptr},
    {"r_ignoreNoGroupMesh", kBool, "false", nullptr},
    {"r_lightBlendStripe", kInt, "100", nullptr},
    {"r_lightEnableFake", kBool, "false", nullptr},
    {"r_lightOff", kBool, "false", nullptr},
    {"r_lowMemoryThresholdMB", kInt, "40", nullptr},
    {"r_meshDecalFadeThreshold", kFloat, "0.01", nullptr},
    {"r_meshDecalNormalThreshold", kFloat, "0.0001", nullptr},
    {"r_meshGroupBatch", kInt, "21845", nullptr},
    {"r_meshGroupDupStreams", kBool, "false", nullptr},
    {"r_meshGroupEnable", kBool, "true", nullptr},
    {"r_meshGroupStableFrames", kInt, "100", nullptr},
    {"r_meshGroupStreams", kBool, "false", nullptr},
    {"r_modeSimple", kBool, "false", nullptr},
    {"r_noAlphaTest", kBool, "false", nullptr},
    {"r_noLightmapMtl", kBool, "false", nullptr},
    {"r_occlusionCulling", kBool, "true", nullptr},
    {"r_occlusionCullingNVOnly", kBool, "true", nullptr},
    {"r_occlusionDrawBoxes", kBool, "false", nullptr},
    {"r_occlusionHierarchy", kBool, "true", nullptr},
    {"r_occlusionThreshold", kInt, "0", nullptr},
    {"r_occlusionVisibleFrames", kInt, "10", nullptr},
    {"r_particleMinCount", kInt, "5", nullptr},
    {"r_preserveEntityOpacity", kInt, "0", nullptr},
    {"r_scaleBias", kFloat, "1", nullptr},
    {"r_shaderVersion", kInt, "0", nullptr},
    {"r_shadowDistance", kFloat, "0.75", nullptr},
    {"r_shadowMIP", kInt, "1", nullptr},
    {"r_shadowSingleSize", kInt, "2048", nullptr},
    {"r_shadowSortItems", kBool, "true", nullptr},
    {"r_shapePrecision", kFloat, "0.2", nullptr},
    {"r_shapeSpriteScale", kFloat, "1", nullptr},
    {"r_skipPass0", kBool, "false", nullptr},
    {"r_sortEntity", kBool, "true", nullptr},
    {"r_stampResolutionScale", kFloat, "0.5859375", nullptr},
    {"r_stateOptimize", kInt, "1", nullptr},
    {"r_texelLengthScale", kFloat, "100", nullptr},
    {"r_useDepthBias", kInt, "0", nullptr},
    {"r_useThreading", kInt, "0", nullptr},
    {"r_useZPassLayer", kBool, "false", nullptr},
    {"r_waitForRenderDone", kInt, "0", nullptr},
    {"r_waterOpacityMax", kFloat, "1", nullptr},
    {"r_waterOpacityMin", kFloat, "0.8", nullptr},
    {"r_wireframe", kInt, "0", nullptr},
    {"r_zNearClipHideMs", kInt, "1000", nullptr},
    {"r_zNearClipOpacity", kFloat, "0.25", nullptr},
    {"g_airAltitude", kInt, "20", nullptr},
    {"g_autoLockTarget", kInt, "0", nullptr},
    {"g_autoTargetingRange", kFloat, "20", nullptr},
    {"g_blockedSpeedRatio", kFloat, "0.2", nullptr},
    {"g_bulletMissDistance", kFloat, "15", nullptr},
    {"g_bulletOvermatchMax", kFloat, "1", nullptr},
    {"g_bulletOvermatchMin", kFloat, "0.2", nullptr},
    {"g_bulletSlopeMax", kFloat, "10", nullptr},
    {"g_burnCount", kInt, "15", nullptr},
    {"g_carFollowTurnKoef", kFloat, "0.5", nullptr},
    {"g_coverGridSize", kFloat, "120", nullptr},
    {"g_coverTerrainEnemy", kInt, "0", nullptr},
    {"g_coverTerrainReject", kInt, "3", nullptr},
    {"g_coverTerrainUplift", kInt, "10", nullptr},
    {"g_crushSlowTime", kFloat, "1.3", nullptr},
    {"g_crushSpeedRatio", kFloat, "0.1", nullptr},
    {"g_damageReportTime", kFloat, "5", nullptr},
    {"g_damageSpeed", kFloat, "15", nullptr},
    {"g_dyingAnimation", kString, "", nullptr},
    {"g_enablePlaceEnteringInMP", kInt, "1", nullptr},
    {"g_enablePlaceEnteringInSP", kInt, "0", nullptr},
    {"g_energyperblastwave", kFloat, "5", nullptr},
    {"g_energyperhealth", kFloat, "0.025", nullptr},
    {"g_energyperprojective", kFloat, "1", nullptr},
    {"g_fogHumanUnfogRadius", kFloat, "3", nullptr},
    {"g_inventory_spread", kInt, "0", nullptr},
    {"g_max_spread_items", kInt, "7", nullptr},
    {"g_maxAirborneAltitude", kFloat, "50", nullptr},
    {"g_maxAltitude", kInt, "1000", nullptr},
    {"g_maxRecruitCount", kInt, "10", nullptr},
    {"g_mediumWaterDepth", kInt, "100", nullptr},
    {"g_minAccStrength", kFloat, "0.5", nullptr},
    {"g_mineApStep", kInt, "40", nullptr},
    {"g_mineAtStep", kInt, "50", nullptr},
    {"g_mpCoverThinOut", kFloat, "2", nullptr},
    {"g_pathHeuristic", kInt, "0", nullptr},
    {"g_pnetGridSize", kFloat, "200", nullptr},
    {"g_pnetPreallocateNodes", kInt, "20000", nullptr},
    {"g_pnetPreallocatePortals", kInt, "50000", nullptr},
    {"g_pushedMassScale", kFloat, "3", nullptr},
    {"g_revealTimeHuman", kFloat, "2", nullptr},
    {"g_revealTimeVehicle", kFloat, "5", nullptr},
    {"g_shallowWaterDepth", kInt, "14", nullptr},
    {"g_slowDownAcc", kFloat, "20", nullptr},
    {"g_slowDownK", kFloat, "3", nullptr},
    {"g_strafeDirection", kInt, "0", nullptr},
    {"g_testFight", kBool, "false", nullptr},
    {"g_underWaterAltitude", kInt, "10", nullptr},
    {"g_zeroingDstRadius", kFloat, "10", nullptr},
    {"g_zeroingSrcRadius", kFloat, "5", nullptr},
    {"dbg_ai", kInt, "0", nullptr},
    {"dbg_blast", kBool, "false", nullptr},
    {"dbg_cameraTerm", kInt, "0", nullptr},
    {"dbg_checkWindow", kBool, "false", nullptr},
    {"dbg_componentView", kBool, "false", nullptr},
    {"dbg_dialogBuffered", kInt, "0", nullptr},
    {"dbg_disable_old_textures", kBool, "true", nullptr},
    {"dbg_exceptions", kInt, "0", nullptr},
    {"dbg_fog", kBool, "false", nullptr},
    {"dbg_handsReserved", kFloat, "20", nullptr},
    {"dbg_health", kInt, "0", nullptr},
    {"dbg_interactionBreakOnFlag", kInt, "-1", nullptr},
    {"dbg_interactionEvent", kInt, "0", nullptr},
    {"dbg_interactionEventInfo", kInt, "0", nullptr},
    {"dbg_interfaceLag", kInt, "0", nullptr},
    {"dbg_inventory", kInt, "0", nullptr},
    {"dbg_keyboardFocus", kInt, "0", nullptr},
    {"dbg_matrixLoad", kBool, "false", nullptr},
    {"dbg_occlusionStopIssuing", kBool, "false", nullptr},
    {"dbg_occlusionWaitResult", kBool, "true", nullptr},
    {"dbg_pathOptimize", kInt, "1", nullptr},
    {"dbg_pathSearchLimit", kFloat, "60", "grid paths and cover"},
    {"dbg_pathSmooth", kInt, "0", nullptr},
    {"dbg_pathStat", kInt, "0", nullptr},
    {"dbg_piercing", kBool, "false", nullptr},
    {"dbg_saveFogmap", kBool, "false", nullptr},
    {"dbg_signal", kInt, "0", nullptr},
    {"dbg_sprite", kBool, "false", nullptr},
    {"dbg_stats", kInt, "0", nullptr},
    {"dbg_stuffView", kInt, "0", nullptr},
    {"dbg_volumeMatrixLoad", kInt, "0", nullptr},
    {"dbg_volumes", kInt, "0", nullptr},
    {"dbg_weaponSelection", kBool, "false", nullptr},
    {"cam_clip", kInt, "1", nullptr},
    {"cam_distanceFreeMax", kFloat, "250", nullptr},
    {"cam_distanceFreeMin", kFloat, "200", nullptr},
    {"cam_follow", kInt, "1", nullptr},
    {"cam_followPosition", kFloat, "0.6", nullptr},
    {"cam_liftAuto", kInt, "1", nullptr},
    {"cam_liftRadius", kFloat, "1.5", nullptr},
    {"cam_liftSteadyDown", kFloat, "2", nullptr},
    {"cam_liftSteadyUp", kFloat, "-2", nullptr},
    {"cam_noUpdate", kInt, "0", nullptr},
    {"cam_shake", kInt, "0", nullptr},
    {"cam_viewAngleDistanceK", kFloat, "0.5", nullptr},
    {"cam_viewAngleFree", kBool, "true", nullptr},
    {"cam_viewAngleFreeMax", kFloat, "85", nullptr},
    {"cam_viewAngleFreeMin", kFloat, "10", nullptr},
    {"ui_armorDisplay", kBool, "false", nullptr},
    {"ui_hintHideDelay", kInt, "4000", nullptr},
    {"ui_hintShowDelay", kInt, "500", nullptr},
    {"ui_openAllMissions", kInt, "0", nullptr},
    {"ui_showArmorBar", kBool, "false", nullptr},
    {"ui_showHealthBar", kBool, "true", nullptr},
    {"ui_stuffUidAsName", kInt, "0", nullptr},
    {"ui_testPage", kBool, "false", nullptr},
    {"s_deltaQuant", kInt, "0", nullptr},
    {"s_fixMediaPriority", kInt, "0", nullptr},
    {"s_fullPreload", kBool, "true", nullptr},
    {"s_mediaDisabled", kInt, "0", nullptr},
    {"s_shotMovie", kInt, "0", nullptr},
    {"s_shotType", kInt, "3", nullptr},
    {"s_showStartVideo", kBool, "true", nullptr},
    {"s_workInBackground", kInt, "0", nullptr},
    {"snd_antiReverbThreshold", kInt, "100", nullptr},
    {"snd_compressorGain", kFloat, "1", nullptr},
    {"snd_compressorMix", kFloat, "1", nullptr},
    {"snd_compressorRatio", kFloat, "3", nullptr},
    {"snd_cutoffPart", kFloat, "0.5", nullptr},
    {"snd_disable", kInt, "0", nullptr},
    {"snd_keepTime", kFloat, "200", nullptr},
    {"snd_rolloff", kFloat, "5", nullptr},
    {"con_debugs", kInt, "0", nullptr},
    {"con_errors", kInt, "0", nullptr},
    {"con_file", kInt, "1", nullptr},
    {"con_messages", kInt, "1", nullptr},
    {"con_warnings", kInt, "0", nullptr},
    {"pro_graphQuantGather", kInt, "1", nullptr},
    {"pro_pnetBuild", kBool, "false", nullptr},
    {"pro_sleepQuant", kInt, "0", nullptr},
    {"pro_sleepRender", kInt, "0", nullptr},
    {"ed_alwaysEnableLandEditor", kInt, "0", nullptr},
    {"ed_missionDesign", kInt, "0", nullptr},
    {"mp_allowDesync", kBool, "false", nullptr},
    {"mp_dbgQuantFrames", kBool, "false", nullptr},
    {"mp_deviceReplay", kBool, "false", nullptr},
    {"mp_dumping", kBool, "false", nullptr},
    {"mp_fogReplay", kBool, "true", nullptr},
    {"mp_lagToWait", kInt, "3000", nullptr},
    {"mp_mapPointZones", kBool, "true", nullptr},
    {"mp_maxClientlag", kInt, "750", nullptr},
    {"mp_PausedOutOfSync", kBool, "false", nullptr},
    {"mp_slowdown", kFloat, "2", nullptr},
    {"mp_syncLevel", kInt, "1", nullptr},
    {"mp_syncPeriod", kInt, "5000", nullptr},
    {"mp_testing", kInt, "0", nullptr},
    {"mp_waitsThreshold", kInt, "0", nullptr},
    {"mp_waitTime", kInt, "60", nullptr},
};

} // namespace

namespace {

// Registered by the first run of their reading code, never at start-up.
const char* const kFirstUse[] = {"r_bloomSecondBlur",        "r_bloomSaveMini",         "dbg_saveFogmap",
                                 "r_skipPass0",              "dbg_occlusionStopIssuing", "dbg_occlusionWaitResult",
                                 "r_texelLengthScale",       "r_occlusionHierarchy"};

// Kept beside the table: the shadow fit's two tunables (registered by the
// fit's first run), the video memory assumed when the driver reports none,
// and the scene overlays of rigid-body contacts and of damage effects,
// working debug views of the quant that nothing else shows.
const char* const kKeptBeside[] = {"r_tsmMoveTopLine", "t_tsmScaleTopLine", "r_videoMemoryMB", "v_contacts",
                                   "v_damageEffects"};

// Compares with letter case, unlike FindRow. Callers pass the name as the row spells it, so an
// entry in kFirstUse has to repeat the row's spelling exactly for the row to be recognised.
bool IsFirstUse(const char* name)
{
    for (const char* first : kFirstUse)
        if (std::strcmp(first, name) == 0)
            return true;
    return false;
}

// Makes the key under which names count as equal, so that v_MIDs and v_mids become the same text.
// The cast to unsigned char is required because tolower is undefined for negative char values
// other than EOF.
std::string Lower(const char* text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Turns a row's name into a spelling that differs from the registered one, for example v_aiMorale
// into V_AIMORALE. Finding a variable by it shows that the lookup ignores case.
std::string Upper(const char* text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Indexed by eKind, in the enum's order. The words are those the fatal message of a typed lookup
// uses, so they have to match that message and not the C++ type names.
const char* const kTypeNames[] = {"int", "float", "bool", "string"};

// Maps a row's kind to the C++ type its record must carry. The string case leaves the switch and
// shares the final return, which gives the function a result on every path. Without a default
// label, a compiler can still warn about a kind that was not handled.
const std::type_info& TypeOf(eKind kind)
{
    switch (kind) {
    case kInt:
        return typeid(int);
    case kFloat:
        return typeid(float);
    case kBool:
        return typeid(bool);
    case kString:
        break;
    }
    return typeid(std::string);
}

// Checks the built-in default and the current value separately and returns words for the first
// difference, or an empty string when both agree. The caller names T explicitly, and the expected
// value must already be converted to it.
template <class T> std::string Differs(Core::eConsoleVar& variable, const T& expected)
{
    // The downcast is unchecked and valid only when the record really holds a T. Mismatch compares
    // the types before it calls this, and any new caller has to do the same.
    const auto& typed = static_cast<Core::eConsoleVarOf<T>&>(variable);
    // Equality is exact, also for floats. It holds for a default such as 0.65 because both sides
    // are rounded to single precision; comparing with the double 0.65 would fail.
    if (!(typed.Default() == expected))
        return "other default";
    // A record can keep the right default and still have been written to during start-up. This
    // second test catches that case, which the default alone would not show.
    if (!(typed.value == expected))
        return "starts at another value";
    return "";
}

// Empty when the variable has the row's type and default, else what is wrong.
std::string Mismatch(Core::eConsoleVar& variable, const eRow& row)
{
    // The record may have been found by a name in capitals, so the lookup says nothing about its
    // spelling. This comparison does: a record named V_Bones for the row v_bones is reported as
    // "registered as V_Bones".
    if (std::strcmp(variable.Name(), row.name) != 0)
        return std::string("registered as ") + variable.Name();
    // Compares the type descriptions themselves, not their addresses, which may differ for one
    // type. It must stay ahead of the switch, whose branches cast the record to the row's type.
    if (*variable.Type() != TypeOf(row.kind))
        return "other type";
    switch (row.kind) {
    case kInt:
        // Read as decimal with its sign, so the "-1" of v_aiRecon becomes -1. Text that is no
        // number would read as 0 without any complaint, so the row has to be written with care.
        return Differs<int>(variable, int(std::strtol(row.defaultText, nullptr, 10)));
    case kFloat:
        // Exact single-precision values, as the text reads.
        return Differs<float>(variable, std::strtof(row.defaultText, nullptr));
    case kBool:
        // Only the exact word "true" means true. Any other text, "TRUE" or "1" included, is taken
        // as false, so rows keep to the two lower-case words.
        return Differs<bool>(variable, std::strcmp(row.defaultText, "true") == 0);
    case kString:
        break;
    }
    return Differs<std::string>(variable, std::string(row.defaultText));
}

// Finds the row for a name in any letter case and returns null when there is none. It takes the
// first match, which is also the only one as long as the uniqueness test on the table holds. Each
// call lowers the names anew, which is cheap enough for a few hundred rows.
const eRow* FindRow(const char* name)
{
    const std::string lower = Lower(name);
    for (const eRow& row : kVariables)
        if (Lower(row.name) == lower)
            return &row;
    return nullptr;
}

// Runs the game's start-up registrations before each test and the matching releases after it.
// Tests that look at registered variables use this fixture; the test that checks the table against
// itself does not need it.
struct StartedGame : ::testing::Test
{
    void SetUp() override { Velmorand::RunStartupRegistrations(); }
    void TearDown() override { Velmorand::RunStartupReleases(); }
};

} // namespace

// Checks the table itself, without starting anything. The totals are written by hand and add up:
// 184 + 67 + 86 + 1 = 338. Adding one bool row, for instance, makes them 87 and 339, so a row lost
// or retyped by accident shows up here.
TEST(ConsoleVariableTable, HoldsEveryNameOnceWithTheTypesCounted)
{
    int counts[4] = {};
    std::set<std::string> names;
    for (const eRow& row : kVariables) {
        ++counts[row.kind];
        // The set holds lowered names, so two rows that differ only in case collide and the second
        // insert reports false. The test continues after that and names every repeated row in one
        // run.
        EXPECT_TRUE(names.insert(Lower(row.name)).second) << row.name;
    }
    EXPECT_EQ(names.size(), 338u);
    EXPECT_EQ(counts[kInt], 184);
    EXPECT_EQ(counts[kFloat], 67);
    EXPECT_EQ(counts[kBool], 86);
    EXPECT_EQ(counts[kString], 1);
    // The test over all rows skips the names in kFirstUse, and the last test needs a row for each.
    // A name listed there without a row would be noticed here first.
    for (const char* name : kFirstUse)
        EXPECT_NE(FindRow(name), nullptr) << name;
}

// Goes from table to registry: a row has to have its record. The opposite direction, from registry
// to table, is covered by NothingIsRegisteredThatTheTableLacks.
TEST_F(StartedGame, EveryVariableIsFoundInCapitalsWithItsTypeAndDefault)
{
    for (const eRow& row : kVariables) {
        // Start-up alone does not link these records, so looking for them here would report them
        // as missing. FirstUseVariablesHaveTheirRowsTypesAndDefaults checks them instead.
        if (IsFirstUse(row.name))
            continue;
        Core::eConsoleVar* variable = Core::eConsoleVar::FindAny(Upper(row.name).c_str());
        // Absence is accepted only for a row with a waiting mark. When such a variable is present,
        // it goes through the same checks as the others and is then reported below.
        if (row.waitingFor && !variable)
            continue;
        // Adds a failure and moves on, where an assert would end the test at the first missing
        // variable. The null pointer must not reach Mismatch, which takes a reference.
        if (!variable) {
            ADD_FAILURE() << row.name << " is not registered";
            continue;
        }
        EXPECT_EQ(Mismatch(*variable, row), "") << row.name;
        // A typed lookup of another type names both.
        const std::string prefix = std::string("set access \"") + row.name + "\" failed: requested type ";
        // The requested type has to differ from the row's own, so int rows are asked for as float
        // and the rest as int. For r_fogAmount the message then ends in "requested type int, set
        // type float". The name is passed as the row spells it because the message quotes the name
        // as it was asked for.
        if (row.kind == kInt)
            EXPECT_FATAL(Core::eConsoleVar::Find<float>(row.name), prefix + "float, set type int");
        else
            EXPECT_FATAL(Core::eConsoleVar::Find<int>(row.name), prefix + "int, set type " + kTypeNames[row.kind]);
        // A waiting row whose variable has arrived fails on purpose, even when its type and
        // default are right. Setting waitingFor to null ends the failure, and from then on the
        // variable's absence counts as an error.
        if (row.waitingFor)
            ADD_FAILURE() << row.name << " is registered now: clear its waiting mark (" << row.waitingFor << ")";
    }
}

// Keeps the gaps visible without failing the run: the test shows as skipped, with the absent names
// and the modules they wait for. Once no marked variable is absent, it simply passes.
TEST_F(StartedGame, VariablesOfModulesNotBuiltYet)
{
    std::string absent;
    int count = 0;
    for (const eRow& row : kVariables)
        if (row.waitingFor && !Core::eConsoleVar::FindAny(row.name)) {
            absent += std::string("\n  ") + row.name + " (" + row.waitingFor + ")";
            ++count;
        }
    // The skip macro returns from the test at once, so it stands after the loop has gathered the
    // full list.
    if (count > 0)
        GTEST_SKIP() << count << " variables wait for their modules:" << absent;
}

// Walks the registry's own linked list, which ends at null, instead of asking by name. A lookup by
// name hands back one record, so a second record under the same name or a variable unknown to the
// table can only be noticed this way.
TEST_F(StartedGame, NothingIsRegisteredThatTheTableLacks)
{
    std::set<std::string> seen;
    for (Core::eConsoleVar* variable = Core::eConsoleVar::Head(); variable; variable = variable->Next()) {
        // Runs before the exemption below, so the names in kKeptBeside may also be registered no
        // more than once. Names are lowered first, which makes two spellings of one name count as
        // a repeat.
        EXPECT_TRUE(seen.insert(Lower(variable->Name())).second) << variable->Name() << " is registered twice";
        bool beside = false;
        for (const char* name : kKeptBeside)
            beside = beside || std::strcmp(name, variable->Name()) == 0;
        // These variables have no row on purpose, so the two table checks do not apply to them.
        // The comparison above is by exact spelling; a change of case in the registered name would
        // end the exemption.
        if (beside)
            continue;
        const eRow* row = FindRow(variable->Name());
        EXPECT_NE(row, nullptr) << variable->Name() << " is in no table";
        // The expectation above does not stop the test on a null row, so the pointer is tested
        // again before use. An unknown variable is thus reported once, as being in no table. A
        // first-use variable has a row, and is reported here if start-up has already linked it.
        EXPECT_FALSE(row && IsFirstUse(row->name)) << variable->Name() << " is registered before its first use";
    }
}

TEST_F(StartedGame, ATypedLookupOfAnotherTypeOrAnUnknownNameIsFatal)
{
    // Shows first that the capitals do find the variable as an int. The fatal lookup that follows
    // therefore fails because of the type and not because of the name.
    ASSERT_NE(Core::eConsoleVar::Find<int>("R_WIREFRAME"), nullptr);
    EXPECT_FATAL(Core::eConsoleVar::Find<float>("R_WIREFRAME"),
                 "set access \"R_WIREFRAME\" failed: requested type float, set type int");
    EXPECT_FATAL(Core::eConsoleVar::Find<bool>("cam_clip"),
                 "set access \"cam_clip\" failed: requested type bool, set type int");
    // An unknown name gets a shorter message that mentions no types, since there is no record
    // whose type could be told.
    EXPECT_FATAL(Core::eConsoleVar::Find<int>("r_noSuchSwitch"), "set access \"r_noSuchSwitch\" failed: unknown");
    // First-use variables are unknown until their code has run.
    EXPECT_FATAL(Core::eConsoleVar::Find<bool>("r_skipPass0"), "set access \"r_skipPass0\" failed: unknown");
}

// The lookups above skip the first-use rows; their records are checked
// against the same rows here, reached through their reading code.
TEST_F(StartedGame, FirstUseVariablesHaveTheirRowsTypesAndDefaults)
{
    // Its record lives inside the pyramid's test: the first run links it.
    SpatialPyramid::OcclusionStopIssuing(SpatialPyramid::View::eAggregate());
    // The records are reached in three ways: by the address of a variable, through a function that
    // returns it, and by name for r_occlusionHierarchy. The lookup by name has to come after the
    // call above, which links that record. Earlier tests need first-use names to be unregistered
    // still, so their code is run here, in the last test. The order of the entries is free, as
    // they are matched by name.
    Core::eConsoleVar* const records[] = {&Render::r_bloomSaveMini,
                                          &Render::BloomSecondBlurVariable(),
                                          &Render::Fog::dbg_saveFogmap,
                                          &Render::Occlusion::dbg_occlusionStopIssuing,
                                          &Render::Occlusion::dbg_occlusionWaitResult,
                                          &Render::Shadow::r_texelLengthScale,
                                          &Render::SkipPass0Variable(),
                                          Core::eConsoleVar::FindAny("r_occlusionHierarchy")};
    for (const char* name : kFirstUse) {
        Core::eConsoleVar* record = nullptr;
        // A null entry is passed over, because the lookup by name above can yield one. The name it
        // should have supplied then finds no record, and the assert below reports it.
        for (Core::eConsoleVar* candidate : records)
            if (candidate && Lower(candidate->Name()) == Lower(name))
                record = candidate;
        // Asserts are used for both pointers because they are dereferenced right after. Stopping
        // here gives up the remaining names but avoids reading through null.
        ASSERT_NE(record, nullptr) << name;
        const eRow* row = FindRow(name);
        ASSERT_NE(row, nullptr) << name;
        // Applies the same comparison as the test over all rows, spelling included. For
        // r_texelLengthScale it expects a float whose default and current value are both 100, so
        // running the reading code must not have changed the value.
        EXPECT_EQ(Mismatch(*record, *row), "") << name;
    }
}
