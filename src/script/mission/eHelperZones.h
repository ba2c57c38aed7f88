// Zones: the named 2D areas of a mission, circles and convex polygons.
//
// A zone's shape is relative to its position; its area (world coordinates)
// is built on first need and kept, so moving a zone afterwards leaves the
// area where it was. All tests are in x and y. The zones container owns
// every zone it reads, named or not, and frees them all when the scene's
// destruction begins (1013); only zones with a name of their own are in
// the map that Find searches. A zone hears the scene's signals as a mission
// signal listener once it listens to a kind. Main thread only.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "geometry/eBoundingObject.h"
#include "geometry/eBox.h"
#include "geometry/eGeometry2.h"
#include "scene/eSceneSignal.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperPointed.h"

#include <map>
#include <memory>
#include <vector>

class eEntity;
class eGameEntity;
class eLineMesh;
class eSyncer;
namespace Render {
class ePipeline;
}

namespace Helper {

class eZone : public ePointed
{
public:
    enum eType : int { TypeCircle = 0, TypePolygon = 1 };
    static constexpr int32_t KeywordName = 82;
    // A saved game's blocks of the zone's play state.
    static constexpr int32_t KeywordListen = 203;
    static constexpr int32_t KeywordReceived = 204;
    static constexpr int32_t KeywordEntities = 205;
    static constexpr int32_t KeywordRefresh = 206;
    // How often RefreshEntities looks again, in seconds.
    static constexpr float kRefreshPeriod = 0.25f;

    eZone();
    ~eZone() override;

    virtual int GetType() const = 0;
    // The display in the editor: the outline into the batch and, with a
    // pipeline, the name as a label at the position.
    virtual void DrawEditor(Render::ePipeline* context, eLineMesh& lines);
    // A new area in world coordinates (the caller owns it).
    virtual std::unique_ptr<eBoundingArea> CreateArea() const { return nullptr; }

    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;

    // True when the name is already the zone's or now is; false, changing
    // nothing, when another zone has it.
    bool SetName(const eRemapableId& name);
    const eRemapableId& GetName() const { return m_name; }
    // The name the file gave, kept and written back when it was taken, so
    // a load of the save warns the same and makes the same zone.
    const eRemapableId& GetAskedName() const { return m_askedName; }

    // The stored area, built when missing.
    const eBoundingArea& GetArea();
    bool HasArea() const { return m_area != nullptr; }
    bool ContainsEntity(eEntity& entity);
    // The area's point test in the plane.
    bool ContainsPoint(const Vector3& point);
    // At most once per refresh period: the scene's entities inside, in scene order.
    void RefreshEntities();
    const std::vector<SoftLink<eEntity>>& GetEntities() const { return m_entities; }

    // Kinds of signal the zone records (bits OR-ed in); the zone joins the
    // scene's listeners with its area.
    void Listen(uint32_t kinds);
    uint32_t GetListenMask() const { return m_listener.mask; }
    uint32_t GetReceivedMask() const { return m_listener.received; }
    void ClearReceived(uint32_t kinds) { m_listener.received &= ~kinds; }

    // The play state the quant reads: masks, refresh timer, entities.
    void WriteSyncState(eSyncer& syncer) const;
    // The entities a saved game named, found once its load is done.
    void ResolveLoadedEntities();

    bool selected = false;
    bool highlighted = false;

    // A saved game's state blocks, written after the zone's own blocks.
    void SaveState(eSDLWriter& writer) const;

protected:
    // True when the next block was one of the state blocks, now read.
    bool LoadState(eSDLReader& reader);

    Scene::eSignalListener m_listener;
    std::vector<SoftLink<eEntity>> m_entities;
    std::unique_ptr<eBoundingArea> m_area;
    // The area's box, made with it: the cheap first test of a polygon zone.
    Box2 m_box;
    eRemapableId m_name;
    eRemapableId m_askedName;
    eQuantTimer m_refresh;
    bool m_listening = false;
    // Entity ids read from a saved game, remapped, until the load's end.
    std::vector<uint16_t> m_loadedEntities;
    bool m_entitiesLoaded = false;
};

class eZoneCircle : public eZone
{
public:
    static constexpr int32_t KeywordRadius = 90;

    int GetType() const override { return TypeCircle; }
    void DrawEditor(Render::ePipeline* context, eLineMesh& lines) override;
    std::unique_ptr<eBoundingArea> CreateArea() const override;
    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;

    float radius = 150.0f;
};

class eZonePolygonal : public eZone
{
public:
    static constexpr int32_t KeywordPoint = 202;

    int GetType() const override { return TypePolygon; }
    void DrawEditor(Render::ePipeline* context, eLineMesh& lines) override;
    // A circle of radius 1 at the position when the points are not valid.
    std::unique_ptr<eBoundingArea> CreateArea() const override;
    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;

    // Clockwise seen from above (x right, y up) and convex; collinear
    // points pass, fewer than three always do.
    bool IsValid() const;

    std::vector<Vector2> points;
};

// "circle" for 0, "poly" for 1.
const char* ZoneTypeName(int type);

class eZones : public eHelpers
{
public:
    eZones();
    ~eZones() override;

    const char* SectionName() const override { return "zone"; }
    void OnEvent(eEventMessage& message) override;

    eZone* Find(const eRemapableId& name) const;
    // One "zone" section's content, after its keyword.
    void Load(eSDLReader& reader);
    // One "zone" section per zone: the named ones in name order, then the
    // ones without a name of their own in reading order.
    void Save(eSDLWriter& writer);
    // A zone the container owns from now on (tests and the editor).
    eZone* Adopt(eZone* zone);
    // Frees every zone.
    void Clear();
    // Every zone's play state, in the order Save writes them.
    void WriteSyncState(eSyncer& syncer) const;

    const std::map<eRemapableId, eZone*>& Map() const { return m_map; }
    size_t Count() const { return m_owned.size(); }
    // Every zone, in reading order.
    const std::vector<eRefPtr<eZone>>& Owned() const { return m_owned; }

    // The editor view template of zones ("editor/view/zone").
    eViewTemplate& Views() { return m_views; }

private:
    friend class eZone;
    std::map<eRemapableId, eZone*> m_map;
    std::vector<eRefPtr<eZone>> m_owned;
    eViewTemplate m_views;
};

// A circle outline that follows the terrain h above it, at least 15
// segments and at most kMaxGroundCircleSegments.
constexpr int kMaxGroundCircleSegments = 4096;
void DrawGroundCircle(const Vector3& centre, float radius, uint32_t colour, float height, eLineMesh& lines);

// The draw pass's part: every zone into the scene's debug lines, shown in
// the scene's mission-design mode (ed_missionDesign not 0).
void DrawZones(Render::ePipeline* context);

void RegisterZoneKeywords();
void ReleaseZoneKeywords();

} // namespace Helper
