/*
 * Fills one process-wide name table from a file and answers lookups from it; the tag code is lent
 * a pointer to that same table until it is cleared.
 */
#include "scene/eSceneItemRemap.h"

#include "core/eTags.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"

#include <map>

namespace Scene {

namespace {

std::map<std::string, std::string>& Table()
{
    static std::map<std::string, std::string> table;
    return table;
}

} // namespace

void ReadItemRemap(const std::string& path)
{
    // Cleared before the file test, so a map without a remap file does not inherit the previous
    // map's names.
    ClearItemRemap();
    if (path.empty() || !eSDLReader::FileExists(path))
        return;
    // Tag lists read with remapping follow the same table while it is filled.
    eTags::SetRemapTable(&Table());
    eSDLReader reader(path, "item_remap");
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        std::string name = reader.ReadString();
        Table()[name] = reader.ReadString();
        reader.ReadBlockEnd();
    }
}

void ClearItemRemap()
{
    Table().clear();
    eTags::SetRemapTable(nullptr);
}

std::string RemapItemName(const std::string& name)
{
    // One lookup, not a chain: with a to b and b to c in the table, a gives b.
    const auto found = Table().find(name);
    return found == Table().end() ? name : found->second;
}

size_t ItemRemapCount()
{
    return Table().size();
}

} // namespace Scene
