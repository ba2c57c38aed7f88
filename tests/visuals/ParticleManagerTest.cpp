// The particle manager on the recording device: the named effects of
// fxmanager.set with their groups' limits, eviction at 40,000 particles,
// the "ParticleManager" block round trip, emission in blocks, the mover's
// damping, bounces, Once and water, KillParticle lifetimes, the entity
// generator's guarded passes and a synchronised count that repeats.
#include "MeshTestSupport.h"
#include "ViewTestSupport.h"

#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "render/eCamera.h"
#include "render/particles/eParticleBatch.h"
#include "render/particles/eParticleManager.h"
#include "render/particles/eParticleServices.h"
#include "render/particles/eParticleSystem.h"
#include "render/eRenderOptionSteps.h"
#include "render/eRenderOptions.h"
#include "render/sprites/eSprite.h"
#include "visuals/eParticleView.h"
#include "tests/data/SDLTestFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace ParticleSystem;

namespace {

// Drives the particle manager quant by quant and checks its particle list, groups, batches and
// random draws. A test defines effect skeletons, calls Start to write fxmanager.set and build a
// manager from it, places effects or shows emitters, and then steps time with Quants. Definitions
// must come before Start, because the constructor already resolves the effects' names. The
// services are captureless functions, so what they need is reached through statics such as this
// pointer to the fixture's map. Services, game time and random streams are global and are reset
// around each test.
std::map<std::string, eRefPtr<eBone>>* g_prototypes = nullptr;

// Answers the manager's question for an effect's skeleton by an exact match in the fixture's map.
// It returns null for an undefined name, which the manager turns into a fatal error, and the map
// keeps its own reference to what it hands out. g_prototypes must be set before this is called.
eBone* EffectSkeleton(const std::string& name)
{
    auto found = g_prototypes->find(name);
    return found == g_prototypes->end() ? nullptr : found->second.Get();
}

class ParticleManagerTest : public MeshTest::eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        ViewTest::RegisterViews();
        eQuantControl::Instance().SetQuantPeriod(20);
        eQuantControl::Instance().SetGameTime(0);
        eQuantable<eParticleView>::ResetRegistry();
        // Puts the random streams back at their start, so a test's draws do not depend on the
        // tests run before it.
        XRnd::ResetAll();
        PutTexture("/t/dot");
        PutTexture("/t/spark", 0xFFFF0000u);
        g_prototypes = &prototypes;
        Services().effectSkeleton = &EffectSkeleton;
    }
    void TearDown() override
    {
        // The manager goes first, then the emitters' trees, then the effect definitions its
        // entries were made from.
        manager.Reset();
        bones.clear();
        prototypes.clear();
        // The map is a member and ends with the fixture, so the pointer must not outlive it.
        g_prototypes = nullptr;
        eQuantable<eParticleView>::ResetRegistry();
        // Drops the callbacks a test has put in, which would otherwise answer in the next one.
        Services() = eParticleServices();
        ViewTest::ReleaseViews();
        eQuantControl::Instance().Reset();
        eMeshFixture::TearDown();
    }

    // An effect definition: a bone tree whose sprite view holds the block.
    void Define(const std::string& name, const std::string& spriteView)
    {
        // The effect's name has no extension; only the file it is loaded from has ".bone".
        files.files[name + ".bone"] = "{bone {SpriteView " + spriteView + "}}";
        prototypes[name] = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile(name + ".bone"));
    }
    // Writes the groups into fxmanager.set and builds a manager from it, replacing the previous
    // one with all its particles. Calling it twice in a test is how a saved block is loaded into
    // an empty manager. Errors in the groups surface here, from the constructor.
    eParticleManager& Start(const std::string& groups)
    {
        files.files["/set/fxmanager.set"] = "{fxmanager " + groups + "}";
        manager = eRefPtr<eParticleManager>::Adopt(new eParticleManager());
        return *manager;
    }
    static Matrix34 At(float x, float y, float z, float angle = 0.0f)
    {
        Matrix34 m = Matrix34::Identity;
        Matrix34::SetRotationZ(m, angle);
        // The place is set after the rotation has been written into the matrix, so it stands
        // whatever that call does to the rest.
        m.T = {x, y, z};
        return m;
    }
    // Advances the game by n quants of 20 ms, updating the manager after each step; Quants(10) is
    // 200 ms. It suits only a quant period of 20.
    void Quants(int n)
    {
        for (int i = 0; i < n; ++i) {
            eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 20);
            manager->Update();
        }
    }
    // The placed effects as the scene writes them into its block.
    std::string Saved() const
    {
        IO::eMemoryStream stream;
        {
            // The writer is closed and gone before the stream's bytes are read, so nothing it
            // still held back can be missing from the text.
            eSDLWriter writer(stream);
            manager->SaveEffects(writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    // The records of a "ParticleManager" block holding the text, not yet placed.
    void Load(const std::string& text)
    {
        files.files["/saved"] = "{ParticleManager " + text + "}";
        eSDLReader reader("/saved");
        // LoadEffects expects the reader to be past the opening brace and the block's name, and
        // leaves the closing brace to the caller.
        reader.ReadBlockStart();
        reader.ReadIdentifier();
        manager->LoadEffects(reader);
        reader.ReadBlockEnd();
    }
    // Counts only the placed named effects, leaving out the particles added one by one.
    int Effects() const
    {
        int n = 0;
        for (const Particle* p = manager->Newest(); p; p = p->next)
            n += p->Kind() == Particle::KindEffect;
        return n;
    }
    // Loads a bone with one particle view and returns that view, which stays valid while bones
    // holds its tree. Nothing is emitted until it is shown.
    eParticleView& Emitter(const std::string& block)
    {
        files.files["/e" + std::to_string(bones.size()) + ".bone"] = "{bone {ParticleView " + block + "}}";
        // The argument is evaluated before the vector grows, so the number is still the one the
        // file was filed under above.
        bones.push_back(eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/e" + std::to_string(bones.size()) + ".bone")));
        return *static_cast<eParticleView*>(bones.back()->GetViews().at(0).view);
    }

    SDLTestFiles files;
    // Owns the effect skeletons; the service finds them here through g_prototypes.
    std::map<std::string, eRefPtr<eBone>> prototypes;
    // Owns the emitters' trees, and with them the views and sprites the tests hold plain pointers
    // to.
    std::vector<eRefPtr<eBone>> bones;
    eRefPtr<eParticleManager> manager;
};

// The least an owner of particles needs. The services cast every SoftLinkable back to this type,
// so a test that installs them may pass no other kind of owner. Being SoftLinkable lets a particle
// notice that its owner has gone.
struct eTestActor : SoftLinkable
{
    uint16_t id = 0;
    bool seen = true;
};

// A camera on the origin from 20 units away, current while it lives.
struct eCameraOnOrigin
{
    // Sets up the shared perspective camera for tests that call Draw, looking from y -20 along +y,
    // so anything with a smaller y lies behind it.
    eCameraOnOrigin()
    {
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(64, 64);
        camera.SetFov(0.8f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(1000);
        camera.LookAt({0, -20, 0}, {0, 0, 0}, 0, true);
        Render::CurrentCamera = &camera;
    }
    ~eCameraOnOrigin() { Render::CurrentCamera = nullptr; }
};

} // namespace

TEST_F(ParticleManagerTest, BrokenEffectFilesAreFatalNamingFileAndLine)
{
    Define("/fx/dust", "{Sprite \"/t/dot\"}");
    files.files["/fx/bare.bone"] = "{bone}";
    // Define writes a sprite view into each skeleton, so the one without a view has to be entered
    // by hand.
    prototypes["/fx/bare"] = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/fx/bare.bone"));
    const struct
    {
        const char* groups;
        const char* error;
    } cases[] = {
        {"{Group {FX \"/fx/none\"}}", "Can't load entity '/fx/none'"},
        {"{Group {FX \"/FX/Bare\"}}", "Entity '/fx/bare' has no sprite view"},
        {"{Group {FX \"/fx/dust\"} {Entity 3}}", "unexpected token"},
        {"{Group {FX \"/fx/dust\"} {7}}", "unexpected token"},
    };
    for (const auto& c : cases) {
        // The same groups are started twice because each check looks for one text: first the
        // message, then the file it is reported in. The mixed case of "/FX/Bare" comes back in
        // lower case, so names in the file are lowered before the lookup.
        EXPECT_FATAL(Start(c.groups), c.error);
        EXPECT_FATAL(Start(c.groups), "/set/fxmanager.set");
    }
}

TEST_F(ParticleManagerTest, AnUnknownNameWarnsAndPlacesNothing)
{
    Define("/fx/dust", "{Sprite \"/t/dot\"}");
    Start("{Group {FX \"/fx/dust\"}}");
    TestSupport::LogCapture log;
    // NoBatch is the answer for an effect that could not be placed.
    EXPECT_EQ(manager->Add(nullptr, "/fx/smoke", At(0, 0, 0), false, true), int32_t(Particle::NoBatch));
    EXPECT_TRUE(log.Contains("Entity \"/fx/smoke\" must be defined in fxmanager.set before add", 2));
    EXPECT_EQ(manager->LiveCount(), 0);
    // The name is looked up as passed.
    manager->Add(nullptr, "/FX/dust", At(0, 0, 0), false, true);
    // Unlike the names read from fxmanager.set, the one given to Add is not lowered, so "/FX/dust"
    // is unknown here.
    EXPECT_EQ(manager->LiveCount(), 0);
    manager->Add(nullptr, "/fx/dust", At(0, 0, 0), false, true);
    EXPECT_EQ(manager->LiveCount(), 1);
}

TEST_F(ParticleManagerTest, GroupsKeepTheirCountAndTimeAndReleasedEffectsPlayOnceMore)
{
    // A 0.2 s animation: a released effect lives that much longer.
    Define("/fx/mark", "{Sprite \"/t/dot\" {timer {duration 0.2}}}");
    Define("/fx/burn", "{Sprite \"/t/spark\" {timer {duration 0.2}}}");
    Define("/fx/crater", "{Sprite \"/t/dot\"}");
    Start("{Group {FX \"/fx/mark\"} {CountLimit 3}} {Group {FX \"/fx/burn\"} {TimeLimit 2}} {Group {FX \"/fx/crater\"}}");
    ASSERT_EQ(manager->Groups().size(), 3u);
    // Limits are written in seconds and kept in milliseconds.
    EXPECT_EQ(manager->Groups()[1].timeLimit, 2000);

    for (int i = 0; i < 4; ++i)
        manager->Add(nullptr, "/fx/mark", At(float(i), 0, 0), false, true);
    // The fourth mark exceeds the limit of 3, so the oldest leaves the group at once, yet it stays
    // alive for its last 200 ms. That is why the group counts 3 and the manager 4.
    EXPECT_EQ(manager->Groups()[0].count, 3);
    EXPECT_EQ(manager->LiveCount(), 4);
    const Particle* oldest = manager->Newest();
    // The list runs from newest to oldest, so the oldest is its last element.
    while (oldest->next)
        oldest = oldest->next;
    EXPECT_FALSE(oldest->Has(Particle::FlagGrouped));
    EXPECT_EQ(oldest->lifetime, 200);
    // Nine quants are 180 ms of the 200; the tenth ends the particle.
    Quants(9);
    EXPECT_EQ(manager->LiveCount(), 4);
    Quants(1);
    EXPECT_EQ(manager->LiveCount(), 3) << "the oldest went after its animation";
    for (const Particle* p = manager->Newest(); p; p = p->next)
        EXPECT_NE(p->position.x, 0.0f);

    // TimeLimit 2: two seconds, then the animation once more.
    manager->Add(nullptr, "/fx/burn", At(0, 5, 0), false, true);
    // Without either limit: for good.
    manager->Add(nullptr, "/fx/crater", At(0, 9, 0), false, true);
    // The crater was added last, so it is the newest. With no limit on its group it gets the
    // lifetime that is never counted down to an end.
    EXPECT_EQ(manager->Newest()->lifetime, Particle::kForever);
    Quants(100);
    // After 2000 ms the burn has left its group but is still playing its 200 ms: three marks, the
    // burn and the crater make 5.
    EXPECT_EQ(manager->LiveCount(), 5);
    EXPECT_EQ(manager->Groups()[1].count, 0);
    Quants(10);
    EXPECT_EQ(manager->LiveCount(), 4);
    // A hundred seconds more change nothing: a count limit alone does not age the marks, and the
    // crater has no limit.
    Quants(5000);
    EXPECT_EQ(manager->LiveCount(), 4);
}

TEST_F(ParticleManagerTest, TheBlockRoundTripPlacesTheSavedEffectsAgain)
{
    Define("/fx/crater", "{Sprite \"/t/dot\"}");
    Define("/fx/flag", "{Sprite \"/t/spark\"}");
    Start("{Group {FX \"/fx/crater\"} {FX \"/fx/flag\"}}");
    manager->Add(nullptr, "/fx/crater", At(1, 2, 3), false, true);
    manager->Add(nullptr, "/fx/flag", At(4, 5, 6, 0.5f), false, false);
    manager->Add(nullptr, "/fx/crater", At(7, 8, 9, 0.000001f), false, true);

    // Three effects cover the forms of a record: plain, with an angle and invisible, and with an
    // angle too small to be worth writing.
    const std::string text = Saved();
    // Newest first; a tiny angle is not written, an invisible effect says so.
    EXPECT_LT(text.find("{Entity \"/fx/crater\" {Position 7 8 9}}"), text.find("/fx/flag")) << text;
    EXPECT_NE(text.find("{Entity \"/fx/flag\" {Position 4 5 6}{Angle 0.5}{Invisible}}"), std::string::npos)
        << text;

    // A new manager with the same groups, so whatever is found later came from the text and not
    // from the first placing.
    Start("{Group {FX \"/fx/crater\"} {FX \"/fx/flag\"}}");
    Load(text);
    EXPECT_EQ(manager->LiveCount(), 0);
    // Reading only queues the records; no particle exists until PlaceLoadedEffects. In between,
    // the owners can be recreated and looked up.
    EXPECT_EQ(manager->PendingEffects(), 3u);
    manager->PlaceLoadedEffects();
    EXPECT_EQ(manager->PendingEffects(), 0u);
    ASSERT_EQ(manager->LiveCount(), 3);
    // Placed oldest first, so the list stands as it was saved.
    const Particle* p = manager->Newest();
    // The saved list begins with the newest, and Add puts each new effect at the head, so placing
    // has to run backwards through the records to give the same order.
    EXPECT_EQ(p->position, Vector3(7, 8, 9));
    p = p->next;
    EXPECT_EQ(p->position, Vector3(4, 5, 6));
    EXPECT_NEAR(p->angle, 0.5f, 1e-6f);
    EXPECT_FALSE(p->Has(Particle::FlagVisible));
    // For a named effect spriteIndex is the index of its entry in the manager, not a sprite within
    // a view.
    EXPECT_EQ(manager->Entries()[size_t(p->spriteIndex)]->name, "/fx/flag");

    const struct
    {
        const char* block;
        const char* error;
    } bad[] = {
        {"{ParticleManager {Entity \"/fx/flag\" {Colour 3}}}", "unexpected token"},
        {"{ParticleManager {Owner 3}}", "unexpected token"},
        {"{ParticleManager {Entity \"/fx/flag\" {Owner 65536}}}", "Integer out of range: 65536 (from 0 to 65535)"},
        // Not its low bits, past 16 or past 32.
        {"{ParticleManager {Entity \"/fx/flag\" {Owner 0x100000005}}}",
         "Integer out of range: 4294967301 (from 0 to 65535)"},
        {"{ParticleManager {Entity \"/fx/flag\" {Owner -1}}}", "Integer out of range: -1 (from 0 to 65535)"},
    };
    for (const auto& c : bad) {
        files.files["/bad"] = c.block;
        // Each attempt has its own reader, since the fatal error leaves it in the middle of a
        // block. 0x100000005 is 4294967296 + 5: cut to 16 or 32 bits it would pass as owner 5, so
        // the range has to be checked on the whole number.
        EXPECT_FATAL(([&] {
                         eSDLReader reader("/bad");
                         reader.ReadBlockStart();
                         reader.ReadIdentifier();
                         manager->LoadEffects(reader);
                     }()),
                     c.error);
    }
}

TEST_F(ParticleManagerTest, ALoadedGroupKeepsItsMembersAgesOwnersAndFog)
{
    // Static, because the service callbacks below are plain functions and cannot capture locals.
    static eTestActor* before = nullptr;
    static eTestActor* after = nullptr;
    eTestActor owner, recreated;
    owner.id = 12;
    recreated.id = 30;
    before = &owner;
    after = &recreated;
    Services().actorId = [](SoftLinkable& actor) { return static_cast<eTestActor&>(actor).id; };
    Services().fogActive = [] { return true; };
    // Stands for a load in which actors get new ids: the saved owner 12 is now actor 30, and only
    // 30 can be found.
    Services().remapActorId = [](uint16_t id) { return uint16_t(id == 12 ? 30 : id); };
    Services().findActorById = [](uint16_t id) -> SoftLinkable* { return id == 30 ? after : nullptr; };
    // The animation lasts 0.02 s, one quant, so a released mark is gone almost at once.
    Define("/fx/mark", "{Sprite \"/t/dot\" {timer {duration 0.02}}}");
    const char* groups = "{Group {FX \"/fx/mark\"} {CountLimit 3}}";
    Start(groups);
    manager->Add(nullptr, "/fx/mark", At(1, 0, 0), false, true);
    manager->Add(before, "/fx/mark", At(2, 0, 0), true, true);
    manager->Add(nullptr, "/fx/mark", At(3, 0, 0), false, true);

    const std::string text = Saved();
    // The id written is the one from the time of saving; it is translated only when the effects
    // are placed.
    EXPECT_NE(text.find("{Entity \"/fx/mark\" {Owner 12}{Position 2 0 0}{Fogable}}"), std::string::npos) << text;
    Start(groups);
    Load(text);
    manager->PlaceLoadedEffects();
    ASSERT_EQ(manager->Groups()[0].count, 3);
    // The group's own order, oldest to newest, must survive as well, because it decides which mark
    // is released next.
    EXPECT_EQ(manager->Groups()[0].oldest->position.x, 1.0f);
    EXPECT_EQ(manager->Groups()[0].newest->position.x, 3.0f);
    // The second oldest is the mark at x 2, the one with an owner.
    const Particle& owned = *manager->Groups()[0].oldest->nextInGroup;
    EXPECT_EQ(owned.ownerId, 30);
    EXPECT_TRUE(owned.Has(Particle::FlagFogDependent));
    // A fourth mark releases the oldest one as it was before the save.
    manager->Add(nullptr, "/fx/mark", At(4, 0, 0), false, true);
    // The limit of 3 is reached again, so the mark at x 1 leaves the group and the one at x 2
    // becomes its oldest. If loading had turned the order round, the mark at x 3 would have gone
    // instead.
    EXPECT_EQ(manager->Groups()[0].oldest->position.x, 2.0f);
    Quants(2);
    EXPECT_EQ(manager->LiveCount(), 3);
    for (const Particle* p = manager->Newest(); p; p = p->next)
        EXPECT_NE(p->position.x, 1.0f);
}

TEST_F(ParticleManagerTest, The40001stParticleFreesTheNewest)
{
    Start("");
    // The position holds each particle's number, which tells below which one was removed. The
    // lifetimes start at 1000 ms, so none of them ends during the test.
    for (int i = 0; i < eParticleManager::kMaxParticles; ++i)
        manager->AddParticle(nullptr, {}, 1000 + i, Vector3(float(i), 0, 0), Vector3::Zero, 0, false, true);
    EXPECT_EQ(manager->LiveCount(), 40000);
    manager->AddParticle(nullptr, {}, 7, Vector3(-1, 0, 0), Vector3::Zero, 0, false, true);
    EXPECT_EQ(manager->LiveCount(), 40000);
    EXPECT_EQ(manager->Newest()->lifetime, 7);
    // Number 39999 was the newest and was freed for the new one, so 39998 now follows it. The
    // oldest, number 0, is untouched.
    EXPECT_EQ(manager->Newest()->next->position.x, 39998.0f) << "the newest before it gave way";
    const Particle* oldest = manager->Newest();
    while (oldest->next)
        oldest = oldest->next;
    EXPECT_EQ(oldest->position.x, 0.0f);
    // The record freed last is the one taken next.
    Particle* freed = manager->Newest();
    // With 1 ms left it dies in the next quant, and it is the only one to do so, which makes its
    // record the last one freed.
    freed->lifetime = 1;
    Quants(1);
    manager->AddParticle(nullptr, {}, 9, Vector3(-2, 0, 0), Vector3::Zero, 0, false, true);
    // Compares addresses: the same record is handed out again, so a pointer kept to a dead
    // particle may come to show a new one.
    EXPECT_EQ(manager->Newest(), freed);
}

TEST_F(ParticleManagerTest, AtTheLimitANewestGroupMemberGivesWayToItsGroupsOldest)
{
    Define("/fx/mark", "{Sprite \"/t/dot\"}");
    Start("{Group {FX \"/fx/mark\"} {CountLimit 5}}");
    manager->Add(nullptr, "/fx/mark", At(-1, 0, 0), false, true);
    // Two fewer than the maximum leaves room for one mark before and one after them, so the newest
    // particle of a full manager is a member of a group. The count limit of 5 plays no part.
    for (int i = 0; i < eParticleManager::kMaxParticles - 2; ++i)
        manager->AddParticle(nullptr, {}, 1000, Vector3(float(i), 0, 0), Vector3::Zero, 0, false, true);
    manager->Add(nullptr, "/fx/mark", At(-2, 0, 0), false, true);
    ASSERT_EQ(manager->LiveCount(), 40000);
    ASSERT_EQ(manager->Groups()[0].count, 2);
    manager->AddParticle(nullptr, {}, 7, Vector3(-3, 0, 0), Vector3::Zero, 0, false, true);
    EXPECT_EQ(manager->LiveCount(), 40000);
    // One of the two marks went, the one at x -1, though it was the oldest particle of the whole
    // list.
    EXPECT_EQ(manager->Groups()[0].count, 1);
    const Particle* newest = manager->Newest();
    EXPECT_EQ(newest->position.x, -3.0f);
    EXPECT_EQ(newest->next->position.x, -2.0f) << "the newest stayed";
    // The group's links are mended too: the remaining mark is now its oldest.
    EXPECT_EQ(manager->Groups()[0].oldest, newest->next);
    EXPECT_EQ(Effects(), 1) << "its group's oldest went instead";
}

TEST_F(ParticleManagerTest, BatchIndicesEndAt254AndAFurtherKeyWarnsOnce)
{
    Start("");
    // The emitter is only a source for a sprite; it is never shown, so no batch comes from it.
    eSprite* sprite = Emitter("{Visualizer {Stage {{Sprite \"/t/dot\"}}}}").GetVisualizer()->entries.at(0).sprite;
    // Batch 0 is the point batch; one layer a batch for the other 254.
    for (int32_t layer = 0; layer < 254; ++layer)
        EXPECT_EQ(manager->FindOrCreateBatch({sprite, 1, layer}), layer + 1);
    EXPECT_EQ(manager->Batches().size(), 255u);
    TestSupport::LogCapture log;
    EXPECT_EQ(manager->FindOrCreateBatch({sprite, 1, 300}), int32_t(Particle::NoBatch));
    // A second key that finds no room must fail in the same way but without another warning.
    EXPECT_EQ(manager->FindOrCreateBatch({sprite, 1, 301}), int32_t(Particle::NoBatch));
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text.find("Too many particle batches (255): further particles are not drawn") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(manager->Batches().size(), 255u);
    // The ones there are still found.
    EXPECT_EQ(manager->FindOrCreateBatch({sprite, 1, 253}), 254);
    // A key without a sprite leads to the point batch, which needs no new place.
    EXPECT_EQ(manager->FindOrCreateBatch({nullptr, 1, -1}), 0);
}

TEST_F(ParticleManagerTest, APointBatchGrowsBy2000AFrameUpTo16000AndStaysThere)
{
    Start("");
    eCameraOnOrigin camera;
    for (int i = 0; i < 20000; ++i)
        manager->AddParticle(nullptr, {}, 100000, Vector3::Zero, Vector3::Zero, 0, false, true);
    // Particles without a visualizer are drawn as points, so all 20000 go to batch 0, more than
    // its largest capacity can take.
    const eParticleBatch& points = *manager->Batches()[0];
    for (int frame = 1; frame <= 10; ++frame) {
        manager->Draw(nullptr);
        // Frame 3 gives 6000, of which 5999 are drawn. Frame 8 reaches 16000, and frames 9 and 10
        // stay there, still overflowed.
        const int32_t capacity = std::min(frame * 2000, 16000);
        EXPECT_EQ(points.GetCapacity(), capacity);
        EXPECT_EQ(points.GetDrawnLastFrame(), capacity - 1);
        EXPECT_TRUE(points.IsOverflowed());
    }
    // Nothing on screen: nothing locked, nothing drawn.
    for (Particle* p = manager->Newest(); p; p = p->next)
        p->position = {0, -100, 0};
    // At y -100 the points are behind the camera, which stands at y -20 and looks the other way.
    manager->Draw(nullptr);
    EXPECT_EQ(points.GetDrawnLastFrame(), 0);
    EXPECT_FALSE(points.IsLocked());
}

TEST_F(ParticleManagerTest, FogDependentParticlesShowOnceTheirOwnerIsSeenAndFallBackToTheFogWhenItGoes)
{
    static bool fogged = false;
    Services().actorId = [](SoftLinkable& actor) { return static_cast<eTestActor&>(actor).id; };
    Services().actorSeen = [](SoftLinkable& actor) { return static_cast<eTestActor&>(actor).seen; };
    Services().fogActive = [] { return true; };
    Services().pointFogged = [](const Vector3&) { return fogged; };
    Start("");
    eCameraOnOrigin camera;
    // Held by pointer so that it can be destroyed halfway through, while its particles live on.
    auto enemy = std::make_unique<eTestActor>();
    enemy->id = 7;
    manager->AddParticle(enemy.get(), {}, 100000, Vector3::Zero, Vector3::Zero, 0, true, true);
    Particle& p = *manager->Newest();
    EXPECT_EQ(p.ownerId, 7);
    ASSERT_TRUE(p.Has(Particle::FlagFogDependent));
    // Draws a frame and returns how many points it showed. The draw is also what tests whether the
    // owner is seen, so the flags change here and not in Quants.
    auto drawn = [&] {
        manager->Draw(nullptr);
        return manager->Batches()[0]->GetDrawnLastFrame();
    };
    enemy->seen = false;
    EXPECT_EQ(drawn(), 0);
    enemy->seen = true;
    EXPECT_EQ(drawn(), 1);
    // Once the owner has been seen, the flag is dropped and the particle no longer asks, which is
    // why hiding the owner again makes no difference.
    EXPECT_FALSE(p.Has(Particle::FlagFogDependent));
    enemy->seen = false;
    EXPECT_EQ(drawn(), 1) << "once seen, for good";

    // Placed while its owner is unseen: hidden for good.
    manager->AddParticle(enemy.get(), {}, 100000, Vector3::Zero, Vector3::Zero, 0, true, true);
    // Visibility is settled on placing: with the owner unseen at that moment the particle loses
    // its visible flag, and no later draw gives it back.
    EXPECT_FALSE(manager->Newest()->Has(Particle::FlagVisible));
    enemy->seen = true;
    EXPECT_EQ(drawn(), 1);

    // An owner that went away: the particle goes by the fog at its place.
    manager->AddParticle(enemy.get(), {}, 100000, Vector3::Zero, Vector3::Zero, 0, true, true);
    // The owner is seen while this one is placed, so it starts visible, and no draw comes before
    // the owner goes, so it is still fog dependent.
    Particle& orphan = *manager->Newest();
    enemy.reset();
    Quants(1);
    fogged = true;
    // Only the first particle shows: the second is hidden for good and the orphan lies in fog.
    EXPECT_EQ(drawn(), 1);
    // The lost owner's id is cleared, which turns the question from the actor to the fog at the
    // particle's place.
    EXPECT_EQ(orphan.ownerId, 0);
    EXPECT_TRUE(orphan.Has(Particle::FlagFogDependent));
    fogged = false;
    EXPECT_EQ(drawn(), 2);
    // As with an owner, being out of the fog once is enough.
    EXPECT_FALSE(orphan.Has(Particle::FlagFogDependent));
}

TEST_F(ParticleManagerTest, BlocksOfTenAtThreePerQuantWaitThreeQuantsThenEmitTen)
{
    Start("");
    // 3 particles per 20 ms: 0.15 per ms, read as 3 per 20 ms.
    eParticleView& view =
        Emitter("{Generator {ParticlesInBlock 10} {EmissionArea {Speed 3}} {ParticleInit {Lifetime 10}}}");
    view.SetShown(eView::RequestShow);
    // The first quant emits a block at once. Then 3 a quant gives 3, 6 and 9, short of 10, and the
    // fourth quant, with 12, emits again. The 2 left over are not carried on: otherwise the third
    // block would come in the eighth quant and not the ninth. A lifetime of 10 s keeps deaths out
    // of the counts.
    const int expected[] = {10, 10, 10, 10, 20, 20, 20, 20, 30};
    for (int count : expected) {
        Quants(1);
        EXPECT_EQ(manager->LiveCount(), count);
        EXPECT_EQ(view.GetGenerator()->ParticleCount(), count);
    }
    // A generator whose particles have no lifetime and no emission speed emits nothing.
    Start("");
    eParticleView& idle = Emitter("{Generator {TotalParticles 20}}");
    idle.SetShown(eView::RequestShow);
    Quants(10);
    EXPECT_EQ(manager->LiveCount(), 0);
}

TEST_F(ParticleManagerTest, EmissionDrawsInItsOrderAndPlacesParticlesAsTheFormulasSay)
{
    // Every draw of a run written out again from the formulas, on a copy of
    // the generator: the particles must come out bit for bit.
    Render::SetFxQuality(2.0f);
    // Radians in a degree, written as a float constant because the results are compared exactly.
    const float degrees = 0.017453292f;
    for (const bool sphere : {true, false}) {
        SCOPED_TRACE(sphere ? "sphere" : "disk");
        Start("");
        eParticleView& view = Emitter(
            std::string("{Generator {ParticlesInBlock 4} {TotalParticles 100} ") + (sphere ? "" : "{AxisZ} {AutoTurn} ") +
            "{EmissionArea {DistributionLaw " + (sphere ? "sphere" : "disk") +
            "} {Radius 2 0.5} {Alpha0 10 5} {Alpha1 60 10} {Psi 30 10} {Theta 20 5} {Speed 3 1}} "
            "{ParticleInit {Speed 4 1} {Lifetime 1 0.5}}} {Mover}");
        // A copy, taken after the view was loaded and before it emits, so drawing from it here
        // does not advance the generator the manager uses.
        XRnd random = XRnd::Current();
        view.SetShown(eView::RequestShow);
        Quants(1);

        // Value plus or minus spread from one 24-bit draw. For 2 and 0.5, a draw of 0 gives just
        // above 1.5 and the largest, 16777215, just below 2.5; the half step keeps the ends out. A
        // spread of zero makes no draw at all, so it must be left out here too or every later
        // number would shift.
        auto spread = [&](float value, float spread) {
            if (spread == 0.0f)
                return value;
            const uint32_t r = random.Step();
            return value + spread * (float(int32_t(r) - 8388608) + 0.5f) / 8388608.0f;
        };
        // A number from 0 up to but not including 1.
        auto unit = [&] { return float(random.Step()) * (1.0f / 16777216.0f); };
        // Start: no time to live; block and total without spread; the rate.
        const float rate = spread(3 * 0.05f, 1 * 0.05f);
        // Emission speed 3 means 3 per 20 ms quant, kept as 0.15 per ms.
        EXPECT_EQ(view.GetGenerator()->rate, rate);
        // The frame: the bone's first axis (1, 0, 0), or z, turned by psi, then theta.
        const Vector3 axis = sphere ? Vector3::UnitX : Vector3::UnitZ;
        // The x axis has azimuth 0 and polar angle 90 degrees, the z axis polar angle 0; psi and
        // theta are added to these. The azimuth is drawn first, and two statements hold that
        // order.
        const float azimuth = std::atan2(axis.y, axis.x) + spread(30 * degrees, 10 * degrees);
        const float polar = std::acos(axis.z / axis.Length()) + spread(20 * degrees, 5 * degrees);
        const Vector3 d(std::cos(azimuth) * std::sin(polar), std::sin(azimuth) * std::sin(polar), std::cos(polar));
        Matrix34 frame;
        // The particles are worked out around z and then turned so that z points along d. The bone
        // stands at the origin, so the frame needs no translation.
        Math::RotationBetween(frame, Vector3::UnitZ, d);
        std::vector<const Particle*> emitted;
        // The list begins with the newest; inserting at the front turns it round, so the particles
        // are checked in the order in which they drew their numbers.
        for (const Particle* p = manager->Newest(); p; p = p->next)
            emitted.insert(emitted.begin(), p);
        ASSERT_EQ(emitted.size(), 4u);
        for (const Particle* p : emitted) {
            const float phi = float(random.Step()) * 6.2831855f / 16777216.0f;
            const float rho = spread(2, 0.5f);
            Vector3 local, velocity;
            if (sphere) {
                const float a0 = spread(10 * degrees, 5 * degrees);
                const float a1 = spread(60 * degrees, 10 * degrees);
                // Interpolating the cosine, not the angle, spreads the directions evenly over the
                // area of the sphere between the two angles. A draw of 0 gives a0, and one near 1
                // comes close to a1.
                const float theta = std::acos(std::cos(a0) + (std::cos(a1) - std::cos(a0)) * unit());
                const Vector3 unitAxis(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
                local = unitAxis * rho;
                velocity = unitAxis * spread(4 * 0.05f, 1 * 0.05f);
            } else {
                // The disk draws the second angle before the first, the reverse of the sphere.
                const float a1 = spread(60 * degrees, 10 * degrees);
                const float a0 = spread(10 * degrees, 5 * degrees);
                // The angle of flight opens with the distance from the centre: a0 in the middle,
                // a1 at the largest possible radius, 2 + 0.5.
                const float alpha = a0 + (a1 - a0) * (rho / (2 + 0.5f));
                // The cosine of this float is tiny but not zero; writing 0 for the height could
                // change the last bits of the position.
                local = Vector3(rho * std::cos(phi), rho * std::sin(phi), rho * std::cos(1.5707964f));
                const float s = spread(4 * 0.05f, 1 * 0.05f);
                velocity = Vector3(s * std::sin(alpha) * std::cos(phi), s * std::sin(alpha) * std::sin(phi),
                                   s * std::cos(alpha));
            }
            velocity = frame.RotateVector(velocity);
            Vector3 position = frame.TransformPoint(local);
            // Each particle starts a random part of a quant along its path, so that a block does
            // not leave as one shell.
            position = position + velocity * unit() * 20.0f;
            // One second with a spread of a half gives about 500 to 1500 ms, cut to whole ms.
            int32_t lifetime = int32_t(spread(1, 0.5f) * 1000.0f);
            // Zero is lifted to 1, so a very short lifetime still leaves a particle that can be
            // counted down.
            lifetime = lifetime == 0 ? 1 : lifetime;
            // With quality 2, set at the top, a particle shows for half of the draws. The number
            // is drawn whatever the outcome, which keeps the sequence the same.
            const bool visible = unit() < 0.5f;
            // Still the place of birth: in its first quant the particle is aged but not yet moved
            // by the mover.
            EXPECT_EQ(p->position, position);
            EXPECT_EQ(p->velocity, velocity);
            // Aged by its first quant.
            EXPECT_EQ(p->lifetime, lifetime - 20);
            EXPECT_EQ(p->Has(Particle::FlagVisible), visible);
            // Only the disk case has AutoTurn, which turns the particle to the heading of the
            // emission frame.
            EXPECT_EQ(p->angle, sphere ? 0.0f : std::atan2(frame.Z.y, frame.Z.x));
        }
        // Equal positions would not reveal an extra draw after the last particle; equal seeds do.
        EXPECT_EQ(XRnd::Current().Seed(), random.Seed()) << "no draw more or less";
    }
    // The quality is a global setting and would hide half of the particles in the tests that
    // follow.
    Render::ResetOptionSettings();
}

TEST_F(ParticleManagerTest, TheMoverDampsBouncesStopsSticksAndFloats)
{
    static float water = -1000.0f;
    Services().hasTerrain = [] { return true; };
    Services().terrainHeight = [](float, float) { return 0.0f; };
    // Water lies only where x is 0 or more. It lifts a point below its level and reports that it
    // did; at -1000 it touches nothing in the first part of the test.
    Services().waterSurface = [](Vector3& p) {
        if (p.x < 0 || p.z >= water)
            return false;
        p.z = water;
        return true;
    };
    files.files["/m.bone"] = "{bone {ParticleView {Mover {Damping 0.5} {Collisions {Terrain} {Restitution 0.5}}}}}";
    eRefPtr<eBone> bone = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/m.bone"));
    // The mover is called directly, without a manager, so each Move is exactly one quant of 20 ms.
    // The bone owns the mover and must stay alive.
    eMover& mover = *static_cast<eParticleView*>(bone->GetViews().at(0).view)->GetMover();

    Particle p;
    p.position = {0, 0, 10};
    p.velocity = {1, 2, 0};
    mover.Move(p);
    EXPECT_NEAR(p.velocity.x, 0.5f, 1e-5f);
    EXPECT_NEAR(p.velocity.y, 1.0f, 1e-5f);
    // The step uses the velocity from before the damping: 1 x 20 and 2 x 20, not half of that.
    EXPECT_EQ(p.position, Vector3(20, 40, 10));

    // The first contact only lifts; the next one bounces and changes the stage.
    Particle falling;
    falling.position = {0, 0, -1};
    falling.velocity = {0, 0, -0.2f};
    mover.Move(falling);
    EXPECT_TRUE(falling.Has(Particle::FlagTested));
    EXPECT_FALSE(falling.Has(Particle::FlagStageChanged));
    // Put back below the ground, because the first contact lifted it; it keeps FlagTested, which
    // is what lets the second contact bounce.
    falling.position.z = -1;
    falling.velocity = {0, 0, -0.2f};
    mover.Move(falling);
    EXPECT_EQ(falling.Stage(), uint32_t(Particle::StageCollided));
    // 0.2 turned upwards, halved by the restitution and halved again by the damping: 0.05.
    EXPECT_NEAR(falling.velocity.z, 0.05f, 1e-5f);
    EXPECT_FALSE(falling.Has(Particle::FlagStatic));
    // A bounce that leaves less than 0.03 per ms stops it for good.
    falling.position.z = -1;
    falling.velocity = {0, 0, -0.05f};
    mover.Move(falling);
    // 0.05 x 0.5 = 0.025, under the threshold of 0.03, so the velocity is cleared and the particle
    // rests.
    EXPECT_TRUE(falling.Has(Particle::FlagStatic));
    EXPECT_EQ(falling.velocity, Vector3::Zero);

    // Over water the particle stops at the water level, not on the bed.
    water = 5.0f;
    Particle floating;
    floating.position = {3, 0, 2};
    mover.Move(floating);
    // The terrain alone would have left it where it was, at 2 above a ground of 0; the water's
    // surface at 5 decides.
    EXPECT_EQ(floating.position.z, 5.0f);

    // Once: stuck where it first touches.
    files.files["/o.bone"] = "{bone {ParticleView {Mover {Collisions {Terrain} {Once}}}}}";
    eRefPtr<eBone> once = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/o.bone"));
    Particle sticky;
    // The negative x keeps it out of the water, whose level is now 5, so only the ground can stop
    // it.
    sticky.position = {-5, 0, -3};
    sticky.velocity = {0.1f, 0, -0.5f};
    static_cast<eParticleView*>(once->GetViews().at(0).view)->GetMover()->Move(sticky);
    EXPECT_TRUE(sticky.Has(Particle::FlagStatic));
    // It sticks on the very first contact, with no bounce and therefore no change of stage.
    EXPECT_EQ(sticky.Stage(), uint32_t(Particle::StageInitial));
}

TEST_F(ParticleManagerTest, TheMoverStopsOnlyBelowTheThresholdReflectsAndDriftsWithTheWind)
{
    Services().hasTerrain = [] { return true; };
    Services().terrainHeight = [](float, float) { return 0.0f; };
    Services().wind = [] { return Vector3(0.5f, 0, 0); };
    // Loads a view with the given mover block and returns the mover, which its tree in bones keeps
    // alive. The same file name serves each time, as the text is read at once.
    auto moverOf = [&](const std::string& block) {
        files.files["/mv.bone"] = "{bone {ParticleView {Mover " + block + "}}}";
        bones.push_back(eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/mv.bone")));
        return static_cast<eParticleView*>(bones.back()->GetViews().at(0).view)->GetMover();
    };
    // A particle just below the ground that already had its first contact, so that the next Move
    // goes straight to the bounce.
    auto tested = [](const Vector3& velocity) {
        Particle p;
        p.position = {0, 0, -1};
        p.velocity = velocity;
        p.flags |= Particle::FlagTested;
        return p;
    };
    eMover* bounce = moverOf("{NoDependOnWind} {Collisions {Terrain} {Restitution 0.5}}");
    // Exactly 0.03 units per ms after the bounce: not below, so it goes on.
    Particle exact = tested({0, 0, -0.06f});
    bounce->Move(exact);
    EXPECT_FALSE(exact.Has(Particle::FlagStatic));
    // 0.06 x 0.5 is exactly the threshold in float as well, so this tells "below" from "at or
    // below".
    EXPECT_EQ(exact.velocity.z, 0.03f);
    EXPECT_EQ(exact.position, Vector3(0, 0, 0.03f * 20.0f)) << "lifted, moved, and no wind";

    // Reflection about the ground normal keeps the scaled speed.
    Services().terrainNormal = [](const Vector3&) { return Vector3(0, 0.6f, 0.8f); };
    eMover* mirror = moverOf("{NoDependOnWind} {Collisions {Terrain} {Reflection} {Restitution 0.5}}");
    Particle reflected = tested({0, 0, -1});
    mirror->Move(reflected);
    const Vector3 v(0, 0, -0.5f), n(0, 0.6f, 0.8f);
    // The speed is scaled first, then mirrored. v.n is -0.4, so v + 0.8 n = (0, 0.48, 0.14), whose
    // length is again 0.5 because the normal has length 1.
    const Vector3 expected = v - n * (2.0f * Vector3::Dot(v, n));
    EXPECT_NEAR(reflected.velocity.y, expected.y, 1e-6f);
    EXPECT_NEAR(reflected.velocity.z, expected.z, 1e-6f);
    EXPECT_NEAR(reflected.velocity.Length(), 0.5f, 1e-6f);
    EXPECT_EQ(reflected.Stage(), uint32_t(Particle::StageCollided));

    // The wind carries a particle by the quant's length, unless it does not depend on it.
    eMover* drifting = moverOf("");
    Particle carried;
    carried.position = {0, 0, 50};
    drifting->Move(carried);
    // Wind 0.5 per ms over 20 ms is 10 units, though the particle itself has no speed.
    EXPECT_EQ(carried.position, Vector3(10, 0, 50));
    Particle still;
    still.position = {0, 0, 50};
    bounce->Move(still);
    EXPECT_EQ(still.position, Vector3(0, 0, 50));
}

TEST_F(ParticleManagerTest, KillParticleLetsADyingParticleLiveOnForItsAnimationWithoutMoving)
{
    Start("");
    // One particle from a generator that lives for a single quant. Its dying stage has a sprite of
    // its own, animated for 2 s, and the KillParticle flag.
    eParticleView& view = Emitter(
        "{Generator {TimeToLive 0.02} {TotalParticles 1} {ParticlesInBlock 1} {ParticleInit {Speed 20} {Lifetime 0.1}}} "
        "{Mover} {Visualizer {Stage Initial Collided {{Sprite \"/t/dot\"}}} "
        "{Stage Dying {{Sprite \"/t/spark\" {timer {duration 2}}} {Flags KillParticle}}}}");
    view.SetShown(eView::RequestShow);
    Quants(1);
    ASSERT_EQ(manager->LiveCount(), 1);
    Particle& p = *manager->Newest();
    EXPECT_EQ(p.spriteIndex, 0);
    // The first quant left 80 ms, and four more bring it to 0. The particle then turns to its
    // dying stage and takes that sprite's 2000 ms as a new lifetime.
    Quants(4); // 100 ms of life, counted down from its first quant
    EXPECT_EQ(p.Stage(), uint32_t(Particle::StageDying));
    EXPECT_EQ(p.spriteIndex, 1);
    EXPECT_TRUE(p.Has(Particle::FlagStatic));
    const Vector3 where = p.position;
    EXPECT_EQ(p.lifetime, 2000);
    // 99 quants use up 1980 ms; the particle must still be there and must not have moved, despite
    // its speed.
    Quants(99);
    ASSERT_EQ(manager->LiveCount(), 1);
    EXPECT_EQ(p.position, where);
    Quants(1);
    EXPECT_EQ(manager->LiveCount(), 0);
    // The view drops its generator when the time to live runs out, so a pointer to it must not be
    // kept across quants.
    EXPECT_EQ(view.GetGenerator(), nullptr) << "its one quant of life is over";
}

TEST_F(ParticleManagerTest, TheEntityGeneratorsPassesAreBoundedAndGuarded)
{
    static std::vector<Vector3> impulses;
    static int spawned = 0;
    impulses.clear();
    spawned = 0;
    // Counts the call and reports a game entity with a mass, which the impulse needs. The entity
    // is never looked into here, so the address of any static will do.
    Services().spawnEntity = [](const std::string&, eBone*, const Vector3&, eSpawnedEntity& out) {
        ++spawned;
        out.entity = &spawned;
        out.gameEntity = true;
        out.mass = 2.0f;
        return true;
    };
    Services().applyImpulse = [](void*, const Vector3& impulse, const Vector3&) { impulses.push_back(impulse); };
    Start("");
    const struct
    {
        const char* block;
        int first, second; // spawned in the first two quants
    } cases[] = {
        // Radius 0: the angle is the far edge's, never NaN; no emission speed: one a quant.
        {"{TotalParticles 4} {EmissionArea {Radius 0} {Alpha1 90}} {Entity \"/e/a\" {Frequency 1}}", 1, 1},
        // Emission speed above 20: a 0 ms interval stops at one quant's worth...
        {"{TotalParticles 1000} {EmissionArea {Speed 100}} {Entity \"/e/a\" {Frequency 1}}", 100, 100},
        // ... or at the total.
        {"{TotalParticles 130} {EmissionArea {Speed 100}} {Entity \"/e/a\" {Frequency 1}}", 100, 30},
        // Emission speed 0: an endless interval, one pass.
        {"{TotalParticles 5} {EmissionArea {Speed 0}} {Entity \"/e/a\" {Frequency 1}}", 1, 1},
        // An interval too long for whole ms never comes round again.
        {"{TotalParticles 5} {EmissionArea {Speed 0.000000001}} {Entity \"/e/a\" {Frequency 1}}", 1, 0},
        // Nothing to choose from: passes spawn nothing.
        {"{TotalParticles 5} {Entity \"/e/a\"} {Entity \"/e/b\" {Frequency 0}}", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        spawned = 0;
        impulses.clear();
        // Each case gets a view of its own, since the number already spawned and the countdown
        // belong to its generator.
        eParticleView& view = Emitter(std::string("{EntityGenerator ") + c.block + "}");
        view.SetShown(eView::RequestShow);
        Quants(1);
        EXPECT_EQ(spawned, c.first);
        spawned = 0;
        Quants(1);
        EXPECT_EQ(spawned, c.second);
        // With radius 0 the share of the radius would be 0 / 0; a NaN angle would show up in the
        // impulse.
        for (const Vector3& impulse : impulses)
            EXPECT_TRUE(std::isfinite(impulse.x) && std::isfinite(impulse.y) && std::isfinite(impulse.z));
        // The counter is shared by all cases, so the view must stop spawning before the next one
        // starts.
        view.SetShown(eView::RequestHide | eView::RequestRestart);
    }
}

TEST_F(ParticleManagerTest, TheEntityGeneratorSpawnsUntilItsCountdownPassesOneEachQuant)
{
    static int spawned = 0;
    Services().spawnEntity = [](const std::string&, eBone*, const Vector3&, eSpawnedEntity& out) {
        ++spawned;
        out.entity = &spawned;
        out.gameEntity = true;
        out.mass = 1.0f;
        return true;
    };
    Start("");
    const struct
    {
        const char* speed;
        int32_t period;
        // Speed 6 gives 1000 / 300 = 3.33, kept as 3; the cut makes the entities come slightly
        // faster than written.
        int32_t interval; // whole ms: 1000 / (speed x 0.05 x 1000), truncated
    } cases[] = {{"6", 100, 3}, {"6", 20, 3}, {"10", 20, 2}, {"0.5", 20, 40}, {"3", 50, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("speed ") + c.speed + ", quant " + std::to_string(c.period));
        // The period varies here, so the game time is advanced by hand below; Quants would step by
        // 20.
        eQuantControl::Instance().SetQuantPeriod(c.period);
        // The total is far above what twelve quants can spawn, so it never ends a pass early.
        eParticleView& view = Emitter(std::string("{EntityGenerator {TotalParticles 100000} {EmissionArea {Speed ") +
                                      c.speed + "}} {Entity \"/e/a\" {Frequency 1}}}");
        view.SetShown(eView::RequestShow);
        // The countdown as written: down by the quant, then one entity per
        // interval until it is at least 1 again.
        int32_t next = static_cast<eEntityGenerator*>(view.GetGenerator())->nextSpawn;
        // If 1 ms is left before a quant of 20 with interval 3, the countdown falls to -19 and
        // needs seven steps to reach 2: seven entities. The 2 is carried into the next quant, so
        // errors would add up and show within twelve quants.
        for (int q = 0; q < 12; ++q) {
            int expected = 0;
            next -= c.period;
            if (next < 1)
                for (; next < 1; next += c.interval)
                    ++expected;
            spawned = 0;
            eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + c.period);
            manager->Update();
            EXPECT_EQ(spawned, expected) << "quant " << q;
            // Comparing the countdown itself catches a wrong remainder even in a quant where the
            // count happens to agree.
            EXPECT_EQ(static_cast<eEntityGenerator*>(view.GetGenerator())->nextSpawn, next);
        }
        view.SetShown(eView::RequestHide | eView::RequestRestart);
    }
    eQuantControl::Instance().SetQuantPeriod(20);
}

TEST_F(ParticleManagerTest, TheSynchronisedParticleCountRepeatsOver200Quants)
{
    // One complete run from a clean start: random streams, time, registry, trees and manager.
    // Anything left over from the first run would make the second differ.
    auto run = [this] {
        XRnd::ResetAll();
        eQuantControl::Instance().SetGameTime(0);
        eQuantable<eParticleView>::ResetRegistry();
        // This also starts the file names again at "/e0.bone", so both runs load the same name.
        bones.clear();
        Start("");
        eParticleView& view = Emitter("{Generator {ParticlesInBlock 2 2} {EmissionArea {Speed 4 3} {Radius 2 1}} "
                                      "{ParticleInit {Speed 5 2} {Lifetime 0.5 0.4}}} {Mover {Gravity {Value 1}}}");
        view.SetShown(eView::RequestShow);
        eSyncer syncer;
        // Emission draws from the current stream, so the synchronised one is made current for the
        // run and the previous one put back after it.
        XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
        for (int i = 0; i < 200; ++i) {
            Quants(1);
            // The state goes into the checksum after every quant, so two runs that part ways and
            // meet again still differ.
            view.WriteSyncState(syncer);
        }
        XRnd::SetCurrent(previous);
        return std::make_pair(syncer.GetCrc(), manager->LiveCount());
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first, second);
    // Two runs that emitted nothing would be equal too; this rules that out.
    EXPECT_GT(first.second, 0);
}

TEST_F(ParticleManagerTest, TheShippedCampfireSmokesAndSparks)
{
    files.files["/fx/demo/campfire.bone"] = ReadDemoFile("fx/demo/campfire.bone");
    for (const char* picture : {"spark", "glow", "smoke"})
        Put(std::string("/texture/particles/") + picture + ".tga", ReadDemoFile(std::string("texture/particles/") + picture + ".tga"));
    Start("");
    bones.push_back(eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/fx/demo/campfire.bone")));
    // Two particle views on one bone, which the loop below casts without a check of the type.
    ASSERT_EQ(bones.back()->GetViews().size(), 2u);
    for (const eBone::eViewEntry& entry : bones.back()->GetViews()) {
        auto* view = static_cast<eParticleView*>(entry.view);
        ASSERT_TRUE(view->GetGenerator() && view->GetMover() && view->GetVisualizer()) << view->GetName().CStr();
        view->SetShown(eView::RequestShow);
    }
    // One second of game time, enough for both views to have built up particles.
    Quants(50);
    EXPECT_GT(manager->LiveCount(), 20);
    // More than two means the point batch and at least two sprite batches, so more than one kind
    // of picture is in use.
    EXPECT_GT(manager->Batches().size(), 2u);
}

