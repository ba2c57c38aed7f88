/*
 * Turns a resource name into a loaded object. The extension gives a kind, the kind picks a slot in
 * a table of makers (for ".ply" the file's first four bytes decide too), and the new object then
 * reads the rest of the open stream. The table has to be filled before the first creation. Bitmaps
 * leave this path early because they load themselves. The repository gets the same creation
 * function as its factory.
 */
#include "io/resource/eResource.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eIOStream.h"
#include "io/eRepository.h"
#include "io/resource/eResourceMakers.h"
#include "io/eResourceName.h"

#include <memory>

namespace IO {

namespace {

// Zeroed before any code runs, so a slot that was never filled reads as null and Make answers null
// for it.
eResourceMaker g_makers[int(eResourceObject::Count)] = {};

} // namespace

void SetResourceMaker(eResourceObject object, eResourceMaker maker)
{
    g_makers[int(object)] = maker;
}

eResourceMaker GetResourceMaker(eResourceObject object)
{
    return g_makers[int(object)];
}

void ResetResourceMakers()
{
    for (eResourceMaker& maker : g_makers)
        maker = nullptr;
}

} // namespace IO

namespace {

eResource* Make(IO::eResourceObject object, const std::string& name, int kind)
{
    IO::eResourceMaker maker = IO::GetResourceMaker(object);
    return maker ? maker(name, kind) : nullptr;
}

eReferenced* CreateForRepository(const std::string& name)
{
    return eResource::Create(name);
}

// The tags are the file's bytes read as a little-endian number: 42 50 4C 59 ("BPLY") gives
// 0x594C5042.
constexpr uint32_t TagBigPolyView = 0x594C5042; // "BPLY"
constexpr uint32_t TagPolyView = 0x594C5045;    // "EPLY"

} // namespace

int eResource::KindOf(const std::string& name)
{
    // Lookup ignores case, so the kind must too: any spelling makes the same object.
    std::string normalised = name;
    IO::NormalizePath(normalised);
    const std::string extension = IO::SplitPath(normalised, IO::SPLIT_EXTENSION);
    if (extension == ".ebm" || extension == ".tex")
        return 1;
    if (extension == ".wav")
        return 2;
    if (extension == ".ply")
        return 3;
    if (extension == ".sbr")
        return 4;
    if (extension == ".anm")
        return 5;
    return 0;
}

eResource* eResource::Create(const std::string& name)
{
    const int kind = KindOf(name);
    if (kind == 1)
    {
        // The bitmap finds and reads its header and pixels itself.
        if (eResource* bitmap = Make(IO::eResourceObject::Bitmap, name, kind))
            return bitmap;
        RAISE_FATAL(Core::format("Can't create resource object : \"%1%\"") % name);
    }

    std::unique_ptr<IO::eStream> stream(IO::Repository::Open(name, IO::STREAM_READ | IO::STREAM_THROW));
    // An empty file counts as a read error. The stream is used without further tests below, which
    // relies on RAISE_FATAL not returning.
    if (!stream || (stream->GetFlags() & IO::STREAM_OPEN_FAILED) || stream->Size() == 0)
        RAISE_FATAL(Core::format("Resource file '%1%' read error") % name);

    eResource* object = nullptr;
    switch (kind)
    {
    case 2:
        object = Make(IO::eResourceObject::SoundBuffer, name, kind);
        break;
    case 3: {
        // Reading the tag moves the stream on, so a poly view's Read starts behind these four
        // bytes. An unknown tag leaves object null and ends in the fatal error below.
        const uint32_t tag = stream->ReadU32();
        if (tag == TagBigPolyView)
            object = Make(IO::eResourceObject::BigPolyView, name, kind);
        else if (tag == TagPolyView)
            object = Make(IO::eResourceObject::PolyView, name, kind);
        break;
    }
    case 5:
        object = Make(IO::eResourceObject::BinaryAnimation, name, kind);
        break;
    default:
        break;
    }
    if (!object)
        RAISE_FATAL(Core::format("Can't create resource object : \"%1%\"") % name);

    // The stream is destroyed when this function returns, so an object must not hold on to it
    // after Read.
    object->Read(*stream);
    return object;
}

void RegisterResourceKinds()
{
    RegisterResourceKeywords();
    IO::Repository::SetResourceFactory(&CreateForRepository);
}

void ReleaseResourceKinds()
{
    IO::Repository::SetResourceFactory(nullptr);
    ReleaseResourceKeywords();
}
