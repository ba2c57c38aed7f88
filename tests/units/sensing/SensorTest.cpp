// The sensor: pacing by quant period and mode, the alert expiry, a switched
// off sensor, subject records and their holders, the pool, saving and
// loading, and the synchronised-state write.
#include "tests/units/ActorTestSupport.h"

#include "TestSupport.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eZoneShapes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"
#include "units/sensing/eActorSensor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

using namespace ActorTest;
using Actor::eSensor;
using Actor::eSensorSubject;
using Actor::eSensorSubjectPool;

namespace {

class Sensor : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        m_ownKeywords = Actor::SensorKeywords() == nullptr;
        Actor::RegisterSensorKeywords();
        Time(1000);
    }
    void TearDown() override
    {
        m_units.clear();
        eQuantControl::Instance().SetQuantPeriod(20);
        eQuantControl::Instance().SetGameTime(0);
        Entity::mp_syncLevel.value = 1;
        Scene::SetSaveContentMask(0);
        if (m_ownKeywords)
            Actor::ReleaseSensorKeywords();
        eActorFixture::TearDown();
    }
    static void Time(int32_t ms) { eQuantControl::Instance().SetGameTime(ms); }
    // A unit with a sensor of its own that works whether or not it is operatable.
    eSensor& Sensing()
    {
        eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
        eSensor* sensor = new eSensor();
        actor->SetSensor(sensor);
        sensor->operatableRequired = 0;
        m_units.push_back(actor);
        return *sensor;
    }
    eActor& Unit()
    {
        m_units.push_back(eRefPtr<eActor>::Adopt(new eActor()));
        return *m_units.back();
    }
    std::vector<eRefPtr<eActor>> m_units;
    bool m_ownKeywords = false;
};

struct ePace
{
    int32_t quant;
    bool calm;
    float scan, inform, pulse; // base periods, seconds
};

// Every period is its base times a factor in [0.8, 1.2): the bases move
// from the low end at 20 ms quants to the high end from 100 ms on.
TEST_F(Sensor, PeriodsFollowTheQuantPeriodAndTheMode)
{
    const ePace kCases[] = {
        {20, false, 0.1f, 0.25f, 0.1f}, {20, true, 1.0f, 2.0f, 0.1f},  {10, false, 0.1f, 0.25f, 0.1f},
        {60, false, 0.3f, 0.5f, 0.2f},  {60, true, 2.0f, 3.0f, 0.2f},  {100, false, 0.5f, 0.75f, 0.3f},
        {100, true, 3.0f, 4.0f, 0.3f},  {250, true, 3.0f, 4.0f, 0.3f},
    };
    for (const ePace& c : kCases) {
        eQuantControl::Instance().SetQuantPeriod(c.quant);
        eSensor& sensor = Sensing();
        sensor.calm = c.calm;
        int32_t lo[3] = {1 << 30, 1 << 30, 1 << 30}, hi[3] = {0, 0, 0};
        for (int i = 0; i < 200; ++i) {
            const int32_t now = 5000 + i * 7;
            Time(now);
            sensor.nextScan = sensor.nextInform = sensor.nextPulse = 0;
            sensor.calmAt = 0;
            EXPECT_TRUE(sensor.Quant()) << "the pulse was due";
            const int32_t got[3] = {sensor.nextScan - now, sensor.nextInform - now, sensor.nextPulse - now};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], got[k]);
                hi[k] = std::max(hi[k], got[k]);
            }
        }
        const float base[3] = {c.scan, c.inform, c.pulse};
        for (int k = 0; k < 3; ++k) {
            const std::string what = "quant " + std::to_string(c.quant) + (c.calm ? " calm" : " alert") + " period " +
                                     std::to_string(k);
            EXPECT_GE(lo[k], int32_t(base[k] * 800.0f) - 1) << what;
            EXPECT_LE(hi[k], int32_t(base[k] * 1200.0f)) << what;
            // Spread, not a fixed delay.
            EXPECT_LT(lo[k], int32_t(base[k] * 900.0f)) << what;
            EXPECT_GT(hi[k], int32_t(base[k] * 1100.0f)) << what;
        }
        EXPECT_EQ(sensor.IsCalm(), c.calm);
    }
}

TEST_F(Sensor, TheDrawsCarryTheirTags)
{
    eSensor& sensor = Sensing();
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    const int before = XRndTagRing::Position();
    sensor.Quant();
    const int after = XRndTagRing::Position();
    XRnd::SetCurrent(previous);
    // The one-second timer's first tick takes its phase from a draw too.
    ASSERT_EQ((after - before) & (XRndTagRing::Size - 1), 4);
    const auto at = [&](int i) { return XRndTagRing::Entry((before + i) & (XRndTagRing::Size - 1)); };
    EXPECT_STREQ(at(1), "rnd:a.sensor.q.ipf");
    EXPECT_STREQ(at(2), "rnd:a.sensor.pf");
    EXPECT_STREQ(at(3), "rnd:a.sensor.pfb");
}

// Alerting a calm sensor brings its next scan and inform to 100 ms from
// now; an alert one keeps its schedule and only stays alert 3 s longer.
TEST_F(Sensor, AlertingACalmSensorAndTheAlertExpiry)
{
    eSensor& sensor = Sensing();
    sensor.SetCalm(true);
    EXPECT_TRUE(sensor.IsCalm());
    EXPECT_EQ(sensor.calmAt, 0);
    sensor.nextScan = sensor.nextInform = 9000;
    Time(2000);
    sensor.SetCalm(false);
    EXPECT_FALSE(sensor.IsCalm());
    EXPECT_EQ(sensor.nextScan, 2100);
    EXPECT_EQ(sensor.nextInform, 2100);
    EXPECT_EQ(sensor.calmAt, 5000);

    sensor.nextScan = 7777;
    Time(2500);
    sensor.SetCalm(false);
    EXPECT_EQ(sensor.nextScan, 7777) << "already alert: the schedule stays";
    EXPECT_EQ(sensor.calmAt, 5500);

    Time(5499);
    sensor.Quant();
    EXPECT_FALSE(sensor.IsCalm());
    Time(5500);
    sensor.Quant();
    EXPECT_TRUE(sensor.IsCalm());
    EXPECT_EQ(sensor.calmAt, 0);
}

// Switched off, the sensor still runs out its alert time and its one-second
// timer but never scans nor asks for the brain.
TEST_F(Sensor, ADisabledSensorPacesNothing)
{
    eSensor& sensor = Sensing();
    sensor.SetCalm(false);
    sensor.Switch(false);
    EXPECT_FALSE(sensor.IsActive());
    sensor.nextScan = sensor.nextInform = sensor.nextPulse = 0;
    Time(4000);
    EXPECT_FALSE(sensor.Quant());
    EXPECT_TRUE(sensor.IsCalm()) << "the alert expiry still ran";
    EXPECT_TRUE(sensor.attackRatesTimer.IsArmed());
    EXPECT_EQ(sensor.nextScan, 0);
    EXPECT_EQ(sensor.nextPulse, 0);

    sensor.Switch(true);
    EXPECT_TRUE(sensor.IsActive());
    EXPECT_TRUE(sensor.Quant());

    eSensor& needy = Sensing();
    needy.operatableRequired = 1;
    EXPECT_FALSE(needy.IsActive()) << "its actor is not operatable";
    EXPECT_FALSE(needy.Quant());
    EXPECT_FALSE(eSensor::Inert().IsActive());
}

TEST_F(Sensor, SwitchingForgetsEverything)
{
    eSensor& sensor = Sensing();
    sensor.CreateSubject(&Unit());
    sensor.Switch(false);
    EXPECT_TRUE(sensor.Subjects(eSensor::ST_THREAT).empty());
    sensor.CreateSubject(&Unit());
    sensor.SetDisabled(uint8_t(sensor.disabled | eSensor::kDisabledSenseless));
    EXPECT_TRUE(sensor.Subjects(eSensor::ST_THREAT).empty());
    EXPECT_EQ(sensor.IndexSize(), 0u);
}

// A subject a brain holds outlives the sensor letting it go: the record
// stays, released and without entity, until the brain lets go too.
TEST_F(Sensor, ASubjectABrainHoldsOutlivesItsRelease)
{
    eSensor& sensor = Sensing();
    eActor& enemy = Unit();
    const int live = eSensorSubjectPool::GetLiveCount();
    eSensorSubject* subject = sensor.CreateSubject(&enemy);
    EXPECT_EQ(subject->Refs(), 1);
    EXPECT_EQ(subject->CachedType(), eSensor::ST_THREAT);
    EXPECT_EQ(subject->actor, &enemy);
    EXPECT_EQ(sensor.FindSubject(&enemy), subject);
    EXPECT_EQ(subject->range, 1.0f);
    EXPECT_EQ(subject->markId, -1);
    EXPECT_EQ(subject->armsStamp, -1);
    EXPECT_FALSE(subject->Has(eSensorSubject::SF_POSITION));
    EXPECT_EQ(eSensorSubjectPool::GetLiveCount(), live + 1);

    subject->AddRef(); // the brain
    sensor.ClearSubjects();
    EXPECT_EQ(eSensorSubjectPool::GetLiveCount(), live + 1);
    EXPECT_TRUE(subject->Has(eSensorSubject::SF_RELEASED));
    EXPECT_EQ(subject->entity, nullptr);
    EXPECT_EQ(subject->actor, nullptr);
    EXPECT_EQ(sensor.FindSubject(&enemy), nullptr);
    EXPECT_TRUE(eSensorSubject::Release(subject));
    EXPECT_EQ(eSensorSubjectPool::GetLiveCount(), live);

    // The freed slot is the next one handed out.
    eSensorSubject* again = sensor.CreateSubject(nullptr);
    EXPECT_EQ(again, subject);
    EXPECT_FALSE(again->Has(eSensorSubject::SF_RELEASED));
}

TEST_F(Sensor, TheExternalSubjectHoldsItsOwnReference)
{
    eSensor& sensor = Sensing();
    eActor& enemy = Unit();
    enemy.Placement().T = Vector3{40.0f, 0.0f, 0.0f};
    sensor.SetExternal(&enemy);
    eSensorSubject* subject = sensor.GetExternal();
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->Refs(), 2);
    EXPECT_TRUE(subject->Has(eSensorSubject::SF_POSITION));
    EXPECT_EQ(subject->position.x, 40.0f);
    sensor.SetExternal(&enemy);
    EXPECT_EQ(subject->Refs(), 2) << "the same actor again changes nothing";
    sensor.DropExternal();
    EXPECT_EQ(subject->Refs(), 1);
    EXPECT_EQ(sensor.GetExternal(), nullptr);
}

// The count lives in eight bits: the 256th holder is fatal, never a wrap
// to 0 that the next release would free under 255 holders.
TEST_F(Sensor, The256thHolderIsFatal)
{
    eSensor& sensor = Sensing();
    eSensorSubject* subject = sensor.CreateSubject(nullptr);
    for (int i = 1; i < 255; ++i)
        subject->AddRef();
    EXPECT_EQ(subject->Refs(), 255);
    EXPECT_FATAL(subject->AddRef(), "Reference count overflow");
    EXPECT_EQ(subject->Refs(), 255);
    EXPECT_EQ(subject->state & ~eSensorSubject::kRefsMask, uint32_t(eSensor::ST_THREAT) << eSensorSubject::kTypeShift)
        << "the flags above the count are untouched";
}

// Hidden or destroyed: the subject goes; a changed side drops the same-side mark.
TEST_F(Sensor, EntityEventsAndDestroyedEntities)
{
    eSensor& sensor = Sensing();
    eActor& a = Unit();
    eActor& b = Unit();
    sensor.CreateSubject(&a);
    eSensorSubject* sb = sensor.CreateSubject(&b);
    sb->relation |= eSensorSubject::RF_SAME_SIDE;
    sb->state |= eSensorSubject::SF_SEEN;
    sensor.Receive(&b, 1);
    EXPECT_FALSE(sb->HasRelation(eSensorSubject::RF_SAME_SIDE));
    EXPECT_FALSE(sb->Has(eSensorSubject::SF_SEEN));
    sensor.Receive(&a, 2);
    EXPECT_EQ(sensor.FindSubject(&a), nullptr);
    EXPECT_EQ(sensor.Subjects(eSensor::ST_THREAT).size(), 1u);

    // b goes away without an event: the next quant lets its record go and
    // nothing reads the dead entity.
    const int live = eSensorSubjectPool::GetLiveCount();
    m_units.erase(std::find_if(m_units.begin(), m_units.end(), [&](const eRefPtr<eActor>& u) { return u.Get() == &b; }));
    sensor.Quant();
    EXPECT_TRUE(sensor.Subjects(eSensor::ST_THREAT).empty());
    EXPECT_EQ(sensor.IndexSize(), 0u);
    EXPECT_EQ(eSensorSubjectPool::GetLiveCount(), live - 1);
}

TEST_F(Sensor, ThePoolGrowsByBlocksAndReusesFreedSlots)
{
    const size_t blocks = eSensorSubjectPool::GetBlockCount();
    std::vector<eSensorSubject*> taken;
    for (size_t i = 0; i < eSensorSubjectPool::kBlock + 1; ++i)
        taken.push_back(eSensorSubjectPool::Allocate());
    EXPECT_GE(eSensorSubjectPool::GetBlockCount(), blocks + 1);
    const size_t grown = eSensorSubjectPool::GetBlockCount();
    for (eSensorSubject* s : taken)
        eSensorSubjectPool::Free(s);
    for (size_t i = 0; i < eSensorSubjectPool::kBlock + 1; ++i)
        taken[i] = eSensorSubjectPool::Allocate();
    EXPECT_EQ(eSensorSubjectPool::GetBlockCount(), grown) << "freed slots come back before a new block";
    for (eSensorSubject* s : taken)
        eSensorSubjectPool::Free(s);
}

std::string SaveText(const eSensor& sensor)
{
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        sensor.Save(writer);
        writer.Close();
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

void LoadText(eSensor& sensor, const std::string& text)
{
    eSDLReader reader(std::make_shared<const std::string>(text));
    sensor.Load(reader);
}

// Only hostile threats with a position go into the save (and the
// external subject), with the pacing a loaded game goes on with.
TEST_F(Sensor, SavesKeepThreatsAndThePacing)
{
    eSensor& sensor = Sensing();
    sensor.unmasking = "scouts";
    Time(3000);
    eSensorSubject* threat = sensor.CreateSubject(nullptr);
    threat->relation = eSensorSubject::RF_CLASSIFIED | eSensorSubject::RF_THREAT | eSensorSubject::RF_SIGHTED;
    threat->SetPosition(Vector3{1.5f, -2.25f, 3.0f});
    threat->uncertainty = 12.5f;
    threat->shotTime = 2500;
    threat->threatTime = 2400;
    threat->sightTime = 2300;
    threat->state |= eSensorSubject::SF_MARKED | eSensorSubject::SF_NOTICED;
    eSensorSubject* unplaced = sensor.CreateSubject(nullptr);
    unplaced->relation = eSensorSubject::RF_CLASSIFIED | eSensorSubject::RF_THREAT;
    sensor.CreateSubject(nullptr); // unclassified: not a hostile threat
    sensor.nextScan = 3111;
    sensor.nextInform = 3222;
    sensor.nextPulse = 3333;
    sensor.calmAt = 5000;
    sensor.rememberTime = 117.25f;

    Scene::SetSaveContentMask(0);
    const std::string settings = SaveText(sensor);
    EXPECT_EQ(settings.find("Subject"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"scouts\""), std::string::npos) << settings;

    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string text = SaveText(sensor);
    eSensor& loaded = Sensing();
    const int live = eSensorSubjectPool::GetLiveCount();
    LoadText(loaded, text);
    EXPECT_EQ(eSensorSubjectPool::GetLiveCount(), live + 1) << text;
    ASSERT_EQ(loaded.Subjects(eSensor::ST_THREAT).size(), 1u) << text;
    const eSensorSubject& back = *loaded.Subjects(eSensor::ST_THREAT)[0];
    EXPECT_EQ(back.Refs(), 1);
    EXPECT_EQ(back.position.y, -2.25f);
    EXPECT_EQ(back.uncertainty, 12.5f);
    EXPECT_EQ(back.shotTime, 2500);
    EXPECT_EQ(back.threatTime, 2400);
    EXPECT_EQ(back.sightTime, 2300);
    EXPECT_EQ(back.positionTime, 3000);
    EXPECT_TRUE(back.Has(eSensorSubject::SF_NOTICED));
    EXPECT_FALSE(back.Has(eSensorSubject::SF_MARKED)) << "the mark is registered again, not loaded";
    EXPECT_FALSE(back.HasRelation(eSensorSubject::RF_SIGHTED)) << "the sighting is counted again";
    EXPECT_EQ(loaded.unmasking, "scouts");
    EXPECT_EQ(loaded.nextScan, 3111);
    EXPECT_EQ(loaded.nextInform, 3222);
    EXPECT_EQ(loaded.nextPulse, 3333);
    EXPECT_EQ(loaded.calmAt, 5000);
    EXPECT_EQ(loaded.rememberTime, 117.25f);
    // The refresh after the load keeps the saved schedule.
    loaded.Refresh();
    EXPECT_EQ(loaded.nextScan, 3111);
    EXPECT_EQ(loaded.calmAt, 5000);
}

// A subject whose entity id finds nothing in the loaded game stays a
// position record; a bad field is the reader's error naming the file.
TEST_F(Sensor, ASavedSubjectWhoseEntityIsGoneStaysAPositionRecord)
{
    eSensor& sensor = Sensing();
    LoadText(sensor, "{Subject 268566528 3 7 4321 10 20 30 5 0 900 0 0 \"\"}");
    ASSERT_EQ(sensor.Subjects(eSensor::ST_THREAT).size(), 1u);
    const eSensorSubject& subject = *sensor.Subjects(eSensor::ST_THREAT)[0];
    EXPECT_EQ(subject.entity, nullptr);
    EXPECT_EQ(subject.actor, nullptr);
    EXPECT_TRUE(subject.Has(eSensorSubject::SF_POSITION));
    EXPECT_EQ(subject.position.z, 30.0f);
    EXPECT_EQ(sensor.IndexSize(), 0u);

    eSensor& other = Sensing();
    EXPECT_FATAL(LoadText(other, "{Subject 1 2 three}"), "");
}

// A record whose entity went this quant is saved as gone and keeps its
// sight through the load (the unsaved game keeps it until the record's
// release); a position record with nothing to find loses it. The loaded
// game saves the same text again.
TEST_F(Sensor, AGoneSubjectKeepsItsSightThroughASave)
{
    Scene::SetSaveContentMask(Scene::SaveGameState);
    eSensor& sensor = Sensing();
    eSensorSubject* gone = sensor.CreateSubject(nullptr);
    gone->relation = eSensorSubject::RF_CLASSIFIED | eSensorSubject::RF_THREAT;
    gone->SetPosition(Vector3{1410.5f, 1611.75f, -12.25f});
    gone->state |= eSensorSubject::SF_SEEN;
    gone->gone = true;
    const std::string text = SaveText(sensor);
    eSensor& loaded = Sensing();
    LoadText(loaded, text);
    const eSensorSubject* back = nullptr;
    for (int type = 0; type < eSensor::kTypes; ++type)
        for (const eSensorSubject* subject : loaded.Subjects(type))
            back = subject;
    ASSERT_NE(back, nullptr) << text;
    EXPECT_TRUE(back->gone) << text;
    EXPECT_TRUE(back->Has(eSensorSubject::SF_SEEN)) << text;
    EXPECT_EQ(SaveText(loaded), text);

    eSensor& plain = Sensing();
    LoadText(plain, "{Subject " + std::to_string(eSensorSubject::SF_POSITION | eSensorSubject::SF_SEEN) +
                        " 3 0 65535 10 20 30 5 0 900 0 0 \"\"}");
    ASSERT_EQ(plain.Subjects(eSensor::ST_THREAT).size(), 1u);
    EXPECT_FALSE(plain.Subjects(eSensor::ST_THREAT)[0]->Has(eSensorSubject::SF_SEEN));
}

// A unit freed at a quant's end stays listed until the sensor's next pass,
// and a save or a checksum between the two writes no unit for his record
// (the freed unit's id would be read through the dangling pointer).
TEST_F(Sensor, ARecordWhoseUnitWasFreedIsSavedAndSummedWithoutAUnit)
{
    Scene::SetSaveContentMask(Scene::SaveGameState);
    eSensor& sensor = Sensing();
    eActor& foe = Unit();
    foe.SetActorId(0x1234);
    eSensorSubject* record = sensor.CreateSubject(&foe);
    record->relation = eSensorSubject::RF_CLASSIFIED | eSensorSubject::RF_THREAT;
    record->SetPosition(Vector3{10.0f, 20.0f, 30.0f});
    // The unit field: the third number of the record.
    const auto savedUnit = [&] {
        const std::string text = SaveText(sensor);
        const size_t at = text.find("Subject");
        EXPECT_NE(at, std::string::npos) << text;
        std::istringstream fields(text.substr(at + 7));
        long state = 0, relation = 0, unit = -1;
        fields >> state >> relation >> unit;
        return unit;
    };
    ASSERT_EQ(savedUnit(), 0x1234) << "a live unit is written by his id";

    m_units.erase(std::find_if(m_units.begin(), m_units.end(), [&](const eRefPtr<eActor>& u) { return u.Get() == &foe; }));
    ASSERT_NE(record->actor, nullptr) << "the record still holds the pointer";
    EXPECT_EQ(savedUnit(), 0);
    Entity::mp_syncLevel.value = 3;
    eSyncer freed;
    sensor.WriteSyncState(freed);
    record->actor = nullptr;
    eSyncer none;
    sensor.WriteSyncState(none);
    EXPECT_EQ(freed.GetCrc(), none.GetCrc()) << "as a record without a unit";
    sensor.Quant();
    EXPECT_TRUE(sensor.Subjects(eSensor::ST_THREAT).empty()) << "the next pass lets the record go";
}

// A record written as gone (its entity destroyed since the last quant) keeps
// its seen flag through the load until its release, as in the unsaved game;
// a plain position record is no longer seen.
TEST_F(Sensor, AGoneSubjectKeepsItsSeenFlagThroughALoad)
{
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string seen = std::to_string(eSensorSubject::SF_SEEN | eSensorSubject::SF_POSITION | 1u);
    struct eCase
    {
        const char* tail;
        bool keepsSeen;
    };
    const eCase cases[] = {
        {" 3 0 7 -1 0 1 0 0 1 0 -1 1", true},
        {" 3 0 7 -1 0 1 0 0 1 0", false},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.tail);
        eSensor& sensor = Sensing();
        const std::string record = "{Subject " + seen + " 1 0 65535 1180.25 1407.5 14 0 15500 17860 0 0 \"\"" + c.tail + "}";
        LoadText(sensor, record);
        std::vector<const eSensorSubject*> all;
        for (int type = 0; type < eSensor::kTypes; ++type)
            for (const eSensorSubject* subject : sensor.Subjects(eSensor::eSubjectType(type)))
                all.push_back(subject);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0]->Has(eSensorSubject::SF_SEEN), c.keepsSeen);
    }
}

// A scan's candidates are the units whose body box meets its view box (the
// owner's spot widened by the inform range here, with no visor): a unit
// standing beyond it is no candidate, even when a wide zone filed in his
// cell of the storage spreads that cell into the view box.
TEST_F(Sensor, AScanTakesNoUnitFromBeyondItsViewBoxWhateverSharesItsCell)
{
    eSpatialStorage& storage = *Scene::GetSpatialStorage(0);
    storage.Init(Box3({-4096, -4096, -1000}, {4096, 4096, 1000}), 2000);
    struct eCase
    {
        float x; // the unit's spot, the view box ending at 400
        bool wideNeighbour;
        bool candidate;
    };
    const eCase cases[] = {
        {300.0f, false, true},
        {300.0f, true, true},
        {600.0f, false, false},
        {600.0f, true, false},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << (c.wideNeighbour ? " with" : " without") << " the wide zone");
        eSensor& sensor = Sensing();
        ASSERT_FLOAT_EQ(sensor.informRange, 400.0f);
        eActor& unit = Unit();
        unit.Placement().T = Vector3(c.x, 0.0f, 0.0f);
        eSensorSubject* subject = sensor.CreateSubject(&unit);
        subject->SetPosition(unit.GetPosition());
        subject->positionTime = GetGameTime();
        // Both centred on the unit: one cell of the storage holds them.
        eBoundingHandler body(Vector3(c.x - 10.0f, -10.0f, 0.0f), Vector3(c.x + 10.0f, 10.0f, 30.0f));
        eBoundingHandler wide(Vector3(c.x - 400.0f, -10.0f, 0.0f), Vector3(c.x + 400.0f, 10.0f, 30.0f));
        eSpatialArea bodyArea(&storage, &body, eGameEntity::KindBody, 0);
        bodyArea.m_owner = static_cast<eGameEntity*>(&unit);
        bodyArea.Insert();
        eSpatialArea wideArea(&storage, &wide, eGameEntity::KindBody, 0);
        if (c.wideNeighbour)
            wideArea.Insert();
        sensor.Scan();
        const eSensorSubject* after = sensor.FindSubject(&unit);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->Has(eSensorSubject::SF_CANDIDATE), c.candidate);
        if (c.wideNeighbour)
            wideArea.Remove();
        bodyArea.Remove();
    }
    storage.Clear();
}

TEST_F(Sensor, SettingsAreReadAndCopiedToUnits)
{
    eSensor& sensor = Sensing();
    LoadText(sensor, "{RememberTime 60} {RecognizeTime 1.5} {ThreatZone 10} {AttackZone 4} {InformRange 30} "
                     "{OperatableRequired 0} {UnmaskProfile \"spies\"}");
    EXPECT_EQ(sensor.rememberTime, 60.0f);
    EXPECT_EQ(sensor.recognizeTime, 1.5f);
    EXPECT_EQ(sensor.threatZone, 200.0f);
    EXPECT_EQ(sensor.attackZone, 80.0f);
    EXPECT_EQ(sensor.informRange, 600.0f);
    EXPECT_EQ(sensor.operatableRequired, 0);
    EXPECT_EQ(sensor.unmasking, "spies");
    LoadText(sensor, "{OperatableRequired}");
    EXPECT_EQ(sensor.operatableRequired, 1);

    std::unique_ptr<eSensor> copy(sensor.Clone());
    EXPECT_EQ(copy->informRange, 600.0f);
    EXPECT_EQ(copy->recognizeTime, 1.5f);
    EXPECT_GE(copy->rememberTime, 48.0f);
    EXPECT_LT(copy->rememberTime, 72.0f) << "the remember time is spread by 0.8 to 1.2";
}

// Level 1 writes nothing; level 2 the visor count, the four list lengths
// and the two times: 28 bytes.
TEST_F(Sensor, SyncStateAtLevelTwoIsTwentyEightBytes)
{
    eSensor& sensor = Sensing();
    sensor.CreateSubject(nullptr);
    sensor.CreateSubject(nullptr);
    sensor.nextInform = 0x01020304;
    sensor.nextScan = 0x0A0B0C0D;
    Entity::mp_syncLevel.value = 1;
    eSyncer none, empty;
    sensor.WriteSyncState(none);
    EXPECT_EQ(none.GetCrc(), empty.GetCrc());

    Entity::mp_syncLevel.value = 2;
    eSyncer written;
    sensor.WriteSyncState(written);
    const uint32_t expected[7] = {0, 0, 2, 0, 0, 0x01020304, 0x0A0B0C0D};
    eSyncer reference;
    reference.Add(expected, sizeof expected);
    EXPECT_EQ(written.GetCrc(), reference.GetCrc());

    eSyncer inert;
    eSensor::Inert().WriteSyncState(inert);
    EXPECT_EQ(inert.GetCrc(), empty.GetCrc()) << "a sensor without actor writes nothing";
}

} // namespace
