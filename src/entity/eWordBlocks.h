// The block form of the damage data (materials, armour, damage effects):
// '{' word values '}' blocks one after another, each handed to the reader
// callback by its lower-cased word, until no block follows.
#pragma once

#include "data/eSDLReader.h"

#include <string>

namespace Entity {

template <class Read> void ForEachWordBlock(eSDLReader& reader, Read&& read)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        read(reader.ReadIdentifier(true));
        reader.ReadBlockEnd();
    }
}

} // namespace Entity
