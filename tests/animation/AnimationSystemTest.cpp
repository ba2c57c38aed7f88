#include "AnimationFixture.h"

#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <memory>

using namespace Bone;

namespace {

// An animation kind whose animators answer from a script: the step codes to
// give in turn (1 once they run out), and whether a start is taken.
struct Script
{
    std::vector<int> codes;
    bool acceptsStart = true;
    std::vector<uint32_t> commands;
    int steps = 0;
};

class ScriptedAnimator : public eAnimator
{
public:
    ScriptedAnimator(eAnimation* definition, Script& script) : eAnimator(definition), m_script(script) {}
    bool Command(uint32_t flags, float) override
    {
        m_script.commands.push_back(flags);
        if (flags & (ANM_START | ANM_RESUME))
            m_playing = m_script.acceptsStart;
        if (flags & ANM_STOP)
            m_playing = false;
        return m_playing;
    }
    int Step() override
    {
        const size_t at = size_t(m_script.steps++);
        const int code = at < m_script.codes.size() ? m_script.codes[at] : StepRunning;
        if (code == StepFinished || code == StepIdle)
            m_playing = false;
        return code;
    }
    bool IsPlaying() const override { return m_playing; }

private:
    Script& m_script;
    bool m_playing = false;
};

class ScriptedAnimation : public eAnimation
{
public:
    ScriptedAnimation(const char* name, Script& script, uint8_t flags = 0) : m_script(script)
    {
        m_name = eTag(name);
        m_flags = flags;
    }
    eAnimator* CreateAnimator(eBone*) override { return new ScriptedAnimator(this, m_script); }

private:
    Script& m_script;
};

class AnimationSystemTest : public AnimationTest
{
protected:
    void Add(const char* name, Script& script, uint8_t flags = 0)
    {
        system.AddDefinition(std::make_unique<ScriptedAnimation>(name, script, flags));
    }
    int Animators() const { return int(system.GetAnimators().size()); }
    static int Listed() { return eQuantable<eAnimationSystem>::LiveCount(); }

    eBone root;
    eAnimationSystem system{&root};
};

} // namespace

TEST_F(AnimationSystemTest, CommandProtocol)
{
    Script walk, refused;
    refused.acceptsStart = false;
    Add("walk", walk);
    Add("refused", refused);
    struct Step
    {
        const char* name;
        uint32_t flags;
        uint32_t listener;
        bool reaches;       // the command reached an animator
        int animators;      // active animators afterwards
        int listed;         // systems in the quant list afterwards
        int heard;          // messages 5 so far
        uint32_t holds;     // the reached animator's listener afterwards
    };
    const Step steps[] = {
        // A stop creates nothing and tells nobody.
        {"walk", ANM_STOP, 9, false, 0, 0, 0, 0},
        // An unknown name is told at once, but only to a listener.
        {"nothing", ANM_START, 7, false, 0, 0, 1, 0},
        {"nothing", ANM_START, 0, false, 0, 0, 1, 0},
        {"walk", ANM_START, 3, true, 1, 1, 1, 3},
        // The same name again: no second animator, the listener replaced silently.
        {"walk", ANM_START | ANM_LOOP, 4, true, 1, 1, 1, 4},
        // Not a start: the listener stays.
        {"walk", ANM_SPEED, 5, true, 1, 1, 1, 4},
        // A refused start is told at once and stays in the list, silent.
        {"refused", ANM_START, 8, true, 2, 1, 2, 0},
        // A stop ends the animation: its listener is told and let go.
        {"walk", ANM_STOP, 0, true, 2, 0, 3, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.flags));
        eAnimator* reached = system.Command(eTag(s.name), s.flags, 1.0f, s.listener);
        EXPECT_EQ(reached != nullptr, s.reaches);
        EXPECT_EQ(Animators(), s.animators);
        EXPECT_EQ(Listed(), s.listed);
        EXPECT_EQ(int(Heard().size()), s.heard);
        if (reached) {
            EXPECT_EQ(reached->GetListener(), s.holds);
        }
    }
    ASSERT_EQ(Heard().size(), 3u);
    EXPECT_EQ(Heard()[0].listener, 7u);
    EXPECT_EQ(Heard()[0].name, "nothing");
    EXPECT_EQ(Heard()[0].root, &root);
    EXPECT_EQ(Heard()[1].listener, 8u);
    EXPECT_EQ(Heard()[1].name, "refused");
    EXPECT_EQ(Heard()[2].listener, 4u);
    EXPECT_EQ(walk.commands.size(), 4u);
}

TEST_F(AnimationSystemTest, QuantsReportEndsAndSweepTheList)
{
    Script once, loop, kept;
    once.codes = {StepRunning, StepFinished};
    loop.codes = {StepLooped, StepLooped, StepRunning};
    kept.codes = {StepFinished};
    Add("once", once);
    Add("loop", loop);
    Add("kept", kept, eAnimation::FlagResume);
    system.Play(eTag("once"), ANM_START, 1.0f, 1);
    system.Play(eTag("loop"), ANM_START | ANM_LOOP, 1.0f, 2);
    system.Play(eTag("kept"), ANM_START, 1.0f, 3);
    RunQuants(1);
    // The resumable one finished: told, but it stays for ANM_RESUME.
    ASSERT_EQ(Heard().size(), 2u);
    EXPECT_EQ(Heard()[0].listener, 2u);
    EXPECT_EQ(Heard()[1].listener, 3u);
    EXPECT_EQ(Animators(), 3);
    RunQuants(1);
    // "once" ended and went; the looping one is told again and plays on.
    ASSERT_EQ(Heard().size(), 4u);
    EXPECT_EQ(Heard()[2].listener, 1u);
    EXPECT_EQ(Heard()[3].listener, 2u);
    EXPECT_EQ(Animators(), 2);
    EXPECT_EQ(system.FindActive(eTag("once")), nullptr);
    EXPECT_NE(system.FindActive(eTag("kept")), nullptr);
    EXPECT_EQ(Listed(), 1);
    system.Stop(eTag("loop"));
    EXPECT_EQ(Listed(), 0);
    ASSERT_EQ(Heard().size(), 5u);
    EXPECT_EQ(Heard()[4].listener, 2u);
    // A stopped system is not stepped.
    RunQuants(3);
    EXPECT_EQ(loop.steps, 2);
    EXPECT_EQ(Heard().size(), 5u);
}

TEST_F(AnimationSystemTest, TheLastStopLeavesTheQuantListAtTheEndOfItsQuant)
{
    Script walk;
    walk.codes = {StepRunning, StepFinished};
    Add("walk", walk);
    system.Play(eTag("walk"), ANM_START, 1.0f, 0);
    RunQuants(1);
    EXPECT_EQ(Listed(), 1);
    EXPECT_TRUE(system.IsQuantRegistered());
    RunQuants(1);
    EXPECT_EQ(Listed(), 0);
    EXPECT_FALSE(system.IsQuantRegistered());
    EXPECT_EQ(Animators(), 0);
}

TEST_F(AnimationSystemTest, AnimatorsStartedByAListenerWaitForTheNextQuant)
{
    Script first, second;
    first.codes = {StepFinished};
    Add("first", first);
    Add("second", second);
    static eAnimationSystem* s_system = nullptr;
    s_system = &system;
    AnimationServices().sendFinished = [](eBone&, uint32_t, const eTag& name) {
        if (name == eTag("first"))
            s_system->Play(eTag("second"), ANM_START, 1.0f, 0);
    };
    system.Play(eTag("first"), ANM_START, 1.0f, 5);
    RunQuants(1);
    EXPECT_EQ(second.steps, 0);
    EXPECT_NE(system.FindActive(eTag("second")), nullptr);
    RunQuants(1);
    EXPECT_EQ(second.steps, 1);
}
