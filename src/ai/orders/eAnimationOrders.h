// The order that plays one named animation on a unit ("ePlayAnimation"):
// it waits while the unit's state machine does not let animations run (its
// "animation" request), plays the animation once and ends when the
// animation has played. With flag 0x10000 a soldier's state machine plays
// it instead (the handler's pending animation) and the order ends as soon
// as the request is active. Released before its end, it stops what it
// started. Main thread.
//
// "ePlayAnimations" plays a descriptor (an animation, its speed, the delays
// before and after it) on the unit's skeleton and ends once the animation
// has played and the delay after it is over; a crewed gun queues it for its
// crew.
#pragma once

#include "core/eTag.h"
#include "units/eOrderSingle.h"

#include <cstdint>
#include <string>

class eActor;
class eEntity;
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
    // The animation's saved position, until a loaded order goes on from it.
    float m_resumeAt = -1.0f;
};

class ePlayAnimations : public eSingleOrder
{
public:
    struct eDescriptor
    {
        eTag animation;
        float speed = 1.0f;
        int32_t delayBefore = 0;
        int32_t delayAfter = 0;
    };
    static ePlayAnimations* Create(const eDescriptor& descriptor);
    const char* GetName() const override { return "ePlayAnimations"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    const eDescriptor& GetDescriptor() const { return m_play; }

private:
    eActor* m_actor = nullptr;
    eDescriptor m_play;
    int32_t m_startAt = 0;
    int32_t m_endAt = 0;
    int m_stage = 0;
    bool m_resume = false;
};

// The animation system an entity's animations play in: the skeleton's own,
// else that of the bone file's root under it (where the file's "Animation"
// block puts them); the skeleton's own when neither has any, null without
// a skeleton.
Bone::eAnimationSystem* AnimationsOf(const eEntity* entity);

// "ePlayAnimation" and "ePlayAnimations" into the order registry.
void RegisterAnimationOrders();

} // namespace Order
