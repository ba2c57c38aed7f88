#include "core/eCRC32.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "io/eIOStream.h"

namespace {

struct Table
{
    constexpr Table() { CRC32::BuildTable(entries); }
    uint32_t entries[256] = {};
};

constexpr Table s_table;

} // namespace

namespace CRC32 {

const uint32_t* Table()
{
    return s_table.entries;
}

uint32_t Update(const void* bytes, size_t length, uint32_t value)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    const uint32_t* table = s_table.entries;
    for (size_t i = 0; i < length; ++i)
        value = table[(value ^ p[i]) & 0xFF] ^ (value >> 8);
    return value;
}

uint32_t UpdateFromStream(IO::eStream& stream, uint32_t value)
{
    while (!stream.IsEnd()) {
        const uint8_t byte = stream.ReadU8();
        value = Update(&byte, 1, value);
    }
    return value;
}

} // namespace CRC32

void eSyncer::Check(uint32_t expected) const
{
    if (m_crc != expected)
        Core::RaiseFatalErrorFormat("eSyncer", 44, Core::format("Q%d: out of sync") % GetGameTime());
}
