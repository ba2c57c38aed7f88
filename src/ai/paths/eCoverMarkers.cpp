/*
 * Loads two icon sprites for each cover type and draws a translucent posed figure at a cover
 * place. One function-local record holds the icons, a ring of skeleton copies and the bone poses
 * captured from them. The first draw after a release builds the ring and the poses. After that
 * each draw takes the next skeleton in the ring, applies the pose for its type, sets opacity and
 * world matrix, and draws. Releasing the icons releases the figures too, while releasing the
 * figures leaves the icons loaded.
 */
#include "ai/paths/eCoverMarkers.h"

#include "ai/orders/eAnimationOrders.h"
#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Types.h"
#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eView.h"
#include "core/eReferenced.h"
#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "io/eStorage.h"
#include "render/eCollectState.h"
#include "render/sprites/eSprite.h"
#include "units/actor/eCoverPlace.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace Cover {
namespace {

// The ring owns its skeletons by reference, whereas last is a bare pointer into it and must be
// cleared whenever the ring is. Each template holds one local matrix per bone, in the order
// CollectBones visits them.
struct eFigures
{
    eRefPtr<eSprite> plain[TypeCount];
    eRefPtr<eSprite> alternate[TypeCount];
    std::vector<Matrix34> templates[TemplateCount];
    int typeTemplate[TypeCount] = {};
    bool tableFilled = false;
    int ringIndex = 0;
    eRefPtr<eSkeleton> ring[kFigureRing];
    bool ringFilled = false;
    eSkeleton* last = nullptr;
    int lastSlot = -1;
};

eFigures& Figures()
{
    static eFigures figures;
    return figures;
}

// Walks depth first, a parent before its children. Capture and Apply pair matrices with bones by
// index alone, so both must use this same order.
void CollectBones(eBone& bone, std::vector<eBone*>& out)
{
    out.push_back(&bone);
    for (eBone* child : bone.GetChildren())
        if (child)
            CollectBones(*child, out);
}

std::string NormalisedPath(std::string path)
{
    for (char& c : path) {
        // The cast keeps bytes above 127 from reaching tolower as negative values, which is
        // undefined behaviour.
        c = char(std::tolower(static_cast<unsigned char>(c)));
        if (c == '\\')
            c = '/';
    }
    return path;
}

// Gives an empty reference when the name does not resolve, so users of the icon slots must allow
// for null.
eRefPtr<eSprite> LoadIconSprite(const std::string& rawPath)
{
    const std::string path = NormalisedPath(rawPath);
    if (!IO::ResolveFileName(path))
        return {};
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->Load(path, eSprite::kInterfaceKind, eSprite::FlagRealTime);
    sprite->SetFlags(sprite->GetFlags() & ~eSprite::FlagBillboard);
    return sprite;
}

void Capture(eSkeleton& skeleton, std::vector<Matrix34>& out)
{
    std::vector<eBone*> bones;
    CollectBones(skeleton, bones);
    out.clear();
    out.reserve(bones.size());
    for (eBone* bone : bones)
        out.push_back(bone->GetLocalMatrix());
}

// Pairs only as many bones as both sides have: extra bones keep their matrices, extra matrices are
// ignored, and an empty pose changes nothing.
void Apply(eSkeleton& skeleton, const std::vector<Matrix34>& pose)
{
    std::vector<eBone*> bones;
    CollectBones(skeleton, bones);
    const size_t count = std::min(bones.size(), pose.size());
    if (count)
        eBone::SetLocalMatrices(bones.data(), pose.data(), count);
}

} // namespace

// The two look types take the lean of the opposite name. A type not listed, including one out of
// range, stands.
int32_t TypeTemplate(int32_t type)
{
    switch (type) {
    case TypeLookLeft: return TemplateLeanRight;
    case TypeLookRight: return TemplateLeanLeft;
    case TypeSnipeCover: return TemplateSnipe;
    case TypeSquatLie:
    case TypeHideSquat:
    case TypeBushSquat: return TemplateSquat;
    case TypeOpenLie:
    case TypeBushLie:
    case TypeTerrainLie: return TemplateLie;
    default: return TemplateStand;
    }
}

// Rises from 0 at the stamp to 255 once kMarkerFadeSeconds have passed and holds there. Halfway
// gives 127, as 127.5 is truncated; a negative time gives 0.
int MarkerOpacity(float secondsSinceStamp)
{
    const float f = std::clamp(secondsSinceStamp / kMarkerFadeSeconds, 0.0f, 1.0f);
    return int(f * 255.0f);
}

// Three types turn a quarter turn forward from the angle and the others a quarter turn back, so
// the two groups face opposite ways. At angle 0 a snipe figure is turned +90 degrees and a
// standing one -90.
Matrix34 MarkerRoot(int32_t type, const Vector3& position, float angle)
{
    const bool facesWall = type == TypeSnipeCover || type == TypeSquatLie || type == TypeOpenLie;
    const float half = std::numbers::pi_v<float> / 2.0f;
    Matrix34 m;
    Matrix34::SetIdentity(m);
    Matrix34::SetRotationZ(m, facesWall ? angle + half : angle - half);
    Matrix34::Translate(m, position);
    return m;
}

// The captured templates stay in memory, but with ringFilled down the next draw runs PreparePoses,
// which captures them afresh.
void ReleaseFigures()
{
    eFigures& f = Figures();
    f.tableFilled = false;
    f.ringIndex = 0;
    for (auto& s : f.ring)
        s.Reset();
    f.ringFilled = false;
    f.last = nullptr;
    f.lastSlot = -1;
}

void ReleaseIcons()
{
    eFigures& f = Figures();
    for (int i = 0; i < TypeCount; ++i) {
        f.plain[i].Reset();
        f.alternate[i].Reset();
    }
    ReleaseFigures();
}

// An empty name counts as a match, like the figure's own; other names leave the ring alone.
void OnDefinitionsDropped(const std::string& name)
{
    // The ring's skeletons point at the dummy's prototype as their owner.
    if (name.empty() || name == kFigureDefinition)
        ReleaseFigures();
}

void LoadIcons()
{
    ReleaseIcons();
    eFigures& f = Figures();
    char path[256];
    for (int type = 0; type < TypeCount; ++type) {
        std::snprintf(path, sizeof path, "/interface/scene/cover/%s", TypeName(type));
        const std::string plain = path;
        std::snprintf(path, sizeof path, "/interface/scene/cover/%s_e", TypeName(type));
        const std::string alternate = path;
        f.plain[type] = LoadIconSprite(plain);
        // A type without an "_e" file gets a second sprite loaded from the plain path, not a
        // shared reference, so its two slots are still separate objects.
        f.alternate[type] = LoadIconSprite(IO::ResolveFileName(NormalisedPath(alternate)) ? alternate : plain);
    }
}

void ResetIconAnimations()
{
    eFigures& f = Figures();
    for (int i = 0; i < TypeCount; ++i) {
        if (f.plain[i])
            f.plain[i]->ResetAnimation(0x40);
        if (f.alternate[i])
            f.alternate[i]->ResetAnimation(0x40);
    }
}

// When the figure's entity or skeleton is not found, it returns with ringFilled still false, so
// each later draw tries again.
void PreparePoses()
{
    eFigures& f = Figures();
    const eEntity* raw = Entity::FindRawEntity(kFigureDefinition);
    if (!raw || !raw->GetSkeleton())
        return;
    const eSkeleton* model = raw->GetSkeleton();
    for (auto& slot : f.ring) {
        eSkeleton* copy = model->CreateInstance();
        copy->CopyFrom(*model, eResource::AcquireCopy);
        copy->SetOwner(const_cast<eEntity*>(raw));
        copy->NotifyViews();
        slot = eRefPtr<eSkeleton>::Adopt(copy);
    }
    f.ringFilled = true;
    f.ringIndex = (f.ringIndex + 1) % kFigureRing;
    eSkeleton& skeleton = *f.ring[f.ringIndex];
    struct eStep { const char* first; const char* second; bool lean; };
    // Rows are indexed by template number: row t is captured into templates[t], so their order
    // must follow the Template constants.
    static const eStep steps[TemplateCount] = {
        {"pose_stand_assault-fire_rifle_up", "pose_stand_assault-fire_rifle_down", false},
        {"pose_squat_assault-fire_rifle", nullptr, false},
        {"pose_lie_gun", nullptr, false},
        {"llook_stealth_gun", nullptr, true},
        {"rlook_stealth_gun", nullptr, true},
        {"pose_snipe_gun", nullptr, false},
    };
    // The bone file's "Animation" block may sit on the root under the skeleton.
    Bone::eAnimationSystem* animation = Order::AnimationsOf(&skeleton);
    // One skeleton takes the poses in turn. Without an animation system nothing plays, and every
    // template captures the same unchanged pose.
    for (int t = 0; t < TemplateCount; ++t) {
        if (animation) {
            if (steps[t].lean) {
                // A clip with mesh data only sets out toward its end (it runs its
                // key frames' actions within the next quant): the template is
                // taken now, so it is stepped to its end here.
                if (Bone::eAnimator* lean = animation->SkipToEnd(eTag(steps[t].first), 0x4400))
                    for (int step = 0; step < 8 && lean->Step() == Bone::StepRunning; ++step) {
                    }
            } else {
                animation->Play(eTag(steps[t].first), 1, 1.0f, 0);
                if (steps[t].second)
                    animation->Play(eTag(steps[t].second), 1, 1.0f, 0);
            }
        }
        Capture(skeleton, f.templates[t]);
    }
    for (int type = 0; type < TypeCount; ++type)
        f.typeTemplate[type] = TypeTemplate(type);
    f.tableFilled = true;
}

// Returns true only if the figure was drawn; on false the ring index and the last figure are as
// before, unless the ring was built in this call.
bool eMarker::Draw(Render::ePipeline* pipeline, float secondsSinceStamp) const
{
    eFigures& f = Figures();
    if (!f.ringFilled)
        PreparePoses();
    if (!f.ringFilled)
        return false;
    // Pather type 0 may have no profile yet: then there is nothing to test against.
    if (Pather::GetProfileCount() == 0)
        return false;
    Pather::eAgent agent;
    agent.SetType(0);
    agent.flags |= Pather::AvoidHumans;
    if (Pather::IsBlocked(agent, Vector2(position.x, position.y)))
        return false;
    // Moving on each time lets the latest kFigureRing figures keep their own pose and matrix; one
    // more draw reuses the oldest skeleton.
    f.ringIndex = (f.ringIndex + 1) % kFigureRing;
    eSkeleton& skeleton = *f.ring[f.ringIndex];
    // An out-of-range type must not index the table, so it stands.
    const int t = (type >= 0 && type < TypeCount) ? f.typeTemplate[type] : TemplateStand;
    Apply(skeleton, f.templates[t]);
    // The meshes' translucency byte is the opacity override (255 draws
    // opaque); the figure draws as a copy in the main pass, so its sprite and
    // shadow-receiving views behave as a unit's would. Both go back however
    // the draw ends.
    struct eFigurePass
    {
        // These initialisers run before the constructor body, so they save the old values before
        // it overwrites them.
        Render::eCollectState& collect = Render::CollectState();
        Bone::eDrawState& draw = Bone::DrawState();
        uint8_t highlight = collect.highlight;
        uint32_t pass = draw.passFlags;
        explicit eFigurePass(int opacity)
        {
            collect.highlight = uint8_t(opacity);
            draw.passFlags = Render::eCollectState::ModeMain;
            Views::SetDrawFlags(kDrawCopy);
        }
        ~eFigurePass()
        {
            // The draw flags go back to 0, not to a saved value as the other two do.
            Views::SetDrawFlags(0);
            draw.passFlags = pass;
            collect.highlight = highlight;
        }
    } figurePass(MarkerOpacity(secondsSinceStamp));
    skeleton.SetWorldMatrix(MarkerRoot(type, position, angle));
    skeleton.Draw(pipeline);
    f.last = &skeleton;
    f.lastSlot = f.ringIndex;
    return true;
}

bool DrawPlaceMarker(Render::ePipeline* pipeline, const ePlace& place, float scale, uint32_t colour,
                     float secondsSinceStamp)
{
    (void)scale;
    (void)colour;
    eMarker marker;
    marker.type = place.type;
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    // Without a heightmap the figure stands at height 0.
    const float ground =
        territory && territory->HasHeightmap() ? territory->GetHeight(place.position.x, place.position.y) : 0.0f;
    marker.position = Vector3(place.position.x, place.position.y, ground);
    // With no wall, the angle is the direction from wall_begin to wall_end plus a quarter turn.
    // For (0,0) to (1,0) that is 90 degrees, which MarkerRoot brings back to 0 for a standing
    // type.
    marker.angle = place.has_wall ? place.GetOrientation()
                                  : std::atan2(place.wall_end.y - place.wall_begin.y, place.wall_end.x - place.wall_begin.x) +
                                        std::numbers::pi_v<float> / 2.0f;
    return marker.Draw(pipeline, secondsSinceStamp);
}

const eSprite* PlainIcon(int32_t type) { return type >= 0 && type < TypeCount ? Figures().plain[type].Get() : nullptr; }
const eSprite* AlternateIcon(int32_t type)
{
    return type >= 0 && type < TypeCount ? Figures().alternate[type].Get() : nullptr;
}
// Null until a figure has been drawn and again after ReleaseFigures. The ring keeps ownership, so
// the pointer must not be held across a release.
eSkeleton* LastFigure() { return Figures().last; }
int LastFigureSlot() { return Figures().lastSlot; }
bool FiguresReady() { return Figures().ringFilled; }

} // namespace Cover
