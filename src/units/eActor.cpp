/*
 * Gives a game entity an owning player, a shown player, an id and flags, and works out who is
 * allied with whom. LoadBlock and Save carry these fields as keyword blocks beside those of the
 * base entity, and Describe lets them be edited in place. RegisterActorModule has to run before
 * actors are read or saved, as it builds the keyword list both push; it also installs the hooks
 * through which other modules ask for an actor's id, colour and player. The relation functions at
 * the end rest on the players stored here.
 */
#include "units/eActor.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eTextHelpers.h"
#include "data/eDDABinders.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntityServices.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"

namespace {

enum eKeyword : int32_t {
    KW_PatherID = 86,
    KW_MID,
    KW_Brain,
    KW_Fsm,
    KW_Sensor,
    KW_Chassis,
    KW_Player,
    KW_MaskPlayer,
    KW_Weaponry,
    KW_Able,
    KW_Component,
    KW_CapturedByUser,
    KW_AutoOperatable,
    KW_ChassisManager,
    KW_TargetClass,
    KW_TargetSelector,
    KW_Operatable,
};
constexpr int kFirstKeyword = KW_PatherID;
constexpr int kKeywordCount = KW_Operatable - KW_PatherID + 1;
// Must keep the order of eKeyword, because a name is found by its id minus 86: KW_Brain is 88 and
// gives index 2, "Brain". A new keyword goes into the same place in both, and kKeywordCount
// follows from the last enumerator.
const char* const kKeywordNames[kKeywordCount] = {
    "PatherID", "MID",    "Brain",     "Fsm",            "Sensor",         "Chassis",
    "Player",   "MaskPlayer", "Weaponry", "Able",        "Component",      "CapturedByUser",
    "AutoOperatable", "ChassisManager", "TargetClass", "TargetSelector", "Operatable"};

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kKeywordCount];
Entity::eEntityType g_actorType;

// Pops the list on every way out of LoadBlock, whose switch returns from the middle; a list left
// pushed would stay in force for later reads.
struct eKeywordScope
{
    eSDLReader& reader;
    eKeywordScope(eSDLReader& r, eSDLKeywordList list) : reader(r) { reader.PushKeywords(list); }
    ~eKeywordScope() { reader.PopKeywords(); }
};

// Relies on the kind bit that the eActor constructor sets, in place of a dynamic_cast. A null
// entity gives null, so callers need to test only the result.
const eActor* AsActor(const eEntity* entity)
{
    return entity && (entity->GetKind() & eEntity::KindActor) ? static_cast<const eActor*>(entity) : nullptr;
}

} // namespace

eActor::eActor()
{
    m_kind |= KindActor;
}

eEntity* eActor::Create()
{
    return new eActor();
}

eResource* eActor::CopyFrom(const eResource& source, int flags)
{
    eGameEntity::CopyFrom(source, flags);
    if (const eActor* from = dynamic_cast<const eActor*>(&source)) {
        m_player = from->m_player;
        m_maskPlayer = from->m_maskPlayer;
        // A copy starts unselected and without the release mark. The source's id is not taken over
        // here either, so two actors do not come to share one through copying.
        m_actorFlags = from->m_actorFlags & ~uint32_t(FlagReleaseMark | FlagSelected);
        m_operatable = from->m_operatable;
    }
    return this;
}

void eActor::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase >= 0) {
        // The scope closes before the call at the end, so the base class reads its blocks without
        // the actor's keywords on top.
        eKeywordScope scope(reader, g_keywords);
        if (reader.Peek(SDL::kKeyword)) {
            const int32_t id = reader.ReadKeyword();
            switch (id) {
            case KW_MID:
                m_actorId = Scene::ReadStoredId(reader, Scene::kNoActorId, "Actor");
                return;
            // Sets both players, so a "MaskPlayer" block counts only when it comes after "Player";
            // Save writes them in that order.
            case KW_Player: {
                // The shown side follows unless a "MaskPlayer" says otherwise.
                m_player = m_maskPlayer = Scene::ReadPlayerNumber(reader);
                return;
            }
            case KW_MaskPlayer:
                m_maskPlayer = Scene::ReadPlayerNumber(reader);
                return;
            case KW_CapturedByUser:
                SetActorFlag(FlagCapturedByUser, true);
                return;
            case KW_AutoOperatable:
                SetActorFlag(FlagAutoOperatable, reader.ReadOptionalBool());
                return;
            case KW_Operatable:
                m_operatable = true;
                return;
            default:
                // A part the actor does not hold yet.
                Entity::SkipUnreadBlock(reader, kKeywordNames[id - kFirstKeyword]);
                return;
            }
        }
    }
    eGameEntity::LoadBlock(phase, reader);
}

void eActor::Save(eSDLWriter& writer, int mode)
{
    eGameEntity::Save(writer, mode);
    writer.PushKeywords(g_keywords);
    writer.OpenBlock(KW_Player);
    writer.WriteInteger(m_player);
    writer.Apply(eSDLWriter::BlockEndLine);
    // Left out when both are equal, since loading "Player" sets the mask too: player 2 with mask 2
    // needs only the one block.
    if (m_maskPlayer != m_player) {
        writer.OpenBlock(KW_MaskPlayer);
        writer.WriteInteger(m_maskPlayer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // The block has no value; its presence alone sets the flag on loading.
    if (HasActorFlag(FlagCapturedByUser)) {
        writer.OpenBlock(KW_CapturedByUser);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (m_actorId != 0) {
        writer.OpenBlock(KW_MID);
        writer.WriteInteger(m_actorId);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

void eActor::Describe()
{
    eGameEntity::Describe();
    int id = m_actorId;
    // Compared after narrowing to 16 bits, so an entered 65537 counts as id 1.
    if (DDA::PropertyInt("mid", id) && uint16_t(id) != m_actorId) {
        // The old id goes back to its pool, the new one is taken.
        void (*reRegister)(eActor&, bool) = Actor::ActorServices().registerActor;
        // The mark is up only around the two service calls. The actor has to be unregistered while
        // it still holds the old id and registered once the new one is stored.
        SetActorFlag(FlagReleaseMark, true);
        if (reRegister)
            reRegister(*this, false);
        m_actorId = uint16_t(id);
        if (reRegister)
            reRegister(*this, true);
        SetActorFlag(FlagReleaseMark, false);
    }
    int player = m_player;
    // Unlike loading, an edit of the player leaves the shown player alone; that one has its own
    // property.
    if (DDA::PropertyInt("player", player))
        m_player = uint8_t(player);
    int mask = m_maskPlayer;
    if (DDA::PropertyInt("mask_player", mask))
        m_maskPlayer = uint8_t(mask);
}

eSDLKeywordList eActor::ActorKeywords()
{
    return g_keywords;
}

namespace Actor {

namespace {

std::string ActorIdText(const eEntity& entity)
{
    const eActor* actor = AsActor(&entity);
    return actor ? std::to_string(actor->GetActorId()) : std::string("0");
}

uint32_t ActorColour(const eEntity& entity)
{
    const eActor* actor = AsActor(&entity);
    return actor ? Scene::GetPlayerColor(actor->GetPlayer()) : Entity::kMarkerColor;
}

int PlayerOf(const eEntity& entity)
{
    const eActor* actor = AsActor(&entity);
    return actor ? actor->GetPlayer() : Scene::kNoPlayer;
}

} // namespace

eActorServices& ActorServices()
{
    static eActorServices services;
    return services;
}

void RegisterActorModule()
{
    for (int i = 0; i < kKeywordCount; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], kFirstKeyword + i);
    Entity::RegisterEntityType(g_actorType, "actor", &eActor::Create);
    Entity::EntityServices().actorIdText = &ActorIdText;
    Entity::EntityServices().playerColor = &ActorColour;
    Scene::ClipperServices().playerOf = &PlayerOf;
}

void ReleaseActorModule()
{
    // Clears the hooks so that other modules stop calling into the actor code once it is released.
    Scene::ClipperServices().playerOf = nullptr;
    Entity::EntityServices().actorIdText = nullptr;
    Entity::EntityServices().playerColor = nullptr;
    eSDLKeyword::Release(g_keywords);
}

} // namespace Actor

namespace Scene {

// A missing or inoperable actor is neutral to everyone. The shown player matters only for the ally
// test: player 1 looking at an actor of player 3 with mask 1 gets an ally, but with useRealPlayer
// set the answer is the relation of 1 to 3.
int GetPlayerEntityRelation(int player, const eActor* actor, bool useRealPlayer)
{
    if (!actor || !actor->IsOperatable())
        return RelationNeutral;
    const int shown = useRealPlayer ? actor->GetPlayer() : actor->GetMaskPlayer();
    if (player == shown || player == actor->GetPlayer())
        return RelationAlly;
    return GetPlayerRelation(player, actor->GetPlayer());
}

int GetEntityRelation(const eActor* first, const eActor* second, bool useRealPlayer)
{
    return GetPlayerEntityRelation(first ? first->GetPlayer() : kNoPlayer, second, useRealPlayer);
}

// The order of the tests decides. A missing entity is unallied, and an entity with nonzero
// impregnability never is, whatever the player. The range check then keeps a player number outside
// 0 to kMaxPlayers - 1 away from the relation lookup, and what is not an actor counts as unallied.
bool IsUnallied(int player, const eEntity* entity)
{
    if (!entity)
        return true;
    if ((entity->GetKind() & eEntity::KindGameEntity) && static_cast<const eGameEntity*>(entity)->GetImpregnability() != 0)
        return false;
    if (player < 0 || player >= kMaxPlayers)
        return true;
    if (const eActor* actor = AsActor(entity))
        return GetPlayerRelation(player, actor->GetPlayer()) != RelationAlly;
    return true;
}

bool IsUnalliedEntity(const eEntity* first, const eEntity* second)
{
    const eActor* actor = AsActor(first);
    return IsUnallied(actor ? actor->GetPlayer() : kNoPlayer, second);
}

// Walks the actors by id until it meets a selected one of this player. Empty entries are passed
// over, and a player without actors gives true.
bool NoSelectedActorOf(int player)
{
    for (const auto& [id, actor] : ActorsById())
        if (actor && actor->GetPlayer() == player && actor->HasActorFlag(eActor::FlagSelected))
            return false;
    return true;
}

} // namespace Scene
