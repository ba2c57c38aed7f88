// Selection sets: ordered, duplicate-free lists of soft links to scene
// entities behind the interface of eGameControlServices.h.
//
// Select adds or removes one entity (false when nothing changed) and runs
// the change hook; CanSelect is the rule of the box and point selections
// (the flag bits below); a destroyed entity's link reads null and the next
// Update (each quant, event 1023) drops it; event 1013 empties the set.
// Notifications (Notify: event 1028, 1026 for the unit selection) can be
// switched off around a batch of changes and sent once after it. Main
// thread only.
#pragma once

#include "core/eEventable.h"
#include "core/eSoftLink.h"
#include "units/actor/eGameControlServices.h"

#include <cstdint>
#include <vector>

class eEntity;
class eGameEntity;
class eActor;
struct Matrix34;

namespace SceneEditor {

enum eSelectFlag : uint32_t {
    SelectKind1 = 0x1,
    SelectKind2 = 0x2,
    SelectKind0Fog = 0x4,
    SelectWithSelectFlag = 0x8,
    SelectWithoutSelectFlag = 0x10,
    SelectByPlayer = 0x40,
    SelectInvertLandscape = 0x80,
    SelectAnyGameEntity = 0x200,
    SelectStructureOwner = 0x400,
};

// A screen box in normalised coordinates with depth: min and max corners.
struct eScreenBox
{
    Vector3 min;
    Vector3 max;
};

template <class T, class L>
class eSelectionTemplate
{
public:
    virtual ~eSelectionTemplate() = default;

protected:
    std::vector<L> m_members;
};

template <class T, class L>
class eSelection : public eSelectionTemplate<T, L>, public eSelectionAbstract
{
public:
    size_t GetCount() const override { return this->m_members.size(); }
    void Clear() override { this->m_members.clear(); }

protected:
    T m_lastChanged = nullptr;
};

class eSelectionEntity : public eSelection<eEntity*, SoftLink<eEntity>>, public eEventable
{
public:
    eSelectionEntity();
    ~eSelectionEntity() override;

    bool Select(eEntity* entity, bool on);
    bool Contains(const eEntity* entity) const;
    bool SelectEntity(eEntity* entity, bool on, uint32_t flags);
    virtual bool CanSelect(eEntity* entity, uint32_t flags) const;
    void CollectInBox(std::vector<eEntity*>& out, const eScreenBox& box, uint32_t flags) const;
    void SelectInBox(const eScreenBox& box, uint32_t flags);
    void SelectAt(float x, float y, uint32_t flags);

    // eSelectionAbstract
    void Paint(Render::ePipeline* context) override;
    void Clear() override;
    void DeleteSelected() override;
    void SetTransform(size_t index, int flag) override;
    Vector3 GetPosition(size_t index) const override;
    void Rotate(size_t index, float angle) override;
    SoftLinkable* GetLinkable(size_t index) const override;
    eEntity* Get(size_t index) const override;
    eGameEntity* GetGameEntity(size_t index) const override;
    eActor* GetActor(size_t index) const override;
    void SelectObject(eEntity* object, bool on) override;
    void Update() override;

    void OnEvent(eEventMessage& message) override;

    void SetNotifications(bool on) { m_notify = on; }
    bool NotificationsOn() const { return m_notify; }
    bool IsChanged() const { return m_changed; }
    void SetPurgePending() { m_purge = true; }
    // The placements SetTransform takes, by index (not owned; null: identity).
    void SetStoredTransforms(const std::vector<Matrix34>* transforms) { m_transforms = transforms; }

    static constexpr int32_t kEventChanged = 1028;

protected:
    virtual void OnChanged(bool on);
    virtual void Notify();
    // The base purge of Update: gone, hidden or filtered-out entities.
    void Purge();

    const std::vector<Matrix34>* m_transforms = nullptr;
    bool m_changed = false;
    bool m_notify = true;
    bool m_purge = false;
};

// The entity a passenger or crew member stands for: its carriers upward
// until one that is not placed or is placed with link kind 5.
eGameEntity* TopCarrier(eGameEntity* entity);
// The normalised screen point of a world point through the scene camera.
Vector3 ProjectToScreen(const Vector3& world);
// The mouse ray of a normalised screen point: the scene camera's
// unprojection at depth 0 and 1.
void ScreenRay(float x, float y, Vector3& start, Vector3& end);

} // namespace SceneEditor
