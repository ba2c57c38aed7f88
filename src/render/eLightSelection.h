// Choosing the scene lights that reach an object: the active lights whose
// range reaches its box (spot lights also by their cone), written as a
// light index list that primitives carry, and the checksum that tells two
// lists apart.
//
// A list is a count followed by that many 16-bit indices into the active
// lights, kept in one array so a primitive can point at it; its capacity
// only grows (the old entries are dropped when it does). Lists belong to
// their users. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class eBoundingBox3;

namespace Render {

class eLightIndexList
{
public:
    // Room for n indices (old entries dropped when it must grow); count = n.
    void SetCount(int n);
    int Count() const { return m_data.empty() ? 0 : m_data[0]; }
    int Capacity() const { return m_data.empty() ? 0 : int(m_data.size()) - 1; }
    uint16_t Index(int i) const { return m_data[size_t(i) + 1]; }
    uint16_t* Indices() { return m_data.data() + 1; }
    // The count then the indices, as primitives read them; null while the list was never sized.
    const uint16_t* Data() const { return m_data.empty() ? nullptr : m_data.data(); }

private:
    std::vector<uint16_t> m_data;
};

// Every active light whose range reaches the box, in active order; with a
// maximum of 1 or more and more lights kept, the nearest that many. The count.
int SelectLights(const eBoundingBox3& box, eLightIndexList& list, int maximum);
// 0 for an empty list, else the running CRC-32 of its indices' bytes.
uint32_t LightListChecksum(const eLightIndexList& list);

} // namespace Render
