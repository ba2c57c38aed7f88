// The actor's abilities, its side, crew and control tests, its part in the
// player's selection, its selection marker and its highlight colour.
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"

#include "animation/eView.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "render/sprites/eSprite.h"
#include "render/sprites/eSpriteAnimator.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "units/actor/eGameControlServices.h"
#include "visuals/eSpriteView.h"

namespace {

bool HasKindTag(const eGameEntity& entity, const char* tag)
{
    return entity.HasGeneric() && entity.GetGeneric().props.Contains(eTag(tag));
}

// The visitor goes on being called after a match, so the test on found keeps the first sprite view
// of that name. Null when there is no skeleton or no such view.
eSpriteView* FindMarkerView(eSkeleton* skeleton, const eTag& name)
{
    if (!skeleton)
        return nullptr;
    eSpriteView* found = nullptr;
    skeleton->ForEachView(eView::TypeSprite, [&](eView& view) {
        if (!found && view.GetName() == name)
            found = dynamic_cast<eSpriteView*>(&view);
    });
    return found;
}

} // namespace

// ---- sides

bool eActor::IsPlayerSide(const eActor* actor)
{
    return actor && actor->GetPlayer() == Scene::GetCurrentPlayer();
}

bool eActor::IsHostileToPlayer(const eActor* actor)
{
    return actor && Scene::GetPlayerRelation(actor->GetPlayer(), Scene::GetCurrentPlayer()) == Scene::RelationEnemy;
}

bool eActor::IsRevealedToPlayer()
{
    // An actor fading out still counts as revealed until its level reaches exactly 0, which the
    // capped fade does reach.
    return GetRevealLevel() != 0.0f;
}

bool eActor::IsControllableBy(const eActor* actor, int player)
{
    if (!actor || actor->IsDead())
        return false;
    // Before the scene has started, an actor that cannot be selected may still be controlled.
    if (!actor->HasFlag(Actor::AbleSelect) && Scene::IsStarted())
        return false;
    if (player == actor->GetPlayer())
        return true;
    // One crew member of the player's is enough to give him control of the whole actor.
    for (const Entity::ePlacer::ePlace& place : actor->GetPlacer().GetPlaces())
        if (const eActor* crew = Cast(static_cast<eEntity*>(place.occupant)))
            if (crew->GetPlayer() == player)
                return true;
    return false;
}

bool eActor::IsControllableByPlayer(const eActor* actor)
{
    return IsControllableBy(actor, Scene::GetCurrentPlayer());
}

bool eActor::CanBeCrewedBy(const eActor* actor, int player)
{
    // The "abandoned" tag rules out a crew before anything else is looked at, even for the actor's
    // own player.
    if (!actor || actor->GetTags().Contains(eTag("abandoned")))
        return false;
    // An actor that is not operatable may be crewed by anybody. The ally ability below matters
    // just for operatable actors of another player.
    if (!actor->IsOperatable() || player == actor->GetPlayer() || actor->HasFlag(Actor::AbleAnyCrew))
        return true;
    return actor->HasFlag(Actor::AbleAllyCrew) &&
           Scene::GetPlayerRelation(actor->GetPlayer(), player) == Scene::RelationAlly;
}

bool eActor::CanBeCrewedByActor(const eActor* actor, const eActor* other)
{
    return other && CanBeCrewedBy(actor, other->GetPlayer());
}

bool eActor::CanBeBoardedBy(const eActor* actor, const eEntity* entity)
{
    // The crew test comes first because it also turns away a null actor, which the chassis call
    // could not take.
    return CanBeCrewedByActor(actor, Cast(entity)) && actor->GetChassis().CanBeBoarded();
}

bool eActor::CanBeTurnedOver(const eActor* actor)
{
    // While it sits in another's place it cannot be turned over, whatever its tags say.
    if (!actor || actor->IsLinked())
        return false;
    return HasKindTag(*actor, "cannon") || HasKindTag(*actor, "turn_over");
}

bool eActor::CanBeUsedBy(const eActor* actor, int player)
{
    if (!CanBeCrewedBy(actor, player))
        return false;
    return CanBeTurnedOver(actor) || actor->GetChassis().CanBeBoarded();
}

// ---- selection

void eActor::SetSelected(bool on)
{
    // No change, no call: OnSelectionChanged runs once for each real change. The flag is set
    // before it, since it reads the new state from there.
    if (on == HasActorFlag(FlagSelected))
        return;
    SetActorFlag(FlagSelected, on);
    OnSelectionChanged();
}

void eActor::OnSelectionChanged()
{
    const bool selected = HasActorFlag(FlagSelected);
    GameControl::eControl* control = Actor::GetGameControl();
    // The game control hears of the selection for the local player's actors alone, while the
    // brain's switch below runs for any player's.
    if (control && IsPlayerSide(this)) {
        control->SelectEntity(this, selected);
        if (selected)
            Actor::RaiseTalkEvent(this, 3, 0);
    }
    if (selected && m_brain && m_brain->ControlSetting() == 1 && m_brain->selectedMode != 1)
        m_brain->SetSelectedMode(1);
}

void eActor::ApplySelectable()
{
    // Losing the ability also ends a running selection and manual control. The flag is cleared
    // before the notice, which reads it.
    if (!HasFlag(Actor::AbleSelect)) {
        if (HasActorFlag(FlagSelected)) {
            SetActorFlag(FlagSelected, false);
            OnSelectionChanged();
        }
        ReleaseManualControl();
    }
    UpdateSelectionMarker();
}

// Picks the marker's name from the selection state, swaps the sprite view if that name leads to
// another one, then sets its visibility, colour and scale. Without a game control nothing is
// touched.
void eActor::UpdateSelectionMarker()
{
    GameControl::eControl* control = Actor::GetGameControl();
    if (!control)
        return;
    // The marker is the local player's view: a sprite's restart draws its
    // seed from the local generator even inside a quant, so what one player
    // selects never moves the synchronised sequence.
    struct eLocalDraws
    {
        XRnd* previous = XRnd::SetCurrent(&XRnd::local);
        ~eLocalDraws() { XRnd::SetCurrent(previous); }
    } local;
    // During a pause the work is only noted as deferred; the flag stays set until a call gets past
    // this point.
    if (eQuantControl::Instance().IsPaused()) {
        SetActorFlag(FlagMarkerDeferred, true);
        return;
    }
    SetActorFlag(FlagMarkerDeferred, false);

    const bool inSelection = control->InSelection(this);
    const bool active = control->GetActiveEntity() == this;
    // Marks a member whose squad leader is the active actor, and a member who is in the selection
    // himself.
    const bool squadMark = m_brain && m_brain->HasOtherLeader() &&
                           (m_brain->GetSquadLeader() == control->GetActiveEntity() || inSelection);
    // A link of kind 5 is treated like no link at all, here and in the choice of the name.
    const bool free = !IsLinked() || GetPlaceLink().GetKind() == 5;
    const bool selectable = HasFlag(Actor::AbleSelect) && IsPlayerSide(this) && free;

    // The first match wins: linked, active, selected, selectable. A linked actor that cannot be
    // selected gets no marker, even if it is active. No name means no view, so the old marker is
    // taken down below.
    const char* name = nullptr;
    if (IsLinked() && GetPlaceLink().GetKind() != 5)
        name = selectable ? "linked" : nullptr;
    else if (active)
        name = "active";
    else if (squadMark || inSelection)
        name = "selected";
    else if (selectable)
        name = "selectable";

    eSpriteView* found = name ? FindMarkerView(GetSkeleton(), eTag(std::string("selection_") + name)) : nullptr;
    if (found != m_marker) {
        // The old view is hidden before its reference is dropped, as it may live on in the
        // skeleton and would stay visible. The marker keeps a reference of its own to the view it
        // holds.
        if (m_marker) {
            m_marker->SetFlag(eView::FlagHidden, true);
            m_marker->MarkLookChanged();
            m_marker->Release();
        }
        m_marker = found;
        if (m_marker) {
            m_marker->AddRef();
            m_marker->SetFlag(eView::FlagHidden, false);
            m_marker->MarkLookChanged();
            if (eSprite* sprite = m_marker->GetSprite()) {
                Sprite::eFXAnimator* animator = sprite->GetAnimator();
                // The sprite holds its own reference to the one it takes.
                if (!animator) {
                    eRefPtr<Sprite::eFXAnimator> made = eRefPtr<Sprite::eFXAnimator>::Adopt(new Sprite::eFXAnimator());
                    sprite->SetAnimator(made.Get());
                } else if (animator->GetRefCount() > 1) {
                    // An animator with other holders is copied first, since the colour set below
                    // would otherwise change their sprites too.
                    eRefPtr<Sprite::eFXAnimator> copy = eRefPtr<Sprite::eFXAnimator>::Adopt(animator->Clone());
                    sprite->SetAnimator(copy.Get());
                }
            }
        }
    }
    if (!m_marker)
        return;
    m_marker->Refresh();
    // The second byte of the terrain type: 0x0712 gives 7, which hides the marker.
    const uint8_t fx = uint8_t(GetTerrainType() >> 8);
    const bool shown = !m_chassis->IsMarkerHiddenByMode() && !m_chassis->IsMarkerHiddenByFlight() && fx != 7 && fx != 8;
    // Equality means the view's state is the opposite of the wanted one, so the look is marked as
    // changed only when it really is.
    if (shown == m_marker->HasFlag(eView::FlagHidden)) {
        m_marker->SetFlag(eView::FlagHidden, !shown);
        m_marker->MarkLookChanged();
    }

    const GameControl::eSelectionSettings& settings = Actor::ControlServices().selection;
    uint32_t colour = 0xffffffffu;
    if (control->IsSelected(this))
        colour = settings.examining;
    else if (active)
        colour = (m_chassis->IsManual() || m_weaponry->IsManual()) ? settings.manual
                 : squadMark                                        ? settings.selected
                                                                    : settings.active;
    else if (squadMark || inSelection)
        colour = settings.selected;
    // Dead by the first test but not by the second means senseless, and that colour overrides the
    // ones chosen above.
    if (Entity::IsDead(this, true) && !Entity::IsDead(this, false))
        colour = settings.senseless;
    if (colour != m_markerColour) {
        m_markerColour = colour;
        if (eSprite* sprite = m_marker->GetSprite())
            if (Sprite::eFXAnimator* animator = sprite->GetAnimator()) {
                animator->SetColor(colour);
                sprite->SetAnimator(animator);
            }
    }
    m_markerScale = squadMark ? settings.squadMemberScale : settings.normalScale;
}

uint32_t eActor::GetHighlightColor()
{
    GameControl::eControl* control = Actor::GetGameControl();
    // Zero stands for no highlight, here and below.
    if (!control || !control->IsHighlightOn())
        return 0;
    if (IsLinked() && GetPlaceLink().GetKind() != 5)
        return eGameEntity::GetHighlightColor();
    if (!IsOperatable() || !HasKindTag(*this, "vehicle"))
        return 0;
    const bool own = IsPlayerSide(this) && IsControllableByPlayer(this);
    bool lit = false;
    if (own)
        lit = !HasActorFlag(FlagSelected) && !(m_brain && m_brain->IsInSelectedSquad());
    else if (IsHostileToPlayer(this))
        lit = IsRevealedToPlayer();
    if (!lit)
        return 0;
    return IsPlayerSide(this) ? 0xff0000ffu : 0xffff0000u;
}

// ---- the selection interface

namespace SceneEditor {

Vector3 eSelectionAbstract::GetPosition(size_t) const
{
    // The default for selections without a position of their own: the origin, whatever the index.
    return Vector3{0.0f, 0.0f, 0.0f};
}

} // namespace SceneEditor

namespace Actor {

eControlServices& ControlServices()
{
    static eControlServices services;
    return services;
}

} // namespace Actor
