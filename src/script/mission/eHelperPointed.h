// Positioned helpers (waypoints and zones), helper ids and actor-id lists.
//
// A positioned helper keeps a world position whose z follows the terrain:
// every move puts z on the ground at (x, y) and moves the editor view with
// it. Its text blocks are the resource blocks of the structured text format
// ("position" here; derived classes add theirs and pass the rest down). The
// editor view comes from a container's view template, named by a
// configuration key; a helper without a view is valid. Helper ids are
// interned names; "mids" are runs of integer actor ids, remapped as they are
// read. Main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"
#include "data/eDDAServer.h"
#include "data/eSDLKeyword.h"
#include "io/resource/eResource.h"

#include <cstdint>
#include <string>
#include <vector>

class eSkeleton;
namespace Render {
class ePipeline;
}

namespace Helper {

// The id of waypoints and the key of the waypoint and zone maps; empty for
// none. A type of its own, so the reflection layer shows and edits its
// properties as ids.
class eRemapableId : public eTag
{
public:
    using eTag::eTag;
    eRemapableId() = default;
    eRemapableId(const eTag& tag) : eTag(tag) {}
};
// Actor ids of a waypoint transition or a selection.
using eMids = std::vector<uint16_t>;

class ePointed : public DDA::eServer, public eResource
{
public:
    enum : uint32_t { FlagShown = 2 };
    static constexpr int32_t KeywordPosition = 67;
    // The view radius when there is no view.
    static constexpr float kNoViewRadius = 30.0f;

    ePointed() = default;
    ~ePointed() override;
    ePointed(const ePointed&) = delete;
    ePointed& operator=(const ePointed&) = delete;

    const char* GetClassName() const override { return "helper"; }
    // "position": a change moves the helper.
    void Describe() override;
    // z onto the terrain at (x, y), the view onto the position.
    virtual void OnMoved();
    // The editor view's bone tree with its views, under the helper view-draw
    // flags; the first draw settles the view radius.
    virtual void Draw(Render::ePipeline* context);

    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;

    // Nothing when the point equals the position.
    void SetPosition(const Vector3& point);
    const Vector3& GetPosition() const { return m_position; }
    void SnapToGround() { OnMoved(); }
    // Takes over the caller's reference.
    void SetView(eSkeleton* view);
    eSkeleton* GetView() const { return m_view; }
    // The bounding sphere's radius of the view, kNoViewRadius without one;
    // 0 until the first draw.
    float GetViewRadius() const { return m_viewRadius; }
    uint32_t GetFlags() const { return m_flags; }

    static eSDLKeywordList Keywords();

protected:
    uint32_t m_flags = 0;
    float m_viewRadius = 0.0f;
    Vector3 m_position;
    eSkeleton* m_view = nullptr;
};

// The editor view template of a container of positioned helpers: the
// definition its configuration key names. The name is read on first need;
// the definition is looked up by it for every helper, so a reload of the
// definitions never leaves a stale template behind. Each helper takes a copy
// (or a shared reference) of it.
class eViewTemplate
{
public:
    explicit eViewTemplate(const char* key) : m_key(key) {}
    // A counted view for one helper, or null when the key or the definition is missing.
    eSkeleton* Instance();
    // The key is read again at the next need.
    void Forget()
    {
        m_name.clear();
        m_looked = false;
    }

private:
    const char* m_key;
    std::string m_name;
    bool m_looked = false;
};

// Each id as an integer.
void WriteActorIds(eSDLWriter& writer, const eMids& ids);
// Integers while a number follows, each remapped to the loaded scene's ids;
// the list is emptied first. An id outside 0..65535 is a fatal data error.
void ReadActorIds(eSDLReader& reader, eMids& ids);
// The list as a reflected custom property of that name: read and written
// in the forms above.
void DescribeActorIds(const char* name, eMids& ids);

// The reflection types of helper ids and actor-id lists ("eMids").
void RegisterHelperValueTypes();

// The keyword lists of the positioned helpers and zones.
void RegisterPointedKeywords();
void ReleasePointedKeywords();

} // namespace Helper
