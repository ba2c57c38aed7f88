// The demo's structures, torn pieces and shields:
// - "/entity/demo/bridge.def": a bridge of two spans over a dry ditch, the
//   root with the extender "structure" and a place for each span
//   ("bridge_span_west", "bridge_span_east"); each span carries "fix"
//   bones: the east one rests on both banks, the west one on the west bank
//   and on the east span, and needs both ("hold"). A blast destroys a span;
//   the structure then checks its parts, and when the east span went, the
//   west span, carried no longer, falls;
// - "/entity/demo/truck_turret_piece.def": the piece the truck's turret
//   becomes when it is torn off (its bone "basis" takes the turret), and
//   the turret's mesh the truck shows on its cab roof;
// - "/entity/demo/shield_post.def": a post with a switchable steel shield
//   (the bone and the volume "shield"), switched on.
#include "eAssetTool.h"

#include <string>

namespace AssetTool {

namespace {

// A deck 100 units long (x), 30 wide, 6 thick, its top at z 6.
const char kSpanWestBone[] = R"({bone "span"
  {VolumeView "/mesh/demo/bridge_span.ply" "deck"}
  {Bone "fixbank" {Position -52 0 -1}}
  {Bone "fixjoint" {Position 49.5 0 3}}
}
)";
const char kSpanEastBone[] = R"({bone "span"
  {VolumeView "/mesh/demo/bridge_span.ply" "deck"}
  {Bone "fixbank" {Position 52 0 -1}}
  {Bone "fixpier" {Position -52 0 -1}}
}
)";

std::string Span(const char* bone, const char* props, const char* more)
{
    return std::string(R"({game_entity
  {Skeleton "/mesh/demo/)") + bone + R"("}
  {Constrain none}
  {Props )" + props + R"(}
  {ObstacleId "crate"}
  {Volume "deck" {Bone "span"} {Position 0 0 3} {Box 100 30 6} {Material "wood"}}
)" + more + "}\n";
}

// Stone abutments at both ends under the spans' outer ends.
const char kBridgeBone[] = R"({bone "bridge"
  {VolumeView "/mesh/demo/bridge_abutments.ply" "abutments"}
  {Bone "span_west" {Position -50 0 0}}
  {Bone "span_east" {Position 50 0 0}}
}
)";
const char kBridge[] = R"({game_entity
  {Skeleton "/mesh/demo/bridge.bone"}
  {Constrain ground}
  {Extender "structure" {place "span_west" "bridge_span_west"} {place "span_east" "bridge_span_east"}}
}
)";

// The ring the turret stands on, torn off with it.
const char kTurretPieceBone[] = R"({bone "piece"
  {VolumeView "/mesh/demo/turret_ring.ply" "ring"}
  {Bone "basis"}
}
)";
const char kTurretPiece[] = R"({game_entity
  {Skeleton "/mesh/demo/truck_turret_piece.bone"}
  {Constrain none}
  {Props "steel"}
}
)";

const char kShieldPostBone[] = R"({bone "post"
  {VolumeView "/mesh/demo/lamp_post.ply" "post"}
  {Bone "shield" {Position 0 -3 20} {VolumeView "/mesh/demo/shield_plate.ply" "plate"}}
}
)";
const char kShieldPost[] = R"({game_entity
  {Skeleton "/mesh/demo/shield_post.bone"}
  {Props "steel" "shielded"}
  {ObstacleId "crate"}
  {Volume "post" {Bone "post"} {Position 0 0 38} {Box 3 3 76}}
  {Volume "shield" {Bone "shield"} {Position 0 0 10} {Box 24 2 20} {Material "steel"}}
  {Extender "shield" {on}}
}
)";

} // namespace

bool WriteStructures(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/mesh/demo/bridge_span.ply",
                     BoxesMesh({{-50, -15, 0, 50, 15, 6}}, "/texture/demo/crate_wood")) &&
           WriteFile(gameFolder, "resource/mesh/demo/bridge_span_west.bone", kSpanWestBone) &&
           WriteFile(gameFolder, "resource/mesh/demo/bridge_span_east.bone", kSpanEastBone) &&
           WriteFile(gameFolder, "resource/entity/demo/bridge_span_west.def",
                     Span("bridge_span_west.bone", "\"wood\" \"bridge_span\"",
                          "  {Extender \"structure_bone\" {hold \"bank\" \"joint\"}}\n")) &&
           WriteFile(gameFolder, "resource/entity/demo/bridge_span_east.def",
                     Span("bridge_span_east.bone", "\"wood\" \"bridge_span\"", "")) &&
           WriteFile(gameFolder, "resource/mesh/demo/bridge_abutments.ply",
                     BoxesMesh({{-110, -18, -12, -96, 18, 0}, {96, -18, -12, 110, 18, 0}}, "/texture/demo/crate_metal")) &&
           WriteFile(gameFolder, "resource/mesh/demo/bridge.bone", kBridgeBone) &&
           WriteFile(gameFolder, "resource/entity/demo/bridge.def", kBridge) &&
           WriteFile(gameFolder, "resource/mesh/demo/truck_turret.ply",
                     BoxesMesh({{-8, -8, 0, 8, 8, 8}, {8, -1, 3, 26, 1, 5}}, "/texture/demo/truck_paint")) &&
           WriteFile(gameFolder, "resource/mesh/demo/turret_ring.ply",
                     BoxesMesh({{-9, -9, -1, 9, 9, 0}}, "/texture/demo/truck_paint")) &&
           WriteFile(gameFolder, "resource/mesh/demo/truck_turret_piece.bone", kTurretPieceBone) &&
           WriteFile(gameFolder, "resource/entity/demo/truck_turret_piece.def", kTurretPiece) &&
           WriteFile(gameFolder, "resource/mesh/demo/shield_plate.ply",
                     BoxesMesh({{-12, -1, 0, 12, 1, 20}}, "/texture/demo/crate_metal")) &&
           WriteFile(gameFolder, "resource/mesh/demo/shield_post.bone", kShieldPostBone) &&
           WriteFile(gameFolder, "resource/entity/demo/shield_post.def", kShieldPost);
}

} // namespace AssetTool
