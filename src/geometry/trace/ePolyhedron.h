// A closed polyhedral trace volume read from a ".VOL" file. Faces are wound so
// that (second - first) x (third - first) points into the solid. After loading
// the shape is centred on the mean of random points inside it and its faces
// are arranged in a binary tree of planes that the line query walks (faces are
// never split; a face crossing a node's plane is listed on both sides).
// A bad file is a fatal data error naming it: every count and index is checked
// against the bytes left and the vertex count, "VERT" must come before "INDX"
// and every face needs a side entry. The tree's cached line parameters make
// concurrent line queries on one polyhedron unsafe.
#pragma once

#include "geometry/eCSG.h"
#include "geometry/trace/eTraceVolume.h"

#include <memory>
#include <string>

namespace IO {
class eStream;
}

namespace TraceVolume {

struct Face
{
    Vector3 first, second, third;
    int32_t side = SideNone;
    uint8_t flag = 1;
    eCSGPlane3 plane; // through the corners, normal into the solid
};

struct FaceNode
{
    mutable float lineParameter = 0.0f;
    eCSGPlane3 plane;
    std::vector<const Face*> faces;
    FaceNode* parent = nullptr;
    std::unique_ptr<FaceNode> front;
    std::unique_ptr<FaceNode> back;
};

class ePolyhedron : public eConvex
{
public:
    ePolyhedron();
    ~ePolyhedron() override;

    // Reads the file and prepares the polyhedron completely.
    void Load(const std::string& path);
    // The same from an open stream; name is used in error messages.
    void Load(IO::eStream& stream, const std::string& name);
    // One block body; false for an unknown identifier.
    bool ReadBlock(IO::eStream& stream, uint32_t identifier);
    void BuildTree();

    int TraceLine(const Placement& placement, const Vector3& start, const Vector3& direction,
                  TraceResult& result) const override;
    int NearestSurface(const Placement& placement, const Vector3& point, SurfaceResult& result) const override;
    void GetSurfacePoints(const Matrix34& world, std::vector<Vector3>& points) const override;
    void DrawDebug(const Matrix34& world, eLineSink& lines, uint32_t colour) const override;
    int GetKind() const override { return KindPolyhedron; }
    using eConvex::Support;
    Vector3 Support(const Vector3& v) const override;

    const std::vector<Face>& GetFaces() const { return m_faces; }
    const FaceNode* GetTree() const { return m_root.get(); }
    const std::vector<Vector3>& GetVertices() const { return m_vertices; }
    const std::vector<int32_t>& GetIndices() const { return m_indices; }
    const std::vector<int32_t>& GetSides() const { return m_sides; }
    const Vector3& GetCentreOffset() const { return m_centreOffset; }

    static constexpr uint32_t BlockId(const char (&id)[5])
    {
        return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
               uint32_t(uint8_t(id[3])) << 24;
    }

private:
    [[noreturn]] void Bad(const char* what) const;
    void ComputeBox();
    void Insert(FaceNode* node, const Face* face);

    std::vector<Face> m_faces;
    std::unique_ptr<FaceNode> m_root;
    std::vector<Vector3> m_vertices;
    std::vector<int32_t> m_indices;
    std::vector<int32_t> m_sides;
    Vector3 m_centreOffset;
    uint8_t m_flag = 1;
    bool m_haveVertices = false;
    std::string m_name; // file being read, for errors
};

} // namespace TraceVolume
