// The byte form of stuff amounts on any input: pairs read into values
// that write themselves back, or end in a fatal data error. Two kinds are
// registered for each input ("9mm ammo" and "dummy_checker", which stands in
// for unknown names) and released after it. Shared by the fuzz target and
// the replay of its kept inputs; the stuff module must be registered.
#pragma once

#include "io/eIOStreamMemory.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace StuffObjectFuzz {

inline void Run(const uint8_t* data, size_t size)
{
    for (const char* name : {"9mm ammo", "dummy_checker"}) {
        auto* kind = new eStuff();
        kind->nameTags.Parse(name, ' ');
        kind->allTags = kind->nameTags;
        Stuff::Register(kind);
    }
    std::vector<uint8_t> bytes(data, data + size);
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    while (stream.Tell() < stream.Size()) {
        eStuffObject value;
        try {
            value.ReadBinary(stream, "fuzz.stuff");
        } catch (const std::runtime_error&) {
            break;
        }
        IO::eMemoryStream out;
        value.WriteBinary(out);
        value.GetName();
    }
    Stuff::UnloadAll();
}

} // namespace StuffObjectFuzz
