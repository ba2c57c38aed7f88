// Track marks: tyre and track prints, footprints. A chassis may own one set
// (eTracks) made from the "track" blocks of its description; each member
// (eTrack) follows one tracer bone of the owner's skeleton and lays one
// instance of a named effect on the ground every `step` world units that
// bone travels. The first two tracks also scroll the texture of a mesh hung
// on the skeleton (a track belt) by the distance each side drove.
//
// Bones, the mesh and the territory are not owned: a copy must be attached
// to its owner's skeleton before it marks. Nothing of the marking state is
// saved; after a load marking starts afresh. Laid marks belong to the
// effect manager. Main thread, inside simulation quants.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"
#include "io/resource/eResource.h"

#include <string>
#include <vector>

class eBone;
class eMultiMesh;
class eSDLKeyword;
class eSDLReader;

namespace Terrain {
class eTerritory;
}

namespace Actor {

class eTrack : public eResource
{
public:
    eTrack() = default;
    ~eTrack() override = default;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eTrack(); }
    eResource* CopyFrom(const eResource& source, int flags) override;

    void SetTerritory(Terrain::eTerritory* value) { territory = value; }
    // Resolves the tracer bone and the scrolled mesh in the skeleton.
    void AttachToSkeleton(eBone* root);
    // Lays the marks due since the last one; false stops marking.
    void Mark(bool active);
    void Stamp(const Vector3& point);
    void Scroll(float distance);

    eTag name;
    Terrain::eTerritory* territory = nullptr;
    uint8_t enabled = 1;
    uint8_t started = 0;
    std::string viewName;
    eTag tracerBoneName;
    float step = 10.0f;
    eBone* tracerBone = nullptr;
    Vector3 lastPoint{0.0f, 0.0f, 0.0f};
    eTag scrollerBoneName;
    float scrollerLength = 1.0f;
    eMultiMesh* scrollerMesh = nullptr;
    float scrollOffset = 0.0f;
    eTag animatorBoneName;
    eTag animationName;
    float animatorLength = 1.0f;

private:
    void ReadTracer(eSDLReader& reader);
    void ReadScroller(eSDLReader& reader);
    void ReadAnimator(eSDLReader& reader);
};

class eTracks
{
public:
    eTracks() = default;
    virtual ~eTracks();
    eTracks(const eTracks&) = delete;
    eTracks& operator=(const eTracks&) = delete;

    virtual void ApplyEnabled();
    virtual void ApplyView();

    // "track": a name, then the track's own blocks.
    void ReadTrack(eSDLReader& reader);
    // "track_size": texture length and step, metres, both above 0.
    void ReadTrackSize(eSDLReader& reader);
    // Takes the caller's reference.
    void AddTrack(eTrack* track);
    eTrack* FindTrack(const eTag& trackName) const;
    void CopyFrom(const eTracks& prototype);
    void AttachToSkeleton(eBone* root);
    void SetTerritory(Terrain::eTerritory* territory);
    void Mark(bool active);
    void ScrollSides(float first, float second);

    std::vector<eTrack*> trackList;
    std::string viewName;
    int32_t enabled = 1;
};

// The track keyword list and its release.
void RegisterTrackKeywords();
void ReleaseTrackKeywords();
const eSDLKeyword* TrackKeywords();

} // namespace Actor
