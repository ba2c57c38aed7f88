// Entry points through which the rest of the system uses reflection: one
// property by path, a whole object saved as structured text, loaded back with
// warnings for stale data, and copied through text. Each call builds one
// request on its stack and runs the target's Describe; none keeps state, and
// any may be called from inside a Describe (nested servers).
#pragma once

#include "data/eDDAType.h"

#include <stdexcept>

class eSDLReader;
class eSDLWriter;

namespace DDA {

class eServer;
class eValue;
class ePropertyPath;
struct ePropertyRecord;

// True when a declaration served it. A required type (null: none) is checked
// against the declared one.
bool GetProperty(eServer& server, const ePropertyPath& path, eValue& value, TypeDescriptor required);
// The value takes the declared attributes when its own are still the defaults.
bool SetProperty(eServer& server, const ePropertyPath& path, eValue& value, TypeDescriptor required);
bool SetPropertyRecord(eServer& server, ePropertyRecord& record, TypeDescriptor required);
// Set, then the variable's resulting value and text back into the record.
bool SetAndReadBack(eServer& server, ePropertyRecord& record);

// Every saved entry in declaration order, nested in its sections' blocks.
void SaveAll(eServer& server, eSDLWriter& writer);
// The entries of the block the reader is in (or of the whole text). A block
// no entry takes draws "Property ... is obsolete", data left in a block
// "Unreaded data detected ..."; loading goes on after either.
void Load(eServer& server, eSDLReader& reader);
bool LoadEntry(eServer& server, const ePropertyPath& path, eSDLReader& reader, bool asSection);
void LoadEntryOrWarn(const ePropertyPath& path, eServer& server, eSDLReader& reader);
void LoadBlocks(eServer& server, eSDLReader& reader, const ePropertyPath& path);

// While a scope lives on its thread, Load asks the check before every block;
// when it answers true, the load ends by throwing eLoadStopped (what was read
// stays). Scopes nest.
struct eLoadStopped : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
class eLoadStopScope
{
public:
    explicit eLoadStopScope(bool (*check)());
    ~eLoadStopScope();
    eLoadStopScope(const eLoadStopScope&) = delete;
    eLoadStopScope& operator=(const eLoadStopScope&) = delete;

private:
    bool (*m_previous)();
};

// Saves the source and loads the destination from that text; entries that are
// not saved keep the destination's values. Returns the destination.
eServer& Copy(eServer& destination, eServer& source);

// Clears the modified marks of a reflected vector and its items.
void ClearModified(eServer& vector);

} // namespace DDA
