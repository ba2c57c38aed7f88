// A small set of named text values read from one line, such as a bone's
// parameter string: names with optional "=value", separated by ';' or blanks.
//
// Names are interned (lower-cased) and kept in the order of their texts; a
// value is an owned zero-terminated text, or null for a name without value.
// A malformed line is the fatal "Invalid bone params". Copies are deep.
// Main thread only (names are interned).
#pragma once

#include "core/eTag.h"

#include <map>

class eParameters
{
public:
    using Map = std::map<eTag, char*>;

    eParameters() = default;
    eParameters(const eParameters& other);
    eParameters& operator=(const eParameters& other);
    ~eParameters() { Clear(); }

    // Replaces the contents with the parameters written in the text.
    void Parse(const char* text);
    // The value slot of the name, or null when the name is absent.
    char** Find(const eTag& name);
    const char* const* Find(const eTag& name) const;
    // The value slot of the name, inserted with a null value when absent.
    char*& Get(const eTag& name);
    // Null frees the value; otherwise the slot holds a copy of the text.
    static void SetValue(char*& slot, const char* text);
    void Clear();

    const Map& GetMap() const { return m_values; }
    bool IsEmpty() const { return m_values.empty(); }

private:
    Map m_values;
};
