// The group panels: a row or column of small unit panels, one per member of
// a list of units, that turn clicks on members into selection changes,
// camera jumps, squad changes and crew-place changes. "panel_squad" shows
// the active soldier's squad, "panel_crew" the soldiers seated in the
// active vehicle (at most 8), "panel_squads" every squad and lone unit of
// the local player sorted by class, eight at a time with scrolling, with
// group numbers and damage-coloured marks for the other members.
//
// Members are kept as actor ids, resolved at each use: a unit that went
// away names nothing, and its panel or click is skipped. Children are
// rebuilt only when the member list changes. Main thread.
#pragma once

#include "gui/eFXDialog.h"
#include "game_ui/hud/panels/ePanelActor.h"

#include <cstdint>
#include <vector>

class eButton;
class ePicturebutton;

namespace GameControl {

class ePanelGroup : public ePanelActor
{
public:
    static constexpr int32_t kEventSelectionChanged = 1026;
    static constexpr int kFollowTimer = 1;
    static constexpr int kFollowMs = 300;
    static constexpr int32_t kCommandClick = 3;
    static constexpr int32_t kCommandDoubleClick = 4;

    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnActorChanged(bool changed) override;
    void Refresh() override { Follow(); }

    // --- Added after those of ePanelActor, in this order.
    // Null when there is no list (or it would be empty).
    virtual const std::vector<uint16_t>* GetMemberIds() = 0;
    virtual ePanelActor* CreateMemberPanel(eActor* actor);
    virtual void UpdateMemberPanel(ePanelActor* panel, eActor* actor);
    virtual void OnMemberClick(uint16_t id) { (void)id; }
    virtual void OnMemberDoubleClick(uint16_t id) { (void)id; }
    virtual int GetMemberSizeMode() const { return ModeSmall; }
    virtual Point2i GetMemberStep() const;
    virtual std::string GetRoleIconPath(eActor* actor) { (void)actor; return std::string(); }

    void Follow();
    eActor* FindMember(uint16_t id);
    void SelectMember(uint16_t id, bool lookAt);
    const std::vector<uint16_t>& MemberIds() const { return m_memberIds; }
    // The member panel of an id, or null.
    ePanelActor* MemberPanel(uint16_t id);

protected:
    std::vector<uint16_t> m_memberIds;
};

class ePanelCrew : public ePanelGroup
{
public:
    static constexpr size_t kMaxCrew = 8;
    const char* GetClassName() const override { return "GameControl::ePanelCrew"; }
    void OnActorChanged(bool changed) override;
    const std::vector<uint16_t>* GetMemberIds() override;
    void OnMemberClick(uint16_t id) override;
    std::string GetRoleIconPath(eActor* actor) override;
};

class ePanelSquad : public ePanelGroup
{
public:
    const char* GetClassName() const override { return "GameControl::ePanelSquad"; }
    void OnActorChanged(bool changed) override;
    const std::vector<uint16_t>* GetMemberIds() override;
    void OnMemberClick(uint16_t id) override { SelectMember(id, false); }
    std::string GetRoleIconPath(eActor* actor) override;
};

class ePanelSquads : public eFXDialog<ePanelGroup>
{
public:
    static constexpr int kVisible = 8;
    static constexpr int32_t kCommandScrollUp = 5;
    static constexpr int32_t kCommandScrollDown = 6;
    static constexpr int32_t kEventSceneDestroyed = 1010;

    const char* GetClassName() const override { return "GameControl::ePanelSquads"; }
    void Describe() override;
    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnPaint(GUI::ePaintContext& context) override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnMouseWheel(int steps) override;
    void Detach() override;
    void OnActorChanged(bool changed) override;

    const std::vector<uint16_t>* GetMemberIds() override;
    ePanelActor* CreateMemberPanel(eActor* actor) override;
    void UpdateMemberPanel(ePanelActor* panel, eActor* actor) override;
    void OnMemberClick(uint16_t id) override;
    void OnMemberDoubleClick(uint16_t id) override;
    int GetMemberSizeMode() const override { return ModeMedium; }
    Point2i GetMemberStep() const override;

    static int GetClassWeight(const eActor& unit);
    static eActor* PickRepresentative(const std::vector<eActor*>& members);
    // The damage colour of a mark (d = 1 - health / maximum).
    static uint32_t DamageColour(const eActor& unit);
    struct eMark
    {
        Point2i position;
        int picture = 0;
        uint32_t colour = 0;
    };
    // The marks beside an entry: none unless two units qualify.
    static std::vector<eMark> MemberMarks(eActor& unit, const eIntRect& entry);

    int FirstVisible() const { return m_first; }
    int BottomMargin() const { return m_bottomMargin; }
    ePicturebutton* ScrollUp() const { return m_up; }
    ePicturebutton* ScrollDown() const { return m_down; }
    bool IsEmpty() const { return m_memberIds.empty(); }
    // The ids in display order, as the last layout placed them.
    const std::vector<uint16_t>& Ids() const { return m_memberIds; }

private:
    void Layout();
    ePicturebutton* m_up = nullptr;
    ePicturebutton* m_down = nullptr;
    int m_first = 0;
    int m_bottomMargin = 200;
    eSprite* m_addCursor = nullptr;
};

void RegisterGroupPanels();
void ReleaseGroupPanels();

} // namespace GameControl
