// Inverse-kinematics bones: bones whose local transform is moved by one
// joint value. A revolute bone turns about its local Z by an angle, a
// prizmatic bone slides along its local Z, a socket bone points its local Z
// in a direction inside a cone, a planar socket bone is a socket that reaches
// for points within one plane.
//
// Every IK bone solves, in closed form and without iterating, the joint value
// that brings an effector further down its chain onto a request, clamps it to
// its limits, and moves toward a wanted value at its speed, one step per
// quant. Values are kept in the units the joint math needs (radians, engine
// units, per millisecond); conversions happen only at the text boundary. The
// chains over these bones and the claims of the aimers that drive them are in
// eIkChain.h. Main thread only, inside quants; nothing is locked.
#pragma once

#include "animation/eBone.h"
#include "core/eVector.h"

#include <cstdint>

namespace Bone {
struct eIkKinds;
}

// What a controller asks of a chain, in world space.
struct eIkRequest
{
    enum eMode : int32_t {
        ModeDirection = 0, // the effector's aim axis (its X) points along the point
        ModePoint = 1,     // the effector's origin points at the point (prizmatic: comes level with it)
        ModeAimRay = 2,    // the effector's aim ray passes through the point
    };
    Vector3 point;
    int32_t mode = ModeDirection;
};

// The base of the IK bone classes: the claim of a controller and the speed.
class eParametricBone : public eBone
{
public:
    static constexpr uint32_t kNoPriority = 0xFFFFFFFFu;

    enum eKeyword : int32_t {
        KW_Speed = 903,
        KW_Speed2 = 904,
    };

    eParametricBone();

    void LoadBlock(int phase, eSDLReader& reader) override;
    std::string GetName() const override;

    // The speed in the kind's text unit per second ("Speed2").
    virtual float GetSpeed() const { return m_speed; }
    virtual void SetSpeed(float value) { m_speed = value; }
    // Whole milliseconds back to the (constrained) saved value, and to the step target.
    virtual int32_t TimeToSaved() const = 0;
    virtual int32_t TimeToStepTarget() const = 0;
    virtual void ResetStepTarget() = 0;
    // Bracket one solve: the value is kept and put back.
    virtual void SaveValue() = 0;
    virtual void RestoreValue() = 0;
    // Toward the rest value (0, or +Z for sockets), at once or by one step.
    virtual void GoToRest(bool instantly) = 0;
    // Toward the target of the last reach, when one is pending.
    virtual void ApplySolution(bool instantly) = 0;
    // Solves for the request and takes the constrained solution at once;
    // true when the value already was there.
    virtual bool Reach(const Matrix34& effector, const eIkRequest& request) = 0;
    // Limits in text units (metres or degrees); sockets use the first only.
    virtual void GetLimits(float& first, float& second) const = 0;
    virtual void SetLimits(float first, float second) = 0;

    // ---- the claim (eIkChain.h)
    const Actor::Weapon::eAimer* GetController() const { return m_controller; }
    uint32_t GetPriority() const { return m_priority; }
    void SetClaim(const Actor::Weapon::eAimer* controller, uint32_t priority)
    {
        // A chain find reads the controller, not the priority.
        if (controller != m_controller)
            ChainShapeChanged();
        m_controller = controller;
        m_priority = priority;
    }

    // Joint units per millisecond.
    float GetRawSpeed() const { return m_speed; }
    bool HasLimits() const { return (GetFlags() & FlagIkLimits) != 0; }
    // Limits on or off, their values kept.
    void SetLimitsOn(bool on) { SetFlag(FlagIkLimits, on); }
    bool IsSolutionPending() const { return (GetFlags() & FlagIkPending) != 0; }
    bool IsValueSaved() const { return (GetFlags() & FlagIkSaved) != 0; }

    static eSDLKeywordList Keywords();

protected:
    void CopyClassFields(const eBone& source, int flags) override;
    // Back to rest, once the bones below are.
    void ResetOwnPose(bool instantly) override;
    // The debug marks after the name: the IK level's sign, then the kind's values.
    virtual std::string DescribeValues() const = 0;
    // "Zero speed in ik-bone" unless the speed is usable.
    void CheckSpeed(eSDLReader& reader) const;
    // The base frame's inverse: the local matrix without the joint, times the
    // parent's world matrix. Kept with the two matrices it was made of and
    // made again only when one of them differs in a bit: a turret on a hull
    // that stands still inverts nothing from quant to quant (eIkSteps.h).
    const Matrix34& InverseBaseFrame();

private:
    struct eBaseInverse
    {
        Matrix34 local;
        Matrix34 parentWorld;
        Matrix34 inverse;
        bool valid = false;
    };
    // First, with the claim after it: a drive reads neither.
    eBaseInverse m_baseInverse;

protected:
    uint32_t m_priority = kNoPriority;
    const Actor::Weapon::eAimer* m_controller = nullptr;
    // On a cache line of its own with the joint's values after it (and a
    // revolute joint's turn): what a drive and a world matrix's read take
    // every quant lies on one line. A revolute or prizmatic bone keeps its
    // size; the padding fills what was the end of its last line.
    alignas(64) float m_speed = 0.00001f;
};

// Limits of a one-parameter joint.
struct eRangeLimits
{
    float minimum = -1e38f;
    float maximum = 1e38f;
};

// A socket's value: a unit direction.
using eSocketValue = Vector3;

// The value handling every joint kind shares.
template <class T, class L>
class eTemplateIkBone : public eParametricBone
{
public:
    const T& GetValue() const { return m_value; }
    const T& GetSavedValue() const { return m_saved; }
    const T& GetSolvedValue() const { return m_solved; }
    const T& GetTargetValue() const { return m_target; }
    const T& GetStepTarget() const { return m_stepTarget; }
    const L& GetLimitValues() const { return m_limits; }
    // Puts back what a solve and a step had left: a question asked of the
    // chain (may the weapon reach this?) leaves no trace on it.
    void RestoreSolve(const T& solved, const T& target, const T& stepTarget)
    {
        m_solved = solved;
        m_target = target;
        m_stepTarget = stepTarget;
    }

    // Everything a joint carries from quant to quant, for a saved game: a
    // load that gave back the value alone would leave a kept value or a
    // pending solution behind and the next solve would start elsewhere.
    struct eJointState
    {
        T value{};
        T saved{};
        T solved{};
        T target{};
        T stepTarget{};
        bool valueSaved = false;
        bool solutionPending = false;
    };
    eJointState GetJointState() const
    {
        return {m_value, m_saved, m_solved, m_target, m_stepTarget, IsValueSaved(), IsSolutionPending()};
    }
    void SetJointState(const eJointState& state)
    {
        TakeValue(state.value);
        m_saved = state.saved;
        RestoreSolve(state.solved, state.target, state.stepTarget);
        SetFlag(FlagIkSaved, state.valueSaved);
        SetFlag(FlagIkPending, state.solutionPending);
    }

    void ResetStepTarget() override { m_stepTarget = m_value; }
    void SaveValue() override;
    void RestoreValue() override;
    void GoToRest(bool instantly) override;
    void ApplySolution(bool instantly) override;
    bool Reach(const Matrix34& effector, const eIkRequest& request) override;

    // Clamps a wanted value into the joint's range.
    virtual void Constrain(T& value) const { (void)value; }
    // The canonical form of a value (revolute angles in -pi..pi).
    virtual void Normalize(T& value) const { (void)value; }
    // The joint value that satisfies the request, before constraining.
    virtual void SolveValue(T& out, const Matrix34& inverseBase, const Matrix34& effector,
                            const eIkRequest& request) const = 0;
    // One quant's step toward the value.
    virtual void StepToward(const T& value) = 0;

protected:
    friend struct Bone::eIkKinds;

    void CopyClassFields(const eBone& source, int flags) override;
    // Invalidates, takes the value, normalises it.
    void TakeValue(const T& value);
    // The shared steps written once over the bone's static type: through the
    // base they make virtual calls, through a kind whose operations are final
    // (the chain walks', eIkKinds) none.
    template <class K> static void TakeValueAs(K& bone, const T& value);
    template <class K> static void SaveValueAs(K& bone);
    template <class K> static void RestoreValueAs(K& bone);
    template <class K> static void ApplySolutionAs(K& bone, bool instantly);
    template <class K> static bool ReachAs(K& bone, const Matrix34& effector, const eIkRequest& request);
    // The same steps with the taking of a value (and, applying, the step)
    // left to the caller: a chain walk that knows nothing can hear of the
    // invalidations counts them and makes them at once at its end.
    template <class K, class Take> static void RestoreValueWith(K& bone, Take&& take);
    template <class K, class Take, class Step>
    static void ApplySolutionWith(K& bone, bool instantly, Take&& take, Step&& step);
    // A reach up to the value's taking: answers whether the value already was there.
    template <class K> static bool SolveAs(K& bone, const Matrix34& effector, const eIkRequest& request);
    // The same without marking the solution pending.
    template <class K> static bool SolveTargetAs(K& bone, const Matrix34& effector, const eIkRequest& request);

    T m_value{};
    L m_limits{};
    T m_saved{};
    T m_solved{};
    T m_target{};
    T m_stepTarget{};
};

extern template class eTemplateIkBone<float, eRangeLimits>;
extern template class eTemplateIkBone<eSocketValue, float>;

// A one-parameter joint: stepping and timing on floats.
class eSingleParameterIkBone : public eTemplateIkBone<float, eRangeLimits>
{
public:
    enum eKeyword : int32_t { KW_Limits = 923 };

    void LoadBlock(int phase, eSDLReader& reader) override;
    void LoadState(const BoneState& state, bool restoreAnimators) override;
    void SaveState(BoneState& state, eBone* referenceRoot) override;

    int32_t TimeToSaved() const override;
    int32_t TimeToStepTarget() const override;
    void StepToward(const float& value) override;
    void SetValue(float value) { TakeValue(value); }

protected:
    friend struct Bone::eIkKinds;

    template <class K> static void StepTowardAs(K& bone, float value);
    // The quant's period in milliseconds given (a walk of several bones reads it once).
    template <class K, class Take> static void StepTowardWith(K& bone, float value, Take&& take, float period);

public:

    static eSDLKeywordList Keywords();

protected:
    // How far apart two values are (revolute angles the short way round).
    virtual float Distance(float a, float b) const;
};

// Slides along its local Z by a distance in engine units.
class ePrizmaticBone : public eSingleParameterIkBone
{
public:
    ePrizmaticBone();

    eBone* CreateEmpty() const override { return new ePrizmaticBone(); }
    void ApplyJointTransform(Matrix34& matrix) const final;
    float GetSpeed() const override;
    void SetSpeed(float metresPerSecond) override;
    void GetLimits(float& first, float& second) const override;
    void SetLimits(float first, float second) override;
    void Constrain(float& value) const final;
    void Normalize(float&) const final {}
    void SolveValue(float& out, const Matrix34& inverseBase, const Matrix34& effector,
                    const eIkRequest& request) const final;
    void StepToward(const float& value) final;

protected:
    std::string DescribeValues() const override;
};

// Turns about its local Z by an angle in radians, kept in -pi..pi.
class eRevoluteBone : public eSingleParameterIkBone
{
public:
    eRevoluteBone();

    eBone* CreateEmpty() const override { return new eRevoluteBone(); }
    void ApplyJointTransform(Matrix34& matrix) const final;
    float GetSpeed() const override;
    void SetSpeed(float degreesPerSecond) override;
    void GetLimits(float& first, float& second) const override;
    void SetLimits(float first, float second) override;
    void Constrain(float& value) const final;
    void Normalize(float& value) const final;
    void SolveValue(float& out, const Matrix34& inverseBase, const Matrix34& effector,
                    const eIkRequest& request) const final;
    void StepToward(const float& value) final;

protected:
    std::string DescribeValues() const override;
    float Distance(float a, float b) const final;

private:
    friend struct Bone::eIkKinds;

    mutable float m_turnAngle = 0.0f;
    mutable float m_turnCos = 1.0f;
    mutable float m_turnSin = 0.0f;
};

// Points its local Z in a direction inside a cone about +Z.
class eSocketBone : public eTemplateIkBone<eSocketValue, float>
{
public:
    enum eKeyword : int32_t { KW_Limits = 945 };

    eSocketBone();

    eBone* CreateEmpty() const override { return new eSocketBone(); }
    void LoadBlock(int phase, eSDLReader& reader) override;
    void LoadState(const BoneState& state, bool restoreAnimators) override;
    void SaveState(BoneState& state, eBone* referenceRoot) override;
    void ApplyJointTransform(Matrix34& matrix) const final;

    float GetSpeed() const override;
    void SetSpeed(float degreesPerSecond) override;
    void GetLimits(float& first, float& second) const override;
    void SetLimits(float first, float second) override;
    int32_t TimeToSaved() const override;
    int32_t TimeToStepTarget() const override;
    void Constrain(eSocketValue& value) const final;
    void Normalize(eSocketValue&) const final {}
    void SolveValue(eSocketValue& out, const Matrix34& inverseBase, const Matrix34& effector,
                    const eIkRequest& request) const override;
    void StepToward(const eSocketValue& value) final;
    void SetDirection(const eSocketValue& direction) { TakeValue(direction); }

    static eSDLKeywordList Keywords();

protected:
    std::string DescribeValues() const override;
    // Time at the bone's speed to turn from one direction to another.
    int32_t TimeBetween(const eSocketValue& from, const eSocketValue& to) const;
};

// A socket that reaches for a point on its aim ray within the plane of its
// Z axis and the aim axis.
class ePlanarSocketBone : public eSocketBone
{
public:
    eBone* CreateEmpty() const override { return new ePlanarSocketBone(); }
    void SolveValue(eSocketValue& out, const Matrix34& inverseBase, const Matrix34& effector,
                    const eIkRequest& request) const final;
};

namespace Bone {

// The rotation whose third row is the socket direction a yaw-and-pitch turn
// from one vector to another gives (the socket joint's own parametrisation).
Vector3 YawPitchDirection(const Vector3& from, const Vector3& to);

// The four IK classes for the bone class words, and their keyword lists.
void RegisterIkBones();
void ReleaseIkBones();

} // namespace Bone
