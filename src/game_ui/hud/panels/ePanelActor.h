// The base of every HUD panel that shows one unit (the human and vehicle
// panels and the group panels built from them): the unit as a soft link,
// three size modes of fixed pixel sizes, a 250 ms throttle after each unit
// change, and the unit queries the panels share (icon paths, tint, whether
// the player may command the unit). eIconButton is the small picture
// button of the medium mode. Scene destruction (event 1013) clears every
// panel, so none keeps a unit of a scene that goes away. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "gui/eButton.h"

#include <cstdint>
#include <string>

class eActor;
class eTag;
class eSprite;

namespace GameControl {

class ePanelActor : public eDialog
{
public:
    enum eSizeMode : int { ModeNone = 0, ModeLarge = 1, ModeMedium = 2, ModeSmall = 3 };
    enum eIconKind : int { IconUnit = 2, IconSquad = 3 };
    static constexpr int32_t kEventSceneDestroying = 1013;
    static constexpr double kRefreshAfterMs = 250.0;

    void OnEvent(eEventMessage& message) override;
    void OnCreate() override;
    void OnPaint(GUI::ePaintContext& context) override;

    // --- Added after those of eDialog, in this order.
    virtual void OnActorChanged(bool changed) { (void)changed; }
    virtual void BuildChildren() {}
    virtual void Refresh() {}

    void SetSizeMode(int mode);
    int GetSizeMode() const { return m_sizeMode; }
    static Point2i GetSizeForMode(int mode);
    void SetActor(eActor* actor);
    eActor* GetActor() const;
    // Refresh once more than 250 ms passed since the last SetActor.
    void RefreshIfDue();
    // The same, but a call inside the synchronised quant (a hit tells the
    // panel at once) waits for the next paint.
    void RefreshIfDueOutsideQuant();
    void SetCursorPicture(eSprite* cursor) { m_cursor = cursor; }
    eSprite* GetCursorPicture() const { return m_cursor; }
    eDialog* GetMainChild() const { return m_main; }

    // The unit's kind tags: its own tags and those of its kind's description.
    static bool HasUnitTag(const eActor& actor, const char* tag);
    static bool HasUnitTag(const eActor& actor, const eTag& tag);
    static uint32_t GetUnitTint(const eActor* actor);
    static bool IsControllableUnit(const eActor* actor);
    static std::string GetUnitIconPath(const eActor* actor, int kind);
    // The squad icon index of a soldier's weapon role (6 to 12).
    static int GetWeaponRole(const eActor& soldier);
    static const char* SquadIconName(int index);

protected:
    int m_sizeMode = ModeNone;
    SoftLink<eActor> m_actor;
    int64_t m_actorSetTime = 0;
    eDialog* m_main = nullptr;
    eSprite* m_cursor = nullptr;
    bool m_refreshPending = false;
};

namespace PanelActor {

class eIconButton : public ePictureStatebutton
{
public:
    static constexpr int32_t kNotifyWheelBack = 4;
    static constexpr int32_t kNotifyWheelForward = 5;
    void OnMouseWheel(int steps) override;
    bool ApplyCursor() override;
    eSprite* cursor = nullptr; // not owned: the panel that hands it down keeps it
};

eIconButton* CreateIconButton(eDialog* parent, eSprite* cursor);

} // namespace PanelActor

} // namespace GameControl
