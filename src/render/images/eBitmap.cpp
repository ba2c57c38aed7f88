/*
 * Reads, saves and uploads bitmaps, each a list of image frames with flags, an axis and timing,
 * and finds them by name. Bitmap::Get takes a header through the repository, builds a bitmap
 * around a bare image, or falls back to a checker. A header either holds the settings or refers to
 * another bitmap, whose settings and surfaces are then copied. Upload turns the frames into one
 * packed surface or one surface per frame, and Reload renews those surfaces in place.
 * RegisterBitmapResources must run before a header is read or written, because both need the
 * keyword list.
 */
#include "render/images/eBitmap.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "data/eSDLWriter.h"
#include "io/eIOSystem.h"
#include "io/resource/eMod.h"
#include "io/eRepository.h"
#include "io/resource/eResourceMakers.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"
#include "core/eLogStream.h"
#include "core/eRGBAColor.h"
#include "render/images/eBitmapManager.h"
#include "render/images/eImage.h"
#include "render/eSurface.h"

#include <algorithm>
#include <cmath>

namespace {

eSDLKeyword* g_keywords = nullptr;
// One node for each row of kKeywords, 19 of both: RegisterBitmapResources walks the table's length
// and indexes this array with it, so a new keyword needs a larger array too.
eSDLKeyword g_keywordNodes[19];

struct eKeywordName
{
    const char* name;
    int32_t id;
};

const eKeywordName kKeywords[] = {
    {"Axis", eBitmap::KeyAxis},
    {"Frame", eBitmap::KeyFrame},
    {"Filtering", eBitmap::KeyFiltering},
    {"Mipmap", eBitmap::KeyMipmap},
    {"Cursor", eBitmap::KeyCursor},
    {"AlphaChannel", eBitmap::KeyAlphaChannel},
    {"TextureAnimation", eBitmap::KeyTextureAnimation},
    {"Blend", eBitmap::KeyBlend},
    {"None", eBitmap::KeyNone},
    {"Shadow", eBitmap::KeyShadow},
    {"Light", eBitmap::KeyLight},
    {"Alpha", eBitmap::KeyAlpha},
    {"Animation", eBitmap::KeyAnimation},
    {"Play", eBitmap::KeyPlay},
    {"Reverse", eBitmap::KeyReverse},
    {"Loop", eBitmap::KeyLoop},
    {"PingPong", eBitmap::KeyPingPong},
    {"AsyncStart", eBitmap::KeyAsyncStart},
    {"NoCompression", eBitmap::KeyNoCompression},
};

Core::eConsoleVarBool dbg_disable_old_textures("dbg_disable_old_textures", true,
                                               "textures of the old resources show the checker texture");

// The two checker names, set up on the first Bitmap::Get.
struct eCheckerNames
{
    bool ready = false;
    std::string header;
    std::string image;
};
eCheckerNames g_names;

void SetFlag(uint32_t& flags, uint32_t bits, bool on)
{
    flags = on ? flags | bits : flags & ~bits;
}

// The keyword list pushed for as long as it lives.
struct eKeywordScope
{
    explicit eKeywordScope(eSDLReader& reader) : m_reader(reader) { reader.PushKeywords(g_keywords); }
    ~eKeywordScope() { m_reader.PopKeywords(); }
    eSDLReader& m_reader;
};

// The bitmap headers being read on this thread, outermost first: a
// "reference" header reads the header it names while it is read itself.
constexpr int kMaxHeaderDepth = 32;
thread_local std::vector<std::string> t_headers;

// Refuses a header that is already being read, which would otherwise recurse: if /a.ebm refers to
// /b.ebm and that to /a.ebm, the error shows the chain /a.ebm, /b.ebm, /a.ebm. Both checks come
// before the push, so when RaiseError leaves by exception the list is unchanged, as the destructor
// does not run for a half-built object.
struct eHeaderScope
{
    eHeaderScope(eSDLReader& reader, const std::string& path)
    {
        for (const std::string& open : t_headers)
            if (open == path) {
                std::string chain;
                for (const std::string& file : t_headers)
                    chain += "\"" + file + "\" -> ";
                reader.RaiseError(__FILE__, __LINE__,
                                  (Core::format("Bitmap reference names itself: %1%\"%2%\"") % chain % path).str());
            }
        if (int(t_headers.size()) >= kMaxHeaderDepth)
            reader.RaiseError(__FILE__, __LINE__,
                              (Core::format("Bitmap references nested deeper than %1% files") % kMaxHeaderDepth).str());
        t_headers.push_back(path);
    }
    ~eHeaderScope() { t_headers.pop_back(); }
    eHeaderScope(const eHeaderScope&) = delete;
    eHeaderScope& operator=(const eHeaderScope&) = delete;
};

eResource* MakeBitmap(const std::string& name, int)
{
    return new eBitmap(name, true);
}

// The folder of a path with its '/', behind the thread's current folder
// unless it is rooted.
std::string FolderOf(const std::string& path)
{
    std::string folder = IO::SplitPath(path, IO::SPLIT_FOLDER);
    // A bare file name has an empty folder and so gets the current one: with /texture/ current,
    // ui/button.ebm gives /texture/ui/ and button.ebm gives /texture/.
    if (folder.empty() || folder[0] != '/')
        folder = IO::CurrentFolder() + folder;
    return folder;
}

} // namespace

// The folder is worked out before the header is read, because ReadHeader pushes it for the names
// inside. Without readHeader the bitmap has only its names, and the caller fills in frames or a
// look, as CreateFromImage and Fallback do.
eBitmap::eBitmap(const std::string& path, bool readHeader)
{
    m_folder = FolderOf(path);
    m_name = m_folder + IO::SplitPath(path, IO::SPLIT_BASE_NAME);
    if (readHeader)
        ReadHeader(path);
}

eBitmap::~eBitmap()
{
    ReleaseImages();
    ReleaseSurfaces();
    if (m_reference) {
        eBitmap* reference = m_reference;
        m_reference = nullptr;
        reference->Release();
    }
}

void eBitmap::ReadHeader(const std::string& path)
{
    eSDLReader reader(path);
    const eHeaderScope scope(reader, path);
    if (!reader.Peek(SDL::kBlockStart))
        reader.RaiseError(__FILE__, __LINE__, "Not SDL file!");
    reader.ReadBlockStart();
    const std::string word = reader.ReadIdentifier(true);
    // Names inside the header are relative to its own folder.
    IO::PushFolder(m_folder);
    // A guard, so the folder is popped when reading raises an error too; otherwise names resolved
    // later on this thread would be taken relative to this header's folder.
    struct ePop
    {
        ~ePop() { IO::PopFolder(); }
    } pop;
    if (word == "bitmap") {
        Load(reader);
    } else if (word == "reference") {
        std::string target = SDL::NormalisePath(reader.ReadString());
        if (!target.empty()) {
            // Names starting with / or $ stay as they are; any other is relative to the header, so
            // stone.ebm in a header of /texture/wall/ becomes /texture/wall/stone.ebm.
            if (target[0] != '/' && target[0] != '$')
                target = IO::CurrentFolder() + target;
            m_reference = Bitmap::Get(target);
            CopyFromReference();
        }
    } else {
        reader.RaiseError(__FILE__, __LINE__,
                          (Core::format("File signature mismatch (read '%s' instead of 'reference')") % word).str());
    }
    reader.ReadBlockEnd();
}

// Negative phases belong to the base class. Otherwise one keyword is tried, and a block that does
// not begin with one goes to the base class; the inner braces end the keyword scope first, so the
// base class reads without the bitmap's keywords.
void eBitmap::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    int32_t id = 0;
    {
        eKeywordScope scope(reader);
        if (reader.Peek(SDL::kKeyword))
            id = reader.ReadKeyword();
        if (id != 0)
            ReadKeyword(id, reader);
    }
    if (id == 0)
        eResource::LoadBlock(phase, reader);
}

// A frame is a file name, then an optional duration, then optional Axis blocks. It starts from the
// bitmap's axis as read so far, and its duration goes into the total that FrameAtTime divides up.
void eBitmap::ReadFrame(eSDLReader& reader)
{
    eFrame frame;
    frame.file = reader.ReadString();
    frame.axis = m_axis;
    if (reader.Peek(SDL::kInteger)) {
        frame.duration = reader.ReadInteger();
        m_totalDuration += frame.duration;
    }
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword, KeyAxis))
            reader.RaiseError(__FILE__, __LINE__, "unexpected token");
        reader.ReadKeyword();
        frame.axis.x = reader.ReadInteger();
        frame.axis.y = reader.ReadInteger();
        reader.ReadBlockEnd();
    }
    m_frames.push_back(frame);
}

void eBitmap::ReadKeyword(int32_t id, eSDLReader& reader)
{
    switch (id) {
    case KeyAxis:
        m_axis.x = reader.ReadInteger();
        m_axis.y = reader.ReadInteger();
        // Frames already read get the new axis and later ones copy it in ReadFrame, so the block
        // may stand before or after them. An axis of a frame's own survives only if the bitmap's
        // axis came first, which is the order Save writes.
        for (eFrame& frame : m_frames)
            frame.axis = m_axis;
        break;
    case KeyFrame:
        ReadFrame(reader);
        break;
    case KeyFiltering:
        SetFlag(m_flags, Filtering, reader.ReadInteger() & 1);
        break;
    case KeyMipmap:
        SetFlag(m_flags, Mipmap, reader.ReadInteger() & 1);
        break;
    case KeyCursor:
        // A cursor also takes one surface per frame and is kept from losing mip levels, so the
        // three flags go together; the value 0 clears all three, also when an earlier block had
        // set one of them.
        SetFlag(m_flags, TextureAnimation | Cursor | NoCompression, reader.ReadInteger() & 1);
        break;
    case KeyAlphaChannel:
        SetFlag(m_flags, AlphaChannel, reader.ReadInteger() & 1);
        break;
    case KeyTextureAnimation:
        SetFlag(m_flags, TextureAnimation, reader.ReadInteger() & 1);
        break;
    case KeyBlend: {
        const int32_t mode = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        uint32_t bits = 0;
        switch (mode) {
        case KeyNone: bits = 0; break;
        case KeyShadow: bits = BlendShadow; break;
        case KeyLight: bits = BlendLight; break;
        case KeyAlpha: bits = BlendAlpha; break;
        default: reader.RaiseError(__FILE__, __LINE__, "unexpected token");
        }
        m_flags = (m_flags & ~uint32_t(BlendMask)) | bits;
        break;
    }
    case KeyAnimation:
        while (reader.Peek(SDL::kKeyword)) {
            switch (reader.ReadKeyword()) {
            case KeyPlay: m_flags |= AnimationPlay; break;
            case KeyReverse: m_flags |= AnimationReverse; break;
            case KeyLoop: m_flags |= AnimationLoop; break;
            case KeyPingPong: m_flags |= AnimationPingPong; break;
            case KeyAsyncStart: m_flags |= AnimationAsyncStart; break;
            default: reader.RaiseError(__FILE__, __LINE__, "unexpected token");
            }
        }
        break;
    case KeyNoCompression:
        SetFlag(m_flags, NoCompression, reader.Peek(SDL::kInteger) ? (reader.ReadInteger() & 1) : true);
        break;
    default:
        reader.RaiseError(__FILE__, __LINE__, "unexpected token");
    }
}

void eBitmap::Save(eSDLWriter& writer, int)
{
    writer.PushKeywords(g_keywords);
    auto block = [&](int32_t id) { writer.OpenBlock(id); };
    auto end = [&] { writer.Apply(eSDLWriter::BlockEndLine); };
    if (m_axis.x != 0 || m_axis.y != 0) {
        block(KeyAxis);
        writer.WriteInteger(m_axis.x);
        writer.WriteInteger(m_axis.y);
        end();
    }
    const struct
    {
        int32_t id;
        uint32_t bit;
    } always[] = {{KeyFiltering, Filtering}, {KeyMipmap, Mipmap}, {KeyAlphaChannel, AlphaChannel}};
    // These are written even when off, so a file states them outright and does not depend on the
    // flags a new bitmap starts with.
    for (const auto& entry : always) {
        block(entry.id);
        writer.WriteInteger((m_flags & entry.bit) ? 1 : 0);
        end();
    }
    const struct
    {
        int32_t id;
        uint32_t bit;
    } whenSet[] = {{KeyTextureAnimation, TextureAnimation}, {KeyCursor, Cursor}, {KeyNoCompression, NoCompression}};
    for (const auto& entry : whenSet)
        if (m_flags & entry.bit) {
            block(entry.id);
            writer.WriteInteger(1);
            end();
        }
    block(KeyBlend);
    switch (m_flags & BlendMask) {
    case BlendLight: writer.WriteKeyword(KeyLight); break;
    case BlendShadow: writer.WriteKeyword(KeyShadow); break;
    case BlendAlpha: writer.WriteKeyword(KeyAlpha); break;
    default: writer.WriteKeyword(KeyNone); break;
    }
    end();
    if (m_frames.size() > 1) {
        block(KeyAnimation);
        const struct
        {
            int32_t id;
            uint32_t bit;
        } modes[] = {{KeyPlay, AnimationPlay},
                     {KeyReverse, AnimationReverse},
                     {KeyLoop, AnimationLoop},
                     {KeyPingPong, AnimationPingPong},
                     {KeyAsyncStart, AnimationAsyncStart}};
        for (const auto& mode : modes)
            if (m_flags & mode.bit)
                writer.WriteKeyword(mode.id);
        end();
    }
    for (const eFrame& frame : m_frames) {
        block(KeyFrame);
        writer.WriteString(frame.file);
        if (frame.duration != 0)
            writer.WriteInteger(frame.duration);
        if (frame.axis != m_axis) {
            block(KeyAxis);
            writer.WriteInteger(frame.axis.x);
            writer.WriteInteger(frame.axis.y);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        end();
    }
    writer.PopKeywords();
}

// Walks the running sum of durations and takes the first frame that reaches the wanted time, so a
// boundary belongs to the earlier frame. With durations 100, 50 and 50, a fraction of 0.5 gives t
// = 100 and frame 0, and 0.625 gives t = 125 and frame 1. A time past the last frame yields frame
// 0.
int eBitmap::FrameAtTime(float fraction) const
{
    const int t = int(float(m_totalDuration) * fraction);
    int sum = 0;
    for (size_t i = 0; i < m_frames.size(); ++i) {
        sum += m_frames[i].duration;
        if (sum >= t)
            return int(i);
    }
    return 0;
}

std::string eBitmap::GetFramePath(int index) const
{
    const std::string& file = m_frames[size_t(index)].file;
    return !file.empty() && file[0] == '/' ? file : m_folder + file;
}

uint32_t eBitmap::GetSurfaceFormat() const
{
    uint32_t format = (m_flags & Cursor) ? 8 : (m_flags & AlphaChannel) ? 2 : 1;
    if (m_flags & Mipmap)
        format |= 0x10;
    return format;
}

void eBitmap::OpenImages()
{
    m_images.clear();
    for (size_t i = 0; i < m_frames.size(); ++i)
        m_images.push_back(Bitmap::OpenImage(GetFramePath(int(i)), false));
}

void eBitmap::ReleaseImages()
{
    m_images.clear();
}

void eBitmap::ShareSurface(eSurface* surface)
{
    eRefPtr<eSurface>::Assign(m_surface, surface);
}

// Dropping m_frameSurfaces altogether, not just emptying it, matters: Upload takes an existing
// list, even an empty one, as already uploaded.
void eBitmap::ReleaseSurfaces()
{
    eRefPtr<eSurface>::Assign(m_surface, nullptr);
    if (m_frameSurfaces) {
        for (eSurface* surface : *m_frameSurfaces)
            if (surface)
                surface->Release();
        m_frameSurfaces.reset();
    }
}

// The copied frames hold rects that belong to the reference's surfaces, so both are taken
// together. Each frame surface gets a further reference here, which ReleaseSurfaces gives back.
void eBitmap::CopyFromReference()
{
    ReleaseSurfaces();
    if (!m_reference)
        return;
    m_flags = m_reference->m_flags;
    m_axis = m_reference->m_axis;
    m_totalDuration = m_reference->m_totalDuration;
    m_frames = m_reference->m_frames;
    ShareSurface(m_reference->m_surface);
    if (m_reference->m_frameSurfaces) {
        m_frameSurfaces.emplace();
        for (eSurface* surface : *m_reference->m_frameSurfaces) {
            if (surface)
                surface->AddRef();
            m_frameSurfaces->push_back(surface);
        }
    }
}

// With a reference, the bitmap it names does the work and the result is copied. Otherwise the kind
// goes into one byte of the flags, where Reload finds it. A surface that exists already is kept,
// so a repeated call only changes the stored kind and may release the images.
void eBitmap::Upload(int kind, bool releaseImages)
{
    if (m_reference) {
        m_reference->Upload(kind, releaseImages);
        CopyFromReference();
        return;
    }
    m_flags = (m_flags & ~uint32_t(KindMask)) | (uint32_t(kind & 0xFF) << KindShift);
    const bool preload = kind == 0x91;
    if (m_flags & TextureAnimation) {
        if (!m_frameSurfaces)
            UploadPerFrame(kind, preload);
    } else if (!m_surface) {
        UploadAtlas(kind, preload);
    }
    if (releaseImages)
        ReleaseImages();
}

// Each frame gets a whole surface, so its rect covers all of it. An image that can make its own
// texture does so; the others are loaded into a new surface, whose mip levels must be generated
// before the quality level can drop some.
void eBitmap::UploadPerFrame(int kind, bool preload)
{
    OpenImages();
    m_frameSurfaces.emplace();
    for (size_t i = 0; i < m_images.size(); ++i) {
        Bitmap::eImage& image = *m_images[i];
        eSurface* surface = nullptr;
        if (image.CanMakeTexture()) {
            surface = image.MakeTexture(!preload);
        } else {
            const Point2i size = image.GetSize();
            surface = new eSurface(size, uint32_t(kind), GetSurfaceFormat());
            image.LoadToSurface(*surface, {0, 0, size.x, size.y});
            surface->GenerateMipmaps();
            if (!preload && !(m_flags & NoCompression))
                surface->DropMipLevels(BitmapManager::GetQualityLevel(m_name));
        }
        surface->SetAlpha(image.HasAlpha());
        m_frames[i].rect = {0, 0, surface->GetWidth(), surface->GetHeight()};
        m_frameSurfaces->push_back(surface);
    }
}

void eBitmap::UploadAtlas(int kind, bool preload)
{
    OpenImages();
    std::vector<eAtlasPacker::eEntry> entries;
    for (size_t i = 0; i < m_images.size(); ++i) {
        const Point2i size = m_images[i]->GetSize();
        entries.push_back({{0, 0, size.x, size.y}, int(i)});
    }
    // Checked before packing because Pack accepts an empty list: area and longest side are 0, so
    // the first candidate, 1 x 1, would pass.
    if (entries.empty())
        RAISE_FATAL(Core::format("No frames in bitmap : \"%1%\"") % m_name);
    int width = 0, height = 0;
    // Pack sorts the entries, so from here their order need not be the frames' order, and index
    // leads back to the frame and its image.
    if (!eAtlasPacker::Pack(entries, width, height))
        RAISE_FATAL(Core::format("Bitmap '%s' is too big") % m_name);

    // A single image may make its own texture, and the packed size is then unused; it still had to
    // fit the packer's limit above.
    if (m_images.size() == 1 && m_images[0]->CanMakeTexture()) {
        eSurface* surface = m_images[0]->MakeTexture(!preload);
        surface->SetAlpha(m_images[0]->HasAlpha());
        m_frames[0].rect = {0, 0, surface->GetWidth(), surface->GetHeight()};
        m_surface = surface;
    } else {
        eSurface* surface = new eSurface({width, height}, uint32_t(kind), GetSurfaceFormat());
        bool alpha = false;
        for (const eAtlasPacker::eEntry& entry : entries) {
            m_frames[size_t(entry.index)].rect = entry.rect;
            Bitmap::eImage& image = *m_images[size_t(entry.index)];
            image.LoadToSurface(*surface, entry.rect);
            alpha = alpha || image.HasAlpha();
        }
        surface->GenerateMipmaps();
        surface->SetAlpha(alpha);
        if (!preload && !(m_flags & NoCompression))
            surface->DropMipLevels(BitmapManager::GetQualityLevel(m_name));
        m_surface = surface;
    }
    if (m_flags & ReportUncompressed) {
        // Cleared first, so the check runs once and a later Reload does not repeat the message.
        m_flags &= ~uint32_t(ReportUncompressed);
        if (!(m_surface->GetFlags() & eSurface::Compressed)) {
            Core::eLogStream log(0);
            log.AddColor(eRGBAColor::FromWord(0xFF00FFFF));
            log << "Uncompressed normal map " << m_name;
        }
    }
}

// Other bitmaps may hold the same surfaces, through ShareSurface or CopyFromReference, so the
// surface objects have to stay. The old ones are set aside, Upload builds new ones, these are
// assigned into the old objects, and then the new ones are released and the old ones put back.
void eBitmap::Reload()
{
    if (m_reference) {
        m_reference->Reload();
        CopyFromReference();
        return;
    }
    // The common texture is the whole group's: the texture manager builds it again.
    if ((!m_surface && !m_frameSurfaces) || (m_flags & Common))
        return;
    // Moved aside without a Release: the reference stays counted in these locals, and the empty
    // members make Upload build again.
    eSurface* oldSurface = m_surface;
    std::optional<std::vector<eSurface*>> oldFrames = std::move(m_frameSurfaces);
    m_surface = nullptr;
    m_frameSurfaces.reset();
    const size_t frameCount = m_frames.size();
    Upload(int((m_flags & KindMask) >> KindShift), true);
    if (oldFrames) {
        // Old and new surfaces are paired by index, so the counts must agree; otherwise the old
        // surfaces are kept without the new contents.
        if (m_frameSurfaces && m_frameSurfaces->size() == oldFrames->size() && oldFrames->size() == frameCount) {
            for (size_t i = 0; i < oldFrames->size(); ++i)
                if ((*oldFrames)[i] && (*m_frameSurfaces)[i])
                    (*oldFrames)[i]->Assign(*(*m_frameSurfaces)[i]);
        } else {
            LOG_WARNING(Core::format("Frame count for '%s' changed. Reload failed.") % m_name);
        }
    } else if (oldSurface && m_surface) {
        oldSurface->Assign(*m_surface);
    }
    // Releases only the new surfaces, as the members still point at them; it must come before the
    // old pointers are put back, which need no AddRef.
    ReleaseSurfaces();
    m_surface = oldSurface;
    m_frameSurfaces = std::move(oldFrames);
}

// The frames bring their rects along, so the surface shared afterwards has to be the other
// bitmap's.
void eBitmap::TakeLookOf(const eBitmap& other)
{
    m_flags = other.m_flags;
    m_axis = other.m_axis;
    m_frames = other.m_frames;
}

// Tries power-of-two sizes from the smallest area up and takes the first in which every entry
// fits. Two 64 x 64 images have an area of 8192, so, the limit allowing, 64 x 128 is tried first.
// On success the entries hold their places and come back sorted by longer side; on failure their
// rects, width and height are untouched.
bool eAtlasPacker::Pack(std::vector<eEntry>& entries, int& width, int& height)
{
    if (entries.size() > 1)
        std::stable_sort(entries.begin(), entries.end(), [](const eEntry& a, const eEntry& b) {
            return std::max(a.rect.Width(), a.rect.Height()) > std::max(b.rect.Width(), b.rect.Height());
        });
    int64_t area = 0;
    for (const eEntry& e : entries)
        area += int64_t(e.rect.Width()) * e.rect.Height();
    const int longest = entries.empty() ? 0 : std::max(entries[0].rect.Width(), entries[0].rect.Height());

    struct eCandidate
    {
        int w, h;
    };
    std::vector<eCandidate> candidates;
    for (int w = 1; w <= kLimit; w *= 2)
        for (int h = 1; h <= kLimit; h *= 2)
            candidates.push_back({w, h});
    std::stable_sort(candidates.begin(), candidates.end(), [](const eCandidate& a, const eCandidate& b) {
        const int64_t areaA = int64_t(a.w) * a.h, areaB = int64_t(b.w) * b.h;
        if (areaA != areaB)
            return areaA < areaB;
        // Among equal areas the squarer size goes first: 64 x 128 differs by 64, 32 x 256 by 224.
        return std::abs(a.w - a.h) < std::abs(b.w - b.h);
    });

    std::vector<eIntRect> placed(entries.size());
    for (const eCandidate& c : candidates) {
        // Sizes that cannot work are skipped without packing: too little area, or both sides
        // shorter than the longest side of any entry.
        if (int64_t(c.w) * c.h < area || (c.w < longest && c.h < longest))
            continue;
        eRectPacker packer;
        packer.AddFree({0, 0, c.w, c.h});
        bool fits = true;
        for (size_t i = 0; i < entries.size() && fits; ++i) {
            placed[i] = {0, 0, entries[i].rect.Width(), entries[i].rect.Height()};
            fits = packer.Insert(placed[i]);
        }
        if (!fits)
            continue;
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].rect = placed[i];
        width = c.w;
        height = c.h;
        return true;
    }
    return false;
}

namespace Bitmap {

namespace {

void SetUpNames()
{
    if (g_names.ready)
        return;
    g_names.header = "/texture/common/checker.ebm";
    g_names.image = "/texture/common/checker.dds";
    g_names.ready = true;
}

// The checker under the requested name: it shares the checker's texture.
eBitmap* Fallback(const std::string& requested, bool missing)
{
    eBitmap* checker = nullptr;
    if (IO::ResolveFileName(g_names.header)) {
        checker = Get(g_names.header);
    } else {
        checker = CreateFromImage(g_names.image);
        // Uploaded before TakeLookOf, so the copied frames have their rects and there is a surface
        // to share; the Missing flag reaches the new bitmap the same way, with the copied flags.
        checker->Upload(1, true);
        checker->SetFlags(missing ? checker->GetFlags() | eBitmap::Missing : checker->GetFlags() & ~eBitmap::Missing);
    }
    std::string name = requested;
    IO::ExpandImageName(name);
    eBitmap* stand = new eBitmap(name, false);
    stand->TakeLookOf(*checker);
    stand->ShareSurface(checker->GetSurface());
    checker->Release();
    return stand;
}

} // namespace

eBitmap* Get(const std::string& name)
{
    SetUpNames();
    bool image = false;
    const std::optional<std::string> resolved = IO::ResolveFileName(name, &image);
    // A file the switch turns off was still found, so Fallback is told that it is not missing.
    const bool disabled = resolved && dbg_disable_old_textures.value && Mod::ClassifyPath(*resolved) == 2;
    if (resolved && !disabled) {
        if (image)
            return CreateFromImage(*resolved);
        return static_cast<eBitmap*>(IO::Repository::GetResource(*resolved));
    }
    return Fallback(name, !resolved);
}

// Makes a bitmap for a bare image and registers it under the matching header name:
// /texture/common/checker.dds goes under /texture/common/checker.ebm. Images that IsImageVariant
// accepts for the same base name and extension become its frames, in the order the finder gives
// them.
eBitmap* CreateFromImage(const std::string& imagePath)
{
    const std::string folder = IO::SplitPath(imagePath, IO::SPLIT_FOLDER);
    const std::string base = IO::SplitPath(imagePath, IO::SPLIT_BASE_NAME);
    const std::string extension = IO::SplitPath(imagePath, IO::SPLIT_EXTENSION);
    const std::string header = folder + base + ".ebm";

    IO::eStorage* storage = nullptr;
    const IO::eFileStorage* file = dynamic_cast<const IO::eFileStorage*>(IO::Repository::FindStorage(imagePath));
    if (file && !file->GetPath().empty())
        storage = new IO::eFileStorageAbstract(file->GetPath());
    else
        storage = new IO::eStorage();
    IO::Repository::Register(storage, IO::RepositoryKey(header));

    eBitmap* bitmap = new eBitmap(header, false);
    for (IO::eFileFinder finder(folder + base, extension); finder.IsFound(); finder.Next()) {
        if (!IO::IsImageVariant(finder.GetName(), base))
            continue;
        eBitmap::eFrame frame;
        frame.file = finder.GetName();
        bitmap->Frames().push_back(frame);
    }
    if (bitmap->GetFrames().empty()) {
        bitmap->Release();
        RAISE_FATAL(Core::format("Can't create bitmap by image \"%1%\"") % imagePath);
    }
    storage->SetResource(bitmap);
    return static_cast<eBitmap*>(IO::Repository::GetResource(header));
}

const eSDLKeyword* BitmapKeywords()
{
    return g_keywords;
}

void RegisterBitmapResources()
{
    for (size_t i = 0; i < std::size(kKeywords); ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kKeywords[i].name, kKeywords[i].id);
    IO::SetResourceMaker(IO::eResourceObject::Bitmap, &MakeBitmap);
    dbg_disable_old_textures.Register();
}

// Undoes the registration and also drops the checker names, which the next Get sets up again.
void ReleaseBitmapResources()
{
    IO::SetResourceMaker(IO::eResourceObject::Bitmap, nullptr);
    eSDLKeyword::Release(g_keywords);
    ResetBitmapNames();
}

void ResetBitmapNames()
{
    g_names = eCheckerNames();
}

} // namespace Bitmap
