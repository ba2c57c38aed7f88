// The campaign tree: campaigns and their missions as nodes with a name, a
// parent and ordered children, and the mission being played. A node's path
// is the names from the top down, each followed by '/'; it names the
// carry-over file of a mission, which the scene reads through the hook this
// module installs. The tree owns its nodes. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace GameControl {

class eCampaignNode
{
public:
    explicit eCampaignNode(std::string name, eCampaignNode* parent = nullptr)
        : m_name(std::move(name)), m_parent(parent) {}

    eCampaignNode& AddChild(const std::string& name);
    const std::string& GetName() const { return m_name; }
    eCampaignNode* GetParent() const { return m_parent; }
    const std::vector<std::unique_ptr<eCampaignNode>>& Children() const { return m_children; }
    eCampaignNode* FindChild(const std::string& name) const;
    std::string GetPath() const;

private:
    std::string m_name;
    eCampaignNode* m_parent;
    std::vector<std::unique_ptr<eCampaignNode>> m_children;
};

// The top node (no name, not part of any path).
eCampaignNode& CampaignTree();
// Null while no campaign mission is played.
eCampaignNode* GetCurrentMission();
void SetCurrentMission(eCampaignNode* node);

// The scene's carry-over learns the current mission from here.
void ConnectCampaignTree();
void DisconnectCampaignTree();

} // namespace GameControl
