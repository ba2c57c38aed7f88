/*
 * Gives loadable objects their default behaviour: the block loop for text descriptions, nested
 * extension files, and sharing or copying on request. Load drives the virtual LoadBlock, where
 * derived classes take their own keywords and leave the rest to the base. Saving and copying rest
 * on virtual methods that do nothing here until a class replaces them.
 */
#include "io/resource/eResource.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "data/eSDLWriter.h"

namespace {

eSDLKeyword* g_resourceKeywords = nullptr;
eSDLKeyword g_extensionKeyword;

// Extension files nest through LoadBlock; a file that extends itself must end
// in a clear error, not in a stack overflow.
thread_local int t_extensionDepth = 0;

// Counts by scope, so the depth also drops when an error leaves the nested load by an exception.
struct ExtensionDepthGuard
{
    ExtensionDepthGuard() { ++t_extensionDepth; }
    ~ExtensionDepthGuard() { --t_extensionDepth; }
};

} // namespace

void RegisterResourceKeywords()
{
    eSDLKeyword::Register(g_extensionKeyword, g_resourceKeywords, "Extension", eResource::KeywordExtension);
}

void ReleaseResourceKeywords()
{
    eSDLKeyword::Release(g_resourceKeywords);
}

eSDLKeywordList eResource::Keywords()
{
    return g_resourceKeywords;
}

// The held flag must be cleared before the last reference goes; destroying an object still marked
// as held is fatal.
eResource::~eResource()
{
    if (IsHeldByRepository())
        RAISE_FATAL("Resource must be destroyed from repository");
}

void eResource::Read(IO::eStream&)
{
}

void eResource::Load(eSDLReader& reader)
{
    LoadBlock(PhaseStart, reader);
    LoadBlocks(reader);
    LoadBlock(PhaseEnd, reader);
}

// The loop's test consumes the token it looks at, so the one that ends the loop is put back for
// the caller.
void eResource::LoadBlocks(eSDLReader& reader)
{
    // Each block start is read once; the token after the last block is
    // left unread.
    while (reader.Is(SDL::kBlockStart))
    {
        LoadBlock(0, reader);
        reader.ReadBlockEnd();
    }
    reader.UngetToken();
}

void eResource::Save(eSDLWriter&, int)
{
}

void eResource::OnAttach(void*)
{
}

// The last stop for a block: what is not a keyword here is an error, as no further base could take
// it.
void eResource::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0)
        return;

    reader.PushKeywords(Keywords());
    if (!reader.Peek(SDL::kKeyword))
        reader.RaiseError(__FILE__, __LINE__, "unexpected token");
    const int32_t id = reader.ReadKeyword();
    if (id == KeywordExtension)
    {
        const std::string path = SDL::NormalisePath(reader.ReadString());
        // The depth is 0 in the outermost file, so 16 nested files are accepted and a seventeenth
        // is refused.
        if (t_extensionDepth >= MaxExtensionDepth)
            reader.RaiseError(__FILE__, __LINE__,
                              (Core::format("Extension \"%1%\" nested deeper than %2% files") % path %
                               MaxExtensionDepth)
                                  .str());
        ExtensionDepthGuard depth;
        eSDLReader extension(path);
        // Goes through the virtual LoadBlock, so a derived class sees the extension's blocks like
        // its own. The start and end phases are left out and run once per Load.
        LoadBlocks(extension);
    }
    reader.PopKeywords();
}

bool eResource::NeedsCopy(int flags) const
{
    return (flags & AcquireCopy) != 0;
}

eResource* eResource::CreateEmpty() const
{
    return nullptr;
}

eResource* eResource::CopyFrom(const eResource&, int)
{
    return this;
}

// The caller gets one reference to give back either way: an added one on this object, or the one
// the new copy was created with.
eResource* eResource::Acquire(int flags)
{
    if (!NeedsCopy(flags))
    {
        AddRef();
        return this;
    }
    eResource* copy = CreateEmpty();
    // A class without an empty form cannot hand out copies; the caller asked wrongly.
    if (!copy)
        RAISE_FATAL("Resource cannot be copied");
    copy->CopyFrom(*this, flags);
    return copy;
}

// The result comes from closing the writer, so a failure at that last step is reported too.
bool eResource::SaveToFile(const std::string& path, const char* signature)
{
    eSDLWriter writer{SDL::NormalisePath(path)};
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(signature);
    Save(writer, 0);
    writer.Apply(eSDLWriter::BlockEnd);
    return writer.Close();
}
