#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "entity/eGameEntityFunctions.h"
#include "entity/eSkeleton.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Animators that write down the commands they get.
std::vector<std::string>& Commands()
{
    static std::vector<std::string> commands;
    return commands;
}

class RecordingAnimator : public Bone::eAnimator
{
public:
    RecordingAnimator(Bone::eAnimation* definition, const std::string& where) : eAnimator(definition), m_where(where) {}
    bool Command(uint32_t flags, float value) override
    {
        // One entry reads place, animation name, flags, value, as in "root fire 1 2.500000";
        // std::to_string prints six decimals.
        Commands().push_back(m_where + " " + m_definition->GetName().Str() + " " + std::to_string(flags) + " " +
                             std::to_string(value));
        return (flags & Bone::ANM_STOP) == 0;
    }
    int Step() override { return Bone::StepRunning; }

private:
    std::string m_where;
};

class RecordingAnimation : public Bone::eAnimation
{
public:
    RecordingAnimation(const char* name, std::string where) : m_where(std::move(where)) { m_name = eTag(name); }
    Bone::eAnimator* CreateAnimator(eBone*) override { return new RecordingAnimator(this, m_where); }

private:
    std::string m_where;
};

} // namespace

TEST(GameEntityFunctions, AniPlayAndAniStopReachTheSkeletonsAnimationSystems)
{
    Commands().clear();
    eRefPtr<eSkeleton> skeleton = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
    eBone* turret = new eBone();
    turret->SetNameTag(eTag("Turret"));
    turret->SetParent(skeleton.Get());
    Bone::eAnimationSystem rootSystem(skeleton.Get()), turretSystem(turret);
    // Both definitions are named "fire", so only the place label tells which bone's system
    // answered.
    rootSystem.AddDefinition(std::make_unique<RecordingAnimation>("fire", "root"));
    turretSystem.AddDefinition(std::make_unique<RecordingAnimation>("fire", "turret"));
    // The bones take the systems as copies of a prototype would.
    skeleton->SetAnimationSystem(rootSystem);
    turret->SetAnimationSystem(turretSystem);

    eFunctionAniPlay play;
    // The capital does not matter: "Fire" finds "fire", as the tag "turret" finds the bone named
    // "Turret".
    play.name = "Fire";
    play.speed = 2.5f;
    Entity::PerformAniPlay(play, *skeleton);
    play.boneName = eTag("turret");
    Entity::PerformAniPlay(play, *skeleton);
    // An unknown bone name leaves no entry and does not fall back to the root: four requests give
    // three lines.
    play.boneName = eTag("missing");
    Entity::PerformAniPlay(play, *skeleton);
    // With no bone name set, the stop reaches the root alone; the turret gets no entry with flags
    // 8.
    eFunctionAniStop stop;
    stop.name = "fire";
    Entity::PerformAniStop(stop, *skeleton);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"root fire 1 2.500000", "turret fire 1 2.500000",
                                                    "root fire 8 1.000000"}));
    Bone::ResetAnimationState();
}
