// Grass: many small model instances standing on the landscape.
//
// Patterns ("/set/grass.set") are named sets of entity models; the grass map
// of a manager is a grid of 20-unit cells over the landscape, each saying
// which pattern and model stands there and how it is turned. The manager
// draws its map in clusters of 20 x 20 cells: each cluster owns one mesh
// holding every instance of its cells already placed on the ground, and
// every camera frame the visible instances are sorted by distance and the
// cluster's 16-bit indices rewritten in that order, one draw per cluster.
// The shared material is the common texture "grass" with its smallest mip
// levels made transparent, so far grass fades out instead of shimmering.
//
// The map block (the land's "Grass" file) is read with every count checked
// against a cap and the bytes left; a bad block is a fatal data error
// naming the file. Cells whose pattern has no model lose their grass; a
// cluster whose instances need more than 65,535 vertices is drawn in parts.
// Patterns live from start-up to shutdown; a manager is counted and owned
// by the landscape's "grass" extender. Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "geometry/eBox.h"

#include <cstdint>
#include <string>
#include <vector>

class eCamera;
class eSkeleton;
class eBoundingArea;
class eVideoMesh;

namespace IO {
class eStream;
}
namespace Render {
class ePipeline;
}
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Scene::Grass {

// One vertex of a cluster mesh (44 bytes, format 0x252).
struct eGrassVertex
{
    float position[3];
    float normal[3];
    uint32_t colour;
    float uv[2];
    float heightFraction; // the model vertex's height over the model's height
    float phase;          // the instance's wind phase
};
static_assert(sizeof(eGrassVertex) == 44, "a grass vertex is 44 bytes");
inline constexpr uint32_t kGrassFormat = 0x252;

struct Model
{
    std::string entityName;
    eTag skin;
    // Made on first use from the entity definition.
    eRefPtr<eSkeleton> skeleton;
    std::vector<eGrassVertex> vertices; // model space
    std::vector<uint16_t> indices;
    int triangleCount = 0;
    Box3 box;
    bool built = false;

    eSkeleton* GetSkeleton();
    // The vertices and triangles of every mesh view, relative to the root.
    void Build();
};

struct Pattern
{
    std::string name;
    std::vector<Model> models;
    float density = 1.0f;
    bool strictangle = false;
    bool canburn = false;
};

void LoadPatterns();
void ClearPatterns();
// Appends the patterns of a file (LoadPatterns reads "/set/grass.set").
void ReadPatterns(const std::string& path);
std::vector<Pattern>& Patterns();

struct Cell
{
    static constexpr uint8_t FlagGrass = 8;
    uint16_t patternAndModel = 0; // pattern bits 0-11, model bits 12-15
    uint8_t rotation = 0;         // steps of 2 pi / 255
    uint8_t flags = 0;
    int16_t height = 0;           // the ground at the cell centre, set as its cluster is built

    int PatternIndex() const { return patternAndModel & 0xFFF; }
    int ModelIndex() const { return patternAndModel >> 12; }
    void Set(int pattern, int model) { patternAndModel = uint16_t((pattern & 0xFFF) | (model & 0xF) << 12); }
    bool HasGrass() const { return (flags & FlagGrass) != 0; }
};

// Cells as map coordinates; x1 and y1 exclusive.
struct eCellRect
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class eManager : public eReferenced
{
public:
    static constexpr int kClusterCells = 20;
    // The largest map a block may hold, cells a side, and pattern names.
    static constexpr int kMaxSide = 4096;
    static constexpr uint32_t kMaxNames = 4096;
    static constexpr float kTurnStep = 0.024639944f;

    eManager();
    ~eManager() override;

    // Empties the map, the clusters and the material.
    void Clear();
    // The map over a world box; cells kept stay where they were.
    void ResetToBox(const Box2& box);
    void Reset(const Box2& box);
    // The block; the name names the file in errors.
    void Read(IO::eStream& stream, const std::string& name);
    void Write(IO::eStream& stream) const;
    bool IsEmpty() const;
    // Clears the grass whose cell centre is inside the shape.
    void RemoveGrass(const eBoundingArea& shape);
    // Clears the cells of x, y pairs (a saved game's removals); pairs
    // outside the map are left.
    void ClearCells(const std::vector<int32_t>& cellPairs);
    // An entity of each grass cell's model, where the cell stands.
    void SeparateGrass();

    void InitMaterial();
    // Refreshes the clusters over a rectangle of map cells.
    void UpdateArea(const eCellRect& rect);
    void Draw(Render::ePipeline* pipeline, const eCamera* camera);
    // Once per camera frame: the visible clusters and instances, nearest (or,
    // blending, farthest) first, and the index rewrite; Draw calls it.
    void PrepareFrame(const eCamera& camera);

    float cellSize = 20.0f;
    int originX = 0, originY = 0, width = 0, height = 0;
    std::vector<Cell> cells;
    // The x, y pairs of the cells cleared since the field was read: what a
    // saved game keeps of it.
    std::vector<int32_t> removedCells;

    Cell& At(int x, int y) { return cells[size_t(y - originY) * size_t(width) + size_t(x - originX)]; }
    // The world centre of a map cell.
    Vector2 Centre(int x, int y) const
    {
        return Vector2((float(x) + 0.5f) * cellSize, (float(y) + 0.5f) * cellSize);
    }
    // What the last draws queued: clusters and instances (tests, the benchmark).
    int VisibleClusters() const { return int(m_visible.size()); }
    int DrawnTriangles() const;
    // The cluster meshes and the most vertices one holds.
    int PartCount() const;
    int LargestPart() const;
    bool HasMaterial() const;

    struct eCluster;

private:
    struct eDrawState;
    void BuildCluster(eCluster& cluster);
    void ReleaseClusters();
    // The model a grass cell shows, or null.
    Model* ModelOf(const Cell& cell);

    std::vector<eCluster> m_clusters;
    int m_clusterX = 0, m_clusterY = 0, m_clusterWidth = 0, m_clusterHeight = 0;
    std::vector<eCluster*> m_visible;
    eDrawState* m_draw = nullptr;
    int m_frameStamp = -1;
    const eCamera* m_stampCamera = nullptr;
};

// The landscape's grass: the manager of the land entity's "grass" extender.
eManager* LandscapeGrass();
void RemoveGrass(const eBoundingArea& shape);

extern Core::eConsoleVarOf<float> r_grassDistance;
extern Core::eConsoleVarOf<int> r_grassBlend;
extern Core::eConsoleVarOf<int> r_grassCull;
extern Core::eConsoleVarOf<int> r_grassShowClusters;
extern Core::eConsoleVarOf<int> r_grassTransparentMIP;
void RegisterGrassVariables();

inline constexpr const char* kPatternsFile = "/set/grass.set";

} // namespace Scene::Grass
