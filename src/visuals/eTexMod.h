// Texture modifiers ("Texmod"): an entity's textures swapped for versions
// stored beside them, without a second model.
//
// An alternative of a texture named base is a file of the resource tree named
// base#tag or base#tag$ (the $ makes the material blend in mode 2). A skeleton
// runs passes over its views with one TexMod record: a collecting pass lets
// every texture find its alternatives (cached per base name for the whole
// run), a request pass renames the textures that have the requested tag. Only
// the first invalid request of a pass is kept, as warning text for the
// skeleton to report; nothing here is fatal. Main thread.
#pragma once

#include "core/eTag.h"

#include <cstdint>
#include <string>
#include <vector>

// The alternatives of one base texture name, in the order they were found.
struct TextureVariants
{
    struct eAlternative
    {
        eTag tag;
        uint8_t dollar = 0;
    };

    std::string base;
    std::vector<eAlternative> alternatives;
};

namespace Render {
class eMaterial;
}

struct TexModChoice
{
    uint8_t resolved = 0; // 1 when variants is set
    eTag tag;
    TextureVariants* variants = nullptr;
};

class TexMod
{
public:
    enum eFlag : uint8_t {
        FlagMorph = 0x1,   // poly views blend from the old texture to the new one
        FlagCollect = 0x2, // collect alternatives
        FlagDollar = 0x4,  // the last resolved alternative had the $ flag
    };

    TexMod(std::vector<TexModChoice>* choices, std::vector<TextureVariants*>* candidates,
           TexModChoice* request, uint8_t flags)
        : choices(choices), candidates(candidates), request(request), flags(flags) {}

    // True when the texture (its current name; null for none) must change to
    // the out name.
    bool Resolve(const char* texture, std::string& out);

    // Before the texture changes: a $ alternative remembers the material's
    // own blend mode now, once, as giving a material a texture chooses the
    // mode from the new texture. Then, after the change, ApplyBlend: a $
    // alternative makes the material blend in mode 2 (remembering its mode
    // if that was not done yet); any other returns it to the remembered mode.
    // The material offers HasRememberedBlendMode, RememberBlendMode,
    // SetBlendMode and RestoreBlendMode (which also forgets it).
    template <class Material> void RememberOwnBlendMode(Material& material) const
    {
        if ((flags & FlagDollar) && !material.HasRememberedBlendMode())
            material.RememberBlendMode();
    }
    template <class Material> void ApplyBlend(Material& material) const
    {
        if (flags & FlagDollar) {
            RememberOwnBlendMode(material);
            material.SetBlendMode(2);
        } else if (material.HasRememberedBlendMode()) {
            material.RestoreBlendMode();
        }
    }

    // The same rules on a material's blend mode as texture modifiers remember it.
    void RememberOwnBlendMode(Render::eMaterial& material) const;
    void ApplyBlend(Render::eMaterial& material) const;

    std::vector<TexModChoice>* choices;
    std::vector<TextureVariants*>* candidates;
    TexModChoice* request;
    std::string firstError;
    uint8_t flags;
    uint16_t changed = 0;
    uint16_t lookedUp = 0;
    uint16_t withoutAlternatives = 0;

private:
    bool ResolveRequest(const std::string& base, const char* texture, std::string& out);
    void Collect(const std::string& base);
};

namespace Visuals {

// The cache of alternatives by base name; never emptied in a run (tests reset it).
const TextureVariants* FindTextureVariants(const std::string& base);
void ResetTextureVariants();

} // namespace Visuals
