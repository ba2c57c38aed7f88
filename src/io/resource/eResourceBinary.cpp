#include "io/resource/eResourceBinary.h"

#include "io/eIOStream.h"

#include <cstring>

void eResourceBinary::Read(IO::eStream& stream)
{
    // Streams may hand their data in pieces (a pack entry inflates as it is read).
    std::unique_ptr<uint8_t[]> block;
    size_t size = 0;
    while (const uint64_t left = stream.Remaining()) {
        std::unique_ptr<uint8_t[]> grown(new uint8_t[size + size_t(left)]);
        if (size)
            std::memcpy(grown.get(), block.get(), size);
        stream.Read(grown.get() + size, size_t(left));
        block.swap(grown);
        size += size_t(left);
        if (stream.HasError())
            break;
    }
    m_data.swap(block);
    m_size = size;
}
