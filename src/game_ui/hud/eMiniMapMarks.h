// The marks both maps draw: "/interface/scene/minimap/minimap.set" (views
// by tag or by actor property, and the five relation colours), the list of
// marks collected from the scene and the refresh deadlines of the maps.
//
// A view's sprite is owned by the settings and released on the next read.
// A mark points at its view; the list is rebuilt at most every 0.15 s and
// emptied when the scene goes, never saved. The refresh deadlines are the
// interface's own: their random start draws from the local generator, so
// a screen refresh never moves the synchronised sequence. Main thread.
#pragma once

#include "core/eTag.h"
#include "geometry/eMatrix.h"

#include <cstdint>
#include <string>
#include <vector>

class eActor;
class eGameEntity;
class eSprite;
class eSDLReader;

namespace GameControl {

struct eMiniMapView
{
    eSprite* image = nullptr;
    float scale = 1.0f;
    eTag tags;
    eTag props;
    uint32_t colour = 0xFFFFFFFFu;
};

struct eMiniMapColours
{
    uint32_t neutral = 0xFFFFFFFFu, enemy = 0xFFFFFFFFu, ally = 0xFFFFFFFFu, self = 0xFFFFFFFFu,
             coopAlly = 0xFFFFFFFFu;
};

struct eMiniMapMark
{
    const eMiniMapView* view = nullptr;
    uint32_t colour = 0xFFFFFFFFu;
    Matrix34 placement;
};

class eMiniMapSettings
{
public:
    static constexpr const char* kFile = "/interface/scene/minimap/minimap.set";

    eMiniMapSettings() = default;
    ~eMiniMapSettings();
    eMiniMapSettings(const eMiniMapSettings&) = delete;
    eMiniMapSettings& operator=(const eMiniMapSettings&) = delete;

    // Clears the views and colours, then reads the file when it exists.
    void Read(const std::string& path = kFile);
    void Read(eSDLReader& reader);
    void Clear();

    // The view of an actor (by props, unless it carries "no_minimap_view")
    // or of any other game entity (by tags); null for none.
    const eMiniMapView* ViewOfActor(const eActor& actor) const;
    const eMiniMapView* ViewOfEntity(const eGameEntity& entity) const;
    // The colour of an actor's mark for the viewing player.
    uint32_t ColourOfActor(const eActor& actor, int player) const;

    const std::vector<eMiniMapView>& Views() const { return m_views; }
    const eMiniMapColours& Colours() const { return m_colours; }

private:
    std::vector<eMiniMapView> m_views;
    eMiniMapColours m_colours;
};

// A mark's placement: the view's scale, the heading turned a quarter on,
// the world x and y.
Matrix34 MarkPlacement(float scale, const Vector2& heading, const Vector2& position);
// The marks of the scene's actors and entities inside the region, sorted
// (stably) by their image so that each image is one batch.
void CollectMarks(const eMiniMapSettings& settings, const Vector2& low, const Vector2& high,
                  std::vector<eMiniMapMark>& marks);
// How many batches the list draws in (runs of one image).
size_t CountBatches(const std::vector<eMiniMapMark>& marks);

// A deadline in real time (performance-counter ticks), 0 while unarmed.
class eRealTimeDeadline
{
public:
    // Armed at a random share of the period from now (answering true), or
    // true once it passed, advancing by one period from the old deadline.
    bool Due(int64_t periodTicks);
    void Set(int64_t at) { m_at = at; }
    int64_t At() const { return m_at; }

private:
    int64_t m_at = 0;
};

} // namespace GameControl
