/*
 * Lets the player steer one unit directly: keys and the cursor's aim become command records, the
 * aim is drawn over the scene, and the records are run on the units. A key goes to the current
 * control object, which writes a record; the handler table at the end maps the record's code to a
 * function that changes chassis, weaponry, brain or hands. Switching on travels from ManualSet
 * through such a record to RunDirectControl, which flags the unit and then has SetDirectControl
 * attach the control chosen by the unit's tags. The controller's m_manualUnit and the current
 * entry of DirectControls() change together and must stay in step.
 */
#include "game_ui/control/eDirectControl.h"

#include "core/eConsoleVar.h"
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
#include "game_ui/hud/eInterfaceSettings.h"
#include "geometry/eMatrix.h"
#include "render/eLineMesh.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextRender.h"
#include "profile/eKeys.h"
#include "render/eCamera.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisAirborne.h"
#include "units/chassis/eChassisManager.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/eBrain.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/orders/eWeaponOrders.h"
#include "ai/humans/eWeaponChoice.h"
#include "ai/humans/eHuman.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffParts.h"
#include "render/sprites/eSprite.h"
#include "gui/eDesktop.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace GameControl {

// Read afresh by eManualControl::Draw, so a change shows at the next draw.
Core::eConsoleVarBool v_showSooterSpreading("v_showSooterSpreading", false);

namespace {

// Keeps the low 24 bits of a key code, so that a release still matches its binding when the top
// byte differs.
constexpr int32_t kKeyMask = 0xFFFFFF;
// The brain's reset gets the same value at the switch-on and at the switch-off.
constexpr uint32_t kManualReset = 0x587;
// Compared directly with the masked key, not looked up among the player's bindings.
constexpr int32_t kSpace = 57;

// Gives 0 for a binding that is absent or empty. Zero means unbound throughout: the matching code
// below tests for it before comparing, so an unbound action answers to no key.
int32_t Binding(const char* name)
{
    const User::eKeyValue* value = User::LiveKeyBindings().values.Find(name);
    return value && !value->value.empty() ? User::GetKeyBindingCode(name) : 0;
}

// For presses: the whole code goes to the matcher, while releases are compared through kKeyMask
// instead.
bool Is(int32_t key, int32_t code)
{
    return code != 0 && Input::MatchKeyCode(key, code);
}

// Only writes the record. The unit itself changes when the handler for the code runs, so callers
// must not expect the new state on return.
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

// Builds the mask HandleKey tests: bits 0 to 3 stand for the moves in the order of m_moves, 0x10
// for the trigger, and 0x20 for a move that takes the camera's heading. A mask of 0x13 thus offers
// forward, backward and fire.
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

// A null unit gives up the present one and clears its manual flag; a unit takes its place with
// that flag set to modify. Either way the control's state is reset first.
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
    // Neither 0 nor 1, so the first solved aim differs from it and its hold state is written
    // whichever way it falls.
    m_lastHold = 2;
    unit->SetActorFlag(eActor::FlagManualControl, modify);
    // Has to follow the assignment of m_unit, since HandleKey does nothing without a unit. A move
    // key already held down then takes effect without a fresh press.
    ResyncKeys();
}

// The first value is the hold state and the solver's smoothing follows; ImportAim relies on that
// order.
void eManualControl::ExportAim(int32_t now, std::vector<float>& out) const
{
    out.push_back(float(m_lastHold));
    m_solver.ExportSmoothing(now, out);
}

// Refuses an empty list, a first value other than 0, 1 or 2, or smoothing the solver rejects. The
// hold state is assigned last, so a refusal leaves it as it was.
bool eManualControl::ImportAim(int32_t now, const std::vector<float>& in)
{
    // Exact comparison works here because these small whole numbers are stored in a float without
    // rounding. The test for an empty list must come first, as in[0] is read next.
    if (in.empty() || (in[0] != 0.0f && in[0] != 1.0f && in[0] != 2.0f))
        return false;
    if (!m_solver.ImportSmoothing(now, std::vector<float>(in.begin() + 1, in.end())))
        return false;
    m_lastHold = int(in[0]);
    return true;
}

// Both objects are made on demand in Draw, so either may still be null here; delete accepts that,
// while Release needs the test.
eManualControl::~eManualControl()
{
    delete m_lines;
    if (m_solid)
        m_solid->Release();
}

// The hold state goes out only when it changes, but the aim point is sent at each update, also
// when the solver reports nothing new.
void eManualControl::Update()
{
    eActor* unit = m_unit.Get();
    if (!unit)
        return;
    // The weapon holds fire while the aim is invalid.
    if (m_solver.Update(*unit)) {
        // 1 asks the weapon to hold fire, 0 lets it shoot; OnHoldFire copies the flag into the
        // shooter.
        const int hold = m_solver.CanAim() ? 0 : 1;
        if (hold != m_lastHold) {
            m_lastHold = hold;
            WriteManual(Interface::eManual::kHoldFire, unit, hold != 0);
        }
    }
    // The false marks an ordinary send; a switch-on or a weapon change passes true to force one.
    if (eGameControl* control = eGameControl::Instance())
        Interface::eManualUpdateTarget(unit, control->GetAimPoint(), false).Send();
}

namespace {

constexpr int kOverlayLayer = 18;
constexpr int kLabelLayer = 19;
constexpr uint32_t kDirectLine = 0xFFFFFFFFu, kBlockedLine = 0xFFFF8000u, kBehindLine = 0xFFFF0000u;
constexpr int kLabelDistance = 0, kLabelAmmo = 1, kLabelHit = 2;
// Indices of the solid sprite's block parameters that take the box's width and height in pixels.
constexpr int kSolidScaleX = 8, kSolidScaleY = 9;
constexpr int kSpreadPoints = 32;
constexpr uint32_t kSpreadLine = 0xFFFFFF00u;

// State 0 and below is invalid, 1 satisfies, and 2 or more is optimal, so values outside 0 to 2
// still get a colour.
uint32_t StateColour(int32_t state)
{
    const eManualTargeting::eCircle& circle = eSettings::Instance().manual.radiusColorByPierce;
    return state <= 0 ? circle.invalid : (state == 1 ? circle.satisfy : circle.optimal);
}

// The markup colour name of an ARGB colour: its red, green and blue in hex.
std::string ColourName(uint32_t argb)
{
    // Six digits and the terminator fit in eight characters because the mask drops the alpha byte:
    // 0xFFFF8000 becomes FF8000.
    char text[8];
    std::snprintf(text, sizeof(text), "%06X", unsigned(argb & 0xFFFFFFu));
    return text;
}

// Picks the index into the settings' aimSpot sprites. A reload being shown wins over the aim kind,
// so even an aim at a target is drawn as busy until it ends.
int AimSpot(const Actor::AimSolver& solver)
{
    if (solver.IsReloadShown())
        return eSettings::AimBusy;
    switch (solver.GetAimKind()) {
    case 4:
        return eSettings::AimTarget;
    case 1:
    case 2:
        return eSettings::AimGround;
    default:
        return eSettings::AimNormal;
    }
}

// Draws an open path, one line fewer than there are points. Writing the test as i + 1 < size keeps
// an empty list from wrapping the unsigned size around.
void AddPath(eLineMesh& lines, const std::vector<Vector3>& points, uint32_t colour)
{
    for (size_t i = 0; i + 1 < points.size(); ++i)
        lines.AddLine(points[i], points[i + 1], colour);
}

// Uses the same thresholds as StateColour, but the colours belong to the indicator, so distance
// and ammunition boxes can differ.
uint32_t BoxColour(const eManualTargeting::eRange& box, int32_t state)
{
    return state <= 0 ? box.bkgInvalid : (state == 1 ? box.bkgSatisfy : box.bkgOptimal);
}

// A label with, when its indicator asks for one, a box behind it in the
// colour of the aim's state: the label's rectangle grown by the indicator's
// size on every side and moved by its offset (pixels). Returns whether a box
// was drawn.
bool Label(Render::ePipeline* context, const void* owner, int index, const std::string& markup, const Vector3& at,
           int align, const eManualTargeting::eRange* box, int32_t state, eSprite* solid)
{
    // Selecting and filling the label comes first because PlacedRect and DrawAt take no text: both
    // work on the label selected here.
    TextRender::Select(owner, index);
    TextRender::SetText(markup);
    bool boxed = false;
    eIntRect rect;
    if (box && box->background && solid && TextRender::PlacedRect(context, at, kLabelLayer, align, rect)) {
        // A label 40 pixels wide at left 100, with size 3 and offset 2, gets a box at 100 - 3 + 2
        // = 99 that is 40 + 6 = 46 wide.
        const int left = rect.left - box->size.x + box->offset.x, top = rect.top - box->size.y + box->offset.y;
        const int width = rect.Width() + 2 * box->size.x, height = rect.Height() + 2 * box->size.y;
        if (width > 0 && height > 0) {
            solid->RebuildVertices();
            solid->SetBlockParam(kSolidScaleX, float(width));
            solid->SetBlockParam(kSolidScaleY, float(height));
            solid->SetColor(BoxColour(*box, std::clamp(state, 0, 2)));
            solid->DrawAt(context, kLabelLayer, Point2i{left, top});
            boxed = true;
        }
    }
    // Box and text share a layer, so the text is drawn second; the other order could let the box
    // cover it.
    TextRender::DrawAt(context, at, kLabelLayer, align, 1.0f, 1.0f);
    return boxed;
}

// The weapon's own overlay: its shooter's spread around the aim point, a
// closed outline as the shots would fall at that distance.
void AddLoop(eLineMesh& lines, const std::vector<Vector3>& points, uint32_t colour)
{
    for (size_t i = 0; i + 1 < points.size(); ++i)
        lines.AddLine(points[i], points[i + 1], colour);
    // The closing line needs at least three points; with two it would only repeat the line already
    // drawn.
    if (points.size() > 2)
        lines.AddLine(points.back(), points.front(), colour);
}

} // namespace

// Returns what was drawn as bits: 1 lines, 2 ring, 4 labels, 8 spread outline, 16 a box behind a
// label. Zero means that there was no unit, no solution or no context. Paths, ticks and spread are
// gathered in one mesh and flushed together.
int eManualControl::Draw(Render::ePipeline* context)
{
    const eActor* unit = m_unit.Get();
    if (!unit || !m_solver.HasSolution() || !context)
        return 0;
    int drawn = 0;
    // Made at the first draw and kept for later ones; the destructor frees it.
    if (!m_lines)
        m_lines = new eLineMesh(1024, kOverlayLayer);
    AddPath(*m_lines, m_solver.GetTrajectory(), m_solver.IsDirect() ? kDirectLine : kBlockedLine);
    if (m_solver.HasSecondSegment())
        AddPath(*m_lines, m_solver.GetSecondSegment(), kBehindLine);
    const Vector3 aim = m_solver.GetAimPoint();
    const uint32_t colour = StateColour(m_solver.GetState());
    const eSettings& settings = eSettings::Instance();
    eSprite* mark = settings.aimSpot[AimSpot(m_solver)];
    // The floor of 1 keeps the ring and its ticks from shrinking to nothing when the solver gives
    // a tiny or zero radius.
    const float radius = std::max(m_solver.GetRadius(), 1.0f);
    if (m_solver.HasDirection()) {
        // The ring faces along the shot's last stretch.
        Vector3 facing = m_solver.GetDirection();
        // The helper axis must not run along the shot, or the cross product would be zero and
        // could not be normalised. For a shot straight up, facing (0, 0, 1), the X axis is taken
        // and side becomes (0, -1, 0).
        Vector3 side = Vector3::Cross(std::fabs(facing.z) < 0.9f ? Vector3::UnitZ : Vector3::UnitX, facing);
        Vector3::Normalize(side);
        const Vector3 up = Vector3::Cross(facing, side);
        if (mark) {
            // Half the frame's width is what has to match the radius: a frame 64 wide with radius
            // 16 is scaled by 16 / 32 = 0.5. The floor of 1 avoids dividing by zero for an empty
            // frame.
            const float half = std::max(float(mark->GetFrameRect().Width()) * 0.5f, 1.0f);
            Matrix34 world;
            world.X = side * (radius / half);
            world.Y = up * (radius / half);
            world.Z = facing;
            world.T = aim;
            mark->RebuildVertices();
            mark->SetColor(colour);
            mark->Render(context, kOverlayLayer, world, nullptr);
            drawn |= 2;
        }
        const eManualTargeting::eZeroing& ticks = settings.manual.zeroing;
        if (ticks.show) {
            // Clamped because it indexes the three arrays below, which hold the settings for
            // invalid, satisfying and optimal aim in that order.
            const int32_t state = std::clamp(m_solver.GetState(), 0, 2);
            const float sizes[3] = {ticks.size.x, ticks.size.y, ticks.size.z};
            const float gaps[3] = {ticks.offset.x, ticks.offset.y, ticks.offset.z};
            const float opacities[3] = {ticks.opacity.x, ticks.opacity.y, ticks.opacity.z};
            // Size and offset are percentages of the radius: with radius 200, a size of 20 and an
            // offset of 10 give a length of 40 and a gap of 20.
            float length = sizes[state] * 0.01f * radius, gap = gaps[state] * 0.01f * radius;
            // Ticks that together with their gap fall short of one radius are stretched to reach
            // it, in the same proportion. Length 40 and gap 20 at radius 200 are scaled by 200 /
            // 60 and become about 133 and 67. The test against zero guards the division.
            if (length + gap < radius && length + gap > 0.0f) {
                const float scale = radius / (length + gap);
                length *= scale;
                gap *= scale;
            }
            // Keeps the aim's red, green and blue and replaces its alpha by the opacity: 0.5 gives
            // 127, since the fraction is cut off.
            const uint32_t tick = (colour & 0xFFFFFFu) | (uint32_t(std::clamp(opacities[state], 0.0f, 1.0f) * 255.0f) << 24);
            // Three ticks leave the ring, at both sides and along up; there is none opposite to
            // up. Each begins one gap outside the ring.
            for (const Vector3& axis : {side, up, -side}) {
                const Vector3 from = aim + axis * (radius + gap);
                m_lines->AddLine(from, from + axis * length, tick);
            }
        }
    }
    if (v_showSooterSpreading.value) {
        if (Actor::eWeapon* weapon = SelectedWeapon(*unit)) {
            // Cleared, not recreated: the list is a member, so its storage serves the following
            // draws.
            m_spread.clear();
            if (weapon->GetShooter().SpreadOutline(aim, kSpreadPoints, m_spread)) {
                AddLoop(*m_lines, m_spread, kSpreadLine);
                drawn |= 8;
            }
        }
    }
    // An empty mesh is not flushed, and bit 1 of the result then stays unset.
    if (m_lines->GetLineCount() > 0) {
        m_lines->Flush(context);
        drawn |= 1;
    }
    if (!m_solid)
        m_solid = CreateSolidSprite();
    char text[32];
    // Cuts the distance to one decimal, where the format alone would round: 12.39 shows as 12.3,
    // not 12.4.
    std::snprintf(text, sizeof(text), "%0.1f", double(std::trunc(m_solver.GetDistance() * 10.0f) / 10.0f));
    const std::string colourName = ColourName(colour);
    const int32_t state = m_solver.GetState();
    bool boxed = Label(context, this, kLabelDistance, "<c(" + colourName + ")>" + text, aim,
                       TextRender::AlignLeft | TextRender::AlignBottom, &settings.manual.range, state, m_solid);
    // The alignments spread the texts around one aim point, distance and ammunition on one side
    // and the hit label on the other, so that they do not cover each other.
    if (!m_solver.GetAmmoName().empty())
        boxed |= Label(context, this, kLabelAmmo, "<c(" + colourName + ")>" + m_solver.GetAmmoName(), aim,
                       TextRender::AlignLeft | TextRender::AlignTop, &settings.manual.piercing, state, m_solid);
    // This label brings its own markup, gets no colour from the aim's state and asks for no box,
    // so it has no part in the box bit.
    if (!m_solver.GetLabel().empty())
        Label(context, this, kLabelHit, m_solver.GetLabel(), aim, TextRender::AlignRight | TextRender::AlignBottom,
              nullptr, state, nullptr);
    return drawn | 4 | (boxed ? 16 : 0);
}

void eManualControl::LoadBindings()
{
    m_fire = Binding("control_manual/fire");
    m_nextWeapon = Binding("control_manual/next_weapon");
    // The order matters: HandleKey uses one index for the binding, the capability bit and the
    // offset from kForward.
    m_moves[0] = Binding("control_manual/forward");
    m_moves[1] = Binding("control_manual/backward");
    m_moves[2] = Binding("control_manual/left");
    m_moves[3] = Binding("control_manual/right");
    m_toggle = Binding("control_manual/toggle");
}

// True means that the key was used up. The toggle is tested before the moves and the trigger, so
// it wins if a key is bound to both.
bool eManualControl::OnKeyDown(int32_t key)
{
    if (!m_unit.Get())
        return false;
    if (Is(key, m_toggle)) {
        // Only asks for the switch-off; the unit stays attached until the record has run.
        if (eGameControl* control = eGameControl::Instance())
            control->ManualSet(false, false);
        return true;
    }
    return HandleKey(key, true);
}

// Moves and trigger are let go first; the weapon change comes after them and acts on the release
// of its key, not on the press.
bool eManualControl::OnKeyUp(int32_t key)
{
    if (!m_unit.Get())
        return false;
    if (HandleKey(key, false))
        return true;
    if (m_nextWeapon != 0 && (key & kKeyMask) == (m_nextWeapon & kKeyMask)) {
        // The on flag makes OnNextWeapon step through basic places only. The aim is then sent
        // forced, so that the newly selected weapon gets one even if the point has not moved.
        WriteManual(Interface::eManual::kNextWeapon, m_unit.Get(), true);
        if (eGameControl* control = eGameControl::Instance())
            Interface::eManualUpdateTarget(m_unit.Get(), control->GetAimPoint(), true).Send();
        return true;
    }
    return false;
}

// Finds the first offered control bound to the key, moves before trigger, and writes one record
// for it. False leaves the key to the caller.
bool eManualControl::HandleKey(int32_t key, bool pressed)
{
    eActor* unit = m_unit.Get();
    if (!unit)
        return false;
    const uint32_t offered = OfferedControls(*unit);
    // On release the modifiers of the press may be gone.
    const auto matches = [&](int32_t code) { return pressed ? Is(key, code) : code != 0 && (key & kKeyMask) == (code & kKeyMask); };
    uint8_t code = 0;
    // Left has index 2, so the unit must offer bit 4 and the code becomes kForward + 2; OnMove
    // subtracts kForward again.
    for (int i = 0; i < 4 && !code; ++i)
        if ((offered & (1u << i)) && matches(m_moves[i]))
            code = uint8_t(Interface::eManual::kForward + i);
    if (!code && (offered & 0x10) && matches(m_fire))
        code = Interface::eManual::kTrigger;
    if (!code)
        return false;
    // A press while the solved aim is invalid is swallowed.
    if (pressed && code == Interface::eManual::kTrigger && m_solver.HasSolution() && !m_solver.CanAim())
        return true;
    // A release gets here even while the aim is invalid, so a trigger pulled earlier can still be
    // let go.
    Interface::eManual command(code, unit);
    // A unit offering 0x20 is told which way the camera looks, as an angle in the ground plane:
    // forward (0, 1) gives a quarter turn, about 1.57. A release carries no angle.
    if (pressed && code != Interface::eManual::kTrigger && (offered & 0x20) && Render::CurrentCamera) {
        const Vector3& forward = Render::CurrentCamera->GetForward();
        command.SetAngle(std::atan2(forward.y, forward.x));
    }
    command.SetFlag(Interface::eManual::FlagOn, pressed);
    Interface::WriteCommand(command);
    return true;
}

// Plays the press of a move key that was already down when the unit was taken. Without it the
// player would have to let go and press again.
void eManualControl::ResyncKeys()
{
    const Device::Input::eKeyboard& keyboard = Device::Input::Keyboard();
    // Only bindings that fit in one byte under the mask can be asked of the keyboard this way. The
    // first one held is played and the rest are left alone.
    for (int32_t code : m_moves)
        if (code != 0 && keyboard.IsKeyDown(code & 0xFF) && (code & kKeyMask) < 256) {
            HandleKey(code, true);
            return;
        }
}

namespace {

// Finds the flight chassis whether or not the unit is using it now; null if the unit has no
// chassis manager or no such chassis.
Actor::eChassisAirborne* FlightChassis(const eActor& unit)
{
    if (const Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(&unit))
        return dynamic_cast<Actor::eChassisAirborne*>(manager->Find(eTag("airborne")));
    return nullptr;
}

} // namespace

// Reads the flag that OnChassisSwitch sets, so it turns true once the record has run, not when the
// key is pressed.
bool eAirborneManualControl::Flying() const
{
    const eActor* unit = m_unit.Get();
    const Actor::eChassisManager* manager = unit ? Actor::eChassisManager::OfEntity(unit) : nullptr;
    return manager && manager->airborneCurrent;
}

// Goes out as a record too; OnTargetAltitude hands the value to the flight chassis.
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

// Space asks for flight. While flying, the forward and backward keys steer the height instead of
// moving the unit, and other keys go on to the vehicle's handling, as they all do on the ground.
bool eAirborneManualControl::HandleKey(int32_t key, bool pressed)
{
    eActor* unit = m_unit.Get();
    if (unit && pressed && (key & kKeyMask) == kSpace) {
        // Without the on flag the record asks for the flight chassis. Pressed again in flight it
        // switches nothing, because OnChassisSwitch finds that chassis in use, but the altitude of
        // 0 is still sent.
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
            // Index 0 is the forward key, which lowers the unit; index 1, backward, raises it.
            const bool descend = i == 0;
            (descend ? m_descend : m_climb) = pressed;
            // Letting go replaces the target that Update has been moving by one a metre beyond the
            // present height: releasing climb at 30 metres asks for 31.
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
    // Equal flags mean that neither key is held or both are; in both cases the height is left
    // alone.
    if (!m_unit.Get() || !Flying() || m_climb == m_descend)
        return;
    // Scaled by the quant period, so that the rate of climb does not depend on how often updates
    // come: a period of 50 gives a step of 1.
    const float step = float(eQuantControl::Instance().GetQuantPeriod()) * 0.02f;
    SendTargetAltitude(GetTargetAltitude() + (m_climb ? step : -step));
}

// Gives the weapon that would fire, or null without weaponry or a selected place. Drawing, the
// throw test and the handlers for hold fire, aim and soldier's fire share it, so that they mean
// the same weapon.
Actor::eWeapon* SelectedWeapon(const eActor& unit)
{
    const Actor::Weapon::eWeaponry& weaponry = unit.GetWeaponry();
    Actor::Weapon::ePlace* place = weaponry.IsPresent() ? weaponry.GetSelectedPlace() : nullptr;
    if (!place)
        return nullptr;
    // A throwable in the right hand arms the hand that throws, a weapon of
    // the selected place beside its own: it is the one that fires.
    for (Actor::eWeapon* thrower : weaponry.GetWeapons())
        if (thrower && thrower->IsThrowing() && &thrower->GetPlace() == place)
            return thrower;
    return place->GetWeapon();
}

// Decides two things: whether a fire press starts the long-press timer, and whether firing from
// aim mode throws.
bool eHumanManualControl::ThrowReady() const
{
    const eActor* unit = m_unit.Get();
    const Actor::eWeapon* weapon = unit ? SelectedWeapon(*unit) : nullptr;
    return weapon && weapon->IsThrowing() && weapon->IsReady();
}

namespace {

Inventory::eItem* RightHandItem(const eActor& unit)
{
    const Inventory::eHolder* right = Inventory::GetRightHandHolder(&unit);
    return right ? right->GetItem() : nullptr;
}

} // namespace

// Needs a right-hand item that has an aim mode and no operation pending on that hand; a refusal
// changes nothing. The on and alternative flags together make OnSoldierFire switch the item's use
// extender on and not fire.
bool eHumanManualControl::EnterAimMode()
{
    eActor* unit = m_unit.Get();
    if (!unit || Inventory::RightHandHasPending(unit))
        return false;
    const Inventory::eItem* item = RightHandItem(*unit);
    Inventory::ItemUseExtender::eAimMode mode;
    if (!item || !item->GetUseExtender().GetAimMode(mode))
        return false;
    m_aimMode = true;
    Interface::eManual command(Interface::eManual::kSoldierFire, unit);
    command.SetFlag(Interface::eManual::FlagOn, true);
    command.SetFlag(Interface::eManual::FlagAlternative, true);
    Interface::WriteCommand(command);
    // A cursor shows only for an aim that lasts at least a millisecond.
    const int32_t ms = int32_t(mode.duration * 1000.0f);
    // Cleared before the test, so that entering again with an item that has no cursor does not
    // keep the earlier one.
    m_aimCursor = nullptr;
    m_cursorShown = false;
    if (ms >= 1 && mode.cursor) {
        m_aimCursor = mode.cursor;
        m_aimCursor->ResetAnimation(eSprite::EventRestart);
        m_cursorShown = true;
        if (eGameControl* control = eGameControl::Instance())
            control->UpdateHover();
    }
    return true;
}

// The record carries the alternative flag without the on flag, which switches the use extender
// off. It is written only if aim mode was on, but the state is cleared and the hover refreshed in
// either case.
void eHumanManualControl::LeaveAimMode()
{
    if (m_aimMode)
        if (eActor* unit = m_unit.Get()) {
            Interface::eManual command(Interface::eManual::kSoldierFire, unit);
            command.SetFlag(Interface::eManual::FlagAlternative, true);
            Interface::WriteCommand(command);
        }
    m_aimMode = m_cursorShown = false;
    m_aimCursor = nullptr;
    if (eGameControl* control = eGameControl::Instance())
        control->UpdateHover();
}

// Ends aim mode with a shot. A ready throwable is thrown; otherwise the trigger is pulled, if the
// held item allows fire, and the use extender is switched off.
void eHumanManualControl::FireInAimMode()
{
    eActor* unit = m_unit.Get();
    m_aimMode = m_cursorShown = false;
    m_aimCursor = nullptr;
    if (!unit)
        return;
    if (ThrowReady()) {
        // On without the alternative flag takes OnSoldierFire into its firing branch.
        Interface::eManual command(Interface::eManual::kSoldierFire, unit);
        command.SetFlag(Interface::eManual::FlagOn, true);
        command.SetFlag(Interface::eManual::FlagUser, true);
        Interface::WriteCommand(command);
    } else {
        const Inventory::eItem* item = RightHandItem(*unit);
        if (item && item->GetUseExtender().AllowsFire()) {
            Interface::eManual command(Interface::eManual::kTrigger, unit);
            command.SetFlag(Interface::eManual::FlagOn, true);
            command.SetFlag(Interface::eManual::FlagSoldierFire, true);
            Interface::WriteCommand(command);
            m_release = 2;
        }
        // Carries no flag at all, so OnSoldierFire passes over the firing branch and switches the
        // extender off. It is written whether or not the item allowed a shot.
        Interface::eManual off(Interface::eManual::kSoldierFire, unit);
        Interface::WriteCommand(off);
    }
    if (eGameControl* control = eGameControl::Instance())
        control->UpdateHover();
}

// Null without a controller or an attached unit.
eSprite* eManualControl::GetCursor() const
{
    const eGameControl* control = eGameControl::Instance();
    return control && m_unit.Get() ? control->GetAttackCursor(Interface::Action::FindAction("attack")) : nullptr;
}

eSprite* eHumanManualControl::GetCursor() const
{
    return m_aimMode && m_cursorShown ? m_aimCursor : eManualControl::GetCursor();
}

void eHumanManualControl::Attach(eActor* unit, bool modify)
{
    // Aim mode is left before the base class drops m_unit, because the record for it needs the
    // unit. Without modify the state is cleared and no record is written.
    if (!unit) {
        if (modify)
            LeaveAimMode();
        m_aimMode = m_cursorShown = false;
    }
    // -1 means that no trigger release is pending, and a long press of 0 that no timer runs.
    m_release = -1;
    m_longPress = 0;
    eManualControl::Attach(unit, modify);
}

bool eHumanManualControl::OnKeyDown(int32_t key)
{
    if (!m_unit.Get())
        return false;
    // With a throwable ready the press fires nothing yet. OnKeyUp makes it a plain throw if the
    // key is let go early, and Update turns it into aim mode once the time is up.
    if (Is(key, m_fire) && ThrowReady()) {
        // Stores the game time at which the press counts as long. The floor of 1 keeps a running
        // timer apart from 0, which means none.
        m_longPress = std::max(int32_t(eQuantControl::Instance().GetGameTime()) + kLongPress, 1);
        return true;
    }
    // Aim mode ends at the press, while the weapon change itself waits for the release and is
    // written by the base class.
    if (Is(key, m_nextWeapon))
        LeaveAimMode();
    return eManualControl::OnKeyDown(key);
}

bool eHumanManualControl::OnKeyUp(int32_t key)
{
    eActor* unit = m_unit.Get();
    if (!unit)
        return false;
    // The fire key's release can mean three things: the shot out of aim mode, a short press, or an
    // ordinary release that the base class turns into trigger off.
    if (m_fire != 0 && (key & kKeyMask) == (m_fire & kKeyMask)) {
        if (m_aimMode) {
            FireInAimMode();
            return true;
        }
        // The timer still runs, so the key was let go before the long press was reached. The
        // trigger is pulled now and Update lets it go.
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
    // Lets the trigger go a few updates after the pull: from 2 the count goes to 1, 0 and -1, so
    // the release is written at the third update. After that it stays at -1 and writes nothing.
    if (m_release >= 0 && --m_release < 0)
        WriteManual(Interface::eManual::kTrigger, unit, false);
    // The timer is cleared before aim mode is tried, so a refusal is not repeated at the next
    // update. The mouse position is kept as the start for the movement test below.
    if (m_longPress != 0 && int32_t(eQuantControl::Instance().GetGameTime()) >= m_longPress) {
        m_longPress = 0;
        m_aimMouse = GUI::GetMousePosition();
        m_aimMode = EnterAimMode();
    }
    // A scope's aim follows the mouse: entered again once it moved.
    if (m_aimMode) {
        const Inventory::eItem* item = RightHandItem(*unit);
        Inventory::ItemUseExtender::eAimMode mode;
        const Point2i mouse = GUI::GetMousePosition();
        // A move of 5 pixels on either axis is ignored and 6 is enough. The distance counts from
        // the last entry, so slow drift adds up until it passes the limit.
        if (item && item->GetUseExtender().GetAimMode(mode) && mode.type == Stuff::eSpecial::ModeAim &&
            (std::abs(mouse.x - m_aimMouse.x) > 5 || std::abs(mouse.y - m_aimMouse.y) > 5)) {
            m_aimMouse = mouse;
            EnterAimMode();
        }
    }
    eManualControl::Update();
}

// The controls live as long as this object and are reused for one unit after another. The keys
// must match the names For looks up, since indexing with an unknown one would add a null entry.
eDirectControls::eDirectControls()
{
    m_controls[""] = std::make_unique<eManualControl>();
    m_controls["human"] = std::make_unique<eHumanManualControl>();
    m_controls["vehicle"] = std::make_unique<eVehicleManualControl>();
    m_controls["airborne"] = std::make_unique<eAirborneManualControl>();
}

// The order decides for a unit with several tags: one that is both airborne and vehicle gets the
// airborne control. A unit with none of them gets the plain one.
eManualControl& eDirectControls::For(const eActor& unit)
{
    for (const char* kind : {"human", "airborne", "vehicle"})
        if (Interface::HasTag(unit, kind))
            return *m_controls[kind];
    return *m_controls[""];
}

// Loads the keys into all controls at once, so that switching to another kind of unit needs no
// reload.
void eDirectControls::LoadBindings()
{
    for (auto& [kind, control] : m_controls)
        control->LoadBindings();
}

// Built at the first call; the controller and the record handlers work on this one object.
eDirectControls& DirectControls()
{
    static eDirectControls controls;
    return controls;
}

// ---- the controller's switches

void eGameControl::ManualSet(bool on, bool modify)
{
    // The lock blocks switching off as well as on; SwitchManualOnFromSave lifts it for its own
    // call.
    if (m_manualLocked)
        return;
    // A unit the player selected alone under direct control is the one he
    // takes next; else the active one (his unit under direct control).
    eActor* unit = GetManualUnit();
    if (on && m_selection->GetCount() == 1)
        unit = m_selection->GetActor(0);
    else if (on)
        unit = eActor::Cast(GetActiveEntity());
    if (!unit)
        return;
    // Nothing is switched here: the record leads to OnDirectControl, which does the work when it
    // runs.
    Interface::eManual command(Interface::eManual::kDirectControl, unit);
    command.SetFlag(Interface::eManual::FlagOn, on);
    command.SetFlag(Interface::eManual::FlagModify, modify);
    Interface::WriteCommand(command);
    // Another unit under direct control is let go by a record of its own,
    // run on every machine: the controller giving it up alone would leave
    // its brain held and its weapons in manual fire. It follows the new
    // unit's record, which finds the new unit still the active one.
    if (eActor* previous = GetManualUnit(); on && previous && previous != unit) {
        Interface::eManual off(Interface::eManual::kDirectControl, previous);
        off.SetFlag(Interface::eManual::FlagOn, false);
        Interface::WriteCommand(off);
    }
    if (on) {
        // Back on after a load: the saved aim point, as the saved game had
        // it; a pick now would see the world a step later.
        if (!m_loadedAimPoint.valid || m_loadedAimPoint.unit != uint16_t(unit->GetSlotId()))
            UpdateAimPoint("from eGameControl::ManualSet");
        else
            m_aimPoint = m_loadedAimPoint.point;
        // Sent forced, since the unit has to get its aim even if the point equals the one sent
        // before.
        Interface::eManualUpdateTarget(unit, GetAimPoint(), true).Send();
    }
}

void RunDirectControl(eActor* unit, bool wanted, bool modify);

// Unlike ManualSet, runs the switch at once without writing a record, so the result can be tested
// on return.
void eGameControl::G_ManualSet(eActor& unit, bool on)
{
    if (m_manualLocked)
        return;
    // Another unit under direct control is let go whole first.
    if (eActor* previous = GetManualUnit(); on && previous && previous != &unit)
        RunDirectControl(previous, false, false);
    RunDirectControl(&unit, on, false);
    // The switch can be refused, for a unit that cannot be operated or is not the current
    // player's, so the aim is sent only if the controller really took this unit.
    if (on && GetManualUnit() == &unit) {
        UpdateAimPoint("from eGameControl::G_ManualSet");
        Interface::eManualUpdateTarget(&unit, GetAimPoint(), true).Send();
    }
}

// Switches the controller's own side: control object, selection, camera and event. The flags on
// the unit and the hold on its brain belong to RunDirectControl.
void eGameControl::SetDirectControl(eActor* unit, bool on, bool modify)
{
    // Stops when nothing would change: off with no unit held, or on for the unit already held. On
    // for a different unit goes through.
    if (on == (GetManualUnit() != nullptr) && (!on || GetManualUnit() == unit))
        return;
    eDirectControls& controls = DirectControls();
    if (on) {
        // A unit already under direct control gives it up first.
        if (GetManualUnit())
            SetDirectControl(GetManualUnit(), false, false);
        eManualControl& control = controls.For(*unit);
        // Must come before ImportAim: attaching resets the control and sets the hold state to 2,
        // which would wipe out the restored aim.
        control.Attach(unit, modify);
        // Back on after a load: the aim goes on from the saved state.
        if (!m_loadedAim.values.empty() && m_loadedAim.unit == uint16_t(unit->GetSlotId()))
            control.ImportAim(m_loadedAim.time, m_loadedAim.values);
        // Dropped whether or not it was meant for this unit, so a saved aim is used once at most.
        m_loadedAim = {};
        controls.SetCurrent(&control);
        m_manualUnit = unit;
        // The switch-on sends its aim forced: the weapons as they are now
        // have it (a loaded game counts its rebuilds anew).
        m_weaponryRevision = unit->GetWeaponry().rebuildCounter;
        m_selection->Clear();
        // The summary the unit keys read is the unit's own now.
        m_selection->UpdateState();
        m_forced = nullptr;
        if (!TakeLoadedAimPoint(*unit))
            UpdateAimPoint("ManualControl");
    } else {
        // Read before m_manualUnit is cleared, because the unit is selected again further down.
        eActor* previous = GetManualUnit();
        if (eManualControl* control = controls.Current())
            control->Attach(nullptr, modify);
        controls.SetCurrent(nullptr);
        m_manualUnit = nullptr;
        // Selected again where the camera follows him: no jump.
        if (previous) {
            m_selection->Clear();
            m_selection->Select(previous, true);
            m_selection->Update();
        }
    }
    // A view that follows the unit already (a loaded game's) keeps its offset.
    if (eSceneView* view = eSceneView::Current();
        view && !(on && view->GetFollowed() == unit && view->GetFollowMode() == eSceneView::FollowKeep))
        view->SetFollow(on ? unit : nullptr, eSceneView::FollowKeep);
    // Sent last, when unit, selection and view are already in their new state. Passing from one
    // unit to another sends two events, off from the inner call and then on.
    eEventMessage event(kEventDirectControl);
    event.a = on ? 1 : 0;
    event.Send();
}

void eGameControl::SwitchManualOnFromSave()
{
    // A save from before the chassis and the weaponry kept their direct
    // control flags has the brain's count raised and the unit free: the
    // switch-on takes him anew and must hold his brain only once.
    if (eActor* unit = eActor::Cast(GetActiveEntity());
        unit && !unit->GetWeaponry().IsManual() && !unit->GetChassis().IsManual())
        if (Actor::eBrain* brain = unit->GetBrain(); brain && brain->DirectControlCount() != 0)
            brain->SetDirectControl(false);
    // ManualSet returns at once while the lock is on, so it is lifted for the one call and then
    // put back as it was.
    const bool locked = m_manualLocked;
    m_manualLocked = false;
    ManualSet(true, false);
    m_manualLocked = locked;
}

// Lets a unit go at once and writes no record. The brain is released for whichever actor is
// passed; the rest follows only if it is the controller's own unit.
void eGameControl::DropManualControl(eActor& actor)
{
    // The count direct control raised goes down again, not a player hold:
    // an examination under way keeps holding the unit. A scene being torn
    // down does not wake the brain: what its sensor names may be gone.
    if (Actor::eBrain* brain = actor.GetBrain(); brain && Scene::GetLifeState() != Scene::Destroying) {
        brain->SetDirectControl(false);
        brain->PostRequest(Actor::eBrain::kRequestLeftDirectControl);
    }
    if (GetManualUnit() != &actor)
        return;
    if (eSceneView* view = eSceneView::Current())
        view->SetFollow(nullptr, eSceneView::FollowKeep);
    // With modify false a soldier's control clears its aim mode without writing a record for the
    // unit being dropped.
    if (eManualControl* control = DirectControls().Current())
        control->Attach(nullptr, false);
    DirectControls().SetCurrent(nullptr);
    m_manualUnit = nullptr;
    eEventMessage(1026).Send();
}

// ---- the manual codes at execution

namespace {

// The cast is unchecked, so a handler using it may be registered only for codes that eManual
// records carry.
Interface::eManual& AsManual(Interface::eCommand& command)
{
    return static_cast<Interface::eManual&>(command);
}

// Either flag is enough, because a unit may lack a chassis or weaponry and then carries only the
// other one.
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
        // Ends the moves still in force; otherwise a key held at the switch-off could leave the
        // unit driving on.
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
    // Follows the flag change, so the refresh sees the new mode; an unchanged flag returns earlier
    // and causes none.
    weaponry.Refresh();
}

} // namespace

// The code-1 switch; off concerns the controller only for its own unit.
void RunDirectControl(eActor* unit, bool wanted, bool modify)
{
    if (!unit)
        return;
    // A request to switch on a unit that cannot be operated counts as off, and so releases one
    // that is still held.
    const bool on = wanted && unit->IsOperatable();
    if (on) {
        // Asking twice must not raise the brain's count twice, since the switch-off lowers it
        // once.
        if (!UnderDirectControl(*unit)) {
            if (Actor::eBrain* brain = unit->GetBrain()) {
                // The reset has to come before the aiming order is added, or it would end that
                // order too.
                brain->Reset(kManualReset);
                brain->SetDirectControl(true);
            }
            // The order that turns him toward an aim his weapon cannot reach
            // from where he faces; the brain's reset at the switch-off ends it.
            if (!unit->GetWeaponry().GetPlaces().empty())
                unit->AddOrder(Order::eWeaponAiming::Create(true), eActor::OrderMode{1, 0});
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
    // A local unit switched on is the player's own request (his key, the
    // mission's lock, a loaded game): the controller takes him even when
    // another unit has been selected since the record was written, or he
    // would be left with his brain held and no handler to let him go.
    if (control && local && (on || control->GetActiveEntity() == unit || control->GetManualUnit() == unit)) {
        control->SetDirectControl(unit, on, modify);
        return;
    }
    // For units the controller does not take. Where the branches above have already set the flags,
    // both calls return without doing anything.
    SetChassisManual(*unit, on);
    SetWeaponryManual(*unit, on);
}

namespace {

void OnDirectControl(Interface::eCommand& command)
{
    Interface::eManual& manual = AsManual(command);
    RunDirectControl(manual.unit.Get(), manual.HasFlag(Interface::eManual::FlagOn),
                     manual.HasFlag(Interface::eManual::FlagModify));
}

// Flips the weaponry's flag alone; the chassis keeps its mode.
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
    // Gives 0 to 3 for the moves, the same order as the chassis capability bits.
    unit->GetChassis().ManualCommand(manual.code - Interface::eManual::kForward,
                                     manual.HasFlag(Interface::eManual::FlagOn));
}

// Stops moves and trigger but leaves the unit under direct control. The control object is reset
// only if it is attached to this very unit.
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

// The receiving end of the record eManualControl::Update writes when the aim turns valid or
// invalid.
void OnHoldFire(Interface::eCommand& command)
{
    Interface::eManual& manual = AsManual(command);
    eActor* unit = manual.unit.Get();
    if (!unit)
        return;
    // The hand that throws while a throwable is in the right hand: the
    // place's own weapon is put away then.
    if (Actor::eWeapon* weapon = SelectedWeapon(*unit))
        weapon->GetShooter().holdFire = manual.HasFlag(Interface::eManual::FlagOn);
}

// The place after the selected one in the weaponry's order, wrapping round;
// asked for basic places only, the others are passed over (the first place
// when none is basic).
int32_t NextPlace(const Actor::Weapon::eWeaponry& weaponry, bool basicOnly)
{
    const std::vector<Actor::Weapon::ePlace*>& places = weaponry.GetPlaces();
    const int32_t count = int32_t(places.size());
    // -1 tells OnNextWeapon to select nothing.
    if (count == 0)
        return -1;
    const int32_t from = weaponry.GetSelectedIndex();
    // With three places, 0 is followed by 1 and 2 by 0; if none is selected, -1 also leads to 0.
    if (!basicOnly)
        return from + 1 < count && from >= 0 ? from + 1 : 0;
    // With places basic, other, basic and the first selected, index 1 is passed over and 2
    // returned. From 2 the loop ends at once and the result is 0.
    for (int32_t i = from + 1; i >= 0 && i < count; ++i)
        if (places[size_t(i)]->GetWeapon() && places[size_t(i)]->HasFlag(Actor::Weapon::ePlace::FlagBasic))
            return i;
    return 0;
}

// A missing holder counts as idle, so a unit without a left hand is not blocked.
bool HolderPending(const Inventory::eHolder* holder)
{
    return holder && holder->IsReserved();
}

// One of the three tags is enough. An item without stuff never qualifies.
bool HoldableWeapon(const Inventory::eItem& item)
{
    static const eTag kWeapon("weapon"), kMissile("missile"), kThrowable("throwable");
    const eStuff* stuff = item.GetStuff();
    return stuff && (stuff->allTags.Contains(kWeapon) || stuff->allTags.Contains(kMissile) ||
                     stuff->allTags.Contains(kThrowable));
}

} // namespace

// Returns null if the unit has no box or nothing else suits; the item in hand is never returned.
Inventory::eItem* ChooseNextHandItem(eActor& unit)
{
    Inventory::eBox* box = Inventory::GetBox(&unit);
    if (!box)
        return nullptr;
    const Inventory::eHolder* right = Inventory::GetRightHandHolder(&unit);
    Inventory::eItem* held = right ? right->GetItem() : nullptr;
    // Facing an enemy the brain's own choice for him; else the next weapon
    // or missile after the one in hand, in the box's order.
    if (auto* brain = dynamic_cast<Actor::eHumanBrain*>(unit.GetBrain()); brain && brain->GetEnemy() &&
                                                                          (unit.GetKind() & eEntity::KindHuman)) {
        Human::eWeaponChoice choice;
        choice.Init(static_cast<eHuman&>(unit), *brain->GetEnemy());
        choice.ChooseForBrain();
        // If the brain would keep what is already in hand, the search goes on in the box, so the
        // key still brings a change.
        if (choice.best && choice.best != held)
            return choice.best;
    }
    const std::vector<Inventory::eItem*>& items = box->Items();
    const auto at = std::find(items.begin(), items.end(), held);
    // Starts behind the held item, or at the front when the hand is empty or its item is not in
    // the box.
    const size_t from = at == items.end() ? 0 : size_t(at - items.begin()) + 1;
    const eStuff* heldStuff = held ? held->GetStuff() : nullptr;
    // Goes once round the box: with four items and the second in hand, indices 2, 3, 0 and 1 are
    // tried. Items of the held one's own stuff are passed over, so a second copy of the same
    // weapon is not offered.
    for (size_t n = 0; n < items.size(); ++n) {
        Inventory::eItem* item = items[(from + n) % items.size()];
        if (item && item != held && HoldableWeapon(*item) && item->GetStuff() != heldStuff)
            return item;
    }
    return nullptr;
}

namespace {

// Nothing while either hand has an operation pending; with something in
// the left hand the right hand only puts its item away; else the right
// hand takes the chosen item from the box.
void SoldierNextWeapon(eActor& unit)
{
    Inventory::eHolder* left = Inventory::GetLeftHandHolder(&unit);
    Inventory::eHolder* right = Inventory::GetRightHandHolder(&unit);
    // The right hand must exist, as it is used without further tests below.
    if (HolderPending(left) || HolderPending(right) || !right)
        return;
    int id = -1;
    if (left && left->GetItem()) {
        if (right->GetItem()) {
            Inventory::eOperationRequest request("PutFromRight");
            request.actor = &unit;
            request.from = Inventory::eLocation::AtHolder(right);
            request.Submit(id);
        }
        return;
    }
    Inventory::eItem* next = ChooseNextHandItem(unit);
    if (!next)
        return;
    Inventory::eOperationRequest request("TakeToRight");
    request.actor = &unit;
    request.from = Inventory::eLocation::AtItem(next);
    request.Submit(id);
}

void OnNextWeapon(Interface::eCommand& command)
{
    Interface::eManual& manual = AsManual(command);
    eActor* unit = manual.unit.Get();
    if (!unit)
        return;
    Actor::Weapon::eWeaponry& weaponry = unit->GetWeaponry();
    // Ignored outside manual fire, so a record that arrives after the switch-off changes no
    // weapon.
    if (!weaponry.IsPresent() || !weaponry.IsManual())
        return;
    // A soldier changes weapons through his hands; vehicles and guns step
    // through their places.
    weaponry.ResetPlaces();
    if (Interface::HasTag(*unit, "human")) {
        SoldierNextWeapon(*unit);
    } else {
        // The on flag restricts the step to basic places; without it each place is visited in
        // turn.
        const int32_t next = NextPlace(weaponry, manual.HasFlag(Interface::eManual::FlagOn));
        if (next >= 0)
            weaponry.SelectPlace(next);
    }
    if (eGameControl* control = eGameControl::Instance(); control && control->GetActiveEntity() == unit)
        control->UpdateAimPoint("MC_WEAPONNEXT");
}

// Sets the altitude even while the unit is on its wheels, as the flight chassis is looked up by
// name and not taken from the one in use.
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
    // Asking for a chassis the unit lacks, or already uses, does nothing.
    if (!wanted || manager->Current() == wanted)
        return;
    // Set before the switch: SwitchAirborne takes no argument that says which way to go.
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
    Actor::eWeapon* weapon = SelectedWeapon(*unit);
    if (!weapon || !weapon->CanAim())
        return;
    const eTarget& held = weapon->GetTarget();
    if (held.GetType() == eTarget::TypePoint && held.GetStoredPosition() == manual.point)
        return;
    // The handler gets here only when the point differs from the one held or the weapon had
    // another type of target.
    weapon->SetTarget(eTarget(manual.point));
}

// With the on flag alone the selected place fires; otherwise the use
// extender of the item in the right hand switches by the on flag (the user
// flag first makes the unit its user).
void OnSoldierFire(Interface::eCommand& command)
{
    Interface::eManual& manual = AsManual(command);
    eActor* unit = manual.unit.Get();
    if (!unit)
        return;
    const bool on = manual.HasFlag(Interface::eManual::FlagOn);
    if (on && !manual.HasFlag(Interface::eManual::FlagAlternative)) {
        if (Actor::Weapon::ePlace* place = SelectedPlace(*unit)) {
            place->SetFlag(Actor::Weapon::ePlace::FlagSequentialAim, false);
            if (Actor::eWeapon* weapon = SelectedWeapon(*unit))
                weapon->SetFlag(Actor::eWeapon::FlagFiringRequested, true);
        }
        return;
    }
    Inventory::eItem* item = RightHandItem(*unit);
    // An empty hand or an inactive use extender makes the record void.
    if (!item || !item->GetUseExtender().IsActive())
        return;
    Inventory::ItemUseExtender& use = item->GetUseExtender();
    if (manual.HasFlag(Interface::eManual::FlagUser))
        use.SetUser(unit);
    use.Switch(on);
}

// Pairs each code with its handler; the four moves share one, which tells them apart by the code.
// The row with the null handler marks the end, since no count is passed along.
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
    {&OnSoldierFire, Interface::eManual::kSoldierFire},
    {&OnReleaseAll, Interface::eManual::kReleaseAll},
    {nullptr, 0},
};

} // namespace

// Hands over a pointer, which stays valid because the table has static storage.
void InstallManualHandlers()
{
    Interface::SetManualHandlers(kHandlers);
}

} // namespace GameControl
