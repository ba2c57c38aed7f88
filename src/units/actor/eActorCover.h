// The cover state of one human: the place it occupies, the look mode it is
// in, and the rules that turn a threat's position into a look mode and a
// look mode into a request to the owner's state machine.
//
// One shared instance without an owner stands for no cover: every actor
// starts on it, and it ignores every change. A human makes its own when it
// is put into the world or reads its saved "Cover" block; the actor then
// owns and deletes it. A loaded place is pending (not reserved) until the
// owner is put into the world, where ResumeLoaded takes it. Each change of
// the occupied place sends the owner message 30. Revalidating asks the
// cover search above through CoverServices(); without it a place is lost.
// Main thread, inside quants.
#pragma once

#include "io/resource/eResource.h"
#include "units/actor/eCoverPlace.h"

class eActor;
class eSDLReader;
class eSDLWriter;

namespace Actor {

class eCover : public eResource
{
public:
    static constexpr int32_t MsgCoverChanged = 30;

    explicit eCover(eActor* owner = nullptr);
    ~eCover() override;
    eCover(const eCover&) = delete;
    eCover& operator=(const eCover&) = delete;

    static eCover& Inert();

    bool IsPresent() const { return owner != nullptr; }
    bool HoldsPlace() const { return place.cover_class != 0; }

    void Occupy(const Cover::ePlace& taken);
    // Virtual so the actor tests can watch who releases a cover.
    virtual void Release();
    // 0 valid and scoring, 1 valid but rejected or scoring zero, 2 lost.
    int Revalidate();
    void ResumeLoaded();
    void Face(bool towardWall);
    void ApplyLook();
    // The look mode at once when the state he stands in is one of its, else
    // asked of his machine as a switch (not of a machine that has no such
    // request); noted as the requested look either way.
    void SwitchLook(int mode);
    // A look his machine would never take from where he stands (no way
    // there, or a hold that keeps him): a move for it would fail at once.
    bool LookRefused(int mode) const;
    void SetLookFromTag(const eTag& tag);

    int LookModeFromTag(const eTag& tag) const;
    int FindLookMode(uint32_t flags) const;
    int FindLookModeToward(const Vector2& point, uint32_t flags) const;
    int DefaultLookMode() const;
    int LookModeFor(const Vector2& point) const;

    bool IsProtectedFrom(const Vector3& point) const;
    bool AllowsFreeFire() const;
    bool IsExposed() const { return (GetLookFlags() & Cover::LookExposed) != 0; }
    uint32_t GetLookFlags() const { return Cover::LookModeFlags(look); }

    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;

    int look = 0;
    int requested_look = 0;
    bool pending = false;
    Cover::ePlace place;
    eActor* owner = nullptr;

private:
    void ReadSector(eSDLReader& reader);
    void Notify();
};

// The "cover" ... "link" keyword list (341 to 346).
void RegisterCoverKeywords();
void ReleaseCoverKeywords();

// What the cover search above offers a unit's cover state.
struct eCoverServices
{
    // The request check of the place for its owner (0, 1 or 2).
    int (*check)(eActor& owner, Cover::ePlace& place) = nullptr;
    // The cover cache's cells around the point need a rebuild.
    void (*markDirtyAt)(const Vector2& point) = nullptr;
};
eCoverServices& CoverServices();

} // namespace Actor
