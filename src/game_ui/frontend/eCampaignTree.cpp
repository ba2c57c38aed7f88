/*
 * Keeps the campaign tree under a nameless top node and a plain pointer to the mission being
 * played. The scene's carry-over asks through CurrentMission, which turns that pointer into a path
 * and the mission before it.
 */
#include "game_ui/frontend/eCampaignTree.h"

#include "scene/battle/eCarryOver.h"

#include <algorithm>

namespace GameControl {

namespace {

// Not owning: it must be cleared or changed before its node is destroyed.
eCampaignNode* g_current = nullptr;

std::unique_ptr<eCampaignNode>& Top()
{
    static std::unique_ptr<eCampaignNode> top = std::make_unique<eCampaignNode>(std::string());
    return top;
}

bool CurrentMission(Scene::eMissionLocation& location)
{
    const eCampaignNode* node = g_current;
    if (!node)
        return false;
    location = Scene::eMissionLocation();
    location.path = node->GetPath();
    const eCampaignNode* parent = node->GetParent();
    // A node directly under the top counts as having no parent, and no previous mission is looked
    // up for it.
    location.hasParent = parent && parent != Top().get();
    if (!location.hasParent)
        return true;
    const auto& siblings = parent->Children();
    const auto at = std::find_if(siblings.begin(), siblings.end(),
                                 [node](const std::unique_ptr<eCampaignNode>& child) { return child.get() == node; });
    // With siblings a, b, c and c current, b is reported; for a, the previous fields stay as
    // default-made.
    if (at != siblings.end() && at != siblings.begin()) {
        location.previousPath = (*(at - 1))->GetPath();
        location.previousName = (*(at - 1))->GetName();
    }
    return true;
}

} // namespace

eCampaignNode& eCampaignNode::AddChild(const std::string& name)
{
    // The vector holds pointers, so the returned reference stays valid when later children make it
    // grow.
    m_children.push_back(std::make_unique<eCampaignNode>(name, this));
    return *m_children.back();
}

eCampaignNode* eCampaignNode::FindChild(const std::string& name) const
{
    for (const std::unique_ptr<eCampaignNode>& child : m_children)
        if (child->GetName() == name)
            return child.get();
    return nullptr;
}

std::string eCampaignNode::GetPath() const
{
    if (!m_parent)
        return std::string();
    // A node "m1" under "north" gives "north/m1/"; the top ends the recursion with an empty
    // string.
    return m_parent->GetPath() + m_name + "/";
}

eCampaignNode& CampaignTree()
{
    return *Top();
}

eCampaignNode* GetCurrentMission()
{
    return g_current;
}

void SetCurrentMission(eCampaignNode* node)
{
    g_current = node;
}

void ConnectCampaignTree()
{
    Scene::CarryOverServices().currentMission = &CurrentMission;
}

void DisconnectCampaignTree()
{
    Scene::CarryOverServices().currentMission = nullptr;
    // Cleared before the old tree is destroyed, since it points into it.
    g_current = nullptr;
    Top() = std::make_unique<eCampaignNode>(std::string());
}

} // namespace GameControl
