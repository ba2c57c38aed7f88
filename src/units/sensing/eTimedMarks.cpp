/*
 * Keeps two kinds of marks, both told apart by player: timed circles in one shared vector, which
 * drop out when Expire runs, and per-player lists of places to search. A list mark is counted by
 * Register and Unregister; once its stale votes equal its references, Prepare picks a ring by the
 * mark's uncertainty, and actors can then take slots, get points from PickSearchPoint and tick off
 * sectors through MarkSearched. InitMarkRings has to run first, since Prepare does nothing without
 * rings. Saving, loading and the sync state carry both kinds field by field.
 */
#include "units/sensing/eTimedMarks.h"

#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace Actor {

namespace {

constexpr int kPlayers = 18;
constexpr float kTwoPi = 6.2831855f;
// Every sector covers the area of a circle of this radius (3 m).
constexpr float kUnitRadius = 60.0f;
// Sectors per ring, from the inside out. They add up to 60, so each sector has its own bit in the
// 64-bit searched mask. The closing 0 makes a ring of no width, which takes the uncertainties
// beyond all the others.
constexpr int32_t kRingCounts[] = {1, 4, 7, 11, 16, 21, 0};

std::vector<eTimedMark> g_timed;
// Indexed by player, with null where no list was made. The pointers keep a list at its address
// when the vector grows.
std::vector<std::unique_ptr<eMarkList>> g_lists;
std::vector<eMarkRing> g_rings;
bool g_listsLoaded = false;

constexpr const char* kSource = "eTimedMarks";
constexpr int32_t kTimedEntry = 1;
constexpr int32_t kListEntry = 2;
constexpr uint16_t kNoEntity = 0xFFFF;

bool HasTag(const eStuff* kind, const char* tag)
{
    return kind && kind->allTags.Contains(eTag(tag));
}

float Draw24(const char* tag)
{
    return float(XRnd::Draw(tag)) / 16777216.0f;
}

float HorizontalSquared(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

uint64_t SectorBits(int32_t end)
{
    return end >= 64 ? ~uint64_t(0) : (uint64_t(1) << end) - 1;
}

} // namespace

// ---- timed marks

void eTimedMarks::Add(const eActor* actor, const Vector3& point, float radius, float lifetime, bool splinter)
{
    if (!actor)
        return;
    const int32_t now = GetGameTime();
    int32_t expiry = now;
    // A lifetime an adjustment made negative or not finite ends the mark at
    // once; a huge one stops at the clock's end rather than wrapping.
    if (std::isfinite(lifetime) && lifetime > 0.0f) {
        // Worked out in double because the sum can pass the int range; at time 10000 a lifetime of
        // 2.5 s ends at 12500.
        const double at = double(now) + std::trunc(double(lifetime) * 1000.0);
        expiry = at >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                    : now + SecondsToMs(lifetime);
    }
    eTimedMark mark;
    mark.player = actor->GetPlayer();
    mark.position = point;
    mark.radius = radius;
    mark.expiry = expiry;
    mark.splinter = splinter;
    g_timed.push_back(mark);
}

// The draw comes before the choice of branch, so both kinds of grenade advance the random sequence
// once. With u from 0 to just under 1, an fg item marks for 3, 4 or 5 whole seconds, another
// grenade for 0.1 to 0.25.
void eTimedMarks::AddForItem(const eActor* actor, const Vector3& point, const eStuff* kind)
{
    if (!HasTag(kind, "grenade"))
        return;
    const float u = Draw24("rnd:a.gmap.ont");
    if (HasTag(kind, "fg"))
        Add(actor, point, 80.0f, std::trunc(3.0f + 3.0f * u), true);
    else
        Add(actor, point, 80.0f, 0.1f + 0.15f * u, false);
}

// Marks last longer than in AddForItem: 0.25 to 0.75 s, or for fg 8 to 17 s before the difficulty
// factor, with a wider radius. Without an actor the draw is still made, and Add then drops the
// mark.
void eTimedMarks::AddForThrow(eActor* actor, const Vector3& point, const eStuff* kind)
{
    if (!HasTag(kind, "grenade"))
        return;
    if (!HasTag(kind, "fg")) {
        const float u = Draw24("rnd:a.gmap.ontr");
        Add(actor, point, 80.0f, 0.25f + 0.5f * u, false);
        return;
    }
    const float u = Draw24("rnd:a.gmap.ontr.f");
    float lifetime = 8.0f + 9.0f * u;
    if (actor)
        actor->ApplyDifficultyFactor(8, lifetime);
    Add(actor, point, 140.0f, lifetime, true);
}

// Compares in three dimensions against marks of the actor's own player and the same splinter kind;
// the edge itself is outside. Expiry is not looked at, so a mark counts until Expire removes it.
bool eTimedMarks::IsMarked(const eActor* actor, const Vector3& point, const eStuff* kind)
{
    if (!actor)
        return false;
    const bool splinter = HasTag(kind, "grenade") && HasTag(kind, "fg");
    for (const eTimedMark& mark : g_timed)
        if (mark.player == actor->GetPlayer() && mark.splinter == splinter &&
            (mark.position - point).LengthSq() < mark.radius * mark.radius)
            return true;
    return false;
}

void eTimedMarks::Expire()
{
    const int32_t now = GetGameTime();
    g_timed.erase(std::remove_if(g_timed.begin(), g_timed.end(), [now](const eTimedMark& m) { return m.expiry <= now; }),
                  g_timed.end());
}

void eTimedMarks::Clear()
{
    g_timed.clear();
}

const std::vector<eTimedMark>& eTimedMarks::Marks()
{
    return g_timed;
}

// ---- the per-player lists

eMarkList* GetPlayerMarkListOf(int player)
{
    if (player < 0 || player >= kPlayers || size_t(player) >= g_lists.size())
        return nullptr;
    return g_lists[size_t(player)].get();
}

eMarkList* GetPlayerMarkList(const eActor* actor)
{
    return actor ? GetPlayerMarkListOf(actor->GetPlayer()) : nullptr;
}

void CreatePlayerMarkList(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    if (g_lists.size() <= size_t(player))
        g_lists.resize(size_t(player) + 1);
    if (!g_lists[size_t(player)])
        g_lists[size_t(player)] = std::make_unique<eMarkList>(player);
}

void ReleaseMarkLists()
{
    g_lists.clear();
    g_listsLoaded = false;
}

// The outer radius adds the area of count circles of radius 60 to the area inside, so the first
// three rings end at 60, 134.2 and 207.8, which is 60 times the root of 1, 5 and 12. The lists go
// first because their marks hold indices into the rings.
void InitMarkRings()
{
    ReleaseMarkLists();
    g_rings.clear();
    float inner = 0.0f;
    int32_t end = 0;
    for (const int32_t count : kRingCounts) {
        eMarkRing ring;
        ring.inner = inner;
        ring.outer = std::sqrt(float(count) * kUnitRadius * kUnitRadius + inner * inner);
        ring.count = count;
        end += count;
        // One past the ring's last bit in the searched mask: the second ring has 4 sectors and end
        // 5, so it owns bits 1 to 4.
        ring.end = end;
        g_rings.push_back(ring);
        inner = ring.outer;
    }
}

const std::vector<eMarkRing>& MarkRings()
{
    return g_rings;
}

// ---- a list

const eMark* eMarkList::Find(int id) const
{
    // An id is the mark's index. Register reuses free slots and nothing erases single ones, which
    // keeps ids steady, but the pointer returned does not survive a Register that grows the
    // vector.
    return id >= 0 && size_t(id) < m_marks.size() ? &m_marks[size_t(id)] : nullptr;
}

eMark* eMarkList::At(int id)
{
    return id >= 0 && size_t(id) < m_marks.size() ? &m_marks[size_t(id)] : nullptr;
}

// Joins a mark already held for the same entity or, without an entity, for exactly the same
// position; otherwise takes the first free slot. Each call adds one reference, to be given back by
// Unregister. Joining a mark whose votes were complete makes it wait again, because the votes then
// fall one short.
int eMarkList::Register(const eSensorSubject& subject)
{
    eEntity* entity = subject.link.Get();
    for (size_t i = 0; i < m_marks.size(); ++i) {
        eMark& mark = m_marks[i];
        if (mark.references <= 0)
            continue;
        const bool same = entity ? mark.entity.Get() == entity
                                 : !mark.entity.Get() && mark.position.x == subject.position.x &&
                                       mark.position.y == subject.position.y && mark.position.z == subject.position.z;
        if (same) {
            UpdateFrom(int(i), subject);
            ++mark.references;
            return int(i);
        }
    }
    size_t index = 0;
    while (index < m_marks.size() && m_marks[index].references > 0)
        ++index;
    if (index == m_marks.size())
        m_marks.emplace_back();
    eMark& mark = m_marks[index];
    mark = eMark();
    mark.references = 1;
    mark.entity = entity;
    mark.position = subject.position;
    mark.uncertainty = subject.uncertainty;
    mark.positionTime = subject.positionTime;
    return int(index);
}

// Leaves the votes as they are, so a holder that voted stale has to take its vote back first. With
// three references and two stale votes, the third holder leaving makes both counts 2, and the
// search is prepared.
void eMarkList::Unregister(int id)
{
    eMark* mark = At(id);
    if (!mark || mark->references <= 0)
        return;
    if (--mark->references == 0)
        mark->entity = nullptr;
    if (mark->staleVotes == mark->references)
        Prepare(*mark);
}

// Votes are only counted, not tied to a holder, so each holder is to call this just when its own
// view changes; a repeated vote would count twice.
void eMarkList::VoteStale(int id, bool stale)
{
    eMark* mark = At(id);
    if (!mark)
        return;
    mark->staleVotes += stale ? 1 : -1;
    if (mark->staleVotes == mark->references)
        Prepare(*mark);
}

// A later sighting replaces the place and throws away the search progress, so the next Prepare
// starts over. At an equal time only a smaller uncertainty is taken, and a ring already chosen
// stays. Older sightings change nothing.
void eMarkList::UpdateFrom(int id, const eSensorSubject& subject)
{
    eMark* mark = At(id);
    if (!mark)
        return;
    if (subject.positionTime > mark->positionTime) {
        mark->positionTime = subject.positionTime;
        mark->uncertainty = subject.uncertainty;
        mark->position = subject.position;
        mark->done = false;
        mark->prepared = false;
        mark->searched = 0;
    } else if (subject.positionTime == mark->positionTime && subject.uncertainty < mark->uncertainty) {
        mark->uncertainty = subject.uncertainty;
    }
}

bool eMarkList::IsNewer(int id, int32_t time) const
{
    const eMark* mark = Find(id);
    return mark && mark->positionTime > time;
}

// Runs once per sighting, guarded by the prepared flag. Takes the smallest ring reaching beyond
// the uncertainty, else the last one: 150 gives index 2, with an outer radius of 207.8, and a
// limit of 3 searchers unless kSearchers is lower.
void eMarkList::Prepare(eMark& mark)
{
    if (mark.prepared || g_rings.empty())
        return;
    mark.prepared = true;
    // Game time is in milliseconds, so for five seconds GetSearchState lets actors search even
    // when no slot is to be had.
    mark.recentUntil = GetGameTime() + 5000;
    int32_t ring = int32_t(g_rings.size()) - 1;
    for (size_t i = 0; i < g_rings.size(); ++i)
        if (g_rings[i].outer > mark.uncertainty) {
            ring = int32_t(i);
            break;
        }
    mark.ringIndex = ring;
    mark.searcherLimit = std::min(ring + 1, eMark::kSearchers);
    mark.searched = 0;
}

// Goes from the last slot down and stops at the actor's own slot or, below the limit, at an empty
// one. Failing both, it offers the slot of the farthest holder, provided he is over 200 units
// farther from the mark than the actor: for an actor 300 away, a holder must be beyond 500. The
// margin keeps actors at similar distances from displacing each other in turn.
int eMarkList::ChooseSlot(const eMark& mark, const eActor& actor) const
{
    float d = (mark.position - actor.GetPosition()).Length() + 200.0f;
    int candidate = -1;
    for (int slot = eMark::kSearchers - 1; slot >= 0; --slot) {
        const eEntity* holder = mark.searchers[size_t(slot)].Get();
        if (holder == &actor)
            return slot;
        if (!holder) {
            if (mark.searcherCount < mark.searcherLimit)
                return slot;
            continue;
        }
        const float other = (mark.position - holder->GetPosition()).Length();
        if (other > d) {
            candidate = slot;
            d = other;
        }
    }
    return candidate;
}

// Done is tested before the votes, so a finished mark stays done until a later sighting or a new
// use of the slot resets it, even when a holder withdraws its vote.
int eMarkList::GetSearchState(int id, const eActor& actor) const
{
    const eMark* mark = Find(id);
    if (!mark || mark->references <= 0)
        return SearchNotReady;
    if (mark->done)
        return SearchDone;
    if (mark->staleVotes != mark->references)
        return SearchNotReady;
    const bool recent = mark->recentUntil != 0 && mark->recentUntil > GetGameTime();
    if (mark->searcherCount >= mark->searcherLimit && ChooseSlot(*mark, actor) < 0 && !recent)
        return SearchNoSlot;
    return SearchMay;
}

void eMarkList::SetSearcher(int id, const eActor& actor, bool join)
{
    eMark* mark = At(id);
    if (!mark)
        return;
    if (join) {
        const int slot = ChooseSlot(*mark, actor);
        if (slot < 0)
            return;
        SoftLink<eEntity>& held = mark->searchers[size_t(slot)];
        if (!held.Get())
            ++mark->searcherCount;
        held = const_cast<eActor*>(&actor);
        return;
    }
    for (int slot = eMark::kSearchers - 1; slot >= 0; --slot)
        if (mark->searchers[size_t(slot)].Get() == &actor) {
            mark->searchers[size_t(slot)] = nullptr;
            --mark->searcherCount;
            return;
        }
}

bool eMarkList::IsSearcher(int id, const eActor& actor) const
{
    const eMark* mark = Find(id);
    if (!mark)
        return false;
    for (const SoftLink<eEntity>& held : mark->searchers)
        if (held.Get() == &actor)
            return true;
    return false;
}

bool eMarkList::GetArea(int id, Vector3& centre, float& radius) const
{
    const eMark* mark = Find(id);
    if (!mark || mark->ringIndex < 0 || size_t(mark->ringIndex) >= g_rings.size())
        return false;
    centre = mark->position;
    radius = g_rings[size_t(mark->ringIndex)].outer;
    return true;
}

// Returns true when there is nothing left to search, leaving the point untouched, and false when
// it has written one. It takes the unsearched sector whose middle is horizontally nearest to the
// actor and a random spot inside it. Only x and y are written, and the sector is ticked off later,
// by MarkSearched.
bool eMarkList::PickSearchPoint(int id, const eActor& actor, Vector3& point)
{
    eMark* mark = At(id);
    if (!mark || mark->ringIndex < 0 || size_t(mark->ringIndex) >= g_rings.size())
        return true;
    const uint64_t all = SectorBits(g_rings[size_t(mark->ringIndex)].end);
    if ((mark->searched & all) == all) {
        mark->done = true;
        return true;
    }
    float best = 1e38f;
    for (int32_t r = 0; r <= mark->ringIndex; ++r) {
        const eMarkRing& ring = g_rings[size_t(r)];
        for (int32_t j = 0; j < ring.count; ++j) {
            if (mark->searched & (uint64_t(1) << (ring.end - ring.count + j)))
                continue;
            const float a = (float(j) + 0.5f) / float(ring.count) * kTwoPi;
            const float middle = (ring.inner + ring.outer) / 2.0f;
            const Vector3 centre(mark->position.x + std::cos(a) * middle, mark->position.y + std::sin(a) * middle,
                                 mark->position.z);
            const float s = HorizontalSquared(actor.GetPosition(), centre);
            if (s < best) {
                // One tag for the pair of draws.
                const float u1 = Draw24("rnd:recon.rb.ns");
                // Both draws are made again for each sector that beats the best so far, so how far
                // the random sequence moves depends on where the actor stands and what has been
                // searched.
                const float u2 = float(XRnd::Current().Step()) / 16777216.0f;
                const float angle = (float(j) + u1) / float(ring.count) * kTwoPi;
                const float radius = ring.inner + (ring.outer - ring.inner) * u2;
                point.x = mark->position.x + std::cos(angle) * radius;
                point.y = mark->position.y + std::sin(angle) * radius;
                best = s;
            }
        }
    }
    return false;
}

// Ticks off, in each ready mark of this list, the sector the point falls in. A point 100 units
// away at 100 degrees is in ring 1 (60 to 134.2), sector 1 of 4, and so sets bit 5 - 4 + 1 = 2.
// Height is ignored, and a point beyond the chosen ring counts for nothing.
void eMarkList::MarkSearched(const Vector3& point)
{
    for (eMark& mark : m_marks) {
        if (mark.references <= 0 || mark.staleVotes != mark.references || mark.ringIndex < 0)
            continue;
        const float d = std::sqrt(HorizontalSquared(point, mark.position));
        const int32_t last = std::min(mark.ringIndex, int32_t(g_rings.size()) - 1);
        for (int32_t r = 0; r <= last; ++r) {
            const eMarkRing& ring = g_rings[size_t(r)];
            if (d > ring.outer)
                continue;
            if (ring.count > 0) {
                float angle = std::atan2(point.y - mark.position.y, point.x - mark.position.x);
                if (angle < 0.0f)
                    angle += kTwoPi;
                // Rounding can bring an angle just under a full turn up to count itself, and that
                // bit would belong to the next ring.
                const int32_t sector = std::min(int32_t(angle * float(ring.count) / kTwoPi), ring.count - 1);
                mark.searched |= uint64_t(1) << (ring.end - ring.count + sector);
            }
            break;
        }
    }
}

// ---- saved games

namespace {

uint16_t EntityIdOf(const SoftLink<eEntity>& link)
{
    const eEntity* entity = link.Get();
    return entity ? uint16_t(entity->GetSlotId()) : kNoEntity;
}


int32_t ReadIn(eSDLReader& reader, int64_t low, int64_t high)
{
    reader.ReadInteger();
    return int32_t(reader.CheckedInteger(low, high));
}

// Writes the low byte first whatever the host's own order, and moves the caller's pointer on, so
// successive calls lay the fields end to end.
template <size_t N> void PutLE(uint8_t*& at, uint64_t value)
{
    for (size_t i = 0; i < N; ++i)
        *at++ = uint8_t(value >> (8 * i));
}

uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// The field order has to match LoadMarks. Marks without references are written too: ids are
// indices, and leaving out a slot would shift those after it.
void SaveMarks(eSDLWriter& writer)
{
    for (const eTimedMark& mark : g_timed) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteInteger(kTimedEntry);
        writer.WriteInteger(mark.player);
        writer.WriteFloatExact(mark.position.x);
        writer.WriteFloatExact(mark.position.y);
        writer.WriteFloatExact(mark.position.z);
        writer.WriteFloatExact(mark.radius);
        writer.WriteInteger(mark.expiry);
        writer.WriteInteger(mark.splinter ? 1 : 0);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    for (const std::unique_ptr<eMarkList>& list : g_lists) {
        if (!list)
            continue;
        for (const eMark& mark : list->Marks()) {
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteInteger(kListEntry);
            writer.WriteInteger(list->GetPlayer());
            writer.WriteInteger(mark.done ? 1 : 0);
            writer.WriteInteger(mark.prepared ? 1 : 0);
            writer.WriteInteger(mark.references);
            writer.WriteInteger(mark.staleVotes);
            writer.WriteInteger(mark.searcherCount);
            writer.WriteInteger(mark.searcherLimit);
            for (const SoftLink<eEntity>& searcher : mark.searchers)
                writer.WriteInteger(EntityIdOf(searcher));
            writer.WriteInteger(EntityIdOf(mark.entity));
            writer.WriteFloatExact(mark.position.x);
            writer.WriteFloatExact(mark.position.y);
            writer.WriteFloatExact(mark.position.z);
            writer.WriteFloatExact(mark.uncertainty);
            writer.WriteInteger(mark.positionTime);
            writer.WriteInteger(mark.recentUntil);
            writer.WriteInteger(mark.ringIndex);
            writer.WriteInteger(int32_t(uint32_t(mark.searched)));
            writer.WriteInteger(int32_t(uint32_t(mark.searched >> 32)));
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    }
}

// Empties the lists without destroying them, so pointers to a list stay good, then appends the
// marks in saved order, which gives each its old id. A player who has no list yet gets one.
void LoadMarks(eSDLReader& reader)
{
    g_timed.clear();
    for (std::unique_ptr<eMarkList>& list : g_lists)
        if (list)
            list->m_marks.clear();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t kind = reader.ReadInteger();
        if (kind == kTimedEntry) {
            eTimedMark mark;
            mark.player = uint8_t(ReadIn(reader, 0, 255));
            mark.position.x = reader.ReadFloat();
            mark.position.y = reader.ReadFloat();
            mark.position.z = reader.ReadFloat();
            mark.radius = reader.ReadFloat();
            mark.expiry = reader.ReadInteger();
            mark.splinter = ReadIn(reader, 0, 1) != 0;
            g_timed.push_back(mark);
        } else if (kind == kListEntry) {
            const int32_t player = ReadIn(reader, 0, kPlayers - 1);
            eMark mark;
            mark.done = ReadIn(reader, 0, 1) != 0;
            mark.prepared = ReadIn(reader, 0, 1) != 0;
            mark.references = ReadIn(reader, 0, INT32_MAX);
            mark.staleVotes = reader.ReadInteger();
            mark.searcherCount = ReadIn(reader, 0, eMark::kSearchers);
            mark.searcherLimit = ReadIn(reader, 0, eMark::kSearchers);
            for (SoftLink<eEntity>& searcher : mark.searchers)
                searcher = Scene::ReadStoredEntity(reader, "Mark searcher");
            mark.entity = Scene::ReadStoredEntity(reader, "Mark entity");
            mark.position.x = reader.ReadFloat();
            mark.position.y = reader.ReadFloat();
            mark.position.z = reader.ReadFloat();
            mark.uncertainty = reader.ReadFloat();
            mark.positionTime = reader.ReadInteger();
            mark.recentUntil = reader.ReadInteger();
            mark.ringIndex = ReadIn(reader, 0, int64_t(std::size(kRingCounts)) - 1);
            const uint64_t low = reader.ReadUnsigned();
            const uint64_t high = reader.ReadUnsigned();
            mark.searched = low | (high << 32);
            CreatePlayerMarkList(player);
            g_lists[size_t(player)]->m_marks.push_back(mark);
        } else {
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    g_listsLoaded = true;
}

bool MarkListsLoaded()
{
    return g_listsLoaded;
}

void WriteMarksSyncState(eSyncer& syncer)
{
    // Small lists, written whole at every level: what a soldier skips or
    // searches next depends on every field.
    uint8_t* head = syncer.Reserve(4);
    PutLE<4>(head, uint32_t(g_timed.size()));
    for (const eTimedMark& mark : g_timed) {
        // 1 + 4 * 4 + 4 + 1 bytes: the size reserved has to equal what the calls below write.
        uint8_t* at = syncer.Reserve(22);
        PutLE<1>(at, mark.player);
        PutLE<4>(at, Bits(mark.position.x));
        PutLE<4>(at, Bits(mark.position.y));
        PutLE<4>(at, Bits(mark.position.z));
        PutLE<4>(at, Bits(mark.radius));
        PutLE<4>(at, uint32_t(mark.expiry));
        PutLE<1>(at, mark.splinter ? 1 : 0);
    }
    for (const std::unique_ptr<eMarkList>& list : g_lists) {
        if (!list)
            continue;
        uint8_t* count = syncer.Reserve(5);
        PutLE<1>(count, uint8_t(list->GetPlayer()));
        PutLE<4>(count, uint32_t(list->Marks().size()));
        for (const eMark& mark : list->Marks()) {
            // Two flags, four counters, the searcher and entity ids at two bytes each, position
            // with uncertainty, two times with the ring, and the 8-byte mask. PutLE checks no
            // bounds, so a new field needs its bytes added here.
            uint8_t* at = syncer.Reserve(2 + 4 * 4 + 2 * (eMark::kSearchers + 1) + 4 * 4 + 3 * 4 + 8);
            PutLE<1>(at, mark.done ? 1 : 0);
            PutLE<1>(at, mark.prepared ? 1 : 0);
            PutLE<4>(at, uint32_t(mark.references));
            PutLE<4>(at, uint32_t(mark.staleVotes));
            PutLE<4>(at, uint32_t(mark.searcherCount));
            PutLE<4>(at, uint32_t(mark.searcherLimit));
            for (const SoftLink<eEntity>& searcher : mark.searchers)
                PutLE<2>(at, EntityIdOf(searcher));
            PutLE<2>(at, EntityIdOf(mark.entity));
            PutLE<4>(at, Bits(mark.position.x));
            PutLE<4>(at, Bits(mark.position.y));
            PutLE<4>(at, Bits(mark.position.z));
            PutLE<4>(at, Bits(mark.uncertainty));
            PutLE<4>(at, uint32_t(mark.positionTime));
            PutLE<4>(at, uint32_t(mark.recentUntil));
            PutLE<4>(at, uint32_t(mark.ringIndex));
            PutLE<8>(at, mark.searched);
        }
    }
}

} // namespace Actor
