// Targets: what each kind answers, how an actor target lets go of its actor
// by the delivered mask (and an operation target by fewer), the text form
// with the ids a load renumbers, and the synchronised bytes.
#include "units/weapons/eTarget.h"

#include "../ActorTestSupport.h"
#include "TestSupport.h"
#include "core/eCRC32.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eVolume.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Runs each test with scene ids registered, so an actor id found in target text can be turned back
// into an actor. The static helpers turn a target into text, text into a target, and a target into
// the checksum of its synchronised bytes, which lets the tests compare outcomes without reaching
// into private state.
class Targets : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Scene::RegisterSceneIds();
        eEventMessage(1008).Send();
    }
    // Undoes SetUp in reverse: message 1010 is sent while the scene ids are still registered, and
    // the base fixture goes last.
    void TearDown() override
    {
        eEventMessage(1010).Send();
        Scene::ReleaseSceneIds();
        eActorFixture::TearDown();
    }

    // An actor at the point with the id, found by it.
    eRefPtr<eActor> Placed(uint16_t id, const Vector3& at)
    {
        eRefPtr<eActor> actor = MakeActor(false);
        // The id is set on the actor and also registered with the scene, because saving takes it
        // from the actor while loading looks the actor up by it.
        actor->SetActorId(id);
        Scene::SetActorById(id, actor.Get());
        actor->Placement().T = at;
        return actor;
    }

    static std::string Written(const eTarget& target)
    {
        IO::eMemoryStream out;
        {
            // The writer lives in its own scope, so it is closed and destroyed before the stream's
            // bytes are copied out.
            eSDLWriter writer(out);
            target.Write(writer);
            EXPECT_TRUE(writer.Close());
        }
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    }

    static void ReadInto(eTarget& target, const std::string& text)
    {
        // The braces turn the bare fields into a block the reader can enter. Empty text becomes
        // "{}", a block with nothing in it, which is how an unwritten target is read back.
        eSDLReader reader(eSDLSource{"{" + text + "}"});
        reader.ReadBlockStart();
        target.Read(reader);
        reader.ReadBlockEnd();
    }

    // Two targets that synchronise the same bytes give the same value, so tests compare checksums
    // instead of buffers.
    static uint32_t SyncCrc(const eTarget& target)
    {
        eSyncer syncer;
        target.WriteSyncState(syncer);
        return syncer.GetCrc();
    }
};

TEST_F(Targets, ANewTargetIsNothingAtTheOriginAndOutOfAction)
{
    const eTarget target;
    EXPECT_EQ(target.GetType(), eTarget::TypeNone);
    EXPECT_EQ(target.GetPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(target.GetAimPoint(), Vector3(0, 0, 0));
    EXPECT_TRUE(target.IsOutOfAction());
    EXPECT_FALSE(eTarget(Vector3(1, 2, 3)).IsOutOfAction()) << "a point is never out of action";
}

TEST_F(Targets, AnActorTargetFollowsItsActorAndIsOutOfActionWhenItIsNotOperatable)
{
    eRefPtr<eActor> actor = Placed(7, Vector3(10, 20, 0));
    eTarget target(actor.Get(), eTag());
    actor->SetOperatable(true);
    EXPECT_FALSE(target.IsOutOfAction());
    // Moving the actor after linking separates the live position, now (30, 40, 5), from the stored
    // one, still (10, 20, 0).
    actor->Placement().T = Vector3(30, 40, 5);
    EXPECT_EQ(target.GetPosition(), Vector3(30, 40, 5));
    EXPECT_EQ(target.GetAimPoint(), Vector3(30, 40, 5)) << "no tracked volume: the actor's position";
    EXPECT_EQ(target.GetStoredPosition(), Vector3(10, 20, 0)) << "where it was when linked";
    actor->SetOperatable(false);
    EXPECT_TRUE(target.IsOutOfAction());

    // Clear takes the actor's current place, not the one stored at linking, and removes the target
    // from the actor's receivers.
    target.Clear();
    EXPECT_EQ(target.GetType(), eTarget::TypeNone);
    EXPECT_EQ(target.GetPosition(), Vector3(30, 40, 5)) << "the actor's position when it was dropped";
    EXPECT_EQ(actor->ReceiverCount(), 0u);
    // Kind 0 and the point, as a point target there would write them.
    eSyncer expected;
    const int32_t type = 0;
    const float point[3] = {30, 40, 5};
    expected.Add(&type, 4).Add(point, 12);
    EXPECT_EQ(SyncCrc(target), expected.GetCrc());
}

TEST_F(Targets, DeliveriesDropTheActorByMask)
{
    // Mask 1 drops the plain target only; 3 and 7 drop the operation target as well.
    const struct
    {
        uint32_t mask;
        bool targetKept;
        bool operationKept;
    } rows[] = {{1, false, true}, {3, false, false}, {7, false, false}};
    for (const auto& row : rows) {
        eRefPtr<eActor> actor = Placed(3, Vector3(1, 2, 3));
        eTarget target(actor.Get(), eTag());
        eOperationTarget operation(actor.Get(), eTag());
        EXPECT_EQ(actor->ReceiverCount(), 2u);
        actor->Deliver(row.mask);
        EXPECT_EQ(target.GetActor() != nullptr, row.targetKept) << row.mask;
        EXPECT_EQ(operation.GetActor() != nullptr, row.operationKept) << row.mask;
        // Each target still holding the actor counts as one receiver: 0 + 1 for mask 1, and 0 + 0
        // for masks 3 and 7.
        EXPECT_EQ(actor->ReceiverCount(), size_t(row.targetKept) + size_t(row.operationKept)) << row.mask;
        if (!row.targetKept) {
            EXPECT_EQ(target.GetPosition(), Vector3(1, 2, 3)) << "the point it held stays";
        }
    }
}

TEST_F(Targets, CopiesAndDestructionLeaveNoReceiverBehind)
{
    eRefPtr<eActor> actor = Placed(4, Vector3(0, 0, 0));
    {
        eTarget first(actor.Get(), eTag());
        eTarget copy(first);
        eTarget assigned;
        assigned = copy;
        // The original, the copy and the assigned target each register on their own, which makes
        // three.
        EXPECT_EQ(actor->ReceiverCount(), 3u);
        // A fourth receiver exists until the reset, so destroying a linked target must take away
        // exactly its own entry.
        auto held = std::make_unique<eTarget>(first);
        held.reset();
        EXPECT_EQ(actor->ReceiverCount(), 3u);
        // Every target drops the actor inside one delivery, and is then
        // destroyed: the sender keeps no entry that points at them.
        actor->Deliver(1);
        EXPECT_EQ(actor->ReceiverCount(), 0u);
        // Linking one target again means the scope ends with one linked and two already dropped
        // targets, covering destruction in both states.
        first.SetActor(actor.Get(), eTag());
    }
    EXPECT_EQ(actor->ReceiverCount(), 0u);
    // Had an entry outlived its target, this delivery would call into a destroyed object.
    actor->Deliver(7);
}

TEST_F(Targets, ACopyTracksTheVolumeOnlyWhenTheActorHasIt)
{
    eRefPtr<eActor> actor = Placed(5, Vector3(0, 0, 0));
    // The actor owns a "turret" volume and no "engine", so the first name resolves and the second
    // gives null.
    actor->GetVolumes().Append(std::make_unique<Entity::eVolume>(eTag("turret")));
    const eTarget turret(actor.Get(), eTag("turret"));
    ASSERT_NE(turret.GetTrackedVolume(), nullptr);
    EXPECT_EQ(eTarget(turret).GetVolumeName(), eTag("turret"));
    const eTarget engine(actor.Get(), eTag("engine"));
    EXPECT_EQ(engine.GetTrackedVolume(), nullptr);
    // Copying a target whose volume did not resolve loses the name but keeps the actor link.
    const eTarget copy(engine);
    EXPECT_EQ(copy.GetType(), eTarget::TypeActor);
    EXPECT_TRUE(copy.GetVolumeName().IsEmpty()) << "the whole actor";
}

TEST_F(Targets, TextRoundTripsWithTheIdsALoadRenumbers)
{
    // A saved actor 5 whose id a newer object took: the load gives it another.
    uint16_t kept = 0, renumbered = 0;
    // The order matters: the first Take of 5 keeps the id, so the second finds it in use and is
    // given another, which the registrator remembers for the load.
    ASSERT_EQ(Scene::ActorRegistrator()->Take(5, false, kept), Scene::IdKept);
    ASSERT_EQ(Scene::ActorRegistrator()->Take(5, false, renumbered), Scene::IdRenumbered);
    eRefPtr<eActor> other = Placed(kept, Vector3(0, 0, 0));
    eRefPtr<eActor> loaded = Placed(renumbered, Vector3(9, 9, 9));

    // What the save wrote of a target on actor 5 tracking its turret.
    const std::string saved = Written(eTarget(other.Get(), eTag("turret")));
    EXPECT_EQ(saved, "1 5 \"turret\"");
    eTarget read;
    ReadInto(read, saved);
    // The text says 5, the id that the other actor now holds, yet reading follows the renumbering
    // and links the loaded one.
    EXPECT_EQ(read.GetActor(), loaded.Get());
    EXPECT_EQ(read.GetVolumeName(), eTag("turret"));
    EXPECT_EQ(loaded->ReceiverCount(), 1u);

    // The comparison is exact, so the text must carry enough digits to restore even 1e-7f
    // unchanged.
    const eTarget point(Vector3(1.5f, -2.25f, 1e-7f));
    eTarget back;
    ReadInto(back, Written(point));
    EXPECT_EQ(back.GetType(), eTarget::TypePoint);
    EXPECT_EQ(back.GetPosition(), point.GetPosition()) << "to the bit";

    EXPECT_EQ(Written(eTarget()), "");
    eTarget unchanged(Vector3(4, 5, 6));
    ReadInto(unchanged, Written(eTarget()));
    EXPECT_EQ(unchanged.GetType(), eTarget::TypePoint) << "nothing read, nothing changed";

    // Kind 2 read over an actor target keeps the link until the next change.
    eTarget relinked(loaded.Get(), eTag());
    ReadInto(relinked, "2 1 2 3");
    EXPECT_EQ(relinked.GetType(), eTarget::TypePoint);
    // The two receivers are the target read earlier and this one, whose type is already a point.
    // Clear must therefore release the link whatever the type says.
    EXPECT_EQ(loaded->ReceiverCount(), 2u);
    relinked.Clear();
    EXPECT_EQ(loaded->ReceiverCount(), 1u);
}

// A weapon's target dropped with its actor keeps the actor's last point,
// which its sync state counts: the block form carries it, so the loaded
// target synchronises as the saved one.
TEST_F(Targets, TheBlockFormKeepsTheLastPointOfADroppedTarget)
{
    const auto written = [](const eTarget& target) {
        IO::eMemoryStream out;
        {
            eSDLWriter writer(out);
            target.WriteInBlock(writer);
            EXPECT_TRUE(writer.Close());
        }
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    };
    // Returns the actor id that reading could not resolve. It starts at 0, so a result of 0xffff
    // shows that ReadInBlock itself set it to say no id is waiting.
    const auto read = [](eTarget& target, const std::string& text) {
        eSDLReader reader(eSDLSource{"{" + text + "}"});
        reader.ReadBlockStart();
        uint16_t missing = 0;
        eTag volume;
        target.ReadInBlock(reader, missing, volume);
        reader.ReadBlockEnd();
        return missing;
    };
    eRefPtr<eActor> actor = Placed(7, Vector3(10, 20, 0));
    eTarget dropped(actor.Get(), eTag());
    // The actor moves after linking, so the point kept by Clear differs from the one stored at
    // linking.
    actor->Placement().T = Vector3(2250.0f, 1400.0f, -23.0625f);
    dropped.Clear();
    eTarget loaded;
    EXPECT_EQ(read(loaded, written(dropped)), 0xffff);
    EXPECT_EQ(loaded.GetType(), eTarget::TypeNone);
    EXPECT_EQ(loaded.GetPosition(), Vector3(2250.0f, 1400.0f, -23.0625f));
    EXPECT_EQ(SyncCrc(loaded), SyncCrc(dropped));

    // The other forms are Write's own, and read back as Read reads them.
    EXPECT_EQ(written(eTarget()), "") << "nothing at the origin";
    EXPECT_EQ(written(eTarget(actor.Get(), eTag("turret"))), Written(eTarget(actor.Get(), eTag("turret"))));
    eTarget point;
    read(point, written(eTarget(Vector3(1.5f, -2.25f, 1e-7f))));
    EXPECT_EQ(point.GetType(), eTarget::TypePoint);
    EXPECT_EQ(point.GetPosition(), Vector3(1.5f, -2.25f, 1e-7f));
    eTarget unlinked(Vector3(1, 2, 3));
    // Id 321 is not registered, so it is handed back to the caller and the target keeps its
    // earlier point.
    EXPECT_EQ(read(unlinked, "1 321 \"\""), 321) << "an actor not found yet stays the caller's to link";
    EXPECT_EQ(unlinked.GetPosition(), Vector3(1, 2, 3));
    eTarget bad;
    // 1e999 is beyond the range of a float, so the point is refused.
    EXPECT_FATAL(read(bad, "0 1 1e999 0"), "the last point of no target is not a number");
}

TEST_F(Targets, AnActorIdThatFindsNoActorReadsAsNoneAndABadKindIsFatal)
{
    eTarget target(Vector3(1, 2, 3));
    // Unlike the block form, plain Read does not hand back the unresolved id: the target turns to
    // no kind, keeps its point and then writes as empty text.
    ReadInto(target, "1 321 \"\"");
    EXPECT_EQ(target.GetType(), eTarget::TypeNone);
    EXPECT_EQ(target.GetActor(), nullptr);
    EXPECT_EQ(target.GetPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(Written(target), "");
    EXPECT_FATAL(ReadInto(target, "3"), "target kind 3 is not 0, 1 or 2");
    EXPECT_FATAL(ReadInto(target, "-1"), "target kind -1");
}

TEST_F(Targets, SynchronisedBytesByKind)
{
    // 258 is 0x0102, so its two bytes differ and a swapped or shortened id would change the
    // checksum.
    eRefPtr<eActor> actor = Placed(258, Vector3(7, 7, 7));
    const eTarget onActor(actor.Get(), eTag("turret"));
    const eTarget atPoint(Vector3(1, 2, 3));
    auto crc = [](const void* bytes, size_t length) {
        eSyncer syncer;
        syncer.Add(bytes, length);
        return syncer.GetCrc();
    };
    // Four bytes of kind, low byte first, then 2 and 1 for 258. The volume name "turret" adds
    // nothing.
    const uint8_t actorBytes[] = {1, 0, 0, 0, 2, 1};
    EXPECT_EQ(SyncCrc(onActor), crc(actorBytes, sizeof actorBytes)) << "kind and the 16-bit id";
    // Sixteen bytes: kind 2 in the first four, then three floats of four bytes each.
    uint8_t pointBytes[16] = {2, 0, 0, 0};
    const float point[3] = {1, 2, 3};
    std::memcpy(pointBytes + 4, point, 12);
    EXPECT_EQ(SyncCrc(atPoint), crc(pointBytes, sizeof pointBytes));

    // The trace names each field it wrote.
    static std::string s_trace;
    // The sink captures nothing, so it needs a static string, and that string has to be emptied in
    // case the test runs again in the same process.
    s_trace.clear();
    eSyncer::SetTraceSink([](const std::string& line) { s_trace += line; });
    SyncCrc(onActor);
    SyncCrc(atPoint);
    // The sink is global to eSyncer, so it is removed before later tests synchronise anything.
    eSyncer::SetTraceSink(nullptr);
    for (const char* expected : {"type = 1", "actor->Uid() = 258", "type = 2", "position = 1 2 3"})
        EXPECT_NE(s_trace.find(expected), std::string::npos) << expected << " in " << s_trace;
}

} // namespace
