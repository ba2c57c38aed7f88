// The spatial storage against brute force, and its contact rules.
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/eCompoundBounds.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialShapes.h"
#include "geometry/spatial/eSpatialStorage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr uint32_t kContactFlags = eSpatialArea::KeepContacts | eSpatialArea::NotifyBegin | eSpatialArea::NotifyEnd;

struct Body
{
    Body(eSpatialStorage* storage, const Box3& b, uint32_t type = 1, uint32_t filter = 1)
        : box(b.min, b.max), area(storage, &box, type, filter)
    {
    }
    eBoundingBox3 box;
    eSpatialArea area;
};

Box3 MakeBox(float x, float y, float sx, float sy) { return Box3({x, y, 0.0f}, {x + sx, y + sy, 10.0f}); }

std::unique_ptr<eSpatialStorage> MakeStorage(float size = 64.0f)
{
    auto storage = std::make_unique<eSpatialStorage>(0);
    storage->Init(Box3({0.0f, 0.0f, 0.0f}, {size, size, 0.0f}), 2000);
    return storage;
}

// SetListener takes the notify bits; the contact list is a flag of its own.
void Listen(eSpatialArea& area, uint32_t flags)
{
    area.SetListener(nullptr, flags);
    area.m_flags = (area.m_flags & ~uint32_t(eSpatialArea::KeepContacts)) | (flags & eSpatialArea::KeepContacts);
}

bool Lists(const eSpatialArea& area, const eSpatialArea* partner)
{
    return std::any_of(area.m_contacts.begin(), area.m_contacts.end(),
                       [&](const eSpatialArea::Contact& c) { return c.partner == partner; });
}

// Every pair whose closed X and Y extents overlap is in the table exactly once,
// and nothing else is.
void ExpectTableMatchesBruteForce(eSpatialStorage& storage)
{
    const eAreaCache& cache = storage.GetAreaCache();
    std::map<std::pair<int, int>, int> actual;
    for (auto c = storage.GetCollisionTable().Begin(); !c.AtEnd(); c.Next())
        ++actual[{eCollisionTable::Lower(c.Word()), eCollisionTable::Higher(c.Word())}];
    for (int i = 0; i < cache.GetCount(); ++i) {
        if (!cache.IsValid(i))
            continue;
        for (int j = i + 1; j < cache.GetCount(); ++j) {
            if (!cache.IsValid(j))
                continue;
            const eProjection* a = cache.Get(i)->m_projection;
            const eProjection* b = cache.Get(j)->m_projection;
            const bool overlap = a[0].begin <= b[0].end && b[0].begin <= a[0].end && a[1].begin <= b[1].end &&
                                 b[1].begin <= a[1].end;
            const auto it = actual.find({i, j});
            const int count = it == actual.end() ? 0 : it->second;
            ASSERT_EQ(count, overlap ? 1 : 0) << "pair " << i << " " << j;
            if (it != actual.end())
                actual.erase(it);
        }
    }
    EXPECT_TRUE(actual.empty()) << "pairs of unregistered areas remain";
}

} // namespace

TEST(SpatialStorage, RandomMovesKeepTableAndContactsEqualToBruteForce)
{
    auto storage = MakeStorage();
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> coord(-4, 60), size(0, 8), percent(0, 99);
    std::vector<std::unique_ptr<Body>> bodies;
    for (int i = 0; i < 120; ++i) {
        bodies.push_back(std::make_unique<Body>(storage.get(), MakeBox(float(coord(rng)), float(coord(rng)),
                                                                       float(size(rng)), float(size(rng)))));
        Listen(bodies.back()->area, kContactFlags);
        const int hint = i > 0 && percent(rng) < 30 ? bodies[size_t(i - 1)]->area.m_id : -1;
        bodies.back()->area.Insert(hint);
    }
    for (int round = 0; round < 60; ++round) {
        for (auto& body : bodies) {
            const int roll = percent(rng);
            eSpatialArea& area = body->area;
            if (!area.IsRegistered()) {
                if (roll < 50)
                    area.Insert(-1);
                continue;
            }
            if (roll < 5) {
                area.Remove();
                continue;
            }
            if (roll < 10) {
                area.SetEnabled(!area.IsEnabled());
                area.Update(); // an enable change is tested at the next change
            } else if (roll < 55) {
                // Small steps of whole units: endpoints meet at equal values.
                std::uniform_int_distribution<int> step(-2, 2);
                const Vector3 d(float(step(rng)), float(step(rng)), 0.0f);
                if (roll < 15)
                    body->box = eBoundingBox3(MakeBox(float(coord(rng)), float(coord(rng)), float(size(rng)),
                                                      float(size(rng))));
                else
                    body->box.Translate(d);
                area.Update();
            }
        }
        storage->UpdateCollisions();
        ASSERT_TRUE(storage->Check());
        ExpectTableMatchesBruteForce(*storage);
        for (auto& a : bodies) {
            for (auto& b : bodies) {
                if (a == b)
                    continue;
                const bool registered = a->area.IsRegistered() && b->area.IsRegistered();
                const bool touching = registered && a->area.IsEnabled() && b->area.IsEnabled() &&
                                      eBoundingObject::Intersect(a->box.GetType(), a->box, b->box.GetType(), b->box);
                if (a->area.IsRegistered())
                    ASSERT_EQ(Lists(a->area, &b->area), touching) << "round " << round;
                else
                    ASSERT_TRUE(a->area.m_contacts.empty());
            }
        }
    }
    for (auto& body : bodies)
        if (body->area.IsRegistered())
            body->area.Remove();
    EXPECT_EQ(storage->GetCollisionTable().GetPairCount(), size_t(0)); // anchors never overlap here
}

// After many moves the axis lists are laid out again between quants: the
// order, the records' nodes and the pairs are what they were, and removals
// and new areas afterwards work on the laid-out nodes.
TEST(SpatialStorage, ListsLaidOutAgainKeepOrderRecordsAndPairs)
{
    auto storage = MakeStorage();
    std::vector<std::unique_ptr<Body>> bodies;
    for (int i = 0; i < 40; ++i) {
        bodies.push_back(std::make_unique<Body>(storage.get(), MakeBox(float(i % 8) * 7.0f, float(i / 8) * 7.0f, 5, 5)));
        bodies.back()->area.Insert(-1);
    }
    storage->UpdateCollisions();
    for (int round = 0; round < 8 && !storage->GetAxis(0).NeedsCompaction(); ++round)
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodies[i]->box.Translate(Vector3((i % 2 ? 3.0f : -3.0f), 0.0f, 0.0f));
            bodies[i]->area.Update();
        }
    ASSERT_TRUE(storage->GetAxis(0).NeedsCompaction());
    storage->UpdateCollisions();
    EXPECT_FALSE(storage->GetAxis(0).NeedsCompaction());
    EXPECT_TRUE(storage->Check());
    ExpectTableMatchesBruteForce(*storage);
    for (size_t i = 0; i < bodies.size(); i += 3)
        bodies[i]->area.Remove();
    auto late = std::make_unique<Body>(storage.get(), MakeBox(10, 10, 20, 20));
    late->area.Insert(bodies[1]->area.m_id);
    storage->UpdateCollisions();
    EXPECT_TRUE(storage->Check());
    ExpectTableMatchesBruteForce(*storage);
}

TEST(SpatialStorage, TouchingExtentsArePairedWhicheverWayTheyMet)
{
    auto storage = MakeStorage();
    Body a(storage.get(), MakeBox(10, 10, 4, 4)), b(storage.get(), MakeBox(20, 10, 4, 4));
    a.area.Insert(-1);
    b.area.Insert(-1);
    std::vector<int32_t> partners;
    // a's X end moves up to exactly b's X begin.
    a.box = eBoundingBox3(MakeBox(16, 10, 4, 4));
    a.area.Update();
    storage->GetCollisionTable().CollectPartners(a.area.m_id, partners);
    EXPECT_NE(std::find(partners.begin(), partners.end(), b.area.m_id), partners.end());
    // Both now grow into each other without any endpoint passing another.
    a.box = eBoundingBox3(MakeBox(16, 10, 6, 4));
    a.area.Update();
    b.box = eBoundingBox3(MakeBox(19, 10, 5, 4));
    b.area.Update();
    storage->Check();
    ExpectTableMatchesBruteForce(*storage);

    // Met the other way: b's begin comes down to a's end while Y is apart, then Y closes.
    Body c(storage.get(), MakeBox(40, 40, 4, 4)), d(storage.get(), MakeBox(50, 50, 4, 4));
    c.area.Insert(-1);
    d.area.Insert(-1);
    d.box = eBoundingBox3(MakeBox(44, 50, 4, 4));
    d.area.Update();
    d.box = eBoundingBox3(MakeBox(44, 42, 4, 4));
    d.area.Update();
    c.box = eBoundingBox3(MakeBox(40, 40, 6, 4)); // now overlapping in the interior on X
    c.area.Update();
    ExpectTableMatchesBruteForce(*storage);
    storage->UpdateCollisions();
    std::vector<eSpatialArea*> found;
    c.area.QueryIntersecting(found);
    EXPECT_EQ(found, std::vector<eSpatialArea*>{&d.area});
    for (Body* body : {&a, &b, &c, &d})
        body->area.Remove();
}

TEST(SpatialStorage, AJumpOverAnotherAreaLeavesNoPairAndNoContact)
{
    auto storage = MakeStorage();
    Body a(storage.get(), MakeBox(10, 10, 2, 2)), b(storage.get(), MakeBox(20, 10, 2, 2));
    for (Body* body : {&a, &b}) {
        Listen(body->area, kContactFlags);
        body->area.Insert(-1);
    }
    storage->UpdateCollisions();
    a.box = eBoundingBox3(MakeBox(30, 10, 2, 2));
    a.area.Update();
    ExpectTableMatchesBruteForce(*storage);
    storage->UpdateCollisions();
    EXPECT_TRUE(a.area.m_contacts.empty());
    EXPECT_TRUE(b.area.m_contacts.empty());
    a.area.Remove();
    b.area.Remove();
}

TEST(SpatialStorage, NotificationsFollowTheMasksAndFlags)
{
    struct Case
    {
        uint32_t flagsA, filterB;
        bool aListsAtBegin, aListsAfterEnd, bListsAtBegin;
        int32_t bReported;
    };
    const uint32_t K = eSpatialArea::KeepContacts, B = eSpatialArea::NotifyBegin, C = eSpatialArea::NotifyContinue,
                   E = eSpatialArea::NotifyEnd;
    const Case cases[] = {
        {K | B | E, 1, true, false, true, 1},
        // Begin without end: the entry outlives the contact.
        {K | B, 1, true, true, true, 1},
        // Continue only: begins reach it as continuing events, so no entry.
        {K | C, 1, false, false, true, 1},
        // No contact list at all.
        {B | E, 1, false, false, true, 1},
        // b's filter does not match a: only a hears, and b is never told.
        {K | B | E, 0, true, false, false, 0},
    };
    for (const Case& c : cases) {
        auto storage = MakeStorage();
        Body a(storage.get(), MakeBox(10, 10, 4, 4), 1, 1), b(storage.get(), MakeBox(12, 12, 4, 4), 1, c.filterB);
        a.area.SetListener(nullptr, c.flagsA);
        a.area.m_flags = (a.area.m_flags & ~uint32_t(K)) | (c.flagsA & K);
        b.area.SetListener(nullptr, B | E);
        b.area.m_flags |= K;
        a.area.Insert(-1);
        b.area.Insert(-1);
        storage->UpdateCollisions();
        EXPECT_EQ(Lists(a.area, &b.area), c.aListsAtBegin) << c.flagsA;
        EXPECT_EQ(Lists(b.area, &a.area), c.bListsAtBegin) << c.flagsA;
        if (c.bListsAtBegin) {
            ASSERT_FALSE(b.area.m_contacts.empty());
            EXPECT_EQ(b.area.m_contacts[0].reportedToPartner, c.bReported);
        }
        storage->UpdateCollisions(); // nothing changed: no new events
        EXPECT_EQ(Lists(a.area, &b.area), c.aListsAtBegin);
        b.box = eBoundingBox3(MakeBox(30, 30, 4, 4));
        b.area.Update();
        storage->UpdateCollisions();
        EXPECT_EQ(Lists(a.area, &b.area), c.aListsAfterEnd) << c.flagsA;
        EXPECT_FALSE(Lists(b.area, &a.area));
        a.area.Remove();
        b.area.Remove();
    }
}

TEST(SpatialStorage, RemovalPurgesContactListsWhateverTheMasks)
{
    auto storage = MakeStorage();
    Body a(storage.get(), MakeBox(10, 10, 4, 4)), b(storage.get(), MakeBox(12, 12, 4, 4));
    Body far(storage.get(), MakeBox(40, 40, 4, 4));
    // b keeps entries but never hears of an end.
    Listen(a.area, kContactFlags);
    b.area.SetListener(nullptr, eSpatialArea::NotifyBegin);
    b.area.m_flags |= eSpatialArea::KeepContacts;
    for (Body* body : {&a, &b, &far})
        body->area.Insert(-1);
    storage->UpdateCollisions();
    ASSERT_TRUE(Lists(b.area, &a.area));
    ASSERT_TRUE(Lists(a.area, &b.area));
    // Move a away: b's entry stays by design (no end flag)...
    a.box = eBoundingBox3(MakeBox(25, 25, 2, 2));
    a.area.Update();
    storage->UpdateCollisions();
    EXPECT_TRUE(Lists(b.area, &a.area));
    EXPECT_FALSE(Lists(a.area, &b.area));
    // ...but once a is removed nobody may point at it.
    a.area.Remove();
    EXPECT_FALSE(Lists(b.area, &a.area));
    EXPECT_TRUE(a.area.m_contacts.empty());
    EXPECT_EQ(a.area.m_id, -1);

    // Destroying a registered area removes it the same way.
    const eSpatialArea* gone = nullptr;
    {
        Body c(storage.get(), MakeBox(13, 13, 2, 2));
        Listen(c.area, kContactFlags);
        c.area.Insert(-1);
        storage->UpdateCollisions();
        ASSERT_TRUE(Lists(b.area, &c.area));
        gone = &c.area;
    }
    EXPECT_FALSE(Lists(b.area, gone));
    EXPECT_TRUE(b.area.m_contacts.empty());
    storage->Check();
    b.area.Remove();
    far.area.Remove();
}

TEST(SpatialStorage, RemovingATouchingAreaReportsEndedToTheOtherOnly)
{
    auto storage = MakeStorage();
    Body a(storage.get(), MakeBox(10, 10, 4, 4)), b(storage.get(), MakeBox(12, 12, 4, 4));
    for (Body* body : {&a, &b}) {
        Listen(body->area, kContactFlags);
        body->area.Insert(-1);
    }
    storage->UpdateCollisions();
    ASSERT_TRUE(Lists(a.area, &b.area));
    a.area.Remove();
    EXPECT_FALSE(Lists(b.area, &a.area));
    b.area.Remove();
}

TEST(SpatialStorage, QueriesHonourMasksEnabledFlagAndRegistration)
{
    auto storage = MakeStorage();
    Body stored(storage.get(), MakeBox(10, 10, 4, 4), 0x4, 0), typeless(storage.get(), MakeBox(10, 10, 4, 4), 0, 0);
    stored.area.Insert(-1);
    typeless.area.Insert(-1);

    // Unregistered query shapes go through the pyramid.
    eBoundingSphere3 probe({12, 12, 5}, 3);
    eSpatialArea query(storage.get(), &probe, 0, 0x4);
    std::vector<eSpatialArea*> found;
    query.QueryIntersecting(found);
    EXPECT_EQ(found, std::vector<eSpatialArea*>{&stored.area});

    stored.area.SetEnabled(false);
    found.clear();
    query.QueryIntersecting(found);
    EXPECT_TRUE(found.empty());
    stored.area.SetEnabled(true);

    // A registered querier uses its table partners; filter 0 finds nothing.
    Body asker(storage.get(), MakeBox(11, 11, 2, 2), 0, 0);
    asker.area.Insert(-1);
    found.clear();
    asker.area.QueryIntersecting(found);
    EXPECT_TRUE(found.empty());
    asker.area.m_filterMask = 0x4;
    asker.area.QueryIntersecting(found);
    EXPECT_EQ(found, std::vector<eSpatialArea*>{&stored.area});

    for (Body* body : {&stored, &typeless, &asker})
        body->area.Remove();
}

TEST(SpatialStorage, NewAreasStartFromAnchorsOrFromTheirHint)
{
    auto storage = MakeStorage(100.0f);
    EXPECT_EQ(storage->GetAnchorCount(), 25);
    // Cell c of the 5 x 5 grid got ID c.
    for (int c = 0; c < 25; ++c)
        ASSERT_TRUE(storage->GetAreaCache().IsValid(c));
    EXPECT_EQ(storage->FindAnchor({70, 72}, {10, 12}), 3);
    EXPECT_EQ(storage->FindAnchor({-500, -400}, {900, 1000}), 20);

    Body a(storage.get(), MakeBox(50, 50, 1, 1)), b(storage.get(), MakeBox(51, 51, 1, 1));
    a.area.Insert(-1);
    // A hint that is not a registered ID falls back to the anchors.
    EXPECT_EQ(b.area.Insert(999), 26);
    storage->Check();
    ExpectTableMatchesBruteForce(*storage);
    eSpatialArea loose(storage.get(), &a.box, 1, 1);
    EXPECT_FATAL(storage->Update(&loose), "Invalid ID");
    eSpatialArea copy = a.area; // same ID, but not the registered object
    EXPECT_FATAL(storage->Update(&copy), "Invalid ID");
    a.area.Remove();
    b.area.Remove();
    EXPECT_FATAL(b.area.Update(), "Invalid ID");
    EXPECT_FATAL(b.area.Remove(), "Invalid ID");
}

TEST(SpatialStorage, NonFiniteBoxesAreKeptOutOfTheAxisLists)
{
    auto storage = MakeStorage();
    Body a(storage.get(), MakeBox(10, 10, 4, 4)), b(storage.get(), MakeBox(12, 12, 4, 4));
    a.area.Insert(-1);
    b.area.Insert(-1);
    TestSupport::LogCapture log;
    const float nan = std::nanf("");
    a.box = eBoundingBox3(Box3({nan, 10, 0}, {nan, 14, 10}));
    a.area.Update();
    EXPECT_TRUE(log.Contains("invalid bounding box"));
    EXPECT_TRUE(storage->Check());
    ExpectTableMatchesBruteForce(*storage);

    Body c(storage.get(), Box3({0, 0, 0}, {INFINITY, 1, 1}));
    c.area.Insert(-1);
    EXPECT_TRUE(storage->Check());
    ExpectTableMatchesBruteForce(*storage);
    storage->UpdateCollisions();
    for (Body* body : {&a, &b, &c})
        body->area.Remove();
}

TEST(SpatialStorage, RegisteringTwiceReplacesTheFirstRegistration)
{
    auto storage = MakeStorage();
    Body a(storage.get(), MakeBox(10, 10, 4, 4)), b(storage.get(), MakeBox(12, 12, 4, 4));
    Listen(b.area, kContactFlags);
    a.area.Insert(-1);
    b.area.Insert(-1);
    storage->UpdateCollisions();
    ASSERT_TRUE(Lists(b.area, &a.area));
    a.box = eBoundingBox3(MakeBox(40, 40, 4, 4));
    a.area.Insert(-1);
    EXPECT_TRUE(storage->Holds(&a.area));
    EXPECT_FALSE(Lists(b.area, &a.area)); // the old contact ended with the old registration
    EXPECT_TRUE(storage->Check());
    ExpectTableMatchesBruteForce(*storage);
    a.area.Remove();
    EXPECT_TRUE(storage->Check());

    // Re-initialising a registered area takes it out first.
    a.area.Insert(-1);
    a.area.Init(storage.get(), &a.box, 1, 1);
    EXPECT_FALSE(storage->Holds(&a.area));
    EXPECT_TRUE(storage->Check());
    ExpectTableMatchesBruteForce(*storage);
    b.area.Remove();
}

TEST(SpatialStorage, CopiesStartUnregisteredAndAssignmentRemovesTheTarget)
{
    auto storage = MakeStorage();
    Body a(storage.get(), MakeBox(10, 10, 4, 4)), b(storage.get(), MakeBox(12, 12, 4, 4));
    Listen(a.area, kContactFlags);
    Listen(b.area, kContactFlags);
    a.area.Insert(-1);
    b.area.Insert(-1);
    storage->UpdateCollisions();
    ASSERT_TRUE(Lists(a.area, &b.area));

    // Assigning over a registered area takes it out, so no entry is left
    // naming it under another ID or pointing at it once it is gone.
    const eSpatialArea* gone = nullptr;
    {
        Body c(storage.get(), MakeBox(13, 13, 2, 2));
        Listen(c.area, kContactFlags);
        c.area.Insert(-1);
        storage->UpdateCollisions();
        ASSERT_TRUE(Lists(a.area, &c.area));
        c.area = a.area;
        EXPECT_FALSE(c.area.IsRegistered());
        EXPECT_FALSE(storage->Holds(&c.area));
        EXPECT_TRUE(c.area.m_contacts.empty());
        EXPECT_FALSE(Lists(a.area, &c.area)); // its contact ended with its registration
        EXPECT_TRUE(storage->Check());
        EXPECT_EQ(c.area.m_typeMask, a.area.m_typeMask);
        EXPECT_EQ(c.area.m_flags, a.area.m_flags);
        gone = &c.area;
    }
    EXPECT_TRUE(storage->Check());
    ExpectTableMatchesBruteForce(*storage);
    for (int32_t id = 0; id < storage->GetAreaCache().GetCount(); ++id) {
        if (storage->GetAreaCache().IsValid(id)) {
            EXPECT_NE(storage->GetAreaCache().Get(id), gone);
        }
    }

    // A copy of a registered area is a new area: it registers on its own and
    // outlives the original.
    auto original = std::make_unique<Body>(storage.get(), MakeBox(30, 30, 2, 2));
    original->area.Insert(-1);
    eSpatialArea copy(original->area);
    EXPECT_FALSE(copy.IsRegistered());
    EXPECT_EQ(copy.m_object, &original->box);
    eBoundingBox3 copyBox(MakeBox(31, 31, 2, 2));
    copy.m_object = &copyBox;
    const int32_t id = copy.Insert(-1);
    EXPECT_NE(id, original->area.m_id);
    original.reset();
    copyBox = eBoundingBox3(MakeBox(11, 11, 2, 2));
    copy.Update();
    storage->UpdateCollisions();
    EXPECT_TRUE(Lists(a.area, &copy));
    EXPECT_TRUE(storage->Check());
    ExpectTableMatchesBruteForce(*storage);

    // Assigning an area to itself keeps its registration.
    eSpatialArea& self = copy;
    copy = self;
    EXPECT_TRUE(storage->Holds(&copy));
    copy.Remove();
    a.area.Remove();
    b.area.Remove();
}

TEST(SpatialStorage, AnAreaMayOutliveItsStorage)
{
    eBoundingBox3 box(Vector3(1, 1, 0), Vector3(2, 2, 1));
    auto area = std::make_unique<eSpatialArea>();
    {
        auto storage = MakeStorage();
        area->Init(storage.get(), &box, 1, 1);
        area->Insert(-1);
        storage->Clear(); // the area keeps its old ID
    }
    area->Init(nullptr, &box, 1, 1); // neither touches the dead storage
    area.reset();
}

TEST(SpatialStorage, ClearForgetsAreasWhichKeepTheirOldIds)
{
    auto storage = MakeStorage();
    Body a(storage.get(), MakeBox(10, 10, 4, 4));
    const int32_t id = a.area.Insert(-1);
    storage->Clear();
    EXPECT_EQ(a.area.m_id, id);
    EXPECT_FALSE(storage->Holds(&a.area));
    a.area.Init(storage.get(), &a.box, 1, 1);
    EXPECT_FATAL(a.area.Insert(-1), "before Init");
    storage->Init(Box3({0, 0, 0}, {64, 64, 0}), 2000);
    a.area.Insert(-1);
    EXPECT_TRUE(storage->Check());
    a.area.Remove();
}

TEST(SpatialStorage, InitAgainWithoutClearStartsAFreshStorage)
{
    auto storage = MakeStorage();
    Body a(storage.get(), MakeBox(10, 10, 4, 4)), b(storage.get(), MakeBox(12, 12, 4, 4));
    a.area.Insert(-1);
    b.area.Insert(-1);
    const size_t pairs = storage->GetCollisionTable().GetPairCount(); // each other and nearby anchors
    // The next scene starts without the last one having cleared the storage.
    storage->Init(Box3({0, 0, 0}, {64, 64, 0}), 2000);
    EXPECT_TRUE(storage->Check());
    EXPECT_FALSE(storage->Holds(&a.area));
    EXPECT_EQ(storage->GetCollisionTable().GetPairCount(), size_t(0));
    EXPECT_EQ(storage->GetAxis(0).GetCount(), 2 * storage->GetAnchorCount());
    a.area.Init(storage.get(), &a.box, 1, 1);
    b.area.Init(storage.get(), &b.box, 1, 1);
    a.area.Insert(-1);
    b.area.Insert(-1);
    EXPECT_TRUE(storage->Check());
    EXPECT_EQ(storage->GetCollisionTable().GetPairCount(), pairs);
    a.area.Remove();
    b.area.Remove();
}

namespace {

// The axis lists in order (values and tags) and the pair words in visiting
// order, folded into one number.
uint64_t Fingerprint(eSpatialStorage& storage)
{
    uint64_t h = 1469598103934665603ull;
    auto fold = [&h](uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            h ^= (word >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
    };
    for (int axis = 0; axis < 2; ++axis) {
        const eProjectionAxis& list = storage.GetAxis(axis);
        for (const eEndpointNode* node = list.Head()->next; node != list.Head(); node = node->next) {
            uint32_t bits = 0;
            std::memcpy(&bits, &node->value, sizeof bits);
            fold(bits);
            fold(node->tag);
        }
    }
    for (auto c = storage.GetCollisionTable().Begin(); !c.AtEnd(); c.Next())
        fold(c.Word());
    return h;
}

} // namespace

// A field filled densely through the anchors' warm start, with touching and
// equal extents and a few large areas across it: the lists' order, ties
// included, and the pairs in the table's own order are those the plain walks
// from the anchors give (the number was taken from them).
TEST(SpatialStorage, FillingADenseFieldKeepsTheWalksOrderAndPairs)
{
    auto storage = MakeStorage(4096.0f);
    std::vector<std::unique_ptr<Body>> bodies;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> at(0.0f, 3000.0f);
    for (int i = 0; i < 3000; ++i) {
        Box3 box;
        if (i % 50 == 49) {
            // Drawn y first, as the number was taken: one order for every compiler.
            const float y = at(random);
            const float x = at(random);
            box = MakeBox(x, y, 120.0f, 80.0f);
        } else if (i % 2)
            box = MakeBox(float(i % 60) * 5.0f, float(i / 60) * 5.0f, 5.0f, 5.0f);
        else
            box = MakeBox(float(i % 40) * 30.0f + 700.0f, float(i / 40) * 30.0f, 16.0f, 16.0f);
        bodies.push_back(std::make_unique<Body>(storage.get(), box));
        bodies.back()->area.Insert(-1);
    }
    EXPECT_TRUE(storage->Check());
    ExpectTableMatchesBruteForce(*storage);
    EXPECT_EQ(Fingerprint(*storage), 16829507793879248514ull);
}

// A box of the kind game entities give their bodies: it meets every shape,
// so a query returns whatever the pyramid's boxes let through.
class eAnyBox : public eBoundingBox3
{
public:
    using eBoundingBox3::eBoundingBox3;
    std::unique_ptr<eBoundingObject> Clone() const override { return std::make_unique<eAnyBox>(min, max); }
    int GetType() const override { return BoundingType::HandlerBox; }
};

struct AnyBody
{
    AnyBody(eSpatialStorage* storage, const Box3& b, uint32_t type) : box(b.min, b.max), area(storage, &box, type, 1) {}
    eAnyBox box;
    eSpatialArea area;
};

// A segment's reach leaves out of a pyramid query only areas whose own box
// the segment misses by more than the margin: over random fields (areas
// moved, disabled, masked, some without a finite box) and random segments
// (long and slanted, short, along an axis, outside the field), the areas
// that pass the segment test are those of the plain query, in its order,
// while most of the rest are never looked at.
TEST(SpatialStorage, ASegmentsReachLeavesOutOnlyAreasItMisses)
{
    auto storage = MakeStorage(2048.0f);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> at(-100.0f, 2100.0f), size(0.0f, 60.0f), unit(0.0f, 1.0f);
    std::vector<std::unique_ptr<AnyBody>> bodies;
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 600; ++i) {
        Box3 box = MakeBox(at(random), at(random), size(random), size(random));
        box.min.z = at(random) * 0.1f;
        box.max.z = box.min.z + size(random);
        if (i % 97 == 0)
            box.max.x = inf;
        bodies.push_back(std::make_unique<AnyBody>(storage.get(), box, i % 7 == 0 ? 2u : 1u));
        bodies.back()->area.Insert(-1);
    }
    // Some moved after they went in, some switched off.
    for (int i = 0; i < 600; i += 5) {
        AnyBody& body = *bodies[size_t(i)];
        body.box.min.x += 300.0f, body.box.max.x += 300.0f;
        body.area.Update();
        if (i % 3 == 0)
            body.area.SetEnabled(false);
    }
    auto boxOf = [](const eSpatialArea* area) {
        Box3 box;
        SpatialShapes::GetBox(area->m_object, box);
        return box;
    };
    size_t plain = 0, reached = 0;
    for (int k = 0; k < 3000; ++k) {
        Vector3 a(at(random), at(random), at(random) * 0.2f), b(at(random), at(random), at(random) * 0.2f);
        if (k % 4 == 1)
            b = a + Vector3(size(random) - 30.0f, size(random) - 30.0f, size(random) - 30.0f);
        if (k % 4 == 2)
            b.y = a.y, b.z = a.z;
        if (k % 8 == 3)
            a.x = b.x = -500.0f;
        const float margin = k % 2 ? 20.0f : 1.0f;
        const eBoundingCapsule3 capsule(a, b, margin);
        eSpatialArea probe(storage.get(), const_cast<eBoundingCapsule3*>(&capsule), 0, 1);
        const Vector3 span = b - a;
        const Vector3 inverse(span.x != 0.0f ? 1.0f / span.x : 0.0f, span.y != 0.0f ? 1.0f / span.y : 0.0f,
                              span.z != 0.0f ? 1.0f / span.z : 0.0f);
        const SpatialPyramid::eSegmentReach reach{a, span, inverse, margin};
        std::vector<eSpatialArea*> all, near;
        storage->QueryIntersecting(all, &probe);
        storage->QueryIntersecting(near, &probe, &reach);
        auto passing = [&](const std::vector<eSpatialArea*>& list) {
            std::vector<eSpatialArea*> kept;
            for (eSpatialArea* area : list)
                if (SegmentMeetsGrownBox(a, span, inverse, boxOf(area), margin))
                    kept.push_back(area);
            return kept;
        };
        ASSERT_EQ(passing(all), passing(near)) << "segment " << k;
        // The reached ones are some of the plain ones, in the same order.
        auto next = all.begin();
        for (eSpatialArea* area : near) {
            next = std::find(next, all.end(), area);
            ASSERT_NE(next, all.end()) << "segment " << k;
        }
        plain += all.size();
        reached += near.size();
    }
    EXPECT_LT(reached * 2, plain);
    for (auto& body : bodies)
        body->area.Remove();
}

// The reach on the segments where a grown-box test sits on its edges
// (zero length, no margin, along a face, through a corner, ending on a face)
// and on zones without a finite box that move between cells and go away:
// every area the plain query gives and the segment test keeps is reached,
// and every zone without a finite box the plain query gives.
TEST(SpatialStorage, ASegmentsReachOnEdgeCasesAndZonesWithoutAFiniteBox)
{
    auto storage = MakeStorage(256.0f);
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<std::unique_ptr<AnyBody>> bodies;
    auto add = [&](const Box3& box) {
        bodies.push_back(std::make_unique<AnyBody>(storage.get(), box, 1u));
        bodies.back()->area.Insert(-1);
        return bodies.back().get();
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            add(Box3({x * 32.0f + 10.0f, y * 32.0f + 10.0f, 0.0f}, {x * 32.0f + 20.0f, y * 32.0f + 20.0f, 5.0f}));
    AnyBody* open[] = {add(Box3({10.0f, 10.0f, 0.0f}, {inf, 20.0f, 5.0f})),
                       add(Box3({-inf, 200.0f, 0.0f}, {inf, 210.0f, 5.0f})),
                       add(Box3({100.0f, 100.0f, -inf}, {110.0f, 110.0f, inf}))};
    auto boxOf = [](const eSpatialArea* area) {
        Box3 box;
        SpatialShapes::GetBox(area->m_object, box);
        return box;
    };
    const struct
    {
        Vector3 a, b;
        float margin;
    } segments[] = {
        {{15.0f, 15.0f, 2.0f}, {15.0f, 15.0f, 2.0f}, 0.0f},   // a point inside a box
        {{20.0f, 20.0f, 5.0f}, {20.0f, 20.0f, 5.0f}, 0.0f},   // a point on a corner
        {{21.0f, 15.0f, 2.0f}, {21.0f, 15.0f, 2.0f}, 1.0f},   // a point a margin away
        {{21.0f, 15.0f, 2.0f}, {21.0f, 15.0f, 2.0f}, 0.5f},   // a point beyond the margin
        {{0.0f, 20.0f, 5.0f}, {250.0f, 20.0f, 5.0f}, 0.0f},   // along a face's edge
        {{0.0f, 20.0f, 2.0f}, {250.0f, 20.0f, 2.0f}, 0.0f},   // along a face
        {{42.0f, 0.0f, 2.0f}, {42.0f, 250.0f, 2.0f}, 0.0f},   // along the faces of a column
        {{0.0f, 0.0f, 2.0f}, {10.0f, 10.0f, 2.0f}, 0.0f},     // ending on a corner
        {{0.0f, 0.0f, 0.0f}, {255.0f, 255.0f, 5.0f}, 0.0f},   // a diagonal through corners
        {{5.0f, 230.0f, -40.0f}, {250.0f, 5.0f, 40.0f}, 0.0f}, // slanted, no margin
        {{300.0f, 300.0f, 2.0f}, {400.0f, 300.0f, 2.0f}, 3.0f}, // outside the field
        {{105.0f, 105.0f, 1e6f}, {105.0f, 105.0f, -1e6f}, 0.0f}, // down an open column
    };
    auto compare = [&](const char* when) {
        for (const auto& s : segments) {
            const eBoundingCapsule3 capsule(s.a, s.b, s.margin);
            eSpatialArea probe(storage.get(), const_cast<eBoundingCapsule3*>(&capsule), 0, 1);
            const Vector3 span = s.b - s.a;
            const Vector3 inverse(span.x != 0.0f ? 1.0f / span.x : 0.0f, span.y != 0.0f ? 1.0f / span.y : 0.0f,
                                  span.z != 0.0f ? 1.0f / span.z : 0.0f);
            const SpatialPyramid::eSegmentReach reach{s.a, span, inverse, s.margin};
            std::vector<eSpatialArea*> all, near;
            storage->QueryIntersecting(all, &probe);
            storage->QueryIntersecting(near, &probe, &reach);
            for (eSpatialArea* area : all) {
                const Box3 box = boxOf(area);
                if (!SpatialShapes::IsFiniteSize(box) || SegmentMeetsGrownBox(s.a, span, inverse, box, s.margin))
                    EXPECT_NE(std::find(near.begin(), near.end(), area), near.end())
                        << when << ": segment from " << s.a.x << " " << s.a.y << " " << s.a.z << " misses area "
                        << area->m_id;
            }
            for (eSpatialArea* area : near)
                EXPECT_NE(std::find(all.begin(), all.end(), area), all.end()) << when;
        }
    };
    compare("as placed");
    // The open zones carried across the field, one at a time.
    for (int step = 0; step < 8; ++step) {
        AnyBody& body = *open[step % 3];
        const float dx = step % 2 ? -90.0f : 70.0f;
        if (std::isfinite(body.box.min.x))
            body.box.min.x += dx;
        if (std::isfinite(body.box.max.x))
            body.box.max.x += dx;
        body.box.min.y += dx * 0.5f, body.box.max.y += dx * 0.5f;
        body.area.Update();
        compare("after a move");
        ASSERT_FALSE(HasFailure()) << "step " << step;
    }
    // Finite boxes leave; the open zones stay in cells with few others.
    for (size_t i = 0; i < 64; i += 2) {
        bodies[i]->area.Remove();
        compare("after a removal");
        ASSERT_FALSE(HasFailure()) << "removal " << i;
    }
    open[1]->area.Remove();
    compare("after an open zone went");
    for (size_t i = 1; i < bodies.size(); ++i)
        if (i >= 64 || i % 2)
            if (bodies[i].get() != open[1])
                bodies[i]->area.Remove();
}

// A box that meets every shape meets a listed query only by its own box:
// flat and exactly against an area, exactly against a sphere or box, by the
// boxes against another volume; a plain pair keeps its own test.
TEST(SpatialShapes, ABoxThatMeetsEverythingMeetsAShapeByItsOwnBox)
{
    const eAnyBox box({0, 0, 0}, {10, 10, 10});
    const eAnyBox apart({11, 0, 0}, {20, 10, 10});
    const eAnyBox touching({10, 0, 0}, {20, 10, 10});
    const eBoundingCircle2 nearCircle({15, 5}, 6.0f), farCircle({15, 5}, 4.0f);
    // Its box covers the corner (10, 10), which lies 1.41 from its line.
    const eBoundingCapsule2 pastCorner({22, 0}, {0, 22}, 1.0f), overCorner({22, 0}, {0, 22}, 1.5f);
    // The box's corner lies 4.24 from the centre.
    const eBoundingSphere3 pastSphere({13, 13, 5}, 4.0f), overSphere({13, 13, 5}, 4.5f);
    const eBoundingBox3 plainBox({9, 9, 0}, {12, 12, 12}), highBox({0, 0, 11}, {10, 10, 12});
    const eBoundingCapsule3 farCapsule({12, 12, 5}, {20, 20, 5}, 1.0f), wideCapsule({12, 12, 5}, {20, 20, 5}, 3.0f);
    const eBoundingSphere3 plainSphere({13, 13, 5}, 4.0f);
    struct eCase
    {
        const char* what;
        const eBoundingObject* zone;
        const eBoundingObject* shape;
        bool meet;
    };
    const eCase cases[] = {
        {"circle near", &box, &nearCircle, true},
        {"circle far", &box, &farCircle, false},
        {"capsule past the corner", &box, &pastCorner, false},
        {"capsule over the corner", &box, &overCorner, true},
        {"sphere past the corner", &box, &pastSphere, false},
        {"sphere over the corner", &box, &overSphere, true},
        {"plain box", &box, &plainBox, true},
        {"plain box above", &box, &highBox, false},
        {"capsule's box apart", &box, &farCapsule, false},
        {"capsule's box over", &box, &wideCapsule, true},
        {"two such boxes apart", &box, &apart, false},
        {"two such boxes touching", &box, &touching, true},
        {"the query such a box", &pastSphere, &box, false},
        {"the query such a box, the zone an area", &overCorner, &box, true},
        {"a plain pair", &plainSphere, &plainBox, true},
        {"a plain pair apart", &plainSphere, &highBox, false},
    };
    for (const eCase& c : cases)
        EXPECT_EQ(SpatialShapes::Meet(c.zone, c.shape), c.meet) << c.what;
}

// Against sampled points: over random boxes (flat, thin, high above the
// ground, a point) and odd shapes (rotated rectangles, swept and concave
// polygons, long capsules, compounds), a box that meets every shape meets an
// area or a sphere or box exactly when some point of its box (of its ground
// outline, for an area) lies in the shape, give or take a grid step; against
// the other volumes, whenever a point does and otherwise by the boxes. Either
// side may be the box.
TEST(SpatialShapes, ABoxThatMeetsEverythingAgreesWithSampledPointsOnOddShapes)
{
    std::mt19937 rng(20270101);
    const auto real = [&rng](float low, float high) { return std::uniform_real_distribution<float>(low, high)(rng); };
    const auto makeBox = [&](int form) {
        Vector3 low(real(-12, 8), real(-12, 8), real(-4, 6));
        Vector3 size(real(0.5f, 10), real(0.5f, 10), real(0.5f, 10));
        if (form == 1)
            size.z = 0.0f; // flat
        else if (form == 2)
            size.x = 0.0f; // a wall of no thickness
        else if (form == 3)
            low.z = 500.0f; // far above the ground
        else if (form == 4)
            size = Vector3(0, 0, 0); // a point
        return eAnyBox(low, low + size);
    };
    const auto point2 = [&]() { return Vector2(real(-10, 10), real(-10, 10)); };
    const auto point3 = [&]() { return Vector3(real(-10, 10), real(-10, 10), real(-6, 8)); };
    const auto makeShape = [&](int kind) -> std::unique_ptr<eBoundingObject> {
        switch (kind) {
        case 0: {
            const Vector2 a = point2();
            return std::make_unique<eBoundingBox2>(a, a + Vector2(real(1, 8), real(1, 8)));
        }
        case 1:
            return std::make_unique<eBoundingCircle2>(point2(), real(1, 6));
        case 2:
            return std::make_unique<eBoundingCapsule2>(point2() * 2.0f, point2() * 2.0f, real(0.6f, 3));
        case 3: {
            const float angle = real(0, 6.2831853f);
            return std::make_unique<eBoundingObb2>(point2(), Vector2(std::cos(angle), std::sin(angle)), real(1, 9),
                                                   real(0.6f, 3));
        }
        case 4: {
            // A thin triangle, bare or swept.
            const Vector2 a = point2();
            const float angle = real(0, 6.2831853f);
            const Vector2 along(std::cos(angle), std::sin(angle));
            const Vector2 b = a + along * real(4, 12), c = a + along * real(2, 6) + Vector2::PerpendicularLeft(along) * 1.5f;
            return std::make_unique<eBoundingPolygon2>(std::vector<Vector2>{a, b, c}, a, rng() % 2 ? 0.0f : real(0.5f, 2));
        }
        case 5: {
            auto compound = std::make_unique<eCompoundArea>();
            compound->Add(std::make_unique<eBoundingCircle2>(point2(), real(1, 3)));
            const float angle = real(0, 6.2831853f);
            compound->Add(std::make_unique<eBoundingObb2>(point2(), Vector2(std::cos(angle), std::sin(angle)), real(1, 6),
                                                          real(0.6f, 2)));
            return compound;
        }
        case 6:
            return std::make_unique<eBoundingSphere3>(point3(), real(1, 6));
        case 7: {
            const Vector3 a = point3();
            return std::make_unique<eBoundingBox3>(a, a + Vector3(real(0.6f, 8), real(0.6f, 8), real(0.6f, 8)));
        }
        case 8:
            return std::make_unique<eBoundingCapsule3>(point3() * 2.0f, point3() * 2.0f, real(0.6f, 3));
        case 9: {
            auto lozenge = std::make_unique<eBoundingLozenge3>();
            lozenge->SetAngles(real(0, 360), real(-80, 80));
            lozenge->rectangle.origin = point3();
            lozenge->rectangle.length0 = real(1, 10);
            lozenge->rectangle.length1 = real(1, 6);
            lozenge->radius = real(0.6f, 2);
            return lozenge;
        }
        default: {
            auto compound = std::make_unique<eCompoundVolume>();
            compound->Add(std::make_unique<eBoundingSphere3>(point3(), real(1, 3)));
            compound->Add(std::make_unique<eBoundingCapsule3>(point3(), point3(), real(0.6f, 2)));
            return compound;
        }
        }
    };
    // Whether a grid over the box grown by the margin holds a point of the shape.
    const auto sampled = [](const Box3& box, const eBoundingObject& shape, float margin, bool flat) {
        const Vector3 low = box.min - Vector3(margin, margin, flat ? 0.0f : margin);
        const Vector3 high = box.max + Vector3(margin, margin, flat ? 0.0f : margin);
        const int n = flat ? 81 : 33;
        const int nz = flat ? 1 : n;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < nz; ++k) {
                    const Vector3 p(low.x + (high.x - low.x) * float(i) / float(n - 1),
                                    low.y + (high.y - low.y) * float(j) / float(n - 1),
                                    nz == 1 ? low.z : low.z + (high.z - low.z) * float(k) / float(n - 1));
                    if (shape.ContainsPoint(p))
                        return true;
                }
        return false;
    };
    int met = 0, missed = 0, loose = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int form = trial % 5;
        const int kind = (trial / 5) % 11;
        const eAnyBox box = makeBox(form);
        const std::unique_ptr<eBoundingObject> shape = makeShape(kind);
        const bool flat = BoundingType::Family(shape->GetType()) == BoundingType::AreaFamily;
        const bool exact = flat || kind == 6 || kind == 7;
        const bool meet = SpatialShapes::Meet(&box, shape.get());
        SCOPED_TRACE(testing::Message() << "trial " << trial << " kind " << kind << " form " << form);
        EXPECT_EQ(SpatialShapes::Meet(shape.get(), &box), meet) << "the box as the query";
        const bool inside = sampled(box, *shape, 0.0f, flat);
        if (inside) {
            EXPECT_TRUE(meet) << "a point of the box lies in the shape";
        }
        if (exact && meet && !inside) {
            // On the grid's step only: the box grown by two steps reaches it.
            const float step = std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z}) / 16.0f;
            EXPECT_TRUE(sampled(box, *shape, std::max(2.0f * step, 0.05f), flat)) << "met with no point near";
        }
        if (!exact) {
            Box3 outer;
            SpatialShapes::GetBox(shape.get(), outer);
            EXPECT_EQ(meet, static_cast<const Box3&>(box).Intersects(outer)) << "by the boxes";
            loose += meet && !inside;
        }
        met += meet;
        missed += !meet;
    }
    // Both answers came up often.
    EXPECT_GT(met, 400) << missed;
    EXPECT_GT(missed, 400) << met;
    EXPECT_GT(loose, 20) << "the other volumes' boxes reach past them";
}
