// The boarder: a carrier's walkable inside as a graph, and the walkers that
// carry humans along it.
//
// An entity definition's "Boarder" block declares nodes (bones of the
// carrier), doors, the carrier's places and attach places, and links
// between them with the animations a human plays while crossing. At the
// carrier's refresh its undeclared places become nodes and the route graph
// is rebuilt. A vehicle and the guns attached to it (link kind 5) share one
// graph kept by the root boarder: walks, doors and route searches always go
// through the root. A rebuild starts by stopping every walk of the root
// (whoever is walking falls down on the spot); a rebuild follows refresh, a
// rebuilt skeleton and every link or unlink of an attached entity.
//
// A place is reserved (its reservation names the walking human) from the
// start of a walk toward it until the human is linked into it, the walk is
// aborted or the reservation released. A door is used by a leaving human
// while its walk lasts. The root's carrier steps its walkers each quant; a walker whose human or carrier is gone ends
// without linking anything and gives its reservation back. What the walker
// needs of actors, humans, inventory, locomotion, path planning and brains
// comes through BoarderServices(), which the upper layers fill; each hook
// not installed gives the neutral answer beside it. Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "entity/eEmitTo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class eBone;
class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eSDLKeyword;

namespace Bone {
class eAnimationSystem;
}
namespace Render {
class ePipeline;
}

namespace Entity {

// What the boarder reaches of the modules above the entity layer.
struct eBoarderServices
{
    // ---- actors
    // The actor's id, and the actor of an id (saved walkers). 0, none
    uint16_t (*actorId)(const eGameEntity& actor) = nullptr;
    eGameEntity* (*findActor)(uint16_t id) = nullptr;
    // An actor's player, and handing it to another. 255, nothing
    uint8_t (*player)(const eGameEntity& actor) = nullptr;
    void (*setPlayer)(eGameEntity& actor, uint8_t player) = nullptr;
    // Whether the player may control the actor; whether some actor of the
    // player holds the manual-control lock. False, false
    bool (*mayControl)(const eGameEntity& actor, uint8_t player) = nullptr;
    bool (*playerHoldsLock)(uint8_t player) = nullptr;
    // Sets or clears an actor flag word bit. Nothing
    void (*setActorFlag)(eGameEntity& actor, uint32_t flag, bool on) = nullptr;
    // Refreshes the selection marker of a restored selected walker. Nothing
    void (*refreshSelectionMarker)(eGameEntity& actor) = nullptr;
    // The state machine: set a state, ask a request (code 1 start, 3 walk)
    // with a source name, stop the requests of a name, run pending requests
    // once. Nothing, refused, nothing, nothing
    void (*setFsmState)(eGameEntity& actor, const eTag& state) = nullptr;
    bool (*fsmRequest)(eGameEntity& actor, int code, const eTag& name, const eTag& source) = nullptr;
    void (*stopFsmRequests)(eGameEntity& actor, const eTag& name) = nullptr;
    void (*runFsm)(eGameEntity& actor) = nullptr;
    // ---- humans
    // The state-machine handler's flag bits are set. Nothing
    void (*setFsmHandlerFlag)(eGameEntity& human, uint32_t flag) = nullptr;
    // The human swims (medium 4 or 5, or 3 with swimming locomotion). False
    bool (*isSwimming)(const eGameEntity& human) = nullptr;
    // ---- inventory: operation ids, -1 when nothing was queued
    // Frees the human's hands. -1
    int (*freeHands)(eGameEntity& human) = nullptr;
    // Whether the right-hand item goes into the vehicle's box on boarding,
    // and moving it there ("Xchange"). False, -1
    bool (*stowsInCarrier)(const eGameEntity& human, const eGameEntity& carrier) = nullptr;
    int (*stowInCarrier)(eGameEntity& human, eGameEntity& carrier) = nullptr;
    // The item put away at boarding is still in the human's own box; and
    // bringing it back to the right hand ("TakeToRight"). False, -1
    bool (*hasPutAwayItem)(const eGameEntity& human) = nullptr;
    int (*takeBackToRight)(eGameEntity& human) = nullptr;
    // The operation of that id has ended (or never ran). True
    bool (*isOperationDone)(const eGameEntity& human, int id) = nullptr;
    // ---- chassis and locomotion
    // A vehicle chassis lets humans walk in now. True
    bool (*walkInAllowed)(const eGameEntity& carrier) = nullptr;
    // A walk has seated a human in the carrier's place of that index: its
    // chassis may want him at the wheel. Nothing
    void (*seated)(eGameEntity& carrier, int place) = nullptr;
    // The human's locomotion: moving, stop, walking speed (units per ms),
    // turn rate (radians per ms), heading (radians). False, nothing, 0.05,
    // 0.01, from the placement's first axis
    bool (*isMoving)(const eGameEntity& human) = nullptr;
    void (*stopMoving)(eGameEntity& human) = nullptr;
    float (*walkSpeed)(const eGameEntity& human) = nullptr;
    float (*turnRate)(const eGameEntity& human) = nullptr;
    float (*heading)(const eGameEntity& human) = nullptr;
    // ---- path planning
    // The spot the actor's path agent would step on from the position along
    // the horizontal direction, at a reach of that many agent radii, is
    // passable. True
    bool (*exitSpotPassable)(eGameEntity& actor, const Vector3& position, const Vector3& direction,
                             float radii) = nullptr;
    // ---- brains
    // The brain's control bits (settings bits 0-1), -1 without a brain;
    // setting them; an event to the brain. -1, nothing, nothing
    int (*controlBits)(const eGameEntity& actor) = nullptr;
    void (*setControlBits)(eGameEntity& actor, int bits) = nullptr;
    void (*brainEvent)(eGameEntity& actor, int code) = nullptr;
};
eBoarderServices& BoarderServices();
void ResetBoarderServices();

class eBoarder : public eReferenced
{
public:
    enum eNodeKind : int { NodePlain = 0, NodeDoor = 1, NodePlace = 2, NodeAttach = 3 };
    // A link's forward and reverse flags.
    enum eLinkFlag : uint8_t { LinkPutAway = 0x1, LinkTakeBack = 0x2 };
    enum eMotionFlag : uint8_t { MotionFixOrientation = 0x1, MotionRotate = 0x2 };
    enum eStepLink : int { StepLinkDefault = 0, StepLinkBegin = 1, StepLinkEnd = 2 };
    // Exit modes of PrepareExit and Disembark.
    enum eExitMode : int {
        ExitAnyDoor = 0x1,   // a busy door or a blocked spot outside does not matter
        ExitReplace = 0x2,   // the occupant re-places itself in the world
        ExitNearest = 0x4,   // the door nearest the seat, else the last usable one
        ExitIdle = 0x8,      // the occupant's state machine goes idle
        ExitOnSpot = 0x10,   // no door: leave where the place is
    };
    // The carrier's simulation flag while a crew member moves between places.
    static constexpr uint32_t kMovingCrewFlag = 0x100000;
    static constexpr int kNoVertex = -1;
    // A door without "Queue" number takes any load.
    static constexpr int kUnlimitedQueue = 0x7fffffff;
    static constexpr int kNoReleaseTime = -1;

    struct eNode
    {
        int kind = NodePlain;
        eTag name;
    };
    struct eLink
    {
        eTag from;
        eTag to;
        eTag animationSet;
        eTag chain;
        uint8_t forward = 0;
        uint8_t reverse = 0;
    };
    struct eMotionStep
    {
        std::string animation;
        float speedFactor = 1.0f;
        int linkMode = StepLinkDefault;
    };
    struct eMotion
    {
        eMotionStep begin;
        eMotionStep loop;
        eMotionStep end;
        eMotionStep base;
        // World units per millisecond; -1 none.
        float speed = -1.0f;
        uint8_t flags = 0;
        bool IsStateMachine() const;
    };
    struct eAnimationSet
    {
        eTag name;
        eMotion forward;
        eMotion reverse;
    };
    struct eDoor
    {
        eTag name;
        eBone* bone = nullptr;
        SoftLink<eGameEntity> user;
        int queue = 1;
        int32_t releaseDeadline = 0;
        eTag chain;
        int32_t autoReleaseTime = kNoReleaseTime;
        int32_t lastUse = 0;
        std::vector<SoftLink<eGameEntity>> waiting;

        // Waiting entities, plus one with a user.
        int Load() const;
        bool IsFree(int32_t now) const;
    };
    struct eEdge
    {
        int target = kNoVertex;
        const eMotion* motion = nullptr;
        uint8_t flags = 0;
        eTag chain;
    };
    struct eVertex
    {
        int16_t place = -1;
        int kind = NodePlain;
        eBone* bone = nullptr;
        eBoarder* boarder = nullptr;
        std::vector<eEdge> edges;
        float distance = -1.0f;
        int predecessor = kNoVertex;
    };
    // One human on its way through the graph (stepped by the root).
    struct eWalker
    {
        int state = 0;
        SoftLink<eGameEntity> human;
        bool selected = false;
        bool noAlign = false;
        int current = kNoVertex;
        int next = kNoVertex;
        int target = kNoVertex;
        bool hasEdge = false;
        eEdge edge;
        Bone::eAnimationSystem* animationSystem = nullptr;
        std::string animation;
        float progress = 0.0f;
        float speed = 0.0f;
        int operation = -1;
        // Route searches keep to the chain of this door when it is set.
        bool chained = false;
        eTag chain;
        eTag chainDoor;
        eRefPtr<Order::eEmitTo> onExit;
        // The human's address, which its reservation keeps even after the
        // human is gone.
        const void* key = nullptr;
        // Ended by someone else during its own step (a death, a rebuild).
        bool aborted = false;
    };
    // A saved walker, resolved at the next refresh.
    struct ePathPoint
    {
        bool set = false;
        uint16_t carrierId = 0;
        int kind = NodePlain;
        int place = -1;
        eTag bone;
    };
    static constexpr int kHandsUnsaved = -2;
    struct eSavedWalker
    {
        int state = 0;
        uint16_t actorId = 0;
        bool selected = false;
        ePathPoint from;
        ePathPoint next;
        ePathPoint to;
        bool animating = false;
        float alpha = 0.0f;
        eRefPtr<Order::eEmitTo> onExit;
        eTag chainDoor;
        // The hands' inventory operation the walk waits on (saved with the
        // game): kHandsUnsaved when the save names none.
        int operation = kHandsUnsaved;
    };
    // What PrepareExit hands back.
    struct eExit
    {
        eGameEntity* occupant = nullptr;
        eTag door;
    };

    eBoarder() = default;
    explicit eBoarder(eGameEntity* owner) : m_owner(owner) {}
    ~eBoarder() override;

    bool IsShared() const;
    static eBoarder& Shared();
    // A copy owned by another entity: nodes, links, animation sets and doors.
    eBoarder* Clone(eGameEntity* owner) const;
    void CopyFrom(const eBoarder& other);

    // ---- text
    // The body of a "Boarder" block (a definition's graph, or saved walkers).
    void Load(eSDLReader& reader);
    // The walkers, one "Walker" block each, then each entry's holder and
    // queue, one "Entry" block each, then each reserved place of the owner
    // with its holder, one "Reserved" block each; HasSavedState tells
    // whether there is anything to write.
    bool HasSavedState() const;
    void Save(eSDLWriter& writer) const;

    // ---- life cycle (called by the game entity)
    // At refresh: the undeclared places become nodes, the graph is rebuilt
    // and saved walkers restored.
    void StartRefresh();
    void FinishRefresh();
    // Saved walkers and entries back once every entity of a load is spawned
    // and linked (FinishRefresh leaves them to this while a scene loads).
    void RestoreSaved();
    // The skeleton was rebuilt (message 6 with its parameter).
    void Refresh(intptr_t parameter);
    // The owner was linked or unlinked (message 13); the former carrier
    // when unlinked.
    void OnLinkChanged(eGameEntity* formerCarrier);
    // The owner is destroyed: every walk ends where it is.
    void OnOwnerDestroyed();
    // Steps the walkers (the owner's quant).
    void Quant();
    // An actor inside or walking died: out of its place, its end pose, its walks stopped.
    void OnActorDied(eGameEntity& actor);
    bool HasWalkers() const { return !m_walkers.empty() || !m_pending.empty(); }
    // The actor's own notices of entering and leaving places; the graph
    // keeps nothing of them.
    void OnEntered(eGameEntity& entity) { (void)entity; }
    void OnLeaving(eGameEntity& entity, int code) { (void)entity, (void)code; }
    // The human was let go from its boarding link by someone else: its walk ends.
    void OnReleased(eGameEntity& entity);

    // ---- the graph
    eGameEntity* GetOwner() const { return m_owner; }
    // The boarder that keeps the graph of the owner's vehicle.
    eBoarder& Root();
    const std::vector<eNode>& GetNodes() const { return m_nodes; }
    const std::vector<eLink>& GetLinks() const { return m_links; }
    const std::vector<eAnimationSet>& GetAnimationSets() const { return m_sets; }
    const std::vector<eDoor>& GetDoors() const { return m_doors; }
    std::vector<eDoor>& Doors() { return m_doors; }
    const std::vector<eVertex>& GetVertices() const { return m_vertices; }
    const std::vector<std::unique_ptr<eWalker>>& GetWalkers() const { return m_walkers; }
    const std::vector<eSavedWalker>& GetPendingWalkers() const { return m_pending; }
    eDoor* FindDoor(const eTag& name);
    // Places of the owner not declared as nodes become nodes (kind 3 for an
    // attach place with an entity name, else 2).
    void AddPlaceNodes();
    // On the root: stops every walk and builds the graph again.
    void RebuildGraph();
    // The first vertex to walk to from "from" toward "to" (from itself when
    // equal), kNoVertex when there is no route. With a chain, only edges of
    // that chain count. Breadth-first relaxation that stops at the first
    // dequeue of the target.
    int NextStep(int from, int to, const eTag* chain);
    // The same search over any vertex list; it writes the vertices'
    // distances and predecessors.
    static int SearchRoute(std::vector<eVertex>& vertices, int from, int to, const eTag* chain);
    // The root's vertex of a place of this boarder's owner, or kNoVertex.
    int FindPlaceVertex(int place);
    // The root's vertex of a node of this boarder with that bone name.
    int FindBoneVertex(const eTag& bone);
    // The root's door of a door vertex, or null.
    eDoor* DoorOfVertex(int vertex);

    // ---- reservations and doors (place numbers of the owner's placer)
    int ReservePlaceByName(eGameEntity& entity, const eTag& name);
    // -1 for -1 or the owner itself; -2 the first no-collect or usable
    // place; else n when it is no-collect or usable, -1 otherwise.
    int CheckPlace(const eGameEntity* entity, int n) const;
    void ReservePlace(eGameEntity& entity, int n);
    void ReleaseReservation(const eGameEntity& entity);
    // The same by the reserving entity's address (it may be gone).
    void ReleaseReservationOf(const void* entity);
    // The place reserved by the entity when usable, else the first
    // no-collect place, else -1.
    int FindWalkerPlace(const eGameEntity& entity) const;
    bool LinkWalkerToPlace(eGameEntity& entity);
    // The least loaded doors through which the place can be reached.
    bool FindEntryDoors(const eGameEntity& entity, int place, std::vector<eTag>& names);
    bool OccupyDoor(eGameEntity& entity, const eTag& door);
    void ReleaseDoor(const eGameEntity& entity);
    void SetDoorReleaseTime(const eGameEntity& entity, float seconds);
    void EnqueueAtDoor(eGameEntity& entity, const eTag& door);
    void RemoveFromDoorQueues(const eGameEntity& entity);
    // The root's door the entity uses, or null.
    eDoor* DoorUsedBy(const eGameEntity& entity);

    // ---- walking
    // Enters through the root's door toward the place FindWalkerPlace gives.
    bool WalkToPlace(eGameEntity& entity, const eTag& door);
    // Leaves the place on foot through an exit door; the target (may be
    // null) gives the point and mode and sends the human on afterwards.
    bool Disembark(eExit& out, int place, Order::eEmitTo* target, const Vector3& point);
    // Takes the occupant out of the place toward a door (or on the spot).
    bool PrepareExit(eExit& out, int place, int mode, const Vector3* point);
    // The entity's human place is left at once (its occupant died).
    bool EjectEntity(eGameEntity& entity, int mode);
    // Moves the occupant of a place to a place of another carrier of the
    // same graph (a seat to the gun attached to the vehicle), walking.
    // Between carriers without a graph (nowhere to walk) the move is made at
    // once, into a usable place only; the occupant otherwise stays.
    static bool MovePlaceToPlace(eGameEntity& carrier, int fromPlace, eGameEntity& targetCarrier, int toPlace);
    // Starts a walker from vertex to vertex of the root's graph.
    void StartWalker(eGameEntity& human, int from, int to, const eTag* chain, Order::eEmitTo* onExit,
                     const eTag& chainDoor = eTag::Empty());
    bool IsWalking(const eGameEntity& entity) const;
    void StopWalkersOf(const eGameEntity& entity);
    // The door whose exit FindExitDoor chooses for the place (kNoVertex none).
    int FindExitDoor(int placeVertex, const Vector3* point, int mode);

    // ---- walkers
    // One step of the walker's state machine; false when its walk ended.
    bool StepWalker(eWalker& walker);
    // Ends the walk where it is: no link, the door and reservation given back.
    void AbortWalker(eWalker& walker);
    // The occupant's entering animation set straight to its end (it died in its place).
    void SkipEndAnimationOfPlace(eGameEntity& occupant);

    // ---- debug
    // Circles, labels and edges of the root's graph at the bones.
    void DrawDebug(Render::ePipeline* context);
    static uint32_t VertexColour(int kind);

private:
    void ReadNode(eSDLReader& reader, int kind);
    void ReadDoor(eSDLReader& reader);
    void ReadLink(eSDLReader& reader);
    void ReadAnimationSet(eSDLReader& reader);
    void ReadMotion(eSDLReader& reader, eMotion& motion);
    void ReadWalker(eSDLReader& reader);
    void ReadEntryState(eSDLReader& reader);
    void RestoreEntryStates();
    void ReadReservation(eSDLReader& reader);
    void RestoreReservations();
    // The owner's reserved places whose holder is a live entity, with the
    // holder's id.
    void SavedReservations(std::vector<std::pair<int, uint16_t>>& out) const;
    static bool DoorHasState(const eDoor& door);
    void ResolveDoorBones();
    void BuildGraph(std::vector<eVertex>& vertices);
    const eMotion& MotionOf(const eLink& link, bool forward) const;
    void RestoreWalkers();
    bool RestoreWalker(const eSavedWalker& saved);
    void RelinkRestoredWalker(eWalker& walker, bool animating, int operation);
    int ResolvePathPoint(const ePathPoint& point);
    void WritePathPoint(eSDLWriter& writer, int keyword, int vertex) const;
    int VertexIndexOf(const eBoarder* boarder, int place) const;
    eGameEntity* VertexOwner(int vertex) const;
    void AbortAll();
    // Aborts a walker taken out of the list; one in the middle of its own
    // step is kept until the step returns.
    void Discard(std::unique_ptr<eWalker> walker);
    // Steps a listed walker; it leaves the list when its walk ended.
    void StepListed(eWalker* walker);
    // The gone human's reservation of the walk's target place only: its
    // address may already be another human's, holding places of its own.
    void ReleaseTargetReservation(const eWalker& walker);
    void StopWalkersIn(const eGameEntity& entity, bool keepOthers);

    // The walker's steps.
    void LinkWalker(eWalker& walker, bool atEnd);
    bool MoveAlongEdge(eWalker& walker);
    void PlayStepAnimation(eWalker& walker);
    void PlayBaseAnimation(eWalker& walker);
    bool IsStepAnimationDone(eWalker& walker);
    void StopStepAnimation(eWalker& walker);
    void StartWalk(eWalker& walker, bool restoring);
    void HandleHands(eWalker& walker, bool atEnd);
    void FinishWalker(eWalker& walker);
    void SetIdleState(eGameEntity& human);
    bool IsDoorVertex(int vertex) const;

    std::vector<eNode> m_nodes;
    std::vector<eLink> m_links;
    std::vector<eAnimationSet> m_sets;
    eGameEntity* m_owner = nullptr;
    std::vector<std::unique_ptr<eWalker>> m_walkers;
    std::vector<eSavedWalker> m_pending;
    // Saved entry holders and queues, resolved at the next refresh.
    struct eSavedEntry
    {
        eTag name;
        uint16_t user = 0xFFFF;
        std::vector<uint16_t> waiting;
        int32_t lastUse = 0;
        int32_t releaseDeadline = 0;
    };
    std::vector<eSavedEntry> m_pendingEntries;
    // Saved place reservations, resolved at the next refresh.
    struct eSavedReservation
    {
        int place = -1;
        uint16_t holder = 0xFFFF;
    };
    std::vector<eSavedReservation> m_pendingReservations;
    std::vector<eVertex> m_vertices;
    std::vector<eDoor> m_doors;
    // The vertex of each node in the last build (kNoVertex none).
    std::vector<int> m_nodeVertices;
    bool m_stepping = false;
    std::vector<std::unique_ptr<eWalker>> m_discarded;
};

// The boarder's keyword list (ids 261 to 301).
void RegisterBoarderKeywords();
const eSDLKeyword* BoarderKeywords();
void ReleaseBoarderKeywords();

} // namespace Entity
