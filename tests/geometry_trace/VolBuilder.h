// Builds ".VOL" bytes for tests: header, then blocks in the order added.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

struct VolBuilder
{
    std::vector<uint8_t> bytes;

    VolBuilder() { Id("1LOV"); } // header word, not checked

    VolBuilder& Id(const char* id)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(id[i]));
        return *this;
    }
    VolBuilder& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    VolBuilder& U16(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    VolBuilder& F(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    VolBuilder& Vertices(const std::vector<float>& xyz)
    {
        Id("VERT").U32(uint32_t(xyz.size() / 3));
        for (float f : xyz)
            F(f);
        return *this;
    }
    VolBuilder& Indices(const std::vector<uint16_t>& idx)
    {
        Id("INDX").U32(uint32_t(idx.size()));
        for (uint16_t i : idx)
            U16(i);
        return *this;
    }
    VolBuilder& Sides(const std::vector<uint8_t>& s)
    {
        Id("SIDE").U32(uint32_t(s.size()));
        for (uint8_t b : s)
            bytes.push_back(b);
        return *this;
    }

    // A cube of half size h around c, faces wound into the solid, two
    // triangles per face, side bytes 1..6 in the order +X, +Z, +Y, -Y, -X, -Z.
    static VolBuilder Cube(float h, float cx = 0, float cy = 0, float cz = 0) { return Cubes(h, {cx}, cy, cz); }

    // Several such cubes in one file, centred at each x of xs.
    static VolBuilder Cubes(float h, const std::vector<float>& xs, float cy = 0, float cz = 0)
    {
        VolBuilder b;
        std::vector<float> v;
        for (float cx : xs)
            for (int i = 0; i < 8; ++i) {
                v.push_back(cx + ((i & 1) ? h : -h));
                v.push_back(cy + ((i & 2) ? h : -h));
                v.push_back(cz + ((i & 4) ? h : -h));
            }
        b.Vertices(v);
        // Quads listed clockwise seen from outside, so (b - a) x (c - a) points inward.
        const uint16_t quads[6][4] = {{1, 5, 7, 3}, {4, 6, 7, 5}, {2, 3, 7, 6}, {0, 4, 5, 1}, {0, 2, 6, 4}, {0, 1, 3, 2}};
        std::vector<uint16_t> idx;
        std::vector<uint8_t> sides;
        for (size_t c = 0; c < xs.size(); ++c) {
            const uint16_t o = uint16_t(8 * c);
            for (int k = 0; k < 6; ++k) {
                const uint16_t q[4] = {uint16_t(quads[k][0] + o), uint16_t(quads[k][1] + o), uint16_t(quads[k][2] + o),
                                       uint16_t(quads[k][3] + o)};
                idx.insert(idx.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
                sides.insert(sides.end(), {uint8_t(k + 1), uint8_t(k + 1)});
            }
        }
        b.Indices(idx);
        b.Sides(sides);
        return b;
    }
};
