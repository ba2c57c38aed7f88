// Writing trace-volume files (".VOL"): the header word, then the "VERT",
// "INDX" and "SIDE" blocks that ePolyhedron::Load reads.
//
// Faces are wound so that (second - first) x (third - first) points into
// the solid; side bytes are 1..6 for sides 0..5 (+X, +Z, +Y, -Y, -X, -Z)
// and 0 for none. Plain bytes, no engine state: the asset tool writes the
// demo models' volumes with it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TraceVolume {

struct eVolumeFile
{
    std::vector<float> vertices; // x, y, z per vertex
    std::vector<uint16_t> indices;
    std::vector<uint8_t> sides; // one per triangle

    // A box from min to max as twelve triangles, two per side.
    static eVolumeFile Box(const float min[3], const float max[3])
    {
        eVolumeFile file;
        for (int i = 0; i < 8; ++i) {
            file.vertices.push_back((i & 1) ? max[0] : min[0]);
            file.vertices.push_back((i & 2) ? max[1] : min[1]);
            file.vertices.push_back((i & 4) ? max[2] : min[2]);
        }
        // Quads clockwise seen from outside, in side order +X, +Z, +Y, -Y, -X, -Z.
        const uint16_t quads[6][4] = {{1, 5, 7, 3}, {4, 6, 7, 5}, {2, 3, 7, 6}, {0, 4, 5, 1}, {0, 2, 6, 4}, {0, 1, 3, 2}};
        for (int k = 0; k < 6; ++k) {
            const uint16_t* q = quads[k];
            file.indices.insert(file.indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
            file.sides.insert(file.sides.end(), {uint8_t(k + 1), uint8_t(k + 1)});
        }
        return file;
    }

    std::string Bytes() const
    {
        std::string out = "1LOV"; // header word, not checked by the reader
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(char(v >> (8 * i)));
        };
        out += "VERT";
        u32(uint32_t(vertices.size() / 3));
        for (float f : vertices) {
            uint32_t v;
            std::memcpy(&v, &f, 4);
            u32(v);
        }
        out += "INDX";
        u32(uint32_t(indices.size()));
        for (uint16_t i : indices) {
            out.push_back(char(i));
            out.push_back(char(i >> 8));
        }
        out += "SIDE";
        u32(uint32_t(sides.size()));
        out.append(reinterpret_cast<const char*>(sides.data()), sides.size());
        return out;
    }
};

} // namespace TraceVolume
