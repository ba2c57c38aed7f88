// The orders that move or turn a unit.
//
// "eMoveTask" goes to a point or into an area: it plans a path with a path
// task, hands it to an eMove child, plans again when the drive failed after
// the unit made progress, and frees a unit standing on a blocked spot with
// short escape moves of growing reach (21 at most). eMove drives one given
// path through the chassis, refreshes the unit's predicted track every
// 200-300 ms, stops and waits while another moving unit has the right of
// way, gives up when the way ahead is impassable, and lets soldiers steer
// around and push aside other soldiers. eMoveSmooth drives through a first
// waypoint toward two more and is done once past the first. "eRotate" turns
// the unit toward a target.
//
// A saved eMoveTask is its target point; while it drives, the progress of
// its drive follows (the path, the cursor, the checks' clocks), so a loaded
// game drives on along the same path as the unsaved one. A saved eMove or
// eMoveSmooth given on its own keeps its path and progress the same way.
// Main thread.
#pragma once

#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Tasks.h"
#include "core/eVector.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eLocomotionPath.h"
#include "units/eOrderSingle.h"
#include "units/weapons/eTarget.h"

#include <memory>

class eActor;
class eBoundingArea;

namespace Order {

class eMove : public eSingleOrder
{
public:
    enum eOption : int { OptionDirect = 1, OptionNoEndTest = 4 };

    eMove() = default;
    static eMove* Create(const Pather::ePath& path, int options);
    // A straight move to a free point near the unit, its reach growing with
    // the attempt; null when none is found.
    static eMove* CreateEscape(const Pather::eAgent& agent, int attempt);

    const char* GetName() const override { return "eMove"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void Stop() override;
    // Kind 2: the path, the segment and the place on it (value: the asker's
    // ePathAnswer); kind 3 counts the move.
    bool Query(eOrderQuery& query) const override;
    void DescribeDetails(std::string& text) const override;
    void WriteSyncState(eSyncer& syncer) const override;
    // A move given on its own (a route step, a direct move) is saved too:
    // before its start its options and path, under way its progress.
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    // The drive's progress inside a saved eMoveTask.
    void SaveProgress(eSDLWriter& writer) const;
    void LoadProgress(eSDLReader& reader);
    // Loaded progress that belongs to this unit where it stands (a copy
    // given to another unit plans afresh).
    bool IsWhereSaved() const;
    // Stepped once, or loaded with progress and not stepped yet.
    bool IsUnderWay() const { return HasFlag(FlagStarted) || m_resume; }

    // The route segment of the locomotion piece under the cursor.
    int CurrentSegment() const;
    const Pather::ePath& GetPath() const { return m_path; }
    const Locomotion::PathCursor& GetCursor() const { return m_cursor; }
    const Vector2& GetOffset() const { return m_task.offset; }
    void SetOffset(const Vector2& offset) { m_task.offset = offset; }
    // Keeps the soldier's avoidance offset within 1.2 m and steers it away
    // from other soldiers; pushes aside the ones standing in the way.
    void Steer(const Vector3& before, const Vector3& after);

private:
    static constexpr const char* kStepsWord = "steps";
    // The most steps, and numbers in one step, a load takes.
    static constexpr size_t kMaxSteps = 100000;
    static constexpr size_t kMaxStepValues = 2000;
    int Start();
    int Drive(bool first);
    bool BuildLocomotion();
    static void WriteSteps(eSDLWriter& writer, const Locomotion::Path& steps);
    // False (nothing read) for a save written before the steps were kept.
    static bool ReadSteps(eSDLReader& reader, Locomotion::Path& steps);
    void RestoreSavedSignals();

    eActor* m_actor = nullptr;
    Pather::ePath m_path;
    Locomotion::Path m_locomotion;
    Locomotion::PathCursor m_cursor;
    Actor::eMoveTask m_task;
    int32_t m_nextCheck = 0;
    int32_t m_holdSince = 0;
    int32_t m_options = 0;
    uint8_t m_startedOnce = 0;
    // Where and how the locomotion path was built, so a load builds it again.
    Vector2 m_builtFacing{1.0f, 0.0f};
    Vector2 m_builtFrom{0.0f, 0.0f};
    bool m_resume = false;
    int32_t m_resumeState = 0;
    uint32_t m_savedSignals = 0;
    Vector2 m_savedAt{0.0f, 0.0f};
    // The steps a loaded move drives on, until its first step uses them.
    Locomotion::Path m_loadedSteps;
    bool m_stepsLoaded = false;
};

class eMoveTask : public eSingleOrder
{
public:
    // Blank, as the registry makes it: toward the origin until Load.
    eMoveTask();
    ~eMoveTask() noexcept(false) override;
    static eMoveTask* Create(const Vector2& point);
    static eMoveTask* CreateInArea(const eBoundingArea& area);

    const char* GetName() const override { return "eMoveTask"; }
    bool IsRegistered() const override;
    void OnOwnerSet() override;
    int Process(int phase) override;
    void Stop() override;
    bool Query(eOrderQuery& query) const override;
    void DescribeDetails(std::string& text) const override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    // 0 planned and a child started, 2 failed.
    int Plan();

    enum eState : int { StateNone = 0, StateEscaping = 1, StateDriving = 2 };
    int GetState() const { return m_state; }
    int GetEscapeCount() const { return m_escapes; }
    Vector2 GetTarget() const;
    const Pather::Task::eGeneric* GetTask() const { return m_task.get(); }

protected:
    void MakePointTask(const Vector2& point);

private:

    eActor* m_actor = nullptr;
    std::unique_ptr<Pather::Task::eGeneric> m_task;
    int32_t m_state = StateNone;
    int32_t m_escapes = 0;
    static constexpr const char* kEscapesWord = "escapes";
    static constexpr const char* kInsideWord = "inside";
    // Escapes past this many fail the task.
    static constexpr int32_t kMaxEscapes = 20;
    static int32_t ReadEscapes(eSDLReader& reader);
    Vector2 m_plannedFrom{0.0f, 0.0f};
    bool m_resume = false;
};

class eMoveSmooth : public eSingleOrder
{
public:
    eMoveSmooth() = default;
    ~eMoveSmooth() noexcept(false) override;
    static eMoveSmooth* Create(const Vector2& first, const Vector2& second, const Vector2& third);

    const char* GetName() const override { return "eMoveSmooth"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    bool Query(eOrderQuery& query) const override;
    void WriteSyncState(eSyncer& syncer) const override;
    // The three waypoints; under way the first leg's length and the drive.
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    Vector2 waypoints[3]{{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    int32_t firstLegSegments = 0;

private:
    eActor* m_actor = nullptr;
    bool m_resume = false;
};

class eRotate : public eSingleOrder
{
public:
    eRotate() = default;
    static eRotate* Create(const eTarget& target, float tolerance);

    const char* GetName() const override { return "eRotate"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eOperationTarget target;
    eLoadedTarget loadedTarget;
    uint8_t turnAnimation = 0;
    float tolerance = 0.0f;

private:
    eActor* m_actor = nullptr;
    Actor::eRotateTask m_task;
};

// The report for a chassis status.
int ReportOfStatus(int status);

// "eMoveTask", "eRotate", "eMove" and "eMoveSmooth" into the order registry.
void RegisterMovementOrders();

} // namespace Order
