/*
 * Keeps the registry of material kinds as a linked list, makes materials by kind name or from a
 * path, and carries the state the kinds share: one diffuse slot, an alpha reference and a flag
 * word. A material file is read block by block: a kind's keywords are tried first, then the
 * base's, then the resource's, and a word nobody claims is put back for the next in line. Blend
 * mode, vertex type and the saved blend mode are bit fields of the flag word, so their setters
 * mask out their own bits and leave the rest. Setting a diffuse picture also derives the blend
 * mode from it.
 */
#include "render/eMaterial.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "io/eResourceName.h"
#include "render/eMaterialKeywords.h"
#include "render/eMaterialServices.h"
#include "render/eSurface.h"

namespace Render {

namespace {
// The records are linked through their own next fields and nothing is copied, so a record has to
// stay alive while it is registered.
MaterialFactory* g_factories = nullptr;

// The index is the mode number, so the order must follow eBlendMode: "ADD" is entry 4, BlendAdd.
// Modes 7 to 9 have no word here.
constexpr const char* kBlendNames[] = {"NONE", "TEST_EQUAL", "TEST", "BLEND", "ADD", "SUB", "MOD2X"};
} // namespace

// --- Registry ------------------------------------------------------------------

void MaterialFactory::Register(MaterialFactory& record)
{
    MaterialFactory** link = &g_factories;
    while (*link) {
        // Appending a listed record again would cut the list: with A, B, C registered, resetting
        // A's next would lose B and C.
        if (*link == &record)
            return;
        link = &(*link)->next;
    }
    record.next = nullptr;
    *link = &record;
}

void MaterialFactory::Unregister(MaterialFactory& record)
{
    for (MaterialFactory** link = &g_factories; *link; link = &(*link)->next)
        if (*link == &record) {
            *link = record.next;
            record.next = nullptr;
            // The walk must stop here: if the removed record was the last, *link is now null and
            // the loop's step would dereference it.
            return;
        }
}

MaterialFactory* MaterialFactory::First()
{
    return g_factories;
}

MaterialFactory* FindMaterialFactory(const std::string& name)
{
    // The first match wins, so a later record with the same name is not found while the earlier
    // one is registered.
    for (MaterialFactory* record = g_factories; record; record = record->next)
        if (SDL::EqualsNoCase(record->name, name.c_str()))
            return record;
    return nullptr;
}

void NotifyMaterialKinds(bool ready)
{
    for (MaterialFactory* record = g_factories; record; record = record->next)
        if (record->deviceCallback)
            record->deviceCallback(ready);
    // The shared map goes after the kinds have had their callbacks, and only on the way down;
    // nothing is built for it here when the device is ready.
    if (!ready)
        ReleaseSharedEnvironmentMap();
}

// --- Creation ------------------------------------------------------------------

eMaterial* eMaterial::Create(const std::string& kind)
{
    MaterialFactory* record = FindMaterialFactory(kind);
    if (!record)
        RAISE_FATAL("Unknown material type");
    // The caller owns the reference the new material starts with.
    return record->create();
}

eMaterial* eMaterial::FromFile(const std::string& path, int usageClass, int mode)
{
    // The extension alone decides how the path is read. In the ".mtl" case usageClass plays no
    // part, and mode counts only for its frame-matrix bit.
    if (IO::SplitPath(SDL::NormalisePath(path), IO::SPLIT_EXTENSION) != ".mtl") {
        // Held while the texture is looked up: a fatal error there may unwind.
        eRefPtr<eMaterial> material = eRefPtr<eMaterial>::Adopt(Create("simple"));
        material->SetDiffuse(path, usageClass, mode);
        material->BlendModeFromBitmap();
        return material.Detach();
    }
    eMaterial* material = nullptr;
    try {
        eSDLReader reader(path, "material");
        const std::string kind = reader.Peek(SDL::kIdentifier) ? reader.ReadIdentifier(true) : reader.ReadString();
        // Checked ahead of Create so that an unknown kind is reported through the reader instead
        // of by Create's fatal error.
        if (!FindMaterialFactory(kind))
            reader.RaiseError(__FILE__, __LINE__, "Unknown material type");
        material = Create(kind);
        material->Load(reader);
        // The diffuse block is always read with kTextureMode, which includes the frame matrix, so
        // a caller who did not ask for it has it removed afterwards.
        if (!(mode & eMaterialTexture::ModeFrameMatrix))
            material->ClearTextureMatrix();
    } catch (...) {
        // The reader's end (its closing brace) is checked as it goes, inside the try.
        if (material)
            material->Release();
        throw;
    }
    return material;
}

eMaterial* eMaterial::FromTexture(const std::string& name)
{
    eMaterial* material = Create("simple");
    material->SetDiffuse(name, kUsageClass, kTextureMode);
    return material;
}

// --- Base ----------------------------------------------------------------------

eMaterial::eMaterial() = default;

eMaterial::~eMaterial()
{
    m_diffuse.Clear();
}

// Handles at most one keyword. The base list is on the reader only while that keyword is read and
// is popped before the resource's turn, also when an error passes through.
void eMaterial::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(BaseMaterialKeywords());
    bool read = false;
    try {
        read = ReadBaseKeyword(reader);
    } catch (...) {
        reader.PopKeywords();
        throw;
    }
    reader.PopKeywords();
    if (!read)
        eResource::LoadBlock(phase, reader);
}

bool eMaterial::ReadBaseKeyword(eSDLReader& reader)
{
    if (!reader.Peek(SDL::kKeyword))
        return false;
    switch (reader.ReadKeyword()) {
    case KeyDiffuse:
        if (m_diffuse.IsSet())
            reader.RaiseError(__FILE__, __LINE__, "Diffuse was already defined");
        m_diffuse.ReadFromBlock(reader, kUsageClass, kTextureMode, nullptr);
        return true;
    case KeyBlend:
        // An unknown word raises no error: it becomes BlendNone.
        SetBlendMode(BlendModeByName(reader.ReadIdentifier()));
        return true;
    case KeyAlpharef:
        m_alphaRef = reader.ReadInteger();
        return true;
    case KeyZBias:
    case KeyTile:
        return true;
    default:
        // The keyword goes back so that the resource's LoadBlock can still read it.
        reader.UngetToken();
        return false;
    }
}

void eMaterial::LoadKindBlock(int phase, eSDLReader& reader, eSDLKeywordList list, eKeywordReader read)
{
    if (phase < 0) {
        // The qualified call matters: a virtual one would enter the kind's override again.
        eMaterial::LoadBlock(phase, reader);
        read(*this, 0, phase, reader);
        return;
    }
    reader.PushKeywords(list);
    bool done = false;
    try {
        if (reader.Peek(SDL::kKeyword)) {
            const int32_t id = reader.ReadKeyword();
            // False means the kind declined the word; it is then put back and offered to the base
            // below.
            done = read(*this, id, phase, reader);
            if (!done)
                reader.UngetToken();
        }
    } catch (...) {
        reader.PopKeywords();
        throw;
    }
    reader.PopKeywords();
    if (!done)
        eMaterial::LoadBlock(phase, reader);
}

int eMaterial::BlendModeByName(const std::string& name)
{
    for (int mode = 0; mode < int(std::size(kBlendNames)); ++mode)
        if (SDL::EqualsNoCase(name.c_str(), kBlendNames[mode]))
            return mode;
    return BlendNone;
}

bool eMaterial::IsAnimated(uint32_t flags) const
{
    // The bit is tested in the flags passed in, not in the material's own.
    if (flags & 0x2)
        return true;
    const eBitmap* bitmap = m_diffuse.GetBitmap();
    return bitmap && bitmap->GetFrames().size() > 1;
}

eResource* eMaterial::CreateEmpty() const
{
    // A derived class has to override this to get an object of its own type.
    return new eMaterial();
}

eResource* eMaterial::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    // A source that is not a material passes on its resource part only. CopySettings is virtual,
    // so a kind's override copies its fields too.
    if (const eMaterial* material = dynamic_cast<const eMaterial*>(&source))
        CopySettings(*material);
    return this;
}

// SetVertexType does not touch this bit, so this has to run after the vertex type changes.
void eMaterial::UpdateFlags()
{
    const int type = GetVertexType();
    if (type == VertexWindGlobal || type == VertexWind)
        m_flags |= FlagObjectSpaceLighting;
    else
        m_flags &= ~FlagObjectSpaceLighting;
}

void eMaterial::CopySettings(const eMaterial& source)
{
    m_alphaRef = source.m_alphaRef;
    // The mask comes to 0x3FFFF. The saved blend mode with its marker (bits 18 to 22) and
    // FlagSecondTexture (bit 23) stay the target's own.
    constexpr uint32_t kCopied = 0xFFFFu | FlagObjectSpaceLighting | FlagTurnSun;
    m_flags = (m_flags & ~kCopied) | (source.m_flags & kCopied);
    // The source must be another material, since its slot is read after this one is emptied.
    m_diffuse.Clear();
    m_diffuse.CopyFrom(source.m_diffuse);
}

void eMaterial::SetTexture(int layer, const std::string& name)
{
    if (layer != 0)
        return;
    // The blend mode is left as it is, unlike in SetDiffuse.
    const int keep = m_diffuse.GetSlotFlags() & eMaterialTexture::SlotFrameMatrix;
    m_diffuse.SetByName(name, kUsageClass, eMaterialTexture::ModeDeferLoad | keep);
}

eBitmap* eMaterial::GetBitmap(int layer) const
{
    // Kinds with more layers override this; null for an absent layer is what lets CollectBitmaps
    // ask for all four.
    return layer == 0 ? m_diffuse.GetBitmap() : nullptr;
}

void eMaterial::CollectBitmaps(std::vector<eBitmap*>& bitmaps) const
{
    // No kind holds more than three layers.
    for (int layer = 0; layer < 4; ++layer)
        if (eBitmap* bitmap = GetBitmap(layer))
            bitmaps.push_back(bitmap);
}

eSurface* eMaterial::GetSurface(int layer) const
{
    // Loading on demand changes the slot, not what the material is.
    return layer == 0 ? const_cast<eMaterialTexture&>(m_diffuse).GetLoadedSurface() : nullptr;
}

void eMaterial::UpdateTextures()
{
    m_diffuse.Update();
}

void eMaterial::LoadTextures()
{
    m_diffuse.Load();
}

void eMaterial::ReleaseTextures()
{
    m_diffuse.Unload();
}

void eMaterial::TakeTextures(const eMaterial& other)
{
    if (&other != this)
        m_diffuse.ReplaceWith(other.m_diffuse);
}

void eMaterial::SetVertexType(int type)
{
    // Three bits are kept, so a larger type cannot spill into its neighbours: type 3 is stored as
    // 0x1800.
    m_flags = (m_flags & ~VertexTypeMask) | (uint32_t(type) & 7) << VertexTypeShift;
}

void eMaterial::SetBlendMode(int mode)
{
    // Mode 4 is stored as 0x200. The default flags 0x101 hold mode 2, BlendTest, and FlagFiltered.
    m_flags = (m_flags & ~BlendModeMask) | (uint32_t(mode) & 0xF) << BlendModeShift;
}

int eMaterial::BlendModeFromFlags(uint32_t spriteFlags)
{
    switch (spriteFlags & 0x30000) {
    case 0x10000: return BlendAdd;
    case 0x20000: return BlendSub;
    case 0x30000: return BlendBlend;
    default: return BlendTest;
    }
}

void eMaterial::BlendModeFromBitmap(eBitmap* bitmap)
{
    if (!bitmap)
        bitmap = m_diffuse.GetBitmap();
    // With no bitmap at all the current mode stays.
    if (!bitmap)
        return;
    // Indexed by the bitmap's blend bits, whose order differs from eBlendMode: a masked value of
    // 0x20 gives index 2, BlendSub.
    static constexpr int kModes[4] = {BlendTest, BlendAdd, BlendSub, BlendBlend};
    SetBlendMode(kModes[(bitmap->GetFlags() & eBitmap::BlendMask) >> 4]);
}

void eMaterial::SetDiffuse(const std::string& name, int usageClass, int mode)
{
    m_diffuse.SetByName(name, usageClass, mode);
    BlendModeFromBitmap(m_diffuse.GetBitmap());
}

void eMaterial::SetDiffuseBitmap(eBitmap* bitmap, int usageClass)
{
    m_diffuse.SetBitmap(bitmap, usageClass, 0);
    BlendModeFromBitmap(bitmap);
}

void eMaterial::SetDiffuseSurface(eSurface* surface)
{
    m_diffuse.SetSurface(surface);
    if (surface)
        SetBlendMode(BlendModeFromFlags(surface->GetFlags()));
}

void eMaterial::SaveBlendMode()
{
    if (m_flags & FlagBlendSaved)
        return;
    // The mode moves from bit 7 to bit 18: mode 4 is 0x200 in place and 0x100000 when saved. As it
    // lives in the flag word, SetFlags overwrites it too.
    m_flags = (m_flags & ~SavedBlendMask) | ((m_flags & BlendModeMask) >> BlendModeShift) << SavedBlendShift |
              FlagBlendSaved;
}

void eMaterial::RestoreBlendMode()
{
    if (!(m_flags & FlagBlendSaved))
        return;
    SetBlendMode(int((m_flags & SavedBlendMask) >> SavedBlendShift));
    // Clearing the marker lets the next SaveBlendMode store a mode again.
    m_flags &= ~FlagBlendSaved;
}

void eMaterial::SetTextureMatrix(const float matrix[16])
{
    m_diffuse.SetMatrix(matrix);
    // With the slot's frame-matrix bit gone, a later SetTexture, which carries that bit over, does
    // not ask for the frame's matrix again.
    m_diffuse.SetSlotFlags(uint8_t(m_diffuse.GetSlotFlags() & ~eMaterialTexture::SlotFrameMatrix));
}

void eMaterial::ClearTextureMatrix()
{
    m_diffuse.ClearMatrix();
    m_diffuse.SetSlotFlags(uint8_t(m_diffuse.GetSlotFlags() & ~eMaterialTexture::SlotFrameMatrix));
}

const eBitmap::eFrame& eMaterial::SelectFrame(int index)
{
    static eBitmap::eFrame whole;
    if (eBitmap* bitmap = m_diffuse.GetBitmap()) {
        const std::vector<eBitmap::eFrame>& frames = bitmap->GetFrames();
        // The sign is tested before the cast, as -1 would become a huge size_t. An index out of
        // range ends in the whole-surface record below.
        if (index >= 0 && size_t(index) < frames.size()) {
            const std::vector<eSurface*>* table = bitmap->GetFrameSurfaces();
            if ((bitmap->GetFlags() & eBitmap::TextureAnimation) && table && size_t(index) < table->size())
                m_diffuse.SetSurface((*table)[size_t(index)]);
            else if (!(bitmap->GetFlags() & eBitmap::TextureAnimation) && bitmap->GetSurface() &&
                     m_diffuse.GetSurface() != bitmap->GetSurface())
                // The rectangle is the frame's place in the bitmap's texture as
                // it is now (a common set built again puts it elsewhere).
                m_diffuse.SetSurface(bitmap->GetSurface());
            // This refers into the bitmap's own list, so it is good only while that list is
            // unchanged.
            return frames[size_t(index)];
        }
    }
    // One shared record of the whole surface: every caller reads it at once.
    whole = eBitmap::eFrame();
    // A 256 by 128 surface gives {0, 0, 256, 128}; without a surface the record keeps its
    // defaults.
    if (const eSurface* surface = m_diffuse.GetSurface())
        whole.rect = {0, 0, surface->GetWidth(), surface->GetHeight()};
    return whole;
}

} // namespace Render
