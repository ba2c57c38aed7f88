// IK bones: the value handling shared by the kinds, their text keywords,
// copies, debug names and saved values. The joint math is in eIkSolve.cpp.
#include "animation/eIkBone.h"

#include "animation/eBoneState.h"
#include "animation/eIkSteps.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace {

eSDLKeyword* g_parametricKeywords = nullptr;
eSDLKeyword* g_singleKeywords = nullptr;
eSDLKeyword* g_socketKeywords = nullptr;
eSDLKeyword g_speedNode, g_speed2Node, g_singleLimitsNode, g_socketLimitsNode;


// Pops a keyword list pushed before it, however the block's reading ends.
struct eKeywordPop
{
    eSDLReader& reader;
    ~eKeywordPop() { reader.PopKeywords(); }
};

// Pushes the class's list; true with the keyword read when the block starts
// with one of it, else the list is popped again for the base class.
bool TakeKeyword(eSDLReader& reader, eSDLKeywordList list, int32_t& id)
{
    reader.PushKeywords(list);
    if (!reader.Peek(SDL::kKeyword)) {
        reader.PopKeywords();
        return false;
    }
    id = reader.ReadKeyword();
    return true;
}

float RestOf(float) { return 0.0f; }
Vector3 RestOf(const Vector3&) { return Vector3::UnitZ; }

// Whole numbers for the debug marks; limits of 1e38 must not overflow.
int Whole(float value)
{
    if (!(value == value))
        return 0;
    if (value >= float(INT_MAX))
        return INT_MAX;
    if (value <= float(INT_MIN))
        return INT_MIN;
    return int(value);
}

const char* LevelMark(int level)
{
    static const char* const kMarks[4] = {" +", " -", " =", " x"};
    return kMarks[level & 3];
}

} // namespace

namespace Bone {

void RegisterIkBones()
{
    eSDLKeyword::Register(g_speedNode, g_parametricKeywords, "Speed", eParametricBone::KW_Speed);
    eSDLKeyword::Register(g_speed2Node, g_parametricKeywords, "Speed2", eParametricBone::KW_Speed2);
    eSDLKeyword::Register(g_singleLimitsNode, g_singleKeywords, "Limits", eSingleParameterIkBone::KW_Limits);
    eSDLKeyword::Register(g_socketLimitsNode, g_socketKeywords, "Limits", eSocketBone::KW_Limits);
    SetBoneMaker("prizmatic", []() -> eBone* { return new ePrizmaticBone(); });
    SetBoneMaker("revolute", []() -> eBone* { return new eRevoluteBone(); });
    SetBoneMaker("planarsocket", []() -> eBone* { return new ePlanarSocketBone(); });
    SetBoneMaker("socket", []() -> eBone* { return new eSocketBone(); });
}

void ReleaseIkBones()
{
    for (const char* word : {"prizmatic", "revolute", "planarsocket", "socket"})
        SetBoneMaker(word, nullptr);
    eSDLKeyword::Release(g_socketKeywords);
    eSDLKeyword::Release(g_singleKeywords);
    eSDLKeyword::Release(g_parametricKeywords);
}

} // namespace Bone

// ---- eParametricBone

eParametricBone::eParametricBone()
{
    SetFlag(FlagIkBone, true);
}

eSDLKeywordList eParametricBone::Keywords()
{
    return g_parametricKeywords;
}

void eParametricBone::LoadBlock(int phase, eSDLReader& reader)
{
    int32_t id = 0;
    if (phase < 0 || !TakeKeyword(reader, Keywords(), id)) {
        eBone::LoadBlock(phase, reader);
        return;
    }
    eKeywordPop pop{reader};
    // "Speed" is per quant of 20 ms whatever the kind; a negative speed would
    // run the joint away from its targets, so "Speed2" drops the sign too.
    if (id == KW_Speed)
        m_speed = std::fabs(reader.ReadFloat()) / 1000.0f * 50.0f;
    else
        SetSpeed(std::fabs(reader.ReadFloat()));
    CheckSpeed(reader);
}

void eParametricBone::CheckSpeed(eSDLReader& reader) const
{
    if (std::fabs(m_speed) < 0.00001f)
        reader.RaiseError("eBoneIK", __LINE__,
                          (Core::format("Zero speed in ik-bone \"%1%\"") % GetNameTag().Str()).str());
}

void eParametricBone::CopyClassFields(const eBone& source, int flags)
{
    eBone::CopyClassFields(source, flags);
    m_speed = static_cast<const eParametricBone&>(source).m_speed;
}

void eParametricBone::ResetOwnPose(bool instantly)
{
    GoToRest(instantly);
}

std::string eParametricBone::GetName() const
{
    std::string name = eBone::GetName();
    if (Bone::ShowIkMarks())
        name += LevelMark(GetIkLevel()) + DescribeValues();
    return name;
}

// ---- the value handling

template <class T, class L>
void eTemplateIkBone<T, L>::CopyClassFields(const eBone& source, int flags)
{
    eParametricBone::CopyClassFields(source, flags);
    const eTemplateIkBone& from = static_cast<const eTemplateIkBone&>(source);
    m_value = from.m_value;
    m_limits = from.m_limits;
    m_saved = from.m_saved;
    m_target = from.m_target;
    m_stepTarget = from.m_stepTarget;
}

template <class T, class L>
void eTemplateIkBone<T, L>::TakeValue(const T& value)
{
    TakeValueAs(*this, value);
}

template <class T, class L>
void eTemplateIkBone<T, L>::SaveValue()
{
    SaveValueAs(*this);
}

template <class T, class L>
void eTemplateIkBone<T, L>::RestoreValue()
{
    RestoreValueAs(*this);
}

template <class T, class L>
void eTemplateIkBone<T, L>::GoToRest(bool instantly)
{
    T rest = RestOf(m_value);
    Constrain(rest);
    if (instantly)
        TakeValue(rest);
    else
        StepToward(rest);
}

template <class T, class L>
void eTemplateIkBone<T, L>::ApplySolution(bool instantly)
{
    ApplySolutionAs(*this, instantly);
}

template <class T, class L>
bool eTemplateIkBone<T, L>::Reach(const Matrix34& effector, const eIkRequest& request)
{
    return ReachAs(*this, effector, request);
}

template class eTemplateIkBone<float, eRangeLimits>;
template class eTemplateIkBone<eSocketValue, float>;

// ---- one-parameter joints

namespace {

// Milliseconds as whole numbers, truncated; a distance beyond reach at a
// tiny speed stays a large time instead of overflowing. The quotient is a
// float like the step: one quant's step away is then a whole quant, where
// the exact quotient of the rounded step falls just below it.
int32_t WholeMilliseconds(float distance, float speed)
{
    const float ms = distance / speed;
    if (!(ms < 2147483648.0f))
        return INT32_MAX;
    return int32_t(ms);
}

} // namespace

eSDLKeywordList eSingleParameterIkBone::Keywords()
{
    return g_singleKeywords;
}

void eSingleParameterIkBone::LoadBlock(int phase, eSDLReader& reader)
{
    int32_t id = 0;
    if (phase < 0 || !TakeKeyword(reader, Keywords(), id)) {
        eParametricBone::LoadBlock(phase, reader);
        return;
    }
    eKeywordPop pop{reader};
    if (reader.Peek(SDL::kNumber)) {
        const float a = reader.ReadFloat();
        const float b = reader.ReadFloat();
        SetLimits(std::fmin(a, b), std::fmax(a, b));
    } else {
        SetFlag(FlagIkLimits, false);
    }
}

float eSingleParameterIkBone::Distance(float a, float b) const
{
    return std::fabs(a - b);
}

int32_t eSingleParameterIkBone::TimeToSaved() const
{
    float saved = m_saved;
    Constrain(saved);
    return WholeMilliseconds(Distance(m_value, saved), m_speed);
}

int32_t eSingleParameterIkBone::TimeToStepTarget() const
{
    if (m_value == m_stepTarget)
        return 0;
    return WholeMilliseconds(Distance(m_value, m_stepTarget), m_speed);
}

void eSingleParameterIkBone::StepToward(const float& value)
{
    StepTowardAs(*this, value);
}


void eSingleParameterIkBone::SaveState(BoneState& state, eBone* referenceRoot)
{
    eBone::SaveState(state, referenceRoot);
    if (m_value != 0.0f) {
        state.value = m_value;
        state.marks |= BoneState::MarkValue;
    }
}

void eSingleParameterIkBone::LoadState(const BoneState& state, bool restoreAnimators)
{
    // Each move may run the root's handler, which may let the bone go.
    Bone::eHold hold(*this);
    eBone::LoadState(state, restoreAnimators);
    if (!IsIkBone() || !(state.marks & BoneState::MarkValue))
        return;
    TakeValue(state.value);
    ResetStepTarget();
}

// ---- prizmatic

ePrizmaticBone::ePrizmaticBone()
{
    m_speed = 0.005f; // 0.25 metres per second
}

float ePrizmaticBone::GetSpeed() const
{
    return m_speed * 1000.0f / 20.0f;
}

void ePrizmaticBone::SetSpeed(float metresPerSecond)
{
    m_speed = metresPerSecond * 20.0f / 1000.0f;
}

void ePrizmaticBone::GetLimits(float& first, float& second) const
{
    first = m_limits.minimum / 20.0f;
    second = m_limits.maximum / 20.0f;
}

void ePrizmaticBone::SetLimits(float first, float second)
{
    m_limits.minimum = std::fmin(20.0f * first, 20.0f * second);
    m_limits.maximum = std::fmax(20.0f * first, 20.0f * second);
    SetFlag(FlagIkLimits, true);
}

std::string ePrizmaticBone::DescribeValues() const
{
    char text[64];
    std::snprintf(text, sizeof text, "{%d %d - %d}", Whole(m_limits.minimum * 5.0f), Whole(m_limits.maximum * 5.0f),
                  Whole(m_value * 5.0f));
    return text;
}

// ---- revolute

namespace {
constexpr float kDegreesToRadians = 1.0f / 57.2957764f;
constexpr float kRadiansToDegrees = 57.2957764f;
} // namespace

eRevoluteBone::eRevoluteBone()
{
    SetSpeed(30.0f);
}

float eRevoluteBone::GetSpeed() const
{
    return m_speed * 1000.0f / kDegreesToRadians;
}

void eRevoluteBone::SetSpeed(float degreesPerSecond)
{
    m_speed = degreesPerSecond * kDegreesToRadians / 1000.0f;
}

void eRevoluteBone::GetLimits(float& first, float& second) const
{
    first = m_limits.minimum * kRadiansToDegrees;
    second = m_limits.maximum * kRadiansToDegrees;
}

void eRevoluteBone::SetLimits(float first, float second)
{
    m_limits.minimum = std::fmin(first, second) * kDegreesToRadians;
    m_limits.maximum = std::fmax(first, second) * kDegreesToRadians;
    SetFlag(FlagIkLimits, true);
}

std::string eRevoluteBone::DescribeValues() const
{
    char text[64];
    std::snprintf(text, sizeof text, "{%d %d - %d}", Whole(m_limits.minimum * kRadiansToDegrees),
                  Whole(m_limits.maximum * kRadiansToDegrees), Whole(m_value * kRadiansToDegrees));
    return text;
}

// ---- socket

eSocketBone::eSocketBone()
{
    m_value = m_saved = m_solved = m_target = m_stepTarget = Vector3::UnitZ;
    m_limits = 0.0f;
    SetSpeed(30.0f);
}

eSDLKeywordList eSocketBone::Keywords()
{
    return g_socketKeywords;
}

void eSocketBone::LoadBlock(int phase, eSDLReader& reader)
{
    int32_t id = 0;
    if (phase < 0 || !TakeKeyword(reader, Keywords(), id)) {
        eParametricBone::LoadBlock(phase, reader);
        return;
    }
    eKeywordPop pop{reader};
    if (reader.Peek(SDL::kNumber))
        SetLimits(reader.ReadFloat(), 0.0f);
    else
        SetFlag(FlagIkLimits, false);
}

float eSocketBone::GetSpeed() const
{
    return m_speed * 1000.0f / kDegreesToRadians;
}

void eSocketBone::SetSpeed(float degreesPerSecond)
{
    m_speed = degreesPerSecond * kDegreesToRadians / 1000.0f;
}

void eSocketBone::GetLimits(float& first, float& second) const
{
    first = m_limits * kRadiansToDegrees;
    second = 0.0f;
}

void eSocketBone::SetLimits(float first, float)
{
    m_limits = first * kDegreesToRadians;
    SetFlag(FlagIkLimits, true);
}

namespace {
float AngleBetween(const Vector3& a, const Vector3& b)
{
    float dot = Vector3::Dot(a, b);
    dot = dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
    return std::acos(dot);
}
} // namespace

int32_t eSocketBone::TimeBetween(const eSocketValue& from, const eSocketValue& to) const
{
    return WholeMilliseconds(AngleBetween(from, to), m_speed);
}

int32_t eSocketBone::TimeToSaved() const
{
    eSocketValue saved = m_saved;
    Constrain(saved);
    return TimeBetween(m_value, saved);
}

int32_t eSocketBone::TimeToStepTarget() const
{
    if (m_value == m_stepTarget)
        return 0;
    return TimeBetween(m_value, m_stepTarget);
}

void eSocketBone::StepToward(const eSocketValue& value)
{
    eSocketValue step = value;
    Constrain(step);
    m_stepTarget = step;
    const float e = Bone::IkSteps::QuantStep(m_speed);
    if (AngleBetween(m_value, step) < e) {
        TakeValue(step);
        return;
    }
    // Opposite directions turn about an axis perpendicular to the current one.
    Matrix34 turn;
    Math::RotationAxisAngle(turn, Math::RotationAxisBetween(m_value, step), e);
    // The turn's float rounding shortens or stretches the direction a little
    // every quant; after a long slow turn the angle read through acos would
    // never fall below one step and the bone would rock about its target.
    Vector3 turned = turn.RotateVector(m_value);
    Vector3::Normalize(turned, 1.0f);
    TakeValue(turned);
}

std::string eSocketBone::DescribeValues() const
{
    char text[64];
    std::snprintf(text, sizeof text, "{%d - %d}", Whole(m_limits * kRadiansToDegrees),
                  Whole(AngleBetween(m_value, Vector3::UnitZ) * kRadiansToDegrees));
    return text;
}

void eSocketBone::SaveState(BoneState& state, eBone* referenceRoot)
{
    eBone::SaveState(state, referenceRoot);
    if (!Bone::IkSteps::Same(m_value, Vector3::UnitZ)) {
        state.value = m_value.x;
        state.secondValue = m_value.y;
        state.marks |= BoneState::MarkValue | BoneState::MarkSecondValue;
    }
}

void eSocketBone::LoadState(const BoneState& state, bool restoreAnimators)
{
    // Each move may run the root's handler, which may let the bone go.
    Bone::eHold hold(*this);
    eBone::LoadState(state, restoreAnimators);
    const uint8_t both = BoneState::MarkValue | BoneState::MarkSecondValue;
    if (!IsIkBone() || (state.marks & both) != both)
        return;
    // Only x and y are kept: the direction comes back with a non-negative z.
    const float x = state.value, y = state.secondValue;
    if (x * x + y * y < 1.0f)
        SetDirection(Vector3(x, y, std::sqrt(1.0f - x * x - y * y)));
    ResetStepTarget();
}
