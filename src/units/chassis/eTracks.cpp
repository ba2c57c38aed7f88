/*
 * Reads track settings, binds them to bones and a mesh of a skeleton, and turns movement into
 * ground effects and texture offsets. Loading fills the names and sizes; AttachToSkeleton then
 * resolves the names to pointers, which Mark and Scroll need before they have an effect. Mark
 * moves lastPoint along the way of the tracer bone and calls Stamp for each point due, while
 * Scroll keeps a separate offset for the mesh. The set hands its calls to its members in list
 * order. All tracks share one keyword list, which must be registered before a track is loaded.
 */
#include "units/chassis/eTracks.h"

#include "animation/eBone.h"
#include "animation/eView.h"
#include "core/XRnd.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "entity/eEntity.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "render/particles/eParticleManager.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"

#include <cmath>
#include <iterator>

namespace Actor {

namespace {

// The order must match kTrackKeywordNames: registration gives name i the id KW_Bone + i, so
// "Length" at index 7 gets 246 + 7 = 253, which is KW_Length. A new keyword goes into both lists
// at the same place.
enum : int32_t {
    KW_Bone = 246,
    KW_Step,
    KW_View,
    KW_Tracer,
    KW_TextureAnimator,
    KW_TextureScroller,
    KW_Animation,
    KW_Length,
};
constexpr const char* kTrackKeywordNames[] = {"Bone",           "Step",           "View",      "Tracer",
                                              "TextureAnimator", "TextureScroller", "Animation", "Length"};

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[std::size(kTrackKeywordNames)];

constexpr const char* kSource = "eChassisTrace";

// A length in metres held as world units; near zero is refused (the
// scroller divides by it).
float ReadLength(eSDLReader& reader)
{
    // The factor 20 turns metres into world units: 0.5 becomes 10. The check uses the absolute
    // value, so a negative length passes it and reverses the scrolling.
    const float value = reader.ReadFloat() * 20.0f;
    if (std::fabs(value) < 0.00001f)
        reader.RaiseError(kSource, __LINE__, "Invalid texture length");
    return value;
}

// The first mesh of a view of the type (any type when negative) in the
// subtree, the bone's own views before its children's.
eMultiMesh* FindViewMesh(eBone& bone, int type)
{
    for (const eBone::eViewEntry& entry : bone.GetViews()) {
        if (!entry.view || (type >= 0 && entry.view->GetType() != type))
            continue;
        // A poly view without a mesh does not end the search; a later view or a child bone may
        // still supply one.
        if (const ePolyView* poly = dynamic_cast<const ePolyView*>(entry.view))
            if (eMultiMesh* mesh = poly->GetMesh())
                return mesh;
    }
    for (eBone* child : bone.GetChildren())
        if (eMultiMesh* mesh = FindViewMesh(*child, type))
            return mesh;
    return nullptr;
}

} // namespace

// ---- eTrack

void eTrack::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(g_keywords);
    // Each way out of this method pops the list pushed above. Here that happens before the base
    // class reads, so the base class does not parse with the track keywords pushed.
    if (!reader.Peek(SDL::kKeyword)) {
        reader.PopKeywords();
        eResource::LoadBlock(phase, reader);
        return;
    }
    switch (reader.ReadKeyword()) {
    case KW_Tracer:
        ReadTracer(reader);
        break;
    case KW_TextureScroller:
        ReadScroller(reader);
        break;
    case KW_TextureAnimator:
        ReadAnimator(reader);
        break;
    default:
        // A value keyword on its own opens no record: passed over.
        reader.SkipBlock(true);
        break;
    }
    reader.PopKeywords();
}

void eTrack::ReadTracer(eSDLReader& reader)
{
    // The loop ends at the first token that opens no block. A field whose block is absent keeps
    // its earlier value, so a second load can change just part of a track.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // 0 is not the id of a track keyword, so a block that does not begin with a keyword ends
        // in the error branch.
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        if (keyword == KW_Bone) {
            tracerBoneName = eTag(reader.ReadString());
        } else if (keyword == KW_Step) {
            const float value = reader.ReadFloat() * 20.0f;
            // Marking walks the distance in steps: a step of 0 or below never ends.
            if (!(value >= 0.00001f))
                reader.RaiseError(kSource, __LINE__, "Invalid tracer step");
            step = value;
        } else if (keyword == KW_View) {
            viewName = SDL::NormalisePath(reader.ReadString());
        } else {
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eTrack::ReadScroller(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        if (keyword == KW_Bone)
            scrollerBoneName = eTag(reader.ReadString());
        else if (keyword == KW_Length)
            scrollerLength = ReadLength(reader);
        else
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        reader.ReadBlockEnd();
    }
}

void eTrack::ReadAnimator(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        if (keyword == KW_Bone)
            animatorBoneName = eTag(reader.ReadString());
        else if (keyword == KW_Animation)
            animationName = eTag(reader.ReadString());
        else if (keyword == KW_Length)
            animatorLength = ReadLength(reader);
        else
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        reader.ReadBlockEnd();
    }
}

eResource* eTrack::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    const eTrack* from = dynamic_cast<const eTrack*>(&source);
    if (!from)
        return this;
    // Only settings are copied. The territory, bone and mesh pointers, lastPoint, started and
    // scrollOffset remain the receiver's own.
    name = from->name;
    enabled = from->enabled;
    viewName = from->viewName;
    tracerBoneName = from->tracerBoneName;
    step = from->step;
    scrollerBoneName = from->scrollerBoneName;
    scrollerLength = from->scrollerLength;
    animatorBoneName = from->animatorBoneName;
    animationName = from->animationName;
    animatorLength = from->animatorLength;
    return this;
}

void eTrack::AttachToSkeleton(eBone* root)
{
    // Both pointers are cleared before the lookup, so a name that is not found leaves no pointer
    // into an earlier skeleton. A null root therefore detaches the track.
    scrollerMesh = nullptr;
    if (root && !scrollerBoneName.IsEmpty())
        if (eBone* bone = root->FindBone(scrollerBoneName))
            scrollerMesh = FindViewMesh(*bone, eView::TypePoly);
    tracerBone = nullptr;
    if (root && !tracerBoneName.IsEmpty())
        tracerBone = root->FindBone(tracerBoneName);
    // Losing the bone ends the run, so a later attach starts from a fresh lastPoint and does not
    // draw a line of marks from the old place.
    if (!tracerBone)
        Mark(false);
}

void eTrack::Mark(bool active)
{
    // The first active call records where the bone is. The code below then finds a distance of 0
    // and lays nothing, so the first mark comes only after more than one step of travel.
    if (!started) {
        if (active && tracerBone) {
            started = 1;
            lastPoint = tracerBone->GetWorldPosition();
        }
        if (!started)
            return;
    }
    if (!active || !tracerBone) {
        started = 0;
        return;
    }
    const Vector3 p = tracerBone->GetWorldPosition();
    const Vector3 d(p.x - lastPoint.x, p.y - lastPoint.y, p.z - lastPoint.z);
    float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The distance counts from lastPoint, not from the previous call, so small moves add up over
    // several calls. A move of exactly one step still waits.
    if (!(length > step))
        return;
    const Vector3 u(d.x / length, d.y / length, d.z / length);
    // Marks are evenly spaced on the straight line toward the bone. With step 10 and length 35
    // they fall at 10, 20 and 30; lastPoint stays at 30, so the remaining 5 counts toward the next
    // mark.
    do {
        lastPoint = Vector3(lastPoint.x + step * u.x, lastPoint.y + step * u.y, lastPoint.z + step * u.z);
        Stamp(lastPoint);
        length -= step;
    } while (length > step);
}

void eTrack::Stamp(const Vector3& point)
{
    // Mark has already advanced lastPoint when this returns early, so a disabled track leaves no
    // backlog of marks to lay once it is enabled again.
    if (!territory || !enabled || !tracerBone || viewName.empty())
        return;
    ParticleSystem::eParticleManager* manager = ParticleSystem::eParticleManager::Current();
    if (!manager)
        return;
    // The rotation comes from the bone, but the position is the marked point at terrain height, or
    // height 0 without a heightmap. The bone's own height above the ground is dropped.
    Matrix34 placement = tracerBone->GetWorldMatrix();
    const float h = territory->HasHeightmap() ? territory->GetHeight(point.x, point.y) : 0.0f;
    placement.T = Vector3(point.x, point.y, h);
    SoftLinkable* owner = nullptr;
    if (const eSkeleton* skeleton = dynamic_cast<const eSkeleton*>(tracerBone->GetRoot()))
        owner = skeleton->GetOwner();
    // Marks are not saved and start afresh after a load: their sprite seed
    // comes from the local generator, so the synchronised one stays the same.
    XRnd* previous = XRnd::SetCurrent(&XRnd::local);
    manager->Add(owner, viewName, placement, true, true);
    XRnd::SetCurrent(previous);
}

void eTrack::Scroll(float distance)
{
    if (!scrollerMesh)
        return;
    // With length 20, offset 0.25 and distance 50, s is 2.75; the whole repeats are dropped and
    // 0.75 is kept, so the offset stays small however far the unit drives. Truncation keeps the
    // sign: distance -30 gives -1.25 and leaves -0.25.
    const float s = distance / scrollerLength + scrollOffset;
    scrollOffset = s - std::trunc(s);
    scrollerMesh->SetTextureOffset(true, 0.0f, -scrollOffset);
}

// ---- eTracks

eTracks::~eTracks()
{
    for (eTrack* track : trackList)
        track->Release();
}

void eTracks::ApplyEnabled()
{
    // Tracks test their own flag, so a change to the set's flag reaches them only through this
    // call.
    for (eTrack* track : trackList)
        track->enabled = uint8_t(enabled != 0);
}

void eTracks::ApplyView()
{
    for (eTrack* track : trackList)
        track->viewName = viewName;
}

void eTracks::ReadTrack(eSDLReader& reader)
{
    const eTag trackName(reader.ReadString());
    // A name already in the list loads into the existing track, so a description can adjust a
    // track copied from a prototype without adding a second one.
    eTrack* track = FindTrack(trackName);
    if (!track) {
        track = new eTrack();
        track->name = trackName;
        AddTrack(track);
    }
    track->Load(reader);
}

void eTracks::ReadTrackSize(eSDLReader& reader)
{
    const float a = reader.ReadFloat() * 20.0f;
    const float b = reader.ReadFloat() * 20.0f;
    // The step ends the marking walk and the length divides the scroll.
    if (!(a > 0.0f) || !(b > 0.0f))
        reader.RaiseError(kSource, __LINE__, "Invalid track_size: both values must be above 0");
    // Only tracks already in the list are changed; one added later keeps its own sizes. Input
    // values 2 and 0.5 give a length of 40 and a step of 10.
    for (eTrack* track : trackList) {
        track->step = b;
        track->scrollerLength = a;
        track->animatorLength = a;
    }
}

void eTracks::AddTrack(eTrack* track)
{
    // Only the track that enters an empty list gives the set its view name.
    if (trackList.empty())
        viewName = track->viewName;
    trackList.push_back(track);
}

eTrack* eTracks::FindTrack(const eTag& trackName) const
{
    for (eTrack* track : trackList)
        if (track->name == trackName)
            return track;
    return nullptr;
}

void eTracks::CopyFrom(const eTracks& prototype)
{
    enabled = prototype.enabled;
    viewName = prototype.viewName;
    for (const eTrack* from : prototype.trackList) {
        // The new object's reference passes to this list through AddTrack. Tracks are appended, so
        // those already present stay.
        eTrack* track = static_cast<eTrack*>(from->CreateEmpty());
        track->CopyFrom(*from, 2);
        AddTrack(track);
    }
}

void eTracks::AttachToSkeleton(eBone* root)
{
    for (eTrack* track : trackList)
        track->AttachToSkeleton(root);
}

void eTracks::SetTerritory(Terrain::eTerritory* territory)
{
    for (eTrack* track : trackList)
        track->SetTerritory(territory);
}

void eTracks::Mark(bool active)
{
    for (eTrack* track : trackList)
        track->Mark(active);
}

void eTracks::ScrollSides(float first, float second)
{
    // The position in the list decides the side, so the order in which tracks are added matters.
    // Shorter lists are accepted, and tracks after the second are not scrolled.
    if (trackList.size() > 0)
        trackList[0]->Scroll(first);
    if (trackList.size() > 1)
        trackList[1]->Scroll(second);
}

void RegisterTrackKeywords()
{
    for (size_t i = 0; i < std::size(kTrackKeywordNames); ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kTrackKeywordNames[i], KW_Bone + int32_t(i));
}

const eSDLKeyword* TrackKeywords()
{
    return g_keywords;
}

void ReleaseTrackKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Actor
