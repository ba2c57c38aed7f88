// Grass patterns and the grass map: "/set/grass.set", the map block, the
// map's extent, removal and separation, and the models' shapes.
#include "entity/terrain/eSceneGrass.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eFourCC.h"
#include "data/eSDLReader.h"
#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingAreas.h"
#include "io/eIOStream.h"
#include "render/eMaterial.h"
#include "render/eVideoMesh.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"

#include <algorithm>
#include <cmath>

namespace Scene::Grass {

namespace {

// Holds the grass patterns and a rectangular map of cells that refer to them by index, and builds
// the models' vertices and triangles from entity skeletons. The pattern list is shared by the
// whole file, so it must be loaded before a map is read; stored indices lose their meaning if the
// list is reordered. Reading a map translates the file's pattern names to indices in the current
// list. Removing grass clears cells, notes their coordinates in removedCells and updates the area
// around them. The free functions at the end reach the landscape's map through its extender.
std::vector<Pattern> g_patterns;

// Folds A to Z and compares other bytes as they are, independent of the locale. The size test
// comes first because std::equal takes b's length on trust.
bool SameNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? char(x + 32) : x) == (y >= 'A' && y <= 'Z' ? char(y + 32) : y);
           });
}

int FloorDiv(float v, float size)
{
    // Floor, not a cast, so cells left of zero get indices of their own: -3 with size 2 gives -2,
    // where a cast would give -1. The clamp keeps the conversion within int.
    return int(std::floor(std::clamp(v / size, -1.0e9f, 1.0e9f)));
}

// Appends one mesh view's vertices and triangles, moved by the matrix.
void AddMesh(Model& model, eMultiMesh& mesh, const Matrix34& toRoot, float top)
{
    const int32_t count = mesh.GetVertexCount();
    const int32_t indexCount = mesh.GetIndexCount();
    if (count <= 0 || indexCount <= 0)
        return;
    // The first sub-mesh's format wins over the mesh's own when there is one.
    const uint32_t format = mesh.GetSubMeshes().empty() || !mesh.GetSubMeshes()[0].info
                                ? mesh.GetVertexFormat()
                                : mesh.GetSubMeshes()[0].info->format;
    const eVertexLayout layout(mesh.GetVertexStride(), format);
    const uint8_t* data = static_cast<const uint8_t*>(mesh.LockVertices(eVideoMesh::LockRead, 0, count));
    if (!data)
        return;
    eVideoMesh::eLocker vertices(const_cast<uint8_t*>(data), count, layout);
    // The mesh's indices count from its own first vertex, so they are raised by the vertices the
    // model already has.
    const size_t base = model.vertices.size();
    // A material's texture scale and offset place its texture coordinates in
    // the frame of the texture it lies in; the grass draws from that texture.
    auto textureMatrix = [&mesh](int32_t vertex) -> const float* {
        // The first sub-mesh whose vertex range holds the vertex gives the matrix; if none does,
        // the first sub-mesh's material is used. Null means the coordinates stay as stored.
        for (const eMultiMesh::eSubMesh& sub : mesh.GetSubMeshes())
            if (sub.material && sub.info && sub.info->vertexSpan > 0 && vertex >= sub.info->firstVertex &&
                vertex <= int32_t(sub.info->firstVertex) + int32_t(sub.info->vertexSpan))
                return sub.material->Diffuse().GetMatrix();
        return mesh.GetSubMeshes().empty() || !mesh.GetSubMeshes()[0].material
                   ? nullptr
                   : mesh.GetSubMeshes()[0].material->Diffuse().GetMatrix();
    };
    for (int32_t i = 0; i < count; ++i) {
        eGrassVertex v{};
        const float* p = vertices.Position(i);
        // A vertex without a position is placed at the bone's origin.
        const Vector3 placed = toRoot.TransformPoint(p ? Vector3(p[0], p[1], p[2]) : Vector3());
        v.position[0] = placed.x, v.position[1] = placed.y, v.position[2] = placed.z;
        // The normal points straight up whatever the mesh holds, since the other two components
        // are zeroed with v.
        v.normal[2] = 1.0f;
        const uint32_t* colour = vertices.Diffuse(i);
        v.colour = colour && !mesh.HasFlag(eMultiMesh::FlagNoVertexColour) ? *colour : 0xffffffffu;
        if (const float* uv = vertices.Texture(i, 0)) {
            v.uv[0] = uv[0], v.uv[1] = uv[1];
            if (const float* m = textureMatrix(i)) {
                // With m[0] = 0.5, m[4] = 0 and m[8] = 0.25, a u of 1 becomes 0.75.
                v.uv[0] = m[0] * uv[0] + m[4] * uv[1] + m[8];
                v.uv[1] = m[1] * uv[0] + m[5] * uv[1] + m[9];
            }
        }
        // A vertex at z 30 in a model with top 40 gets 0.75. Without a positive top the fraction
        // is 0, which avoids dividing by zero.
        v.heightFraction = top > 0.0f ? placed.z / top : 0.0f;
        model.vertices.push_back(v);
    }
    mesh.UnlockVertices();
    const uint16_t* indices = mesh.LockIndices(eVideoMesh::LockRead, 0, indexCount);
    if (!indices)
        return;
    // Whole triples are taken and a remainder is dropped. The model's indices have 16 bits, so a
    // sum above 0xFFFF is held there and does not wrap.
    for (int32_t i = 0; i + 2 < indexCount; i += 3)
        for (int k = 0; k < 3; ++k)
            model.indices.push_back(uint16_t(std::min<size_t>(base + indices[i + k], 0xFFFF)));
    model.triangleCount += indexCount / 3;
    mesh.UnlockIndices();
}

// Walks the bone tree and adds the mesh of each poly view. The bone's world matrix combined with
// the root's inverse brings all parts into the root's frame, so where the skeleton stands in the
// world does not matter.
void AddBone(Model& model, eBone& bone, const Matrix34& rootInverse, float top)
{
    Matrix34 toRoot;
    Matrix34::Multiply(toRoot, bone.GetWorldMatrix(), rootInverse);
    for (const eBone::eViewEntry& entry : bone.GetViews())
        if (ePolyView* poly = dynamic_cast<ePolyView*>(entry.view))
            if (eMultiMesh* mesh = poly->GetMesh())
                AddMesh(model, *mesh, toRoot, top);
    for (eBone* child : bone.GetChildren())
        AddBone(model, *child, rootInverse, top);
}

// The mesh views' boxes, as the model's box.
void GrowBox(eBone& bone, Box3& box, bool& first)
{
    for (const eBone::eViewEntry& entry : bone.GetViews())
        if (ePolyView* poly = dynamic_cast<ePolyView*>(entry.view))
            if (eMultiMesh* mesh = poly->GetMesh()) {
                const Box3 own(mesh->GetBoxMin(), mesh->GetBoxMax());
                // The first box found replaces the old contents, so an initial box cannot widen
                // the result.
                if (first)
                    box = own;
                else
                    box.AddBox(own);
                first = false;
            }
    for (eBone* child : bone.GetChildren())
        GrowBox(*child, box, first);
}

} // namespace

// ---- patterns

eSkeleton* Model::GetSkeleton()
{
    // A skeleton found once is kept. A failed lookup leaves the pointer null, so the next call
    // tries again.
    if (skeleton)
        return skeleton.Get();
    eEntity* raw = Entity::FindRawEntity(entityName);
    eSkeleton* own = raw ? raw->GetSkeleton() : nullptr;
    // Without a skin the definition's own skeleton is shared, and no copy is made.
    if (!own || skin.IsEmpty()) {
        skeleton = own;
        return own;
    }
    // A skin changes its materials: it goes on a copy, never the definition's.
    eSkeleton* copy = own->CreateInstance();
    copy->CopyFrom(*own, eResource::AcquireCopy);
    skeleton = eRefPtr<eSkeleton>::Adopt(copy);
    copy->ApplyTexMod(skin, false);
    return copy;
}

// Gathers the model's geometry on first use; later calls return at once. The box is measured
// first, because AddMesh needs its top for the height fractions.
void Model::Build()
{
    if (built)
        return;
    // Set before the lookup, so a model without a skeleton stays empty and is not tried again.
    built = true;
    vertices.clear();
    indices.clear();
    triangleCount = 0;
    eSkeleton* root = GetSkeleton();
    if (!root)
        return;
    bool first = true;
    GrowBox(*root, box, first);
    Matrix34 rootInverse;
    // A root matrix without an inverse is passed over, and the bones then keep their world
    // placement.
    if (!Matrix34::Invert(rootInverse, root->GetWorldMatrix()))
        rootInverse = Matrix34::Identity;
    // first is still true when no mesh was found, and the box then holds no usable top.
    AddBone(*this, *root, rootInverse, first ? 0.0f : box.max.z);
}

// Hands out the live list. Cells keep positions in it and ModelOf returns pointers into it, so
// adding, removing or reordering patterns affects both.
std::vector<Pattern>& Patterns()
{
    return g_patterns;
}

void ClearPatterns()
{
    g_patterns.clear();
}

// Appends to the list, so several files may be read in turn, and the first definition of a name
// wins.
void ReadPatterns(const std::string& path)
{
    eSDLReader reader(path, "grass");
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadString();
        const bool taken = std::any_of(g_patterns.begin(), g_patterns.end(),
                                       [&name](const Pattern& p) { return SameNoCase(p.name, name); });
        // The repeated block is still read to its end, so the loop finds the next pattern.
        if (taken) {
            Core::LogWarning(__FILE__, __LINE__, Core::format("'%s' pattern redefinition") % name);
            reader.SkipBlock(true);
            reader.ReadBlockEnd();
            continue;
        }
        g_patterns.emplace_back();
        g_patterns.back().name = name;
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            const std::string word = reader.ReadIdentifier(true);
            Pattern& pattern = g_patterns.back();
            if (word == "models") {
                while (reader.Peek(SDL::kBlockStart)) {
                    reader.ReadBlockStart();
                    Model model;
                    model.entityName = reader.ReadString();
                    // A second string is optional and names the skin.
                    if (reader.Peek(SDL::kString))
                        model.skin = eTag(reader.ReadString());
                    // The block is closed before the checks below, so their continue leaves the
                    // reader at the next model.
                    reader.ReadBlockEnd();
                    if (!Entity::FindRawEntity(model.entityName)) {
                        Core::LogWarning(__FILE__, __LINE__,
                                         Core::format("'%s' pattern model not found") % model.entityName);
                        continue;
                    }
                    if (pattern.models.size() >= 16) {
                        // A cell holds four bits of model.
                        Core::LogWarning(__FILE__, __LINE__,
                                         Core::format("'%s' pattern has more than 16 models; '%s' is left out") %
                                             name % model.entityName);
                        continue;
                    }
                    pattern.models.push_back(std::move(model));
                }
            } else if (word == "dencity") {
                // The word is matched as spelled above; any other spelling falls to the last
                // branch and is ignored.
                pattern.density = reader.ReadFloat();
            } else if (word == "strictangle") {
                // The word alone sets the flag, and no value is read after it.
                pattern.strictangle = true;
            } else if (word == "canburn") {
                pattern.canburn = true;
            } else {
                reader.SkipBlock(true); // other words are passed over
            }
            reader.ReadBlockEnd();
        }
        reader.ReadBlockEnd();
    }
}

void LoadPatterns()
{
    // Cleared first, or each name would count as a redefinition on a second load.
    ClearPatterns();
    ReadPatterns(kPatternsFile);
}

// ---- the map

void eManager::ResetToBox(const Box2& box)
{
    ReleaseClusters();
    // Taking 0.1 off the far side keeps a box that ends on a cell border from gaining a column:
    // with size 10 and max 40 the last cell is 3, and x1 is 4.
    const int x0 = FloorDiv(box.min.x, cellSize), x1 = FloorDiv(box.max.x - 0.1f, cellSize) + 1;
    const int y0 = FloorDiv(box.min.y, cellSize), y1 = FloorDiv(box.max.y - 0.1f, cellSize) + 1;
    // An inverted box gives a side of zero, and larger ones are cut at kMaxSide, keeping the low
    // side.
    const int w = std::clamp(x1 - x0, 0, kMaxSide), h = std::clamp(y1 - y0, 0, kMaxSide);
    std::vector<Cell> fresh(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // From new index through map coordinates to old index: if the origin moves from 0 to
            // -2, new column 2 takes old column 0. Cells the old map did not cover start empty,
            // and old ones outside the new box are lost.
            const int ox = x0 + x - originX, oy = y0 + y - originY;
            if (ox >= 0 && oy >= 0 && ox < width && oy < height)
                fresh[size_t(y) * size_t(w) + size_t(x)] = cells[size_t(oy) * size_t(width) + size_t(ox)];
        }
    cells.swap(fresh);
    // Changed after the copy, which still needs the old origin and width.
    originX = x0, originY = y0, width = w, height = h;
}

void eManager::Reset(const Box2& box)
{
    Clear();
    InitMaterial();
    ResetToBox(box);
}

// Replaces the map with one from a stream. Sizes are checked before the bytes are read, and
// pattern numbers from the file are translated to the current list, so the patterns must be loaded
// by then.
void eManager::Read(IO::eStream& stream, const std::string& name)
{
    Clear();
    InitMaterial();
    auto bad = [&name](int line, const std::string& what) {
        Core::RaiseFatalErrorFormat(__FILE__, line, Core::format("Grass map \"%1%\": %2%") % name % what);
    };
    auto need = [&stream, &bad](uint64_t bytes, const char* what) {
        if (stream.Remaining() < bytes)
            bad(__LINE__, (Core::format("%1% runs past the end of the file (%2% bytes left, %3% needed)") % what %
                           stream.Remaining() % bytes)
                              .str());
    };
    // Eight bytes are the tag and the word after it, which is either "PMAP" or already the
    // rectangle's first side.
    need(8, "the header");
    stream.ReadU32(); // "GRAS", not checked
    const uint64_t mark = stream.Tell();
    bool table = false;
    std::vector<int> mapped;
    if (stream.ReadU32() == Core::FourCC("PMAP")) {
        table = true;
        need(4, "the pattern name count");
        const uint32_t count = stream.ReadU32();
        // Tested before the loop, so a damaged count is reported and does not drive it.
        if (count > kMaxNames)
            bad(__LINE__, (Core::format("%1% pattern names; at most %2%") % count % kMaxNames).str());
        for (uint32_t i = 0; i < count; ++i) {
            need(1, "a pattern name");
            uint32_t length = stream.ReadU8();
            // 255 announces a three-byte length, low byte first: a name of 300 characters starts
            // with 255, 44, 1, 0.
            if (length == 255) {
                need(3, "a pattern name");
                length = stream.ReadU24();
            }
            need(length, "a pattern name");
            const std::string text(reinterpret_cast<const char*>(stream.ReadInPlace(length)), length);
            int index = -1;
            // Names must match exactly here, case included, unlike in ReadPatterns.
            for (size_t p = 0; p < g_patterns.size(); ++p)
                if (g_patterns[p].name == text) {
                    index = int(p);
                    break;
                }
            // Unknown names are stored as -1 and not left out, because the position in mapped is
            // the file's pattern number.
            mapped.push_back(index);
        }
    } else {
        // There was no name table, and the word just read belongs to the rectangle, so it is read
        // again.
        stream.Seek(int64_t(mark), IO::SEEK_FROM_START);
    }
    need(20, "the rectangle");
    const int32_t x0 = int32_t(stream.ReadU32()), y0 = int32_t(stream.ReadU32());
    const int32_t x1 = int32_t(stream.ReadU32()), y1 = int32_t(stream.ReadU32());
    const float size = stream.ReadFloat();
    // Subtracted in 64 bits, since two far-apart int32 sides could overflow.
    const int64_t w = int64_t(x1) - x0, h = int64_t(y1) - y0;
    if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide)
        bad(__LINE__, (Core::format("rectangle %1% %2% %3% %4%: sides 0 to %5% cells") % x0 % y0 % x1 % y1 % kMaxSide)
                          .str());
    if (!(size > 0.0f) || !std::isfinite(size))
        bad(__LINE__, "cell size is not a positive number");
    // Checked before the cells are allocated, so a short file cannot ask for a large map.
    need(uint64_t(w) * uint64_t(h) * 4, "the cells");
    cellSize = size;
    originX = x0, originY = y0, width = int(w), height = int(h);
    cells.assign(size_t(w) * size_t(h), Cell());
    for (Cell& cell : cells) {
        const uint8_t* r = stream.ReadInPlace(4);
        // Low byte first: bytes 3 and 33 make 8451, which is pattern 259 and model 2.
        cell.patternAndModel = uint16_t(r[0] | r[1] << 8);
        cell.rotation = r[2];
        cell.flags = r[3];
        if (!cell.HasGrass())
            continue;
        int pattern = cell.PatternIndex();
        // With a name table, a number beyond it counts as no pattern. Without one, the number
        // refers to the current list and is held to its last entry; an empty list gives -1.
        if (table)
            pattern = pattern < int(mapped.size()) ? mapped[size_t(pattern)] : -1;
        else
            pattern = std::min(pattern, int(g_patterns.size()) - 1);
        // No pattern, or one without a model: the cell has no grass.
        if (pattern < 0 || g_patterns[size_t(pattern)].models.empty()) {
            cell = Cell();
            continue;
        }
        // Stores the translated pattern. A model number past the pattern's end becomes its last: 5
        // of 3 models gives 2.
        cell.Set(pattern, std::min(cell.ModelIndex(), int(g_patterns[size_t(pattern)].models.size()) - 1));
    }
    // The models' definitions are looked up again so their data is loaded.
    for (Pattern& pattern : g_patterns)
        for (Model& model : pattern.models)
            Entity::FindRawEntity(model.entityName);
}

// Writes the layout Read expects. The name table holds the whole pattern list in order, so the
// cells' indices can be written unchanged and Read can translate them even if the list has changed
// by then.
void eManager::Write(IO::eStream& stream) const
{
    stream.WriteU32(Core::FourCC("GRAS"));
    stream.WriteU32(Core::FourCC("PMAP"));
    stream.WriteU32(uint32_t(g_patterns.size()));
    for (const Pattern& pattern : g_patterns) {
        const size_t n = pattern.name.size();
        if (n < 255) {
            stream.WriteU8(uint8_t(n));
        } else {
            stream.WriteU8(255);
            stream.WriteU24(uint32_t(n));
        }
        stream.Write(pattern.name.data(), n);
    }
    stream.WriteU32(uint32_t(originX));
    stream.WriteU32(uint32_t(originY));
    // The far corner is exclusive, so Read gets the width back by subtraction. Negative sides
    // survive the cast to uint32_t and back.
    stream.WriteU32(uint32_t(originX + width));
    stream.WriteU32(uint32_t(originY + height));
    stream.WriteFloat(cellSize);
    for (const Cell& cell : cells) {
        stream.WriteU16(cell.patternAndModel);
        stream.WriteU8(cell.rotation);
        stream.WriteU8(cell.flags);
    }
}

// A map that has cells but no grass in them counts as empty, as does one without cells.
bool eManager::IsEmpty() const
{
    return std::none_of(cells.begin(), cells.end(), [](const Cell& c) { return c.HasGrass(); });
}

// Clears the grass cells whose centre lies in the shape. The shape's box narrows the search first,
// so the exact test runs on few cells.
void eManager::RemoveGrass(const eBoundingArea& shape)
{
    // An empty map would also hand std::clamp a high bound below its low one, which is undefined.
    if (cells.empty())
        return;
    eBoundingBox2 box;
    shape.GetBox2(box);
    const int cx0 = std::clamp(FloorDiv(box.min.x, cellSize), originX, originX + width - 1);
    const int cy0 = std::clamp(FloorDiv(box.min.y, cellSize), originY, originY + height - 1);
    const int cx1 = std::clamp(FloorDiv(box.max.x, cellSize), originX, originX + width - 1);
    const int cy1 = std::clamp(FloorDiv(box.max.y, cellSize), originY, originY + height - 1);
    for (int y = cy0; y < cy1; ++y)
        for (int x = cx0; x < cx1; ++x) {
            Cell& cell = At(x, y);
            if (cell.HasGrass() && shape.ContainsPoint2(Centre(x, y))) {
                cell = Cell();
                // Noted as x, y pairs in map coordinates, the form ClearCells takes.
                removedCells.push_back(x);
                removedCells.push_back(y);
            }
        }
    UpdateArea({cx0, cy0, cx1, cy1});
}

// Clears listed cells, such as removals noted earlier. Pairs outside the map or without grass are
// skipped, so a repeated pair is noted once, and an odd value at the end is ignored.
void eManager::ClearCells(const std::vector<int32_t>& cellPairs)
{
    // The bounds start inverted and stay so if nothing is cleared; the test at the end then skips
    // the update.
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (size_t i = 0; i + 1 < cellPairs.size(); i += 2) {
        const int x = cellPairs[i], y = cellPairs[i + 1];
        if (x < originX || y < originY || x >= originX + width || y >= originY + height)
            continue;
        Cell& cell = At(x, y);
        if (!cell.HasGrass())
            continue;
        cell = Cell();
        removedCells.push_back(x);
        removedCells.push_back(y);
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        // One past the cell, as the far sides are exclusive.
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
    }
    if (x0 < x1)
        UpdateArea({x0, y0, x1, y1});
}

// Spawns an entity for each grass cell whose model can be found, at the cell's centre and on the
// ground. The cells themselves stay as they are.
void eManager::SeparateGrass()
{
    const Entity::eEntityServices& services = Entity::EntityServices();
    if (!services.spawnEntity)
        return;
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    for (int y = originY; y < originY + height; ++y)
        for (int x = originX; x < originX + width; ++x) {
            const Cell& cell = At(x, y);
            const Model* model = cell.HasGrass() ? ModelOf(cell) : nullptr;
            if (!model)
                continue;
            const Vector2 c = Centre(x, y);
            const float angle = float(cell.rotation) * kTurnStep;
            // Without a territory the entities stand at height 0.
            const float z = territory ? territory->GetHeight(c.x, c.y) : 0.0f;
            services.spawnEntity(model->entityName, Vector3(c.x, c.y, z),
                                 Vector3(std::cos(angle), std::sin(angle), 0.0f));
        }
}

// Null if the cell's pattern or model number is past the current lists. The pointer leads into the
// pattern list and does not outlive a reload.
Model* eManager::ModelOf(const Cell& cell)
{
    const int pattern = cell.PatternIndex();
    if (pattern >= int(g_patterns.size()))
        return nullptr;
    std::vector<Model>& models = g_patterns[size_t(pattern)].models;
    return cell.ModelIndex() < int(models.size()) ? &models[size_t(cell.ModelIndex())] : nullptr;
}

eManager* LandscapeGrass()
{
    const Entity::eEntityServices& services = Entity::EntityServices();
    const eEntity* land = services.landEntity ? services.landEntity() : nullptr;
    const Entity::eLandGrassExtender* grass = Entity::eLandGrassExtender::OfEntity(land);
    return grass ? grass->GetGrass() : nullptr;
}

void RemoveGrass(const eBoundingArea& shape)
{
    const Entity::eEntityServices& services = Entity::EntityServices();
    // The extender is fetched here and not just the map, because KeepRemovals is called on it
    // afterwards.
    Entity::eLandGrassExtender* extender =
        Entity::eLandGrassExtender::OfEntity(services.landEntity ? services.landEntity() : nullptr);
    eManager* grass = extender ? extender->GetGrass() : nullptr;
    if (!grass)
        return;
    grass->RemoveGrass(shape);
    // removedCells is not emptied here, so entries noted by earlier removals also lead to this
    // call.
    if (!grass->removedCells.empty())
        extender->KeepRemovals();
}

} // namespace Scene::Grass
