// What the ".VOL" fuzz target does with one input; the regular tests replay
// the inputs a run found through the same function. Any input either loads
// into a polyhedron that answers queries, or ends in a fatal data error
// (the handler's exception); nothing reads out of bounds.
#pragma once

#include "geometry/trace/ePolyhedron.h"
#include "io/eIOStreamMemory.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace VolFuzz {

inline void Run(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    TraceVolume::ePolyhedron polyhedron;
    try {
        polyhedron.Load(stream, "fuzz.vol");
    } catch (const std::runtime_error&) {
        return;
    }
    const TraceVolume::Placement identity{Matrix34::Identity, Matrix34::Identity};
    TraceVolume::TraceResult trace;
    polyhedron.TraceLine(identity, {-100, 0.5f, 0.25f}, {1, 0, 0}, trace);
    TraceVolume::SurfaceResult surface;
    polyhedron.NearestSurface(identity, {0.1f, 0.2f, 0.3f}, surface);
    polyhedron.Support(Vector3(1, 1, 1));
}

} // namespace VolFuzz
