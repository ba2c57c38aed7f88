// The point extenders: pure data that mission scripts and game modes read
// through reflection. A "map_point" (eMapPointExtender) is a named point of
// the battle map with a team, a unit set, two zones, a phase, an order, show
// and visor modes and three name sets under "allow" (spawn, capture,
// release); a "spawn_point" (eSpawnPointExtender) names a map point and
// gives a position number. Both read and write their "Extender" text
// through their reflected properties, form a section of their entity's
// properties and answer no entity event. Main thread only.
#pragma once

#include "core/eConsoleVar.h"
#include "core/eEventable.h"
#include "core/eTag.h"
#include "core/eTags.h"
#include "entity/extenders/eExtender.h"

#include <string>

class eEntity;

namespace Entity {

// mp_mapPointZones (on): before play begins, a map point whose zones were
// set wants its entity's draw event.
extern Core::eConsoleVarBool mp_mapPointZones;

class eGenericPointExtender : public eExtender
{
public:
    // Saved, described, text through the reflected properties.
    eGenericPointExtender();
    explicit eGenericPointExtender(ePlain plain) : eExtender(plain) {}
};

class eSpawnPointExtender : public eGenericPointExtender
{
public:
    static eSpawnPointExtender* OfEntity(const eEntity* entity);

    eSpawnPointExtender() = default;
    explicit eSpawnPointExtender(ePlain plain) : eGenericPointExtender(plain) {}
    eResource* CreateEmpty() const override { return new eSpawnPointExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    // "mapPoint" (with the scene's named map points as its choices), "pos".
    void Describe() override;

    const eTag& GetMapPoint() const { return m_mapPoint; }
    int GetPosition() const { return m_position; }

private:
    eTag m_mapPoint;
    int m_position = 0;
};

class eMapPointExtender : public eGenericPointExtender, public eEventable
{
public:
    enum eShowMode : int { ShowNone = 0, ShowScene = 1, ShowMiniMap = 2, ShowAll = 3 };
    enum eVisorMode : int { VisorNone = 0, VisorMapPoint = 1, VisorSpawnPoint = 2 };

    static eMapPointExtender* OfEntity(const eEntity* entity);

    eMapPointExtender() = default;
    explicit eMapPointExtender(ePlain plain) : eGenericPointExtender(plain) {}
    eResource* CreateEmpty() const override { return new eMapPointExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void Describe() override;

    const eTag& GetPointName() const { return m_pointName; }
    const eTag& GetTeam() const { return m_team; }
    int GetOrder() const { return m_order; }
    int GetPhase() const { return m_phase; }
    int GetShow() const { return m_show; }
    int GetVisor() const { return m_visor; }
    const std::string& GetUnitSet() const { return m_unitSet; }
    const std::string& GetZoneA() const { return m_zoneA; }
    const std::string& GetZoneB() const { return m_zoneB; }
    const eTags& GetSpawn() const { return m_spawn; }
    const eTags& GetCapture() const { return m_capture; }
    const eTags& GetRelease() const { return m_release; }

private:
    eTag m_pointName;
    eTag m_team;
    int m_order = 0;
    int m_phase = 0;
    int m_show = ShowNone;
    int m_visor = VisorNone;
    std::string m_unitSet;
    std::string m_zoneA;
    std::string m_zoneB;
    eTags m_spawn;
    eTags m_capture;
    eTags m_release;
};

// "map_point", "spawn_point" and mp_mapPointZones.
void RegisterPointExtenders();

} // namespace Entity
