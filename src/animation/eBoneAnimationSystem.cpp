#include "animation/eBoneAnimationSystem.h"

#include "animation/eBone.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "geometry/eMatrix.h"

#include <cmath>
#include <cstdint>

namespace Bone {

eAnimationServices& AnimationServices()
{
    static eAnimationServices services;
    return services;
}

std::string EntityNameOf(eBone& root)
{
    if (auto name = AnimationServices().entityName)
        return name(root);
    return "NULL!";
}

void PlaceEntity(eBone& root, const Vector3& position, const Vector3& direction, Matrix34& out)
{
    if (auto place = AnimationServices().placeEntity) {
        place(root, position, direction, out);
        return;
    }
    Vector3 x(direction.x, direction.y, 0.0f);
    if (Vector3::Normalize(x, 1.0f) <= 0.00001f)
        x = Vector3::UnitX;
    out.X = x;
    out.Y = Vector3(-x.y, x.x, 0.0f);
    out.Z = Vector3::UnitZ;
    out.T = position;
}

void MoveEntity(eBone& root, const Matrix34& placement)
{
    const eAnimationServices& services = AnimationServices();
    const bool followed = services.isCameraFollowing && services.isCameraFollowing(root);
    if (followed && services.setCameraFollowing)
        services.setCameraFollowing(root, false);
    if (services.applyPlacement)
        services.applyPlacement(root, placement);
    else
        root.SetLocalMatrix(placement);
    if (followed && services.setCameraFollowing)
        services.setCameraFollowing(root, true);
}

void eAnimator::Describe(std::string& text) const
{
    if (IsPlaying())
        text += "*";
}

eAnimationSystem& eAnimationSystem::Empty()
{
    static eAnimationSystem empty;
    return empty;
}

eAnimationSystem::~eAnimationSystem()
{
    if (m_destroyed)
        *m_destroyed = true;
    m_animators.clear();
    if (m_set)
        m_set->Release();
}

eAnimator* eAnimationSystem::FindActive(const eTag& name) const
{
    for (const std::unique_ptr<eAnimator>& animator : m_animators)
        if (animator->GetDefinition()->GetName() == name)
            return animator.get();
    return nullptr;
}

eAnimation* eAnimationSystem::FindAnimation(const eTag& name) const
{
    if (!m_set)
        return nullptr;
    for (const std::unique_ptr<eAnimation>& animation : m_set->list)
        if (animation->GetName() == name)
            return animation.get();
    return nullptr;
}

namespace {

// The owner held across what may tell its root of a change (a pose, a move
// of the entity) or call a listener: the root's handler or the listener may
// let the tree go, and with it the owner, this system and its animators.
// They then live until the hold ends, and Gone tells the caller to read
// nothing more of them; the hold's end frees them.
class eOwnerHold
{
public:
    explicit eOwnerHold(eBone* owner) : m_hold(owner) {}
    bool Gone() const { return m_hold.IsLast(); }

private:
    eHold m_hold;
};

} // namespace

eAnimator* eAnimationSystem::Command(const eTag& name, uint32_t flags, float value, uint32_t listener)
{
    // A start poses at once.
    const eOwnerHold hold(m_owner);
    eAnimator* animator = FindActive(name);
    if (!animator && !(flags & ANM_STOP))
        if (eAnimation* definition = FindAnimation(name))
            if ((animator = definition->CreateAnimator(m_owner)))
                m_animators.emplace_back(animator);
    const bool start = (flags & (ANM_START | ANM_RESUME)) != 0;
    if (animator) {
        if (start)
            animator->SetListener(listener);
        const bool playing = animator->Command(flags, value);
        if (hold.Gone())
            return nullptr;
        if (!playing) {
            const uint32_t told = animator->GetListener();
            animator->SetListener(0);
            NotifyFinished(name, told);
        }
    } else if (start) {
        // The caller hears at once that nothing will play.
        NotifyFinished(name, listener);
    }
    if (hold.Gone())
        return nullptr;
    UpdateRegistration();
    return animator;
}

void eAnimationSystem::UpdateRegistration()
{
    if (IsEmptySystem())
        return;
    bool playing = false;
    for (const std::unique_ptr<eAnimator>& animator : m_animators)
        if (animator->IsPlaying()) {
            playing = true;
            break;
        }
    SetQuantRegistered(playing);
}

void eAnimationSystem::OnHierarchyChanged()
{
    for (size_t i = 0; i < m_animators.size(); ++i)
        m_animators[i]->OnHierarchyChanged();
}

void eAnimationSystem::NotifyFinished(const eTag& name, uint32_t listener)
{
    if (listener == 0 || !m_owner)
        return;
    if (auto send = AnimationServices().sendFinished)
        send(*m_owner->GetRoot(), listener, name);
}

void eAnimationSystem::Quant()
{
    // Animators made during the pass (a listener's reaction) wait for the next one.
    const size_t count = m_animators.size();
    // Ends after the watch below, with the system still there for it.
    const eOwnerHold hold(m_owner);
    bool sweep = false;
    bool destroyed = false;
    m_destroyed = &destroyed;
    // Cleared however the step ends (a fatal error unwinds through it), unless
    // the system itself is gone.
    struct Watch
    {
        eAnimationSystem* system;
        bool& destroyed;
        ~Watch()
        {
            if (!destroyed)
                system->m_destroyed = nullptr;
        }
    } watch{this, destroyed};
    for (size_t i = 0; i < count; ++i) {
        eAnimator* animator = m_animators[i].get();
        const int code = animator->Step();
        // Nobody is told of the end of a tree that is gone.
        if (hold.Gone())
            return;
        if (code == StepFinished || code == StepLooped) {
            NotifyFinished(animator->GetDefinition()->GetName(), animator->GetListener());
            if (destroyed || hold.Gone())
                return;
            sweep = true;
        } else if (code == StepIdle && !animator->GetDefinition()->HasFlag(eAnimation::FlagResume)) {
            sweep = true;
        }
    }
    if (!sweep)
        return;
    bool busy = false;
    for (size_t i = m_animators.size(); i-- > 0;) {
        eAnimator* animator = m_animators[i].get();
        if (animator->IsPlaying())
            busy = true;
        else if (!animator->GetDefinition()->HasFlag(eAnimation::FlagResume))
            m_animators.erase(m_animators.begin() + std::ptrdiff_t(i));
    }
    if (busy != IsQuantRegistered())
        Toggle();
}

eAnimationSystem* eAnimationSystem::CreateInstance(eBone* owner) const
{
    eAnimationSystem* system = new eAnimationSystem(owner);
    if (m_set) {
        system->m_set = m_set;
        m_set->AddRef();
        for (const std::unique_ptr<eAnimation>& animation : m_set->list)
            if (animation->HasFlag(eAnimation::FlagAutostart))
                system->Command(animation->GetName(), ANM_START | ANM_LOOP, 1.0f, 0);
    }
    return system;
}

void eAnimationSystem::PrefetchQuant(eQuantable* const* items, size_t next, size_t end)
{
    // Each stage reads only what the stage before fetched one item earlier.
    auto system = [items](size_t i) { return static_cast<const eAnimationSystem*>(items[i]); };
    if (next + 4 < end)
        if (const eAnimationSystem* ahead = system(next + 4)) {
            // Both lines the system may lie across (an entry left null by a
            // system gone from the list is no address to offset).
            __builtin_prefetch(ahead);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead) + sizeof(eAnimationSystem) - 1);
        }
    if (next + 3 < end)
        if (const eAnimationSystem* ahead = system(next + 3))
            __builtin_prefetch(ahead->m_animators.data());
    if (next + 2 < end)
        if (const eAnimationSystem* ahead = system(next + 2))
            for (const std::unique_ptr<eAnimator>& animator : ahead->m_animators) {
                // The lines holding the animator's first 192 bytes: four
                // where the heap did not start it on a line.
                const uintptr_t start = reinterpret_cast<uintptr_t>(animator.get());
                for (uintptr_t line = start & ~uintptr_t(63); line < start + 192; line += 64)
                    __builtin_prefetch(reinterpret_cast<const void*>(line));
            }
    for (int round = 1; round >= 0; --round)
        if (next + size_t(round) < end)
            if (const eAnimationSystem* ahead = system(next + size_t(round)))
                for (const std::unique_ptr<eAnimator>& animator : ahead->m_animators)
                    animator->PrefetchStep(round);
}

void eAnimationSystem::RunQuantPass()
{
    eQuantable<eAnimationSystem>::RunPass();
}

// ---- saved state

void eAnimationSystem::SaveStates(std::vector<AnimationState>& list) const
{
    for (const std::unique_ptr<eAnimator>& animator : m_animators) {
        const eAnimation* definition = animator->GetDefinition();
        if (!animator->ShouldSave() || definition->HasFlag(eAnimation::FlagAutostart))
            continue;
        list.push_back({definition->GetName(), animator->GetPosition(), animator->GetSpeed(),
                        uint8_t(animator->IsLooping() ? 1 : 0), animator->GetListener(), animator->SaveBlend()});
    }
}

eAnimator* eAnimationSystem::RestoreState(const AnimationState& state)
{
    const eOwnerHold hold(m_owner);
    if (!state.blend.IsEmpty()) {
        eAnimator* animator = FindActive(state.name);
        if (!animator)
            if (eAnimation* definition = FindAnimation(state.name))
                if ((animator = definition->CreateAnimator(m_owner)))
                    m_animators.emplace_back(animator);
        if (animator && animator->TakeUpBlend(state.blend)) {
            animator->SetListener(state.listener);
            animator->Command(ANM_POSITION | ANM_SAVED_POSITION, state.position);
            if (hold.Gone())
                return nullptr;
            UpdateRegistration();
            return animator;
        }
    }
    // No smoothing of its own: a blend under way came with the record, and
    // one that had ended would start again from the loaded pose.
    const uint32_t flags = ANM_NO_SMOOTH | (state.loop ? uint32_t(ANM_LOOP) : 0u) |
                           (state.speed != 0.0f ? uint32_t(ANM_START) : 0u);
    eAnimator* animator = Command(state.name, flags, state.speed, state.listener);
    if (hold.Gone())
        return nullptr;
    // Even at 0: a start has stepped once already, and one played backwards
    // starts from its last frame, so only the saved position puts it back.
    if (animator)
        animator->Command(ANM_POSITION | ANM_SAVED_POSITION, state.position);
    if (hold.Gone())
        return nullptr;
    if (animator && !state.blend.IsEmpty())
        animator->TakeUpBlend(state.blend);
    return animator;
}

void eAnimationSystem::RestoreStates(const std::vector<AnimationState>& list)
{
    // Each start and position poses at once.
    const eOwnerHold hold(m_owner);
    for (const AnimationState& state : list) {
        RestoreState(state);
        if (hold.Gone())
            return;
    }
}

void eAnimationSystem::ReadStates(std::vector<AnimationState>& list, eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        AnimationState state;
        state.name = eTag(reader.ReadString());
        state.position = reader.ReadFloat();
        state.speed = reader.ReadFloat();
        state.loop = reader.ReadInteger() != 0 ? 1 : 0;
        state.listener = reader.ReadUnsigned();
        state.blend.Read(reader);
        reader.ReadBlockEnd();
        list.push_back(state);
    }
}

void eAnimationSystem::WriteStates(const std::vector<AnimationState>& list, eSDLWriter& writer)
{
    for (const AnimationState& state : list) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteString(state.name.Str());
        // To the bit: the quant the animation ends in follows from them.
        writer.WriteFloatExact(state.position);
        writer.WriteFloatExact(state.speed);
        writer.WriteInteger(state.loop ? 1 : 0);
        writer.WriteInteger(int32_t(state.listener));
        state.blend.Write(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

namespace {

constexpr int32_t kMostBlendBones = 4096;

void WritePoseList(const std::vector<eTransform>& pose, eSDLWriter& writer)
{
    writer.WriteInteger(int32_t(pose.size()));
    for (const eTransform& t : pose)
        for (float f : {t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z, t.position.x, t.position.y,
                        t.position.z})
            writer.WriteFloatExact(f);
}

void ReadPoseList(std::vector<eTransform>& pose, eSDLReader& reader)
{
    const int32_t count = reader.ReadInteger();
    if (count < 0 || count > kMostBlendBones)
        reader.RaiseError("eBlendState", __LINE__, "bad bone count in a clip's blend");
    pose.assign(size_t(count), eTransform());
    for (eTransform& t : pose) {
        t.rotation.w = reader.ReadFloat();
        t.rotation.x = reader.ReadFloat();
        t.rotation.y = reader.ReadFloat();
        t.rotation.z = reader.ReadFloat();
        t.position.x = reader.ReadFloat();
        t.position.y = reader.ReadFloat();
        t.position.z = reader.ReadFloat();
    }
}

} // namespace

void eBlendState::Write(eSDLWriter& writer) const
{
    if (IsEmpty())
        return;
    writer.WriteInteger(span);
    writer.WriteInteger(elapsed);
    WritePoseList(from, writer);
    WritePoseList(to, writer);
}

void eBlendState::Read(eSDLReader& reader)
{
    *this = eBlendState();
    if (!reader.Peek(SDL::kInteger))
        return;
    span = reader.ReadInteger();
    elapsed = reader.ReadInteger();
    if (span < 1 || elapsed < 0)
        reader.RaiseError("eBlendState", __LINE__, "bad span or elapsed time in a clip's blend");
    ReadPoseList(from, reader);
    ReadPoseList(to, reader);
}

} // namespace Bone
