/*
 * Checks storage that hangs typed items on client objects. A server keeps one item per client
 * address and deletes it on replacement, removal, clearing or its own destruction. Store and
 * FetchOrCreate put items in and Fetch reads them back by type, while kinds registered by name let
 * CreateData build an item from text. Counting live objects shows whether items are deleted
 * exactly once.
 */
#include "core/eDataStorage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct Counted
{
    static int alive;
    int value = 0;
    Counted() { ++alive; }
    explicit Counted(int v) : value(v) { ++alive; }
    // Has to count too, since the destructor also runs for copies, and FetchOrCreate stores a
    // copy.
    Counted(const Counted& other) : value(other.value) { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

struct TexMorph
{
    // A kind offers KindName, Load and Save. A plain int offers none of them, and its item answers
    // KindName with null.
    static const char* KindName() { return "tex_morph"; }
    void Load(eSDLReader&) {}
    void Save(eSDLWriter&) {}
    int frame = 7;
};

struct Queue
{
    static const char* KindName() { return "volumes_queue"; }
    void Load(eSDLReader&) {}
    void Save(eSDLWriter&) {}
};

struct Action : DataStorage::eClient
{
};

class DataStorageKinds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registered kinds are shared by the whole process, so each test starts from none.
        DataStorage::ReleaseKinds();
        DataStorage::RegisterKind<Queue>();
        DataStorage::RegisterKind<TexMorph>();
    }
    void TearDown() override { DataStorage::ReleaseKinds(); }
};

TEST(DataStorage, ServersKeepIndependentItemsPerClient)
{
    Action action;
    DataStorage::eServer first, second;
    // The server takes ownership of the new object.
    int* a = DataStorage::Store(first, &action, new int(1));
    int* b = DataStorage::FetchOrCreate(second, &action, 2);
    EXPECT_NE(a, b);
    *a = 10;
    EXPECT_EQ(*DataStorage::Fetch<int>(first, &action), 10);
    EXPECT_EQ(*DataStorage::Fetch<int>(second, &action), 2);
    // An item exists already, so 99 is ignored and the same address comes back.
    EXPECT_EQ(DataStorage::FetchOrCreate(second, &action, 99), b);

    Action other;
    EXPECT_EQ(DataStorage::Fetch<int>(first, &other), nullptr);
}

TEST(DataStorage, ItemsDieWithTheirServerOnce)
{
    Counted::alive = 0;
    Action x, y, z;
    {
        DataStorage::eServer server;
        DataStorage::Store(server, &x, new Counted(1));
        DataStorage::Store(server, &y, new Counted(2));
        // The temporary dies at the end of this statement, so only the stored copy stays counted
        // and the total is 3.
        DataStorage::FetchOrCreate(server, &z, Counted(3));
        EXPECT_EQ(Counted::alive, 3);
        server.Remove(&y);
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_EQ(server.Get(&y), nullptr);
    }
    EXPECT_EQ(Counted::alive, 0);

    DataStorage::eServer server;
    DataStorage::Store(server, &x, new Counted(1));
    server.Clear();
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_TRUE(server.GetItems().empty());
}

TEST(DataStorage, SettingAgainReplacesWithoutLeak)
{
    Counted::alive = 0;
    Action x;
    DataStorage::eServer server;
    DataStorage::Store(server, &x, new Counted(1));
    DataStorage::Store(server, &x, new Counted(2));
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_EQ(DataStorage::Fetch<Counted>(server, &x)->value, 2);
}

TEST(DataStorage, OnlyStoreableKindsHaveKindNames)
{
    Action x, y;
    DataStorage::eServer server;
    DataStorage::Store(server, &x, new int(5));
    DataStorage::Store(server, &y, new TexMorph());
    EXPECT_EQ(server.Get(&x)->KindName(), nullptr);
    EXPECT_STREQ(server.Get(&y)->KindName(), "tex_morph");
}

TEST_F(DataStorageKinds, CreateByNameIgnoresCase)
{
    for (const char* name : {"tex_morph", "TEX_Morph"})
    {
        DataStorage::eDataGeneric* item = DataStorage::CreateData(name);
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->KindName(), "tex_morph");
        // The cast is right only for the tex_morph kind. Frame 7 shows that the value was
        // default-constructed.
        EXPECT_EQ(static_cast<DataStorage::eDataSingle<TexMorph>*>(item)->GetValue()->frame, 7);
        // CreateData leaves ownership with the caller.
        delete item;
    }
    DataStorage::eDataGeneric* queue = DataStorage::CreateData("Volumes_Queue");
    EXPECT_STREQ(queue->KindName(), "volumes_queue");
    delete queue;
}

TEST_F(DataStorageKinds, UnknownKindIsFatal)
{
    EXPECT_FATAL(DataStorage::CreateData("tex_morphs"), "unknown data \"tex_morphs\"");
}

} // namespace
