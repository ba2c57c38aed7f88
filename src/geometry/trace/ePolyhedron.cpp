/*
 * Reads a triangle volume from a block file and answers line, nearest-surface and support
 * questions about it. Loading collects vertices, indices and sides, moves the origin to the mean
 * of the inner points, rebuilds the faces there and sorts them into a binary tree of face planes.
 * The line trace walks that tree; the other queries scan the faces or vertices directly. Tree
 * nodes hold plain pointers into the face list, so the tree is dropped before that list changes
 * and built again afterwards. The line trace and the nearest-surface search work in the volume's
 * own space and return world results through the placement's matrices.
 */
#include "geometry/trace/ePolyhedron.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "geometry/eDistanceQueries.h"
#include "io/eIOStream.h"
#include "io/eRepository.h"

#include <cmath>

namespace TraceVolume {

namespace {

// A face crossing many planes is copied into both subtrees; a hostile file
// could make that quadratic, so the tree has a ceiling.
constexpr size_t kMaxTreeNodes = 1000000;
// Bounds the node visits as well as the nodes: a face lying in an existing plane adds no node, yet
// still costs a visit for every node on its way down.
constexpr size_t kMaxTreeSteps = 50000000;

// Indexed by face side 0 to 5, which is the file's side byte minus one: byte 4 becomes side 3, -Y.
const Vector3 kSideDirections[6] = {Vector3::UnitX,  Vector3::UnitZ,  Vector3::UnitY,
                                    -Vector3::UnitY, -Vector3::UnitX, -Vector3::UnitZ};

// Takes ownership, so a caller's moved-from root is null at once; a null root does nothing.
void DestroyTree(std::unique_ptr<FaceNode> root)
{
    // Iterative: a chain of thousands of faces must not exhaust the stack.
    std::vector<std::unique_ptr<FaceNode>> pending;
    if (root)
        pending.push_back(std::move(root));
    while (!pending.empty()) {
        // Both children are moved out before this node dies at the end of the pass, so its
        // destructor finds nothing to recurse into.
        std::unique_ptr<FaceNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->front)
            pending.push_back(std::move(node->front));
        if (node->back)
            pending.push_back(std::move(node->back));
    }
}

} // namespace

ePolyhedron::ePolyhedron() = default;

// Left to the default, the nested unique_ptrs would be destroyed recursively, one stack frame or
// more per level of the tree.
ePolyhedron::~ePolyhedron() { DestroyTree(std::move(m_root)); }

// Callers carry straight on after this call, for instance indexing with the value just refused, so
// they depend on the fatal error not returning.
void ePolyhedron::Bad(const char* what) const
{
    Core::RaiseFatalErrorFormat("eTraceVolume", __LINE__, Core::format("%1% (%2%)") % what % m_name);
}

void ePolyhedron::Load(const std::string& path)
{
    // A missing file is the repository's fatal error.
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(path, IO::STREAM_READ | IO::STREAM_THROW);
    if (!stream)
        Core::RaiseFatalErrorFormat("eTraceVolume", __LINE__, Core::format("File not found - %1%") % path);
    Load(*stream, path);
}

// The order matters: blocks, checks, shift of origin, faces, tree. Faces copy their corners, so
// they have to be made after the shift, and the tree needs the finished face list.
void ePolyhedron::Load(IO::eStream& stream, const std::string& name)
{
    m_name = name;
    // Each load has to bring its own VERT block before its INDX block, even when an earlier load
    // left vertices behind.
    m_haveVertices = false;
    auto remaining = [&] { return stream.Size() > stream.Tell() ? stream.Size() - stream.Tell() : 0; };

    if (remaining() < 4)
        Bad("Truncated .VOL file: no header");
    // The header word is consumed to reach the first block; its value is not used.
    stream.ReadU32();
    while (remaining() > 0) {
        if (remaining() < 4)
            Bad("Truncated .VOL file: partial block identifier");
        const uint32_t id = stream.ReadU32();
        if (!ReadBlock(stream, id))
            Bad("Invalid block in .VOL file!");
    }

    const size_t faceCount = m_indices.size() / 3;
    if (faceCount == 0)
        Bad("No faces in .VOL file");
    // Surplus sides are accepted and ignored, since only the first faceCount entries are read
    // below.
    if (m_sides.size() < faceCount)
        Bad("Fewer sides than faces in .VOL file");
    // Checked again although ReadBlock did so, because a second VERT block after INDX may have
    // shortened the list: index 7 passes against 8 vertices, then a list of 4 arrives.
    for (size_t i = 0; i < faceCount * 3; ++i)
        if (size_t(m_indices[i]) >= m_vertices.size())
            Bad("Vertex index beyond the vertex count in .VOL file");

    ComputeBox();
    m_innerPoints.clear();
    FillInnerPoints();

    Vector3 sum;
    for (const Vector3& p : m_innerPoints)
        sum += p;
    m_centreOffset = sum * (1.0f / float(m_innerPoints.size()));
    for (Vector3& v : m_vertices)
        v -= m_centreOffset;
    for (Vector3& p : m_innerPoints)
        p -= m_centreOffset;
    // The earlier box was in file coordinates; the shift has just made it stale.
    ComputeBox();

    // The faces made while reading INDX still hold file coordinates, so they are replaced, and the
    // tree goes first because its nodes point at them.
    DestroyTree(std::move(m_root));
    m_faces.clear();
    m_faces.reserve(faceCount);
    m_volume = 0.0f;
    for (size_t k = 0; k < faceCount; ++k) {
        Face f;
        f.first = m_vertices[size_t(m_indices[3 * k])];
        f.second = m_vertices[size_t(m_indices[3 * k + 1])];
        f.third = m_vertices[size_t(m_indices[3 * k + 2])];
        f.flag = 1;
        f.side = m_sides[k];
        f.plane = eCSGPlane3(f.first, f.second, f.third);
        const float area = Vector3::Cross(f.second - f.first, f.third - f.first).Length() * 0.5f;
        // Each face adds the signed pyramid between itself and the origin. A cube of side 2
        // centred there has 12 triangles of area 2 at distance 1, each giving 2/3 in magnitude, 8
        // in all.
        m_volume += area / 3.0f * f.plane.d;
        m_faces.push_back(f);
    }
    BuildTree();
}

// Reads one block's count and body; the identifier is already consumed. Blocks carry an element
// count but no byte length, so an unknown one cannot be skipped and is reported with false.
bool ePolyhedron::ReadBlock(IO::eStream& stream, uint32_t identifier)
{
    const uint64_t left = stream.Size() > stream.Tell() ? stream.Size() - stream.Tell() : 0;
    if (identifier != BlockId("VERT") && identifier != BlockId("INDX") && identifier != BlockId("SIDE"))
        return false;
    if (left < 4)
        Bad("Truncated .VOL file: block without a count");
    const int32_t count = int32_t(stream.ReadU32());
    const uint64_t body = left - 4;
    if (count < 0)
        Bad("Negative count in .VOL file");

    if (identifier == BlockId("VERT")) {
        // Compared before the resize, in 64 bits, so a false count neither overflows nor
        // allocates. At 12 bytes a vertex, 1000 vertices need 12000 bytes left in the stream.
        if (uint64_t(count) * 12 > body)
            Bad("Vertex count beyond the end of the .VOL file");
        m_vertices.resize(size_t(count));
        for (Vector3& v : m_vertices) {
            v.x = stream.ReadFloat();
            v.y = stream.ReadFloat();
            v.z = stream.ReadFloat();
            if (!v.IsFinite())
                Bad("Vertex is not a finite number in .VOL file");
        }
        m_haveVertices = true;
    } else if (identifier == BlockId("INDX")) {
        if (!m_haveVertices)
            Bad("INDX block before VERT block in .VOL file");
        const size_t triangles = size_t(count) / 3;
        if (uint64_t(triangles) * 6 > body)
            Bad("Index count beyond the end of the .VOL file");
        // Sized by the full count; with 7 indices there are two triangles, the last entry stays 0
        // and Load's division by 3 drops it.
        m_indices.assign(size_t(count), 0);
        DestroyTree(std::move(m_root)); // its nodes point into the face list
        m_faces.clear();
        for (size_t k = 0; k < triangles; ++k) {
            Face f;
            for (int c = 0; c < 3; ++c) {
                const uint16_t index = stream.ReadU16();
                if (index >= m_vertices.size())
                    Bad("Vertex index beyond the vertex count in .VOL file");
                m_indices[3 * k + size_t(c)] = index;
            }
            f.first = m_vertices[size_t(m_indices[3 * k])];
            f.second = m_vertices[size_t(m_indices[3 * k + 1])];
            f.third = m_vertices[size_t(m_indices[3 * k + 2])];
            f.flag = 1;
            m_faces.push_back(f);
        }
    } else {
        if (uint64_t(count) > body)
            Bad("Side count beyond the end of the .VOL file");
        m_sides.resize(size_t(count));
        for (int32_t& side : m_sides) {
            const uint8_t b = stream.ReadU8();
            // Byte 0 means no side, 1 to 6 become 0 to 5, and anything higher falls back to side
            // 0: 3 gives 2, 9 gives 0.
            side = b == 0 ? SideNone : (b <= 6 ? int32_t(b) - 1 : 0);
        }
    }
    return true;
}

void ePolyhedron::ComputeBox()
{
    if (m_vertices.empty()) {
        m_box = Box3();
        return;
    }
    // Seeded with a real vertex, so the box spans the vertices and nothing else.
    m_box = Box3(m_vertices[0], m_vertices[0]);
    for (size_t i = 1; i < m_vertices.size(); ++i)
        m_box.AddPoint(m_vertices[i]);
}

// Inserts the faces in file order without balancing; the first one becomes the root. The nodes
// keep addresses of elements of m_faces, so that vector must not grow or be cleared while the tree
// lives.
void ePolyhedron::BuildTree()
{
    DestroyTree(std::move(m_root));
    if (m_faces.empty())
        return;
    auto makeNode = [](const Face* face, FaceNode* parent) {
        auto node = std::make_unique<FaceNode>();
        node->plane = eCSGPlane3(face->first, face->second, face->third);
        node->faces.push_back(face);
        node->parent = parent;
        return node;
    };
    m_root = makeNode(&m_faces[0], nullptr);
    size_t nodes = 1, steps = 0;
    std::vector<FaceNode*> work;
    for (size_t i = 1; i < m_faces.size(); ++i) {
        const Face* face = &m_faces[i];
        work.assign(1, m_root.get());
        while (!work.empty()) {
            FaceNode* node = work.back();
            work.pop_back();
            if (++steps > kMaxTreeSteps)
                Bad("Face tree too large in .VOL file");
            // Bit 1 means a corner in front of the plane, bit 2 one behind, with 0.1 of tolerance.
            // Corners at 0.05, 0.3 and -0.4 give 3, so the whole face, uncut, goes down both
            // sides; 0.05, 0 and -0.08 give 0, and the face joins this node.
            int bits = 0;
            for (const Vector3* c : {&face->first, &face->second, &face->third}) {
                const float s = node->plane.Evaluate(*c);
                if (s > 0.1f)
                    bits |= 1;
                if (s < -0.1f)
                    bits |= 2;
            }
            if (bits == 0) {
                node->faces.push_back(face);
                continue;
            }
            for (int side = 1; side <= 2; ++side) {
                if (!(bits & side))
                    continue;
                std::unique_ptr<FaceNode>& child = side == 1 ? node->front : node->back;
                if (child) {
                    work.push_back(child.get());
                } else {
                    if (++nodes > kMaxTreeNodes)
                        Bad("Face tree too large in .VOL file");
                    child = makeNode(face, node);
                }
            }
        }
    }
}

// The vertex farthest along v, both in the volume's own space. The strict comparison keeps the
// lowest index on a tie, so a zero v returns the first vertex.
Vector3 ePolyhedron::Support(const Vector3& v) const
{
    if (m_vertices.empty())
        return Vector3::Zero;
    size_t best = 0;
    if (m_vertices.size() >= 2) {
        float bestDot = Vector3::Dot(v, m_vertices[0]);
        for (size_t i = 1; i < m_vertices.size(); ++i) {
            const float d = Vector3::Dot(v, m_vertices[i]);
            if (d > bestDot) {
                bestDot = d;
                best = i;
            }
        }
    }
    return m_vertices[best];
}

// Steps along the line from plane to plane, descending the tree at each stop to learn which side
// of its last plane the point is on; a change of side is a crossing. Parameters are multiples of
// direction, and nothing stops the walk at 1, so callers with a limited segment must compare the
// results themselves. Without a crossing r is left untouched.
int ePolyhedron::TraceLine(const Placement& p, const Vector3& start, const Vector3& direction, TraceResult& r) const
{
    if (!m_root)
        return 0;
    const Vector3 a = p.inverse.TransformPoint(start), d = p.inverse.RotateVector(direction);
    struct Crossing
    {
        float t;
        Vector3 normal;
        int32_t side;
    };
    std::vector<Crossing> crossings;
    std::vector<const FaceNode*> path;
    float t = 0.0f, lastCrossing = -1e38f;
    int previousRegion = 0;
    const FaceNode* chosen = nullptr;
    Vector3 point = a;
    for (;;) {
        path.clear();
        const FaceNode* node = m_root.get();
        int region = 0;
        for (;;) {
            path.push_back(node);
            // Written into the shared nodes even though the method is const, so two traces of the
            // same volume must not run at the same time.
            node->lineParameter = Geometry::LinePlaneParameter(a, d, node->plane);
            // A start lying exactly in a plane takes the side the line heads to;
            // otherwise the nodes behind that plane are never asked for a crossing.
            const float distance = node->plane.Evaluate(point);
            const bool front = distance > 0.0f || (distance == 0.0f && Vector3::Dot(node->plane.normal, d) > 0.0f);
            region = front ? 1 : 2;
            const FaceNode* next = front ? node->front.get() : node->back.get();
            if (!next)
                break;
            node = next;
        }
        // Passing a plane counts only when the region differs from the one before it, so planes
        // extended beyond their faces drop out. The crossing belongs to the plane chosen in the
        // previous round.
        if (previousRegion && previousRegion != region && chosen && std::fabs(t - lastCrossing) > 0.0001f) {
            crossings.push_back({t, -chosen->plane.normal, chosen->faces.empty() ? SideNone : chosen->faces[0]->side});
            lastCrossing = t;
        }
        previousRegion = region;
        const FaceNode* best = nullptr;
        // Going from the deepest node up with a strict comparison, the deepest wins on equal
        // parameters. Requiring more than t makes every round advance, so the loop ends.
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            if ((*it)->lineParameter > t && (!best || (*it)->lineParameter < best->lineParameter))
                best = *it;
        if (!best || best->lineParameter >= 1e38f)
            break;
        t = best->lineParameter;
        chosen = best;
        // Only the test point is nudged past the plane, to land clearly on its far side; t keeps
        // the exact crossing.
        point = a + d * (t + 0.0002f);
    }
    if (crossings.empty())
        return 0;
    auto world = [&](const Vector3& n) {
        Vector3 w = p.world.RotateVector(n);
        Vector3::Normalize(w, 1.0f);
        return w;
    };
    const size_t n = crossings.size();
    // An odd number of crossings means the line began inside. Crossings at 2, 5 and 9 give exit 2
    // and an inside length of 2 + (9 - 5) = 6; the entry normal and side are not written.
    if (n % 2 == 1) {
        r.entry = 0.0f;
        r.exit = crossings[0].t;
        r.exitNormal = world(crossings[0].normal);
        r.exitSide = crossings[0].side;
        float inside = crossings[0].t;
        for (size_t k = 1; 2 * k < n; ++k)
            inside += crossings[2 * k].t - crossings[2 * k - 1].t;
        r.insideLength = inside;
        return 1;
    }
    // Exit is the last crossing, so the span may include gaps that insideLength leaves out: 1, 3,
    // 6 and 7 give entry 1, exit 7 and length 2 + 1 = 3.
    r.entry = crossings[0].t;
    r.entryNormal = world(crossings[0].normal);
    r.entrySide = crossings[0].side;
    r.exit = crossings[n - 1].t;
    r.exitNormal = world(crossings[n - 1].normal);
    r.exitSide = crossings[n - 1].side;
    float inside = 0.0f;
    for (size_t k = 0; 2 * k + 1 < n; ++k)
        inside += crossings[2 * k + 1].t - crossings[2 * k].t;
    r.insideLength = inside;
    return 2;
}

int ePolyhedron::NearestSurface(const Placement& p, const Vector3& point, SurfaceResult& result) const
{
    const Vector3 l = p.inverse.TransformPoint(point);
    float bestDistance = 0.0f;
    Vector3 bestPoint = l;
    bool found = false;
    // Runs from the last face to the first, so among equally near faces the one with the highest
    // index decides the sign.
    for (size_t i = m_faces.size(); i-- > 0;) {
        Vector3 nearest;
        const Face& f = m_faces[i];
        const Vector3 corners[3] = {f.first, f.second, f.third};
        const float distance = Geometry::PointTriangleDistance(l, corners, nearest);
        if (!found || std::fabs(distance) < std::fabs(bestDistance)) {
            found = true;
            bestDistance = distance;
            bestPoint = nearest;
        }
    }
    result.point = p.world.TransformPoint(bestPoint);
    Vector3::NormalizeFrom(result.direction, result.point - point, 1.0f);
    result.depth = found ? -bestDistance : -1e38f;
    return found && result.depth >= 0.0f ? 1 : 0;
}

// Appends to what the caller already holds, and takes every vertex, whether or not a face uses it.
void ePolyhedron::GetSurfacePoints(const Matrix34& world, std::vector<Vector3>& points) const
{
    for (const Vector3& v : m_vertices)
        points.push_back(world.TransformPoint(v));
}

void ePolyhedron::DrawDebug(const Matrix34& world, eLineSink& lines, uint32_t colour) const
{
    const bool sides = GetVolumeSides() != 0;
    for (const Face& f : m_faces) {
        uint32_t c = colour;
        Vector3 offset;
        const bool hasSide = f.side >= 0 && f.side < 6;
        // The offset is added before the world transform, so each side's faces move one local unit
        // along that side's axis and the sides are drawn apart.
        if (sides) {
            // A face without a side keeps the given colour and its place.
            if (hasSide) {
                c = kSideColours[f.side];
                offset = kSideDirections[f.side];
            }
        } else if (f.flag == 0) {
            c = 0xFFFF0000u;
            if (hasSide)
                offset = kSideDirections[f.side];
        }
        const Vector3 a = world.TransformPoint(f.first + offset), b = world.TransformPoint(f.second + offset),
                      d = world.TransformPoint(f.third + offset);
        lines.AddLine(a, b, c);
        lines.AddLine(b, d, c);
        lines.AddLine(d, a, c);
    }
    DrawBase(world, lines);
}

} // namespace TraceVolume
