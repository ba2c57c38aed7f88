// The placement ghosts of mine and fortification work: one preview record
// per order or mine field, shown until the pieces are placed. A record
// keyed by an order follows that order itself (a report record on it): an
// order that ends, or is destroyed without ending, takes its ghost along,
// so an order made later at the same address never finds it. A field's
// ghost goes with the field; a scene reset empties the map. Main thread.
#pragma once

#include "game_ui/control/ePlayerActions.h"
#include "geometry/eBoundingAreas.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class eOrder;
namespace Render {
class ePipeline;
}
namespace Helper::Mining {
class eLayingField;
}

namespace Interface::Action {

// Replaces the record held for the key.
void AttachGhost(const void* key, std::unique_ptr<ePreview> record);
void AttachOrderGhost(eOrder& order, std::unique_ptr<ePreview> record);
void DetachGhost(const void* key);
// Removes each point the test calls placed, the count dropping by one a
// point (never below 0).
void ConsumeGhost(const void* key, const std::function<bool(const Vector3&)>& placed);
// Null when the key has no live ghost.
const ePreview* FindGhost(const void* key);
size_t GhostCount();
void ClearGhosts();
// Ends the hooks the fields call on their way out.
void InstallGhostHooks();
void RemoveGhostHooks();

// A ghost key an object embeds: its ghost goes with it.
class eGhostHandle
{
public:
    eGhostHandle() = default;
    eGhostHandle(const eGhostHandle&) = delete;
    eGhostHandle& operator=(const eGhostHandle&) = delete;
    ~eGhostHandle();
    void Attach(std::unique_ptr<ePreview> record);
    void Release();
};

// Draws the record's model at its points (at most count of them when count
// is above 0), turned by its angle; false without a model or points. The
// model is made anew when the record names another definition.
bool DrawPreview(ePreview& record, Render::ePipeline* context);
// Every record of the map, see-through, in one pass.
void DrawGhosts(Render::ePipeline* context);
// The see-through pass of previews and ghosts, back to opaque when it ends.
class eGhostPass
{
public:
    eGhostPass();
    ~eGhostPass();
    eGhostPass(const eGhostPass&) = delete;
    eGhostPass& operator=(const eGhostPass&) = delete;
    static constexpr uint8_t kAlpha = 192;
    // The renderer's "light" blend (eMaterial::BlendAdd).
    static constexpr int kBlendMode = 4;

private:
    uint8_t m_alpha;
    int m_blend;
    uint32_t m_pass;
};

// name + "_vis" when such an entity definition exists, else the name.
std::string GhostName(const std::string& name);
// Before a line's orders or ghosts: a plain click lays from the doer to the
// click; with "ShowCount" the line is cut to the pieces the squad carries.
void AdjustDrag(const eGeneric& action, const std::vector<eActor*>& units, eTarget& target, eActor& doer,
                uint8_t modifiers);
// The area a line lays over: centred between its two points, along the line
// (east for a line of no length) with 5 wu more at each end, as wide as two
// anti-personnel steps (kind 1) or one anti-tank step (kind 2).
eBoundingObb2 FieldArea(const eTarget& target, int kind);
// The laying field of a line, kind 1 (anti-personnel) or 2, over its
// FieldArea. The caller holds the reference.
Helper::Mining::eLayingField* MakeField(const eTarget& target, const eActor& doer, const eTags& stuffTags);

} // namespace Interface::Action
