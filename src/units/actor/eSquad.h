// Squads: units that move and fight together. A squad has members in joining
// order and usually a commander; the commander is sent to the destination
// and the others follow in a formation laid out around it (eSquadPlacer.cpp).
//
// Every squad made through CreateRegistered lives in one registry that the
// scene steps once a quant (QuantAll), saves (SaveAll) and reads (LoadAll);
// a squad constructed plainly is a template: unregistered, id -1 (the
// comparison base of the writer, and a scratch squad in tests). The squad
// does not own its members: it holds plain pointers and hears each member's
// events (mask 7) as a receiver, so a member that is destroyed, leaves play
// or dies leaves at once. A squad destroyed while it runs its own step
// (Destroy from a callback) is dissolved and taken out of the registry at
// once; its memory goes after the step has returned. Main thread, inside
// quants and loading.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "data/eDDAServer.h"
#include "entity/eDelivery.h"
#include "units/eActorParts.h"
#include "units/actor/eWaypointCursor.h"

#include <cstdint>
#include <vector>

class eActor;
class eEntity;
class eOrder;
class eSDLReader;
class eSDLWriter;

class eSDLKeyword;
class eSyncer;

namespace Actor {

class eSquad : public DDA::eServer, public Entity::Delivery::eReceiver
{
public:
    // Bit 0x4: the member takes part in what its squad shares (morale).
    enum eMemberFlag : uint32_t { MemberShares = 0x4 };
    struct eMember
    {
        uint32_t flags = MemberShares;
        eActor* actor = nullptr;
    };

    // A placement point: a member's ground position and its size.
    struct ePoint
    {
        float x = 0.0f, y = 0.0f, radius = 0.0f;
    };
    using ePoints = std::vector<ePoint>;

    // The general spreading pass: pulls scattered clusters together, keeps
    // every point inside the radius and pushes too close discs apart.
    struct Placer
    {
        void Run(ePoints& points, float min, float max, float radius);

        ePoints* points = nullptr;
        float minDistance = 0.0f;
        std::vector<int> clusters;
        int clusterCount = 0;
        float maxDistance = 0.0f;
        float radius = 0.0f;

    private:
        void FindClusters();
        void Flood(size_t from);
        void PullClusters();
    };

    // The pass around the commander: points outside the radius are put back
    // on it (at 0.9), then the discs are separated; four times.
    struct CommanderPlacer
    {
        void Run(ePoints& points, float min, float radius, const Vector2& centre);

        ePoints* points = nullptr;
        float minDistance = 0.0f;
        float radius = 0.0f;
        float centreX = 0.0f, centreY = 0.0f;
    };

    // The shared steps of both passes, in world units.
    static float Gap(const ePoint& a, const ePoint& b);
    // The unit direction from b to a, (1, 0) when they (nearly) coincide.
    static Vector2 Direction(const ePoint& from, const ePoint& to);
    static void LimitToRadius(ePoints& points, float radius);
    static void Separate(ePoints& points, float min);

    // A template squad: unregistered, id -1.
    eSquad();
    // Unregisters (the entry becomes null, the registry dirty), dissolves and
    // drops the move task.
    ~eSquad() override;
    eSquad(const eSquad&) = delete;
    eSquad& operator=(const eSquad&) = delete;

    const char* GetClassName() const override { return "squad"; }
    void Describe() override;

    // ---- the registry
    static eSquad* CreateRegistered();
    // Deletes the squad; one that is running its step is dissolved and
    // unregistered now and deleted when the step returns.
    static void Destroy(eSquad* squad);
    static size_t Count();
    static eSquad* GetByIndex(int index);
    static eSquad* FindByName(const eTag& name);
    static eSquad* FindById(int32_t id);
    static eSquad* FindByUserId(int32_t userId);
    static eSquad* FindByCommander(const eActor* actor);
    static eSquad* FindPlayerSquad(int player);
    static eSquad* FindCommonSquad(const std::vector<eActor*>& units, bool allowSingle, size_t minimum);
    static eSquad* Create(const std::vector<eActor*>& units, bool allowSingle, size_t minimum);
    static void QuantAll();
    // The blocks of a "Squads" block; the reader stands after its keyword.
    static void LoadAll(eSDLReader& reader);
    // Filter 1 writes the named squads, 2 the unnamed ones, 3 all; an
    // unnamed squad without members is never written.
    static void SaveAll(eSDLWriter& writer, int filter);
    // Each squad's shared target and its expiry, for the quant checksum.
    static void WriteSyncStateAll(eSyncer& syncer);
    static void DestroyAll();
    // The id the next registered squad takes.
    static int32_t NextId();
    // The squad of the actor's brain, or null.
    static eSquad* OfActor(const eActor& actor);

    // ---- membership
    static bool IsEligibleMember(const eActor* actor);
    static bool IsVehicle(const eActor& actor);
    void AddMember(eActor& actor, uint32_t flags = MemberShares);
    void RemoveMember(eActor& actor);
    void RemoveAllMembers();
    void SetCommander(eActor* actor);
    void ChooseCommander();
    void OnDelivery(const Entity::Delivery::eEvent& event) override;
    int GetPlayer() const;
    void Dissolve();
    bool IsMember(const eActor* actor) const;

    // ---- orders and movement
    void MoveTo(const Vector2& point);
    void MoveToPoint(const Vector2& point);
    void SetWaypoint(const std::string& name);
    void MoveToWaypoint();
    void OnWaypointReached();
    void Stop();
    void StopAll();
    void Regroup();
    // Takes the order.
    void SetMoveTask(eOrder* order);
    void DropMoveTask();
    void SetTarget(const eTarget& target);
    void SetMemberModes(int a, int b);
    void SetMoveMode(int mode);
    void SetFollowFlag(bool on);
    void RefreshMarkers();
    float GetRadius() const { return radius * kWorldScale; }
    void UpdateTarget();

    // ---- the step and the formation
    // False when the squad was destroyed during its step (it is gone now).
    bool Quant();
    void LayOutFree(ePoints& points);
    void PlaceAroundCommander();
    void Place();

    // ---- text
    void Load(eSDLReader& reader);
    void Save(eSDLWriter& writer, const eSquad& reference) const;

    static constexpr float kWorldScale = 20.0f;
    static constexpr int32_t kStepPeriod = 300;
    static constexpr int32_t kTargetTime = 2000;
    static constexpr uint32_t kResetMask = 1159;
    static constexpr int32_t kEventChanged = 1032;

    eTag name;
    int32_t id = -1;
    std::vector<eMember> members;
    bool membersChanged = false;
    int32_t userId = 0;
    eActor* commander = nullptr;
    eTarget target;
    // A target actor the load has not made yet: linked at the next step.
    eLoadedTarget loadedTarget;
    int32_t targetExpiry = 0;
    Vector2 placedTarget{0.0f, 0.0f};
    Vector2 targetPoint{0.0f, 0.0f};
    Vector2 commanderPoint{0.0f, 0.0f};
    bool commanderLost = false;
    bool oldCommanderSelected = false;
    eQuantTimer stepTimer;
    bool reorderRequested = false;
    bool autoPlacer = true;
    float distanceMin = 1.7f;
    float distanceMax = 4.5f;
    float radius = 7.0f;
    float commanderAhead = 0.0f;
    bool moving = false;
    Vector2 movePosition{0.0f, 0.0f};
    eOrder* moveTask = nullptr;
    bool waypointExecuted = false;
    Helper::eWaypointCursor waypoint;
    eActor* commanderAtMove = nullptr;
    bool memberFlag17 = false;

private:
    // The members as they are now, held by soft links: a call that runs
    // other code may remove or destroy members on the way.
    std::vector<SoftLink<eActor>> Snapshot() const;
    Vector2 Centroid() const;
    void Step();
    void Register();
    // Members and a commander the text names before their soldiers exist
    // (a mission listing its squads first): linked once the load has made
    // every actor, in the text's order, as a squad listed last reads them.
    struct eListed
    {
        uint16_t id;
        bool commander;
    };
    void KeepListed(uint16_t id, bool commander, bool found);
    static void LinkListed(void* holder, uint16_t);
    std::vector<eListed> m_listed;
    bool m_listedMissing = false;
    eLoadedId m_loadedListed;
    // True once Destroy was asked during the squad's own step.
    bool m_doomed = false;
    int m_stepDepth = 0;
};

// The squad keywords, the reflection and the actors' hook for leaving a
// squad at a player change.
void RegisterSquadModule();
const eSDLKeyword* SquadKeywords();
void ReleaseSquadModule();

} // namespace Actor
