// Marks shared by the units of one player.
//
// Timed marks claim a spot where a grenade is about to land or has just
// been thrown, so that several soldiers do not throw at the same place;
// each ends at its expiry time (a lifetime that is negative or not finite
// ends it at once; an expiry never wraps past the clock's range).
//
// Mark lists (one per player 0..17, made on demand) hold the places where
// the player's units lost sight of a unit. Every sensor remembering such a
// place registers it; once all of them vote it stale, the place is split
// into ring sectors (the ring table, at most 60 sectors, one bit each of a
// 64-bit mask) that soldiers search one by one. A mark id past the list, or
// any id after ReleaseMarkLists, is ignored; a player above 17 has no list.
//
// Both are module data of the running scene, emptied when it is destroyed.
// A saved game keeps them (quants read them, so a loaded game must go on as
// the unsaved one) and they go into the quant checksum. Main thread only,
// inside quants and loading.
#pragma once

#include "core/eSoftLink.h"
#include "core/eVector.h"

#include <array>
#include <cstdint>
#include <vector>

class eActor;
class eEntity;
class eSDLReader;
class eSDLWriter;
class eStuff;
class eSyncer;

namespace Actor {

struct eSensorSubject;

struct eTimedMark
{
    uint8_t player = 255;
    Vector3 position;
    float radius = 0.0f;
    int32_t expiry = 0;
    bool splinter = false;
};

class eTimedMarks
{
public:
    // lifetime in seconds.
    static void Add(const eActor* actor, const Vector3& point, float radius, float lifetime, bool splinter);
    // A soldier or an attack order picked a grenade target.
    static void AddForItem(const eActor* actor, const Vector3& point, const eStuff* kind);
    // The throwing shooter threw the kind at the point.
    static void AddForThrow(eActor* actor, const Vector3& point, const eStuff* kind);
    static bool IsMarked(const eActor* actor, const Vector3& point, const eStuff* kind);
    // Drops the marks whose expiry has come.
    static void Expire();
    static void Clear();
    static const std::vector<eTimedMark>& Marks();
};

struct eMarkRing
{
    float inner = 0.0f;
    float outer = 0.0f;
    int32_t count = 0;
    int32_t end = 0;
};

struct eMark
{
    static constexpr int kSearchers = 6;

    bool done = false;
    bool prepared = false;
    int32_t references = 0;
    int32_t staleVotes = 0;
    int32_t searcherCount = 0;
    int32_t searcherLimit = 0;
    std::array<SoftLink<eEntity>, kSearchers> searchers;
    SoftLink<eEntity> entity;
    Vector3 position;
    float uncertainty = 0.0f;
    int32_t positionTime = 0;
    int32_t recentUntil = 0;
    int32_t ringIndex = 0;
    uint64_t searched = 0;
};

class eMarkList
{
public:
    enum eSearchState : int { SearchMay = 0, SearchNoSlot = 1, SearchNotReady = 2, SearchDone = 3 };

    explicit eMarkList(int player) : m_player(player) {}

    int Register(const eSensorSubject& subject);
    void Unregister(int id);
    void VoteStale(int id, bool stale);
    void UpdateFrom(int id, const eSensorSubject& subject);
    bool IsNewer(int id, int32_t time) const;

    int GetSearchState(int id, const eActor& actor) const;
    void SetSearcher(int id, const eActor& actor, bool join);
    bool IsSearcher(int id, const eActor& actor) const;
    // The mark's position and the outer radius of its searched rings; false
    // for an id that names no mark.
    bool GetArea(int id, Vector3& centre, float& radius) const;
    // True when the search is done; else false with a point to walk to.
    bool PickSearchPoint(int id, const eActor& actor, Vector3& point);
    void MarkSearched(const Vector3& point);

    int GetPlayer() const { return m_player; }
    const std::vector<eMark>& Marks() const { return m_marks; }
    // The entry of an id, or null.
    const eMark* Find(int id) const;

private:
    friend void LoadMarks(eSDLReader& reader);

    eMark* At(int id);
    void Prepare(eMark& mark);
    // The slot the actor would take, or -1.
    int ChooseSlot(const eMark& mark, const eActor& actor) const;

    int m_player;
    std::vector<eMark> m_marks;
};

// The list of the actor's player; null for no actor, a player above 17 or
// one without list.
eMarkList* GetPlayerMarkList(const eActor* actor);
eMarkList* GetPlayerMarkListOf(int player);
// Makes the list of a player 0..17 when missing.
void CreatePlayerMarkList(int player);
void ReleaseMarkLists();
// ReleaseMarkLists, then the ring table.
void InitMarkRings();
const std::vector<eMarkRing>& MarkRings();

// Saved games: the content of the scene's marks block, the timed marks and
// then every list entry (free ones too: an entry's index is the id sensors
// hold), written after the entities they name. A damaged entry is the
// reader's error naming the file and line.
void SaveMarks(eSDLWriter& writer);
void LoadMarks(eSDLReader& reader);
// A saved game's lists were read since the scene was created: loaded
// sensor records take their saved mark ids back instead of registering.
bool MarkListsLoaded();
void WriteMarksSyncState(eSyncer& syncer);

} // namespace Actor
