// The block form of the damage data (materials, armour, damage effects):
// '{' word values '}' blocks one after another, each handed to the reader
// callback by its lower-cased word, until no block follows. The keyword
// form hands over the block word's id in the given list instead (0 for a
// word the list does not hold); only the word is read with the list pushed.
#pragma once

#include "data/eSDLKeywordScope.h"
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

template <class Read> void ForEachKeywordBlock(eSDLReader& reader, const eSDLKeyword* list, Read&& read)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        int32_t id = 0;
        {
            eSDLKeywordScope scope(reader, list);
            if (reader.Peek(SDL::kKeyword))
                id = reader.ReadKeyword();
        }
        read(id);
        reader.ReadBlockEnd();
    }
}

} // namespace Entity
