/*
 * Reads, starts and ends a one-shot effect entity. LoadBlock takes the keywords that
 * RegisterFXEntity lists, and CopyFrom hands the sound and the editor mark to copies. OnMessage
 * stores the source that spawned the copy; Refresh reads it for the fog mark and the sound, so
 * that message has to arrive before Refresh to count. Refresh then tries to bind a blast wave,
 * makes the first pass over the start delays and works out m_endTime from the sprite animators.
 * Quant goes on with the delays and destroys the entity once that time and the particle views are
 * over.
 */
#include "entity/eFXEntity.h"

#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "device/eDeviceSoundManager.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"
#include "render/particles/eParticleSystem.h"
#include "render/sprites/eSprite.h"
#include "render/sprites/eSpriteAnimator.h"
#include "visuals/eParticleView.h"
#include "visuals/eSpriteView.h"

#include <algorithm>
#include <cmath>

namespace Entity {

Core::eConsoleVarOf<float> g_damageSpeed("g_damageSpeed", 15.0f, "metres per second of a blast wave");

} // namespace Entity

namespace {

const char kFxFolder[] = "/texture/fx/";
constexpr uint32_t kStateCleared = 0x201C;

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[3];
// The order matches eKeyword, because RegisterFXEntity numbers the names from KW_Sound on: Sound
// is 90, Fire 91, FromFxEditor 92.
const char* const kNames[3] = {"Sound", "Fire", "FromFxEditor"};
Entity::eEntityType g_fxType;

// Keeps the keyword list pushed for one scope, so the returns inside LoadBlock's switch pop it
// too.
struct eKeywordScope
{
    eSDLReader& reader;
    eKeywordScope(eSDLReader& r, eSDLKeywordList list) : reader(r) { reader.PushKeywords(list); }
    ~eKeywordScope() { reader.PopKeywords(); }
};

// Yields the first sprite view of that name, or null. The visitor cannot stop the walk, so a
// filled found blocks later matches; a match that is no eSpriteView leaves found null and the
// search goes on.
eSpriteView* ShockwaveView(eSkeleton& skeleton)
{
    eSpriteView* found = nullptr;
    static const eTag name("shockwave");
    skeleton.ForEachView(eView::TypeSprite, [&](eView& view) {
        if (!found && view.GetName() == name)
            found = dynamic_cast<eSpriteView*>(&view);
    });
    return found;
}

} // namespace

eFXEntity::eFXEntity()
{
    SetFlag(kStateCleared, false);
}

eFXEntity::~eFXEntity() = default;

eGameEntity* eFXEntity::GetSource() const
{
    return m_source.Get();
}

eEntity* eFXEntity::Create()
{
    return new eFXEntity();
}

eResource* eFXEntity::CopyFrom(const eResource& source, int flags)
{
    eEntity::CopyFrom(source, flags);
    // m_fire is not copied: it only serves LoadBlock, which turns it into view flags at the end of
    // a raw entity's block.
    if (const eFXEntity* fx = dynamic_cast<const eFXEntity*>(&source)) {
        m_sound = fx->m_sound;
        m_editorEffect = fx->m_editorEffect;
    }
    return this;
}

void eFXEntity::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == PhaseStart) {
        // Pushed before the base handles the start and popped at PhaseEnd, so the effect folder is
        // searched for the whole block. A start without its end would leave the folder pushed.
        IO::PushSearchFolder(kFxFolder);
        if (IsRaw())
            m_fire = false;
        eEntity::LoadBlock(phase, reader);
        return;
    }
    if (phase == PhaseEnd) {
        IO::PopSearchFolder(kFxFolder);
        eEntity::LoadBlock(phase, reader);
        // Marked here, after the base has closed the block, so that the flag also reaches views
        // read after the Fire keyword.
        if (IsRaw() && m_fire)
            if (eSkeleton* skeleton = GetSkeleton())
                skeleton->ForEachView(-1, [](eView& view) { view.SetFlag(eView::FlagFire, true); });
        return;
    }
    {
        eKeywordScope scope(reader, g_keywords);
        if (reader.Peek(SDL::kKeyword)) {
            switch (reader.ReadKeyword()) {
            case KW_Sound:
                m_sound = reader.ReadString();
                return;
            case KW_Fire:
                m_fire = true;
                return;
            case KW_FromFxEditor:
                m_editorEffect = 1;
                return;
            default:
                // The token goes back, the scope closes and pops the list, and the base then reads
                // the same token without these keywords on top.
                reader.UngetToken();
            }
        }
    }
    eEntity::LoadBlock(phase, reader);
}

void eFXEntity::OnMessage(const eMessage& message)
{
    eEntity::OnMessage(message);
    if (message.type == MsgSpawnedCopyPlaced) {
        eEntity* source = reinterpret_cast<eEntity*>(message.a);
        // The kind bit is tested before the static_cast; a source that is no game entity leaves
        // m_source null, just as a missing source does.
        m_source = source && (source->GetKind() & KindGameEntity) ? static_cast<eGameEntity*>(source) : nullptr;
    }
}

void eFXEntity::ComputePlacement(Matrix34& out, const Vector3* position, const Vector3* direction)
{
    // An effect keeps its orientation when it is moved (out may be the placement itself).
    const Matrix34 current = GetPlacement();
    eEntity::ComputePlacement(out, position, direction);
    out.X = current.X;
    out.Y = current.Y;
    out.Z = current.Z;
}

void eFXEntity::UpdatePlacement(int reason, intptr_t argument)
{
    eEntity::UpdatePlacement(reason, argument);
    // Only reasons with bit 1 set turn the sprites. The heading is the angle of the X axis in the
    // ground plane: X = (0, 1, 0) gives atan2(1, 0), a quarter turn.
    if (!(reason & 1))
        return;
    if (eSkeleton* skeleton = GetSkeleton()) {
        const float heading = std::atan2(GetPlacement().X.y, GetPlacement().X.x);
        skeleton->ForEachView(eView::TypeSprite, [heading](eView& view) {
            if (eSpriteView* sprite = dynamic_cast<eSpriteView*>(&view))
                sprite->SetRotation(heading);
        });
        RefreshBoneNotify();
    }
}

void eFXEntity::LatchFogMark()
{
    SetFlag(FlagFogMarkLatch, m_fogFollowsSource != 0);
}

// A delay above 0 counts down by one quant period a pass, 0 shows the view, and a negative one
// marks a view already started, which later passes leave alone. With a period of 50, a delay of
// 120 goes 70, 20, 0, and the view shows on the fourth pass. The pass that reaches 0 still reports
// waiting, or Quant would stop calling before the view is shown.
bool eFXEntity::RunStartDelays()
{
    eSkeleton* skeleton = GetSkeleton();
    if (!skeleton)
        return false;
    const int32_t period = eQuantControl::Instance().GetQuantPeriod();
    bool waiting = false;
    skeleton->ForEachView(-1, [&](eView& view) {
        const int type = view.GetType();
        if (type < eView::TypeSprite || type > eView::TypeLight)
            return;
        const int32_t delay = view.GetDelay();
        if (delay == 0) {
            view.SetShown(eView::RequestShow | eView::RequestRestart);
            view.SetDelay(-period);
        } else if (delay >= 1) {
            waiting = true;
            const int32_t left = delay - period;
            view.SetDelay(left < 1 ? 0 : left);
        }
    });
    return waiting;
}

bool eFXEntity::BindShockwave(float radius)
{
    eSkeleton* skeleton = GetSkeleton();
    eSpriteView* view = skeleton ? ShockwaveView(*skeleton) : nullptr;
    eSprite* sprite = view ? view->GetSprite() : nullptr;
    if (!sprite)
        return false;
    const float size = float(std::max(sprite->GetSourceRect().Width(), sprite->GetSourceRect().Height()));
    const float speed = Entity::g_damageSpeed.value;
    // Both divide: a sprite without size or a blast that does not travel binds nothing.
    if (size <= 0.0f || !(speed > 0.0f))
        return false;
    // An existing animator is cloned because its channels and timing are rewritten below, and that
    // must not reach others that use it.
    eRefPtr<Sprite::eFXAnimator> animator = eRefPtr<Sprite::eFXAnimator>::Adopt(
        sprite->GetAnimator() ? sprite->GetAnimator()->Clone() : new Sprite::eFXAnimator());
    Sprite::eFXAnimator::eEntry key;
    key.channel = Sprite::eFXAnimator::Scale;
    key.functional = Sprite::eFXAnimator::Linear;
    key.minimum.centre = 0.0f;
    // The scale grows from 0 to this value: radius 100 on a sprite 210 across its longer side
    // gives 1.0. The duration comes from the radius too: 300 at speed 15 lasts 300 / (15 * 20) = 1
    // second.
    key.maximum.centre = radius / size * 2.1f;
    animator->channels.clear();
    animator->AddChannel(key, false);
    animator->timing.duration = SecondsToMs(radius / (speed * 20.0f));
    sprite->SetAnimator(animator.Get());
    return true;
}

void eFXEntity::Refresh()
{
    // Without a source the mark is on; a source with a fixed fog mode turns it on only for
    // FogAlways; one on FogAuto lends its latched mark. LatchFogMark writes the chosen value into
    // the flag.
    eEntity* source = m_source.Get();
    if (!source) {
        m_fogFollowsSource = 1;
    } else if (source->GetFogable() != FogAuto) {
        m_fogFollowsSource = source->GetFogable() == FogAlways;
    } else {
        m_fogFollowsSource = source->HasFlag(FlagFogMarkLatch);
    }
    eEntity::Refresh();
    // The nearest blast wave that no effect shows yet.
    const Damage::eNearestEffect blast = Damage::FindNearestEffect(GetPosition(), Damage::TypeBlastwave);
    // The blast is marked only after a successful bind, so after a failed one it stays free for
    // another effect. Binding comes before RunStartDelays, so a view shown at once starts with the
    // new animator, and the length below counts it.
    if (blast.visual && !*blast.visual && BindShockwave(blast.radius))
        *blast.visual = 1;
    m_viewsWaiting = RunStartDelays();

    int32_t longest = 0;
    if (eSkeleton* skeleton = GetSkeleton()) {
        skeleton->ForEachView(eView::TypeSprite, [&longest](eView& view) {
            const eSpriteView* sprite = dynamic_cast<const eSpriteView*>(&view);
            const Sprite::eFXAnimator* animator = sprite && sprite->GetSprite() ? sprite->GetSprite()->GetAnimator() : nullptr;
            if (!animator)
                return;
            // A started view has a negative delay, which must not shorten the length. Duration
            // 800, spread 200 and 50 of delay left give 1050.
            const int32_t length = animator->timing.duration + animator->timing.spread + std::max(view.GetDelay(), 0);
            longest = std::max(longest, length);
        });
    }
    m_endTime = GetGameTime() + SecondsToMs(float(longest) * 0.001f);

    // Before the sound manager read its settings (headless tools and tests
    // without sound) a folder's settings cannot be read: the effect stays silent.
    if (!m_sound.empty() && Device::Sound::GetManager().FindLoudness("default", false)) {
        // NormalizePath works in place, so it gets a copy and m_sound keeps its text.
        std::string name = m_sound;
        IO::NormalizePath(name);
        Device::Sound::Play3D(name, GetPosition(), m_source.Get());
    }
}

void eFXEntity::Quant()
{
    if (m_viewsWaiting)
        m_viewsWaiting = RunStartDelays();
    // An effect without a definition name is not ended here either, but its start delays still
    // run.
    if (m_editorEffect || GetDefinitionName().empty())
        return;
    if (GetGameTime() < m_endTime)
        return;
    // Without a skeleton or particle views the effect goes as soon as the end time is reached;
    // otherwise each particle view must carry FlagKindState first.
    bool finished = true;
    if (eSkeleton* skeleton = GetSkeleton())
        skeleton->ForEachView(eView::TypeParticle, [&finished](eView& view) {
            if (!view.HasFlag(eView::FlagKindState))
                finished = false;
        });
    if (finished)
        Destroy(0);
}

int32_t eFXEntity::ExpectedEnd(int32_t now) const
{
    // Held in 64 bits so that now plus a long life cannot overflow; the result is capped at
    // INT32_MAX. With now 1000, an end time of 1500 and 800 of life left, the answer is 1800.
    int64_t end = std::max(m_endTime, now);
    bool known = true;
    if (eSkeleton* skeleton = GetSkeleton())
        skeleton->ForEachView(eView::TypeParticle, [&](eView& view) {
            if (view.HasFlag(eView::FlagKindState))
                return;
            const auto* particles = dynamic_cast<const eParticleView*>(&view);
            const ParticleSystem::eGenerator* generator = particles ? particles->GetGenerator() : nullptr;
            if (!generator)
                return;
            // A generator without a time to live, or one that ends by its count, says nothing of when.
            if (!view.HasFlag(eView::FlagShown) || view.GetDelay() > 0 || generator->remainingLife < 1 ||
                dynamic_cast<const ParticleSystem::eEntityGenerator*>(generator)) {
                known = false;
                return;
            }
            end = std::max<int64_t>(end, int64_t(now) + generator->remainingLife);
        });
    return known ? int32_t(std::min<int64_t>(end, INT32_MAX)) : -1;
}

namespace Entity {

// Null until RegisterFXEntity has run.
const eSDLKeyword* FXEntityKeywords()
{
    return g_keywords;
}

void RegisterFXEntity()
{
    g_damageSpeed.Register();
    for (int i = 0; i < 3; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], eFXEntity::KW_Sound + i);
    RegisterEntityType(g_fxType, "fx", &eFXEntity::Create);
}

void ReleaseFXEntity()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Entity
