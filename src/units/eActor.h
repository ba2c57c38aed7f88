// The actor, as far as the scene needs one before the actor module exists:
// the order-taking game entity with its 16-bit actor id (its "MID"), the
// player it belongs to, the player it shows (its mask player), its flag
// word and its operatable flag. It is made by the definition type word
// "actor" and carries the actor bit of the kind byte.
//
// Its keyword list is the actor's whole list; the keywords of parts not
// built yet (brain, state machine, sensor, chassis, weaponry, abilities,
// components, target classes) are passed over with a warning naming the
// file. It writes "Player", "MaskPlayer" (when it differs) and "MID" (when
// set). The relation queries of entities that stand beside the players'
// tables (Scene::GetPlayerEntityRelation and the others) live here, with
// the actor they read. Main thread only.
#pragma once

#include "entity/eGameEntity.h"

#include <cstdint>

class eActor : public eGameEntity
{
public:
    enum eActorFlag : uint32_t {
        FlagReleaseMark = 0x400,
        FlagCapturedByUser = 0x800,
        FlagAutoOperatable = 0x1000,
        FlagSelected = 0x20000,
    };

    eActor();
    static eEntity* Create();

    // ---- resource and text
    eEntity* CreateInstance() const override { return new eActor(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    void Save(eSDLWriter& writer, int mode) override;
    const char* GetClassName() const override { return "actor"; }
    void Describe() override;

    uint16_t GetActorId() const { return m_actorId; }
    void SetActorId(uint16_t id) { m_actorId = id; }
    uint8_t GetPlayer() const { return m_player; }
    void SetPlayer(uint8_t player) { m_player = player; }
    uint8_t GetMaskPlayer() const { return m_maskPlayer; }
    void SetMaskPlayer(uint8_t player) { m_maskPlayer = player; }
    uint32_t GetActorFlags() const { return m_actorFlags; }
    bool HasActorFlag(uint32_t flag) const { return (m_actorFlags & flag) != 0; }
    void SetActorFlag(uint32_t flag, bool on) { m_actorFlags = on ? (m_actorFlags | flag) : (m_actorFlags & ~flag); }
    // The manual-control lock (the selected flag): true when it changed.
    bool SetManualControlLock(bool locked)
    {
        if (HasActorFlag(FlagSelected) == locked)
            return false;
        SetActorFlag(FlagSelected, locked);
        return true;
    }
    bool IsOperatable() const { return m_operatable; }
    void SetOperatable(bool on) { m_operatable = on; }

    static eSDLKeywordList ActorKeywords();

private:
    uint16_t m_actorId = 0;
    uint8_t m_player = 255;
    uint8_t m_maskPlayer = 255;
    uint32_t m_actorFlags = 0;
    bool m_operatable = false;
};

namespace Actor {

// The actor registration of the scene (taking and giving back its id),
// which lies above the actors; without it a change of "MID" only stores
// the value.
struct eActorServices
{
    void (*registerActor)(eActor& actor, bool add) = nullptr;
};
eActorServices& ActorServices();

// The "actor" type, its keyword list and the answers actors give the
// entity base (id text, player colour) and the map limits (an actor's player).
void RegisterActorModule();
void ReleaseActorModule();

} // namespace Actor

namespace Scene {

// 0 without an actor or when it is not operatable; 2 for its own and its
// shown side; else the players' relation.
int GetPlayerEntityRelation(int player, const eActor* actor, bool useRealPlayer);
int GetEntityRelation(const eActor* first, const eActor* second, bool useRealPlayer);
bool IsUnallied(int player, const eEntity* entity);
bool IsUnalliedEntity(const eEntity* first, const eEntity* second);
// No actor of the player in the actors-by-id map is selected.
bool NoSelectedActorOf(int player);

} // namespace Scene
