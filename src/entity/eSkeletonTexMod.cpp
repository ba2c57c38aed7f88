// The skeleton's texture modifiers: the gather pass, applying entries to
// the tree, the random alternatives, the text forms and the editor's
// properties with their choices.
#include "entity/eSkeleton.h"

#include "animation/eView.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "data/eSDLWriter.h"
#include "entity/eEntity.h"
#include "entity/eSelectionMods.h"
#include "io/eResourceName.h"

#include <cstring>

namespace {

// Resource names of the tree start with '/'; texture records are keyed so.
std::string TextureKey(const std::string& path)
{
    // Both sides of a lookup need this one form: a normalised "tex/coat" becomes "/tex/coat". An
    // empty path stays empty, and testing for it first keeps key[0] from being read on nothing.
    std::string key = SDL::NormalisePath(path);
    if (!key.empty() && key[0] != '/')
        key.insert(0, 1, '/');
    return key;
}

bool EndsWith(const std::string& text, const char* suffix)
{
    // The length test must come first because the subtraction is unsigned: for "a" against "_x", 1
    // - 2 would wrap to a huge offset. For "coat_x" the comparison starts at 6 - 2 = 4.
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The untyped context must be a TextureVariants pointer or null, as DescribeTexMods passes it. A
// record narrows the choices to its base name; null asks without naming a texture.
void ListChoices(DDA::eBrowseItems& list, void* context, int)
{
    const auto* record = static_cast<const TextureVariants*>(context);
    std::vector<std::string> choices;
    const std::string base = record ? record->base : std::string();
    eSkeleton::ListTexModChoicesFor(choices, record ? &base : nullptr);
    for (const std::string& choice : choices)
        list.AddString(choice);
}

} // namespace

bool eSkeleton::EntriesEqual(const eTexModEntry& a, const eTexModEntry& b)
{
    if (a.tag != b.tag)
        return false;
    // Once the tags match, resolved decides what else counts: two entries at 0 ignore variants,
    // two at 1 must point to the same record. A 0 never equals a 1, even under the same tag.
    if (a.resolved == 0 && b.resolved == 0)
        return true;
    return a.resolved == 1 && b.resolved == 1 && a.variants == b.variants;
}

// Order counts: the same entries in another order are unequal, and WriteTexMod would then write
// them out again.
bool eSkeleton::ArraysEqual(const std::vector<eTexModEntry>& a, const std::vector<eTexModEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!EntriesEqual(a[i], b[i]))
            return false;
    return true;
}

// One pass object goes from view to view, so what it gathers, such as firstError, covers the whole
// skeleton. Views flagged by mode 0 of UpdateTexMods are left out.
void eSkeleton::RunTexModPass(TexMod& pass)
{
    ForEachView(-1, [&pass](eView& view) {
        if (!view.HasFlag(kViewNoTextureVariants))
            view.ApplyTexMod(pass);
    });
}

// Mode 0 gathers from the views, 1 applies the configured entries if there are any, and 2 applies
// them even when the list is empty, which sends one empty name through the views. Other modes do
// nothing.
void eSkeleton::UpdateTexMods(int mode)
{
    switch (mode) {
    case 0: {
        TexMod pass(&m_applied, &m_textureList, nullptr, TexMod::FlagCollect);
        ForEachView(-1, [&pass](eView& view) {
            if (view.HasFlag(kViewNoTextureVariants))
                return;
            view.ApplyTexMod(pass);
            // No texture of the view has a variant: it sits out later passes.
            if (pass.lookedUp == pass.withoutAlternatives)
                view.SetFlag(kViewNoTextureVariants, true);
            // The views share the pass, so the counters restart for each. Left running, a view
            // with 2 lookups, both without alternatives, coming after one with 3 lookups and 1
            // without would compare 5 with 3 and miss its flag.
            pass.lookedUp = pass.withoutAlternatives = 0;
        });
        break;
    }
    case 1:
        if (!m_configured.empty())
            ApplyTexModList(m_configured);
        break;
    case 2:
        ApplyTexModList(m_configured);
        break;
    default:
        break;
    }
}

void eSkeleton::ApplyTexMod(const eTag& name, bool morph)
{
    ApplyTexModEntry({0, name, nullptr}, morph);
}

void eSkeleton::ApplyTexModEntry(const eTexModEntry& entry, bool morph)
{
    // The pass takes a pointer it may write through, so it gets a copy and the caller's entry
    // stays as it was.
    eTexModEntry current = entry;
    TexMod pass(&m_applied, &m_textureList, &current, morph ? TexMod::FlagMorph : 0);
    RunTexModPass(pass);
    if (!pass.firstError.empty() && m_owner)
        Core::LogWarning("eSkeletonTexMod", 210,
                         Core::format("%1% %2%") % pass.firstError % eEntity::GetDebugName(m_owner));
    // A morph sends no message; a plain application tells the owner once, after the views have
    // been visited.
    if (!morph && m_owner)
        m_owner->SendMessage(eEntity::MsgTexModsChanged);
}

void eSkeleton::ApplyTexModList(const std::vector<eTexModEntry>& entries)
{
    if (entries.empty()) {
        ApplyTexModEntry({0, eTag(), nullptr}, false);
        return;
    }
    // The list may be this skeleton's own, which the passes change.
    const std::vector<eTexModEntry> copy = entries;
    for (const eTexModEntry& entry : copy)
        ApplyTexModEntry(entry, false);
}

eTag eSkeleton::GetTexMod() const
{
    // The first tag speaks for the whole skeleton only while IsUniformTexMod holds, so callers
    // test that first.
    return m_applied.empty() ? eTag() : m_applied.front().tag;
}

bool eSkeleton::IsUniformTexMod() const
{
    if (m_applied.empty())
        return true;
    // Fewer entries than textures means that some texture has none: 2 entries over 3 textures
    // count as mixed even when both tags agree.
    if (m_applied.size() != m_textureList.size())
        return false;
    for (const eTexModEntry& entry : m_applied)
        if (entry.tag != m_applied.front().tag)
            return false;
    return true;
}

eTag eSkeleton::PickTexModAlternative(const eTag& name, bool* found)
{
    if (name.IsEmpty()) {
        if (found)
            *found = true;
        return name;
    }
    std::vector<const eTag*> matching;
    for (const eAlternative& alternative : m_alternatives)
        if (alternative.name == name)
            matching.push_back(&alternative.alternative);
    // A name without alternatives comes back unchanged with found false, while the empty name
    // above counts as found.
    if (found)
        *found = !matching.empty();
    if (matching.empty())
        return name;
    if (matching.size() == 1)
        return *matching.front();
    // A single match returns before the draw and so leaves the random sequence alone. With 3
    // matches a draw of 7 gives 7 % 3 = 1, the second one; a pair listed twice fills two of the
    // slots.
    return *matching[XRnd::Draw("rnd:skeleton.txma") % uint32_t(matching.size())];
}

void eSkeleton::AddTexModTwins(std::vector<eTexModEntry>& entries) const
{
    // Counting down from the initial size keeps the appended twins out of the walk. An entry for
    // "coat" adds one with the same tag for "coat_x" if the texture list holds it; "coat_x" itself
    // is skipped, so "coat_x_x" is not sought.
    for (size_t i = entries.size(); i-- > 0;) {
        const TextureVariants* record = entries[i].variants;
        if (!record || EndsWith(record->base, "_x"))
            continue;
        const std::string twin = record->base + "_x";
        for (TextureVariants* candidate : m_textureList)
            if (candidate->base == twin) {
                entries.push_back({1, entries[i].tag, candidate});
                break;
            }
    }
}

void eSkeleton::ReadTexModAlternatives(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eAlternative alternative;
        alternative.name = eTag(reader.ReadString());
        alternative.alternative = eTag(reader.ReadString());
        reader.ReadBlockEnd();
        m_alternatives.push_back(alternative);
    }
}

void eSkeleton::ReadTexMod(eSDLReader& reader)
{
    // A lone string is one modifier for the whole skeleton, kept as an unresolved entry without a
    // record; blocks each pair a texture path with a name.
    if (reader.Peek(SDL::kString)) {
        m_configured.push_back({0, eTag(reader.ReadString()), nullptr});
        return;
    }
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string path = TextureKey(reader.ReadString());
        const eTag name(reader.ReadString());
        reader.ReadBlockEnd();
        TextureVariants* record = const_cast<TextureVariants*>(Visuals::FindTextureVariants(path));
        // The block has been read to its end by now, so skipping an unknown texture leaves the
        // reader at the next block and the remaining entries still load.
        if (!record) {
            Core::LogWarning("eSkeletonTexMod", 263,
                             Core::format("Texmod: texture \"%s\" not found in %s") % path.c_str() %
                                 eEntity::GetDebugName(m_owner).c_str());
            continue;
        }
        m_configured.push_back({1, name, record});
    }
}

void eSkeleton::WriteTexMod(eSDLWriter& writer, const eSkeleton* reference) const
{
    static const std::vector<eTexModEntry> none;
    const std::vector<eTexModEntry>& configured = reference ? reference->m_configured : none;
    // A uniform state is reduced to at most one unresolved entry, the shape ReadTexMod makes from
    // a lone string, so the two compare directly. If the reference has "a" and "a" is applied,
    // nothing is written; if no modifier is applied, the empty name is written to override "a".
    if (IsUniformTexMod()) {
        const eTag name = GetTexMod();
        std::vector<eTexModEntry> uniform;
        if (!name.IsEmpty())
            uniform.push_back({0, name, nullptr});
        if (!ArraysEqual(uniform, configured))
            writer.WriteString(name.Str());
        return;
    }
    if (ArraysEqual(m_applied, configured))
        return;
    for (const eTexModEntry& entry : m_applied) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteString(entry.variants ? entry.variants->base : std::string());
        writer.WriteString(entry.tag.Str());
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

void eSkeleton::DescribeTexMods()
{
    if (m_textureList.empty())
        return;
    // Mixed modifiers have no single name, so a marker is shown; it is applied only if the
    // property reports an edit.
    eTag uniform = IsUniformTexMod() ? GetTexMod() : eTag("???");
    if (DDA::PropertyTagAttr("", uniform, DDA::BrowseAttr(&ListChoices, nullptr))) {
        eSelectionMods::Instance().MarkDirty();
        ApplyTexMod(uniform, false);
    }
    if (m_textureList.size() < 2)
        return;
    // The list may not change while it is described: work on a copy.
    const std::vector<TextureVariants*> records = m_textureList;
    for (TextureVariants* record : records) {
        eTag current;
        // The applied entries are searched anew for each record, so a change made through an
        // earlier property already shows in the later ones.
        for (const eTexModEntry& entry : m_applied)
            if (entry.variants == record) {
                current = entry.tag;
                break;
            }
        const std::string name = IO::SplitPath(record->base, IO::SPLIT_BASE_NAME);
        if (DDA::PropertyTagAttr(name.c_str(), current, DDA::BrowseAttr(&ListChoices, record))) {
            eSelectionMods::Instance().MarkDirty();
            ApplyTexModEntry({1, current, record}, false);
        }
    }
}

void eSkeleton::ListTexModChoices(std::vector<std::string>& choices, const std::string* baseTexture) const
{
    ListTexModChoicesFor(choices, baseTexture);
}

void eSkeleton::ListTexModChoicesFor(std::vector<std::string>& choices, const std::string* baseTexture)
{
    eSelectionMods& mods = eSelectionMods::Instance();
    // The sets are rebuilt before each query, and the reference from Find is used up before
    // another rebuild can come from here.
    mods.Rebuild();
    const eSelectionMods::eSet& set = mods.Find(baseTexture ? *baseTexture : std::string());
    if (set.empty())
        return;
    // The leading empty choice lets the user pick no modifier; it is left out when there is
    // nothing else to choose.
    choices.emplace_back();
    for (const eTag& name : set)
        choices.push_back(name.Str());
}
