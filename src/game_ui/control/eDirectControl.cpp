#include "game_ui/control/eDirectControl.h"

#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "device/eDeviceInput.h"
#include "device/eKeyNames.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eManualCommand.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eUnitSelection.h"
#include "profile/eKeys.h"
#include "render/eCamera.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisAirborne.h"
#include "units/chassis/eChassisManager.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/eBrain.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>

namespace GameControl {

namespace {

constexpr int32_t kKeyMask = 0xFFFFFF;
constexpr uint32_t kManualReset = 0x587;
constexpr int32_t kSpace = 57;

int32_t Binding(const char* name)
{
    const User::eKeyValue* value = User::LiveKeyBindings().values.Find(name);
    return value && !value->value.empty() ? User::GetKeyBindingCode(name) : 0;
}

bool Is(int32_t key, int32_t code)
{
    return code != 0 && Input::MatchKeyCode(key, code);
}

void WriteManual(uint8_t code, eActor* unit, bool on)
{
    Interface::eManual command(code, unit);
    command.SetFlag(Interface::eManual::FlagOn, on);
    Interface::WriteCommand(command);
}

} // namespace

// ---- the objects

eActor* eManualControl::GetUnit() const
{
    return m_unit.Get();
}

uint32_t eManualControl::OfferedControls(const eActor& unit)
{
    uint32_t bits = 0;
    const Actor::eChassis& chassis = unit.GetChassis();
    if (chassis.IsPresent())
        chassis.GetManualCapabilities(bits);
    if (unit.GetWeaponry().IsPresent())
        bits |= 0x10;
    return bits;
}

void eManualControl::Attach(eActor* unit, bool modify)
{
    Reset();
    if (!unit) {
        if (eActor* previous = m_unit.Get())
            previous->SetActorFlag(eActor::FlagManualControl, false);
        m_unit = nullptr;
        return;
    }
    m_unit = unit;
    m_lastHold = 2;
    unit->SetActorFlag(eActor::FlagManualControl, modify);
    ResyncKeys();
}

void eManualControl::Update()
{
    eActor* unit = m_unit.Get();
    eGameControl* control = eGameControl::Instance();
    if (unit && control)
        Interface::eManualUpdateTarget(unit, control->GetAimPoint(), false).Send();
}

void eManualControl::LoadBindings()
{
    m_fire = Binding("control_manual/fire");
    m_nextWeapon = Binding("control_manual/next_weapon");
    m_moves[0] = Binding("control_manual/forward");
    m_moves[1] = Binding("control_manual/backward");
    m_moves[2] = Binding("control_manual/left");
    m_moves[3] = Binding("control_manual/right");
    m_toggle = Binding("control_manual/toggle");
}

bool eManualControl::OnKeyDown(int32_t key)
{
    if (!m_unit.Get())
        return false;
    if (Is(key, m_toggle)) {
        if (eGameControl* control = eGameControl::Instance())
            control->ManualSet(false, false);
        return true;
    }
    return HandleKey(key, true);
}

bool eManualControl::OnKeyUp(int32_t key)
{
    if (!m_unit.Get())
        return false;
    if (HandleKey(key, false))
        return true;
    if (m_nextWeapon != 0 && (key & kKeyMask) == (m_nextWeapon & kKeyMask)) {
        WriteManual(Interface::eManual::kNextWeapon, m_unit.Get(), true);
        if (eGameControl* control = eGameControl::Instance())
            Interface::eManualUpdateTarget(m_unit.Get(), control->GetAimPoint(), true).Send();
        return true;
    }
    return false;
}

bool eManualControl::HandleKey(int32_t key, bool pressed)
{
    eActor* unit = m_unit.Get();
    if (!unit)
        return false;
    const uint32_t offered = OfferedControls(*unit);
    // On release the modifiers of the press may be gone.
    const auto matches = [&](int32_t code) { return pressed ? Is(key, code) : code != 0 && (key & kKeyMask) == (code & kKeyMask); };
    uint8_t code = 0;
    for (int i = 0; i < 4 && !code; ++i)
        if ((offered & (1u << i)) && matches(m_moves[i]))
            code = uint8_t(Interface::eManual::kForward + i);
    if (!code && (offered & 0x10) && matches(m_fire))
        code = Interface::eManual::kTrigger;
    if (!code)
        return false;
    Interface::eManual command(code, unit);
    if (pressed && code != Interface::eManual::kTrigger && (offered & 0x20) && Render::CurrentCamera) {
        const Vector3& forward = Render::CurrentCamera->GetForward();
        command.SetAngle(std::atan2(forward.y, forward.x));
    }
    command.SetFlag(Interface::eManual::FlagOn, pressed);
    Interface::WriteCommand(command);
    return true;
}

void eManualControl::ResyncKeys()
{
    const Device::Input::eKeyboard& keyboard = Device::Input::Keyboard();
    for (int32_t code : m_moves)
        if (code != 0 && keyboard.IsKeyDown(code & 0xFF) && (code & kKeyMask) < 256) {
            HandleKey(code, true);
            return;
        }
}

namespace {

Actor::eChassisAirborne* FlightChassis(const eActor& unit)
{
    if (const Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(&unit))
        return dynamic_cast<Actor::eChassisAirborne*>(manager->Find(eTag("airborne")));
    return nullptr;
}

} // namespace

bool eAirborneManualControl::Flying() const
{
    const eActor* unit = m_unit.Get();
    const Actor::eChassisManager* manager = unit ? Actor::eChassisManager::OfEntity(unit) : nullptr;
    return manager && manager->airborneCurrent;
}

void eAirborneManualControl::SendTargetAltitude(float altitude)
{
    Interface::eManual command(Interface::eManual::kTargetAltitude, m_unit.Get());
    command.SetValue(altitude);
    Interface::WriteCommand(command);
}

float eAirborneManualControl::GetTargetAltitude() const
{
    const eActor* unit = m_unit.Get();
    const Actor::eChassisAirborne* flight = unit ? FlightChassis(*unit) : nullptr;
    return flight ? flight->altitude : 0.0f;
}

bool eAirborneManualControl::HandleKey(int32_t key, bool pressed)
{
    eActor* unit = m_unit.Get();
    if (unit && pressed && (key & kKeyMask) == kSpace) {
        WriteManual(Interface::eManual::kChassisSwitch, unit, false);
        SendTargetAltitude(0.0f);
        return true;
    }
    if (unit && Flying()) {
        const auto matches = [&](int32_t code) {
            return pressed ? Is(key, code) : code != 0 && (key & kKeyMask) == (code & kKeyMask);
        };
        for (int i = 0; i < 2; ++i) {
            if (!matches(m_moves[i]))
                continue;
            const bool descend = i == 0;
            (descend ? m_descend : m_climb) = pressed;
            if (!pressed)
                SendTargetAltitude(unit->GetPosition().z / Core::kMetre + (descend ? -1.0f : 1.0f));
            return true;
        }
    }
    return eVehicleManualControl::HandleKey(key, pressed);
}

void eAirborneManualControl::Update()
{
    eVehicleManualControl::Update();
    if (!m_unit.Get() || !Flying() || m_climb == m_descend)
        return;
    const float step = float(eQuantControl::Instance().GetQuantPeriod()) * 0.02f;
    SendTargetAltitude(GetTargetAltitude() + (m_climb ? step : -step));
}

bool eHumanManualControl::ThrowReady() const
{
    eActor* unit = m_unit.Get();
    Actor::Weapon::ePlace* place = unit && unit->GetWeaponry().IsPresent() ? unit->GetWeaponry().GetSelectedPlace() : nullptr;
    const Actor::eWeapon* weapon = place ? place->GetWeapon() : nullptr;
    return weapon && weapon->IsThrowing() && weapon->IsReady();
}

bool eHumanManualControl::EnterAimMode()
{
    // The aim mode belongs to an active use extender of the item in the
    // right hand whose kind defines one; no item offers it yet.
    return false;
}

void eHumanManualControl::LeaveAimMode()
{
    if (m_aimMode)
        if (eActor* unit = m_unit.Get()) {
            Interface::eManual command(Interface::eManual::kSoldierFire, unit);
            command.SetFlag(Interface::eManual::FlagAlternative, true);
            Interface::WriteCommand(command);
        }
    m_aimMode = m_cursorShown = false;
}

void eHumanManualControl::Attach(eActor* unit, bool modify)
{
    if (!unit) {
        if (modify)
            LeaveAimMode();
        m_aimMode = m_cursorShown = false;
    }
    m_release = -1;
    m_longPress = 0;
    eManualControl::Attach(unit, modify);
}

bool eHumanManualControl::OnKeyDown(int32_t key)
{
    if (!m_unit.Get())
        return false;
    if (Is(key, m_fire) && ThrowReady()) {
        m_longPress = std::max(int32_t(eQuantControl::Instance().GetGameTime()) + kLongPress, 1);
        return true;
    }
    if (Is(key, m_nextWeapon))
        LeaveAimMode();
    return eManualControl::OnKeyDown(key);
}

bool eHumanManualControl::OnKeyUp(int32_t key)
{
    eActor* unit = m_unit.Get();
    if (!unit)
        return false;
    if (m_fire != 0 && (key & kKeyMask) == (m_fire & kKeyMask)) {
        if (m_aimMode) {
            // Firing in aim mode needs the aim mode's extender, which no
            // item has yet: only its end is sent.
            LeaveAimMode();
            return true;
        }
        if (m_longPress != 0) {
            m_longPress = 0;
            WriteManual(Interface::eManual::kTrigger, unit, true);
            m_release = 2;
            return true;
        }
    }
    return eManualControl::OnKeyUp(key);
}

void eHumanManualControl::Update()
{
    eActor* unit = m_unit.Get();
    if (!unit)
        return;
    if (m_release >= 0 && --m_release < 0)
        WriteManual(Interface::eManual::kTrigger, unit, false);
    if (m_longPress != 0 && int32_t(eQuantControl::Instance().GetGameTime()) >= m_longPress) {
        m_longPress = 0;
        m_aimMode = EnterAimMode();
    }
    eManualControl::Update();
}

eDirectControls::eDirectControls()
{
    m_controls[""] = std::make_unique<eManualControl>();
    m_controls["human"] = std::make_unique<eHumanManualControl>();
    m_controls["vehicle"] = std::make_unique<eVehicleManualControl>();
    m_controls["airborne"] = std::make_unique<eAirborneManualControl>();
}

eManualControl& eDirectControls::For(const eActor& unit)
{
    for (const char* kind : {"human", "airborne", "vehicle"})
        if (Interface::HasTag(unit, kind))
            return *m_controls[kind];
    return *m_controls[""];
}

void eDirectControls::LoadBindings()
{
    for (auto& [kind, control] : m_controls)
        control->LoadBindings();
}

eDirectControls& DirectControls()
{
    static eDirectControls controls;
    return controls;
}

// ---- the controller's switches

void eGameControl::ManualSet(bool on, bool modify)
{
    if (m_manualLocked)
        return;
    eActor* unit = on ? eActor::Cast(GetActiveEntity()) : GetManualUnit();
    if (!unit)
        return;
    Interface::eManual command(Interface::eManual::kDirectControl, unit);
    command.SetFlag(Interface::eManual::FlagOn, on);
    command.SetFlag(Interface::eManual::FlagModify, modify);
    Interface::WriteCommand(command);
    if (on) {
        UpdateAimPoint("from eGameControl::ManualSet");
        Interface::eManualUpdateTarget(unit, GetAimPoint(), true).Send();
    }
}

void eGameControl::SetDirectControl(eActor* unit, bool on, bool modify)
{
    if (on == (GetManualUnit() != nullptr) && (!on || GetManualUnit() == unit))
        return;
    eDirectControls& controls = DirectControls();
    if (on) {
        // A unit already under direct control gives it up first.
        if (GetManualUnit())
            SetDirectControl(GetManualUnit(), false, false);
        eManualControl& control = controls.For(*unit);
        control.Attach(unit, modify);
        controls.SetCurrent(&control);
        m_manualUnit = unit;
        m_selection->Clear();
        m_forced = nullptr;
        UpdateAimPoint("ManualControl");
    } else {
        eActor* previous = GetManualUnit();
        if (eManualControl* control = controls.Current())
            control->Attach(nullptr, modify);
        controls.SetCurrent(nullptr);
        m_manualUnit = nullptr;
        if (previous)
            SelectAlone(previous);
    }
    if (eSceneView* view = eSceneView::Current())
        view->SetFollow(on ? unit : nullptr, eSceneView::FollowKeep);
    eEventMessage event(kEventDirectControl);
    event.a = on ? 1 : 0;
    event.Send();
}

void eGameControl::SwitchManualOnFromSave()
{
    const bool locked = m_manualLocked;
    m_manualLocked = false;
    ManualSet(true, false);
    m_manualLocked = locked;
}

void eGameControl::DropManualControl(eActor& actor)
{
    // The count direct control raised goes down again, not a player hold:
    // an examination under way keeps holding the unit.
    if (Actor::eBrain* brain = actor.GetBrain()) {
        brain->SetDirectControl(false);
        brain->PostRequest(Actor::eBrain::kRequestLeftDirectControl);
    }
    if (GetManualUnit() != &actor)
        return;
    if (eSceneView* view = eSceneView::Current())
        view->SetFollow(nullptr, eSceneView::FollowKeep);
    if (eManualControl* control = DirectControls().Current())
        control->Attach(nullptr, false);
    DirectControls().SetCurrent(nullptr);
    m_manualUnit = nullptr;
    eEventMessage(1026).Send();
}

// ---- the manual codes at execution

namespace {

Interface::eManual& AsManual(Interface::eCommand& command)
{
    return static_cast<Interface::eManual&>(command);
}

bool UnderDirectControl(const eActor& unit)
{
    return unit.GetWeaponry().IsManual() || unit.GetChassis().IsManual();
}

// Flags go only on parts the unit owns: the inert chassis and weaponry are
// shared by every unit without one.
void SetChassisManual(eActor& unit, bool on)
{
    Actor::eChassis& chassis = unit.GetChassis();
    if (!chassis.IsPresent() || chassis.IsManual() == on)
        return;
    if (on) {
        chassis.manualBits |= uint32_t(Actor::eChassis::ManualControl);
    } else {
        chassis.manualBits &= ~uint32_t(Actor::eChassis::ManualControl);
        chassis.ResetManualCommands();
    }
}

void SetWeaponryManual(eActor& unit, bool on)
{
    Actor::Weapon::eWeaponry& weaponry = unit.GetWeaponry();
    if (!weaponry.IsPresent() || weaponry.IsManual() == on)
        return;
    if (on)
        weaponry.flags |= uint32_t(Actor::Weapon::eWeaponry::FlagManual);
    else
        weaponry.flags &= ~uint32_t(Actor::Weapon::eWeaponry::FlagManual);
    weaponry.Refresh();
}

void OnDirectControl(Interface::eCommand& command)
{
    Interface::eManual& manual = AsManual(command);
    eActor* unit = manual.unit.Get();
    if (!unit)
        return;
    const bool on = manual.HasFlag(Interface::eManual::FlagOn) && unit->IsOperatable();
    if (manual.HasFlag(Interface::eManual::FlagOn) && unit->IsOperatable()) {
        if (!UnderDirectControl(*unit)) {
            if (Actor::eBrain* brain = unit->GetBrain()) {
                brain->Reset(kManualReset);
                brain->SetDirectControl(true);
            }
            SetWeaponryManual(*unit, true);
            SetChassisManual(*unit, true);
        }
    } else if (UnderDirectControl(*unit)) {
        if (Actor::eBrain* brain = unit->GetBrain()) {
            brain->SetDirectControl(false);
            brain->Reset(kManualReset);
        }
        SetChassisManual(*unit, false);
        SetWeaponryManual(*unit, false);
    }
    eGameControl* control = eGameControl::Instance();
    const bool local = unit->GetPlayer() == Scene::GetCurrentPlayer();
    if (control && local &&
        (control->GetActiveEntity() == unit || control->GetManualUnit() == unit)) {
        control->SetDirectControl(unit, on, manual.HasFlag(Interface::eManual::FlagModify));
        return;
    }
    SetChassisManual(*unit, on);
    SetWeaponryManual(*unit, on);
}

void OnFireMode(Interface::eCommand& command)
{
    eActor* unit = AsManual(command).unit.Get();
    if (!unit || !unit->GetWeaponry().IsPresent())
        return;
    SetWeaponryManual(*unit, !unit->GetWeaponry().IsManual());
    if (eGameControl* control = eGameControl::Instance(); control && control->GetActiveEntity() == unit)
        control->UpdateAimPoint("MC_FIREMODE");
}

void OnTrigger(Interface::eCommand& command)
{
    Interface::eManual& manual = AsManual(command);
    if (eActor* unit = manual.unit.Get(); unit && unit->GetWeaponry().IsPresent())
        unit->GetWeaponry().SetTrigger(manual.HasFlag(Interface::eManual::FlagOn));
}

void OnMove(Interface::eCommand& command)
{
    Interface::eManual& manual = AsManual(command);
    eActor* unit = manual.unit.Get();
    if (!unit || !unit->GetChassis().IsPresent())
        return;
    unit->GetChassis().ManualCommand(manual.code - Interface::eManual::kForward,
                                     manual.HasFlag(Interface::eManual::FlagOn));
}

void OnReleaseAll(Interface::eCommand& command)
{
    eActor* unit = AsManual(command).unit.Get();
    if (!unit)
        return;
    if (unit->GetChassis().IsPresent())
        unit->GetChassis().ResetManualCommands();
    if (unit->GetWeaponry().IsPresent())
        unit->GetWeaponry().SetTrigger(false);
    if (eManualControl* control = DirectControls().Current(); control && control->GetUnit() == unit)
        control->Reset();
}

Actor::Weapon::ePlace* SelectedPlace(eActor& unit)
{
    Actor::Weapon::eWeaponry& weaponry = unit.GetWeaponry();
    return weaponry.IsPresent() ? weaponry.GetSelectedPlace() : nullptr;
}

void OnHoldFire(Interface::eCommand& command)
{
    Interface::eManual& manual = AsManual(command);
    eActor* unit = manual.unit.Get();
    if (!unit)
        return;
    if (Actor::Weapon::ePlace* place = SelectedPlace(*unit))
        if (Actor::eWeapon* weapon = place->GetWeapon())
            weapon->GetShooter().holdFire = manual.HasFlag(Interface::eManual::FlagOn);
}

// The place after the selected one in the weaponry's order, wrapping round;
// asked for basic places only, the others are passed over (the first place
// when none is basic).
int32_t NextPlace(const Actor::Weapon::eWeaponry& weaponry, bool basicOnly)
{
    const std::vector<Actor::Weapon::ePlace*>& places = weaponry.GetPlaces();
    const int32_t count = int32_t(places.size());
    if (count == 0)
        return -1;
    const int32_t from = weaponry.GetSelectedIndex();
    if (!basicOnly)
        return from + 1 < count && from >= 0 ? from + 1 : 0;
    for (int32_t i = from + 1; i >= 0 && i < count; ++i)
        if (places[size_t(i)]->GetWeapon() && places[size_t(i)]->HasFlag(Actor::Weapon::ePlace::FlagBasic))
            return i;
    return 0;
}

void OnNextWeapon(Interface::eCommand& command)
{
    Interface::eManual& manual = AsManual(command);
    eActor* unit = manual.unit.Get();
    if (!unit)
        return;
    Actor::Weapon::eWeaponry& weaponry = unit->GetWeaponry();
    if (!weaponry.IsPresent() || !weaponry.IsManual())
        return;
    // A soldier changes weapons through his hands, which his inventory's
    // operations do; vehicles and guns step through their places.
    if (Interface::HasTag(*unit, "human"))
        return;
    weaponry.ResetPlaces();
    const int32_t next = NextPlace(weaponry, manual.HasFlag(Interface::eManual::FlagOn));
    if (next >= 0)
        weaponry.SelectPlace(next);
    if (eGameControl* control = eGameControl::Instance(); control && control->GetActiveEntity() == unit)
        control->UpdateAimPoint("MC_WEAPONNEXT");
}

void OnTargetAltitude(Interface::eCommand& command)
{
    Interface::eManual& manual = AsManual(command);
    eActor* unit = manual.unit.Get();
    if (!unit)
        return;
    if (Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(unit))
        if (auto* airborne = dynamic_cast<Actor::eChassisAirborne*>(manager->Find(eTag("airborne"))))
            airborne->SetTargetAltitude(manual.value);
}

// The on flag asks for the wheels, its absence for the flight.
void OnChassisSwitch(Interface::eCommand& command)
{
    Interface::eManual& manual = AsManual(command);
    eActor* unit = manual.unit.Get();
    if (!unit)
        return;
    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(unit);
    if (!manager)
        return;
    const bool wheels = manual.HasFlag(Interface::eManual::FlagOn);
    const Actor::eChassis* wanted = manager->Find(eTag(wheels ? "wheel" : "airborne"));
    if (!wanted || manager->Current() == wanted)
        return;
    manager->airborneCurrent = wheels ? 0 : 1;
    manager->SwitchAirborne();
}

// In manual fire mode the selected place's weapon, when it takes targets to
// aim at, aims at the point; a point equal to the one held changes nothing,
// so that an aim in progress is not restarted.
void OnUpdateTarget(Interface::eCommand& command)
{
    Interface::eManual& manual = AsManual(command);
    eActor* unit = manual.unit.Get();
    if (!unit || !unit->GetWeaponry().IsManual())
        return;
    Actor::Weapon::ePlace* place = SelectedPlace(*unit);
    Actor::eWeapon* weapon = place ? place->GetWeapon() : nullptr;
    if (!weapon || !weapon->CanAim())
        return;
    const eTarget& held = weapon->GetTarget();
    if (held.GetType() == eTarget::TypePoint && held.GetStoredPosition() == manual.point)
        return;
    weapon->SetTarget(eTarget(manual.point));
}

// Codes whose parts (use extenders) no unit offers yet.
void OnNothingOffered(Interface::eCommand&) {}

const Interface::eCommandHandler kHandlers[] = {
    {&OnDirectControl, Interface::eManual::kDirectControl},
    {&OnFireMode, Interface::eManual::kFireMode},
    {&OnTrigger, Interface::eManual::kTrigger},
    {&OnHoldFire, Interface::eManual::kHoldFire},
    {&OnNextWeapon, Interface::eManual::kNextWeapon},
    {&OnMove, Interface::eManual::kForward},
    {&OnMove, Interface::eManual::kBackward},
    {&OnMove, Interface::eManual::kLeft},
    {&OnMove, Interface::eManual::kRight},
    {&OnTargetAltitude, Interface::eManual::kTargetAltitude},
    {&OnChassisSwitch, Interface::eManual::kChassisSwitch},
    {&OnUpdateTarget, Interface::eManual::kUpdateTarget},
    {&OnNothingOffered, Interface::eManual::kSoldierFire},
    {&OnReleaseAll, Interface::eManual::kReleaseAll},
    {nullptr, 0},
};

} // namespace

void InstallManualHandlers()
{
    Interface::SetManualHandlers(kHandlers);
}

} // namespace GameControl
