/*
 * Reads a point or spot light from data, animates its colour and radius, and keeps a device light
 * filled in for the renderer. LoadBlock and ReadKeyword set the parameters, CopyFrom carries them
 * to another view, and SetShown puts the light's entry on or off the register. UpdateLight does
 * the running work: it advances pulse and animation, fills the entry and, through IsInView,
 * computes the bounding shape. Outline, glare and box test read the range, colour or shape it
 * leaves behind, so they depend on an earlier update.
 */
#include "visuals/eLightView.h"

#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "core/eRGBAColor.h"
#include "core/eWorldScale.h"
#include "data/eSDLReader.h"
#include "geometry/eMatrix.h"
#include "platform/gfx/eGfxEnums.h"
#include "render/eCamera.h"
#include "render/eLineMesh.h"
#include "visuals/eViewServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[13];
// The order must follow the KW_ identifiers, because registration numbers the names by position
// from KW_Type.
const char* const kNames[13] = {"Type",    "Animator", "Offset",     "Radius",         "Attenuation0",
                                "Attenuation1", "Attenuation2", "Falloff", "Phi",    "Theta",
                                "PulsePeriod",  "EffectOnGround", "Priority"};

constexpr float kDegrees = 0.017453292f;
using Core::kPi;
constexpr float kHalfPi = 1.5707964f;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kMagenta = 0xFFFF00FFu;
constexpr uint32_t kGrey = 0xFF7F7F7Fu;
// The entity flag that lets its lights shine is the entity module's; the view asks through the services.

} // namespace

// ---- cone

Vector3 eLightView::eCone::GetSupport(const Vector3& u) const
{
    // Returns the cone's farthest point along u; both u and axis must be unit vectors. The clamp
    // keeps rounding such as 1.0000001 from turning the arc cosine into NaN.
    const float c = std::clamp(Vector3::Dot(u, axis), -1.0f, 1.0f);
    const float h = std::acos(c);
    // Inside the opening the farthest point lies on the rounded cap; more than 90 degrees beyond
    // the edge it is the apex; in between it is on the rim. With a half angle of 30 degrees, the
    // cap serves angles below 30 and the apex those above 120.
    if (h < halfAngle)
        return apex + u * length;
    if (h > halfAngle + kHalfPi)
        return apex;
    // The part of u square to the axis points to the nearest side of the rim.
    Vector3 side = u - axis * Vector3::Dot(u, axis);
    Vector3::Normalize(side, 1.0f);
    return apex + axis * (length * std::cos(halfAngle)) + side * (length * std::sin(halfAngle));
}

// Asks for the support point both ways along each world axis and keeps only that axis's component.
// An apex at the origin, axis +X, length 10 and half angle 30 degrees give x from 0 to 10 and y
// and z from -5 to 5.
Box3 eLightView::eCone::GetBox() const
{
    Box3 box;
    for (int i = 0; i < 3; ++i) {
        Vector3 u = Vector3::Zero;
        (&u.x)[i] = 1.0f;
        const Vector3 forward = GetSupport(u);
        const Vector3 backward = GetSupport(-u);
        const float high = (&forward.x)[i];
        const float low = (&backward.x)[i];
        (&box.min.x)[i] = std::min(low, high);
        (&box.max.x)[i] = std::max(low, high);
    }
    return box;
}

// ---- view

eLightView::eLightView()
{
    m_flags &= ~uint32_t(FlagHasBox);
    m_entry.owner = this;
}

eLightView::~eLightView()
{
    // The entry is a member, so it must leave the register before it is destroyed with the view.
    m_entry.SetRegistered(false);
}

eSDLKeywordList eLightView::Keywords()
{
    return g_keywords;
}

void eLightView::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == PhaseStart) {
        eView::LoadBlock(phase, reader);
        // Every loaded view gets an animator up front, since the Animator keyword reads straight
        // into it; hasAnimator tells whether the data supplied one.
        eRefPtr<Sprite::eFXAnimator> animator = eRefPtr<Sprite::eFXAnimator>::Adopt(new Sprite::eFXAnimator());
        m_playback.SetAnimator(animator.Get());
        return;
    }
    if (phase == PhaseEnd) {
        eView::LoadBlock(phase, reader);
        // "Attenuation1" gives the attenuation reached at the radius.
        if (m_attenuation[1] != 0.0f) {
            // The quadratic term is solved so that the divisor equals the given value at the
            // radius, replacing any Attenuation2 read. With 1 at the centre, 5 at the edge and
            // radius 10 it is 0.04: the divisor is 2 at distance 5 and 5 at distance 10.
            m_attenuation[2] = (m_attenuation[1] - m_attenuation[0]) / (m_radius * m_radius);
            m_attenuation[1] = 0.0f;
        }
        return;
    }
    if (!BeginOwnKeyword(phase, reader, g_keywords))
        return;
    ReadKeyword(reader.ReadKeyword(), reader);
    reader.PopKeywords();
}

void eLightView::ReadKeyword(int32_t id, eSDLReader& reader)
{
    // Checks the type read so far, so a spot's Type must come before Falloff, Phi and Theta in the
    // data.
    auto spotOnly = [&](const char* parameter) {
        if (m_type != Spot)
            reader.RaiseError("eLightView", __LINE__,
                              std::string("Can't apply parameter ") + parameter + " for non-spot lights");
    };
    switch (id) {
    case KW_Type: {
        const std::string type = reader.ReadIdentifier(true);
        if (type == "point")
            m_type = Point;
        else if (type == "spot")
            m_type = Spot;
        else
            reader.RaiseError("eLightView", __LINE__, "Invalid light type");
        break;
    }
    case KW_Animator:
        m_playback.GetAnimator()->Read(reader);
        m_playback.hasAnimator = true;
        break;
    case KW_Offset:
        m_offset.x = reader.ReadFloat();
        m_offset.y = reader.ReadFloat();
        m_offset.z = reader.ReadFloat();
        break;
    case KW_Radius:
        m_radius = reader.ReadFloat();
        break;
    case KW_Attenuation0:
    case KW_Attenuation1:
    case KW_Attenuation2:
        // The slot comes from the identifier, so the three attenuation keywords must stay
        // consecutive.
        m_attenuation[id - KW_Attenuation0] = reader.ReadFloat();
        break;
    case KW_Falloff:
        spotOnly("falloff");
        m_falloff = reader.ReadFloat();
        break;
    case KW_Phi:
        spotOnly("phi");
        m_phi = reader.ReadFloat() * kDegrees;
        // Phi is the full opening angle, already in radians here. The negated comparison also
        // rejects NaN.
        if (!(m_phi > 0.0f) || m_phi > kPi)
            reader.RaiseError("eLightView", __LINE__, "Phi must be greater than 0 and less than 180 degrees");
        break;
    case KW_Theta:
        spotOnly("theta");
        m_theta = reader.ReadFloat() * kDegrees;
        break;
    case KW_PulsePeriod:
        m_pulse = eFloatSpread();
        m_pulse.Read(reader);
        break;
    case KW_EffectOnGround:
        m_groundEffect = 1;
        break;
    case KW_Priority:
        m_priority = reader.ReadInteger();
        break;
    default:
        break;
    }
}

eResource* eLightView::CopyFrom(const eResource& source, int flags)
{
    eView::CopyFrom(source, flags);
    const eLightView& view = static_cast<const eLightView&>(source);
    m_type = view.m_type;
    m_priority = view.m_priority;
    m_groundEffect = view.m_groundEffect;
    m_pulse = view.m_pulse;
    m_radius = view.m_radius;
    std::copy(view.m_attenuation, view.m_attenuation + 3, m_attenuation);
    m_falloff = view.m_falloff;
    m_phi = view.m_phi;
    m_theta = view.m_theta;
    // Only the clock's switches are taken over, not its running state; the restart comes once
    // switches, animator and seed are in place.
    m_playback.clock.switches = view.m_playback.clock.switches;
    m_playback.hasAnimator = view.m_playback.hasAnimator;
    m_playback.SetAnimator(view.m_playback.GetAnimator());
    m_playback.seed = view.m_playback.seed;
    m_playback.Restart();
    m_offset = view.m_offset;
    // The entry is not copied from the source: it must point to this view and keep its own
    // registration. Ground effect and priority are passed on here, as the keywords set only the
    // view's members.
    m_entry.owner = this;
    m_entry.groundEffect = m_groundEffect;
    m_entry.priority = m_priority;
    return this;
}

void eLightView::SendPlaybackEvent(int event)
{
    if (m_playback.hasAnimator)
        m_playback.OnEvent(event);
}

void eLightView::SetShown(int request)
{
    eView::SetShown(request);
    if (request & RequestRestart)
        SendPlaybackEvent(Sprite::eTimer::EventRestart);
    // The base class has already handled the request, so FlagShown tells whether the view really
    // became visible; only then is the light registered. Hide is handled last and wins when both
    // are requested.
    if ((request & RequestShow) && HasFlag(FlagShown)) {
        m_entry.SetRegistered(true);
        SendPlaybackEvent(Sprite::eTimer::EventStart);
    }
    if (request & RequestHide) {
        m_entry.SetRegistered(false);
        SendPlaybackEvent(Sprite::eTimer::EventPause);
    }
}

Matrix34 eLightView::LightMatrix()
{
    Matrix34 m = m_owner ? m_owner->GetWorldMatrix() : Matrix34::Identity;
    // The offset is added along the world axes and does not turn with the bone.
    m.T += m_offset;
    return m;
}

// Brings the light up to date and returns whether it shines now. An early false leaves the entry's
// light values and the shape from the last full update.
bool eLightView::UpdateLight()
{
    if (HasFlag(FlagFire) && m_owner && Visuals::IsUnderWater(m_owner->GetWorldPosition())) {
        SetShown(RequestHide);
        return false;
    }

    // A centre of zero means no pulsing. An unarmed timer counts as due, so the first pulse comes
    // on the first update, and each pulse draws the delay to the next one.
    if (m_pulse.centre != 0.0f && (!m_nextPulse.IsArmed() || m_nextPulse.IsReached())) {
        m_nextPulse.Stop();
        m_playback.Restart();
        SetShown(RequestShow | RequestRestart);
        m_nextPulse.Start(SecondsToMs(m_pulse.Draw()));
    }

    Sprite::eFXAnimator::eResult animated;
    if (const Sprite::eFXAnimator* animator = m_playback.GetAnimator()) {
        // The evaluation's random draws run under this light's own seed; the pulse delay above is
        // drawn outside that scope.
        XRndScope scope(m_playback.seed);
        float phase = 1.0f;
        if (animator->HasTimer()) {
            Sprite::SetCurrentSpriteTime(Sprite::GetAnimationTime(false));
            if (!Sprite::eTimerParams::GetFraction(animator->timing, m_playback.clock, phase)) {
                // Without a pulse the finished light is hidden; a pulsing one stays registered and
                // waits for its next pulse.
                if (m_pulse.centre == 0.0f)
                    SetShown(RequestHide);
                return false;
            }
        }
        animator->EvaluateAt(phase, animated);
    }

    m_range = m_radius * animated.scale;
    const Matrix34 matrix = LightMatrix();

    const uint32_t argb = animated.colour;
    // Dividing by 512 makes full alpha at intensity 1 about half strength: 200 becomes 99, or
    // 0.39. At intensity 3 the same channel would reach 298 and is cut to 255, or 1.0.
    const float f = Visuals::LightIntensity() * float(argb >> 24) / 512.0f;
    auto channel = [f](uint32_t value) { return float(std::min<int64_t>(255, int64_t(float(value) * f))) / 255.0f; };

    Gfx::eLight& light = m_entry.light;
    // Clearing first leaves the spot fields at zero for a point light.
    std::memset(&light, 0, sizeof light);
    light.Type = m_type == Spot ? Gfx::LIGHT_SPOT : Gfx::LIGHT_POINT;
    light.Diffuse = {channel((argb >> 16) & 0xFF), channel((argb >> 8) & 0xFF), channel(argb & 0xFF), 1.0f};
    light.Position = {matrix.T.x, matrix.T.y, matrix.T.z};
    light.Direction = {matrix.X.x, matrix.X.y, matrix.X.z};
    light.Range = m_range;
    light.Attenuation0 = m_attenuation[0];
    light.Attenuation1 = m_attenuation[1];
    light.Attenuation2 = m_attenuation[2];
    if (m_type == Spot) {
        light.Falloff = m_falloff;
        light.Theta = m_theta;
        light.Phi = m_phi;
    }
    m_entry.rangeSq = m_range * m_range;

    // Must come before the centre is taken, because it sets the box or sphere the centre is read
    // from.
    const bool inView = IsInView(matrix, m_range);
    const Vector3 centre = m_type == Spot ? m_box.Center() : m_sphere.center;
    const eCamera* camera = Render::CurrentCamera;
    // Squared distance to the camera's target, not to its eye.
    m_entry.orderKey = camera ? Vector3::DistanceSq(camera->GetTarget(), centre) : 0.0f;

    const bool shines = inView && (!m_owner || Visuals::EntityLightsOn(*m_owner->GetRoot()));
    if (shines)
        UpdateGlare();
    return shines;
}

// Stores the world-space shape even without a camera, in which case every light counts as in view.
bool eLightView::IsInView(const Matrix34& light, float range)
{
    m_haveShape = true;
    const eCamera* camera = Render::CurrentCamera;
    if (m_type == Spot) {
        eCone cone;
        cone.apex = light.T;
        cone.axis = light.X;
        Vector3::Normalize(cone.axis, 1.0f);
        cone.length = range;
        cone.halfAngle = m_phi * 0.5f;
        static_cast<Box3&>(m_box) = cone.GetBox();
        return !camera || camera->GetFrustum().IntersectsBox(m_box);
    }
    m_sphere.center = light.T;
    m_sphere.radius = range;
    return !camera || camera->GetFrustum().IntersectsSphere(m_sphere);
}

void eLightView::UpdateGlare()
{
    const eCamera* camera = Render::CurrentCamera;
    if (m_type != Spot || !camera || !m_owner)
        return;
    // Glare is judged from the bone itself, without the light's offset.
    const Matrix34& bone = m_owner->GetWorldMatrix();
    const Vector3 p = bone.T;
    const Vector3 eye = camera->GetEye();
    if (!camera->GetFrustum().ContainsPoint(p) || !(Vector3::Distance(eye, p) < m_range))
        return;
    Vector3 d = p - eye;
    Vector3::Normalize(d, 1.0f);
    // The dot product is -1 when the spot points straight at the eye; the test below admits about
    // 8 degrees either side.
    const float c = Vector3::Dot(bone.X, d);
    if (std::fabs(c + 1.0f) > 0.01f)
        return;
    const Gfx::eColorValue& diffuse = m_entry.light.Diffuse;
    auto byte = [](float v) { return uint8_t(std::clamp(v * 255.0f, 0.0f, 255.0f)); };
    eRGBAColor colour(byte(diffuse.r), byte(diffuse.g), byte(diffuse.b), byte(diffuse.a));
    // The strength grows as the beam lines up with the eye: 0 at -0.99, 2 at -0.995 and 4 at -1.
    colour.Scale((c + 0.99f) * -400.0f);
    Visuals::FeedBlind(colour.AsWord());
}

void eLightView::DrawOutline(eLineMesh* mesh)
{
    const Matrix34 matrix = LightMatrix();
    if (m_type == Point) {
        eLineMesh::AddSphere(m_range, matrix, kYellow, mesh);
        return;
    }
    eLineMesh::AddCone(m_range, m_phi, matrix, kMagenta, mesh);
    eLineMesh::AddCone(m_range, m_theta, matrix, kYellow, mesh);
    // The box is already in world space, hence the identity matrix.
    eLineMesh::AddBoundingBox(m_box, Matrix34::Identity, kGrey, mesh);
}

// Answers false until IsInView has stored a shape. A spot is tested by its bounding box, so a box
// beside the cone can still count as touched.
bool eLightView::TouchesBox(const eBoundingBox3& box) const
{
    if (!m_haveShape)
        return false;
    if (m_type == Point)
        return box.IntersectsSphere(m_sphere);
    if (m_type == Spot)
        return m_box.Intersects(box);
    return false;
}

namespace Visuals {

void RegisterLightViewKeywords()
{
    for (int i = 0; i < 13; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], eLightView::KW_Type + i);
}

void ReleaseLightViewKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Visuals
