// The boarder's description, its route graph, doors and reservations, the
// operations that start walks and the saved walkers. The walker's own steps
// are in eBoarderWalker.cpp.
#include "entity/physics/eBoarder.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"

#include <algorithm>
#include <climits>

namespace Entity {

namespace {

// Token numbers that must stay consecutive and in step with kKeywordNames, because registration
// computes each one as KW_Link plus the index of the name. A word inserted here without a name at
// the same position would shift the meaning of those after it.
enum eKeyword : int32_t {
    KW_Link = 261,
    KW_Node,
    KW_Place,
    KW_Door,
    KW_Attach,
    KW_Anm,
    KW_Forward,
    KW_Reverse,
    KW_Begin,
    KW_Loop,
    KW_End,
    KW_Base,
    KW_Speed,
    KW_Queue,
    KW_PutOn,
    KW_PutOff,
    KW_LinkEnd,
    KW_LinkBegin,
    KW_Chain,
    KW_FixOrientation,
    KW_Rotate,
    KW_AutoReleaseTime,
    // Keeps the number 283 occupied so that the words after it hold theirs; the name table has a
    // null pointer at the matching index 22, and registration passes over it.
    KW_Unused,
    KW_Walker,
    KW_State,
    KW_Actor,
    KW_Selected,
    KW_From,
    KW_Next,
    KW_To,
    KW_Edge,
    KW_OnExit,
    KW_Animating,
    KW_Alpha,
    KW_ChainDoor,
    KW_Entry,
    KW_User,
    KW_Waiting,
    KW_LastUse,
    KW_ReleaseDeadline,
    KW_Reserved,
    KW_Operation,
};
// Has to refer to the last enumerator: 302 - 261 + 1 gives 42, the size of both arrays below. A
// word added after Operation needs this line changed as well.
constexpr int kKeywordCount = KW_Operation - KW_Link + 1;
const char* const kKeywordNames[kKeywordCount] = {
    "Link",      "Node",   "Place",    "Door",    "Attach",   "Anm",      "Forward",         "Reverse",
    "Begin",     "Loop",   "End",      "Base",    "Speed",    "Queue",    "PutOn",           "PutOff",
    "LinkEnd",   "LinkBegin", "Chain", "fix_orientation", "rotate", "auto_release_time", nullptr, "Walker",
    "State",     "Actor",  "Selected", "From",    "Next",     "To",       "Edge",            "OnExit",
    "Animating", "Alpha",  "ChainDoor", "Entry",   "User",     "Waiting",  "LastUse",         "ReleaseDeadline",
    "Reserved",  "Operation"};

// Load and Save both hand this list to their reader or writer, so RegisterBoarderKeywords has to
// run before either of them.
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kKeywordCount];

constexpr int32_t kMsgPlacesChanged = 23;
// Stands for "nobody" among saved ids. The reading code does not remap it and the restoring code
// does not look it up, so a block may name no entity without being an error.
constexpr uint16_t kNoId = 0xFFFF;

[[noreturn]] void Unexpected(eSDLReader& reader)
{
    reader.RaiseError("eGameEntityBoarder", __LINE__, "unexpected token");
}

int32_t Now()
{
    return ::GetGameTime();
}

// The built-in sets: empty steps, speed -1, no flags.
const eBoarder::eMotion& DefaultMotion()
{
    static const eBoarder::eMotion motion;
    return motion;
}

// Equal in content to DefaultMotion but deliberately a separate object: IsStateMachine compares
// addresses, and graph edges store the address they were given. Returning a copy, or sharing one
// static between the two functions, would make the state machine case impossible to tell from a
// link without animations.
const eBoarder::eMotion& StateMachineMotion()
{
    static const eBoarder::eMotion motion;
    return motion;
}

const eTag& StateMachineSetName()
{
    static const eTag name("[fsm]");
    return name;
}

// A place with a reservation is refused whoever holds it, so the holder himself gets "not usable"
// when he asks about his own place. Code that looks for a place already held for someone uses
// FindWalkerPlace instead.
bool IsUsable(const ePlacer::ePlace& place)
{
    return !(place.flags & (ePlacer::StateDisabled | ePlacer::StateBroken)) && !place.occupant &&
           !place.reservation;
}

// Such a place is accepted by CheckPlace whatever its state, and ReservePlace leaves no holder on
// it, so it can be given to several people at the same time.
bool IsNoCollect(const ePlacer::ePlace& place)
{
    return (place.options2 & ePlacer::OptionNoCollect) != 0;
}

} // namespace

// ---- services

eBoarderServices& BoarderServices()
{
    static eBoarderServices services;
    return services;
}

void ResetBoarderServices()
{
    // Replaces the whole set by a default-constructed one. The hooks used in this code are tested
    // before they are called, so a set with empty hooks is a valid state.
    BoarderServices() = eBoarderServices();
}

// ---- records

bool eBoarder::eMotion::IsStateMachine() const
{
    return this == &StateMachineMotion();
}

// Counts the waiting who still exist plus the current user: two in the queue, one of them gone,
// and a user give 2. Dead links are passed over here and not removed.
int eBoarder::eDoor::Load() const
{
    int load = 0;
    for (const SoftLink<eGameEntity>& entity : waiting)
        if (entity)
            ++load;
    return load + (user ? 1 : 0);
}

// A user blocks the door whatever the deadline says; without a user only a deadline still ahead
// does. At now = 5000 a deadline of 5000 has already passed, and 0 means that none is set.
bool eBoarder::eDoor::IsFree(int32_t now) const
{
    return !user && (releaseDeadline == 0 || releaseDeadline <= now);
}

// ---- the instance

eBoarder::~eBoarder()
{
    // The humans still walking stay where they are, unlinked by their own
    // teardown; nothing here may reach them any more.
    m_walkers.clear();
}

// The one empty instance is recognised by its address. An entity whose GetBoarder returns it has
// no graph of its own, which is why the code tests this before it climbs to a carrier or descends
// into an occupant.
bool eBoarder::IsShared() const
{
    return this == &Shared();
}

eBoarder& eBoarder::Shared()
{
    static eBoarder empty;
    return empty;
}

// The new instance has the description but no graph, walkers or door users, since CopyFrom leaves
// those behind. It needs a StartRefresh for its new owner before anyone can walk on it.
eBoarder* eBoarder::Clone(eGameEntity* owner) const
{
    eBoarder* copy = new eBoarder(owner);
    copy->CopyFrom(*this);
    return copy;
}

void eBoarder::CopyFrom(const eBoarder& other)
{
    m_nodes = other.m_nodes;
    m_links = other.m_links;
    m_sets = other.m_sets;
    // Doors are copied field by field and not as a whole: user, queue, deadlines and bone belong
    // to one particular carrier. Copied along, they would make two carriers claim the same people
    // and point at bones of a foreign skeleton.
    m_doors.clear();
    for (const eDoor& door : other.m_doors) {
        eDoor copy;
        copy.name = door.name;
        copy.queue = door.queue;
        copy.chain = door.chain;
        copy.autoReleaseTime = door.autoReleaseTime;
        m_doors.push_back(std::move(copy));
    }
}

eBoarder::eDoor* eBoarder::FindDoor(const eTag& name)
{
    for (eDoor& door : m_doors)
        if (door.name == name)
            return &door;
    return nullptr;
}

// ---- text

void eBoarder::Load(eSDLReader& reader)
{
    eSDLKeywordScope scope(reader, g_keywords);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // A block that does not open with a keyword gives 0. The keywords start at 261, so 0
        // matches no case and ends in the error.
        switch (reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0) {
        case KW_Link:
            ReadLink(reader);
            break;
        case KW_Node:
            ReadNode(reader, NodePlain);
            break;
        case KW_Place:
            ReadNode(reader, NodePlace);
            break;
        case KW_Attach:
            ReadNode(reader, NodeAttach);
            break;
        case KW_Door:
            ReadDoor(reader);
            break;
        case KW_Anm:
            ReadAnimationSet(reader);
            break;
        // Walker, Entry and Reserved come from a save. Their readers only fill pending lists,
        // because the entities they name by id may not exist yet; RestoreSaved turns the lists
        // into live state.
        case KW_Walker:
            ReadWalker(reader);
            break;
        case KW_Entry:
            ReadEntryState(reader);
            break;
        case KW_Reserved:
            ReadReservation(reader);
            break;
        default:
            Unexpected(reader);
        }
        reader.ReadBlockEnd();
    }
}

// The first declaration of a name wins, whatever its kind: a Place block that names an existing
// Node is dropped without an error. Links refer to nodes by name alone, so a name must stand for
// one node within a boarder.
void eBoarder::ReadNode(eSDLReader& reader, int kind)
{
    const eTag name(reader.ReadString());
    for (const eNode& node : m_nodes)
        if (node.name == name)
            return;
    m_nodes.push_back({kind, name});
}

void eBoarder::ReadDoor(eSDLReader& reader)
{
    const eTag name(reader.ReadString());
    for (const eNode& node : m_nodes)
        if (node.name == name) {
            // The name is taken, so the rest of the repeated door is skipped instead of parsed;
            // queue, chain and release time of the first declaration stand.
            reader.SkipBlock(true);
            return;
        }
    // A door exists twice under one name, as a node of the graph and as a record with its user and
    // queue. BuildGraph and ResolveDoorBones each find the bone by that name, and DoorOfVertex
    // uses it to get from the vertex back to the record.
    m_nodes.push_back({NodeDoor, name});
    eDoor door;
    door.name = name;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        switch (reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0) {
        case KW_Queue:
            // A bare Queue block without a number lifts the limit. With a number, it is how far
            // the load of this door may exceed that of the least loaded one in FindEntryDoors.
            door.queue = reader.Peek(SDL::kNumber) ? reader.ReadInteger() : kUnlimitedQueue;
            break;
        case KW_Chain:
            door.chain = eTag(reader.ReadString());
            break;
        case KW_AutoReleaseTime:
            ::ReadDurationMs(reader, door.autoReleaseTime);
            break;
        default:
            Unexpected(reader);
        }
        reader.ReadBlockEnd();
    }
    m_doors.push_back(std::move(door));
}

void eBoarder::ReadLink(eSDLReader& reader)
{
    eLink link;
    link.from = eTag(reader.ReadString());
    link.to = eTag(reader.ReadString());
    // The flag byte is passed in so that Forward and Reverse share one parser. Each word sets or
    // clears its own bit by the bool after it, so a later block can take back an earlier one and
    // leaves the other bit alone.
    auto readFlags = [&](uint8_t& flags) {
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            switch (reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0) {
            case KW_PutOn:
                flags = reader.ReadOptionalBool() ? uint8_t(flags | LinkTakeBack) : uint8_t(flags & ~LinkTakeBack);
                break;
            case KW_PutOff:
                flags = reader.ReadOptionalBool() ? uint8_t(flags | LinkPutAway) : uint8_t(flags & ~LinkPutAway);
                break;
            default:
                Unexpected(reader);
            }
            reader.ReadBlockEnd();
        }
    };
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        switch (reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0) {
        case KW_Anm:
            link.animationSet = eTag(reader.ReadString());
            break;
        case KW_Forward:
            readFlags(link.forward);
            break;
        case KW_Reverse:
            readFlags(link.reverse);
            break;
        case KW_Chain:
            link.chain = eTag(reader.ReadString());
            break;
        default:
            Unexpected(reader);
        }
        reader.ReadBlockEnd();
    }
    // The ends are kept as names and not checked here, so a link may stand before its nodes in the
    // text. BuildGraph later passes over a link with an end that has no vertex.
    m_links.push_back(link);
}

void eBoarder::ReadAnimationSet(eSDLReader& reader)
{
    const eTag name(reader.ReadString());
    eAnimationSet* set = nullptr;
    // A set named a second time is extended and not replaced: what the later block gives
    // overwrites, the rest stays. The pointer into m_sets holds because nothing is added to it
    // while the block is read.
    for (eAnimationSet& existing : m_sets)
        if (existing.name == name)
            set = &existing;
    if (!set) {
        m_sets.emplace_back();
        set = &m_sets.back();
        set->name = name;
    }
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        switch (reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0) {
        case KW_Forward:
            ReadMotion(reader, set->forward);
            break;
        case KW_Reverse:
            ReadMotion(reader, set->reverse);
            break;
        default:
            Unexpected(reader);
        }
        reader.ReadBlockEnd();
    }
}

void eBoarder::ReadMotion(eSDLReader& reader, eMotion& motion)
{
    // A step is a name, then an optional speed factor, then an optional link mode, in exactly this
    // order. Parts left out keep the value the step had before, and anything else ahead of the
    // closing of the block is an error.
    auto readStep = [&](eMotionStep& step) {
        step.animation = reader.ReadString();
        if (reader.Peek(SDL::kNumber))
            step.speedFactor = reader.ReadFloat();
        if (reader.Peek(SDL::kKeyword)) {
            switch (reader.ReadKeyword()) {
            case KW_LinkBegin:
                step.linkMode = StepLinkBegin;
                break;
            case KW_LinkEnd:
                step.linkMode = StepLinkEnd;
                break;
            default:
                Unexpected(reader);
            }
        }
        if (!reader.Peek(SDL::kBlockEnd))
            Unexpected(reader);
    };
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        switch (reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0) {
        case KW_Begin:
            readStep(motion.begin);
            break;
        case KW_Loop:
            readStep(motion.loop);
            break;
        case KW_End:
            readStep(motion.end);
            break;
        case KW_Base:
            readStep(motion.base);
            break;
        // A speed of 2 in the text is stored as 2 * 20 / 1000 = 0.04.
        case KW_Speed:
            // Metres per second into world units per millisecond.
            motion.speed = reader.ReadFloat() * 20.0f / 1000.0f;
            break;
        case KW_FixOrientation:
            motion.flags = reader.ReadOptionalBool() ? uint8_t(motion.flags | MotionFixOrientation)
                                                     : uint8_t(motion.flags & ~MotionFixOrientation);
            break;
        case KW_Rotate:
            motion.flags = reader.ReadOptionalBool() ? uint8_t(motion.flags | MotionRotate)
                                                     : uint8_t(motion.flags & ~MotionRotate);
            break;
        default:
            Unexpected(reader);
        }
        reader.ReadBlockEnd();
    }
}

// The state machine name is tested first, then the sets, and a link with no set or an unknown one
// gets the empty default. The result refers to a static or into m_sets and graph edges keep its
// address, so m_sets must not change while a graph built from it is in use.
const eBoarder::eMotion& eBoarder::MotionOf(const eLink& link, bool forward) const
{
    if (link.animationSet == StateMachineSetName())
        return StateMachineMotion();
    if (!link.animationSet.IsEmpty())
        for (const eAnimationSet& set : m_sets)
            if (set.name == link.animationSet)
                return forward ? set.forward : set.reverse;
    return DefaultMotion();
}

// ---- the graph

eBoarder& eBoarder::Root()
{
    // Climbs from carrier to carrier as long as the link is an attachment and the carrier has a
    // boarder of its own. A gun mounted on a truck gives the truck's boarder, the same gun
    // standing alone gives its own. Vertex indices, walkers and entry doors of the whole assembly
    // belong to the boarder found here.
    eGameEntity* entity = m_owner;
    if (!entity)
        return *this;
    while (entity->GetPlaceLink().GetKind() == ePlaceLink::KindAttached) {
        eGameEntity* carrier = entity->GetCarrier();
        if (!carrier || carrier->GetBoarder().IsShared())
            break;
        entity = carrier;
    }
    return entity == m_owner ? *this : entity->GetBoarder();
}

// Gives a node to each place the description did not mention, so that it can be the end of a
// route. Running it again adds nothing, as the names from the first run now count as declared.
// Places that share a name share one node.
void eBoarder::AddPlaceNodes()
{
    if (!m_owner)
        return;
    for (const ePlacer::ePlace& place : m_owner->GetPlacer().GetPlaces()) {
        bool declared = false;
        for (const eNode& node : m_nodes)
            declared = declared || node.name == place.name;
        if (declared)
            continue;
        // An attach place that names no entity is treated as an ordinary place.
        const bool attach = (place.options & ePlacer::OptionAttach) && !place.entityName.empty();
        m_nodes.push_back({attach ? NodeAttach : NodePlace, place.name});
    }
}

// Bones are looked up again by name because the earlier ones may belong to a former skeleton. A
// door left with null is passed over where walks choose their start or end door.
void eBoarder::ResolveDoorBones()
{
    eSkeleton* skeleton = m_owner ? m_owner->GetSkeleton() : nullptr;
    for (eDoor& door : m_doors)
        door.bone = skeleton ? skeleton->FindBone(door.name) : nullptr;
}

// Appends the vertices of this boarder, then by recursion those of attached occupants, and last
// the edges, all to one list. The occupants must come before the edges, since a link to an attach
// place is connected to doors that have to be in the list by then. Indices are positions in this
// one list and lose their meaning with the next build.
void eBoarder::BuildGraph(std::vector<eVertex>& vertices)
{
    m_nodeVertices.assign(m_nodes.size(), kNoVertex);
    if (!m_owner)
        return;
    eSkeleton* skeleton = m_owner->GetSkeleton();
    ePlacer& placer = m_owner->GetPlacer();
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const eNode& node = m_nodes[i];
        eVertex vertex;
        vertex.kind = node.kind;
        vertex.boarder = this;
        if (node.kind == NodePlain || node.kind == NodeDoor) {
            // A plain node or door without a bone in the skeleton gets no vertex, and its links
            // drop out with it. A place node without a place is treated more strictly below and
            // ends in a fatal error.
            vertex.bone = skeleton ? skeleton->FindBone(node.name) : nullptr;
            if (!vertex.bone)
                continue;
        } else {
            const int place = placer.FindPlaceIndex(node.name);
            if (place < 0)
                Core::RaiseFatalErrorFormat("eGameEntityBoarder", __LINE__,
                                            Core::format("Boarder of \"%1%\": node \"%2%\" names no place of it") %
                                                m_owner->GetDefinitionName() % node.name.Str());
            vertex.place = int16_t(place);
            vertex.bone = placer.GetPlaces()[size_t(place)].linkBone;
        }
        m_nodeVertices[i] = int(vertices.size());
        vertices.push_back(std::move(vertex));
    }
    // The guns and turrets attached to the owner join with their own graphs.
    for (const ePlacer::ePlace& place : placer.GetPlaces()) {
        // Only an occupant with a boarder of its own joins. The shared one has no nodes to add,
        // and entering this same boarder again would recurse without end.
        eGameEntity* occupant = place.occupant.Get();
        if ((place.options & ePlacer::OptionAttach) && occupant && !occupant->GetBoarder().IsShared() &&
            &occupant->GetBoarder() != this)
            occupant->GetBoarder().BuildGraph(vertices);
    }
    auto vertexOf = [&](const eTag& name) {
        for (size_t i = 0; i < m_nodes.size(); ++i)
            if (m_nodes[i].name == name)
                return m_nodeVertices[i];
        return int(kNoVertex);
    };
    for (const eLink& link : m_links) {
        const int from = vertexOf(link.from);
        const int to = vertexOf(link.to);
        if (from == kNoVertex || to == kNoVertex)
            continue;
        // References on purpose: the lambda below stores their addresses in the edges, and local
        // copies would be gone after this iteration.
        const eMotion& forward = MotionOf(link, true);
        const eMotion& reverse = MotionOf(link, false);
        // An ordinary link becomes two edges, each with the motion and flags of its own direction.
        // A link with a chain becomes only the edge from a to b, tagged with the chain, so no
        // route leads back over it.
        auto connect = [&](int a, int b) {
            vertices[size_t(a)].edges.push_back({b, &forward, link.forward, link.chain});
            if (link.chain.IsEmpty())
                vertices[size_t(b)].edges.push_back({a, &reverse, link.reverse, eTag()});
        };
        if (vertices[size_t(to)].kind == NodeAttach) {
            // Into the attached entity: to each of its own doors.
            const ePlacer::ePlace& place = placer.GetPlaces()[size_t(vertices[size_t(to)].place)];
            // With the mount empty, or its occupant without a graph, the link has nothing to lead
            // to and yields no edge.
            eGameEntity* occupant = place.occupant.Get();
            if (!occupant || occupant->GetBoarder().IsShared())
                continue;
            const eBoarder* attached = &occupant->GetBoarder();
            // A link without a chain to a mount whose gun has two doors gives four edges: one to
            // each door and one back from each.
            for (size_t v = 0; v < vertices.size(); ++v)
                if (vertices[v].boarder == attached && vertices[v].kind == NodeDoor)
                    connect(from, int(v));
            continue;
        }
        connect(from, to);
    }
}

// Walkers keep vertex indices of the present graph, so they are ended while it still stands; after
// the clear the same numbers would mean other nodes. Each rebuild therefore ends the walks in
// progress on this boarder, and callers must not expect a walker to survive it.
void eBoarder::RebuildGraph()
{
    AbortAll();
    ResolveDoorBones();
    m_vertices.clear();
    BuildGraph(m_vertices);
}

void eBoarder::AbortAll()
{
    // Taken out first: an abort's messages may start a new walk.
    std::vector<std::unique_ptr<eWalker>> walkers;
    walkers.swap(m_walkers);
    for (std::unique_ptr<eWalker>& walker : walkers) {
        // Fetched before Discard takes the walker over, because the walker may be destroyed by the
        // time that call returns.
        eGameEntity* human = walker->human.Get();
        Discard(std::move(walker));
        if (human)
            Falldown(human);
    }
}

// Ends a walker once: the flag is set before AbortWalker, so calls that lead back here leave it
// alone. During a step the object is parked in m_discarded instead of being freed, because a
// StepWalker further up the stack may still be using it. StepListed empties that list when the
// outermost step is over.
void eBoarder::Discard(std::unique_ptr<eWalker> walker)
{
    if (!walker || walker->aborted)
        return;
    walker->aborted = true;
    AbortWalker(*walker);
    if (m_stepping)
        m_discarded.push_back(std::move(walker));
}

// A null chain admits all edges. A pointer to an empty tag is something else: it admits only the
// edges without a chain.
int eBoarder::NextStep(int from, int to, const eTag* chain)
{
    return SearchRoute(m_vertices, from, to, chain);
}

// Finds a route with a queue of vertices whose distance has dropped, and returns only the first
// vertex after the start, not the route. It returns the start if both ends are equal and kNoVertex
// if there is no way. Distances and predecessors are written into the vertices themselves, so two
// searches must not overlap on one list.
int eBoarder::SearchRoute(std::vector<eVertex>& vertices, int from, int to, const eTag* chain)
{
    // Comes before the range check, so two ends that are both kNoVertex give kNoVertex back.
    if (from == to)
        return from;
    const int count = int(vertices.size());
    if (from < 0 || to < 0 || from >= count || to >= count)
        return kNoVertex;
    // The bones stand still during a search: their positions are read once.
    std::vector<Vector3> positions(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        eVertex& vertex = vertices[i];
        vertex.distance = -1.0f;
        vertex.predecessor = kNoVertex;
        if (vertex.bone)
            positions[i] = vertex.bone->GetWorldPosition();
    }
    // Each edge costs at least 1, so nothing can undercut this 0. The start thus never gets a
    // predecessor, which is what lets the walk back below end at it.
    vertices[size_t(from)].distance = 0.0f;
    // First in, first out; a vertex whose distance drops is queued again.
    std::vector<int> queue;
    queue.reserve(vertices.size() * 2);
    queue.push_back(from);
    for (size_t head = 0; head < queue.size(); ++head) {
        const int index = queue[head];
        if (index == to) {
            // Follows the predecessors back to the vertex right after the start: if 7 was reached
            // from 5 and 5 from 2, a search from 2 to 7 returns 5. The loop has at least one
            // predecessor to read, since equal ends returned earlier.
            int step = to;
            while (vertices[size_t(step)].predecessor != from)
                step = vertices[size_t(step)].predecessor;
            return step;
        }
        const eVertex& vertex = vertices[size_t(index)];
        // Going from the last edge to the first queues the neighbour linked last before the
        // others, which can decide between routes of equal cost.
        for (size_t e = vertex.edges.size(); e-- > 0;) {
            const eEdge& edge = vertex.edges[e];
            if (chain && edge.chain != *chain)
                continue;
            eVertex& target = vertices[size_t(edge.target)];
            const float between =
                vertex.bone && target.bone ? (positions[size_t(edge.target)] - positions[size_t(index)]).Length() : 0.0f;
            // An edge costs 1 plus the straight distance between the bones: a bone 3 units away
            // costs 4, and a vertex without a bone costs 1. The fixed part favours routes with
            // fewer nodes and keeps the cost above zero for bones in the same spot.
            const float cost = vertex.distance + 1.0f + between;
            if (target.distance < 0.0f || target.distance > cost) {
                target.distance = cost;
                target.predecessor = index;
                queue.push_back(edge.target);
            }
        }
    }
    return kNoVertex;
}

// A place number counts only within its carrier: place 2 of a truck and place 2 of the gun on it
// are different vertices, so boarder and number must both match.
int eBoarder::VertexIndexOf(const eBoarder* boarder, int place) const
{
    for (size_t i = 0; i < m_vertices.size(); ++i)
        if (m_vertices[i].boarder == boarder && m_vertices[i].place == place &&
            (m_vertices[i].kind == NodePlace || m_vertices[i].kind == NodeAttach))
            return int(i);
    return kNoVertex;
}

// Takes a place number of this boarder's own owner and returns an index into the graph of the
// root. The result must be used with the root's vertices, which for an attached boarder are not
// its own.
int eBoarder::FindPlaceVertex(int place)
{
    if (place < 0)
        return kNoVertex;
    return Root().VertexIndexOf(this, place);
}

// Places are matched too, by their link bone. If several vertices share the bone, the one built
// first is returned, and the index again belongs to the graph of the root.
int eBoarder::FindBoneVertex(const eTag& bone)
{
    const eBoarder& root = Root();
    for (size_t i = 0; i < root.m_vertices.size(); ++i) {
        const eVertex& vertex = root.m_vertices[i];
        if (vertex.boarder == this && vertex.bone && vertex.bone->GetNameTag() == bone)
            return int(i);
    }
    return kNoVertex;
}

// The record is taken from the boarder that declared the vertex, so the door of an attached gun is
// found as well as one of the root. A vertex of another kind or an index out of range gives null.
eBoarder::eDoor* eBoarder::DoorOfVertex(int index)
{
    eBoarder& root = Root();
    if (index < 0 || size_t(index) >= root.m_vertices.size())
        return nullptr;
    const eVertex& vertex = root.m_vertices[size_t(index)];
    if (vertex.kind != NodeDoor || !vertex.bone)
        return nullptr;
    for (eDoor& door : vertex.boarder->m_doors)
        if (door.bone && door.name == vertex.bone->GetNameTag())
            return &door;
    return nullptr;
}

// Reads the vertices of this very instance and does not climb to the root, as VertexOwner does not
// either. Both have to be called on the boarder whose graph the index came from.
bool eBoarder::IsDoorVertex(int index) const
{
    return index >= 0 && size_t(index) < m_vertices.size() && m_vertices[size_t(index)].kind == NodeDoor;
}

eGameEntity* eBoarder::VertexOwner(int index) const
{
    if (index < 0 || size_t(index) >= m_vertices.size())
        return nullptr;
    return m_vertices[size_t(index)].boarder->m_owner;
}

// ---- reservations

int eBoarder::ReservePlaceByName(eGameEntity& entity, const eTag& name)
{
    if (!m_owner)
        return -1;
    // FindFreePlace proposes and CheckPlace decides. The number is returned for a no-collect place
    // as well, although ReservePlace leaves no holder there; -1 means that nothing was changed.
    const int found = m_owner->GetPlacer().FindFreePlace(name, true, true);
    const int place = CheckPlace(&entity, found);
    if (place >= 0)
        ReservePlace(entity, place);
    return place;
}

// Returns a place number that may be taken, or -1. For kAnyPlace that is the lowest suitable
// index, otherwise the given number unchanged. The carrier is refused as its own passenger.
// Nothing is reserved by asking, so the answer holds only until somebody else takes the place.
int eBoarder::CheckPlace(const eGameEntity* entity, int n) const
{
    if (n == -1 || !m_owner || entity == m_owner)
        return -1;
    const std::vector<ePlacer::ePlace>& places = m_owner->GetPlacer().GetPlaces();
    if (n == ePlacer::kAnyPlace) {
        for (size_t i = 0; i < places.size(); ++i)
            if (IsNoCollect(places[i]) || IsUsable(places[i]))
                return int(i);
        return -1;
    }
    if (n < 0 || size_t(n) >= places.size())
        return -1;
    return IsNoCollect(places[size_t(n)]) || IsUsable(places[size_t(n)]) ? n : -1;
}

// Writes the holder without looking at a previous one, so a check such as CheckPlace is up to the
// caller. An invalid number does nothing, and the message goes out for a no-collect place too.
void eBoarder::ReservePlace(eGameEntity& entity, int n)
{
    if (!m_owner || n < 0 || size_t(n) >= m_owner->GetPlacer().GetPlaces().size())
        return;
    ePlacer::ePlace& place = m_owner->GetPlacer().Places()[size_t(n)];
    if (!IsNoCollect(place))
        place.reservation = &entity;
    m_owner->SendMessage(kMsgPlacesChanged);
}

void eBoarder::ReleaseReservation(const eGameEntity& entity)
{
    ReleaseReservationOf(&entity);
}

// Takes a bare address because it is only compared and not read through, so a reservation can be
// released for someone who no longer exists. The search ends at the first place held under that
// address.
void eBoarder::ReleaseReservationOf(const void* entity)
{
    if (!m_owner || !entity)
        return;
    for (ePlacer::ePlace& place : m_owner->GetPlacer().Places())
        if (place.reservation == entity) {
            place.reservation = nullptr;
            m_owner->SendMessage(kMsgPlacesChanged);
            return;
        }
}

// Goes by the walker's key, the plain address, and not by its soft link, so the place at the end
// of the walk is freed even when the human is gone. A place held by somebody else in the meantime
// is left as it is, and a target without a place number has nothing to free.
void eBoarder::ReleaseTargetReservation(const eWalker& walker)
{
    if (walker.target == kNoVertex || size_t(walker.target) >= m_vertices.size() || !walker.key)
        return;
    const eVertex& vertex = m_vertices[size_t(walker.target)];
    eGameEntity* carrier = vertex.boarder ? vertex.boarder->m_owner : nullptr;
    if (!carrier || vertex.place < 0 || size_t(vertex.place) >= carrier->GetPlacer().GetPlaces().size())
        return;
    ePlacer::ePlace& place = carrier->GetPlacer().Places()[size_t(vertex.place)];
    if (place.reservation != walker.key)
        return;
    place.reservation = nullptr;
    carrier->SendMessage(kMsgPlacesChanged);
}

// The place reserved for the entity comes first. If that one has been disabled or broken since, or
// nothing is reserved, the first no-collect place serves instead, and -1 means that there is
// neither.
int eBoarder::FindWalkerPlace(const eGameEntity& entity) const
{
    if (!m_owner)
        return -1;
    const std::vector<ePlacer::ePlace>& places = m_owner->GetPlacer().GetPlaces();
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i].reservation == &entity) {
            if (!(places[i].flags & (ePlacer::StateDisabled | ePlacer::StateBroken)))
                return int(i);
            break;
        }
    for (size_t i = 0; i < places.size(); ++i)
        if (IsNoCollect(places[i]))
            return int(i);
    return -1;
}

bool eBoarder::LinkWalkerToPlace(eGameEntity& entity)
{
    const int place = FindWalkerPlace(entity);
    // The owner needs no test of its own here, since FindWalkerPlace returns 0 or more only if
    // there is one.
    return place >= 0 && m_owner->GetPlacer().LinkToPlace(&entity, place);
}

// ---- doors

bool eBoarder::FindEntryDoors(const eGameEntity& entity, int place, std::vector<eTag>& names)
{
    (void)entity;
    names.clear();
    eBoarder& root = Root();
    const int target = FindPlaceVertex(place);
    if (target == kNoVertex)
        return false;
    std::vector<eDoor*> doors;
    for (size_t i = 0; i < root.m_vertices.size(); ++i) {
        const eVertex& vertex = root.m_vertices[i];
        // Only doors of the root itself are offered as entries; the doors of an attached gun can
        // lie on the way but are not where a walk into the carrier begins.
        if (vertex.kind != NodeDoor || vertex.boarder != &root)
            continue;
        if (root.NextStep(int(i), target, nullptr) == kNoVertex)
            continue;
        if (eDoor* door = root.DoorOfVertex(int(i)))
            doors.push_back(door);
    }
    // The least loaded door that leads to the place sets the measure, and each door may exceed it
    // by its own Queue number. With loads of 1 and 3 and a Queue of 1 on both, the limit is 2 and
    // only the first door is named.
    int least = 10000;
    for (const eDoor* door : doors)
        least = std::min(least, door->Load());
    for (const eDoor* door : doors) {
        // A door without "Queue" number takes any load: the sum saturates.
        const long long allowed = static_cast<long long>(least) + door->queue;
        if (door->Load() <= std::min<long long>(allowed, INT_MAX))
            names.push_back(door->name);
    }
    return !names.empty();
}

// The root's doors are searched first, then those of the attached boarders, which are reached
// through the vertices. The first door found is returned, so an entity is expected to use one door
// at a time.
eBoarder::eDoor* eBoarder::DoorUsedBy(const eGameEntity& entity)
{
    eBoarder& root = Root();
    auto usedIn = [&](eBoarder& boarder) -> eDoor* {
        for (eDoor& door : boarder.m_doors)
            if (door.user.Get() == &entity)
                return &door;
        return nullptr;
    };
    if (eDoor* door = usedIn(root))
        return door;
    // Doors of attached entities belong to their own boarders.
    for (const eVertex& vertex : root.m_vertices)
        if (vertex.boarder != &root)
            if (eDoor* door = usedIn(*vertex.boarder))
                return door;
    return nullptr;
}

// Fails if another entity uses the door, and succeeds again for the one already using it. Neither
// the release deadline nor the queue is looked at, so a caller who cares about them has to ask
// beforehand.
bool eBoarder::OccupyDoor(eGameEntity& entity, const eTag& name)
{
    eDoor* door = Root().FindDoor(name);
    if (!door)
        return false;
    if (door->user && door->user.Get() != &entity)
        return false;
    door->user = &entity;
    return true;
}

void eBoarder::ReleaseDoor(const eGameEntity& entity)
{
    if (eDoor* door = DoorUsedBy(entity))
        door->user = nullptr;
}

// The door is found through its user, so this has to be called before ReleaseDoor. The deadline
// stays when the user goes: the door then counts as taken until that time has passed.
void eBoarder::SetDoorReleaseTime(const eGameEntity& entity, float seconds)
{
    if (eDoor* door = DoorUsedBy(entity))
        door->releaseDeadline = ::GameTimeAfter(seconds);
}

// Does not look whether the entity is waiting already. Each call adds an entry that Load counts,
// while RemoveFromDoorQueues takes out a single one, so calls have to come in pairs.
void eBoarder::EnqueueAtDoor(eGameEntity& entity, const eTag& name)
{
    if (eDoor* door = Root().FindDoor(name))
        door->waiting.emplace_back(&entity);
}

void eBoarder::RemoveFromDoorQueues(const eGameEntity& entity)
{
    eBoarder& root = Root();
    for (eDoor& door : root.m_doors)
        for (size_t i = 0; i < door.waiting.size(); ++i)
            if (door.waiting[i].Get() == &entity) {
                door.waiting.erase(door.waiting.begin() + long(i));
                return;
            }
}

// ---- starting walks

bool eBoarder::WalkToPlace(eGameEntity& entity, const eTag& doorName)
{
    if (!m_owner)
        return false;
    // The place must have been reserved for the entity beforehand, unless the carrier has a
    // no-collect place, which serves anyone.
    const int place = FindWalkerPlace(entity);
    if (place < 0) {
        Core::LogWarning("eGameEntityBoarder", __LINE__,
                         Core::format("Boarding %1% failed: no place of %2% reserved") %
                             eEntity::GetDebugName(&entity) % eEntity::GetDebugName(m_owner));
        return false;
    }
    ePlacer::ePlace& record = m_owner->GetPlacer().Places()[size_t(place)];
    // A place open to several people must not stay marked for one of them, so a holder left on it
    // is wiped before the walk starts.
    if (IsNoCollect(record))
        record.reservation = nullptr;
    eBoarder& root = Root();
    eDoor* door = root.FindDoor(doorName);
    if (!door)
        return false;
    // Starts the clock of a door with automatic release: Quant compares the time since lastUse
    // with the release time and then drops the door's user.
    if (door->autoReleaseTime != kNoReleaseTime)
        door->lastUse = Now();
    int from = kNoVertex;
    // The door record is turned into a vertex by its bone, and only among the root's own doors. A
    // door without a bone leaves the start unset, and the walk is refused below.
    for (size_t i = 0; i < root.m_vertices.size(); ++i)
        if (root.m_vertices[i].kind == NodeDoor && root.m_vertices[i].boarder == &root && door->bone &&
            root.m_vertices[i].bone == door->bone)
            from = int(i);
    const int to = FindPlaceVertex(place);
    if (from == kNoVertex || to == kNoVertex)
        return false;
    // The pointer is passed on even if the door names no chain. With an empty tag the walker still
    // counts as chained, which in SearchRoute means links without a chain only.
    const eTag chain = door->chain;
    root.StartWalker(entity, from, to, &chain, nullptr, doorName);
    return true;
}

// Gets the occupant out in two parts: PrepareExit picks the door, frees the place and fills the
// result, then a walker goes from the vertex of the place to that of the door. True without any
// walk is possible, as after an exit on the spot, where no door is named: the occupant has left
// his place all the same.
bool eBoarder::Disembark(eExit& out, int place, Order::eEmitTo* target, const Vector3& point)
{
    eRefPtr<Order::eEmitTo> hold(target);
    // The point and mode of the target take precedence; the plain point counts only without a
    // target.
    const Vector3 exitPoint = target ? target->GetPoint() : point;
    const int mode = target ? target->GetMode() : Order::eEmitTo::kDefaultMode;
    if (!PrepareExit(out, place, mode, &exitPoint))
        return false;
    eBoarder& root = Root();
    eDoor* door = root.FindDoor(out.door);
    if (!door || !out.occupant)
        return true;
    // Only a door without automatic release takes the leaving human as its user. Quant passes such
    // doors by, so it stays taken until it is released explicitly.
    if (door->autoReleaseTime == kNoReleaseTime)
        door->user = out.occupant;
    int to = kNoVertex;
    for (size_t i = 0; i < root.m_vertices.size(); ++i)
        if (root.m_vertices[i].kind == NodeDoor && root.m_vertices[i].boarder == &root && door->bone &&
            root.m_vertices[i].bone == door->bone)
            to = int(i);
    const int from = FindPlaceVertex(place);
    const eTag chain = door->chain;
    root.StartWalker(*out.occupant, from, to, &chain, target, out.door);
    return true;
}

// Returns the vertex of a root door that can be reached from the place, or kNoVertex. With
// ExitNearest it is the door closest to the bone of the place, or to the given point if the place
// has no bone; without it, the last door that passes the tests. ExitAnyDoor drops the tests for
// use, leaving walkers and a clear spot, but a route is required in either case.
int eBoarder::FindExitDoor(int placeVertex, const Vector3* point, int mode)
{
    eBoarder& root = Root();
    if (placeVertex < 0 || size_t(placeVertex) >= root.m_vertices.size())
        return kNoVertex;
    const eVertex& seat = root.m_vertices[size_t(placeVertex)];
    eGameEntity* occupant = nullptr;
    if (seat.place >= 0 && seat.boarder->m_owner) {
        const std::vector<ePlacer::ePlace>& places = seat.boarder->m_owner->GetPlacer().GetPlaces();
        if (size_t(seat.place) < places.size())
            occupant = places[size_t(seat.place)].occupant.Get();
    }
    const Vector3 from = seat.bone ? seat.bone->GetWorldPosition() : (point ? *point : Vector3());
    const int32_t now = Now();
    int chosen = kNoVertex;
    float nearest = 0.0f;
    for (const eDoor& door : root.m_doors) {
        if (!door.bone)
            continue;
        int vertex = kNoVertex;
        for (size_t i = 0; i < root.m_vertices.size(); ++i)
            if (root.m_vertices[i].kind == NodeDoor && root.m_vertices[i].boarder == &root &&
                root.m_vertices[i].bone == door.bone)
                vertex = int(i);
        if (vertex == kNoVertex || root.NextStep(placeVertex, vertex, nullptr) == kNoVertex)
            continue;
        if (!(mode & ExitAnyDoor)) {
            if (!door.IsFree(now))
                continue;
            // A door another unit is still walking out through is not free,
            // whatever its release time: the two would land on one spot.
            const bool leaving = std::any_of(root.m_walkers.begin(), root.m_walkers.end(),
                                             [vertex](const std::unique_ptr<eWalker>& walker) {
                                                 return walker && !walker->aborted && walker->human.Get() &&
                                                        walker->target == vertex;
                                             });
            if (leaving)
                continue;
            const Matrix34& bone = door.bone->GetWorldMatrix();
            // The way out is taken as the reverse of the bone's X axis with its height left out,
            // so a door on a tilted carrier still gives a level direction. The vector is not
            // normalised, and gets shorter the more the axis is tilted.
            Vector3 outward(-bone.X.x, -bone.X.y, 0.0f);
            // The spot is tested only with somebody in the place and the hook installed; otherwise
            // the door passes.
            if (occupant && BoarderServices().exitSpotPassable &&
                !BoarderServices().exitSpotPassable(*occupant, bone.T, outward, 3.0f))
                continue;
        }
        if (mode & ExitNearest) {
            const float distance = (door.bone->GetWorldPosition() - from).Length();
            if (chosen == kNoVertex || distance < nearest) {
                chosen = vertex;
                nearest = distance;
            }
        } else {
            chosen = vertex;
        }
    }
    return chosen;
}

// Does all of the getting out except the walk. The tests come before ReleasePlace, so a result of
// false means that the occupant still sits where he was and that the output is untouched. An empty
// place, or one held by something other than an actor, is such a case.
bool eBoarder::PrepareExit(eExit& out, int place, int mode, const Vector3* point)
{
    if (!m_owner || place < 0 || size_t(place) >= m_owner->GetPlacer().GetPlaces().size())
        return false;
    ePlacer& placer = m_owner->GetPlacer();
    eGameEntity* occupant = placer.GetPlaces()[size_t(place)].occupant.Get();
    if (!occupant || !(occupant->GetKind() & eEntity::KindActor))
        return false;
    // Releasing the place can drop a reference to the occupant, who is still placed and set to a
    // state afterwards.
    eRefPtr<eEntity> hold(occupant);
    eBone* doorBone = nullptr;
    eTag doorName;
    if (!(mode & ExitOnSpot)) {
        // The carrier's own obstacles would count against a clear spot right beside its door, so
        // they are off for the search. They have to be on again before the return below.
        m_owner->SetObstaclesActive(false);
        const int door = FindExitDoor(FindPlaceVertex(place), point, mode);
        m_owner->SetObstaclesActive(true);
        if (door == kNoVertex)
            return false;
        doorBone = Root().m_vertices[size_t(door)].bone;
        doorName = doorBone ? doorBone->GetNameTag() : eTag();
    }
    out.occupant = occupant;
    out.door = doorName;
    placer.ReleasePlace(place);
    if (mode & ExitReplace)
        occupant->SetTransform(nullptr, nullptr);
    if (doorBone) {
        // Only the position is set to the bone; the rest of the occupant's placement stays as the
        // release left it.
        occupant->Placement().T = doorBone->GetWorldPosition();
        occupant->UpdatePlacement(1, 0);
    }
    if (mode & (ExitIdle | ExitOnSpot)) {
        eBoarderServices& services = BoarderServices();
        // Leaving on the spot ends in "stand" without asking whether he swims. The state is set
        // before the state machine is run, so that run already starts from it.
        const bool swims = !(mode & ExitOnSpot) && services.isSwimming && services.isSwimming(*occupant);
        if (services.setFsmState)
            services.setFsmState(*occupant, eTag(swims ? "swim_idle" : "stand"));
        if (services.runFsm)
            services.runFsm(*occupant);
    }
    return true;
}

bool eBoarder::EjectEntity(eGameEntity& entity, int mode)
{
    if (!m_owner)
        return false;
    ePlacer& placer = m_owner->GetPlacer();
    // Looks through the human places only and vacates the first one he occupies. The chosen door
    // is not reported, as the record it is written to is dropped here.
    for (uint16_t place : placer.GetHumanPlaces())
        if (placer.GetPlaces()[place].occupant.Get() == &entity) {
            eExit out;
            return PrepareExit(out, place, mode, nullptr);
        }
    return false;
}

namespace {

// No graph to walk: the occupant changes places at once, and only into a
// place a walk could have ended in; a place that refuses him after all
// gets him back in his own (he was never to fall out of the carrier).
bool MoveAtOnce(eGameEntity& carrier, int fromPlace, eGameEntity& targetCarrier, int toPlace)
{
    ePlacer& from = carrier.GetPlacer();
    ePlacer& to = targetCarrier.GetPlacer();
    // Negative numbers are turned away by the caller; one that came through would become a huge
    // size_t and fail here as well.
    if (size_t(fromPlace) >= from.GetPlaces().size() || size_t(toPlace) >= to.GetPlaces().size())
        return false;
    if (&from == &to && fromPlace == toPlace)
        return false;
    eGameEntity* occupant = from.GetPlaces()[size_t(fromPlace)].occupant.Get();
    const ePlacer::ePlace& destination = to.GetPlaces()[size_t(toPlace)];
    if (!occupant || !(occupant->GetKind() & eEntity::KindActor) || !IsUsable(destination) ||
        IsNoCollect(destination))
        return false;
    eRefPtr<eGameEntity> hold(occupant);
    from.ReleasePlace(fromPlace);
    if (to.LinkToPlace(occupant, toPlace)) {
        carrier.SendMessage(kMsgPlacesChanged);
        return true;
    }
    // He is put back only if nothing else has taken him in and his old place is still empty, since
    // the two calls above may have led to other changes.
    if (!occupant->GetCarrier() && !from.GetPlaces()[size_t(fromPlace)].occupant.Get())
        from.LinkToPlace(occupant, fromPlace);
    return false;
}

} // namespace

// Two carriers without graphs exchange the occupant at once, and two within the same root's graph
// send him on a walk. The rest is refused: if only one has a graph, or the roots differ, no route
// joins the two places.
bool eBoarder::MovePlaceToPlace(eGameEntity& carrier, int fromPlace, eGameEntity& targetCarrier, int toPlace)
{
    if (fromPlace < 0 || toPlace < 0) {
        Core::LogWarning("eGameEntityBoarder", __LINE__,
                         Core::format(fromPlace < 0 ? "Boarder move failed: invalid source place(%1% -> %2%)"
                                                    : "Boarder move failed: invalid destination place(%1% -> %2%)") %
                             eEntity::GetDebugName(&carrier) % eEntity::GetDebugName(&targetCarrier));
        return false;
    }
    eBoarder& source = carrier.GetBoarder();
    eBoarder& target = targetCarrier.GetBoarder();
    if (source.IsShared() && target.IsShared())
        return MoveAtOnce(carrier, fromPlace, targetCarrier, toPlace);
    if (source.IsShared() || target.IsShared() || &source.Root() != &target.Root())
        return false;
    ePlacer& placer = carrier.GetPlacer();
    if (size_t(fromPlace) >= placer.GetPlaces().size() ||
        size_t(toPlace) >= targetCarrier.GetPlacer().GetPlaces().size())
        return false;
    eGameEntity* occupant = placer.GetPlaces()[size_t(fromPlace)].occupant.Get();
    if (!occupant || !(occupant->GetKind() & eEntity::KindActor))
        return false;
    eRefPtr<eEntity> hold(occupant);
    // The walk is kept by the root, which need not be the source. The reference keeps it alive
    // through the release and the messages that come before the walk begins.
    eRefPtr<eBoarder> root(&source.Root());
    // Set for the whole change from seat to walk and taken back at the end, so no return may be
    // added in between.
    carrier.SetCrewMoving(true);
    const int from = source.FindPlaceVertex(fromPlace);
    const int to = target.FindPlaceVertex(toPlace);
    placer.ReleasePlace(fromPlace);
    // Reserved before the walk starts: IsUsable then turns others away, and FindWalkerPlace can
    // find the place again for him.
    target.ReservePlace(*occupant, toPlace);
    // Without a chain, the walk may take any link, chained or not.
    root->StartWalker(*occupant, from, to, nullptr, nullptr);
    carrier.SendMessage(kMsgPlacesChanged);
    carrier.SetCrewMoving(false);
    return true;
}

// Has to be called on the root, because both indices refer to its graph. The human is linked to
// the carrier's skeleton, then the walker is listed, and its first step is taken at once without
// waiting for Quant. This boarder and the human are held because the calls on the way may drop the
// last other reference to them.
void eBoarder::StartWalker(eGameEntity& human, int from, int to, const eTag* chain, Order::eEmitTo* onExit,
                           const eTag& chainDoor)
{
    if (!m_owner)
        return;
    eRefPtr<eBoarder> hold(this);
    eRefPtr<eEntity> holdHuman(&human);
    eBoarderServices& services = BoarderServices();
    const bool locked = PlacerServices().manualControlLock && PlacerServices().manualControlLock(human);
    auto walker = std::make_unique<eWalker>();
    // Only an owner whose properties contain "vehicle" takes the manual control lock from the
    // human. The selected mark records that it was taken, and Save writes it so that a loaded walk
    // still knows.
    if (m_owner->HasGeneric() && m_owner->GetGeneric().props.Contains(eTag("vehicle")) && locked) {
        SetManualControlLock(human, false);
        walker->selected = true;
    }
    if (eSkeleton* skeleton = m_owner->GetSkeleton())
        eLinkRequest(ePlaceLink::KindBoarding, &human, skeleton).Execute();
    if (onExit)
        onExit->OnWalkerStarted(human);
    (void)services;
    walker->human = &human;
    // A plain address next to the soft link: it still matches the holder noted on the reserved
    // place once the link has become null.
    walker->key = &human;
    walker->current = from;
    walker->target = to;
    // Kept apart from the tag, because a walk with an empty chain is restricted and one with no
    // chain is not.
    walker->chained = chain != nullptr;
    if (chain)
        walker->chain = *chain;
    walker->chainDoor = chainDoor;
    walker->onExit = eRefPtr<Order::eEmitTo>(onExit);
    // Listed before its first step, so that what the step calls can end it.
    eWalker* started = walker.get();
    m_walkers.push_back(std::move(walker));
    StepListed(started);
    if (m_owner)
        m_owner->UpdateQuantState();
}

// Looks in the list of this instance only. Walks are kept by the root, so an attached boarder
// asked directly does not know of them.
bool eBoarder::IsWalking(const eGameEntity& entity) const
{
    for (const std::unique_ptr<eWalker>& walker : m_walkers)
        if (walker->human.Get() == &entity)
            return true;
    return false;
}

// The index moves on only past walkers that stay, since an erase puts the next one into the same
// slot. Each walker leaves the list before Discard runs, so calls made while it is being ended do
// not find it there.
void eBoarder::StopWalkersOf(const eGameEntity& entity)
{
    for (size_t i = 0; i < m_walkers.size();) {
        if (m_walkers[i]->human.Get() != &entity) {
            ++i;
            continue;
        }
        std::unique_ptr<eWalker> walker = std::move(m_walkers[i]);
        m_walkers.erase(m_walkers.begin() + long(i));
        Discard(std::move(walker));
    }
}

// A release during a step is part of the walk itself and changes nothing here. Unlike
// StopWalkersOf this does not go through Discard, so AbortWalker is not run: the walker is
// destroyed with its link cleared, and door and reservation are given back by hand.
void eBoarder::OnReleased(eGameEntity& entity)
{
    // Let go from the walk's link by someone else (an order, a script):
    // the walk is over, the human stays where it was dropped.
    if (m_stepping)
        return;
    eBoarder& root = Root();
    for (size_t i = 0; i < root.m_walkers.size(); ++i)
        if (root.m_walkers[i]->human.Get() == &entity) {
            std::unique_ptr<eWalker> walker = std::move(root.m_walkers[i]);
            root.m_walkers.erase(root.m_walkers.begin() + long(i));
            walker->human = nullptr;
            root.ReleaseDoor(entity);
            // The target may lie on an attached gun, and then the reservation is noted among the
            // places of the gun and not of the root.
            if (walker->target != kNoVertex)
                root.m_vertices[size_t(walker->target)].boarder->ReleaseReservation(entity);
            return;
        }
}

// ---- life cycle

void eBoarder::StartRefresh()
{
    // Must come before the build, which knows only the nodes in the list. An attached boarder then
    // has the root's graph rebuilt, as its own nodes are part of that one.
    AddPlaceNodes();
    if (&Root() == this)
        RebuildGraph();
    else
        Root().RebuildGraph();
}

void eBoarder::FinishRefresh()
{
    // While a scene loads, links still to come (a gun to its mount) rebuild
    // the graph and would end every walk restored now: the scene restores
    // them once all is linked.
    if (Scene::GetLifeState() == Scene::Loading)
        return;
    RestoreSaved();
}

void eBoarder::RestoreSaved()
{
    // The walkers have to come after the reservations: a walker that cannot be restored releases
    // what its human holds, and a reservation restored later would stay behind with nobody coming
    // for it.
    RestoreEntryStates();
    RestoreReservations();
    RestoreWalkers();
}

void eBoarder::Refresh(intptr_t parameter)
{
    if (parameter == 1)
        return;
    // A rebuild resolves door bones only for the root it runs on, so an attached boarder has to
    // renew its own first.
    ResolveDoorBones();
    Root().RebuildGraph();
}

void eBoarder::OnLinkChanged(eGameEntity* formerCarrier)
{
    eRefPtr<eBoarder> hold(this);
    // The boarder has been attached to a carrier with a graph and is no longer a root: its walks
    // end and its own graph goes, as its nodes now belong to the larger one.
    if (&Root() != this) {
        AbortAll();
        m_vertices.clear();
    }
    Root().RebuildGraph();
    // The graph of the former carrier still has vertices that refer to this boarder, so it is
    // built anew without them.
    if (formerCarrier && !formerCarrier->GetBoarder().IsShared())
        formerCarrier->GetBoarder().Root().RebuildGraph();
}

// Ends the walkers like AbortAll but without Falldown for their humans. The list is swapped out
// first, so that calls made during the ending find no walker in it.
void eBoarder::OnOwnerDestroyed()
{
    eRefPtr<eBoarder> hold(this);
    std::vector<std::unique_ptr<eWalker>> walkers;
    walkers.swap(m_walkers);
    for (std::unique_ptr<eWalker>& walker : walkers)
        Discard(std::move(walker));
    // Walks and entry states read from a save but not restored yet go too, or a later refresh
    // would bring them back.
    m_pending.clear();
    m_pendingEntries.clear();
}

// Handles an actor who is seated, at the end animation of his place, or still walking. Mode 0 sets
// none of the exit flags, so he is ejected only through a door that passes all tests and otherwise
// keeps his place. Walks are stopped on the root, where they are kept.
void eBoarder::OnActorDied(eGameEntity& actor)
{
    eRefPtr<eBoarder> hold(this);
    EjectEntity(actor, 0);
    SkipEndAnimationOfPlace(actor);
    Root().StopWalkersOf(actor);
}

// Steps a walker that is already in the list and takes it out once it is done. A step can lead to
// a nested call, for instance by starting another walk; only the outermost call ends the stepping
// mark and frees the discarded walkers, so none is deleted while a caller above still uses it.
void eBoarder::StepListed(eWalker* walker)
{
    const bool outer = !m_stepping;
    m_stepping = true;
    const bool going = StepWalker(*walker);
    // Puts back the value found on entry: false for the outermost call, true for a nested one.
    m_stepping = !outer;
    if (!going) {
        // Searched by address because the step may have changed the list or ended this walker
        // already.
        auto it = std::find_if(m_walkers.begin(), m_walkers.end(),
                               [&](const std::unique_ptr<eWalker>& w) { return w.get() == walker; });
        if (it != m_walkers.end())
            m_walkers.erase(it);
    }
    if (outer)
        m_discarded.clear();
}

void eBoarder::Quant()
{
    // With neither walkers nor pending ones the call does nothing, and that includes the automatic
    // release of doors.
    if (m_walkers.empty() && m_pending.empty())
        return;
    eRefPtr<eBoarder> hold(this);
    const int32_t now = Now();
    // With a release time of 3000 and a last use at 10000, the user is dropped by the first call
    // at 13000 or later.
    for (eDoor& door : m_doors)
        if (door.user && door.autoReleaseTime != kNoReleaseTime && now - door.lastUse >= door.autoReleaseTime)
            door.user = nullptr;
    // A step may start or abort walks (events, messages): each walker is
    // found again by identity after its step.
    std::vector<eWalker*> order;
    for (const std::unique_ptr<eWalker>& walker : m_walkers)
        order.push_back(walker.get());
    // A walker ended by the step of an earlier one is no longer in the list; its pointer is then
    // only compared and not followed. Walks started during this loop are not in the order and wait
    // for the next call.
    for (eWalker* walker : order) {
        auto it = std::find_if(m_walkers.begin(), m_walkers.end(),
                               [&](const std::unique_ptr<eWalker>& w) { return w.get() == walker; });
        if (it == m_walkers.end())
            continue;
        StepListed(walker);
    }
    if (m_walkers.empty() && m_owner)
        m_owner->UpdateQuantState();
}

// ---- saved walkers

void eBoarder::WritePathPoint(eSDLWriter& writer, int keyword, int index) const
{
    // A point is saved as carrier id and kind, then place number or bone name, because a vertex
    // index means nothing after a rebuild. For an invalid index no block is written at all, and on
    // loading a missing Next block means that no next vertex had been chosen.
    if (index < 0 || size_t(index) >= m_vertices.size())
        return;
    const eVertex& vertex = m_vertices[size_t(index)];
    const eGameEntity* carrier = vertex.boarder->m_owner;
    if (!carrier)
        return;
    writer.OpenBlock(keyword);
    writer.WriteInteger(uint16_t(carrier->GetSlotId()));
    writer.WriteInteger(vertex.kind);
    // Only plain places go by number; attach places go by bone name like nodes and doors.
    // ResolvePathPoint makes the same split.
    if (vertex.kind == NodePlace)
        writer.WriteInteger(vertex.place);
    else
        writer.WriteString(vertex.bone ? vertex.bone->GetNameTag().Str() : std::string());
    writer.Apply(eSDLWriter::BlockEnd);
}

void eBoarder::Save(eSDLWriter& writer) const
{
    writer.PushKeywords(g_keywords);
    const eBoarderServices& services = BoarderServices();
    for (const std::unique_ptr<eWalker>& walker : m_walkers) {
        // Without its human a walk could not be restored, so it is left out of the save.
        const eGameEntity* human = walker->human.Get();
        if (!human)
            continue;
        writer.OpenBlock(KW_Walker);
        writer.OpenBlock(KW_State);
        writer.WriteInteger(walker->state);
        writer.Apply(eSDLWriter::BlockEnd);
        writer.OpenBlock(KW_Actor);
        writer.WriteInteger(services.actorId ? services.actorId(*human) : 0);
        writer.Apply(eSDLWriter::BlockEnd);
        if (walker->selected) {
            writer.OpenBlock(KW_Selected);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        WritePathPoint(writer, KW_From, walker->current);
        WritePathPoint(writer, KW_Next, walker->next);
        WritePathPoint(writer, KW_To, walker->target);
        // Only the fact that the speed is not zero is saved; the value itself is worked out again
        // from the motion on loading.
        if (walker->speed != 0.0f) {
            writer.OpenBlock(KW_Animating);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        if (walker->progress != 0.0f) {
            writer.OpenBlock(KW_Alpha);
            writer.WriteFloatExact(walker->progress);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        if (walker->onExit) {
            writer.OpenBlock(KW_OnExit);
            writer.WriteString(walker->onExit->GetClassName());
            walker->onExit->Save(writer);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        if (!walker->chainDoor.IsEmpty()) {
            writer.OpenBlock(KW_ChainDoor);
            writer.WriteString(walker->chainDoor.Str());
            writer.Apply(eSDLWriter::BlockEnd);
        }
        // The hands' operation goes on in the loaded game: the walk waits on
        // the same one instead of queueing a second.
        if (walker->state == 1 || walker->state == 9) {
            writer.OpenBlock(KW_Operation);
            writer.WriteInteger(walker->operation);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // Who holds each entry and who waits for it: a loaded approach must find
    // the entry as the unsaved game left it, not pick it again.
    for (const eDoor& door : m_doors) {
        if (!DoorHasState(door))
            continue;
        writer.OpenBlock(KW_Entry);
        writer.WriteString(door.name.Str());
        if (const eGameEntity* user = door.user.Get()) {
            writer.OpenBlock(KW_User);
            writer.WriteInteger(uint16_t(user->GetSlotId()));
            writer.Apply(eSDLWriter::BlockEnd);
        }
        bool anyWaiting = false;
        // Checked ahead of writing because links in the queue may be dead, and a queue of nothing
        // but dead links should leave no empty block.
        for (const SoftLink<eGameEntity>& waiting : door.waiting)
            anyWaiting = anyWaiting || waiting.Get();
        if (anyWaiting) {
            writer.OpenBlock(KW_Waiting);
            for (const SoftLink<eGameEntity>& waiting : door.waiting)
                if (const eGameEntity* entity = waiting.Get())
                    writer.WriteInteger(uint16_t(entity->GetSlotId()));
            writer.Apply(eSDLWriter::BlockEnd);
        }
        if (door.lastUse != 0) {
            writer.OpenBlock(KW_LastUse);
            writer.WriteInteger(door.lastUse);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        if (door.releaseDeadline != 0) {
            writer.OpenBlock(KW_ReleaseDeadline);
            writer.WriteInteger(door.releaseDeadline);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // The places held for someone on his way (an approach to the entry, a
    // walk to a place bone): a loaded game keeps them from others as the
    // unsaved one does.
    std::vector<std::pair<int, uint16_t>> reserved;
    SavedReservations(reserved);
    for (const auto& [place, id] : reserved) {
        writer.OpenBlock(KW_Reserved);
        writer.WriteInteger(place);
        writer.WriteInteger(id);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

// Turns the bare addresses on the places into ids that can be saved, as pairs of place number and
// holder. A holder no longer among the scene's entities is left out. The entities are fetched at
// the first reservation met, so a carrier without any costs no query.
void eBoarder::SavedReservations(std::vector<std::pair<int, uint16_t>>& out) const
{
    out.clear();
    if (!m_owner)
        return;
    const std::vector<ePlacer::ePlace>& places = m_owner->GetPlacer().GetPlaces();
    std::vector<eEntity*> live;
    for (size_t i = 0; i < places.size(); ++i) {
        const void* holder = places[i].reservation;
        if (!holder)
            continue;
        // The address may outlive its holder: only a live entity's counts,
        // found by address and never read through it.
        if (live.empty() && EntityServices().sceneEntities)
            EntityServices().sceneEntities(live);
        // The comparison uses the address as an eGameEntity, the type under which ReservePlace
        // stored it; the address of the eEntity base need not be the same.
        for (eEntity* entity : live)
            if ((entity->GetKind() & eEntity::KindGameEntity) &&
                static_cast<const void*>(static_cast<eGameEntity*>(entity)) == holder) {
                out.emplace_back(int(i), uint16_t(static_cast<eGameEntity*>(entity)->GetSlotId()));
                break;
            }
    }
}

// Shared by Save and HasSavedState, so that both agree on which doors are worth an Entry block.
// Entries of the dead in the queue do not count.
bool eBoarder::DoorHasState(const eDoor& door)
{
    if (door.user.Get() || door.lastUse != 0 || door.releaseDeadline != 0)
        return true;
    for (const SoftLink<eGameEntity>& waiting : door.waiting)
        if (waiting.Get())
            return true;
    return false;
}

bool eBoarder::HasSavedState() const
{
    if (!m_walkers.empty())
        return true;
    for (const eDoor& door : m_doors)
        if (DoorHasState(door))
            return true;
    std::vector<std::pair<int, uint16_t>> reserved;
    SavedReservations(reserved);
    return !reserved.empty();
}

void eBoarder::ReadReservation(eSDLReader& reader)
{
    eSavedReservation saved;
    saved.place = reader.ReadInteger();
    if (saved.place < 0)
        reader.RaiseError("eGameEntityBoarder", __LINE__, "Reserved: negative place number");
    saved.holder = Scene::ReadStoredId(reader, kNoId, "reservation holder");
    // Remapped while reading, so that the pending record already has the id under which the entity
    // is looked up later.
    if (saved.holder != kNoId)
        Scene::RemapEntityId(saved.holder);
    m_pendingReservations.push_back(saved);
}

// At the refresh after a load: a place gone, taken or its holder gone stays
// as it is.
void eBoarder::RestoreReservations()
{
    std::vector<eSavedReservation> pending;
    // Emptied before the work, so a further refresh finds nothing to restore twice; the entry
    // states and walkers are handled in the same way.
    pending.swap(m_pendingReservations);
    if (!m_owner)
        return;
    std::vector<ePlacer::ePlace>& places = m_owner->GetPlacer().Places();
    bool changed = false;
    for (const eSavedReservation& saved : pending) {
        eGameEntity* holder = saved.holder == kNoId ? nullptr : Scene::FindEntityById(saved.holder);
        if (!holder || size_t(saved.place) >= places.size())
            continue;
        ePlacer::ePlace& place = places[size_t(saved.place)];
        if (place.occupant.Get() || (place.reservation && place.reservation != holder))
            continue;
        place.reservation = holder;
        changed = true;
    }
    if (changed)
        m_owner->SendMessage(kMsgPlacesChanged);
}

void eBoarder::ReadEntryState(eSDLReader& reader)
{
    eSavedEntry saved;
    saved.name = eTag(reader.ReadString());
    auto readId = [&reader](const char* what) {
        uint16_t id = Scene::ReadStoredId(reader, kNoId, what);
        if (id != kNoId)
            Scene::RemapEntityId(id);
        return id;
    };
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        switch (reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0) {
        case KW_User:
            saved.user = readId("entry user");
            break;
        case KW_Waiting:
            // Takes one id after the other until no number follows, which keeps the order of the
            // queue as it was saved.
            while (reader.Peek(SDL::kNumber))
                saved.waiting.push_back(readId("entry queue"));
            break;
        case KW_LastUse:
            saved.lastUse = reader.ReadInteger();
            break;
        case KW_ReleaseDeadline:
            saved.releaseDeadline = reader.ReadInteger();
            break;
        default:
            Unexpected(reader);
        }
        reader.ReadBlockEnd();
    }
    m_pendingEntries.push_back(std::move(saved));
}

// At the refresh after a load, when every saved entity is back.
void eBoarder::RestoreEntryStates()
{
    std::vector<eSavedEntry> pending;
    pending.swap(m_pendingEntries);
    for (const eSavedEntry& saved : pending) {
        eDoor* door = FindDoor(saved.name);
        if (!door)
            continue;
        // The saved state replaces that of the door completely. A user who cannot be found leaves
        // the door without one, and missing people drop out of the queue while the others keep
        // their order.
        door->user = saved.user == kNoId ? nullptr : Scene::FindEntityById(saved.user);
        door->waiting.clear();
        for (const uint16_t id : saved.waiting)
            if (eGameEntity* entity = id == kNoId ? nullptr : Scene::FindEntityById(id))
                door->waiting.emplace_back(entity);
        // Both are absolute game times, so they fit only if the clock of the loaded game goes on
        // from the saved one.
        door->lastUse = saved.lastUse;
        door->releaseDeadline = saved.releaseDeadline;
    }
}

void eBoarder::ReadWalker(eSDLReader& reader)
{
    eSavedWalker saved;
    // The counterpart of WritePathPoint: the kind decides whether a number or a name follows, so
    // the two have to be changed together.
    auto readPoint = [&](ePathPoint& point) {
        point.set = true;
        point.carrierId = Scene::ReadStoredId(reader, kNoId, "carrier");
        if (point.carrierId != kNoId)
            Scene::RemapEntityId(point.carrierId);
        point.kind = reader.ReadInteger();
        if (point.kind == NodePlace)
            point.place = reader.ReadInteger();
        else
            point.bone = eTag(reader.ReadString());
    };
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        switch (reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0) {
        case KW_State:
            saved.state = reader.ReadInteger();
            break;
        case KW_Actor:
            saved.actorId = Scene::ReadStoredId(reader, kNoId, "actor");
            if (saved.actorId != kNoId)
                Scene::RemapActorId(saved.actorId);
            break;
        case KW_Selected:
            saved.selected = reader.ReadOptionalBool();
            break;
        case KW_From:
            readPoint(saved.from);
            break;
        case KW_Next:
            readPoint(saved.next);
            break;
        case KW_To:
            readPoint(saved.to);
            break;
        case KW_OnExit: {
            saved.onExit = eRefPtr<Order::eEmitTo>::Adopt(Order::LoadEmitTo(reader));
            break;
        }
        case KW_Animating:
            saved.animating = reader.ReadOptionalBool();
            break;
        case KW_Alpha:
            saved.alpha = reader.ReadFloat();
            break;
        case KW_ChainDoor:
            saved.chainDoor = eTag(reader.ReadString());
            break;
        case KW_Operation: {
            // Read as 64 bits, so that the range can be checked before the value is narrowed to
            // int. The lower bound admits -1.
            int64_t id = 0;
            if (!reader.ReadIntegerIn(-1, INT32_MAX, id))
                reader.RaiseError("eGameEntityBoarder", __LINE__, "Walker: operation id out of range");
            saved.operation = int(id);
            break;
        }
        default:
            Unexpected(reader);
        }
        reader.ReadBlockEnd();
    }
    m_pending.push_back(std::move(saved));
}

// Gives the index of a saved point in the graph of this root. kNoVertex covers both a point that
// was never saved and one whose carrier, bone or place is gone or now belongs to another root; the
// caller tells them apart by the set mark.
int eBoarder::ResolvePathPoint(const ePathPoint& point)
{
    if (!point.set)
        return kNoVertex;
    eGameEntity* carrier = point.carrierId == kNoId ? nullptr : Scene::FindEntityById(point.carrierId);
    if (!carrier || carrier->GetBoarder().IsShared())
        return kNoVertex;
    eBoarder& boarder = carrier->GetBoarder();
    if (&boarder.Root() != this)
        return kNoVertex;
    if (point.kind == NodePlace)
        return boarder.FindPlaceVertex(point.place);
    eSkeleton* skeleton = carrier->GetSkeleton();
    eBone* bone = skeleton ? skeleton->FindBone(point.bone) : nullptr;
    if (!bone)
        return kNoVertex;
    for (size_t i = 0; i < m_vertices.size(); ++i)
        if (m_vertices[i].boarder == &boarder && m_vertices[i].bone == bone)
            return int(i);
    return kNoVertex;
}

void eBoarder::RestoreWalkers()
{
    if (m_pending.empty())
        return;
    eRefPtr<eBoarder> hold(this);
    std::vector<eSavedWalker> pending;
    pending.swap(m_pending);
    for (const eSavedWalker& saved : pending)
        RestoreWalker(saved);
    if (m_owner)
        m_owner->UpdateQuantState();
}

// Rebuilds one walker from its save: finds the actor and the path points, picks the edge again,
// reserves the target, links the human and lists the walker. If the actor or a needed part of the
// path is missing, it returns false, and an actor who was found loses his reservation.
bool eBoarder::RestoreWalker(const eSavedWalker& saved)
{
    eBoarderServices& services = BoarderServices();
    eGameEntity* human = services.findActor && saved.actorId != kNoId ? services.findActor(saved.actorId) : nullptr;
    const int from = ResolvePathPoint(saved.from);
    const int to = ResolvePathPoint(saved.to);
    const int next = ResolvePathPoint(saved.next);
    // A walk may have been saved before its next vertex was chosen. Only a next point that was
    // saved and can no longer be found makes the walk impossible.
    const bool resolved = human && from != kNoVertex && to != kNoVertex && (!saved.next.set || next != kNoVertex);
    const eEdge* edge = nullptr;
    // The save names the two ends but not the edge, so the first edge between them is taken.
    if (resolved && next != kNoVertex)
        for (const eEdge& candidate : m_vertices[size_t(from)].edges)
            if (candidate.target == next && !edge)
                edge = &candidate;
    if (!resolved || (next != kNoVertex && !edge)) {
        // The human or a carrier of its path is gone: the walk cannot go on,
        // and nothing may stay reserved for it.
        Core::LogWarning("eGameEntityBoarder", __LINE__,
                         Core::format("Saved walker of actor %1% in %2% dropped: its actor or path is gone") %
                             int(saved.actorId) % eEntity::GetDebugName(m_owner));
        // The place may be on the root or on an attached gun, so the boarders of the whole graph
        // are asked.
        if (human)
            for (const eVertex& vertex : m_vertices)
                vertex.boarder->ReleaseReservation(*human);
        return false;
    }
    eRefPtr<eEntity> holdHuman(human);
    auto walker = std::make_unique<eWalker>();
    walker->state = saved.state;
    walker->human = human;
    walker->key = human;
    walker->selected = saved.selected;
    walker->current = from;
    walker->next = next;
    walker->target = to;
    // The edge is copied because the pointer leads into the vertices, which the next rebuild
    // clears.
    if (edge) {
        walker->hasEdge = true;
        walker->edge = *edge;
    } else if (walker->state != 0) {
        // Every later state needs the edge: plan again from the point it left.
        walker->state = 0;
    }
    walker->progress = saved.alpha;
    walker->onExit = saved.onExit;
    // The door is looked up here and not on the root, because the points were accepted only with
    // this boarder as their root. The chain comes from the door as it is now described, not from
    // the save.
    if (!saved.chainDoor.IsEmpty())
        if (const eDoor* door = FindDoor(saved.chainDoor)) {
            walker->chained = true;
            walker->chain = door->chain;
            walker->chainDoor = saved.chainDoor;
        }
    // The target is reserved again even if no Reserved block named it, so the place is kept for a
    // walker whose save lacks one.
    const eVertex& target = m_vertices[size_t(to)];
    if (target.kind == NodePlace || target.kind == NodeAttach)
        target.boarder->ReservePlace(*human, target.place);
    if (!human->IsSpawned())
        human->Spawn();
    if (walker->hasEdge && walker->state != 0) {
        RelinkRestoredWalker(*walker, saved.animating, saved.operation);
    } else if (eSkeleton* skeleton = m_owner ? m_owner->GetSkeleton() : nullptr) {
        // Planned again at its next step, which links it to its bone.
        eLinkRequest(ePlaceLink::KindBoarding, human, skeleton).Execute();
    }
    if (walker->selected && services.refreshSelectionMarker)
        services.refreshSelectionMarker(*human);
    // Listed without a first step, unlike in StartWalker; the next Quant goes on with it.
    m_walkers.push_back(std::move(walker));
    return true;
}

// The walker's link, step and hands as its saved state had them. Only the
// states a step can end in are saved (1, 3, 5, 7, 9): the human hangs at
// the bone of the edge's start or end, at the placement the save gave him.
void eBoarder::RelinkRestoredWalker(eWalker& walker, bool animating, int operation)
{
    eGameEntity* human = walker.human.Get();
    const eMotion& motion = *walker.edge.motion;
    // The states 1, 3 and 5 hang at the start of the edge, 7 and 9 at its end, so any bound
    // between 5 and 7 separates them.
    const bool atEnd = walker.state >= 6;
    walker.noAlign = true;
    LinkWalker(walker, atEnd);
    walker.noAlign = false;
    // If the human is not with the carrier his vertex belongs to after that, he is linked to the
    // skeleton of the root, so that he rides along with the assembly in any case.
    if (human->GetCarrier() != VertexOwner(atEnd ? walker.next : walker.current))
        if (eSkeleton* skeleton = m_owner ? m_owner->GetSkeleton() : nullptr)
            eLinkRequest(ePlaceLink::KindBoarding, human, skeleton).Execute();
    human->GetPlaceLink().SetBoneStale(false);
    switch (walker.state) {
    case 1:
    case 9:
        // The saved hands' operation goes on; a save naming none asks again,
        // or the loaded walk would go on with the hands still full.
        if (operation == kHandsUnsaved)
            HandleHands(walker, atEnd);
        else
            walker.operation = operation;
        break;
    case 3:
    case 7:
        // Records the step; the animation itself came back with the skeleton.
        PlayStepAnimation(walker);
        break;
    case 5:
        if (animating)
            StartWalk(walker, true);
        human->GetPlaceLink().SetAligned(false);
        break;
    default:
        break;
    }
    if (atEnd && animating) {
        // Walked this edge: the next edge links as the walk's end did.
        const eBoarderServices& services = BoarderServices();
        // A state machine motion has no speed of its own, so the hook supplies one for this human,
        // or 0.05 units per millisecond if none is installed.
        walker.speed = motion.IsStateMachine() ? (services.walkSpeed ? services.walkSpeed(*human) : 0.05f)
                                               : motion.speed;
        walker.noAlign = walker.speed > 0.0f && !(motion.flags & MotionFixOrientation);
    }
}

// ---- keywords

const eSDLKeyword* BoarderKeywords()
{
    return g_keywords;
}

void RegisterBoarderKeywords()
{
    // The number is computed from the index, so the null entry is skipped without moving the
    // others: index 23, Walker, still becomes 284.
    for (int i = 0; i < kKeywordCount; ++i)
        if (kKeywordNames[i])
            eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], KW_Link + i);
}

void ReleaseBoarderKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Entity
