// The rigid body of every simulated game entity and the quant's contact solve.
//
// CRigidBody is a self-contained integrator: unit-quaternion orientation,
// centre of mass, linear and angular velocity, mass and principal moments,
// force, torque and impulse accumulators, gravity and exponential damping,
// with a semi-implicit Euler and a fourth-order Runge-Kutta step. eRigidBody
// adds the game's side: the entity's centre-of-mass offset, speed clamps, a
// guard that undoes a step which produced invalid numbers, and rest
// detection (two consecutive passing checks).
//
// Units: milliseconds, world units (20 a metre), units per ms. A body lives by
// value inside its simulator; the derived members (rotation, world inertia
// and its inverse) are rebuilt lazily; no step allocates. A mass that is not
// positive and finite is refused, so no impulse is ever divided by zero.
//
// Contacts: simulators and the entity-pair collision append eRigidBody::Contact
// records to one scene-wide list during the collision pass; SolveContacts
// then splits it into islands, solves each with sequential impulses under a
// Coulomb cone, restitution and a penetration bias (the speed the bias leaves
// is bounded: leaving a penetration adds no energy), writes the velocities
// and empties the list. A body that goes away first (RemoveContactsOf) leaves
// no record naming it. Main thread only.
#pragma once

#include "geometry/eMatrix.h"
#include "geometry/eQuaternion.h"

#include <cstddef>
#include <vector>

namespace Physics {

// Principal moments of a solid box of mass m and extents x, y, z.
Vector3 BoxInertia(float m, float x, float y, float z);
// The two unit tangents of a unit normal.
void TangentBasis(const Vector3& n, Vector3& t1, Vector3& t2);

class CRigidBody
{
public:
    struct State
    {
        Quaternion orientation;
        Vector3 com;
        Vector3 angularVelocity;
        Vector3 velocity;
    };

    CRigidBody();
    virtual ~CRigidBody() = default;
    CRigidBody(const CRigidBody&) = default;
    CRigidBody& operator=(const CRigidBody&) = default;

    virtual void StepEuler(float h, bool keepImpulses);
    virtual void ReportError(const char* message);
    virtual void OnHook(void* argument);
    virtual State GetState() const;
    virtual void SetState(const State& state);
    // The state taken as it stands, the orientation not normalised again:
    // a saved unit quaternion normalised once more can move by its last bit.
    void RestoreState(const State& state);
    // The rotation and inertia are rebuilt (and the turn normalised once
    // more) on their next use while a refresh is pending. A saved game keeps
    // whether one was: a body restored without one takes the matrices from
    // its turn as it stands, as the body at the save had them.
    bool IsRefreshPending() const { return m_changed; }
    void RestoreRefreshPending(bool pending);
    virtual Matrix44 GetTransform();
    virtual Vector3 ComPosition() const { return m_com; }

    // False (and nothing changed) for a negative or non-finite moment, one
    // breaking the triangle rule (beyond float rounding), or a mass that is
    // not positive and finite.
    bool SetMassProperties(const Vector3& gravity, const Vector3& toiBody, float mass);
    void StepRungeKutta(float h, bool keepImpulses);
    void Refresh();

    const Vector3& Velocity() const { return m_velocity; }
    const Vector3& AngularVelocity() const { return m_angularVelocity; }
    void SetLinearVelocity(const Vector3& v);
    void SetAngularVelocityPlain(const Vector3& w);
    // Stores w only when all three components are finite.
    void SetAngularVelocityFinite(const Vector3& w);
    Vector3 BodyVelocity();
    Vector3 BodyAngularVelocity();
    void SetBodyAngularVelocity(const Vector3& b);

    void SetComPosition(const Vector3& p);
    void MoveCom(const Vector3& d, bool bodyFrame);
    void SetOrientation(const Quaternion& q);
    void SetOrientation(const Matrix3& rotation);
    const Quaternion& GetOrientation() const { return m_orientation; }
    const Matrix3& GetRotation();
    void RotateAboutWorldAxis(float angle, int axis);
    void RotateAboutBodyAxis(float angle, int axis);

    void AddStepForce(const Vector3& f, bool bodyFrame);
    void AddStepForceAt(const Vector3& f, const Vector3& point, bool bodyFrame);
    void AddStepTorque(const Vector3& t, bool bodyFrame);
    void AddConstantForce(const Vector3& f, bool bodyFrame);
    void AddConstantForceAt(const Vector3& f, const Vector3& point, bool bodyFrame);
    void AddConstantTorque(const Vector3& t, bool bodyFrame);
    void ClearConstantForce(bool bodyFrame);
    void ClearConstantTorque(bool bodyFrame);
    void AddImpulse(const Vector3& j, bool bodyFrame);
    void AddImpulseAt(const Vector3& j, const Vector3& point, bool bodyFrame);
    void AddAngularImpulse(const Vector3& j, bool bodyFrame);

    float GetMass() const { return m_mass; }
    const Vector3& GetInertia() const { return m_toiBody; }
    const Vector3& GetGravity() const { return m_gravity; }
    const Matrix3& GetInverseWorldInertia();
    float GetLinearDamping() const { return m_linearDamping; }
    float GetAngularDamping() const { return m_angularDamping; }

protected:
    void Accelerations(float h, Vector3& a, Vector3& alpha) const;
    void ApplyImpulses();
    void RecomputeStepForces();
    void AdvanceOrientation(Quaternion& q, const Vector3& w, float t) const;
    void RebuildMatrices();

    Vector3 m_gravity;
    float m_linearDamping = 100.0f;
    float m_angularDamping = 100.0f;
    Vector3 m_com;
    Quaternion m_orientation;
    Vector3 m_velocity;
    Vector3 m_angularVelocity;
    float m_mass = 1.0f;
    Vector3 m_toiBody{1.0f, 1.0f, 1.0f};
    Matrix3 m_worldInertia;
    Matrix3 m_inverseWorldInertia;
    Matrix3 m_rotation;
    Vector3 m_stepForce, m_stepTorque;
    Vector3 m_constWorldForce, m_constWorldTorque;
    Vector3 m_constBodyForce, m_constBodyTorque;
    bool m_hasBodyForce = false, m_hasBodyTorque = false;
    Vector3 m_pendingImpulse, m_pendingAngularImpulse;
    bool m_changed = true;
};

class eRigidBody : public CRigidBody
{
public:
    static constexpr float kGravity = 0.0001962f;
    static constexpr float kSpeedLimit = 5.0f;
    static constexpr float kRestPeriod = 600.0f;

    // One touching point; body B absent means the static world. The normal
    // points from B toward A.
    struct Contact
    {
        Contact() = default;
        Contact(eRigidBody* a, eRigidBody* b, const Vector3& point, const Vector3& normal, float depth,
                float friction, float restitution);

        eRigidBody* bodyA = nullptr;
        eRigidBody* bodyB = nullptr;
        Vector3 point;
        Vector3 normal;
        float depth = 0.0f;
        float friction = 0.0f;
        float restitution = 0.0f;
        // Derived during a solve.
        Vector3 lever[2];
        Vector3 t1, t2;
        Matrix3 inverseInertia[2];
        float vn = 0.0f, vt1 = 0.0f, vt2 = 0.0f;
        // The normal velocity the contact leaves with, e times its approach
        // speed when the solve began: the speed other contacts of the same
        // body add meanwhile is not bounced back.
        float bounce = 0.0f;
        // The target before the cap on what the penetration bias may leave:
        // it orders the contacts of an island.
        float rank = 0.0f;
        float K[3][3] = {};
        float L10 = 0.0f, L20 = 0.0f, L21 = 0.0f, D1 = 0.0f, D2 = 0.0f;
        bool prepared = false;
        // K00 was not positive: the contact gets no impulse.
        bool skipped = false;

        bool Names(const eRigidBody* body) const { return body && (bodyA == body || bodyB == body); }
        bool IsRemoved() const { return !bodyA && !bodyB; }
    };

    // Keeps at most N of the contacts appended since construction.
    class ContactReducer
    {
    public:
        explicit ContactReducer(size_t n);
        void Reduce();

    private:
        size_t m_start;
        size_t m_n;
    };

    eRigidBody();

    void Step(float h);
    // Applies pending impulses and refreshes, under the step guard.
    void RefreshGuarded();
    bool SetMass(const Vector3& toiBody, float mass);
    void SetVelocity(const Vector3& v) { SetLinearVelocity(v); }
    void SetAngularVelocity(const Vector3& w) { SetAngularVelocityFinite(w); }
    void SetComOffset(const Vector3& worldPoint, const Matrix34& placement);
    const Vector3& GetComOffset() const { return m_comOffset; }
    // The offset as a saved game kept it, in the body's frame.
    void SetComOffsetLocal(const Vector3& offset) { m_comOffset = offset; }
    Matrix34 GetEntityTransform();
    void SetEntityTransform(const Matrix34& m);
    void SetComPositionAwake(const Vector3& p);
    Vector3 PointVelocity(const Vector3& p) const;
    bool IsAtRest() const { return m_atRest; }
    bool IsRestCheckArmed() const { return m_restArmed; }
    // Runs the rest checks in step with the other body's: two bodies that
    // keep each other awake can only come to rest in the same step.
    void FollowRestPhase(const eRigidBody& other) { m_restTimer = other.m_restTimer; }
    // The rest check's progress, which a saved game keeps so that a loaded
    // body comes to rest in the same step as it would have unsaved.
    float GetRestTimer() const { return m_restTimer; }
    const Matrix34& GetRestPlacement() const { return m_previousPlacement; }
    void SetRestPhase(float timer, bool armed, const Matrix34& previous)
    {
        m_restTimer = timer;
        m_restArmed = armed;
        m_previousPlacement = previous;
    }
    // The entity's placement a load gave back with the body's state (it
    // differs from the body's own transform in the last bits): handed back
    // before the body next steps, it keeps the state as that one does.
    void HoldPlacement(const Matrix34& placement)
    {
        m_heldPlacement = placement;
        m_holdsPlacement = true;
    }
    bool UsesEulerNext() const { return m_useEulerNext; }
    void SetRestWeights(const Vector3& w) { m_restWeights = w; }
    const Vector3& GetRestWeights() const { return m_restWeights; }
    void SetWaterMode(bool on) { m_waterMode = on; }
    bool IsWaterMode() const { return m_waterMode; }
    void SetDamping(float linear, float angular)
    {
        m_linearDamping = linear;
        m_angularDamping = angular;
    }
    void SetGravity(const Vector3& g) { m_gravity = g; }

    // The scene-wide list of this quant's contacts.
    static std::vector<Contact>& Contacts();
    static void AddContact(const Contact& contact);
    static void SolveContacts(float h);
    static bool IsSolving();
    // Every record naming the body is dropped (kept in place as a removed
    // record until the solve, so a reducer's start stays valid).
    static void RemoveContactsOf(const eRigidBody* body);
    static void ClearContacts();

    static void SolveIsland(std::vector<Contact>& island, float tau, float h, float tol);
    static void SolveIslandImpulses(std::vector<Contact>& island, float tol);
    static void PrepareContact(Contact& c, float tau, float h);
    static void BuildContactMatrix(Contact& c);
    // Gives the contact's bodies its impulse for the target change delta;
    // false when it was skipped.
    static bool ApplyContactImpulse(Contact& c, float delta, Vector3 dv[2], Vector3 dw[2]);

private:
    // Finite velocities, position and turn, and an invertible placement.
    bool IsStateValid();
    void EndGuard(const State& saved, const Vector3& impulse, const Vector3& angularImpulse);
    void DetectRest(float h);

    Vector3 m_comOffset;
    // The state the last guarded step ended with: what a part that is no
    // number falls back to.
    State m_lastFinite;
    float m_restTimer = 0.0f;
    Matrix34 m_previousPlacement;
    Vector3 m_restWeights;
    Matrix34 m_heldPlacement;
    bool m_holdsPlacement = false;
    bool m_useEulerNext = false;
    bool m_waterMode = false;
    bool m_atRest = true;
    bool m_restArmed = false;
};

} // namespace Physics
