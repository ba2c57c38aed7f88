// The order that plays one named animation on a unit ("ePlayAnimation"):
// it waits while the unit's state machine does not let animations run (its
// "animation" request), plays the animation once and ends when the
// animation has played. With flag 0x10000 a soldier's state machine plays
// it instead (the handler's pending animation) and the order ends as soon
// as the request is active. Released before its end, it stops what it
// started. Main thread.
//
// "ePlayAnimations" plays a list of animations one after another with
// pauses between them (a random pause around a mean), optionally over and
// over ("loop", with its own pause before each new round), in a shuffled
// order ("random") and within a time limit tested between entries. It runs
// one child at a time: an ePlayAnimation, or an eWait for a pause. A saved
// one keeps its entries' order, the entry it is at and its running child,
// so a loaded game plays on as the unsaved one. A crewed gun queues one for
// each of its crew, the demo's officer plays his idle list with one.
#pragma once

#include "core/eTag.h"
#include "units/eOrderSingle.h"

#include <cstdint>
#include <string>
#include <vector>

class eActor;
class eEntity;
class eSkeleton;
namespace Bone {
class eAnimationSystem;
}

namespace Order {

// "eFsmRequest": starts a named request of the unit's state machine and
// is done once the request is active.
class eFsmRequest : public eSingleOrder
{
public:
    static eFsmRequest* Create(const eTag& request);

    const char* GetName() const override { return "eFsmRequest"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    void DescribeDetails(std::string& text) const override;

    const eTag& GetRequest() const { return m_request; }

private:
    eActor* m_actor = nullptr;
    eTag m_request;
};

class ePlayAnimation : public eSingleOrder
{
public:
    static constexpr int kByStateMachine = 0x10000;

    static ePlayAnimation* Create(const std::string& name, float speed, int flags);

    const char* GetName() const override { return "ePlayAnimation"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    const std::string& GetAnimation() const { return m_name; }
    float GetSpeed() const { return m_speed; }
    int GetFlags() const { return m_flags; }
    bool IsStarted() const { return m_started; }

private:
    eActor* m_actor = nullptr;
    std::string m_name;
    float m_speed = 1.0f;
    int m_flags = 0;
    void ResumeAnimation();

    bool m_started = false;
    bool m_resume = false;
    // The animation's saved position, until a loaded order goes on from it;
    // none while it plays or once it no longer does.
    static constexpr float kNotPlaying = -1.0f;
    float m_resumeAt = kNotPlaying;
};

class ePlayAnimations : public eSingleOrder
{
public:
    static constexpr int kLoop = 0x100;
    static constexpr int kRandom = 0x8000;

    struct eDelay
    {
        float mean = 0.0f;
        float spread = 0.0f;
    };
    struct eDescriptor
    {
        // Words separated by single blanks: an animation ("-" in front
        // plays it backwards) or, made of digits and dots, a pause in seconds.
        std::string names;
        float speed = 1.0f;
        int32_t flags = 0;
        // Seconds of playing after which the list ends at its next entry
        // change; 0 or below: no limit.
        float timeLimit = -1.0f;
        eDelay cycleDelay;
        eDelay delay;
    };
    struct eEntry
    {
        std::string name;
        float key = 0.0f;
        bool reversed = false;
        // A pause word: its seconds, else below 0.
        float pause = -1.0f;
    };

    ePlayAnimations() = default;
    ~ePlayAnimations() noexcept(false) override;
    static ePlayAnimations* Create(const eDescriptor& descriptor);
    const char* GetName() const override { return "ePlayAnimations"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    void DescribeDetails(std::string& text) const override;

    const eDescriptor& GetDescriptor() const { return m_play; }
    const std::vector<eEntry>& GetEntries() const { return m_entries; }
    int GetIndex() const { return m_index; }
    int GetElapsed() const { return m_elapsed; }
    bool IsWaiting() const { return m_waiting == 1; }

private:
    // keyed: each entry takes a sort key from the synchronised generator.
    void BuildEntries(bool keyed);
    bool StartList();
    // False at the end of the list.
    bool AdvanceList();
    void RunCurrentEntry();

    eActor* m_actor = nullptr;
    eDescriptor m_play;
    std::vector<eEntry> m_entries;
    int32_t m_index = 0;
    int32_t m_waiting = 0;
    int32_t m_elapsed = 0;
    bool m_resume = false;
};

// The animation system an entity's animations play in: the skeleton's own,
// else that of the bone file's root under it (where the file's "Animation"
// block puts them); the skeleton's own when neither has any, null without
// a skeleton.
Bone::eAnimationSystem* AnimationsOf(const eEntity* entity);
// The same for a skeleton that no entity holds (a copy of a prototype's).
Bone::eAnimationSystem* AnimationsOf(eSkeleton* skeleton);

// "ePlayAnimation" and "ePlayAnimations" into the order registry.
void RegisterAnimationOrders();

} // namespace Order
