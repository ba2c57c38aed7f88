/*
 * Puts the views of a skin prototype's skeleton onto a human's bones. ApplySkin settles the skin
 * name, looks up the prototype and hands both root bones to TransferSkinViews, which recurses
 * through the two trees and swaps views bone by bone. Only after the whole tree is done does it
 * update the texture mods, notify the views and send the marker refresh.
 */
#include "ai/humans/eHumanSkin.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBreeds.h"
#include "animation/eBone.h"
#include "animation/eView.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "entity/eEntityRaw.h"
#include "entity/eSkeleton.h"

#include <algorithm>
#include <vector>

namespace Human {

void TransferSkinViews(eBone& target, const eBone& skin)
{
    for (eBone* child : target.GetChildren()) {
        if (!child)
            continue;
        const auto& others = skin.GetChildren();
        const auto match = std::find_if(others.begin(), others.end(), [child](const eBone* other) {
            return other && other->GetNameTag() == child->GetNameTag();
        });
        if (match != others.end())
            TransferSkinViews(*child, **match);
    }
    // Filled only once the children are done: every call has its own.
    std::vector<eTag> names;
    for (const eBone::eViewEntry& own : target.GetViews()) {
        if (!own.view)
            continue;
        const eTag& name = own.view->GetName();
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        for (const eBone::eViewEntry& theirs : skin.GetViews())
            if (theirs.view && theirs.view->GetName() == name) {
                // The list holds copies of the names, which must outlive the target's own views
                // released below.
                names.push_back(name);
                break;
            }
    }
    if (names.empty())
        return;
    auto named = [&names](const eView* view) {
        return view && std::find(names.begin(), names.end(), view->GetName()) != names.end();
    };
    std::vector<eBone::eViewEntry>& views = target.GetViews();
    // Slots are emptied here, not erased, so the loop stays valid; the list is compacted after it.
    for (eBone::eViewEntry& entry : views) {
        if (!named(entry.view))
            continue;
        eView* view = entry.view;
        entry.view = nullptr;
        if (view->GetOwner()) {
            view->SetOwner(nullptr);
            view->OnOwnerChanged();
        }
        view->Release();
    }
    target.CompactViews();
    for (const eBone::eViewEntry& theirs : skin.GetViews()) {
        if (!named(theirs.view))
            continue;
        eView* view = static_cast<eView*>(theirs.view->Acquire(eResource::AcquireCopy));
        target.AttachView(view, theirs.level, theirs.fallback);
    }
}

} // namespace Human

void eHuman::ApplySkin(const std::string& name)
{
    m_skin = name;
    // An empty request is stored as the breed's skin name. The name stays in m_skin even when the
    // lookup below fails.
    if (m_skin.empty() && GetBreed())
        m_skin = GetBreed()->GetSkin();
    eEntity* prototype = m_skin.empty() ? nullptr : Entity::FindRawEntity(m_skin);
    if (!prototype || !prototype->GetSkeleton()) {
        Core::LogWarning("eHumanSkin", 85,
                         Core::format("Undefined skin \"%1%\" for breed \"%2%\"") % m_skin % GetBreedName().Str());
        return;
    }
    eSkeleton* skeleton = GetSkeleton();
    // With one shared skeleton the transfer would release views from the very list it copies from.
    if (!skeleton || prototype->GetSkeleton() == skeleton)
        return;
    Human::TransferSkinViews(*skeleton, *prototype->GetSkeleton());
    skeleton->UpdateTexMods(0);
    skeleton->UpdateTexMods(1);
    skeleton->NotifyViews();
    SendMessage(MsgRefreshMarker, 0, 0);
}
