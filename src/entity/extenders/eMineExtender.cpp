/*
 * Keeps a mine's state (armed, defused, miner, seeners) and derives from it what the local player
 * sees. Changes arrive from text, reflection or direct calls; the setters funnel them into
 * UpdateViews, which picks a view group and the drawn flag through the relation tests. Text
 * loading only fills the fields, and the refresh event then brings views and simulation into line.
 * The same refresh subscribes to local player changes, and the destroyed event ends that
 * subscription.
 */
#include "entity/extenders/eMineExtender.h"

#include "data/eDDABinders.h"
#include "data/eDDAFunction.h"
#include "data/eDDAPlayerId.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityFunctions.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/ePlacement.h"
#include "scene/eScenePlayers.h"

#include <algorithm>

namespace Entity {

namespace {

constexpr int32_t kLocalPlayerChanged = 1007;

// LoadBlock and Save both use these numbers, and RegisterMineExtender ties each to its word; a new
// keyword needs all three places.
enum : int32_t { KW_Time = 205, KW_Mined = 206, KW_Defused = 207, KW_Miner = 208, KW_Seeners = 209 };
eSDLKeyword* g_mineKeywords = nullptr;
// One node per keyword, so another keyword needs a larger array.
eSDLKeyword g_nodes[5];
eExtenderRegistration g_mine;

const eTag& MineName()
{
    static const eTag name("mine");
    return name;
}

} // namespace

eMineExtender* eMineExtender::OfEntity(const eEntity* entity)
{
    // The kind test must precede the static_cast below, which is valid only for a game entity.
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return nullptr;
    return dynamic_cast<eMineExtender*>(static_cast<const eGameEntity*>(entity)->FindExtender(MineName()));
}

eMineExtender::eMineExtender()
{
    // Showing a hidden entity draws it: the mine hears of that (event 15) to
    // keep an enemy's mine hidden.
    m_flags |= (1u << eGameEntity::EventRefresh) | (1u << eGameEntity::EventDestroyed) |
               (1u << eGameEntity::EventActive) | FlagSaved | FlagDescribed;
}

eMineExtender::~eMineExtender() = default;

eResource* eMineExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eMineExtender* from = dynamic_cast<const eMineExtender*>(&source)) {
        m_time = from->m_time;
        m_mined = from->m_mined;
        m_defused = from->m_defused;
        m_miner = from->m_miner;
        m_seeners = from->m_seeners;
    }
    return this;
}

void eMineExtender::LoadBlock(int phase, eSDLReader& reader)
{
    // A negative phase goes straight to the base loader, as does a block that does not start with
    // a keyword.
    if (phase >= 0) {
        eSDLKeywordScope scope(reader, g_mineKeywords);
        if (reader.Peek(SDL::kKeyword)) {
            switch (reader.ReadKeyword()) {
            case KW_Time:
                m_time = reader.ReadFloat();
                return;
            case KW_Mined:
                // Save writes the bare keyword, so the value may be absent here.
                m_mined = reader.ReadOptionalBool() ? 1 : 0;
                return;
            case KW_Defused:
                m_defused = reader.ReadOptionalBool() ? 1 : 0;
                return;
            case KW_Miner:
                // Kept raw: a number above the last player stays and is never written back.
                m_miner = Scene::ReadPlayerNumber(reader);
                return;
            case KW_Seeners:
                // A later block replaces the list instead of adding to it.
                m_seeners.clear();
                while (reader.Peek(SDL::kInteger))
                    m_seeners.push_back(Scene::ReadPlayerNumber(reader));
                return;
            default:
                break;
            }
        }
    }
    eExtender::LoadBlock(phase, reader);
}

void eMineExtender::Save(eSDLWriter& writer, const eExtender*)
{
    writer.PushKeywords(g_mineKeywords);
    if (m_mined) {
        writer.OpenBlock(KW_Mined);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (m_defused) {
        writer.OpenBlock(KW_Defused);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // kNoPlayer fails this test as well, so a mine without a miner writes no block.
    if (m_miner < Scene::kMaxPlayers) {
        writer.OpenBlock(KW_Miner);
        writer.WriteInteger(m_miner);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (!m_seeners.empty()) {
        writer.OpenBlock(KW_Seeners);
        for (uint8_t seener : m_seeners)
            writer.WriteInteger(seener);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

void eMineExtender::Describe()
{
    // The new value goes through the setter and not straight into the field, so that views,
    // simulation and the forgetting of discoveries follow an edit or a script.
    bool mined = m_mined != 0;
    if (DDA::CustomPropertyBool("mined", mined))
        SetMined(DDA::ReadBool());
    bool defused = m_defused != 0;
    if (DDA::CustomPropertyBool("defused", defused))
        SetDefused(DDA::ReadBool());
    DDA::PropertyFloat("time", m_time);
    // Laying sets "mined" first and the miner after it: the views follow the miner too.
    const uint8_t miner = m_miner;
    if (DDA::PropertyPlayerId("miner", m_miner).Assigned() && m_miner != miner)
        UpdateViews();
    switch (DDA::Function("AddSeener", DDA::TypeOf<void>())) {
    // Both cases describe the parameter; AddSeener runs only once the call is reported done.
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        uint8_t player = kNoPlayer;
        DDA::PropertyPlayerId("player", player);
        if (DDA::IsCallDone())
            AddSeener(player);
        break;
    }
    default:
        break;
    }
}

void eMineExtender::SetMined(bool mined)
{
    // Setting the same value again must not reach OnMinedChanged, which would wipe the seeners: an
    // armed mine with seeners {2} keeps them when armed again.
    if (mined == (m_mined != 0))
        return;
    m_mined = mined ? 1 : 0;
    OnMinedChanged();
}

void eMineExtender::SetDefused(bool defused)
{
    m_defused = defused ? 1 : 0;
    UpdateViews();
    // Started after UpdateViews, because that call first hides this same view.
    if (defused && m_owner)
        ProcessView(m_owner, ViewStart, eTag("defused"), eTag());
}

void eMineExtender::OnEvent(const eEntityEvent& event)
{
    if (event.event == uint32_t(eGameEntity::EventRefresh)) {
        Subscribe(kLocalPlayerChanged);
        UpdateViews();
        // An armed mine is taken out of simulation, and a lifted one is put back.
        if (m_owner)
            m_owner->SetSimulationAble(!m_mined);
    } else if (event.event == uint32_t(eGameEntity::EventDestroyed)) {
        Subscribe(kLocalPlayerChanged, false);
    } else if (event.event == uint32_t(eGameEntity::EventActive)) {
        if (m_owner && !m_owner->IsInactive() && !m_owner->IsDead())
            UpdateViews();
    }
}

void eMineExtender::OnEvent(eEventMessage& message)
{
    if (message.id == kLocalPlayerChanged)
        UpdateViews();
}

void eMineExtender::OnMinedChanged()
{
    // Reset before UpdateViews, so the views are chosen from the new state and not from an old
    // defusing.
    m_defused = 0;
    m_seeners.clear();
    UpdateViews();
    // Clearing the miner after the views is harmless: with m_mined at 0 neither the view choice
    // nor visibility asks who laid it.
    if (!m_mined)
        m_miner = kNoPlayer;
    if (!m_owner)
        return;
    m_owner->SetSimulationAble(!m_mined);
    // Raised last, so whatever handles the event finds flags, miner and views settled.
    Interaction::eInfo info(m_owner);
    info.RaiseMappedEvent(eTag("change_state"));
}

bool eMineExtender::IsEnemyOf(int player) const
{
    return Scene::GetPlayerRelation(player, m_miner) == Scene::RelationEnemy;
}

bool eMineExtender::IsDiscoveredBy(int player) const
{
    // The miner's own side needs no seener. For an enemy, one seener who is not hostile to the
    // player is enough: if 1 and 2 are allies, the miner is hostile to both and the seeners are
    // {2}, the mine is discovered by 1 too.
    if (!IsEnemyOf(player))
        return true;
    return std::any_of(m_seeners.begin(), m_seeners.end(), [player](uint8_t seener) {
        return Scene::GetPlayerRelation(player, seener) != Scene::RelationEnemy;
    });
}

bool eMineExtender::IsVisibleTo(int player) const
{
    // Only an armed mine can be hidden; once lifted or defused with m_mined at 0 it is visible to
    // everyone.
    return !(m_mined && IsEnemyOf(player) && !IsDiscoveredBy(player));
}

bool eMineExtender::AddSeener(uint8_t player)
{
    // A player whose ally is already listed adds nothing, which keeps the list short.
    if (IsVisibleTo(player))
        return false;
    m_seeners.push_back(player);
    UpdateViews();
    return true;
}

void eMineExtender::UpdateViews()
{
    if (!m_owner)
        return;
    static const eTag own("mined_own"), enemy("mined_enemy"), defused("defused");
    const int local = Scene::GetCurrentPlayer();
    // All three groups are hidden first, so at most one shows afterwards. Armed wins over defused
    // when both flags are set.
    for (const eTag* name : {&own, &enemy, &defused})
        ProcessView(m_owner, ViewHide, *name, eTag());
    if (m_mined)
        ProcessView(m_owner, ViewShow, IsEnemyOf(local) ? enemy : own, eTag());
    else if (m_defused)
        ProcessView(m_owner, ViewShow, defused, eTag());
    // An inactive entity keeps its drawn flag; the active event calls this method again when it
    // returns.
    if (m_owner->IsInactive())
        return;
    m_owner->SetDrawn(IsVisibleTo(local) && !IsHiddenByItsPlace(*m_owner));
}

const eSDLKeyword* MineKeywords()
{
    return g_mineKeywords;
}

void RegisterMineExtender()
{
    // The guard keeps a repeated call from linking the same nodes twice.
    if (!g_mineKeywords) {
        eSDLKeyword::Register(g_nodes[0], g_mineKeywords, "Time", KW_Time);
        eSDLKeyword::Register(g_nodes[1], g_mineKeywords, "Mined", KW_Mined);
        eSDLKeyword::Register(g_nodes[2], g_mineKeywords, "Defused", KW_Defused);
        eSDLKeyword::Register(g_nodes[3], g_mineKeywords, "Miner", KW_Miner);
        eSDLKeyword::Register(g_nodes[4], g_mineKeywords, "Seeners", KW_Seeners);
    }
    RegisterExtender(g_mine, "mine", []() -> eExtender* { return new eMineExtender(); });
}

void ReleaseMineExtender()
{
    eSDLKeyword::Release(g_mineKeywords);
}

} // namespace Entity
