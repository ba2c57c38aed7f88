// Looks-only actions: they alter the skeleton, views, animations, IK, mesh
// switches and texture modifiers (tearing a piece off, bones shown, hidden
// or cut) and leave game state alone. "scale" and "tex_morph" work over time
// by calling themselves again after a delay. One action object serves every
// entity of its type, so per-entity progress between calls is kept in the
// entity's handler (its pending call, the "tex_morph" data item).
#include "entity/interaction/eInteraction.h"

#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eView.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eReferenced.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityFunctions.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "entity/extenders/eSlicer.h"
#include "entity/eVolume.h"
#include "io/eResourceName.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"

#include <cmath>
#include <string>
#include <vector>

namespace Interaction {

namespace {

constexpr const char* kSource = "eIA_Skeleton";

[[noreturn]] void Unexpected(const eSDLReader& reader, int line)
{
    reader.RaiseError(kSource, line, "unexpected token");
}

// The lower-case word at the reader; "unexpected token" when none follows.
std::string Word(eSDLReader& reader, int line)
{
    if (!reader.Peek(SDL::kIdentifier))
        Unexpected(reader, line);
    return reader.ReadIdentifier(true);
}

eSkeleton* SkeletonOf(const eInfo& info)
{
    return info.entity ? info.entity->GetSkeleton() : nullptr;
}

// ---- tear

class eAction_Tear : public eComplexAction
{
public:
    void Execute(eInfo& info) override
    {
        if (!info.entity)
            return;
        // Cut later, from the handler's update: slicing inside the event
        // would change the skeleton under the code still dispatching it.
        auto stored = std::make_unique<eInfo>(info);
        stored->Freeze(true);
        info.entity->EnsureInteractionHandler().AddCall(this, std::move(stored), 0.0f, eTag::Empty());
    }
    void Resume(eInfo& info) override
    {
        eGameEntity* source = info.entity;
        if (!source)
            return;
        eTag bone = m_bone;
        if (m_fromVolume) {
            if (!info.volume || !info.volume->GetBone())
                return;
            bone = info.volume->GetBone()->GetNameTag();
        }
        eGameEntity* piece = Entity::eSlicer::SliceEntity(*source, bone, m_definition, m_id);
        if (!piece || source->IsDead())
            return;
        // The volume may belong to the torn part now.
        info.Refresh(3);
        eInfo torn(info);
        torn.entity = piece;
        torn.SetEffector(source);
        eRefPtr<eGameEntity> hold(piece);
        eComplexAction::Execute(torn);
    }
    void Load(eSDLReader& reader) override
    {
        m_definition = reader.ReadString();
        IO::NormalizePath(m_definition);
        while (reader.Peek(SDL::kIdentifier)) {
            const std::string word = reader.ReadIdentifier(true);
            if (word == "bone") {
                if (reader.Peek(SDL::kString)) {
                    m_bone = eTag(reader.ReadString());
                } else if (Word(reader, __LINE__) == "from_volume") {
                    m_fromVolume = true;
                } else {
                    Unexpected(reader, __LINE__);
                }
            } else if (word == "id") {
                m_id = eTag(reader.ReadString());
            } else {
                Unexpected(reader, __LINE__);
            }
        }
        eComplexAction::Load(reader);
    }

private:
    eTag m_bone;
    eTag m_id;
    std::string m_definition;
    bool m_fromVolume = false;
};

// ---- views and bones

class eAction_ProcessView : public eAction
{
public:
    void Execute(eInfo& info) override { Entity::ProcessView(info.entity, m_operation, m_view, eTag::Empty()); }
    void Load(eSDLReader& reader) override
    {
        static const char* const words[] = {"start", "stop", "pause", "show", "hide"};
        m_operation = Operation(reader, words, std::size(words));
        m_view = eTag(reader.ReadString());
    }
    // The index of the word read in the list; "unexpected token" for any other.
    static int Operation(eSDLReader& reader, const char* const* words, size_t count)
    {
        const std::string word = Word(reader, __LINE__);
        for (size_t i = 0; i < count; ++i)
            if (word == words[i])
                return int(i);
        Unexpected(reader, __LINE__);
    }

private:
    eTag m_view;
    int m_operation = 0;
};

// Whether the bone is in the tree below top, found by walking the tree:
// the bone itself is never read, so a stale one (of a copy of the info
// whose bone was cut meanwhile) is simply not found.
bool IsInSubtree(const eBone* bone, const eBone* top)
{
    if (bone == top)
        return true;
    for (const eBone* child : top->GetChildren())
        if (IsInSubtree(bone, child))
            return true;
    return false;
}

class eAction_ProcessBone : public eAction
{
public:
    enum : int { Show = 0, Hide = 1, Cut = 2 };

    void Execute(eInfo& info) override
    {
        eSkeleton* skeleton = SkeletonOf(info);
        if (!skeleton)
            return;
        eBone* bone = nullptr;
        if (!m_bone.IsEmpty())
            bone = skeleton->FindBone(m_bone);
        else if (info.Has(eInfo::BitBone) && info.bone && IsInSubtree(info.bone, skeleton))
            bone = info.bone;
        if (!bone)
            return;
        if (m_operation != Cut) {
            const bool on = m_operation == Show;
            // Every bone of the subtree, also those below one that already
            // had the value.
            std::vector<eBone*> pending{bone};
            while (!pending.empty()) {
                eBone* at = pending.back();
                pending.pop_back();
                at->SetEnabled(on);
                for (eBone* child : at->GetChildren())
                    pending.push_back(child);
            }
            bone->SetVisibility(on);
            // The change handler may let the skeleton go: it lives until the
            // end, and one let go hears nothing more.
            Bone::eHold held(*skeleton);
            bone->NotifyRootChanged(true);
            if (!held.OwnerLetGo())
                skeleton->OnLookChanged();
            return;
        }
        // The root is the skeleton itself: there is nothing to cut it from.
        if (!bone->GetParent())
            return;
        eGroupMesh::PoolBoneMeshes(*bone, eGroupMesh::ModeRemove);
        // The info's bone may be the one that goes: it must not be read again.
        if (info.bone && IsInSubtree(info.bone, bone)) {
            info.bone = nullptr;
            info.Set(eInfo::BitBone, false);
        }
        bone->Detach();
        // Detach hands the parent's reference back; this action never held
        // one of its own, so that one release is the only one.
        bone->Release();
        eGameEntity* entity = info.entity;
        eRefPtr<eGameEntity> hold(entity);
        entity->SendMessage(eEntity::MsgVisualStateRebuilt);
        if (!entity->IsDead())
            info.Refresh(3);
    }
    void Load(eSDLReader& reader) override
    {
        static const char* const words[] = {"show", "hide", "cut"};
        m_operation = eAction_ProcessView::Operation(reader, words, std::size(words));
        if (reader.Peek(SDL::kString))
            m_bone = eTag(reader.ReadString());
    }

private:
    eTag m_bone;
    int m_operation = 0;
};

class eAction_AddView : public eAction
{
public:
    void Execute(eInfo& info) override { Entity::AddView(info.entity, m_definition, m_view, m_bone); }
    void Load(eSDLReader& reader) override
    {
        m_definition = reader.ReadString();
        m_view = eTag(reader.ReadString());
        m_bone = eTag(reader.ReadString());
    }

private:
    std::string m_definition;
    eTag m_view;
    eTag m_bone;
};

// ---- animations

Bone::eAnimationSystem* AnimationsOf(const eInfo& info)
{
    return info.entity ? info.entity->GetAnimationSystem() : nullptr;
}

class eAction_AniStop : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (Bone::eAnimationSystem* system = AnimationsOf(info))
            system->Stop(m_name);
    }
    void Load(eSDLReader& reader) override { m_name = eTag(reader.ReadString()); }

private:
    eTag m_name;
};

class eAction_AniPlay : public eAction
{
public:
    // The end of an animation started with it reaches the entity as
    // message 5 and raises the description's animation_end of that name.
    static constexpr uint32_t kListener = 2;
    // An animation that cannot play reports its end at once, inside Play: a
    // reaction that plays it again would recurse without end.
    static constexpr int kMaxImmediateEnds = 8;

    void Execute(eInfo& info) override
    {
        Bone::eAnimationSystem* system = AnimationsOf(info);
        if (!system)
            return;
        if (!system->FindActive(m_name) && !system->FindAnimation(m_name))
            Core::LogWarning(kSource, __LINE__,
                             Core::format("ani_play: no animation \"%1%\" in %2% (%3%)") % m_name.CStr() %
                                 eEntity::GetDebugName(info.entity) % info.entity->GetDefinitionName());
        // Counts the plays nested on this thread's stack: a reaction that
        // throws or an entity gone mid-chain gives its count back on the way out.
        static thread_local int s_depth = 0;
        struct eNested
        {
            eNested() { ++s_depth; }
            ~eNested() { --s_depth; }
        };
        uint32_t listener = m_callback ? kListener : 0;
        if (listener && s_depth >= kMaxImmediateEnds) {
            Core::LogWarning(kSource, __LINE__,
                             Core::format("ani_play: \"%1%\" in %2% ends at once inside its own end; its "
                                          "animation_end is not raised again") %
                                 m_name.CStr() % eEntity::GetDebugName(info.entity));
            listener = 0;
        }
        eRefPtr<eGameEntity> hold(info.entity);
        eNested nested;
        system->Play(m_name, m_flags, m_speed, listener);
    }
    void Load(eSDLReader& reader) override
    {
        m_name = eTag(reader.ReadString());
        if (reader.Peek(SDL::kNumber))
            m_speed = reader.ReadFloat();
        while (reader.Peek(SDL::kIdentifier)) {
            const std::string word = reader.ReadIdentifier(true);
            if (word == "loop")
                m_flags |= Bone::ANM_LOOP;
            else if (word == "fake")
                m_flags |= Bone::ANM_NO_MESH_ANIMATION;
            else if (word == "resume")
                m_flags |= Bone::ANM_RESUME;
            else if (word == "callback")
                m_callback = true;
            else
                Unexpected(reader, __LINE__);
        }
    }

private:
    eTag m_name;
    float m_speed = 1.0f;
    uint32_t m_flags = Bone::ANM_START;
    bool m_callback = false;
};

class eAction_AniWind : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (Bone::eAnimationSystem* system = AnimationsOf(info))
            system->SkipToEnd(m_name, m_position);
    }
    void Load(eSDLReader& reader) override
    {
        m_name = eTag(reader.ReadString());
        const std::string word = Word(reader, __LINE__);
        if (word == "begin")
            m_position = 512;
        else if (word == "end")
            m_position = 1024;
        else
            Unexpected(reader, __LINE__);
    }

private:
    eTag m_name;
    uint32_t m_position = 1024;
};

class eIKEnable : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eSkeleton* skeleton = SkeletonOf(info);
        if (eBone* bone = skeleton ? skeleton->FindBone(m_bone) : nullptr)
            bone->SetIkLevel(m_enable ? 0 : 3);
    }
    void Load(eSDLReader& reader) override
    {
        m_bone = eTag(reader.ReadString());
        m_enable = reader.ReadOptionalBool();
    }

private:
    eTag m_bone;
    bool m_enable = true;
};

class eAction_SetSkeleton : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        std::string definition = entity->GetDefinitionName() + m_suffix;
        IO::NormalizePath(definition);
        // The bone of the info belongs to the skeleton that goes.
        info.bone = nullptr;
        info.Set(eInfo::BitBone, false);
        eRefPtr<eGameEntity> hold(entity);
        Entity::SetSkeleton(entity, definition, m_sync);
        if (!entity->IsDead())
            info.Refresh(3);
    }
    void Load(eSDLReader& reader) override
    {
        m_suffix = reader.ReadString();
        if (!reader.Peek(SDL::kIdentifier))
            return;
        const std::string word = reader.ReadIdentifier(true);
        if (word == "sync")
            m_sync = true;
        else if (word == "nosync")
            m_sync = false;
        else
            reader.RaiseError(kSource, __LINE__, "invalid parameter");
    }

private:
    std::string m_suffix;
    bool m_sync = false;
};

// ---- mesh switches

// Every poly view's mesh of the skeleton, root first.
template <class F> void ForEachPolyMesh(const eInfo& info, const F& visit)
{
    eSkeleton* skeleton = SkeletonOf(info);
    if (!skeleton)
        return;
    skeleton->ForEachView(eView::TypePoly, [&visit](eView& view) {
        auto* poly = dynamic_cast<ePolyView*>(&view);
        if (eMultiMesh* mesh = poly ? poly->GetMesh() : nullptr)
            visit(*poly, *mesh);
    });
}

class eFlagAction : public eAction
{
public:
    void Load(eSDLReader& reader) override { m_flag = reader.ReadOptionalBool(); }

protected:
    bool m_flag = true;
};

class eAction_DependOnWind : public eFlagAction
{
public:
    void Execute(eInfo& info) override
    {
        ForEachPolyMesh(info, [this](ePolyView& view, eMultiMesh& mesh) {
            if (mesh.HasFlag(eMultiMesh::FlagWind) == m_flag)
                return;
            const bool pooled = mesh.HasFlag(eMultiMesh::FlagPooled);
            mesh.SetWind(m_flag);
            if (pooled)
                eGroupMesh::PoolMesh(mesh, eGroupMesh::ModeAdd, eGroupMesh::PoolContext(view));
        });
    }
};

class eAction_UseBlendTex : public eFlagAction
{
public:
    void Execute(eInfo& info) override
    {
        ForEachPolyMesh(info, [this](ePolyView&, eMultiMesh& mesh) { mesh.CheckBlendTex(m_flag ? 1 : 0); });
    }
};

class eAction_UseLocalLight : public eFlagAction
{
public:
    void Execute(eInfo& info) override
    {
        ForEachPolyMesh(info,
                        [this](ePolyView&, eMultiMesh& mesh) { mesh.SetFlag(eMultiMesh::FlagMainPassOption, m_flag); });
    }
};

class eAction_UpdateShadow : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (eSkeleton* skeleton = SkeletonOf(info))
            skeleton->RequestShadowUpdate();
    }
};

class eAction_TexMod : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eSkeleton* skeleton = SkeletonOf(info);
        if (!skeleton)
            return;
        eRefPtr<eGameEntity> hold(info.entity);
        if (m_reset)
            skeleton->UpdateTexMods(2);
        else
            skeleton->ApplyTexMod(m_name, false);
    }
    void Load(eSDLReader& reader) override
    {
        if (reader.Peek(SDL::kString)) {
            m_name = eTag(reader.ReadString());
            return;
        }
        if (!reader.Peek(SDL::kIdentifier) || reader.ReadIdentifier(true) != "reset")
            reader.RaiseError(kSource, __LINE__, "Argument for texmod must be string or option 'reset'");
        m_reset = true;
    }

private:
    eTag m_name;
    bool m_reset = false;
};

// ---- timed: scale

// The steps of a timed change: a number of steps, each a share of the time,
// or steps of 0.1 s (ten a second) once a share would be longer than that.
struct eStepping
{
    int steps;
    float interval;
};
eStepping Stepping(float time, int steps, float share)
{
    if (time * share > 0.1f)
        return {int(time * 10.0f), 0.1f};
    return {steps, time * share};
}

class eAction_Scale : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        eRefPtr<eGameEntity> hold(entity);
        entity->SetScale(m_from);
        if (!entity->IsDead())
            entity->EnsureInteractionHandler().AddCall(this, nullptr, 0.0f, eTag::Empty());
    }
    void Resume(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        const auto [steps, interval] = Stepping(m_time, 40, 0.025f);
        const float step = (m_to - m_from) / float(steps);
        const float current = entity->GetScale();
        const float next = current + step;
        eRefPtr<eGameEntity> hold(entity);
        // Ends on the target, also when a step reaches or passes it (a target
        // out of the settable range, rounding) or nothing moves any more.
        if (std::fabs(next - m_to) <= 0.00001f || step == 0.0f || (step > 0.0f) == (next >= m_to)) {
            entity->SetScale(m_to);
            return;
        }
        entity->SetScale(next);
        if (entity->IsDead() || entity->GetScale() == current)
            return;
        entity->EnsureInteractionHandler().AddCall(this, nullptr, interval, eTag::Empty());
    }
    void Load(eSDLReader& reader) override
    {
        while (reader.Peek(SDL::kIdentifier)) {
            const std::string word = reader.ReadIdentifier(true);
            if (word == "from")
                m_from = reader.ReadFloat();
            else if (word == "to")
                m_to = reader.ReadFloat();
            else if (word == "time")
                m_time = reader.ReadFloat();
            else
                reader.RaiseError(kSource, __LINE__, "invalid parameter");
        }
    }

private:
    float m_from = 0.1f;
    float m_to = 1.0f;
    float m_time = 10.0f;
};

// ---- timed: texture morph

class eAction_TexMorph : public eAction
{
public:
    // One entity's morph: the texture modifiers to blend through in order,
    // each with its blend time in seconds, and the one being blended (-1
    // before the first). A game save keeps the index and the blend's step
    // (the skeleton's, which a load does not give back), so a loaded morph
    // goes on where it stood; older saves without them start over.
    struct eTexMorph
    {
        struct eEntry
        {
            eTag name;
            float time;
        };
        static const char* KindName() { return "tex_morph"; }
        void Load(eSDLReader& reader)
        {
            while (reader.Peek(SDL::kString)) {
                const eTag name(reader.ReadString());
                entries.push_back({name, reader.ReadFloat()});
            }
            if (reader.Peek(SDL::kNumber)) {
                index = reader.ReadInteger();
                const int32_t saved = reader.ReadInteger();
                if (index < -1 || index >= int32_t(entries.size()) || saved < 0 || saved > 255)
                    reader.RaiseError(kSource, __LINE__, "tex_morph: a step out of range");
                step = saved;
            }
        }
        void Save(eSDLWriter& writer)
        {
            for (const eEntry& entry : entries) {
                writer.WriteString(entry.name.Str());
                // Every bit: the blend's steps and their quants come from it.
                writer.WriteFloatExact(entry.time);
            }
            // A morph loaded from an older save and not yet resumed has
            // neither and writes what it read.
            if (index >= 0) {
                writer.WriteInteger(index);
                writer.WriteInteger(step);
            }
        }

        int32_t index = -1;
        // The skeleton's step as last set; -1 once given back (or never read).
        int32_t step = -1;
        std::vector<eEntry> entries;
    };

    void Execute(eInfo& info) override
    {
        eSkeleton* skeleton = SkeletonOf(info);
        // One morph at a time on an entity.
        if (!skeleton || skeleton->morphStep != 0)
            return;
        auto* morph = new eTexMorph();
        for (const eTexMorph::eEntry& entry : m_morph.entries) {
            bool aliased = false;
            const eTag alias = skeleton->PickTexModAlternative(entry.name, &aliased);
            if (aliased)
                morph->entries.push_back({alias, entry.time});
            else if (Lists(*skeleton, entry.name))
                morph->entries.push_back(entry);
        }
        skeleton->morphStep = 0;
        DataStorage::Store(info.entity->EnsureInteractionHandler(), this, morph);
        Resume(info);
    }
    void Resume(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        eRefPtr<eGameEntity> hold(entity);
        // Each round starts from the stored item again: a settled modifier
        // tells the entity, whose reaction may replace or drop it.
        for (;;) {
            eEntityHandler& handler = entity->EnsureInteractionHandler();
            eTexMorph* morph = DataStorage::Fetch<eTexMorph>(handler, this);
            if (!morph) {
                Core::LogWarning(kSource, __LINE__, "Texmorph data lost");
                return;
            }
            eSkeleton* skeleton = entity->GetSkeleton();
            if (!skeleton) {
                handler.Remove(this);
                return;
            }
            if (morph->step >= 0 && skeleton->morphStep == 0)
                skeleton->morphStep = uint8_t(morph->step);
            const bool blending = morph->index >= 0 && size_t(morph->index) < morph->entries.size();
            if (skeleton->morphStep == 0 || !blending) {
                skeleton->morphStep = 0;
                if (++morph->index >= int32_t(morph->entries.size())) {
                    handler.Remove(this);
                    return;
                }
                skeleton->ApplyTexMod(morph->entries[size_t(morph->index)].name, true);
                skeleton->morphStep = 1;
                morph->step = 1;
                handler.AddCall(this, nullptr, 0.0f, eTag::Empty());
                return;
            }
            const auto [steps, interval] = Stepping(morph->entries[size_t(morph->index)].time, 16, 0.0625f);
            // At least 1, so that an entry longer than 25.6 s completes.
            const int increment = std::max(1, 256 / std::max(1, steps));
            if (int(skeleton->morphStep) + increment <= 255) {
                skeleton->morphStep = uint8_t(skeleton->morphStep + increment);
                morph->step = skeleton->morphStep;
                handler.AddCall(this, nullptr, interval, eTag::Empty());
                return;
            }
            const eTag current = skeleton->GetTexMod();
            skeleton->ApplyTexMod(eTag::Empty(), true);
            skeleton->morphStep = 0;
            morph->step = 0;
            skeleton->ApplyTexMod(current, false);
            if (entity->IsDead())
                return;
            if (eSkeleton* now = entity->GetSkeleton())
                now->RequestShadowUpdate();
        }
    }
    void Load(eSDLReader& reader) override
    {
        m_morph.Load(reader);
        if (m_morph.entries.empty())
            reader.RaiseError(kSource, __LINE__, "No texMods for morphing");
    }

private:
    // One of the skeleton's textures has a variant of the name.
    static bool Lists(const eSkeleton& skeleton, const eTag& name)
    {
        for (const TextureVariants* record : skeleton.GetTextureList())
            for (const TextureVariants::eAlternative& alternative : record->alternatives)
                if (alternative.tag == name)
                    return true;
        return false;
    }

    eTexMorph m_morph;
};

ActionRegistration g_rows[] = {
    {"tear", &MakeAction<eAction_Tear>},
    {"view", &MakeAction<eAction_ProcessView>},
    {"bone", &MakeAction<eAction_ProcessBone>},
    {"add_view", &MakeAction<eAction_AddView>},
    {"ani_stop", &MakeAction<eAction_AniStop>},
    {"ani_play", &MakeAction<eAction_AniPlay>},
    {"ani_wind", &MakeAction<eAction_AniWind>},
    {"ik_enable", &MakeAction<eIKEnable>},
    {"set_skeleton", &MakeAction<eAction_SetSkeleton>},
    {"depend_on_wind", &MakeAction<eAction_DependOnWind>},
    {"update_shadow", &MakeAction<eAction_UpdateShadow>},
    {"tex_mod", &MakeAction<eAction_TexMod>},
    {"tex_morph", &MakeAction<eAction_TexMorph>},
    {"use_blend_tex", &MakeAction<eAction_UseBlendTex>},
    {"use_local_light", &MakeAction<eAction_UseLocalLight>},
    {"scale", &MakeAction<eAction_Scale>},
};

} // namespace

void RegisterSkeletonActions()
{
    for (ActionRegistration& row : g_rows)
        RegisterAction(row);
    DataStorage::RegisterKind<eAction_TexMorph::eTexMorph>();
}

} // namespace Interaction
