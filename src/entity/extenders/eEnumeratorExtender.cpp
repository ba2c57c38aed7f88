/*
 * Gives units a number from a named group and shows it as digit textures on their "enumerator"
 * bones. A group lists the numbers still free: Allocate and Claim take one out, Release puts it
 * back, and creating or destroying a scene refills the lists. On refresh an extender resolves its
 * group, claims or draws its number and paints it; on destruction it may hand the number back.
 * Edits through Describe repeat these steps for a spawned owner. The groups live in one shared
 * registry, which must be loaded before extenders refresh, or they get no number.
 */
#include "entity/extenders/eEnumeratorExtender.h"

#include "animation/eBone.h"
#include "animation/eView.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eTextHelpers.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/extenders/eLookExtenders.h"
#include "entity/eSkeleton.h"
#include "io/eResourceName.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"

#include <algorithm>

namespace Entity {

namespace {

constexpr const char* kFile = "/set/enumerator.set";

void ListGroups(DDA::eBrowseItems& list, void*, int)
{
    eEnumeratorGroups& groups = EnumeratorGroups();
    for (size_t i = 0; i < groups.Size(); ++i)
        list.AddString(groups.Item(i)->name.Str());
}

} // namespace

// ---- groups

void eEnumeratorGroup::Describe()
{
    Vector2 range{float(first), float(last)};
    // A text load writes the pair without reporting it: take it back either way.
    DDA::PropertyVec2("range", range);
    // The casts cut fractions off, so 3.9 becomes 3. The free list still reflects the old range
    // until Reset runs.
    first = int32_t(range.x);
    last = int32_t(range.y);
}

// Rebuilds the free list from the range, both ends included: 3 to 6 gives four numbers, and a last
// below first gives none. Numbers handed out earlier count as free again.
void eEnumeratorGroup::Reset()
{
    freeNumbers.clear();
    // The 64-bit counter lets the loop end even when last is the largest int32_t, where a 32-bit
    // one would overflow.
    for (int64_t n = first; n <= last; ++n)
        freeNumbers.push_back(int32_t(n));
}

int32_t eEnumeratorGroup::Allocate()
{
    if (freeNumbers.empty()) {
        Core::LogWarning("eEntityEnumeratorGroup", 43, "Can't allocate number in entity enumerator");
        return -1;
    }
    // The mask keeps the low 24 bits, so the remainder is a valid index. With five free numbers a
    // masked draw of 7 picks index 2, the third. The empty check above also prevents a division by
    // zero.
    const size_t index = (XRnd::Draw("rnd:e.eng.alloc") & 0xFFFFFFu) % freeNumbers.size();
    const int32_t n = freeNumbers[index];
    freeNumbers.erase(freeNumbers.begin() + std::ptrdiff_t(index));
    return n;
}

// Takes one particular number, such as one read from text. On false, because it is out of range or
// already taken, the list is unchanged.
bool eEnumeratorGroup::Claim(int32_t n)
{
    if (n < first || n > last)
        return false;
    const auto at = std::find(freeNumbers.begin(), freeNumbers.end(), n);
    if (at == freeNumbers.end())
        return false;
    freeNumbers.erase(at);
    return true;
}

void eEnumeratorGroup::Release(int32_t n)
{
    // A second release of one number would hand it to two units.
    if (n < first || n > last || std::find(freeNumbers.begin(), freeNumbers.end(), n) != freeNumbers.end())
        return;
    // The list need not stay sorted: Allocate picks by random index and Claim searches it.
    freeNumbers.push_back(n);
}

eEnumeratorGroups::eEnumeratorGroups()
{
    options |= DescribeItems | NamedItems;
    Subscribe(kEventSceneCreated);
    Subscribe(kEventSceneDestroyed);
}

eEnumeratorGroups::~eEnumeratorGroups()
{
    Clear();
}

void eEnumeratorGroups::Load()
{
    Clear();
    eEnumeratorGroup* fallback = new eEnumeratorGroup();
    // Added before the file is looked for, so a group exists even when there is no file.
    Append(fallback);
    if (eSDLReader::FileExists(kFile)) {
        eSDLReader reader(kFile, "enumerator_groups");
        DDA::Load(*this, reader);
    }
    // Must come after reading, since the free lists are built from the ranges just loaded.
    ResetAll();
}

void eEnumeratorGroups::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneCreated || message.id == kEventSceneDestroyed)
        ResetAll();
}

eEnumeratorGroup* eEnumeratorGroups::Find(const eTag& name) const
{
    for (size_t i = 0; i < Size(); ++i)
        if (Item(i)->name == name)
            return Item(i);
    return nullptr;
}

void eEnumeratorGroups::ResetAll()
{
    for (size_t i = 0; i < Size(); ++i)
        Item(i)->Reset();
}

eEnumeratorGroups& EnumeratorGroups()
{
    static eEnumeratorGroups groups;
    return groups;
}

void LoadEnumeratorGroups()
{
    EnumeratorGroups().Load();
}

// Empties the registry but leaves the static object in place; a later lookup finds no group and
// the extender's number becomes -1.
void ReleaseEnumeratorGroups()
{
    EnumeratorGroups().Clear();
}

// ---- the extender

eEnumeratorExtender::eEnumeratorExtender()
{
    m_flags |= (1u << 0) | FlagSaved | FlagDescribed | FlagReflectedText | (1u << 6);
}

eResource* eEnumeratorExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    // The number is not copied, as two extenders would otherwise hold the same one.
    if (const eEnumeratorExtender* from = dynamic_cast<const eEnumeratorExtender*>(&source)) {
        m_enabled = from->m_enabled;
        m_groupName = from->m_groupName;
        m_digitFolder = from->m_digitFolder;
    }
    return this;
}

eEnumeratorGroup* eEnumeratorExtender::GetGroup() const
{
    return EnumeratorGroups().Find(eTag(m_groupName));
}

void eEnumeratorExtender::OnEvent(const eEntityEvent& event)
{
    if (event.event == eGameEntity::EventRefresh) {
        // The order matters: binding may change the group name that AssignNumber looks up, and
        // Draw shows the number it settled on.
        BindGroup();
        AssignNumber();
        Draw();
    } else if (event.event == eGameEntity::EventDestroyed) {
        bool (*idRelease)(const eGameEntity&) = GameEntityServices().actorIdRelease;
        // Without the hook, or when it returns false, the number stays taken until the groups are
        // next reset.
        if (m_owner && m_number >= 0 && idRelease && idRelease(*m_owner))
            if (eEnumeratorGroup* group = GetGroup())
                group->Release(m_number);
    }
}

void eEnumeratorExtender::BindGroup()
{
    if (GetGroup())
        return;
    Core::LogWarning("eEntityEnumerator", 102,
                     Core::format("Enumerator : group \"%1%\" not found for %2%") % m_groupName %
                         eEntity::GetDebugName(m_owner));
    // With the name cleared, later lookups go to the default group.
    m_groupName.clear();
}

void eEnumeratorExtender::AssignNumber()
{
    eEnumeratorGroup* group = GetGroup();
    if (!group) {
        // Neither the named group nor the default one: no number to show.
        m_number = -1;
        return;
    }
    // A number already set is kept if the group still has it free; otherwise another is drawn.
    // Running out leaves -1, which Draw hides.
    if (m_number >= 0) {
        if (group->Claim(m_number))
            return;
        Core::LogWarning("eEntityEnumerator", 122,
                         Core::format("Enumerator : invalid number %1%, reallocating for %2%") % m_number %
                             eEntity::GetDebugName(m_owner));
    }
    m_number = group->Allocate();
}

std::string eEnumeratorExtender::DigitTexture(const std::string& folder, char digit)
{
    std::string path = kTextureFolder + folder;
    if (path.back() != '/')
        path += '/';
    path += digit;
    return path;
}

void eEnumeratorExtender::Draw()
{
    if (!m_owner)
        return;
    std::vector<eBone*> bones;
    CollectBonesByPrefix(m_owner->GetSkeleton(), "enumerator", bones);
    if (bones.empty()) {
        Core::LogWarning("eEntityEnumerator", 138,
                         Core::format("Enumerator : can't find \"enumerator\" bones for %1%") %
                             eEntity::GetDebugName(m_owner));
        return;
    }
    // The folder comes from text and the editor: it may not climb out of the textures.
    std::string folder = m_digitFolder;
    if (!IO::IsInsideFolder(folder)) {
        Core::LogWarning("eEntityEnumerator", __LINE__,
                         Core::format("Enumerator : digit folder \"%1%\" leaves the texture folder in %2%") % folder %
                             eEntity::GetDebugName(m_owner));
        // Only the local copy is cleared: the digits then come straight from the texture folder,
        // while the setting keeps its text.
        folder.clear();
    }
    const std::string text = Core::IntToText(m_number);
    for (eBone* bone : bones) {
        if (bone->GetViews().empty()) {
            Core::LogWarning("eEntityEnumerator", 147,
                             Core::format("Enumerator : no views in \"%1%\" bone for %2%") % bone->GetNameTag() %
                                 eEntity::GetDebugName(m_owner));
            continue;
        }
        // A hidden bone skips the texture work below, so turning the number on again needs another
        // Draw.
        const bool shown = m_number >= 0 && m_enabled;
        bone->SetVisibilityRecursive(shown);
        if (!shown)
            continue;
        eView* view = bone->GetViews().front().view;
        ePolyView* poly = view && view->GetType() == eView::TypePoly ? dynamic_cast<ePolyView*>(view) : nullptr;
        eMultiMesh* mesh = poly ? poly->GetMesh() : nullptr;
        if (!mesh)
            continue;
        const bool pooled = mesh->HasFlag(eMultiMesh::FlagPooled);
        // The mesh leaves the pool before its materials change and is added again afterwards with
        // a fresh context.
        if (pooled)
            eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeRemove, eGroupMesh::eContext());
        std::vector<eMultiMesh::eSubMesh>& subMeshes = mesh->GetSubMeshes();
        for (size_t k = 0; k < subMeshes.size(); ++k) {
            // Submesh 0 is the ones digit, and places beyond the text are padded with zeros. For
            // 47 on three submeshes, k = 0, 1, 2 give '7', '4', '0'. With fewer submeshes than
            // digits the leading digits are not shown.
            const char digit = k < text.size() ? text[text.size() - 1 - k] : '0';
            if (Render::eMaterial* material = subMeshes[k].material) {
                Render::SetMaterialTexture(*material, 0, DigitTexture(folder, digit));
                Render::PreloadMaterial(*material);
            }
        }
        mesh->MarkChanged();
        if (pooled)
            eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, eGroupMesh::PoolContext(*poly));
        poly->Invalidate();
    }
}

void eEnumeratorExtender::Describe()
{
    // The values before the edit are kept to tell what changed, and to give the old number back to
    // the group it came from.
    const bool enabled = m_enabled;
    const std::string groupName = m_groupName;
    const int32_t number = m_number;
    const std::string folder = m_digitFolder;
    DDA::PropertyBool("", m_enabled);
    DDA::PropertyStringAttr("group", m_groupName, DDA::BrowseAttrText(&ListGroups, nullptr));
    int value = m_number;
    DDA::PropertyInt("number", value);
    m_number = value;
    DDA::PropertyString("digit_folder", m_digitFolder);
    // A text load ahead of the first refresh only takes the values: the
    // refresh binds the group and claims the number.
    if (!m_owner || !m_owner->IsSpawned())
        return;
    if (m_groupName != groupName) {
        const std::string chosen = m_groupName;
        // GetGroup looks up by m_groupName, so the old name is put back briefly to release the
        // number into the old group. AssignNumber then tries the current number in the new group,
        // which also covers an edit that changed both.
        m_groupName = groupName;
        if (number >= 0)
            if (eEnumeratorGroup* group = GetGroup())
                group->Release(number);
        m_groupName = chosen;
        BindGroup();
        AssignNumber();
        Draw();
    } else if (m_number != number) {
        // The old number is freed first, so it is among the candidates if the requested one is
        // refused and AssignNumber draws another.
        if (number >= 0)
            if (eEnumeratorGroup* group = GetGroup())
                group->Release(number);
        AssignNumber();
        Draw();
    } else if (m_enabled != enabled || m_digitFolder != folder) {
        Draw();
    }
}

} // namespace Entity
