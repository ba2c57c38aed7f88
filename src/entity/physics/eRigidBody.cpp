/*
 * Moves rigid bodies through time and resolves their contacts by impulses. CRigidBody gathers
 * forces and impulses and integrates them by Euler or Runge-Kutta, with matrices rebuilt lazily:
 * setters raise m_changed, and the next getter or step refreshes. eRigidBody wraps a step with
 * speed limits, a fallback for results that are not finite and a test for rest. Contacts wait in
 * one list shared by all bodies until SolveContacts splits them into islands, solves each by
 * repeated impulses on the body velocities and empties the list. Matrix rows hold the body axes in
 * world space and vectors multiply from the left, so the order of products matters throughout.
 */
#include "entity/physics/eRigidBody.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace Physics {

namespace {

// b . R: a body-frame vector in the world.
Vector3 ToWorld(const Vector3& b, const Matrix3& r)
{
    return r.X * b.x + r.Y * b.y + r.Z * b.z;
}

// R . v: a world vector along the body axes.
Vector3 ToBody(const Matrix3& r, const Vector3& v)
{
    return {Vector3::Dot(r.X, v), Vector3::Dot(r.Y, v), Vector3::Dot(r.Z, v)};
}

// A symmetric matrix times a vector.
Vector3 Apply(const Matrix3& m, const Vector3& v)
{
    return {Vector3::Dot(m.X, v), Vector3::Dot(m.Y, v), Vector3::Dot(m.Z, v)};
}

// The test is negated so that a NaN length returns the vector unchanged instead of scaling it;
// eRigidBody::Step leaves such values for EndGuard to find. A zero vector also returns early,
// before the division by its length.
Vector3 ClampLength(const Vector3& v, float limit)
{
    const float length = v.Length();
    if (!(length > limit))
        return v;
    return v * (limit / length);
}

// A quaternion of four zeros has no direction to normalise and would divide by zero, so a default
// one takes its place.
Quaternion Normalise(const Quaternion& q)
{
    if (q.w == 0.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f)
        return Quaternion();
    return q.Normalised();
}

// Rᵀ · diag(d) · R.
Matrix3 Congruent(const Matrix3& r, const Vector3& d)
{
    // Entry (j, k) sums d[i] * row[i][j] * row[i][k] over the three body axes. This turns moments
    // held along the body axes into a symmetric world matrix without building the transpose.
    const float* m = r.Data();
    Matrix3 out;
    float* o = out.Data();
    const float dd[3] = {d.x, d.y, d.z};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            float sum = 0.0f;
            for (int i = 0; i < 3; ++i)
                sum += m[i * 3 + j] * dd[i] * m[i * 3 + k];
            o[j * 3 + k] = sum;
        }
    return out;
}

// Contacts waiting for the next SolveContacts, which empties the list when it is done.
std::vector<eRigidBody::Contact> g_contacts;
// Working copies of the one island being solved. It lives beside g_contacts so that
// RemoveContactsOf can reach the records of a solve in progress too.
std::vector<eRigidBody::Contact> g_island;
bool g_solving = false;

} // namespace

// Moments of a solid box about its centre, with x, y and z as full side lengths. Each moment uses
// the two sides across its axis: mass 12 and sides 1, 2, 3 give k = 1 and moments (13, 10, 5).
Vector3 BoxInertia(float m, float x, float y, float z)
{
    const float k = m / 12.0f;
    return {k * (y * y + z * z), k * (x * x + z * z), k * (x * x + y * y)};
}

// Builds two unit vectors perpendicular to a unit normal. The larger of |x| and |y| is paired with
// z, so the root cannot vanish for a unit n. For n = (0, 0, 1) the second branch gives t1 = (0,
// -1, 0) and t2 = (1, 0, 0).
void TangentBasis(const Vector3& n, Vector3& t1, Vector3& t2)
{
    if (std::fabs(n.y) < std::fabs(n.x)) {
        const float s = 1.0f / std::sqrt(n.x * n.x + n.z * n.z);
        t1 = Vector3(s * n.z, 0.0f, -s * n.x);
    } else {
        const float s = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        t1 = Vector3(0.0f, -s * n.z, s * n.y);
    }
    t2 = Vector3::Cross(n, t1);
}

// ---- CRigidBody

CRigidBody::CRigidBody()
{
    Refresh();
    RecomputeStepForces();
}

void CRigidBody::ReportError(const char*)
{
}

void CRigidBody::OnHook(void*)
{
}

CRigidBody::State CRigidBody::GetState() const
{
    return {m_orientation, m_com, m_angularVelocity, m_velocity};
}

// Unlike RestoreState this normalises the turn, so a state read with GetState and set again can
// differ in its last bits.
void CRigidBody::SetState(const State& state)
{
    m_orientation = Normalise(state.orientation);
    m_com = state.com;
    m_angularVelocity = state.angularVelocity;
    m_velocity = state.velocity;
    m_changed = true;
}

// Takes the quaternion bit for bit. RestoreRefreshPending is the counterpart that then rebuilds
// the matrices without normalising, so a restored body continues from exactly the stored values.
void CRigidBody::RestoreState(const State& state)
{
    m_orientation = state.orientation;
    m_com = state.com;
    m_angularVelocity = state.angularVelocity;
    m_velocity = state.velocity;
    m_changed = true;
}

// Row-major with the translation in the last row, matching the row-vector convention. The origin
// is the centre of mass, whereas eRigidBody::GetEntityTransform subtracts the centre's offset.
Matrix44 CRigidBody::GetTransform()
{
    const Matrix3& r = GetRotation();
    Matrix44 out;
    const Vector3 rows[4] = {r.X, r.Y, r.Z, m_com};
    for (int i = 0; i < 4; ++i) {
        out.m[i * 4 + 0] = rows[i].x;
        out.m[i * 4 + 1] = rows[i].y;
        out.m[i * 4 + 2] = rows[i].z;
        out.m[i * 4 + 3] = i == 3 ? 1.0f : 0.0f;
    }
    return out;
}

// All checks come before the first write, so a rejected call leaves gravity, moments and mass as
// they were. Zero moments are accepted; RebuildMatrices and ApplyImpulses then give no turn about
// that axis.
bool CRigidBody::SetMassProperties(const Vector3& gravity, const Vector3& toi, float mass)
{
    // Written as a negated >= so that a NaN moment fails too; IsFinite then catches infinities.
    if (!(toi.x >= 0.0f && toi.y >= 0.0f && toi.z >= 0.0f) || !toi.IsFinite()) {
        ReportError("TOI_body cannot be negative.");
        return false;
    }
    // Moments summed in float (a flat body's, whose normal moment is the sum
    // of the other two) can come out a last bit past the rule: rounding is
    // allowed for. Each moment is scaled before the sum: moments whose sum
    // overflows would otherwise allow any set.
    const float slack = 1e-5f * toi.x + 1e-5f * toi.y + 1e-5f * toi.z;
    // No moment of a real solid exceeds the sum of the other two. Moments (1, 1, 3) fail since 2 <
    // 3, while (1, 1, 2), a flat body, pass.
    if (toi.x + toi.y < toi.z - slack || toi.y + toi.z < toi.x - slack || toi.z + toi.x < toi.y - slack) {
        ReportError("TOI_body does not follow the triangle rule: TOI_body[0]+TOI_body[1]>TOI_body[2] (and cyclically)");
        return false;
    }
    if (!(mass > 0.0f) || !std::isfinite(mass)) {
        ReportError("mass must be positive and finite.");
        return false;
    }
    m_gravity = gravity;
    m_toiBody = toi;
    m_mass = mass;
    m_changed = true;
    Refresh();
    return true;
}

void CRigidBody::Refresh()
{
    m_orientation = Normalise(m_orientation);
    RebuildMatrices();
}

// A pending refresh stays pending and will normalise later, as it would have before the save.
// Otherwise the matrices are rebuilt now from the quaternion as it stands, because normalising
// again could move its last bits.
void CRigidBody::RestoreRefreshPending(bool pending)
{
    if (pending)
        m_changed = true;
    else
        RebuildMatrices();
}

// Derives the rotation, the world inertia and its inverse from the orientation, in that order
// since each needs the one before. Clearing m_changed marks all three as current, so anything that
// alters the orientation or the moments must raise it again.
void CRigidBody::RebuildMatrices()
{
    m_orientation.ToMatrix(m_rotation);
    m_worldInertia = Congruent(m_rotation, m_toiBody);
    if (!Matrix3::Invert(m_inverseWorldInertia, m_worldInertia)) {
        // Tiny moments go through their reciprocals; a moment of zero (a rod,
        // a point) does not turn instead of turning infinitely fast.
        const auto inv = [](float v) { return v > 0.0f ? 1.0f / v : 0.0f; };
        m_inverseWorldInertia = Congruent(m_rotation, {inv(m_toiBody.x), inv(m_toiBody.y), inv(m_toiBody.z)});
    }
    m_changed = false;
}

void CRigidBody::SetLinearVelocity(const Vector3& v)
{
    m_velocity = v;
    m_changed = true;
}

void CRigidBody::SetAngularVelocityPlain(const Vector3& w)
{
    m_angularVelocity = w;
    m_changed = true;
}

// A vector with a NaN or infinite component is dropped and the old spin stays, but the body is
// still marked as changed.
void CRigidBody::SetAngularVelocityFinite(const Vector3& w)
{
    if (w.IsFinite())
        m_angularVelocity = w;
    m_changed = true;
}

// Not const, because GetRotation may have to refresh first.
Vector3 CRigidBody::BodyVelocity()
{
    return ToBody(GetRotation(), m_velocity);
}

Vector3 CRigidBody::BodyAngularVelocity()
{
    return ToBody(GetRotation(), m_angularVelocity);
}

void CRigidBody::SetBodyAngularVelocity(const Vector3& b)
{
    m_angularVelocity = ToWorld(b, GetRotation());
    m_changed = true;
}

void CRigidBody::SetComPosition(const Vector3& p)
{
    m_com = p;
    m_changed = true;
}

// A body-frame displacement is turned by the current orientation before it is added; a world one
// is added as it is.
void CRigidBody::MoveCom(const Vector3& d, bool bodyFrame)
{
    m_com += bodyFrame ? ToWorld(d, GetRotation()) : d;
    m_changed = true;
}

void CRigidBody::SetOrientation(const Quaternion& q)
{
    m_orientation = Normalise(q);
    m_changed = true;
}

// Expects the rows to be the body axes in world space, as GetRotation returns them. The matrix is
// turned into a quaternion, and m_rotation is rebuilt from that at the next refresh.
void CRigidBody::SetOrientation(const Matrix3& rotation)
{
    SetOrientation(Quaternion::FromMatrix(rotation));
}

const Matrix3& CRigidBody::GetRotation()
{
    if (m_changed)
        Refresh();
    return m_rotation;
}

const Matrix3& CRigidBody::GetInverseWorldInertia()
{
    if (m_changed)
        Refresh();
    return m_inverseWorldInertia;
}

namespace {

// Rotation by an angle in radians about x (0), y (1) or, for other values, z. The rows are the
// turned axes: a quarter turn about z makes the first row (0, 1, 0), so x goes to y.
Matrix3 AxisRotation(float angle, int axis)
{
    const float c = std::cos(angle), s = std::sin(angle);
    switch (axis) {
    case 0:
        return Matrix3({1, 0, 0}, {0, c, s}, {0, -s, c});
    case 1:
        return Matrix3({c, 0, -s}, {0, 1, 0}, {s, 0, c});
    default:
        return Matrix3({c, s, 0}, {-s, c, 0}, {0, 0, 1});
    }
}

// a · b, row-major.
Matrix3 Product(const Matrix3& a, const Matrix3& b)
{
    return Matrix3(ToWorld(a.X, b), ToWorld(a.Y, b), ToWorld(a.Z, b));
}

} // namespace

// With row vectors the right-hand factor acts last, so putting the axis rotation there turns the
// body about a world axis. RotateAboutBodyAxis swaps the factors, which turns it about its own
// axis.
void CRigidBody::RotateAboutWorldAxis(float angle, int axis)
{
    const Matrix3 r = GetRotation();
    SetOrientation(Product(r, AxisRotation(angle, axis)));
    Refresh();
}

void CRigidBody::RotateAboutBodyAxis(float angle, int axis)
{
    const Matrix3 r = GetRotation();
    SetOrientation(Product(AxisRotation(angle, axis), r));
    Refresh();
}

// Step forces are summed in world space, so a body-frame force is turned once, with the
// orientation at the time of the call. The sum lasts until RecomputeStepForces overwrites it at
// the end of a step of non-zero length.
void CRigidBody::AddStepForce(const Vector3& f, bool bodyFrame)
{
    m_stepForce += bodyFrame ? ToWorld(f, GetRotation()) : f;
}

// The meaning of point depends on the frame: with bodyFrame it is a lever from the centre of mass
// along the body axes, otherwise a world position from which m_com is subtracted.
void CRigidBody::AddStepForceAt(const Vector3& f, const Vector3& point, bool bodyFrame)
{
    AddStepForce(f, bodyFrame);
    if (bodyFrame)
        m_stepTorque += ToWorld(Vector3::Cross(point, f), GetRotation());
    else
        m_stepTorque += Vector3::Cross(point - m_com, f);
}

void CRigidBody::AddStepTorque(const Vector3& t, bool bodyFrame)
{
    m_stepTorque += bodyFrame ? ToWorld(t, GetRotation()) : t;
}

// Body-frame forces are stored unturned and follow the body: RecomputeStepForces turns them afresh
// each time it runs. The flag spares that work while there are none.
void CRigidBody::AddConstantForce(const Vector3& f, bool bodyFrame)
{
    if (bodyFrame) {
        m_constBodyForce += f;
        m_hasBodyForce = true;
    } else {
        m_constWorldForce += f;
    }
}

void CRigidBody::AddConstantForceAt(const Vector3& f, const Vector3& point, bool bodyFrame)
{
    AddConstantForce(f, bodyFrame);
    if (bodyFrame) {
        m_constBodyTorque += Vector3::Cross(point, f);
        m_hasBodyTorque = true;
    } else {
        // The lever is taken from the centre of mass at the time of the call. The resulting torque
        // then stays constant, even as the body moves away from the point.
        m_constWorldTorque += Vector3::Cross(point - m_com, f);
    }
}

void CRigidBody::AddConstantTorque(const Vector3& t, bool bodyFrame)
{
    if (bodyFrame) {
        m_constBodyTorque += t;
        m_hasBodyTorque = true;
    } else {
        m_constWorldTorque += t;
    }
}

// Clears only the chosen frame's sum. m_stepForce keeps what it already holds until
// RecomputeStepForces runs again.
void CRigidBody::ClearConstantForce(bool bodyFrame)
{
    if (bodyFrame) {
        m_constBodyForce = Vector3();
        m_hasBodyForce = false;
    } else {
        m_constWorldForce = Vector3();
    }
}

void CRigidBody::ClearConstantTorque(bool bodyFrame)
{
    if (bodyFrame) {
        m_constBodyTorque = Vector3();
        m_hasBodyTorque = false;
    } else {
        m_constWorldTorque = Vector3();
    }
}

// Impulses only collect here; velocities change when a step calls ApplyImpulses. Passing
// keepImpulses to a step leaves them pending for a later one.
void CRigidBody::AddImpulse(const Vector3& j, bool bodyFrame)
{
    m_pendingImpulse += bodyFrame ? ToWorld(j, GetRotation()) : j;
}

void CRigidBody::AddImpulseAt(const Vector3& j, const Vector3& point, bool bodyFrame)
{
    AddImpulse(j, bodyFrame);
    if (bodyFrame)
        m_pendingAngularImpulse += ToWorld(Vector3::Cross(point, j), GetRotation());
    else
        m_pendingAngularImpulse += Vector3::Cross(point - m_com, j);
}

void CRigidBody::AddAngularImpulse(const Vector3& j, bool bodyFrame)
{
    m_pendingAngularImpulse += bodyFrame ? ToWorld(j, GetRotation()) : j;
}

// Reads the matrices directly, so the body must be refreshed, and divides by h when damping is on,
// so h must not be zero; both steps deal with a zero h before calling it.
void CRigidBody::Accelerations(float h, Vector3& a, Vector3& alpha) const
{
    const Vector3 momentum = Apply(m_worldInertia, m_angularVelocity);
    // Euler's equation in world space: the cross product of angular momentum and spin is the
    // gyroscopic torque, which lets an unevenly shaped body tumble without outside torque.
    alpha = Apply(m_inverseWorldInertia, m_stepTorque + Vector3::Cross(momentum, m_angularVelocity));
    if (m_angularDamping > 0.0f)
        alpha -= m_angularVelocity * ((1.0f - std::exp(-h / m_angularDamping)) / h);
    const Vector3 free = m_stepForce * (1.0f / m_mass) + m_gravity;
    a = free;
    // Exact solution of dv/dt = free - v / damping over h, expressed as a mean acceleration. The
    // velocity tends to free * m_linearDamping, the terminal speed, without overshooting it.
    if (m_linearDamping > 0.0f)
        a = (free * m_linearDamping - m_velocity) * ((1.0f - std::exp(-h / m_linearDamping)) / h);
}

// Turns the pending impulses into velocity changes and clears them, so they act once. It reads
// m_rotation directly and therefore needs a refreshed body.
void CRigidBody::ApplyImpulses()
{
    // The angular part goes through the body frame, where the inertia is diagonal. Each axis can
    // then be divided by its own moment, and an axis whose moment is zero gets no spin instead of
    // an infinite one.
    const Vector3 local = ToBody(m_rotation, m_pendingAngularImpulse);
    const auto inv = [](float v) { return v > 0.0f ? 1.0f / v : 0.0f; };
    const Vector3 scaled(local.x * inv(m_toiBody.x), local.y * inv(m_toiBody.y), local.z * inv(m_toiBody.z));
    m_angularVelocity += ToWorld(scaled, m_rotation);
    m_velocity += m_pendingImpulse * (1.0f / m_mass);
    m_pendingImpulse = m_pendingAngularImpulse = Vector3();
}

// Restarts the step sums from the constant loads, which drops whatever AddStepForce and its
// companions added for the step just taken. Body-frame loads are turned with m_rotation as it
// stands; nothing is refreshed here.
void CRigidBody::RecomputeStepForces()
{
    m_stepForce = m_constWorldForce;
    m_stepTorque = m_constWorldTorque;
    if (m_hasBodyForce)
        m_stepForce += ToWorld(m_constBodyForce, m_rotation);
    if (m_hasBodyTorque)
        m_stepTorque += ToWorld(m_constBodyTorque, m_rotation);
}

// Turns q by exactly |w| * t about w, with w in world space, hence delta on the left. For w = (0,
// 0, 0.01) and t = 100 the angle is 1 radian and delta is (cos 0.5, 0, 0, sin 0.5). A zero spin
// returns before the division by its length.
void CRigidBody::AdvanceOrientation(Quaternion& q, const Vector3& w, float t) const
{
    const float length = w.Length();
    if (length == 0.0f)
        return;
    const float half = length * t * 0.5f;
    const float s = std::sin(half) / length;
    const Quaternion delta(std::cos(half), w.x * s, w.y * s, w.z * s);
    q = Quaternion::Multiply(delta, q);
}

// With h = 0 this only refreshes and, unless told to keep them, applies pending impulses; EndGuard
// and RefreshGuarded use it that way. Step forces then stay in place for the next real step.
void CRigidBody::StepEuler(float h, bool keepImpulses)
{
    if (m_changed)
        Refresh();
    if (!keepImpulses)
        ApplyImpulses();
    if (h != 0.0f) {
        Vector3 a, alpha;
        Accelerations(h, a, alpha);
        // Velocities are advanced first, and the position and turn then use the new values. This
        // semi-implicit order is more stable than moving with the old velocities.
        m_angularVelocity += alpha * h;
        m_velocity += a * h;
        m_com += m_velocity * h;
        AdvanceOrientation(m_orientation, m_angularVelocity, h);
        RecomputeStepForces();
    }
    Refresh();
}

// Fourth-order step: accelerations are sampled at the start, twice at the middle and at the end,
// then blended. The step forces stay fixed across the samples, while the gyroscopic and damping
// terms follow each trial state.
void CRigidBody::StepRungeKutta(float h, bool keepImpulses)
{
    if (m_changed)
        Refresh();
    if (!keepImpulses)
        ApplyImpulses();
    if (h == 0.0f) {
        Refresh();
        return;
    }
    const Quaternion q0 = m_orientation;
    const Vector3 p0 = m_com, v0 = m_velocity, w0 = m_angularVelocity;
    const float half = h * 0.5f;
    // Puts the body into a trial state, always measured from the starting values, and samples the
    // accelerations there. It overwrites the members, so q0, p0, v0 and w0 must be saved first and
    // the final state built from them. Refresh is needed because the world inertia depends on the
    // trial turn.
    const auto stage = [&](const Vector3& turn, float over, const Vector3& p, const Vector3& w, const Vector3& v,
                           Vector3& a, Vector3& alpha) {
        Quaternion q = q0;
        AdvanceOrientation(q, turn, over);
        m_orientation = q;
        m_com = p;
        m_angularVelocity = w;
        m_velocity = v;
        Refresh();
        Accelerations(h, a, alpha);
    };
    Vector3 a1, al1, a2, al2, a3, al3, a4, al4;
    Accelerations(h, a1, al1);
    stage(w0, half, p0 + v0 * half, w0 + al1 * half, v0 + a1 * half, a2, al2);
    stage(w0 + al1 * half, half, p0 + (v0 + a1 * half) * half, w0 + al2 * half, v0 + a2 * half, a3, al3);
    stage(w0 + al2 * half, h, p0 + (v0 + a2 * half) * h, w0 + al3 * h, v0 + a3 * h, a4, al4);
    const float sixth = h / 6.0f;
    Quaternion q = q0;
    // The four weighted velocity samples reduce to this: v0, v0 + a1*h/2, v0 + a2*h/2 and v0 +
    // a3*h with weights 1, 2, 2, 1 average to v0 + (a1 + a2 + a3)*h/6. So a4 counts only in the
    // velocities. The turn uses the same mean spin.
    AdvanceOrientation(q, w0 + (al1 + al2 + al3) * sixth, h);
    m_orientation = q;
    m_com = p0 + (v0 + (a1 + a2 + a3) * sixth) * h;
    m_angularVelocity = w0 + (al1 + al2 * 2.0f + al3 * 2.0f + al4) * sixth;
    m_velocity = v0 + (a1 + a2 * 2.0f + a3 * 2.0f + a4) * sixth;
    Refresh();
    // Runs after the refresh, so body-frame loads are turned with the new orientation.
    RecomputeStepForces();
}

// ---- eRigidBody

eRigidBody::eRigidBody()
{
    m_linearDamping = m_angularDamping = 2000.0f;
    SetMass(BoxInertia(20.0f, 70.0f, 40.0f, 45.0f), 20.0f);
    m_lastFinite = GetState();
}

bool eRigidBody::SetMass(const Vector3& toiBody, float mass)
{
    return SetMassProperties({0.0f, 0.0f, -kGravity}, toiBody, mass);
}

namespace {

bool IsFinite(const Quaternion& q)
{
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

} // namespace

// Adding the velocities needs one test instead of six: a NaN or an infinity carries into the sum.
// Finite values so large that their sum overflows count as invalid too. The placement must also be
// invertible, and computing it can refresh the body.
bool eRigidBody::IsStateValid()
{
    const float sum = m_velocity.x + m_velocity.y + m_velocity.z + m_angularVelocity.x + m_angularVelocity.y +
                      m_angularVelocity.z;
    Matrix34 inverse;
    return std::isfinite(sum) && m_com.IsFinite() && IsFinite(m_orientation) &&
           Matrix34::Invert(inverse, GetEntityTransform());
}

// Takes the state and impulses from before the step, since the step has consumed both. A valid
// result becomes the new m_lastFinite. Otherwise the body goes back and only its impulses are
// applied, so it does not move for that step.
void eRigidBody::EndGuard(const State& saved, const Vector3& impulse, const Vector3& angularImpulse)
{
    if (IsStateValid()) {
        m_lastFinite = GetState();
        return;
    }
    // What came in invalid is not kept either (the step would fail again, and
    // a NaN position never rests): each part falls back to its last finite one.
    State restore = saved;
    if (!IsFinite(restore.orientation))
        restore.orientation = m_lastFinite.orientation;
    if (!restore.com.IsFinite())
        restore.com = m_lastFinite.com;
    if (!restore.velocity.IsFinite())
        restore.velocity = m_lastFinite.velocity;
    if (!restore.angularVelocity.IsFinite())
        restore.angularVelocity = m_lastFinite.angularVelocity;
    SetState(restore);
    // The state from before the step, with its pending impulses applied.
    m_pendingImpulse = impulse.IsFinite() ? impulse : Vector3();
    m_pendingAngularImpulse = angularImpulse.IsFinite() ? angularImpulse : Vector3();
    // A step of zero length applies the impulses and refreshes without advancing time.
    StepEuler(0.0f, false);
    if (!IsStateValid()) {
        // The impulses themselves overflowed the velocities: they are dropped.
        SetState(restore);
        if (!IsStateValid())
            SetState(m_lastFinite);
        m_pendingImpulse = m_pendingAngularImpulse = Vector3();
        StepEuler(0.0f, false);
    }
    m_lastFinite = GetState();
}

void eRigidBody::Step(float h)
{
    m_holdsPlacement = false;
    // Saved before the clamps and before the step clears the impulses, so that EndGuard can put
    // everything back.
    const State saved = GetState();
    const Vector3 impulse = m_pendingImpulse, angularImpulse = m_pendingAngularImpulse;
    SetVelocity(ClampLength(m_velocity, kSpeedLimit));
    // The limit reduces to a quarter turn per step: with h = 20 it is 1.5708 / 20, about 0.0785.
    // With h = 0 the limit is infinite and nothing is clamped.
    SetAngularVelocity(ClampLength(m_angularVelocity, 0.25f * 6.2831855f * 0.001f / (0.001f * h)));
    if (m_useEulerNext)
        StepEuler(h, false);
    else
        StepRungeKutta(h, false);
    // The choice holds for one step; constructing a Contact that names the body asks for Euler
    // again.
    m_useEulerNext = false;
    EndGuard(saved, impulse, angularImpulse);
    DetectRest(h);
}

// Does the work of Step without letting time pass: pending impulses take effect and the result
// goes through the same guard.
void eRigidBody::RefreshGuarded()
{
    // Nothing to refresh (its own placement handed back, no impulse): the
    // turn is not normalised once more, which would move its last bits.
    const Vector3 none;
    if (!m_changed && m_pendingImpulse == none && m_pendingAngularImpulse == none && IsStateValid()) {
        m_lastFinite = GetState();
        return;
    }
    const State saved = GetState();
    const Vector3 impulse = m_pendingImpulse, angularImpulse = m_pendingAngularImpulse;
    StepEuler(0.0f, false);
    EndGuard(saved, impulse, angularImpulse);
}

// Rest needs two quiet comparisons in a row. The first comes once more than kRestPeriod has built
// up and only arms the test; the next call compares again at once and sets m_atRest if the body is
// still quiet. Movement in either one disarms the test and clears m_atRest.
void eRigidBody::DetectRest(float h)
{
    m_restTimer += h;
    if (!m_restArmed && m_restTimer <= kRestPeriod)
        return;
    m_restTimer -= kRestPeriod;
    // Long steps get looser limits, as more movement fits between two calls. Up to h = 20 the
    // factor is 1; h = 40 doubles both the distance and the turn limit.
    const float f = std::max(1.0f, h / (1000.0f * 0.02f));
    const Matrix34 t = GetEntityTransform();
    const float d2 = Vector3::DistanceSq(t.T, m_previousPlacement.T);
    const Vector3* now[3] = {&t.X, &t.Y, &t.Z};
    const Vector3* before[3] = {&m_previousPlacement.X, &m_previousPlacement.Y, &m_previousPlacement.Z};
    const float weights[3] = {m_restWeights.x, m_restWeights.y, m_restWeights.z};
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // The angle between the old and new direction of an axis, times a weight, compares a turn
        // with a distance. Rounding can push the dot product of unit vectors just past 1, where
        // acos would give NaN, hence the clamp.
        const float angle = std::acos(std::clamp(Vector3::Dot(*before[i], *now[i]), -1.0f, 1.0f));
        largest = std::max(largest, weights[i] * angle);
    }
    const bool rest = d2 < (1.0f * f) * (1.0f * f) && largest < 1.0f * f;
    if (rest && !m_restArmed) {
        m_atRest = false;
        m_restArmed = true;
    } else {
        m_restArmed = false;
        m_atRest = rest;
    }
    m_previousPlacement = t;
}

// Stores the centre of mass in the entity's own frame, so that it follows the entity's turns. A
// placement that cannot be inverted gives no such frame, and the offset becomes zero.
void eRigidBody::SetComOffset(const Vector3& worldPoint, const Matrix34& placement)
{
    Matrix34 inverse;
    if (Matrix34::Invert(inverse, placement))
        m_comOffset = inverse.TransformPoint(worldPoint);
    else
        m_comOffset = Vector3();
}

// The entity's origin is the centre of mass less the turned offset; SetEntityTransform adds the
// same offset back.
Matrix34 eRigidBody::GetEntityTransform()
{
    const Matrix3& r = GetRotation();
    Matrix34 m(r.X, r.Y, r.Z, m_com);
    m.T = m_com - ToWorld(m_comOffset, r);
    return m;
}

void eRigidBody::SetEntityTransform(const Matrix34& m)
{
    // Waking comes first, so even a placement that changes nothing else ends the rest.
    m_atRest = false;
    // The body's own placement handed back (a refresh after a load) keeps
    // the state: the turn read back from the matrix can move by a last bit.
    const Matrix34 now = GetEntityTransform();
    const Vector3* given[4] = {&m.X, &m.Y, &m.Z, &m.T};
    const Vector3* own[4] = {&now.X, &now.Y, &now.Z, &now.T};
    // Compares exactly, without a tolerance, so a small real move is still taken. A NaN equals
    // nothing, so a placement holding one is never mistaken for the body's own.
    const auto equal = [&given](const Vector3* const (&to)[4]) {
        for (int i = 0; i < 4; ++i)
            if (!(given[i]->x == to[i]->x && given[i]->y == to[i]->y && given[i]->z == to[i]->z))
                return false;
        return true;
    };
    const Vector3* held[4] = {&m_heldPlacement.X, &m_heldPlacement.Y, &m_heldPlacement.Z, &m_heldPlacement.T};
    if (equal(own) || (m_holdsPlacement && equal(held)))
        return;
    m_holdsPlacement = false;
    m_com = m.T + ToWorld(m_comOffset, m.Axes());
    SetOrientation(m.Axes());
}

void eRigidBody::SetComPositionAwake(const Vector3& p)
{
    SetComPosition(p);
    m_atRest = false;
}

// Velocity of the material point at world position p: the centre's motion plus spin cross lever.
Vector3 eRigidBody::PointVelocity(const Vector3& p) const
{
    return m_velocity + Vector3::Cross(m_angularVelocity, p - m_com);
}

// ---- contacts

eRigidBody::Contact::Contact(eRigidBody* a, eRigidBody* b, const Vector3& point_, const Vector3& normal_,
                             float depth_, float friction_, float restitution_)
    : bodyA(a), bodyB(b), point(point_), normal(normal_), depth(depth_), friction(friction_),
      restitution(restitution_)
{
    if (a)
        a->m_useEulerNext = true;
    if (b)
        b->m_useEulerNext = true;
}

std::vector<eRigidBody::Contact>& eRigidBody::Contacts()
{
    return g_contacts;
}

void eRigidBody::AddContact(const Contact& contact)
{
    g_contacts.push_back(contact);
}

bool eRigidBody::IsSolving()
{
    return g_solving;
}

// Blanks the records instead of erasing them, because a solve may be holding indices and
// references into both lists. Blanked records are passed over or dropped later.
void eRigidBody::RemoveContactsOf(const eRigidBody* body)
{
    for (Contact& c : g_contacts)
        if (c.Names(body))
            c.bodyA = c.bodyB = nullptr;
    for (Contact& c : g_island)
        if (c.Names(body))
            c.bodyA = c.bodyB = nullptr;
}

void eRigidBody::ClearContacts()
{
    g_contacts.clear();
    g_island.clear();
}

// Remembers where the list ends now, so that Reduce touches only contacts added after this point.
eRigidBody::ContactReducer::ContactReducer(size_t n) : m_start(g_contacts.size()), m_n(n)
{
}

void eRigidBody::ContactReducer::Reduce()
{
    std::vector<Contact>& list = g_contacts;
    // Records removed meanwhile go first, keeping the order of the rest.
    const size_t start = std::min(m_start, list.size());
    list.erase(std::remove_if(list.begin() + std::ptrdiff_t(start), list.end(),
                              [](const Contact& c) { return c.IsRemoved(); }),
               list.end());
    if (list.size() - start <= m_n)
        return;
    // The deepest contact is always kept. Each further place goes to the contact with the greatest
    // distance to its nearest kept neighbour, plus its own depth, which spreads the support
    // points. With one point kept, a contact 10 away and 1 deep scores 11 and beats one 4 away and
    // 2 deep at 6.
    size_t deepest = start;
    for (size_t j = start + 1; j < list.size(); ++j)
        if (list[j].depth > list[deepest].depth)
            deepest = j;
    std::swap(list[start], list[deepest]);
    for (size_t i = start + 1; i < start + m_n; ++i) {
        size_t best = i;
        float bestScore = -1.0f;
        for (size_t j = i; j < list.size(); ++j) {
            float score = 0.0f;
            for (size_t k = start; k < i; ++k) {
                const float s = Vector3::Distance(list[j].point, list[k].point) + list[j].depth;
                score = k == start ? s : std::min(score, s);
            }
            // Accepting j == i without a comparison gives every round a valid choice, even if the
            // scores are NaN.
            if (j == i || score > bestScore) {
                best = j;
                bestScore = score;
            }
        }
        std::swap(list[i], list[best]);
    }
    list.resize(start + m_n);
}

// Fills in the values the solver works on: levers, inverse inertias, relative speeds and the
// target. Contact geometry then stays fixed for the whole solve, while vn, vt1 and vt2 are kept up
// to date by SolveIslandImpulses.
void eRigidBody::PrepareContact(Contact& c, float tau, float h)
{
    // An impulse along a normal of no length, or between a body and itself,
    // changes no velocity: chosen again and again it would use up the
    // island's impulses. A normal that is only off unit length is made unit.
    const float n2 = c.normal.LengthSq();
    c.skipped = !(n2 > 1e-12f) || !std::isfinite(n2) || c.bodyA == c.bodyB;
    if (!c.skipped && std::fabs(n2 - 1.0f) > 0.001f)
        c.normal = c.normal * (1.0f / std::sqrt(n2));
    eRigidBody* bodies[2] = {c.bodyA, c.bodyB};
    Vector3 u[2];
    c.vn = 0.0f;
    float gravity = 0.0f;
    for (int i = 0; i < 2; ++i) {
        eRigidBody* body = bodies[i];
        if (!body)
            continue;
        gravity = std::max(gravity, body->m_gravity.Length());
        const float sign = i == 0 ? 1.0f : -1.0f;
        c.inverseInertia[i] = body->GetInverseWorldInertia();
        c.lever[i] = c.point - body->m_com;
        u[i] = body->m_velocity + Vector3::Cross(body->m_angularVelocity, c.lever[i]);
        // The sum is A's speed along the normal minus B's, so a negative vn means the bodies are
        // approaching.
        c.vn += sign * Vector3::Dot(u[i], c.normal);
    }
    if (c.friction != 0.0f) {
        TangentBasis(c.normal, c.t1, c.t2);
        c.vt1 = c.vt2 = 0.0f;
        for (int i = 0; i < 2; ++i) {
            if (!bodies[i])
                continue;
            const float sign = i == 0 ? 1.0f : -1.0f;
            Vector3 w = u[i];
            if (h > 0.0f)
                w += bodies[i]->m_gravity * (h * 0.5f);
            c.vt1 += sign * Vector3::Dot(w, c.t1);
            c.vt2 += sign * Vector3::Dot(w, c.t2);
        }
    }
    const float approach = std::max(0.0f, -c.vn);
    const float bias = c.depth / tau;
    // From here on vn is the real normal speed less the bias, so bringing it up to bounce leaves
    // the bodies parting at bounce + bias.
    c.vn -= bias;
    c.bounce = std::max(0.0f, -c.restitution * c.vn);
    // Kept before the cap below is applied, because SolveIslandImpulses orders the contacts by
    // this uncapped value.
    c.rank = c.bounce;
    // The bias is a speed that is never taken back: a body leaves with at
    // most what restitution returns of its approach, or, coming in slowly,
    // the speed that lifts it out of its depth against gravity and no more.
    // Leaving a penetration never adds to the energy brought into it.
    const float leave = std::max(std::min(c.restitution, 1.0f) * approach, std::sqrt(2.0f * gravity * c.depth));
    // With approach 1, restitution 0.5, depth 4, tau 100 and no gravity, the bias is 0.04, vn is
    // -1.04 and bounce starts at 0.52. Since 0.56 exceeds the permitted 0.5, bounce becomes 0.46.
    // It can go below zero when the bias alone is more than the limit.
    if (c.bounce + bias > leave)
        c.bounce = leave - bias;
    // The matrix is left to the first impulse, so contacts that never need one do not pay for it.
    c.prepared = false;
}

// K gives the change in relative velocity at the contact per unit impulse, along the normal and
// both tangents. Both bodies add to it with the same sign, because B's reversed impulse and
// reversed share of the relative velocity cancel. Without friction only K[0][0] is used.
void eRigidBody::BuildContactMatrix(Contact& c)
{
    const eRigidBody* bodies[2] = {c.bodyA, c.bodyB};
    const Vector3 basis[3] = {c.normal, c.t1, c.t2};
    const int size = c.friction != 0.0f ? 3 : 1;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            c.K[j][k] = 0.0f;
    for (int i = 0; i < 2; ++i) {
        if (!bodies[i])
            continue;
        Vector3 arm[3];
        for (int j = 0; j < size; ++j)
            arm[j] = Vector3::Cross(c.lever[i], basis[j]);
        const float inverseMass = 1.0f / bodies[i]->m_mass;
        for (int j = 0; j < size; ++j)
            for (int k = 0; k < size; ++k)
                c.K[j][k] += (j == k ? inverseMass : 0.0f) +
                             Vector3::Dot(arm[j], Apply(c.inverseInertia[i], arm[k]));
    }
    if (size == 3) {
        // Factors K into L * D * Lᵀ, where L has ones on its diagonal and K[0][0] is the first
        // entry of D. ApplyContactImpulse can then solve for an impulse with a few multiplications
        // each time the contact is chosen.
        const float k00 = c.K[0][0];
        c.L10 = c.K[1][0] / k00;
        c.L20 = c.K[2][0] / k00;
        c.D1 = c.K[1][1] - c.K[1][0] * c.K[1][0] / k00;
        const float e = c.K[2][1] - c.L20 * c.K[1][0];
        c.L21 = e / c.D1;
        c.D2 = c.K[2][2] - c.K[2][0] * c.K[2][0] / k00 - e * e / c.D1;
    }
    c.prepared = true;
    // No positive K00 (a body without mass, a broken inertia): no impulse,
    // rather than dividing by it.
    c.skipped = !(c.K[0][0] > 0.0f) || !std::isfinite(c.K[0][0]);
}

// Raises the contact's normal speed by delta and, with friction, tries to stop the sliding as
// well. It returns the velocity changes of both bodies for the caller to spread to other contacts.
// On false no body has changed and the changes are zero.
bool eRigidBody::ApplyContactImpulse(Contact& c, float delta, Vector3 dv[2], Vector3 dw[2])
{
    dv[0] = dv[1] = dw[0] = dw[1] = Vector3();
    if (!c.prepared)
        BuildContactMatrix(c);
    if (c.skipped)
        return false;
    const float k00 = c.K[0][0];
    Vector3 impulse = c.normal * (delta / k00);
    if (c.friction != 0.0f) {
        const float mu = c.friction;
        const float y0 = delta;
        // Solves K * l = (delta, -vt1, -vt2): forward through L, divide by D, then back through
        // Lᵀ. The result is the impulse that would make the contact stick.
        const float y1 = -c.vt1 - c.L10 * y0;
        const float y2 = -c.vt2 - c.L20 * y0 - c.L21 * y1;
        const float z0 = y0 / k00, z1 = y1 / c.D1, z2 = y2 / c.D2;
        float l2 = z2;
        float l1 = z1 - c.L21 * l2;
        float ln = z0 - c.L10 * l1 - c.L20 * l2;
        const float tangential = std::sqrt(l1 * l1 + l2 * l2);
        // Sticking would need more than friction can give, so the contact slides: the tangential
        // direction stays and its size becomes mu * ln. The new ln allows for what friction adds
        // to the normal speed, so delta is still met. With mu 0.5, ln 2, tangential 3 and no
        // coupling, ln stays 2 and the tangential part shrinks to 1.
        if (mu * ln < tangential) {
            ln = delta / (k00 + mu * (l1 * c.K[0][1] + l2 * c.K[0][2]) / tangential);
            // A strong coupling can call for a negative normal impulse, which would pull the
            // bodies together. Friction is then dropped and the normal impulse alone reaches the
            // target.
            if (ln < 0.0f) {
                l1 = l2 = 0.0f;
                ln = (c.bounce - c.vn) / k00;
            } else {
                const float scale = mu * ln / tangential;
                l1 *= scale;
                l2 *= scale;
            }
        }
        const Vector3 withFriction = c.normal * ln + c.t1 * l1 + c.t2 * l2;
        // A degenerate tangent system falls back to the frictionless impulse.
        if (withFriction.IsFinite())
            impulse = withFriction;
    }
    if (!impulse.IsFinite())
        return false;
    eRigidBody* bodies[2] = {c.bodyA, c.bodyB};
    // An impulse that would leave a velocity that is no number (a tiny mass
    // or moment) gives none: no body keeps half of it.
    Vector3 v[2], w[2];
    // Both results are computed and tested before either is stored, which is what allows the early
    // return to leave both bodies alone.
    for (int i = 0; i < 2; ++i) {
        const eRigidBody* body = bodies[i];
        if (!body)
            continue;
        const float sign = i == 0 ? 1.0f : -1.0f;
        v[i] = body->m_velocity + impulse * (sign / body->m_mass);
        w[i] = body->m_angularVelocity + Apply(c.inverseInertia[i], Vector3::Cross(c.lever[i], impulse)) * sign;
        if (!v[i].IsFinite() || !w[i].IsFinite())
            return false;
    }
    for (int i = 0; i < 2; ++i) {
        eRigidBody* body = bodies[i];
        if (!body)
            continue;
        const Vector3 before = body->m_velocity, turnBefore = body->m_angularVelocity;
        body->SetVelocity(v[i]);
        body->SetAngularVelocity(w[i]);
        // Measured from what the body holds after the setters, so the other contacts follow the
        // velocity actually stored.
        dv[i] = body->m_velocity - before;
        dw[i] = body->m_angularVelocity - turnBefore;
    }
    return true;
}

namespace {

// A body of an island as the solve found it, and the most kinetic energy
// its contacts may give it: what the bounce caps of PrepareContact allow.
struct eIslandBody
{
    eRigidBody* body;
    // Twice the index of the contact that first names the body, plus one if it is that contact's
    // side B.
    size_t first;
    Vector3 velocity, turn;
    double allowance;
};
std::vector<eIslandBody> g_islandBodies;

double KineticEnergy(double mass, const Matrix3& inertia, const Vector3& v, const Vector3& w)
{
    const Vector3 iw = Apply(inertia, w);
    return 0.5 * mass * double(Vector3::Dot(v, v)) + 0.5 * double(Vector3::Dot(w, iw));
}

} // namespace

// Prepares the contacts, records each body's starting velocity, lets the impulses run and then
// limits the kinetic energy the island has gained. The records must be taken before the impulses,
// as the gain is measured from them.
void eRigidBody::SolveIsland(std::vector<Contact>& island, float tau, float h, float tol)
{
    const size_t count = island.size();
    for (Contact& c : island)
        PrepareContact(c, tau, h);
    // Each body once, in the order the island names them (contact, then
    // side), so the sums below never depend on where bodies lie in memory.
    std::vector<eIslandBody>& bodies = g_islandBodies;
    bodies.clear();
    for (size_t k = 0; k < count; ++k) {
        if (eRigidBody* a = island[k].bodyA)
            bodies.push_back({a, 2 * k, a->m_velocity, a->m_angularVelocity, 0.0});
        if (eRigidBody* b = island[k].bodyB)
            bodies.push_back({b, 2 * k + 1, b->m_velocity, b->m_angularVelocity, 0.0});
    }
    // Sorting by address brings a body's entries together, and stability keeps the earliest first,
    // which is the one that unique retains. This order must last until the allowances are filled
    // in, because they are looked up by binary search.
    std::stable_sort(bodies.begin(), bodies.end(),
                     [](const eIslandBody& a, const eIslandBody& b) { return a.body < b.body; });
    bodies.erase(std::unique(bodies.begin(), bodies.end(),
                             [](const eIslandBody& a, const eIslandBody& b) { return a.body == b.body; }),
                 bodies.end());
    // A contact leaves at most its approach speed, or the lift out of its
    // depth, and the tolerance: the kinetic energy that may add to its body.
    for (const Contact& c : island) {
        if (c.skipped)
            continue;
        float gravity = 0.0f;
        for (const eRigidBody* body : {c.bodyA, c.bodyB})
            if (body)
                gravity = std::max(gravity, body->m_gravity.Length());
        // Adding the bias back to vn recovers the real approach speed from before the solve.
        const double approach = std::max(0.0f, -(c.vn + c.depth / tau));
        const double leave = std::max(approach, double(std::sqrt(2.0f * gravity * c.depth))) + double(tol);
        const double speedSq = leave * leave - approach * approach;
        for (eRigidBody* body : {c.bodyA, c.bodyB}) {
            if (!body)
                continue;
            auto it = std::lower_bound(bodies.begin(), bodies.end(), body,
                                       [](const eIslandBody& b, const eRigidBody* key) { return b.body < key; });
            // A body gets the largest allowance among its contacts, not their sum. A contact with
            // no approach and a lift speed of 2 allows a body of mass 3 about 0.5 * 3 * 4 = 6.
            it->allowance = std::max(it->allowance, 0.5 * double(body->m_mass) * speedSq);
        }
    }
    std::sort(bodies.begin(), bodies.end(),
              [](const eIslandBody& a, const eIslandBody& b) { return a.first < b.first; });
    SolveIslandImpulses(island, tol);
    // Sequential impulses can give more than that: one corner's bounce sets
    // the body turning and the turn throws the other corners off faster.
    // Then every impulse of the island is scaled back alike, so the island
    // keeps no more kinetic energy than it came with and the caps allow.
    double quadratic = 0.0, linear = 0.0, allowed = 0.0;
    for (const eIslandBody& b : bodies) {
        const eRigidBody* body = b.body;
        const Vector3 dv = body->m_velocity - b.velocity, dw = body->m_angularVelocity - b.turn;
        const double mass = body->m_mass;
        const Vector3 idw = Apply(body->m_worldInertia, dw);
        quadratic += KineticEnergy(mass, body->m_worldInertia, dv, dw);
        // If a share s of every change is kept, the gain in energy is quadratic * s² + linear * s.
        // The first term is the energy of the change itself, the second its product with the
        // starting motion.
        linear += mass * double(Vector3::Dot(b.velocity, dv)) + double(Vector3::Dot(b.turn, idw));
        allowed += b.allowance;
    }
    if (!(quadratic + linear > allowed) || !(quadratic > 0.0) || !std::isfinite(quadratic + linear))
        return;
    // The largest share of the change whose gain is what is allowed.
    const double scale = (-linear + std::sqrt(linear * linear + 4.0 * quadratic * allowed)) / (2.0 * quadratic);
    const float s = std::isfinite(scale) ? float(std::clamp(scale, 0.0, 1.0)) : 0.0f;
    for (const eIslandBody& b : bodies) {
        eRigidBody* body = b.body;
        body->SetVelocity(b.velocity + (body->m_velocity - b.velocity) * s);
        body->SetAngularVelocity(b.turn + (body->m_angularVelocity - b.turn) * s);
    }
}

// Handles one contact at a time and stops when each one is within tol of its target or has been
// skipped. The bound of four rounds per contact ends islands that do not settle.
void eRigidBody::SolveIslandImpulses(std::vector<Contact>& island, float tol)
{
    const size_t count = island.size();
    for (size_t iteration = 0; iteration < 4 * count; ++iteration) {
        Contact* chosen = nullptr;
        // Of the contacts short of their target, the most violated one by
        // its uncapped target goes first: the cap makes the contacts of one
        // body tie, and the deepest still leads.
        float rank = 0.0f;
        for (Contact& c : island) {
            if (c.skipped || !(c.vn - c.bounce < -tol))
                continue;
            const float value = c.vn - c.rank;
            if (!chosen || value < rank) {
                rank = value;
                chosen = &c;
            }
        }
        if (!chosen)
            return;
        const float lowest = chosen->vn - chosen->bounce;
        Vector3 dv[2], dw[2];
        const eRigidBody* touched[2] = {chosen->bodyA, chosen->bodyB};
        // Aims tol above the target, so the contact does not qualify again at once. With vn -1.04,
        // bounce 0.46 and tol 0.00005, delta is 1.50005 and vn ends at 0.46005. A contact that
        // cannot take an impulse is left out for the rest of the solve, or it would be chosen
        // again each round.
        if (!ApplyContactImpulse(*chosen, tol - lowest, dv, dw)) {
            chosen->skipped = true;
            continue;
        }
        // Carries the new velocities to each contact that touches either body, the chosen one
        // included. Comparing both sides with both touched bodies matters because a body can be A
        // in one contact and B in another.
        for (Contact& c : island) {
            const eRigidBody* own[2] = {c.bodyA, c.bodyB};
            for (int i = 0; i < 2; ++i) {
                if (!own[i])
                    continue;
                for (int k = 0; k < 2; ++k) {
                    if (own[i] != touched[k])
                        continue;
                    const float sign = i == 0 ? 1.0f : -1.0f;
                    const Vector3 change = dv[k] + Vector3::Cross(dw[k], c.lever[i]);
                    c.vn += sign * Vector3::Dot(change, c.normal);
                    if (c.friction != 0.0f) {
                        c.vt1 += sign * Vector3::Dot(change, c.t1);
                        c.vt2 += sign * Vector3::Dot(change, c.t2);
                    }
                }
            }
        }
    }
}

namespace {

// The island walk's bookkeeping, reused from quant to quant: the list as
// positions of contact indices, and every body's contacts sorted by body.
struct eIslandIndex
{
    std::vector<uint32_t> order;    // position -> contact
    std::vector<uint32_t> position; // contact -> position, or kGone
    std::vector<std::pair<const eRigidBody*, uint32_t>> byBody;
    std::vector<uint32_t> walk, found;
};
eIslandIndex g_index;
constexpr uint32_t kGone = 0xFFFFFFFFu;

// Takes the contact at a position out of the list: the last one moves into
// its place.
void TakeOut(eIslandIndex& x, uint32_t at)
{
    const uint32_t id = x.order[at];
    const uint32_t last = x.order.back();
    x.order[at] = last;
    x.position[last] = at;
    x.order.pop_back();
    // Written last because the contact taken out may itself be the last in the list. Its position
    // was then just set to at, and this has to override it.
    x.position[id] = kGone;
}

} // namespace

// Solves all waiting contacts and empties the list, so contacts must be added anew before each
// call. For the list A-B, C-null, B-D the islands are contacts 0 and 2, then contact 1. A null
// side joins nothing, so bodies that share only that stay in separate islands.
void eRigidBody::SolveContacts(float h)
{
    const float x = h;
    // Runs linearly from 0.04 at h = 0.01 to 0.12 at h = 0.1 and stays flat outside that range.
    // For h = 0.055 it gives 0.08, so tau is 80. A larger tau makes the bias smaller and pushes
    // bodies out of penetration more gently.
    const float f = x <= 0.01f ? 0.04f : x >= 0.1f ? 0.12f : 0.04f + (x - 0.01f) * 0.8888889f;
    const float tau = 1000.0f * f;
    const float tol = 0.02f * 0.0025f;
    g_solving = true;
    std::vector<Contact>& list = g_contacts;
    std::vector<Contact>& island = g_island;
    // Islands are walked as if the records themselves moved: the first
    // contact starts one, and for each island contact in turn the remaining
    // list is scanned from its last contact to its first, each one sharing a
    // body taken out (the last moving into its place) and appended. Those
    // found by one scan are the sharing ones in falling position, so each
    // scan looks only at the contacts of the island contact's two bodies.
    eIslandIndex& index = g_index;
    const uint32_t n = uint32_t(list.size());
    index.order.resize(n);
    index.position.resize(n);
    index.byBody.clear();
    for (uint32_t i = 0; i < n; ++i) {
        index.order[i] = index.position[i] = i;
        if (list[i].bodyA)
            index.byBody.push_back({list[i].bodyA, i});
        // A contact that names one body on both sides is entered once, so the scan does not meet
        // it twice.
        if (list[i].bodyB && list[i].bodyB != list[i].bodyA)
            index.byBody.push_back({list[i].bodyB, i});
    }
    // Sorted by body address and then by contact index. The addresses serve only for lookup: what
    // is found is sorted again by list position, so memory layout does not affect the result.
    std::sort(index.byBody.begin(), index.byBody.end());
    while (!index.order.empty()) {
        index.walk.clear();
        index.walk.push_back(index.order.front());
        TakeOut(index, 0);
        // The walk grows while it is being read, so newly found contacts are scanned in turn until
        // none shares a body with the island.
        for (size_t w = 0; w < index.walk.size(); ++w) {
            const Contact& c = list[index.walk[w]];
            index.found.clear();
            for (const eRigidBody* body : {c.bodyA, c.bodyB}) {
                if (!body || (body == c.bodyB && c.bodyB == c.bodyA))
                    continue;
                // Index 0 is the lowest possible, so this lands on the first entry of the body.
                auto it = std::lower_bound(index.byBody.begin(), index.byBody.end(),
                                           std::pair<const eRigidBody*, uint32_t>(body, 0));
                for (; it != index.byBody.end() && it->first == body; ++it)
                    if (index.position[it->second] != kGone)
                        index.found.push_back(it->second);
            }
            std::sort(index.found.begin(), index.found.end(), [&index](uint32_t a, uint32_t b) {
                return index.position[a] > index.position[b];
            });
            // A contact sharing both bodies is found twice. Equal contacts have equal positions
            // and so lie side by side after the sort, as unique requires.
            index.found.erase(std::unique(index.found.begin(), index.found.end()), index.found.end());
            for (uint32_t id : index.found) {
                // Taking contacts out in falling position means that the one moved into a gap
                // never comes from a position still to be visited.
                TakeOut(index, index.position[id]);
                index.walk.push_back(id);
            }
        }
        // The island receives copies, so changes made to these records while solving do not reach
        // the list. What lasts is the change in the bodies' velocities.
        island.clear();
        // A record whose bodies went away takes no part.
        for (uint32_t id : index.walk)
            if (!list[id].IsRemoved())
                island.push_back(list[id]);
        if (!island.empty())
            SolveIsland(island, tau, h, tol);
    }
    list.clear();
    island.clear();
    g_solving = false;
}

} // namespace Physics
