/*
 * Turns revolute bones from code, quant by quant. Rotated items add an angle to their bone's
 * value, while the watcher steps through target points and drives an IK chain at the current one.
 * ResolveBones turns the described names into held bones when the owner refreshes or changes its
 * visual state, and Quant works on those. A held bone can leave the skeleton, so ForgetLetGo runs
 * around the turning and before drawing and finds such bones by their reference counts.
 */
#include "entity/extenders/eBoneRotatorExtender.h"

#include "animation/eIkBone.h"
#include "animation/eIkChain.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eDDAService.h"
#include "data/eDDAContext.h"
#include "data/eDDARequest.h"
#include "entity/extenders/eExtenderFunctions.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "render/eLineMesh.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneState.h"

#include <cmath>
#include <numbers>

namespace Entity {

Core::eConsoleVarBool v_watcher("v_watcher", false, "the bone rotators' watchers draw their targets");

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Text load and save name the flag "on"; every other request sees it as
// the item's own value.
bool IsTextRequest()
{
    const DDA::eRequest* request = DDA::CurrentRequest();
    if (!request)
        return false;
    const uint32_t kind = request->code & DDA::Code::KindMask;
    return kind == DDA::Code::TextLoad || kind == DDA::Code::TextSave;
}

} // namespace

// ---- items

eBoneRotatorExtender::eItem::eItem(const eItem& other)
    : active(other.active), boneName(other.boneName)
{
    // The copy takes the bone through SetBone to hold a reference of its own. CountHolders counts
    // one reference for each holder, and a bare pointer copy would break that.
    SetBone(other.bone);
}

eBoneRotatorExtender::eItem& eBoneRotatorExtender::eItem::operator=(const eItem& other)
{
    active = other.active;
    boneName = other.boneName;
    SetBone(other.bone);
    return *this;
}

eBoneRotatorExtender::eItem::~eItem()
{
    SetBone(nullptr);
}

void eBoneRotatorExtender::eItem::SetBone(eRevoluteBone* value)
{
    eRefPtr<eRevoluteBone>::Assign(bone, value);
}

void eBoneRotatorExtender::eItemRotated::Describe()
{
    if (IsTextRequest())
        DDA::PropertyBool("on", active);
    else
        DDA::PropertyBoolAttr("", active, DDA::BoolAttributes(active).Set(DDA::eAttributes::PathStep, true));
    DDA::PropertyFloat("speed", speed);
}

// Keeps boneName and the held bone, so the same bone can be given a new watch. The counter goes to
// -1 because NextTarget adds one before using it, which makes the first step 0.
void eBoneRotatorExtender::eItemWatcher::Reset()
{
    active = false;
    radius = 0.0f;
    target = Vector3::Zero;
    step = Vector3::Zero;
    waypoint = eTag();
    counter = -1;
}

// Reset empties the waypoint, and that is what makes NextTarget walk the circle. The bone has to
// be resolved before NextTarget, which centres the circle on the bone's root. A radius of nearly 0
// leaves the watcher off.
void eBoneRotatorExtender::eItemWatcher::StartRadius(float value)
{
    Reset();
    radius = value;
    SetBone(owner ? owner->Resolve(boneName) : nullptr);
    active = NextTarget();
}

void eBoneRotatorExtender::eItemWatcher::StartWaypoint(const eTag& name)
{
    Reset();
    waypoint = name;
    SetBone(owner ? owner->Resolve(boneName) : nullptr);
    active = NextTarget();
}

bool eBoneRotatorExtender::eItemWatcher::ReadWaypoint()
{
    bool (*position)(const eTag&, Vector3&) = GameEntityServices().waypointPosition;
    return position && position(waypoint, target);
}

// Moves waypoint on to its successor and sets step to a tenth of the way there, so target must
// already stand at the start of the leg. From x = 0 to a successor at x = 100 the step is 10. On
// failure the step stays zero.
bool eBoneRotatorExtender::eItemWatcher::ComputeStep()
{
    step = Vector3::Zero;
    eTag (*next)(const eTag&) = GameEntityServices().nextWaypoint;
    const eTag name = next ? next(waypoint) : eTag();
    if (name.IsEmpty())
        return false;
    waypoint = name;
    Vector3 position;
    bool (*read)(const eTag&, Vector3&) = GameEntityServices().waypointPosition;
    if (!read || !read(waypoint, position))
        return false;
    step = (position - target) * 0.1f;
    return true;
}

bool eBoneRotatorExtender::eItemWatcher::NextTarget()
{
    if (waypoint.IsEmpty()) {
        if (std::fabs(radius) < 0.00001f)
            return false;
        counter = counter + 1;
        if (counter >= kCircleSteps)
            counter = 0;
        Vector3 centre;
        eBone* root = bone ? bone->GetRoot() : nullptr;
        if (root)
            centre = root->GetWorldPosition();
        centre.z = Scene::GetTerrainHeight(centre);
        float water = 0.0f;
        if (Terrain::GetWaterLevel(water) && centre.z < water)
            centre.z = water;
        // Counter 0 gives angle 0 and counter 8 gives pi / 2, a quarter turn; after 31 the counter
        // is back at 0.
        const float a = float(counter) * kPi / 16.0f;
        target = centre + Vector3(std::cos(a), std::sin(a), 0.0f) * radius;
        return true;
    }
    // The counter runs from 0 to 9 along a leg. From 0 to 100, counter 0 aims at 10 and counter 9
    // at 100; the next call starts a new leg from the waypoint's position read afresh, so rounding
    // in the added steps does not carry over.
    counter = counter + 1;
    if (counter == 0) {
        if (!ReadWaypoint())
            return false;
        // A missing successor is no failure yet: the step is zero and the watch rests on this one
        // waypoint until the counter reaches ten, where the same lack ends it.
        ComputeStep();
    } else if (counter >= kWaypointSteps) {
        counter = 0;
        if (!ReadWaypoint() || !ComputeStep())
            return false;
    }
    target = target + step;
    return true;
}

bool eBoneRotatorExtender::eItemWatcher::Aim()
{
    if (!bone)
        return true;
    eIkRequest request;
    request.point = target - bone->GetWorldPosition();
    request.mode = eIkRequest::ModeDirection;
    // The root's handler may cut the bone away as it moves and let it go:
    // the watcher's hold keeps it until the aim is done, and forgets it then.
    const bool reached = IkChain::Drive(bone, request, nullptr, 3, 1) || IkChain::TimeToStepTargets(bone) <= 0;
    if (owner)
        owner->ForgetLetGo();
    return reached;
}

// When an aim is done, the next point is aimed at within the same quant, so the bone does not
// pause. The result of that second aim is ignored: at most one new target is taken per call.
// Without a next point the watch ends.
void eBoneRotatorExtender::eItemWatcher::Update()
{
    if (!Aim())
        return;
    if (NextTarget())
        Aim();
    else
        Reset();
}

// ---- the extender

eBoneRotatorExtender::eBoneRotatorExtender()
{
    m_flags |= (1u << 0) | FlagSaved | FlagDescribed | FlagReflectedText | (1u << 9) | FlagQuant | (1u << 12);
    m_watcher.owner = this;
}

eBoneRotatorExtender::eBoneRotatorExtender(ePlain plain)
    : eExtender(plain)
{
    m_watcher.owner = this;
}

// Copies the definition, not the running state: of the watcher only the bone name is taken, and
// the new items hold no bones until ResolveBones finds them. An item's Describe leaves out its
// name, so that is set by hand.
eResource* eBoneRotatorExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    eBoneRotatorExtender& from = const_cast<eBoneRotatorExtender&>(static_cast<const eBoneRotatorExtender&>(source));
    m_items.Clear();
    for (size_t i = 0; i < from.m_items.Size(); ++i) {
        eItemRotated* item = new eItemRotated();
        item->name = from.m_items.Item(i)->name;
        DDA::Copy(*item, *from.m_items.Item(i));
        item->boneName = item->name;
        m_items.Append(item);
    }
    m_watcher.boneName = from.m_watcher.boneName;
    return this;
}

// Gives null without a name, an owner or a skeleton, and for a bone that is not revolute. Quant
// passes over a holder whose bone is null.
eRevoluteBone* eBoneRotatorExtender::Resolve(const eTag& name) const
{
    if (name.IsEmpty() || !m_owner || !m_owner->GetSkeleton())
        return nullptr;
    return dynamic_cast<eRevoluteBone*>(m_owner->GetSkeleton()->FindBone(name));
}

void eBoneRotatorExtender::ResolveBones()
{
    for (size_t i = 0; i < m_items.Size(); ++i) {
        eItemRotated& item = *m_items.Item(i);
        item.boneName = item.name;
        item.SetBone(Resolve(item.boneName));
    }
    m_watcher.SetBone(Resolve(m_watcher.boneName));
}

void eBoneRotatorExtender::OnEvent(const eEntityEvent& event)
{
    switch (event.event) {
    case eGameEntity::EventRefresh:
    case eGameEntity::EventVisualState:
        ResolveBones();
        break;
    case eGameEntity::EventQuant:
        Quant();
        break;
    case eGameEntity::EventRender:
        DrawDebug();
        break;
    default:
        break;
    }
}

// An owner that is not an actor may always move. For actors, a service function that is not set
// raises no objection.
bool eBoneRotatorExtender::OwnerMayMove() const
{
    if (!m_owner || !(m_owner->GetKind() & eEntity::KindActor))
        return true;
    bool (*nonOperatable)(const eGameEntity&) = Interaction::InteractionServices().nonOperatableActor;
    if (nonOperatable && nonOperatable(*m_owner))
        return false;
    bool (*aimed)(const eGameEntity&) = GameEntityServices().currentPlaceAimed;
    return !aimed || !aimed(*m_owner);
}

void eBoneRotatorExtender::Quant()
{
    if (!OwnerMayMove())
        return;
    // The items hold their bones. One let go since the last quant is
    // forgotten before it turns; a turn may run the root's handler, which
    // may let go of any of them, not only the one turning: those are
    // forgotten once the quant is done.
    ForgetLetGo();
    const float period = float(eQuantControl::Instance().GetQuantPeriod());
    for (size_t i = 0; i < m_items.Size(); ++i) {
        eItemRotated& item = *m_items.Item(i);
        if (!item.active || !item.bone)
            continue;
        item.bone->InvalidateWorldMatrix();
        // Speed is in degrees per second, the period in milliseconds, the result in radians. A
        // period of 100 and a speed of 10 give 100 * 10 / 1000 = 1 degree, about 0.01745.
        item.bone->SetValue(item.bone->GetValue() + period * item.speed * (kPi / 180.0f) / 1000.0f);
    }
    if (m_watcher.active && m_watcher.bone)
        m_watcher.Update();
    ForgetLetGo();
}

int eBoneRotatorExtender::CountHolders(const eRevoluteBone* bone) const
{
    int count = m_watcher.bone == bone ? 1 : 0;
    for (size_t i = 0; i < m_items.Size(); ++i)
        count += m_items.Item(i)->bone == bone ? 1 : 0;
    return count;
}

// When a bone's reference count equals the number of holders in this extender, nobody else holds
// it. Two items and the watcher on one bone make 3: with the tree's reference the count is 4 and
// the bone stays; without it 3 equals 3 and they drop it together. Bones without FlagHeapMade are
// passed over.
void eBoneRotatorExtender::ForgetLetGo()
{
    const auto forget = [this](eItem& holder) {
        eRevoluteBone* bone = holder.bone;
        if (!bone || !(bone->GetRefFlags() & eReferenced::FlagHeapMade) || bone->GetRefCount() != CountHolders(bone))
            return;
        // Kept until every holder let go, then freed.
        eRefPtr<eRevoluteBone> last(bone);
        m_watcher.SetBone(m_watcher.bone == bone ? nullptr : m_watcher.bone);
        for (size_t i = 0; i < m_items.Size(); ++i)
            if (m_items.Item(i)->bone == bone)
                m_items.Item(i)->SetBone(nullptr);
    };
    for (size_t i = 0; i < m_items.Size(); ++i)
        forget(*m_items.Item(i));
    forget(m_watcher);
}

void eBoneRotatorExtender::DrawDebug()
{
    ForgetLetGo();
    if (!v_watcher.value || !m_watcher.active || !m_watcher.bone)
        return;
    eLineMesh* lines = Scene::GetDebugLines();
    if (!lines)
        return;
    const Vector3& t = m_watcher.target;
    const uint32_t cross = 0xFFFFFF00u, aim = 0xFF00FF00u, way = 0xFFFF0000u;
    lines->AddLine(t - Vector3(10, 0, 0), t + Vector3(10, 0, 0), cross);
    lines->AddLine(t - Vector3(0, 10, 0), t + Vector3(0, 10, 0), cross);
    const Matrix34& world = m_watcher.bone->GetWorldMatrix();
    const float distance = (t - world.T).Length();
    // The bone's X axis is stretched to the target's distance, so this line and the next coincide
    // once the axis points at the target. The lower bound avoids dividing by a zero length.
    lines->AddLine(world.T, world.T + world.X * (distance / std::fmax(world.X.Length(), 0.00001f)), aim);
    lines->AddLine(world.T, t, way);
}

void eBoneRotatorExtender::DescribeWatching()
{
    eItemWatcher& w = m_watcher;
    // Both conditions are taken before the properties are described, because a load writes into
    // w.active and w.waypoint on the way and the attributes must follow one and the same state.
    const bool on = w.active;
    const bool alongWaypoints = on && !w.waypoint.IsEmpty();
    DDA::PropertyBoolAttr("watching", w.active, DDA::TextAttributes(on));
    DDA::PropertyFloatAttr("watchRadius", w.radius, DDA::TextAttributes(on && !alongWaypoints));
    DDA::PropertyTagAttr("watchWaypoint", w.waypoint, DDA::TextAttributes(alongWaypoints));
    DDA::PropertyVec3Attr("watchTarget", w.target, DDA::TextAttributes(on));
    DDA::PropertyVec3Attr("watchStep", w.step, DDA::TextAttributes(alongWaypoints));
    DDA::PropertyIntAttr("watchCounter", w.counter, DDA::TextAttributes(on));
}

void eBoneRotatorExtender::Describe()
{
    const uint32_t kind = DDA::CurrentRequest() ? DDA::CurrentRequest()->code & DDA::Code::KindMask : 0;
    DDA::PropertyTagAttr("watchBone", m_watcher.boneName, DDA::TextAttributes(!m_watcher.boneName.IsEmpty()));
    // A saved game keeps a watch going where it was: nothing runs the script
    // that started it again. Definitions never hold one.
    if (kind == DDA::Code::TextLoad ||
        (kind == DDA::Code::TextSave && (Scene::GetSaveContentMask() & Scene::SaveGameState) != 0))
        DescribeWatching();
    m_items.Describe();
    switch (DDA::Function("Watch", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        eFunctionWatch watch;
        DescribeWatchArguments(watch);
        if (DDA::IsCallDone())
            PerformWatch(watch);
        break;
    }
    case DDA::FunctionInvoke:
        if (DDA::eFunction* object = DDA::InvokedObject())
            PerformWatch(*static_cast<eFunctionWatch*>(object));
        break;
    default:
        break;
    }
    // Other requests may have changed a bone name or the items, so the bones are looked up at
    // once. Text requests leave that to the refresh event.
    if (kind != DDA::Code::TextLoad && kind != DDA::Code::TextSave)
        ResolveBones();
}

// A radius of 5 becomes 100 world units. Modes other than radius and waypoint end the watch.
void eBoneRotatorExtender::PerformWatch(const eFunctionWatch& watch)
{
    switch (watch.mode) {
    case eFunctionWatch::ModeRadius:
        m_watcher.StartRadius(watch.radius * 20.0f);
        break;
    case eFunctionWatch::ModeWaypoint:
        m_watcher.StartWaypoint(watch.waypoint);
        break;
    default:
        m_watcher.Reset();
        break;
    }
}

} // namespace Entity
