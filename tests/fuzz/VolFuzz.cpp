// Fuzzes the ".VOL" reader: any input either loads into a polyhedron that
// answers queries, or ends in a fatal data error; nothing reads out of bounds.
#include "core/eErrors.h"
#include "geometry/trace/ePolyhedron.h"
#include "io/eIOStreamMemory.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Rejected
{
};

void ThrowOnFatal(const char*, const char*) { throw Rejected(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (Core::SetFatalErrorHandler(ThrowOnFatal), true);
    (void)installed;
    std::vector<uint8_t> bytes(data, data + size);
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    TraceVolume::ePolyhedron polyhedron;
    try {
        polyhedron.Load(stream, "fuzz.vol");
    } catch (const Rejected&) {
        return 0;
    }
    const TraceVolume::Placement identity{Matrix34::Identity, Matrix34::Identity};
    TraceVolume::TraceResult trace;
    polyhedron.TraceLine(identity, {-100, 0.5f, 0.25f}, {1, 0, 0}, trace);
    TraceVolume::SurfaceResult surface;
    polyhedron.NearestSurface(identity, {0.1f, 0.2f, 0.3f}, surface);
    polyhedron.Support(Vector3(1, 1, 1));
    return 0;
}
