// The byte form of inventory locations on any input: a record either reads
// into a location that writes itself back to bytes that read the same, or
// is refused leaving the location empty. Two kinds ("9mm ammo" and
// "dummy_checker", which stands in for unknown names) are registered for
// each input and released after it; no entity has an id, so every entity
// id reads as none. Shared by the fuzz target and the replay of its kept
// inputs; the stuff module must be registered.
#pragma once

#include "io/eIOStreamMemory.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace LocationFuzz {

inline std::vector<uint8_t> Bytes(const Inventory::eLocation& location)
{
    IO::eMemoryStream out;
    location.Write(out);
    const uint8_t* data = static_cast<const uint8_t*>(out.GetData());
    return std::vector<uint8_t>(data, data + out.GetLength());
}

// False when a location was read whose bytes do not read back the same.
inline bool Run(const uint8_t* data, size_t size)
{
    for (const char* name : {"9mm ammo", "dummy_checker"}) {
        auto* kind = new eStuff();
        kind->nameTags.Parse(name, ' ');
        kind->allTags = kind->nameTags;
        Stuff::Register(kind);
    }
    bool stable = true;
    {
        std::vector<uint8_t> bytes(data, data + size);
        IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
        while (stream.Tell() < stream.Size()) {
            Inventory::eLocation location;
            if (!location.Read(stream)) {
                if (location.GetKind() != 0 || location.GetReferredItem() || location.GetEntity())
                    stable = false;
                break;
            }
            const std::vector<uint8_t> once = Bytes(location);
            std::vector<uint8_t> copy = once;
            IO::eBufferStream again(copy.data(), uint32_t(copy.size()), int64_t(copy.size()));
            Inventory::eLocation reread;
            if (!reread.Read(again) || Bytes(reread) != once)
                stable = false;
        }
    }
    Stuff::UnloadAll();
    return stable;
}

} // namespace LocationFuzz
