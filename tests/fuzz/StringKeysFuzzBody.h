// What the key-list fuzz target does with one input; the regular tests replay
// the inputs kept under tests/fixtures/stringkeys_fuzz/ through the same
// function. The bytes are a packed std::vector<eStringKey> value: a count,
// then each key as a length (one byte, or 255 and three more) and its bytes.
// A value the reader takes must hold every key it returns inside the bytes
// and pack back into keys that read the same; a refused one leaves no keys.
// Returns false when the reader broke that promise.
#pragma once

#include "data/eDDAValue.h"
#include "gui/eStringKey.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace StringKeysFuzz {

inline bool Run(const uint8_t* data, size_t size)
{
    DDA::eValue value;
    value.SetRaw(data, DDA::TypeOf<std::vector<eStringKey>>(), uint32_t(size));
    std::vector<eStringKey> keys;
    if (!GUI::UnpackStringKeys(keys, value))
        return keys.empty();
    size_t bytes = 4;
    for (const eStringKey& key : keys)
        bytes += key.text.size() + (key.text.size() < 255 ? 1 : 4);
    if (bytes > size)
        return false;
    DDA::eValue packed;
    GUI::PackStringKeys(keys, packed);
    std::vector<eStringKey> again;
    return GUI::UnpackStringKeys(again, packed) && again == keys;
}

} // namespace StringKeysFuzz
