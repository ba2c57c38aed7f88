#include "render/eMeshMaterials.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eResourceName.h"
#include "render/images/eBitmap.h"
#include "render/eBumpMaterial.h"
#include "render/eMaterial.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"
#include "render/eTwoTextureMaterials.h"

#include <algorithm>

namespace Render {

namespace {

// Surface kind of a mesh texture.
constexpr int kTextureKind = 1;

// The material of a mesh sub-mesh: the simple kind over its first texture,
// with the names and bitmaps of all its textures.
class eMeshMaterial final : public eMaterial
{
public:
    enum eKind { KindPlain, KindTwoTextureBlend, KindTwoTextureMorph };

    eMeshMaterial() = default;
    ~eMeshMaterial() override
    {
        for (eBitmap*& bitmap : m_bitmaps)
            if (bitmap)
                bitmap->Release();
    }

    eResource* CreateEmpty() const override { return new eMeshMaterial(); }
    eResource* CopyFrom(const eResource& source, int flags) override
    {
        eMaterial::CopyFrom(source, flags);
        if (const eMeshMaterial* material = dynamic_cast<const eMeshMaterial*>(&source)) {
            kind = material->kind;
            rememberedBlendMode = material->rememberedBlendMode;
            // Giving the copy its textures chooses a blend mode from them; a
            // copy keeps the source's own (a texture modifier's, a file's).
            const int blend = GetBlendMode();
            for (size_t i = 0; i < material->m_names.size(); ++i)
                SetTexture(int(i), material->m_names[i]);
            SetBlendMode(blend);
        }
        return this;
    }
    int TextureCount() const override { return int(m_names.size()); }
    // The slots' own bitmaps: the diffuse slot holds only the surface.
    eBitmap* GetBitmap(int layer) const override { return Bitmap(layer); }
    eSurface* GetSurface(int layer) const override
    {
        if (layer == 0)
            return eMaterial::GetSurface(0);
        eBitmap* bitmap = size_t(layer) < m_bitmaps.size() ? m_bitmaps[size_t(layer)] : nullptr;
        return bitmap ? bitmap->GetSurface() : nullptr;
    }
    void Apply(int pass, ePrimitive& primitive) override
    {
        Upload();
        eMaterial::Apply(pass, primitive);
    }

    // The texture of a slot by name; an empty name empties the slot.
    void SetTexture(int index, const std::string& name)
    {
        if (index < 0)
            return;
        if (size_t(index) >= m_names.size()) {
            m_names.resize(size_t(index) + 1);
            m_bitmaps.resize(size_t(index) + 1, nullptr);
        }
        m_names[size_t(index)] = name;
        eBitmap*& slot = m_bitmaps[size_t(index)];
        if (slot)
            slot->Release();
        slot = name.empty() ? nullptr : Bitmap::Get(name);
        if (index == 0)
            SetDiffuseSurface(slot ? slot->GetSurface() : nullptr);
    }
    // Textures made on the device when it exists (the bitmaps upload once).
    void Upload()
    {
        if (!RenderDevice())
            return;
        for (eBitmap* bitmap : m_bitmaps)
            if (bitmap && !bitmap->GetSurface())
                bitmap->Upload(kTextureKind, false);
        if (!m_bitmaps.empty() && m_bitmaps[0] && GetSurface(0) != m_bitmaps[0]->GetSurface())
            SetDiffuseSurface(m_bitmaps[0]->GetSurface());
    }

    const std::vector<std::string>& Names() const { return m_names; }
    eBitmap* Bitmap(int index) const
    {
        return index >= 0 && size_t(index) < m_bitmaps.size() ? m_bitmaps[size_t(index)] : nullptr;
    }

    eKind kind = KindPlain;
    // The blend mode a texture modifier changed, to go back to; -1 none.
    int rememberedBlendMode = -1;

private:
    std::vector<std::string> m_names;
    std::vector<eBitmap*> m_bitmaps;
};

eMeshMaterial* Make(eMeshMaterial::eKind kind, const std::vector<std::string>& names)
{
    // Held while the textures are looked up: a fatal error there unwinds in tests.
    eRefPtr<eMeshMaterial> material = eRefPtr<eMeshMaterial>::Adopt(new eMeshMaterial());
    material->kind = kind;
    for (size_t i = 0; i < names.size(); ++i)
        material->SetTexture(int(i), names[i]);
    return material.Detach();
}

} // namespace

eMaterial* CreateMeshMaterial(const std::string& name)
{
    // A material file is read as the kind it names.
    if (IO::SplitPath(name, IO::SPLIT_EXTENSION) == ".mtl")
        return eMaterial::FromFile(name, eMaterial::kUsageClass, eMaterial::kTextureMode);
    return CreateTextureMaterial(name);
}

eMaterial* CreateTextureMaterial(const std::string& texture)
{
    return Make(eMeshMaterial::KindPlain, {texture});
}

eMaterial* CreateTwoTextureBlendMaterial(const std::string& first, const std::string& second)
{
    eMeshMaterial* material = Make(eMeshMaterial::KindTwoTextureBlend, {first, second});
    material->SetBlendMode(second.empty() ? eMaterial::BlendBlend : eMaterial::BlendNone);
    return material;
}

bool IsBumpMaterial(const eMaterial& material)
{
    return (material.GetFlags() & eMaterial::FlagTangents) != 0;
}

eMaterial* CreateTwoTextureMorphMaterial(const std::string& first, const std::string& second)
{
    // The morph kind itself: it blends its two textures by the amount of the
    // entity drawing it, which the plain mesh material cannot.
    return eTwoTextureMorphMaterial::Create(first, second);
}

bool IsTwoTextureMorphMaterial(const eMaterial& material)
{
    if (dynamic_cast<const eTwoTextureMorphMaterial*>(&material))
        return true;
    const eMeshMaterial* mesh = dynamic_cast<const eMeshMaterial*>(&material);
    return mesh && mesh->kind == eMeshMaterial::KindTwoTextureMorph;
}

std::string MaterialTextureName(const eMaterial& material, int index)
{
    if (const eMeshMaterial* mesh = dynamic_cast<const eMeshMaterial*>(&material))
        return index >= 0 && size_t(index) < mesh->Names().size() ? mesh->Names()[size_t(index)] : std::string();
    // The bump kind by slot (diffuse, bump, specular), whichever are set:
    // its layers close up over an empty bump slot. Other kinds (sprites'
    // pictures) by their diffuse bitmap.
    const eBitmap* bitmap = index == 0 ? material.GetBitmap(0) : nullptr;
    if (index == 1 && dynamic_cast<const eTwoTextureMaterial*>(&material))
        bitmap = material.GetBitmap(1);
    if (auto* bump = dynamic_cast<const eBumpSpecularMaterial*>(&material)) {
        auto& slots = const_cast<eBumpSpecularMaterial&>(*bump);
        bitmap = index == 0 ? material.GetBitmap(0)
                 : index == 1 ? slots.Bump().GetBitmap()
                 : index == 2 ? slots.Specular().GetBitmap()
                              : nullptr;
    }
    return bitmap ? bitmap->GetName() : std::string();
}

int MaterialTextureSlots(const eMaterial& material)
{
    return dynamic_cast<const eBumpSpecularMaterial*>(&material) ? 3 : material.TextureCount();
}

void SetMaterialTexture(eMaterial& material, int index, const std::string& name)
{
    if (eMeshMaterial* mesh = dynamic_cast<eMeshMaterial*>(&material)) {
        mesh->SetTexture(index, name);
    } else if ((dynamic_cast<eBumpSpecularMaterial*>(&material) && index >= 0) ||
               (dynamic_cast<eTwoTextureMaterial*>(&material) && index == 1)) {
        material.SetTexture(index, name);
    } else if (index == 0) {
        // Another kind's picture keeps the surface kind it was taken with.
        const eBitmap* old = material.GetBitmap(0);
        const int kind = old ? int((old->GetFlags() & eBitmap::KindMask) >> eBitmap::KindShift) : 0;
        const int keep = (material.Diffuse().GetSlotFlags() & eMaterialTexture::SlotFrameMatrix)
                             ? eMaterialTexture::ModeFrameMatrix
                             : 0;
        material.Diffuse().SetByName(name, kind ? kind : eMaterial::kUsageClass, eMaterialTexture::ModeDeferLoad | keep);
    }
}

// Mesh materials remember the mode a texture modifier changed in a field of
// their own; the other kinds in their saved blend mode.
bool HasRememberedBlendMode(const eMaterial& material)
{
    if (const eMeshMaterial* mesh = dynamic_cast<const eMeshMaterial*>(&material))
        return mesh->rememberedBlendMode >= 0;
    return (material.GetFlags() & eMaterial::FlagBlendSaved) != 0;
}

void RememberBlendMode(eMaterial& material)
{
    if (eMeshMaterial* mesh = dynamic_cast<eMeshMaterial*>(&material))
        mesh->rememberedBlendMode = material.GetBlendMode();
    else
        material.SaveBlendMode();
}

void RestoreBlendMode(eMaterial& material)
{
    eMeshMaterial* mesh = dynamic_cast<eMeshMaterial*>(&material);
    if (!mesh) {
        material.RestoreBlendMode();
        return;
    }
    if (mesh->rememberedBlendMode < 0)
        return;
    material.SetBlendMode(mesh->rememberedBlendMode);
    mesh->rememberedBlendMode = -1;
}

void CopyBlendModes(const eMaterial& from, eMaterial& to)
{
    const int current = from.GetBlendMode();
    int remembered = -1;
    if (const eMeshMaterial* mesh = dynamic_cast<const eMeshMaterial*>(&from))
        remembered = mesh->rememberedBlendMode;
    else if (from.GetFlags() & eMaterial::FlagBlendSaved)
        remembered = int((from.GetFlags() & eMaterial::SavedBlendMask) >> eMaterial::SavedBlendShift);
    if (remembered >= 0) {
        to.SetBlendMode(remembered);
        RememberBlendMode(to);
    }
    to.SetBlendMode(current);
}

void ClearBumpTexture(eMaterial& material)
{
    // The bump kind draws without its normal map as its base kind.
    if (auto* bump = dynamic_cast<eBumpSpecularMaterial*>(&material))
        bump->SetTexture(1, std::string());
    material.SetFlags(material.GetFlags() & ~eMaterial::FlagTangents);
}

void ChooseBlendModeFromTexture(eMaterial& material)
{
    const eMeshMaterial* mesh = dynamic_cast<const eMeshMaterial*>(&material);
    const eBitmap* bitmap = mesh ? mesh->Bitmap(0) : material.GetBitmap(0);
    if (!bitmap)
        return;
    // The texture's blend bits, as sprites map theirs: light adds, shadow
    // subtracts, alpha blends, anything else is alpha-tested.
    switch (bitmap->GetFlags() & eBitmap::BlendMask) {
    case eBitmap::BlendLight: material.SetBlendMode(eMaterial::BlendAdd); break;
    case eBitmap::BlendShadow: material.SetBlendMode(eMaterial::BlendSub); break;
    case eBitmap::BlendAlpha: material.SetBlendMode(eMaterial::BlendBlend); break;
    default: material.SetBlendMode(eMaterial::BlendTest); break;
    }
}

void SetMaterialDeformation(eMaterial& material, int type)
{
    material.SetVertexType(type);
}

void PreloadMaterial(eMaterial& material)
{
    if (eMeshMaterial* mesh = dynamic_cast<eMeshMaterial*>(&material))
        mesh->Upload();
    else if (RenderDevice())
        material.LoadTextures();
}

std::vector<std::string> MaterialTexturePaths(const eMaterial& material)
{
    std::vector<std::string> paths;
    if (const eMeshMaterial* mesh = dynamic_cast<const eMeshMaterial*>(&material)) {
        for (const std::string& name : mesh->Names())
            paths.push_back(IO::SplitPath(name, IO::SPLIT_WITHOUT_EXTENSION));
        return paths;
    }
    // A material read from its file: the bitmaps of its texture layers.
    for (int layer = 0; layer < material.TextureCount(); ++layer)
        if (const eBitmap* bitmap = material.GetBitmap(layer))
            paths.push_back(IO::SplitPath(bitmap->GetName(), IO::SPLIT_WITHOUT_EXTENSION));
    return paths;
}

uintptr_t MaterialTextureIdentity(const eMaterial& material, int index)
{
    if (const eMeshMaterial* mesh = dynamic_cast<const eMeshMaterial*>(&material))
        return reinterpret_cast<uintptr_t>(mesh->Bitmap(index));
    if (const eBitmap* bitmap = material.GetBitmap(index))
        return reinterpret_cast<uintptr_t>(bitmap);
    return reinterpret_cast<uintptr_t>(material.GetSurface(index));
}

} // namespace Render
