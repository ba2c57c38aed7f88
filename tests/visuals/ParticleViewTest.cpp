// Particle views: the emitter parts read from the view block, the quant list
// that steps the generator while the view is shown, the generator's end,
// a fire going out under water, the synchronised particle count and copies.
#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "render/particles/eParticleManager.h"
#include "render/particles/eParticleSystem.h"
#include "visuals/eParticleView.h"
#include "visuals/eViewFactory.h"
#include "visuals/eViewServices.h"
#include "tests/data/SDLTestFiles.h"
#include "TestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using ParticleSystem::eGenerator;

// The tests write a bone description into an in-memory file, load it, take the particle view out
// of the bone and step the registered views by hand, one quant pass at a time. The fixture keeps
// only the latest bone, so a view reference from Make is good until the next Make. The quant
// period, the registry of stepped views and the trace sink are shared by the whole process, hence
// the resets at both ends of a test.
class ParticleView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IO::Repository::Reset();
        ViewTest::RegisterViews();
        // The numbers expected below rest on this period: a life of 0.1 s is 100 ms, which is five
        // quants of 20 ms.
        eQuantControl::Instance().SetQuantPeriod(20);
        eQuantable<eParticleView>::ResetRegistry();
        XRnd::ResetAll();
    }
    void TearDown() override
    {
        // The bone goes first, so its view leaves while the registry and the view factory still
        // stand.
        bone.Reset();
        eQuantable<eParticleView>::ResetRegistry();
        // The sink is static and would go on writing into a finished test's list.
        eSyncer::SetTraceSink(nullptr);
        ViewTest::ReleaseViews();
        eQuantControl::Instance().Reset();
        IO::Repository::Reset();
    }

    // The particle view of a bone whose description holds the block.
    eParticleView& Make(const std::string& block)
    {
        files.files["/fx.bone"] = "{bone {ParticleView " + block + "}}";
        bone = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/fx.bone"));
        // The cast is unchecked and takes the first view, so a block must describe exactly what
        // the bone's particle view reads. A bone without views fails in at().
        return *static_cast<eParticleView*>(bone->GetViews().at(0).view);
    }

    static void Run(int quants)
    {
        // This is the views' own pass, apart from eQuantControl::RunQuant, so a test decides how
        // many times the shown views are stepped.
        for (int i = 0; i < quants; ++i)
            eParticleView::RunQuantPass();
    }

    SDLTestFiles files;
    eRefPtr<eBone> bone;
};

} // namespace

TEST_F(ParticleView, ReadsItsPartsAndRefusesRepeatsAndAnEarlyOffset)
{
    // Where a value takes two numbers, the first is the centre and the second the spread:
    // {TimeToLive 2 0.5} gives 2 and 0.5.
    eParticleView& view = Make("\"smoke\" {Generator {TimeToLive 2 0.5} {EmissionArea {Radius 3} {Alpha1 90} "
                               "{Speed 40}} {ParticleInit {Speed 20} {Lifetime 1.5 0.5}} {Color 255}} "
                               "{Offset 1 2 3} {Mover {Damping 0.5} {Gravity {Value 2}}} {Visualizer}");
    EXPECT_EQ(view.GetName(), eTag("smoke"));
    EXPECT_EQ(view.GetType(), eView::TypeParticle);
    const eGenerator* generator = view.GetGenerator();
    ASSERT_NE(generator, nullptr);
    // Offset is written in the view's block but stored in the generator, which is why a generator
    // has to come before it.
    EXPECT_EQ(generator->offset, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(generator->timeToLive.centre, 2.0f);
    EXPECT_FLOAT_EQ(generator->timeToLive.spread, 0.5f);
    EXPECT_FLOAT_EQ(generator->radius.centre, 3.0f);
    // Angles are written in degrees and kept in radians: 90 becomes half of pi.
    EXPECT_NEAR(generator->alpha1.centre, 1.5707964f, 1e-6f);
    // Speeds per 20 ms become speeds per ms.
    EXPECT_FLOAT_EQ(generator->emissionSpeed.centre, 2.0f);
    // The two Speed keywords go to different fields by the block they stand in: 40 / 20 = 2 for
    // the emission area, 20 / 20 = 1 for the particles.
    EXPECT_FLOAT_EQ(generator->initialSpeed.centre, 1.0f);
    EXPECT_EQ(generator->colours, std::vector<uint32_t>{255u});
    ASSERT_NE(view.GetMover(), nullptr);
    // Damping 0.5 halves the speed every 20 ms quant.
    EXPECT_NEAR(std::exp(-20.0f / view.GetMover()->dampingTime), 0.5f, 1e-5f);
    // Gravity is divided by the quant twice and its sign is turned: 2 / (20 * 20) = 0.005, kept as
    // -0.005.
    EXPECT_FLOAT_EQ(view.GetMover()->gravity, -0.005f);
    EXPECT_NE(view.GetVisualizer(), nullptr);

    // The two kinds of generator exclude each other, and the message names whichever came second.
    // A lifetime of 1 with spread 2 is refused, while 1.5 with spread 0.5 passes above. Lifetime
    // is no keyword of EmissionArea, and Vector wants three numbers.
    const struct
    {
        const char* block;
        const char* error;
    } refused[] = {
        {"{Offset 1 2 3} {Generator}", "Generator must be defined before 'offset'"},
        {"{EntityGenerator} {Generator}", "Multiply definition of generator"},
        {"{Generator} {EntityGenerator}", "Multiply definition of entity generator"},
        {"{Mover} {Mover}", "Multiply definition of mover"},
        {"{Visualizer} {Visualizer}", "Multiply definition of visualizer"},
        {"{Generator {ParticleInit {Lifetime 1 2}}}", "Incorrect particle init lifetime"},
        {"{Generator {EmissionArea {DistributionLaw cone}}}", "unexpected token"},
        {"{Generator {EmissionArea {Lifetime 1}}}", "unexpected token"},
        {"{Mover {Gravity {Vector 1}}}", "unexpected token"},
    };
    for (const auto& c : refused)
        EXPECT_FATAL(Make(c.block), c.error);
}

// A part whose own block is broken goes with the error: loading such a view
// again and again leaves the heap as it was (a kept part would add at least
// its own size each time).
TEST_F(ParticleView, APartBrokenInItsBlockIsFreedWithTheError)
{
    const struct
    {
        const char* block;
        size_t size;
    } broken[] = {
        {"{Generator {EmissionArea {Lifetime 1}}}", sizeof(ParticleSystem::eGenerator)},
        {"{EntityGenerator {ParticleInit {Lifetime 1 2}}}", sizeof(ParticleSystem::eEntityGenerator)},
        {"{Mover {Gravity {Vector 1}}}", sizeof(ParticleSystem::eMover)},
        {"{Visualizer {Stage Initial {{Flags Sideways}}}}", sizeof(ParticleSystem::eVisualizer)},
    };
    constexpr int kLoads = 64;
    for (const auto& c : broken) {
        // One load before measuring, so that whatever is allocated only the first time does not
        // count as kept.
        EXPECT_FATAL(Make(c.block), "");
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < kLoads; ++i)
            EXPECT_FATAL(Make(c.block), "");
        const size_t after = mallinfo2().uordblks;
        // The bound is half a part for each load. For a part of 100 bytes, 64 loads may add less
        // than 3200 bytes, while keeping every part would add 6400. The subtraction in the message
        // is evaluated only on failure, when after is the larger, so it cannot wrap.
        EXPECT_LT(after, before + kLoads * c.size / 2) << c.block << ": " << (after - before) / kLoads
                                                       << " bytes kept a load";
    }
}

TEST_F(ParticleView, KeywordsOfAnInnerBlockMetAtTheTopAreSkippedWithTheirArguments)
{
    // TotalParticles stands behind four misplaced keywords and must still be read, which shows
    // that skipping consumes exactly the arguments, be it one number or two. Damping does the same
    // for the mover, behind Terrain, which has none.
    eParticleView& view = Make("{Generator {Radius 3} {Speed 5} {Psi 30} {Lifetime 2 1} {TotalParticles 5} "
                               "{EmissionArea {DistributionLaw \"Sphere\"}}} "
                               "{Mover {Restitution 0.5} {Vector 1 2 3} {Value 3} {Terrain} {Damping 0.5}}");
    const eGenerator& generator = *view.GetGenerator();
    EXPECT_FLOAT_EQ(generator.totalParticles.centre, 5.0f);
    EXPECT_FLOAT_EQ(generator.radius.centre, 1.0f);
    // The untouched default. Had {Speed 5} been taken, this would be 5 / 20 = 0.25.
    EXPECT_FLOAT_EQ(generator.emissionSpeed.centre, -0.05f);
    EXPECT_EQ(generator.flags, 0u);
    EXPECT_FLOAT_EQ(generator.lifetime.centre, 0.0f);
    EXPECT_EQ(generator.law, eGenerator::LawSphere);
    const ParticleSystem::eMover& mover = *view.GetMover();
    EXPECT_FLOAT_EQ(mover.restitution, 1.0f);
    EXPECT_FLOAT_EQ(mover.gravity, 0.0f);
    EXPECT_EQ(mover.flags, 0);
    EXPECT_NEAR(std::exp(-20.0f / mover.dampingTime), 0.5f, 1e-5f);
}

TEST_F(ParticleView, IsSteppedWhileShownAndLeavesTheListWhenItsGeneratorEnds)
{
    // 0.1 s of life: five quants of 20 ms.
    eParticleView& view = Make("{Generator {TimeToLive 0.1}}");
    Run(3);
    EXPECT_FALSE(view.IsQuantRegistered()) << "attached, not yet running";

    // Showing is what starts the run: it registers the view, sets the running flag and fills
    // remainingLife from TimeToLive, in ms.
    view.SetShown(eView::RequestShow);
    EXPECT_TRUE(view.IsQuantRegistered());
    EXPECT_TRUE(view.HasFlag(eParticleView::FlagRunning));
    EXPECT_EQ(view.GetGenerator()->remainingLife, 100);
    // 100 - 4 * 20 leaves 20, so the generator must still be there. The fifth quant uses up the
    // rest, and the same pass drops the generator and takes the view off the list.
    Run(4);
    ASSERT_NE(view.GetGenerator(), nullptr);
    EXPECT_EQ(view.GetGenerator()->remainingLife, 20);
    Run(1);
    EXPECT_EQ(view.GetGenerator(), nullptr);
    EXPECT_TRUE(view.HasFlag(eParticleView::FlagExhausted));
    EXPECT_FALSE(view.HasFlag(eParticleView::FlagRunning));
    EXPECT_FALSE(view.IsQuantRegistered());
    EXPECT_EQ(eQuantable<eParticleView>::LiveCount(), 0);

    // Showing an exhausted view again brings no generator back: it is never stepped.
    view.SetShown(eView::RequestShow);
    Run(3);
    EXPECT_TRUE(view.HasFlag(eParticleView::FlagExhausted));
    EXPECT_EQ(view.GetGenerator(), nullptr);
}

TEST_F(ParticleView, HiddenKeepsItsPlaceWithoutSteppingAndShowingRestartsTheRun)
{
    eParticleView& view = Make("{Generator {TimeToLive 1}}");
    view.SetShown(eView::RequestShow);
    // 1000 - 10 * 20 = 800.
    Run(10);
    EXPECT_EQ(view.GetGenerator()->remainingLife, 800);
    view.SetShown(eView::RequestHide);
    Run(10);
    // A hidden view stays registered and the pass goes by it, so its life stands still at 800.
    // Showing it then starts again from the full 1000 and does not resume.
    EXPECT_TRUE(view.IsQuantRegistered());
    EXPECT_EQ(view.GetGenerator()->remainingLife, 800);
    view.SetShown(eView::RequestShow);
    EXPECT_EQ(view.GetGenerator()->remainingLife, 1000);

    // Hide with restart lets the generator go: exhausted at the next quant.
    view.SetShown(eView::RequestHide | eView::RequestRestart);
    // The generator goes at once, inside SetShown, but the view leaves the list only in the next
    // pass.
    EXPECT_EQ(view.GetGenerator(), nullptr);
    Run(1);
    EXPECT_FALSE(view.IsQuantRegistered());
}

TEST_F(ParticleView, WithoutTimeToLiveItRunsForAsLongAsItIsShown)
{
    eParticleView& view = Make("{Generator {ParticlesInBlock 4}}");
    view.SetShown(eView::RequestShow);
    EXPECT_EQ(view.GetGenerator()->block, 4);
    // 500 quants are 10 s, with no life to run down.
    Run(500);
    EXPECT_NE(view.GetGenerator(), nullptr);
    EXPECT_TRUE(view.IsQuantRegistered());
    // An entity generator with nothing to spawn is done at its first quant.
    eParticleView& entities = Make("{EntityGenerator}");
    entities.SetShown(eView::RequestShow);
    Run(1);
    EXPECT_EQ(entities.GetGenerator(), nullptr);
}

TEST_F(ParticleView, AFireGoesOutWhenItsBoneIsUnderWater)
{
    static float waterLevel = -100.0f;
    // The level is static so that the lambda can read it without a capture, and the test can raise
    // it later. For a point at height 0, level -100 gives 0 < -101, dry, and level 5 gives 0 < 4,
    // under water.
    Visuals::ViewServices().isUnderWater = [](const Vector3& point) { return point.z < waterLevel - 1.0f; };
    eParticleView& fire = Make("{Fire} {Generator}");
    ASSERT_TRUE(fire.HasFlag(eView::FlagFire));
    // Fire views show only at night: the night query answers.
    Views::SetNightQuery([] { return true; });
    fire.SetShown(eView::RequestShow);
    Run(3);
    EXPECT_NE(fire.GetGenerator(), nullptr);
    waterLevel = 5.0f;
    Run(1);
    EXPECT_EQ(fire.GetGenerator(), nullptr);
    EXPECT_FALSE(fire.IsQuantRegistered());

    // A smoke view under the same water goes on.
    waterLevel = 5.0f;
    eParticleView& smoke = Make("{Generator}");
    smoke.SetShown(eView::RequestShow);
    Run(3);
    EXPECT_NE(smoke.GetGenerator(), nullptr);
    // The query is global and would otherwise answer in later tests too.
    Views::SetNightQuery(nullptr);
}

TEST_F(ParticleView, WritesTheParticleCountIntoTheSynchronisedStateAndItsTrace)
{
    static std::vector<std::string> lines;
    lines.clear();
    eParticleView& view = Make("{Generator}");
    eSyncer written;
    view.WriteSyncState(written);
    eSyncer expected;
    const int32_t zero = 0;
    // The state is the count alone, as four bytes. Four zero bytes still change the checksum, so a
    // count of 0 differs from writing nothing.
    expected.Add(&zero, 4);
    EXPECT_EQ(written.GetCrc(), expected.GetCrc());
    EXPECT_NE(written.GetCrc(), eSyncer().GetCrc());

    eSyncer::SetTraceSink([](const std::string& line) { lines.push_back(line); });
    eSyncer traced;
    view.WriteSyncState(traced);
    ASSERT_EQ(lines.size(), 1u);
    // rfind from position 0 matches only at the start of the line, so this checks the prefix.
    EXPECT_EQ(lines[0].rfind("eParticleView(", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(") generator->ParticleCount() = 0\r\n"), std::string::npos) << lines[0];

    // Without a generator nothing is written.
    view.SetShown(eView::RequestHide | eView::RequestRestart);
    eSyncer empty;
    view.WriteSyncState(empty);
    EXPECT_EQ(empty.GetCrc(), eSyncer().GetCrc());
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(ParticleView, CopiesOwnTheirGeneratorAndShareMoverAndVisualizer)
{
    eParticleView& source = Make("{Generator {TimeToLive 3} {ParticlesInBlock 7}} {Offset 0 0 4} {Mover} {Visualizer}");
    // CreateEmpty hands its reference to the caller, and Adopt takes it over without adding one.
    eRefPtr<eParticleView> copy = eRefPtr<eParticleView>::Adopt(static_cast<eParticleView*>(source.CreateEmpty()));
    copy->CopyFrom(source, eResource::AcquireCopy);
    ASSERT_NE(copy->GetGenerator(), nullptr);
    // The generator holds the remaining life of a run, so two views on one generator would use up
    // each other's time.
    EXPECT_NE(copy->GetGenerator(), source.GetGenerator());
    EXPECT_FLOAT_EQ(copy->GetGenerator()->timeToLive.centre, 3.0f);
    EXPECT_EQ(copy->GetGenerator()->offset, Vector3(0, 0, 4));
    EXPECT_EQ(copy->GetMover(), source.GetMover());
    EXPECT_EQ(copy->GetVisualizer(), source.GetVisualizer());

    // Each runs on its own.
    copy->SetShown(eView::RequestShow);
    Run(5);
    // 3000 - 5 * 20 = 2900. The source was never shown, so its life was never filled and reads 0.
    EXPECT_EQ(copy->GetGenerator()->remainingLife, 2900);
    EXPECT_EQ(source.GetGenerator()->remainingLife, 0);
}

TEST_F(ParticleView, TheParticleManagersUpdateStepsEveryRegisteredViewOnce)
{
    eParticleView& view = Make("{Generator {TimeToLive 1}}");
    view.SetShown(eView::RequestShow);
    // The quant's event alone steps nothing: the views' pass is the manager's.
    eQuantControl::Instance().RunQuant();
    EXPECT_EQ(view.GetGenerator()->remainingLife, 1000);
    files.files["/set/fxmanager.set"] = "{fxmanager}";
    {
        // The inner block ends the manager while the view is still alive, so the view's leaving
        // the list can be seen afterwards.
        eRefPtr<ParticleSystem::eParticleManager> manager =
            eRefPtr<ParticleSystem::eParticleManager>::Adopt(new ParticleSystem::eParticleManager());
        for (int i = 0; i < 3; ++i)
            manager->Update();
        ASSERT_NE(view.GetGenerator(), nullptr);
        // Three updates take 3 * 20 ms off 1000. A view stepped twice in an update would stand at
        // 880.
        EXPECT_EQ(view.GetGenerator()->remainingLife, 940);
    }
    // The manager's end empties the views' tables.
    EXPECT_FALSE(view.IsQuantRegistered());
}
