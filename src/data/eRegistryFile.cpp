// The configuration tree's structured-text form: a node's value token and
// its child blocks, and the registry file read into the root. Defined with
// the reader rather than beside the tree, which lies below it.
#include "core/eRegistry.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "platform/system/eFileSystem.h"

#include <algorithm>

namespace {

[[noreturn]] void RegistryError(int line, const std::string& message)
{
    Core::RaiseFatalErrorFormat("eRegistry", line, Core::format(message));
}

} // namespace

void eRegistryNode::Read(eSDLReader& reader, int depth)
{
    eSDLLexer& token = reader.ReadToken(0);
    switch (token.Kind()) {
    case SDL::kIdentifier:
    case SDL::kKeyword:
    case SDL::kString:
    case SDL::kReal:
    case SDL::kInteger:
        m_value = token.Text();
        break;
    case SDL::kBlockStart:
    case SDL::kBlockEnd:
    case SDL::kEnd:
        reader.UngetToken();
        break;
    default:
        reader.RaiseError("eRegistry", __LINE__, "unexpected token");
    }
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eSDLLexer& name = reader.ReadToken(0);
        if (name.Kind() != SDL::kIdentifier && name.Kind() != SDL::kKeyword && name.Kind() != SDL::kString)
            reader.RaiseError("eRegistry", __LINE__, "unexpected token");
        // Checked before anything is made, so a huge path costs nothing.
        const size_t parts = size_t(std::count(name.Text().begin(), name.Text().end(), '/')) + 1;
        if (parts > size_t(kMaxDepth - depth))
            reader.RaiseError("eRegistry", __LINE__,
                              (Core::format("registry blocks nested deeper than %1% levels") % kMaxDepth).str());
        CreatePath(name.Text(), true)->Read(reader, depth + int(parts));
        reader.ReadBlockEnd();
    }
}

namespace eRegistry {

void Load(const std::string& path)
{
    Reset();
    // The first file the game reads: when it is missing, the game was most
    // likely started in the wrong folder, so say which one it used.
    if (!eSDLReader::FileExists(path))
        RegistryError(__LINE__, "File not found - " + path + "\nThe game folder is the working folder \"" +
                                    Platform::WorkingFolder() +
                                    "\": start the game in the folder that holds \"resource\" or \"resource.pak\"");
    eSDLReader reader(path, "registry");
    eRegistryKey(true).Read(reader);
}

} // namespace eRegistry
