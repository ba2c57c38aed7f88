// The demo models in the chunked mesh format, with their skeletons ("bone"
// files), textures and trace volumes:
// - "/mesh/demo/soldier.ply": a soldier-sized figure (1.8 m, 36 units) of
//   seven boxes skinned to the bones of "/mesh/demo/soldier.bone", one
//   bone per vertex through two bone palettes (body and head);
// - "/mesh/demo/crate.ply": a static supply crate in three sub-meshes
//   (planks, metal bands, a stencilled plate), "/mesh/demo/crate.bone";
// - their textures under "/texture/demo/" and ".VOL" volumes beside them,
//   with two texture-modifier variants of the crate's planks
//   ("crate_wood#winter", "crate_wood#desert$");
// - the entity definitions "/entity/demo/crate_prop.def" (a plain entity on
//   the crate with a level-of-detail class and texmod alternatives),
//   "/entity/demo/soldier_figure.def" (the skinned soldier, also written as
//   "/entity/demo/human_for_cover.def", the figure the scene preloads for
//   its cover marks),
//   "/entity/demo/crate.def" (the crate as a game entity: a box volume with
//   armour on the crate bone, an obstacle outline, the "crate" collider
//   profile, wooden by its Props) and "/entity/demo/crate_long.def" (a long
//   beam volume whose measured obstacle outline is an oriented box), the
//   loose bodies "/entity/demo/grenade.def" and "/entity/demo/pillar.def",
//   and the demo mission's charged crate and pillar ("crate_charged.def",
//   "pillar_charged.def": the same with the props that set off their charge);
// - the soldier's and the officer's definitions (brain, "foot" chassis with
//   its run, crawl and swim paces and two strafe motions, and state machine;
//   the soldier skeleton carries the hands and the selection markers) and
//   the truck with its breakable "engine" and "wheel" and the two sibling
//   definitions truck_x and truck_xx that give their broken and destroyed looks;
// - a small house of three rooms, each a volume tagged "room", and the
//   crater a blast leaves, a scorched pit whose blast cleared the grass;
// - the soldiers' cover by the start: a sandbag line and a low wall;
// - the barricade piece of the fortification lines and its placement ghost
//   ("barricade_vis", the same look without volumes);
// - "bush8", a leafy bush with its autumn looks ("bush_leaves#autumn"),
//   what a planted sapling grows into.
// Stored colours are half their shown value: the reader doubles them.
#include "eAssetTool.h"

#include "geometry/trace/eVolumeFile.h"
#include "visuals/eMeshFile.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace AssetTool {

namespace {

using MeshFile::eSubMeshRecord;

struct eBox
{
    float min[3];
    float max[3];
};

// Position, one blend weight, blend indices (a colour), normal, colour, one texture set: 44 bytes.
constexpr uint32_t kSkinnedFormat = 0x8158;
constexpr uint16_t kSkinnedStride = 44;
// Position, normal, colour, one texture set: 36 bytes.
constexpr uint32_t kStaticFormat = 0x152;
constexpr uint16_t kStaticStride = 36;
constexpr uint32_t kStoredWhite = 0xFF808080u;

class eGeometry
{
public:
    explicit eGeometry(bool skinned) : m_skinned(skinned) {}

    // Four vertices a face with its own normal; two triangles a face.
    void AddBox(const eBox& box, uint8_t paletteSlot, uint32_t colour)
    {
        static const int kFaces[6][4][3] = {
            {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}},
            {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
            {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}};
        static const float kNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        static const float kUv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int f = 0; f < 6; ++f) {
            const uint16_t base = uint16_t(m_vertexCount);
            for (int c = 0; c < 4; ++c) {
                float position[3];
                for (int a = 0; a < 3; ++a)
                    position[a] = kFaces[f][c][a] ? box.max[a] : box.min[a];
                Floats(position, 3);
                if (m_skinned) {
                    const float weight = 1.0f;
                    Floats(&weight, 1);
                    // The slot in the index colour's red byte, which reads as the first index.
                    const uint8_t indices[4] = {0, 0, paletteSlot, 0};
                    m_vertices.append(reinterpret_cast<const char*>(indices), 4);
                }
                Floats(kNormals[f], 3);
                m_vertices.append(reinterpret_cast<const char*>(&colour), 4);
                Floats(kUv[c], 2);
                ++m_vertexCount;
            }
            // Counter-clockwise seen from outside.
            m_indices.insert(m_indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                               uint16_t(base + 2), uint16_t(base + 3)});
            for (int a = 0; a < 3; ++a) {
                m_min[a] = std::fmin(m_min[a], box.min[a]);
                m_max[a] = std::fmax(m_max[a], box.max[a]);
            }
        }
    }

    // A vertical quad from (a, bottom) to (b, top), seen from both sides.
    void AddBlade(const float a[2], const float b[2], float bottom, float top, uint32_t colour)
    {
        const float corners[4][3] = {{a[0], a[1], bottom}, {b[0], b[1], bottom}, {b[0], b[1], top}, {a[0], a[1], top}};
        static const float kUv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        for (int side = 0; side < 2; ++side) {
            const float normal[3] = {(side ? -1.0f : 1.0f) * dy / length, (side ? 1.0f : -1.0f) * dx / length, 0.0f};
            const uint16_t base = uint16_t(m_vertexCount);
            for (int c = 0; c < 4; ++c) {
                Floats(corners[c], 3);
                Floats(normal, 3);
                m_vertices.append(reinterpret_cast<const char*>(&colour), 4);
                Floats(kUv[c], 2);
                ++m_vertexCount;
                for (int k = 0; k < 3; ++k) {
                    m_min[k] = std::fmin(m_min[k], corners[c][k]);
                    m_max[k] = std::fmax(m_max[k], corners[c][k]);
                }
            }
            if (side == 0)
                m_indices.insert(m_indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                                   uint16_t(base + 2), uint16_t(base + 3)});
            else
                m_indices.insert(m_indices.end(), {base, uint16_t(base + 2), uint16_t(base + 1), base,
                                                   uint16_t(base + 3), uint16_t(base + 2)});
        }
    }

    uint32_t TriangleCount() const { return uint32_t(m_indices.size() / 3); }
    uint32_t VertexCount() const { return m_vertexCount; }
    const std::string& Vertices() const { return m_vertices; }
    const std::vector<uint16_t>& Indices() const { return m_indices; }
    const float* Min() const { return m_min; }
    const float* Max() const { return m_max; }

private:
    void Floats(const float* values, int n) { m_vertices.append(reinterpret_cast<const char*>(values), size_t(n) * 4); }

    bool m_skinned;
    std::string m_vertices;
    std::vector<uint16_t> m_indices;
    uint32_t m_vertexCount = 0;
    float m_min[3] = {1e30f, 1e30f, 1e30f};
    float m_max[3] = {-1e30f, -1e30f, -1e30f};
};

std::string SoldierMesh(const char* uniform = "/texture/demo/soldier_uniform")
{
    // Skin bones (one-based in the palettes): 1 pelvis, 2 spine, 3 head, 4 arm_l, 5 arm_r, 6 leg_l, 7 leg_r.
    eGeometry geometry(true);
    geometry.AddBox({{-2.0f, -3.5f, 19.0f}, {2.0f, 3.5f, 30.0f}}, 0, kStoredWhite);  // torso: spine
    geometry.AddBox({{-1.0f, 3.5f, 17.0f}, {1.0f, 5.5f, 29.5f}}, 1, kStoredWhite);   // left arm
    geometry.AddBox({{-1.0f, -5.5f, 17.0f}, {1.0f, -3.5f, 29.5f}}, 2, kStoredWhite); // right arm
    geometry.AddBox({{-1.2f, 0.3f, 0.0f}, {1.2f, 3.3f, 18.5f}}, 3, kStoredWhite);    // left leg
    geometry.AddBox({{-1.2f, -3.3f, 0.0f}, {1.2f, -0.3f, 18.5f}}, 4, kStoredWhite);  // right leg
    const uint32_t bodyTriangles = geometry.TriangleCount();
    geometry.AddBox({{-1.5f, -1.5f, 30.5f}, {1.5f, 1.5f, 35.5f}}, 0, kStoredWhite); // head

    const uint32_t skinnedFlags = MeshFile::SubMeshSkinned | MeshFile::SubMeshPalette | MeshFile::SubMeshNoOption1;
    eSubMeshRecord body;
    body.format = kSkinnedFormat;
    body.firstTriangle = 0;
    body.triangleCount = bodyTriangles;
    body.flags = skinnedFlags;
    body.names = {uniform};
    body.palette = {2, 4, 5, 6, 7};
    eSubMeshRecord head = body;
    head.firstTriangle = bodyTriangles;
    head.triangleCount = geometry.TriangleCount() - bodyTriangles;
    head.names = {"/texture/demo/soldier_face"};
    head.palette = {3};

    MeshFile::eWriter file;
    file.Id(MeshFile::kTagPoly);
    file.Bounds(geometry.Min(), geometry.Max());
    file.SubMesh(body).SubMesh(head);
    file.Skin({"pelvis", "spine", "head", "arm_l", "arm_r", "leg_l", "leg_r"});
    file.Vertices(geometry.VertexCount(), kSkinnedStride, 0, geometry.Vertices().data());
    file.Indices(geometry.Indices());
    return file.bytes;
}

const char kSoldierBone[] = R"({bone "soldier"
  {VolumeView "/mesh/demo/soldier.ply" "body"}
  {Bone "marker" {Position 0 0 0.5}
    {SpriteView {Sprite "/texture/demo/selection_ring"} {Name "selection_linked"} {Orientation Normal} {Visible 0}}
    {SpriteView {Sprite "/texture/demo/selection_ring"} {Name "selection_active"} {Orientation Normal} {Visible 0}}
    {SpriteView {Sprite "/texture/demo/selection_ring"} {Name "selection_selected"} {Orientation Normal} {Visible 0}}
    {SpriteView {Sprite "/texture/demo/selection_ring"} {Name "selection_selectable"} {Orientation Normal} {Visible 0}}}
  {Bone "pelvis" {Position 0 0 18}
    {Bone "leg_l" {Position 0 2 0}}
    {Bone "leg_r" {Position 0 -2 0}}
    {Bone revolute "basis" {Position 0 0 2} {Speed2 120} {Limits -30 30}
      {Bone revolute "ik_leftright" {Position 0 0 9} {Speed2 120} {Limits -60 60}
        {Bone revolute "ik_updown" {Position 0 0 0} {Orientation 1 0 0 0 0 -1 0 1 0} {Speed2 120} {Limits -45 45}
          {Bone "shoulders" {Orientation 1 0 0 0 0 1 0 -1 0}
            {Bone "spine" {Position 0 0 -9}
              {Bone "head" {Position 0 0 10}}
              {Bone "arm_l" {Position 0 4.5 9} {Bone "left_hand" {Position 0 0 -8}}}
              {Bone "arm_r" {Position 0 -4.5 9} {Bone "right_hand" {Position 0 0 -8}}}}}
          {Bone revolute "foresight2rot" {Position 8 0 0} {Speed2 120} {Limits -20 20}}}}}}
}
)";

// A skin's skeleton: the soldier's bones by name with only the "body" view,
// so wearing it changes the body's mesh and leaves the markers alone.
std::string SkinBone(const std::string& mesh)
{
    std::string text = kSoldierBone;
    const size_t view = text.find("/mesh/demo/soldier.ply");
    text.replace(view, std::strlen("/mesh/demo/soldier.ply"), mesh);
    const size_t marker = text.find("  {Bone \"marker\"");
    text.erase(marker, text.find("  {Bone \"pelvis\"") - marker);
    return text;
}

std::string SkinDefinition(const std::string& bone)
{
    return "{entity\n  {Skeleton \"" + bone + "\"}\n}\n";
}

std::string CrateMesh()
{
    eGeometry geometry(false);
    geometry.AddBox({{-8.0f, -8.0f, 0.0f}, {8.0f, 8.0f, 14.0f}}, 0, kStoredWhite); // planks
    const uint32_t planks = geometry.TriangleCount();
    geometry.AddBox({{-8.3f, -8.3f, 2.0f}, {8.3f, 8.3f, 3.5f}}, 0, kStoredWhite); // bands
    geometry.AddBox({{-8.3f, -8.3f, 10.5f}, {8.3f, 8.3f, 12.0f}}, 0, kStoredWhite);
    const uint32_t bands = geometry.TriangleCount() - planks;
    geometry.AddBox({{8.0f, -4.0f, 4.5f}, {8.4f, 4.0f, 9.5f}}, 0, kStoredWhite); // plate
    const uint32_t plate = geometry.TriangleCount() - planks - bands;

    MeshFile::eWriter file;
    file.Id(MeshFile::kTagPoly);
    file.Bounds(geometry.Min(), geometry.Max());
    uint32_t first = 0;
    const std::pair<uint32_t, const char*> parts[] = {{planks, "/texture/demo/crate_wood"},
                                                      {bands, "/texture/demo/crate_metal"},
                                                      {plate, "/texture/demo/crate_plate"}};
    for (const auto& [count, texture] : parts) {
        eSubMeshRecord record;
        record.format = kStaticFormat;
        record.firstTriangle = first;
        record.triangleCount = count;
        record.flags = MeshFile::SubMeshNoOption1;
        record.names = {texture};
        file.SubMesh(record);
        first += count;
    }
    file.Vertices(geometry.VertexCount(), kStaticStride, 0, geometry.Vertices().data());
    file.Indices(geometry.Indices());
    return file.bytes;
}

// A grass tuft: three blades crossed at 60 degrees, width and height in units.
std::string GrassTuftMesh(float width, float height, const char* texture = "/texture/demo/grass_tuft")
{
    eGeometry geometry(false);
    for (int k = 0; k < 3; ++k) {
        const float angle = float(k) * 3.14159265f / 3.0f;
        const float c = std::cos(angle) * width * 0.5f, s = std::sin(angle) * width * 0.5f;
        const float a[2] = {-c, -s}, b[2] = {c, s};
        geometry.AddBlade(a, b, 0.0f, height, kStoredWhite);
    }
    eSubMeshRecord record;
    record.format = kStaticFormat;
    record.firstTriangle = 0;
    record.triangleCount = geometry.TriangleCount();
    record.flags = MeshFile::SubMeshNoOption1;
    record.names = {texture};
    MeshFile::eWriter file;
    file.Id(MeshFile::kTagPoly);
    file.Bounds(geometry.Min(), geometry.Max());
    file.SubMesh(record);
    file.Vertices(geometry.VertexCount(), kStaticStride, 0, geometry.Vertices().data());
    file.Indices(geometry.Indices());
    return file.bytes;
}

const char kGrassTuftBone[] = R"({bone "tuft"
  {VolumeView "/mesh/demo/grass_tuft.ply" "tuft"}
}
)";

const char kBushBone[] = R"({bone "bush"
  {VolumeView "/mesh/demo/bush.ply" "bush"}
}
)";

// A bush: leafy blades that turn autumn-red under the texmod "autumn"; what
// a planted sapling grows into when no other bush stands near.
const char kBush[] = R"({game_entity
  {Skeleton "/mesh/demo/bush.bone"}
  {LODClass "prop"}
  {TexMods {"autumn" "autumn"}}
  {Constrain ground}
  {Props "bush" "plant"}
}
)";

const char kGrassTallBone[] = R"({bone "tuft"
  {VolumeView "/mesh/demo/grass_tall.ply" "tuft"}
}
)";

// The grass models of "/set/grass.set" (and what ed_separateGrass spawns).
const char kGrassTuft[] = R"({entity
  {Skeleton "/mesh/demo/grass_tuft.bone"}
  {Constrain ground}
}
)";

const char kGrassTall[] = R"({entity
  {Skeleton "/mesh/demo/grass_tall.bone"}
  {Constrain ground}
}
)";

// Dense yellow-green blades with transparent gaps and tips: their mip levels
// keep enough cover to pass the alpha test.
uint32_t GrassBlades(int x, int y)
{
    const bool on = (x % 8) < 6 && y > (x * 13) % 12;
    return on ? 0xFFC8E63Cu - uint32_t(y / 8) * 0x00060300u : 0x00C8E63Cu;
}

const char kCrateBone[] = R"({bone "crate"
  {VolumeView "/mesh/demo/crate.ply" "crate"}
}
)";

// One static sub-mesh of boxes in one texture.
std::string BoxMesh(const std::vector<eBox>& boxes, const char* texture)
{
    eGeometry geometry(false);
    for (const eBox& box : boxes)
        geometry.AddBox(box, 0, kStoredWhite);
    MeshFile::eWriter file;
    file.Id(MeshFile::kTagPoly);
    file.Bounds(geometry.Min(), geometry.Max());
    eSubMeshRecord record;
    record.format = kStaticFormat;
    record.firstTriangle = 0;
    record.triangleCount = geometry.TriangleCount();
    record.flags = MeshFile::SubMeshNoOption1;
    record.names = {texture};
    file.SubMesh(record);
    file.Vertices(geometry.VertexCount(), kStaticStride, 0, geometry.Vertices().data());
    file.Indices(geometry.Indices());
    return file.bytes;
}

// One sub-mesh a part, each with its own texture, in the order given.
std::string PartsMesh(const std::vector<std::pair<eBox, std::string>>& parts)
{
    eGeometry geometry(false);
    std::vector<uint32_t> counts;
    for (const auto& [box, texture] : parts) {
        const uint32_t before = geometry.TriangleCount();
        geometry.AddBox(box, 0, kStoredWhite);
        counts.push_back(geometry.TriangleCount() - before);
    }
    MeshFile::eWriter file;
    file.Id(MeshFile::kTagPoly);
    file.Bounds(geometry.Min(), geometry.Max());
    uint32_t first = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        eSubMeshRecord record;
        record.format = kStaticFormat;
        record.firstTriangle = first;
        record.triangleCount = counts[k];
        record.flags = MeshFile::SubMeshNoOption1;
        record.names = {parts[k].second};
        file.SubMesh(record);
        first += counts[k];
    }
    file.Vertices(geometry.VertexCount(), kStaticStride, 0, geometry.Vertices().data());
    file.Indices(geometry.Indices());
    return file.bytes;
}

// The truck: 6 m long (x), 2.5 m wide, its engine under a bonnet at the
// front and four wheels, each a component bone ("id" names the component).
// The broken look (truck_x) burns the engine and the tyres; the destroyed
// one (truck_xx) leaves the engine a crushed, burnt block.
std::string TruckBone(const char* engine, const char* wheel, bool driven = false)
{
    std::string text = R"({bone "truck"
  {VolumeView "/mesh/demo/truck_body.ply" "body"}
  {Bone "engine" {Position 47 0 20} {Parameters "id=engine"} {VolumeView "/mesh/demo/)";
    text += engine;
    text += R"(" "engine"}}
)";
    const char* const wheels[4][2] = {{"wheel_fl", "40 26 9"}, {"wheel_fr", "40 -26 9"}, {"wheel_rl", "-40 26 9"},
                                      {"wheel_rr", "-40 -26 9"}};
    if (!driven) {
        for (const auto& w : wheels)
            text += std::string("  {Bone \"") + w[0] + "\" {Position " + w[1] + "} {Parameters \"id=wheel\"} {VolumeView \"/mesh/demo/" +
                    wheel + "\" \"" + w[0] + "\"}}\n";
    } else {
        // The driven truck's wheels roll about their axles (local Z along
        // the side); the front pair hangs on the "steer" bone at the front
        // axle, which turns to the steering angle. "basis" gives the wheel
        // radius and the steering lock, the pivots the axles (4 m apart).
        text += "  {Bone \"basis\" {Parameters \"wheelradius=0.45;steerMax=35\"}}\n"
                "  {Bone \"pivot_front\" {Position 40 0 0}}\n"
                "  {Bone \"pivot_back\" {Position -40 0 0}}\n"
                "  {Bone revolute \"steer\" {Position 40 0 9}\n";
        const char* const front[2][2] = {{"wheel_fl", "0 26 0"}, {"wheel_fr", "0 -26 0"}};
        const auto roll = [&](const char* name, const char* at) {
            return std::string("{Bone revolute \"") + name + "\" {Position " + at +
                   "} {Orientation 1 0 0 0 0 -1 0 1 0} {Parameters \"id=wheel;radius=0.45\"} {VolumeView \"/mesh/demo/" +
                   wheel + "\" \"" + name + "\"}}";
        };
        for (const auto& w : front)
            text += "    " + roll(w[0], w[1]) + "\n";
        text += "  }\n  " + roll(wheels[2][0], wheels[2][1]) + "\n  " + roll(wheels[3][0], wheels[3][1]) + "\n";
        // Where the rear tyres touch the ground: the tyre marks follow these
        // (the wheels themselves spin, and a mark would turn with them).
        text += "  {Bone \"track_rl\" {Position -40 26 0}}\n"
                "  {Bone \"track_rr\" {Position -40 -26 0}}\n";
    }
    // Random details (a jerrycan, a spare wheel) and the unit number: two
    // digit plates on the cab's left door, the last digit nearest the bonnet.
    text += "  {Bone \"detail_jerrycan\" {Position -50 27 26} {VolumeView \"/mesh/demo/truck_jerrycan.ply\" \"jerrycan\"}}\n"
            "  {Bone \"detail_spare\" {Position -62 0 30} {VolumeView \"/mesh/demo/truck_wheel.ply\" \"spare\"}}\n"
            "  {Bone \"enumerator\" {Position 24 23.2 40} {VolumeView \"/mesh/demo/number_plates.ply\" \"number\"}}\n";
    // A machine-gun turret on the cab roof (the slicer tears it off).
    text += "  {Bone \"turret\" {Position 23 0 56} {VolumeView \"/mesh/demo/truck_turret.ply\" \"turret\"}}\n";
    // The tow hitch behind the tailboard.
    return text + TruckBoardingBones() + "  {Bone \"link2\" {Position -64 0 14}}\n}\n";
}

// The driven truck's wheels: 40 km/h at most, 15 km/h at full lock,
// diesel for about three minutes at full speed.
std::string TruckChassis()
{
    return "  {Chassis \"wheel\"\n"
           "    {Locomotion {MaxSpeed 40} {MaxSpeedAtMaxTurn 15} {StartTime 4} {BrakeTime 1.5} {StopTime 6}\n"
           "      {TurnRadius 7} {TurnTime 6} {SteerOn 60} {SteerOff 90} {Gears 0.25 0.45 0.7 1}}\n"
           "    {Speed {Slow 10} {Normal 20} {Fast 35}}\n"
           "    {FuelBag {Fuel \"diesel\"} {Rate 30} {Volume 80} {Remain 60}}\n"
           // A tyre print every half metre behind each rear wheel.
           "    {track \"rear_left\" {Tracer {Bone \"track_rl\"} {Step 0.5} {View \"/entity/demo/tyre_mark\"}}}\n"
           "    {track \"rear_right\" {Tracer {Bone \"track_rr\"} {Step 0.5} {View \"/entity/demo/tyre_mark\"}}}}\n";
}

// The print a tyre leaves: a flat dark tread sprite on the ground, placed by
// the effect manager (group in fxmanager.set).
const char kTyreMark[] = R"({fx
  {Skeleton {Bone "root"}}
  {SpriteView {Sprite "/texture/demo/tyre_mark"} {Name "tyre_mark"} {Ground} {Orientation Normal}}
}
)";

// A small boat for the water tests (not placed in the mission): a 4 m hull
// on a water chassis floating 0.3 m deep, and a wheel chassis for dry land,
// both held by its chassis manager; handed to physics it floats on the
// waterborne simulator.
const char kBoatBone[] = R"({bone "boat"
  {VolumeView "/mesh/demo/boat.ply" "hull"}
  {Bone "basis" {Parameters "wheelradius=0.3;steerMax=30"}}
  {Bone "pivot_front" {Position 30 0 0}}
  {Bone "pivot_back" {Position -30 0 0}}
}
)";
const char kBoat[] = R"({actor
  {Skeleton "/mesh/demo/boat.bone"}
  {Props "vehicle" "wood"}
  {ObstacleId "vehicle"}
  {PatherID "vehicle"}
  {SimulatorId "water"}
  {Volume "hull" {Bone "boat"} {Position 0 0 6} {Box 80 30 12}}
  {Chassis "water"
    {Switch {Terrain "shallow_water" "water" "deep_water"}}
    {Locomotion {MaxSpeed 15} {TurnRadius 8}}
    {WaterLine 0.3} {SinkSpeed 0.5}}
  {Chassis "wheel" {Switch {Terrain "ground" "road"}}}
}
)";

// Every truck is a "tractor" (its "link2" hitch takes a "trailer"); the
// mouse picks it by its hull, the one volume that answers a touch trace.
std::string TruckDefinition(const char* bone, bool driven = false)
{
    std::string text = std::string(R"({actor
  {Skeleton "/mesh/demo/)") + bone + R"("}
  {Constrain ground}
  {Props "vehicle" "steel" "tractor"}
  {ObstacleId "vehicle"}
  {PatherID "vehicle"}
  {TargetClass "vehicle"}
  {Sensor {visor "cab" {bone "cab"} {vision "vehicle"}}}
  {Volume "hull" {Bone "truck"} {Position -10 0 30} {Box 100 50 30} {Able {touch}}}
  {Volume "engine" {Bone "engine"} {Position 0 0 10} {Box 26 40 20} {Component "engine"}}
)";
    // A driven truck's wheel bones turn their local Z along the axle.
    for (const char* w : {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"})
        text += std::string("  {Volume \"") + w + "\" {Bone \"" + w + "\"} {Box " + (driven ? "18 18 8" : "18 8 18") +
                "} {Component \"wheel\"}}\n";
    // Thin sheet steel on the hull, the engine block measured through its
    // shape; wheels count as hull.
    text += R"(  {Armor
    {Setting "hull" {Volumes "hull*"} {Thickness 6 4 4 3}
      {Threshold {Pierce {Koef 0.5}} {Blast {Value 2}}}
      {Durability {Pierce {Koef 4}} {Blast {Value 60}}}}
    {Setting "engine" {Volumes "engine"} {Ray_cast_thickness}
      {Threshold {Blast {Value 4}}} {Durability {Blast {Value 40}}}}
    {Setting "wheels" {Volumes "wheel*"} {Thickness 2} {Durability {Blast {Value 20}}}}
  }
)";
    return text;
}

const char kFieldGunBone[] = R"({bone "gun"
  {VolumeView "/mesh/demo/field_gun.ply" "carriage"}
  {Bone "link1" {Position 32 0 14}}
}
)";

// The gun the convoy tows: the same carriage on a track chassis, which
// trails the tower's hitch; its brain keeps it stepped each quant. A
// "trailer" the mouse picks by its carriage, so it can be hooked again.
const char kTowedGun[] = R"({actor
  {Skeleton "/mesh/demo/field_gun.bone"}
  {Constrain ground}
  {Props "steel" "trailer"}
  {ObstacleId "vehicle"}
  {Volume "carriage" {Bone "gun"} {Position -4 0 14} {Box 44 28 22} {Able {touch}}}
  {Chassis "track" {Locomotion {MaxSpeed 10} {TurnTime 12}}}
  {Brain "actor"}
}
)";

const char kFieldGun[] = R"({game_entity
  {Skeleton "/mesh/demo/field_gun.bone"}
  {Constrain ground}
  {Props "steel" "trailer"}
  {ObstacleId "vehicle"}
  {Volume "carriage" {Bone "gun"} {Position -4 0 14} {Box 44 28 22}}
}
)";

uint32_t Rgb(int r, int g, int b)
{
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

struct eTexture
{
    const char* file;
    uint32_t (*colour)(int x, int y);
};

const eTexture kTextures[] = {
    {"soldier_uniform.tga",
     [](int x, int y) { return ((x / 8 + y / 8) % 2) ? Rgb(86, 98, 60) : Rgb(72, 84, 50); }},
    {"soldier_uniform_blue.tga",
     [](int x, int y) { return ((x / 8 + y / 8) % 2) ? Rgb(26, 40, 130) : Rgb(20, 32, 110); }},
    {"soldier_uniform_red.tga",
     [](int x, int y) { return ((x / 8 + y / 8) % 2) ? Rgb(130, 20, 30) : Rgb(110, 16, 26); }},
    {"soldier_face.tga", [](int x, int y) { return (y > 10 && y < 16 && (x % 12) > 3 && (x % 12) < 8)
                                                       ? Rgb(40, 30, 20)
                                                       : Rgb(214, 170, 130); }},
    {"crate_wood.tga", [](int x, int y) { return (y % 8 == 0 || x % 32 == 0) ? Rgb(96, 64, 32) : Rgb(150, 108, 62); }},
    {"crate_metal.tga", [](int x, int) { return (x % 16 == 0) ? Rgb(60, 60, 64) : Rgb(110, 112, 118); }},
    {"crate_wood#winter.tga",
     [](int x, int y) { return (y % 8 == 0 || x % 32 == 0) ? Rgb(170, 180, 190) : Rgb(225, 230, 240); }},
    {"crate_wood#desert$.tga",
     [](int x, int y) { return (y % 8 == 0 || x % 32 == 0) ? Rgb(150, 120, 70) : Rgb(214, 184, 120); }},
    {"truck_paint.tga", [](int, int y) { return (y % 16 == 0) ? Rgb(50, 70, 40) : Rgb(80, 110, 60); }},
    {"truck_burnt.tga", [](int x, int y) { return ((x ^ y) & 4) ? Rgb(24, 22, 20) : Rgb(48, 40, 34); }},
    {"truck_tyre.tga", [](int x, int) { return (x % 8 < 2) ? Rgb(20, 20, 20) : Rgb(45, 45, 48); }},
    {"selection_ring.tga", [](int x, int y) {
         const int dx = x - 16, dy = y - 16, r = dx * dx + dy * dy;
         return (r > 150 && r < 230) ? Rgb(255, 255, 255) : 0x00000000u; }},
    {"item_metal.tga", [](int x, int) { return (x % 8 < 2) ? Rgb(70, 72, 78) : Rgb(120, 124, 130); }},
    {"item_canteen.tga", [](int, int) { return Rgb(30, 120, 255); }},
    {"item_cloth.tga", [](int x, int y) { return ((x + y) % 6 < 3) ? Rgb(210, 200, 170) : Rgb(190, 180, 150); }},
    {"crate_plate.tga", [](int x, int y) { return (x > 8 && x < 24 && y > 12 && y < 20) ? Rgb(230, 230, 220)
                                                                                         : Rgb(40, 60, 40); }},
};

const char kCrateProp[] = R"({entity
  {Skeleton "/mesh/demo/crate.bone"}
  {LODClass "prop"}
  {TexMods {"snow" "winter"} {"sand" "desert"}}
  {Constrain ground}
}
)";

// The volume is the planks (16 x 16 x 14); the bands and the plate stand a
// little proud of it.
const char kCrate[] = R"({game_entity
  {Skeleton "/mesh/demo/crate.bone"}
  {LODClass "prop"}
  {Constrain ground}
  {Props "wood" "crate" "spread_items"}
  {Tag "supply"}
  {Collider "crate"}
  {ObstacleId "crate"}
  {Mass 40}
  {Simulation {Able}}
  {Volume "crate"
    {Bone "crate"}
    {Position 0 0 7}
    {Box 16 16 14}
    {Thickness 20 {Top 12} {Bottom 12}}
    {Density 0.6}
    {Material "wood"}
  }
  {Obstacle "outline" {Obb2 {Center 0 0} {Axis 1 0} {Extent 8.4 8.3}}}
}
)";

// A hand grenade: a small steel body that bounces low and never passes
// through what it meets.
const char kGrenadeBone[] = R"({bone "grenade"
  {VolumeView "/mesh/demo/grenade.ply" "grenade"}
}
)";
const char kGrenade[] = R"({game_entity
  {Skeleton "/mesh/demo/grenade.bone"}
  {Props "grenade"}
  {Collider "grenade"}
  {SimulatorId "grenade"}
  {Simulation {Able}}
  {Mass 0.6}
  {Extender "stuff"}
  {Volume "body"
    {Bone "grenade"}
    {Box 3 3 3}
    {Density 1}
    {Material "steel"}
  }
}
)";

// A wooden post 4 m tall that tips over about its foot and stays down.
const char kPillarBone[] = R"({bone "pillar"
  {VolumeView "/mesh/demo/pillar.ply" "pillar"}
}
)";
const char kPillar[] = R"({game_entity
  {Skeleton "/mesh/demo/pillar.bone"}
  {Props "wood" "pillar"}
  {Collider "pillar"}
  {ObstacleId "crate"}
  {SimulatorId "pillar"}
  {Simulation {Able}}
  {Mass 120}
  {Volume "post"
    {Bone "pillar"}
    {Position 0 0 40}
    {Box 8 8 80}
    {Density 0.6}
    {Material "wood"}
  }
}
)";

// The same definition with more props (the mission's charged crate and pillar).
std::string WithProps(const char* definition, const char* lastProp, const char* more)
{
    std::string text(definition);
    const std::string last = std::string("\"") + lastProp + "\"}";
    const size_t at = text.find(last);
    if (at != std::string::npos)
        text.insert(at + last.size() - 1, std::string(" ") + more);
    return text;
}

const char kCrateLong[] = R"({game_entity
  {Skeleton "/mesh/demo/crate.bone"}
  {Constrain ground}
  {Props "wood"}
  {Collider "debris"}
  {ObstacleId "crate"}
  {Volume "beam"
    {Bone "crate"}
    {Position 0 0 6}
    {Box 80 8 12}
    {Thickness 10}
  }
}
)";

// The model of the scene files' "Human" blocks ("editor/human_model"): a
// soldier with the human brain, the soldier's state machine and a vitality
// (100 health, death, knock-downs); a blast may throw him through the air,
// where his "flight" volume (touching the ground, nothing else) lands him;
// his inventory has both hands, the armour holders "head" and "body" and a
// box of 6 x 4 cells. Its sensor hears the scene's signals that reach its
// body (whose box its volumes give). Bullets strike his "body" volume and
// pass the flight one, so no aim is taken at that ("no_target"). His brain
// keeps the grenade's tuning under "bomb/" and how near an enemy soldier he
// closes to blows under "fight/"; he knows how to fight hand to hand and to
// crew a vehicle (he may board one, "crew"), and a
// blow's trace meets his "body" volume as a bullet's would. Both volumes
// are his seen shape: they give his size and the sight-grid patch he stamps
// while he stands still (kind 1 where the flight box is hit, so no cover
// search takes him for a bush), and either one seen shows him, so a torso
// over a low wall is seen though his legs are hidden. The flight box stands
// on his root bone whatever his pose ("upright"): lying, his stamp is no
// higher than his body laid down.
const char kSoldier[] = R"({entity human
  {Skeleton "/anim/demo/soldier_animated.bone"}
  {LODClass "prop"}
  {Constrain ground}
  {Props "human"}
  {PatherID "human"}
  {TargetClass "infantry"}
  {Brain "human" {Const "bomb" {Const "throw_delay" 2.5}} {Const "bomb" {Const "range" 25}} {Const "fight" {Const "distance" 2}}}
  {Chassis "foot"
    {Run {Slow 3 3 200} {Normal 6 6 250} {Fast 10 10 400} {Walk 3 3 120} {Sneak 1.5 1.5 100} {Spot 2 2 100} {Bow 8 8 300}}
    {Crawl {Slow 1 1 70} {Normal 2 2 100} {Fast 4 4 200}}
    {Swim {Slow 1 1 70} {Normal 2.5 2.5 100} {Fast 4 4 200}}
    {Strafe {Left 3 0 0 6 0 "strafe_left" "rifle"} {Right 3 0 0 6 0 "strafe_right" "rifle"}}
  }
  {Sensor {visor "eye" {bone "head"} {vision "soldier"}} {RecognizeTime 1.5} {RememberTime 90} {ThreatZone 20} {AttackZone 6} {InformRange 25}}
  {Body {Proper Body Sensible}}
  {Extension "/entity/demo/soldier.fsm"}
  {Able "fight" "crew"}
  {Extender "vitality" {Health 100}}
  {Extender "talk" {talker "demo"}}
  {Extender "inventory" {hand_right} {hand_left} {armor "head"} {armor "body"} {box {size 6 4} {weight 10}}}
  {Weaponry {Place "hand_right" {LinkBone "right_hand"}}}
  {Simulation {Able}}
  {Mass 80}
  {Volume "flight"
    {Bone "soldier"}
    {Position 0 0 9}
    {Box 8 8 18}
    {Tags "no_target" "upright"}
    {Density 1}
    {Material "flesh"}
    {Able clear {visible} {contact} {contact_ground} {touch}}
  }
  {Volume "body"
    {Bone "spine"}
    {Position 0 0 5}
    {Box 6 8 14}
    {Material "flesh"}
    {Able clear {visible} {bullet}}
  }
}
)";

// The officer: a soldier who is knocked out rather than killed; he holds
// the zone around where he stands, and plays the soldier's animations (his
// idle list in the mission).
const char kOfficer[] = R"({entity human
  {Skeleton "/anim/demo/soldier_animated.bone"}
  {LODClass "prop"}
  {Constrain ground}
  {Props "human" "officer"}
  {PatherID "human"}
  {TargetClass "infantry"}
  {Brain "human" {HoldZone} {Properties {move_radius 12}}}
  {Chassis "foot"
    {Run {Slow 3 3 200} {Normal 6 6 250} {Fast 10 10 400} {Walk 3 3 120} {Sneak 1.5 1.5 100} {Spot 2 2 100} {Bow 8 8 300}}
    {Crawl {Slow 1 1 70} {Normal 2 2 100} {Fast 4 4 200}}
    {Swim {Slow 1 1 70} {Normal 2.5 2.5 100} {Fast 4 4 200}}
    {Strafe {Left 3 0 0 6 0 "strafe_left" "rifle"} {Right 3 0 0 6 0 "strafe_right" "rifle"}}
  }
  {Extension "/entity/demo/soldier.fsm"}
  {Able "personage"}
  {Extender "inventory" {hand_right} {hand_left} {armor "head"} {armor "body"} {box {size 6 4} {weight 10}}}
  {Weaponry {Place "hand_right" {LinkBone "right_hand"}}}
}
)";

const char kSoldierFigure[] = R"({entity
  {Skeleton "/anim/demo/soldier_animated.bone"}
  {Constrain ground}
}
)";

// The world entities of the demo item kinds ("/entity/stuff/<name>.def"):
// one small box mesh each on a root bone "handle", the point a hand or a
// box entity holds it by, so a linked item hangs from that point. The
// grenades' entity is the demo loose-body grenade.
struct eItemModel
{
    const char* name;
    eBox shape;
    const char* texture;
    float mass;
};

const eItemModel kItemModels[] = {
    {"rifle", {{-2.0f, -0.6f, -1.0f}, {22.0f, 0.6f, 1.5f}}, "/texture/demo/item_metal", 4.1f},
    {"canteen", {{-2.0f, -2.0f, -5.0f}, {2.0f, 2.0f, 0.5f}}, "/texture/demo/item_canteen", 0.3f},
    {"ammo_9mm", {{-1.0f, -0.5f, -0.5f}, {1.0f, 0.5f, 0.5f}}, "/texture/demo/item_metal", 0.012f},
    {"bandage", {{-1.0f, -1.0f, -0.5f}, {1.0f, 1.0f, 0.5f}}, "/texture/demo/item_cloth", 0.05f},
    {"helmet", {{-3.0f, -3.0f, 0.0f}, {3.0f, 3.0f, 3.0f}}, "/texture/demo/item_metal", 1.2f},
    {"vest", {{-4.0f, -2.0f, -6.0f}, {4.0f, 2.0f, 6.0f}}, "/texture/demo/item_cloth", 3.5f},
    {"sapling", {{-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 6.0f}}, "/texture/demo/bush_leaves", 0.3f},
};

std::string ItemBone(const std::string& name)
{
    return "{bone \"handle\"\n  {VolumeView \"/mesh/stuff/" + name + ".ply\" \"" + name + "\"}\n}\n";
}

std::string Vector(float x, float y, float z)
{
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
}

// A preview of the model's box seen from the direction (normalised here)
// from far enough that the whole box stays inside a field of view of 30 degrees,
// lit by a key light from above and a dim fill light from the other side.
std::string ItemPreview(const char* name, const eBox& box, float dx, float dy, float dz)
{
    const float centre[3] = {(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2,
                             (box.min[2] + box.max[2]) / 2};
    const float half[3] = {(box.max[0] - box.min[0]) / 2, (box.max[1] - box.min[1]) / 2,
                           (box.max[2] - box.min[2]) / 2};
    const float radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float distance = 1.35f * radius / std::tan(15.0f * 3.14159265f / 180.0f);
    const float k = distance / length;
    return std::string("    {\"") + name + "\"\n      {camera {origin " +
           Vector(centre[0] + dx * k, centre[1] + dy * k, centre[2] + dz * k) + "} {lookat " +
           Vector(centre[0], centre[1], centre[2]) +
           "} {fov 30}}\n"
           "      {lights\n"
           "        {\"key\" {ambient 0xff9a9a9a} {diffuse 0xffffffff} {direction -0.3 0.5 -0.8}}\n"
           "        {\"fill\" {diffuse 0xff707070} {direction 0.4 -0.2 0.3}}\n"
           "      }\n    }\n";
}

// A unit with the "info" preview the unit information window draws: the
// box it stands in seen from the front right and above.
std::string WithInfoPreview(const std::string& definition, const eBox& box)
{
    std::string text = definition;
    const size_t end = text.rfind('}');
    return text.insert(end, "  {Extender \"preview\"\n" + ItemPreview("info", box, 1.0f, -1.0f, 0.5f) + "  }\n");
}

// Three rooms in a row along x, 2 m wide each, that burn one after another.
const char kHouseBone[] = R"({bone "house"
  {VolumeView "/mesh/demo/house.ply" "house"}
}
)";
const char kHouse[] = R"({game_entity
  {Skeleton "/mesh/demo/house.bone"}
  {Constrain ground}
  {Props "house"}
  {Volume "west" {Bone "house"} {Position -40 0 20} {Box 40 40 40} {Tags "west" "room"} {Material "wood"}}
  {Volume "middle" {Bone "house"} {Position 0 0 20} {Box 40 40 40} {Tags "middle" "room"} {Material "wood"}}
  {Volume "east" {Bone "house"} {Position 40 0 20} {Box 40 40 40} {Tags "east" "room"} {Material "wood"}}
  {ObstacleId "crate"}
  {Obstacle "outline" {Obb2 {Center 0 0} {Axis 1 0} {Extent 60 20}}}
}
)";

// Cover for the soldiers: a sandbag line 4 m long and 1 m high (a soldier
// squats behind it and fires over it standing) and a low wall 3 m long and
// 0.5 m high (he lies behind it and fires squatting). Both stand still, so
// the cover search walks their outlines.
const char kSandbags[] = R"({game_entity
  {Skeleton "/mesh/demo/crate.bone"}
  {Constrain ground}
  {Volume "bags" {Bone "crate"} {Position 0 0 10} {Box 80 14 20} {Material "wood"}}
  {ObstacleId "crate"}
  {Obstacle "outline" {Obb2 {Center 0 0} {Axis 1 0} {Extent 40 7}}}
}
)";
const char kLowWall[] = R"({game_entity
  {Skeleton "/mesh/demo/crate.bone"}
  {Constrain ground}
  {Volume "stones" {Bone "crate"} {Position 0 0 5} {Box 60 10 10} {Material "wood"}}
  {ObstacleId "crate"}
  {Obstacle "outline" {Obb2 {Center 0 0} {Axis 1 0} {Extent 30 5}}}
}
)";

// A barricade piece 2 m long for the soldiers' fortification lines, and its
// placement ghost: the same look without volumes or outline, so the ghost
// stands in nobody's way.
const char kBarricade[] = R"({game_entity
  {Skeleton "/mesh/demo/crate.bone"}
  {Constrain ground}
  {Volume "planks" {Bone "crate"} {Position 0 0 10} {Box 40 8 20} {Material "wood"}}
  {ObstacleId "crate"}
  {Obstacle "outline" {Obb2 {Center 0 0} {Axis 1 0} {Extent 20 4}}}
}
)";
const char kBarricadeGhost[] = R"({game_entity
  {Skeleton "/mesh/demo/crate.bone"}
}
)";

// A scorched pit 2.4 m across; the grass around it goes with the blast.
const char kCraterBone[] = R"({bone "crater"
  {VolumeView "/mesh/demo/crater.ply" "crater"}
}
)";
const char kCrater[] = R"({game_entity
  {Skeleton "/mesh/demo/crater.bone"}
  {Constrain ground}
  {Props "crater"}
}
)";

// The item's volume is its model's box: the cursor's pick finds a lying
// item by it (the trace asks for "select" volumes of entities holding one).
std::string ItemVolume(const eBox& box)
{
    return "  {Volume \"item\" {Bone \"handle\"} {Position " +
           Vector((box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2, (box.min[2] + box.max[2]) / 2) +
           "} {Box " + Vector(box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]) +
           "} {Material \"steel\"} {Able clear {select}}}\n";
}

std::string ItemDefinition(const eItemModel& model)
{
    return std::string("{game_entity\n  {Skeleton \"/mesh/stuff/") + model.name +
           ".bone\"}\n  {Props \"item\" \"collectable\"}\n  {Mass " + std::to_string(model.mass) +
           "}\n  {Extender \"stuff\"}\n" + ItemVolume(model.shape) + "  {Extender \"preview\"\n" +
           ItemPreview("stuff", model.shape, 0.1f, -1.0f, 0.6f) + ItemPreview("info", model.shape, 0.8f, -1.0f, 0.4f) +
           "  }\n}\n";
}


// A street lamp: a post with one lamp ("1") whose glass, light bones and
// volume follow the light extender's names; its lights come from the
// definitions l_point, l_spot, l_plafond and l_dir (light effect "L"). The
// spots' bones turn their x axis (a spot's direction) to the ground, and the
// ranges reach it from the lamp's 3.8 m.
const char kLampPostBone[] = R"({bone "post"
  {VolumeView "/mesh/demo/lamp_post.ply" "post"}
  {Bone "light_point" {Position 0 0 76}}
  {Bone "light_spot" {Position 0 0 76} {Orientation 0 0 -1  0 1 0  1 0 0}}
  {Bone "lamp_glass1" {Position 0 0 76} {VolumeView "/mesh/demo/lamp_glass.ply" "glass"}}
  {Bone "lamp_light_point1" {Position 0 0 74}}
  {Bone "lamp_light_spot1" {Position 0 0 74} {Orientation 0 0 -1  0 1 0  1 0 0}}
}
)";
const char kLampPost[] = R"({game_entity
  {Skeleton "/mesh/demo/lamp_post.bone"}
  {Constrain ground}
  {Props "steel" "lamp"}
  {ObstacleId "crate"}
  {Volume "post" {Bone "post"} {Position 0 0 38} {Box 3 3 76}}
  {Volume "lamp1" {Bone "lamp_glass1"} {Box 6 6 5}}
  {Extender "light" {lamp "1"} {lightfx "L"} {breakfx "smoke"}}
}
)";
// The light effect "L": one definition a light, its skeleton a root bone
// with the light's view file.
struct eLightEffect
{
    const char* name;
    const char* view;
};
const eLightEffect kLightEffect[] = {
    {"l_point", "{LightView {Radius 200} {Attenuation0 1}}"},
    {"l_spot", "{LightView {Type spot} {Radius 240} {Phi 90} {Theta 60}}"},
    {"l_plafond", "{LightView {Radius 30} {Attenuation0 1}}"},
    {"l_dir", "{LightView {Type spot} {Radius 160} {Phi 60} {Theta 40}}"},
};

// A radar: the dish on a revolute bone that the bone rotator spins at 90
// degrees a second.
const char kRadarBone[] = R"({bone "base"
  {VolumeView "/mesh/demo/radar_base.ply" "base"}
  {Bone revolute "dish" {Position 0 0 30} {VolumeView "/mesh/demo/radar_dish.ply" "dish"}}
}
)";
const char kRadar[] = R"({game_entity
  {Skeleton "/mesh/demo/radar.bone"}
  {Constrain ground}
  {Props "steel"}
  {ObstacleId "crate"}
  {Volume "base" {Bone "base"} {Position 0 0 15} {Box 12 12 30}}
  {Extender "bone_rotator" {dish {on 1} {speed 90}}}
}
)";

// A cottage with one window: its glass pane and the broken twin beside it.
// Its roof ("exterior") hides and its furnished floor ("interior", hidden at
// first) shows while the player's units are inside.
const char kCottageBone[] = R"({bone "cottage"
  {VolumeView "/mesh/demo/cottage.ply" "walls"}
  {Bone "exterior" {Position 0 0 50} {VolumeView "/mesh/demo/cottage_roof.ply" "roof"}}
  {Bone "interior" {Position 0 0 0} {Visibility 0} {VolumeView "/mesh/demo/cottage_floor.ply" "floor"}}
  {Bone "window1" {Position 30.2 0 30} {VolumeView "/mesh/demo/window_pane.ply" "pane"}}
  {Bone "window1_x" {Position 30.2 0 30} {Visibility 0} {VolumeView "/mesh/demo/window_broken.ply" "shards"}}
}
)";
const char kCottage[] = R"({game_entity
  {Skeleton "/mesh/demo/cottage.bone"}
  {Constrain ground}
  {Props "wood" "windowed"}
  {ObstacleId "wall"}
  {Volume "walls" {Bone "cottage"} {Position 0 0 25} {Box 60 40 50}}
  {Volume "window1" {Bone "window1"} {Box 1 16 14}}
  {Area "interior" {Circle2 {Radius 18}}}
}
)";

// The number groups: the default one and the vehicles' 1 to 99.
const char kEnumeratorSet[] = R"({enumerator_groups
  {"vehicles" {range 1 99}}
}
)";

// Seven-segment digits, 16 x 24, light on the plate's dark paint.
bool DigitSegment(int digit, int x, int y)
{
    static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const uint8_t on = kSegments[digit];
    const bool left = x >= 2 && x < 5, right = x >= 11 && x < 14, across = x >= 3 && x < 13;
    const bool top = y >= 2 && y < 5, middle = y >= 10 && y < 13, bottom = y >= 19 && y < 22;
    const bool upper = y >= 3 && y < 12, lower = y >= 11 && y < 21;
    return ((on & 0x01) && top && across) || ((on & 0x02) && right && upper) || ((on & 0x04) && right && lower) ||
           ((on & 0x08) && bottom && across) || ((on & 0x10) && left && lower) || ((on & 0x20) && left && upper) ||
           ((on & 0x40) && middle && across);
}
} // namespace

std::string BoxesMesh(const std::vector<std::array<float, 6>>& boxes, const char* texture)
{
    std::vector<eBox> list;
    for (const std::array<float, 6>& b : boxes)
        list.push_back({{b[0], b[1], b[2]}, {b[3], b[4], b[5]}});
    return BoxMesh(list, texture);
}

bool WriteMeshes(const std::string& gameFolder)
{
    const float soldierMin[3] = {-2.5f, -5.5f, 0.0f}, soldierMax[3] = {2.5f, 5.5f, 36.0f};
    const float crateMin[3] = {-8.4f, -8.3f, 0.0f}, crateMax[3] = {8.4f, 8.3f, 14.0f};
    bool ok = WriteFile(gameFolder, "resource/mesh/demo/soldier.ply", SoldierMesh()) &&
              WriteFile(gameFolder, "resource/mesh/demo/soldier.bone", kSoldierBone) &&
              WriteFile(gameFolder, "resource/mesh/demo/soldier.vol",
                        TraceVolume::eVolumeFile::Box(soldierMin, soldierMax).Bytes()) &&
              WriteFile(gameFolder, "resource/mesh/demo/crate.ply", CrateMesh()) &&
              WriteFile(gameFolder, "resource/mesh/demo/crate.bone", kCrateBone) &&
              WriteFile(gameFolder, "resource/mesh/demo/crate.vol",
                        TraceVolume::eVolumeFile::Box(crateMin, crateMax).Bytes());
    ok = ok && WriteFile(gameFolder, "resource/entity/demo/crate_prop.def", kCrateProp) &&
         WriteFile(gameFolder, "resource/entity/demo/crate.def", kCrate) &&
         WriteFile(gameFolder, "resource/entity/demo/crate_long.def", kCrateLong) &&
         WriteFile(gameFolder, "resource/mesh/demo/grenade.ply",
                   BoxMesh({{{-1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f}}}, "/texture/demo/truck_paint")) &&
         WriteFile(gameFolder, "resource/mesh/demo/grenade.bone", kGrenadeBone) &&
         WriteFile(gameFolder, "resource/entity/demo/grenade.def", kGrenade) &&
         WriteFile(gameFolder, "resource/mesh/demo/pillar.ply",
                   BoxMesh({{{-4, -4, 0}, {4, 4, 80}}}, "/texture/demo/crate_wood")) &&
         WriteFile(gameFolder, "resource/mesh/demo/pillar.bone", kPillarBone) &&
         WriteFile(gameFolder, "resource/entity/demo/pillar.def", kPillar) &&
         WriteFile(gameFolder, "resource/entity/demo/crate_charged.def",
                   WithProps(kCrate, "spread_items", "\"charged\"")) &&
         WriteFile(gameFolder, "resource/entity/demo/pillar_charged.def",
                   WithProps(kPillar, "pillar", "\"charged_late\"")) &&
         WriteFile(gameFolder, "resource/entity/demo/soldier_figure.def", kSoldierFigure) &&
         // The skins: "skeleton" for a breed without one of its own, a
         // uniform of each side's colour.
         WriteFile(gameFolder, "resource/mesh/demo/soldier_blue.ply", SoldierMesh("/texture/demo/soldier_uniform_blue")) &&
         WriteFile(gameFolder, "resource/mesh/demo/soldier_red.ply", SoldierMesh("/texture/demo/soldier_uniform_red")) &&
         WriteFile(gameFolder, "resource/mesh/demo/skin_skeleton.bone", SkinBone("/mesh/demo/soldier.ply")) &&
         WriteFile(gameFolder, "resource/mesh/demo/skin_blue.bone", SkinBone("/mesh/demo/soldier_blue.ply")) &&
         WriteFile(gameFolder, "resource/mesh/demo/skin_red.bone", SkinBone("/mesh/demo/soldier_red.ply")) &&
         WriteFile(gameFolder, "resource/entity/humanskin/skeleton.def", SkinDefinition("/mesh/demo/skin_skeleton.bone")) &&
         WriteFile(gameFolder, "resource/entity/humanskin/blue.def", SkinDefinition("/mesh/demo/skin_blue.bone")) &&
         WriteFile(gameFolder, "resource/entity/humanskin/red.def", SkinDefinition("/mesh/demo/skin_red.bone")) &&
         WriteFile(gameFolder, "resource/entity/demo/human_for_cover.def", kSoldierFigure) &&
         WriteFile(gameFolder, "resource/entity/demo/soldier.def",
                   WithInfoPreview(WithVitality(kSoldier), {{-5, -5, 0}, {5, 5, 18}})) &&
         WriteFile(gameFolder, "resource/entity/demo/officer.def", WithVitality(kOfficer));
    // The truck and its broken and destroyed looks.
    const eBox body[] = {{{-60, -25, 10}, {60, 25, 18}}, {{-60, -25, 18}, {12, 25, 42}}, {{12, -23, 18}, {34, 23, 56}}};
    ok = ok && WriteFile(gameFolder, "resource/mesh/demo/truck_body.ply",
                         BoxMesh(std::vector<eBox>(std::begin(body), std::end(body)), "/texture/demo/truck_paint")) &&
         WriteFile(gameFolder, "resource/mesh/demo/truck_engine.ply",
                   BoxMesh({{{-13, -20, 0}, {13, 20, 20}}}, "/texture/demo/truck_paint")) &&
         WriteFile(gameFolder, "resource/mesh/demo/truck_engine_x.ply",
                   BoxMesh({{{-13, -20, 0}, {13, 20, 20}}}, "/texture/demo/truck_burnt")) &&
         WriteFile(gameFolder, "resource/mesh/demo/truck_engine_xx.ply",
                   BoxMesh({{{-13, -20, 0}, {13, 20, 8}}}, "/texture/demo/truck_burnt")) &&
         WriteFile(gameFolder, "resource/mesh/demo/truck_wheel.ply",
                   BoxMesh({{{-9, -4, -9}, {9, 4, 9}}}, "/texture/demo/truck_tyre")) &&
         WriteFile(gameFolder, "resource/mesh/demo/truck_wheel_x.ply",
                   BoxMesh({{{-9, -4, -9}, {9, 4, 9}}}, "/texture/demo/truck_burnt")) &&
         WriteFile(gameFolder, "resource/mesh/demo/truck.bone", TruckBone("truck_engine.ply", "truck_wheel.ply")) &&
         WriteFile(gameFolder, "resource/mesh/demo/truck_x.bone", TruckBone("truck_engine_x.ply", "truck_wheel_x.ply")) &&
         WriteFile(gameFolder, "resource/mesh/demo/truck_xx.bone",
                   TruckBone("truck_engine_xx.ply", "truck_wheel_x.ply")) &&
         WriteFile(gameFolder, "resource/entity/demo/truck.def",
                   WithInfoPreview(TruckDefinition("truck.bone") + "  {Able \"repaired\"}\n  {Component \"engine\" {RepairTime 30}}\n"
                                                                   "  {Component \"wheel\" {RepairTime 12}}\n" +
                                       TruckPlacer() + TruckPassengerPlaces() + "  {Placer" + TruckBoardingPlaces() + "}\n" +
                                       TruckBoarder("    {Link \"cab\" \"seat1\"}\n    {Link \"cab\" \"seat2\"}\n") +
                                       "  {Extender \"enumerator\" {group \"vehicles\"}}\n}\n",
                                   {{-60, -25, 0}, {60, 25, 56}})) &&
         WriteFile(gameFolder, "resource/entity/demo/truck_x.def", TruckDefinition("truck_x.bone") + "}\n") &&
         WriteFile(gameFolder, "resource/entity/demo/truck_xx.def", TruckDefinition("truck_xx.bone") + "}\n");
    // The field gun towed behind the truck: a carriage whose eye "link1" is at its trail's end.
    ok = ok && WriteFile(gameFolder, "resource/mesh/demo/field_gun.ply",
                         BoxMesh({{{-24, -14, 4}, {18, 14, 20}}, {{-40, -2, 26}, {6, 2, 30}}, {{18, -2, 8}, {32, 2, 14}}},
                                 "/texture/demo/truck_paint")) &&
         WriteFile(gameFolder, "resource/mesh/demo/field_gun.bone", kFieldGunBone) &&
         WriteFile(gameFolder, "resource/entity/demo/field_gun.def", kFieldGun) &&
         WriteFile(gameFolder, "resource/entity/demo/towed_gun.def", kTowedGun);
    // The convoy's truck: the truck on a wheel chassis with steered, rolling wheels.
    ok = ok &&
         WriteFile(gameFolder, "resource/mesh/demo/convoy_truck.bone", TruckBone("truck_engine.ply", "truck_wheel_r.ply", true)) &&
         WriteFile(gameFolder, "resource/mesh/demo/truck_wheel_r.ply",
                   BoxMesh({{{-9, -9, -4}, {9, 9, 4}}}, "/texture/demo/truck_tyre")) &&
         WriteFile(gameFolder, "resource/entity/demo/tyre_mark.def", kTyreMark) &&
         // A sprite is as wide as its picture: 8 units, a tyre's 0.4 m.
         WritePicture(gameFolder, "/texture/demo/tyre_mark", 8, 8,
                      [](int x, int) { return (x % 4 < 2) ? Rgb(10, 8, 6) : Rgb(30, 24, 18); }) &&
         WriteFile(gameFolder, "resource/mesh/demo/boat.ply", BoxMesh({{{-40, -15, 0}, {40, 15, 12}}}, "/texture/demo/crate_wood")) &&
         WriteFile(gameFolder, "resource/mesh/demo/boat.bone", kBoatBone) &&
         WriteFile(gameFolder, "resource/entity/demo/boat.def", kBoat) &&
         WriteFile(gameFolder, "resource/entity/demo/convoy_truck.def",
                   TruckDefinition("convoy_truck.bone", true) + TruckChassis() +
                       "  {Component \"engine\" {RepairTime 30}}\n  {Component \"wheel\" {RepairTime 12}}\n" +
                       TruckPlacer() + "  {Placer" + TruckBoardingPlaces() + "}\n" + TruckBoarder() + "}\n");
    ok = ok && WriteFile(gameFolder, "resource/mesh/demo/house.ply",
                         BoxMesh({{{-60, -20, 0}, {-21, 20, 40}}, {{-19, -20, 0}, {19, 20, 40}}, {{21, -20, 0}, {60, 20, 40}}},
                                 "/texture/demo/crate_wood")) &&
         WriteFile(gameFolder, "resource/mesh/demo/house.bone", kHouseBone) &&
         WriteFile(gameFolder, "resource/entity/demo/house.def", kHouse) &&
         WriteFile(gameFolder, "resource/entity/demo/sandbags.def", kSandbags) &&
         WriteFile(gameFolder, "resource/entity/demo/low_wall.def", kLowWall) &&
         WriteFile(gameFolder, "resource/entity/demo/barricade.def", kBarricade) &&
         WriteFile(gameFolder, "resource/entity/demo/barricade_vis.def", kBarricadeGhost) &&
         WriteFile(gameFolder, "resource/mesh/demo/crater.ply",
                   BoxMesh({{{-24, -24, 0}, {24, 24, 1}}}, "/texture/demo/truck_burnt")) &&
         WriteFile(gameFolder, "resource/mesh/demo/crater.bone", kCraterBone) &&
         WriteFile(gameFolder, "resource/entity/demo/crater.def", kCrater);
    for (const eItemModel& model : kItemModels)
        ok = ok &&
             WriteFile(gameFolder, std::string("resource/mesh/stuff/") + model.name + ".ply",
                       BoxMesh({model.shape}, model.texture)) &&
             WriteFile(gameFolder, std::string("resource/mesh/stuff/") + model.name + ".bone", ItemBone(model.name)) &&
             WriteFile(gameFolder, std::string("resource/entity/stuff/") + model.name + ".def", ItemDefinition(model));
    // The lamp post, the radar, the windowed cottage, the truck's details and number plates.
    ok = ok && WriteFile(gameFolder, "resource/mesh/demo/lamp_post.ply", BoxMesh({{{-1.5f, -1.5f, 0}, {1.5f, 1.5f, 76}}}, "/texture/demo/crate_metal")) &&
         WriteFile(gameFolder, "resource/mesh/demo/lamp_glass.ply", BoxMesh({{{-3, -3, -2.5f}, {3, 3, 2.5f}}}, "/texture/demo/item_canteen")) &&
         WriteFile(gameFolder, "resource/mesh/demo/lamp_post.bone", kLampPostBone) &&
         WriteFile(gameFolder, "resource/entity/demo/lamp_post.def", kLampPost) &&
         WriteFile(gameFolder, "resource/mesh/demo/radar_base.ply", BoxMesh({{{-6, -6, 0}, {6, 6, 30}}}, "/texture/demo/truck_paint")) &&
         WriteFile(gameFolder, "resource/mesh/demo/radar_dish.ply", BoxMesh({{{-2, -14, 0}, {2, 14, 10}}}, "/texture/demo/crate_metal")) &&
         WriteFile(gameFolder, "resource/mesh/demo/radar.bone", kRadarBone) &&
         WriteFile(gameFolder, "resource/entity/demo/radar.def", kRadar) &&
         WriteFile(gameFolder, "resource/mesh/demo/cottage.ply", BoxMesh({{{-30, -20, 0}, {30, 20, 50}}}, "/texture/demo/crate_wood")) &&
         WriteFile(gameFolder, "resource/mesh/demo/cottage_roof.ply", BoxMesh({{{-32, -22, 0}, {32, 22, 4}}}, "/texture/demo/truck_paint")) &&
         WriteFile(gameFolder, "resource/mesh/demo/cottage_floor.ply", BoxMesh({{{-26, -16, 0}, {26, 16, 8}}}, "/texture/demo/item_canteen")) &&
         WriteFile(gameFolder, "resource/mesh/demo/window_pane.ply", BoxMesh({{{0, -8, -7}, {0.5f, 8, 7}}}, "/texture/demo/item_canteen")) &&
         WriteFile(gameFolder, "resource/mesh/demo/window_broken.ply", BoxMesh({{{0, -8, -7}, {0.5f, -2, 0}}}, "/texture/demo/item_canteen")) &&
         WriteFile(gameFolder, "resource/mesh/demo/cottage.bone", kCottageBone) &&
         WriteFile(gameFolder, "resource/entity/demo/cottage.def", kCottage) &&
         WriteFile(gameFolder, "resource/mesh/demo/truck_jerrycan.ply", BoxMesh({{{-3, -1.5f, -5}, {3, 1.5f, 5}}}, "/texture/demo/truck_paint")) &&
         WriteFile(gameFolder, "resource/mesh/demo/number_plates.ply",
                   PartsMesh({{{{-8, 0, -3}, {-1, 0.3f, 3}}, "/texture/common/model/enumerator/0"},
                              {{{-16, 0, -3}, {-9, 0.3f, 3}}, "/texture/common/model/enumerator/0"}})) &&
         WriteFile(gameFolder, "resource/set/enumerator.set", kEnumeratorSet);
    for (const eLightEffect& light : kLightEffect) {
        const std::string name = light.name;
        ok = ok &&
             WriteFile(gameFolder, "resource/entity/demo/" + name + ".def",
                       "{entity {Skeleton \"/mesh/demo/" + name + ".bone\"}}\n") &&
             WriteFile(gameFolder, "resource/mesh/demo/" + name + ".bone",
                       "{bone \"root\" {View \"/mesh/demo/" + name + ".view\"}}\n") &&
             WriteFile(gameFolder, "resource/mesh/demo/" + name + ".view", std::string("{view ") + light.view + "}\n");
    }
    for (int digit = 0; digit < 10 && ok; ++digit)
        ok = WriteFile(gameFolder, "resource/texture/common/model/enumerator/" + std::to_string(digit) + ".tga",
                       PaintTarga(16, 24, [digit](int x, int y) {
                           return DigitSegment(digit, x, y) ? Rgb(240, 240, 230) : Rgb(30, 40, 30);
                       }));
    for (const eTexture& texture : kTextures)
        ok = ok && WriteFile(gameFolder, std::string("resource/texture/demo/") + texture.file,
                             PaintTarga(32, 32, texture.colour));
    // The ring hangs on the soldier's marker bone: its pivot is its middle,
    // so it lies centred under him rather than from its corner beside him.
    ok = ok && WriteFile(gameFolder, "resource/texture/demo/selection_ring.ebm",
                         "{bitmap\n  {Axis 16 16}\n  {Frame \"selection_ring.tga\"}\n}\n");
    return ok && WriteFile(gameFolder, "resource/mesh/demo/grass_tuft.ply", GrassTuftMesh(14.0f, 10.0f)) &&
           WriteFile(gameFolder, "resource/mesh/demo/grass_tall.ply", GrassTuftMesh(12.0f, 18.0f)) &&
           WriteFile(gameFolder, "resource/mesh/demo/grass_tuft.bone", kGrassTuftBone) &&
           WriteFile(gameFolder, "resource/mesh/demo/grass_tall.bone", kGrassTallBone) &&
           WriteFile(gameFolder, "resource/entity/demo/grass_tuft.def", kGrassTuft) &&
           WriteFile(gameFolder, "resource/entity/demo/grass_tall.def", kGrassTall) &&
           WriteFile(gameFolder, "resource/texture/demo/grass_tuft.tga", PaintTarga(64, 64, &GrassBlades)) &&
           WriteFile(gameFolder, "resource/mesh/demo/bush.ply", GrassTuftMesh(36.0f, 30.0f, "/texture/demo/bush_leaves")) &&
           WriteFile(gameFolder, "resource/mesh/demo/bush.bone", kBushBone) &&
           WriteFile(gameFolder, "resource/entity/demo/bush8.def", kBush) &&
           WriteFile(gameFolder, "resource/texture/demo/bush_leaves.tga",
                     PaintTarga(32, 32, [](int x, int y) { return ((x + y) % 5 < 2) ? Rgb(30, 110, 30) : Rgb(60, 160, 50); })) &&
           WriteFile(gameFolder, "resource/texture/demo/bush_leaves#autumn.tga",
                     PaintTarga(32, 32, [](int x, int y) { return ((x + y) % 5 < 2) ? Rgb(150, 40, 20) : Rgb(220, 110, 30); }));
}

} // namespace AssetTool
