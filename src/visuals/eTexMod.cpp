/*
 * Textures pass through TexMod::Resolve in two kinds of pass. Without a request and with
 * FlagCollect set, it looks up the alternatives of the texture's base and adds them to the
 * candidates; with a request it picks the alternative for the requested tag and builds the new
 * name. Collecting comes first, because an unresolved request finds its texture only among the
 * candidates. Candidates and choices are bare pointers into one cache shared by the whole process,
 * which owns the records.
 */
#include "visuals/eTexMod.h"

#include "data/eSDLText.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

// Each record has its own allocation, so pointers handed out stay good while further bases are
// added.
std::map<std::string, std::unique_ptr<TextureVariants>>& Cache()
{
    static std::map<std::string, std::unique_ptr<TextureVariants>> cache;
    return cache;
}

// Resource names of the tree start with '/'; bases compare in that form.
std::string BaseOf(const char* texture)
{
    std::string name = SDL::NormalisePath(texture);
    // Cutting at the last '#' leads an applied alternative back to its base: tex/hull#red$ ends as
    // /tex/hull.
    const size_t hash = name.rfind('#');
    if (hash != std::string::npos)
        name.erase(hash);
    if (!name.empty() && name[0] != '/')
        name.insert(0, 1, '/');
    return name;
}

} // namespace

namespace Visuals {

// Null means no entry: the base was not collected yet, or no alternative was found for it.
const TextureVariants* FindTextureVariants(const std::string& base)
{
    const auto it = Cache().find(base);
    return it == Cache().end() ? nullptr : it->second.get();
}

// Frees the records, so candidates, choices and requests pointing at them must not be used
// afterwards.
void ResetTextureVariants()
{
    Cache().clear();
}

} // namespace Visuals

bool TexMod::Resolve(const char* texture, std::string& out)
{
    if (!texture || !*texture)
        return false;
    const std::string base = BaseOf(texture);
    // The base is written even when the answer is false; only true makes it a name to apply.
    out = base;
    if (request)
        return ResolveRequest(base, texture, out);
    if (!(flags & FlagCollect))
        return false;
    Collect(base);
    return false;
}

bool TexMod::ResolveRequest(const std::string& base, const char* texture, std::string& out)
{
    // A resolved request carries its record and so concerns that one base; an unresolved one is
    // matched by base among the candidates.
    TextureVariants* variants = request->resolved ? request->variants : nullptr;
    if (!variants) {
        for (TextureVariants* candidate : *candidates)
            if (candidate->base == base)
                variants = candidate;
        if (!variants)
            return false;
    }
    if (variants->base != base)
        return false;
    if (!request->tag.IsEmpty()) {
        const auto& alternatives = variants->alternatives;
        const auto found = std::find_if(alternatives.begin(), alternatives.end(),
                                        [this](const TextureVariants::eAlternative& a) { return a.tag == request->tag; });
        if (found == alternatives.end()) {
            if (firstError.empty())
                firstError = (Core::format("Texmod: invalid \"%s\" for texture \"%s\"") % request->tag.CStr() % base).str();
            return false;
        }
        // Updated before the name is compared, so ApplyBlend sees the right flag even when the
        // texture already has the requested name and the answer is false.
        flags = uint8_t(found->dollar ? (flags | FlagDollar) : (flags & ~FlagDollar));
        out += '#';
        out += request->tag.Str();
        if (found->dollar)
            out += '$';
    } else {
        // Back to the texture without alternative, which blends in its own mode.
        flags = uint8_t(flags & ~FlagDollar);
    }
    if (out == texture)
        return false;
    ++changed;
    // Entries are found by record, then updated in place or erased, so repeated requests for one
    // texture do not pile up.
    const auto choice = std::find_if(choices->begin(), choices->end(),
                                     [variants](const TexModChoice& c) { return c.variants == variants; });
    // Back at its base, the texture has no applied entry any more.
    if (request->tag.IsEmpty()) {
        if (choice != choices->end())
            choices->erase(choice);
    } else if (choice != choices->end()) {
        choice->resolved = 1;
        choice->tag = request->tag;
    } else {
        choices->push_back({1, request->tag, variants});
    }
    return true;
}

void TexMod::Collect(const std::string& base)
{
    ++lookedUp;
    auto& cache = Cache();
    auto entry = cache.find(base);
    if (entry == cache.end()) {
        const std::string prefix = base + '#';
        for (IO::eFileFinder finder(prefix, std::string()); finder.IsFound(); finder.Next()) {
            std::string stem = IO::SplitPath(finder.GetName(), IO::SPLIT_WITHOUT_EXTENSION);
            if (const std::optional<std::string> resolved = IO::ResolveFileName(stem))
                stem = IO::SplitPath(*resolved, IO::SPLIT_WITHOUT_EXTENSION);
            // Resolving can turn the stem into a different name, so the prefix is checked
            // afterwards.
            if (stem.compare(0, prefix.size(), prefix) != 0)
                continue;
            // With the base /tex/hull, the stem /tex/hull#red$ gives "red$", stored as tag red
            // with dollar 1; a lone "$" leaves an empty tag and is skipped.
            std::string tag = stem.substr(prefix.size());
            uint8_t dollar = 0;
            if (!tag.empty() && tag.back() == '$') {
                tag.pop_back();
                dollar = 1;
            }
            if (tag.empty())
                continue;
            if (entry == cache.end()) {
                auto variants = std::make_unique<TextureVariants>();
                variants->base = base;
                entry = cache.emplace(base, std::move(variants)).first;
            }
            // One texture in several formats is one alternative.
            auto& alternatives = entry->second->alternatives;
            const eTag name(tag);
            // The first file found decides the dollar flag if both red and red$ exist.
            if (std::none_of(alternatives.begin(), alternatives.end(),
                             [&name](const TextureVariants::eAlternative& a) { return a.tag == name; }))
                alternatives.push_back({name, dollar});
        }
        // Such a base gets no cache entry, so its next lookup searches the files again.
        if (entry == cache.end()) {
            ++withoutAlternatives;
            return;
        }
    }
    TextureVariants* variants = entry->second.get();
    // Several textures can share a base; its record enters the list once.
    if (std::find(candidates->begin(), candidates->end(), variants) == candidates->end())
        candidates->push_back(variants);
}

namespace {

// ApplyBlend's view of a material.
struct eBlendMemory
{
    Render::eMaterial& material;
    bool HasRememberedBlendMode() const { return Render::HasRememberedBlendMode(material); }
    void RememberBlendMode() { Render::RememberBlendMode(material); }
    void SetBlendMode(int mode) { material.SetBlendMode(mode); }
    void RestoreBlendMode() { Render::RestoreBlendMode(material); }
};

} // namespace

// The wrapper is not an eMaterial, so the inner call picks the template overload instead of
// calling this one again.
void TexMod::RememberOwnBlendMode(Render::eMaterial& material) const
{
    eBlendMemory memory{material};
    RememberOwnBlendMode(memory);
}

void TexMod::ApplyBlend(Render::eMaterial& material) const
{
    eBlendMemory memory{material};
    ApplyBlend(memory);
}
